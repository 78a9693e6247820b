// ZorvikGL::S3DModelBuffer: editing the recorded meshes after they were
// built (merging, removal, vertex remapping, group renaming) so that the
// shared arrays, the per-mesh arrays, the bones' weight maps and matrices,
// the morph targets, the mesh groups and the poses keep naming the same
// vertices and meshes.
#include <algorithm>
#include <vector>

#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace ZorvikGL {

namespace {

// Pads the colour array of a merged mesh for vertices whose own mesh brought no colours, when
// another of the merged meshes did.
constexpr S3DVertexColorPair kWhite{0xFFFFFFFF, 0};

// The smallest and largest mapped index of map[first ... first + count),
// false when none is mapped.
bool MappedSpan(const int32_t* map, unsigned n, uint64_t first, uint64_t count, int32_t& lo, int32_t& hi) {
  // The start values make the first mapped entry set both bounds, and hi still at -1 afterwards
  // means nothing was mapped. For map entries {-1, 4, 2} the span is lo 2, hi 4. Entries at n or
  // beyond are not read, so a caller may pass a range that runs past the map.
  lo = INT32_MAX;
  hi = -1;
  for (uint64_t k = first; k < first + count && k < n; ++k) {
    if (map[k] >= 0) {
      lo = std::min(lo, map[k]);
      hi = std::max(hi, map[k]);
    }
  }
  return hi >= 0;
}

// Moves records of array (width records per vertex) to their mapped place
// in a run of len vertices from lo; only an array that holds all count
// vertices is moved.
template <class T>
void MoveRecords(SSystem::SArray<T>& array, const int32_t* map, uint64_t first, uint32_t count, int32_t lo,
                 uint32_t len, uint32_t width = 1) {
  // An empty array means the mesh lacks that attribute and has to stay empty. The product is taken
  // in 64 bits so that a large count times width cannot wrap and let a short array through.
  if (array.GetLength() == 0 || array.GetLength() < uint64_t{count} * width) {
    return;
  }
  SSystem::SArray<T> moved;
  moved.SetLength(len * width);
  for (uint32_t k = 0; k < count; ++k) {
    // Read without a bounds check: the caller must have made sure that first + count lies within
    // the map and that lo and len come from the same span, which keeps to - lo below len. With lo
    // 2 and width 3, a vertex mapped to 4 has its records written at 6 to 8.
    const int32_t to = map[first + k];
    if (to >= 0) {
      std::copy_n(array.GetData() + uint64_t{k} * width, width, moved.GetData() + uint64_t(to - lo) * width);
    }
  }
  array.Swap(moved);
}

// Index x of a mesh whose run started at first, in the mesh's new run from
// lo; an index of a dropped vertex (or past the run) becomes 0.
void RemapIndices(SSystem::SArray<uint32_t>& indices, const int32_t* map, uint64_t first, uint32_t count,
                  int32_t lo) {
  for (uint32_t& x : indices) {
    // Testing x against count first keeps a stray index from reading the map outside the mesh's
    // run. With first 10, lo 4 and map[12] = 5, index 2 becomes 1.
    x = x < count && map[first + x] >= 0 ? uint32_t(map[first + x] - lo) : 0;
  }
}

template <class T>
void AppendRecords(SSystem::SArray<T>& to, const T* from, uint32_t count) {
  const unsigned at = to.GetLength();
  to.SetLength(at + count);
  std::copy_n(from, count, to.GetData() + at);
}

template <class T>
void FillTo(SSystem::SArray<T>& array, uint32_t length, const T& value) {
  // The length is the total wanted, not the number to add. Existing records are kept, and an array
  // that is already long enough is left alone.
  const unsigned at = array.GetLength();
  if (at >= length) {
    return;
  }
  array.SetLength(length);
  std::fill(array.GetData() + at, array.GetData() + length, value);
}

void AppendShifted(SSystem::SArray<uint32_t>& to, const SSystem::SArray<uint32_t>& from, uint32_t shift) {
  const unsigned at = to.GetLength();
  to.SetLength(at + from.GetLength());
  for (unsigned i = 0; i < from.GetLength(); ++i) {
    // Indices count from the start of their mesh's own run, so shift has to be the number of
    // vertices that precede the appended run in the merged mesh: index 2 behind 10 vertices
    // becomes 12.
    to[at + i] = from[i] + shift;
  }
}

// Strip order: (j, j + 1, j + 2) for even j, (j, j + 2, j + 1) for odd j.
void ConvertStrip(S3DModelBuffer::MeshEntry& e) {
  // Two strips cannot be joined by appending one to the other, but two index lists can, so strips
  // get explicit indices before a merge. The triangle count and the vertices stay as they are.
  if (e.typePrimitive != uint32_t(primitiveTriangleStrip)) {
    return;
  }
  const uint32_t t = e.countPrimitive;
  e.arrayIndex.SetLength(t * 3);
  for (uint32_t j = 0; j < t; ++j) {
    // Neighbouring triangles of a strip wind in opposite directions; swapping the last two corners
    // of the odd ones gives the whole list one winding. Two triangles over four vertices become 0,
    // 1, 2 and 1, 3, 2.
    const bool odd = (j & 1) != 0;
    e.arrayIndex[3 * j] = j;
    e.arrayIndex[3 * j + 1] = odd ? j + 2 : j + 1;
    e.arrayIndex[3 * j + 2] = odd ? j + 1 : j + 2;
  }
  e.typePrimitive = uint32_t(primitiveTriangle);
}

bool RunsOverlap(const S3DModelBuffer::MeshEntry& a, const S3DModelBuffer::MeshEntry& b) {
  // A mesh without a run or without vertices shares nothing with another.
  if (a.iFirstVertex < 0 || b.iFirstVertex < 0 || a.countVertex == 0 || b.countVertex == 0) {
    return false;
  }
  const int64_t a0 = a.iFirstVertex, a1 = a0 + a.countVertex;
  const int64_t b0 = b.iFirstVertex, b1 = b0 + b.countVertex;
  // The ends are exclusive, so runs that merely touch do not overlap: 0 to 4 and 4 to 8 fail on 4
  // < 4. The sums are 64-bit to keep first + count from overflowing.
  return a0 < b1 && b0 < a1;
}

// The name of the group of exactly that one mesh, or null.
const SSystem::SString* SingleGroupName(const SSystem::SStrSortArray<S3DModelBuffer::MeshGroup>& groups,
                                        unsigned mesh) {
  for (unsigned i = 0; i < groups.GetLength(); ++i) {
    const S3DModelBuffer::MeshGroup& g = groups.GetValueAt(i);
    if (g.iFirstMesh == mesh && g.countMesh == 1) {
      // The pointer leads into the group map itself, so it must be copied before that map is
      // changed.
      return &groups.GetKeyAt(i);
    }
  }
  return nullptr;
}

// Moves the entry of an owned map from oldName to newName (nothing when
// there is none under oldName).
template <class T>
void RenameEntry(SSystem::SStrSortObjectArray<T>& map, const char16_t* oldName, const char16_t* newName) {
  const int found = map.Find(oldName);
  if (found < 0) {
    return;
  }
  T* value = map.GetValueAt(unsigned(found));
  // The map owns its values. Clearing the slot first keeps RemoveAt from destroying the object
  // that is about to be stored under the new name.
  map.GetValueAt(unsigned(found)) = nullptr;
  map.RemoveAt(unsigned(found));
  map.SetAt(newName, value);  // a stale entry under the new name gives way
}

}  // namespace

