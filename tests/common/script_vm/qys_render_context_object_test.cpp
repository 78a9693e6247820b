// Render contexts of scripts: the owning objects the constructors and
// NewContext make, the calls' edge cases on a software renderer, the
// window-style borrowed wrapper, and a lit, fogged, textured cube drawn by a
// module of the machine pixel for pixel as the same calls made in C++ draw
// it.
#include "common/script_vm/qys_render_context_natives.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/script_vm/qys_image_object.h"
#include "common/script_vm/qys_material_object.h"
#include "common/script_vm/qys_paint_context_object.h"
#include "common/script_vm/qys_render_context_owner_object.h"
#include "common/script_vm/qys_vertex_buffer_object.h"
#include "common/zorvikgl/render3d/s3d_hybrid_render_context.h"
#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "qys_host_fixture.h"
#include "qys_processor_fixture.h"

namespace {

using QYSZorvik2::QYSImageObject;
using QYSZorvik2::RenderContextObject;
using QYSZorvik2::RenderContextOwnerObject;
using ZorvikGL::S3DLightEntry;
using ZorvikGL::S3DRenderContextInterface;
using ZorvikGL::S3DVertexColorPair;
using ZorvikGL::S3DVertexPosition;
using ZorvikTest::DoubleBits;

class RenderContextObjects : public ZorvikTest::HostTest {
 protected:
  void SetUp() override {
    ZorvikGL::Initialize();
    HostTest::SetUp();
  }
  void TearDown() override {
    HostTest::TearDown();
    ZorvikGL::g_typeDefaultRenderer = ZorvikGL::s3dRendererOpenGL;
    ZorvikGL::Finalize();
  }
  // A registered owner of a software renderer.
  uint64_t NewSoftware() {
    Invoke(qys_nakedcall_ZorvikGL_RenderContext_NewContext, {ZorvikGL::s3dRendererSoftware});
    return Acc();
  }
  S3DRenderContextInterface* EngineOf(uint64_t reference) {
    auto* wrapper = ObjectAt<RenderContextObject>(reference);
    return wrapper != nullptr ? wrapper->GetRenderContext() : nullptr;
  }
  template <class T>
  uint64_t Record(const T& value) {
    const uint64_t block = Block(sizeof value);
    std::memcpy(Host(block, sizeof value), &value, sizeof value);
    return block;
  }
};

TEST_F(RenderContextObjects, ConstructorsAndNewContextMakeOwnersOfTheFactorysRenderers) {
  ZorvikGL::g_typeDefaultRenderer = ZorvikGL::s3dRendererSoftware;
  const uint64_t byKind = NewSoftware();
  ASSERT_NE(byKind, 0u);
  const uint64_t byDefault = Register(qys_new_object_ZorvikGL_RenderContext());
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_NewContext, {0});
  const uint64_t kindZero = Acc();
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_NewContext, {ZorvikGL::s3dRendererHybrid});
  const uint64_t hybrid = Acc();
  const uint64_t hybridByConstructor = Register(qys_new_object_ZorvikGL_HybridRenderContext());
  for (uint64_t made : {byKind, byDefault, kindZero}) {
    ASSERT_NE(ObjectAt<RenderContextOwnerObject>(made), nullptr);
    EXPECT_EQ(std::u16string(ObjectAt<RenderContextOwnerObject>(made)->GetScriptClassName()),
              u"ZorvikGL::RenderContext");
    EXPECT_EQ(static_cast<ZorvikGL::ZGLPaintContextInterface*>(EngineOf(made))->GetRuntimeClass(),
              static_cast<ZorvikGL::ZGLPaintContextInterface*>(EngineOf(byKind))->GetRuntimeClass());
  }
  for (uint64_t made : {hybrid, hybridByConstructor}) {
    ASSERT_NE(ObjectAt<RenderContextOwnerObject>(made), nullptr);
    EXPECT_EQ(std::u16string(ObjectAt<RenderContextOwnerObject>(made)->GetScriptClassName()),
              u"ZorvikGL::HybridRenderContext");
    EXPECT_NE(vkl_cast<ZorvikGL::S3DHybridRenderContext>(
                  static_cast<ZorvikGL::ZGLPaintContextInterface*>(EngineOf(made))),
              nullptr);
  }
}

