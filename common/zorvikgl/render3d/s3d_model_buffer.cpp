// ZorvikGL::S3DModelBuffer: construction, the mesh record kept beside the
// device render buffer (recording, updates, the shared arrays), drawing and
// clearing.
#include "common/zorvikgl/render3d/s3d_model_buffer.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_file_opener.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"

namespace ZorvikGL {

// Keeps a CPU-side record of each mesh in step with the device render buffer and draws the model
// under its root transform. The Add methods pass through RecordMesh, which checks the input and
// copies it into a new entry and two shared position and normal arrays; the device then gets the
// list, and RecordResult takes the entry back if the device refuses. The Update methods change the
// record when the counts fit and then forward the call to the base class by mesh index. Entries
// refer to the shared arrays by start index rather than by pointer, because growing an array can
// move its storage. Two marks, m_nValidVertex and m_nValidNormal, bound the leading part of those
// arrays that counts as valid: updates lower them and the Validate methods raise them.
bool g_fFloatTextureSkinning = false;

VKL_IMPLEMENT_RUNTIME_CLASS(S3DModelBuffer, "ZorvikGL::S3DModelBuffer", S3DVertexBuffer)

namespace {

// Replaces the whole contents, so the array ends up exactly count long. The copy is bytewise, so T
// has to be a plain record type. With a count of 0 the source is not read, which lets
// SetMorphingApplication pass null pointers to empty its arrays.
template <class T>
void AssignArray(SSystem::SArray<T>& array, const T* values, unsigned count) {
  array.SetLength(count);
  if (count > 0) {
    std::memmove(array.GetData(), values, sizeof(T) * count);
  }
}

// Grows array to count when shorter, then copies count values over its
// start.
template <class T>
void OverwriteArray(SSystem::SArray<T>& array, const T* values, unsigned count) {
  // Elements past count survive: writing 6 values over a 10-element array leaves elements 6 to 9
  // as they were.
  array.Expand(count);
  if (count > 0) {
    std::memmove(array.GetData(), values, sizeof(T) * count);
  }
}

// Tells whether an index list stays inside a mesh of vertexCount vertices. A null list passes,
// since it stands for a list without indices, and so does an empty one; with a vertexCount of 0 a
// single index is enough to fail.
bool IndicesBelow(const uint32_t* indices, uint64_t count, uint32_t vertexCount) {
  return indices == nullptr || std::all_of(indices, indices + count, [vertexCount](uint32_t i) {
           return i < vertexCount;
         });
}

}  // namespace

// Linear search that returns the first match. Empty slots are skipped, and a null name matches
// nothing and gives -1.
int S3DModelBuffer::MeshEntry::FindMorphTarget(const char16_t* name) const {
  for (unsigned i = 0; i < arrayMorphTarget.GetLength(); ++i) {
    const SSystem::SString* target = arrayMorphTarget[i];
    if (target != nullptr && name != nullptr && target->Compare(name) == 0) {
      return int(i);
    }
  }
  return -1;
}

// The result is at least 1, so AddIndexedPrimitiveList can divide by it for whatever type a caller
// passes; a negative type cast to unsigned lands in the default branch.
uint32_t S3DModelBuffer::VerticesPerPrimitive(uint32_t type) {
  switch (type) {
    case 0:
    case 1:
      return 1;
    case 2:
    case 3:
      return 2;
    default:
      return 3;
  }
}

// Both links are raw pointers into this object: the bone root points back at the model, and the
// material library at the texture library member beside it. They hold as long as the model stays
// at this address.
S3DModelBuffer::S3DModelBuffer() {
  m_spaceBoneRoot.m_pModel = this;
  m_libMaterial.SetTextureLibrary(&m_libTexture);
}

S3DModelBuffer::~S3DModelBuffer() {
  // This has to run before the members are destroyed. Members go in reverse order of declaration,
  // so m_mapBone would go before m_spaceBoneRoot, while the root still listed bones that the map
  // deletes.
  ReleaseBones();
  SetDocumentOpener(nullptr, false);
}

void S3DModelBuffer::ReleaseBones() {
  // The tree's child lists hold the bones without owning them: they are
  // emptied before the map deletes the bones.
  m_spaceBoneRoot.DetachAllChildSpaces();
  m_spaceBoneRoot.DetachAllItems();
  for (unsigned i = 0; i < m_mapBone.GetLength(); ++i) {
    // Bones can be children of other bones, so each bone's own child list is emptied too, not just
    // the root's.
    if (S3DModelBoneSpace* bone = m_mapBone.GetValueAt(i)) {
      bone->DetachAllChildSpaces();
    }
  }
  m_mapBone.RemoveAll();
}

// ---- recording

int64_t S3DModelBuffer::IndexInArray(const SSystem::SArray<S3DVertexPosition>& array,
                                     const S3DVertexPosition* pointer, uint32_t count) {
  // The addresses are compared as integers because ordering pointers that belong to different
  // arrays is unspecified in C++.
  const auto begin = reinterpret_cast<uintptr_t>(array.GetData());
  const auto address = reinterpret_cast<uintptr_t>(pointer);
  const uintptr_t bytes = uintptr_t{array.GetLength()} * sizeof(S3DVertexPosition);
  if (pointer == nullptr || begin == 0 || address < begin || address >= begin + bytes) {
    return -1;
  }
  const uint64_t index = (address - begin) / sizeof(S3DVertexPosition);
  return index + count <= array.GetLength() ? int64_t(index) : -2;
}

// Adds count records at the end and returns the index of the first one. The source must lie
// outside the array, which RecordMesh has settled through IndexInArray: SetLength may move the
// storage, and that would leave a pointer into it dangling.
int32_t S3DModelBuffer::AppendRun(SSystem::SArray<S3DVertexPosition>& array, const S3DVertexPosition* pointer,
                                  uint32_t count) {
  const unsigned first = array.GetLength();
  array.SetLength(first + count);
  if (count > 0) {
    std::memcpy(array.GetData() + first, pointer, sizeof(S3DVertexPosition) * count);
  }
  return int32_t(first);
}

// Builds the entry for one primitive list and adds it at the end of m_arrayMesh. Everything that
// can be refused is tested before the entry is allocated or an array grows, so a null result
// leaves the record unchanged. On success the caller has to hand the list to the device and pass
// the answer to RecordResult.
S3DModelBuffer::MeshEntry* S3DModelBuffer::RecordMesh(S3DMaterial* material, uint32_t type, uint32_t primitives,
                                                      uint32_t vertices, uint32_t indexCount,
                                                      const S3DVertexPosition* positions,
                                                      const S3DVertexPosition* normals,
                                                      const S2DVector* textureCoordinates,
                                                      const S3DVertexColorPair* colors, const uint32_t* indices) {
  // An instance draws its master's geometry: a list added through it would
  // land in the master's device buffer beside the master's own record.
  if (GetInnerBuffer() == nullptr || m_pMaster != nullptr || vertices > SSystem::kMaxPrimitiveVertices ||
      indexCount > SSystem::kMaxPrimitiveIndices || !IndicesBelow(indices, indexCount, vertices) ||
      uint64_t{m_arrayVertex.GetLength()} + vertices > SSystem::kMaxModelVertices ||
      uint64_t{m_arrayNormal.GetLength()} + vertices > SSystem::kMaxModelVertices) {
    return nullptr;
  }
  // Positions or normals that already lie in a shared array are recorded in place, so several
  // meshes can share one run. A run that starts inside but passes the end is refused, since it
  // could be neither reused nor copied whole.
  const int64_t vertexRun = IndexInArray(m_arrayVertex, positions, vertices);
  const int64_t normalRun = IndexInArray(m_arrayNormal, normals, vertices);
  if (vertexRun == -2 || normalRun == -2) {
    return nullptr;
  }
  auto* entry = new MeshEntry;
  entry->material = material;
  entry->typePrimitive = type;
  entry->countPrimitive = primitives;
  entry->countVertex = vertices;
  if (vertexRun >= 0) {
    entry->iFirstVertex = int32_t(vertexRun);
  } else if (positions != nullptr) {
    entry->iFirstVertex = AppendRun(m_arrayVertex, positions, vertices);
  }
  if (normalRun >= 0) {
    entry->iFirstNormal = int32_t(normalRun);
  } else if (normals != nullptr) {
    entry->iFirstNormal = AppendRun(m_arrayNormal, normals, vertices);
  }
  if (textureCoordinates != nullptr) {
    AssignArray(entry->arrayUV, textureCoordinates, vertices);
  }
  if (colors != nullptr) {
    AssignArray(entry->arrayColor, colors, vertices);
  }
  if (indices != nullptr) {
    AssignArray(entry->arrayIndex, indices, indexCount);
  }
  m_arrayMesh.Add(entry);
  return entry;
}

// Finishes an Add method. It must follow RecordMesh with no other recording in between, because it
// takes the last entry to be the refused one. The two lengths are those read before RecordMesh
// ran.
int S3DModelBuffer::RecordResult(int deviceResult, unsigned vertexLength, unsigned normalLength) {
  if (deviceResult != 0) {
    // The device refused the list: the record drops it as well, so that
    // record and device keep the same mesh indices.
    m_arrayMesh.RemoveBetween(m_arrayMesh.GetLength() - 1, 1);
    // Cuts off what this recording appended: with 100 vertices before and 20 appended, the length
    // returns to 100. A run that was reused in place added nothing, so the length is then already
    // right.
    m_arrayVertex.SetLength(vertexLength);
    m_arrayNormal.SetLength(normalLength);
  }
  return deviceResult;
}

int S3DModelBuffer::AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                           unsigned vertexCount, const S3DVertexPosition* positions,
                                           const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                           const S3DVertexColorPair* colors, const uint32_t* indices) {
  // Three indices per triangle are counted in 64 bits and tested against the cap before the value
  // is narrowed: 1,500,000,000 triangles need 4,500,000,000 indices, which does not fit in 32
  // bits.
  const uint64_t indexCount = uint64_t{triangleCount} * 3;
  // Both lengths are read before RecordMesh can append, as RecordResult needs them to undo the
  // recording.
  const unsigned vertexLength = m_arrayVertex.GetLength(), normalLength = m_arrayNormal.GetLength();
  MeshEntry* entry = indexCount > SSystem::kMaxPrimitiveIndices
                         ? nullptr
                         : RecordMesh(material, primitiveTriangle, triangleCount, vertexCount, uint32_t(indexCount),
                                      positions, normals, textureCoordinates, colors, indices);
  if (entry == nullptr) {
    return 1;
  }
  // The winding is turned in the recorded copy, before the device call, so that record and device
  // get the same order and the caller's index array stays untouched.
  if ((renderFlags & kRecordFixWinding) != 0) {
    FixTriangleWinding(*entry);
  }
  // Positions and normals are passed from the shared arrays and indices from the entry, not from
  // the caller. The pointers are fetched after RecordMesh because appending may have moved the
  // arrays.
  const int result = GetInnerBuffer()->AddIndexedTriangleList(
      material, renderFlags, triangleCount, vertexCount, GetVertexAt(entry->iFirstVertex),
      GetNormalAt(entry->iFirstNormal), textureCoordinates, colors,
      indices != nullptr ? entry->arrayIndex.GetData() : nullptr);
  return RecordResult(result, vertexLength, normalLength);
}

