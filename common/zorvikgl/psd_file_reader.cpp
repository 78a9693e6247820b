// The layered-document reader. Every field is read in the file's (big-endian)
// byte order; every length the file gives is checked against what is left of
// its section and of the file, and every size against the image caps, before
// anything is allocated.
#include "common/zorvikgl/psd_file_reader.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_charset.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/psd_byte_order.h"
#include "common/zorvikgl/psd_channel_rows.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace PSD {

// Reads 8-bit grey, indexed and RGB layered documents and turns single layers, or the merged
// image, into pixels of an image object. Open walks the sections in file order, keeps the header
// and colour data, and builds one record per layer with the position of its channel data; no
// pixels are read then. GetLayerInfo answers from these records alone, while ReadLayerImage goes
// back to the file at the noted positions. Both image paths choose a pixel layout, prepare and
// lock the image, then write it channel by channel through ChannelRows.
VKL_IMPLEMENT_RUNTIME_CLASS(FileReader, "PSD::FileReader", VKLObject)

struct FileReader::LayerRecord {
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  uint32_t channelCount = 0;
  uint8_t channels[kMaxLayerChannels * kChannelEntryBytes] = {};
  uint32_t blendKey = 0;
  uint32_t opacity = 0;
  uint32_t clipping = 0;
  uint32_t flags = 0;
  uint8_t mask[kLayerMaskBytesKept] = {};
  uint32_t maskLength = 0;  // bytes kept, up to 20
  SSystem::SString name;
  uint32_t kind = layerKindNormal;
  uint32_t sectionBlendKey = 0;
  uint64_t channelStart = 0;  // where its first channel's data begins

  // An entry is a 2-byte id followed by a 4-byte length. The id is signed: 0xFFFE is -2, the user
  // mask.
  int16_t ChannelId(unsigned k) const { return static_cast<int16_t>(LoadBE16(channels + k * kChannelEntryBytes)); }
  uint32_t ChannelLength(unsigned k) const { return LoadBE32(channels + k * kChannelEntryBytes + 2); }
  bool HasMaskRect() const { return maskLength >= 16; }
  // The mask rectangle as left, top, width, height (the layer's without
  // mask data).
  void MaskRect(int64_t rect[4]) const {
    if (!HasMaskRect()) {
      rect[0] = left, rect[1] = top, rect[2] = int64_t{right} - left, rect[3] = int64_t{bottom} - top;
      return;
    }
    // The file stores top, left, bottom, right, which is not the order of rect. Stored values 10,
    // 20, 50, 100 become left 20, top 10, width 80, height 40. The differences are taken in 64
    // bits, because two arbitrary 32-bit edges can lie further apart than an int32_t holds.
    const int32_t t = static_cast<int32_t>(LoadBE32(mask));
    const int32_t l = static_cast<int32_t>(LoadBE32(mask + 4));
    rect[0] = l, rect[1] = t;
    rect[2] = int64_t{static_cast<int32_t>(LoadBE32(mask + 12))} - l;
    rect[3] = int64_t{static_cast<int32_t>(LoadBE32(mask + 8))} - t;
  }
};

