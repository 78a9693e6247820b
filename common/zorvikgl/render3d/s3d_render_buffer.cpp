// ZorvikGL::S3DRenderBuffer: recording primitive lists, primitive buffers,
// mesh queries and updates, flushing and sorting, clearing, bounds and the
// device chain.
#include "common/zorvikgl/render3d/s3d_render_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_storage.h"
#include "common/zorvikgl/render3d/s3d_vertex_device_buffer_interface.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderBuffer, "ZorvikGL::S3DRenderBuffer", S3DVertexBufferInterface)

namespace {

// Bytes of kept lists beyond what a cycle used: a few small lists.
constexpr size_t kReusedListBytes = 64 * 1024;
// Kept lists hold at most this many bytes for each byte the cycle used: a
// frame somewhat smaller than the last keeps its lists.
constexpr size_t kKeptBytesPerUsedByte = 8;

// The box starts from the first vertex and not from zero, so that a mesh away from the origin does
// not get a box reaching back to it. No vertices give an all-zero box. The maximum comes before
// the minimum in the parameters.
void RenderBufferBounds(const S3DVertexPosition* p, uint32_t n, float maximum[3], float minimum[3]) {
  if (n == 0) {
    std::fill_n(maximum, 3, 0.0f);
    std::fill_n(minimum, 3, 0.0f);
    return;
  }
  float hi[3] = {p[0].x, p[0].y, p[0].z};
  float lo[3] = {p[0].x, p[0].y, p[0].z};
  for (uint32_t i = 1; i < n; ++i) {
    const float v[3] = {p[i].x, p[i].y, p[i].z};
    for (int k = 0; k < 3; ++k) {
      hi[k] = std::max(hi[k], v[k]);
      lo[k] = std::min(lo[k], v[k]);
    }
  }
  std::copy_n(hi, 3, maximum);
  std::copy_n(lo, 3, minimum);
}

// A list joins the cycle's lists; the free lists get room for every list
// this cycle can hand back, taken while drawing, so a clear allocates nothing.
template <class Lists, class Item>
void KeepDrawnStorage(Lists& drawn, Lists& free, Item&& storage) {
  drawn.push_back(std::forward<Item>(storage));
  // Compares capacities and not sizes, so the reserve runs only after the drawn lists' own array
  // has grown.
  if (free.capacity() < drawn.capacity()) {
    free.reserve(drawn.capacity());
  }
}

}  // namespace

S3DRenderBuffer::OptionalContextSet S3DRenderBuffer::DefaultContextSet() {
  // The braces set each field to zero first; what is not named below stays zero.
  OptionalContextSet set{};
  set.nOptionMask = optionContextAll;
  set.nShadingFlags = 0x402;
  set.opbBorder = {0, 0.0f, 1.0f};
  set.pointSize = 1.0f;
  set.lineWidth = 1.0f;
  return set;
}

S3DRenderBuffer::S3DRenderBuffer() : m_ctxset(DefaultContextSet()) {
  m_matView.SetIdentity();
}

S3DRenderBuffer::~S3DRenderBuffer() {
  ResetTransformation();
  while (m_pFreeTransform != nullptr) {
    TransformationEntry* entry = m_pFreeTransform;
    // The link is read before the entry that holds it is deleted.
    m_pFreeTransform = entry->next;
    DeleteEntry(entry);
  }
  delete m_pDeviceBuffer;
  // Objects handed over since the last ClearBuffer are still owned here and go with the buffer.
  for (SSystem::SObject* object : m_temporaryObjects) {
    delete object;
  }
}

// ---- recording

int S3DRenderBuffer::AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                            unsigned vertexCount, const S3DVertexPosition* positions,
                                            const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                            const S3DVertexColorPair* colors, const uint32_t* indices) {
  // Multiplied in 64 bits so that a huge count is refused and does not wrap: 0x55555556 triangles
  // make 2^32 + 2 indices, which 32 bits would hold as 2.
  const uint64_t indexCount = uint64_t{triangleCount} * 3;
  if (indexCount > SSystem::kMaxPrimitiveIndices) {
    return 1;
  }
  return AddIndexedPrimitiveList(material, renderFlags, primitiveTriangle, unsigned(indexCount), vertexCount,
                                 positions, normals, textureCoordinates, colors, indices);
}

int S3DRenderBuffer::AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                      const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                      const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) {
  // A strip of n triangles has n + 2 vertices. The sum is made in 64 bits, since 0xFFFFFFFE + 2
  // would wrap to 0.
  const uint64_t vertexCount = uint64_t{triangleCount} + 2;
  if (vertexCount > SSystem::kMaxPrimitiveVertices) {
    return 1;
  }
  return AddIndexedPrimitiveList(material, renderFlags, primitiveTriangleStrip, unsigned(vertexCount),
                                 unsigned(vertexCount), positions, normals, textureCoordinates, colors, nullptr);
}

