// ZorvikGL::ZGLAreaAllocator: insertion into the tree of free regions,
// growth of the area and placement in sorted order.
#include "common/zorvikgl/zgl_area_allocator.h"

#include <algorithm>
#include <new>

#include "common/zorvikgl/zgl_image_buffer.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAreaAllocator, "ZorvikGL::ZGLAreaAllocator", VKLObject)

namespace {

bool IsFreeArea(const ZGLAreaAllocator::AreaNode* node) { return node->rcPlaced.w <= 0 || node->rcPlaced.h <= 0; }

bool AreaSideFits(int64_t value) { return value <= INT32_MAX; }

// The order in which a selection sort that takes the tallest (then widest)
// remaining size and exchanges it into place visits the sizes. A tree of
// leftmost maxima over the positions finds each choice in O(log n), so
// equal sizes come out in exactly the selection sort's order.
class AreaSelectionOrder {
 public:
  AreaSelectionOrder(const ZGLSize* sizes, unsigned count) : m_pSizes(sizes) {
    while (m_nLeaves < count) {
      m_nLeaves *= 2;
    }
    m_arrayOrder.SetLength(count);
    for (unsigned i = 0; i < count; ++i) {
      m_arrayOrder[i] = i;
    }
    m_arrayTree.SetLength(2 * m_nLeaves);
    for (unsigned i = 0; i < m_nLeaves; ++i) {
      m_arrayTree[m_nLeaves + i] = i < count ? i : kNone;
    }
    for (unsigned i = m_nLeaves - 1; i >= 1; --i) {
      m_arrayTree[i] = Better(m_arrayTree[2 * i], m_arrayTree[2 * i + 1]);
    }
  }

  // The size index placed k-th; call with k = 0, 1, 2 ... in turn.
  unsigned Next(unsigned k) {
    const unsigned j = m_arrayTree[1];  // the leftmost greatest of positions k and on
    std::swap(m_arrayOrder[k], m_arrayOrder[j]);
    SetLeaf(j, j);     // j now holds what k held
    SetLeaf(k, kNone);  // k is done
    return m_arrayOrder[k];
  }

 private:
  static constexpr unsigned kNone = UINT32_MAX;

  // The position whose size is greater; the left one on equal sizes.
  unsigned Better(unsigned a, unsigned b) const {
    if (a == kNone || b == kNone) {
      return a == kNone ? b : a;
    }
    const ZGLSize& sa = m_pSizes[m_arrayOrder[a]];
    const ZGLSize& sb = m_pSizes[m_arrayOrder[b]];
    const bool bGreater = sb.h > sa.h || (sb.h == sa.h && sb.w > sa.w);
    return bGreater || (!(sa.h > sb.h || (sa.h == sb.h && sa.w > sb.w)) && b < a) ? b : a;
  }

  void SetLeaf(unsigned position, unsigned value) {
    unsigned i = m_nLeaves + position;
    m_arrayTree[i] = value;
    for (i /= 2; i >= 1; i /= 2) {
      m_arrayTree[i] = Better(m_arrayTree[2 * i], m_arrayTree[2 * i + 1]);
    }
  }

  const ZGLSize* m_pSizes;
  unsigned m_nLeaves = 1;
  SSystem::SArray<unsigned> m_arrayOrder;  // size index at each position
  SSystem::SArray<unsigned> m_arrayTree;   // leftmost best position of each range
};

// Above this many sizes the sort's tree would not fit 32-bit counts.
constexpr unsigned kMaxAreaSortCount = 1u << 30;

}  // namespace

ZGLAreaAllocator::~ZGLAreaAllocator() { FreeTree(m_pRoot); }

void ZGLAreaAllocator::FreeTree(AreaNode* root) {
  if (root == nullptr) {
    return;
  }
  m_arrayPending.SetLength(0);
  m_arrayPending.Add(root);
  while (m_arrayPending.GetLength() > 0) {
    AreaNode* node = m_arrayPending[m_arrayPending.GetLength() - 1];
    m_arrayPending.SetLength(m_arrayPending.GetLength() - 1);
    for (AreaNode* next : {node->pRight, node->pBottom, node->pPrevRoot}) {
      if (next != nullptr) {
        m_arrayPending.Add(next);
      }
    }
    vkl_stub_free(node);
  }
}

ZGLAreaAllocator::AreaNode* ZGLAreaAllocator::NewNode(const ZGLImageRect& area, AreaNode* parent) {
  void* block = SSystem::AllocateMemory(sizeof(AreaNode));
  return new (block) AreaNode{{area.x, area.y, 0, 0}, area, parent, nullptr, nullptr, nullptr};
}

ZGLAreaAllocator::AreaNode* ZGLAreaAllocator::PlaceInFree(AreaNode* node, int32_t w, int32_t h) {
  const ZGLImageRect& area = node->rcArea;
  node->rcPlaced = {area.x, area.y, w, h};
  if (w < area.w) {
    node->pRight = NewNode({area.x + w, area.y, area.w - w, h}, node);
  }
  if (h < area.h) {
    node->pBottom = NewNode({area.x, area.y + h, area.w, area.h - h}, node);
  }
  return node;
}