TEST_F(RenderContextObjects, CallEdgeCases) {
  const uint64_t rc = NewSoftware();
  // The derived perspective matrix is filled and answered with all bits.
  const uint64_t matrix = Block(64);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_GetPerspectiveMatrix, {rc, matrix}), nullptr);
  EXPECT_EQ(Acc(), ~uint64_t{0});
  float values[16];
  std::memcpy(values, Host(matrix, 64), 64);
  bool any = false;
  for (float v : values) {
    any = any || v != 0;
  }
  EXPECT_TRUE(any);
  // No lights from a null address and count 0; no shadow map from no image.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetLightEntries, {rc, 0, 0}), nullptr);
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetShadowMap, {rc, 0, 0, 0, 0}), nullptr);
  // 64-bit shading flags come back whole.
  const uint64_t flags = 0x8000000100000002ull;
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetShadingFlag, {rc, flags}), nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_GetShadingFlag, {rc}), nullptr);
  EXPECT_EQ(Acc(), EngineOf(rc)->GetShadingFlag());
  EXPECT_EQ(Acc() >> 32, flags >> 32);
  // The parallax as a double, the view as a sign-extended int.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetParallax,
                   {rc, DoubleBits(0.125), DoubleBits(0.5), DoubleBits(2.0)}),
            nullptr);
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_GetParallax, {rc});
  EXPECT_EQ(Acc(), DoubleBits(EngineOf(rc)->GetParallax()));
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_CurrentParallaxView, {rc});
  EXPECT_EQ(Acc(), static_cast<uint64_t>(static_cast<int64_t>(EngineOf(rc)->CurrentParallaxView())));
  // Projection screen and camera round trip bit for bit.
  const float screen[3] = {32, 24, 48.5f};
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetProjectionScreen,
                   {rc, Record(screen), DoubleBits(1.5), DoubleBits(0.75)}),
            nullptr);
  const uint64_t screenOut = Block(12);
  const uint64_t zScale = Block(8);
  const uint64_t aspect = Block(8);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_GetProjectionScreen, {rc, screenOut, zScale, aspect}),
            nullptr);
  EXPECT_EQ(std::memcmp(Host(screenOut, 12), screen, 12), 0);
  EXPECT_EQ(*reinterpret_cast<uint64_t*>(Host(zScale, 8)), DoubleBits(1.5));
  const ZorvikGL::S3DMatrix turn = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  const ZorvikGL::S3DVector at = {1, 2, -3};
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetCamera, {rc, Record(turn), Record(at)}), nullptr);
  const uint64_t turnOut = Block(72);
  const uint64_t atOut = Block(24);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_GetCamera, {rc, turnOut, atOut}), nullptr);
  EXPECT_EQ(std::memcmp(Host(turnOut, 72), &turn, 72), 0);
  EXPECT_EQ(std::memcmp(Host(atOut, 24), &at, 24), 0);
}

