// ZorvikGL::S3DRenderBuffer: primitive buffers the caller fills in place,
// and the merge pools that fold many small ones into one list.
#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_storage.h"

namespace ZorvikGL {

namespace {

// The merge pool of a primitive type; strips cannot be joined by their
// indices, so they have none.
int RenderBufferPoolOf(int32_t type) {
  // Pool 0 serves two types, which is why OpenMergedList also compares the list's kind before
  // growing it.
  switch (type) {
    case primitivePoint:
    case 1:
      return 0;
    case primitiveLine:
      return 1;
    case primitiveTriangle:
      return 2;
    default:
      return -1;
  }
}

// A missing snapshot stands for the identity, so callers need no null case of their own.
S3DMatrix RenderBufferRotation(const S3DMeshTransform* t) {
  S3DMatrix m;
  if (t == nullptr) {
    m.SetIdentity();
  } else {
    std::copy_n(t->rotation, 9, &m.m11);
  }
  return m;
}

S3DVector RenderBufferTranslation(const S3DMeshTransform* t) {
  return t == nullptr ? S3DVector{0, 0, 0} : S3DVector{t->translation[0], t->translation[1], t->translation[2]};
}

// Whether lists of the two snapshots look alike but for where they are.
bool RenderBufferSameLook(const S3DMeshTransform* a, const S3DMeshTransform* b) {
  const ZGLPixelPair neutral{0xFFFFFFFF, 0};
  const ZGLPixelPair ea = a != nullptr ? a->effect : neutral, eb = b != nullptr ? b->effect : neutral;
  const int32_t ta = a != nullptr ? a->transparency : 0, tb = b != nullptr ? b->transparency : 0;
  // All 32 bits are compared, so multipliers 0x00FFFFFF and 0xFFFFFFFF count as different looks. A
  // missing snapshot equals one with neutral colours and no transparency.
  return ea.rgbMul == eb.rgbMul && ea.rgbAdd == eb.rgbAdd && ta == tb;
}

bool RenderBufferSameState(const S3DRenderMeshStateSnapshot* a, const S3DRenderMeshStateSnapshot* b) {
  if (a == b) {
    return true;
  }
  // Distinct snapshots match only when neither carries uniforms, since uniform values are not
  // compared. Two null states already matched by pointer.
  return a != nullptr && b != nullptr && a->uniformCount == 0 && b->uniformCount == 0 &&
         S3DRenderBufferInterface::IsEquivalentContextSet(a->state, b->state);
}

}  // namespace

int S3DRenderBuffer::AllocatePrimitiveBuffer(PrimitiveBuffer& buffer, int32_t type, uint32_t indexCount,
                                             uint32_t vertexCount) {
  // On success the lock stays held while the caller fills the arrays. AddPrimitiveBuffer or
  // FreePrimitiveBuffer releases it, so exactly one of them must follow; the failure path below
  // unlocks by itself.
  m_lockBuffer.Lock();
  buffer = {};
  if (vertexCount > SSystem::kMaxPrimitiveVertices || indexCount > SSystem::kMaxPrimitiveIndices) {
    m_lockBuffer.Unlock();
    return 1;
  }
  const int kind = RenderBufferPoolOf(type);
  MergePool* pool = kind >= 0 ? &m_pools[kind] : nullptr;
  // A pool hands out one buffer at a time, and only for indexed data that fits its remaining room.
  // With 200 of 256 vertices used, 56 more still fit and 57 do not. The 64-bit sums cannot wrap.
  const bool pooled = (m_nControlFlags & bufferAutoMerge) != 0 && pool != nullptr && !pool->busy &&
                      indexCount > 0 && vertexCount > 0 &&
                      uint64_t{pool->usedVertices} + vertexCount <= pool->vertexCapacity &&
                      uint64_t{pool->usedIndices} + indexCount <= pool->indexCapacity;
  Storage* merged = pooled ? OpenMergedList(*pool, type, indexCount, vertexCount) : nullptr;
  uint32_t vertexBase = 0, indexBase = 0;
  Storage* s = merged;
  if (merged != nullptr) {
    // The bases are the committed counts, not the array sizes, so the new data starts right behind
    // what the list already draws.
    vertexBase = merged->vertexCount;
    indexBase = merged->indexCount;
  } else {
    m_pPending = NewStorage();
    s = m_pPending.get();
  }
  if (pooled && merged == nullptr) {
    // This buffer starts the pool's list: room for what the pool may take.
    pool->merged = nullptr;
    // Reserving the rest of the pool spares later buffers reallocations. The subtraction cannot
    // wrap, as pooled has established that used plus requested is within the capacity.
    s->positions.reserve(pool->vertexCapacity - pool->usedVertices);
    s->normals.reserve(pool->vertexCapacity - pool->usedVertices);
    s->textureCoordinates.reserve(pool->vertexCapacity - pool->usedVertices);
    s->colors.reserve(pool->vertexCapacity - pool->usedVertices);
    s->indices.reserve(pool->indexCapacity - pool->usedIndices);
  }
  // The arrays grow ahead of the list's counts: with 12 vertices committed and 4 requested the
  // size is 16 and the caller writes from element 12. The list still draws 12 until the commit.
  s->positions.resize(vertexBase + vertexCount);
  s->normals.resize(vertexBase + vertexCount);
  s->textureCoordinates.resize(vertexBase + vertexCount);
  s->colors.resize(vertexBase + vertexCount);
  s->indices.resize(indexBase + indexCount);
  if (merged != nullptr) {
    // Resizing may have moved the arrays, so the list's own pointers are set again.
    merged->Point();
  }
  buffer.pvVertex = s->positions.data() + vertexBase;
  buffer.pvNormal = s->normals.data() + vertexBase;
  buffer.pvUVMap = s->textureCoordinates.data() + vertexBase;
  buffer.pColor = s->colors.data() + vertexBase;
  buffer.pIndexedList = indexCount > 0 ? s->indices.data() + indexBase : nullptr;
  if (pooled) {
    // The two pointers identify this buffer when it comes back, and the counts limit how much of
    // it may be committed.
    pool->busy = true;
    pool->handedPositions = buffer.pvVertex;
    pool->handedIndices = buffer.pIndexedList;
    pool->handedVertices = vertexCount;
    pool->handedIndexCount = indexCount;
  }
  return 0;
}

S3DRenderBuffer::Storage* S3DRenderBuffer::OpenMergedList(MergePool& pool, int32_t type, uint32_t indexCount,
                                                          uint32_t vertexCount) {
  Storage* merged = pool.merged;
  // Once flushed a list may be read by the devices and the replays: it
  // does not grow any more.
  if (merged == nullptr || pool.mergedIndex < m_iFlushed || pool.mergedIndex >= m_lists.size() ||
      m_lists[pool.mergedIndex] != merged) {
    pool.merged = nullptr;
    return nullptr;
  }
  // Growth here extends only the four vertex streams and the indices, so a list with bones, morph
  // targets, extension words or extra arrays is left as it is.
  const bool plain = merged->kind == type && merged->indexed != 0 && merged->boneCount == 0 &&
                     merged->morphTargetCount == 0 && merged->extendedCount == 0 &&
                     std::all_of(std::begin(merged->extra), std::end(merged->extra),
                                 [](const auto& e) { return e.empty(); });
  const bool fits = uint64_t{merged->vertexCount} + vertexCount <= SSystem::kMaxPrimitiveVertices &&
                    uint64_t{merged->indexCount} + indexCount <= SSystem::kMaxPrimitiveIndices;
  return plain && fits ? merged : nullptr;
}

S3DRenderBuffer::MergePool* S3DRenderBuffer::PoolHandingOut(const PrimitiveBuffer& buffer) {
  for (MergePool& pool : m_pools) {
    // Both pointers must be those handed out; a buffer whose pointers were changed is not
    // recognised and gets copied by AddPrimitiveBuffer instead.
    if (pool.busy && pool.handedPositions == buffer.pvVertex && pool.handedIndices == buffer.pIndexedList) {
      return &pool;
    }
  }
  return nullptr;
}

// Runs under the lock taken by AllocatePrimitiveBuffer and releases it on every path. The buffer
// is told apart by its pointers: a pool's tail, the pending storage, or foreign arrays.
int S3DRenderBuffer::AddPrimitiveBuffer(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                        PrimitiveBuffer& buffer, uint32_t indexCount, uint32_t vertexCount) {
  int result = 1;
  MergePool* pool = PoolHandingOut(buffer);
  const int kind = RenderBufferPoolOf(type);
  if (pool != nullptr) {
    // A material of its own, another class, a fence or more than was
    // handed out: the buffer is recorded on its own, copied out of the pool.
    const bool joins = (material == nullptr || material == m_pDefaultMaterial) && kind >= 0 &&
                       pool == &m_pools[kind] && (renderFlags & renderFenceOrder) == 0 &&
                       vertexCount <= pool->handedVertices && indexCount <= pool->handedIndexCount;
    if (joins) {
      result = CommitMergedPrimitives(*pool, renderFlags, type, indexCount, vertexCount);
    } else {
      // The copy has to precede ReleasePool, which cuts off the tail that these pointers refer to.
      result = AddIndexedPrimitiveList(material, renderFlags, type, indexCount, vertexCount, buffer.pvVertex,
                                       buffer.pvNormal, buffer.pvUVMap, buffer.pColor, buffer.pIndexedList);
      ReleasePool(*pool);
    }
  } else if (m_pPending != nullptr && buffer.pvVertex == RenderBufferData(m_pPending->positions) &&
             buffer.pIndexedList == RenderBufferData(m_pPending->indices) &&
             vertexCount <= m_pPending->positions.size() && indexCount <= m_pPending->indices.size()) {
    result = AddPending(material, renderFlags, type, indexCount, vertexCount);
    // What did not fit a pool sizes it for the next frame.
    if ((m_nControlFlags & bufferAutoMerge) != 0 && material == nullptr && kind >= 0 && indexCount > 0) {
      MergePool& learning = m_pools[kind];
      // With capacity 256 and 200 used, a buffer of 100 raises both to 300. The pool is then full
      // for this round, and ResetPools rounds the capacity up to 512.
      learning.usedVertices += vertexCount;
      learning.usedIndices += indexCount;
      learning.vertexCapacity = std::max(learning.vertexCapacity, learning.usedVertices);
      learning.indexCapacity = std::max(learning.indexCapacity, learning.usedIndices);
    }
  } else {
    // Arrays of someone else's: recorded by copy.
    result = AddIndexedPrimitiveList(material, renderFlags, type, indexCount, vertexCount, buffer.pvVertex,
                                     buffer.pvNormal, buffer.pvUVMap, buffer.pColor, buffer.pIndexedList);
  }
  // Frees the storage if AddPending did not take it over. The caller's pointers are cleared with
  // it, as they may now dangle.
  m_pPending.reset();
  buffer = {};
  m_lockBuffer.Unlock();
  return result;
}

int S3DRenderBuffer::AddPending(S3DMaterial* material, uint32_t renderFlags, int32_t type, uint32_t indexCount,
                                uint32_t vertexCount) {
  Storage& s = *m_pPending;
  // Nothing is changed before these checks pass; on failure the storage stays in m_pPending for
  // the caller to drop.
  if (type < 0 || type > primitiveTriangleStrip || vertexCount == 0 ||
      (!s.indices.empty() && !RenderBufferIndicesFit(s.indices.data(), indexCount, vertexCount))) {
    return 1;
  }
  // The caller may commit less than it allocated, so the arrays are cut to the counts really used.
  // AddPrimitiveBuffer has made sure they do not grow here.
  s.positions.resize(vertexCount);
  s.normals.resize(vertexCount);
  s.textureCoordinates.resize(vertexCount);
  s.colors.resize(vertexCount);
  s.indices.resize(s.indices.empty() ? 0 : indexCount);
  if ((renderFlags & renderAutoTexAxis) != 0) {
    s.axisX.resize(vertexCount);
    s.axisY.resize(vertexCount);
  }
  PrimitiveList& list = s;
  const bool indexed = !s.indices.empty();
  // A list without indices counts its vertices in their place, so indexCount is meaningful for
  // both forms.
  const uint32_t used = indexed ? indexCount : vertexCount;
  list.kind = type;
  list.renderFlags = renderFlags;
  list.material = material != nullptr ? material : m_pDefaultMaterial;
  list.vertexCount = vertexCount;
  list.indexed = indexed ? 1 : 0;
  list.indexCount = list.indexCapacity = used;
  list.primitiveCount = RenderBufferPrimitiveCount(type, used, indexed);
  for (uint32_t& count : list.extraIndexCounts) {
    count = indexed ? used : 0;
  }
  // Sets the list's stream pointers after the last resize; they are passed to AddStorage below.
  s.Point();
  // The fence flushes before this list is added, which keeps it behind the lists recorded earlier.
  if ((renderFlags & renderFenceOrder) != 0) {
    Flush();
  }
  return AddStorage(std::move(m_pPending), list.positions, list.normals, list.textureCoordinates, list.colors);
}

int S3DRenderBuffer::CommitMergedPrimitives(MergePool& pool, uint32_t renderFlags, int32_t type,
                                            uint32_t indexCount, uint32_t vertexCount) {
  int result = 0;
  if (pool.merged == nullptr) {
    // The first buffer of the pool since it was emptied: the pool's list.
    const auto index = uint32_t(m_lists.size());
    // Raw pointer and index are taken first: AddPending moves the owning pointer away, and the
    // list is going to land at the present end of m_lists.
    Storage* storage = m_pPending.get();
    result = AddPending(nullptr, renderFlags, type, indexCount, vertexCount);
    if (result == 0) {
      pool.merged = storage;
      pool.mergedIndex = index;
    }
  } else if (!MergeIntoList(*pool.merged, indexCount, vertexCount)) {
    // Another look (colour, transparency, render state) or bad indices:
    // a list of its own, which the pool merges into from now on.
    const auto index = uint32_t(m_lists.size());
    Storage& merged = *pool.merged;
    // MergeIntoList returns false before altering anything, so the new data still lies untouched
    // behind the committed counts. It is copied from there before ReleasePool trims it away.
    result = AddIndexedPrimitiveList(nullptr, renderFlags, type, indexCount, vertexCount, pool.handedPositions,
                                     merged.normals.data() + merged.vertexCount,
                                     merged.textureCoordinates.data() + merged.vertexCount,
                                     merged.colors.data() + merged.vertexCount, pool.handedIndices);
    ReleasePool(pool);
    if (result == 0) {
      pool.merged = StorageOf(m_lists[index]);
      pool.mergedIndex = index;
    }
  }
  // Cleared before the early return, so that a failed commit does not block the pool for later
  // buffers.
  pool.busy = false;
  if (result != 0) {
    return result;
  }
  // Counts buffers that got a list of their own as well, so usedVertices is the pool's demand and
  // not the length of its current list.
  pool.usedVertices += vertexCount;
  pool.usedIndices += indexCount;
  pool.vertexCapacity = std::max(pool.vertexCapacity, pool.usedVertices);
  pool.indexCapacity = std::max(pool.indexCapacity, pool.usedIndices);
  return 0;
}

bool S3DRenderBuffer::MergeIntoList(Storage& merged, uint32_t indexCount, uint32_t vertexCount) {
  PrimitiveList& r = merged;
  const uint32_t base = r.vertexCount;
  // The new indices lie behind the committed ones and are still local to the buffer just filled.
  uint32_t* indices = merged.indices.data() + r.indexCount;
  if (!RenderBufferIndicesFit(indices, indexCount, vertexCount)) {
    return false;
  }
  // A throwaway list takes the snapshots that a list recorded now would get, so they can be
  // compared with those of the pool's list.
  PrimitiveList probe;
  if (!TakeSnapshots(&probe) || !RenderBufferSameLook(probe.transform, r.transform) || !RenderBufferSameState(probe.state, r.state)) {
    return false;
  }
  S3DVertexPosition* positions = merged.positions.data() + base;
  S3DVertexPosition* normals = merged.normals.data() + base;
  // An identical snapshot pointer means both share one frame, and the vertices can stay as
  // written.
  if (probe.transform != r.transform) {
    // Into the list's frame: R⁻¹·(T·p + t_T − t_R).
    S3DMatrix inverse;
    inverse.Inverse(RenderBufferRotation(r.transform));
    S3DMatrix m;
    inverse.Multiply(m, RenderBufferRotation(probe.transform));
    const S3DVector tt = RenderBufferTranslation(probe.transform), tr = RenderBufferTranslation(r.transform);
    // Without rotation, a list at x = 10 and a buffer at x = 12 give t = 2. A vertex at 1 is
    // stored as 3, and replaying the list puts it at 13, which is 1 + 12.
    S3DVector t{tt.x - tr.x, tt.y - tr.y, tt.z - tr.z};
    inverse.MultiplyVector(t);
    S3DFloatMatrix fm{};
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        (&fm.m11)[row * 4 + column] = float(m.At(row, column));
      }
    }
    S3DFloatMatrix::TransformVectors(fm, positions, positions, vertexCount, {float(t.x), float(t.y), float(t.z)});
    // Directions are only rotated, never shifted.
    S3DFloatMatrix::TransformVectors(fm, normals, normals, vertexCount, {0, 0, 0});
  }
  for (uint32_t i = 0; i < indexCount; ++i) {
    // With 12 vertices already in the list, a local index 3 becomes 15.
    indices[i] += base;
  }
  // From here on the new tail belongs to the list; every check that could reject it is done.
  r.vertexCount += vertexCount;
  r.indexCount += indexCount;
  r.indexCapacity = r.indexCount;
  r.primitiveCount = RenderBufferPrimitiveCount(r.kind, r.indexCount, true);
  for (uint32_t& count : r.extraIndexCounts) {
    count = r.indexCount;
  }
  S3DVertexPosition hi, lo;
  // Only the added vertices are scanned, after their move into the list's frame, and the existing
  // box is then widened to hold them.
  CalcVertexArrayBounds(positions, vertexCount, hi, lo);
  const float added[2][3] = {{hi.x, hi.y, hi.z}, {lo.x, lo.y, lo.z}};
  double r2 = 0;
  for (int k = 0; k < 3; ++k) {
    r.boxMaximum[k] = std::max(r.boxMaximum[k], added[0][k]);
    r.boxMinimum[k] = std::min(r.boxMinimum[k], added[1][k]);
    // The centre follows the widened box: x from 0 to 2 joined by 4 to 6 gives 0 to 6, centre 3
    // and half extent 3.
    r.center[k] = (r.boxMaximum[k] + r.boxMinimum[k]) / 2;
    const double d = double(r.boxMaximum[k]) - r.center[k];
    r2 += d * d;
  }
  // The radius is half the box diagonal: half extents 3, 4 and 0 give 5.
  r.radius = float(std::sqrt(r2));
  merged.Point();
  // The bounds cached for the whole buffer no longer hold once one of its lists has grown.
  m_flagBoundsValid = 0;
  return true;
}