int S3DModelBuffer::AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                     const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                     const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) {
  // A strip of n triangles uses n + 2 vertices, so 3 triangles take 5. The sum is made in 64 bits
  // because a count near the 32-bit limit would wrap to a tiny one.
  const uint64_t vertexCount = uint64_t{triangleCount} + 2;
  const unsigned vertexLength = m_arrayVertex.GetLength(), normalLength = m_arrayNormal.GetLength();
  MeshEntry* entry = vertexCount > SSystem::kMaxPrimitiveVertices
                         ? nullptr
                         : RecordMesh(material, primitiveTriangleStrip, triangleCount, uint32_t(vertexCount), 0,
                                      positions, normals, textureCoordinates, colors, nullptr);
  if (entry == nullptr) {
    return 1;
  }
  const int result =
      GetInnerBuffer()->AddTriangleStrip(material, renderFlags, triangleCount, GetVertexAt(entry->iFirstVertex),
                                         GetNormalAt(entry->iFirstNormal), textureCoordinates, colors);
  return RecordResult(result, vertexLength, normalLength);
}

int S3DModelBuffer::AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                            unsigned indexCount, unsigned vertexCount,
                                            const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                            const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                            const uint32_t* indices) {
  const unsigned vertexLength = m_arrayVertex.GetLength(), normalLength = m_arrayNormal.GetLength();
  // The division rounds down: 7 indices of a three-vertex type are recorded as 2 primitives, while
  // all 7 indices are kept in the entry.
  const uint32_t primitives = indexCount / VerticesPerPrimitive(uint32_t(type));
  MeshEntry* entry = RecordMesh(material, uint32_t(type), primitives, vertexCount, indexCount, positions, normals,
                                textureCoordinates, colors, indices);
  if (entry == nullptr) {
    return 1;
  }
  if ((renderFlags & kRecordFixWinding) != 0) {
    FixTriangleWinding(*entry);
  }
  const int result = GetInnerBuffer()->AddIndexedPrimitiveList(
      material, renderFlags, type, indexCount, vertexCount, GetVertexAt(entry->iFirstVertex),
      GetNormalAt(entry->iFirstNormal), textureCoordinates, colors,
      indices != nullptr ? entry->arrayIndex.GetData() : nullptr);
  return RecordResult(result, vertexLength, normalLength);
}