// Checks the input, fills a storage record with copies of the streams, and hands it to AddStorage,
// which completes it under the lock. The copying is done before that lock is taken, so other
// threads can record meanwhile. Returns 0, or 1 when the list is refused and nothing is recorded.
int S3DRenderBuffer::AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                             unsigned indexCount, unsigned vertexCount,
                                             const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                             const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                             const uint32_t* indices) {
  if (type < 0 || type > primitiveTriangleStrip || positions == nullptr || vertexCount == 0 ||
      vertexCount > SSystem::kMaxPrimitiveVertices || indexCount > SSystem::kMaxPrimitiveIndices) {
    return 1;
  }
  // Checked before a record is taken, so an index outside the vertices does not get into a list.
  if (indices != nullptr && !RenderBufferIndicesFit(indices, indexCount, vertexCount)) {
    return 1;
  }
  // A fenced list must not be sorted among its neighbours: what came before is flushed here, and
  // AddStorage moves the flushed mark past the list itself.
  if ((renderFlags & renderFenceOrder) != 0) {
    Flush();
  }
  auto storage = NewStorage();
  PrimitiveList& list = *storage;
  list.kind = type;
  list.renderFlags = renderFlags;
  list.material = material != nullptr ? material : m_pDefaultMaterial;
  list.vertexCount = vertexCount;
  // Without indices each vertex counts as one index, and the indexCount passed in is not used.
  const uint32_t used = indices != nullptr ? indexCount : vertexCount;
  list.indexed = indices != nullptr ? 1 : 0;
  // The capacity keeps this first count for the life of the list. UpdateIndexedPrimitiveList
  // compares with it, so later updates may use fewer indices but not more.
  list.indexCount = list.indexCapacity = used;
  list.primitiveCount = RenderBufferPrimitiveCount(type, used, indices != nullptr);
  // The given streams are copied once, here; what the list makes itself
  // (normals, colours, texture axes) is sized for it.
  RenderBufferCopy(storage->positions, positions, vertexCount);
  SizeStream(storage->normals, normals, vertexCount, (renderFlags & renderAutoNormal) != 0);
  SizeStream(storage->textureCoordinates, textureCoordinates, vertexCount, false);
  SizeStream(storage->colors, colors, vertexCount, (renderFlags & renderAutoColor) != 0);
  if ((renderFlags & renderAutoTexAxis) != 0) {
    SizeStream(storage->axisX, static_cast<const S3DVertexPosition*>(nullptr), vertexCount, true);
    SizeStream(storage->axisY, static_cast<const S3DVertexPosition*>(nullptr), vertexCount, true);
  }
  RenderBufferCopy(storage->indices, indices, indices != nullptr ? indexCount : 0);
  // Each extra index list starts with the count of the main one, until
  // UpdateSubIndexedTriangleList gives it a count of its own.
  for (uint32_t& count : list.extraIndexCounts) {
    count = indices != nullptr ? indexCount : 0;
  }
  // Sets the record's stream pointers to the arrays sized above. It has to follow the last of
  // them, since growing an array can move it, and it has to precede the call below, which passes
  // those pointers on.
  storage->Point();
  // The list's own arrays stand in for the given ones: nothing is copied
  // twice.
  return AddStorage(std::move(storage), list.positions, normals != nullptr ? list.normals : nullptr,
                    textureCoordinates != nullptr ? list.textureCoordinates : nullptr,
                    colors != nullptr ? list.colors : nullptr);
}

// Completes a filled record and publishes it in one stretch under the lock. When completing fails,
// the record dies with its unique pointer and no list refers to it.
int S3DRenderBuffer::AddStorage(std::unique_ptr<Storage> storage, const S3DVertexPosition* positions,
                                const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                const S3DVertexColorPair* colors) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  // Taken before the move below. Moving the unique pointer hands over ownership and leaves the
  // record where it is, so this pointer stays good in m_lists.
  PrimitiveList* list = storage.get();
  if (!InitializePrimitiveList(list, positions, normals, textureCoordinates, colors)) {
    return 1;
  }
  KeepDrawnStorage(m_storage, m_storageFree, std::move(storage));
  m_lists.push_back(list);
  // The list counts as flushed at once, so the next Flush sorts only what is recorded after it.
  if ((list->renderFlags & renderFenceOrder) != 0) {
    m_iFlushed = uint32_t(m_lists.size());
  }
  return 0;
}

int S3DRenderBuffer::AddMesh(const MeshSource& source) {
  // Held over both the add and the count, so that no other thread can record a list in between and
  // shift the result. The calls inside take the same lock again, so it has to be recursive.
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  if (AddIndexedPrimitiveList(source.material, source.renderFlags, source.kind, source.indexCount,
                              source.vertexCount, source.positions, source.normals, source.textureCoordinates,
                              source.colors, source.indices) != 0) {
    return -1;
  }
  // The index counts from the first list not yet consumed, as ListAt reads it: with six lists
  // after the add and two consumed it is 3, which is m_lists[5]. A later Flush that sorts can move
  // another list to that index.
  return int(m_lists.size() - m_iConsumed - 1);
}

// Records a reference to the meshes from first up to, but not including, end of another buffer,
// with optional instances. The vertices are not copied; the record holds a pointer to source. A
// bounding sphere is worked out only to give the reference a depth to be sorted by.
int S3DRenderBuffer::AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source,
                                     int first, int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                     const S3DVertexColorPair* instanceColors) {
  if (source == nullptr || instanceCount > SSystem::kMaxPrimitiveVertices) {
    return 1;
  }
  if ((renderFlags & renderFenceOrder) != 0) {
    Flush();
  }
  // A negative end stands for the number of meshes the source has at this moment; meshes added to
  // it later are not included.
  if (end < 0) {
    end = int(source->GetMeshCount());
  }
  auto storage = NewStorage();
  PrimitiveList& list = *storage;
  list.kind = primitiveVertexBufferReference;
  list.renderFlags = renderFlags;
  list.source = source;
  list.firstMesh = first;
  list.endMesh = end;
  list.material = material != nullptr ? material : m_pDefaultMaterial;
  list.instanceCount = instanceCount;
  if (instanceCount > 0 && instanceMatrices != nullptr) {
    // Each matrix is read as 16 floats in a row starting at m11, so S4DMatrix must hold its
    // elements without gaps.
    const float* m = &instanceMatrices->m11;
    storage->instanceMatrices.assign(m, m + size_t{16} * instanceCount);
  }
  RenderBufferCopy(storage->instanceColors, instanceColors, instanceColors != nullptr ? instanceCount : 0);
  storage->Point();
  // The sphere around the referenced meshes.
  S3DVector centre{0, 0, 0};
  double radius = 0;
  for (int i = first; i < end; ++i) {
    MeshInfo info{};
    // A count of 0 asks for the description alone, which includes the centre and the radius.
    // Meshes that give none, such as references inside a render buffer, are left out of the
    // sphere.
    if (source->GetMeshInfoAt(info, unsigned(i), 0, 0, 0) != 0) {
      continue;
    }
    const S3DVector c2{info.vCenter[0], info.vCenter[1], info.vCenter[2]};
    if (i == first) {
      centre = c2;
      radius = info.fpRadius;
      continue;
    }
    S3DVector delta;
    c2.Subtract(delta, centre);
    // The two spheres are merged along the line through their centres, on which the first spans
    // −radius to radius and the other d − r to d + r. With radius 1 and another of radius 1 at
    // distance 4 the span is −1 to 5: the radius becomes 3 and the centre moves by 2, which is k =
    // 0.5 of delta.
    const double d = delta.Length();
    const double farEdge = std::max(radius, d + info.fpRadius);
    const double nearEdge = std::min(-radius, d - info.fpRadius);
    radius = (farEdge - nearEdge) / 2;
    // Equal centres give no direction to move in; the larger radius is then enough.
    if (d > 0) {
      const double k = ((farEdge + nearEdge) / 2) / d;
      centre = {centre.x + delta.x * k, centre.y + delta.y * k, centre.z + delta.z * k};
    }
  }
  // Taken only now, so that this function does not hold this buffer's lock while it calls into the
  // source.
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  if (!TakeSnapshots(&list)) {
    return 1;
  }
  S3DVector point = centre;
  if (list.transform != nullptr) {
    point = {point.x + list.transform->translation[0], point.y + list.transform->translation[1],
             point.z + list.transform->translation[2]};
  }
  m_matView.TransformVector(point, point);
  // The key is made from the lowest z of the sphere, not from its centre.
  SetPrimitiveSortKey(&list, float(point.z - radius));
  KeepDrawnStorage(m_storage, m_storageFree, std::move(storage));
  m_lists.push_back(&list);
  m_flagBoundsValid = 0;
  if ((renderFlags & renderFenceOrder) != 0) {
    m_iFlushed = uint32_t(m_lists.size());
  }
  return 0;
}

