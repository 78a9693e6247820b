/*
 * Edits a grid patch in place while keeping its parallel arrays, stored vertex indices and the
 * owner's seam entries in step. Line and column edits are built from the vertex and face
 * primitives, which do the renumbering; an insertion then fills its new row from the neighbouring
 * rows. During those edits the grid size changes last, because the offsets still follow the old
 * numbering. Degenerate groups are held twice, as runs in a member list and as a 1-based group
 * number per vertex, and an edit has to update both. Geometry edits only set dirty flags here;
 * normals and the corner table are not recomputed.
 */
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DMeshEditor::Patch, "ZorvikGL::S3DMeshEditor::Patch", VKLObject)

namespace {

using Patch = S3DMeshEditor::Patch;

// Inserts count copies of value at index (clamped) into array.
template <class T>
void InsertRange(SSystem::SArray<T>& array, uint32_t index, uint32_t count, const T& value) {
  if (count == 0) {
    return;
  }
  const uint32_t length = array.GetLength();
  index = std::min(index, length);
  array.SetLength(length + count);
  T* data = array.GetData();
  // The ranges overlap when the tail is longer than count, which memmove allows. The elements move
  // as raw bytes, so T has to be trivially copyable.
  std::memmove(static_cast<void*>(data + index + count), data + index, sizeof(T) * (length - index));
  // A new tail is zero already (the imports append a whole mesh so).
  const T zero{};
  // After a move inside the array the gap still holds old elements, so it is filled even when
  // value is zero. Only an append of an all-zero value can skip the fill.
  if (index < length || std::memcmp(&value, &zero, sizeof(T)) != 0) {
    std::fill_n(data + index, count, value);
  }
}

// a × (1 − t) + b × t.
Patch::Vector3 Mix(const Patch::Vector3& a, const Patch::Vector3& b, float t) {
  return {a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t, a.z * (1 - t) + b.z * t};
}

// Scale weight for a pixel pair, t × 256 rounded down, kept within 0…256.
unsigned PairWeight(float t) {
  // The clamp matters because the insertions pass t on unclamped: t = 1.5 extrapolates positions,
  // but the colours get weights 0 and 256. Inside the range, t = 0.25 gives 64 and its counterpart
  // 192.
  const float w = std::floor(t * 256.0f);
  return w <= 0 ? 0u : w >= 256 ? 256u : static_cast<unsigned>(w);
}

// The weights are in 256ths. Both callers pass two that add up to no more than 256, so the sum
// stays within the range of the inputs.
ZGLPixelPair Blend(const ZGLPixelPair& a, unsigned wa, const ZGLPixelPair& b, unsigned wb) {
  ZGLPixelPair sa, sb;
  a.Scale(sa, wa);
  b.Scale(sb, wb);
  return sa.Add(sa, sb);
}

// A zero vector is left as it is instead of being divided by zero, as when two opposite normals
// are mixed half and half.
void Normalize(Patch::Vector3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length > 0) {
    v = {v.x / length, v.y / length, v.z / length};
  }
}

}  // namespace

// The list belongs to the caller and may be null; every edit that touches seam entries tests for
// that first.
S3DMeshEditor::Patch::Patch(SeamSetList* seamSets) : m_pSeamSets(seamSets) {}

S3DMeshEditor::Patch::~Patch() = default;

void S3DMeshEditor::Patch::Copy(const Patch& source) {
  // Copying onto itself moves no data but still leaves the patch fully dirty, as any other copy
  // does.
  if (&source == this) {
    MarkAll();
    return;
  }
  m_name = source.m_name;
  m_nColumns = source.m_nColumns;
  m_nLines = source.m_nLines;
  m_nWeightMaps = source.m_nWeightMaps;
  m_nLayer = source.m_nLayer;
  m_nFlags = source.m_nFlags;
  m_positions = source.m_positions;
  m_normals = source.m_normals;
  m_faceNormals = source.m_faceNormals;
  m_uvs = source.m_uvs;
  m_colors = source.m_colors;
  m_weights = source.m_weights;
  m_edgeSet.Copy(source.m_edgeSet);
  m_faceMap = source.m_faceMap;
  m_faceShifter = source.m_faceShifter;
  m_drawnVertices = source.m_drawnVertices;
  m_drawnIndex = source.m_drawnIndex;
  // The sums are derived data and are dropped rather than copied; the dirty flags set at the end
  // ask for them to be rebuilt.
  m_cornerSums.SetLength(0);
  m_degenerateMap = source.m_degenerateMap;
  m_degenerateGroups = source.m_degenerateGroups;
  m_degenerateMembers = source.m_degenerateMembers;
  m_extraTriangles = source.m_extraTriangles;
  MarkAll();
}

// ---- vertex and face primitives ----

