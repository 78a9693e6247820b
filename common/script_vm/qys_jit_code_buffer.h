// QYSZorvik2JIT::CodeBuffer and X86CodeBuffer: translated code written byte
// by byte into a chain of chunks of the process's code arena, with aligned
// data taken from each chunk's far end.
//
// Invariant: code grows up from a chunk's start, data down from its usable
// end, and after every write the free space between them is above the margin
// (otherwise the next chunk has been started and, for x86, joined to the full
// one by a jump), so no single write shorter than the margin minus the 5-byte
// jump ever straddles two chunks. Chunks are writable and not executable
// until Finish seals them read-and-execute.
//
// When the arena or the system has no chunk to give, the buffer fails: later
// writes land in a scratch chunk of plain memory that is never run, and
// IsFailed tells the compile to leave the module to the interpreter.
#pragma once

#include <cstdint>

#include "common/system/vkl_object.h"

namespace QYSZorvik2JIT {

class CodeArena;

class ZORVIK_API CodeBuffer : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(CodeBuffer, VKLObject)

 public:
  struct CHUNK {
    CHUNK* next;
    uint8_t* base;           // where the chunk's memory begins
    uint8_t* start;          // base rounded up to 16: code begins here
    uint32_t sizeAllocated;  // the asked size rounded up to pages
    uint32_t sizeUsable;     // sizeAllocated minus the bytes skipped to align start
    uint32_t usedCode;
    uint32_t usedData;
  };

  // Chunks of sizeChunk bytes from the arena (the process arena when null).
  CodeBuffer(uint32_t sizeChunk, uint32_t sizeMargin, CodeArena* arena = nullptr);
  ~CodeBuffer() override;
  CodeBuffer(const CodeBuffer&) = delete;
  CodeBuffer& operator=(const CodeBuffer&) = delete;

  // size is rounded up to pages and written back; null on failure.
  virtual uint8_t* AllocateExecutable(uint32_t& size);
  virtual void FreeExecutable(uint8_t* address, uint32_t size);
  // Turns a chunk read-and-execute; false when the system refuses.
  virtual bool SealChunk(uint8_t* address, uint32_t size);
  virtual CHUNK* NewChunk();
  virtual void FreeChunks(CHUNK* first);
  // Joins a full chunk to the start of the next; returns what it wrote's
  // displacement.
  virtual int32_t LinkChunk(CHUNK* full, uint8_t* newStart) = 0;
  virtual void AddChunk();
  virtual uint8_t* GetCurrentAddress();
  // Takes the code written from at to the current address back out, when
  // at lies in the last chunk's code (no chunk started since); false, with
  // nothing changed, otherwise.
  virtual bool TakeBack(const uint8_t* at);
  virtual void Write(const void* bytes, uint32_t count);
  // count bytes from the last chunk's end, at an address that is a multiple
  // of alignment (a power of two up to 16). A request that does not fit
  // above the margin of the last chunk starts the next; one that no chunk
  // could hold fails the buffer and gives null.
  virtual uint8_t* AllocateData(uint32_t count, uint32_t alignment);
  // Seals every chunk; false when one could not be sealed.
  virtual bool Finish();

  bool IsFailed() const { return m_bFailed; }
  const CHUNK* FirstChunk() const { return chunkFirst; }
  const CHUNK* LastChunk() const { return chunkLast; }
  CodeArena& Arena() const { return *m_pArena; }
  // The chunk's free bytes between code and data.
  static uint32_t FreeSpace(const CHUNK& chunk) {
    return chunk.sizeUsable - chunk.usedData - chunk.usedCode;
  }

 protected:
  CHUNK* chunkFirst = nullptr;
  CHUNK* chunkLast = nullptr;
  uint32_t sizeChunk;
  uint32_t sizeMargin;

 private:
  // The chunk writes go to; while failed, the scratch chunk with at least
  // needed bytes above the margin.
  CHUNK* LastOrFirstChunk(uint64_t needed = 0);
  // Starts the next chunk when the last one is no longer above the margin.
  void KeepMargin();
  // Switches to the scratch chunk for good.
  void Fail();
  // Scratch space while failed: reused from its start whenever it fills.
  CHUNK* ScratchChunk(uint64_t needed);

  CodeArena* m_pArena;
  CHUNK* m_pScratch = nullptr;
  bool m_bFailed = false;
};

class ZORVIK_API X86CodeBuffer : public CodeBuffer {
  VKL_DECLARE_RUNTIME_CLASS(X86CodeBuffer, CodeBuffer)

 public:
  using CodeBuffer::CodeBuffer;
  // jmp rel32 at the full chunk's end; 5 more bytes of its code.
  int32_t LinkChunk(CHUNK* full, uint8_t* newStart) override;
};

}  // namespace QYSZorvik2JIT
