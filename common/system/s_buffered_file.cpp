// SSystem::SBufferedFile and SSystem::SSyncBufferedFile.
#include "common/system/s_buffered_file.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/system/s_sharable_mutex.h"
#include "common/system/s_string.h"

namespace SSystem {

// Keeps one small buffer in front of a wrapped file and uses it either for reading ahead or for
// collecting writes, with m_nMode telling which. Flush is the turning point between the two: it
// settles the wrapped file's position and leaves the buffer idle, so reads, writes, seeks and
// truncation call it before they change direction or place. In read mode the bytes from m_nIndex
// to m_nFill are still unread; in write mode the first m_nFill bytes are still unwritten. The
// synchronized class runs the same methods under a lock held for the whole call.
VKL_IMPLEMENT_RUNTIME_CLASS(SBufferedFile, "SSystem::SBufferedFile", SSmartFile)
VKL_IMPLEMENT_RUNTIME_CLASS(SSyncBufferedFile, "SSystem::SSyncBufferedFile", SBufferedFile)

namespace {

// Holds g_mutexGlobal for a scope; before the engine starts there is none
// and the scope runs unlocked.
class SystemLock {
 public:
  // Remembers whether the lock was obtained, so that a scope entered without it does not release
  // it.
  SystemLock() : m_bLocked(LockSystem(WAIT_INFINITE) == WAIT_ACQUIRED) {}
  ~SystemLock() {
    if (m_bLocked) {
      g_mutexGlobal->Release();
    }
  }
  SystemLock(const SystemLock&) = delete;
  SystemLock& operator=(const SystemLock&) = delete;

 private:
  bool m_bLocked;
};

// A synchronized file's own lock when it has one, else the engine-wide lock.
class BufferLock {
 public:
  // Just one of the two locks is taken. The optional stays empty for a file with its own lock, so
  // such a file does not contend for the engine-wide one.
  explicit BufferLock(std::recursive_mutex* own) : m_pOwn(own) {
    if (m_pOwn != nullptr) {
      m_pOwn->lock();
    } else {
      m_system.emplace();
    }
  }
  // The engine-wide lock needs no step here: m_system releases it when the members are destroyed.
  ~BufferLock() {
    if (m_pOwn != nullptr) {
      m_pOwn->unlock();
    }
  }
  BufferLock(const BufferLock&) = delete;
  BufferLock& operator=(const BufferLock&) = delete;

