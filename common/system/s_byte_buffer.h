// SSystem::SByteBuffer: a byte array that is also a file of fixed size.
#pragma once

#include "common/system/s_array.h"
#include "common/system/s_file_interface.h"

namespace SSystem {

// The array's length is the file's length; the user sizes it with SetLength
// (new bytes are zero). Reads and writes stay inside it: the file never grows.
class ZORVIK_API SByteBuffer : public SFileInterface, public SArray<unsigned char> {
  VKL_DECLARE_RUNTIME_CLASS(SByteBuffer, SFileInterface)

 public:
  SByteBuffer() = default;
  // Copies the bytes and the position.
  SByteBuffer(const SByteBuffer& other);
  SByteBuffer& operator=(const SByteBuffer&) = delete;

  using SFileInterface::operator new;
  using SFileInterface::operator delete;

  // Fills the array from byte 0 with length bytes of file (one Read), or with
  // all of it when length < 0: its GetLength when that is known, else all
  // the file's stream gives. The array keeps exactly the bytes that arrived,
  // and that count is returned; the position stays. A file longer than
  // MAX_READ_LENGTH is refused (0, array empty).
  int ReadFromFile(SFileInterface* file, int length = -1);
  static constexpr unsigned MAX_READ_LENGTH = 0x7FFFFFFF;

  unsigned Read(void* buffer, unsigned size) override;
  unsigned Write(const void* data, unsigned size) override;
  // A copy of the bytes, at the same position.
  SFileInterface* Duplicate() override;
  bool IsSeekable() override;
  uint64_t GetLength() override;
  // Clamped to 0 .. length.
  uint64_t Seek(int64_t offset, int origin) override;
  uint64_t GetPosition() override;
  // The array is cut at the position.
  int SetEndOfFile() override;

 private:
  unsigned Available(unsigned size) const;

  unsigned m_nPosition = 0;
};

}  // namespace SSystem
