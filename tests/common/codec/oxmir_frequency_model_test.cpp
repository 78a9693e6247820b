// Frequency model: order kept by increases, halving (also of totals that
// appended entries pushed past the limit), symbol lookup and cost estimate.
#include "common/codec/oxmir_frequency_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace OXMIR {
void PrintTo(const MODEL_ENTRY& entry, std::ostream* os) { *os << "{" << entry.nCount << ", " << entry.nSymbol << "}"; }
}  // namespace OXMIR

namespace {

using OXMIR::FREQUENCY_MODEL;
using OXMIR::MODEL_ENTRY;

// A model holding exactly the given entries (already in order) and no links.
FREQUENCY_MODEL MakeModel(const std::vector<MODEL_ENTRY>& entries) {
  FREQUENCY_MODEL model;
  model.Initialize();
  model.nSymbolCount = static_cast<uint32_t>(entries.size());
  model.nTotal = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    model.entries[i] = entries[i];
    model.nTotal += entries[i].nCount;
  }
  return model;
}

std::vector<MODEL_ENTRY> EntriesOf(const FREQUENCY_MODEL& model) {
  return std::vector<MODEL_ENTRY>(model.entries, model.entries + model.nSymbolCount);
}

TEST(FrequencyModelTest, InitialState) {
  FREQUENCY_MODEL model;
  model.Initialize();
  EXPECT_EQ(model.nTotal, 257u);
  EXPECT_EQ(model.nSymbolCount, 257u);
  for (int i = 0; i < 256; ++i) {
    ASSERT_TRUE(model.entries[i] == (MODEL_ENTRY{1, static_cast<int16_t>(i)}));
  }
  EXPECT_TRUE(model.entries[256] == (MODEL_ENTRY{1, -1}));
  for (const MODEL_ENTRY& sub : model.subEntries) {
    ASSERT_TRUE(sub == (MODEL_ENTRY{0, -1}));
  }
}

// The increased entry goes before every entry with a smaller count and stays
// behind those with the same count.
TEST(FrequencyModelTest, IncreaseMovesPastSmallerCounts) {
  struct Case {
    const char* name;
    std::vector<MODEL_ENTRY> before;
    int nIndex;
    int nNewIndex;
    std::vector<MODEL_ENTRY> after;
  };
  const Case cases[] = {
      {"first stays first", {{3, 'a'}, {2, 'b'}, {1, -1}}, 0, 0, {{4, 'a'}, {2, 'b'}, {1, -1}}},
      {"past one smaller", {{3, 'a'}, {2, 'b'}, {2, 'c'}, {1, -1}}, 2, 1, {{3, 'a'}, {3, 'c'}, {2, 'b'}, {1, -1}}},
      {"past all", {{1, 'a'}, {1, 'b'}, {1, -1}}, 2, 0, {{2, -1}, {1, 'a'}, {1, 'b'}}},
      {"behind an equal count", {{5, 'a'}, {4, 'b'}, {4, 'c'}}, 1, 1, {{5, 'a'}, {5, 'b'}, {4, 'c'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FREQUENCY_MODEL model = MakeModel(c.before);
    uint32_t nTotal = model.nTotal;
    EXPECT_EQ(model.IncreaseSymbol(c.nIndex), c.nNewIndex);
    EXPECT_EQ(EntriesOf(model), c.after);
    EXPECT_EQ(model.nTotal, nTotal + 1);
  }
}

// After 8192 - 257 increases of one entry the total reaches 8192 and every
// count is halved, rounding up, so counts of 1 stay 1; the link counts are
// halved rounding down.
TEST(FrequencyModelTest, HalvesWhenTheTotalReachesTheLimit) {
  FREQUENCY_MODEL model;
  model.Initialize();
  model.subEntries[3] = {9, 12};
  model.subEntries[4] = {1, 13};
  int i = 'e';
  for (int n = 0; n < 8192 - 257 - 1; ++n) {
    i = model.IncreaseSymbol(i);
  }
  EXPECT_EQ(model.nTotal, 8191u);
  EXPECT_EQ(model.entries[0].nCount, 7935);
  i = model.IncreaseSymbol(i);
  EXPECT_EQ(i, 0);
  EXPECT_TRUE(model.entries[0] == (MODEL_ENTRY{3968, 'e'}));
  EXPECT_EQ(model.nTotal, 3968u + 256u);
  for (uint32_t j = 1; j < model.nSymbolCount; ++j) {
    ASSERT_EQ(model.entries[j].nCount, 1);
  }
  EXPECT_TRUE(model.subEntries[3] == (MODEL_ENTRY{4, 12}));
  EXPECT_TRUE(model.subEntries[4] == (MODEL_ENTRY{0, 13}));
}

// An appended entry adds to the total without halving; the next increase
// finds the total past the limit and halves then.
TEST(FrequencyModelTest, TotalsPushedPastTheLimitHalveAtTheNextIncrease) {
  FREQUENCY_MODEL model = MakeModel({{8190, 'a'}, {1, -1}});
  ASSERT_TRUE(model.AppendSymbol('b'));
  EXPECT_EQ(model.nTotal, 8192u);
  EXPECT_EQ(model.nSymbolCount, 3u);
  EXPECT_EQ(model.IncreaseSymbol(2), 1);
  EXPECT_EQ(EntriesOf(model), (std::vector<MODEL_ENTRY>{{4095, 'a'}, {1, 'b'}, {1, -1}}));
  EXPECT_EQ(model.nTotal, 4097u);
}

TEST(FrequencyModelTest, AppendStopsAtTheEntryLimit) {
  FREQUENCY_MODEL model;
  model.Initialize();
  EXPECT_FALSE(model.AppendSymbol('x'));
  EXPECT_EQ(model.nSymbolCount, 257u);
  EXPECT_EQ(model.nTotal, 257u);
}

TEST(FrequencyModelTest, FindSymbolGivesIndexAndCumulativeCount) {
  FREQUENCY_MODEL model = MakeModel({{7, 'x'}, {4, -1}, {2, 'y'}});
  struct Case {
    int nSymbol;
    int nIndex;
    uint32_t nCumulative;
  };
  for (const Case& c : {Case{'x', 0, 0}, Case{-1, 1, 7}, Case{'y', 2, 11}}) {
    uint32_t nCumulative = 99;
    EXPECT_EQ(model.FindSymbol(c.nSymbol, nCumulative), c.nIndex);
    EXPECT_EQ(nCumulative, c.nCumulative);
  }
  uint32_t nUnused;
  EXPECT_EQ(model.FindSymbol('z', nUnused), -1);
}

// The smallest n with count * 2^n >= total.
TEST(FrequencyModelTest, CostIsTheBitsToReachTheTotal) {
  FREQUENCY_MODEL model = MakeModel({{512, 'a'}, {256, 'b'}, {255, 'c'}, {1, -1}});
  ASSERT_EQ(model.nTotal, 1024u);
  EXPECT_EQ(model.CostBits(0), 1);
  EXPECT_EQ(model.CostBits(1), 2);
  EXPECT_EQ(model.CostBits(2), 3);
  EXPECT_EQ(model.CostBits(3), 10);
  FREQUENCY_MODEL single = MakeModel({{1, -1}});
  EXPECT_EQ(single.CostBits(0), 0);
}

}  // namespace
