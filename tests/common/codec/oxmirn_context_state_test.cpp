// OXMIRN context state: when the tree grows and how a new model is seeded,
// the limit of 2048 models, the context path, and the history with its
// occurrence rings.
#include "common/codec/oxmirn_context_state.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using OXMIR::FREQUENCY_MODEL;
using OXMIR::MODEL_ENTRY;
using OXMIR::ZGLOXMIRNContextState;

class OxmirnContextStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_state.Prepare();
    m_source.Initialize();
  }

  ZGLOXMIRNContextState m_state;
  FREQUENCY_MODEL m_source;
};

// A byte that followed a model at depth g often enough (1, 8, 16 or 32
// times) gives the first missing link on the path of the newest bytes a
// model. From then on every further such byte walks the path again, so
// deeper links follow, until the path down to depth g is complete.
TEST_F(OxmirnContextStateTest, GrowthNeedsEnoughSuccessors) {
  const uint16_t kCounts[] = {1, 8, 16, 32};
  for (int g = 0; g < ZGLOXMIRNContextState::kMaxDepth; ++g) {
    SCOPED_TRACE(g);
    m_state.Prepare();
    m_source.Initialize();
    for (uint8_t b : {'w', 'x', 'y', 'z'}) {
      m_state.Produce(b);
    }
    for (int n = 1; n < kCounts[g]; ++n) {
      m_state.Grow(&m_source, g, 'z');
    }
    EXPECT_EQ(m_state.ModelCount(), 0u);
    for (int n = 0; n <= g; ++n) {
      m_state.Grow(&m_source, g, 'z');
      EXPECT_EQ(m_state.ModelCount(), static_cast<unsigned>(n + 1));
    }
    m_state.Grow(&m_source, g, 'z');
    EXPECT_EQ(m_state.ModelCount(), static_cast<unsigned>(g + 1));
    int nDepth;
    m_state.FindContext(nDepth);
    EXPECT_EQ(nDepth, g + 1);
    EXPECT_EQ(m_source.subEntries['z' >> (g == 0 ? 1 : g + 2)].nCount, kCounts[g] + g + 1);
  }
}

// A new model takes every entry of its source whose count divided by 16 is
// not 0, with that quotient, in the source's order; then an escape of 1.
TEST_F(OxmirnContextStateTest, NewModelsAreSeededWithASixteenthOfTheCounts) {
  const MODEL_ENTRY source[] = {{40, 'e'}, {33, 't'}, {16, 'a'}, {15, 'z'}, {3, -1}, {1, 'q'}};
  m_source.nSymbolCount = std::size(source);
  m_source.nTotal = 108;
  std::copy(std::begin(source), std::end(source), m_source.entries);
  m_state.Produce('k');
  m_state.Grow(&m_source, 0, 'k');
  ASSERT_EQ(m_state.ModelCount(), 1u);
  int nDepth;
  const FREQUENCY_MODEL& model = *m_state.FindContext(nDepth);
  ASSERT_EQ(nDepth, 1);
  const std::vector<MODEL_ENTRY> expected = {{2, 'e'}, {2, 't'}, {1, 'a'}, {1, -1}};
  EXPECT_EQ(std::vector<MODEL_ENTRY>(model.entries, model.entries + model.nSymbolCount), expected);
  EXPECT_EQ(model.nTotal, 6u);
  for (const MODEL_ENTRY& sub : model.subEntries) {
    ASSERT_TRUE(sub == (MODEL_ENTRY{0, -1}));
  }
}

// Growth stops at 2048 models; the path walks keep working.
TEST_F(OxmirnContextStateTest, TreeStopsAt2048Models) {
  for (MODEL_ENTRY& sub : m_source.subEntries) {
    sub.nCount = 1000;
  }
  std::mt19937 random(3);
  int nCalls = 0;
  while (m_state.ModelCount() < ZGLOXMIRNContextState::kMaxModels) {
    ASSERT_LT(++nCalls, 200000);
    auto b = static_cast<uint8_t>(random());
    m_state.Produce(b);
    m_state.Grow(&m_source, 3, b);
  }
  for (int n = 0; n < 5000; ++n) {
    auto b = static_cast<uint8_t>(random());
    m_state.Produce(b);
    m_state.Grow(&m_source, static_cast<int>(random() % 4), b);
    int nDepth;
    m_state.FindContext(nDepth);
    ASSERT_LE(nDepth, 4);
  }
  EXPECT_EQ(m_state.ModelCount(), ZGLOXMIRNContextState::kMaxModels);
}

// The history wraps at 64 KiB; each byte value remembers its last 256
// positions, the oldest being overwritten.
TEST_F(OxmirnContextStateTest, HistoryAndOccurrences) {
  EXPECT_EQ(m_state.LastByte(), 0);
  EXPECT_EQ(m_state.Occurrence('a', 1), 0u);
  for (uint32_t i = 0; i < 70000; ++i) {
    m_state.Produce(i % 3 == 0 ? 'a' : 'b');
  }
  EXPECT_EQ(m_state.HistoryPosition(), 70000u - 65536u);
  EXPECT_EQ(m_state.LastByte(), 'a');  // 69999 = 3 * 23333
  for (unsigned k = 1; k <= 255; ++k) {
    uint32_t nExpected = (69999 - 3 * (k - 1)) & 0xFFFF;
    ASSERT_EQ(m_state.Occurrence('a', k), nExpected) << k;
    ASSERT_EQ(m_state.HistoryByte(nExpected), 'a');
  }
  const ZGLOXMIRNContextState::Ring& ring = m_state.GetRing();
  EXPECT_EQ(std::string({static_cast<char>(ring.Back(3)), static_cast<char>(ring.Back(2)),
                         static_cast<char>(ring.Back(1)), static_cast<char>(ring.Back(0))}),
            "abba");
}

}  // namespace