namespace {

// The smallest record has 18 bytes of rectangle and channel count and the 16 bytes that end in the
// extra data's length, with no channels and no extra data.
constexpr uint32_t kLayerRecordLeastBytes = 18 + 16;

bool IsSensibleExtent(int64_t width, int64_t height) {
  // Zero is allowed, as layers and masks may be empty; a negative extent means reversed edges.
  // Once a rectangle has passed this test, its width and height can be computed in 32 bits, which
  // GetLayerInfo and ReadLayerImage rely on.
  return width >= 0 && height >= 0 && width <= SSystem::kMaxImageSide && height <= SSystem::kMaxImageSide;
}

bool ReadBE32(SSystem::SFileInterface* file, uint32_t& value) {
  uint8_t bytes[4];
  if (file->Read(bytes, 4) != 4) {
    return false;
  }
  value = LoadBE32(bytes);
  return true;
}

// Reads exactly length bytes from position into out.
bool ReadAt(SSystem::SFileInterface* file, uint64_t position, size_t length, std::vector<uint8_t>& out) {
  if (file->Seek(static_cast<int64_t>(position), SSystem::SFileInterface::SeekBegin) != position) {
    return false;
  }
  // The buffer grows before the read can fail, so callers must have held length to the file or its
  // section beforehand.
  out.resize(length);
  return length == 0 || file->Read(out.data(), static_cast<unsigned>(length)) == length;
}

// The additional information blocks of a layer's extra data, from at on.
void ParseAdditionalInfo(const uint8_t* data, size_t length, size_t at, FileReader::LayerRecord& record) {
  // A block is a 12-byte header (signature, key, length) and its bytes. The loop ends at the first
  // place without the signature or without room for a header.
  while (at + 12 <= length && LoadBE32(data + at) == FourLetters("8BIM")) {
    const uint32_t key = LoadBE32(data + at + 4);
    const size_t blockLength = std::min<size_t>(LoadBE32(data + at + 8), length - at - 12);
    const uint8_t* block = data + at + 12;
    // Moving on before the key is looked at lets every branch, also the one that leaves by
    // continue, go on to the next block. As blockLength is cut to what is left, at never passes
    // length.
    at += 12 + blockLength;
    if (key == FourLetters("luni") && blockLength >= 4) {
      // The stored number of units is held to what the block has room for: a block of 14 bytes
      // gives at most (14 - 4) / 2 = 5 units. This name replaces the Shift-JIS one, which
      // ParseExtraData assigned earlier.
      const size_t count = std::min<size_t>(LoadBE32(block), (blockLength - 4) / 2);
      std::vector<char16_t> units(count);
      for (size_t i = 0; i < count; ++i) {
        units[i] = static_cast<char16_t>(LoadBE16(block + 4 + 2 * i));
      }
      record.name.Assign(units.data(), static_cast<int>(count));
    } else if (key == FourLetters("lnsr") && blockLength >= 4) {
      const uint32_t value = LoadBE32(block);
      // A value other than these two leaves the kind as an earlier block may have set it.
      record.kind = value == FourLetters("bgnd") ? layerKindBackground
                    : value == FourLetters("lset") ? layerKindGroupStart
                                                    : record.kind;
    } else if (key == FourLetters("lsct")) {
      if (blockLength < 12) {
        record.kind = layerKindGroupEnd;
        continue;
      }
      // Type 0 marks a layer that is no group at all.
      const uint32_t type = LoadBE32(block);
      record.kind = type == 3 ? layerKindGroupEnd : type == 0 ? record.kind : layerKindGroupStart;
      if (LoadBE32(block + 4) == FourLetters("8BIM")) {
        record.sectionBlendKey = LoadBE32(block + 8);
      }
    }
  }
}

// A layer's extra data: mask data, blending ranges, the length-prefixed
// name, the additional information. Every read is held to the data.
void ParseExtraData(const std::vector<uint8_t>& extra, FileReader::LayerRecord& record) {
  const uint8_t* data = extra.data();
  const size_t length = extra.size();
  size_t at = 0;
  auto skipBlock = [&](uint8_t* keep, uint32_t keepMost, uint32_t* kept) {
    if (at + 4 > length) {
      // Without room for a length the rest is given up: at the end of the data, the steps that
      // follow find nothing to read. If this happens at the mask data, maskLength stays 0 and
      // MaskRect answers with the layer's rectangle.
      at = length;
      return;
    }
    // A length beyond the data is cut instead of refused, so a damaged block costs only the fields
    // behind it and not the layer.
    const size_t blockLength = std::min<size_t>(LoadBE32(data + at), length - at - 4);
    at += 4;
    if (keep != nullptr) {
      *kept = static_cast<uint32_t>(std::min<size_t>(blockLength, keepMost));
      std::memcpy(keep, data + at, *kept);
    }
    at += blockLength;
  };
  skipBlock(record.mask, kLayerMaskBytesKept, &record.maskLength);
  skipBlock(nullptr, 0, nullptr);
  if (at < length) {
    const size_t count = std::min<size_t>(data[at], length - at - 1);
    // The first call has no output and only gives the number of units; the second one fills the
    // buffer. The extra unit keeps the buffer from being empty when the name is.
    const unsigned units = SSystem::DecodeShiftJIS(data + at + 1, static_cast<int>(count), nullptr, 0);
    std::vector<char16_t> text(units + 1);
    SSystem::DecodeShiftJIS(data + at + 1, static_cast<int>(count), text.data(), units);
    record.name.Assign(text.data(), static_cast<int>(units));
    // The name with its length byte fills a multiple of 4 bytes. A length of 5 gives 1 + 4 + 3 = 8
    // bytes, and a length of 3 gives 1 + 0 + 3 = 4. The additional information starts right behind
    // this padding, so a wrong step here would lose all its blocks.
    at += 1 + std::min<size_t>(data[at] / 4 * 4 + 3, length - at - 1);
  }
  ParseAdditionalInfo(data, length, at, record);
}

// Which byte of a pixel a channel goes to.
unsigned ChannelByte(int16_t id, int32_t pixelBytes) {
  if (pixelBytes == 1) {
    return 0;
  }
  // Red, green and blue (ids 0, 1, 2) go to bytes 2, 1 and 0. Every other id, such as transparency
  // (-1) or the user mask (-2), goes to the alpha byte.
  return id == 0 ? 2 : id == 1 ? 1 : id == 2 ? 0 : 3;
}

}  // namespace