void S3DMeshEditor::Patch::InsertVertices(uint32_t index, uint32_t count) {
  const uint32_t n = GetVertexCount();
  // The counts are widened to 64 bits so that neither the sum nor the product with the map count
  // can wrap and slip under a cap. A refusal changes nothing, and callers detect it by comparing
  // the vertex count before and after.
  const uint64_t total = uint64_t{n} + count;
  if (count == 0 || total > SSystem::kMaxMeshPatchVertices ||
      total * m_nWeightMaps > SSystem::kMaxMeshPatchWeightFloats) {
    return;
  }
  index = std::min(index, n);
  InsertRange(m_positions, index, count, Vector3{0, 0, 0});
  InsertRange(m_normals, index, count, Vector3{0, 0, 0});
  InsertRange(m_uvs, index, count, UV{0, 0});
  InsertRange(m_colors, index, count, ZGLPixelPair{0xFFFFFFFFu, 0});
  InsertRange(m_degenerateMap, index, count, 0u);
  // From the last map to the first, so that the earlier maps' offsets hold.
  m_weights.SetLength(n * m_nWeightMaps);
  // With 4 vertices, 2 maps, index 1 and count 2, the insertions go to 5 and then 1. The other way
  // round, map 1 would already have moved by 2 when its offset was used.
  for (uint32_t k = m_nWeightMaps; k-- > 0;) {
    InsertRange(m_weights, k * n + index, count, 0.0f);
  }
  MarkAll();
  // Old indices are all below the new total, so this bound shifts each one at or above the
  // insertion point. The group map needs no shift: it is indexed by vertex and its entries moved
  // with the other arrays.
  ShiftVertexIndices(index, static_cast<uint32_t>(total), static_cast<int32_t>(count));
}

void S3DMeshEditor::Patch::ShiftVertexIndices(uint32_t from, uint32_t to, int32_t delta) {
  auto shift = [&](uint32_t& v) {
    if (v >= from && v < to) {
      v += delta;
    }
  };
  for (Edge& e : m_edgeSet) {
    shift(e.a);
    shift(e.b);
  }
  // The edges were rewritten in place through references, without the set taking part, so it is
  // normalized once after all of them have changed.
  m_edgeSet.Normalize();
  for (uint32_t& v : m_degenerateMembers) {
    shift(v);
  }
  for (uint32_t& v : m_extraTriangles) {
    shift(v);
  }
  if (m_pSeamSets != nullptr) {
    S3DMeshEditor::ShiftSeamIndices(*m_pSeamSets, this, from, to, delta);
  }
}

void S3DMeshEditor::Patch::RemoveVertices(uint32_t index, uint32_t count) {
  const uint32_t n = GetVertexCount();
  if (index >= n || count == 0) {
    return;
  }
  count = std::min(count, n - index);
  const uint32_t end = index + count;
  m_positions.RemoveBetween(index, count);
  m_normals.RemoveBetween(index, count);
  m_uvs.RemoveBetween(index, count);
  m_colors.RemoveBetween(index, count);
  m_degenerateMap.RemoveBetween(index, count);
  // Storage may be shorter than the maps need; it is brought to full size first so that the offset
  // of each map is valid.
  m_weights.SetLength(n * m_nWeightMaps);
  for (uint32_t k = m_nWeightMaps; k-- > 0;) {
    m_weights.RemoveBetween(k * n + index, count);
  }
  // Returns false for an index in the range; lowers one above it.
  auto keep = [&](uint32_t& v) {
    if (v >= end) {
      v -= count;
      return true;
    }
    return v < index;
  };

  unsigned kept = 0;
  // The edge is a copy, so one that loses an end can be half renumbered without harm: it is never
  // written back. Survivors are packed towards the front, and since kept never passes the read
  // position nothing unread is overwritten.
  for (Edge e : m_edgeSet) {
    if (keep(e.a) && keep(e.b)) {
      m_edgeSet[kept++] = e;
    }
  }
  m_edgeSet.SetLength(kept);

  SSystem::SArray<uint32_t> members;
  // Member runs are rebuilt in group order, which RemoveGroup depends on. A group may end up with
  // one member or none and still keeps its place, so the group numbers in the map stay right; the
  // line and column removals clean up such groups afterwards.
  for (DegenerateGroup& group : m_degenerateGroups) {
    const uint32_t first = members.GetLength();
    for (uint32_t i = group.first; i < group.first + group.count && i < m_degenerateMembers.GetLength(); ++i) {
      uint32_t v = m_degenerateMembers[i];
      if (keep(v)) {
        members.Add(v);
      }
    }
    group.first = first;
    group.count = members.GetLength() - first;
  }
  m_degenerateMembers.Swap(members);

  if (m_pSeamSets != nullptr) {
    S3DMeshEditor::RemoveSeamRange(*m_pSeamSets, this, index, count);
  }

  // Triangles losing a corner go, with their faces.
  const uint32_t grid = GetGridVertexCount();
  uint32_t keptTriangles = 0;
  for (uint32_t t = 0; t < GetTriangleCount(); ++t) {
    uint32_t corners[3] = {m_extraTriangles[3 * t], m_extraTriangles[3 * t + 1], m_extraTriangles[3 * t + 2]};
    if (!(keep(corners[0]) & keep(corners[1]) & keep(corners[2]))) {
      // Faces of triangles dropped earlier are already gone, so the current one sits at the kept
      // count, not at t. If triangle 1 of 3 is dropped, the face of triangle 2 is then found at
      // grid + 1.
      RemoveFaces(grid + keptTriangles, 1);
      continue;
    }
    std::copy_n(corners, 3, &m_extraTriangles[3 * keptTriangles]);
    ++keptTriangles;
  }
  m_extraTriangles.SetLength(3 * keptTriangles);
  MarkAll();
}

