// Point selections of the editable mesh: sorted sets of weighted points,
// what they reach through seams and degenerate groups, the faces, edges and
// whole lines they cover, moving them, and storing them by patch position.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/zorvikgl/scene/s3d_mesh_editor.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

namespace {

// The editor's patches by address, for looking up a selection's patches
// in O(log n) however many the editor has.
class SelectionPatchPositions {
 public:
  // The table is a snapshot: it matches the editor only until the patch list changes, so the
  // methods that need one build it afresh and drop it on return.
  explicit SelectionPatchPositions(const S3DMeshEditor& editor) {
    for (uint32_t i = 0; i < editor.GetPatchCount(); ++i) {
      m_patches.push_back({editor.GetPatch(i), i});
    }
    std::sort(m_patches.begin(), m_patches.end(), Less);
  }
  // Position of patch in the list, or -1.
  int Find(const S3DMeshEditor::Patch* patch) const {
    // The 0 in the key has no effect, because Less compares addresses alone. lower_bound gives the
    // first entry not below patch, which may be the end or another patch, hence both tests. The
    // pointer is compared but never followed.
    const auto at = std::lower_bound(m_patches.begin(), m_patches.end(), Entry{patch, 0}, Less);
    return at != m_patches.end() && at->patch == patch ? static_cast<int>(at->index) : -1;
  }

 private:
  struct Entry {
    const S3DMeshEditor::Patch* patch;
    uint32_t index;
  };
  // Compares integers because < on pointers to unrelated objects has no guaranteed order, and both
  // the sort and the binary search need one consistent order.
  static bool Less(const Entry& a, const Entry& b) {
    return reinterpret_cast<uintptr_t>(a.patch) < reinterpret_cast<uintptr_t>(b.patch);
  }
  std::vector<Entry> m_patches;
};

// The patch of the selection's entries from begin on, when it is one of
// the editor's; end = the first entry of another patch.
S3DMeshEditor::Patch* SelectionRun(const S3DMeshEditor::Selection& selection, const SelectionPatchPositions& patches,
                                   unsigned begin, unsigned& end) {
  // begin must be below the selection's length. A run lasts only while neighbouring entries share
  // a patch, so an unsorted selection can split one patch into several runs. end is set even when
  // nullptr is returned, which lets callers step over a foreign run.
  S3DMeshEditor::Patch* patch = selection[begin].patch;
  end = begin + 1;
  while (end < selection.GetLength() && selection[end].patch == patch) {
    ++end;
  }
  return patches.Find(patch) >= 0 ? patch : nullptr;
}

}  // namespace

// Applies the 3x3 part of matrix and then translation; only the first three columns of its first
// three rows are read. A run whose patch is not the editor's is skipped before its pointer is
// followed.
void S3DMeshEditor::TransformPoints(const Selection& selection, const S4DMatrix& matrix, const float translation[3]) {
  const SelectionPatchPositions patches(*this);
  for (unsigned begin = 0, end = 0; begin < selection.GetLength(); begin = end) {
    Patch* patch = SelectionRun(selection, patches, begin, end);
    if (patch == nullptr) {
      continue;
    }
    for (unsigned i = begin; i < end; ++i) {
      const SelectPoint& point = selection[i];
      // The negated form also skips a NaN weight, which weight <= 0 would let through.
      if (!(point.weight > 0) || point.vertex >= patch->GetVertexCount()) {
        continue;
      }
      Patch::Vector3& p = patch->Positions()[point.vertex];
      const float from[3] = {p.x, p.y, p.z};
      float to[3];
      for (int r = 0; r < 3; ++r) {
        to[r] = matrix.At(r, 0) * from[0] + matrix.At(r, 1) * from[1] + matrix.At(r, 2) * from[2] + translation[r];
        // Below 1 the weight blends old and new: from 2 to 10 at weight 0.25 gives 2 + 8 * 0.25 =
        // 4. Weights of 1 and more take the whole move and never overshoot it.
        if (point.weight < 1) {
          to[r] = from[r] + (to[r] - from[r]) * point.weight;
        }
      }
      p = {to[0], to[1], to[2]};
      patch->MarkGeometryDirty();
    }
  }
  // Both flags are set even when the selection is empty or every entry was skipped.
  m_bUpdateNeeded = m_bModified = 1;
}