// Carves the four vertex streams and the index list out of one block. The block begins at
// pvVertex, which is why FreePrimitiveBuffer frees that pointer alone; the other four must not be
// freed. On failure all five pointers are null.
int S3DModelBuffer::AllocatePrimitiveBuffer(PrimitiveBuffer& buffer, int32_t, uint32_t indexCount,
                                            uint32_t vertexCount) {
  buffer = PrimitiveBuffer{nullptr, nullptr, nullptr, nullptr, nullptr};
  if (vertexCount > SSystem::kMaxPrimitiveVertices || indexCount > SSystem::kMaxPrimitiveIndices) {
    return 1;
  }
  // The size is counted in 32-bit words. Twelve words, or 48 bytes, per vertex have to hold one
  // position, one normal, one texture coordinate and one colour pair, so a change to one of those
  // types must be matched here. For 4 vertices and 6 indices that is 6 + 48 = 54 words, or 216
  // bytes.
  const size_t words = size_t{indexCount} + size_t{12} * vertexCount;
  // At least one word is requested even when both counts are 0, so that a successful call leaves
  // pvVertex non-null; AddPrimitiveBuffer takes a null pvVertex as a buffer that was not
  // allocated.
  auto* block = static_cast<uint8_t*>(SSystem::AllocateMemory(std::max<size_t>(words, 1) * 4));
  if (block == nullptr) {
    return 1;
  }
  // Each stream starts where the previous one ends, with the indices last. The vertex count must
  // therefore be the same when the buffer is added, or the caller's idea of the streams no longer
  // matches the recorded list.
  buffer.pvVertex = reinterpret_cast<S3DVertexPosition*>(block);
  buffer.pvNormal = buffer.pvVertex + vertexCount;
  buffer.pvUVMap = reinterpret_cast<S2DVector*>(buffer.pvNormal + vertexCount);
  buffer.pColor = reinterpret_cast<S3DVertexColorPair*>(buffer.pvUVMap + vertexCount);
  buffer.pIndexedList = reinterpret_cast<uint32_t*>(buffer.pColor + vertexCount);
  return 0;
}

