// Files that cannot seek, for the paths that readers and writers take on
// pipes and sockets: one over memory, one over a real pipe.
#pragma once

#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/system/s_file_interface.h"

namespace ZorvikTest {

// What every file that cannot seek answers.
class UnseekableFile : public SSystem::SFileInterface {
 public:
  SSystem::SFileInterface* Duplicate() override { return nullptr; }
  bool IsSeekable() override { return false; }
  uint64_t GetLength() override { return 0; }
  uint64_t Seek(int64_t, int) override { return 0; }
  uint64_t GetPosition() override { return 0; }
  int SetEndOfFile() override { return 1; }
};

// Reads bytes from the front, appends writes (up to nRoom bytes in all).
class MemoryPipeFile : public UnseekableFile {
 public:
  std::vector<uint8_t> bytes;
  size_t nReadAt = 0;
  size_t nRoom = SIZE_MAX;

  unsigned Read(void* buffer, unsigned size) override {
    const size_t n = std::min<size_t>(size, bytes.size() - nReadAt);
    std::memcpy(buffer, bytes.data() + nReadAt, n);
    nReadAt += n;
    return static_cast<unsigned>(n);
  }
  unsigned Write(const void* data, unsigned size) override {
    const size_t n = std::min<size_t>(size, nRoom - std::min(nRoom, bytes.size()));
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
    return static_cast<unsigned>(n);
  }
};

// One end of a real pipe (owned): reads or writes through the descriptor.
class PipeEndFile : public UnseekableFile {
 public:
  explicit PipeEndFile(int fd) : m_fd(fd) {}
  ~PipeEndFile() override { Close(); }
  void Close() {
    if (m_fd >= 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  unsigned Read(void* buffer, unsigned size) override {
    unsigned total = 0;
    while (total < size) {
      const ssize_t n = ::read(m_fd, static_cast<uint8_t*>(buffer) + total, size - total);
      if (n <= 0) {
        break;
      }
      total += static_cast<unsigned>(n);
    }
    return total;
  }
  unsigned Write(const void* data, unsigned size) override {
    const ssize_t n = ::write(m_fd, data, size);
    return n > 0 ? static_cast<unsigned>(n) : 0;
  }

 private:
  int m_fd;
};

}  // namespace ZorvikTest