// Moves record k of each array to k + offset in an array of the new length, dropping records that
// fall outside. MergeMeshes uses it to stretch a morph target over the merged mesh: with offset 3
// and length 9, four records land at 3 to 6. Empty arrays stay empty, so an attribute the target
// does not have is not invented, but countVertex becomes length in any case.
void S3DModelBuffer::MeshVertices::Shift(int64_t offset, uint32_t length) {
  auto shift = [&](auto& array) {
    using T = std::remove_reference_t<decltype(array[0])>;
    if (array.GetLength() == 0) {
      return;
    }
    SSystem::SArray<T> moved;
    moved.SetLength(length);
    const uint32_t have = array.GetLength();
    for (uint32_t k = 0; k < have; ++k) {
      const int64_t to = int64_t(k) + offset;
      if (to >= 0 && to < int64_t(length)) {
        moved[uint32_t(to)] = array[k];
      }
    }
    array.Swap(moved);
  };
  shift(arrayVertex);
  shift(arrayNormal);
  shift(arrayUV);
  shift(arrayColor);
  shift(arrayWeight);
  countVertex = length;
}

// map[i] is the new index of shared vertex i, or -1 to drop it, and m is the new vertex count. The
// shared arrays are rebuilt first, then each mesh's run with its own arrays and morph targets, and
// last the bone weights, which rely on the meshes' new runs. If two vertices map to one place, the
// later one's position stays. A model with a master is left untouched.
void S3DModelBuffer::RemapVertices(const int32_t* map, unsigned n, unsigned m) {
  if (m_pMaster != nullptr || map == nullptr) {
    return;
  }
  // A place past the new vertex count names no vertex: such a vertex is
  // dropped like one mapped to -1, so no run reaches past the new arrays.
  std::vector<int32_t> bounded(map, map + n);
  for (int32_t& to : bounded) {
    if (to >= 0 && uint32_t(to) >= m) {
      to = -1;
    }
  }
  map = bounded.data();
  // Normals are taken from each mesh's own normal run, so that a run that
  // lies elsewhere in the normal array lands beside its vertices.
  const bool normals = m_arrayNormal.GetLength() > 0;
  // Filled beside the old arrays, because a map may swap places and moving in place would
  // overwrite vertices not yet read.
  SSystem::SArray<S3DVertexPosition> vertices, newNormals;
  vertices.SetLength(m);
  for (unsigned i = 0; i < n && i < m_arrayVertex.GetLength(); ++i) {
    if (map[i] >= 0 && unsigned(map[i]) < m) {
      vertices[unsigned(map[i])] = m_arrayVertex[i];
    }
  }
  if (normals) {
    newNormals.SetLength(m);
    for (const MeshEntry* e : m_arrayMesh) {
      if (e == nullptr || e->iFirstVertex < 0 || RunOf(m_arrayNormal, e->iFirstNormal, e->countVertex) == nullptr) {
        continue;
      }
      for (uint32_t k = 0; k < e->countVertex; ++k) {
        const uint64_t from = uint64_t(e->iFirstVertex) + k;
        if (from < n && map[from] >= 0 && unsigned(map[from]) < m) {
          newNormals[unsigned(map[from])] = m_arrayNormal[unsigned(e->iFirstNormal) + k];
        }
      }
    }
  }
  m_arrayVertex.Swap(vertices);
  m_arrayNormal.Swap(newNormals);
  // The valid counts described the arrays just swapped out, so they start again from zero before
  // the new range is validated.
  m_nValidVertex = m_nValidNormal = 0;
  ValidateVertexRange(0, m);
  if (normals) {
    ValidateNormalRange(0, m);
  }

  // Several meshes may name the same morph target. Remembering those already moved keeps the map
  // from being applied twice to one target's records.
  std::vector<const MeshVertices*> handled;
  for (MeshEntry* e : m_arrayMesh) {
    if (e == nullptr || e->iFirstVertex < 0) {
      continue;
    }
    const uint64_t f = uint64_t(e->iFirstVertex);
    const uint32_t c = e->countVertex;
    int32_t lo, hi;
    if (f + c > n || !MappedSpan(map, n, f, c, lo, hi)) {
      // Nothing of the mesh is left: it keeps no vertex to point at.
      e->iFirstVertex = e->iFirstNormal = -1;
      // The emptied entry stays in the mesh array, so the mesh indices held by groups and bone
      // records remain valid.
      e->countVertex = e->countPrimitive = 0;
      e->arrayIndex.RemoveAll();
      e->arrayUV.RemoveAll();
      e->arrayColor.RemoveAll();
      e->arrayExtendAttr.RemoveAll();
      for (unsigned j = 0; j < 4; ++j) {
        e->arraySubIndex[j].RemoveAll();
        e->countSubIndex[j] = 0;
      }
      continue;
    }
    // The run spans from the lowest to the highest new place, gaps included: vertices mapped to 5,
    // -1 and 9 give lo 5 and len 5, not 2. A map that scatters a mesh therefore lengthens its run.
    const uint32_t len = uint32_t(hi - lo + 1);
    MoveRecords(e->arrayUV, map, f, c, lo, len);
    MoveRecords(e->arrayColor, map, f, c, lo, len);
    if (e->countExtendAttr > 0) {
      MoveRecords(e->arrayExtendAttr, map, f, c, lo, len, e->countExtendAttr);
    }
    if (e->typePrimitive == uint32_t(primitiveTriangle) || e->arrayIndex.GetLength() > 0) {
      RemapIndices(e->arrayIndex, map, f, c, lo);
    }
    for (unsigned j = 0; j < 4; ++j) {
      RemapIndices(e->arraySubIndex[j], map, f, c, lo);
    }
    for (const SSystem::SString* name : e->arrayMorphTarget) {
      const int found = name != nullptr ? m_mapMorphMesh.Find(name->GetString()) : -1;
      // A target is looked up by name, and it is moved only when its vertex count equals the
      // mesh's old count; otherwise its records do not match the run that the map is applied to.
      MeshVertices* target = found >= 0 ? m_mapMorphMesh.GetValueAt(unsigned(found)) : nullptr;
      if (target == nullptr || target->countVertex != c ||
          std::find(handled.begin(), handled.end(), target) != handled.end()) {
        continue;
      }
      handled.push_back(target);
      MoveRecords(target->arrayVertex, map, f, c, lo, len);
      MoveRecords(target->arrayNormal, map, f, c, lo, len);
      MoveRecords(target->arrayUV, map, f, c, lo, len);
      MoveRecords(target->arrayColor, map, f, c, lo, len);
      MoveRecords(target->arrayWeight, map, f, c, lo, len);
      // The target's count follows its mesh's run: left at the old count,
      // the shortened arrays would fall short of it and the morph would be
      // neither applied nor saved.
      target->countVertex = len;
    }
    // The run fields are replaced only after all arrays have been moved from the old run. Normals
    // were placed at their vertices' new indices above, so both runs now start at lo; a mesh that
    // had no normal run keeps -1.
    e->iFirstVertex = lo;
    e->iFirstNormal = e->iFirstNormal >= 0 && normals ? lo : -1;
    e->countVertex = len;
  }

  for (unsigned b = 0; b < m_mapBone.GetLength(); ++b) {
    S3DModelBoneSpace* bone = m_mapBone.GetValueAt(b);
    if (bone == nullptr || bone->m_mapWeight.GetCount() == 0) {
      continue;
    }
    S3DBoneWeightMap& weights = bone->m_mapWeight;
    int32_t lo, hi;
    // Weights are kept by shared vertex index, so the bone's range goes through the same map as
    // the vertices.
    if (!MappedSpan(map, n, weights.GetFirst(), weights.GetCount(), lo, hi)) {
      // Every weighted vertex is gone: kept as it was, the weights would
      // land on whatever vertices take their places.
      weights.Clear();
      continue;
    }
    for (const MeshEntry* e : m_arrayMesh) {
      if (e == nullptr || e->iFirstVertex < 0 || e->countVertex == 0) {
        continue;
      }
      const int64_t f = e->iFirstVertex, end = f + e->countVertex;
      // The range is widened to whole mesh runs at both ends, using the runs already updated
      // above. If the lowest weighted vertex is 12 and its mesh now covers 10 to 19, the range
      // starts at 10.
      if (lo >= f && lo < end) {
        lo = int32_t(f);
      }
      if (hi >= f && hi < end) {
        hi = int32_t(end - 1);
      }
    }
    uint32_t first = weights.GetFirst(), count = weights.GetCount();
    const float* old = weights.Lock(first, count);
    // Places that receive no old weight stay at 0, so the bone has no influence on vertices that
    // only the widening brought in.
    std::vector<float> moved(size_t(hi - lo + 1), 0.0f);
    for (uint32_t k = 0; old != nullptr && k < count; ++k) {
      const uint64_t from = uint64_t(first) + k;
      if (from < n && map[from] >= 0) {
        moved[size_t(map[from] - lo)] = old[k];
      }
    }
    // The old weights have been copied out by now; clearing the map any earlier would lose them.
    weights.Unlock(false);
    weights.Clear();
    weights.SetRange(uint32_t(lo), uint32_t(moved.size()));
    weights.Shrink(uint32_t(lo), 0);
    weights.Write(uint32_t(lo), moved.data(), uint32_t(moved.size()));
  }
  RebuildRenderBuffer();
}