FileReader::FileReader() = default;

FileReader::~FileReader() { Close(); }

void FileReader::Close() {
  // The file is only forgotten, not closed: it belongs to the caller, who must keep it usable for
  // as long as images are read from this object.
  m_pFile = nullptr;
  // With the header zeroed the getters return 0, and ReadMergedImage refuses on a channel count of
  // 0.
  std::memset(m_header, 0, sizeof m_header);
  m_colourData.clear();
  m_layers.clear();
  m_nChannelDataStart = m_nMergedStart = m_nFileLength = 0;
}

uint32_t FileReader::GetChannelCount() const { return LoadBE16(m_header + 12); }
int32_t FileReader::GetHeight() const { return static_cast<int32_t>(LoadBE32(m_header + 14)); }
int32_t FileReader::GetWidth() const { return static_cast<int32_t>(LoadBE32(m_header + 18)); }
uint32_t FileReader::GetDepth() const { return LoadBE16(m_header + 22); }
uint32_t FileReader::GetColorMode() const { return LoadBE16(m_header + 24); }

int FileReader::Open(SSystem::SFileInterface* file, int) {
  Close();
  if (file == nullptr) {
    return 1;
  }
  m_pFile = file;
  m_nFileLength = file->GetLength();
  // There is no seek first: the header is taken from the file's current position, and the
  // positions noted later follow from there.
  if (file->Read(m_header, kHeaderBytes) != kHeaderBytes || std::memcmp(m_header, "8BPS", 4) != 0) {
    return 1;
  }
  const uint32_t mode = GetColorMode();
  // The sides are compared unsigned, so a value with its top bit set is over the cap rather than
  // negative.
  const uint32_t width = LoadBE32(m_header + 18);
  const uint32_t height = LoadBE32(m_header + 14);
  if (LoadBE16(m_header + 4) != 1 || GetChannelCount() == 0 || GetDepth() != 8 ||
      (mode != colorModeGray && mode != colorModeIndexed && mode != colorModeRGB) || width == 0 || height == 0 ||
      width > uint32_t{SSystem::kMaxImageSide} || height > uint32_t{SSystem::kMaxImageSide}) {
    return 1;
  }
  auto left = [this](uint64_t end) {
    const uint64_t position = m_pFile->GetPosition();
    // A position already past the end counts as nothing left; a plain subtraction would wrap to a
    // huge number and let any length pass.
    return position < end ? end - position : 0;
  };
  uint32_t length = 0;
  // The length is held to the file before the resize, so a few bytes of header cannot ask for
  // gigabytes.
  if (!ReadBE32(file, length) || length > left(m_nFileLength)) {
    return 1;
  }
  m_colourData.resize(length);
  if (length != 0 && file->Read(m_colourData.data(), length) != length) {
    return 1;
  }
  if (!ReadBE32(file, length) || length > left(m_nFileLength)) {
    return 1;
  }
  const uint64_t resourcesEnd = file->GetPosition() + length;
  if (file->Seek(static_cast<int64_t>(resourcesEnd), SSystem::SFileInterface::SeekBegin) != resourcesEnd) {
    return 1;
  }
  if (!ReadBE32(file, length) || length > left(m_nFileLength)) {
    return 1;
  }
  // This is set before the returns for an empty section, so a document without layers can still
  // give its merged image.
  m_nMergedStart = file->GetPosition() + length;
  m_nChannelDataStart = file->GetPosition();
  if (length == 0) {
    return 0;
  }
  // A layer information length of 0 means no layers (and no count).
  uint32_t layerInfoLength = 0;
  // The limit here is the end of the enclosing section, not of the file; otherwise layer records
  // could run into the merged image.
  if (!ReadBE32(file, layerInfoLength) || layerInfoLength > left(m_nMergedStart)) {
    return 1;
  }
  m_nChannelDataStart = file->GetPosition();
  if (layerInfoLength == 0) {
    return 0;
  }
  return ReadLayerRecords(file->GetPosition() + layerInfoLength);
}

