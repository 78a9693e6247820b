// The requests between the privileged write client and zorvik-privwrite,
// the helper that writes files beneath one root folder on its behalf.
//
// Each message is a frame: its payload's length (32 bits, little-endian)
// and the payload. A request's payload begins with its operation byte; a
// reply's with a signed 32-bit status (0 success), then the fields of its
// operation (zero when it failed), so that each reply has one size.
// Numbers are little-endian; a path is its byte length (32 bits) and its
// UTF-8 bytes.
//
//   HELLO   client id (32)          -> identification value (32)
//   OPEN    path                    -> handle (32)   create, write, make folders
//   WRITE   handle, bytes...        -> bytes written (32)
//   SEEK    handle, origin (8), offset (64) -> position (64)
//   LENGTH  handle                  -> length (64)
//   CUT     handle                  -> (end of file at the position)
//   CLOSE   handle                  ->
//   REMOVE  path                    ->
//   RENAME  path, new path          -> (replaces the new path at once)
//   END                             -> (then the helper exits)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZPlatform {

enum PrivilegeWriteOperation : uint8_t {
  PRIVWRITE_HELLO = 1,
  PRIVWRITE_OPEN,
  PRIVWRITE_WRITE,
  PRIVWRITE_SEEK,
  PRIVWRITE_LENGTH,
  PRIVWRITE_CUT,
  PRIVWRITE_CLOSE,
  PRIVWRITE_REMOVE,
  PRIVWRITE_RENAME,
  PRIVWRITE_END,
};

// The handshake's answer, shared by client and helper ("ZKPW").
constexpr uint32_t kPrivilegeWriteIdentification = 0x57504B5A;
// The largest payload either side accepts; writes go in pieces of at most
// kPrivilegeWriteMaxData bytes.
constexpr uint32_t kPrivilegeWriteMaxData = 1u << 20;
constexpr uint32_t kPrivilegeWriteMaxPayload = kPrivilegeWriteMaxData + 64;

// The size of the reply to operation.
constexpr size_t PrivilegeWriteReplySize(uint8_t operation) {
  return operation == PRIVWRITE_SEEK || operation == PRIVWRITE_LENGTH ? 12
         : operation == PRIVWRITE_HELLO || operation == PRIVWRITE_OPEN || operation == PRIVWRITE_WRITE ? 8
                                                                                                        : 4;
}

inline void PutPrivilegeWrite32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

inline void PutPrivilegeWrite64(std::string& out, uint64_t value) {
  PutPrivilegeWrite32(out, static_cast<uint32_t>(value));
  PutPrivilegeWrite32(out, static_cast<uint32_t>(value >> 32));
}

inline void PutPrivilegeWritePath(std::string& out, const std::string& path) {
  PutPrivilegeWrite32(out, static_cast<uint32_t>(path.size()));
  out += path;
}

// Reads fields from a payload; any read past its end leaves it failed.
class PrivilegeWriteReader {
 public:
  PrivilegeWriteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Get8() { return Has(1) ? m_data[m_at++] : 0; }
  uint32_t Get32() {
    if (!Has(4)) {
      return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value |= static_cast<uint32_t>(m_data[m_at++]) << (8 * i);
    }
    return value;
  }
  uint64_t Get64() {
    const uint64_t low = Get32();
    return low | (static_cast<uint64_t>(Get32()) << 32);
  }
  std::string GetPath() {
    const uint32_t length = Get32();
    if (!Has(length)) {
      return {};
    }
    std::string path(reinterpret_cast<const char*>(m_data + m_at), length);
    m_at += length;
    return path;
  }
  // The bytes left.
  const uint8_t* Rest(size_t& size) {
    size = m_ok ? m_size - m_at : 0;
    return m_data + m_at;
  }
  bool IsOK() const { return m_ok; }
  bool IsAtEnd() const { return m_ok && m_at == m_size; }

 private:
  bool Has(size_t count) {
    m_ok = m_ok && count <= m_size - m_at;
    return m_ok;
  }
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
  bool m_ok = true;
};

}  // namespace ZPlatform
