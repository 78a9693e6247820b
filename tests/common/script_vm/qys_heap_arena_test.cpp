// The script heap arena: allocation, merging and reallocation, and arenas
// whose headers and links a script has damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "common/script_vm/qys_heap_arena.h"
#include "support/trace_capture.h"

namespace {

using QYSZorvik2::HeapArena;

constexpr uint32_t kArenaCanary = 32;
constexpr uint8_t kArenaCanaryByte = 0xA5;

// An arena inside canary bytes, so a write outside it shows.
class ArenaFixture {
 public:
  // The canaries stand on both sides: 32 bytes, the arena, 32 bytes. freeList has its initial 0
  // before the body runs, which Format needs because it works on that member.
  explicit ArenaFixture(uint32_t size)
      : m_bytes(size + 2 * kArenaCanary, kArenaCanaryByte), m_size(size) {
    Arena().Format();
  }
  // Each call gives a new view of the same bytes and the same list head. The arena updates
  // freeList itself, so the tests can read the head back or overwrite it between operations.
  HeapArena Arena() { return HeapArena(Begin(), m_size, freeList); }
  uint8_t* Begin() { return m_bytes.data() + kArenaCanary; }
  uint32_t Size() const { return m_size; }
  // Copied with memcpy because the random test stores words at unaligned offsets. Neither accessor
  // checks the range; the caller keeps at + 4 within the arena.
  uint32_t WordAt(uint32_t at) {
    uint32_t value;
    std::memcpy(&value, Begin() + at, 4);
    return value;
  }
  void SetWordAt(uint32_t at, uint32_t value) { std::memcpy(Begin() + at, &value, 4); }
  bool CanariesIntact() const {
    for (uint32_t i = 0; i < kArenaCanary; ++i) {
      if (m_bytes[i] != kArenaCanaryByte || m_bytes[m_bytes.size() - 1 - i] != kArenaCanaryByte) {
        return false;
      }
    }
    return true;
  }
  // The blocks tile the arena, their size words agree, no two free blocks
  // touch, and the free list holds exactly the free blocks, linked both ways.
  void ExpectConsistent() {
    // A block is an 8-byte header and its payload, and offsets name the payload, 8 past the
    // header. A free block keeps its next link in the first payload word and its back link in the
    // second. The ASSERTs here leave only this helper, not the calling test.
    std::vector<uint32_t> freeBlocks;
    uint32_t previousUnits = 0;
    bool previousFree = false;
    uint32_t at = 0;
    while (at < m_size) {
      const uint32_t header = WordAt(at);
      // The low 28 bits count the payload in units of 8 bytes, and a top digit of F marks a free
      // block. A free arena of 256 bytes has the single header 0xF000001F: 31 units, 8 + 31 * 8 =
      // 256.
      const uint32_t units = header & 0x0FFFFFFF;
      const bool free = header >> 28 == 0xF;
      ASSERT_GE(units, 1u) << at;
      ASSERT_EQ(WordAt(at + 4), previousUnits) << at;
      ASSERT_FALSE(free && previousFree) << "adjacent free blocks at " << at;
      if (free) {
        freeBlocks.push_back(at + 8);
      } else {
        // A used block has bit 28 set and bit 31 clear. Bit 30 must be set on the block that ends
        // the arena and on no other used block.
        ASSERT_EQ(header & 0x90000000u, 0x10000000u) << at;
        ASSERT_EQ((header & 0x40000000u) != 0, at + 8 + units * 8 == m_size) << at;
      }
      previousUnits = units;
      previousFree = free;
      at += 8 + units * 8;
    }
    ASSERT_EQ(at, m_size);
    std::vector<uint32_t> listed;
    uint32_t previous = 0;
    // 0 can end the list because offset 0 is the first header and so never a payload.
    for (uint32_t node = freeList; node != 0; node = WordAt(node)) {
      ASSERT_EQ(WordAt(node + 4), previous);
      listed.push_back(node);
      previous = node;
      // Stops the walk when damaged links form a loop.
      ASSERT_LE(listed.size(), freeBlocks.size());
    }
    // The list need not be in address order, while freeBlocks was gathered in ascending order.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, freeBlocks);
  }

  uint32_t freeList = 0;

