// The client datagram check.
#include "app/zgl_streaming_datagram.h"

#include <cstring>

#include "common/system/s_array.h"
#include "common/system/zcl_crc32.h"

namespace ZorvikGL {

uint32_t ReadLittleEndian32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

namespace {

bool StartsWith(const char* text, size_t length, const char* prefix) {
  const size_t prefixLength = std::strlen(prefix);
  return length >= prefixLength && std::memcmp(text, prefix, prefixLength) == 0;
}

bool IsXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether the text, after a byte-order mark, a declaration and white space,
// opens with the element "commands".
bool OpensWithCommands(const char* text, size_t length) {
  size_t at = StartsWith(text, length, "\xEF\xBB\xBF") ? 3 : 0;
  if (StartsWith(text + at, length - at, "<?xml")) {
    const char* end = static_cast<const char*>(memmem(text + at, length - at, "?>", 2));
    if (end == nullptr) {
      return false;
    }
    at = static_cast<size_t>(end - text) + 2;
  }
  while (at < length && IsXMLSpace(text[at])) {
    ++at;
  }
  static const char kOpen[] = "<commands";
  constexpr size_t kOpenLength = sizeof(kOpen) - 1;
  if (!StartsWith(text + at, length - at, kOpen)) {
    return false;
  }
  at += kOpenLength;
  return at < length && (IsXMLSpace(text[at]) || text[at] == '>' || text[at] == '/');
}

// Whether the text declares anything ("<!" that opens neither a comment nor
// a CDATA section).
bool HoldsDeclaration(const char* text, size_t length) {
  for (size_t at = 0; at + 1 < length; ++at) {
    if (text[at] != '<' || text[at + 1] != '!') {
      continue;
    }
    const char* rest = text + at + 2;
    const size_t restLength = length - at - 2;
    if (!StartsWith(rest, restLength, "--") && !StartsWith(rest, restLength, "[CDATA[")) {
      return true;
    }
  }
  return false;
}

}  // namespace

void BuildServerDatagram(uint32_t kind, uint64_t sequence, const void* payload, unsigned length,
                         SSystem::SArray<unsigned char>& datagram) {
  BuildServerDatagram(kind, sequence, payload, length, nullptr, 0, datagram);
}

void BuildServerDatagram(uint32_t kind, uint64_t sequence, const void* head, unsigned headLength, const void* body,
                         unsigned bodyLength, SSystem::SArray<unsigned char>& datagram) {
  const unsigned length = headLength + bodyLength;
  datagram.SetLength(kServerDatagramHeaderBytes + length);
  unsigned char* bytes = datagram.GetData();
  if (headLength != 0) {
    std::memcpy(bytes + kServerDatagramHeaderBytes, head, headLength);
  }
  if (bodyLength != 0) {
    std::memcpy(bytes + kServerDatagramHeaderBytes + headLength, body, bodyLength);
  }
  ZorvikCL::CRC32Context crc;
  crc.UpdateCRC32(bytes + kServerDatagramHeaderBytes, length);
  const uint32_t words[4] = {kind, length, crc.GetCRC32(), 0};
  for (unsigned i = 0; i < 16; ++i) {
    bytes[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
  }
  for (unsigned i = 0; i < 8; ++i) {
    bytes[kServerSequenceOffset + i] = static_cast<unsigned char>(sequence >> (8 * i));
  }
}

uint32_t ServerDatagramKind(const SSystem::SArray<unsigned char>& datagram) {
  return datagram.GetLength() < 4 ? 0 : ReadLittleEndian32(datagram.GetData());
}

const char* CheckClientDatagram(const void* datagram, size_t size, size_t& textLength) {
  textLength = 0;
  if (datagram == nullptr || size < kClientDatagramHeaderBytes || size > kMaxDatagramBytes) {
    return nullptr;
  }
  const auto* bytes = static_cast<const unsigned char*>(datagram);
  const size_t length = size - kClientDatagramHeaderBytes;
  if (ReadLittleEndian32(bytes) != length) {
    return nullptr;
  }
  const auto* text = reinterpret_cast<const char*>(bytes + kClientDatagramHeaderBytes);
  ZorvikCL::CRC32Context crc;
  crc.UpdateCRC32(text, static_cast<unsigned>(length));
  if (crc.GetCRC32() != ReadLittleEndian32(bytes + 4) || !OpensWithCommands(text, length) ||
      HoldsDeclaration(text, length)) {
    return nullptr;
  }
  textLength = length;
  return text;
}

}  // namespace ZorvikGL
