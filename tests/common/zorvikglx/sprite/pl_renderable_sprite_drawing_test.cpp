// A "RenderableSprite" script class that draws in "onRender": the hook is
// handed a "RenderContext" for the render context the sprite is drawn into
// (null for a painter that is no 3D render context), and what it draws
// through it (a 2D fill and a lit 3D triangle list) is the same picture,
// byte for byte on the software renderer, as a C++ sprite making the same
// calls (vertex colours given: without them, or the auto-colour flag, the
// renderer multiplies by zero). The object refers to the engine's render context without owning
// it: once the context goes, a script that kept the object finds nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/zgl_paint_context.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "script_result.h"
#include "sprite_test_support.h"

namespace pl_renderable_sprite_drawing_test {

using namespace ZorvikGL;

constexpr int kSide = 32;

constexpr const char* kDrawingSprite = R"(
var log = ''; var kept = null;
var mat = new Material(); var s = new SurfaceAttribute(); mat.getSurfaceAttribute(s);
s.flagsShading = Material.shadingMethodGouraud; s.colorBase.rgbMul = 0xFF40C080; s.nDiffusion = 220; s.nAmbient = 30;
mat.setSurfaceAttribute(s);
var pos = new Vector3D4(new ArrayBuffer(48)); var fp = new Float32Pointer(pos);
fp[0] = -1; fp[1] = -1; fp[3] = 1; fp[4] = 1; fp[5] = -1; fp[7] = 1; fp[8] = 0; fp[9] = 1; fp[10] = 0.5; fp[11] = 1;
var nor = new Vector3D4(new ArrayBuffer(48)); var fn = new Float32Pointer(nor);
for (var i = 0; i < 3; i++) { fn[i * 4 + 2] = -1; }
var ix = new Uint32Pointer(new ArrayBuffer(12)); ix[0] = 0; ix[1] = 2; ix[2] = 1;
var col = new Color3D(new ArrayBuffer(24)); var fc = new Uint32Pointer(col);
for (var i = 0; i < 3; i++) { fc[i * 2] = 0xFFFFFFFF; fc[i * 2 + 1] = 0x100000 * i; }
var light = new RenderContext.Light(new ArrayBuffer(128)); var lu = new Uint32Pointer(light); var lf = new Float32Pointer(light);
lu[0] = RenderContext.lightTypeAmbient; lu[1] = 0x404040; lf[2] = 1;
lu[16] = RenderContext.lightTypeVector; lu[17] = 0xFFFFFF; lf[18] = 1; lf[24] = 0.5; lf[25] = 0.5; lf[26] = -1;
class R extends RenderableSprite {
  function onRender(RenderContext render, int view) {
    log = log + (render != null) + view + ';'; kept = render;
    if (render == null) { return; }
    render.fillRectangle(2, 3, 6, 5, 0xFF2050F0);
    render.setProjectionScreen(new Vector3D(16, 16, 30));
    var m = new Matrix3D(); m.m[0] = 1; m.m[4] = 1; m.m[8] = 1;
    render.setCamera(m, new Vector3D(0, 0, -4));
    render.setLightEntries(light, 2);
    render.begin3DRenderer(0);
    render.appendMatrixTransformation(null, new Vector3D(0.25, 0, 0));
    render.addPrimitiveList(mat, 0, RenderBuffer.primitiveTriangle, 3, 3, pos, nor, null, col, ix);
    render.end3DRenderer(0);
  } }
var sprite = new R(); result = 1;
)";

// The same calls made by a sprite of C++. Its material outlives the frame
// (the renderer draws what was recorded when it finishes).
class DrawingSprite : public ZGLSprite {
 public:
  void DrawChildren(ZGLPaintContextInterface* context, int view) override {
    ZGLSprite::DrawChildren(context, view);
    auto* render = vkl_cast<S3DRenderContextInterface>(context);
    S3DMaterial& material = m_material;
    material.front.flagsShading = shadingMethodGouraud;
    material.front.colorBase.rgbMul = 0xFF40C080;
    material.front.nDiffusion = 220;
    material.front.nAmbient = 30;
    const S3DVertexPosition positions[3] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {0, 1, 0.5f, 1}};
    const S3DVertexPosition normals[3] = {{0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}};
    const uint32_t indices[3] = {0, 2, 1};
    const S3DVertexColorPair colors[3] = {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0x100000}, {0xFFFFFFFF, 0x200000}};
    S3DLightEntry lights[2] = {{lightTypeAmbient, 0x404040, 1.0f, 0, {}, {}, 0, 0, {}},
                               {lightTypeVector, 0xFFFFFF, 1.0f, 0, {}, {0.5f, 0.5f, -1, 0}, 0, 0, {}}};
    render->FillRectangle(2, 3, 6, 5, 0xFF2050F0, 0.0, 0);
    const float screen[3] = {16, 16, 30};
    render->SetProjectionScreen(screen, 1.0, 1.0);
    S3DMatrix identity;
    identity.SetIdentity();
    render->SetCamera(identity, {0, 0, -4});
    render->SetLightEntries(lights, 2);
    render->Begin3DRenderer(0);
    S3DRenderBufferInterface& buffer = *render;
    buffer.AddMatrixTransformation(identity, {0.25, 0, 0}, nullptr, 0);
    buffer.AddIndexedPrimitiveList(&material, 0, primitiveTriangle, 3, 3, positions, normals, nullptr, colors, indices);
    render->End3DRenderer(0);
  }

 private:
  S3DMaterial m_material;
};