void S3DMeshEditor::Patch::InsertFaces(uint32_t index, uint32_t count) {
  // Faces share the vertex cap. A refusal is silent, and InsertTriangle recognizes it by the
  // unchanged face count.
  if (count == 0 || uint64_t{GetFaceCount()} + count > SSystem::kMaxMeshPatchVertices) {
    return;
  }
  InsertRange(m_faceNormals, index, count, Vector3{0, 0, 0});
  InsertRange(m_faceMap, index, count, int8_t{1});
  InsertRange(m_faceShifter, index, count, uint8_t{0});
  MarkAll();
}

void S3DMeshEditor::Patch::RemoveFaces(uint32_t index, uint32_t count) {
  m_faceNormals.RemoveBetween(index, count);
  m_faceMap.RemoveBetween(index, count);
  m_faceShifter.RemoveBetween(index, count);
  MarkAll();
}

bool S3DMeshEditor::Patch::InsertTriangle(uint32_t position, int8_t value, const uint32_t corners[3]) {
  const uint32_t n = GetVertexCount();
  if (corners[0] >= n || corners[1] >= n || corners[2] >= n) {
    return false;
  }
  const uint32_t faces = GetFaceCount();
  position = std::min(position, GetTriangleCount());
  // The face goes in first because this step can be refused; the corners are stored only once it
  // has succeeded, so a triangle never exists without its face.
  InsertFaces(GetGridVertexCount() + position, 1);
  if (GetFaceCount() == faces) {
    return false;
  }
  // If the face map is shorter than the grid, the insertion was clamped to its end, and the new
  // face is then the last one.
  m_faceMap[std::min(GetGridVertexCount() + position, GetFaceCount() - 1)] = value;
  for (uint32_t i = 0; i < 3; ++i) {
    m_extraTriangles.InsertAt(3 * position + i, corners[i]);
  }
  return true;
}

// ---- weight maps ----

void S3DMeshEditor::Patch::SetWeightMapCount(uint32_t count) {
  if (count < m_nWeightMaps) {
    RemoveWeightMaps(count, m_nWeightMaps - count);
  }
  while (m_nWeightMaps < count && m_nWeightMaps < SSystem::kMaxMeshEditorWeightMaps) {
    const uint32_t before = m_nWeightMaps;
    InsertWeightMap(m_nWeightMaps);
    // A refused insertion leaves the count unchanged, and without this test the loop would never
    // end.
    if (m_nWeightMaps == before) {
      return;
    }
  }
}

void S3DMeshEditor::Patch::InsertWeightMap(uint32_t index) {
  const uint32_t n = GetVertexCount();
  if (uint64_t{n} * (m_nWeightMaps + 1) > SSystem::kMaxMeshPatchWeightFloats) {
    return;
  }
  index = std::min(index, m_nWeightMaps);
  m_weights.SetLength(n * m_nWeightMaps);
  // A map is one contiguous block of n floats, so a single insertion makes room for it and moves
  // the later maps up whole.
  InsertRange(m_weights, index * n, n, 0.0f);
  ++m_nWeightMaps;
  m_bModified = 1;
}

void S3DMeshEditor::Patch::RemoveWeightMaps(uint32_t index, uint32_t count) {
  if (index >= m_nWeightMaps) {
    return;
  }
  count = std::min(count, m_nWeightMaps - index);
  const uint32_t n = GetVertexCount();
  m_weights.SetLength(n * m_nWeightMaps);
  m_weights.RemoveBetween(index * n, count * n);
  m_nWeightMaps -= count;
  m_bModified = 1;
}

void S3DMeshEditor::Patch::SwapWeightMaps(uint32_t a, uint32_t b) {
  if (a >= m_nWeightMaps || b >= m_nWeightMaps || a == b) {
    return;
  }
  const uint32_t n = GetVertexCount();
  m_weights.SetLength(n * m_nWeightMaps);
  // The blocks cannot overlap, because the equal case was turned away above; swap_ranges requires
  // that.
  std::swap_ranges(&m_weights[0] + a * n, &m_weights[0] + (a + 1) * n, &m_weights[0] + b * n);
  m_bModified = 1;
}

// ---- grid edits ----

