// The TGA decoder. The header is read field by field; every size it gives is
// checked against the image caps and against what the file still holds
// before anything is allocated.
#include "common/zorvikgl/zgl_tga_image_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_tga_format.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLTGAImageDecoder, "ZorvikGL::ZGLTGAImageDecoder", ZGLImageDecoderInterface)

namespace {

constexpr uint32_t kTGAMostPacketPixels = 128;

struct TGAHeader {
  uint32_t idLength;
  uint32_t colourMapType;
  uint32_t imageType;
  uint32_t mapFirst;
  uint32_t mapLength;
  uint32_t mapEntryBits;
  int32_t width;
  int32_t height;
  uint32_t pixelBits;
  uint32_t descriptor;

  bool ColourMapped() const { return (imageType & 1) != 0; }
  // A colour-mapped image's map is read whatever the map type says; a
  // true-colour image's is passed over when the map type announces one.
  bool HasMap() const { return ColourMapped() || colourMapType == 1; }
  uint64_t MapBytes() const { return HasMap() ? uint64_t{mapLength} * MapEntryBytes() : 0; }
  bool RunLength() const { return (imageType & 8) != 0; }
  uint32_t PixelBytes() const { return pixelBits / 8; }
  uint32_t MapEntryBytes() const { return (mapEntryBits + 7) / 8; }
  bool TopFirst() const { return (descriptor & kTGATopFirst) != 0; }
  bool RightToLeft() const { return (descriptor & 0x10) != 0; }
  // 16-bit pixels carry alpha in their top bit only when the descriptor
  // announces attribute bits; most writers leave that bit 0 on opaque images.
  bool AlphaBit() const { return pixelBits == 16 && (descriptor & 0x0F) != 0; }
};

// Reads and checks the header: false for anything this decoder refuses.
bool ReadTGAHeader(SSystem::SFileInterface* file, TGAHeader& header) {
  uint8_t bytes[kTGAHeaderBytes];
  if (file->Read(bytes, kTGAHeaderBytes) != kTGAHeaderBytes) {
    return false;
  }
  header.idLength = bytes[0];
  header.colourMapType = bytes[1];
  header.imageType = bytes[2];
  header.mapFirst = OXMIR::LoadLittleEndian16(bytes + 3);
  header.mapLength = OXMIR::LoadLittleEndian16(bytes + 5);
  header.mapEntryBits = bytes[7];
  header.width = OXMIR::LoadLittleEndian16(bytes + 12);
  header.height = OXMIR::LoadLittleEndian16(bytes + 14);
  header.pixelBits = bytes[16];
  header.descriptor = bytes[17];
  const uint32_t type = header.imageType;
  const bool knownType = type == 1 || type == 2 || type == 9 || type == 10;
  // Colour-mapped pixels are 8-bit indices into the image's 256-entry
  // palette; true-colour pixels have 2 to 4 bytes.
  const bool knownDepth = header.ColourMapped() ? header.pixelBits == 8
                                                : header.pixelBits == 16 || header.pixelBits == 24 ||
                                                      header.pixelBits == 32;
  // A colour-mapped image may come without a map (its indices are kept);
  // the entries of a map that is read must be of a known size.
  const bool mapEntries = !header.HasMap() || header.mapLength == 0 || header.mapEntryBits == 15 ||
                          header.mapEntryBits == 16 || header.mapEntryBits == 24 || header.mapEntryBits == 32;
  // An image of width or height 0 is an empty image.
  const bool sensibleSize = header.width <= SSystem::kMaxImageSide && header.height <= SSystem::kMaxImageSide;
  return knownType && knownDepth && header.colourMapType <= 1 && mapEntries && sensibleSize;
}

// 5 bits to 8: the top bits repeated below.
inline uint32_t ExpandTGA5(uint32_t v) { return v << 3 | v >> 2; }

// A 16-bit A1R5G5B5 value as a 32-bit working pixel.
inline uint32_t ExpandTGA16(uint32_t v, bool alphaBit) {
  const uint32_t alpha = !alphaBit || (v & 0x8000) != 0 ? 0xFF000000u : 0;
  return alpha | ExpandTGA5(v >> 10 & 31) << 16 | ExpandTGA5(v >> 5 & 31) << 8 | ExpandTGA5(v & 31);
}

// The colour map as 256 palette entries (entries before the map's first
// index and after its end 0); false when the file ends inside it.
bool ReadTGAPalette(SSystem::SFileInterface* file, const TGAHeader& header, std::vector<uint32_t>& palette) {
  const uint32_t entryBytes = header.MapEntryBytes();
  std::vector<uint8_t> bytes(size_t{header.mapLength} * entryBytes);
  if (file->Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size()) {
    return false;
  }
  palette.assign(256, 0);
  for (uint32_t i = 0; i < header.mapLength && header.mapFirst + i < 256; ++i) {
    const uint8_t* entry = bytes.data() + size_t{i} * entryBytes;
    uint32_t value = 0;
    if (entryBytes == 2) {
      value = ExpandTGA16(OXMIR::LoadLittleEndian16(entry), false) & 0xFFFFFF;
    } else {
      for (uint32_t b = 0; b < entryBytes; ++b) {
        value |= uint32_t{entry[b]} << (8 * b);
      }
    }
    palette[header.mapFirst + i] = value;
  }
  return true;
}

// Expands run-length packets pixel by pixel into rows; a packet may go on
// from one row into the next.
class TGARunLengthReader {
 public:
  TGARunLengthReader(const uint8_t* packets, size_t length, uint32_t pixelBytes)
      : m_pIn(packets), m_pEnd(packets + length), m_nPixelBytes(pixelBytes) {}

