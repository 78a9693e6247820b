// SSystem::SBufferedFile: a 256-byte buffer between its user and another
// file, with line reading and text writing; SSystem::SSyncBufferedFile, the
// same under a lock, so threads may share one file.
#pragma once

#include <memory>
#include <mutex>

#include "common/system/s_smart_file.h"

namespace SSystem {

class SString;

// Small writes collect in the buffer and writes of BUFFER_SIZE bytes or more
// bypass it once it is empty; text written with WriteText reaches the wrapped
// file at every line end, so console output is line-buffered. Small reads
// fill the buffer BUFFER_SIZE bytes at a time; what remains of a read of
// BUFFER_SIZE bytes or more once the buffer is empty goes straight to the
// caller. Every byte value is plain data: 0x1A ends nothing. Positions and lengths account for buffered bytes.
class ZORVIK_API SBufferedFile : public SSmartFile {
  VKL_DECLARE_RUNTIME_CLASS(SBufferedFile, SSmartFile)

 public:
  static constexpr unsigned BUFFER_SIZE = 256;
  // ReadLine hands longer lines out in pieces of this many bytes.
  static constexpr unsigned MAX_LINE_BYTES = 0x4000000;
  enum { MODE_IDLE = 0, MODE_READ = 1, MODE_WRITE = 2 };

  SBufferedFile() = default;
  SBufferedFile(SObject* opener, SFileInterface* file, bool owned);
  ~SBufferedFile() override;

  // Writes buffered bytes to the wrapped file, or moves the wrapped file
  // back over bytes read ahead, so that its position is the logical one;
  // the buffer is then empty. 1 when the wrapped file took fewer bytes than
  // were buffered (they are dropped: a file that refuses them would never
  // take them).
  virtual int Flush();
  // Flush, then as SSmartFile.
  void DetachFile() override;

  // Encodes text (length -1: up to its first 0) in the file's charset and
  // writes it; flushes when the buffer then holds a CR or LF. Returns the
  // bytes taken.
  virtual unsigned WriteText(const char16_t* text, int length = -1);
  // WriteText of the decimal form of value.
  SBufferedFile& WriteInteger(int64_t value);
  // Reads up to and including the next LF (CR and LF stay in the text) and
  // decodes it in the file's charset. Returns the bytes taken, 0 at the end.
  virtual unsigned ReadLine(SString& out);

  int GetCharset() const { return m_nCharset; }
  void SetCharset(int charset) { m_nCharset = charset; }
  int GetMode() const { return m_nMode; }

  unsigned Read(void* buffer, unsigned size) override;
  unsigned Write(const void* data, unsigned size) override;
  uint64_t GetLength() override;
  uint64_t GetPosition() override;
  uint64_t Seek(int64_t offset, int origin) override;
  int SetEndOfFile() override;

 private:
  // Refills the empty buffer from the wrapped file; false at its end.
  bool Fill();
  // Whether the bytes gathered by ReadLine end in the charset's line feed,
  // and where in [start, end) the bytes of the line being gathered stop
  // (end when the line goes on).
  bool EndsLine(const SArray<unsigned char>& line) const;
  const unsigned char* FindLineStop(const SArray<unsigned char>& line, const unsigned char* start,
                                    const unsigned char* end) const;

  int m_nMode = MODE_IDLE;
  unsigned m_nFill = 0;
  unsigned m_nIndex = 0;
  unsigned char m_buffer[BUFFER_SIZE] = {};
  int m_nCharset = 1;
};

// Every call that touches the buffer runs under a lock, so threads may share
// one file: g_mutexGlobal (none before the engine starts) by default, or a
// lock of the file's own, which keeps a read blocked in the wrapped file (a
// pipe, a URL) from holding up every other thread of the engine.
// WriteInteger is its WriteText under the lock.
class ZORVIK_API SSyncBufferedFile : public SBufferedFile {
  VKL_DECLARE_RUNTIME_CLASS(SSyncBufferedFile, SBufferedFile)

 public:
  SSyncBufferedFile() = default;
  SSyncBufferedFile(SObject* opener, SFileInterface* file, bool owned, bool ownLock = false)
      : SBufferedFile(opener, file, owned), m_pOwnLock(ownLock ? std::make_unique<std::recursive_mutex>() : nullptr) {}

  int Flush() override;
  unsigned Read(void* buffer, unsigned size) override;
  unsigned Write(const void* data, unsigned size) override;
  unsigned WriteText(const char16_t* text, int length = -1) override;
  unsigned ReadLine(SString& out) override;
  uint64_t GetLength() override;
  uint64_t GetPosition() override;
  uint64_t Seek(int64_t offset, int origin) override;
  int SetEndOfFile() override;

 private:
  std::unique_ptr<std::recursive_mutex> m_pOwnLock;
};

}  // namespace SSystem