void S3DMeshEditor::Patch::InterpolateInto(uint32_t index, uint32_t prev, uint32_t next, float t) {
  // All three indices use the numbering after the insertion. The new vertex's normal is not mixed
  // and stays as InsertVertices made it.
  m_positions[index] = Mix(m_positions[prev], m_positions[next], t);
  m_uvs[index] = {m_uvs[prev].u * (1 - t) + m_uvs[next].u * t, m_uvs[prev].v * (1 - t) + m_uvs[next].v * t};
  m_colors[index] = Blend(m_colors[prev], PairWeight(1 - t), m_colors[next], PairWeight(t));
  const uint32_t n = GetVertexCount();
  for (uint32_t k = 0; k < m_nWeightMaps; ++k) {
    float* w = &m_weights[k * n];
    w[index] = w[prev] * (1 - t) + w[next] * t;
  }
}

void S3DMeshEditor::Patch::GroupOrSelf(SSystem::SArray<uint32_t>& out, uint32_t vertex) const {
  const uint32_t group = GroupOf(vertex);
  // A group number beyond the list counts as no group, so the vertex stands for itself. The loop
  // below likewise stops at the end of the members.
  if (group == 0 || group > m_degenerateGroups.GetLength()) {
    out.Add(vertex);
    return;
  }
  const DegenerateGroup& g = m_degenerateGroups[group - 1];
  for (uint32_t i = g.first; i < g.first + g.count && i < m_degenerateMembers.GetLength(); ++i) {
    out.Add(m_degenerateMembers[i]);
  }
}

uint32_t S3DMeshEditor::Patch::GroupFlags(uint32_t vertex) const {
  const uint32_t group = GroupOf(vertex);
  return group == 0 || group > m_degenerateGroups.GetLength() ? 0 : m_degenerateGroups[group - 1].flags;
}

void S3DMeshEditor::Patch::SetGroupFlags(uint32_t vertex, uint32_t flags) {
  const uint32_t group = GroupOf(vertex);
  if (group != 0 && group <= m_degenerateGroups.GetLength()) {
    m_degenerateGroups[group - 1].flags = flags;
    // Group flags decide whether the members' normals are kept apart, so changing them makes the
    // geometry dirty.
    m_bGeometryDirty = m_bModified = 1;
  }
}

void S3DMeshEditor::Patch::MergeGroups(uint32_t a, uint32_t b) {
  if (a == b || (GroupOf(a) != 0 && GroupOf(a) == GroupOf(b))) {
    return;  // already one point, or one group: merging would list members twice
  }
  SSystem::SArray<uint32_t> list;
  GroupOrSelf(list, a);
  GroupOrSelf(list, b);
  // The flags are read before the call, which dissolves both old groups. The merged group carries
  // the flags of either one.
  AddDegenerateGroup(GroupFlags(a) | GroupFlags(b), list.GetData(), list.GetLength());
}

// Only the face value is copied; the shifter of a new face stays 0.
void S3DMeshEditor::Patch::CopyFaceValue(uint32_t to, uint32_t from) {
  if (to < GetFaceCount() && from < GetFaceCount()) {
    m_faceMap[to] = m_faceMap[from];
  }
}

// One grid insertion, for lines (along = lines) or columns (along =
// columns): k is the new line or column, at = vertex index of (k, j).
struct S3DMeshEditor::Patch::GridInsert {
  Patch& patch;
  bool columns;
  // Along counts the rows in the direction of the insertion and Across the points in one such row.
  // Grid faces are numbered like grid vertices, so At serves for both.
  uint32_t Along() const { return columns ? patch.m_nColumns : patch.m_nLines; }
  uint32_t Across() const { return columns ? patch.m_nLines : patch.m_nColumns; }
  uint32_t At(uint32_t k, uint32_t j) const {
    return columns ? j * patch.m_nColumns + k : k * patch.m_nColumns + j;
  }

  // Steps after the new vertices and faces are in and the count is raised.
  void Finish(uint32_t k, float t) {
    const uint32_t along = Along();
    const uint32_t across = Across();
    // The neighbours wrap round whatever the closed flags say. A row appended at the end lies
    // between the last and the first, so t = 0 repeats the last one; at row 0, t = 1 repeats the
    // old first one.
    const uint32_t prev = k == 0 ? along - 1 : k - 1;
    const uint32_t next = k + 1 == along ? 0 : k + 1;
    for (uint32_t j = 0; j < across; ++j) {
      patch.InterpolateInto(At(k, j), At(prev, j), At(next, j), t);
    }
    // The new faces take the values of a neighbouring face row.
    const uint32_t source = (k + 2 >= along && k > 0) ? k - 1 : k + 1;
    if (source < along) {
      for (uint32_t j = 0; j < across; ++j) {
        patch.CopyFaceValue(At(k, j), At(source, j));
      }
    }
    // Groups running across the new row take its vertex in.
    if (k != prev && k != next && prev != next) {
      for (uint32_t j = 0; j < across; ++j) {
        const uint32_t v = At(k, j);
        // The group number is read afresh for each point, because AddDegenerateGroup dissolves the
        // old group and renumbers the later ones.
        const uint32_t g = patch.GroupOf(At(prev, j));
        if (patch.GroupOf(v) != 0 || g == 0 || g != patch.GroupOf(At(next, j))) {
          continue;
        }
        SSystem::SArray<uint32_t> list;
        patch.GroupOrSelf(list, At(prev, j));
        list.Add(v);
        patch.AddDegenerateGroup(patch.m_degenerateGroups[g - 1].flags, list.GetData(), list.GetLength());
      }
    }
    // A closed seam along the row carries over to it.
    const uint32_t last = across - 1;
    // A row is seamed when its first and last points are in one group, as where a tube's two sides
    // meet. With 4 columns, those are points 4 × row and 4 × row + 3.
    auto seamed = [&](uint32_t row) {
      const uint32_t g = patch.GroupOf(At(row, 0));
      return g != 0 && g == patch.GroupOf(At(row, last));
    };
    if (across > 1 && seamed(prev) && seamed(next)) {
      patch.MergeGroups(At(k, 0), At(k, last));
    }
  }
};

