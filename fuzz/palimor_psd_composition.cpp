// Reads arbitrary bytes as a layered composition (what a script's
// "readPsdFile" and "loadPsdFile" do): damaged layer records, group markers
// without their group, groups left open. Whatever was read forms a
// consistent tree (every layer of the flat list in exactly one child list or
// the top level, in flat order, parents matching), its layers can be
// measured, merged on a small canvas and written, and what was written reads
// back with the same layers. No access outside the input or the images.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_image_composition.h"
#include "fuzz/image_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

using ZorvikGL::ZGLImageComposition;
using Layer = ZorvikGL::ZGLImageComposition::Layer;

// Merging paints every pixel of the canvas: only small canvases are merged.
constexpr int64_t kMergedPixels = 256 * 256;

// Walks the tree from the top level: every layer is met once, in flat order.
void CheckTree(const ZGLImageComposition& composition) {
  std::map<const Layer*, int> seen;
  int next = 0;
  auto visit = [&](auto&& self, const Layer* layer, const Layer* parent) -> void {
    FUZZ_CHECK(layer->m_pParent == parent);
    FUZZ_CHECK(composition.IndexOfLayer(layer) == next);
    FUZZ_CHECK(seen.emplace(layer, next).second);
    ++next;
    for (const Layer* child : layer->m_children) {
      self(self, child, layer);
    }
  };
  for (unsigned i = 0; i < composition.GetLayerTreeCount(); ++i) {
    visit(visit, composition.GetLayerTreeAt(i), nullptr);
  }
  FUZZ_CHECK(next == static_cast<int>(composition.GetLayerCount()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x40000) {
    return 0;
  }
  image_fuzz::ImageBlockBalance balance;
  {
    SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
    ZGLImageComposition composition;
    const int read = composition.ReadPsdFile(&file);
    CheckTree(composition);
    for (unsigned i = 0; i < composition.GetLayerCount(); ++i) {
      Layer* layer = composition.GetLayerAt(i);
      FUZZ_CHECK(layer->m_nTransparency <= 256);
      ZorvikGL::ZGLRect bounds{};
      if (ZGLImageComposition::MeasureLayer(bounds, layer, 0)) {
        FUZZ_CHECK(bounds.left <= bounds.right && bounds.top <= bounds.bottom);
      }
    }
    // Merged and written again: readable RGB documents of a small canvas.
    const bool rewrite = read == 0 && composition.GetColorMode() == 3 &&
                         (composition.GetChannelCount() == 3 || composition.GetChannelCount() == 4) &&
                         int64_t{composition.GetCanvasWidth()} * composition.GetCanvasHeight() <= kMergedPixels;
    if (rewrite) {
      ZorvikGL::ZGLImage merged;
      if (composition.MergeLayers(&merged) == 0) {
        FUZZ_CHECK(merged.GetWidth() == composition.GetCanvasWidth() &&
              merged.GetHeight() == composition.GetCanvasHeight());
      }
      // The document written is its own fixed point from the first write.
      SSystem::SSmartBuffer written;
      FUZZ_CHECK(composition.WritePsdFile(&written) == 0);
      written.Seek(0, SSystem::SFileInterface::SeekBegin);
      ZGLImageComposition again;
      FUZZ_CHECK(again.ReadPsdFile(&written) == 0);
      FUZZ_CHECK(again.GetLayerCount() == composition.GetLayerCount());
      CheckTree(again);
      SSystem::SSmartBuffer rewritten;
      FUZZ_CHECK(again.WritePsdFile(&rewritten) == 0);
      FUZZ_CHECK(rewritten.GetLength() == written.GetLength());
      std::vector<uint8_t> a(static_cast<size_t>(written.GetLength())), b(a.size());
      written.Seek(0, SSystem::SFileInterface::SeekBegin);
      rewritten.Seek(0, SSystem::SFileInterface::SeekBegin);
      written.Read(a.data(), static_cast<unsigned>(a.size()));
      rewritten.Read(b.data(), static_cast<unsigned>(b.size()));
      FUZZ_CHECK_SAME_BYTES(a, b);
    }
  }
  (balance.Check)();
  return 0;
}
