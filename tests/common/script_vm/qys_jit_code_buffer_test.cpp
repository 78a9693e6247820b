// Code buffers over a code arena: chunks chained by jumps at the margin, data
// from a chunk's end, pages never writable and executable at once, and a
// full arena failing the buffer instead of the process.
#include "common/script_vm/qys_jit_code_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/script_vm/qys_jit_code_arena.h"
#include "common/script_vm/qys_processor.h"
#include "support/qys_jit_runner.h"

namespace {

using QYSZorvik2JIT::CodeArena;
using QYSZorvik2JIT::CodeBuffer;
using QYSZorvik2JIT::X86CodeBuffer;

constexpr uint32_t kChunk = 0x10000;
constexpr uint32_t kMargin = 64;

// The protection of the mapping holding the address ("r-xp").
std::string ProtectionOf(const void* at) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(at);
  for (const ZorvikTest::ProcessMapping& mapping : ZorvikTest::ReadProcessMappings()) {
    if (address >= mapping.from && address < mapping.to) {
      return mapping.protection;
    }
  }
  return "";
}

std::vector<uint8_t> Nops(uint32_t count) { return std::vector<uint8_t>(count, 0x90); }

TEST(JitCodeBuffer, FillingToTheMarginJumpsToTheNextChunk) {
  CodeArena arena(1u << 20);
  X86CodeBuffer buffer(kChunk, kMargin, &arena);
  const CodeBuffer::CHUNK* first = nullptr;
  // 40 bytes at a time up to exactly the margin.
  uint8_t* start = buffer.GetCurrentAddress();
  first = buffer.FirstChunk();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->start, start);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % 16, 0u);
  const uint32_t toMargin = first->sizeUsable - kMargin;
  std::vector<uint8_t> block = Nops(40);
  uint32_t written = 0;
  while (toMargin - written > 40) {
    buffer.Write(block.data(), 40);
    written += 40;
  }
  EXPECT_EQ(buffer.LastChunk(), first);
  std::vector<uint8_t> last = Nops(toMargin - written);
  buffer.Write(last.data(), static_cast<uint32_t>(last.size()));
  const CodeBuffer::CHUNK* second = buffer.LastChunk();
  ASSERT_NE(second, first);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(first->usedCode, toMargin + 5);
  // The old chunk ends with jmp rel32 to the new one's start.
  const uint8_t* jump = first->start + toMargin;
  EXPECT_EQ(jump[0], 0xE9);
  int32_t displacement;
  std::memcpy(&displacement, jump + 1, 4);
  EXPECT_EQ(jump + 5 + displacement, second->start);
  EXPECT_EQ(buffer.GetCurrentAddress(), second->start);
  EXPECT_FALSE(buffer.IsFailed());
}

TEST(JitCodeBuffer, DataComesFromTheChunkEnd) {
  CodeArena arena(1u << 20);
  X86CodeBuffer buffer(kChunk, kMargin, &arena);
  uint8_t* data = buffer.AllocateData(12, 16);
  const CodeBuffer::CHUNK* chunk = buffer.FirstChunk();
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(data, chunk->start + chunk->sizeUsable - 16);
  uint8_t* more = buffer.AllocateData(8, 8);
  EXPECT_EQ(more, chunk->start + chunk->sizeUsable - 24);
  // Data up to the margin starts the next chunk; the data stays in the old.
  const uint32_t rest = CodeBuffer::FreeSpace(*chunk) - kMargin - 16 - 1;
  uint8_t* big = buffer.AllocateData(rest, 1);
  EXPECT_GE(big, chunk->start);
  EXPECT_EQ(buffer.LastChunk(), chunk);
  buffer.AllocateData(16, 1);
  EXPECT_NE(buffer.LastChunk(), chunk);
  // A request no chunk can hold fails the buffer.
  EXPECT_EQ(buffer.AllocateData(kChunk, 16), nullptr);
  EXPECT_TRUE(buffer.IsFailed());
}

TEST(JitCodeBuffer, PagesAreNeverWritableAndExecutable) {
  CodeArena arena(1u << 20);
  X86CodeBuffer buffer(kChunk, kMargin, &arena);
  // mov eax, 42; ret
  const uint8_t code[] = {0xB8, 42, 0, 0, 0, 0xC3};
  uint8_t* entry = buffer.GetCurrentAddress();
  buffer.Write(code, sizeof(code));
  EXPECT_EQ(ProtectionOf(entry).substr(0, 3), "rw-");
  ASSERT_TRUE(buffer.Finish());
  EXPECT_EQ(ProtectionOf(entry).substr(0, 3), "r-x");
  EXPECT_EQ(reinterpret_cast<int (*)()>(entry)(), 42);
}

TEST(JitCodeBuffer, AFullArenaFailsTheBuffer) {
  CodeArena arena(2 * kChunk);
  X86CodeBuffer buffer(kChunk, kMargin, &arena);
  std::vector<uint8_t> block = Nops(48);
  for (int i = 0; i < 4000; ++i) {
    buffer.Write(block.data(), 48);
  }
  EXPECT_TRUE(buffer.IsFailed());
  EXPECT_FALSE(buffer.Finish());
  // Writes still go somewhere harmless.
  EXPECT_NE(buffer.GetCurrentAddress(), nullptr);
}

TEST(JitCodeArena, ReleasedPagesReadAsZeroAndComeBack) {
  CodeArena arena(4 * kChunk);
  uint8_t* chunk = arena.Commit(kChunk);
  ASSERT_NE(chunk, nullptr);
  chunk[0] = 0xC3;
  arena.Release(chunk, kChunk);
  EXPECT_EQ(chunk[0], 0);
  EXPECT_EQ(ProtectionOf(chunk).substr(0, 3), "r--");
  EXPECT_EQ(arena.Commit(kChunk), chunk);
  EXPECT_EQ(arena.Commit(CodeArena::PageSize() + 1), nullptr);
}

TEST(JitCodeArena, TheProcessArenaIsPublished) {
  CodeArena& arena = CodeArena::Process();
  X86CodeBuffer buffer(kChunk, kMargin);
  uint8_t* at = buffer.GetCurrentAddress();
  EXPECT_EQ(QYSZorvik2Processor::arenaNative.base, arena.Base());
  EXPECT_GT(QYSZorvik2Processor::arenaNative.sizeUsed, arena.OffsetOf(at));
}

}  // namespace
