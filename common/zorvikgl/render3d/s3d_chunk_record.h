// Little-endian record bytes of the engine's chunk files (models, poses,
// pose libraries): an appending writer, a bounded reader over one record's
// bytes, and the shared operations on the current chunk.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_chunk_file.h"
#include "common/system/s_string.h"

namespace ZorvikGL {

class S3DRecordWriter {
 public:
  void Put32(uint32_t value) { PutBytes(&value, 4); }
  void PutI32(int32_t value) { PutBytes(&value, 4); }
  void Put64(uint64_t value) { PutBytes(&value, 8); }
  void PutF32(float value) { PutBytes(&value, 4); }
  void PutF64(double value) { PutBytes(&value, 8); }
  void PutZero(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
  void PutBytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
  }
  // Overwrites four bytes at offset (inside what was put).
  void Patch32(size_t offset, uint32_t value) { std::memcpy(m_bytes.data() + offset, &value, 4); }
  size_t GetSize() const { return m_bytes.size(); }
  const uint8_t* GetData() const { return m_bytes.data(); }

 private:
  std::vector<uint8_t> m_bytes;
};

// Reads past the end give zeros and leave the reader short (IsShort).
class S3DRecordReader {
 public:
  S3DRecordReader(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
  explicit S3DRecordReader(const std::vector<uint8_t>& bytes) : S3DRecordReader(bytes.data(), bytes.size()) {}
  explicit S3DRecordReader(std::vector<uint8_t>&&) = delete;  // the bytes must outlive the reader

  uint32_t Get32() { return Get<uint32_t>(); }
  int32_t GetI32() { return Get<int32_t>(); }
  uint64_t Get64() { return Get<uint64_t>(); }
  float GetF32() { return Get<float>(); }
  double GetF64() { return Get<double>(); }
  void Skip(size_t count) { m_nPosition = count <= Remaining() ? m_nPosition + count : m_nSize; }
  size_t Remaining() const { return m_nSize - m_nPosition; }
  size_t GetPosition() const { return m_nPosition; }
  const uint8_t* Here() const { return m_pData + m_nPosition; }
  bool IsShort() const { return m_fShort; }

 private:
  template <class T>
  T Get() {
    T value{};
    if (Remaining() < sizeof(T)) {
      m_nPosition = m_nSize;
      m_fShort = true;
      return value;
    }
    std::memcpy(&value, m_pData + m_nPosition, sizeof(T));
    m_nPosition += sizeof(T);
    return value;
  }

  const uint8_t* m_pData;
  size_t m_nSize;
  size_t m_nPosition = 0;
  bool m_fShort = false;
};

// The length of the current chunk's content (cut to what the file holds).
inline uint64_t ChunkContentLength(const SSystem::SChunkFile& file) {
  const SSystem::SChunkFile::CHUNK_RECORD* chunk = file.GetCurrentChunk();
  return chunk != nullptr ? chunk->length : 0;
}

// Bytes of the current chunk after the position.
inline uint64_t ChunkRemaining(SSystem::SChunkFile& file) {
  const uint64_t length = ChunkContentLength(file);
  const uint64_t position = file.GetPosition();
  return position < length ? length - position : 0;
}

// String index of a string table, or null past its end.
inline const char16_t* ChunkStringAt(const SSystem::SObjectArray<SSystem::SString>& strings, uint64_t index) {
  const SSystem::SString* text = index < strings.GetLength() ? strings[unsigned(index)] : nullptr;
  return text != nullptr ? text->GetString() : nullptr;
}

// Reads up to size bytes of the current chunk into data; the count read.
inline size_t ReadChunkBytes(SSystem::SChunkFile& file, void* data, uint64_t size) {
  return size == 0 ? 0 : file.Read(data, static_cast<unsigned>(size));
}

// Reads count elements of T from the rest of the current chunk when it
// holds them all and count is at most maxCount; false (out empty) otherwise.
template <class T>
bool ReadChunkArray(SSystem::SChunkFile& file, uint64_t count, SSystem::SArray<T>& out, uint64_t maxCount) {
  out.SetLength(0);
  if (count > maxCount || count > UINT32_MAX || count * sizeof(T) > ChunkRemaining(file)) {
    return false;
  }
  out.SetLength(unsigned(count));
  return ReadChunkBytes(file, out.GetData(), count * sizeof(T)) == count * sizeof(T);
}

// Enters every sub-record of the current record in turn and calls visit
// inside it, until one answers nonzero: that answer ends the walk (the
// sub-record left) and is returned; 0 after the last.
template <class Visit>
int ForEachChildChunk(SSystem::SChunkFile& file, Visit visit) {
  while (file.DescendChunk(nullptr) == 0) {
    const int result = visit();
    file.AscendChunk();
    if (result != 0) {
      return result;
    }
  }
  return 0;
}

// Enters a new chunk id, writes the bytes, leaves it. 0, or 1 when the
// chunk cannot be opened or the bytes are not all taken.
inline int WriteChunk(SSystem::SChunkFile& file, const char* id, const void* data, size_t size) {
  if (file.DescendChunk(id) != 0) {
    return 1;
  }
  const bool written = size == 0 || file.Write(data, static_cast<unsigned>(size)) == size;
  return file.AscendChunk() == 0 && written ? 0 : 1;
}

inline int WriteChunk(SSystem::SChunkFile& file, const char* id, const S3DRecordWriter& record) {
  return WriteChunk(file, id, record.GetData(), record.GetSize());
}

// Enters a new chunk id, runs write inside it and leaves: write's result,
// or 1 when the chunk cannot be opened or closed.
template <class Write>
int WriteInChunk(SSystem::SChunkFile& file, const char* id, Write write) {
  if (file.DescendChunk(id) != 0) {
    return 1;
  }
  const int result = write();
  return file.AscendChunk() | result;
}

}  // namespace ZorvikGL
