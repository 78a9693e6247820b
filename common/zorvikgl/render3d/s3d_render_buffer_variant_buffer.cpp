// ZorvikGL::S3DRenderBuffer::VariantBuffer: the eight variant operations on
// its own entries; and the render buffer's side: a variant buffer made of
// its lists, applied back to them, and the reference buffer that draws its
// geometry through a variant buffer of its own.
#include "common/zorvikgl/render3d/s3d_render_buffer_variant_buffer.h"

#include <algorithm>
#include <atomic>

#include "common/zorvikgl/render3d/s3d_render_buffer_storage.h"
#include "common/zorvikgl/render3d/s3d_render_variant_buffer.h"

namespace ZorvikGL {

// Keeps per-mesh variant state in entries whose bones and morph slots lie in arrays shared by the
// whole buffer, and moves that state to and from a render buffer's lists. CreateVariantBuffer
// takes a snapshot of the lists, callers change it through the setters, and UpdateVertexVariant
// writes it back through ApplyVariant. The changed flags and the buffer's serial decide whether
// bones and morph slots are copied. Entries match lists by position, counted from m_iConsumed, so
// both sides must have the same number of meshes.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderBuffer::VariantBuffer, "ZorvikGL::S3DRenderBuffer::VariantBuffer",
                            S3DVertexVariantBuffer)

namespace {

// Atomic, so buffers made on different threads at once still get different serials. Counting
// starts at 1.
std::atomic<uint64_t> g_nextVariantSerial{1};

}  // namespace

S3DRenderBuffer::VariantBuffer::VariantBuffer() : m_nSerial(g_nextVariantSerial.fetch_add(1)) {}

// The entry stores offsets, not pointers, because the shared arrays may move as later meshes are
// added. After a mesh with 2 bones and 3 targets, the next one gets firstBone 2 and firstSlot 4.
// The returned reference holds only until the next AddMesh, which may move the entries too.
S3DRenderBuffer::VariantBuffer::MeshVariant& S3DRenderBuffer::VariantBuffer::AddMesh(bool enabled,
                                                                                     S3DMaterial* material,
                                                                                     uint32_t boneCount,
                                                                                     uint32_t targetCount) {
  MeshVariant entry;
  entry.enabled = enabled;
  entry.material = material;
  entry.boneCount = boneCount;
  // The offsets are the array sizes before the resizes below, so they have to be read first.
  entry.firstBone = uint32_t(m_arrayBoneMatrices.size());
  entry.targetCount = targetCount;
  entry.firstSlot = uint32_t(m_arrayTargets.size());
  m_arrayBoneMatrices.resize(m_arrayBoneMatrices.size() + boneCount);
  m_arrayBoneTranslations.resize(m_arrayBoneTranslations.size() + boneCount);
  // The extra slot is for the base mesh. A mesh without targets gets no slots at all.
  const size_t slots = targetCount > 0 ? size_t{targetCount} + 1 : 0;
  m_arrayTargets.resize(m_arrayTargets.size() + slots, -1);
  m_arrayWeights.resize(m_arrayWeights.size() + slots, 0.0f);
  m_arrayMeshes.push_back(entry);
  return m_arrayMeshes.back();
}

// Null for a mesh number past the end, which the callers rely on as their range check. The pointer
// holds until the next AddMesh.
const S3DRenderBuffer::VariantBuffer::MeshVariant* S3DRenderBuffer::VariantBuffer::GetMesh(unsigned mesh) const {
  return mesh < m_arrayMeshes.size() ? &m_arrayMeshes[mesh] : nullptr;
}

S3DRenderBuffer::VariantBuffer::MeshVariant* S3DRenderBuffer::VariantBuffer::GetMesh(unsigned mesh) {
  return mesh < m_arrayMeshes.size() ? &m_arrayMeshes[mesh] : nullptr;
}

int S3DRenderBuffer::VariantBuffer::SetBoneMatrix(unsigned mesh, uint32_t count, const S3DFloatMatrix* matrices,
                                                  const S3DFloatVector* translations) {
  MeshVariant* entry = GetMesh(mesh);
  // The count has to match exactly: a larger one would run into the bones of the next mesh, and a
  // smaller one would leave old matrices among the new.
  if (entry == nullptr || entry->boneCount == 0 || count != entry->boneCount || matrices == nullptr ||
      translations == nullptr) {
    return 1;
  }
  std::copy_n(matrices, count, BoneMatrices(*entry));
  std::copy_n(translations, count, BoneTranslations(*entry));
  // ApplyVariant skips the bones of an entry until this is set, so untouched matrices never reach
  // a list.
  entry->bonesSet = true;
  entry->bonesChanged = true;
  return 0;
}