// Every record the engine reads or writes is refused whole when it is
// missing or short, before the engine is called.
TEST_F(RenderContextObjects, BadObjectsAndRecordsAreRefused) {
  const uint64_t rc = NewSoftware();
  const uint64_t image = Register(new QYSImageObject);
  const uint64_t material = Register(new QYSZorvik2::MaterialObject);
  const uint64_t buffer = Register(new QYSZorvik2::VertexBufferObject(ZorvikGL::s3dRendererSoftware));
  struct Case {
    Native native;
    uint64_t slots[9];
    const char* text;
  };
  const Case cases[] = {
      {qys_nakedcall_ZorvikGL_RenderContext_AddIndexedTriangleList, {rc, image},
       "invalid object pointer at RenderContext::AddIndexedTriangleList"},
      {qys_nakedcall_ZorvikGL_RenderContext_AddVertexBuffer, {rc, material, 0, image},
       "invalid object pointer at RenderContext::AddVertexBuffer"},
      {qys_nakedcall_ZorvikGL_RenderContext_AddVertexBuffer, {rc, material, 0, buffer, 0, 0, 2, BlockAtEnd(127)},
       "invalid pointer for RenderContext::AddVertexBuffer"},
      {qys_nakedcall_ZorvikGL_RenderContext_SetCamera, {rc, BlockAtEnd(71), Block(24)},
       "invalid pointer for RenderContext::SetCamera"},
      {qys_nakedcall_ZorvikGL_RenderContext_GetCamera, {rc, Block(72), 0}, "invalid pointer for RenderContext::GetCamera"},
      {qys_nakedcall_ZorvikGL_RenderContext_SetLightEntries, {rc, BlockAtEnd(127), 2},
       "invalid pointer for RenderContext::SetLightEntries"},
      {qys_nakedcall_ZorvikGL_RenderContext_SetShadowMap, {rc, 0, image, 0},
       "invalid pointer for RenderContext::SetShadowMap"},
      {qys_nakedcall_ZorvikGL_RenderContext_GetPerspectiveMatrix, {rc, BlockAtEnd(63)},
       "invalid pointer for RenderContext::GetPerspectiveMatrix"},
      {qys_nakedcall_ZorvikGL_RenderContext_GetProjectionScreen, {rc, Block(12), Block(8), 0},
       "invalid pointer for RenderContext::GetProjectionScreen"},
      {qys_nakedcall_ZorvikGL_RenderContext_GetRenderingCapacity, {rc, BlockAtEnd(127)},
       "invalid pointer for RenderContext::GetRenderingCapacity"},
      {qys_nakedcall_ZorvikGL_RenderContext_SetRayTracingParameter, {rc, BlockAtEnd(19)},
       "invalid pointer for RenderContext::SetRayTracingParameter"},
      {qys_nakedcall_ZorvikGL_RenderContext_SetEnvironmentMappingMatrix, {rc, BlockAtEnd(47)},
       "invalid pointer for RenderContext::SetEnvironmentMappingMatrix"},
      {qys_nakedcall_ZorvikGL_RenderContext_AppendMatrixTransformation, {rc, Block(72), BlockAtEnd(23)},
       "invalid pointer for RenderContext::AppendMatrixTransformation"},
      {qys_nakedcall_ZorvikGL_RenderContext_SetFog, {material}, "invalid this pointer at RenderContext::SetFog"},
      {qys_nakedcall_ZorvikGL_RenderContext_Begin3DRenderer, {buffer},
       "invalid this pointer at RenderContext::Begin3DRenderer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const uint64_t* v = c.slots;
    EXPECT_EQ(Utf8(Invoke(c.native, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]})), c.text);
    EXPECT_EQ(Acc(), kUntouched);
  }
}

// The offset border's coefficients reach the renderer as floats, and a
// context lent to a wrapper (as a window lends its own) takes every call
// and outlives the wrapper's deletion; a wrapper with nothing lent refuses.
class BorderSpy : public ZorvikGL::S3DRenderContext {
 public:
  BorderSpy() : S3DRenderContext(S3DRenderContext::CreateRenderer(ZorvikGL::s3dRendererSoftware), true) {}
  void SetOffsetBorderCoefficient(float a, float b) override {
    first = a;
    second = b;
  }
  float first = 0;
  float second = 0;
};

TEST_F(RenderContextObjects, ABorrowedContextTakesTheCallsAndOutlivesItsWrapper) {
  BorderSpy lent;
  const uint64_t wrapper = Register(new RenderContextObject(&lent, u"ZorvikGL::Window::RenderContext"));
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetOffsetBorderCoefficient,
                   {wrapper, DoubleBits(1.0 / 3.0), DoubleBits(1e40)}),
            nullptr);
  EXPECT_EQ(lent.first, static_cast<float>(1.0 / 3.0));
  EXPECT_TRUE(std::isinf(lent.second));
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_EnableFog, {wrapper, 1}), nullptr);
  machine->DeleteObject(wrapper & 0xFFFFFFFF00000000ull, machine->main_thread);
  EXPECT_EQ(lent.Begin3DRenderer(0), EngineOf(NewSoftware())->Begin3DRenderer(0));

  const uint64_t empty = Register(new RenderContextObject(nullptr, u"ZorvikGL::Window::RenderContext"));
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_RenderContext_GetParallax, {empty})),
            "invalid this pointer at RenderContext::GetParallax");
}

// ---- the cube scene

constexpr int kSceneSide = 48;

// 24 vertices (four a face, each face with its normal), 12 triangles.
struct Cube {
  S3DVertexPosition positions[24];
  S3DVertexPosition normals[24];
  float uv[48];
  S3DVertexColorPair colors[24];
  uint32_t indices[36];