int FileReader::ReadLayerRecords(uint64_t sectionEnd) {
  SSystem::SFileInterface* file = m_pFile;
  auto left = [file, sectionEnd] {
    const uint64_t position = file->GetPosition();
    return position < sectionEnd ? sectionEnd - position : 0;
  };
  uint8_t bytes[18];
  if (file->Read(bytes, 2) != 2) {
    return 1;
  }
  // The count may be stored negative, and only its magnitude is the number of layers: 0xFFFD is -3
  // and means 3. Widening to 32 bits first makes even -32768 negatable.
  const int32_t stored = static_cast<int16_t>(LoadBE16(bytes));
  const uint32_t count = static_cast<uint32_t>(stored < 0 ? -stored : stored);
  // This bounds the loop before any record is allocated: 1000 layers need at least 34000 bytes in
  // the section.
  if (uint64_t{count} * kLayerRecordLeastBytes > left()) {
    return 1;
  }
  std::vector<uint8_t> extra;
  for (uint32_t i = 0; i < count; ++i) {
    auto record = std::make_unique<LayerRecord>();
    if (file->Read(bytes, 18) != 18) {
      return 1;
    }
    record->top = static_cast<int32_t>(LoadBE32(bytes));
    record->left = static_cast<int32_t>(LoadBE32(bytes + 4));
    record->bottom = static_cast<int32_t>(LoadBE32(bytes + 8));
    record->right = static_cast<int32_t>(LoadBE32(bytes + 12));
    record->channelCount = LoadBE16(bytes + 16);
    // The channel count must be tested before the entries are read, because they go into an array
    // of kMaxLayerChannels entries inside the record.
    if (record->channelCount > kMaxLayerChannels ||
        !IsSensibleExtent(int64_t{record->right} - record->left, int64_t{record->bottom} - record->top)) {
      return 1;
    }
    const unsigned entryBytes = record->channelCount * kChannelEntryBytes;
    uint8_t blend[16];
    if (file->Read(record->channels, entryBytes) != entryBytes || file->Read(blend, 16) != 16) {
      return 1;
    }
    record->blendKey = LoadBE32(blend + 4);
    record->opacity = blend[8];
    record->clipping = blend[9];
    record->flags = blend[10];
    const uint32_t extraLength = LoadBE32(blend + 12);
    // A length beyond the section sizes the buffer to 0 and is refused by the next test, so the
    // allocation never exceeds what the section holds. The buffer is shared by all records to save
    // allocations.
    extra.resize(extraLength <= left() ? extraLength : 0);
    if (extraLength > left() || (extraLength != 0 && file->Read(extra.data(), extraLength) != extraLength)) {
      return 1;
    }
    ParseExtraData(extra, *record);
    // The mask rectangle is known only after the extra data has been parsed. It needs the same
    // test as the layer's, since the mask's rows are later read with these extents.
    int64_t mask[4];
    record->MaskRect(mask);
    if (!IsSensibleExtent(mask[2], mask[3])) {
      return 1;
    }
    m_layers.push_back(std::move(record));
  }
  // The channels' data follows the records and must lie inside the section.
  m_nChannelDataStart = file->GetPosition();
  // Channel data lies back to back, in the order of the layers and of their channel entries. If it
  // starts at 1000 and the first layer has channels of 202 and 102 bytes, the second layer starts
  // at 1304. The sum is kept in 64 bits and checked once at the end, which covers every single
  // channel too.
  uint64_t position = m_nChannelDataStart;
  for (auto& record : m_layers) {
    record->channelStart = position;
    for (unsigned k = 0; k < record->channelCount; ++k) {
      position += record->ChannelLength(k);
    }
  }
  return position <= sectionEnd ? 0 : 1;
}