  // Fills count pixels of out; the pixels the packets no longer give are 0.
  void FillRow(uint8_t* out, uint32_t count) {
    const uint32_t n = m_nPixelBytes;
    uint32_t done = 0;
    while (done < count) {
      if (m_nPending == 0 && !StartPacket()) {
        std::memset(out + size_t{done} * n, 0, size_t{count - done} * n);
        return;
      }
      uint32_t take = std::min(m_nPending, count - done);
      uint8_t* at = out + size_t{done} * n;
      if (m_bRepeat) {
        for (uint32_t i = 0; i < take; ++i, at += n) {
          std::memcpy(at, m_value, n);
        }
      } else {
        const size_t available = static_cast<size_t>(m_pEnd - m_pIn) / n;
        if (available < take) {
          // The input ends inside this packet: what it holds of it is the
          // last that comes.
          take = static_cast<uint32_t>(available);
          m_nPending = take;
          m_pEnd = m_pIn + size_t{take} * n;
        }
        std::memcpy(at, m_pIn, size_t{take} * n);
        m_pIn += size_t{take} * n;
      }
      m_nPending -= take;
      done += take;
    }
  }

 private:
  bool StartPacket() {
    if (m_pIn >= m_pEnd) {
      return false;
    }
    const uint8_t h = *m_pIn++;
    m_nPending = (h & 0x7Fu) + 1;
    m_bRepeat = (h & 0x80) != 0;
    if (!m_bRepeat) {
      return true;
    }
    if (static_cast<size_t>(m_pEnd - m_pIn) < m_nPixelBytes) {
      m_pIn = m_pEnd;
      m_nPending = 0;
      return false;
    }
    std::memcpy(m_value, m_pIn, m_nPixelBytes);
    m_pIn += m_nPixelBytes;
    return true;
  }

  const uint8_t* m_pIn;
  const uint8_t* m_pEnd;
  uint32_t m_nPixelBytes;
  uint32_t m_nPending = 0;
  bool m_bRepeat = false;
  uint8_t m_value[4] = {};
};

// Where the rows of the file go: the target row of file row r, columns
// mirrored for right-to-left files and 16-bit pixels expanded.
class TGARowWriter {
 public:
  TGARowWriter(const TGAHeader& header, uint8_t* pixels, int32_t pitchLine)
      : m_header(header), m_pPixels(pixels), m_nPitchLine(pitchLine) {}

  // Writes a row of file pixels (header.PixelBytes() each) as file row r.
  void Write(int32_t r, const uint8_t* row) {
    uint8_t* target = Target(r);
    const int32_t w = m_header.width;
    const uint32_t n = m_header.PixelBytes();
    if (m_header.pixelBits == 16) {
      const bool alphaBit = m_header.AlphaBit();
      for (int32_t x = 0; x < w; ++x) {
        const int32_t to = m_header.RightToLeft() ? w - 1 - x : x;
        OXMIR::StoreLittleEndian32(target + 4 * to, ExpandTGA16(OXMIR::LoadLittleEndian16(row + 2 * x), alphaBit));
      }
      return;
    }
    if (target != row) {
      std::memcpy(target, row, size_t{n} * w);
    }
    if (m_header.RightToLeft()) {
      for (int32_t x = 0, y = w - 1; x < y; ++x, --y) {
        uint8_t swap[4];
        std::memcpy(swap, target + x * n, n);
        std::memcpy(target + x * n, target + y * n, n);
        std::memcpy(target + y * n, swap, n);
      }
    }
  }

  // The target row of file row r, so that a raw row can be read in place
  // when its pixels need no expansion.
  uint8_t* Target(int32_t r) const {
    const int32_t y = m_header.TopFirst() ? r : m_header.height - 1 - r;
    return m_pPixels + int64_t{y} * m_nPitchLine;
  }
  bool InPlace() const { return m_header.pixelBits != 16; }

