// ZorvikGL::S3DMeshBufferItemSerializer: drawing per slot, the collision mesh
// with its batched instance colliders, and the instances that other items
// push (particles, bases, instancing items).
#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

namespace {

// Splits the 64-bit class mask: the bits below collisionClassShift hold item classes, the bits
// from it upward hold collider classes. ANDing with this constant keeps one half from spilling
// into the other.
constexpr uint64_t kItemClassBits = (uint64_t{1} << collisionClassShift) - 1;

}  // namespace

// ---- drawing

void S3DMeshBufferItemSerializer::DrawSlot(S3DRenderContextInterface* context, uint32_t slot) {
  S3DMaterial* material = m_slots[slot].material;
  S3DVertexBuffer* buffer = m_slots[slot].buffer;
  // Without instancing the buffer is drawn once and the collected instances are not consulted;
  // with it, m_instancing decides how often and where. OnRender already holds the instancing lock
  // at this point.
  if (!m_flagInstancing) {
    context->AddVertexBuffer(material, 0, buffer, 0, -1, 0, nullptr, nullptr);
    return;
  }
  m_instancing.DrawInstances(context, material, buffer);
}

int S3DMeshBufferItemSerializer::OnRender(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  ItemBasicSerializer::OnRender(scene, context, a, b);
  if (context == nullptr) {
    return 0;
  }
  // Joins the two ints into one 64-bit mask, a in the low half and b in the high half: a = 1, b =
  // 2 gives 0x200000001. Going through uint32_t first stops a negative a from sign-extending over
  // b's half.
  const uint64_t exclude = uint64_t{static_cast<uint32_t>(a)} | uint64_t{static_cast<uint32_t>(b)} << 32;
  // Held over the whole loop, since SetMaterialCount deletes slot buffers under the same lock.
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  for (uint32_t i = 0; i < m_nSlots; ++i) {
    const S3DMaterial* material = m_slots[i].material;
    // A slot is drawn only when its bit in the visible mask is set, its material name was
    // resolved, and its material shares no shading flag with the exclusion mask.
    if ((m_nVisibleMask & (1u << i)) == 0 || material == nullptr || (material->front.flagsShading & exclude) != 0) {
      continue;
    }
    DrawSlot(context, i);
  }
  return 0;
}

// ---- collision

void S3DMeshBufferItemSerializer::UpdateCollision() {
  // The flag is raised by RefillBuffers and by changes to the instancing parameters, so repeated
  // calls between changes cost nothing.
  if (!m_flagCollisionStale) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_collision.ClearBuffer();
  m_collision.m_pOwnerTag = static_cast<S3DScene::Item*>(this);
  const uint32_t classes = m_maskExtraClass | zglSceneClassBit(m_nRenderClass);
  // The classes are widened to 64 bits before the shift, as a 32-bit shift would lose the upper
  // collider classes.
  m_collision.m_nMask = (uint64_t{classes} & kItemClassBits) | (uint64_t{m_nColliderClasses} << collisionClassShift);
  for (uint32_t i = 0; i < m_nSlots; ++i) {
    // The collider mask is separate from the visible mask, so a slot that is not drawn can still
    // take part in collisions.
    if ((m_nColliderMask & (1u << i)) != 0) {
      m_slots[i].buffer->RenderBufferTo(&m_collision, 0, 0, 0, -1, 0, nullptr, nullptr);
    }
  }
  m_flagCollisionStale = false;
}

// The caller must hold the instancing lock, as OnBuildCollision does. The alpha threshold is
// raised to at least 0 before the cast, because -1 would otherwise become 4294967295.
void S3DMeshBufferItemSerializer::AddInstanceColliders(S3DCollision& collision) {
  collision.BeginBatch();
  m_instancing.AddInstanceColliders(collision, &m_collision, static_cast<uint32_t>(std::max(m_nCollisionAlpha, 0)));
  collision.EndBatch();
}

void S3DMeshBufferItemSerializer::OnBuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) {
  ItemBasicSerializer::OnBuildCollision(scene, collision);
  // Only a real S3DCollision can take colliders; for another kind of render buffer the cast gives
  // null and nothing is added.
  auto* mesh = vkl_cast<S3DCollision>(collision);
  if (!m_flagCollider || mesh == nullptr) {
    return;
  }
  UpdateCollision();
  // The mask belongs to the caller's collision, which may go on to other items, so it is put back
  // at the end.
  const uint64_t saved = mesh->m_nMask;
  // Keeps the caller's item class bits and replaces only the collider class part with this item's
  // classes.
  mesh->m_nMask = (saved & kItemClassBits) | (uint64_t{m_nColliderClasses} << collisionClassShift);
  if (!m_flagInstancing) {
    mesh->AddCollider(&m_collision, nullptr, 0);
  } else {
    SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
    AddInstanceColliders(*mesh);
  }
  mesh->m_nMask = saved;
}

// ---- S3DParticleRenderTarget

bool S3DMeshBufferItemSerializer::GetAnimationDuration(double& seconds) {
  // The target has no animation of its own: no duration here, and a single frame below.
  seconds = 0.0;
  return false;
}

int32_t S3DMeshBufferItemSerializer::GetAnimationFrameCount() { return 1; }

bool S3DMeshBufferItemSerializer::IsInstanceTarget() { return true; }

// Hands out the inverse of the item's global transformation, which maps global coordinates into
// the item's local space.
void S3DMeshBufferItemSerializer::GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) {
  S3DMatrix global;
  S3DVector origin;
  GetGlobalTransformation(&global, &origin);
  InverseTransformation(global, origin, matrix, position);
}

// The unnamed integer array is ignored. The lock keeps the append from running while OnRender
// draws the instances or OnPrepareClass sorts them.
void S3DMeshBufferItemSerializer::AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t*,
                                                  const ZGLColorEffect* colours, const float* sizes,
                                                  const S3DParticleVector* orientations, const float* aspects) {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.AppendParticles(count, positions, colours, sizes, orientations, aspects,
                               static_cast<ItemSerializer*>(this));
}

void S3DMeshBufferItemSerializer::AppendParticleInstances(uint32_t count, const S3DParticleVector* positions,
                                                          const S3DParticleInstanceEntry* entries, const int32_t*,
                                                          const ZGLColorEffect* colours,
                                                          const S3DFloatMatrix* matrices) {
  // Same locking as AppendParticles, but each particle comes with an instance entry and a matrix
  // array instead of sizes and orientations.
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.AppendParticleEntries(count, positions, entries, colours, matrices, static_cast<ItemSerializer*>(this));
}

// ---- S3DInstancingItemInterface

void S3DMeshBufferItemSerializer::AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours,
                                                  uint32_t count, void* source) {
  // Here the pushing item names itself through source, while the particle forms pass this item.
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.AppendInstances(matrices, colours, count, source);
}

}  // namespace ZorvikGL
