// The mesh-warp filter: the regular grid, effectors that finish or deform,
// the pinned border, drawing with parameter 2 as a fade, baking into the
// image, and stored data with counts that do not fit.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_mesh_warp.h"
#include "sprite_render_support.h"
#include "sprite_test_support.h"
#include "support/null_render_context.h"

namespace sprite_mesh_warp_test {

using namespace ZorvikGL;

// The tests take a filter through grid setup, frame updates, drawing, baking and storage, and read
// its points back through its getters. Points are stored row by row, so a grid of c columns and r
// rows has (c + 1) * (r + 1) of them and the tests pick points by index. Drawing is checked with a
// context that records mesh calls instead of painting, and deformation with an effector that
// shifts points by a known amount.
class SpriteMeshWarpTest : public sprite_test::SpriteFixture {};

class MeshRecorder : public ZorvikTest::NullRenderContext {
 public:
  // Copies out plain values because the arrays belong to the caller. A row has w + 1 points, so
  // destination[w] is the last point of the first row. It reads param and destination unchecked,
  // so neither may be null.
  int DrawMesh(const S2DVector* destination, const S2DVector* source, unsigned w, unsigned h,
               const ZGLPaintParam* param, ZGLImageObject*, const ZGLImageRect*) override {
    meshes.push_back({w, h, param->nTransparency, source != nullptr, destination[w].x});
    return 0;
  }
  struct Mesh {
    unsigned w, h;
    uint32_t transparency;
    bool withSource;
    float lastOfFirstRow;
  };
  std::vector<Mesh> meshes;
};

// Pushes every vertex by (dx, 0) and never finishes.
class PushEffector : public ZGLSpriteFilterMeshWarp::Effector {
 public:
  bool FrameUpdate(ZGLSprite*, ZGLSpriteFilterMeshWarp*, uint32_t) override { return false; }
  // columns and rows count cells, not points, hence the + 1 on both: a 3 x 2 grid gives 4 * 3 = 12
  // points to push.
  void ApplyToMesh(ZGLSpriteFilterMeshWarp*, S2DVector* vertices, const S2DVector*, int columns, int rows) override {
    for (int i = 0; i < (columns + 1) * (rows + 1); ++i) {
      vertices[i].x += 5.0f;
    }
  }
};

TEST_F(SpriteMeshWarpTest, GridEffectorsAndPinnedBorder) {
  ZGLSpriteFilterMeshWarp filter;
  ASSERT_EQ(filter.SetGrid(30, 20, 3, 2), 0);
  ASSERT_EQ(filter.GetVertices().size(), 12u);
  EXPECT_EQ(filter.GetVertices()[3].x, 30.0f);
  EXPECT_EQ(filter.GetVertices()[11].y, 20.0f);
  EXPECT_EQ(filter.SetGrid(1, 1, 5000, 1), 1);  // past the cap: nothing changes
  EXPECT_EQ(filter.GetColumns(), 3);
  ZGLSprite sprite;
  filter.AddEffector(new ZGLSpriteFilterMeshWarp::Effector);
  filter.FrameUpdate(&sprite, 16);
  EXPECT_EQ(filter.GetEffectorCount(), 0u);  // a bare effector goes at its first frame
  filter.AddEffector(new PushEffector);
  filter.FrameUpdate(&sprite, 16);
  EXPECT_EQ(filter.GetEffectorCount(), 1u);
  // Four points make a row, so index 5 is row 1, column 1: its regular x is 10 and the push makes
  // it 15. Index 4 is the start of that row and so lies on the border.
  EXPECT_EQ(filter.GetVertices()[5].x, 15.0f);  // inner point moved
  EXPECT_EQ(filter.GetVertices()[4].x, 0.0f);   // border pinned
  EXPECT_EQ(filter.GetVertices()[0].x, 0.0f);
  filter.SetPinBorder(false);
  filter.FrameUpdate(&sprite, 16);
  EXPECT_EQ(filter.GetVertices()[0].x, 5.0f);
}

TEST_F(SpriteMeshWarpTest, DrawsTheMeshFadedByParameterTwo) {
  ZGLSpriteFilterMeshWarp filter;
  auto image = paint_test::MakePaintImage(8, 8, 0xFFFFFFFF);
  MeshRecorder context;
  ZGLPaintParam param{};
  param.nTransparency = 0;
  filter.Draw(&context, &param, image.get());  // empty grid: no mesh to read
  EXPECT_TRUE(context.meshes.empty());
  filter.SetGrid(8, 8, 2, 2);
  // Parameter 2 runs from 0, opaque, to 256, where nothing is left to see and no mesh call is
  // expected. A negative value counts as 0.
  struct Case {
    int p2;
    size_t draws;
    uint32_t transparency;
  } cases[] = {{0, 1, 0}, {128, 1, 128}, {256, 0, 0}, {-3, 1, 0}};
  for (const Case& c : cases) {
    context.meshes.clear();
    filter.SetFilterParameter(0, c.p2);
    filter.Draw(&context, &param, image.get());
    ASSERT_EQ(context.meshes.size(), c.draws) << c.p2;
    if (c.draws != 0) {
      EXPECT_EQ(context.meshes[0].transparency, c.transparency);
      EXPECT_EQ(context.meshes[0].w, 2u);
      // Only SetGrid was called, and the filter is then expected to pass a null source array.
      EXPECT_FALSE(context.meshes[0].withSource);
    }
  }
  ZGLImageRect rect;
  filter.SetDrawRect({1, 2, 3, 4});
  ASSERT_TRUE(filter.GetDrawRect(&rect, nullptr));
  EXPECT_EQ(rect.h, 4);
}

TEST_F(SpriteMeshWarpTest, BakesTheMeshIntoTheImage) {
  ZGLSpriteFilterMeshWarp filter;
  filter.SetDrawMesh(false);
  EXPECT_FALSE(filter.IsDrawingFilter());
  filter.SetGrid(16, 16, 1, 1);
  auto image = paint_test::MakePaintImage(16, 16, 0xFF00FF00);
  sprite_test::PaintingRenderer context;
  filter.ApplyFilter(&context, image.get());
  // The single cell covers the whole 16 x 16 image and nothing has deformed it, so baking must
  // give the centre pixel back unchanged.
  EXPECT_EQ(paint_test::ReadPaintPixel(*image, 8, 8), 0xFF00FF00u);
  EXPECT_GE(context.clears, 1);
}

std::unique_ptr<SSystem::SSmartBuffer> Stored(ZGLObject* object) {
  auto file = std::make_unique<SSystem::SSmartBuffer>();
  EXPECT_EQ(object->WriteObject(file.get()), 0);
  // Writing leaves the position at the end of the data, so a reader needs it moved back to the
  // start.
  file->Seek(0, SSystem::SFileInterface::SeekBegin);
  return file;
}

TEST_F(SpriteMeshWarpTest, StoredDataRoundTripsAndRefusesCountsThatDoNotFit) {
  ZGLSpriteFilterMeshWarp filter;
  filter.SetGrid(10, 10, 2, 1);
  // Points 1 and 4 sit at x = 4 and 6 instead of the regular 5, so a reader that merely rebuilt
  // the grid from its size would fail the checks below.
  const std::vector<S2DVector> points = {{0, 0}, {4, 0}, {10, 0}, {0, 10}, {6, 10}, {10, 10}};
  ASSERT_EQ(filter.SetSourcePoints(points.data(), points.size()), 0);
  EXPECT_EQ(filter.SetSourcePoints(points.data(), 5), 1);
  filter.AddEffector(new ZGLSpriteFilterMeshWarp::Effector);
  auto file = Stored(&filter);
  ZGLSpriteFilterMeshWarp read;
  ASSERT_EQ(read.ReadObject(file.get()), 0);
  EXPECT_EQ(read.GetColumns(), 2);
  EXPECT_EQ(read.GetSourcePoints()[1].x, 4.0f);
  EXPECT_EQ(read.GetVertices()[4].x, 6.0f);
  EXPECT_EQ(read.GetEffectorCount(), 1u);
  std::unique_ptr<ZGLObject> copy(read.Duplicate());
  auto* duplicate = vkl_cast<ZGLSpriteFilterMeshWarp>(copy.get());
  ASSERT_NE(duplicate, nullptr);
  EXPECT_EQ(duplicate->GetVertices()[4].x, 6.0f);
  // A vertex count that does not fit the grid, and a grid past the caps.
  for (auto [columns, vertices] : {std::pair<int, uint32_t>{2, 5}, {5000, 0}, {2, 0x40000000}}) {
    // A 2 x 1 grid needs 6 points, so 5 is a mismatch. 0x40000000 points of two floats take
    // 0x200000000 bytes, which is 0 in 32 bits, so a size check done in 32 bits would miss it.
    SSystem::SSmartBuffer bad;
    ZGLRecordWriter writer;
    writer.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).I32(0).I32(0);
    writer.U32(ZGLSpriteFilterMeshWarp::storedDrawMesh).I32(10).I32(10).I32(columns).I32(1);
    writer.I32(0).I32(0).I32(0).I32(0).U32(vertices);
    // Five points are written in every case, so the count of 5 is backed by data and can only be
    // refused for not matching the grid.
    for (uint32_t i = 0; i < 5; ++i) {
      writer.F32(1).F32(1);
    }
    writer.U32(0);
    writer.WriteTo(&bad);
    bad.Seek(0, SSystem::SFileInterface::SeekBegin);
    ZGLSpriteFilterMeshWarp untouched;
    EXPECT_EQ(untouched.ReadObject(&bad), 1) << columns << " " << vertices;
    EXPECT_EQ(untouched.GetColumns(), 0);
  }
}

}  // namespace sprite_mesh_warp_test
