// The two byte-stream interfaces and their string and text helpers.
#include "common/system/s_stream.h"

#include <algorithm>
#include <bit>

#include "common/system/s_string.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SInputStream, "SSystem::SInputStream", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(SOutputStream, "SSystem::SOutputStream", VKLObject)

namespace {

// The first piece of a string read; later pieces double what has arrived.
constexpr unsigned kFirstStringPiece = 0x8000;

void UnitsFromLittleEndian(char16_t* units, unsigned count) {
  if constexpr (std::endian::native == std::endian::big) {
    for (unsigned i = 0; i < count; ++i) {
      units[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
    }
  }
}

}  // namespace

int SInputStream::ReadString(SString& out) {
  unsigned char prefix[4];
  if (Read(prefix, 4) != 4) {
    return 1;
  }
  const unsigned count = unsigned{prefix[0]} | unsigned{prefix[1]} << 8 |
                         unsigned{prefix[2]} << 16 | unsigned{prefix[3]} << 24;
  if (count == 0xFFFFFFFF) {
    out.Empty();
    return 0;
  }
  out.SetLength(0);
  if (count > MAX_STRING_UNITS) {
    return 1;
  }
  // The buffer grows only as far as the units that arrived justify, so a
  // stream of a few bytes cannot make the string reserve gigabytes.
  unsigned have = 0;
  while (have < count) {
    const unsigned piece = std::min(count - have, std::max(have, kFirstStringPiece));
    char16_t* buffer = out.GetBuffer(have + piece);
    const unsigned bytes = piece * 2;
    const unsigned got = Read(buffer + have, bytes);
    UnitsFromLittleEndian(buffer + have, got / 2);
    if (got != bytes) {
      out.ReleaseBuffer(0);
      return 1;
    }
    have += piece;
    out.ReleaseBuffer(static_cast<int>(have));
  }
  out.ReleaseBuffer(static_cast<int>(count));
  return 0;
}

unsigned SOutputStream::WriteText(const char16_t* text, int length, int charset) {
  SArray<unsigned char> bytes;
  SString::EncodeText(bytes, charset, text, length);
  return Write(bytes.GetData(), bytes.GetLength());
}

}  // namespace SSystem