// Cuts each bone's weight range down and then widens it again to cover the full runs of the meshes
// the bone has matrix records for. With weights left at 12 to 15 and a mesh covering 10 to 19, the
// range becomes 10 to 19. Records whose mesh does not exist are removed on the way, so it has to
// run after mesh indices have settled.
void S3DModelBuffer::TrimBoneWeightMaps() {
  for (unsigned b = 0; b < m_mapBone.GetLength(); ++b) {
    S3DModelBoneSpace* bone = m_mapBone.GetValueAt(b);
    if (bone == nullptr) {
      continue;
    }
    S3DBoneWeightMap& weights = bone->m_mapWeight;
    weights.Trim();
    // Both ends are inclusive, hence the - 1 here and the + 1 where the length is compared below.
    int64_t lo = weights.GetFirst(), hi = lo + int64_t(weights.GetCount()) - 1;
    auto& records = bone->m_arrayMeshMatrix;
    for (unsigned r = 0; r < records.GetLength();) {
      const MeshEntry* e = records[r].mesh >= 0 ? GetMeshEntry(unsigned(records[r].mesh)) : nullptr;
      if (e == nullptr) {
        // The next record slides into place r, so r must not advance.
        records.RemoveBetween(r, 1);
        continue;
      }
      if (e->iFirstVertex >= 0 && e->countVertex > 0) {
        lo = std::min<int64_t>(lo, e->iFirstVertex);
        hi = std::max<int64_t>(hi, int64_t(e->iFirstVertex) + e->countVertex - 1);
      }
      ++r;
    }
    // A map Trim emptied stays empty.
    if (weights.GetCount() > 0 && hi - lo + 1 > int64_t(weights.GetCount())) {
      weights.SetRange(uint32_t(lo), uint32_t(hi - lo + 1));
    }
  }
}