int FileReader::GetLayerInfo(LayerInfo& info, unsigned index) const {
  if (index >= m_layers.size()) {
    return 1;
  }
  const LayerRecord& record = *m_layers[index];
  info.left = record.left;
  info.top = record.top;
  info.width = record.right - record.left;
  info.height = record.bottom - record.top;
  int64_t mask[4];
  record.MaskRect(mask);
  info.maskLeft = static_cast<int32_t>(mask[0]);
  info.maskTop = static_cast<int32_t>(mask[1]);
  info.maskWidth = static_cast<int32_t>(mask[2]);
  info.maskHeight = static_cast<int32_t>(mask[3]);
  info.channelCount = record.channelCount;
  std::memcpy(info.channels, record.channels, sizeof info.channels);
  info.blendKey = record.blendKey;
  // Opacity 0 to 255 is stretched to 0 to 256 and turned round: 255 gives 256 - (255 + 1) = 0, 128
  // gives 256 - 129 = 127, and 0 gives 256.
  info.transparency = 256 - (record.opacity + record.opacity / 128);
  info.flags = record.flags;
  info.clipping = record.clipping;
  // Both bytes lie behind the 16 bytes of the rectangle, so a short mask block may hold neither,
  // or the default colour without the flags; what is absent reads as 0.
  info.maskFlags = record.maskLength > 17 ? record.mask[17] : 0;
  info.maskDefaultColour = record.maskLength > 16 ? record.mask[16] : 0;
  info.kind = record.kind;
  info.sectionBlendKey = record.sectionBlendKey;
  info.name = record.name;
  return 0;
}