void S3DMeshEditor::Patch::InsertLine(uint32_t line, float t) {
  if (m_nColumns == 0 || line > m_nLines) {
    return;
  }
  const uint32_t vertices = GetVertexCount();
  InsertVertices(line * m_nColumns, m_nColumns);
  if (GetVertexCount() == vertices) {
    return;  // refused by the cap
  }
  InsertFaces(line * m_nColumns, m_nColumns);
  // The first line has no neighbours to interpolate from, so it keeps the neutral values of the
  // primitives.
  if (m_nLines++ == 0) {
    return;
  }
  GridInsert{*this, false}.Finish(line, t);
}

void S3DMeshEditor::Patch::InsertColumn(uint32_t column, float t) {
  if (m_nLines == 0 || column > m_nColumns) {
    return;
  }
  // The column goes in one vertex at a time, so the caps are tested for the whole column
  // beforehand; a refusal halfway would leave lines of unequal length.
  if (uint64_t{GetVertexCount()} + m_nLines > SSystem::kMaxMeshPatchVertices ||
      (uint64_t{GetVertexCount()} + m_nLines) * m_nWeightMaps > SSystem::kMaxMeshPatchWeightFloats) {
    return;
  }
  // Going from the last line to the first keeps the earlier offsets valid while the column count
  // is still the old one. With 3 columns, 2 lines and column 1, the insertions go to 4 and then 1,
  // and the new vertices end up at 1 and 5.
  for (uint32_t l = m_nLines; l-- > 0;) {
    InsertVertices(column + l * m_nColumns, 1);
    InsertFaces(column + l * m_nColumns, 1);
  }
  if (m_nColumns++ == 0) {
    return;
  }
  GridInsert{*this, true}.Finish(column, t);
}

void S3DMeshEditor::Patch::RemoveLine(uint32_t line) {
  if (m_nColumns == 0 || m_nLines < 2 || line >= m_nLines) {
    return;
  }
  // Vertices go first, while the faces still match the old grid size, because RemoveVertices uses
  // that size to find the faces of dropped triangles. The last remaining line is never removed.
  RemoveVertices(line * m_nColumns, m_nColumns);
  RemoveFaces(line * m_nColumns, m_nColumns);
  --m_nLines;
  CleanupDegenerateGroups();
}

void S3DMeshEditor::Patch::RemoveColumn(uint32_t column) {
  if (m_nLines == 0 || m_nColumns < 2 || column >= m_nColumns) {
    return;
  }
  // As in InsertColumn, the last line comes first, so the offsets of the lines before it still
  // hold.
  for (uint32_t l = m_nLines; l-- > 0;) {
    RemoveVertices(column + l * m_nColumns, 1);
    RemoveFaces(column + l * m_nColumns, 1);
  }
  --m_nColumns;
  CleanupDegenerateGroups();
}

// The weight storage has to be at full size already; SwapLine sees to that. Group numbers travel
// with the records, but the member list is left to the caller.
void S3DMeshEditor::Patch::SwapVertexRecords(uint32_t a, uint32_t b) {
  std::swap(m_positions[a], m_positions[b]);
  std::swap(m_normals[a], m_normals[b]);
  std::swap(m_uvs[a], m_uvs[b]);
  std::swap(m_colors[a], m_colors[b]);
  std::swap(m_degenerateMap[a], m_degenerateMap[b]);
  const uint32_t n = GetVertexCount();
  for (uint32_t k = 0; k < m_nWeightMaps; ++k) {
    std::swap(m_weights[k * n + a], m_weights[k * n + b]);
  }
}

void S3DMeshEditor::Patch::SetFace(uint32_t face, int8_t value, uint8_t shifter) {
  if (face >= GetFaceCount()) {
    return;
  }
  // A short shifter array is padded with zeros up to this face, so the write below stays inside
  // it.
  if (m_faceShifter.GetLength() <= face) {
    InsertRange(m_faceShifter, m_faceShifter.GetLength(), face + 1 - m_faceShifter.GetLength(), uint8_t{0});
  }
  m_faceMap[face] = value;
  m_faceShifter[face] = shifter;
  MarkAll();
}