// The buffer owns the object from here on and deletes it at the next ClearBuffer, or when the
// buffer itself is destroyed, so it can serve the recorded lists until then.
void S3DRenderBuffer::AddTemporaryObject(SSystem::SObject* object) {
  if (object == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  m_temporaryObjects.push_back(object);
}

// ---- completing a list

bool S3DRenderBuffer::InitializePrimitiveList(PrimitiveList* list, const S3DVertexPosition* positions,
                                              const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                              const S3DVertexColorPair* colors) {
  // First of all, because the depth below is sampled from the list's own positions, which this
  // call fills.
  UpdatePrimitiveStreams(list, positions, normals, textureCoordinates, colors);
  if (!TakeSnapshots(list)) {
    return false;
  }
  const uint32_t n = list->vertexCount;
  float depth = 0;
  if (n > 0) {
    // Four vertices spread over the list stand for all of it, so the cost does not grow with the
    // mesh. With n = 10 they are 0, 2, 5 and 7; with n = 1 all four are vertex 0.
    const uint32_t samples[4] = {0, n / 4, n / 2, 3 * n / 4};
    S3DVector average{0, 0, 0};
    for (uint32_t s : samples) {
      average = {average.x + list->positions[s].x, average.y + list->positions[s].y,
                 average.z + list->positions[s].z};
    }
    average = {average.x / 4, average.y / 4, average.z / 4};
    // Without a transformation the average's z is the depth as it stands. Otherwise the point is
    // first rotated and moved by the list's transformation, and the third row of the view matrix
    // gives the depth.
    if (list->transform == nullptr) {
      depth = float(average.z);
    } else {
      const double* r = list->transform->rotation;
      const double* t = list->transform->translation;
      const S3DVector placed{r[0] * average.x + r[1] * average.y + r[2] * average.z + t[0],
                             r[3] * average.x + r[4] * average.y + r[5] * average.z + t[1],
                             r[6] * average.x + r[7] * average.y + r[8] * average.z + t[2]};
      depth = float(m_matView.m31 * placed.x + m_matView.m32 * placed.y + m_matView.m33 * placed.z);
    }
  }
  SetPrimitiveSortKey(list, depth);
  return true;
}

// Brings new data into a list and remakes what follows from it: box, sphere, normals and texture
// axes. A null stream is left as it was, except for the colours, which null resets. A pointer
// equal to the list's own array means the data is already in place, so only the derived part is
// made. The callers have made sure that the arrays hold vertexCount elements.
void S3DRenderBuffer::UpdatePrimitiveStreams(PrimitiveList* list, const S3DVertexPosition* positions,
                                             const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                             const S3DVertexColorPair* colors) {
  const uint32_t n = list->vertexCount;
  if (positions != nullptr) {
    if (positions != list->positions) {
      std::copy_n(positions, n, list->positions);
    }
    RenderBufferBounds(list->positions, n, list->boxMaximum, list->boxMinimum);
    // The sphere is the one around the box: a box from (0, 0, 0) to (2, 2, 0) has its centre at
    // (1, 1, 0) and the radius √2. It holds all vertices but need not be the smallest that does.
    double r2 = 0;
    for (int k = 0; k < 3; ++k) {
      list->center[k] = (list->boxMaximum[k] + list->boxMinimum[k]) / 2;
      const double d = double(list->boxMaximum[k]) - list->center[k];
      r2 += d * d;
    }
    list->radius = float(std::sqrt(r2));
    // The skinned copy was made from the old positions, so it is marked for remaking. An earlier
    // mark is kept, and lists without bones are not marked.
    list->bonesChanged = list->bonesChanged || list->boneCount > 0;
    // The box of the whole buffer was built from the old list box and has to be worked out again
    // when next asked for.
    m_flagBoundsValid = 0;
  }
  if (normals != nullptr && normals != list->normals && list->normals != nullptr) {
    std::copy_n(normals, n, list->normals);
    list->bonesChanged = list->bonesChanged || list->boneCount > 0;
  }
  if (textureCoordinates != nullptr && textureCoordinates != list->textureCoordinates &&
      list->textureCoordinates != nullptr) {
    std::copy_n(textureCoordinates, n, list->textureCoordinates);
  }
  if (colors != nullptr && colors != list->colors && list->colors != nullptr) {
    std::copy_n(colors, n, list->colors);
  } else if (colors == nullptr && list->colors != nullptr) {
    // An array without given colours gets one constant pair for all vertices. The flag is dropped
    // because the array is now filled and counts as ordinary colours.
    std::fill_n(list->colors, n, S3DVertexColorPair{0xFFFFFFFF, 0});
    list->renderFlags &= ~renderAutoColor;
  }
  const uint32_t* indices = list->indexed != 0 ? list->indices : nullptr;
  // Runs after the positions are in place, and also when normals were given: on a list with
  // renderAutoNormal the generated ones replace them. When the generator fails, the normals stay
  // as they are.
  if ((list->renderFlags & renderAutoNormal) != 0 && list->normals != nullptr &&
      m_generatorNormals.Generate(list->kind, list->primitiveCount, n, list->positions, indices)) {
    std::copy_n(m_generatorNormals.GetNormals(), std::min(n, m_generatorNormals.GetCount()), list->normals);
  }
  // Needs texture coordinates in this very call; an update that passes none keeps the axes the
  // list had.
  if ((list->renderFlags & renderAutoTexAxis) != 0 && textureCoordinates != nullptr && list->axisX != nullptr &&
      m_generatorTangents.Generate(list->kind, list->primitiveCount, n, list->positions, list->textureCoordinates,
                                   indices)) {
    std::copy_n(m_generatorTangents.GetTangents(), std::min(n, m_generatorTangents.GetCount()), list->axisX);
    std::copy_n(m_generatorTangents.GetBinormals(), std::min(n, m_generatorTangents.GetCount()), list->axisY);
  }
}

// Gives the list its two sort numbers: depthKey from the depth, and stateKey from priority,
// shading hint, shading method and material. They are worked out when a list is recorded, with the
// priority and method set at that time.
void S3DRenderBuffer::SetPrimitiveSortKey(PrimitiveList* list, float depth) {
  uint32_t bits;
  std::memcpy(&bits, &depth, sizeof bits);
  // Turns the float's bits into an unsigned number that falls as the depth rises. Depth 10 gives
  // 0x3EDFFFFF, 1 gives 0x407FFFFF, 0 gives 0x7FFFFFFF and −1 gives 0xBF800000, so in ascending
  // order the larger z comes first. Negative floats already have bits that grow with their
  // magnitude and are kept.
  list->depthKey = int32_t(bits) >= 0 ? bits ^ 0x7FFFFFFFu : bits;
  // The address only serves to bring lists of one material together. The order between materials
  // has no meaning and can differ from run to run.
  const auto m = uint32_t(reinterpret_cast<uintptr_t>(list->material));
  uint32_t h = m;
  if (list->kind == primitiveVertexBufferReference) {
    const auto s = uint32_t(reinterpret_cast<uintptr_t>(list->source));
    // For a reference, the source and its first mesh are mixed in as well, so that repeated
    // references to the same meshes get the same hash.
    h = m ^ (m << 8) ^ uint32_t(list->firstMesh) ^ (((s >> 8) ^ (m << 8) ^ s ^ m) & 0x00FF00FFu);
  }
  const uint32_t hash = (h ^ (h >> 16)) & 0xFFFF;
  const uint32_t method = m_nShadingMethod << 16;
  const auto priority = uint32_t(m_nOrderPriority);
  if (list->material == nullptr) {
    // The low four bits of the priority take the top of the key, so it outweighs the hash below.
    list->stateKey = hash | method | (priority & 15) << 28;
    return;
  }
  const uint64_t flags = list->material->front.flagsShading;
  const uint32_t hint = uint32_t(flags >> shadingHintShifter) & 3;
  const bool softZ = (flags & shadingHintNoZSort) == 0;
  if ((flags & (shadingNoZBuffer | shadingZBufferNoWrite)) != 0) {
    // Within one priority these keys lie above those of ordinary lists, whose hint is at most 3.
    // With priority 1 and hint 0 an ordinary list starts at 0x10000000, one that does not write
    // the Z buffer gets 0x14000000, and one without it 0x18000000.
    const uint32_t kind = (flags & shadingNoZBuffer) != 0 ? 8 : 4;
    list->stateKey = ((priority << 4) | kind | hint) << 24;
    // Unless the material opts out of Z sorting, the low 24 bits stay zero: lists of equal
    // priority, kind and hint then differ in depthKey alone, whatever their materials.
    if (!softZ) {
      list->stateKey += (hash | method) & 0xFFFFFF;
    }
    return;
  }
  // With a hint of 2 or 3 and Z sorting on, the material hash gives way to a constant, so that the
  // material does not come before the depth. Other lists keep the hash and are grouped by
  // material.
  const uint32_t low = hint >= 2 && softZ ? (method | 0xFF) : (hash | method);
  list->stateKey = (((priority & 15) << 4) | hint) << 24 | low;
}

// ---- flushing

int S3DRenderBuffer::Flush() {
  // Closes the stretch of lists recorded since the last flush. With five lists and m_iFlushed at
  // 2, the lists 2 to 4 are marked and sorted, and 0 and 1 keep their places. With
  // m_flagSortOnFlush at 0 the recording order stays.
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  const auto n = uint32_t(m_lists.size());
  if (m_flagSortOnFlush != 0 && n > m_iFlushed) {
    for (uint32_t i = m_iFlushed; i < n; ++i) {
      m_lists[i]->renderFlags |= renderFenceOrder;
    }
    // Sorting moves the pointers in m_lists, so a mesh index taken before this can name another
    // list afterwards. The records themselves stay where they are.
    if (n - m_iFlushed > 1) {
      SortPrimitiveLists(m_lists.data() + m_iFlushed, n - m_iFlushed);
    }
  }
  m_iFlushed = n;
  Notify([](S3DVertexDeviceBufferInterface* d, S3DRenderBuffer* b) { d->NotifyFlush(b); });
  return 0;
}

void S3DRenderBuffer::SortPrimitiveLists(PrimitiveList** lists, unsigned count) {
  // Not a stable sort: lists with equal keys can come out in another order than they were
  // recorded.
  std::sort(lists, lists + count,
            [](const PrimitiveList* a, const PrimitiveList* b) { return SortKey(*a) < SortKey(*b); });
}

// Calls the head of the device chain only, and nothing when no device is attached. It takes a
// plain function pointer, so the lambdas passed in cannot capture anything.
void S3DRenderBuffer::Notify(void (*call)(S3DVertexDeviceBufferInterface*, S3DRenderBuffer*)) {
  if (m_pDeviceBuffer != nullptr) {
    call(m_pDeviceBuffer, this);
  }
}

// ---- the buffer

void S3DRenderBuffer::SetViewTransformation(const S3DMatrix& matrix, const S3DVector& translation) {
  // Depths are worked out as lists are recorded, so the view has to be set before them; lists
  // already in the buffer keep the keys they got under the old one.
  m_matView = matrix;
  m_vView = translation;
}

int S3DRenderBuffer::SetBufferUnitSize(uint32_t bytes) {
  const uint32_t capped = std::min(bytes, SSystem::kMaxRenderArenaPageBytes);
  // Pages are at least 256 bytes and rounded up to a multiple of 16: 100 becomes 256 and 1000
  // becomes 1008. The cap comes first, so a huge request is already cut down when it is rounded.
  m_arena.SetPageSize(capped < 256 ? 256 : (capped + 15) & ~15u);
  return 0;
}

// ---- meshes

S3DRenderBuffer::PrimitiveList* S3DRenderBuffer::ListAt(unsigned mesh) {
  // Mesh indices count from the first list not consumed. The sum is made in 64 bits, so that an
  // index near 2^32 falls outside the range and does not wrap to a low one. The callers hold the
  // lock.
  const uint64_t index = uint64_t{m_iConsumed} + mesh;
  return index < m_lists.size() ? m_lists[index] : nullptr;
}

S3DRenderBuffer::Storage* S3DRenderBuffer::StorageOf(const PrimitiveList* list) {
  // The cast down holds because the pointers in m_lists come from Storage records: both ways of
  // recording a list start from NewStorage.
  return static_cast<Storage*>(const_cast<PrimitiveList*>(list));
}

unsigned S3DRenderBuffer::GetMeshCount() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  return unsigned(m_lists.size() - m_iConsumed);
}

