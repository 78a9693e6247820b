// A "multi_model" item of a document written here, with an
// "lod_instance_renderer" that turns its instances beyond 50 units into
// camera-facing cards of another model, drawn on Mesa (EGL surfaceless)
// through the OpenGL buffered renderer, gives the picture of the same far
// cards and near squares drawn one by one with S3DModelBuffer::DrawInstances
// at matrices worked out here (the card turned about the vertical axis
// towards the eye); the cards left unturned do not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/composer/composer_document_support.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/s3d_lod_model_instance_controller.h"
#include "common/zorvikgl/scene/s3d_multi_model_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_image.h"
#include "device_fixture.h"
#include "gl_pixels_apart.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace s3d_lod_instance_picture_test {

using namespace ZorvikGL;
using ComposerTest::TestComposer;

// Both pictures start from the same InstanceMatrix values. InstanceText packs them into the
// document, where the composer's item and controller draw them, while OneByOneItem recomputes them
// and submits one draw per instance. Picture renders either source through a fresh renderer and
// scene with the same screen and a camera left where it starts, so a difference comes from the
// matrices or the choice of model. The document must be drawn first, because the reference borrows
// its models from the loaded item and its controller.
constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kInstances = 40;
// These repeat the lod_distance and lod_scale written as text in the test's document; change both
// places together or the reference no longer matches.
constexpr double kDistance = 50.0, kCardScale = 1.5;

// A square of half size 1 facing −z with its corners in the given adders.
void AddSquare(S3DModelBuffer& model, S3DMaterial* paint, const uint32_t adders[4]) {
  const S3DVertexPosition corners[] = {{-1.0f, -1.0f, 0, 1}, {1.0f, -1.0f, 0, 1}, {-1.0f, 1.0f, 0, 1}, {1.0f, 1.0f, 0, 1}};
  const S3DVertexPosition normals[] = {{0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}};
  S3DVertexColorPair colours[4];
  for (int k = 0; k < 4; ++k) {
    colours[k] = {0xFF000000, adders[k]};
  }
  // The last two triangles repeat the first two with reversed winding, so the square shows from
  // either side whichever way culling goes.
  const uint32_t indices[] = {0, 1, 3, 0, 3, 2, 0, 3, 1, 0, 2, 3};
  ASSERT_EQ(model.AddIndexedTriangleList(paint, 0, 4, 4, corners, normals, nullptr, colours, indices), 0);
}

// Instance i: a cell of an 8 × 5 grid at a depth of 30 … 129, stretched
// along x by an amount of its own.
S4DMatrix InstanceMatrix(uint32_t i) {
  // 13 and 100 share no factor, so the 40 depths all differ. Instance 9 gets 30 + 117 % 100 = 47.
  const double z = 30.0 + (i * 13) % 100;
  S4DMatrix m{};
  m.m11 = float(0.8 + 0.1 * (i % 4));
  m.m22 = m.m33 = m.m44 = 1.0f;
  // Scaling the offset by z keeps x / z fixed for a column, from -0.35 to 0.35, so the grid keeps
  // its spacing on the screen at whatever depth. Instance 9, in column 1, gets -25 * 47 / 100 =
  // -11.75.
  m.m14 = float((-35.0 + 10.0 * (i % 8)) * z / 100.0);
  m.m24 = float((-20.0 + 10.0 * (i / 8)) * z / 100.0);
  m.m34 = float(z);
  return m;
}

// Pixels where a channel of a and b differs by more than 2.
size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // Pictures of unequal size count as all pixels of both and skip the loop, which would otherwise
  // index past the shorter one.
  size_t count = a.size() == b.size() ? 0 : a.size() + b.size();
  for (size_t i = 0; a.size() == b.size() && i < a.size(); ++i) {
    const int dr = int((a[i] >> 16) & 0xFF) - int((b[i] >> 16) & 0xFF);
    const int dg = int((a[i] >> 8) & 0xFF) - int((b[i] >> 8) & 0xFF);
    const int db = int(a[i] & 0xFF) - int(b[i] & 0xFF);
    count += std::abs(dr) > 2 || std::abs(dg) > 2 || std::abs(db) > 2 ? 1 : 0;
  }
  return count;
}

// Measured to the translation in the fourth column, from an eye at the origin. Sideways offset
// counts too: instance 32 at z = 46 is about 49.6 away.
double Distance(const S4DMatrix& m) { return std::sqrt(double(m.m14) * m.m14 + double(m.m24) * m.m24 + double(m.m34) * m.m34); }