ZGLAreaAllocator::AreaNode* ZGLAreaAllocator::InsertInto(AreaNode* node, int32_t w, int32_t h) {
  // Depth first, right part before bottom part; explicit, since a long
  // packing makes a deep tree.
  m_arrayPending.SetLength(0);
  m_arrayPending.Add(node);
  while (m_arrayPending.GetLength() > 0) {
    AreaNode* current = m_arrayPending[m_arrayPending.GetLength() - 1];
    m_arrayPending.SetLength(m_arrayPending.GetLength() - 1);
    if (current == nullptr || w > current->rcArea.w || h > current->rcArea.h) {
      continue;
    }
    if (IsFreeArea(current)) {
      return PlaceInFree(current, w, h);
    }
    m_arrayPending.Add(current->pBottom);
    m_arrayPending.Add(current->pRight);
  }
  return nullptr;
}

ZGLAreaAllocator::AreaNode* ZGLAreaAllocator::Allocate(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) {
    return nullptr;
  }
  if (m_pLast == nullptr) {
    const bool pot = (m_nFlags & atlasFlagExpandPOT) != 0;
    const int64_t areaW = pot ? RoundUpPowerOf2(w) : std::max(m_sizeMin.w, w);
    const int64_t areaH = pot ? RoundUpPowerOf2(h) : std::max(m_sizeMin.h, h);
    if (!AreaSideFits(areaW) || !AreaSideFits(areaH)) {
      return nullptr;
    }
    m_pRoot = m_pLast = PlaceInFree(NewNode({0, 0, static_cast<int32_t>(areaW), static_cast<int32_t>(areaH)}, nullptr),
                                    w, h);
    return m_pLast;
  }
  if (AreaNode* node = InsertInto(m_pLast, w, h)) {
    return m_pLast = node;
  }
  for (AreaNode *child = m_pLast, *parent = m_pLast->pParent; parent != nullptr;
       child = parent, parent = parent->pParent) {
    for (AreaNode* sibling : {parent->pRight, parent->pBottom}) {
      if (sibling != child && sibling != nullptr) {
        if (AreaNode* node = InsertInto(sibling, w, h)) {
          return m_pLast = node;
        }
      }
    }
  }
  return Grow(w, h);
}

ZGLAreaAllocator::AreaNode* ZGLAreaAllocator::Grow(int32_t w, int32_t h) {
  const int32_t rw = m_pRoot->rcArea.w, rh = m_pRoot->rcArea.h;
  const bool pot = (m_nFlags & atlasFlagExpandPOT) != 0;
  auto rounded = [pot](int64_t side) { return pot ? RoundUpPowerOf2(side) : side; };
  // Sums in 64 bits: the default maximum is INT32_MAX. The maximum is
  // compared before rounding; a rounded side past INT32_MAX cannot be held.
  bool right = false;
  int64_t newW = 0, newH = 0;
  if (rw <= rh && int64_t{rw} + w <= m_sizeMax.w) {
    newW = rounded(int64_t{rw} + w);
    newH = rounded(std::max(rh, h));
    right = AreaSideFits(newW) && AreaSideFits(newH);
  }
  if (!right) {
    if (int64_t{rh} + h > m_sizeMax.h) {
      return nullptr;
    }
    newW = rounded(std::max(rw, w));
    newH = rounded(int64_t{rh} + h);
    if (!AreaSideFits(newW) || !AreaSideFits(newH)) {
      return nullptr;
    }
  }
  const int32_t nw = static_cast<int32_t>(newW), nh = static_cast<int32_t>(newH);
  AreaNode* root = NewNode({0, 0, nw, nh}, nullptr);
  root->rcPlaced = {0, 0, rw, rh};  // the old area, top left
  root->pPrevRoot = m_pRoot;
  m_pRoot->pParent = root;
  AreaNode* target;
  if (right) {
    root->pRight = target = NewNode({rw, 0, nw - rw, nh}, root);
    if (nh > rh) {
      root->pBottom = NewNode({0, rh, rw, nh - rh}, root);
    }
  } else {
    if (rw < nw) {
      root->pRight = NewNode({rw, 0, nw - rw, rh}, root);
    }
    root->pBottom = target = NewNode({0, rh, nw, nh - rh}, root);
  }
  m_pRoot = root;
  return m_pLast = PlaceInFree(target, w, h);
}

unsigned ZGLAreaAllocator::AllocateSorted(AreaNode** nodes, const ZGLSize* sizes, unsigned count,
                                          unsigned* placedIndices) {
  if (sizes == nullptr || count == 0 || count > kMaxAreaSortCount) {
    return 0;
  }
  AreaSelectionOrder order(sizes, count);
  unsigned placed = 0;
  for (unsigned k = 0; k < count; ++k) {
    const unsigned index = order.Next(k);
    AreaNode* node = Allocate(sizes[index].w, sizes[index].h);
    if (nodes != nullptr) {
      nodes[index] = node;
    }
    if (node != nullptr) {
      if (placedIndices != nullptr) {
        placedIndices[placed] = index;
      }
      ++placed;
    }
  }
  return placed;
}

ZGLSize ZGLAreaAllocator::GetAreaSize() const {
  return m_pRoot != nullptr ? ZGLSize{m_pRoot->rcArea.w, m_pRoot->rcArea.h} : ZGLSize{0, 0};
}

}  // namespace ZorvikGL
