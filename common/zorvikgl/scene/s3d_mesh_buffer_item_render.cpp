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

static_assert(sizeof(ZGLColorEffect) == sizeof(S3DVertexColorPair), "instance colours are passed as colour pairs");

const S3DVertexColorPair* ColorPairs(const ZGLColorEffect* colours) {
  return reinterpret_cast<const S3DVertexColorPair*>(colours);
}

constexpr uint64_t kItemClassBits = (uint64_t{1} << collisionClassShift) - 1;

uint32_t InstanceAlpha(const ZGLColorEffect& colour) { return colour.rgbMul >> 24; }

}  // namespace

// ---- drawing

void S3DMeshBufferItemSerializer::DrawSlot(S3DRenderContextInterface* context, uint32_t slot) {
  S3DMaterial* material = m_slots[slot].material;
  S3DVertexBuffer* buffer = m_slots[slot].buffer;
  if (!m_flagInstancing) {
    context->AddVertexBuffer(material, 0, buffer, 0, -1, 0, nullptr, nullptr);
    return;
  }
  const S3DItemInstancingSerializer& h = m_instancing;
  if (h.m_nSortingMode != S3DItemInstancingSerializer::sortNone ||
      h.m_nCullingMode != S3DItemInstancingSerializer::cullNone || h.m_flagFacing) {
    if (const unsigned n = h.m_arrayDrawMatrices.GetLength(); n != 0) {
      context->AddVertexBuffer(material, 0, buffer, 0, -1, n, h.m_arrayDrawMatrices.GetData(),
                               ColorPairs(h.m_arrayDrawColours.GetData()));
    }
    return;
  }
  if (!h.m_flagCollectedOnly && h.m_arrayMatrices.GetLength() != 0) {
    context->AddVertexBuffer(material, 0, buffer, 0, -1, h.m_arrayMatrices.GetLength(), h.m_arrayMatrices.GetData(),
                             ColorPairs(h.m_arrayColours.GetData()));
  }
  if (const unsigned n = h.m_arrayCollectedMatrices.GetLength(); n != 0) {
    context->AddVertexBuffer(material, 0, buffer, 0, -1, n, h.m_arrayCollectedMatrices.GetData(),
                             ColorPairs(h.m_arrayCollectedColours.GetData()));
  }
}

int S3DMeshBufferItemSerializer::OnRender(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  ItemBasicSerializer::OnRender(scene, context, a, b);
  if (context == nullptr) {
    return 0;
  }
  const uint64_t exclude = uint64_t{static_cast<uint32_t>(a)} | uint64_t{static_cast<uint32_t>(b)} << 32;
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  for (uint32_t i = 0; i < m_nSlots; ++i) {
    const S3DMaterial* material = m_slots[i].material;
    if ((m_nVisibleMask & (1u << i)) == 0 || material == nullptr || (material->front.flagsShading & exclude) != 0) {
      continue;
    }
    DrawSlot(context, i);
  }
  return 0;
}

// ---- collision

void S3DMeshBufferItemSerializer::UpdateCollision() {
  if (!m_flagCollisionStale) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_collision.ClearBuffer();
  m_collision.m_pOwnerTag = static_cast<S3DScene::Item*>(this);
  const uint32_t classes = m_maskExtraClass | zglSceneClassBit(m_nRenderClass);
  m_collision.m_nMask = (uint64_t{classes} & kItemClassBits) | (uint64_t{m_nColliderClasses} << collisionClassShift);
  for (uint32_t i = 0; i < m_nSlots; ++i) {
    if ((m_nColliderMask & (1u << i)) != 0) {
      m_slots[i].buffer->RenderBufferTo(&m_collision, 0, 0, 0, -1, 0, nullptr, nullptr);
    }
  }
  m_flagCollisionStale = false;
}

