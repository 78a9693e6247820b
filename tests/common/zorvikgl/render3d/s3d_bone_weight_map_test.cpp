// The sparse bone weight map: ranges, pages, locks, trimming and shrinking,
// against a dense reference in a randomised run.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_bone_weight_map.h"

namespace bone_weight_map_test {

using ZorvikGL::S3DBoneWeightMap;

// Writes count copies of value from first on.
uint32_t Fill(S3DBoneWeightMap& map, uint32_t first, uint32_t count, float value) {
  std::vector<float> values(count, value);
  return map.Write(first, values.data(), count);
}

// No stored page may be all zero, and the array spans no more than the range.
void ExpectInvariants(const S3DBoneWeightMap& map) {
  // A page holds 128 weights, so the bound rounds up: 150 vertices allow (150 + 127) / 128 = 2
  // slots. The sum is taken in 64 bits so that a large count cannot wrap.
  EXPECT_LE(map.GetPageSlotCount(), (uint64_t{map.GetCount()} + 127) / 128);
  for (unsigned slot = 0; slot < map.GetPageSlotCount(); ++slot) {
    if (!map.HasPage(slot)) {
      continue;
    }
    bool any = false;
    for (uint32_t i = 0; i < 128; ++i) {
      // Slots count from the range's first vertex, not from vertex 0. The last page may reach past
      // the range, where weights read as 0, so only a weight inside the range can justify the
      // page.
      any = any || map.GetWeight(map.GetFirst() + slot * 128 + i) != 0.0f;
    }
    EXPECT_TRUE(any) << "page " << slot << " is all zero";
  }
}

TEST(S3DBoneWeightMap, FirstRangeAfterClearStartsAtZeroAndTrimKeepsOnePage) {
  S3DBoneWeightMap map;
  // The empty map counts as [0, 0), and SetRange joins the new range to it, giving [0, 1010).
  ASSERT_EQ(map.SetRange(1000, 10), 0);
  EXPECT_EQ(map.GetFirst(), 0u);
  EXPECT_EQ(map.GetCount(), 1010u);
  EXPECT_EQ(map.GetStoredPageCount(), 0u);
  std::vector<float> values{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
  EXPECT_EQ(map.Write(1000, values.data(), 10), 10u);
  EXPECT_EQ(map.GetStoredPageCount(), 1u);
  // Slot 7 starts at vertex 896, so vertices 1000 to 1009 take its places 104 to 113 and touch no
  // second page.
  EXPECT_TRUE(map.HasPage(7));
  map.Trim();
  EXPECT_EQ(map.GetFirst(), 1000u);
  EXPECT_EQ(map.GetCount(), 10u);
  // After the trim, slots count from vertex 1000, so the ten weights sit at the start of slot 0.
  EXPECT_EQ(map.GetPageSlotCount(), 1u);
  EXPECT_EQ(map.GetStoredPageCount(), 1u);
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(map.GetWeight(1000 + i), values[i]);
  }
}

TEST(S3DBoneWeightMap, WideningTheRangeDownKeepsEveryWeightOnItsVertex) {
  // Shifts by part of a page, by whole pages and across several pages.
  for (uint32_t newFirst : {100u, 119u, 0u, 8u, 1u}) {
    S3DBoneWeightMap map;
    map.SetRange(0, 150);
    // A first SetRange would start at 0, so Shrink is what moves the start up to 120.
    map.Shrink(120, 0);
    ASSERT_EQ(map.GetFirst(), 120u);
    ASSERT_EQ(map.GetCount(), 30u);
    for (uint32_t v = 120; v < 150; ++v) {
      const float w = static_cast<float>(v) / 1000.0f;
      map.Write(v, &w, 1);
    }
    // The result is the union of both ranges. 119 gives [119, 169) with count 50, while 8 gives
    // [8, 150) with count 142 because the old end lies further out.
    ASSERT_EQ(map.SetRange(newFirst, 50), 0);
    EXPECT_EQ(map.GetFirst(), newFirst);
    EXPECT_EQ(map.GetCount(), std::max(150u, newFirst + 50) - newFirst);
    EXPECT_FLOAT_EQ(map.GetWeight(130), 0.130f) << newFirst;
    // Lowering the start moves each weight to a later place in the pages. With newFirst 0, vertex
    // 130 goes from slot 0, place 10 to slot 1, place 2.
    for (uint32_t v = newFirst; v < 150; ++v) {
      EXPECT_EQ(map.GetWeight(v), v >= 120 ? static_cast<float>(v) / 1000.0f : 0.0f) << v;
    }
    ExpectInvariants(map);
  }
}

TEST(S3DBoneWeightMap, ZerosOverTheOnlyWeightsFreeThePage) {
  S3DBoneWeightMap map;
  map.SetRange(0, 400);
  Fill(map, 130, 5, 0.5f);
  EXPECT_EQ(map.GetStoredPageCount(), 1u);
  // The zeros cover vertices 128 to 137 and so all five weights at 130 to 134. The return value
  // counts vertices written, zeros included.
  EXPECT_EQ(Fill(map, 128, 10, 0.0f), 10u);
  EXPECT_EQ(map.GetStoredPageCount(), 0u);
  EXPECT_EQ(Fill(map, 300, 20, 0.0f), 20u);  // zeros make no page
  EXPECT_EQ(map.GetStoredPageCount(), 0u);
}

TEST(S3DBoneWeightMap, LockClipsToTheRangeAndUnlockWritesBackOrDiscards) {
  S3DBoneWeightMap map;
  map.SetRange(0, 120);
  map.Shrink(100, 0);
  Fill(map, 100, 20, 0.25f);
  // Lock narrows both arguments in place: [90, 130) becomes [100, 120), and run[0] then belongs to
  // vertex 100, so run[5] is vertex 105.
  uint32_t first = 90, count = 40;
  float* run = map.Lock(first, count);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(first, 100u);
  EXPECT_EQ(count, 20u);
  EXPECT_EQ(run[0], 0.25f);
  run[5] = 0.75f;
  map.Unlock(false);
  // The run is a working copy: without write-back the map keeps its old weight.
  EXPECT_EQ(map.GetWeight(105), 0.25f);

  first = 100, count = 20;
  run = map.Lock(first, count);
  run[5] = 0.75f;
  map.Unlock(true);
  EXPECT_EQ(map.GetWeight(105), 0.75f);

  first = 130, count = 5;
  // A request wholly outside the range gives null and an empty range at the near end, here 120, so
  // callers must test the pointer before using the run.
  EXPECT_EQ(map.Lock(first, count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(first, 120u);
  map.Unlock(true);  // nothing locked: nothing happens
  EXPECT_EQ(map.GetWeight(105), 0.75f);
}

TEST(S3DBoneWeightMap, ClipRangeCases) {
  S3DBoneWeightMap map;
  map.SetRange(0, 200);
  map.Shrink(100, 0);  // [100, 200)
  struct Case {
    uint32_t first, count;
    bool answer;
    uint32_t outFirst, outCount;
  };
  // The last case needs a 64-bit end: 50 + 0xFFFFFFFF would wrap to 49 in 32 bits and seem to end
  // before the range.
  const Case cases[] = {
      {50, 50, false, 100, 0},   // ends at the start
      {50, 51, true, 100, 1},    // reaches one in
      {150, 100, true, 150, 50}, // cut at the end
      {200, 0, true, 200, 0},    // empty at the end: unchanged
      {200, 5, false, 200, 0},   // starts at the end
      {250, 0, false, 200, 0},   // past the end
      {0xFFFFFFF0u, 0x20, false, 200, 0},  // wraps in 32 bits
      {50, 0xFFFFFFFFu, true, 100, 100},
  };
  for (const Case& c : cases) {
    uint32_t first = c.first, count = c.count;
    // ClipRange rewrites its arguments even when it answers false, so each case passes copies.
    EXPECT_EQ(map.ClipRange(first, count), c.answer) << c.first << "+" << c.count;
    EXPECT_EQ(first, c.outFirst) << c.first << "+" << c.count;
    EXPECT_EQ(count, c.outCount) << c.first << "+" << c.count;
  }
}

TEST(S3DBoneWeightMap, TrimEmptiesWhenNothingIsAboveTheThreshold) {
  S3DBoneWeightMap map;
  map.SetRange(0, 1000);
  Fill(map, 10, 5, 1e-7f);
  // The comparison is signed: -0.5 is below the threshold despite its size, just as 1e-7 is, so
  // neither run holds the range open.
  Fill(map, 500, 5, -0.5f);
  map.Trim();
  EXPECT_EQ(map.GetFirst(), 0u);
  EXPECT_EQ(map.GetCount(), 0u);
  EXPECT_EQ(map.GetPageSlotCount(), 0u);
}

TEST(S3DBoneWeightMap, RangesEndingPastTheVertexCapAreRefused) {
  S3DBoneWeightMap map;
  ASSERT_EQ(map.SetRange(10, 10), 0);
  EXPECT_EQ(map.SetRange(0xFFFFFFF0u, 0x20), 1);  // wraps in 32 bits
  EXPECT_EQ(map.SetRange(SSystem::kMaxModelVertices, 1), 1);
  // Both refusals leave the earlier range [0, 20) untouched.
  EXPECT_EQ(map.GetCount(), 20u);
  // A range may end exactly at the cap. Widening to it stores no page, since pages come only with
  // nonzero weights.
  EXPECT_EQ(map.SetRange(SSystem::kMaxModelVertices - 1, 1), 0);
  EXPECT_EQ(uint64_t{map.GetFirst()} + map.GetCount(), SSystem::kMaxModelVertices);
  EXPECT_EQ(map.GetStoredPageCount(), 0u);
}

TEST(S3DBoneWeightMap, ShrinkIgnoresRequestsLargerThanTheCount) {
  S3DBoneWeightMap map;
  map.SetRange(0, 300);
  Fill(map, 0, 300, 0.5f);
  map.Shrink(400, 0);
  EXPECT_EQ(map.GetCount(), 300u);
  map.Shrink(0, 301);
  EXPECT_EQ(map.GetCount(), 300u);
  // Cutting 130 in front shifts the weights by one page and two places, and 300 - 130 - 20 leaves
  // 150.
  map.Shrink(130, 20);  // [130, 280)
  EXPECT_EQ(map.GetFirst(), 130u);
  EXPECT_EQ(map.GetCount(), 150u);
  EXPECT_EQ(map.GetWeight(129), 0.0f);
  EXPECT_EQ(map.GetWeight(130), 0.5f);
  EXPECT_EQ(map.GetWeight(279), 0.5f);
  EXPECT_EQ(map.GetWeight(280), 0.0f);
  ExpectInvariants(map);
}

TEST(S3DBoneWeightMap, CopyIsDeep) {
  S3DBoneWeightMap map;
  map.SetRange(0, 300);
  Fill(map, 200, 10, 0.5f);
  S3DBoneWeightMap copy(map);
  // Writing to the original after the copy shows that the two share no pages.
  Fill(map, 200, 10, 0.25f);
  EXPECT_EQ(copy.GetWeight(205), 0.5f);
  EXPECT_EQ(map.GetWeight(205), 0.25f);
}

// Random operations against a dense array: every weight stays with its
// vertex, weights outside the range are zero, no all-zero page is kept.
TEST(S3DBoneWeightMap, RandomOperationsAgreeWithADenseReference) {
  constexpr uint32_t kVertices = 3000;
  // The fixed seed makes a failing round and step repeatable.
  std::mt19937 random(77);
  for (int round = 0; round < 40; ++round) {
    S3DBoneWeightMap map;
    std::vector<float> dense(kVertices, 0.0f);
    uint32_t first = 0, count = 0;
    auto pick = [&](uint32_t limit) { return static_cast<uint32_t>(random() % limit); };
    for (int step = 0; step < 200; ++step) {
      const int operation = static_cast<int>(random() % 10);
      if (operation < 2) {
        // The + 1 lets the range reach the last vertex, and f + c never exceeds kVertices.
        const uint32_t f = pick(kVertices), c = pick(kVertices - f + 1);
        ASSERT_EQ(map.SetRange(f, c), 0);
        const uint64_t end = std::max<uint64_t>(uint64_t{first} + count, uint64_t{f} + c);
        first = std::min(first, f);
        count = static_cast<uint32_t>(end - first);
      } else if (operation < 6) {
        const uint32_t f = pick(kVertices), c = pick(300);
        std::vector<float> values(c);
        for (float& v : values) {
          v = random() % 3 == 0 ? 0.0f : static_cast<float>(random() % 1000) / 1000.0f;
        }
        const uint32_t stored = map.Write(f, values.data(), c);
        uint32_t expected = 0;
        for (uint32_t i = 0; i < c; ++i) {
          // A write never widens the range: vertices outside it are dropped and not counted in the
          // return value.
          if (f + i >= first && f + i < first + count && f + i < kVertices) {
            dense[f + i] = values[i];
            ++expected;
          }
        }
        ASSERT_EQ(stored, expected);
      } else if (operation == 6) {
        const uint32_t leading = pick(400), trailing = pick(400);
        map.Shrink(leading, trailing);
        // The trailing cut comes first, and the leading cut is checked against what remains. With
        // count 500, trailing 300 and leading 250, the count falls to 200 and the leading cut is
        // then ignored.
        if (count >= trailing) {
          count -= trailing;
        }
        if (count >= leading) {
          first += leading;
          count -= leading;
        }
      } else if (operation == 7) {
        map.Trim();
        first = map.GetFirst();
        count = map.GetCount();
      } else {
        uint32_t f = pick(kVertices), c = pick(500);
        const bool writeBack = random() % 2 == 0;
        float* run = map.Lock(f, c);
        if (run != nullptr) {
          for (uint32_t i = 0; i < c; ++i) {
            ASSERT_EQ(run[i], dense[f + i]);
            run[i] = random() % 2 == 0 ? 0.0f : 0.5f;
            // The reference takes the changes only when Unlock will write them back, so a
            // discarded run must leave the map as it was.
            if (writeBack) {
              dense[f + i] = run[i];
            }
          }
        }
        map.Unlock(writeBack);
      }
      for (uint32_t v = 0; v < kVertices; ++v) {
        // Weights that leave the range are lost for good: if a later SetRange covers those
        // vertices again, they must read 0.
        if (v < first || v >= first + count) {
          dense[v] = 0.0f;
        }
      }
      ASSERT_EQ(map.GetFirst(), first) << "round " << round << " step " << step;
      ASSERT_EQ(map.GetCount(), count) << "round " << round << " step " << step;
      for (uint32_t v = 0; v < kVertices; ++v) {
        ASSERT_EQ(map.GetWeight(v), dense[v]) << "vertex " << v << " round " << round << " step " << step;
      }
      ExpectInvariants(map);
    }
  }
}

}  // namespace bone_weight_map_test