class PLRenderableSpriteDrawingTest : public sprite_test::SpriteFixture {
 protected:
  void SetUp() override {
    SpriteFixture::SetUp();
    m_savedRenderer = g_typeDefaultRenderer;
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x79));
    context = new Palimor::PLContext(machine);
    Run("var result;");
  }
  void TearDown() override {
    delete context;
    machine->Shutdown();
    Palimor::PLObject::Release(machine);
    g_typeDefaultRenderer = m_savedRenderer;
    SpriteFixture::TearDown();
  }
  std::string Run(std::string source) { return ZorvikTest::RunScriptForResult(machine, context, std::move(source)); }
  ZGLSprite* SpriteOf(const char16_t* global) {
    Palimor::PLObject* value = machine->GetMember(context, global);
    ZGLSprite* sprite = Palimor::PLSpriteClass::GetSpriteArg(value);
    context->ReleaseObject(value);
    return sprite;
  }
  // The sprite drawn into a new software render context over a cleared
  // image, the context then let go of: the image's pixels.
  static std::vector<uint32_t> DrawInto(ZGLSprite* sprite) {
    std::unique_ptr<ZGLMultiImage> target = paint_test::MakePaintImage(kSide, kSide, 0xFF000000);
    {
      S3DRenderContext render(S3DRenderContext::CreateRenderer(s3dRendererSoftware), true);
      EXPECT_EQ(render.AttachTargetImage(target.get(), nullptr, nullptr), 0);
      sprite->DrawChildren(&render, -1);
      EXPECT_EQ(render.Finish(), 0);
      render.DetachTargetImage();
    }
    return paint_test::ReadPaintPixels(*target);
  }

  Palimor::PLVirtualMachine* machine = nullptr;
  Palimor::PLContext* context = nullptr;
  int32_t m_savedRenderer = 0;
};

TEST_F(PLRenderableSpriteDrawingTest, AScriptDrawingInOnRenderGivesTheCSpritesPixels) {
  ASSERT_EQ(Run(kDrawingSprite), "1");
  ZGLSprite* scripted = SpriteOf(u"sprite");
  ASSERT_NE(scripted, nullptr);
  const std::vector<uint32_t> script = DrawInto(scripted);
  DrawingSprite engine;
  const std::vector<uint32_t> expected = DrawInto(&engine);
  EXPECT_EQ(script, expected);
  EXPECT_EQ(expected[4 * kSide + 3], 0xFF2050F0u) << "the 2D fill";
  int lit = 0;
  for (uint32_t pixel : expected) {
    lit += pixel != 0xFF000000u && pixel != 0xFF2050F0u ? 1 : 0;
  }
  EXPECT_GT(lit, 20) << "the triangle";
  EXPECT_EQ(Run("result = log;"), "true-1;");
  // The kept object referred to the render context, which has gone.
  EXPECT_EQ(Run("kept.getParallax();"), "!RenderContext.getParallax の this が null です");
}

// A painter that is no 3D render context hands the hook null.
TEST_F(PLRenderableSpriteDrawingTest, APlainPainterGivesTheHookNull) {
  ASSERT_EQ(Run(kDrawingSprite), "1");
  ZGLSprite* scripted = SpriteOf(u"sprite");
  ASSERT_NE(scripted, nullptr);
  std::unique_ptr<ZGLMultiImage> target = paint_test::MakePaintImage(kSide, kSide, 0xFF000000);
  ZGLPaintContext painter;
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  scripted->DrawChildren(&painter, 1);
  scripted->DrawChildren(nullptr, 0);
  painter.DetachTargetImage();
  EXPECT_EQ(Run("result = log;"), "false1;false0;");
}

}  // namespace pl_renderable_sprite_drawing_test
