// Whole frames (update, preparation and rendering through the software
// buffered renderer) of a scene whose items sit in nested child spaces, so
// that the update and the collection run as jobs on the scene's workers
// while the renderer runs its own raster threads: every item is updated
// once a frame and the picture is the same with one worker, three and
// none. Run under ThreadSanitizer too (scripts/tsan.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "box_scene.h"
#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"

namespace s3d_scene_threads_test {

using namespace ZorvikGL;
using ZorvikTest::kBoxSceneHeight;
using ZorvikTest::kBoxSceneWidth;

// A small box that counts its updates (from whichever thread runs them)
// and moves on each from its start by its count, so the frame reads what a
// worker wrote.
class CountedBox : public ZorvikTest::SceneBoxItem {
 public:
  CountedBox(uint32_t rgb, float halfSize, const S3DVector& start) : SceneBoxItem(rgb, halfSize), m_start(start) {
    m_flags |= flagUpdate;
    m_transform.vPosition = start;
  }
  void Update(S3DScene*, uint32_t) override {
    const int count = updates.fetch_add(1, std::memory_order_relaxed) + 1;
    m_transform.vPosition = {m_start.x, m_start.y + 0.5 * count, m_start.z};
  }
  std::atomic<int> updates{0};

 private:
  S3DVector m_start;
};

// The box scene with a row of small boxes above it, in three child spaces
// of two spaces each.
struct NestedBoxScene {
  static constexpr int kSpaces = 3;
  static constexpr int kBoxesPerSpace = 4;

  ZorvikTest::SceneMapper started;
  S3DSoftwareBufferedRenderer renderer;
  std::unique_ptr<ZGLMultiImage> target = paint_test::MakePaintImage(kBoxSceneWidth, kBoxSceneHeight, 0xFF000000);
  ZorvikTest::BoxScene boxes;
  S3DScene::Space outer[kSpaces];
  S3DScene::Space inner[kSpaces];
  std::vector<std::unique_ptr<CountedBox>> small;

  explicit NestedBoxScene(unsigned workers) : boxes(&renderer, workers, target.get()) {
    static const uint32_t kColours[kSpaces] = {0xFF00FF, 0x00FFFF, 0xFFFF00};
    for (int s = 0; s < kSpaces; ++s) {
      EXPECT_EQ(boxes.scene.GetRootSpace().AddChildSpace(&outer[s]), 0);
      EXPECT_EQ(outer[s].AddChildSpace(&inner[s]), 0);
      for (int k = 0; k < kBoxesPerSpace; ++k) {
        const S3DVector start{-16.5 + 3.0 * (s * kBoxesPerSpace + k), -14, 40};
        small.push_back(std::make_unique<CountedBox>(kColours[s], 1.0f, start));
        EXPECT_EQ((k % 2 == 0 ? outer[s] : inner[s]).AddItem(small.back().get()), 0);
      }
    }
  }
  ~NestedBoxScene() {
    for (int s = 0; s < kSpaces; ++s) {
      inner[s].DetachAllItems();
      outer[s].DetachAllItems();
      outer[s].RemoveChildSpace(&inner[s]);
      boxes.scene.GetRootSpace().RemoveChildSpace(&outer[s]);
    }
  }

  std::vector<uint32_t> Frame() {
    boxes.Draw();
    return paint_test::ReadPaintPixels(*target);
  }
};

// The columns of row whose pixels are not background.
int ShownInRow(const std::vector<uint32_t>& picture, int row) {
  int shown = 0;
  for (int x = 0; x < kBoxSceneWidth; ++x) {
    shown += ZorvikTest::Dominant(picture[size_t(row * kBoxSceneWidth + x)]) != -1 ? 1 : 0;
  }
  return shown;
}

TEST(SceneThreadsTest, FramesOnOneOrThreeWorkersUpdateEveryItemOnceAndDrawTheSamePicture) {
  constexpr int kFrames = 4;
  std::vector<std::vector<uint32_t>> reference;
  {
    NestedBoxScene alone(0);
    for (int frame = 1; frame <= kFrames; ++frame) {
      reference.push_back(alone.Frame());
    }
    EXPECT_EQ(alone.boxes.scene.GetStartedWorkerCount(), 0u);
  }
  // The small boxes show above the big ones, and they move down a frame.
  EXPECT_GT(ShownInRow(reference.front(), 13), 8);
  EXPECT_NE(reference.front(), reference.back());
  for (const unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    NestedBoxScene nested(workers);
    for (int frame = 1; frame <= kFrames; ++frame) {
      EXPECT_EQ(nested.Frame(), reference[size_t(frame - 1)]) << "frame " << frame;
      for (const auto& box : nested.small) {
        ASSERT_EQ(box->updates.load(), frame);
      }
    }
    const unsigned startedWorkers = nested.boxes.scene.GetStartedWorkerCount();
    EXPECT_GE(startedWorkers, 1u) << "the spaces ran as jobs on workers";
    EXPECT_EQ(nested.boxes.sun.nRenderedSlices, 1u);
  }
}

}  // namespace s3d_scene_threads_test