void S3DMeshEditor::Patch::SwapLine(uint32_t a, uint32_t b) {
  if (a == b || a >= m_nLines || b >= m_nLines) {
    return;
  }
  const uint32_t m = std::min(a, b);
  const uint32_t M = std::max(a, b);
  const uint32_t columns = m_nColumns;
  m_weights.SetLength(GetVertexCount() * m_nWeightMaps);
  for (uint32_t c = 0; c < columns; ++c) {
    SwapVertexRecords(m * columns + c, M * columns + c);
    const uint32_t f0 = m * columns + c;
    const uint32_t f1 = (M - 1) * columns + c;
    if (f1 < GetFaceCount()) {
      std::swap(m_faceMap[f0], m_faceMap[f1]);
      std::swap(m_faceShifter[f0], m_faceShifter[f1]);
    }
  }
  const uint32_t grid = GetGridVertexCount();
  auto move = [&](uint32_t& v) {
    if (v >= grid) {
      return;
    }
    const uint32_t l = v / columns;
    if (l == m || l == M) {
      v = (l == m ? M : m) * columns + v % columns;
    }
  };
  for (uint32_t& v : m_degenerateMembers) {
    move(v);
  }
  if (m_pSeamSets != nullptr) {
    for (unsigned i = 0; i < m_pSeamSets->GetLength(); ++i) {
      SeamSet* set = (*m_pSeamSets)[i];
      for (unsigned j = 0; set != nullptr && j < set->points.GetLength(); ++j) {
        if (set->points[j].patch == this) {
          move(set->points[j].vertex);
        }
      }
    }
  }
  MarkAll();
}

// ---- access ----

void S3DMeshEditor::Patch::GetVertex(VertexData& data, uint32_t index) const {
  const uint32_t n = GetVertexCount();
  if (index >= n) {
    return;
  }
  data.position = m_positions[index];
  data.normal = m_normals[index];
  data.uv = m_uvs[index];
  data.colors = m_colors[index];
  const uint32_t maps = std::min(data.weightCount, m_nWeightMaps);
  for (uint32_t k = 0; data.weights != nullptr && k < maps; ++k) {
    const uint32_t at = k * n + index;
    // Weight storage may be shorter than the maps need; what is not stored reads as zero.
    data.weights[k] = at < m_weights.GetLength() ? m_weights[at] : 0.0f;
  }
}

void S3DMeshEditor::Patch::SetVertex(uint32_t index, const VertexData& data) {
  const uint32_t n = GetVertexCount();
  if (index >= n) {
    return;
  }
  m_positions[index] = data.position;
  m_normals[index] = data.normal;
  m_uvs[index] = data.uv;
  m_colors[index] = data.colors;
  const uint32_t maps = std::min(data.weightCount, m_nWeightMaps);
  if (data.weights != nullptr && maps != 0) {
    // Storage is only ever grown here, since a plain SetLength could cut off a longer array.
    m_weights.SetLength(std::max(m_weights.GetLength(), n * m_nWeightMaps));
    for (uint32_t k = 0; k < maps; ++k) {
      m_weights[k * n + index] = data.weights[k];
    }
  }
  MarkAll();
}

void S3DMeshEditor::Patch::SetTexCoord(uint32_t column, uint32_t line, const UV& uv) {
  // The 64-bit product keeps a huge line number from wrapping round to a valid index. An index
  // past the vertices is ignored, and geometry stays clean because only the texture coordinate
  // changes.
  const uint64_t index = uint64_t{line} * m_nColumns + column;
  if (index < GetVertexCount()) {
    m_uvs[static_cast<uint32_t>(index)] = uv;
    m_bModified = 1;
  }
}

void S3DMeshEditor::Patch::SetColors(uint32_t column, uint32_t line, const ZGLPixelPair& pair) {
  const uint64_t index = uint64_t{line} * m_nColumns + column;
  if (index < GetVertexCount()) {
    m_colors[static_cast<uint32_t>(index)] = pair;
    m_bModified = 1;
  }
}

bool S3DMeshEditor::Patch::AreNeighbourPoints(uint32_t a, uint32_t b) const {
  const uint32_t grid = GetGridVertexCount();
  // Extra vertices have no grid neighbours. Passing this test also proves that the grid is not
  // empty, so the divisions below have a nonzero column count.
  if (a == b || a >= grid || b >= grid) {
    return false;
  }
  const uint32_t la = a / m_nColumns, ca = a % m_nColumns;
  const uint32_t lb = b / m_nColumns, cb = b % m_nColumns;
  auto joined = [](uint32_t x, uint32_t y, uint32_t count, bool closed) {
    const uint32_t lo = std::min(x, y), hi = std::max(x, y);
    // On a closed side the first and last positions touch as well: with 5 columns, 0 and 4 are
    // neighbours.
    return hi - lo == 1 || (closed && lo == 0 && hi == count - 1);
  };
  if (ca == cb) {
    return joined(la, lb, m_nLines, (m_nFlags & flagLinesClosed) != 0);
  }
  return la == lb && joined(ca, cb, m_nColumns, (m_nFlags & flagColumnsClosed) != 0);
}

