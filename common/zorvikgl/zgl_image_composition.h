// ZorvikGL::ZGLImageComposition: a layered image as layered documents (PSD)
// hold it: a canvas, a flat list of layers from the top of the stack to the
// bottom, and the tree of group layers that list encodes. It reads and
// writes such documents through PSD::FileReader and PSD::FileWriter and
// merges its normal layers into one image with the software painter.
//
// Tree: a group layer is followed in the flat list by its members and then
// by its end-of-group layer. The end-of-group layer is a child of the
// group's parent (or a top-level layer), next after the group; so every
// layer of the flat list is in exactly one child list or the top-level
// list, in flat order, and the subtree of a layer is the run of flat
// entries that follows it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace SSystem {
class SFileInterface;
}

namespace ZorvikGL {

class ZORVIK_API ZGLImageComposition : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLImageComposition, SSystem::SObject)

 public:
  // Blend-mode keys: four letters read as a big-endian number.
  static constexpr uint32_t blendNormal = 0x6E6F726D;       // "norm"
  static constexpr uint32_t blendPass = 0x70617373;         // "pass"
  static constexpr uint32_t blendDivision = 0x64697620;     // "div "
  static constexpr uint32_t blendSubtraction = 0x66737562;  // "fsub"
  static constexpr uint32_t blendAddition = 0x6C646467;     // "lddg"
  static constexpr uint32_t blendMultiply = 0x6D756C20;     // "mul "

  // One layer; its image (the wrapped object, owned) holds the pixels. Group
  // and end-of-group layers have none.
  class ZORVIK_API Layer : public ZGLImage {
    VKL_DECLARE_RUNTIME_CLASS(Layer, ZGLImage)

   public:
    enum Type : uint32_t { typeNormal = 0, typeBackground = 1, typeGroup = 2, typeEndOfGroup = 3 };

    Layer() = default;
    Layer(const SSystem::SString& name, uint32_t type) : m_strName(name), m_nType(type) {}

    // The children, their children and so on.
    unsigned CountDescendants() const;
    // The index among the children, or -1.
    int IndexOfChild(const Layer* child) const;

    Layer* m_pParent = nullptr;
    SSystem::SString m_strName;
    uint32_t m_nType = typeNormal;
    ZGLPoint m_ptPosition = {0, 0};
    uint32_t m_nBlendMode = blendNormal;
    bool m_bVisible = true;
    uint32_t m_nTransparency = 0;  // 0 opaque ... 256 invisible
    std::vector<Layer*> m_children;  // borrowed from the composition's list
  };

  ZGLImageComposition() = default;
  ~ZGLImageComposition() override;

  // Replaces canvas and layers by the document's (the layers read before a
  // damaged record are kept). 0, or 1 when the document cannot be opened
  // (nothing changed) or a layer record or its pixels cannot be read.
  int ReadPsdFile(SSystem::SFileInterface* file);
  // Writes canvas, layers (bottom first) and the merged image. 0, or 1
  // when the document cannot be started, a write fell short anywhere, or
  // there is no merged image (an empty canvas): the document is not whole.
  int WritePsdFile(SSystem::SFileInterface* file);
  // Paints the normal layers, bottom first, into a new buffer of target of
  // the canvas size. 0, or 1 for an empty canvas or a target that cannot be
  // made or painted.
  int MergeLayers(ZGLImage* target);
  // Takes layer over and puts it under parent after parent's subtree; at
  // the end of the top level when parent is null or not of this
  // composition. Returns layer.
  Layer* InsertLayer(Layer* layer, Layer* parent);
  // The flat index at which a new child number n of layer goes: the entry
  // after the subtree of its first n children; -1 when layer is not in the
  // list.
  int FindInsertIndex(const Layer* layer, unsigned n) const;
  // The inclusive bounds, on the canvas, of the layer's pixels whose value
  // (alpha with an alpha channel, else the sum of the colour bytes, or the
  // byte of 8-bit pixels) is greater than threshold. False when none is.
  static bool MeasureLayer(ZGLRect& bounds, Layer* layer, int threshold);

  static uint32_t TransparencyOfOpacity(uint32_t opacity) { return 256 - opacity - (opacity >> 7); }
  // The opacity a document stores for a transparency: the one that reads
  // back as it (TransparencyOfOpacity is the reader's), so a layer read and
  // written again keeps its byte; 128, which no opacity reads as, gives 127.
  static uint32_t OpacityOfTransparency(uint32_t transparency) {
    return transparency >= 256 ? 0 : transparency > 128 ? 256 - transparency : transparency == 128 ? 127 : 255 - transparency;
  }

  void SetCanvasInfo(int32_t width, int32_t height, uint32_t channels);
  int32_t GetCanvasWidth() const { return m_nWidth; }
  int32_t GetCanvasHeight() const { return m_nHeight; }
  uint32_t GetChannelCount() const { return m_nChannels; }
  uint32_t GetColorMode() const { return m_nColorMode; }
  unsigned GetLayerCount() const { return static_cast<unsigned>(m_layers.size()); }
  Layer* GetLayerAt(unsigned index) const { return index < m_layers.size() ? m_layers[index].get() : nullptr; }
  unsigned GetLayerTreeCount() const { return static_cast<unsigned>(m_topLevel.size()); }
  Layer* GetLayerTreeAt(unsigned index) const { return index < m_topLevel.size() ? m_topLevel[index] : nullptr; }
  // The flat index of layer, or -1.
  int IndexOfLayer(const Layer* layer) const;

 private:
  void DeleteLayers();

  uint32_t m_nColorMode = 3;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  uint32_t m_nChannels = 0;
  std::vector<uint8_t> m_colorModeData;
  std::vector<std::unique_ptr<Layer>> m_layers;  // top of the stack first
  std::vector<Layer*> m_topLevel;
};

}  // namespace ZorvikGL