  Cube() {
    const float axes[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (int f = 0; f < 6; ++f) {
      const float* n = axes[f];
      // Two axes across the face.
      const float u[3] = {n[1] != 0 ? 1.0f : 0.0f, 0, n[1] != 0 ? 0.0f : (n[0] != 0 ? -n[0] : n[2])};
      const float v[3] = {0, n[1] != 0 ? 0.0f : 1.0f, n[1] != 0 ? n[1] : 0.0f};
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int c = 0; c < 4; ++c) {
        const int i = f * 4 + c;
        positions[i] = {n[0] + corners[c][0] * u[0] + corners[c][1] * v[0],
                        n[1] + corners[c][0] * u[1] + corners[c][1] * v[1],
                        n[2] + corners[c][0] * u[2] + corners[c][1] * v[2], 1};
        normals[i] = {n[0], n[1], n[2], 0};
        uv[i * 2] = (corners[c][0] + 1) / 2;
        uv[i * 2 + 1] = (corners[c][1] + 1) / 2;
        colors[i] = {0xFF000000u | uint32_t(0x40 * (c + 1)) << 16 | uint32_t(0x30 * (f + 1)) << 8 | 0xC0,
                     uint32_t(0x101010 * f)};
      }
      const uint32_t base = uint32_t(f * 4);
      const uint32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
      std::memcpy(indices + f * 6, quad, sizeof quad);
    }
  }
};

// The scene's state, the same for both paths.
struct Scene {
  ZorvikGL::S3DSurfaceAttribute front;
  ZorvikGL::S3DSurfaceAttribute back;
  ZorvikGL::S3DMatrix camera = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ZorvikGL::S3DVector eye = {0, 0, -5};
  ZorvikGL::S3DMatrix spin;
  ZorvikGL::S3DVector place = {0.2, -0.1, 0.5};
  float screen[3] = {kSceneSide / 2.0f, kSceneSide / 2.0f, 40};
  S3DLightEntry lights[2] = {
      {ZorvikGL::lightTypeVector, 0xFFE0C0, 1.0f, 0, {}, {0.3f, -0.5f, 0.8f, 0}, 0, 0, {}},
      {ZorvikGL::lightTypePoint, 0x4060FF, 0.8f, 1.0f, {-3, 2, -4, 1}, {}, 0, 0, {}}};

  Scene() {
    front.flagsShading = ZorvikGL::shadingMethodGouraud | ZorvikGL::shadingTextureMapping;
    front.colorBase = {0xFFFFFFFF, 0x00101010};
    front.nDiffusion = 200;
    front.nAmbient = 40;
    back = front;
    back.colorBase = {0xFF8080FF, 0};
    const double a = 0.6;
    const double b = 0.4;
    // A turn about y, then about x.
    spin = {std::cos(a), 0, std::sin(a), std::sin(a) * std::sin(b), std::cos(b), -std::cos(a) * std::sin(b),
            -std::sin(a) * std::cos(b), std::sin(b), std::cos(a) * std::cos(b)};
  }
};

void PaintTexture(ZorvikGL::ZGLImageObject& image) {
  ASSERT_EQ(image.CreateBuffer(8, 8, ZorvikGL::formatARGB, 32), 0);
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint32_t value = ((x ^ y) & 1) != 0 ? 0xFFF0E020u : 0xFF2040A0u;
      std::memcpy(pixels + y * info.pitchLine + x * 4, &value, 4);
    }
  }
  image.UnlockBuffer(ZorvikGL::lockWrite);
}

std::vector<uint32_t> Pixels(ZorvikGL::ZGLImageObject& image) {
  std::vector<uint32_t> all;
  for (int y = 0; y < kSceneSide; ++y) {
    for (int x = 0; x < kSceneSide; ++x) {
      uint32_t value = 0;
      image.GetPixel(&value, static_cast<unsigned>(x), static_cast<unsigned>(y));
      all.push_back(value);
    }
  }
  return all;
}