// Cuts the merged arrays back to their committed counts, discarding a tail that was handed out but
// not merged. The pool keeps its list and can go on growing it.
void S3DRenderBuffer::ReleasePool(MergePool& pool) {
  if (pool.merged != nullptr) {
    Storage& merged = *pool.merged;
    merged.positions.resize(merged.vertexCount);
    merged.normals.resize(merged.vertexCount);
    merged.textureCoordinates.resize(merged.vertexCount);
    merged.colors.resize(merged.vertexCount);
    merged.indices.resize(merged.indexCount);
    merged.Point();
  }
  pool.busy = false;
  pool.handedPositions = nullptr;
  pool.handedIndices = nullptr;
}

// Gives a buffer back unused. It must follow a successful AllocatePrimitiveBuffer, whose lock it
// releases.
int S3DRenderBuffer::FreePrimitiveBuffer(PrimitiveBuffer& buffer) {
  MergePool* pool = PoolHandingOut(buffer);
  if (pool != nullptr) {
    ReleasePool(*pool);
  }
  m_pPending.reset();
  buffer = {};
  m_lockBuffer.Unlock();
  return 0;
}

void S3DRenderBuffer::ResetPools() {
  for (MergePool& pool : m_pools) {
    pool.merged = nullptr;
    pool.busy = false;
    pool.handedPositions = nullptr;
    pool.handedIndices = nullptr;
    pool.usedVertices = pool.usedIndices = 0;
    // Capacities survive the reset and are rounded up to multiples of 256 vertices and 1024
    // indices: 300 becomes 512, and 1500 indices become 2048. A pool that was never asked for
    // anything stays at 0.
    pool.vertexCapacity = (pool.vertexCapacity + 255) & ~255u;
    pool.indexCapacity = (pool.indexCapacity + 1023) & ~1023u;
  }
}

}  // namespace ZorvikGL