namespace {

// The pixel layout of a layer or of the merged image.
struct PixelLayout {
  uint32_t format;
  uint32_t depth;
  bool greyWithAlpha;  // one grey channel copied into all three colour bytes
  bool opaque;         // no channel writes the fourth byte: it is 0xFF
  unsigned channelsRead;
};

PixelLayout LayerLayout(uint32_t mode, unsigned channels) {
  using namespace ZorvikGL;
  if (mode == colorModeIndexed) {
    return {formatFlagPalette | formatFlagAlpha | formatRGB, 8, false, false, 1};
  }
  // Up to two channels are treated as grey even in an RGB document. A single one stays an 8-bit
  // image. With more, the grey value goes through the red byte of a 32-bit pixel, and
  // ReadLayerImage copies it to the other two colours at the end.
  if (mode == colorModeGray || channels <= 2) {
    return channels == 1 ? PixelLayout{formatGray, 8, false, false, 1}
                         : PixelLayout{formatARGB | formatFlagNoProductOfAlpha, 32, true, false, channels};
  }
  return channels == 3 ? PixelLayout{formatRGB, 32, false, true, 3}
                       : PixelLayout{formatARGB | formatFlagNoProductOfAlpha, 32, false, false, channels};
}

PixelLayout MergedLayout(uint32_t mode, unsigned channels) {
  using namespace ZorvikGL;
  if (mode == colorModeIndexed) {
    return {formatFlagPalette | formatFlagAlpha | formatRGB, 8, false, false, 1};
  }
  if (mode == colorModeGray || channels <= 2) {
    // Merged grey stays at one byte per pixel whatever the number of channels; ReadMergedImage
    // multiplies the further ones into that byte.
    return {formatGray, 8, false, false, channels};
  }
  return channels == 3 ? PixelLayout{formatRGB, 32, false, true, 3} : PixelLayout{formatARGB, 32, false, false, channels};
}

// Creates the image, sets the palette of indexed documents from the colour
// data (256 reds, then greens, then blues) and clears the pixels unless the
// channels cover every byte. The locked pixels, or null.
uint8_t* PrepareImage(ZorvikGL::ZGLImageObject* image, int32_t width, int32_t height, const PixelLayout& layout,
                      const std::vector<uint8_t>& colourData, bool covered, ZorvikGL::ZGLImageInfo& locked) {
  if (image->CreateBuffer(width, height, layout.format, layout.depth) != 0) {
    return nullptr;
  }
  // Colour data shorter than three full tables of 256 leaves the image's palette unset, as the
  // loop would read past its end.
  if ((layout.format & ZorvikGL::formatFlagPalette) != 0 && colourData.size() >= 768) {
    uint32_t palette[256];
    for (unsigned i = 0; i < 256; ++i) {
      palette[i] = 0xFF000000u | uint32_t{colourData[i]} << 16 | uint32_t{colourData[256 + i]} << 8 |
                   colourData[512 + i];
    }
    image->SetPaletteTable(palette, 256);
  }
  uint8_t* pixels = image->LockBuffer(&locked, ZorvikGL::lockReadWrite, nullptr);
  if (pixels == nullptr) {
    return nullptr;
  }
  // Where no channel writes alpha, the pixels start as opaque black, so the fourth byte is already
  // right when the colours are stored.
  const uint32_t fill = layout.opaque ? 0xFF000000u : 0;
  for (int32_t y = 0; !covered && y < locked.height; ++y) {
    uint8_t* row = pixels + int64_t{y} * locked.pitchLine;
    if (locked.pitchPixel == 4) {
      std::fill_n(reinterpret_cast<uint32_t*>(row), locked.width, fill);
    } else {
      std::memset(row, 0, size_t(locked.width) * locked.pitchPixel);
    }
  }
  return pixels;
}

// Writes one channel row into byte `target` of the pixels of a row, from
// column x on, storing or multiplying.
void PutChannelRow(uint8_t* pixels, int32_t pitchPixel, const uint8_t* values, int32_t count, unsigned target,
                   bool multiply) {
  uint8_t* at = pixels + target;
  if (!multiply) {
    for (int32_t i = 0; i < count; ++i, at += pitchPixel) {
      *at = values[i];
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i, at += pitchPixel) {
    *at = static_cast<uint8_t>(*at * (values[i] + 1u) >> 8);
  }
}

}  // namespace

int FileReader::ReadLayerImage(ZorvikGL::ZGLImageObject* image, unsigned index) {
  // The largest index stands for the merged image, so it has to be taken out before the range
  // test, which would refuse it.
  if (index == ~0u) {
    return ReadMergedImage(image);
  }
  if (image == nullptr || index >= m_layers.size() || m_pFile == nullptr) {
    return 1;
  }
  const LayerRecord& record = *m_layers[index];
  const int32_t width = record.right - record.left;
  const int32_t height = record.bottom - record.top;
  if (record.channelCount == 0 || width == 0 || height == 0) {
    return 1;
  }
  const PixelLayout layout = LayerLayout(GetColorMode(), record.channelCount);
  // Every channel must be able to give its rows before the image is made.
  int64_t maskRect[4];
  record.MaskRect(maskRect);
  for (unsigned k = 0; k < layout.channelsRead; ++k) {
    // A mask channel holds rows of its own rectangle, which may be larger or smaller than the
    // layer, so its bytes are measured against that.
    const bool mask = record.ChannelId(k) == -2;
    if (!ChannelRows::CanHold(record.ChannelLength(k), mask ? maskRect[3] : height, mask ? maskRect[2] : width)) {
      return 1;
    }
  }
  // Channels of the layer's whole rectangle that fill every byte of the
  // pixels leave nothing to clear.
  unsigned coveredBytes = 0;
  const int32_t pixelBytes = layout.depth / 8;
  for (unsigned k = 0; k < layout.channelsRead; ++k) {
    // The user mask does not count, as its rectangle may leave parts of the layer untouched.
    if (record.ChannelId(k) != -2) {
      coveredBytes |= 1u << ChannelByte(record.ChannelId(k), pixelBytes);
    }
  }
  // One bit stands for each byte of a pixel. Four channels with ids -1, 0, 1, 2 set bits 3, 2, 1,
  // 0, which makes 15 = (1 << 4) - 1, and clearing is skipped.
  const bool covered = !layout.opaque && coveredBytes == (1u << pixelBytes) - 1;
  ZorvikGL::ZGLImageInfo locked{};
  uint8_t* pixels = PrepareImage(image, width, height, layout, m_colourData, covered, locked);
  if (pixels == nullptr) {
    return 1;
  }
  ZorvikGL::ZGLImageObject::ReleaseLock unlock(image, ZorvikGL::lockReadWrite);
  bool otherSeen = false;
  uint64_t start = record.channelStart;
  std::vector<uint8_t> data;
  for (unsigned k = 0; k < layout.channelsRead; ++k) {
    const int16_t id = record.ChannelId(k);
    const uint32_t length = record.ChannelLength(k);
    if (!ReadAt(m_pFile, start, length, data)) {
      return 1;
    }
    // The next channel starts after the stored length, however many of those bytes the rows really
    // use.
    start += length;
    // The user mask covers its own rectangle, placed at its offset from the
    // layer and clipped to the layer.
    const bool mask = id == -2;
    const int64_t x0 = mask ? maskRect[0] - record.left : 0;
    const int64_t y0 = mask ? maskRect[1] - record.top : 0;
    const int64_t rows = mask ? maskRect[3] : height;
    const int64_t columns = mask ? maskRect[2] : width;
    // from and to are columns of the mask that fall inside the layer. For a layer at left 10,
    // width 100, and a mask at left 0, width 50, x0 is -10, from is 10 and to is 50: 40 values go
    // to layer columns 0 to 39. For other channels this is the whole row.
    const int64_t from = std::max<int64_t>(0, -x0);
    const int64_t to = std::min<int64_t>(columns, width - x0);
    const unsigned target = ChannelByte(id, locked.pitchPixel);
    const bool colour = id == 0 || id == 1 || id == 2;
    // The first channel that is not a colour stores its values in the alpha byte and later ones
    // multiply into it, so transparency and mask combine.
    const bool multiply = !colour && otherSeen;
    otherSeen = otherSeen || !colour;
    ChannelRows channel(data.data(), data.size(), static_cast<uint32_t>(rows), static_cast<uint32_t>(columns));
    if (!channel.Start()) {
      return 1;
    }
    for (int64_t r = 0; r < rows; ++r) {
      const uint8_t* values = channel.Row();
      if (values == nullptr) {
        return 1;
      }
      const int64_t y = y0 + r;
      // Rows above or below the layer are dropped only after Row has been called, because each
      // call moves the channel on to its next row. When from reaches to, the mask lies wholly
      // beside the layer.
      if (y < 0 || y >= height || from >= to) {
        continue;
      }
      PutChannelRow(pixels + y * locked.pitchLine + (x0 + from) * locked.pitchPixel, locked.pitchPixel,
                    values + from, static_cast<int32_t>(to - from), target, multiply);
    }
    // A default colour of 0 hides whatever the mask rectangle does not cover, so alpha is cleared
    // there. With any other default, or none stored, the alpha outside is left as it is.
    if (mask && locked.pitchPixel == 4 && record.maskLength > 16 && record.mask[16] == 0) {
      for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + int64_t{y} * locked.pitchLine;
        for (int32_t x = 0; x < width; ++x) {
          if (y < y0 || y >= y0 + rows || x < x0 || x >= x0 + columns) {
            row[4 * x + 3] = 0;
          }
        }
      }
    }
  }
  if (layout.greyWithAlpha) {
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = pixels + int64_t{y} * locked.pitchLine;
      for (int32_t x = 0; x < width; ++x) {
        row[4 * x] = row[4 * x + 1] = row[4 * x + 2];
      }
    }
  }
  return 0;
}

