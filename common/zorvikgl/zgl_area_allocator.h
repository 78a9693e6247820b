// ZorvikGL::ZGLAreaAllocator: places rectangles in an area that grows as
// needed, keeping the free regions in a binary tree. Each placement splits
// its free node into the placed rectangle, a right part as tall as the
// rectangle and a bottom part as wide as the node. When nothing fits, the
// area grows to the right (while it is not wider than tall) or down, within
// the maximum size; the old area becomes the top-left part of the new root.
// Atlas building packs image frames with it.
//
// Placements are not freed one by one; the allocator frees every node when
// it goes.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/vkl_object.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

// Makes the area's sides powers of two.
inline constexpr uint32_t atlasFlagExpandPOT = 1;

// The parameters of ZGLImage::BuildAtlas.
struct BuildAtlasParam {
  uint32_t nFlags;       // atlasFlagExpandPOT
  int32_t nMargin;       // border width around each frame (0 to kMaxImageSide)
  ZGLSize sizeAtlasMin;
  ZGLSize sizeAtlasMax;
};

class ZORVIK_API ZGLAreaAllocator : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAreaAllocator, VKLObject)

 public:
  // One region of the tree. Its first four words are the placed rectangle
  // (width and height 0 while the node is free), so a placement can be read
  // as a ZGLImageRect.
  struct AreaNode {
    ZGLImageRect rcPlaced;
    ZGLImageRect rcArea;     // the node's region; same x and y
    AreaNode* pParent;
    AreaNode* pPrevRoot;     // on a root: the older, smaller root it replaced
    AreaNode* pRight;
    AreaNode* pBottom;
  };

  // Flags (atlasFlagExpandPOT), minimum and maximum size of the area; set
  // them before the first placement.
  explicit ZGLAreaAllocator(uint32_t flags = 0, ZGLSize minimum = {0, 0}, ZGLSize maximum = {INT32_MAX, INT32_MAX})
      : m_nFlags(flags), m_sizeMin(minimum), m_sizeMax(maximum) {}
  ZGLAreaAllocator(const ZGLAreaAllocator&) = delete;
  ZGLAreaAllocator& operator=(const ZGLAreaAllocator&) = delete;
  ~ZGLAreaAllocator() override;

  void SetFlags(uint32_t flags) { m_nFlags = flags; }
  void SetMinimumSize(ZGLSize size) { m_sizeMin = size; }
  void SetMaximumSize(ZGLSize size) { m_sizeMax = size; }

  // Places a w x h rectangle: its node, or null when it does not fit within
  // the maximum (the allocator then stays as it was) or has no area. The
  // first rectangle is placed whatever its size: the maximum only limits
  // growth. Sizes are summed in 64 bits; an area whose side would pass
  // INT32_MAX does not grow that way.
  AreaNode* Allocate(int32_t w, int32_t h);
  // Places count sizes, tallest first (then widest; equal sizes in the order
  // of a selection sort). nodes[i] receives the node of sizes[i] or null;
  // placedIndices (count entries, may be null) receives the indices of the
  // placed sizes in placement order. The number placed.
  unsigned AllocateSorted(AreaNode** nodes, const ZGLSize* sizes, unsigned count, unsigned* placedIndices);

  // The area of the root: {0, 0} before the first placement.
  ZGLSize GetAreaSize() const;
  const AreaNode* GetRoot() const { return m_pRoot; }

 private:
  AreaNode* NewNode(const ZGLImageRect& area, AreaNode* parent);
  // Places (w, h) in node's subtree: the node placed, or null.
  AreaNode* InsertInto(AreaNode* node, int32_t w, int32_t h);
  // Places (w, h) in a free node that holds it, splitting off its parts.
  AreaNode* PlaceInFree(AreaNode* node, int32_t w, int32_t h);
  AreaNode* Grow(int32_t w, int32_t h);
  void FreeTree(AreaNode* root);

  uint32_t m_nFlags;
  ZGLSize m_sizeMin;
  ZGLSize m_sizeMax;
  AreaNode* m_pRoot = nullptr;
  AreaNode* m_pLast = nullptr;  // where the latest placement succeeded
  SSystem::SArray<AreaNode*> m_arrayPending;  // the nodes a tree walk has still to visit
};

}  // namespace ZorvikGL
