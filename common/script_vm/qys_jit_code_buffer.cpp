#include "common/script_vm/qys_jit_code_buffer.h"

#include <cstring>

#include "common/script_vm/qys_jit_code_arena.h"

namespace QYSZorvik2JIT {

VKL_IMPLEMENT_RUNTIME_CLASS(CodeBuffer, "QYSZorvik2JIT::CodeBuffer", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(X86CodeBuffer, "QYSZorvik2JIT::CodeBuffer", CodeBuffer)

namespace {

constexpr uintptr_t kCodeAlignment = 16;

}  // namespace

CodeBuffer::CodeBuffer(uint32_t sizeChunk, uint32_t sizeMargin, CodeArena* arena)
    : sizeChunk(sizeChunk), sizeMargin(sizeMargin),
      m_pArena(arena ? arena : &CodeArena::Process()) {}

CodeBuffer::~CodeBuffer() {
  FreeChunks(chunkFirst);
  if (m_pScratch) {
    delete[] m_pScratch->base;
    delete m_pScratch;
  }
}

uint8_t* CodeBuffer::AllocateExecutable(uint32_t& size) {
  const uint32_t page = CodeArena::PageSize();
  size = (size + page - 1) / page * page;
  return m_pArena->Commit(size);
}

void CodeBuffer::FreeExecutable(uint8_t* address, uint32_t size) {
  m_pArena->Release(address, size);
}

bool CodeBuffer::SealChunk(uint8_t* address, uint32_t size) {
  return m_pArena->Seal(address, size);
}

CodeBuffer::CHUNK* CodeBuffer::NewChunk() {
  uint32_t size = sizeChunk;
  uint8_t* base = AllocateExecutable(size);
  if (!base) {
    return nullptr;
  }
  uint8_t* start = reinterpret_cast<uint8_t*>(
      (reinterpret_cast<uintptr_t>(base) + kCodeAlignment - 1) & ~(kCodeAlignment - 1));
  const uint32_t skipped = static_cast<uint32_t>(start - base);
  return new CHUNK{nullptr, base, start, size, size - skipped, 0, 0};
}

void CodeBuffer::FreeChunks(CHUNK* first) {
  while (first) {
    CHUNK* next = first->next;
    FreeExecutable(first->base, first->sizeAllocated);
    delete first;
    first = next;
  }
}

void CodeBuffer::AddChunk() {
  if (m_bFailed) {
    return;
  }
  CHUNK* chunk = NewChunk();
  if (!chunk) {
    Fail();
    return;
  }
  if (!chunkLast) {
    chunkFirst = chunkLast = chunk;
    return;
  }
  LinkChunk(chunkLast, chunk->start);
  chunkLast->next = chunk;
  chunkLast = chunk;
}

void CodeBuffer::Fail() {
  m_bFailed = true;
}

CodeBuffer::CHUNK* CodeBuffer::ScratchChunk(uint64_t needed) {
  if (!m_pScratch) {
    uint8_t* base = new uint8_t[sizeChunk];
    m_pScratch = new CHUNK{nullptr, base, base, sizeChunk, sizeChunk, 0, 0};
  }
  if (FreeSpace(*m_pScratch) <= sizeMargin + needed) {
    m_pScratch->usedCode = m_pScratch->usedData = 0;
  }
  return m_pScratch;
}

CodeBuffer::CHUNK* CodeBuffer::LastOrFirstChunk(uint64_t needed) {
  if (!chunkLast) {
    AddChunk();
  }
  return m_bFailed ? ScratchChunk(needed) : chunkLast;
}

uint8_t* CodeBuffer::GetCurrentAddress() {
  CHUNK* chunk = LastOrFirstChunk();
  return chunk->start + chunk->usedCode;
}

bool CodeBuffer::TakeBack(const uint8_t* at) {
  if (m_bFailed || !chunkLast || at < chunkLast->start ||
      at > chunkLast->start + chunkLast->usedCode) {
    return false;
  }
  chunkLast->usedCode = static_cast<uint32_t>(at - chunkLast->start);
  return true;
}

void CodeBuffer::KeepMargin() {
  if (!m_bFailed && FreeSpace(*chunkLast) <= sizeMargin) {
    AddChunk();
  }
}

void CodeBuffer::Write(const void* bytes, uint32_t count) {
  CHUNK* chunk = LastOrFirstChunk(count);
  if (!m_bFailed && uint64_t{count} + 5 > FreeSpace(*chunk)) {
    // Longer than any write of the generators; never into the data.
    Fail();
    chunk = ScratchChunk(count);
  }
  std::memcpy(chunk->start + chunk->usedCode, bytes, count);
  chunk->usedCode += count;
  KeepMargin();
}

uint8_t* CodeBuffer::AllocateData(uint32_t count, uint32_t alignment) {
  CHUNK* chunk = LastOrFirstChunk();
  // A request that would pass the margin goes to a fresh chunk; one that no
  // chunk holds fails the buffer.
  const uint64_t needed = uint64_t{count} + alignment + sizeMargin;
  if (needed + kCodeAlignment >= sizeChunk) {
    Fail();
    return nullptr;
  }
  if (needed >= FreeSpace(*chunk)) {
    AddChunk();
    chunk = LastOrFirstChunk(needed);
  }
  chunk->usedData = (chunk->usedData + count + alignment - 1) & ~(alignment - 1);
  uint8_t* at = chunk->start + chunk->sizeUsable - chunk->usedData;
  KeepMargin();
  return at;
}

bool CodeBuffer::Finish() {
  bool sealed = !m_bFailed;
  for (CHUNK* chunk = chunkFirst; chunk; chunk = chunk->next) {
    sealed = SealChunk(chunk->base, chunk->sizeAllocated) && sealed;
  }
  return sealed;
}

int32_t X86CodeBuffer::LinkChunk(CHUNK* full, uint8_t* newStart) {
  uint8_t* end = full->start + full->usedCode;
  const int32_t displacement = static_cast<int32_t>(newStart - (end + 5));
  uint8_t jump[5] = {0xE9};
  std::memcpy(jump + 1, &displacement, 4);
  std::memcpy(end, jump, 5);
  full->usedCode += 5;
  return displacement;
}

}  // namespace QYSZorvik2JIT