// Consumes the buffer: it is freed and its pointers are cleared whether or not the list was
// accepted, so the caller must neither reuse nor free it afterwards. A null material is replaced
// by the default one.
int S3DModelBuffer::AddPrimitiveBuffer(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                       PrimitiveBuffer& buffer, uint32_t indexCount, uint32_t vertexCount) {
  if (material == nullptr) {
    material = GetDefaultMaterial();
  }
  const int result = buffer.pvVertex == nullptr
                         ? 1
                         : AddIndexedPrimitiveList(material, renderFlags, type, indexCount, vertexCount,
                                                   buffer.pvVertex, buffer.pvNormal, buffer.pvUVMap, buffer.pColor,
                                                   indexCount > 0 ? buffer.pIndexedList : nullptr);
  FreePrimitiveBuffer(buffer);
  return result;
}

int S3DModelBuffer::FreePrimitiveBuffer(PrimitiveBuffer& buffer) {
  vkl_stub_free(buffer.pvVertex);
  buffer = PrimitiveBuffer{nullptr, nullptr, nullptr, nullptr, nullptr};
  return 0;
}

// ---- updates

void S3DModelBuffer::UpdateRecord(MeshEntry& entry, uint32_t indexCount, const S3DVertexPosition* positions,
                                  const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                  const S3DVertexColorPair* colors, const uint32_t* indices, bool exactStreams) {
  // The entry's own vertex count sizes the copies, so callers must have matched their count
  // against it first.
  const uint32_t n = entry.countVertex;
  // IndexInArray checks here that the whole run still fits in the shared array; if it does not,
  // the stream is skipped. memmove is used because the new values may come from the same array,
  // for instance after an edit in place.
  if (positions != nullptr && entry.iFirstVertex >= 0 && IndexInArray(m_arrayVertex, GetVertexAt(entry.iFirstVertex), n) >= 0) {
    std::memmove(GetVertexAt(entry.iFirstVertex), positions, sizeof(S3DVertexPosition) * n);
    // Everything from the start of this run on stops counting as valid. With the mark at 500,
    // updating a run that starts at 200 lowers it to 200, and a run that starts at 700 leaves it
    // at 500.
    m_nValidVertex = std::min<uint32_t>(m_nValidVertex, uint32_t(entry.iFirstVertex));
  }
  if (normals != nullptr && entry.iFirstNormal >= 0 && IndexInArray(m_arrayNormal, GetNormalAt(entry.iFirstNormal), n) >= 0) {
    std::memmove(GetNormalAt(entry.iFirstNormal), normals, sizeof(S3DVertexPosition) * n);
    m_nValidNormal = std::min<uint32_t>(m_nValidNormal, uint32_t(entry.iFirstNormal));
  }
  if (textureCoordinates != nullptr) {
    // Strips set the array to exactly n records, while indexed lists only grow it and keep what
    // lies beyond n.
    exactStreams ? AssignArray(entry.arrayUV, textureCoordinates, n) : OverwriteArray(entry.arrayUV, textureCoordinates, n);
  }
  if (colors != nullptr) {
    exactStreams ? AssignArray(entry.arrayColor, colors, n) : OverwriteArray(entry.arrayColor, colors, n);
  }
  // A list with an index outside the mesh is not taken over, and the recorded indices stay as they
  // were.
  if (indices != nullptr && IndicesBelow(indices, indexCount, n)) {
    OverwriteArray(entry.arrayIndex, indices, indexCount);
  }
}