// The lock is released on return, so the pointer is good only until a ClearBuffer, which recycles
// or destroys the record.
S3DRenderBuffer::PrimitiveList* S3DRenderBuffer::GetMesh(unsigned index) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  return ListAt(index);
}

bool S3DRenderBuffer::IsEmpty() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  return m_iConsumed >= m_lists.size();
}

unsigned S3DRenderBuffer::GetListCount() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  // Counts the consumed lists too, unlike GetMeshCount.
  return unsigned(m_lists.size());
}

unsigned S3DRenderBuffer::GetFlushedCount() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  return m_iFlushed;
}

unsigned S3DRenderBuffer::GetConsumedCount() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  return m_iConsumed;
}

// Describes a mesh and, with count above 0, copies its streams. The pointers in info work both
// ways: the caller sets those it wants filled, and each one whose stream the list lacks comes back
// null. Returns 0, 1 for a missing mesh or a reference, and 3 when first lies past the vertices.
int S3DRenderBuffer::GetMeshInfoAt(MeshInfo& info, unsigned mesh, uint32_t count, uint32_t first, uint32_t flags) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  PrimitiveList* list = ListAt(mesh);
  if (list == nullptr) {
    return 1;
  }
  // Set ahead of the test for references, so the material is known even when 1 is returned for
  // one.
  info.pMaterial = list->material;
  if (list->kind == primitiveVertexBufferReference) {
    return 1;
  }
  info.typeMesh = list->kind;
  info.countPrimitive = list->primitiveCount;
  info.countVertex = list->vertexCount;
  std::copy_n(list->center, 3, info.vCenter);
  info.fpRadius = list->radius;
  info.nSortParam = list->detail;
  info.fpSubMeshDensity = list->detailScale;
  info.nExtendAttrCount = list->extendedCount;
  if (count == 0) {
    return 0;
  }
  // Also keeps the subtraction below from wrapping. With 10 vertices, first 8 and count 5, two
  // vertices are copied. The shortened count is not reported; the caller can work it out from
  // countVertex.
  if (first >= list->vertexCount) {
    return 3;
  }
  count = std::min(count, list->vertexCount - first);
  auto copy = [&](auto*& to, const auto* from) {
    if (to == nullptr) {
      return;
    }
    if (from == nullptr) {
      to = nullptr;
      return;
    }
    std::copy_n(from + first, count, to);
  };
  if ((flags & meshInfoApplyMorphing) != 0 && list->morphTargetCount > 0) {
    // Marked as changed ahead of the call, so that the copies below show the present morph state;
    // the bones are treated likewise after it.
    list->morphChanged = true;
    ApplyMorphing(list);
  }
  if ((flags & meshInfoApplySkinning) != 0 && list->boneCount > 0) {
    list->bonesChanged = true;
    ApplySkinning(list);
  }
  const bool morphed = (flags & meshInfoApplyMorphing) != 0 && list->deformedPositions != nullptr &&
                       list->morphTargetCount > 0;
  const bool skinned = (flags & meshInfoApplySkinning) != 0 && list->deformedPositions != nullptr &&
                       list->boneCount > 0;
  // The deformed arrays are read only when the flags ask for them in this call. Texture
  // coordinates and colours come from them for morphing alone; a list that is only skinned gives
  // its plain ones.
  const bool deformed = morphed || skinned;
  copy(info.pvVertex, deformed ? list->deformedPositions : list->positions);
  copy(info.pvNormal, deformed && list->deformedNormals != nullptr ? list->deformedNormals : list->normals);
  copy(info.pvUVMap, morphed && list->deformedTextureCoordinates != nullptr ? list->deformedTextureCoordinates
                                                                            : list->textureCoordinates);
  copy(info.pColor, morphed && list->deformedColors != nullptr ? list->deformedColors : list->colors);
  // Index lists are copied whole, whatever first and count say. List kinds other than indexed
  // triangles get null here.
  if (info.pIndexedList != nullptr) {
    if (list->kind == primitiveTriangle && list->indexed != 0) {
      // The indices of the whole triangles, what callers size the array by:
      // a tail of one or two indices draws nothing.
      std::copy_n(list->indices, std::min(list->indexCount, 3 * list->primitiveCount), info.pIndexedList);
    } else {
      info.pIndexedList = nullptr;
    }
  }
  for (int k = 0; k < PrimitiveList::kExtraIndexLists; ++k) {
    if (info.pSubIndexedList[k] == nullptr) {
      continue;
    }
    if (list->extraIndices[k] == nullptr) {
      info.pSubIndexedList[k] = nullptr;
      continue;
    }
    // Room for extraIndexCounts[k] indices has to be there; the call does not check the size of
    // the caller's array.
    std::copy_n(list->extraIndices[k], list->extraIndexCounts[k], info.pSubIndexedList[k]);
  }
  if (info.pExtendAttr != nullptr) {
    if (list->extended == nullptr) {
      info.pExtendAttr = nullptr;
    } else {
      // The words lie vertex by vertex: with 4 words each and first = 2 the copy starts at word 8.
      std::memcpy(info.pExtendAttr, list->extended + size_t{first} * list->extendedCount,
                  size_t{count} * list->extendedCount * sizeof(uint32_t));
    }
  }
  return 0;
}

