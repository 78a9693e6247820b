// ZorvikGL::S3DMeshEditorSerializer: the refresh pipeline (controllers on a
// working copy, subdivision, the render and collision builds), drawing once
// per instance list, collision per instance, and the instances other items
// push.
#include <algorithm>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_merge_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

namespace {

using Editor = S3DMeshEditor;

// Turns the edited mesh into what is drawn and what is collided with. RefreshMesh leaves early
// when nothing changed; otherwise it sends a working mesh through ApplyControllers, the bones and
// BuildRenderMeshes, which fills the slot buffers. OnRender builds nothing itself, so a refresh
// has to come before it. m_flagControllersChanged carries news from one refresh to the next, and
// m_flagCollisionStale puts the collision build off until OnBuildCollision needs it. The lock of
// m_instancing covers the render buffers while they are refilled, as well as the instance lists.
constexpr uint64_t kItemClassWordBits = (uint64_t{1} << collisionClassShift) - 1;

bool Subdivides(const Editor::BuildParam& param) {
  return param.horizontalDivision >= 2 || param.verticalDivision >= 2;
}

S3DMeshEditorSerializer::MeshController* EnabledModifier(S3DSceneComposer::Controller* controller) {
  return controller != nullptr && controller->IsEnabled() ? vkl_cast<S3DMeshEditorSerializer::MeshController>(controller)
                                                          : nullptr;
}

}  // namespace

// ---- the pipeline

void S3DMeshEditorSerializer::PrepareFrame(S3DScene* scene) {
  // Runs whatever the flags say, so the instance lists are collected even for an item that neither
  // draws nor collides.
  CollectAgain();
  if ((m_flags & (flagDraw | flagCollide)) != 0) {
    RefreshMesh(scene);
  }
}

bool S3DMeshEditorSerializer::HasActiveControllers() {
  // The bone flag alone counts as active, because a bone can move without marking the mesh.
  // RefreshMesh still rebuilds only if ApplyBoneDeformation reports that a bone was applied.
  if (m_flagBone) {
    return true;
  }
  for (uint32_t i = 0; i < GetControllerCount(); ++i) {
    Controller* controller = GetController(i);
    if (EnabledModifier(controller) != nullptr ||
        S3DMeshBufferItemSerializer::MeshController::EnabledGenerator(controller) != nullptr) {
      return true;
    }
  }
  return false;
}

void S3DMeshEditorSerializer::RefreshMesh(S3DScene* scene) {
  if (m_flagFreeze && m_flagBuilt) {
    return;
  }
  bool rebuild = m_flagControllersChanged || m_mesh.IsUpdateNeeded();
  // Cleared before the pipeline runs, because ApplyControllers and the bone step set it again for
  // the next refresh. That gives one more rebuild after the last modifier is disabled or the bones
  // are switched off, which takes their effect off the screen; clearing it later would lose this.
  m_flagControllersChanged = false;
  // Nothing marked and nothing that could give output: what is shown stays.
  if (!rebuild && !HasActiveControllers()) {
    return;
  }
  S3DMeshEditor* current = &m_mesh;
  std::unique_ptr<S3DMeshEditor> owned;
  bool refused = false;
  // The call stands left of the || on purpose: with rebuild first, a marked mesh would
  // short-circuit it and the controllers would not run.
  rebuild = ApplyControllers(scene, current, owned, refused) || rebuild;
  if (refused) {
    return;
  }
  if (m_flagBone) {
    // The deformation moves vertices in place, so it must not get the edited mesh. A mesh that was
    // already subdivided or copied by ApplyControllers is deformed directly, without a second
    // copy.
    if (current == &m_mesh) {
      owned = std::make_unique<S3DMeshEditor>();
      owned->Copy(m_mesh);
      current = owned.get();
    }
    if (ApplyBoneDeformation(current)) {
      m_flagControllersChanged = true;
      rebuild = true;
    }
  }
  if (rebuild) {
    // The build parameters come from m_mesh even when current is a working copy, so the item's
    // settings apply whatever a modifier did to the copy.
    current->Update(m_mesh.GetBuildParam());
    BuildRenderMeshes(*current);
  }
}