class CubeScene : public RenderContextObjects {
 protected:
  void SetUp() override {
    RenderContextObjects::SetUp();
    const std::pair<const char*, uint32_t> natives[] = {
        {"ZorvikGL::Material::SetSurfaceAttribute", 2},
        {"ZorvikGL::Material::SetBackSurfaceAttribute", 2},
        {"ZorvikGL::Material::EnableBackSurfaceAttribute", 2},
        {"ZorvikGL::Material::SetTexture", 6},
        {"ZorvikGL::PaintContext::AttachTargetImage", 4},
        {"ZorvikGL::PaintContext::FillClearTarget", 3},
        {"ZorvikGL::PaintContext::Finish", 1},
        {"ZorvikGL::PaintContext::DetachTargetImage", 1},
        {"ZorvikGL::RenderContext::SetProjectionScreen", 4},
        {"ZorvikGL::RenderContext::SetCamera", 3},
        {"ZorvikGL::RenderContext::SetLightEntries", 3},
        {"ZorvikGL::RenderContext::SetFog", 4},
        {"ZorvikGL::RenderContext::EnableFog", 2},
        {"ZorvikGL::RenderContext::Begin3DRenderer", 2},
        {"ZorvikGL::RenderContext::AppendMatrixTransformation", 5},
        {"ZorvikGL::RenderContext::AddIndexedTriangleList", 10},
        {"ZorvikGL::RenderContext::End3DRenderer", 2},
    };
    for (const auto& [name, count] : natives) {
      Forward(name, count);
    }
    Load();
  }

  template <class T>
  uint64_t Array(const T* data, size_t count) {
    const uint32_t bytes = static_cast<uint32_t>(sizeof(T) * count);
    const uint64_t block = Block(bytes);
    std::memcpy(Host(block, bytes), data, bytes);
    return block;
  }

  // The frame drawn by the module's calls into a script image.
  std::vector<uint32_t> DrawByScript(int32_t kind, const Scene& scene, const Cube& cube) {
    auto* textureObject = new QYSImageObject;
    PaintTexture(*textureObject);
    const uint64_t texture = Register(textureObject);
    auto* targetObject = new QYSImageObject;
    EXPECT_EQ(targetObject->CreateBuffer(kSceneSide, kSceneSide, ZorvikGL::formatARGB, 32), 0);
    const uint64_t target = Register(targetObject);
    const uint64_t material = Register(qys_new_object_ZorvikGL_Material());
    Invoke(qys_nakedcall_ZorvikGL_RenderContext_NewContext, {static_cast<uint64_t>(kind)});
    const uint64_t rc = Acc();

    Call("ZorvikGL::Material::SetSurfaceAttribute", {material, Array(&scene.front, 1)});
    Call("ZorvikGL::Material::SetBackSurfaceAttribute", {material, Array(&scene.back, 1)});
    Call("ZorvikGL::Material::EnableBackSurfaceAttribute", {material, 1});
    Call("ZorvikGL::Material::SetTexture", {material, texture, 0, 0, DoubleBits(1.0), DoubleBits(0.0)});
    Call("ZorvikGL::PaintContext::AttachTargetImage", {rc, target, 0, 0});
    Call("ZorvikGL::PaintContext::FillClearTarget", {rc, 0xFF102030, 0});
    Call("ZorvikGL::RenderContext::SetProjectionScreen",
         {rc, Array(scene.screen, 3), DoubleBits(1.0), DoubleBits(1.0)});
    Call("ZorvikGL::RenderContext::SetCamera", {rc, Array(&scene.camera, 1), Array(&scene.eye, 1)});
    Call("ZorvikGL::RenderContext::SetLightEntries", {rc, Array(scene.lights, 2), 2});
    Call("ZorvikGL::RenderContext::SetFog", {rc, 0x506070, DoubleBits(3.0), DoubleBits(9.0)});
    Call("ZorvikGL::RenderContext::EnableFog", {rc, 1});
    Call("ZorvikGL::RenderContext::Begin3DRenderer", {rc, 0});
    Call("ZorvikGL::RenderContext::AppendMatrixTransformation",
         {rc, Array(&scene.spin, 1), Array(&scene.place, 1), 0, 0});
    const uint64_t added = Call("ZorvikGL::RenderContext::AddIndexedTriangleList",
                                {rc, material, 0, 12, 24, Array(cube.positions, 24), Array(cube.normals, 24),
                                 Array(cube.uv, 48), Array(cube.colors, 24), Array(cube.indices, 36)});
    EXPECT_EQ(added, 0u);
    Call("ZorvikGL::RenderContext::End3DRenderer", {rc, 0});
    Call("ZorvikGL::PaintContext::Finish", {rc});
    Call("ZorvikGL::PaintContext::DetachTargetImage", {rc});
    EXPECT_TRUE(raised.texts.empty());
    return Pixels(*targetObject);
  }