// ---- updates

int S3DRenderBuffer::UpdateIndexedTriangleList(unsigned mesh, uint32_t renderFlags, unsigned triangleCount,
                                               unsigned vertexCount, const S3DVertexPosition* positions,
                                               const S3DVertexPosition* normals,
                                               const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                               const uint32_t* indices) {
  // In 64 bits for the same reason as in AddIndexedTriangleList.
  const uint64_t indexCount = uint64_t{triangleCount} * 3;
  if (indexCount > SSystem::kMaxPrimitiveIndices) {
    return 1;
  }
  return UpdateIndexedPrimitiveList(mesh, renderFlags, unsigned(indexCount), vertexCount, positions, normals,
                                    textureCoordinates, colors, indices);
}

int S3DRenderBuffer::UpdateTriangleStrip(unsigned mesh, uint32_t renderFlags, unsigned triangleCount,
                                         const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                         const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) {
  const uint64_t vertexCount = uint64_t{triangleCount} + 2;
  if (vertexCount > SSystem::kMaxPrimitiveVertices) {
    return 1;
  }
  return UpdateIndexedPrimitiveList(mesh, renderFlags, unsigned(vertexCount), unsigned(vertexCount), positions,
                                    normals, textureCoordinates, colors, nullptr);
}

// Replaces data of a recorded list in place. The vertex count has to match, the indices have to
// fit the first capacity, and a stream can be replaced only if the list already has it. All
// refusals come before the first write, so a refused update leaves the list as it was. The sort
// keys are not made again.
int S3DRenderBuffer::UpdateIndexedPrimitiveList(unsigned mesh, uint32_t renderFlags, unsigned indexCount,
                                                unsigned vertexCount, const S3DVertexPosition* positions,
                                                const S3DVertexPosition* normals,
                                                const S2DVector* textureCoordinates,
                                                const S3DVertexColorPair* colors, const uint32_t* indices) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  PrimitiveList* list = ListAt(mesh);
  if (list == nullptr || list->kind == primitiveVertexBufferReference || list->indexCapacity < indexCount ||
      list->vertexCount != vertexCount || (positions != nullptr && list->positions == nullptr) ||
      (normals != nullptr && list->normals == nullptr) ||
      (textureCoordinates != nullptr && list->textureCoordinates == nullptr) ||
      (colors != nullptr && list->colors == nullptr) || (indices != nullptr && list->indexed == 0)) {
    return 1;
  }
  if (indices != nullptr) {
    if (!RenderBufferIndicesFit(indices, indexCount, vertexCount)) {
      return 1;
    }
    std::copy_n(indices, indexCount, list->indices);
    // Only the count in use shrinks, not the capacity: a list made with 300 indices can be updated
    // to 30 and back to 300, while 303 is refused.
    list->indexCount = indexCount;
    list->primitiveCount = RenderBufferPrimitiveCount(list->kind, indexCount, true);
  }
  if (positions != nullptr || normals != nullptr || textureCoordinates != nullptr || colors != nullptr) {
    // The list's own colours stand in for missing ones, because a null would reset them to the
    // constant pair.
    UpdatePrimitiveStreams(list, positions, normals, textureCoordinates, colors != nullptr ? colors : list->colors);
  }
  if (m_pDeviceBuffer != nullptr) {
    // The device hears of the update after the list has changed, still under the lock. It gets the
    // caller's pointers, null for the streams left alone; renderFlags goes to it only and does not
    // alter the list's flags.
    m_pDeviceBuffer->NotifyUpdatePrimitiveList(this, mesh, renderFlags, indexCount, vertexCount, positions, normals,
                                               textureCoordinates, colors, indices);
  }
  return 0;
}

