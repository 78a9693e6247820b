#include "common/zorvikgl/scene/s3d_mesh_editor.h"

#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DMeshEditor, "ZorvikGL::S3DMeshEditor", VKLObject)

S3DMeshEditor::S3DMeshEditor() = default;

// The patches go before the seam sets that they point to.
S3DMeshEditor::~S3DMeshEditor() { m_patches.RemoveAll(); }

void S3DMeshEditor::RemoveSeamRange(SeamSetList& sets, const Patch* patch, uint32_t first, uint32_t count) {
  const uint32_t end = first + count;
  for (SeamSet* set : sets) {
    if (set == nullptr) {
      continue;
    }
    unsigned kept = 0;
    for (PatchPoint point : set->points) {
      if (point.patch == patch && point.vertex >= first) {
        if (point.vertex < end) {
          continue;
        }
        point.vertex -= count;
      }
      set->points[kept++] = point;
    }
    set->points.SetLength(kept);
  }
}

void S3DMeshEditor::ShiftSeamIndices(SeamSetList& sets, const Patch* patch, uint32_t from, uint32_t to,
                                     int32_t delta) {
  for (SeamSet* set : sets) {
    for (unsigned i = 0; set != nullptr && i < set->points.GetLength(); ++i) {
      PatchPoint& point = set->points[i];
      if (point.patch == patch && point.vertex >= from && point.vertex < to) {
        point.vertex += delta;
      }
    }
  }
}

}  // namespace ZorvikGL