  // The same frame by the same calls made on the engine.
  static std::vector<uint32_t> DrawDirectly(int32_t kind, const Scene& scene, const Cube& cube) {
    ZorvikGL::ZGLMultiImage texture;
    PaintTexture(texture);
    ZorvikGL::ZGLMultiImage target;
    EXPECT_EQ(target.CreateBuffer(kSceneSide, kSceneSide, ZorvikGL::formatARGB, 32), 0);
    ZorvikGL::S3DMaterial material;
    material.front = scene.front;
    material.back = scene.back;
    material.m_flagBackSurface = 1;
    material.Textures(false)[0].pImage = &texture;
    material.Textures(false)[0].fpApply = 1.0f;
    ZorvikGL::S3DRenderContext rc(ZorvikGL::S3DRenderContext::CreateRenderer(kind), true);
    rc.AttachTargetImage(&target, nullptr, nullptr);
    rc.FillClearTarget(0xFF102030, 0);
    rc.SetProjectionScreen(scene.screen, 1.0, 1.0);
    rc.SetCamera(scene.camera, scene.eye);
    rc.SetLightEntries(scene.lights, 2);
    rc.SetFog(0x506070, 3.0, 9.0);
    rc.EnableFog(true);
    rc.Begin3DRenderer(0);
    static_cast<ZorvikGL::S3DRenderBufferInterface&>(rc).AddMatrixTransformation(scene.spin, scene.place, nullptr,
                                                                                   0);
    EXPECT_EQ(rc.AddIndexedTriangleList(&material, 0, 12, 24, cube.positions, cube.normals,
                                        reinterpret_cast<const ZorvikGL::S2DVector*>(cube.uv), cube.colors,
                                        cube.indices),
              0);
    rc.End3DRenderer(0);
    rc.Finish();
    rc.DetachTargetImage();
    return Pixels(target);
  }
};

TEST_F(CubeScene, TheSoftwareRendererDrawsTheModulesCubeAsTheEngineCalledDirectly) {
  const Scene scene;
  const Cube cube;
  const std::vector<uint32_t> direct = DrawDirectly(ZorvikGL::s3dRendererSoftware, scene, cube);
  const std::vector<uint32_t> script = DrawByScript(ZorvikGL::s3dRendererSoftware, scene, cube);
  ASSERT_EQ(direct.size(), script.size());
  int differing = 0;
  int drawn = 0;
  for (size_t i = 0; i < direct.size(); ++i) {
    differing += direct[i] != script[i] ? 1 : 0;
    drawn += (direct[i] & 0xFFFFFF) != 0x102030 ? 1 : 0;
  }
  EXPECT_EQ(differing, 0);
  // The cube covers a good part of the frame, lit and textured: the
  // comparison compares a picture.
  EXPECT_GT(drawn, kSceneSide * kSceneSide / 6);
  EXPECT_GT(std::set<uint32_t>(direct.begin(), direct.end()).size(), 40u);
}

}  // namespace