std::unique_ptr<S3DMeshEditor> S3DMeshEditorSerializer::Subdivided(S3DMeshEditor& mesh,
                                                                   const S3DMeshEditor::BuildParam& param) {
  // Curves leave each point along its normal: the normals must be current.
  mesh.Update(param);
  // A result other than 0 from Subdivide means refusal: finer is dropped and the caller gets null.
  // The trace flag belongs to the item and is shared by the render and the collision subdivision,
  // so only the first refusal of either is reported.
  auto finer = std::make_unique<S3DMeshEditor>();
  if (finer->Subdivide(mesh, param) == 0) {
    return finer;
  }
  if (!m_flagTracedCap) {
    m_flagTracedCap = true;
    SSystem::Trace("mesh_editor '%s': the subdivided mesh would pass %llu vertices; the last build is kept",
                   SSystem::SString(GetItemIdentity()).GetMultiByte(),
                   static_cast<unsigned long long>(SSystem::kMaxSubdividedMeshVertices));
  }
  return nullptr;
}

bool S3DMeshEditorSerializer::ApplyControllers(S3DScene* scene, S3DMeshEditor*& current,
                                               std::unique_ptr<S3DMeshEditor>& owned, bool& refused) {
  refused = false;
  const Editor::BuildParam& param = m_mesh.GetBuildParam();
  // Dividing ahead gives the controllers the finer mesh as input. BuildRenderMeshes tests the same
  // flag and then does not divide a second time.
  if (m_flagDivAhead && Subdivides(param)) {
    owned = Subdivided(m_mesh, param);
    if (owned == nullptr) {
      refused = true;
      return false;
    }
    current = owned.get();
  }
  const uint32_t n = GetControllerCount();
  uint32_t start = 0;
  // Searches from the end for the last enabled modifier that ignores its input, since whatever ran
  // before it would be thrown away. With a generator at 0, a replacing modifier at 1 and a plain
  // modifier at 2, start becomes 1 and the generator does not run either. With no such modifier,
  // or no controllers, start stays 0.
  for (uint32_t i = n; i-- > 0;) {
    if (MeshController* modifier = EnabledModifier(GetController(i)); modifier != nullptr && modifier->ReplacesInput()) {
      start = i;
      break;
    }
  }
  // Copies only while current is still the edited mesh. After a subdivision ahead, an earlier copy
  // or a mesh returned by a modifier, current already points elsewhere and is used as it is.
  auto ownCopy = [&]() {
    if (current == &m_mesh) {
      owned = std::make_unique<S3DMeshEditor>();
      owned->Copy(m_mesh);
      current = owned.get();
    }
  };
  std::unique_ptr<S3DRenderBuffer> scratch[kSlots];
  uint32_t generated = 0;
  bool changed = false;
  for (uint32_t i = start; i < n; ++i) {
    Controller* controller = GetController(i);
    if (MeshController* modifier = EnabledModifier(controller)) {
      ownCopy();
      S3DMeshEditor* result = modifier->ModifyMesh(current, &m_mesh);
      // Null means that the modifier's input stays the working mesh. A different mesh returned
      // here is not taken into owned, so it has to stay alive until RefreshMesh has built from it.
      current = result != nullptr ? result : current;
      changed = m_flagControllersChanged = true;
    }
    // Not an else branch: each controller is tested for both roles, the modifier first, so a
    // generator's patches are added to the mesh as modified up to that point.
    if (auto* generator = S3DMeshBufferItemSerializer::MeshController::EnabledGenerator(controller)) {
      // The four scratch buffers are made together at the first generator and used again by later
      // ones, so testing the first is enough.
      if (scratch[0] == nullptr) {
        for (auto& buffer : scratch) {
          buffer = std::make_unique<S3DRenderBuffer>();
        }
      }
      ownCopy();
      S3DRenderBuffer* buffers[kSlots];
      for (uint32_t k = 0; k < kSlots; ++k) {
        buffers[k] = scratch[k].get();
        buffers[k]->AttachDefaultMaterial(m_slots[k].material);
        // Without clearing, the primitives of the previous generator would be imported again as
        // patches of this one.
        buffers[k]->ClearBuffer();
      }
      S3DVertexBufferInterface* const targets[kSlots] = {buffers[0], buffers[1], buffers[2], buffers[3]};
      generator->BuildMesh(scene, this, targets, kSlots);
      AddGeneratorPatches(*current, buffers, generated);
      changed = m_flagControllersChanged = true;
    }
  }
  return changed;
}