int S3DModelBuffer::UpdateIndexedTriangleList(unsigned mesh, uint32_t renderFlags, unsigned triangleCount,
                                              unsigned vertexCount, const S3DVertexPosition* positions,
                                              const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                              const S3DVertexColorPair* colors, const uint32_t* indices) {
  MeshEntry* entry = GetMeshEntry(mesh);
  // An update replaces contents in place and cannot resize a mesh, because the run in the shared
  // arrays has a fixed extent and may be followed by other meshes. The 64-bit test keeps the
  // 32-bit product below from wrapping.
  if (entry != nullptr && entry->countPrimitive == triangleCount && entry->countVertex == vertexCount &&
      uint64_t{triangleCount} * 3 <= SSystem::kMaxPrimitiveIndices) {
    UpdateRecord(*entry, triangleCount * 3, positions, normals, textureCoordinates, colors, indices, false);
  }
  return S3DVertexBuffer::UpdateIndexedTriangleList(mesh, renderFlags, triangleCount, vertexCount, positions,
                                                    normals, textureCoordinates, colors, indices);
}

int S3DModelBuffer::UpdateTriangleStrip(unsigned mesh, uint32_t renderFlags, unsigned triangleCount,
                                        const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                        const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) {
  MeshEntry* entry = GetMeshEntry(mesh);
  if (entry != nullptr && entry->countPrimitive == triangleCount &&
      uint64_t{entry->countVertex} == uint64_t{triangleCount} + 2) {
    UpdateRecord(*entry, 0, positions, normals, textureCoordinates, colors, nullptr, true);
  }
  return S3DVertexBuffer::UpdateTriangleStrip(mesh, renderFlags, triangleCount, positions, normals,
                                              textureCoordinates, colors);
}