 private:
  const TGAHeader& m_header;
  uint8_t* m_pPixels;
  int32_t m_nPitchLine;
};

// Raw rows straight from the file (the file was checked to hold them all).
bool ReadTGARawRows(SSystem::SFileInterface* file, const TGAHeader& header, TGARowWriter& writer) {
  const unsigned rowBytes = header.PixelBytes() * static_cast<unsigned>(header.width);
  std::vector<uint8_t> row(writer.InPlace() ? 0 : rowBytes);
  for (int32_t r = 0; r < header.height; ++r) {
    uint8_t* into = writer.InPlace() ? writer.Target(r) : row.data();
    if (file->Read(into, rowBytes) != rowBytes) {
      return false;
    }
    writer.Write(r, into);
  }
  return true;
}

void ExpandTGARunLengthRows(const std::vector<uint8_t>& packets, const TGAHeader& header, TGARowWriter& writer) {
  TGARunLengthReader reader(packets.data(), packets.size(), header.PixelBytes());
  std::vector<uint8_t> row(writer.InPlace() ? 0 : size_t{header.PixelBytes()} * header.width);
  for (int32_t r = 0; r < header.height; ++r) {
    uint8_t* into = writer.InPlace() ? writer.Target(r) : row.data();
    reader.FillRow(into, static_cast<uint32_t>(header.width));
    writer.Write(r, into);
  }
}

}  // namespace

bool ZGLTGAImageDecoder::IsLoadableFileExtension(const char16_t* extension) {
  return zglIsSameCodecName(extension, u"tga");
}

bool ZGLTGAImageDecoder::IsLoadableMIMEType(const char16_t* mimeType) {
  return zglIsSameCodecName(mimeType, u"image/tga");
}

int ZGLTGAImageDecoder::DecodeImage(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames) {
  TGAHeader header;
  if (!ReadTGAHeader(file, header)) {
    return 1;
  }
  const uint64_t length = file->GetLength();
  const uint64_t mapBytes = header.MapBytes();
  uint64_t position = file->GetPosition();
  if (position > length || length - position < header.idLength + mapBytes) {
    return 1;
  }
  file->Seek(static_cast<int64_t>(position + header.idLength), SSystem::SFileInterface::SeekBegin);
  std::vector<uint32_t> palette;
  if (header.ColourMapped() && header.mapLength != 0) {
    if (!ReadTGAPalette(file, header, palette)) {
      return 1;
    }
  } else if (mapBytes != 0) {
    file->Seek(static_cast<int64_t>(mapBytes), SSystem::SFileInterface::SeekCurrent);
  }
  position = file->GetPosition();
  const uint64_t left = position <= length ? length - position : 0;

  // The pixels must fit the image caps, and the pixel data must be able to
  // give every pixel: raw data in full, run-length data at least as packets
  // of the longest runs.
  const uint64_t pixels = uint64_t(header.width) * uint64_t(header.height);
  const uint32_t n = header.PixelBytes();
  const uint32_t depth = header.pixelBits == 16 ? 32 : header.pixelBits;
  if (pixels * (depth / 8) >= uint64_t{SSystem::kMaxImageBlockBytes}) {
    return 1;
  }
  std::vector<uint8_t> packets;
  if (header.RunLength()) {
    const uint64_t fewestPackets = (pixels + kTGAMostPacketPixels - 1) / kTGAMostPacketPixels;
    if (left < fewestPackets * (1 + n)) {
      return 1;
    }
    // No more than the longest coding of every pixel is read: a packet
    // header and the value for each pixel.
    const uint64_t take = std::min<uint64_t>(left, pixels * (1 + n));
    packets.resize(static_cast<size_t>(take));
    if (file->Read(packets.data(), static_cast<unsigned>(take)) != take) {
      return 1;
    }
  } else if (left < pixels * n) {
    return 1;
  }

  ZGLImageInfo info{};
  info.format = header.ColourMapped() ? formatRGB | formatFlagPalette
                : depth == 32 && (header.pixelBits == 32 || header.AlphaBit())
                    // Files hold straight alpha: colours are not multiplied by it.
                    ? formatARGB | formatFlagNoProductOfAlpha
                    : formatRGB;
  info.depth = depth;
  info.width = header.width;
  info.height = header.height;
  info.pitchPixel = static_cast<int32_t>(depth / 8);
  info.pitchLine = header.width * info.pitchPixel;
  if (const int created = image->CreateBuffer(&info, 0, 1, 0); created != 0) {
    return created;
  }
  if (!palette.empty()) {
    image->SetPaletteTable(palette.data(), 256);
  }
  if (pixels == 0) {
    return 0;
  }
  ZGLImageInfo locked{};
  uint8_t* target = image->LockBuffer(&locked, lockReadWrite, nullptr);
  if (target == nullptr) {
    return 1;
  }
  ZGLImageObject::ReleaseLock unlock(image, lockReadWrite);
  TGARowWriter writer(header, target, locked.pitchLine);
  if (header.RunLength()) {
    ExpandTGARunLengthRows(packets, header, writer);
    return 0;
  }
  return ReadTGARawRows(file, header, writer) ? 0 : 1;
}

}  // namespace ZorvikGL
