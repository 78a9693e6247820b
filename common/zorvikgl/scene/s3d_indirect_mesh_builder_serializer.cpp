// ZorvikGL::S3DIndirectMeshBuilderSerializer: the target and the build into
// its buffers.
#include "common/zorvikgl/scene/s3d_indirect_mesh_builder_serializer.h"

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_path.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

// Runs this item's generator controllers into the vertex buffers of another item, chosen by a
// path. The path is resolved when it changes and again when a reference pass asks for it, and the
// result waits in m_refTarget. In the pre-render class OnPrepareClass starts the build if the draw
// flag is set. The build then holds the target's lock while it pushes this item's placement and
// colour onto each buffer, lets the generators write, and pops them again.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DIndirectMeshBuilderSerializer, "ZorvikGL::S3DIndirectMeshBuilderSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DIndirectMeshBuilderSerializer::CreateObject)

namespace {

using C = S3DSceneComposer;

const C::PARAMETER_DESCRIPTOR kIndirectRows[] = {
    {u"mesh_target", C::typeSelector, 0x1005, u"メッシュ出力先", nullptr, 0.0, 0.0},
};

constexpr uint32_t kResolveTarget = 0x4;

}  // namespace

// The middle value counts only the rows added to the parent table, so kIndirectRowCount has to
// grow together with kIndirectRows.
const C::PARAMETER_DESCRIPTOR_TABLE S3DIndirectMeshBuilderSerializer::kIndirectTable = {
    &ItemCommonSerializer::kItemTable, kIndirectRowCount - kItemRowCount, kIndirectRows};

S3DIndirectMeshBuilderSerializer::S3DIndirectMeshBuilderSerializer()
    : ItemBasicSerializer(u"mesh_indirect", &kIndirectTable) {
  m_nRenderClass = S3DScene::classPrerender;
}

S3DIndirectMeshBuilderSerializer::~S3DIndirectMeshBuilderSerializer() = default;

VKLObject* S3DIndirectMeshBuilderSerializer::CreateObject() {
  return static_cast<S3DScene::Item*>(new S3DIndirectMeshBuilderSerializer);
}

// The shifted term is 1 from alpha 128 upwards, which lets both ends of the 0 to 256 range be
// reached: 128 gives 127, and 127 gives 129.
unsigned S3DIndirectMeshBuilderSerializer::TransparencyOf(uint32_t multiplier) {
  const unsigned alpha = multiplier >> 24;
  return 256 - alpha - (alpha >> 7);
}

bool S3DIndirectMeshBuilderSerializer::ResolveTarget() {
  return zglResolveItemPath(GetComposition(), m_strTarget, m_refTarget);
}

const char16_t* S3DIndirectMeshBuilderSerializer::GetCommandParameter(uint32_t index) {
  return index == rowMeshTarget ? m_strTarget.GetString() : ItemBasicSerializer::GetCommandParameter(index);
}

void S3DIndirectMeshBuilderSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowMeshTarget) {
    ItemBasicSerializer::SetCommandParameter(index, text);
    return;
  }
  const char16_t* path = text != nullptr ? text : u"";
  // An unchanged path is not looked up again. The outcome is not reported here; a path that names
  // nothing yet gets another try in ResolveReferences.
  if (m_strTarget.Compare(path) != 0) {
    m_strTarget = path;
    ResolveTarget();
  }
}

bool S3DIndirectMeshBuilderSerializer::GetParameterEnumeration(uint32_t index,
                                                               SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowMeshTarget) {
    return ItemBasicSerializer::GetParameterEnumeration(index, names);
  }
  if (Composition* composition = GetComposition()) {
    // Offers just the class BuildIntoTarget can feed, although a path set as text may name an item
    // of another class.
    composition->ListItemPaths(names, &S3DMeshBufferItemSerializer::m_RuntimeClass, nullptr);
  }
  return true;
}

bool S3DIndirectMeshBuilderSerializer::IsParameterValidation(uint32_t index) {
  switch (index) {
    case 0:   // position
    case 1:   // rotation
    case 2:   // zoom
    case 6:   // visible
    case 12:  // global_space
    case 13:  // camera_shift
    case 14:  // camera_space
    case rowRenderPriority:
    case rowMeshTarget: return true;
    default: return false;
  }
}

const char16_t* S3DIndirectMeshBuilderSerializer::GetCategoryName(uint32_t category) {
  switch (category) {
    case 0: return u"基本設定";
    case 1: return u"メッシュ出力";
    default: return nullptr;
  }
}

uint32_t S3DIndirectMeshBuilderSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  uint32_t result = ItemBasicSerializer::ResolveReferences(composition, flags);
  // The lookup runs only when its bit is asked for, and a failure is added to whatever bits the
  // base reported.
  if ((flags & kResolveTarget) != 0 && !ResolveTarget()) {
    result |= kResolveTarget;
  }
  return result;
}

void S3DIndirectMeshBuilderSerializer::OnPrepareClass(S3DScene* scene, int renderClass) {
  if (renderClass == S3DScene::classPrerender && (m_flags & flagDraw) != 0) {
    BuildIntoTarget(scene);
  }
  ItemBasicSerializer::OnPrepareClass(scene, renderClass);
}

void S3DIndirectMeshBuilderSerializer::BuildIntoTarget(S3DScene* scene) {
  auto* target = vkl_cast<S3DMeshBufferItemSerializer>(GetTarget());
  if (target == nullptr) {
    return;
  }
  if (target->GetUpdateMode() != S3DMeshBufferItemSerializer::modeDynamic) {
    // The pointer is kept for comparison and not followed. Since it holds one target, refusing A,
    // then B, then A again traces three times.
    if (m_pRefusedTarget != target) {
      m_pRefusedTarget = target;
      SSystem::Trace("mesh_indirect '%s': target '%s' is not dynamic, nothing built into it",
                     SSystem::SString(GetItemIdentity()).GetMultiByte(), m_strTarget.GetMultiByte());
    }
    return;
  }
  // Taken before the buffers are fetched and held until the last pop, so the buffer list and the
  // pushed transformations belong to one build under the lock.
  SSystem::SCriticalSection::Scope lock(target->GetItemLock());
  uint32_t count = 0;
  S3DVertexBufferInterface* const* buffers = target->GetVertexBuffers(count);
  if (count == 0) {
    return;
  }
  S3DSceneTransform relative = S3DSceneTransform::Identity();
  // Asks for this item's placement in the target's space; the one result serves all buffers.
  target->GetRelativeTransformation(relative.matrix, relative.position, this);
  ZGLColorEffect effect{0xFFFFFF, 0};
  GetColorEffect(&effect);
  const unsigned transparency = TransparencyOf(effect.rgbMul);
  // Each buffer is prepared before the first generator runs, because every generator receives the
  // whole array and may write to any of them.
  for (uint32_t i = 0; i < count; ++i) {
    buffers[i]->PushTransformation();
    buffers[i]->SetMatrixTransformation(relative.matrix, relative.position, &effect, transparency);
  }
  for (uint32_t i = 0; i < GetControllerCount(); ++i) {
    if (auto* generator = S3DMeshBufferItemSerializer::MeshController::EnabledGenerator(GetController(i))) {
      generator->BuildMesh(scene, target, buffers, count);
    }
  }
  // Balances the pushes one for one; otherwise this item's placement and tint would remain on the
  // buffers for whatever is built into them next.
  for (uint32_t i = 0; i < count; ++i) {
    buffers[i]->PopTransformation();
  }
}

}  // namespace ZorvikGL
