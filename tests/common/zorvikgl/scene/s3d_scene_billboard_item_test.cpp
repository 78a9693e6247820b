// The billboard and physics scene items: creation by name, the billboard
// batch drawn facing the camera in the item's own space (and not drawn
// when excluded, empty or short of frame indices), the image handed over,
// and the billboard record with its image reference and six arrays, whole,
// cut and past its caps; the physics item's embedded physics scene.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/system/s_limits.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_physics_scene.h"
#include "common/zorvikgl/scene/s3d_scene_billboard_item.h"
#include "common/zorvikgl/scene/s3d_scene_physics_item.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "scene_item_fakes.h"
#include "scene_test_support.h"

namespace s3d_scene_billboard_item_test {

using namespace ZorvikGL;
using ZorvikTest::ReadData;
using ZorvikTest::WrittenData;

// Keeps the corners of every quad batch it is given.
class QuadContext : public ZorvikTest::RecordingContext {
 public:
  // The corners are copied so that they can be examined after Render returns. Both totals grow
  // over several calls, so a test that wants the result of one Render uses a new context.
  int AddIndexedTriangleList(S3DMaterial*, uint32_t, unsigned triangles, unsigned vertices,
                             const S3DVertexPosition* positions, const S3DVertexPosition*, const S2DVector*,
                             const S3DVertexColorPair*, const uint32_t*) override {
    corners.insert(corners.end(), positions, positions + vertices);
    // The parameter hides the member of the same name, hence the explicit this.
    this->triangles += triangles;
    return 0;
  }
  std::vector<S3DVertexPosition> corners;
  unsigned triangles = 0;
};

class SceneBillboardItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image = std::make_unique<ZGLMultiImage>();
    // The width of 4 is the distance between corners that the camera test expects.
    ASSERT_EQ(image->CreateBuffer(4, 2, formatARGB, 32), 0);
    item.SetImage(image.get());
  }
  // Drawing needs a frame index for each position, so the two arrays grow together here. Tests
  // that want them to differ fill them directly.
  void AddBillboard(float x, float y, float z) {
    item.m_arrayPositions.Add({x, y, z, 0});
    item.m_arrayFrames.Add(0);
  }

  ZorvikTest::SceneMapper mapper;
  std::unique_ptr<ZGLMultiImage> image;
  // Members are destroyed in reverse order, so the item goes before the image it points to, and
  // the mapper goes last.
  S3DScene::BillboardItem item;
};

TEST_F(SceneBillboardItemTest, CreatedByNameWithTheImageRecordDefaults) {
  NewObjectFunc create = ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::S3DScene::BillboardItem"));
  ASSERT_NE(create, nullptr);
  // The object arrives as its base type, and the checked cast confirms that the name led to the
  // right class.
  std::unique_ptr<VKLObject> object(create());
  auto* billboard = vkl_cast<S3DScene::BillboardItem>(object.get());
  ASSERT_NE(billboard, nullptr);
  EXPECT_EQ(billboard->GetImage(), nullptr);
  EXPECT_EQ(billboard->m_image.scaleX, 1.0f);
  EXPECT_EQ(billboard->m_image.scaleY, 1.0f);
  EXPECT_EQ(billboard->m_image.depthOffset, 0.0f);
}

TEST_F(SceneBillboardItemTest, QuadsFaceTheCameraInTheItemsOwnSpace) {
  // The item sits at (10, 0, 0) turned a quarter about z; the camera looks
  // along +z from the origin. Its x axis seen from the item is −y.
  item.m_transform.matRotation = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  item.m_transform.vPosition = {10, 0, 0};
  AddBillboard(0, 0, 5);
  S3DScene scene;
  QuadContext context;
  ZorvikTest::CountingListener listener;
  item.m_pListener = &listener;
  item.Render(&scene, &context, 0, 0);
  ASSERT_EQ(context.corners.size(), 4u);
  EXPECT_EQ(context.triangles, 2u);
  // Corner (W, 0) lies 4 units along the camera's x axis from corner 0.
  const S3DVertexPosition& origin = context.corners[0];
  // The difference of two corners cancels the item's position and the billboard's centre, leaving
  // only direction and size: the image width of 4 along -y gives (0, -4, 0).
  const S3DVertexPosition& across = context.corners[1];
  EXPECT_NEAR(across.x - origin.x, 0.0f, 1e-5);
  EXPECT_NEAR(across.y - origin.y, -4.0f, 1e-5);
  EXPECT_NEAR(across.z - origin.z, 0.0f, 1e-5);
  EXPECT_EQ(listener.renders.size(), 1u);
}

