// The model item: its draw with shader state and material masks, its
// collision geometry, the resources it hands over and its stored record.
#include "common/zorvikgl/scene/s3d_scene_model_item.h"

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/s3d_scene_interfaces.h"
#include "common/zorvikgl/scene/s3d_scene_reference_io.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Draws a borrowed vertex buffer with the item's own shader state and feeds a second buffer to
// collision tests. Drawing goes from Render through SetRenderState to RenderModel, which either
// passes the whole mesh range on or splits it into runs by material. Collision geometry has two
// paths chosen by m_bCollisionBuilt: a mesh built beforehand by BuildCollisionModel, or the buffer
// rendered anew into the scene's set. Reading a record replaces both buffers and drops the built
// mesh, so it has to be built again after a load.
ZGL_IMPLEMENT_DYNCREATE(S3DScene::ModelItem, "ZorvikGL::S3DScene::ModelItem", S3DScene::Item, zglNewSceneModelItem)

namespace {

// Bits 0–21 of a collision mask word carry the classes, the category
// starts at the collision class shift.
constexpr uint64_t kClassBits = (uint64_t{1} << collisionClassShift) - 1;

// Widened to 64 bits before the shift so that high category bits are not lost. With the shift at
// 22, the default category 0x3 becomes 0xC00000.
uint64_t CategoryBits(uint32_t category) { return uint64_t{category} << collisionClassShift; }

// The buffer's current mask with its category bits replaced.
void PutCategory(S3DRenderBufferInterface* collision, uint32_t category) {
  // Any other kind of render buffer has no mask to change and is left alone.
  if (auto* mesh = vkl_cast<S3DCollision>(collision)) {
    mesh->m_nMask = (mesh->m_nMask & kClassBits) | CategoryBits(category);
  }
}

// The buffer as the object its identifier names.
SSystem::SObject* AsObject(S3DVertexBufferInterface* buffer) { return static_cast<S3DRenderBufferInterface*>(buffer); }

S3DVertexBufferInterface* AsVertexBuffer(SSystem::SObject* object) {
  return object != nullptr ? vkl_cast<S3DVertexBufferInterface>(object) : nullptr;
}

}  // namespace

S3DScene::ModelItem::ModelItem() { m_nRenderClass = classStaticItem1; }

// Deletes the mesh if one was ever made; deleting null does nothing.
S3DScene::ModelItem::~ModelItem() { delete m_pCollision.load(std::memory_order_acquire); }

// Threads that race to make the mesh keep the first one published.
S3DCollision& S3DScene::ModelItem::GetCollisionMesh() {
  if (S3DCollision* mesh = m_pCollision.load(std::memory_order_acquire)) {
    return *mesh;
  }
  auto* made = new S3DCollision;
  S3DCollision* expected = nullptr;
  // Release publishes the finished mesh to other threads, and acquire lets them see its contents.
  // Exactly one thread swaps the null out.
  if (m_pCollision.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *made;
  }
  // The exchange failed, so expected now holds the mesh another thread published; the local one
  // was not shared and can go.
  delete made;
  return *expected;
}

void S3DScene::ModelItem::ClearCollisionMesh() {
  // Loads the pointer directly instead of calling GetCollisionMesh, which would allocate a mesh
  // just to empty it.
  if (S3DCollision* mesh = m_pCollision.load(std::memory_order_acquire)) {
    mesh->ClearBuffer();
  }
}

uint64_t S3DScene::ModelItem::GetCollisionMask() const {
  const uint32_t classes = m_maskExtraClass | zglSceneClassBit(m_nRenderClass);
  // Class bits at or above the shift are cut off, as they would otherwise be read as category
  // bits.
  return (classes & kClassBits) | CategoryBits(m_nCollisionCategory);
}

void S3DScene::ModelItem::SetModel(S3DVertexBufferInterface* model) {
  m_pModel = model;
  m_flags = model != nullptr ? (m_flags | flagDraw) : (m_flags & ~flagDraw);
}

void S3DScene::ModelItem::SetCollisionModel(S3DVertexBufferInterface* model, bool build) {
  m_pCollisionModel = model;
  m_flags = model != nullptr ? (m_flags | flagCollide) : (m_flags & ~flagCollide);
  if (build && model != nullptr) {
    BuildCollisionModel();
  }
}

