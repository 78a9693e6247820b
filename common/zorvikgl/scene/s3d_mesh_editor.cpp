/*
 * Edits a mesh made of patches, whose vertices can be shrunk together: a degenerate group ties
 * vertices inside one patch, and a seam set ties points of different patches. A seam point names
 * its patch by pointer and its vertex by index, so whatever removes or renumbers vertices has to
 * correct the seam sets as well. Weight maps are kept as parallel lists of names and infos here
 * plus the weights in each patch, and these change together. Geometry and shrinking edits raise
 * the update flag; Update then recomputes the patches, smooths the seams over the result and
 * clears the flag.
 */
#include "common/zorvikgl/scene/s3d_mesh_editor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DMeshEditor, "ZorvikGL::S3DMeshEditor", VKLObject)

S3DMeshEditor::S3DMeshEditor() = default;

// The patches go before the seam sets that they point to.
S3DMeshEditor::~S3DMeshEditor() { m_patches.RemoveAll(); }

// Drops the seam points of patch in [first, first + count) and renumbers those behind the range.
// With first 4 and count 3, vertex 5 goes, vertex 9 becomes 6 and vertex 2 stays. A set can end up
// empty but keeps its place in the list, so set indices held elsewhere stay valid.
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
      // Compacting in place works because kept cannot pass the point being read.
      set->points[kept++] = point;
    }
    set->points.SetLength(kept);
  }
}

// Moves the seam indices of patch in [from, to) by delta, which may be negative. Points outside
// the range, and those of other patches, keep their index.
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

// ---- copy and patches ----

void S3DMeshEditor::Copy(const S3DMeshEditor& source) {
  if (&source == this) {
    return;
  }
  // The old patches go first because they were given a pointer to the seam sets cleared next.
  m_patches.RemoveAll();
  m_seamSets.RemoveAll();
  m_weightMapNames.RemoveAll();
  m_weightMapInfos.RemoveAll();
  m_bUpdateNeeded = 0;
  for (const SeamSet* set : source.m_seamSets) {
    // A null set is copied as an empty one, so every set keeps the index it has in the source.
    auto* copy = new SeamSet;
    if (set != nullptr) {
      copy->points.Copy(set->points);
      copy->flags = set->flags;
    }
    m_seamSets.Add(copy);
  }
  m_weightMapNames.Copy(source.m_weightMapNames);
  m_weightMapInfos.Copy(source.m_weightMapInfos);
  for (Patch* from : source.m_patches) {
    auto* patch = new Patch(&m_seamSets);
    patch->Copy(*from);
    m_patches.Add(patch);
    // The copied sets still point at the source's patches. Each patch, once copied, has its points
    // redirected to the copy, so the sets end up referring to this editor's own patches.
    for (SeamSet* set : m_seamSets) {
      for (PatchPoint& point : set->points) {
        if (point.patch == from) {
          point.patch = patch;
        }
      }
    }
  }
  m_bUpdateNeeded = 1;
}

