// The layered-document writer. Fields are written big-endian; the section
// lengths and the layer count are written when they are known.
#include "common/zorvikgl/psd_file_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/system/s_charset.h"
#include "common/system/s_file_interface.h"
#include "common/zorvikgl/psd_byte_order.h"
#include "common/zorvikgl/psd_file_reader.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace PSD {

VKL_IMPLEMENT_RUNTIME_CLASS(FileWriter, "PSD::FileWriter", VKLObject)

namespace {

constexpr unsigned kMaxPrefixedNameBytes = 255;

void AppendBE16(std::vector<uint8_t>& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 2);
  StoreBE16(out.data() + at, v);
}

void AppendBE32(std::vector<uint8_t>& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 4);
  StoreBE32(out.data() + at, v);
}

// An additional information block: "8BIM", key, length, data.
void AppendBlock(std::vector<uint8_t>& out, uint32_t key, const std::vector<uint8_t>& data) {
  AppendBE32(out, FourLetters("8BIM"));
  AppendBE32(out, key);
  AppendBE32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// The extra data of a layer record: mask data of the layer's rectangle,
// blending ranges, the name (Shift_JIS, whole characters up to 255 bytes,
// padded with its count byte to a multiple of 4), then "lspf", "luni",
// "tsly" and for groups "lsct".
std::vector<uint8_t> LayerExtraData(const char16_t* name, const int32_t rect[4], uint32_t kind,
                                    uint32_t sectionBlendKey) {
  std::vector<uint8_t> out;
  AppendBE32(out, 20);
  for (int i = 0; i < 4; ++i) {
    AppendBE32(out, static_cast<uint32_t>(rect[i]));
  }
  out.insert(out.end(), 4, 0);
  AppendBE32(out, 40);
  for (int i = 0; i < 10; ++i) {
    AppendBE16(out, 0);
    AppendBE16(out, 0xFFFF);
  }
  const std::u16string_view text = name != nullptr ? std::u16string_view(name) : std::u16string_view();
  char prefixed[kMaxPrefixedNameBytes];
  const unsigned bytes = SSystem::EncodeShiftJIS(text.data(), static_cast<int>(text.size()), prefixed,
                                                 kMaxPrefixedNameBytes);
  const size_t nameStart = out.size();
  out.push_back(static_cast<uint8_t>(bytes));
  out.insert(out.end(), prefixed, prefixed + bytes);
  out.resize(nameStart + (out.size() - nameStart + 3) / 4 * 4, 0);

  std::vector<uint8_t> data;
  AppendBE32(data, 0);
  AppendBlock(out, FourLetters("lspf"), data);
  data.clear();
  AppendBE32(data, static_cast<uint32_t>(text.size()));
  for (char16_t unit : text) {
    AppendBE16(data, unit);
  }
  AppendBlock(out, FourLetters("luni"), data);
  AppendBlock(out, FourLetters("tsly"), {static_cast<uint8_t>(kind != layerKindGroupEnd ? 1 : 0), 0, 0, 0});
  if (kind == layerKindGroupStart || kind == layerKindGroupEnd) {
    data.clear();
    AppendBE32(data, kind == layerKindGroupEnd ? 3 : 1);
    AppendBE32(data, FourLetters("8BIM"));
    AppendBE32(data, sectionBlendKey);
    AppendBlock(out, FourLetters("lsct"), data);
  }
  return out;
}

// The channels of a layer without pixels: alpha, red, green, blue.
constexpr uint32_t kEmptyLayerChannels = 4;
constexpr int16_t kEmptyLayerChannelIds[kEmptyLayerChannels] = {-1, 0, 1, 2};

// Channel ids in record order, matching pixel bytes 0 to 3: blue, green,
// red, alpha; for images whose bytes are red, green, blue, alpha the order
// is 0, 1, 2, -1.
const int16_t* ChannelIds(uint32_t format) {
  static const int16_t kBlueFirst[4] = {2, 1, 0, -1};
  static const int16_t kRedFirst[4] = {0, 1, 2, -1};
  return (format & 0xFF) == ZorvikGL::formatBGR ? kRedFirst : kBlueFirst;
}

// One row of channel `byte` of straight pixels: premultiplied colour is
// divided by its alpha (rounded, at most 255).
void ChannelRow(const uint8_t* pixels, int32_t pitchPixel, int32_t width, unsigned byte, bool premultiplied,
                uint8_t* out) {
  if (!premultiplied || byte == 3) {
    for (int32_t x = 0; x < width; ++x) {
      out[x] = pixels[int64_t{x} * pitchPixel + byte];
    }
    return;
  }
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* p = pixels + int64_t{x} * pitchPixel;
    const uint32_t alpha = p[3];
    out[x] = alpha == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (p[byte] * 255u + alpha / 2) / alpha));
  }
}

}  // namespace