void S3DMeshEditorSerializer::AddGeneratorPatches(S3DMeshEditor& current, S3DRenderBuffer* const buffers[kSlots],
                                                  uint32_t& generated) {
  for (uint32_t k = 0; k < kSlots; ++k) {
    // Full caps skip the slot without an error. generated runs on across all generators of one
    // refresh, so the limit holds for their sum and not for each.
    if (buffers[k]->GetMeshCount() == 0 || generated >= SSystem::kMaxMeshEditorGeneratedPatches ||
        current.GetPatchCount() >= SSystem::kMaxMeshEditorPatches) {
      continue;
    }
    ++generated;
    auto* patch = new S3DMeshEditor::Patch(&current.SeamSets());
    // The patch must have as many weight maps as the mesh it joins, so the count is set before it
    // is inserted. The raw pointer is then handed to current and not deleted here.
    patch->SetWeightMapCount(current.GetWeightMapCount());
    patch->ImportRenderBuffer(*buffers[k]);
    // The layer is the slot number, so what a generator wrote to buffer 2 becomes a patch of layer
    // 2.
    patch->SetLayer(k);
    current.InsertPatch(current.GetPatchCount(), patch);
  }
}

bool S3DMeshEditorSerializer::BuildRenderMeshes(S3DMeshEditor& mesh) {
  const Editor::BuildParam& param = m_mesh.GetBuildParam();
  std::unique_ptr<S3DMeshEditor> finer;
  if (!m_flagDivAhead && Subdivides(param)) {
    // Subdivided before the lock is taken and before a buffer is cleared: a refusal returns with
    // the old buffers whole, and drawing does not wait for the work.
    finer = Subdivided(mesh, param);
    if (finer == nullptr) {
      return false;
    }
  }
  S3DMeshEditor& source = finer != nullptr ? *finer : mesh;
  S3DVertexBufferInterface* buffers[kSlots];
  S3DMaterial* materials[kSlots];
  uint32_t counts[kSlots] = {};
  {
    // Held from the first ClearBuffer to the end of the merge. OnRender reads the buffers and the
    // primitive counts under the same lock, so it cannot meet an emptied or half-filled slot.
    SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
    for (uint32_t i = 0; i < kSlots; ++i) {
      S3DMaterial* material = m_slots[i].material;
      m_slots[i].buffer->AttachDefaultMaterial(material != nullptr ? material
                                                                   : S3DVertexBufferInterface::GetEngineDefaultMaterial());
      m_slots[i].buffer->ClearBuffer();
      buffers[i] = m_slots[i].buffer;
      materials[i] = nullptr;
    }
    source.Build(buffers, materials, counts, param, 0);
    // These counts are taken before the merge; OnRender and OnPrepareResources only ask whether
    // they are 0.
    for (uint32_t i = 0; i < kSlots; ++i) {
      m_slots[i].primitives = counts[i];
    }
    if (m_flagFreeze) {
      S3DRenderBuffer::MergeBuffer merge;
      for (Slot& slot : m_slots) {
        if (slot.buffer->GetMeshCount() > 1) {
          S3DMeshBufferItemSerializer::MergeIntoOneList(slot.buffer, merge);
        }
      }
    }
  }
  // Reached only after a successful build. A frozen item whose first subdivision was refused
  // therefore does not count as built, and RefreshMesh does not stop at its first test.
  m_flagBuilt = true;
  if (m_flagCollider || m_flagColliderAll) {
    // Gets mesh and not the finer source, because collision has division counts of its own.
    BuildCollisionMeshes(mesh);
  } else {
    m_flagCollisionStale = true;
  }
  return true;
}