namespace {

// A material and a vertex buffer deleted in the middle of a frame that
// names them: the context draws what it recorded first, so the frame's
// end reaches no freed memory (ASan).
TEST_F(RenderContextObjects, DeletingObjectsAFrameNamesLeavesNothingDangling) {
  const uint64_t rc = NewSoftware();
  auto* targetObject = new QYSImageObject;
  ASSERT_EQ(targetObject->CreateBuffer(16, 16, ZorvikGL::formatARGB, 32), 0);
  const uint64_t target = Register(targetObject);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_AttachTargetImage, {rc, target, 0, 0}), nullptr);
  auto* materialObject = new QYSZorvik2::MaterialObject;
  const Scene scene;
  materialObject->front = scene.front;
  materialObject->front.flagsShading = ZorvikGL::shadingMethodGouraud;
  const uint64_t material = Register(materialObject);
  auto* bufferObject = new QYSZorvik2::VertexBufferObject(ZorvikGL::s3dRendererSoftware);
  const uint64_t buffer = Register(bufferObject);
  // Facing the eye.
  const S3DVertexPosition triangle[3] = {{-1, -1, 4, 1}, {1, -1, 4, 1}, {0, 1, 4, 1}};
  const uint32_t indices[3] = {0, 2, 1};
  ASSERT_EQ(bufferObject->AddIndexedTriangleList(bufferObject->GetDefaultMaterial(), 0, 1, 3, triangle, nullptr,
                                                 nullptr, nullptr, indices),
            0);
  const float screen[3] = {8, 8, 8};
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetProjectionScreen, {rc, Record(screen), DoubleBits(1), DoubleBits(1)});
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetLightEntries, {rc, Record(scene.lights), 2});
  Invoke(qys_nakedcall_ZorvikGL_PaintContext_FillClearTarget, {rc, 0xFF000000, 0});
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_Begin3DRenderer, {rc, 0});
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_AddIndexedTriangleList,
                   {rc, material, 0, 1, 3, Record(triangle), 0, 0, 0, Record(indices)}),
            nullptr);
  EXPECT_EQ(Acc(), 0u);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_AddVertexBuffer, {rc, material, 0, buffer, 0, ~uint64_t{0}, 0, 0, 0}),
            nullptr);
  EXPECT_EQ(Acc(), 0u);
  machine->DeleteObject(material & 0xFFFFFFFF00000000ull, machine->main_thread);
  machine->DeleteObject(buffer & 0xFFFFFFFF00000000ull, machine->main_thread);
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_End3DRenderer, {rc, 0});
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_Finish, {rc}), nullptr);
  uint32_t pixel = 0;
  targetObject->GetPixel(&pixel, 8, 9);
  EXPECT_NE(pixel & 0xFFFFFF, 0u);  // the triangle was drawn before its material went
}

// A renderer that keeps its shadow maps and environment images as the
// engine's parameter context does, so a test can read them back.
class MapSpy : public ZorvikGL::S3DRenderContext {
 public:
  struct Map {
    int32_t light;
    ZorvikGL::ZGLImageObject* depth;
    ZorvikGL::ZGLImageObject* second;
    float bias;
  };
  MapSpy() : S3DRenderContext(S3DRenderContext::CreateRenderer(ZorvikGL::s3dRendererSoftware), true) {}
  int SetShadowMap(int32_t light, ZorvikGL::ZGLImageObject* depth, const ShadowMapInfo* info,
                   ZorvikGL::ZGLImageObject* second) override {
    if (depth == nullptr) {
      std::erase_if(maps, [light](const Map& map) { return map.light == light; });
      return 0;
    }
    float bias = 0;
    if (info != nullptr) {
      std::memcpy(&bias, info, sizeof bias);
    }
    maps.push_back({light, depth, second, bias});
    return 0;
  }
  void SetEnvironmentMappingImage(ZorvikGL::ZGLImageObject* image, uint32_t flags) override {
    environment[(flags & 0x200) != 0 ? 2 : (flags & 0x100) != 0 ? 1 : 0] = image;
  }
  std::vector<Map> maps;
  ZorvikGL::ZGLImageObject* environment[3] = {};
};