int S3DModelBuffer::UpdateIndexedPrimitiveList(unsigned mesh, uint32_t renderFlags, unsigned indexCount,
                                               unsigned vertexCount, const S3DVertexPosition* positions,
                                               const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                               const S3DVertexColorPair* colors, const uint32_t* indices) {
  MeshEntry* entry = GetMeshEntry(mesh);
  if (entry != nullptr && entry->countVertex == vertexCount &&
      uint64_t{indexCount} == uint64_t{VerticesPerPrimitive(entry->typePrimitive)} * entry->countPrimitive) {
    UpdateRecord(*entry, indexCount, positions, normals, textureCoordinates, colors, indices, false);
  }
  return S3DVertexBuffer::UpdateIndexedPrimitiveList(mesh, renderFlags, indexCount, vertexCount, positions, normals,
                                                     textureCoordinates, colors, indices);
}

int S3DModelBuffer::UpdateSubIndexedTriangleList(unsigned mesh, unsigned list, uint32_t renderFlags,
                                                 uint32_t triangleCount, const uint32_t* triangles) {
  MeshEntry* entry = GetMeshEntry(mesh);
  const uint64_t indexCount = uint64_t{triangleCount} * 3;
  // An entry has room for four sub-lists, numbered 0 to 3; a higher number leaves the record alone
  // and is still forwarded.
  if (entry != nullptr && list <= 3 && indexCount <= SSystem::kMaxPrimitiveIndices) {
    entry->countSubIndex[list] = triangleCount;
    if (triangles != nullptr) {
      AssignArray(entry->arraySubIndex[list], triangles, unsigned(indexCount));
    } else {
      // A null list keeps the new count in the entry but drops the old indices, so count and array
      // length may differ.
      entry->arraySubIndex[list].RemoveAll();
    }
  }
  return S3DVertexBuffer::UpdateSubIndexedTriangleList(mesh, list, renderFlags, triangleCount, triangles);
}

int S3DModelBuffer::SetExtendVertexAttribute(unsigned mesh, uint32_t wordsPerVertex, uint32_t vertexCount,
                                             const uint32_t* words) {
  MeshEntry* entry = GetMeshEntry(mesh);
  if (entry != nullptr && wordsPerVertex <= SSystem::kMaxExtendWordsPerVertex) {
    entry->countExtendAttr = wordsPerVertex;
    // The array is sized by the mesh's own vertex count, not the caller's. For a mesh of 100
    // vertices with 4 words each it holds 400 words; a caller bringing 80 vertices fills the first
    // 320, and one bringing 120 has the surplus ignored.
    entry->arrayExtendAttr.SetLength(wordsPerVertex * entry->countVertex);
    if (words != nullptr) {
      std::memcpy(entry->arrayExtendAttr.GetData(), words,
                  sizeof(uint32_t) * wordsPerVertex * std::min(vertexCount, entry->countVertex));
    }
  }
  return S3DVertexBuffer::SetExtendVertexAttribute(mesh, wordsPerVertex, vertexCount, words);
}

int S3DModelBuffer::SetSubMeshDensity(unsigned mesh, float density, int32_t sortParam) {
  if (MeshEntry* entry = GetMeshEntry(mesh)) {
    entry->fSubMeshDensity = density;
    entry->nSubMeshParam = sortParam;
  }
  return S3DVertexBuffer::SetSubMeshDensity(mesh, density, sortParam);
}