// Returns the mesh's bone count however many were copied, so a call with null arrays can ask for
// the size. With 5 bones and a maximum of 3 it copies 3 and returns 5. While no bones are set it
// writes nothing and still returns 5.
uint32_t S3DRenderBuffer::VariantBuffer::GetBoneMatrix(unsigned mesh, uint32_t maximum, S3DFloatMatrix* matrices,
                                                       S3DFloatVector* translations) {
  MeshVariant* entry = GetMesh(mesh);
  if (entry == nullptr) {
    return 0;
  }
  const uint32_t n = entry->bonesSet ? std::min(maximum, entry->boneCount) : 0;
  if (matrices != nullptr) {
    std::copy_n(BoneMatrices(*entry), n, matrices);
  }
  if (translations != nullptr) {
    std::copy_n(BoneTranslations(*entry), n, translations);
  }
  return entry->boneCount;
}

int S3DRenderBuffer::VariantBuffer::SetMorphingApplication(unsigned mesh, const int32_t* targets,
                                                           const float* weights, uint32_t count) {
  MeshVariant* entry = GetMesh(mesh);
  if (entry == nullptr || entry->targetCount == 0 || count > entry->targetCount + 1 ||
      (count > 0 && (targets == nullptr || weights == nullptr))) {
    return 1;
  }
  int32_t* slotTargets = ApplicationTargets(*entry);
  float* slotWeights = ApplicationWeights(*entry);
  // A different count is a change even where the slots that remain are equal.
  bool changed = count != entry->applicationCount;
  for (uint32_t i = 0; i < count; ++i) {
    if (targets[i] >= int32_t(entry->targetCount)) {
      // The slots before the bad target are already overwritten, so a difference found there is
      // still recorded, while applicationCount stays as it was.
      entry->morphChanged = entry->morphChanged || changed;
      return 1;
    }
    changed = changed || slotTargets[i] != targets[i] || slotWeights[i] != weights[i];
    slotTargets[i] = targets[i];
    slotWeights[i] = weights[i];
  }
  entry->applicationCount = count;
  // Joined with the old flag, so repeating the same application does not hide an earlier change.
  entry->morphChanged = entry->morphChanged || changed;
  return 0;
}

int S3DRenderBuffer::VariantBuffer::GetMorphingApplication(unsigned mesh, int32_t* target, float* weight,
                                                           uint32_t slot) {
  MeshVariant* entry = GetMesh(mesh);
  // The limit is the number of slots in use, not the room of target count + 1. Either output may
  // be null.
  if (entry == nullptr || slot >= entry->applicationCount) {
    return 1;
  }
  if (target != nullptr) {
    *target = ApplicationTargets(*entry)[slot];
  }
  if (weight != nullptr) {
    *weight = ApplicationWeights(*entry)[slot];
  }
  return 0;
}

// A negative end means all meshes, and a negative first starts at 0 but makes the result 1. With 3
// meshes, first 1 and end 5, entries 1 and 2 are set, then index 3 has no entry and the call
// returns 1.
int S3DRenderBuffer::VariantBuffer::EnableToRenderMesh(int first, int end, bool enable) {
  const int64_t last = end < 0 ? int64_t(m_arrayMeshes.size()) : int64_t{end};
  for (int64_t i = std::max(first, 0); i < last; ++i) {
    MeshVariant* entry = GetMesh(unsigned(i));
    if (entry == nullptr) {
      return 1;
    }
    entry->enabled = enable;
  }
  return first < 0 ? 1 : 0;
}

bool S3DRenderBuffer::VariantBuffer::IsEnabledToRenderMesh(unsigned mesh) {
  const MeshVariant* entry = GetMesh(mesh);
  return entry != nullptr && entry->enabled;
}

int S3DRenderBuffer::VariantBuffer::SetMaterialToRenderMesh(unsigned mesh, S3DMaterial* material) {
  MeshVariant* entry = GetMesh(mesh);
  if (entry == nullptr) {
    return 1;
  }
  // The pointer is stored as it is, without taking a reference.
  entry->material = material;
  entry->materialChanged = true;
  return 0;
}

S3DMaterial* S3DRenderBuffer::VariantBuffer::GetMaterialToRenderMesh(unsigned mesh) {
  const MeshVariant* entry = GetMesh(mesh);
  return entry != nullptr ? entry->material : nullptr;
}

// ---- the render buffer's side