// Deleting an image a render context holds as a shadow map, an environment
// map or its target empties that slot in the renderer: a light keeps its
// other maps (its second image dropped when that went), other lights and
// slots stay. Then a frame drawn on a software owner after its maps went
// touches no freed image (ASan).
TEST_F(RenderContextObjects, DeletingAnImageEmptiesTheRenderersSlotsThatHoldIt) {
  MapSpy spy;
  const uint64_t rc = Register(new RenderContextObject(&spy, u"ZorvikGL::Window::RenderContext"));
  uint64_t images[4];
  QYSImageObject* objects[4];
  for (int i = 0; i < 4; ++i) {
    objects[i] = new QYSImageObject;
    ASSERT_EQ(objects[i]->CreateBuffer(8, 8, ZorvikGL::formatARGB, 32), 0);
    images[i] = Register(objects[i]);
  }
  const auto [gone, kept, second, target] = images;
  ZorvikGL::S3DShadowMapInfo info{};
  const float bias = 0.25f;
  std::memcpy(&info, &bias, sizeof bias);
  const uint64_t record = Record(info);
  for (const auto& [light, depth, with] : std::vector<std::tuple<int, uint64_t, uint64_t>>{
           {1, kept, second}, {1, gone, 0}, {2, gone, kept}, {3, kept, gone}}) {
    ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetShadowMap, {rc, uint64_t(light), depth, record, with}),
              nullptr);
  }
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetEnvironmentMappingImage, {rc, gone, 0}), nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetEnvironmentMappingImage, {rc, kept, 0x100}), nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetEnvironmentMappingImage, {rc, gone, 0x200}), nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_AttachTargetImage, {rc, target, 0, 0}), nullptr);
  ASSERT_EQ(spy.maps.size(), 4u);

  auto image = [&](int i) { return static_cast<ZorvikGL::ZGLImageObject*>(objects[i]); };
  machine->DeleteObject(gone & 0xFFFFFFFF00000000ull, machine->main_thread);
  ASSERT_EQ(spy.maps.size(), 2u) << "light 2 lost its only map";
  for (const MapSpy::Map& map : spy.maps) {
    EXPECT_NE(map.depth, image(0));
    EXPECT_NE(map.second, image(0));
    EXPECT_EQ(map.bias, bias) << "the map comes back with its description";
  }
  EXPECT_EQ(spy.maps[0].light, 1);
  EXPECT_EQ(spy.maps[0].second, image(2));
  EXPECT_EQ(spy.maps[1].light, 3);
  EXPECT_EQ(spy.maps[1].depth, image(1));
  EXPECT_EQ(spy.maps[1].second, nullptr);
  EXPECT_EQ(spy.environment[0], nullptr);
  EXPECT_EQ(spy.environment[1], image(1));
  EXPECT_EQ(spy.environment[2], nullptr);

  // A light's maps removed by the script are not brought back later.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetShadowMap, {rc, 1, 0, 0, 0}), nullptr);
  machine->DeleteObject(second & 0xFFFFFFFF00000000ull, machine->main_thread);
  ASSERT_EQ(spy.maps.size(), 1u);
  EXPECT_EQ(spy.maps[0].light, 3);
  machine->DeleteObject(target & 0xFFFFFFFF00000000ull, machine->main_thread);
  EXPECT_EQ(spy.GetTargetImage(), nullptr) << "the target went as well";
  machine->DeleteObject(rc & 0xFFFFFFFF00000000ull, machine->main_thread);
  machine->DeleteObject(kept & 0xFFFFFFFF00000000ull, machine->main_thread);
  EXPECT_EQ(spy.maps.size(), 1u) << "a deleted wrapper no longer speaks for the lent context";

  const uint64_t owner = NewSoftware();
  auto* drawnObject = new QYSImageObject;
  ASSERT_EQ(drawnObject->CreateBuffer(16, 16, ZorvikGL::formatARGB, 32), 0);
  const uint64_t drawn = Register(drawnObject);
  auto* mapObject = new QYSImageObject;
  ASSERT_EQ(mapObject->CreateBuffer(16, 16, ZorvikGL::formatARGB, 32), 0);
  const uint64_t map = Register(mapObject);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_AttachTargetImage, {owner, drawn, 0, 0}), nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetShadowMap, {owner, 0, map, record, map}), nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetEnvironmentMappingImage, {owner, map, 0}), nullptr);
  machine->DeleteObject(map & 0xFFFFFFFF00000000ull, machine->main_thread);
  const Scene scene;
  const S3DVertexPosition triangle[3] = {{-1, -1, 4, 1}, {1, -1, 4, 1}, {0, 1, 4, 1}};
  const uint32_t indices[3] = {0, 2, 1};
  auto* materialObject = new QYSZorvik2::MaterialObject;
  materialObject->front = scene.front;
  const uint64_t material = Register(materialObject);
  const float screen[3] = {8, 8, 8};
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetProjectionScreen, {owner, Record(screen), DoubleBits(1), DoubleBits(1)});
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_SetLightEntries, {owner, Record(scene.lights), 2});
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_Begin3DRenderer, {owner, 0});
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_RenderContext_AddIndexedTriangleList,
                   {owner, material, 0, 1, 3, Record(triangle), 0, 0, 0, Record(indices)}),
            nullptr);
  Invoke(qys_nakedcall_ZorvikGL_RenderContext_End3DRenderer, {owner, 0});
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_Finish, {owner}), nullptr);
}

}  // namespace