int S3DMeshEditor::FindPatch(const Patch* patch) const {
  for (uint32_t i = 0; i < m_patches.GetLength(); ++i) {
    if (m_patches[i] == patch) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Takes over patch in both outcomes: when the list is full it is deleted and −1 returned, so the
// caller must not use it after a failure.
int S3DMeshEditor::InsertPatch(uint32_t index, Patch* patch) {
  if (m_patches.GetLength() >= SSystem::kMaxMeshEditorPatches) {
    delete patch;
    return -1;
  }
  // Brings the new patch to the editor's map count, since the weight map operations apply one
  // index to every patch.
  patch->SetWeightMapCount(GetWeightMapCount());
  m_bUpdateNeeded = m_bModified = 1;
  return static_cast<int>(m_patches.InsertAt(index, patch));
}

void S3DMeshEditor::RemovePatch(uint32_t index) {
  if (index >= m_patches.GetLength()) {
    return;
  }
  // Has to come before the removal: it needs the patch's pointer and vertex count, and afterwards
  // the seam sets would still refer to a patch that has left the list.
  RemoveSeamRange(m_seamSets, m_patches[index], 0, m_patches[index]->GetVertexCount());
  m_patches.RemoveBetween(index, 1);
  m_bUpdateNeeded = m_bModified = 1;
}

void S3DMeshEditor::SwapPatches(uint32_t a, uint32_t b) {
  if (a < m_patches.GetLength() && b < m_patches.GetLength()) {
    // Seam points refer to patches by pointer, not by position, so they need no correction and no
    // recomputation is requested.
    std::swap(m_patches[a], m_patches[b]);
    m_bModified = 1;
  }
}

// ---- weight maps ----

void S3DMeshEditor::InsertWeightMap(uint32_t index, const char16_t* name) {
  if (GetWeightMapCount() >= SSystem::kMaxMeshEditorWeightMaps) {
    return;
  }
  // An index past the end appends. When the map limit is reached the call has already returned
  // without a change.
  index = std::min(index, GetWeightMapCount());
  auto* text = new SSystem::SString;
  *text = name;
  m_weightMapNames.InsertAt(index, text);
  m_weightMapInfos.InsertAt(index, new WeightMapInfo);
  for (Patch* patch : m_patches) {
    patch->InsertWeightMap(index);
  }
  m_bModified = 1;
}

uint32_t S3DMeshEditor::RemoveWeightMaps(uint32_t index, uint32_t count) {
  if (index >= GetWeightMapCount()) {
    return 0;
  }
  // Clamping against the remainder avoids adding index and count, which could overflow. With 5
  // maps, index 3 and count 10, two maps are removed and 2 is returned.
  count = std::min(count, GetWeightMapCount() - index);
  m_weightMapNames.RemoveBetween(index, count);
  m_weightMapInfos.RemoveBetween(index, count);
  for (Patch* patch : m_patches) {
    patch->RemoveWeightMaps(index, count);
  }
  m_bModified = 1;
  return count;
}

void S3DMeshEditor::SwapWeightMaps(uint32_t a, uint32_t b) {
  if (a >= GetWeightMapCount() || b >= GetWeightMapCount()) {
    return;
  }
  std::swap(m_weightMapNames[a], m_weightMapNames[b]);
  std::swap(m_weightMapInfos[a], m_weightMapInfos[b]);
  for (Patch* patch : m_patches) {
    patch->SwapWeightMaps(a, b);
  }
  m_bModified = 1;
}

// Lists the maps whose flag 0x1 is clear; ListBoneMaps lists the others, so each map falls in
// exactly one of the two. Both append in ascending order without clearing the list.
void S3DMeshEditor::ListAttributeMaps(SSystem::SArray<uint32_t>& list) const {
  for (uint32_t k = 0; k < GetWeightMapCount(); ++k) {
    if (!(m_weightMapInfos[k]->flags & 0x1)) {
      list.Add(k);
    }
  }
}

void S3DMeshEditor::ListBoneMaps(SSystem::SArray<uint32_t>& list) const {
  for (uint32_t k = 0; k < GetWeightMapCount(); ++k) {
    if (m_weightMapInfos[k]->flags & 0x1) {
      list.Add(k);
    }
  }
}

void S3DMeshEditor::NormalizeBoneWeights() {
  SSystem::SArray<uint32_t> bones;
  ListBoneMaps(bones);
  for (Patch* patch : m_patches) {
    // A patch holding fewer maps than the editor is left alone, because a bone index could
    // otherwise reach past its weights.
    if (patch->GetWeightMapCount() < GetWeightMapCount()) {
      continue;
    }
    const uint32_t n = patch->GetVertexCount();
    float* weights = patch->Weights().GetData();
    for (uint32_t v = 0; v < n; ++v) {
      float sum = 0;
      for (uint32_t k : bones) {
        // Weights are stored map after map, n values each: with 100 vertices, map 2 at vertex 5 is
        // element 205.
        sum += weights[k * n + v];
      }
      // A vertex without bone weight stays as it is, which avoids a division by zero. Otherwise
      // 0.2 and 0.6 add up to 0.8 and become 0.25 and 0.75.
      if (sum > 0) {
        const float scale = 1 / sum;
        for (uint32_t k : bones) {
          weights[k * n + v] *= scale;
        }
        patch->SetModified(true);
      }
    }
  }
}

// Keeps at most the four largest bone weights of a vertex, scales them to a sum of 1 and zeroes
// the rest. Weights 0.4, 0.2, 0.1, 0.1, 0.1 keep the first four with sum 0.8 and become 0.5, 0.25,
// 0.125, 0.125, 0. Vertices with four or fewer are normalized too.
void S3DMeshEditor::LimitBoneWeights() {
  SSystem::SArray<uint32_t> bones;
  ListBoneMaps(bones);
  std::vector<uint32_t> used;
  for (Patch* patch : m_patches) {
    const uint32_t n = patch->GetVertexCount();
    float* weights = patch->Weights().GetData();
    for (uint32_t v = 0; v < n; ++v) {
      used.clear();
      for (uint32_t k : bones) {
        // The map test comes first so that a patch with fewer maps is not read beyond its weights.
        // Only positive weights are collected, so the sum divided by below is above zero.
        if (k < patch->GetWeightMapCount() && weights[k * n + v] > 0) {
          used.push_back(k);
        }
      }
      if (used.empty()) {
        continue;
      }
      // Descending; of equal weights the one listed first stays first.
      std::stable_sort(used.begin(), used.end(),
                       [&](uint32_t a, uint32_t b) { return weights[a * n + v] > weights[b * n + v]; });
      const size_t kept = std::min<size_t>(used.size(), 4);
      float sum = 0;
      for (size_t i = 0; i < kept; ++i) {
        sum += weights[used[i] * n + v];
      }
      for (size_t i = 0; i < used.size(); ++i) {
        float& w = weights[used[i] * n + v];
        w = i < kept ? w / sum : 0.0f;
      }
      patch->SetModified(true);
    }
  }
}

// ---- seam sets and shrinking ----

int S3DMeshEditor::FindInSeamSet(const SeamSet& set, const PatchPoint& point) {
  // Group 0 stands for a vertex in no group. Without that distinction two ungrouped vertices of a
  // patch would match each other.
  const uint32_t group = point.patch != nullptr ? point.patch->GroupOf(point.vertex) : 0;
  for (uint32_t i = 0; i < set.points.GetLength(); ++i) {
    const PatchPoint& entry = set.points[i];
    // Another vertex of the same group counts as a match, so one entry stands for its whole group.
    // A null patch gives group 0, which stops the test before the patch is used.
    if (entry.patch == point.patch &&
        (entry.vertex == point.vertex || (group != 0 && point.patch->GroupOf(entry.vertex) == group))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int S3DMeshEditor::FindSeamSet(const PatchPoint& point) const {
  for (uint32_t s = 0; s < m_seamSets.GetLength(); ++s) {
    if (m_seamSets[s] != nullptr && FindInSeamSet(*m_seamSets[s], point) >= 0) {
      return static_cast<int>(s);
    }
  }
  return -1;
}

int S3DMeshEditor::AddSeamSet(uint32_t flags, const PatchPoint* points, uint32_t count) {
  // Refusing before any point is moved leaves the existing sets untouched when the list is full.
  if (m_seamSets.GetLength() >= SSystem::kMaxMeshEditorSeamSets) {
    return -1;
  }
  auto* set = new SeamSet;
  set->flags = flags;
  for (uint32_t i = 0; i < count && set->points.GetLength() < SSystem::kMaxMeshSeamSetEntries; ++i) {
    // A point is taken out of its earlier set before it joins the new one. The set is looked up
    // afresh for each point because deleting an emptied set shifts the indices behind it.
    const int s = FindSeamSet(points[i]);
    if (s >= 0) {
      SeamSet* old = m_seamSets[s];
      old->points.RemoveBetween(static_cast<unsigned>(FindInSeamSet(*old, points[i])), 1);
      if (old->points.GetLength() == 0) {
        m_seamSets.RemoveBetween(static_cast<unsigned>(s), 1);
      }
    }
    set->points.Append(points[i]);
  }
  // Added last, so the returned index already accounts for the sets removed above. Points beyond
  // the entry limit are not reached and stay in their earlier sets.
  return static_cast<int>(m_seamSets.Add(set));
}

// Appends everything tied to point: for a point in a seam set, the group of each entry, or the
// entry alone where it has no group. False means the point is tied to nothing, and the caller has
// to add it itself.
bool S3DMeshEditor::CollectShrunkPoints(SSystem::SArray<PatchPoint>& list, const PatchPoint& point) const {
  const int s = FindSeamSet(point);
  if (s < 0) {
    return point.patch->CollectDegeneratePoints(list, point.vertex);
  }
  for (const PatchPoint& entry : m_seamSets[s]->points) {
    if (!entry.patch->CollectDegeneratePoints(list, entry.vertex)) {
      list.Add(entry);
    }
  }
  return true;
}

void S3DMeshEditor::UntiShrinkPoint(const PatchPoint& point) {
  // The set is looked up while the group still ties the point to it.
  const int s = FindSeamSet(point);
  // Only this point's own group is released, but the seam set below goes as a whole, so the points
  // of the other patches lose their tie to one another as well.
  point.patch->ReleaseDegenerateGroup(point.vertex);
  point.patch->MarkGeometryDirty();
  if (s >= 0) {
    m_seamSets.RemoveBetween(static_cast<unsigned>(s), 1);
  }
  m_bUpdateNeeded = m_bModified = 1;
}

// Ties the points, with everything already tied to them, into one shrunk point. Vertices 3 and 7
// of one patch and 2 of another give the group {3, 7} in the first patch and a seam set of two
// entries, one per patch.
void S3DMeshEditor::ShrinkPoints(const SSystem::SArray<PatchPoint>& points, uint32_t flags) {
  SSystem::SArraySet<PatchPoint> all;
  // Everything is collected before the first point is released, because releasing removes the ties
  // that lead to the other members.
  for (const PatchPoint& point : points) {
    if (!CollectShrunkPoints(all, point)) {
      all.Append(point);
    }
  }
  // The grouping below takes runs of equal patches, so it needs the points of one patch side by
  // side. Overlapping ties can also have collected a point more than once.
  all.Normalize();
  for (const PatchPoint& point : points) {
    UntiShrinkPoint(point);
  }
  SSystem::SArray<PatchPoint> representatives;
  SSystem::SArray<uint32_t> run;
  for (uint32_t i = 0; i < all.GetLength();) {
    Patch* patch = all[i].patch;
    run.SetLength(0);
    for (; i < all.GetLength() && all[i].patch == patch; ++i) {
      run.Add(all[i].vertex);
    }
    patch->MarkGeometryDirty();
    // One vertex per patch is enough, since seam lookups match any member of its group. The run
    // holds at least one vertex here, as the outer loop stopped at a point of this patch.
    representatives.Add({patch, run[0]});
    if (run.GetLength() > 1) {
      patch->AddDegenerateGroup(flags, run.GetData(), run.GetLength());
    }
  }
  // Points of a single patch are fully tied by their group and need no seam set.
  if (representatives.GetLength() > 1) {
    AddSeamSet(flags, representatives.GetData(), representatives.GetLength());
  }
  m_bUpdateNeeded = m_bModified = 1;
}

uint32_t S3DMeshEditor::GetPointFlags(const SSystem::SArray<PatchPoint>& points) const {
  uint32_t flags = 0;
  for (const PatchPoint& point : points) {
    const int s = FindSeamSet(point);
    // The flags of a seam set take precedence over those of the group. The result combines all
    // points, so a set bit means that at least one of them has it.
    flags |= s >= 0 ? m_seamSets[s]->flags : point.patch->GroupFlags(point.vertex);
  }
  return flags;
}

void S3DMeshEditor::SetPointFlags(const SSystem::SArray<PatchPoint>& points, uint32_t flags) {
  for (const PatchPoint& point : points) {
    const int s = FindSeamSet(point);
    if (s >= 0) {
      m_seamSets[s]->flags = flags;
    }
    point.patch->SetGroupFlags(point.vertex, flags);
  }
  // Flags influence the result of Update, as SmoothSeams passes over sets with flag 0x1.
  m_bUpdateNeeded = m_bModified = 1;
}

// ---- recomputation ----

void S3DMeshEditor::Update(const BuildParam& param) {
  if (!m_bUpdateNeeded) {
    return;
  }
  // Every patch must have its fresh normals before the seams are smoothed, because SmoothSeams
  // averages normals across patches.
  for (Patch* patch : m_patches) {
    patch->UpdateVertexNormals();
    patch->UpdateCornerTable();
  }
  SmoothSeams(param);
  m_bUpdateNeeded = 0;
}

namespace {

using Vec3 = S3DMeshEditor::Patch::Vector3;

Vec3 Normalized(Vec3 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A vector of length zero is returned unchanged instead of being divided by zero.
  return length > 0 ? Vec3{v.x / length, v.y / length, v.z / length} : v;
}

// The vertex normal as drawn: reversed where the vertex is drawn reversed.
Vec3 DrawnNormal(const S3DMeshEditor::Patch& patch, uint32_t v) {
  const Vec3& n = patch.Normals()[v];
  return patch.IsDrawnReversed(v) ? Vec3{-n.x, -n.y, -n.z} : n;
}

// Sets every member of v's group (or v) to position.
void MoveGroup(S3DMeshEditor::Patch& patch, uint32_t v, const Vec3& position) {
  SSystem::SArray<uint32_t> members;
  // Yields v alone when it is in no group, so grouped and single vertices take the same path.
  patch.GroupOrSelf(members, v);
  for (uint32_t m : members) {
    patch.Positions()[m] = position;
  }
  patch.MarkGeometryDirty();
}

}  // namespace

void S3DMeshEditor::SmoothSeams(const BuildParam& param) {
  // The angle is in degrees and halved: two normals 60 degrees apart each lie 30 degrees from
  // their average, so an angle of 60 gives cos 30°, about 0.866. Without flag 0x4 the limit is −1,
  // the lowest cosine, and the angle does not restrict smoothing.
  const float threshold =
      (param.flags & 0x4) ? static_cast<float>(std::cos(param.angle * 3.14159265358979323846 / 360.0)) : -1.0f;
  SSystem::SArray<uint32_t> members;
  for (const SeamSet* set : m_seamSets) {
    if (set == nullptr || (set->flags & 0x1) || set->points.GetLength() == 0) {
      continue;
    }
    Vec3 position{0, 0, 0}, normal{0, 0, 0};
    for (const PatchPoint& e : set->points) {
      const Vec3& p = e.patch->Positions()[e.vertex];
      // Normals are summed as drawn, so a patch drawn reversed adds to its neighbour's normal
      // across the seam instead of cancelling it.
      const Vec3 n = DrawnNormal(*e.patch, e.vertex);
      position = {position.x + p.x, position.y + p.y, position.z + p.z};
      normal = {normal.x + n.x, normal.y + n.y, normal.z + n.z};
    }
    const float count = static_cast<float>(set->points.GetLength());
    position = {position.x / count, position.y / count, position.z / count};
    normal = Normalized(normal);
    for (const PatchPoint& e : set->points) {
      // The position is shared before the angle test, so the seam closes even where the normals
      // differ too much and keep their hard edge.
      MoveGroup(*e.patch, e.vertex, position);
      const Vec3 own = Normalized(DrawnNormal(*e.patch, e.vertex));
      if (normal.x * own.x + normal.y * own.y + normal.z * own.z < threshold) {
        continue;
      }
      members.SetLength(0);
      e.patch->GroupOrSelf(members, e.vertex);
      for (uint32_t m : members) {
        // The average is in drawn direction, so it is turned back for reversed vertices before
        // being stored.
        e.patch->Normals()[m] =
            e.patch->IsDrawnReversed(m) ? Vec3{-normal.x, -normal.y, -normal.z} : normal;
      }
      e.patch->SetModified(true);
    }
  }
}

// Moves shrunk points to their average position in the stored geometry, first group by group
// inside the patches, then across the seam sets.
void S3DMeshEditor::WeldShrunkPoints() {
  for (Patch* patch : m_patches) {
    const auto& groups = patch->DegenerateGroups();
    const auto& members = patch->DegenerateMembers();
    for (uint32_t g = 0; g < groups.GetLength(); ++g) {
      // The end is clipped to the member list, and a group with nothing left is skipped, which
      // also keeps the count from being zero.
      const uint32_t first = groups[g].first, end = std::min(first + groups[g].count, members.GetLength());
      if (first >= end) {
        continue;
      }
      Vec3 sum{0, 0, 0};
      for (uint32_t i = first; i < end; ++i) {
        const Vec3& p = patch->Positions()[members[i]];
        sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
      }
      const float count = static_cast<float>(end - first);
      // Writing starts only after the sum is complete, so every member counts with its old
      // position: x values 0, 1 and 5 all become 2.
      for (uint32_t i = first; i < end; ++i) {
        patch->Positions()[members[i]] = {sum.x / count, sum.y / count, sum.z / count};
      }
      patch->MarkGeometryDirty();
    }
  }
  for (const SeamSet* set : m_seamSets) {
    // An empty set would give a count of zero to divide by.
    if (set == nullptr || set->points.GetLength() == 0) {
      continue;
    }
    Vec3 sum{0, 0, 0};
    for (const PatchPoint& e : set->points) {
      const Vec3& p = e.patch->Positions()[e.vertex];
      sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    }
    const float count = static_cast<float>(set->points.GetLength());
    for (const PatchPoint& e : set->points) {
      e.patch->Positions()[e.vertex] = {sum.x / count, sum.y / count, sum.z / count};
      e.patch->MarkGeometryDirty();
    }
  }
  m_bUpdateNeeded = m_bModified = 1;
}

}  // namespace ZorvikGL