void S3DScene::ModelItem::BuildCollisionModel() {
  // Emptied first, so building again replaces the old geometry instead of adding to it.
  ClearCollisionMesh();
  if (m_pCollisionModel == nullptr) {
    m_bCollisionBuilt = false;
    return;
  }
  S3DCollision& mesh = GetCollisionMesh();
  // The tag is the address of the physics object base, which can differ from the item's address
  // under multiple inheritance; code that reads it back must cast from that base.
  mesh.m_pOwnerTag = static_cast<S3DPhysicsScene::Object*>(this);
  mesh.m_nMask = GetCollisionMask();
  m_pCollisionModel->RenderBufferTo(&mesh, 0, 0, 0, -1, 0, nullptr, nullptr);
  m_bCollisionBuilt = true;
}

void S3DScene::ModelItem::AddCollisionGeometry(S3DScene*, S3DRenderBufferInterface* collision) {
  if (collision == nullptr) {
    return;
  }
  if (m_bCollisionBuilt) {
    // A built item adds nothing to a buffer that is not a collision mesh; it does not fall back to
    // rendering the collision model.
    if (auto* mesh = vkl_cast<S3DCollision>(collision)) {
      PutCategory(mesh, m_nCollisionCategory);
      // Passes the address of the item's own mesh.
      mesh->AddCollider(&GetCollisionMesh(), nullptr, 0);
    }
    return;
  }
  if (m_pCollisionModel != nullptr) {
    PutCategory(collision, m_nCollisionCategory);
    m_pCollisionModel->RenderBufferTo(collision, 0, 0, 0, -1, 0, nullptr, nullptr);
  }
}

int S3DScene::ModelItem::PrepareResources(ResourceTarget* target, int param) {
  if (target != nullptr && m_pModel != nullptr) {
    if (auto* buffer = vkl_cast<S3DModelBuffer>(m_pModel)) {
      S3DTextureLibrary& textures = buffer->m_libTexture;
      const int count = textures.GetTextureCount();
      for (int i = 0; i < count; ++i) {
        if (ZGLImageObject* image = textures.GetTextureAt(i)) {
          target->PrepareImage(image, ResourceTarget::kindModel, 0);
        }
      }
      if (S3DVertexBufferInterface* inner = buffer->GetInnerBuffer()) {
        target->PrepareBuffer(inner, ResourceTarget::kindModel, 0);
      }
    } else {
      target->PrepareBuffer(m_pModel, ResourceTarget::kindPlain, 0);
    }
  }
  // Runs with or without a target or model, so the base class still does its part.
  return Item::PrepareResources(target, param);
}

bool S3DScene::ModelItem::DrawsClass(S3DScene* scene) const {
  // Without a scene there is no current class to compare with, so the item is drawn.
  if (scene == nullptr) {
    return true;
  }
  const int32_t current = scene->GetCurrentRenderClass();
  // An item can be drawn in several class passes: its own class and each one whose bit is in
  // m_maskExtraClass.
  return current == m_nRenderClass || (m_maskExtraClass & zglSceneClassBit(current)) != 0;
}

int S3DScene::ModelItem::Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  // The view test comes before SetRenderState, so an item out of view costs no state changes.
  if (m_pModel != nullptr && context != nullptr && DrawsClass(scene) && m_pModel->IsIntoView(context, 0.5, 1.0)) {
    SetRenderState(scene, context);
    RenderModel(context, static_cast<uint32_t>(a) | m_flagsExtraRender[0],
                static_cast<uint32_t>(b) | m_flagsExtraRender[1]);
    // Undoes the push made in SetRenderState. An override of that method must also push exactly
    // once, or the transformation stack gets out of balance.
    context->PopTransformation();
  }
  return Item::Render(scene, context, a, b);
}

void S3DScene::ModelItem::SetRenderState(S3DScene*, S3DRenderContextInterface* context) {
  context->PushTransformation();
  const uint64_t old = context->GetShadingFlag();
  const uint64_t flags = m_transform.MakeShadingFlags(old, 0);
  if (m_pCustomShader != nullptr) {
    context->AttachCustomShader(m_pCustomShader);
  }
  // The shading flag is set only when the item's transform settings change it.
  if (flags != old) {
    context->SetShadingFlag(flags);
  }
  SetShaderParametersOn(context);
  if (m_bOutline) {
    context->SetOffsetBorderColor(m_rgbOutline);
    context->SetOffsetBorderCoefficient(m_fpOutline[0], m_fpOutline[1]);
  }
}