// Merges the meshes whose material pointer equals the given one; null collects the meshes without
// a material. The one with the lowest index survives, because indices are collected in ascending
// order. Zero is also returned when fewer than two are found.
int S3DModelBuffer::MergeMeshesByMaterial(S3DMaterial* material) {
  std::vector<unsigned> collected;
  for (unsigned i = 0; i < m_arrayMesh.GetLength(); ++i) {
    MeshEntry* e = m_arrayMesh[i];
    if (e != nullptr && e->material == material) {
      ConvertStrip(*e);
      collected.push_back(i);
    }
  }
  return collected.size() >= 2 ? MergeMeshes(collected.data(), unsigned(collected.size())) : 0;
}

// Joins the listed meshes into the first listed one and removes the others. It returns 1 when the
// merge is refused and 0 when it is done or there is nothing to merge. The vertices are first
// reordered so that the listed runs lie side by side, then the per-mesh arrays are appended in the
// same order, and only then are the meshes removed.
int S3DModelBuffer::MergeMeshes(const unsigned* meshes, unsigned count) {
  if (count <= 1 || meshes == nullptr || m_pMaster != nullptr) {
    return 0;
  }
  // Every check comes before any change, so that a refusal leaves the
  // model as it was (strips included).
  std::vector<unsigned> listed;
  S3DMaterial* material = nullptr;
  for (unsigned k = 0; k < count; ++k) {
    const MeshEntry* e = GetMeshEntry(meshes[k]);
    // Unknown indices and repeats are skipped rather than refused, so {2, 5, 2} merges 2 and 5.
    if (e == nullptr || std::find(listed.begin(), listed.end(), meshes[k]) != listed.end()) {
      continue;
    }
    // The first material found sets the one the rest must have; a mesh without a material passes
    // this check beside any other.
    if (material == nullptr) {
      material = e->material;
    } else if (e->material != nullptr && e->material != material) {
      return 1;
    }
    listed.push_back(meshes[k]);
  }
  if (listed.size() <= 1) {
    return 0;
  }
  for (unsigned i : listed) {
    const MeshEntry& e = *m_arrayMesh[i];
    if (e.iFirstVertex < 0 || RunOf(m_arrayVertex, e.iFirstVertex, e.countVertex) == nullptr) {
      return 1;  // without a run of its own there is nothing to append
    }
    for (unsigned j = 0; j < m_arrayMesh.GetLength(); ++j) {
      // A vertex can have only one place in the new order, so a run shared with another mesh could
      // not be moved to the end without breaking the other mesh's run.
      if (j != i && m_arrayMesh[j] != nullptr && RunsOverlap(e, *m_arrayMesh[j])) {
        return 1;
      }
    }
  }

  // These totals are taken before the vertices are reordered. They decide which arrays the merged
  // mesh needs, and how wide its extended attributes are, before anything is appended.
  bool anyColor = false, lacksColor = false, anyUV = false;
  uint32_t total = 0, attributes = 0;
  for (unsigned i : listed) {
    MeshEntry& e = *m_arrayMesh[i];
    ConvertStrip(e);
    anyColor = anyColor || e.arrayColor.GetLength() > 0;
    lacksColor = lacksColor || e.arrayColor.GetLength() < e.countVertex;
    anyUV = anyUV || e.arrayUV.GetLength() > 0;
    total += e.countVertex;
    attributes = std::max(attributes, e.countExtendAttr);
  }

  // Unlisted runs first, then the listed ones in the listed order: the
  // merged meshes end up side by side at the end of the array.
  const unsigned n = m_arrayVertex.GetLength();
  // Vertices in no mesh's run stay at -1 and are dropped by the remapping.
  std::vector<int32_t> map(n, -1);
  int32_t next = 0;
  auto place = [&](const MeshEntry& e) {
    for (uint32_t k = 0; k < e.countVertex; ++k) {
      int32_t& to = map[unsigned(e.iFirstVertex) + k];
      // A vertex shared by two unlisted runs keeps the place it got first. In the end, next is the
      // new vertex count. With runs A 0 to 2, B 3 to 4 and C 5 to 6, and A and C listed, B moves
      // to 0 to 1, A to 2 to 4, and C stays at 5 to 6.
      if (to < 0) {
        to = next++;
      }
    }
  };
  for (unsigned j = 0; j < m_arrayMesh.GetLength(); ++j) {
    const MeshEntry* e = m_arrayMesh[j];
    if (e != nullptr && std::find(listed.begin(), listed.end(), j) == listed.end() &&
        RunOf(m_arrayVertex, e->iFirstVertex, e->countVertex) != nullptr) {
      place(*e);
    }
  }
  for (unsigned i : listed) {
    place(*m_arrayMesh[i]);
  }
  RemapVertices(map.data(), n, unsigned(next));

  const unsigned firstIndex = listed[0];
  for (unsigned b = 0; b < m_mapBone.GetLength(); ++b) {
    if (S3DModelBoneSpace* bone = m_mapBone.GetValueAt(b)) {
      for (size_t k = 1; k < listed.size(); ++k) {
        // This must come before the RemoveMesh calls, which delete the merged meshes' matrix
        // records and renumber the rest.
        bone->CloneMeshMatrixEntry(int32_t(firstIndex), int32_t(listed[k]));
      }
    }
  }

  MeshEntry& first = *m_arrayMesh[firstIndex];
  std::vector<const MeshVertices*> shifted;
  uint32_t offset = 0;
  for (size_t k = 0; k < listed.size(); ++k) {
    MeshEntry& e = *m_arrayMesh[listed[k]];
    for (const SSystem::SString* name : e.arrayMorphTarget) {
      if (name == nullptr) {
        continue;
      }
      const int found = m_mapMorphMesh.Find(name->GetString());
      MeshVertices* target = found >= 0 ? m_mapMorphMesh.GetValueAt(unsigned(found)) : nullptr;
      if (target != nullptr && std::find(shifted.begin(), shifted.end(), target) == shifted.end()) {
        // The target is stretched to the merged vertex count, with its records at the place its
        // mesh takes in the merged run. For meshes of 3, 4 and 2 vertices, the second one's target
        // is shifted by 3 into length 9.
        target->Shift(offset, total);
        shifted.push_back(target);
      }
      if (k > 0 && first.FindMorphTarget(name->GetString()) < 0) {
        // The surviving mesh gets its own copy of the name, since the other mesh's list is emptied
        // just below.
        first.arrayMorphTarget.Add(new SSystem::SString(*name));
      }
    }
    offset += e.countVertex;
    if (k > 0) {
      e.arrayMorphTarget.RemoveAll();
    }
  }

  // The first mesh's arrays are filled up to its own vertex count before anything is appended;
  // otherwise the appended records would belong to the wrong vertices.
  if (anyColor && lacksColor) {
    FillTo(first.arrayColor, first.countVertex, kWhite);
  }
  if (anyUV) {
    FillTo(first.arrayUV, first.countVertex, S2DVector{});
  }
  // Records are laid out vertex by vertex, so a larger width moves all but the first vertex's:
  // going from 2 to 3 attributes, vertex 1 starts at 3 instead of 2.
  if (first.countExtendAttr < attributes) {
    SSystem::SArray<uint32_t> wide;
    wide.SetLength(first.countVertex * attributes);
    for (uint32_t v = 0; v < first.countVertex && first.countExtendAttr > 0; ++v) {
      for (uint32_t a = 0; a < first.countExtendAttr; ++a) {
        const uint64_t from = uint64_t{v} * first.countExtendAttr + a;
        wide[v * attributes + a] = from < first.arrayExtendAttr.GetLength() ? first.arrayExtendAttr[unsigned(from)] : 0;
      }
    }
    first.arrayExtendAttr.Swap(wide);
    first.countExtendAttr = attributes;
  }
  if (first.iFirstNormal < 0 && m_arrayNormal.GetLength() > 0) {
    // The remapping put normals at the same indices as their vertices, so the vertex start is also
    // the normal start. Without it, normals brought by the other meshes would be out of the merged
    // mesh's reach.
    first.iFirstNormal = first.iFirstVertex;
  }

  for (size_t k = 1; k < listed.size(); ++k) {
    const MeshEntry& e = *m_arrayMesh[listed[k]];
    // Taken before the count grows, because it is the shift for the appended indices, while the
    // fills below need the grown count as their target length. With 10 vertices and 4 more, c0 is
    // 10 and the fill goes up to 14.
    const uint32_t c0 = first.countVertex;
    first.countPrimitive += e.countPrimitive;
    first.countVertex += e.countVertex;
    if (anyUV) {
      if (e.arrayUV.GetLength() >= e.countVertex) {
        AppendRecords(first.arrayUV, e.arrayUV.GetData(), e.countVertex);
      } else {
        FillTo(first.arrayUV, first.countVertex, S2DVector{});
      }
    }
    if (anyColor) {
      if (e.arrayColor.GetLength() >= e.countVertex) {
        AppendRecords(first.arrayColor, e.arrayColor.GetData(), e.countVertex);
      } else {
        FillTo(first.arrayColor, first.countVertex, kWhite);
      }
    }
    if (attributes > 0) {
      const unsigned at = first.arrayExtendAttr.GetLength();
      first.arrayExtendAttr.SetLength(at + e.countVertex * attributes);
      for (uint32_t v = 0; v < e.countVertex; ++v) {
        for (uint32_t a = 0; a < e.countExtendAttr; ++a) {
          const uint64_t from = uint64_t{v} * e.countExtendAttr + a;
          if (from < e.arrayExtendAttr.GetLength()) {
            // Source and destination have different strides: the mesh's own attribute count on one
            // side, the widest count on the other.
            first.arrayExtendAttr[at + v * attributes + a] = e.arrayExtendAttr[unsigned(from)];
          }
        }
      }
    }
    AppendShifted(first.arrayIndex, e.arrayIndex, c0);
    for (unsigned j = 0; j < 4; ++j) {
      first.countSubIndex[j] += e.countSubIndex[j];
      AppendShifted(first.arraySubIndex[j], e.arraySubIndex[j], c0);
    }
  }

  // Poses refer to groups by name, so their entries are merged only when the first mesh is a group
  // of its own. This has to precede the removal, which deletes the single-mesh groups whose names
  // are collected here.
  if (const SSystem::SString* target = SingleGroupName(m_mapMeshGroup, firstIndex)) {
    const SSystem::SString targetName = *target;
    std::vector<SSystem::SString> names;
    for (size_t k = 1; k < listed.size(); ++k) {
      if (const SSystem::SString* name = SingleGroupName(m_mapMeshGroup, listed[k])) {
        names.push_back(*name);
      }
    }
    // Collected only once names is complete, since a growing vector may move its strings and leave
    // earlier pointers dangling.
    std::vector<const char16_t*> pointers;
    for (const SSystem::SString& name : names) {
      pointers.push_back(name.GetString());
    }
    for (unsigned p = 0; !pointers.empty() && p < m_libPose.GetPoseCount(); ++p) {
      if (S3DModelPose* pose = m_libPose.GetPoseAt(p)) {
        pose->MergeEntries(targetName.GetString(), pointers.data(), unsigned(pointers.size()));
      }
    }
  }

  std::vector<unsigned> removed(listed.begin() + 1, listed.end());
  // Sorted in descending order, because each removal lowers the indices above it: taking out 2
  // before 5 would make the second call hit the mesh that was 6.
  std::sort(removed.rbegin(), removed.rend());
  for (unsigned r : removed) {
    RemoveMesh(r);
  }
  TrimBoneWeightMaps();
  RebuildRenderBuffer();
  return 0;
}

