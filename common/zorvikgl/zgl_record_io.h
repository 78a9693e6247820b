// ZorvikGL::ZGLRecordWriter and ZGLRecordReader: the little-endian fields of
// the objects' stored data (object records, sprites and their companions). A writer collects a group
// of fields and writes them in one piece; a reader takes a group of a known
// size in one piece and hands its fields out, so a short stream fails the
// whole group before anything is taken over.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"

namespace SSystem {
class SFileInterface;
class SString;
}  // namespace SSystem

namespace ZorvikGL {

class ZORVIK_API ZGLRecordWriter {
 public:
  ZGLRecordWriter& U32(uint32_t value);
  ZGLRecordWriter& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
  ZGLRecordWriter& U64(uint64_t value);
  ZGLRecordWriter& F32(float value);
  ZGLRecordWriter& F64(double value);
  ZGLRecordWriter& Bytes(const void* data, unsigned size);
  // A u32 count of UTF-16 units, then the units.
  ZGLRecordWriter& String(const SSystem::SString& text);

  unsigned GetSize() const { return m_nSize; }
  // Writes what was collected and starts again; false on a short write.
  bool WriteTo(SSystem::SFileInterface* file);

 private:
  uint8_t* Extend(unsigned size);
  uint8_t* Data() { return m_bytes.GetLength() != 0 ? m_bytes.GetData() : m_inline; }

  // Groups fit in place; only long ones (curves, vertices) take memory.
  uint8_t m_inline[256];
  SSystem::SArray<uint8_t> m_bytes;
  unsigned m_nSize = 0;
};

class ZORVIK_API ZGLRecordReader {
 public:
  // Reads size bytes; false (and nothing to hand out) when fewer arrive.
  bool Load(SSystem::SFileInterface* file, unsigned size);

  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint64_t U64();
  float F32();
  double F64();
  void Bytes(void* data, unsigned size);

 private:
  const uint8_t* Take(unsigned size);

  uint8_t m_inline[256];
  SSystem::SArray<uint8_t> m_bytes;
  const uint8_t* m_pData = nullptr;
  unsigned m_nSize = 0;
  unsigned m_nOffset = 0;
};

// What a seekable file still holds behind its position; UINT64_MAX for one
// that cannot tell.
ZORVIK_API uint64_t zglBytesLeftInFile(SSystem::SFileInterface* file);

// Reads a u32 count; false on a short read.
ZORVIK_API bool zglReadCount(SSystem::SFileInterface* file, uint32_t& count);

// Reads a string of u32 count and UTF-16 units (0xFFFFFFFF: empty) whose
// count is at most maxUnits and fits what the file still holds; false
// otherwise (out untouched for a count refused, emptied for units short).
ZORVIK_API bool zglReadBoundedString(SSystem::SFileInterface* file, SSystem::SString& out, uint32_t maxUnits);

}  // namespace ZorvikGL
