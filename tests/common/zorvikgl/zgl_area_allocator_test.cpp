// The area allocator: growth to the right and down, power-of-two areas, the
// maximum, the sorted order (equal sizes as a selection sort leaves them),
// places that never overlap, and sums near the int limit.
#include "common/zorvikgl/zgl_area_allocator.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "image_object_test_support.h"

namespace {

using namespace ZorvikGL;
using Node = ZGLAreaAllocator::AreaNode;

// Edges are half open, so rectangles that only touch do not overlap: with {0, 0, 10, 10} and {10,
// 0, 10, 10} the test 10 < 0 + 10 fails. The sums are made in 64 bits because x + w may pass
// INT32_MAX.
bool AreaOverlap(const ZGLImageRect& a, const ZGLImageRect& b) {
  return int64_t{a.x} < int64_t{b.x} + b.w && int64_t{b.x} < int64_t{a.x} + a.w && int64_t{a.y} < int64_t{b.y} + b.h &&
         int64_t{b.y} < int64_t{a.y} + a.h;
}

// A place may end exactly on the area's edge, hence <= here against < in AreaOverlap.
bool AreaInside(const ZGLImageRect& r, ZGLSize area) {
  return r.x >= 0 && r.y >= 0 && int64_t{r.x} + r.w <= area.w && int64_t{r.y} + r.h <= area.h;
}

// v & (v - 1) clears the lowest set bit, which leaves zero only for a single bit: 16 & 15 is 0, 12
// & 11 is 8. Zero would pass that test too, so v > 0 shuts it out.
bool IsAreaSidePowerOf2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

TEST(AreaAllocatorTest, GrowsRightThenDown) {
  ZGLAreaAllocator allocator;
  EXPECT_EQ(allocator.GetAreaSize().w, 0);
  struct Step {
    ZGLImageRect placed;
    ZGLSize area;
  };
  // The third square would make a 30 x 10 area on the right, but goes down and makes it 20 x 20.
  // The fourth fills the hole this leaves at {10, 10} without growth, and only the fifth widens
  // the area again.
  const Step steps[] = {{{0, 0, 10, 10}, {10, 10}}, {{10, 0, 10, 10}, {20, 10}}, {{0, 10, 10, 10}, {20, 20}},
                        {{10, 10, 10, 10}, {20, 20}}, {{20, 0, 10, 10}, {30, 20}}};
  for (const Step& step : steps) {
    const Node* node = allocator.Allocate(10, 10);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->rcPlaced, step.placed);
    // This holds only while rcPlaced sits at offset zero of the node; a member put before it
    // breaks this check and not the one above.
    EXPECT_EQ(*reinterpret_cast<const ZGLImageRect*>(node), step.placed) << "the node begins with its place";
    EXPECT_EQ(allocator.GetAreaSize().w, step.area.w);
    EXPECT_EQ(allocator.GetAreaSize().h, step.area.h);
  }
}

TEST(AreaAllocatorTest, FirstAreaAndItsMinimum) {
  struct Case {
    uint32_t flags;
    ZGLSize minimum;
    int32_t w, h;
    ZGLSize area;
  };
  // With the flag each side is rounded up by itself (10 x 6 gives 16 x 8, 16 x 1 stays) and the
  // minimum has no effect. Without it each side is the larger of request and minimum. 1 << 30 is
  // the largest power of two an int32_t holds.
  const Case cases[] = {
      {atlasFlagExpandPOT, {0, 0}, 10, 6, {16, 8}},      {atlasFlagExpandPOT, {64, 64}, 10, 6, {16, 8}},
      {0, {0, 0}, 10, 6, {10, 6}},                      {0, {16, 16}, 10, 6, {16, 16}},
      {0, {16, 16}, 30, 30, {30, 30}},                  {atlasFlagExpandPOT, {0, 0}, 16, 1, {16, 1}},
      {atlasFlagExpandPOT, {0, 0}, 1 << 30, 3, {1 << 30, 4}},
  };
  for (const Case& c : cases) {
    ZGLAreaAllocator allocator(c.flags, c.minimum);
    const Node* node = allocator.Allocate(c.w, c.h);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->rcPlaced, (ZGLImageRect{0, 0, c.w, c.h}));
    EXPECT_EQ(allocator.GetAreaSize().w, c.area.w) << c.w << " x " << c.h;
    EXPECT_EQ(allocator.GetAreaSize().h, c.area.h) << c.w << " x " << c.h;
  }
}

