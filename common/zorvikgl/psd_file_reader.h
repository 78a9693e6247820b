// PSD::FileReader: reads layered documents (PSD, version 1, 8 bits a
// channel, grey, indexed or RGB) far enough to hand out the header, the
// colour-mode data, one PSD::LayerInfo per layer, each layer's pixels and the
// merged image.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_string.h"
#include "common/system/vkl_object.h"

namespace SSystem {
class SFileInterface;
}  // namespace SSystem

namespace ZorvikGL {
class ZGLImageObject;
}  // namespace ZorvikGL

namespace PSD {

inline constexpr unsigned kHeaderBytes = 26;
inline constexpr unsigned kMaxLayerChannels = 24;
inline constexpr unsigned kChannelEntryBytes = 6;
inline constexpr unsigned kLayerMaskBytesKept = 20;

// Colour modes the reader takes.
inline constexpr uint32_t colorModeGray = 1;
inline constexpr uint32_t colorModeIndexed = 2;
inline constexpr uint32_t colorModeRGB = 3;

// Layer kinds.
inline constexpr uint32_t layerKindNormal = 0;
inline constexpr uint32_t layerKindBackground = 1;
inline constexpr uint32_t layerKindGroupStart = 2;
inline constexpr uint32_t layerKindGroupEnd = 3;

// One layer as a caller sees it, in host order.
struct LayerInfo {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
  // The rectangle of the layer-mask data, else the layer's.
  int32_t maskLeft;
  int32_t maskTop;
  int32_t maskWidth;
  int32_t maskHeight;
  uint32_t channelCount;
  // As stored: big-endian i16 id and u32 data length.
  uint8_t channels[kMaxLayerChannels * kChannelEntryBytes];
  uint32_t blendKey;      // the four letters as a big-endian number ("norm")
  uint32_t transparency;  // 0 opaque ... 256 invisible
  uint32_t flags;         // bit 1: hidden
  uint32_t clipping;
  uint32_t maskFlags;
  uint32_t maskDefaultColour;
  uint32_t kind;  // layerKind...
  uint32_t sectionBlendKey;
  SSystem::SString name;
};

class ZORVIK_API FileReader : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(FileReader, VKLObject)

 public:
  FileReader();
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Drops any previous document and reads the header and the layer records
  // from the file's position (the file is not owned and must stay open while
  // images are read). 0, or 1 at the first short, inconsistent or refused
  // read: another signature or version, a colour mode other than grey,
  // indexed and RGB, a depth other than 8, a size, length or layer
  // rectangle beyond the file or the image caps, more than 24 channels.
  int Open(SSystem::SFileInterface* file, int unused = 0);
  void Close();

  // The header's fields (0 before a successful Open).
  const uint8_t* GetHeader() const { return m_header; }
  uint32_t GetChannelCount() const;
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  uint32_t GetDepth() const;
  uint32_t GetColorMode() const;
  const std::vector<uint8_t>& GetColorModeData() const { return m_colourData; }

  unsigned GetLayerCount() const { return static_cast<unsigned>(m_layers.size()); }
  // 0, or 1 for an index outside the records.
  int GetLayerInfo(LayerInfo& info, unsigned index) const;
  // Creates the image at the layer's size and fills it from the layer's
  // channels; index -1 (all bits set) reads the merged image. 0 or 1 (no
  // channels, an empty rectangle, a short or unknown channel).
  int ReadLayerImage(ZorvikGL::ZGLImageObject* image, unsigned index);
  // The document's merged image. 0 or 1.
  int ReadMergedImage(ZorvikGL::ZGLImageObject* image);
  // Whether the file holds enough bytes behind the layers for a merged image
  // of the document's size (a known compression and the shortest coding of
  // its rows): what bounds the canvas by the file.
  bool CanHoldMergedImage();

  struct LayerRecord;

 private:
  int ReadLayerRecords(uint64_t sectionEnd);

  SSystem::SFileInterface* m_pFile = nullptr;
  uint8_t m_header[kHeaderBytes] = {};
  std::vector<uint8_t> m_colourData;
  std::vector<std::unique_ptr<LayerRecord>> m_layers;
  uint64_t m_nChannelDataStart = 0;
  uint64_t m_nMergedStart = 0;
  uint64_t m_nFileLength = 0;
};

}  // namespace PSD