bool S3DMeshEditor::Patch::IsValidFace(uint32_t face) const {
  const uint32_t grid = GetGridVertexCount();
  if (face >= grid) {
    return face - grid < GetTriangleCount();
  }
  const uint32_t c = face % m_nColumns, l = face / m_nColumns;
  // An open grid has one face fewer than points in each direction. With 4 open columns, face
  // column 3 is out, though it still has a slot in the face map. Whether the face is present is
  // not looked at.
  const uint32_t columns = (m_nFlags & flagColumnsClosed) ? m_nColumns : m_nColumns - 1;
  const uint32_t lines = (m_nFlags & flagLinesClosed) ? m_nLines : m_nLines - 1;
  return c < columns && l < lines;
}

void S3DMeshEditor::Patch::LerpVertex(VertexData& a, const VertexData& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto lerp = [t](float x, float y) { return x + (y - x) * t; };
  a.position = {lerp(a.position.x, b.position.x), lerp(a.position.y, b.position.y),
                lerp(a.position.z, b.position.z)};
  a.uv = {lerp(a.uv.u, b.uv.u), lerp(a.uv.v, b.uv.v)};
  const uint32_t maps = std::min(a.weightCount, b.weightCount);
  for (uint32_t k = 0; a.weights != nullptr && b.weights != nullptr && k < maps; ++k) {
    a.weights[k] = lerp(a.weights[k], b.weights[k]);
  }
  a.normal = Mix(a.normal, b.normal, t);
  Normalize(a.normal);
  // Rounding one weight and taking the other as the rest makes them add up to exactly 256: t = 0.3
  // gives 77 and 179.
  const unsigned w = static_cast<unsigned>(std::lround(t * 256.0f));
  a.colors = Blend(a.colors, 256 - w, b.colors, w);
}

void S3DMeshEditor::Patch::CurveVertex(VertexData& a, const VertexData& b, float t) {
  // The ends are saved first because LerpVertex overwrites a. It supplies everything but the
  // position, which is replaced at the end unless the ends coincide.
  const Vector3 p0 = a.position, p3 = b.position, na = a.normal, nb = b.normal;
  Vector3 d{p3.x - p0.x, p3.y - p0.y, p3.z - p0.z};
  const float g = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  LerpVertex(a, b, t);
  if (g < 1e-7f) {
    return;
  }
  d = {d.x / g, d.y / g, d.z / g};
  // The edge direction with its part along the normal taken out, unit
  // length when anything is left.
  auto tangent = [&d](const Vector3& n) {
    const Vector3 dn{d.y * n.z - d.z * n.y, d.z * n.x - d.x * n.z, d.x * n.y - d.y * n.x};
    // This is n × (d × n), which for a unit normal equals d minus its part along n. With a zero
    // normal or one parallel to the edge it is zero, and the control point falls onto its end.
    Vector3 v{n.y * dn.z - n.z * dn.y, n.z * dn.x - n.x * dn.z, n.x * dn.y - n.y * dn.x};
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0.0f) {
      v = {v.x / length, v.y / length, v.z / length};
    }
    return v;
  };
  const Vector3 ta = tangent(na), tb = tangent(nb);
  // Handles of a third of the length make a flat edge an evenly divided straight line. From x = 0
  // to 3 with both normals along y, the control points are at 1 and 2, and t = 0.5 gives 1.5.
  const float reach = g * 0.33333334f;
  const Vector3 p1{p0.x + ta.x * reach, p0.y + ta.y * reach, p0.z + ta.z * reach};
  const Vector3 p2{p3.x - tb.x * reach, p3.y - tb.y * reach, p3.z - tb.z * reach};
  t = std::clamp(t, 0.0f, 1.0f);
  const float u = 1.0f - t;
  const float w0 = u * u * u, w1 = 3.0f * t * u * u, w2 = 3.0f * t * t * u, w3 = t * t * t;
  a.position = {p0.x * w0 + p1.x * w1 + p2.x * w2 + p3.x * w3, p0.y * w0 + p1.y * w1 + p2.y * w2 + p3.y * w3,
                p0.z * w0 + p1.z * w1 + p2.z * w2 + p3.z * w3};
}

// ---- degenerate groups ----