void S3DMeshEditorSerializer::BuildCollisionMeshes(S3DMeshEditor& mesh) {
  const uint32_t classes = (m_maskExtraClass | zglSceneClassBit(m_nRenderClass));
  S3DVertexBufferInterface* targets[kSlots];
  S3DMaterial* materials[kSlots] = {};
  for (uint32_t i = 0; i < kSlots; ++i) {
    S3DCollision& collision = m_slots[i].collision;
    collision.AttachDefaultMaterial(m_slots[i].material);
    collision.ClearBuffer();
    collision.BeginBatch();
    // The item has several base classes, whose addresses can differ. The tag is the address of the
    // S3DScene::Item base, so whoever reads it back must go by that type.
    collision.m_pOwnerTag = static_cast<S3DScene::Item*>(this);
    // Two class sets share one mask: the item's render classes below collisionClassShift, the
    // collider classes from that bit up. With the default m_nColliderClasses of 1, only the bit at
    // collisionClassShift is set in the upper part. The AND keeps item classes from spilling into
    // the collider classes.
    collision.m_nMask = (uint64_t{classes} & kItemClassWordBits) | (uint64_t{m_nColliderClasses} << collisionClassShift);
    targets[i] = &collision;
  }
  Editor::BuildParam param = m_mesh.GetBuildParam();
  // m_flagColliderAll wins over m_flagCollider when both are set.
  const uint32_t selection = m_flagColliderAll ? Editor::selectAll : Editor::selectFlagged;
  uint32_t counts[kSlots] = {};
  if (m_flagDivAhead || (m_nColDivHorz <= 1 && m_nColDivVert <= 1)) {
    mesh.Build(targets, materials, counts, param, selection);
  } else {
    param.horizontalDivision = m_nColDivHorz;
    param.verticalDivision = m_nColDivVert;
    // The collisions were cleared above, so a refusal here leaves them empty with counts of 0,
    // unlike the render buffers, which keep their last content.
    if (std::unique_ptr<S3DMeshEditor> finer = Subdivided(mesh, param)) {
      finer->Build(targets, materials, counts, param, selection);
    }
  }
  for (uint32_t i = 0; i < kSlots; ++i) {
    m_slots[i].collisionPrimitives = counts[i];
    // Closes the batch opened above for each slot, also when nothing was built.
    m_slots[i].collision.EndBatch();
  }
  m_flagCollisionStale = false;
  m_mesh.SetCollisionStale(false);
}

// ---- the scene's hooks

int S3DMeshEditorSerializer::OnPrepareResources(S3DScene::ResourceTarget* target, int param) {
  ItemBasicSerializer::OnPrepareResources(target, param);
  if (!m_flagFreeze || GetScene() == nullptr) {
    return 0;
  }
  // Comes before the test of target, so a frozen item gets built even when there is no device to
  // hand its buffers to.
  RefreshMesh(GetScene());
  if (target == nullptr) {
    return 0;
  }
  for (Slot& slot : m_slots) {
    if (slot.primitives != 0) {
      target->PrepareBuffer(slot.buffer, S3DScene::ResourceTarget::kindModel, 0);
    }
  }
  return 0;
}