bool S3DScene::ModelItem::IsMeshAccepted(unsigned mesh) {
  S3DVertexBufferInterface::MeshInfo info{};
  // A mesh whose info can't be read, or that has no material, has no surface flags to match and is
  // left out. m_pModel must be set here, which Render checks.
  if (m_pModel->GetMeshInfoAt(info, mesh, 0, 0, 0) != 0 || info.pMaterial == nullptr) {
    return false;
  }
  const uint64_t surface = info.pMaterial->Surface(false).flagsShading;
  // Mask word 0 is matched with the low 32 flag bits and word 1 with the high 32; one shared bit
  // is enough. Flags 0x100000010 pass with masks {0x10, 0} and also with {0, 0x1}.
  return ((static_cast<uint32_t>(surface) & m_maskMaterial[0]) |
          (static_cast<uint32_t>(surface >> 32) & m_maskMaterial[1])) != 0;
}

void S3DScene::ModelItem::RenderModel(S3DRenderContextInterface* context, uint32_t flagsLow, uint32_t flagsHigh) {
  // Both masks zero means no filter, so the range goes to the buffer in one call.
  if ((m_maskMaterial[0] | m_maskMaterial[1]) == 0) {
    m_pModel->RenderBufferTo(context, flagsLow, flagsHigh, m_nFirstMesh, m_nEndMesh, 0, nullptr, nullptr);
    return;
  }
  const int64_t count = m_pModel->GetMeshCount();
  const int64_t first = m_nFirstMesh < 0 ? 0 : m_nFirstMesh;
  // The end is exclusive. A value of -1, one before first, or one past the last mesh means all
  // meshes up to count.
  const int64_t end = m_nEndMesh >= first && m_nEndMesh < count ? m_nEndMesh : count;
  int64_t run = -1;
  // Goes one step past the last mesh, where accepted is false, so that a run reaching the end is
  // drawn too. With meshes 0, 1 and 3 of 4 accepted, the calls draw 0 to 2 and 3 to 4, ends
  // exclusive.
  for (int64_t mesh = first; mesh <= end; ++mesh) {
    const bool accepted = mesh < end && IsMeshAccepted(static_cast<unsigned>(mesh));
    if (accepted && run < 0) {
      run = mesh;
    } else if (!accepted && run >= 0) {
      m_pModel->RenderBufferTo(context, flagsLow, flagsHigh, static_cast<int>(run), static_cast<int>(mesh), 0,
                               nullptr, nullptr);
      run = -1;
    }
  }
}

int S3DScene::ModelItem::WriteObject(SSystem::SFileInterface* file) {
  ZGLObjectSavingMapper* mapper = WriteItemPartForReferences(file);
  if (mapper == nullptr) {
    return 1;
  }
  ZGLRecordWriter writer;
  bool named = zglWriteSceneReference(writer, mapper, AsObject(m_pModel));
  // The call stands before "&& named" so that the second reference is handled even when the first
  // one failed.
  named = zglWriteSceneReference(writer, mapper, AsObject(m_pCollisionModel)) && named;
  // The record is written even when a reference had no identifier; the result then still reports
  // 1.
  return writer.WriteTo(file) && named ? 0 : 1;
}

int S3DScene::ModelItem::ReadObject(SSystem::SFileInterface* file) {
  // The base read overwrites the item part, so it is saved first and put back if any later step
  // fails.
  const RecordPart saved = SaveRecordPart();
  ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
  SSystem::SObject* model = nullptr;
  SSystem::SObject* collision = nullptr;
  // The references are read in the order WriteObject stores them, into locals, so the members stay
  // untouched until the whole record is known to be good.
  if (Item::ReadObject(file) != 0 || mapper == nullptr || !zglReadSceneReference(file, mapper, model) ||
      !zglReadSceneReference(file, mapper, collision)) {
    RestoreRecordPart(saved);
    return 1;
  }
  m_pModel = AsVertexBuffer(model);
  m_pCollisionModel = AsVertexBuffer(collision);
  // The own mesh belongs to the previous collision model, so it is emptied and
  // AddCollisionGeometry renders the new buffer directly until the next build.
  ClearCollisionMesh();
  m_bCollisionBuilt = false;
  return 0;
}

}  // namespace ZorvikGL