S3DVertexVariantBuffer* S3DRenderBuffer::CreateVariantBuffer() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  auto* variant = new VariantBuffer;
  // Lists before m_iConsumed are left out, so entry 0 belongs to the first list after them.
  // UpdateVertexVariant counts meshes the same way.
  for (size_t i = m_iConsumed; i < m_lists.size(); ++i) {
    const PrimitiveList* list = m_lists[i];
    // The reference stays good for this pass of the loop, as the next AddMesh comes only with the
    // next list.
    VariantBuffer::MeshVariant& entry =
        variant->AddMesh(list->visible, list->material, list->boneCount, list->morphTargetCount);
    if (list->boneMatrices != nullptr) {
      for (uint32_t b = 0; b < list->boneCount; ++b) {
        std::copy_n(list->boneMatrices[b], 12, &variant->BoneMatrices(entry)[b].m11);
        std::copy_n(list->boneTranslations[b], 3, &variant->BoneTranslations(entry)[b].x);
      }
      // Carries over whether the matrices were really set, so that bones nobody set are not
      // applied back later.
      entry.bonesSet = StorageOf(list)->boneMatricesSet;
    }
    if (list->morphTargetCount > 0 && list->activeTargets != nullptr) {
      // The entry has room for the target count + 1 slots, so the copy is held to that. A base
      // slot that the list's own SetMorphingApplication added is copied along with the rest.
      entry.applicationCount = std::min(list->activeCount, list->morphTargetCount + 1);
      std::copy_n(list->activeTargets, entry.applicationCount, variant->ApplicationTargets(entry));
      std::copy_n(list->activeWeights, entry.applicationCount, variant->ApplicationWeights(entry));
    }
  }
  // The new buffer passes to the caller; the render buffer keeps no pointer to it.
  return variant;
}

// Writes one entry to its list. With all set, the changed flags are ignored, but bones and targets
// must still match the list in number. The mesh must have an entry, since GetMesh is used here
// without a null check; UpdateVertexVariant makes sure of it by comparing the mesh counts.
void S3DRenderBuffer::ApplyVariant(PrimitiveList* list, VariantBuffer& variant, unsigned mesh, bool all) {
  const VariantBuffer::MeshVariant& entry = *variant.GetMesh(mesh);
  // Visibility and material are cheap to copy, so they are written each time, whatever the flags
  // say.
  list->visible = entry.enabled;
  list->material = entry.material;
  Storage* s = StorageOf(list);
  // A list that refers to another vertex buffer takes only visibility and material from the entry.
  if (list->kind == primitiveVertexBufferReference) {
    return;
  }
  if (list->boneCount > 0 && (entry.bonesChanged || all) && entry.boneCount == list->boneCount && entry.bonesSet) {
    for (uint32_t b = 0; b < list->boneCount; ++b) {
      // Written in place into arrays of unchanged size, so the bones need no Point, unlike the
      // morph slots below.
      std::copy_n(&variant.BoneMatrices(entry)[b].m11, 12, &s->boneMatrices[size_t{b} * 12]);
      std::copy_n(&variant.BoneTranslations(entry)[b].x, 3, &s->boneTranslations[size_t{b} * 3]);
    }
    s->boneMatricesSet = true;
    list->bonesChanged = true;
  }
  // Slots name targets of the entry's count: they fit only a list of as many.
  if (list->morphTargetCount > 0 && (entry.morphChanged || all) && entry.targetCount == list->morphTargetCount) {
    const uint32_t slots = list->morphTargetCount + 1;
    // A list that never had an application may have no slots yet, so room is made before copying.
    // That can move the arrays, hence the Point at the end.
    s->activeTargets.resize(slots, -1);
    s->activeWeights.resize(slots, 0.0f);
    std::copy_n(variant.ApplicationTargets(entry), entry.applicationCount, s->activeTargets.begin());
    std::copy_n(variant.ApplicationWeights(entry), entry.applicationCount, s->activeWeights.begin());
    // The slots are taken as they stand: no base slot is added and no weight is worked out here.
    list->activeCount = entry.applicationCount;
    list->morphChanged = true;
    s->Point();
  }
}

int S3DRenderBuffer::UpdateVertexVariant(S3DVertexVariantBuffer* variant, int first, int end) {
  // A variant buffer of another class casts to null and is refused below.
  auto* own = variant != nullptr ? static_cast<VariantBuffer*>(variant->DynamicCast(&VariantBuffer::m_RuntimeClass))
                                 : nullptr;
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  const auto meshes = unsigned(m_lists.size() - m_iConsumed);
  if (own == nullptr || own->GetMeshCount() != meshes) {
    return 1;
  }
  // The flags tell what changed in one variant buffer, not how it differs from another. If A, then
  // B, then A again is applied, the last step finds B's serial and copies all of A's parts, as the
  // lists still hold B's.
  const bool all = own->GetSerial() != m_nLastVariantSerial;
  // An end past the last mesh is cut to the mesh count and is no error here, unlike in
  // EnableToRenderMesh. This also keeps each index valid for ListAt and GetMesh.
  const int64_t last = end < 0 ? int64_t{meshes} : std::min<int64_t>(end, meshes);
  for (int64_t i = std::max(first, 0); i < last; ++i) {
    ApplyVariant(ListAt(unsigned(i)), *own, unsigned(i), all);
  }
  m_nLastVariantSerial = own->GetSerial();
  return 0;
}

S3DVertexBufferInterface* S3DRenderBuffer::NewReferenceVariantBuffer() {
  // Each call takes a fresh snapshot of the lists, so references to the same geometry can differ
  // in visibility, material, bones and morphs. CreateVariantBuffer takes the lock itself.
  return new S3DRenderVariantBuffer(this, CreateVariantBuffer());
}

}  // namespace ZorvikGL