void S3DMeshEditorSerializer::OnPrepareClass(S3DScene* scene, int renderClass) {
  ItemBasicSerializer::OnPrepareClass(scene, renderClass);
  if (renderClass != S3DScene::classPrerender2 || scene == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  // Reset before asking for a draw list, so an order sorted earlier does not live on after sorting
  // is switched off.
  m_instancing.ResetDrawOrder();
  if (!m_instancing.UsesDrawList()) {
    return;
  }
  S3DMatrix matrix;
  S3DVector position;
  GetGlobalTransformation(&matrix, &position);
  m_instancing.SortAndCullInstances(scene, matrix, position, 0.0f, 3.1415927f);
}

void S3DMeshEditorSerializer::OnBuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) {
  ItemBasicSerializer::OnBuildCollision(scene, collision);
  auto* target = vkl_cast<S3DCollision>(collision);
  if ((!m_flagCollider && !m_flagColliderAll) || target == nullptr) {
    return;
  }
  // Collision follows the edited mesh, not what the modifiers made of it.
  if (m_flagCollisionStale) {
    BuildCollisionMeshes(m_mesh);
  }
  // The mask belongs to the caller's target. Its item class bits are kept, the collider classes
  // are replaced by this item's while the instances are added, and the old value is put back for
  // whatever is added next.
  const uint64_t saved = target->m_nMask;
  target->m_nMask = (saved & kItemClassWordBits) | (uint64_t{m_nColliderClasses} << collisionClassShift);
  target->BeginBatch();
  {
    SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
    for (Slot& slot : m_slots) {
      if (slot.collisionPrimitives != 0) {
        m_instancing.AddInstanceColliders(*target, &slot.collision, m_nCollisionAlpha);
      }
    }
  }
  target->EndBatch();
  target->m_nMask = saved;
}

int S3DMeshEditorSerializer::OnRender(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  ItemBasicSerializer::OnRender(scene, context, a, b);
  if (context == nullptr) {
    return 0;
  }
  // Joins two 32-bit halves, a low and b high: a = 0x10 and b = 1 give 0x100000010. The casts to
  // uint32_t matter for negative values: a = -1 fills only the low half, where a direct widening
  // would set the upper 32 bits too.
  const uint64_t exclude = uint64_t{static_cast<uint32_t>(a)} | uint64_t{static_cast<uint32_t>(b)} << 32;
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  for (Slot& slot : m_slots) {
    // A slot without a material is not drawn, although BuildRenderMeshes filled its buffer with
    // the engine's default material attached.
    if (slot.primitives == 0 || slot.material == nullptr || (slot.material->front.flagsShading & exclude) != 0) {
      continue;
    }
    m_instancing.DrawInstances(context, slot.material, slot.buffer);
  }
  return 0;
}

// ---- S3DParticleRenderTarget

bool S3DMeshEditorSerializer::GetAnimationDuration(double& seconds) {
  seconds = 0.0;
  return false;
}

int32_t S3DMeshEditorSerializer::GetAnimationFrameCount() { return 1; }

bool S3DMeshEditorSerializer::IsInstanceTarget() { return true; }

void S3DMeshEditorSerializer::GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) {
  S3DMatrix global;
  S3DVector origin;
  GetGlobalTransformation(&global, &origin);
  // Gives the inverse of the item's global placement, which takes global positions into the item's
  // own space, where its instances are kept.
  InverseTransformation(global, origin, matrix, position);
}

void S3DMeshEditorSerializer::AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t*,
                                              const ZGLColorEffect* colours, const float* sizes,
                                              const S3DParticleVector* orientations, const float* aspects) {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.AppendParticles(count, positions, colours, sizes, orientations, aspects,
                               static_cast<ItemSerializer*>(this));
}

void S3DMeshEditorSerializer::AppendParticleInstances(uint32_t count, const S3DParticleVector* positions,
                                                      const S3DParticleInstanceEntry* entries, const int32_t*,
                                                      const ZGLColorEffect* colours, const S3DFloatMatrix* matrices) {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.AppendParticleEntries(count, positions, entries, colours, matrices, static_cast<ItemSerializer*>(this));
}

// ---- S3DInstancingItemInterface

void S3DMeshEditorSerializer::AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count,
                                              void* source) {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.AppendInstances(matrices, colours, count, source);
}

}  // namespace ZorvikGL