// Gives one of the extra index lists its own triangles, over the same vertices as the main list.
// Zero triangles are allowed, and the pointer may then be null.
int S3DRenderBuffer::UpdateSubIndexedTriangleList(unsigned mesh, unsigned sub, uint32_t renderFlags,
                                                  uint32_t triangleCount, const uint32_t* triangles) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  PrimitiveList* list = ListAt(mesh);
  const uint64_t count = uint64_t{triangleCount} * 3;
  if (list == nullptr || list->kind == primitiveVertexBufferReference || sub >= unsigned(PrimitiveList::kExtraIndexLists) ||
      count > SSystem::kMaxPrimitiveIndices || (count > 0 && triangles == nullptr) ||
      !RenderBufferIndicesFit(triangles, count, list->vertexCount)) {
    return 1;
  }
  Storage* s = StorageOf(list);
  auto& own = s->extra[sub];
  // A list of its own grows as it must (the devices move what outgrows
  // its place).
  if (own.size() < std::max<uint64_t>(count, 1)) {
    // At least one element, so the array is not empty even for zero triangles. It does not shrink
    // here; extraIndexCounts tells how much of it is in use.
    own.resize(std::max<uint64_t>(count, 1));
  }
  std::copy_n(triangles, count, own.data());
  list->extraIndexCounts[sub] = uint32_t(count);
  // The resize can have moved the array, so the pointers of the record are set again before the
  // device reads them.
  s->Point();
  if (m_pDeviceBuffer != nullptr) {
    m_pDeviceBuffer->NotifyUpdateSubPrimitiveList(this, mesh, sub, renderFlags, triangleCount, triangles);
  }
  return 0;
}