 private:
  std::vector<uint8_t> m_bytes;
  uint32_t m_size;
};

TEST(ScriptHeapArena, AllocationsSplitAndFreesMergeWithBothNeighbours) {
  ArenaFixture fixture(256);
  HeapArena arena = fixture.Arena();
  // 10 bytes round up to 16, so a's payload is 8 to 24. b's header follows at 24 and its payload
  // at 32, then c's header at 40 and its payload at 48.
  const int64_t a = arena.Allocate(10);  // 2 units
  const int64_t b = arena.Allocate(1);   // 1 unit
  const int64_t c = arena.Allocate(24);
  ASSERT_EQ(a, 8);
  ASSERT_EQ(b, 8 + 16 + 8);
  ASSERT_EQ(c, b + 8 + 8);
  EXPECT_EQ(arena.GetBlockSize(a), 16u);
  EXPECT_EQ(arena.GetBlockSize(b), 8u);
  fixture.ExpectConsistent();
  // a has no free neighbour yet and stays alone; c must merge with the free rest behind it. That
  // leaves b between two free blocks, so freeing it has to join in both directions.
  arena.Free(static_cast<uint32_t>(a));
  arena.Free(static_cast<uint32_t>(c));
  fixture.ExpectConsistent();
  arena.Free(static_cast<uint32_t>(b));  // joins a, b, c and the rest
  fixture.ExpectConsistent();
  EXPECT_TRUE(arena.IsEmpty());
  EXPECT_EQ(fixture.WordAt(0), 0xF0000000u | (256 - 8) / 8);
  EXPECT_TRUE(fixture.CanariesIntact());
}

TEST(ScriptHeapArena, AFreedBlockIsReusedAndATooSmallRemainderGoesWithTheBlock) {
  ArenaFixture fixture(64);
  HeapArena arena = fixture.Arena();
  const int64_t a = arena.Allocate(16);
  ASSERT_GE(arena.Allocate(8), 0);
  arena.Free(static_cast<uint32_t>(a));
  EXPECT_EQ(arena.Allocate(9), a);  // 2 units fit the freed 2-unit block
  fixture.ExpectConsistent();
  // 64 bytes: 8+16, 8+8, and 8+16 left; asking 8 leaves a 1-unit rest,
  // which cannot hold a block, so the whole 16 go.
  const int64_t last = arena.Allocate(8);
  ASSERT_GE(last, 0);
  EXPECT_EQ(arena.GetBlockSize(static_cast<uint32_t>(last)), 16u);
  // -1 is the answer for no room. With the last block handed out whole, the list head is 0.
  EXPECT_EQ(arena.Allocate(1), -1);
  EXPECT_EQ(fixture.freeList, 0u);
  fixture.ExpectConsistent();
}

TEST(ScriptHeapArena, ReallocationShrinksAndGrowsInPlaceOrMoves) {
  ArenaFixture fixture(512);
  HeapArena arena = fixture.Arena();
  const int64_t a = arena.Allocate(64);
  std::memset(fixture.Begin() + a, 0x3C, 64);
  // The payload shrinks from 64 bytes to 16. The 48 bytes given up must merge with the free rest
  // behind them, or two free blocks would touch.
  EXPECT_EQ(arena.Reallocate(static_cast<uint32_t>(a), 16), a);
  EXPECT_EQ(arena.GetBlockSize(static_cast<uint32_t>(a)), 16u);
  fixture.ExpectConsistent();
  EXPECT_EQ(arena.Reallocate(static_cast<uint32_t>(a), 200), a);  // the free neighbour
  EXPECT_EQ(arena.GetBlockSize(static_cast<uint32_t>(a)), 200u);
  fixture.ExpectConsistent();
  // a now ends at 208, so the fence takes the header at 208 and the payload at 216. It is a used
  // neighbour, and the next growth of a can only be met by moving.
  const int64_t fence = arena.Allocate(8);
  ASSERT_GT(fence, a);
  const int64_t moved = arena.Reallocate(static_cast<uint32_t>(a), 240);
  ASSERT_GT(moved, fence);
  // Only the first 16 bytes are sure to have kept their fill, since the block was shrunk to 16 in
  // between; byte 15 is the last of them.
  EXPECT_EQ(fixture.Begin()[moved + 15], 0x3C);
  fixture.ExpectConsistent();
  EXPECT_EQ(arena.Reallocate(static_cast<uint32_t>(moved), 4096), -1);
  EXPECT_EQ(arena.GetBlockSize(static_cast<uint32_t>(moved)), 240u);  // kept
  EXPECT_EQ(arena.Reallocate(12, 8), -1);  // no block there
  EXPECT_TRUE(fixture.CanariesIntact());
}

TEST(ScriptHeapArena, DamagedArenasFailAndNeverWriteOutside) {
  struct Damage {
    const char* what;
    void (*apply)(ArenaFixture&, uint32_t a, uint32_t b);
  };
  // Each arena holds a used block a, a freed block b between used blocks,
  // and the free rest; then the damage is done.
  const Damage damages[] = {
      {"head beyond the arena", [](ArenaFixture& f, uint32_t, uint32_t) { f.freeList = 4096; }},
      {"head not aligned", [](ArenaFixture& f, uint32_t, uint32_t) { f.freeList = 13; }},
      {"head names a used block", [](ArenaFixture& f, uint32_t a, uint32_t) { f.freeList = a; }},
      {"free link loops", [](ArenaFixture& f, uint32_t, uint32_t b) { f.SetWordAt(b, b); }},
      {"free link beyond", [](ArenaFixture& f, uint32_t, uint32_t b) { f.SetWordAt(b, 0xFFFFFFF8); }},
      {"back link wrong", [](ArenaFixture& f, uint32_t, uint32_t b) { f.SetWordAt(b + 4, 8); }},
      {"free size past the end",
       [](ArenaFixture& f, uint32_t, uint32_t b) { f.SetWordAt(b - 8, 0xF0000000u | 0x0FFFFFFF); }},
      {"used size past the end",
       [](ArenaFixture& f, uint32_t a, uint32_t) { f.SetWordAt(a - 8, 0x10000000u | 0x0FFFFFFF); }},
      {"previous size word wrong", [](ArenaFixture& f, uint32_t a, uint32_t) { f.SetWordAt(a - 4, 3); }},
      {"all ones", [](ArenaFixture& f, uint32_t, uint32_t) { std::memset(f.Begin(), 0xFF, f.Size()); }},
      {"all zero", [](ArenaFixture& f, uint32_t, uint32_t) { std::memset(f.Begin(), 0, f.Size()); }},
  };
  // One capture covers every case, so the check at the end shows that damage was reported at least
  // once, not once per case.
  ZorvikTest::TraceCapture trace;
  for (const Damage& damage : damages) {
    ArenaFixture fixture(256);
    HeapArena arena = fixture.Arena();
    // Payloads are 16 bytes each: a at 8, b at 32, c at 56, and the free rest has its header at
    // 72. Freeing b leaves a hole that cannot merge, because a and c are in use.
    const uint32_t a = static_cast<uint32_t>(arena.Allocate(16));
    const uint32_t b = static_cast<uint32_t>(arena.Allocate(16));
    const uint32_t c = static_cast<uint32_t>(arena.Allocate(16));
    arena.Free(b);
    damage.apply(fixture, a, b);
    // In an undamaged arena 8 or 16 bytes fit the hole left by b, 100 only the rest and 1000
    // nowhere. Either outcome is accepted here; a block that is handed out must end within the 256
    // bytes.
    for (uint32_t bytes : {8u, 16u, 100u, 1000u}) {
      const int64_t block = arena.Allocate(bytes);
      if (block >= 0) {
        EXPECT_LE(block + arena.GetBlockSize(static_cast<uint32_t>(block)), 256) << damage.what;
      }
    }
    // The results are ignored, since the damage may make any of these calls fail. Growing a,
    // shrinking c and the two frees send the allocator through neighbour headers and links; only
    // the canaries are judged.
    arena.Reallocate(a, 120);
    arena.Reallocate(c, 8);
    arena.Free(c);
    arena.Free(a);
    arena.IsEmpty();
    EXPECT_TRUE(fixture.CanariesIntact()) << damage.what;
  }
  EXPECT_TRUE(trace.Contains("script heap arena damaged"));
}

TEST(ScriptHeapArena, FreeingWhatIsNoAllocatedBlockDoesNothing) {
  ArenaFixture fixture(128);
  HeapArena arena = fixture.Arena();
  const uint32_t a = static_cast<uint32_t>(arena.Allocate(32));
  // A header forged inside a's payload, its neighbours not agreeing.
  fixture.SetWordAt(a + 8, 0x10000001);
  // The forged header at 16 claims a used block of 1 unit, which would make a + 16 its payload.
  fixture.SetWordAt(a + 12, 1);
  // The refused calls must leave every byte alone, so the whole arena is compared and not only the
  // headers.
  const std::vector<uint8_t> before(fixture.Begin(), fixture.Begin() + 128);
  ZorvikTest::TraceCapture trace;
  // These are offsets inside the first header, an unaligned one, the forged payload, places in a's
  // payload and in the free rest, the arena's end, and offsets beyond it. The last wraps to 0 when
  // 8 is added in 32 bits.
  for (uint32_t offset : {0u, 4u, a + 1, a + 16, a + 8, 120u, 128u, 4096u, 0xFFFFFFF8u}) {
    arena.Free(offset);
    EXPECT_EQ(arena.GetBlockSize(offset), 0u) << offset;
  }
  const std::vector<uint8_t> after(fixture.Begin(), fixture.Begin() + 128);
  EXPECT_EQ(before, after);
  arena.Free(a);
  arena.Free(a);  // twice: the second finds a free block
  EXPECT_TRUE(arena.IsEmpty());
  EXPECT_TRUE(trace.Contains("free of offset"));
}

// Scripts write anything anywhere in the arena between block operations:
// whatever they write, the allocator stays inside it.
TEST(ScriptHeapArena, RandomWritesIntoTheArenaNeverLeadOutside) {
  ZorvikTest::TraceCapture trace;
  // The fixed seed makes a failure come back at the same round and step, which the last assertion
  // prints.
  std::mt19937 random(51);
  for (int round = 0; round < 200; ++round) {
    // Sizes run from 32 to 504 bytes, always a multiple of the 8-byte unit.
    ArenaFixture fixture(8 * (4 + random() % 60));
    HeapArena arena = fixture.Arena();
    std::vector<uint32_t> blocks;
    for (int step = 0; step < 100; ++step) {
      // Of ten choices four allocate, two free, one reallocates, one asks IsEmpty and two write.
      // While no block is held, the free and reallocate choices fall through to IsEmpty.
      const unsigned choice = random() % 10;
      if (choice < 4) {
        const int64_t block = arena.Allocate(random() % 64);
        if (block >= 0) {
          ASSERT_LE(block + arena.GetBlockSize(static_cast<uint32_t>(block)), fixture.Size());
          blocks.push_back(static_cast<uint32_t>(block));
        }
      } else if (choice < 6 && !blocks.empty()) {
        const size_t pick = random() % blocks.size();
        arena.Free(blocks[pick]);
        blocks.erase(blocks.begin() + static_cast<long>(pick));
      } else if (choice < 7 && !blocks.empty()) {
        const size_t pick = random() % blocks.size();
        const int64_t moved = arena.Reallocate(blocks[pick], random() % 96);
        // After -1 the old offset stays in the list, as a failed reallocation keeps its block.
        if (moved >= 0) {
          blocks[pick] = static_cast<uint32_t>(moved);
        }
      } else if (choice < 8) {
        arena.IsEmpty();
      } else {
        // A script store: a word or a byte anywhere, often a small value.
        const uint32_t at = random() % (fixture.Size() - 3);
        // Half the values are below 64 and so resemble real offsets and sizes, which get further
        // into the allocator than wild ones. The store itself ends within the arena, so a changed
        // canary can only come from the allocator.
        const uint32_t value = random() % 2 ? random() % 64 : random();
        fixture.SetWordAt(at, value);
        if (random() % 8 == 0) {
          // The list head lies outside the arena bytes, so it is damaged separately, at times with
          // a value just past the end.
          fixture.freeList = random() % 2 ? random() % (fixture.Size() + 16) : random();
        }
      }
      ASSERT_TRUE(fixture.CanariesIntact()) << round << " " << step;
    }
  }
}

}  // namespace