int S3DModelBuffer::SetMorphingApplication(unsigned mesh, const int32_t* targets, const float* weights,
                                           uint32_t count) {
  MeshEntry* entry = GetMeshEntry(mesh);
  // Null pointers are accepted just for a count of 0, which empties both arrays. Targets and
  // weights are always set together to the same length, so entry i of one belongs to entry i of
  // the other.
  if (entry != nullptr && (count == 0 || (targets != nullptr && weights != nullptr)) &&
      count <= SSystem::kMaxDeformMapsPerList + 1) {
    AssignArray(entry->arrayMorphingTarget, targets, count);
    AssignArray(entry->arrayMorphingWeight, weights, count);
  }
  return S3DVertexBuffer::SetMorphingApplication(mesh, targets, weights, count);
}

// ---- drawing and clearing

void S3DModelBuffer::PushRootTransformation(S3DRenderBufferInterface* target) {
  S3DVector position;
  m_spaceRootTransform.m_transform.vPosition.Add(position, m_spaceRootTransform.m_vPositionOffset);
  target->PushTransformation();
  target->AddMatrixTransformation(m_spaceRootTransform.m_transform.matRotation, position, nullptr, 0);
}

// Answers 1 without an inner buffer and 3 without a target, before anything is pushed. It takes no
// lock of its own, whereas DrawInstances holds m_csLock over the same steps.
int S3DModelBuffer::RenderBufferTo(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh,
                                   int first, int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                   const S3DVertexColorPair* instanceColors) {
  if (GetInnerBuffer() == nullptr) {
    return 1;
  }
  if (target == nullptr) {
    return 3;
  }
  if (m_fDirtyBoneMatrix) {
    UpdateBoneMatrices();
  }
  PushRootTransformation(target);
  const int result = GetInnerBuffer()->RenderBufferTo(target, excludeLow, excludeHigh, first, end, instanceCount,
                                                      instanceMatrices, instanceColors);
  // The result is held back so that the pop happens whether or not the draw succeeded; otherwise
  // the root transform would stay on the target for later drawing.
  target->PopTransformation();
  return result;
}

int S3DModelBuffer::DrawInstances(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh,
                                  int first, int end, unsigned count, const S4DMatrix* matrices,
                                  const S3DVertexColorPair* colors) {
  S3DVertexBufferInterface* inner = GetInnerBuffer();
  if (inner == nullptr) {
    return 1;
  }
  if (target == nullptr) {
    return 3;
  }
  // The lock is held until the method returns, so it covers the draw as well as the refresh of the
  // bone matrices.
  SSystem::SCriticalSection::Scope lock(m_csLock);
  if (m_fDirtyBoneMatrix) {
    UpdateBoneMatrices();
  }
  PushRootTransformation(target);
  // One exclusion bit in either half is enough to choose the inner buffer's own drawing, hence the
  // OR of the two.
  const int result = (excludeLow | excludeHigh) != 0
                         ? inner->RenderBufferTo(target, excludeLow, excludeHigh, first, end, count, matrices, colors)
                         : target->AddVertexBuffer(nullptr, 0, inner, first, end, count, matrices, colors);
  target->PopTransformation();
  return result;
}

bool S3DModelBuffer::IsIntoView(S3DRenderContextInterface* context, double scale, double margin) {
  if (context == nullptr) {
    return false;
  }
  S3DVector centre{0.0, 0.0, 0.0};
  const double radius = GetCircumscribedSphere(&centre);
  centre.Add(centre, m_spaceRootTransform.m_transform.vPosition);
  centre.Add(centre, m_spaceRootTransform.m_vPositionOffset);
  // The radius grows by the fraction scale and then by margin: a radius of 10 with a scale of 0.5
  // and a margin of 2 is tested as 17. A scale of 0 keeps the sphere at its own size.
  return context->IsSphereIntoView(centre, radius * (scale + 1.0) + margin);
}

