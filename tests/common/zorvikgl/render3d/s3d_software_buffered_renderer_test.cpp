// The software buffered renderer: recorded 3D reaches the target once and
// in order with the 2D painting that follows it.
#include <gtest/gtest.h>

#include <vector>

#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"

namespace s3d_software_buffered_renderer_test {

using namespace ZorvikGL;
using paint_test::MakePaintImage;
using paint_test::ReadPaintPixels;
using paint_test::ScopedPaintWorkers;

constexpr int kWidth = 64, kHeight = 48;

struct Fixture {
  std::unique_ptr<ZGLMultiImage> target = MakePaintImage(kWidth, kHeight, 0xFF000000);
  S3DSoftwareBufferedRenderer renderer;
  S3DMaterial material;

  Fixture() {
    EXPECT_EQ(renderer.AttachTargetImage(target.get(), nullptr, nullptr), 0);
    const float screen[3] = {32, 24, 32};
    renderer.SetProjectionScreen(screen, 1.0, 1.0);
  }

  // A red triangle covering the upper left of the target, many of them so
  // that the workers have rows to take.
  void AddTriangles(unsigned count = 50) {
    std::vector<S3DVertexPosition> p;
    std::vector<S3DVertexColorPair> c;
    std::vector<uint32_t> indices;
    for (unsigned i = 0; i < count; ++i) {
      for (const S3DVertexPosition& v : {S3DVertexPosition{-20, -20, 10, 1}, S3DVertexPosition{10, -20, 10, 1},
                                         S3DVertexPosition{-20, 10, 10, 1}}) {
        indices.push_back(uint32_t(p.size()));
        p.push_back(v);
        c.push_back({0, 0xFF0000});
      }
    }
    renderer.AddIndexedTriangleList(&material, 2, count, unsigned(p.size()), p.data(), nullptr, nullptr, c.data(),
                                    indices.data());
  }

  std::vector<uint32_t> Picture() {
    renderer.Finish();
    renderer.DetachTargetImage();
    return ReadPaintPixels(*target);
  }
};

TEST(S3DSoftwareBufferedRendererTest, ThreeDIsRecordedUntilFlushOrFinish) {
  Fixture f;
  f.AddTriangles(1);
  EXPECT_TRUE(f.renderer.IsPending3D());
  EXPECT_FALSE(f.renderer.IsRecordingEmpty());
  EXPECT_EQ(ReadPaintPixels(*f.target)[5 * kWidth + 5], 0xFF000000u) << "nothing drawn while recording";
  EXPECT_EQ(f.renderer.Flush(), 0);
  EXPECT_FALSE(f.renderer.IsPending3D());
  EXPECT_TRUE(f.renderer.IsRecordingEmpty());
  EXPECT_EQ(f.Picture()[5 * kWidth + 5], 0xFFFF0000u);
}

TEST(S3DSoftwareBufferedRendererTest, A2DFillAfter3DIsDrawnOverIt) {
  ScopedPaintWorkers workers(4);
  for (int run = 0; run < 10; ++run) {
    Fixture f;
    f.AddTriangles();
    f.renderer.FillRectangle(0, 0, 10, 10, 0xFF00FF00, 0, 0);
    const std::vector<uint32_t> picture = f.Picture();
    EXPECT_EQ(picture[5 * kWidth + 5], 0xFF00FF00u) << "the fill lies over the triangles";
    EXPECT_EQ(picture[5 * kWidth + 15], 0xFFFF0000u) << "the triangles outside the fill stay";
  }
}

TEST(S3DSoftwareBufferedRendererTest, FullClearThen3DThenFinishClearsOnce) {
  Fixture f;
  EXPECT_EQ(f.renderer.FillClearTarget(0xFF0000FF, 0), 0);
  EXPECT_TRUE(f.renderer.IsPending3D());
  f.AddTriangles(1);
  const std::vector<uint32_t> picture = f.Picture();
  EXPECT_EQ(picture[5 * kWidth + 5], 0xFFFF0000u) << "the 3D after the clear survives";
  EXPECT_EQ(picture[40 * kWidth + 60], 0xFF0000FFu) << "the rest is cleared";
}

// A frame's temporary object, which notes the target's picture when it goes.
class PictureAtDeletion : public SSystem::SObject {
 public:
  PictureAtDeletion(ZGLMultiImage& target, std::vector<uint32_t>& picture, int& deletions)
      : m_target(target), m_picture(picture), m_deletions(deletions) {}
  ~PictureAtDeletion() override {
    m_picture = ReadPaintPixels(m_target);
    ++m_deletions;
  }