int S3DRenderBuffer::SetExtendVertexAttribute(unsigned mesh, uint32_t wordsPerVertex, uint32_t vertexCount,
                                              const uint32_t* words) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  PrimitiveList* list = ListAt(mesh);
  if (list == nullptr || list->kind == primitiveVertexBufferReference || list->vertexCount != vertexCount ||
      wordsPerVertex == 0 || wordsPerVertex > SSystem::kMaxExtendWordsPerVertex || words == nullptr) {
    return 1;
  }
  Storage* s = StorageOf(list);
  if (s->extended.empty()) {
    // The first call fixes the room. Later ones may pass as many words per vertex as the last
    // accepted call or fewer: after 4 and then 2, a call with 4 is refused.
    s->extended.resize(size_t{wordsPerVertex} * vertexCount);
  } else if (list->extendedCount < wordsPerVertex) {
    return 1;
  }
  std::memcpy(s->extended.data(), words, size_t{wordsPerVertex} * vertexCount * sizeof(uint32_t));
  list->extendedCount = wordsPerVertex;
  s->Point();
  if (m_pDeviceBuffer != nullptr) {
    m_pDeviceBuffer->NotifyExtendVertexAttribute(this, mesh, wordsPerVertex, vertexCount, words);
  }
  return 0;
}

int S3DRenderBuffer::SetSubMeshDensity(unsigned mesh, float density, int32_t sortParam) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  PrimitiveList* list = ListAt(mesh);
  if (list == nullptr) {
    return 1;
  }
  // Only stored here; GetMeshInfoAt gives them back as fpSubMeshDensity and nSortParam. The
  // devices are not told.
  list->detailScale = density;
  list->detail = sortParam;
  return 0;
}

// ---- clearing

unsigned S3DRenderBuffer::GetKeptListCount() const {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  return static_cast<unsigned>(m_storageFree.size());
}

std::unique_ptr<S3DRenderBuffer::Storage> S3DRenderBuffer::NewStorage() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  if (m_storageFree.empty()) {
    return std::make_unique<Storage>();
  }
  // Taken from the back, where the last clear put the first list of its cycle: A, B, C are kept as
  // C, B, A and come out as A, B, C.
  std::unique_ptr<Storage> storage = std::move(m_storageFree.back());
  m_storageFree.pop_back();
  return storage;
}

void S3DRenderBuffer::ClearBuffer() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  // Lists in flight imply the idle event exists (made under this lock).
  while (m_nInFlight != 0) {
    // The lock is let go during the wait so that other threads can use the buffer. It is let go
    // once only, so a caller that already holds it would keep it through the wait. The loop tests
    // again, since new lists can be in flight by the time the lock is back.
    m_lockBuffer.Unlock();
    m_evIdle.Wait(-1);
    m_lockBuffer.Lock();
  }
  ResetPools();
  m_lists.clear();
  m_iConsumed = m_iFlushed = 0;
  m_pLastStateSnapshot = nullptr;
  // The transformations themselves outlive the clear. Only their cached snapshots are forgotten,
  // since those belong to the lists just dropped; the next list takes new ones.
  for (TransformationEntry* e = m_pTransform; e != nullptr; e = e->next) {
    e->snapshot = nullptr;
    e->stateSnapshot = nullptr;
    e->uniformSnapshot = nullptr;
    e->uniformSnapshotCount = 0;
  }
  m_flagBoundsValid = 0;
  SSystem::SHookVector<SSystem::SObject*> objects;
  // Moved out first, so that an object whose destructor adds another temporary object does not
  // disturb the loop below; the new one waits for the next clear.
  objects.swap(m_temporaryObjects);
  Notify([](S3DVertexDeviceBufferInterface* d, S3DRenderBuffer* b) { d->NotifyClearBuffer(b); });
  // A clear of what holds no list is no cycle: a frame that starts by
  // clearing what the last one's finish cleared keeps the lists for itself.
  if (!m_storage.empty()) {
    KeepStorageForNextCycles();
  }
  m_arena.Reset();
  // Deleted last, after the device has been told to clear and the lists that may refer to them are
  // gone.
  for (SSystem::SObject* object : objects) {
    delete object;
  }
}