 private:
  std::recursive_mutex* m_pOwn;
  std::optional<SystemLock> m_system;
};

}  // namespace

SBufferedFile::SBufferedFile(SObject* opener, SFileInterface* file, bool owned)
    : SSmartFile(opener, file, owned) {}

// Runs before the base destructor, while the wrapped file is still attached. The result is lost
// here; a caller who needs to know of a failed write calls Flush first.
SBufferedFile::~SBufferedFile() { SBufferedFile::Flush(); }

int SBufferedFile::Flush() {
  int result = 0;
  if (m_nMode == MODE_WRITE && m_nFill != 0) {
    const unsigned written = m_pFile != nullptr ? m_pFile->Write(m_buffer, m_nFill) : 0;
    result = written == m_nFill ? 0 : 1;
  } else if (m_nMode == MODE_READ && m_nIndex < m_nFill && m_pFile != nullptr) {
    // With 256 bytes read ahead and 100 consumed, the wrapped file moves back 156. The cast comes
    // before the minus sign because negating the unsigned difference would give a huge positive
    // offset.
    m_pFile->Seek(-static_cast<int64_t>(m_nFill - m_nIndex), SeekCurrent);
  }
  m_nMode = MODE_IDLE;
  m_nFill = 0;
  m_nIndex = 0;
  return result;
}

// The flush needs the wrapped file, so it comes before the detach.
void SBufferedFile::DetachFile() {
  Flush();
  SSmartFile::DetachFile();
}

// Discards the buffer's content, so callers come here only after everything in it is consumed. On
// failure the mode stays idle.
bool SBufferedFile::Fill() {
  m_nFill = 0;
  m_nIndex = 0;
  m_nMode = MODE_IDLE;
  if (m_pFile == nullptr) {
    return false;
  }
  m_nFill = m_pFile->Read(m_buffer, BUFFER_SIZE);
  if (m_nFill == 0) {
    return false;
  }
  m_nMode = MODE_READ;
  return true;
}

// May combine sources. A read of 600 with 56 bytes left copies those, then asks the wrapped file
// for 544 directly; if that yields 300, the last 244 come through a refilled buffer. A short count
// means that the wrapped file returned nothing more.
unsigned SBufferedFile::Read(void* buffer, unsigned size) {
  if (m_nMode == MODE_WRITE) {
    Flush();
  }
  auto* out = static_cast<unsigned char*>(buffer);
  unsigned done = 0;
  while (done < size) {
    const bool empty = m_nMode != MODE_READ || m_nIndex >= m_nFill;
    // With the buffer empty, what fills a buffer or more goes straight to
    // the caller, as large writes go straight to the file.
    if (empty && size - done >= BUFFER_SIZE && m_pFile != nullptr) {
      m_nMode = MODE_IDLE;
      m_nFill = 0;
      m_nIndex = 0;
      const unsigned got = m_pFile->Read(out + done, size - done);
      if (got == 0) {
        break;
      }
      done += got;
      continue;
    }
    if (empty && !Fill()) {
      break;
    }
    const unsigned take = std::min(size - done, m_nFill - m_nIndex);
    std::memcpy(out + done, m_buffer + m_nIndex, take);
    m_nIndex += take;
    done += take;
    // A drained buffer goes idle, so a following Write starts without a seek back.
    if (m_nIndex >= m_nFill) {
      m_nMode = MODE_IDLE;
      m_nFill = 0;
      m_nIndex = 0;
    }
  }
  return done;
}

// The count returned includes bytes that are only buffered. Writing 300 bytes onto 200 buffered
// ones takes 56, flushes the full 256 and keeps the other 244.
unsigned SBufferedFile::Write(const void* data, unsigned size) {
  if (m_nMode == MODE_READ) {
    Flush();
  }
  const auto* in = static_cast<const unsigned char*>(data);
  unsigned done = 0;
  while (done < size) {
    if (m_nMode == MODE_IDLE) {
      // Bypassing is possible only in idle mode; with older bytes still buffered, a direct write
      // would overtake them.
      if (size - done >= BUFFER_SIZE) {
        return done + (m_pFile != nullptr ? m_pFile->Write(in + done, size - done) : 0);
      }
      m_nMode = MODE_WRITE;
      m_nFill = 0;
    }
    const unsigned take = std::min(size - done, BUFFER_SIZE - m_nFill);
    std::memcpy(m_buffer + m_nFill, in + done, take);
    m_nFill += take;
    done += take;
    if (m_nFill == BUFFER_SIZE) {
      Flush();
    }
  }
  return done;
}

uint64_t SBufferedFile::GetLength() {
  if (m_pFile == nullptr) {
    return 0;
  }
  const uint64_t length = m_pFile->GetLength();
  // Buffered bytes count only where they reach past the end: at position 900 of 1000 with 50
  // buffered the length stays 1000, at position 980 it is 1030.
  return m_nMode == MODE_WRITE ? std::max(length, m_pFile->GetPosition() + m_nFill) : length;
}

uint64_t SBufferedFile::GetPosition() {
  if (m_pFile == nullptr) {
    return 0;
  }
  const uint64_t position = m_pFile->GetPosition();
  if (m_nMode == MODE_WRITE) {
    return position + m_nFill;
  }
  if (m_nMode == MODE_READ) {
    // The wrapped file stands at the end of what was read ahead. At its position 256, with 100 of
    // 256 bytes consumed, the logical position is 100.
    const unsigned ahead = m_nFill - m_nIndex;
    return position >= ahead ? position - ahead : 0;
  }
  return position;
}

uint64_t SBufferedFile::Seek(int64_t offset, int origin) {
  // A seek relative to the current position is computed by the wrapped file, so that file must
  // first stand at the logical position.
  Flush();
  return m_pFile != nullptr ? m_pFile->Seek(offset, origin) : 0;
}

int SBufferedFile::SetEndOfFile() {
  // The file is cut at the wrapped file's position, so pending writes and read-ahead are settled
  // first.
  Flush();
  return m_pFile != nullptr ? m_pFile->SetEndOfFile() : 1;
}

unsigned SBufferedFile::WriteText(const char16_t* text, int length) {
  SArray<unsigned char> bytes;
  SString::EncodeText(bytes, m_nCharset, text, length);
  const unsigned written = Write(bytes.GetData(), bytes.GetLength());
  // In any other mode the buffer holds nothing of this text. The scan goes by bytes, so half of a
  // UTF-16 unit such as 41 0A also matches; that costs only an early flush.
  if (m_nMode == MODE_WRITE) {
    const unsigned char* begin = m_buffer;
    const unsigned char* end = begin + m_nFill;
    if (std::find_if(begin, end, [](unsigned char c) { return c == '\r' || c == '\n'; }) != end) {
      Flush();
    }
  }
  return written;
}

SBufferedFile& SBufferedFile::WriteInteger(int64_t value) {
  SString text;
  text.FromInteger(value);
  WriteText(text, static_cast<int>(text.GetLength()));
  return *this;
}

// UTF-16 text ends a line with the unit 0A 00 (little-endian), which starts
// at an even offset of the line; elsewhere the byte 0A ends it.
bool SBufferedFile::EndsLine(const SArray<unsigned char>& line) const {
  const unsigned length = line.GetLength();
  if (m_nCharset != SString::CHARSET_UTF16) {
    return length > 0 && line[length - 1] == '\n';
  }
  // The even length rules out a match across two units: in 41 0A 00 the last two bytes look like a
  // line feed, but the length is 3.
  return length >= 2 && length % 2 == 0 && line[length - 2] == '\n' && line[length - 1] == 0;
}

const unsigned char* SBufferedFile::FindLineStop(const SArray<unsigned char>& line, const unsigned char* start,
                                                 const unsigned char* end) const {
  if (m_nCharset != SString::CHARSET_UTF16) {
    const unsigned char* feed = std::find(start, end, '\n');
    return feed != end ? feed + 1 : end;
  }
  const unsigned old = line.GetLength();
  for (const unsigned char* at = start; at < end; ++at) {
    const auto offset = static_cast<unsigned>(old + (at - start));
    // A unit may be split between two buffer fills, so the byte before the first new one comes
    // from the gathered line. With 5 bytes gathered, the last being 0A, a leading 00 has offset 5
    // and ends the line there.
    const unsigned char before = at > start ? at[-1] : (old > 0 ? line[old - 1] : 0);
    if (offset % 2 == 1 && *at == 0 && before == '\n') {
      return at + 1;
    }
  }
  return end;
}

// Gathers bytes over as many buffer fills as the line needs. A last line without a line feed is
// returned as it stands, and the next call then returns 0.
unsigned SBufferedFile::ReadLine(SString& out) {
  out.Empty();
  if (m_nMode == MODE_WRITE) {
    Flush();
  }
  SArray<unsigned char> line;
  for (;;) {
    if ((m_nMode != MODE_READ || m_nIndex >= m_nFill) && !Fill()) {
      break;
    }
    const unsigned char* start = m_buffer + m_nIndex;
    const unsigned char* end = m_buffer + m_nFill;
    const unsigned char* stop = FindLineStop(line, start, end);
    // A line without end is handed out in pieces rather than held whole.
    const auto take = static_cast<unsigned>(
        std::min<size_t>(static_cast<size_t>(stop - start), MAX_LINE_BYTES - line.GetLength()));
    const unsigned old = line.GetLength();
    line.SetLength(old + take);
    std::memcpy(line.GetData() + old, start, take);
    m_nIndex += take;
    if (m_nIndex >= m_nFill) {
      // All bytes are consumed here, so this moves nothing in the wrapped file and only sets the
      // buffer idle.
      Flush();
    }
    // MAX_LINE_BYTES is even, so a piece cut at that length does not split a UTF-16 unit.
    if ((take != 0 && EndsLine(line)) || line.GetLength() >= MAX_LINE_BYTES) {
      break;
    }
  }
  // Decoded once, after gathering, so that characters split between buffer fills arrive whole.
  out.DecodeText(m_nCharset, line.GetData(), static_cast<int>(line.GetLength()));
  return line.GetLength();
}

int SSyncBufferedFile::Flush() {
  // The base methods call Flush, Write and WriteText virtually and so come back to these overrides
  // with the lock already held; this is why the file's own lock is recursive.
  BufferLock lock(m_pOwnLock.get());
  return SBufferedFile::Flush();
}

unsigned SSyncBufferedFile::Read(void* buffer, unsigned size) {
  BufferLock lock(m_pOwnLock.get());
  return SBufferedFile::Read(buffer, size);
}

unsigned SSyncBufferedFile::Write(const void* data, unsigned size) {
  BufferLock lock(m_pOwnLock.get());
  return SBufferedFile::Write(data, size);
}

unsigned SSyncBufferedFile::WriteText(const char16_t* text, int length) {
  // Held over encoding, writing and flushing, so texts from two threads do not mix within one
  // call.
  BufferLock lock(m_pOwnLock.get());
  return SBufferedFile::WriteText(text, length);
}

unsigned SSyncBufferedFile::ReadLine(SString& out) {
  BufferLock lock(m_pOwnLock.get());
  return SBufferedFile::ReadLine(out);
}

uint64_t SSyncBufferedFile::GetLength() {
  BufferLock lock(m_pOwnLock.get());
  return SBufferedFile::GetLength();
}

uint64_t SSyncBufferedFile::GetPosition() {
  BufferLock lock(m_pOwnLock.get());
  return SBufferedFile::GetPosition();
}

uint64_t SSyncBufferedFile::Seek(int64_t offset, int origin) {
  // The lock ends with the call. Another thread may move the position between a Seek and the Read
  // after it, so threads that need both as one step must coordinate themselves.
  BufferLock lock(m_pOwnLock.get());
  return SBufferedFile::Seek(offset, origin);
}

int SSyncBufferedFile::SetEndOfFile() {
  BufferLock lock(m_pOwnLock.get());
  return SBufferedFile::SetEndOfFile();
}

}  // namespace SSystem
