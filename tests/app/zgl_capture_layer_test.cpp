// A picture that several clients code from: what each client compares with
// is the picture it coded last, whether it kept up or skipped generations
// or came from another layer; the blocks saved for it go once it has coded.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/zgl_capture_layer.h"
#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_video_row_coder.h"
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
    layer.EndUpdate();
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

TEST_F(CaptureLayerTest, FactsOfTheChangedBlocksAreWorkedOutOnce) {
  // Each block changed in the generation, whole or cut by the edge, has
  // its squared differences to the previous picture and its current pixels
  // in planes, as the frame coder would work them out; the others none.
  using Coder = ZorvikGL::ZGLMediaStreamingServer::Instance;
  Update(m_layer, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1);
  // A few pixels of blocks 2 and 9 (cut to 8 x 4) move by different steps.
  m_layer.BeginUpdate();
  ZGLImageBuffer* picture = m_layer.GetPicture();
  const struct {
    int x, y, delta;
  } moves[] = {{35, 3, 40}, {40, 9, 7}, {70, 17, 100}, {64, 16, 1}};
  for (const auto& move : moves) {
    uint8_t* pixel = picture->pPixels + move.y * picture->pitchLine + move.x * 4;
    pixel[1] = static_cast<uint8_t>(pixel[1] + move.delta);
    m_layer.MarkWritten({move.x, move.y, 1, 1});
  }
  m_layer.EndUpdate();
  ASSERT_EQ(m_layer.GetChangedCount(), 2u);
  const struct {
    unsigned block;
    uint32_t sum, peak;
  } expected[] = {{2, 40 * 40 + 7 * 7, 40 * 40}, {9, 100 * 100 + 1, 100 * 100}};
  for (const auto& c : expected) {
    const ZGLCaptureLayer::BlockFacts* facts = m_layer.FindFacts(c.block);
    ASSERT_NE(facts, nullptr) << c.block;
    EXPECT_EQ(facts->sum, c.sum) << c.block;
    EXPECT_EQ(facts->peak, c.peak) << c.block;
    const int columns = c.block % 5 == 4 ? 8 : 16, rows = c.block / 5 == 1 ? 4 : 16;
    alignas(16) int16_t samples[Coder::kBlockSamples];
    Coder::ExtractBlockPixels(samples, picture->pPixels + 16 * (c.block / 5) * picture->pitchLine + 64 * (c.block % 5),
                              picture->pitchLine, columns, rows);
    uint8_t planes[Coder::kPlaneBytes];
    Coder::SamplesToPlanes(planes, samples);
    EXPECT_EQ(std::vector<uint8_t>(facts->planes, facts->planes + 384), std::vector<uint8_t>(planes, planes + 384));
  }
  EXPECT_EQ(m_layer.FindFacts(0), nullptr);
  m_layer.BeginUpdate();
  m_layer.EndUpdate();
  EXPECT_EQ(m_layer.FindFacts(2), nullptr);
}

TEST_F(CaptureLayerTest, IntraCodingsAreSharedWhileTwoViewersWatchUntilTheBlockChanges) {
  int16_t tables[2][64];
  std::fill(&tables[0][0], &tables[0][0] + 128, int16_t{32});
  const uint8_t bits[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x80, 0, 0, 0};
  ZGLCaptureLayer::IntraBits found{};
  m_layer.Attach(m_a);
  Update(m_layer, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1);
  // One viewer keeps nothing to share.
  m_layer.AdoptIntraTables(tables[0], tables[1]);
  EXPECT_FALSE(m_layer.SharesIntra(tables[0], tables[1]));
  m_layer.Attach(m_b);
  m_layer.AdoptIntraTables(tables[0], tables[1]);
  ASSERT_TRUE(m_layer.SharesIntra(tables[0], tables[1]));
  m_layer.ShareIntra(3, 1, bits, 33);
  ASSERT_TRUE(m_layer.FindIntra(3, 1, found));
  EXPECT_EQ(found.bits, 33u);
  EXPECT_EQ(std::vector<uint8_t>(found.bytes, found.bytes + 5), std::vector<uint8_t>(bits, bits + 5));
  EXPECT_FALSE(m_layer.FindIntra(3, 0, found));
  EXPECT_FALSE(m_layer.FindIntra(4, 1, found));
  // The first coding kept stays.
  const uint8_t other[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  m_layer.ShareIntra(3, 1, other, 40);
  ASSERT_TRUE(m_layer.FindIntra(3, 1, found));
  EXPECT_EQ(found.bits, 33u);
  // Other tables share nothing.
  tables[1][5] = 7;
  EXPECT_FALSE(m_layer.SharesIntra(tables[0], tables[1]));
  tables[1][5] = 32;
  // Unchanged blocks keep theirs through generations; a changed one loses
  // it, and its memory.
  m_layer.ShareIntra(5, 0, bits, 20);
  const size_t kept = m_layer.GetSharedIntraBytes();
  Update(m_layer, {5}, 2);
  EXPECT_TRUE(m_layer.FindIntra(3, 1, found));
  EXPECT_FALSE(m_layer.FindIntra(5, 0, found));
  EXPECT_LT(m_layer.GetSharedIntraBytes(), kept);
  // With one viewer left nothing is kept.
  m_layer.Detach(m_b);
  EXPECT_EQ(m_layer.GetSharedIntraBytes(), 0u);
  EXPECT_FALSE(m_layer.SharesIntra(tables[0], tables[1]));
  EXPECT_FALSE(m_layer.FindIntra(3, 1, found));
}

}  // namespace