void S3DRenderBuffer::KeepStorageForNextCycles() {
  // Lists are kept for the next cycles: as many as the busiest of the last
  // ones used, holding no more than kKeptBytesPerUsedByte times the bytes
  // this one used (and a few small lists' worth), so a buffer gives back
  // what a large frame took once it is past. They are kept in reverse, so
  // the next cycle takes them in this one's order and each list finds the
  // arrays it had. Each list of the cycle is counted once; the lists kept
  // before and not taken keep the count they had.
  size_t used = 0;
  // Goes over the cycle's lists before the loops below read their heldBytes.
  for (const std::unique_ptr<Storage>& storage : m_storage) {
    used += storage->CountBytes();
  }
  // A ring of the last kRecentFrames counts, the oldest overwritten. After cycles of 3, 12 and 5
  // lists up to 12 are kept, until the 12 drops out of the ring.
  m_recentListCounts[m_iRecentFrame++ % kRecentFrames] = static_cast<uint32_t>(m_storage.size());
  const size_t keep = *std::max_element(std::begin(m_recentListCounts), std::end(m_recentListCounts));
  // A cycle that used 10,000 bytes may leave 80,000 + 65,536 = 145,536 bytes of lists behind.
  const size_t budget = kKeptBytesPerUsedByte * used + kReusedListBytes;
  // The lists kept before and not taken this cycle come first.
  size_t kept = 0;
  size_t held = 0;
  // Lists that may stay are swapped to the front, and the resize below destroys the rest. One too
  // large for what is left of the budget is passed over, and smaller ones after it can still fit.
  for (size_t i = 0; i < m_storageFree.size(); ++i) {
    const size_t bytes = m_storageFree[i]->heldBytes;
    if (held < keep && kept + bytes <= budget) {
      kept += bytes;
      std::swap(m_storageFree[held++], m_storageFree[i]);
    }
  }
  m_storageFree.resize(held);
  for (auto storage = m_storage.rbegin(); storage != m_storage.rend(); ++storage) {
    const size_t bytes = (*storage)->heldBytes;
    if (m_storageFree.size() < keep && kept + bytes <= budget) {
      kept += bytes;
      (*storage)->Reset();
      m_storageFree.push_back(std::move(*storage));
    }
  }
  // Destroys the lists that were not handed over; the others have left only empty pointers here.
  m_storage.clear();
}

// ---- bounds

bool S3DRenderBuffer::GetCircumscribedParallelepiped(float minimum[3], float maximum[3]) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  // The box is worked out once and kept until a change to a list's positions, a new list or a
  // clear resets the flag.
  if (m_flagBoundsValid == 0) {
    bool any = false;
    std::fill_n(m_boxMinimum, 3, 0.0f);
    std::fill_n(m_boxMaximum, 3, 0.0f);
    for (size_t i = m_iConsumed; i < m_lists.size(); ++i) {
      const PrimitiveList* list = m_lists[i];
      // References hold no vertices of their own, and the zero box of an empty list would pull the
      // origin in.
      if (list->kind == primitiveVertexBufferReference || list->vertexCount == 0) {
        continue;
      }
      for (int k = 0; k < 3; ++k) {
        // The first list found sets the box and the others widen it; starting from the zeros above
        // would include the origin.
        m_boxMinimum[k] = any ? std::min(m_boxMinimum[k], list->boxMinimum[k]) : list->boxMinimum[k];
        m_boxMaximum[k] = any ? std::max(m_boxMaximum[k], list->boxMaximum[k]) : list->boxMaximum[k];
      }
      any = true;
    }
    m_flagBoundsValid = 1;
  }
  std::copy_n(m_boxMinimum, 3, minimum);
  std::copy_n(m_boxMaximum, 3, maximum);
  // Tells whether lists remain that are not consumed. When these are all references it is true
  // with an all-zero box.
  return m_iConsumed < m_lists.size();
}

double S3DRenderBuffer::GetCircumscribedSphere(S3DVector* centre) {
  float lo[3], hi[3];
  if (!GetCircumscribedParallelepiped(lo, hi)) {
    if (centre != nullptr) {
      *centre = {0, 0, 0};
    }
    return 0;
  }
  if (centre != nullptr) {
    *centre = {(double(lo[0]) + hi[0]) / 2, (double(lo[1]) + hi[1]) / 2, (double(lo[2]) + hi[2]) / 2};
  }
  // The value returned is the whole diagonal of the box, the diameter of the sphere around it: a
  // box of 2 by 2 by 1 gives 3. An empty buffer gives 0 and a centre at the origin.
  const S3DVector diagonal{double(hi[0]) - lo[0], double(hi[1]) - lo[1], double(hi[2]) - lo[2]};
  return diagonal.Length();
}

// ---- the device chain

S3DVertexDeviceBufferInterface* S3DRenderBuffer::FindDeviceBuffer(uint32_t key) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  // Walks from the head, so of two devices with the same key the one attached later is found.
  for (S3DVertexDeviceBufferInterface* device = m_pDeviceBuffer; device != nullptr;
       device = device->m_pNextDeviceBuffer) {
    if (device->m_nKey == key) {
      return device;
    }
  }
  return nullptr;
}

S3DVertexDeviceBufferInterface* S3DRenderBuffer::FindDeviceBufferOf(const VKLRuntimeClass* deviceClass) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  for (S3DVertexDeviceBufferInterface* device = m_pDeviceBuffer; device != nullptr;
       device = device->m_pNextDeviceBuffer) {
    // Looks for a class and not a key; here too the device attached last is met first.
    if (device->IsKindOf(deviceClass)) {
      return device;
    }
  }
  return nullptr;
}

// Puts the device at the head of the chain, which makes it the one that Notify calls, and the
// buffer owns it from then on. It must not be in the chain already: attaching the head again would
// link it to itself and the searches would not end.
void S3DRenderBuffer::AttachDeviceBuffer(S3DVertexDeviceBufferInterface* device) {
  if (device == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  device->m_pNextDeviceBuffer = m_pDeviceBuffer;
  m_pDeviceBuffer = device;
}

void S3DRenderBuffer::ReleaseDeviceBuffers() {
  S3DVertexDeviceBufferInterface* chain = nullptr;
  {
    SSystem::SCriticalSection::Scope scope(m_lockBuffer);
    // Unhooked under the lock and deleted after it is released, so that other threads find no
    // device half destroyed and the destructor does not run inside this lock scope.
    chain = m_pDeviceBuffer;
    m_pDeviceBuffer = nullptr;
  }
  delete chain;
}

}  // namespace ZorvikGL
