// A "string_billboard" item of a document written here (a two-line text
// cut from a grid image and a separate image, right-aligned), drawn on Mesa
// (EGL surfaceless) through the OpenGL buffered renderer, gives the picture
// of the same letters handed directly to the mesh shaper; the letters moved
// by a pixel's width do not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/composer/composer_document_support.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_interfaces.h"
#include "common/zorvikgl/scene/s3d_string_billboard_serializer.h"
#include "common/zorvikgl/zgl_image.h"
#include "device_fixture.h"
#include "gl_pixels_apart.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace s3d_string_billboard_picture_test {

using namespace ZorvikGL;
using ComposerTest::TestComposer;

constexpr int kWidth = 320, kHeight = 240;

// A w × h opaque image whose 8 × 8 cells are coloured by cell.
ZGLImage* CellImage(int w, int h, uint32_t seed) {
  // The caller receives the image as a plain pointer and has to hand it to an owner; the fixture
  // below gives it to the document.
  auto* image = new ZGLImage;
  EXPECT_EQ(image->CreateBuffer(w, h, formatARGB, 32, 0, 1, 0), 0);
  ZGLImageInfo info{};
  uint8_t* bits = image->LockBuffer(&info, lockWrite, nullptr);
  EXPECT_NE(bits, nullptr);
  // A failed lock is reported by the EXPECT, which does not stop the function, so the loop
  // condition keeps the null pointer from being written through.
  for (int y = 0; bits != nullptr && y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Sixteen cells a row are allowed for, so numbers stay distinct up to a width of 128. The 16
      // × 8 grid with seed 1 has cells 1 and 2; the 5 × 6 image with seed 7 is all cell 7. The
      // product below can pass 24 bits, as 7 * 0x3F1D27 = 0x1B9CC11 does, but the top byte is
      // forced to 0xFF anyway.
      const uint32_t cell = uint32_t(y / 8 * 16 + x / 8) + seed;
      // A diagonal within each cell shows where a glyph is cut.
      const uint32_t value = (x % 8) == (y % 8) ? 0xFFFFFFFFu : 0xFF000000u | (cell * 0x3F1D27u);
      // The offset uses the pitches the lock reported, since a line may be longer than width times
      // pixel size. The product is taken in 64 bits and the copy makes no demand on alignment.
      std::memcpy(bits + int64_t{y} * info.pitchLine + int64_t{x} * info.pitchPixel, &value, 4);
    }
  }
  image->UnlockBuffer(lockWrite);
  return image;
}