FileWriter::FileWriter() = default;

FileWriter::~FileWriter() = default;

void FileWriter::Put(const void* data, size_t size) {
  if (size != 0 && (m_bFailed || m_pFile->Write(data, static_cast<unsigned>(size)) != size)) {
    m_bFailed = true;
  }
}

void FileWriter::MoveTo(uint64_t position) {
  if (m_pFile->Seek(static_cast<int64_t>(position), SSystem::SFileInterface::SeekBegin) != position) {
    m_bFailed = true;
  }
}

int FileWriter::Create(const HeaderInfo& header, SSystem::SFileInterface* file) {
  m_pFile = nullptr;
  m_bFailed = false;
  m_layers.clear();
  if (file == nullptr || !file->IsSeekable()) {
    return 1;
  }
  std::memcpy(m_header, "8BPS", 4);
  StoreBE16(m_header + 4, 1);
  std::memset(m_header + 6, 0, 6);
  StoreBE16(m_header + 12, header.channels);
  StoreBE32(m_header + 14, header.height);
  StoreBE32(m_header + 18, header.width);
  StoreBE16(m_header + 22, header.depth);
  StoreBE16(m_header + 24, header.colorMode);
  std::vector<uint8_t> start(m_header, m_header + sizeof m_header);
  AppendBE32(start, header.colorDataLength);
  if (header.colorData != nullptr) {
    start.insert(start.end(), header.colorData, header.colorData + header.colorDataLength);
  } else {
    start.resize(start.size() + header.colorDataLength, 0);
  }
  AppendBE32(start, 0);
  m_pFile = file;
  Put(start);
  m_nSectionStart = file->GetPosition();
  Put(std::vector<uint8_t>(4 + 4 + 2, 0));
  if (m_bFailed) {
    m_pFile = nullptr;
    return 1;
  }
  return 0;
}

int FileWriter::AddLayer(const char16_t* name, ZorvikGL::ZGLImageObject* image, int32_t left, int32_t top,
                         uint32_t blendKey, uint32_t opacity, bool hidden, int, uint32_t kind,
                         uint32_t sectionBlendKey) {
  ZorvikGL::ZGLImageInfo info{};
  if (image == nullptr || image->GetImageInfo(&info) != 0) {
    info = ZorvikGL::ZGLImageInfo{};
  }
  const uint32_t imageChannels =
      image == nullptr ? 0 : std::min<uint32_t>(info.depth / 8, (info.format & ZorvikGL::formatFlagAlpha) ? 4 : 3);
  // A layer without pixels (a group marker) still lists the four channels
  // of an RGB layer with alpha, each no more than its compression word:
  // readers of the format refuse layer records without channels.
  const uint32_t channels = imageChannels != 0 ? imageChannels : kEmptyLayerChannels;
  m_layers.push_back({imageChannels != 0 ? image : nullptr, info.width, info.height, channels});
  const int32_t rect[4] = {top, left, top + info.height, left + info.width};
  const std::vector<uint8_t> extra = LayerExtraData(name, rect, kind, sectionBlendKey);

  std::vector<uint8_t> record;
  for (int32_t v : rect) {
    AppendBE32(record, static_cast<uint32_t>(v));
  }
  AppendBE16(record, channels);
  const int16_t* ids = imageChannels != 0 ? ChannelIds(info.format) : kEmptyLayerChannelIds;
  const uint64_t channelBytes = uint64_t(info.width) * uint64_t(info.height) + 2;
  for (uint32_t k = 0; k < channels; ++k) {
    AppendBE16(record, static_cast<uint16_t>(ids[k]));
    AppendBE32(record, static_cast<uint32_t>(channelBytes));
  }
  AppendBE32(record, FourLetters("8BIM"));
  AppendBE32(record, blendKey);
  record.insert(record.end(), {static_cast<uint8_t>(std::min<uint32_t>(opacity, 255)), 0,
                               static_cast<uint8_t>(hidden ? 2 : 0), 0});
  AppendBE32(record, static_cast<uint32_t>(extra.size()));
  record.insert(record.end(), extra.begin(), extra.end());
  if (m_pFile == nullptr) {
    return 0;
  }
  Put(record);
  return Result();
}

