// PSD::FileWriter: writes a layered document (PSD, version 1, raw channel
// data) from engine images, in the layout PSD::FileReader reads.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/vkl_object.h"

namespace SSystem {
class SFileInterface;
}  // namespace SSystem

namespace ZorvikGL {
class ZGLImageObject;
}  // namespace ZorvikGL

namespace PSD {

// The caller's description of the document.
struct HeaderInfo {
  uint32_t colorMode;
  uint32_t width;
  uint32_t height;
  uint32_t channels;
  uint32_t depth;
  uint32_t colorDataLength;
  const uint8_t* colorData;
};

// Call in this order: Create, AddLayer for every layer in file order (bottom
// first; a group's end marker before its members, its start marker after
// them), WriteLayerImages, WriteMergedImage. The layers' images must stay
// alive until WriteLayerImages. A write that falls short anywhere is kept:
// every later step then reports failure too, so the last step's 0 means the
// whole document was written.
class ZORVIK_API FileWriter : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(FileWriter, VKLObject)

 public:
  FileWriter();
  ~FileWriter() override;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Writes the header, the colour-mode data, empty image resources and the
  // start of the layer section into file (not owned; it must be able to
  // seek). 0, or 1 for a file that cannot seek or a short write.
  int Create(const HeaderInfo& header, SSystem::SFileInterface* file);
  // Writes the layer's record at once: the image's bytes as 1 to 4 channels
  // (four channels of no pixels without an image) at (left, top), opacity
  // 0-255 (more counts as 255), kind 0 (layer), 2 (group start) or 3 (group
  // end). 0, or 1 once a write has fallen short.
  int AddLayer(const char16_t* name, ZorvikGL::ZGLImageObject* image, int32_t left, int32_t top, uint32_t blendKey,
               uint32_t opacity, bool hidden, int unused, uint32_t kind, uint32_t sectionBlendKey);
  // The layers' channels in the order added (straight colour: premultiplied
  // images are divided by their alpha; an image that cannot be locked gives
  // zero channels of the length its record announced), then the global
  // mask information and an empty pattern block. 0, or 1 without a file or
  // once a write has fallen short.
  int WriteLayerImages(int unused = 0);
  // The merged image: its size must be the document's and its pixels must
  // hold the document's channels (at most 4), else 1 with nothing written.
  // 0, or 1 once a write has fallen short.
  int WriteMergedImage(ZorvikGL::ZGLImageObject* image);

 private:
  struct LayerEntry {
    ZorvikGL::ZGLImageObject* image;
    int32_t width;
    int32_t height;
    uint32_t channels;
  };

  // Writes all of data (size bytes) or marks the document failed.
  void Put(const void* data, size_t size);
  void Put(const std::vector<uint8_t>& bytes) { Put(bytes.data(), bytes.size()); }
  // Seeks to position or marks the document failed.
  void MoveTo(uint64_t position);
  int Result() const { return m_bFailed ? 1 : 0; }

  SSystem::SFileInterface* m_pFile = nullptr;
  bool m_bFailed = false;
  uint8_t m_header[26] = {};
  uint64_t m_nSectionStart = 0;
  std::vector<LayerEntry> m_layers;
};

}  // namespace PSD