// The letters of "AB", line break, "C" (A and B the first two cells of the
// grid, C the separate image), right-aligned, centred vertically, kerning 1,
// line pitch 10, 2 units a pixel at (5, −3, 100), built directly.
class ShaperItem : public S3DScene::Item {
 public:
  // The item borrows both images. The shift dx is counted in letter pixels, before the scale of 2
  // units a pixel, and 0 gives the reference picture.
  ShaperItem(ZGLImageObject* grid, ZGLImageObject* c, float dx) : m_grid(grid), m_c(c), m_dx(dx) {}
  // Both images are announced to the target at this stage, ahead of Render, which draws letters
  // from them; the base class then does its own preparation.
  int PrepareResources(S3DScene::ResourceTarget* target, int param) override {
    target->PrepareImage(m_grid, S3DScene::ResourceTarget::kindPlain, 0);
    target->PrepareImage(m_c, S3DScene::ResourceTarget::kindPlain, 0);
    return Item::PrepareResources(target, param);
  }
  int Render(S3DScene*, S3DRenderContextInterface* context, int, int) override {
    S3DMeshShaper::LETTER_STYLE style{};
    // An identity rotation and a viewer at the origin leave the letters facing straight along the
    // view axis.
    style.viewRotation.At(0, 0) = style.viewRotation.At(1, 1) = style.viewRotation.At(2, 2) = 1.0f;
    style.viewer = {0.0f, 0.0f, 0.0f};
    style.paintFlags = uint32_t(shadingZBufferNoWrite) | S3DMeshShaper::billboardSmoothing |
                       S3DMeshShaper::billboardVertexAlpha;
    // Width 8 + 1 + 8 = 17; height 10 + 6 = 16 (C is 5 × 6).
    const float w = 17.0f, h = 16.0f * 0.5f;
    // The pen position is subtracted from the block's width and half height. A at pen (0, 0) gets
    // the offset (17, 8), B at (9, 0), which is 8 wide plus kerning 1, gets (8, 8), and C one line
    // pitch down at (0, 10) gets (17, -2).
    auto letter = [&](ZGLImageObject* image, int gx, int gw, int gh, float penX, float penY) {
      return S3DMeshShaper::LETTER_QUAD{image, -1, gx, 0, gw, gh, -penX + w + m_dx, -penY + h, 5.0f, -3.0f, 100.0f,
                                        0xFFFFFFFFu, 0u, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    };
    const S3DMeshShaper::LETTER_QUAD grid[2] = {letter(m_grid, 0, 8, 8, 0, 0), letter(m_grid, 8, 8, 8, 9, 0)};
    const ZGLImageRect none[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    // One call takes letters of a single image, so A and B go together and C, which has its own
    // image, needs a second call.
    EXPECT_EQ(m_shaper.AddLetterQuads(context, style, m_grid, 2, none, grid), 0);
    const S3DMeshShaper::LETTER_QUAD c = letter(m_c, 0, 5, 6, 0, 10);
    EXPECT_EQ(m_shaper.AddLetterQuads(context, style, m_c, 1, none, &c), 0);
    return 0;
  }

 private:
  ZGLImageObject* m_grid;
  ZGLImageObject* m_c;
  float m_dx;
  S3DMeshShaper m_shaper;
};

class TextComposer : public TestComposer {
 public:
  // A null tag is turned into an empty string first, because building a string from a null pointer
  // is undefined. Tags other than the billboard's go to the base composer.
  ItemSerializer* CreateItem(const char16_t* tag) override {
    if (std::u16string(tag != nullptr ? tag : u"") == u"string_billboard") {
      return vkl_cast<ItemSerializer>(S3DStringBillboardSerializer::CreateObject());
    }
    return TestComposer::CreateItem(tag);
  }
};

class StringBillboardPictureTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    // A skip raised in the base class ends that function alone, so it has to be checked here
    // before m_context is used.
    if (IsSkipped()) {
      return;
    }
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
    m_context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramGouraud);
    m_document = std::make_unique<TextComposer>();
    m_grid = CellImage(16, 8, 1);
    m_c = CellImage(5, 6, 7);
    // The names given here are the ones the document's tile_font_image and char_image0 refer to,
    // so they must be registered before the composition is instantiated.
    ASSERT_EQ(m_document->AddAssetObject(u"grid", static_cast<ZGLImageObject*>(m_grid), u"image", u"", u"", nullptr), 0);
    ASSERT_EQ(m_document->AddAssetObject(u"c", static_cast<ZGLImageObject*>(m_c), u"image", u"", u"", nullptr), 0);
  }
  void ReleaseBeforeFinalize() override {
    // The composition was instantiated from the document and goes first; the document follows,
    // taking the two images with it.
    m_composition.reset();
    m_document.reset();
  }

  // Draws either the given items or a whole space in an otherwise equal scene, so that two
  // pictures differ by nothing but how the letters were made.
  std::vector<uint32_t> Picture(const std::vector<S3DScene::Item*>& items, S3DScene::Space* space) {
    ZGLImage target;
    EXPECT_EQ(target.CreateBuffer(kWidth, kHeight, formatABGR, 32), 0);
    std::vector<uint32_t> picture;
    {
      // The inner block ends the scene and the renderer while the target image still exists.
      S3DOpenGLBufferedRenderer renderer(m_context.get());
      S3DScene scene;
      ZorvikTest::SetUpSmallScene(scene, &renderer, 0, &target);
      S3DScene::ScreenParameter screen;
      screen.fpCenterX = kWidth / 2;
      screen.fpCenterY = kHeight / 2;
      screen.fpScreenZ = 160;
      screen.fpNear = 1;
      screen.fpFar = 1000;
      scene.SetScreenParameter(&screen);
      S3DScene::Camera camera;
      scene.GetRootSpace().AddItem(&camera);
      for (S3DScene::Item* item : items) {
        scene.GetRootSpace().AddItem(item);
      }
      if (space != nullptr) {
        EXPECT_EQ(scene.GetRootSpace().AddChildSpace(space), 0);
      }
      ZorvikTest::DrawOneFrame(scene);
      if (space != nullptr) {
        // The space belongs to the caller, so it is taken out again before the scene is destroyed.
        scene.GetRootSpace().RemoveChildSpace(space);
      }
      // The camera is declared after the scene and is destroyed before it, and the items are the
      // caller's. Detaching them leaves the scene with no pointer to either.
      scene.GetRootSpace().DetachAllItems();
      renderer.DetachTargetImage();
      picture = ZorvikTest::ReadImageTexels(m_context.get(), &target);
    }
    return picture;
  }

  std::unique_ptr<TextComposer> m_document;
  std::unique_ptr<S3DSceneComposer::Composition> m_composition;
  ZGLImage* m_grid = nullptr;  // owned by the document
  ZGLImage* m_c = nullptr;
};