int FileWriter::WriteLayerImages(int) {
  if (m_pFile == nullptr) {
    return 1;
  }
  std::vector<uint8_t> row;
  for (const LayerEntry& layer : m_layers) {
    row.assign(size_t(layer.width), 0);
    ZorvikGL::ZGLImageInfo info{};
    const uint8_t* pixels =
        layer.image != nullptr ? layer.image->LockBuffer(&info, ZorvikGL::lockRead, nullptr) : nullptr;
    ZorvikGL::ZGLImageObject::ReleaseLock unlock(pixels != nullptr ? layer.image : nullptr, ZorvikGL::lockRead);
    // The record announced width x height bytes a channel: an image that
    // cannot be read, or whose size changed since, still gives them.
    const bool readable = pixels != nullptr && info.width == layer.width && info.height == layer.height &&
                          uint32_t(info.pitchPixel) >= layer.channels;
    const bool premultiplied = readable && layer.channels == 4 && (info.format & ZorvikGL::formatFlagAlpha) != 0 &&
                               (info.format & ZorvikGL::formatFlagNoProductOfAlpha) == 0;
    for (uint32_t k = 0; k < layer.channels && !m_bFailed; ++k) {
      const uint8_t compression[2] = {0, 0};
      Put(compression, 2);
      for (int32_t y = 0; y < layer.height && !m_bFailed; ++y) {
        if (readable) {
          ChannelRow(pixels + int64_t{y} * info.pitchLine, info.pitchPixel, layer.width, k, premultiplied,
                     row.data());
        }
        Put(row);
      }
    }
  }
  // The section's channel data ends on an even length.
  if ((m_pFile->GetPosition() - m_nSectionStart) % 2 != 0) {
    Put("", 1);
  }
  const uint64_t end = m_pFile->GetPosition();
  uint8_t patch[6];
  StoreBE32(patch, static_cast<uint32_t>(end - m_nSectionStart - 8));
  StoreBE16(patch + 4, static_cast<uint32_t>(m_layers.size()));
  MoveTo(m_nSectionStart + 4);
  Put(patch, sizeof patch);
  MoveTo(end);

  std::vector<uint8_t> tail;
  AppendBE32(tail, 14);
  tail.insert(tail.end(), 12, 0);
  tail.insert(tail.end(), {128, 0});
  AppendBlock(tail, FourLetters("Patt"), {});
  Put(tail);
  return Result();
}

int FileWriter::WriteMergedImage(ZorvikGL::ZGLImageObject* image) {
  if (m_pFile == nullptr || image == nullptr) {
    return 1;
  }
  const uint64_t position = m_pFile->GetPosition();
  ZorvikGL::ZGLImageInfo info{};
  const uint8_t* pixels = image->LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  if (pixels == nullptr) {
    return 1;
  }
  ZorvikGL::ZGLImageObject::ReleaseLock unlock(image, ZorvikGL::lockRead);
  const uint32_t channels = LoadBE16(m_header + 12);
  if (uint32_t(info.width) != LoadBE32(m_header + 18) || uint32_t(info.height) != LoadBE32(m_header + 14) ||
      uint32_t(info.pitchPixel) < channels || channels > 4) {
    return 1;
  }
  const uint8_t compression[2] = {0, 0};
  Put(compression, 2);
  // Pixels of one or two bytes (grey, grey with alpha) give their bytes in
  // order; wider ones red, green, blue, alpha.
  const bool redFirst = (info.format & 0xFF) == ZorvikGL::formatBGR;
  std::vector<uint8_t> row(size_t(info.width));
  for (uint32_t k = 0; k < channels && !m_bFailed; ++k) {
    const unsigned byte = info.pitchPixel < 3 ? k : k == 3 ? 3 : redFirst ? k : 2 - k;
    for (int32_t y = 0; y < info.height && !m_bFailed; ++y) {
      ChannelRow(pixels + int64_t{y} * info.pitchLine, info.pitchPixel, info.width, byte, false, row.data());
      Put(row);
    }
  }
  const uint64_t end = m_pFile->GetPosition();
  uint8_t length[4];
  StoreBE32(length, static_cast<uint32_t>(position - m_nSectionStart - 4));
  MoveTo(m_nSectionStart);
  Put(length, 4);
  MoveTo(end);
  return Result();
}

}  // namespace PSD