void S3DMeshEditor::Patch::AddDegenerateGroup(uint32_t flags, const uint32_t* vertices, uint32_t count) {
  // The list may point into the members that the releases below change.
  SSystem::SArray<uint32_t> list;
  const uint32_t n = GetVertexCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (vertices[i] < n) {
      list.Add(vertices[i]);
    }
  }
  for (uint32_t v : list) {
    ReleaseDegenerateGroup(v);
  }
  // The caps are tested after the releases, so the room those groups took up counts as free.
  if (list.GetLength() == 0 || m_degenerateGroups.GetLength() >= SSystem::kMaxMeshPatchDegenerateGroups ||
      uint64_t{m_degenerateMembers.GetLength()} + list.GetLength() > SSystem::kMaxMeshPatchDegenerateMembers) {
    return;
  }
  // Add returns a 0-based index, hence the + 1. The run starts at the current end of the members,
  // so the record has to be made before they are appended.
  const uint32_t group = m_degenerateGroups.Add({flags, list.GetLength(), m_degenerateMembers.GetLength()}) + 1;
  m_degenerateMap.SetLength(std::max(m_degenerateMap.GetLength(), n));
  for (uint32_t v : list) {
    m_degenerateMembers.Add(v);
    m_degenerateMap[v] = group;
  }
  m_bGeometryDirty = m_bModified = 1;
}

void S3DMeshEditor::Patch::ReleaseDegenerateGroup(uint32_t vertex) {
  const uint32_t group = GroupOf(vertex);
  if (group != 0 && group <= m_degenerateGroups.GetLength()) {
    RemoveGroup(group);
  }
}

void S3DMeshEditor::Patch::RemoveGroup(uint32_t group) {
  // A copy is needed, as the record is erased below while its run is still in use.
  const DegenerateGroup g = m_degenerateGroups[group - 1];
  for (uint32_t i = g.first; i < g.first + g.count && i < m_degenerateMembers.GetLength(); ++i) {
    const uint32_t v = m_degenerateMembers[i];
    if (v < m_degenerateMap.GetLength() && m_degenerateMap[v] == group) {
      m_degenerateMap[v] = 0;
    }
  }
  m_degenerateMembers.RemoveBetween(g.first, g.count);
  m_degenerateGroups.RemoveBetween(group - 1, 1);
  // Runs lie in group order, so each later one moves down by the removed count, and later group
  // numbers drop by one. With counts 2, 3, 2 starting at 0, 2, 5, removing group 2 turns group 3
  // into group 2, starting at 2.
  for (uint32_t i = group - 1; i < m_degenerateGroups.GetLength(); ++i) {
    m_degenerateGroups[i].first -= std::min(g.count, m_degenerateGroups[i].first);
  }
  for (uint32_t& entry : m_degenerateMap) {
    if (entry > group) {
      --entry;
    }
  }
  m_bGeometryDirty = m_bModified = 1;
}

void S3DMeshEditor::Patch::AssignDegenerateGroups(const SSystem::SArray<uint32_t>& flags,
                                                  const SSystem::SArray<uint32_t>& map) {
  const uint32_t n = GetVertexCount(), groups = flags.GetLength();
  m_degenerateGroups.SetLength(groups);
  m_degenerateMembers.SetLength(0);
  // Emptying the map before sizing it clears the old entries; the vertices skipped below are then
  // in no group.
  m_degenerateMap.SetLength(0);
  m_degenerateMap.SetLength(n);
  for (uint32_t g = 0; g < groups; ++g) {
    m_degenerateGroups[g] = {flags[g], 0, 0};
  }
  // Members group after group: count first, then place.
  for (uint32_t v = 0; v < n && v < map.GetLength(); ++v) {
    if (map[v] != 0 && map[v] <= groups) {
      m_degenerateMap[v] = map[v];
      ++m_degenerateGroups[map[v] - 1].count;
    }
  }
  uint32_t first = 0;
  for (DegenerateGroup& group : m_degenerateGroups) {
    group.first = first;
    first += group.count;
    // The count starts again from zero as the fill position and is back at its full value after
    // the placing loop. A map of 2, 0, 1, 2 with two groups gives starts 0 and 1 and members 2, 0,
    // 3.
    group.count = 0;
  }
  m_degenerateMembers.SetLength(first);
  for (uint32_t v = 0; v < n; ++v) {
    if (m_degenerateMap[v] != 0) {
      DegenerateGroup& group = m_degenerateGroups[m_degenerateMap[v] - 1];
      m_degenerateMembers[group.first + group.count++] = v;
    }
  }
  MarkAll();
}

void S3DMeshEditor::Patch::CleanupDegenerateGroups() {
  for (uint32_t i = 0; i < m_degenerateGroups.GetLength();) {
    if (m_degenerateGroups[i].count < 2) {
      // The index stays put after a removal, because the next group has moved into this place.
      RemoveGroup(i + 1);
    } else {
      ++i;
    }
  }
}

bool S3DMeshEditor::Patch::CollectDegeneratePoints(SSystem::SArray<PatchPoint>& points, uint32_t vertex) const {
  const uint32_t group = GroupOf(vertex);
  if (group == 0 || group > m_degenerateGroups.GetLength() || m_degenerateGroups[group - 1].count == 0) {
    return false;
  }
  SSystem::SArray<uint32_t> members;
  GroupOrSelf(members, vertex);
  for (uint32_t v : members) {
    // The points carry a non-const patch pointer, so constness is cast away; nothing is changed
    // here.
    points.Add({const_cast<Patch*>(this), v});
  }
  return true;
}

}  // namespace ZorvikGL