TEST_F(StringBillboardPictureTest, ATwoLineTextDrawsAsTheShapersOwnLetters) {
  // The values mirror the numbers in ShaperItem: a pixel density of 0.5 is 2 units a pixel, and
  // tiles, kerning and line pitch are the same. The two 8 × 8 tiles serve A and B and the separate
  // image serves C. The entity &#10; is the line break.
  m_composition.reset(m_document->Instantiate(ComposerTest::CompositionWith(
      "<string_billboard id='t'><position value='5 -3 100'/><charset_expr value='A-C'/>"
      "<tile_font_image value='grid'/><tile_width value='8'/><tile_height value='8'/>"
      "<char_image_count value='1'/><char_image0 value='c'/><kerning value='1'/><line_pitch value='10'/>"
      "<pixel_density value='0.5'/><horz_align value='right'/><billboard_string value='AB&#10;C'/>"
      "</string_billboard>")));
  ASSERT_NE(m_composition, nullptr);
  auto* text = vkl_cast<S3DStringBillboardSerializer>(m_composition->FindItem(u"t"));
  ASSERT_NE(text, nullptr);
  const std::vector<uint32_t> items = Picture({}, m_composition.get());
  // The quads are counted after the drawing. Three letters give three quads; the line break makes
  // none.
  EXPECT_EQ(text->GetQuads().GetLength(), 3u);

  ShaperItem direct(m_grid, m_c, 0.0f);
  const std::vector<uint32_t> shaper = Picture({&direct}, nullptr);
  EXPECT_EQ(ZorvikTest::PixelsApart(items, shaper, kWidth, 2), 0);
  // Two black pictures would also be equal, so the reference must show something: more than 320 *
  // 240 / 60 = 1280 pixels that are not black.
  size_t lit = 0;
  for (uint32_t pixel : shaper) {
    lit += (pixel & 0xFFFFFF) != 0 ? 1 : 0;
  }
  EXPECT_GT(lit, size_t(kWidth * kHeight / 60)) << "the three letters are drawn";

  // The counter-check moves the letters by one letter pixel. It shows that the comparison above
  // would notice a small misplacement.
  ShaperItem moved(m_grid, m_c, 1.0f);
  const std::vector<uint32_t> off = Picture({&moved}, nullptr);
  size_t apart = 0;
  // If the sizes differ the loop does not run, apart stays 0 and the check below fails, with no
  // read past the end.
  for (size_t i = 0; i < off.size() && off.size() == items.size(); ++i) {
    apart += off[i] != items[i] ? 1 : 0;
  }
  EXPECT_GT(apart, 50u) << "a pixel's width off is seen";
}

}  // namespace s3d_string_billboard_picture_test
