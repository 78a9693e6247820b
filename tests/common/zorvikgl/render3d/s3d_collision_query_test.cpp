// The collision query record's defaults, its skip rule and the
// collision-class test through the nesting chain.
#include <gtest/gtest.h>

#include "common/zorvikgl/render3d/s3d_collision_entry.h"
#include "common/zorvikgl/render3d/s3d_collision_query.h"

namespace {

using namespace ZorvikGL;

// The tests pin down two decisions of the query record. IsExcluded weighs an entry's mask, owner
// tag and address against the query's masks, ignored owner and ignore list. TestEntryClass returns
// the requested collision classes that an entry has, and turns to the enclosing entries in the
// chain when it has none of them.
TEST(CollisionQuery, FreshRecordSkipsNothing) {
  S3DCollisionQuery query;
  EXPECT_EQ(~uint64_t{0}, query.includeMask);
  EXPECT_EQ(0u, query.excludeMask);
  // The default is the query's own address, which differs from the owner tag set below.
  EXPECT_EQ(&query, query.ignoredOwner);
  EXPECT_EQ(nullptr, query.ignoreList);
  EXPECT_EQ(1e30f, query.nearestDistance);
  EXPECT_EQ(-1, query.hitId);
  EXPECT_EQ(-1, query.hitAddition);
  EXPECT_EQ(-1, query.element);
  EXPECT_EQ(0xffffffu, query.color);
  EXPECT_EQ(1.0f, query.hitMatrix.m22);
  EXPECT_EQ(0.0f, query.hitMatrix.m12);
  EXPECT_EQ(nullptr, query.filter);
  EXPECT_EQ(nullptr, query.chain);
  S3DCollisionEntry entry{};
  entry.mask = 1;
  int owner = 0;
  entry.ownerTag = &owner;
  EXPECT_FALSE(query.IsExcluded(&entry));
  entry.mask = collisionClassDefault;
  EXPECT_FALSE(query.IsExcluded(&entry));
}

TEST(CollisionQuery, SkipRule) {
  int owner = 0, other = 0;
  S3DCollisionEntry entry{}, listed{};
  entry.ownerTag = &owner;
  entry.mask = collisionClassDefault | 0x3;
  listed.mask = entry.mask;
  // The entry under test stands second, so an ignoreCount of 1 stops before it and 2 reaches it.
  S3DCollisionEntry* const ignore[] = {&listed, &entry};
  struct Case {
    const char* what;
    uint64_t include, exclude;
    const void* ignoredOwner;
    uint32_t ignoreCount;
    bool excluded;
  } cases[] = {
      {"no shared include bit", uint64_t{1} << 23, 0, nullptr, 0, true},
      {"include mask 0", 0, 0, nullptr, 0, true},
      {"shared include bit", 0x2, 0, nullptr, 0, false},
      {"shared exclude bit", ~uint64_t{0}, 0x1, nullptr, 0, true},
      {"ignored owner", ~uint64_t{0}, 0, &owner, 0, true},
      {"another ignored owner", ~uint64_t{0}, 0, &other, 0, false},
      {"listed beyond the count", ~uint64_t{0}, 0, nullptr, 1, false},
      {"listed within the count", ~uint64_t{0}, 0, nullptr, 2, true},
  };
  for (const Case& c : cases) {
    S3DCollisionQuery query;
    query.includeMask = c.include;
    query.excludeMask = c.exclude;
    query.ignoredOwner = c.ignoredOwner;
    query.ignoreList = ignore;
    query.ignoreCount = c.ignoreCount;
    EXPECT_EQ(c.excluded, query.IsExcluded(&entry)) << c.what;
  }
}

TEST(CollisionQuery, EntryClassThroughTheChain) {
  S3DCollisionQuery query;
  S3DCollisionEntry inner{}, middle{}, outer{};
  // Class n is mask bit 22 + n, so bit 26 is class 4 and answers as 0x10.
  inner.mask = uint64_t{1} << 26;                                // class 4
  middle.mask = 0x3;                                             // owner bits only
  outer.mask = (uint64_t{1} << 22) | (uint64_t{1} << 28) | 0x1;  // classes 0 and 6
  S3DCollisionQuery::ChainNode outerNode = {nullptr, &outer};
  S3DCollisionQuery::ChainNode middleNode = {&outerNode, &middle};
  // 0x41 asks for classes 0 and 6. The inner entry has neither, and there is no chain yet to ask.
  EXPECT_EQ(0u, query.TestEntryClass(&inner, 0x41));
  EXPECT_EQ(0x10u, query.TestEntryClass(&inner, 0x51));
  query.chain = &middleNode;
  // With the chain set, the search passes the middle entry, which has no class bits, and finds
  // both classes on the outer one.
  EXPECT_EQ(0x41u, query.TestEntryClass(&inner, 0x41));
  // A null entry leaves only the chain to answer.
  EXPECT_EQ(0x40u, query.TestEntryClass(nullptr, 0x40));
  EXPECT_EQ(0x10u, query.TestEntryClass(&inner, 0x10));
  // Class 1 is set nowhere: the low owner bits of the middle entry do not count as classes.
  EXPECT_EQ(0u, query.TestEntryClass(&inner, 0x2));
  // A 32-bit class mask covers bits 22 to 53: class 31 is its top bit.
  S3DCollisionEntry top{};
  query.chain = nullptr;
  top.mask = uint64_t{1} << 53;
  EXPECT_EQ(0x80000000u, query.TestEntryClass(&top, 0xFFFFFFFFu));
  // Bit 63 lies above the class bits, so even a full class mask finds nothing.
  top.mask = uint64_t{1} << 63;
  EXPECT_EQ(0u, query.TestEntryClass(&top, 0xFFFFFFFFu));
}

}  // namespace