bool FileReader::CanHoldMergedImage() {
  std::vector<uint8_t> data;
  if (m_pFile == nullptr || !ReadAt(m_pFile, m_nMergedStart, 2, data)) {
    return false;
  }
  const uint32_t compression = LoadBE16(data.data());
  // These are the bytes behind the 2-byte compression word; the comparison keeps the unsigned
  // subtraction from wrapping when the file ends earlier.
  const uint64_t left = m_nFileLength > m_nMergedStart + 2 ? m_nFileLength - m_nMergedStart - 2 : 0;
  return compression <= compressionPackBits &&
         ChannelRows::CanHoldMerged(left, compression, GetChannelCount(), GetHeight(), GetWidth());
}

int FileReader::ReadMergedImage(ZorvikGL::ZGLImageObject* image) {
  std::vector<uint8_t> data;
  // The order of the tests matters: CanHoldMergedImage also refuses a reader without a file, so
  // ReadAt gets a valid one.
  if (image == nullptr || GetChannelCount() == 0 || !CanHoldMergedImage() ||
      !ReadAt(m_pFile, m_nMergedStart, 2, data)) {
    return 1;
  }
  const uint32_t channels = GetChannelCount();
  const int32_t width = GetWidth();
  const int32_t height = GetHeight();
  const PixelLayout layout = MergedLayout(GetColorMode(), channels);
  const uint32_t compression = LoadBE16(data.data());
  const uint64_t left = m_nFileLength > m_nMergedStart + 2 ? m_nFileLength - m_nMergedStart - 2 : 0;
  // All channels share one row-count table ahead of their rows.
  std::vector<uint8_t> counts;
  // The table covers every channel of the header, also those the layout does not read. 4 channels
  // of 100 rows take 800 bytes, and the rows begin 802 bytes after m_nMergedStart.
  const uint64_t tableBytes = compression == compressionPackBits ? uint64_t{2} * channels * uint64_t(height) : 0;
  if (!ReadAt(m_pFile, m_nMergedStart + 2, static_cast<size_t>(tableBytes), counts)) {
    return 1;
  }
  ZorvikGL::ZGLImageInfo locked{};
  uint8_t* pixels = PrepareImage(image, width, height, layout, m_colourData, false, locked);
  if (pixels == nullptr) {
    return 1;
  }
  ZorvikGL::ZGLImageObject::ReleaseLock unlock(image, ZorvikGL::lockReadWrite);
  uint64_t start = m_nMergedStart + 2 + tableBytes;
  for (unsigned k = 0; k < layout.channelsRead; ++k) {
    // Each channel's counts follow those of the one before: with 100 rows, channel 1 starts at
    // byte 200 of the table.
    const uint8_t* channelCounts = compression == 1 ? counts.data() + size_t{2} * k * height : nullptr;
    const uint64_t length = ChannelRows::DataBytes(compression, channelCounts, height, width);
    // The counts come from the file, so their sum is held to the remaining bytes before the buffer
    // is sized by it.
    if (length > left || !ReadAt(m_pFile, start, static_cast<size_t>(length), data)) {
      return 1;
    }
    start += length;
    ChannelRows channel(data.data(), data.size(), channelCounts, static_cast<uint32_t>(height),
                        static_cast<uint32_t>(width));
    // Merged channels carry no ids, so their order decides: 0, 1, 2 go to bytes 2, 1, 0, and the
    // rest to alpha. There channel 3 is stored and later ones multiply; in a one-byte image
    // channel 0 is stored and all others multiply.
    const unsigned target = locked.pitchPixel == 1 ? 0 : k < 3 ? 2 - k : 3;
    const bool multiply = locked.pitchPixel == 1 ? k > 0 : k > 3;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* values = channel.Row();
      if (values == nullptr) {
        return 1;
      }
      PutChannelRow(pixels + int64_t{y} * locked.pitchLine, locked.pitchPixel, values, width, target, multiply);
    }
  }
  return 0;
}

}  // namespace PSD
