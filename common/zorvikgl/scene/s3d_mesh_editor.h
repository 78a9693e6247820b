// ZorvikGL::S3DMeshEditor: the editable mesh of "mesh_editor" items and of
// their modifiers: an ordered list of grid patches, the seam sets that merge
// points of different patches, and the weight maps every patch carries.
//
// A seam set keeps its entries in insertion order, and the list keeps the
// sets in insertion order: "the first set that holds a point" depends on it.
// A point lies in a set when the set names its patch and either its vertex
// or a vertex of the same degenerate group of that patch.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_array_set.h"
#include "common/system/vkl_object.h"

namespace ZorvikGL {

class ZORVIK_API S3DMeshEditor : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DMeshEditor, VKLObject)

 public:
  class Patch;

  // The order of the point and face records: patch address, then index.
  static bool ByPatch(const Patch* a, uint32_t ia, const Patch* b, uint32_t ib) {
    return a != b ? reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b) : ia < ib;
  }

  // A vertex of a patch; ordered by patch pointer, then vertex.
  struct PatchPoint {
    Patch* patch;
    uint32_t vertex;
    bool operator<(const PatchPoint& o) const { return ByPatch(patch, vertex, o.patch, o.vertex); }
  };
  // A face of a patch; ordered by patch pointer, then face.
  struct PatchFace {
    Patch* patch;
    uint32_t face;
    bool operator<(const PatchFace& o) const { return ByPatch(patch, face, o.patch, o.face); }
  };
  // A weighted vertex of a selection; the weight takes no part in the order.
  struct SelectPoint {
    Patch* patch;
    uint32_t vertex;
    float weight;
    bool operator<(const SelectPoint& o) const { return ByPatch(patch, vertex, o.patch, o.vertex); }
  };

  // Points merged across patches. Flag 0x1 keeps seam smoothing off it.
  struct SeamSet {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
    SSystem::SArraySet<PatchPoint> points;
    uint32_t flags = 0;
  };
  using SeamSetList = SSystem::SObjectArray<SeamSet>;

  // Drops the entries of patch with first <= vertex < first + count from
  // every set and lowers that patch's entries above the range by count.
  static void RemoveSeamRange(SeamSetList& sets, const Patch* patch, uint32_t first, uint32_t count);
  // Adds delta to the vertex of every entry of patch with from <= vertex < to.
  static void ShiftSeamIndices(SeamSetList& sets, const Patch* patch, uint32_t from, uint32_t to, int32_t delta);

  S3DMeshEditor();
  ~S3DMeshEditor() override;
  S3DMeshEditor(const S3DMeshEditor&) = delete;
  S3DMeshEditor& operator=(const S3DMeshEditor&) = delete;

  SeamSetList& SeamSets() { return m_seamSets; }
  const SeamSetList& SeamSets() const { return m_seamSets; }

 private:
  SSystem::SObjectArray<Patch> m_patches;
  SeamSetList m_seamSets;
  uint8_t m_bUpdateNeeded = 0;
  uint8_t m_bModified = 1;
};

}  // namespace ZorvikGL