// The threshold itself is excluded: at 0.5 a point of weight 0.5 stays out and one of 0.6 goes in.
// The previous content of points is dropped.
void S3DMeshEditor::SelectPointsAbove(float threshold, SSystem::SArraySet<PatchPoint>& points,
                                      const Selection& selection) {
  points.RemoveAll();
  for (const SelectPoint& point : selection) {
    if (point.weight > threshold) {
      points.Append({point.patch, point.vertex});
    }
  }
  points.Normalize();
}

void S3DMeshEditor::PointsToSelection(Selection& selection, const SSystem::SArray<PatchPoint>& points) {
  selection.RemoveAll();
  for (const PatchPoint& point : points) {
    selection.Append({point.patch, point.vertex, 1.0f});
  }
  selection.Normalize();
}

// A null patch adds nothing, as the loop condition tests it before asking for the vertex count.
// Other patches are followed without a lookup in the editor, so they must be alive.
void S3DMeshEditor::PatchesToSelection(Selection& selection, const SSystem::SArray<Patch*>& patches) {
  selection.RemoveAll();
  for (Patch* patch : patches) {
    for (uint32_t v = 0; patch != nullptr && v < patch->GetVertexCount(); ++v) {
      selection.Append({patch, v, 1.0f});
    }
  }
  selection.Normalize();
}

// Seam sets are handled first and degenerate groups second, so a group is also completed from a
// point that only a seam brought in, but not the other way round. Each list is walked once, in its
// own order.
void S3DMeshEditor::ExpandSelection(Selection& selection) const {
  selection.Normalize();
  for (const SeamSet* set : m_seamSets) {
    const SelectPoint* selected = nullptr;
    // The first selected point in the set's order decides the weight for all of it: if only the
    // second of two points is selected, at 0.5, both are passed on with 0.5. A null set leaves
    // selected null and is skipped below.
    for (unsigned i = 0; set != nullptr && selected == nullptr && i < set->points.GetLength(); ++i) {
      const int at = selection.Find({set->points[i].patch, set->points[i].vertex, 0});
      selected = at >= 0 ? &selection[static_cast<unsigned>(at)] : nullptr;
    }
    if (selected == nullptr) {
      continue;
    }
    const float weight = selected->weight;  // selection grows below
    for (const PatchPoint& point : set->points) {
      selection.Add({point.patch, point.vertex, weight});
    }
  }
  SSystem::SArray<Patch*> selected;
  // Listed after the seam pass, so that patches reached only through a seam have their groups
  // completed too.
  ListSelectedPatches(selected, selection);
  const SelectionPatchPositions patches(*this);
  for (Patch* patch : selected) {
    if (patches.Find(patch) < 0) {
      continue;
    }
    const SSystem::SArray<uint32_t>& members = patch->DegenerateMembers();
    for (const Patch::DegenerateGroup& group : patch->DegenerateGroups()) {
      // The sum is taken in 64 bits because first + count could wrap in 32: 4294967295 + 2 would
      // become 1. The minimum then keeps m inside members, and a group starting past the end is
      // simply not entered.
      const uint32_t end = std::min<uint64_t>(uint64_t{group.first} + group.count, members.GetLength());
      int at = -1;
      for (uint32_t m = group.first; at < 0 && m < end; ++m) {
        at = selection.Find({patch, members[m], 0});
      }
      if (at < 0) {
        continue;
      }
      // Copied before the first Add, since at may name a different entry once the selection has
      // grown.
      const float weight = selection[static_cast<unsigned>(at)].weight;
      for (uint32_t m = group.first; m < end; ++m) {
        selection.Add({patch, members[m], weight});
      }
    }
  }
}