// Removes the mesh entry and renumbers what refers to meshes by index. The shared vertices stay,
// which MergeMeshes depends on, as the surviving mesh's run now covers them. The render buffer is
// not rebuilt here; MergeMeshes does that once after its last removal.
void S3DModelBuffer::RemoveMesh(unsigned mesh) {
  if (mesh >= m_arrayMesh.GetLength() || m_pMaster != nullptr) {
    return;
  }
  m_arrayMesh.RemoveBetween(mesh, 1);
  RemoveMeshFromBones(&m_spaceBoneRoot, mesh);
  for (unsigned g = 0; g < m_mapMeshGroup.GetLength();) {
    MeshGroup& group = m_mapMeshGroup.GetValueAt(g);
    // For a group of meshes 3 to 6, removing 1 moves it to 2 to 5, removing 5 shrinks it to 3 to
    // 5, and removing 7 changes nothing. A group that loses its only mesh is deleted, and g then
    // stays in place for the entry that follows.
    if (mesh < group.iFirstMesh) {
      --group.iFirstMesh;
    } else if (mesh - group.iFirstMesh < group.countMesh) {
      if (group.countMesh == 1) {
        m_mapMeshGroup.RemoveAt(g);
        continue;
      }
      --group.countMesh;
    }
    ++g;
  }
  // Bindings keep meshes by index: the next application binds again.
  for (unsigned p = 0; p < m_libPose.GetPoseCount(); ++p) {
    if (S3DModelPose* pose = m_libPose.GetPoseAt(p)) {
      pose->ResetBinding();
    }
  }
}