std::string InstanceText() {
  // A 20-byte header is followed by one 72-byte record per instance: 64 bytes of matrix, then two
  // 32-bit words. The vector starts zeroed, so whatever is not put below stays 0.
  std::vector<uint8_t> data(20 + 72 * size_t(kInstances));
  auto put = [&data](size_t at, uint32_t v) { std::memcpy(data.data() + at, &v, 4); };
  put(0, 256);
  // The size counts from byte 16, so it covers the instance count and the records: 4 + 72 * 40 =
  // 2884 of the 2900 bytes.
  put(8, 4 + 72 * kInstances);
  put(16, kInstances);
  for (uint32_t i = 0; i < kInstances; ++i) {
    const S4DMatrix m = InstanceMatrix(i);
    std::memcpy(data.data() + 20 + 72 * size_t(i), &m, 64);
    // With the zero word after it, this gives the same two values as the neutral pair that
    // OneByOneItem passes.
    put(20 + 72 * size_t(i) + 64, 0xFFFFFFFF);
  }
  SSystem::SString text;
  text.EncodeBase64(data.data(), unsigned(data.size()));
  return ComposerTest::Utf8(text.GetString());
}

// A card at instance m turned about y so that its front (0, 0, −1) points
// at the eye at the origin, its columns scaled by the instance's and the
// card's scale; unturned when turn is false.
S4DMatrix CardMatrix(const S4DMatrix& m, bool turn) {
  // Only x and z enter, so the card stays upright however high it lies. The depth is at least 30,
  // so h is never zero.
  const double h = std::sqrt(double(m.m14) * m.m14 + double(m.m34) * m.m34);
  // For x = 30, z = 40: h = 50, s = 0.6, c = 0.8, and the front (0, 0, -1) becomes (-0.6, 0,
  // -0.8), pointing back at the eye's axis.
  const double s = turn ? m.m14 / h : 0.0, c = turn ? m.m34 / h : 1.0;
  // The diagonal alone gives the scale because InstanceMatrix puts no rotation in. Instance 0 has
  // 0.8 along x, so its card gets 1.2.
  const double sx = m.m11 * kCardScale, sy = m.m22 * kCardScale, sz = m.m33 * kCardScale;
  S4DMatrix out = m;
  out.m11 = float(c * sx), out.m12 = 0.0f, out.m13 = float(s * sz);
  out.m21 = 0.0f, out.m22 = float(sy), out.m23 = 0.0f;
  out.m31 = float(-s * sx), out.m32 = 0.0f, out.m33 = float(c * sz);
  return out;
}

// The far cards, then the near squares, one DrawInstances call each.
class OneByOneItem : public S3DScene::Item {
 public:
  OneByOneItem(S3DModelBuffer* square, S3DModelBuffer* card, bool turn) : m_square(square), m_card(card), m_turn(turn) {
    m_nRenderClass = S3DScene::classDynamicItem1;
  }
  int Render(S3DScene*, S3DRenderContextInterface* context, int, int) override {
    const S3DVertexColorPair neutral{0xFFFFFFFF, 0};
    // Two passes over the instances submit every far card before the first near square, so a
    // square overlapping a card comes later in the drawing order.
    for (int pass = 0; pass < 2; ++pass) {
      for (uint32_t i = 0; i < kInstances; ++i) {
        const S4DMatrix m = InstanceMatrix(i);
        const bool far = Distance(m) > kDistance;
        if (far && pass == 0) {
          const S4DMatrix card = CardMatrix(m, m_turn);
          EXPECT_EQ(m_card->DrawInstances(context, 0, 0, 0, -1, 1, &card, &neutral), 0);
        } else if (!far && pass == 1) {
          EXPECT_EQ(m_square->DrawInstances(context, 0, 0, 0, -1, 1, &m, &neutral), 0);
        }
      }
    }
    return 0;
  }

 private:
  // Both models are borrowed; in the test they belong to the loaded item and its controller, so
  // the composition must outlive this item.
  S3DModelBuffer* m_square;
  S3DModelBuffer* m_card;
  bool m_turn;
};

class LodComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    // A null tag is read as empty, since building a u16string from a null pointer is undefined; it
    // then goes on to the base class.
    if (std::u16string(tag != nullptr ? tag : u"") == u"multi_model") {
      return vkl_cast<ItemSerializer>(S3DMultiModelSerializer::CreateObject());
    }
    return TestComposer::CreateItem(tag);
  }
  Controller* CreateController(const char16_t* tag) override {
    if (std::u16string(tag != nullptr ? tag : u"") == u"lod_instance_renderer") {
      return vkl_cast<Controller>(S3DLODModelInstanceController::CreateObject());
    }
    return TestComposer::CreateController(tag);
  }
};

class LODInstancePictureTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    // A skip inside the base SetUp returns only from that function, so it is checked again before
    // the context is used.
    if (IsSkipped()) {
      return;
    }
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
    m_context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramGouraud);
    auto* paint = new S3DMaterial;
    m_square.m_libMaterial.AddMaterial(u"paint", paint);
    const uint32_t squareColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    AddSquare(m_square, paint, squareColours);
    auto* cardPaint = new S3DMaterial;
    m_card.m_libMaterial.AddMaterial(u"paint", cardPaint);
    const uint32_t cardColours[4] = {0xFFFF00, 0xFF8000, 0x00FFFF, 0x808080};
    AddSquare(m_card, cardPaint, cardColours);
  }
  void ReleaseBeforeFinalize() override {
    // The composition goes before the document that instantiated it.
    m_composition.reset();
    m_document.reset();
  }

  std::vector<uint32_t> Picture(const std::vector<S3DScene::Item*>& items, S3DScene::Space* space) {
    ZGLImage target;
    EXPECT_EQ(target.CreateBuffer(kWidth, kHeight, formatABGR, 32), 0);
    std::vector<uint32_t> picture;
    {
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
        scene.GetRootSpace().RemoveChildSpace(space);
      }
      // The camera is a local declared after the scene and the items belong to the caller, so they
      // are taken out before the camera is destroyed.
      scene.GetRootSpace().DetachAllItems();
      // The renderer records its calls; detaching the target has them drawn, so this comes before
      // the pixels are read.
      renderer.DetachTargetImage();
      picture = ZorvikTest::ReadImageTexels(m_context.get(), &target);
    }
    return picture;
  }

  S3DModelBuffer m_square, m_card;
  std::unique_ptr<LodComposer> m_document;
  std::unique_ptr<S3DSceneComposer::Composition> m_composition;
};

TEST_F(LODInstancePictureTest, FarInstancesDrawAsCardsTurnedTowardsTheEye) {
  unsigned far = 0;
  for (uint32_t i = 0; i < kInstances; ++i) {
    const double d = Distance(InstanceMatrix(i));
    // The margin keeps rounding to float from moving an instance across the limit. The closest is
    // instance 32, about 0.4 short of it.
    ASSERT_GT(std::fabs(d - kDistance), 0.1) << "no instance on the switching distance";
    far += d > kDistance ? 1 : 0;
  }
  ASSERT_GT(far, 10u);
  // Both kinds must be well represented: with these matrices 31 instances are far and 9 near.
  ASSERT_LT(far, kInstances - 5);
  m_document = std::make_unique<LodComposer>();
  m_document->models[u"square"] = &m_square;
  m_document->models[u"card"] = &m_card;
  m_composition.reset(m_document->Instantiate(ComposerTest::CompositionWith(
      "<multi_model id='crowd'><model value='square'/><instancing value='" + InstanceText() +
      "'/><controllers><lod_instance_renderer id='lod'><lod_model value='card'/><lod_distance value='50'/>"
      "<lod_scale value='1.5 1.5 1.5'/><lod_billboard value='true'/></lod_instance_renderer></controllers>"
      "</multi_model>")));
  ASSERT_NE(m_composition, nullptr);
  auto* crowd = vkl_cast<S3DMultiModelSerializer>(m_composition->FindItem(u"crowd"));
  ASSERT_NE(crowd, nullptr);
  ASSERT_EQ(crowd->GetControllerCount(), 1u);
  const std::vector<uint32_t> lod = Picture({}, m_composition.get());
  auto* controller = vkl_cast<S3DLODModelInstanceController>(crowd->GetController(0));
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->GetFarCount(), far);

  // Using the models that the item and controller hold leaves only the matrices and the near or
  // far choice to compare.
  OneByOneItem reference(crowd->GetOwnModel(), &controller->GetLODModel(), true);
  const std::vector<uint32_t> expected = Picture({&reference}, nullptr);
  EXPECT_EQ(ZorvikTest::PixelsApart(lod, expected, kWidth, 2), 0);
  size_t lit = 0;
  for (uint32_t pixel : expected) {
    lit += (pixel & 0xFFFFFF) != 0 ? 1 : 0;
  }
  // Two black pictures would also match, so more than 320 * 240 / 60 = 1280 pixels must be lit.
  EXPECT_GT(lit, size_t(kWidth * kHeight / 60)) << "the squares and cards cover part of the picture";

  // This shows that the comparison notices the turn: cards in the outer columns, where x / z is
  // 0.35 either way, turn by about 19 degrees, those in the middle by about 3.
  OneByOneItem unturned(crowd->GetOwnModel(), &controller->GetLODModel(), false);
  EXPECT_GT(Differing(Picture({&unturned}, nullptr), lod), 50u) << "cards left facing −z are seen";
}

}  // namespace s3d_lod_instance_picture_test