void S3DMeshEditor::ListSelectedPatches(SSystem::SArray<Patch*>& patches, const Selection& selection) {
  // The list is appended to, not cleared. Only the part added here is searched for duplicates, so
  // a patch the caller had already listed can appear a second time.
  const unsigned before = patches.GetLength();
  for (unsigned i = 0; i < selection.GetLength(); ++i) {
    Patch* patch = selection[i].patch;
    // Shortcut for sorted selections: neighbours of the same patch skip the linear search below.
    if (i > 0 && selection[i - 1].patch == patch) {
      continue;
    }
    if (std::find(patches.begin() + before, patches.end(), patch) == patches.end()) {
      patches.Add(patch);
    }
  }
}

void S3DMeshEditor::DeriveSelection(SSystem::SArraySet<PatchFace>& faces, SSystem::SArraySet<PatchFace>& hiddenFaces,
                                    SSystem::SArraySet<PatchEdge>& edges, SSystem::SArraySet<PatchLine>& lines,
                                    const Selection& selection) const {
  faces.RemoveAll();
  hiddenFaces.RemoveAll();
  edges.RemoveAll();
  lines.RemoveAll();
  SSystem::SArray<uint8_t> selected;
  const SelectionPatchPositions patches(*this);
  for (unsigned begin = 0, end = 0; begin < selection.GetLength(); begin = end) {
    Patch* patch = SelectionRun(selection, patches, begin, end);
    if (patch == nullptr) {
      continue;
    }
    // One array serves all runs; emptying it keeps the marks of the previous patch out of this
    // one. Weights are not looked at, so an entry of weight 0 counts as selected.
    selected.RemoveAll();
    selected.SetLength(patch->GetVertexCount());
    for (unsigned i = begin; i < end; ++i) {
      if (selection[i].vertex < selected.GetLength()) {
        selected[selection[i].vertex] = 1;
      }
    }
    DerivePatch(*patch, selected, faces, hiddenFaces, edges, lines);
  }
  // These three are filled with Append and may hold repeats until now, for example an edge found
  // from both of its quads. hiddenFaces is filled with Add and gets no such pass.
  faces.Normalize();
  edges.Normalize();
  lines.Normalize();
}

