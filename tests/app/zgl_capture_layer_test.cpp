// A picture that several clients code from: what each client compares with
// is the picture it coded last, whether it kept up or skipped generations
// or came from another layer; the blocks saved for it go once it has coded.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/zgl_capture_layer.h"
#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace {

using ZorvikGL::ZGLCaptureLayer;
using ZorvikGL::ZGLImageBuffer;

constexpr int kWidth = 72;  // 5 blocks across, the last cut to 8 columns
constexpr int kHeight = 20;  // 2 rows of blocks, the second cut to 4 rows
constexpr unsigned kBlocks = 10;

class CaptureLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    ASSERT_TRUE(m_layer.Resize(kWidth, kHeight, false));
  }
  void TearDown() override {
    for (ZGLCaptureLayer::Viewer* viewer : {&m_a, &m_b}) {
      if (viewer->GetLayer() != nullptr) {
        viewer->GetLayer()->Detach(*viewer);
      }
    }
    SSystem::Finalize();
  }

  // The value block's pixels get in picture number n.
  static uint32_t Value(unsigned block, int n) { return 0x010101u * (block + 1) + 0x100000u * static_cast<uint32_t>(n); }
  // Writes the next generation: the blocks listed take the values of
  // picture n, with one pixel of each marked rectangle changed.
  void Update(ZGLCaptureLayer& layer, const std::vector<unsigned>& blocks, int n) {
    layer.BeginUpdate();
    ZGLImageBuffer* picture = layer.GetPicture();
    for (unsigned block : blocks) {
      const int left = 16 * static_cast<int>(block % 5), top = 16 * static_cast<int>(block / 5);
      for (int y = top; y < std::min(top + 16, kHeight); ++y) {
        for (int x = left; x < std::min(left + 16, kWidth); ++x) {
          const uint32_t value = Value(block, n);
          std::memcpy(picture->pPixels + y * picture->pitchLine + x * 4, &value, 4);
        }
      }
      layer.MarkWritten({left, top, 16, 16});
    }
  }
  // For each block, the value of its previous pixels for viewer (0 for an
  // unchanged block), checking that every pixel the block covers has it.
  std::vector<uint32_t> Previous(const ZGLCaptureLayer& layer, const ZGLCaptureLayer::Viewer& viewer) {
    std::vector<ZGLCaptureLayer::BlockPixels> blocks(kBlocks);
    const unsigned changed = layer.GetPreviousBlocks(viewer, blocks.data());
    std::vector<uint32_t> values;
    unsigned seen = 0;
    for (unsigned block = 0; block < kBlocks; ++block) {
      uint32_t value = 0;
      if (blocks[block].pixels != nullptr) {
        ++seen;
        std::memcpy(&value, blocks[block].pixels, 4);
        const int columns = block % 5 == 4 ? 8 : 16, rows = block / 5 == 1 ? 4 : 16;
        for (int y = 0; y < rows; ++y) {
          for (int x = 0; x < columns; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, blocks[block].pixels + y * blocks[block].pitch + x * 4, 4);
            EXPECT_EQ(pixel, value) << block << " " << x << "," << y;
          }
        }
      }
      values.push_back(value);
    }
    EXPECT_EQ(changed, seen);
    return values;
  }

  ZGLCaptureLayer m_layer;
  ZGLCaptureLayer::Viewer m_a;
  ZGLCaptureLayer::Viewer m_b;
};

TEST_F(CaptureLayerTest, ALaggingViewerComparesWithThePictureItCodedLast) {
  m_layer.Attach(m_a);
  m_layer.Attach(m_b);
  std::vector<unsigned> all(kBlocks);
  for (unsigned block = 0; block < kBlocks; ++block) {
    all[block] = block;
  }
  Update(m_layer, all, 1);
  EXPECT_EQ(m_layer.GetChangedCount(), kBlocks);
  m_layer.SetCoded(m_a);
  m_layer.SetCoded(m_b);

  // A codes every generation, B none: A is given what it coded a
  // generation ago for the blocks that changed since, B what it coded first
  // (picture 1).
  Update(m_layer, {0, 4}, 2);
  m_layer.SetCoded(m_a);
  Update(m_layer, {4, 9}, 3);
  std::vector<uint32_t> expectA(kBlocks, 0), expectB(kBlocks, 0);
  expectA[4] = Value(4, 2);
  expectA[9] = Value(9, 1);
  EXPECT_EQ(Previous(m_layer, m_a), expectA);
  m_layer.SetCoded(m_a);
  // Written again with the same pixels: not a change.
  Update(m_layer, {9}, 3);
  EXPECT_EQ(m_layer.GetChangedCount(), 0u);
  const std::vector<uint32_t> a = Previous(m_layer, m_a);
  const std::vector<uint32_t> b = Previous(m_layer, m_b);
  expectA.assign(kBlocks, 0);
  expectB[0] = Value(0, 1);
  expectB[4] = Value(4, 1);
  expectB[9] = Value(9, 1);
  EXPECT_EQ(a, expectA);
  EXPECT_EQ(b, expectB);
  // Only the viewer that fell behind holds saved blocks, and only until it
  // codes.
  EXPECT_EQ(m_a.GetSavedBytes(), 0u);
  EXPECT_GT(m_b.GetSavedBytes(), 0u);
  m_layer.SetCoded(m_a);
  m_layer.SetCoded(m_b);
  EXPECT_EQ(m_b.GetSavedBytes(), 0u);
  EXPECT_EQ(Previous(m_layer, m_b), std::vector<uint32_t>(kBlocks, 0));
}

TEST_F(CaptureLayerTest, AViewerFromAnotherLayerComparesWithWhatItCodedThere) {
  m_layer.Attach(m_a);
  Update(m_layer, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1);
  m_layer.SetCoded(m_a);
  Update(m_layer, {3}, 2);
  ZGLCaptureLayer other;
  ASSERT_TRUE(other.Resize(kWidth, kHeight, false));
  // Saved whole from where it last coded (picture 1), then every block of
  // the new layer is compared with it.
  ZGLCaptureLayer::SaveWhole(m_a, m_layer, kWidth, kHeight);
  m_layer.Detach(m_a);
  other.Attach(m_a);
  Update(other, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 5);
  std::vector<uint32_t> expected;
  for (unsigned block = 0; block < kBlocks; ++block) {
    expected.push_back(Value(block, 1));
  }
  EXPECT_EQ(Previous(other, m_a), expected);
  EXPECT_EQ(m_a.GetCodedWidth(), kWidth);
  other.SetCoded(m_a);
  EXPECT_EQ(m_a.GetSavedBytes(), 0u);
  other.Detach(m_a);

  // A layer of another size: nothing is kept, and the viewer's next frame
  // there is full (its coded size is not the layer's).
  ZGLCaptureLayer small;
  ASSERT_TRUE(small.Resize(32, 16, false));
  other.Attach(m_a);
  ZGLCaptureLayer::SaveWhole(m_a, other, 32, 16);
  other.Detach(m_a);
  small.Attach(m_a);
  EXPECT_EQ(m_a.GetSavedBytes(), 0u);
  EXPECT_NE(m_a.GetCodedWidth(), small.GetWidth());
  small.Detach(m_a);
}

}  // namespace