TEST(AreaAllocatorTest, MaximumLimitsGrowthOnly) {
  ZGLAreaAllocator allocator(0, {0, 0}, {32, 32});
  ASSERT_NE(allocator.Allocate(16, 16), nullptr);
  EXPECT_EQ(allocator.Allocate(64, 64), nullptr);
  EXPECT_EQ(allocator.GetAreaSize().w, 16) << "unchanged";
  // A refused request must leave no trace in the tree: this square lands directly right of the
  // first, at x = 16, and still fits the 32 limit.
  const Node* next = allocator.Allocate(16, 16);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->rcPlaced, (ZGLImageRect{16, 0, 16, 16})) << "as if the refused one never came";

  ZGLAreaAllocator big(0, {0, 0}, {32, 32});
  const Node* first = big.Allocate(100, 50);
  ASSERT_NE(first, nullptr) << "the first rectangle is placed whatever its size";
  EXPECT_EQ(big.GetAreaSize().w, 100);
  // The first rectangle fills its 100 x 50 area completely, so even one pixel needs growth, and
  // both sides are already past 32.
  EXPECT_EQ(big.Allocate(1, 1), nullptr) << "no growth beyond the maximum";

  // A side of zero or less is refused both by an empty allocator, which must stay without a root,
  // and by one that already holds nodes.
  for (ZGLSize size : {ZGLSize{0, 5}, ZGLSize{5, 0}, ZGLSize{-3, 4}, ZGLSize{4, INT32_MIN}}) {
    ZGLAreaAllocator empty;
    EXPECT_EQ(empty.Allocate(size.w, size.h), nullptr) << size.w << " x " << size.h;
    EXPECT_EQ(empty.GetRoot(), nullptr);
    EXPECT_EQ(allocator.Allocate(size.w, size.h), nullptr);
  }
}

TEST(AreaAllocatorTest, SumsNearTheIntLimitDoNotWrap) {
  ZGLAreaAllocator allocator;  // maximum INT32_MAX x INT32_MAX
  ASSERT_NE(allocator.Allocate(5, INT32_MAX - 10), nullptr);
  const Node* right = allocator.Allocate(100, 5);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->rcPlaced, (ZGLImageRect{5, 0, 100, 5}));
  const Node* wide = allocator.Allocate(INT32_MAX, 1);  // 105 + INT32_MAX passes the maximum: down
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->rcPlaced, (ZGLImageRect{0, INT32_MAX - 10, INT32_MAX, 1}));
  EXPECT_EQ(allocator.GetAreaSize().w, INT32_MAX);
  EXPECT_EQ(allocator.GetAreaSize().h, INT32_MAX - 9);
  // Going down would need INT32_MAX - 9 + 10, one more than an int32_t holds; a wrapped sum would
  // look small and be accepted.
  EXPECT_EQ(allocator.Allocate(INT32_MAX, 10), nullptr) << "no room either way";
  const Node* small = allocator.Allocate(10, 10);
  ASSERT_NE(small, nullptr) << "free parts are still found";
  // Column 105 is the first one past the two earlier rectangles (5 + 100). That space came into
  // the area when the wide one stretched it, so the height stays as it was.
  EXPECT_EQ(small->rcPlaced.x, 105);
  EXPECT_EQ(allocator.GetAreaSize().h, INT32_MAX - 9);

  ZGLAreaAllocator pot(atlasFlagExpandPOT);
  // The first rectangle is exempt from the maximum but not from this: (1 << 30) + 1 rounds up to
  // 2^31.
  EXPECT_EQ(pot.Allocate((1 << 30) + 1, 1), nullptr) << "2^31 cannot be a side";
  ASSERT_NE(pot.Allocate(1 << 30, 1), nullptr);
  // Side by side the two would need a width of 2^31, so the second goes below the first and the
  // height becomes 2.
  ASSERT_NE(pot.Allocate(1 << 30, 1), nullptr);
  EXPECT_EQ(pot.GetAreaSize().h, 2);
  EXPECT_EQ(pot.Allocate((1 << 30) + 5, 1), nullptr) << "its rounded width would pass INT32_MAX";
  EXPECT_EQ(pot.GetAreaSize().w, 1 << 30);
}