// One patch of DeriveSelection; selected holds a byte per vertex. Quad
// corners go around (l, c), (l, c+1), (l+1, c+1), (l+1, c); side k runs
// from corner k to corner k+1 along line l, column c+1, line l+1, column c.
// A corner past an open end of the grid (reached only by patches of one
// line or column) is no vertex, so no side reaches it.
void S3DMeshEditor::DerivePatch(Patch& patch, const SSystem::SArray<uint8_t>& selected,
                                SSystem::SArraySet<PatchFace>& faces, SSystem::SArraySet<PatchFace>& hiddenFaces,
                                SSystem::SArraySet<PatchEdge>& edges, SSystem::SArraySet<PatchLine>& lines) const {
  const uint32_t columns = patch.GetColumns(), lineCount = patch.GetLines();
  const uint32_t grid = patch.GetGridVertexCount();
  const bool columnsClosed = (patch.GetFlags() & Patch::flagColumnsClosed) != 0;
  const bool linesClosed = (patch.GetFlags() & Patch::flagLinesClosed) != 0;
  // A patch of one line or column is walked even where it has no valid quad, so that its edges and
  // its line are still found.
  const bool strip = columns == 1 || lineCount == 1;
  const SSystem::SArray<int8_t>& faceMap = patch.FaceMap();
  auto isSelected = [&](uint32_t v) { return v < selected.GetLength() && selected[v] != 0; };
  auto addFace = [&](uint32_t face) {
    if (face < faceMap.GetLength() && faceMap[face] != 0) {
      faces.Append({&patch, face});
    } else {
      hiddenFaces.Add({&patch, face});
    }
  };
  // No vertex has this number: it fails the length test in isSelected, so a side touching it is
  // dropped without a separate check.
  constexpr uint32_t kNone = UINT32_MAX;
  const unsigned firstLine = lines.GetLength();
  for (uint32_t p = 0; p < grid; ++p) {
    const bool quad = patch.IsValidFace(p);
    if (!quad && !strip) {
      continue;
    }
    const uint32_t l = p / columns, c = p % columns;
    const uint32_t c1 = (c + 1) % columns, l1 = (l + 1) % lineCount;
    const bool pastColumns = c + 1 == columns && !columnsClosed;
    const bool pastLines = l + 1 == lineCount && !linesClosed;
    const uint32_t corner[4] = {p, pastColumns ? kNone : l * columns + c1,
                                pastColumns || pastLines ? kNone : l1 * columns + c1,
                                pastLines ? kNone : l1 * columns + c};
    const PatchLine side[4] = {{0, l, &patch}, {1, c1, &patch}, {0, l1, &patch}, {1, c, &patch}};
    unsigned count = 0;
    for (int k = 0; k < 4; ++k) {
      const uint32_t a = corner[k], b = corner[(k + 1) % 4];
      count += isSelected(a) ? 1 : 0;
      // a equals b where a closed grid of one line or column wraps onto itself; that is no edge.
      if (a != b && isSelected(a) && isSelected(b)) {
        // Smaller vertex first, so that neighbours agree: quad 5 above meets its side as 6 to 10
        // and quad 6 as 10 to 6, and both store (6, 10).
        edges.Append({std::min(a, b), std::max(a, b), &patch});
        lines.Append(side[k]);
      }
    }
    if (quad && count == 4) {
      addFace(p);
    }
  }
  const SSystem::SArray<uint32_t>& triangles = patch.ExtraTriangles();
  for (uint32_t t = 0; t < patch.GetTriangleCount(); ++t) {
    const uint32_t* v = triangles.GetData() + 3 * t;
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = v[k], b = v[(k + 1) % 3];
      if (a != b && isSelected(a) && isSelected(b)) {
        edges.Append({std::min(a, b), std::max(a, b), &patch});
      }
    }
    if (isSelected(v[0]) && isSelected(v[1]) && isSelected(v[2])) {
      // Extra triangles are numbered after the grid: with 12 grid vertices triangle 0 is face 12.
      // Quads use the number of their first corner.
      addFace(grid + t);
    }
  }
  // A line or column counts only when it is selected whole.
  auto whole = [&](const PatchLine& line) {
    const uint32_t length = line.kind == 0 ? columns : lineCount;
    for (uint32_t k = 0; k < length; ++k) {
      if (!isSelected(line.kind == 0 ? line.index * columns + k : k * columns + line.index)) {
        return false;
      }
    }
    return true;
  };
  // Compacts in place from firstLine on, which leaves the lines of earlier patches alone. kept
  // never passes i, so no unread candidate is overwritten.
  unsigned kept = firstLine;
  for (unsigned i = firstLine; i < lines.GetLength(); ++i) {
    if (whole(lines[i])) {
      lines[kept++] = lines[i];
    }
  }
  lines.SetLength(kept);
}

// Afterwards the patch fields hold list positions, not addresses, and must not be followed until
// SelectionFromIndices has run against the same patch order. A patch unknown to the editor becomes
// 0xFFFFFFFF.
void S3DMeshEditor::SelectionToIndices(Selection& selection) const {
  const SelectionPatchPositions patches(*this);
  const Patch* last = nullptr;
  uintptr_t index = 0xFFFFFFFFu;
  for (unsigned i = 0; i < selection.GetLength(); ++i) {
    SelectPoint& point = selection[i];
    if (i == 0 || point.patch != last) {
      last = point.patch;
      const int found = patches.Find(point.patch);
      index = found < 0 ? 0xFFFFFFFFu : static_cast<uintptr_t>(found);
    }
    point.patch = reinterpret_cast<Patch*>(index);
  }
  // The entries were ordered by the old patch values; replacing those can change the order.
  selection.Sort();
}

void S3DMeshEditor::SelectionFromIndices(Selection& selection) const {
  for (SelectPoint& point : selection) {
    const uintptr_t index = reinterpret_cast<uintptr_t>(point.patch);
    // A position outside the list, 0xFFFFFFFF included, becomes a null patch. The entry itself
    // stays, and the methods that look patches up skip it.
    point.patch = index < GetPatchCount() ? m_patches[static_cast<unsigned>(index)] : nullptr;
  }
  selection.Sort();
}

}  // namespace ZorvikGL