TEST_F(SceneBillboardItemTest, NothingIsDrawnWhenExcludedEmptyOrShortOfFrames) {
  // The low mask is tested against the first flag argument and the high mask against the second,
  // and one shared bit in either is enough to exclude the item. In the first row 0x1 meets 0x4 and
  // 0x2 meets 0x8 without a shared bit, so two billboards give eight corners. With two positions
  // but one frame index nothing is drawn, not even the billboard that has its index.
  struct Case {
    const char* name;
    uint32_t excludeLow, excludeHigh;
    int a, b;
    unsigned billboards, frames;
    size_t corners;
  } cases[] = {
      {"drawn", 0x1, 0x2, 0x4, 0x8, 2, 2, 8},
      {"low flags excluded", 0x1, 0, 0x1, 0, 2, 2, 0},
      {"high flags excluded", 0, 0x2, 0, 0x2, 2, 2, 0},
      {"no billboards", 0, 0, 0, 0, 0, 0, 0},
      {"a frame index short", 0, 0, 0, 0, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one item, so billboards left from the row before would falsify the counts.
    item.ClearBillboards();
    for (unsigned i = 0; i < c.billboards; ++i) {
      item.m_arrayPositions.Add({0, 0, 5, 0});
    }
    for (unsigned i = 0; i < c.frames; ++i) {
      item.m_arrayFrames.Add(0);
    }
    item.m_maskExclusion[0] = c.excludeLow;
    item.m_maskExclusion[1] = c.excludeHigh;
    QuadContext context;
    item.Render(nullptr, &context, c.a, c.b);
    EXPECT_EQ(context.corners.size(), c.corners);
  }
  // Without an image the shaper draws nothing.
  item.SetImage(nullptr);
  QuadContext context;
  item.Render(nullptr, &context, 0, 0);
  EXPECT_TRUE(context.corners.empty());
}

TEST_F(SceneBillboardItemTest, HandsOverItsImageAsPlain) {
  ZorvikTest::LoggingResources resources;
  item.PrepareResources(&resources, 0);
  ASSERT_EQ(resources.images.size(), 1u);
  // The log holds the base type, so the pointer is converted before the comparison.
  EXPECT_EQ(resources.images[0].resource, static_cast<ZGLImageObject*>(image.get()));
  EXPECT_EQ(resources.images[0].kind, S3DScene::ResourceTarget::kindPlain);
  item.SetImage(nullptr);
  ZorvikTest::LoggingResources none;
  item.PrepareResources(&none, 0);
  EXPECT_TRUE(none.images.empty());
}

TEST_F(SceneBillboardItemTest, RecordKeepsImageRecordMasksAndArrays) {
  // The record refers to the image by this name and does not contain its pixels; reading looks the
  // name up again.
  mapper.Name(image.get(), u"sheet");
  item.m_image.anchorX = 2;
  item.m_image.scaleY = 3;
  item.m_image.angle = 45;
  item.m_image.depthOffset = -1;
  item.m_maskExclusion[0] = 0x11;
  item.m_maskExclusion[1] = 0x22;
  AddBillboard(1, 2, 3);
  AddBillboard(4, 5, 6);
  // Colours, turns and stretches get one entry each for two billboards. The arrays have their own
  // counts, and the record must keep them even where they differ from the number of positions.
  item.m_arrayColors.Add({0xFF00FF00, 7});
  item.m_arrayScales.Add(0.5f);
  item.m_arrayScales.Add(2.0f);
  item.m_arrayTurns.Add({0, 1, 0, 0.25f});
  item.m_arrayStretches.Add(1.5f);
  const std::vector<uint8_t> bytes = WrittenData(item);
  // Six counts take 24 bytes. With 32 for the positions, 8 for the frames, 8 for the colour, 8 for
  // the scales, 16 for the turn and 4 for the stretch, the arrays come to 100.
  const size_t arrays = 6 * 4 + 2 * 16 + 2 * 4 + 8 + 2 * 4 + 16 + 4;
  // The item part takes the first 128 bytes, and the 10 are the five 16-bit characters of the
  // name. In all this makes 178 bytes before the arrays and 278 for the record.
  ASSERT_EQ(bytes.size(), 128u + 4 + 10 + 28 + 8 + arrays);
  S3DScene::BillboardItem back;
  // The old frame index must be replaced: appending would give a length of 3 below instead of 2.
  back.m_arrayFrames.Add(9);
  ASSERT_EQ(ReadData(back, bytes), 0);
  EXPECT_EQ(back.GetImage(), static_cast<ZGLImageObject*>(image.get()));
  EXPECT_EQ(back.m_image.anchorX, 2.0f);
  EXPECT_EQ(back.m_image.scaleY, 3.0f);
  EXPECT_EQ(back.m_image.angle, 45.0f);
  EXPECT_EQ(back.m_image.depthOffset, -1.0f);
  EXPECT_EQ(back.m_maskExclusion[1], 0x22u);
  ASSERT_EQ(back.m_arrayPositions.GetLength(), 2u);
  EXPECT_EQ(back.m_arrayPositions[1].z, 6.0f);
  EXPECT_EQ(back.m_arrayFrames.GetLength(), 2u);
  ASSERT_EQ(back.m_arrayColors.GetLength(), 1u);
  EXPECT_EQ(back.m_arrayColors[0].rgbAdd, 7u);
  EXPECT_EQ(back.m_arrayScales[1], 2.0f);
  EXPECT_EQ(back.m_arrayTurns[0].w, 0.25f);
  EXPECT_EQ(back.m_arrayStretches[0], 1.5f);

  // Every cut record fails with the arrays emptied and the item part kept.
  for (size_t cut = 0; cut < bytes.size(); cut += (cut < 120 ? 40 : 1)) {
    // Cuts at 0, 40 and 80 sample the item part; from 120 on each length is tried, so the end of
    // the item part, the image reference and the arrays are cut at each byte.
    S3DScene::BillboardItem fresh;
    fresh.m_arrayPositions.Add({1, 1, 1, 1});
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_EQ(ReadData(fresh, part), 1) << cut;
    EXPECT_EQ(fresh.m_arrayPositions.GetLength(), 0u) << cut;
    EXPECT_EQ(fresh.GetImage(), nullptr) << cut;
    EXPECT_EQ(fresh.m_transform.vPosition.x, 0.0) << cut;
  }

  // A count past the cap is refused before anything is allocated.
  std::vector<uint8_t> huge(bytes.begin(), bytes.begin() + 128 + 4 + 10 + 28 + 8);
  // The 178 bytes kept are valid, so this value sits exactly where the first count belongs. One
  // above the cap is the smallest number that has to be refused.
  const uint32_t count = SSystem::kMaxSceneBillboards + 1;
  huge.insert(huge.end(), reinterpret_cast<const uint8_t*>(&count), reinterpret_cast<const uint8_t*>(&count) + 4);
  huge.resize(huge.size() + 64);
  S3DScene::BillboardItem refused;
  EXPECT_EQ(ReadData(refused, huge), 1);

  // An identifier of something that is no image leaves the image empty.
  S3DScene::BillboardItem notAnImage;
  // The same name now leads to an item that is not an image. The type mismatch costs only the
  // image: the read still succeeds and both positions arrive.
  mapper.Name(&notAnImage, u"sheet");
  S3DScene::BillboardItem other;
  ASSERT_EQ(ReadData(other, bytes), 0);
  EXPECT_EQ(other.GetImage(), nullptr);
  EXPECT_EQ(other.m_arrayPositions.GetLength(), 2u);
}

TEST(SceneBillboardItemMapperTest, WithoutAMapperNothingIsWrittenOrRead) {
  S3DScene::BillboardItem item;
  item.m_arrayPositions.Add({1, 2, 3, 0});
  int result = 0;
  EXPECT_TRUE(WrittenData(item, &result).empty());
  EXPECT_EQ(result, 1);
  // The buffer is longer than the 128 bytes of the item part, so the read does not fail for want
  // of those.
  const std::vector<uint8_t> bytes(256, 0);
  EXPECT_EQ(ReadData(item, bytes), 1);
  // Here the read fails before it touches the arrays, so the old position stays, whereas a cut
  // record read with a mapper leaves them empty.
  EXPECT_EQ(item.m_arrayPositions.GetLength(), 1u);
}

TEST(ScenePhysicsItemTest, CreatedByNameAndCastToItsPhysicsScene) {
  NewObjectFunc create = ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::S3DScene::PhysicsSceneItem"));
  ASSERT_NE(create, nullptr);
  std::unique_ptr<VKLObject> object(create());
  auto* item = vkl_cast<S3DScene::PhysicsSceneItem>(object.get());
  ASSERT_NE(item, nullptr);
  auto* physics = vkl_cast<S3DPhysicsScene>(object.get());
  EXPECT_EQ(physics, static_cast<S3DPhysicsScene*>(item));
  // The physics scene is a base at another address than the start of the object. The cast has to
  // adjust the pointer, and reinterpreting the object's address would point to the wrong place.
  EXPECT_NE(static_cast<void*>(physics), static_cast<void*>(object.get()));
  EXPECT_EQ(vkl_cast<S3DScene::Item>(object.get()), static_cast<S3DScene::Item*>(item));
  EXPECT_TRUE(physics->GetActors().GetLength() == 0);
  // The item part is all it stores.
  EXPECT_EQ(WrittenData(*item).size(), 128u);
}

}  // namespace s3d_scene_billboard_item_test