// A plain selection sort, run the slow way.
std::vector<unsigned> SlowSelectionOrder(const std::vector<ZGLSize>& sizes) {
  std::vector<unsigned> order(sizes.size());
  for (unsigned i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  for (size_t k = 0; k < order.size(); ++k) {
    size_t best = k;
    for (size_t j = k + 1; j < order.size(); ++j) {
      const ZGLSize& a = sizes[order[j]];
      const ZGLSize& b = sizes[order[best]];
      // Both comparisons are strict, so among equal sizes the earliest position wins the scan.
      if (a.h > b.h || (a.h == b.h && a.w > b.w)) {
        best = j;
      }
    }
    // The swap makes the sort unstable, and the expected order depends on it. For sizes 1x1, 1x1,
    // 2x2 the first swap gives 2, 1, 0, where a stable sort would give 2, 0, 1.
    std::swap(order[k], order[best]);
  }
  return order;
}

TEST(AreaAllocatorTest, SortedPlacementOrder) {
  const std::vector<ZGLSize> sizes = {{4, 8}, {8, 8}, {8, 4}};
  ZGLAreaAllocator allocator;
  Node* nodes[3] = {};
  unsigned indices[3] = {};
  // Nodes are stored by input index, while indices lists the inputs in the order they were placed.
  // Heights 8, 8, 4 put the last size last, and the width puts input 1 before input 0.
  EXPECT_EQ(allocator.AllocateSorted(nodes, sizes.data(), 3, indices), 3u);
  EXPECT_EQ(std::vector<unsigned>(indices, indices + 3), (std::vector<unsigned>{1, 0, 2}));
  EXPECT_EQ(nodes[1]->rcPlaced, (ZGLImageRect{0, 0, 8, 8}));
  EXPECT_EQ(nodes[0]->rcPlaced.w, 4);

  std::mt19937 rng(116);
  for (int round = 0; round < 40; ++round) {
    std::vector<ZGLSize> many(1 + rng() % 300);
    for (ZGLSize& size : many) {
      // Only twelve different sizes can occur, so any round with more than twelve entries must
      // contain equal ones.
      size = {static_cast<int32_t>(1 + rng() % 4), static_cast<int32_t>(1 + rng() % 3)};  // many ties
    }
    ZGLAreaAllocator sorted;
    std::vector<unsigned> placed(many.size());
    // The node array may be null when only the order is wanted. The count is asserted first, since
    // entries of sizes left out would not be written.
    ASSERT_EQ(sorted.AllocateSorted(nullptr, many.data(), static_cast<unsigned>(many.size()), placed.data()),
              many.size());
    EXPECT_EQ(placed, SlowSelectionOrder(many)) << "equal sizes in the selection sort's order";
  }
  EXPECT_EQ(allocator.AllocateSorted(nodes, nullptr, 3, indices), 0u);
  EXPECT_EQ(allocator.AllocateSorted(nodes, sizes.data(), 0, indices), 0u);
}

TEST(AreaAllocatorTest, SizesThatDoNotFitAreLeftOut) {
  ZGLAreaAllocator allocator(0, {0, 0}, {32, 32});
  const std::vector<ZGLSize> sizes(5, ZGLSize{16, 16});
  // Left uninitialised on purpose of the check below: the null in nodes[4] has to be written by
  // AllocateSorted.
  Node* nodes[5];
  // 9 is no valid index here, so an entry that still holds it was not written. Four 16 x 16
  // squares fill 32 x 32, and the fifth entry keeps its 9.
  unsigned indices[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(allocator.AllocateSorted(nodes, sizes.data(), 5, indices), 4u);
  EXPECT_EQ(nodes[4], nullptr);
  EXPECT_EQ(std::vector<unsigned>(indices, indices + 5), (std::vector<unsigned>{0, 1, 2, 3, 9}));
}

// Random packings: every place lies inside the area and overlaps no other.
TEST(AreaAllocatorTest, PlacesNeverOverlap) {
  // The fixed seed gives the same packings on each run, so the round number printed on failure is
  // enough to find the case again.
  std::mt19937 rng(28);
  for (int round = 0; round < 60; ++round) {
    const uint32_t flags = round % 2 == 0 ? atlasFlagExpandPOT : 0;
    const ZGLSize minimum = {static_cast<int32_t>(rng() % 64), static_cast<int32_t>(rng() % 64)};
    const int32_t side = 64 + static_cast<int32_t>(rng() % 1024);
    ZGLAreaAllocator allocator(flags, minimum, {side, side});
    std::vector<ZGLSize> sizes(1 + rng() % 200);
    for (ZGLSize& size : sizes) {
      size = {static_cast<int32_t>(1 + rng() % 70), static_cast<int32_t>(1 + rng() % 70)};
    }
    std::vector<Node*> nodes(sizes.size());
    // Flags change every two rounds and the sorting every three, so six rounds cover each pairing
    // of the two.
    const bool sorted = round % 3 != 0;
    if (sorted) {
      allocator.AllocateSorted(nodes.data(), sizes.data(), static_cast<unsigned>(sizes.size()), nullptr);
    } else {
      for (size_t i = 0; i < sizes.size(); ++i) {
        nodes[i] = allocator.Allocate(sizes[i].w, sizes[i].h);
      }
    }
    const ZGLSize area = allocator.GetAreaSize();
    if (flags != 0) {
      EXPECT_TRUE(IsAreaSidePowerOf2(area.w) && IsAreaSidePowerOf2(area.h)) << area.w << " x " << area.h;
    }
    std::vector<ZGLImageRect> places;
    for (size_t i = 0; i < sizes.size(); ++i) {
      // A null node is a size that did not fit under the maximum, which is a valid result here.
      if (nodes[i] == nullptr) {
        continue;
      }
      const ZGLImageRect& r = nodes[i]->rcPlaced;
      EXPECT_EQ(r.w, sizes[i].w);
      EXPECT_EQ(r.h, sizes[i].h);
      EXPECT_TRUE(AreaInside(r, area)) << r << " in " << area.w << " x " << area.h;
      // Each place is compared with those before it, so every pair is checked once.
      for (const ZGLImageRect& other : places) {
        ASSERT_FALSE(AreaOverlap(r, other)) << r << " and " << other << " round " << round;
      }
      places.push_back(r);
    }
    // The first rectangle is placed even above the maximum, so an empty list would mean that the
    // checks above had tested nothing.
    EXPECT_FALSE(places.empty());
  }
}

}  // namespace