void S3DMeshBufferItemSerializer::AddInstanceColliders(S3DCollision& collision) {
  const S3DItemInstancingSerializer& h = m_instancing;
  const auto threshold = static_cast<int64_t>(m_nCollisionAlpha);
  collision.BeginBatch();
  uint32_t own = 0;
  if (!h.m_flagCollectedOnly) {
    own = h.m_arrayMatrices.GetLength();
    for (uint32_t i = 0; i < own; ++i) {
      if (InstanceAlpha(h.m_arrayColours[i]) >= threshold) {
        collision.AddCollider(&m_collision, &h.m_arrayMatrices[i].m11, static_cast<int32_t>(i));
      }
    }
  }
  for (uint32_t j = 0; j < h.m_arrayCollectedMatrices.GetLength(); ++j) {
    if (InstanceAlpha(h.m_arrayCollectedColours[j]) >= threshold) {
      collision.AddCollider(&m_collision, &h.m_arrayCollectedMatrices[j].m11, static_cast<int32_t>(own + j));
    }
  }
  collision.EndBatch();
}

void S3DMeshBufferItemSerializer::OnBuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) {
  ItemBasicSerializer::OnBuildCollision(scene, collision);
  auto* mesh = vkl_cast<S3DCollision>(collision);
  if (!m_flagCollider || mesh == nullptr) {
    return;
  }
  UpdateCollision();
  const uint64_t saved = mesh->m_nMask;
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
  seconds = 0.0;
  return false;
}

int32_t S3DMeshBufferItemSerializer::GetAnimationFrameCount() { return 1; }

bool S3DMeshBufferItemSerializer::IsInstanceTarget() { return true; }

void S3DMeshBufferItemSerializer::GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) {
  S3DMatrix global;
  S3DVector origin;
  GetGlobalTransformation(&global, &origin);
  InverseTransformation(global, origin, matrix, position);
}

uint32_t S3DMeshBufferItemSerializer::PrepareWorkInstances(uint32_t count, const ZGLColorEffect* colours) {
  const uint32_t n = std::min(count, SSystem::kMaxComposerInstances);
  m_arrayPushMatrices.SetLength(n);
  m_arrayPushColours.SetLength(n);
  for (uint32_t k = 0; k < n; ++k) {
    m_arrayPushColours[k] = colours != nullptr ? colours[k] : ZGLColorEffect{};
  }
  return n;
}

void S3DMeshBufferItemSerializer::AppendWorkInstances() {
  m_instancing.AppendInstances(m_arrayPushMatrices.GetData(), m_arrayPushColours.GetData(),
                               m_arrayPushMatrices.GetLength(), static_cast<ItemSerializer*>(this));
}

void S3DMeshBufferItemSerializer::AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t*,
                                                  const ZGLColorEffect* colours, const float* sizes,
                                                  const S3DParticleVector* orientations, const float* aspects) {
  if (positions == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  const uint32_t n = PrepareWorkInstances(count, colours);
  for (uint32_t k = 0; k < n; ++k) {
    const double s = sizes != nullptr ? sizes[k] : 1.0;
    const double stretched = aspects != nullptr ? s * aspects[k] : s;
    const S3DParticleVector* direction = orientations != nullptr ? &orientations[k] : nullptr;
    m_arrayPushMatrices[k] = S3DParticleRenderTarget::ParticleMatrix(positions[k], s, stretched, direction);
  }
  AppendWorkInstances();
}

void S3DMeshBufferItemSerializer::AppendParticleInstances(uint32_t count, const S3DParticleVector* positions,
                                                          const S3DParticleInstanceEntry* entries, const int32_t*,
                                                          const ZGLColorEffect* colours,
                                                          const S3DFloatMatrix* matrices) {
  if (positions == nullptr || entries == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  const uint32_t n = PrepareWorkInstances(count, colours);
  for (uint32_t k = 0; k < n; ++k) {
    m_arrayPushMatrices[k] = S3DParticleRenderTarget::EntryMatrix(positions[entries[k].nFirst],
                                                                   matrices != nullptr ? &matrices[k] : nullptr);
  }
  AppendWorkInstances();
}

// ---- S3DInstancingItemInterface

void S3DMeshBufferItemSerializer::AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours,
                                                  uint32_t count, void* source) {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.AppendInstances(matrices, colours, count, source);
}

}  // namespace ZorvikGL
