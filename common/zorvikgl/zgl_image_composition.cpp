// ZorvikGL::ZGLImageComposition: reading, writing, merging and the layer
// tree.
#include "common/zorvikgl/zgl_image_composition.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/system/s_file_interface.h"
#include "common/zorvikgl/psd_file_reader.h"
#include "common/zorvikgl/psd_file_writer.h"
#include "common/zorvikgl/zgl_paint_buffer.h"

namespace ZorvikGL {

// Reads a layered document into a flat list and a tree of layers, writes it back, merges it and
// measures layers. The flat list owns the layers and runs from the top of the stack, while the
// top-level and child lists only borrow pointers into it. Documents and painting go from the
// bottom up, so reading, writing and merging all run against the order of their source. Every
// insertion has to update the flat list and the tree together, because insert positions are
// computed from both. Writing needs a canvas that can be merged, as the merged image is the last
// part of the document.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLImageComposition, "ZorvikGL::ZGLImageComposition", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLImageComposition::Layer, "ZorvikGL::ZGLImageComposition::Layer", ZGLImage)

unsigned ZGLImageComposition::Layer::CountDescendants() const {
  // Direct children plus what each of them holds: three children, one of which has two of its own,
  // give 5.
  unsigned count = static_cast<unsigned>(m_children.size());
  for (const Layer* child : m_children) {
    count += child->CountDescendants();
  }
  return count;
}

int ZGLImageComposition::Layer::IndexOfChild(const Layer* child) const {
  auto found = std::find(m_children.begin(), m_children.end(), child);
  return found != m_children.end() ? static_cast<int>(found - m_children.begin()) : -1;
}

ZGLImageComposition::~ZGLImageComposition() { DeleteLayers(); }

void ZGLImageComposition::DeleteLayers() {
  // The borrowed pointers go first, so the top-level list never points at destroyed layers.
  m_topLevel.clear();
  m_layers.clear();
}

// Sets the mode to RGB along with the size; layers and stored colour mode data stay as they are.
void ZGLImageComposition::SetCanvasInfo(int32_t width, int32_t height, uint32_t channels) {
  m_nColorMode = PSD::colorModeRGB;
  m_nWidth = width;
  m_nHeight = height;
  m_nChannels = channels;
}

int ZGLImageComposition::IndexOfLayer(const Layer* layer) const {
  // Compares addresses only, without looking into layer, so a layer of another composition simply
  // gives -1. InsertLayer relies on this to recognise a foreign parent.
  for (size_t i = 0; i < m_layers.size(); ++i) {
    if (m_layers[i].get() == layer) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

namespace {

// Pixels are decoded only for layers that have some: group markers and
// empty layers carry none.
bool HasPixels(const PSD::LayerInfo& info) {
  return info.kind != PSD::layerKindGroupStart && info.kind != PSD::layerKindGroupEnd && info.width > 0 &&
         info.height > 0 && info.channelCount > 0;
}

}  // namespace

int ZGLImageComposition::ReadPsdFile(SSystem::SFileInterface* file) {
  PSD::FileReader reader;
  if (file == nullptr || reader.Open(file) != 0) {
    return 1;
  }
  m_nColorMode = reader.GetColorMode();
  m_nWidth = reader.GetWidth();
  m_nHeight = reader.GetHeight();
  m_nChannels = reader.GetChannelCount();
  m_colorModeData = reader.GetColorModeData();
  DeleteLayers();
  // The innermost group still open. For the flat run group G, layer A, end marker E, layer B, A
  // becomes a child of G, while E and B land beside G.
  Layer* group = nullptr;
  // Records are stored bottom first; the list runs from the top.
  for (unsigned i = reader.GetLayerCount(); i-- > 0;) {
    PSD::LayerInfo info{};
    auto layer = std::make_unique<Layer>();
    // Pixels are read only after the record itself was read. On failure the current layer is
    // dropped with its unique_ptr, as it has not joined the list yet.
    if (reader.GetLayerInfo(info, i) != 0 || (HasPixels(info) && reader.ReadLayerImage(layer.get(), i) != 0)) {
      return 1;
    }
    layer->m_strName = info.name;
    layer->m_nType = info.kind;
    layer->m_ptPosition = {info.left, info.top};
    layer->m_nBlendMode = info.blendKey;
    // A set bit 2 in the flags means hidden, hence the inverted test.
    layer->m_bVisible = (info.flags & 2) == 0;
    layer->m_nTransparency = info.transparency;
    // Keeps the address, since the move into the list empties layer.
    Layer* added = layer.get();
    m_layers.push_back(std::move(layer));
    if (added->m_nType == Layer::typeEndOfGroup && group != nullptr) {
      // The marker follows its group among the group's siblings; one
      // without an open group stays at top level.
      group = group->m_pParent;
    }
    added->m_pParent = group;
    (group != nullptr ? group->m_children : m_topLevel).push_back(added);
    // Done after linking, so that the group becomes a child of the enclosing group and not of
    // itself.
    if (added->m_nType == Layer::typeGroup) {
      group = added;
    }
  }
  return 0;
}

int ZGLImageComposition::WritePsdFile(SSystem::SFileInterface* file) {
  const PSD::HeaderInfo header = {PSD::colorModeRGB,
                                  static_cast<uint32_t>(m_nWidth),
                                  static_cast<uint32_t>(m_nHeight),
                                  m_nChannels,
                                  8,
                                  static_cast<uint32_t>(m_colorModeData.size()),
                                  m_colorModeData.data()};
  PSD::FileWriter writer;
  if (file == nullptr || writer.Create(header, file) != 0) {
    return 1;
  }
  // Reverses the flat list back to the bottom-first order that ReadPsdFile expects.
  for (auto layer = m_layers.rbegin(); layer != m_layers.rend(); ++layer) {
    Layer& l = **layer;
    switch (l.m_nType) {
      // Group layers and end markers carry no pixels, so they go out without an image, at a fixed
      // position and opacity.
      case Layer::typeEndOfGroup:
      case Layer::typeGroup:
        writer.AddLayer(l.m_strName.GetString(), nullptr, 0, 0, blendNormal, 255, false, 0, l.m_nType,
                        l.m_nType == Layer::typeGroup ? blendPass : blendNormal);
        break;
      default:
        // A background layer comes here too and is stored as a normal one. Transparency 55 is
        // written as opacity 200, which reads back as 256 - 200 - 1 = 55.
        writer.AddLayer(l.m_strName.GetString(), &l, l.m_ptPosition.x, l.m_ptPosition.y, l.m_nBlendMode,
                        OpacityOfTransparency(std::min(l.m_nTransparency, 256u)), !l.m_bVisible, 0,
                        PSD::layerKindNormal, blendNormal);
        break;
    }
  }
  // The writer keeps a short write of any step: the merged image's result
  // answers for the whole document, which is not complete without it.
  if (writer.WriteLayerImages() != 0) {
    return 1;
  }
  // Merged only once the layer images are written; a merge that fails makes the whole write fail.
  ZGLImage merged;
  return MergeLayers(&merged) == 0 ? writer.WriteMergedImage(&merged) : 1;
}

namespace {

uint32_t PaintFunctionOf(uint32_t blendKey) {
  switch (blendKey) {
    case ZGLImageComposition::blendDivision:
      return paintFunctionDiv;
    case ZGLImageComposition::blendSubtraction:
      return paintFunctionSub;
    case ZGLImageComposition::blendAddition:
      return paintFunctionAdd;
    case ZGLImageComposition::blendMultiply:
      return paintFunctionMul;
    default:
      // Keys without a paint function of their own, blendNormal and blendPass among them, give 0.
      return 0;
  }
}

}  // namespace

int ZGLImageComposition::MergeLayers(ZGLImage* target) {
  if (target == nullptr || m_nWidth <= 0 || m_nHeight <= 0 || m_nChannels == 0) {
    return 1;
  }
  // Below 32 channels the pixel size follows the channel count, so 3 channels give 24-bit
  // formatRGB.
  const bool packed = m_nChannels < 32;
  if (target->CreateBuffer(m_nWidth, m_nHeight, packed ? formatRGB : formatARGB, packed ? m_nChannels * 8 : 32) !=
      0) {
    return 1;
  }
  ZGLPaintBuffer painter;
  if (painter.AttachTargetImage(target, nullptr, nullptr) != 0) {
    return 1;
  }
  // Comes before the first layer, so canvas areas that no layer covers have a defined content.
  painter.FillClearTarget(0, 0);
  // Lower layers are painted first, so that upper ones come out on top of them.
  for (auto layer = m_layers.rbegin(); layer != m_layers.rend(); ++layer) {
    Layer& l = **layer;
    // Passes over groups, end markers and background layers, and normal layers that have no image.
    if (l.m_nType != Layer::typeNormal || l.GetImageObject() == nullptr) {
      continue;
    }
    ZGLPaintParam param{};
    param.nFlags = PaintFunctionOf(l.m_nBlendMode);
    param.ptPaint = l.m_ptPosition;
    painter.DrawImage(&param, &l, nullptr);
  }
  painter.DetachTargetImage();
  return 0;
}

ZGLImageComposition::Layer* ZGLImageComposition::InsertLayer(Layer* layer, Layer* parent) {
  // Takes ownership at once; layer has to be non-null, allocated with new and not owned by any
  // composition.
  std::unique_ptr<Layer> owned(layer);
  const int parentIndex = parent != nullptr ? IndexOfLayer(parent) : -1;
  if (parentIndex < 0) {
    // A parent of another composition (or none): at the end of the top level.
    m_layers.push_back(std::move(owned));
    m_topLevel.push_back(layer);
    layer->m_pParent = nullptr;
    return layer;
  }
  // Has to run before the push_back below: afterwards the new child would be found at that index,
  // and it is not in the flat list yet. Inserting into G in the flat run G, A, E, B gives index 2,
  // right after A and before the end marker E.
  const int found = FindInsertIndex(parent, static_cast<unsigned>(parent->m_children.size()));
  parent->m_children.push_back(layer);
  // The fallback counts direct children only, and is used when the tree and the flat list do not
  // yield an index.
  const int at = found >= 0 ? found : parentIndex + 1 + static_cast<int>(parent->m_children.size() - 1);
  m_layers.insert(m_layers.begin() + std::min<std::ptrdiff_t>(at, static_cast<std::ptrdiff_t>(m_layers.size())),
                  std::move(owned));
  layer->m_pParent = parent;
  return layer;
}

int ZGLImageComposition::FindInsertIndex(const Layer* layer, unsigned n) const {
  // With a child number n, the answer is that child's own flat index. Without one, the entry after
  // the subtree is the next sibling, so the search moves to the parent with n set one past this
  // layer's position, and climbs again if that was the last child.
  while (n >= layer->m_children.size()) {
    if (layer->m_pParent == nullptr) {
      // A top-level layer has no parent to search, so its subtree is skipped by count: index 4
      // with 3 descendants gives 4 + 1 + 3 = 8.
      const int index = IndexOfLayer(layer);
      return index < 0 ? -1 : index + 1 + static_cast<int>(layer->CountDescendants());
    }
    const int position = layer->m_pParent->IndexOfChild(layer);
    if (position < 0) {
      return -1;
    }
    n = static_cast<unsigned>(position) + 1;
    layer = layer->m_pParent;
  }
  return IndexOfLayer(layer->m_children[n]);
}

namespace {

// The measured value of the pixel at p, or INT_MIN for pixel sizes that
// are not measured.
int PixelValue(const uint8_t* p, const ZGLImageInfo& info) {
  // Alpha and single bytes range from 0 to 255, but colour sums reach 765, so a threshold has to
  // suit the layer's format.
  switch (info.pitchPixel) {
    case 4:
      return (info.format & formatFlagAlpha) != 0 ? p[3] : p[0] + p[1] + p[2];
    case 3:
      return p[0] + p[1] + p[2];
    case 1:
      return p[0];
    default:
      return INT_MIN;
  }
}

}  // namespace

bool ZGLImageComposition::MeasureLayer(ZGLRect& bounds, Layer* layer, int threshold) {
  ZGLImageInfo info{};
  const uint8_t* pixels = layer != nullptr ? layer->LockBuffer(&info, lockRead, nullptr) : nullptr;
  if (pixels == nullptr) {
    return false;
  }
  // Created only once the lock has succeeded; it releases the lock on every return below.
  ZGLImageObject::ReleaseLock unlock(layer, lockRead);
  const int32_t left = layer->m_ptPosition.x;
  const int32_t top = layer->m_ptPosition.y;
  // Pixel sizes that cannot be measured report the full layer rectangle, whatever the threshold.
  // Edges are inclusive, so a layer at x 10 with width 4 spans 10 to 13.
  if (info.pitchPixel != 1 && info.pitchPixel != 3 && info.pitchPixel != 4) {
    bounds = {left, top, left + info.width - 1, top + info.height - 1};
    return true;
  }
  // Starts inverted, so the first hit sets all four edges; if right is still less than left
  // afterwards, no pixel passed.
  ZGLRect found = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int32_t y = 0; y < info.height; ++y) {
    // Multiplies in 64 bits, so the offset of a late row in a large image does not overflow.
    const uint8_t* row = pixels + int64_t{y} * info.pitchLine;
    for (int32_t x = 0; x < info.width; ++x) {
      if (PixelValue(row + int64_t{x} * info.pitchPixel, info) > threshold) {
        found = {std::min(found.left, x), std::min(found.top, y), std::max(found.right, x),
                 std::max(found.bottom, y)};
      }
    }
  }
  if (found.right < found.left) {
    return false;
  }
  // Moves layer coordinates onto the canvas: hits in columns 2 to 5 of a layer at x 10 give 12 to
  // 15.
  bounds = {found.left + left, found.top + top, found.right + left, found.bottom + top};
  return true;
}

}  // namespace ZorvikGL