void S3DModelBuffer::RemoveMeshFromBones(S3DModelBoneSpace* bone, unsigned mesh) {
  auto& records = bone->m_arrayMeshMatrix;
  for (unsigned r = 0; r < records.GetLength();) {
    if (records[r].mesh == int32_t(mesh)) {
      records.RemoveBetween(r, 1);
      continue;
    }
    // Later meshes have moved down by one, and their records follow: removing mesh 3 turns records
    // for 1, 3 and 5 into records for 1 and 4. Negative indices are not touched.
    if (records[r].mesh > int32_t(mesh)) {
      --records[r].mesh;
    }
    ++r;
  }
  for (unsigned c = 0; c < bone->GetChildSpaceCount(); ++c) {
    // Child spaces of another type are skipped together with everything below them.
    if (auto* child = vkl_cast<S3DModelBoneSpace>(bone->GetChildSpace(c))) {
      RemoveMeshFromBones(child, mesh);
    }
  }
}

// Returns 1 before changing anything when a name is null, the old group does not exist or the new
// name is taken, which includes renaming a group to its own name.
int S3DModelBuffer::RenameMeshGroup(const char16_t* oldName, const char16_t* newName) {
  if (oldName == nullptr || newName == nullptr || m_mapMeshGroup.Find(newName) >= 0) {
    return 1;
  }
  const int found = m_mapMeshGroup.Find(oldName);
  if (found < 0) {
    return 1;
  }
  const MeshGroup group = m_mapMeshGroup.GetValueAt(unsigned(found));
  // The names may point into the entries that move: keep copies.
  const SSystem::SString from(oldName), to(newName);
  m_mapMeshGroup.RemoveAt(unsigned(found));
  m_mapMeshGroup.Insert(to.GetString(), group);
  // A division already stored under the new name is kept, and the old one then stays under its old
  // name. In the poses below, by contrast, the renamed entry replaces one found under the new
  // name.
  if (m_mapMeshDivision.Find(to.GetString()) < 0) {
    RenameEntry(m_mapMeshDivision, from.GetString(), to.GetString());
  }
  for (unsigned p = 0; p < m_libPose.GetPoseCount(); ++p) {
    S3DModelPose* pose = m_libPose.GetPoseAt(p);
    if (pose == nullptr) {
      continue;
    }
    RenameEntry(pose->m_mapMorphing, from.GetString(), to.GetString());
    RenameEntry(pose->m_mapMeshSelector, from.GetString(), to.GetString());
    RenameEntry(pose->m_mapMaterialSelector, from.GetString(), to.GetString());
    pose->ResetBinding();
  }
  return 0;
}

}  // namespace ZorvikGL