void S3DModelBuffer::ClearBuffer() {
  if (m_pMaster != nullptr) {
    // An instance lets go of its reference buffer before the base class clears, so the clearing
    // does not go through to geometry that belongs to the master.
    ReplaceInnerBuffer(nullptr, false);
    S3DVertexBuffer::ClearBuffer();
    m_pMaster = nullptr;
  } else {
    S3DVertexBuffer::ClearBuffer();
  }
  m_arrayMesh.RemoveAll();
  m_arrayVertex.RemoveAll();
  m_arrayNormal.RemoveAll();
  // Libraries are emptied from the end, with the count read again each time round, so no remaining
  // element has to shift its index.
  while (m_libTexture.GetOwnTextureCount() > 0) {
    m_libTexture.RemoveTextureAt(m_libTexture.GetOwnTextureCount() - 1);
  }
  while (m_libMaterial.GetMaterialCount() > 0) {
    m_libMaterial.RemoveMaterialAt(m_libMaterial.GetMaterialCount() - 1);
  }
  m_libPose.RemoveAllPoses();
  m_mapMeshGroup.RemoveAll();
  m_mapMorphMesh.RemoveAll();
  m_mapPhysMaterial.RemoveAll();
  ReleaseBones();
  // The arrays are empty now, so the marks return to 0 and records added later start out as not
  // valid.
  m_nValidVertex = 0;
  m_nValidNormal = 0;
}

// ---- the shared arrays

uint64_t S3DModelBuffer::RecordedRunEnd(bool normals) const {
  uint64_t end = 0;
  for (const MeshEntry* e : m_arrayMesh) {
    const int32_t first = e == nullptr ? -1 : normals ? e->iFirstNormal : e->iFirstVertex;
    if (first >= 0) {
      end = std::max<uint64_t>(end, uint64_t(first) + e->countVertex);
    }
  }
  return end;
}

// Shrinking below a recorded run would leave an entry pointing past the end, so it is refused.
// After a successful change, pointers obtained earlier from GetVertexAt must be fetched again,
// since the storage may have moved.
int S3DModelBuffer::SetVertexArrayLength(unsigned length) {
  if (length > SSystem::kMaxModelVertices || length < RecordedRunEnd(false)) {
    return 1;
  }
  m_arrayVertex.SetLength(length);
  return 0;
}

int S3DModelBuffer::SetNormalArrayLength(unsigned length) {
  if (length > SSystem::kMaxModelVertices || length < RecordedRunEnd(true)) {
    return 1;
  }
  m_arrayNormal.SetLength(length);
  return 0;
}

namespace {

void ValidateRange(uint32_t& mark, unsigned length, unsigned first, unsigned count) {
  // Returning here also keeps length - first below from wrapping around.
  if (first >= length) {
    return;
  }
  count = std::min(count, length - first);
  // The mark moves up only when the range covers it, so no gap is left behind. With the mark at
  // 10, validating 5 to 14 raises it to 15, while validating 12 to 19 changes nothing, because
  // records 10 and 11 are still not valid.
  if (mark >= first && mark < first + count) {
    mark = first + count;
  }
}

}  // namespace

void S3DModelBuffer::ValidateVertexRange(unsigned first, unsigned count) {
  ValidateRange(m_nValidVertex, m_arrayVertex.GetLength(), first, count);
}

void S3DModelBuffer::ValidateNormalRange(unsigned first, unsigned count) {
  ValidateRange(m_nValidNormal, m_arrayNormal.GetLength(), first, count);
}

// The signed 64-bit index lets callers pass an entry's start index directly, with -1 giving null.
// The pointer goes straight into the shared array, so it lasts only until that array is resized.
S3DVertexPosition* S3DModelBuffer::GetVertexAt(int64_t index) {
  return index >= 0 && index < m_arrayVertex.GetLength() ? m_arrayVertex.GetData() + index : nullptr;
}

S3DVertexPosition* S3DModelBuffer::GetNormalAt(int64_t index) {
  return index >= 0 && index < m_arrayNormal.GetLength() ? m_arrayNormal.GetData() + index : nullptr;
}

// The update methods rely on the null for an index past the end: they then skip the record and
// still forward the call.
S3DModelBuffer::MeshEntry* S3DModelBuffer::GetMeshEntry(unsigned index) const {
  return index < m_arrayMesh.GetLength() ? m_arrayMesh[index] : nullptr;
}

}  // namespace ZorvikGL