 private:
  ZGLMultiImage& m_target;
  std::vector<uint32_t>& m_picture;
  int& m_deletions;
};

// The frame's temporary objects (textures, say) go only once the raster has
// finished with the frame: the picture is whole when they are deleted, at
// the flush or the finish, even though the replay returns while the workers
// may still draw and a clear is still pending (a clear alone, or with 3D).
TEST(S3DSoftwareBufferedRendererTest, TemporaryObjectsGoOnceTheFrameIsDrawn) {
  ScopedPaintWorkers workers(4);
  for (const int run : {0, 1, 2, 3}) {
    const bool finish = (run & 1) != 0;
    Fixture f;
    std::vector<uint32_t> atDeletion;
    int deletions = 0;
    EXPECT_EQ(f.renderer.FillClearTarget(0xFF0000FF, 0), 0);
    if (run >= 2) {
      f.AddTriangles();
    }
    f.renderer.AddTemporaryObject(new PictureAtDeletion(*f.target, atDeletion, deletions));
    EXPECT_EQ(finish ? f.renderer.Finish() : f.renderer.Flush(), 0);
    EXPECT_EQ(deletions, 1) << "gone with the " << (finish ? "finish" : "flush");
    EXPECT_EQ(atDeletion, f.Picture()) << "the frame was drawn before its temporary objects went";
    EXPECT_EQ(atDeletion[40 * kWidth + 60], 0xFF0000FFu);
  }
}

TEST(S3DSoftwareBufferedRendererTest, FlushWithNothingRecordedOnlyFlushesThePainter) {
  Fixture f;
  EXPECT_EQ(f.renderer.Flush(), 0);
  EXPECT_TRUE(f.renderer.IsRecordingEmpty());
  EXPECT_EQ(f.Picture()[0], 0xFF000000u);
}

TEST(S3DSoftwareBufferedRendererTest, CapacityIsTheSoftwareRenderersMarkedAsRecording) {
  S3DSoftwareBufferedRenderer renderer;
  S3DRenderContextInterface::RenderingCapacity capacity;
  ASSERT_EQ(renderer.GetRenderingCapacity(&capacity), 0);
  EXPECT_EQ(capacity.nFlags, 3u);
  EXPECT_EQ(capacity.nShading, 259u);
  EXPECT_EQ(capacity.nFeatures, 15u);
}

TEST(S3DSoftwareBufferedRendererTest, SettersReachTheEmbeddedRenderer) {
  S3DSoftwareBufferedRenderer renderer;
  renderer.SetZClipRange(2.0, 500.0);
  renderer.SetFog(0x123456, 10.0, 30.0);
  renderer.EnableFog(true);
  renderer.SetRenderingBufferSize(10);
  EXPECT_EQ(renderer.GetRenderer().m_zClipMin, 2.0);
  EXPECT_EQ(renderer.GetRenderer().GetShader().m_rgbFog, 0x123456u);
  EXPECT_EQ(renderer.GetRenderer().GetShader().m_flagFog, 1u);
  EXPECT_FLOAT_EQ(renderer.GetRenderer().GetShader().m_fogScale, 0.05f);
  EXPECT_EQ(renderer.GetRenderer().GetArenaPageSize(), 560u);
}

}  // namespace s3d_software_buffered_renderer_test
