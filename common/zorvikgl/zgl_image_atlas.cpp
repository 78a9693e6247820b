// ZorvikGL::ZGLImage atlas building: listing the frames of images, packing
// them with the area allocator, copying them into the atlas with a
// replicated border and turning each frame into a view of its place.
#include "common/zorvikgl/zgl_image.h"

#include <algorithm>

#include "common/system/s_array.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_area_allocator.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_pixel_format.h"

namespace ZorvikGL {

namespace {

// The minimum area of an estimate.
constexpr ZGLSize kAtlasEstimateMinimum = {16, 16};

int32_t AtlasMargin(int64_t margin) { return static_cast<int32_t>(std::clamp<int64_t>(margin, 0, SSystem::kMaxImageSide)); }

// Adds the margin on both sides of every size (held in int32).
void AddAtlasMargin(SSystem::SArray<ZGLSize>& sizes, int32_t margin) {
  for (ZGLSize& size : sizes) {
    size.w = static_cast<int32_t>(std::min<int64_t>(int64_t{size.w} + 2 * int64_t{margin}, INT32_MAX));
    size.h = static_cast<int32_t>(std::min<int64_t>(int64_t{size.h} + 2 * int64_t{margin}, INT32_MAX));
  }
}

// Packs the sizes; the number placed, nodes[i] for each size and the placed
// indices in placement order.
unsigned PackAtlasSizes(ZGLAreaAllocator& allocator, const SSystem::SArray<ZGLSize>& sizes,
                        SSystem::SArray<ZGLAreaAllocator::AreaNode*>& nodes, SSystem::SArray<unsigned>* indices) {
  const unsigned count = sizes.GetLength();
  nodes.SetLength(count);
  SSystem::SArray<unsigned> order;
  order.SetLength(count);
  const unsigned placed = allocator.AllocateSorted(nodes.GetData(), sizes.GetData(), count, order.GetData());
  if (indices != nullptr) {
    indices->SetLength(0);
    for (unsigned i = 0; i < placed; ++i) {
      indices->Add(order[i]);
    }
  }
  return placed;
}

// Repeats the outermost pixels of source, placed at (x, y) of atlas, one
// pixel outwards: rows, columns, and each corner diagonally.
void ReplicateAtlasBorder(ZGLImageBuffer* atlas, const ZGLImageBuffer* source, int32_t x, int32_t y) {
  const int32_t w = source->width, h = source->height;
  struct Piece {
    ZGLImageRect from;
    int32_t toX, toY;
  };
  const Piece pieces[] = {
      {{0, 0, w, 1}, x, y - 1},         {{0, h - 1, w, 1}, x, y + h},         // top, bottom
      {{0, 0, 1, h}, x - 1, y},         {{w - 1, 0, 1, h}, x + w, y},         // left, right
      {{0, 0, 1, 1}, x - 1, y - 1},     {{w - 1, 0, 1, 1}, x + w, y - 1},     // corners
      {{0, h - 1, 1, 1}, x - 1, y + h}, {{w - 1, h - 1, 1, 1}, x + w, y + h},
  };
  for (const Piece& piece : pieces) {
    zglConvertImageBuffer(atlas, source, piece.toX, piece.toY, &piece.from);
  }
}

// Copies one frame into its place and makes it a view of the place.
void MoveFrameIntoAtlas(const ZGLImage::AtlasFrame& entry, ZGLSize listed, const ZGLImageRect& place,
                        int32_t margin, ZGLImage* atlas) {
  ZGLImageObject* image = entry.pImage;
  image->SelectFrame(entry.nFrame, 0);
  const ZGLImageBuffer* source = image->GetImageBuffer();
  // A frame of another size than the one listed would spill over its
  // neighbours; one that cannot be converted keeps its own pixels.
  if (source == nullptr || source->width != listed.w || source->height != listed.h) {
    return;
  }
  ZGLImageBuffer* target = atlas->GetImageBuffer();
  const int32_t x = place.x + margin, y = place.y + margin;
  if (zglConvertImageBuffer(target, source, x, y, nullptr) != 0) {
    return;
  }
  if ((source->format & formatFlagAlpha) == 0 && margin >= 1) {
    ReplicateAtlasBorder(target, source, x, y);
  }
  // The selection holds the frame's record too, and a record held twice
  // cannot be re-pointed: let go of it around the change.
  const ZGLImageRect region = {x, y, place.w - 2 * margin, place.h - 2 * margin};
  image->SelectFrame(image->GetFrameCount(), 0);
  image->ReferImage(static_cast<int>(entry.nFrame), atlas, &region);
  image->SelectFrame(entry.nFrame, 0);
}

}  // namespace

void ZGLImage::ListAtlasFrames(ZGLImageObject* const* images, unsigned count, SSystem::SArray<AtlasFrame>& entries,
                               SSystem::SArray<ZGLSize>& sizes) {
  entries.SetLength(0);
  sizes.SetLength(0);
  if (images == nullptr) {
    return;
  }
  for (unsigned i = 0; i < count; ++i) {
    ZGLImageObject* image = images[i];
    if (image == nullptr) {
      continue;
    }
    const ZGLSize size = image->GetSize();
    const unsigned frames = image->GetFrameCount();
    for (unsigned f = 0; f < frames; ++f) {
      entries.Add({image, f});
      sizes.Add(size);
    }
  }
}

ZGLImage* ZGLImage::BuildAtlas(ZGLImageObject* const* images, unsigned count, const BuildAtlasParam& param,
                               unsigned* placed, SSystem::SArray<unsigned>* indices) {
  SSystem::SArray<AtlasFrame> entries;
  SSystem::SArray<ZGLSize> sizes;
  ListAtlasFrames(images, count, entries, sizes);
  SSystem::SArray<ZGLSize> listed = sizes;
  const int32_t margin = AtlasMargin(param.nMargin);
  AddAtlasMargin(sizes, margin);
  ZGLAreaAllocator allocator(param.nFlags & atlasFlagExpandPOT, param.sizeAtlasMin, param.sizeAtlasMax);
  SSystem::SArray<ZGLAreaAllocator::AreaNode*> nodes;
  unsigned placedCount = PackAtlasSizes(allocator, sizes, nodes, indices);
  const ZGLSize size = allocator.GetAreaSize();
  auto* atlas = new ZGLImage;
  if (atlas->CreateBuffer(size.w, size.h, formatARGB, 32, 0, 1, 0) != 0) {
    placedCount = 0;  // nothing was moved
    if (indices != nullptr) {
      indices->SetLength(0);
    }
  } else {
    for (unsigned i = 0; i < entries.GetLength(); ++i) {
      if (nodes[i] != nullptr) {
        MoveFrameIntoAtlas(entries[i], listed[i], nodes[i]->rcPlaced, margin, atlas);
      }
    }
  }
  if (placed != nullptr) {
    *placed = placedCount;
  }
  return atlas;
}

unsigned ZGLImage::EstimateAtlasSize(ZGLSize* out, ZGLImageObject* const* images, unsigned count, bool powerOf2,
                                     int margin, int limit, SSystem::SArray<unsigned>* indices) {
  SSystem::SArray<AtlasFrame> entries;
  SSystem::SArray<ZGLSize> sizes;
  ListAtlasFrames(images, count, entries, sizes);
  AddAtlasMargin(sizes, AtlasMargin(margin));
  const ZGLSize maximum = limit != 0 ? ZGLSize{limit, limit} : ZGLSize{INT32_MAX, INT32_MAX};
  ZGLAreaAllocator allocator(powerOf2 ? atlasFlagExpandPOT : 0, kAtlasEstimateMinimum, maximum);
  SSystem::SArray<ZGLAreaAllocator::AreaNode*> nodes;
  const unsigned placed = PackAtlasSizes(allocator, sizes, nodes, indices);
  if (out != nullptr) {
    *out = allocator.GetAreaSize();
  }
  return placed;
}

}  // namespace ZorvikGL
