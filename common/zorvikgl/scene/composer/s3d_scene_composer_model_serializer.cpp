// ZorvikGL::S3DSceneComposer::ModelSerializer: model ids, loading through
// the document and pose look-ups in the model's library.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_model_serializer.h"

#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_xml.h"

namespace ZorvikGL {

// Ties two id strings to the model and collision buffers of a scene item. Setting a different id
// stores it and loads at once, while ResolveReferences loads both again from the stored ids, which
// covers ids set before a document could be reached. Both loads go through ResolveAsset, which
// separates an empty id from a document that is not available. Pose queries try the loaded model's
// library and then fall back to the common item code, as do parameter rows not handled here.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSceneComposer::ModelSerializer, "ZorvikGL::S3DSceneComposer::ModelSerializer",
                               &S3DScene::ModelItem::m_RuntimeClass, &S3DSceneComposer::ModelSerializer::CreateObject)

namespace {

// Rows are found by position after the common item rows, so their order must match rowModel,
// rowColliderModel and rowColliderFlag.
const S3DSceneComposer::PARAMETER_DESCRIPTOR kModelRows[] = {
    {u"model", S3DSceneComposer::typeSelector, 0x4, u"モデル", nullptr, 0.0, 0.0},
    {u"collider_model", S3DSceneComposer::typeSelector, 0x4, u"コリジョン", nullptr, 0.0, 0.0},
    {u"collider_flag", S3DSceneComposer::typeInteger, 0x21, u"衝突フラグ",
     u"当たり判定の対象を判別するためのビット集合を指定する。\n"
     u"システム既定値として 0x01 が形状、0x02 が移動障壁として定義済み。\n"
     u"0x04 は攻撃当たり判定として、0x08 はイベント発生判定として推奨。\n"
     u"0x10～0x80 は未定義の予約領域で、0x0100 以上がユーザー領域である。",
     0.0, 0.0},
};

}  // namespace

// The middle value is the number of own rows: the total of 22 less those of the common table. A
// new row needs kModelRowCount raised along with the array.
const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DSceneComposer::ModelSerializer::kModelTable = {
    &ItemCommonSerializer::kItemTable, kModelRowCount - kItemRowCount, kModelRows};

S3DSceneComposer::ModelSerializer::ModelSerializer() : ModelSerializer(u"model", &kModelTable) {}

S3DSceneComposer::ModelSerializer::ModelSerializer(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table)
    : S3DSceneComposerItemJoin(tag, table) {}

S3DSceneComposer::ModelSerializer::~ModelSerializer() = default;

VKLObject* S3DSceneComposer::ModelSerializer::CreateObject() {
  // The class joins two bases, so the cast through S3DScene::Item fixes which of them the returned
  // pointer refers to.
  return static_cast<S3DScene::Item*>(new ModelSerializer);
}

int32_t S3DSceneComposer::ModelSerializer::GetIntegerParameter(uint32_t index) {
  if (index == rowColliderFlag) {
    // The flag word is a bit set, and the casts here and in the setter keep its pattern:
    // 0x80000000 reads as -2147483648 and is stored back as the same bit.
    return static_cast<int32_t>(m_nCollisionCategory);
  }
  return ItemCommonSerializer::GetIntegerParameter(index);
}

const char16_t* S3DSceneComposer::ModelSerializer::GetCommandParameter(uint32_t index) {
  if (index == rowModel) {
    return m_strModel.GetString();
  }
  if (index == rowColliderModel) {
    return m_strColliderModel.GetString();
  }
  return ItemCommonSerializer::GetCommandParameter(index);
}

void S3DSceneComposer::ModelSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowColliderFlag) {
    m_nCollisionCategory = static_cast<uint32_t>(value);
    return;
  }
  ItemCommonSerializer::SetIntegerParameter(index, value);
}

void S3DSceneComposer::ModelSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  // Null counts as an empty id for the two model rows; other rows pass the original pointer on, so
  // the base still sees the null.
  const char16_t* id = text != nullptr ? text : u"";
  if (index == rowModel) {
    if (m_strModel.Compare(id) != 0) {
      // The id is stored first because LoadModel reads it from the member. It stays stored even if
      // no document is there yet, for ResolveReferences to pick up.
      S3DComposerXML::AssignItemText(m_strModel, id);
      LoadModel();
    }
  } else if (index == rowColliderModel) {
    if (m_strColliderModel.Compare(id) != 0) {
      S3DComposerXML::AssignItemText(m_strColliderModel, id);
      LoadCollisionModel();
    }
  } else {
    ItemCommonSerializer::SetCommandParameter(index, text);
  }
}

bool S3DSceneComposer::ModelSerializer::GetParameterEnumeration(uint32_t index,
                                                                SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowModel && index != rowColliderModel) {
    return ItemCommonSerializer::GetParameterEnumeration(index, names);
  }
  if (S3DSceneComposer* document = GetComposer()) {
    document->ListAssetIds(names, &S3DModelBuffer::m_RuntimeClass);
  }
  // True says that the row has an enumeration, even when no document was there to add names to it.
  return true;
}

bool S3DSceneComposer::ModelSerializer::IsParameterValidation(uint32_t index) {
  // Answers for the whole table without asking the base: every row except these two counts as
  // valid.
  return index != rowFreeToon && index != rowFreeBorder;
}

// Three outcomes: an empty id gives true with a null document, and the caller clears its model; an
// id with a document gives true, and the caller looks it up; an id without a document gives false,
// and the caller keeps the model it has.
bool S3DSceneComposer::ModelSerializer::ResolveAsset(const SSystem::SString& id, S3DSceneComposer*& document) {
  document = nullptr;
  if (id.IsEmpty()) {
    return true;
  }
  document = GetComposer();
  return document != nullptr;
}

void S3DSceneComposer::ModelSerializer::LoadModel() {
  S3DSceneComposer* document = nullptr;
  if (ResolveAsset(m_strModel, document)) {
    SetModel(document != nullptr ? document->GetAssetModel(m_strModel.GetString()) : nullptr);
  }
}

void S3DSceneComposer::ModelSerializer::LoadCollisionModel() {
  S3DSceneComposer* document = nullptr;
  if (ResolveAsset(m_strColliderModel, document)) {
    // The collision mesh is requested here, but SetCollisionModel builds it only for a non-null
    // model.
    SetCollisionModel(document != nullptr ? document->GetAssetModel(m_strColliderModel.GetString()) : nullptr, true);
  }
}

uint32_t S3DSceneComposer::ModelSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  // Both ids are looked up again even if unchanged, since the document's assets may have changed
  // behind them.
  if ((flags & 1) != 0) {
    LoadModel();
    LoadCollisionModel();
  }
  return ItemCommonSerializer::ResolveReferences(composition, flags);
}

void S3DSceneComposer::ModelSerializer::SetModel(S3DVertexBufferInterface* model) { m_pModel = model; }

void S3DSceneComposer::ModelSerializer::SetCollisionModel(S3DVertexBufferInterface* model, bool build) {
  // Stored before the build, which takes no argument and so depends on the item's own state.
  m_pCollisionModel = model;
  if (build && model != nullptr) {
    BuildCollisionModel();
  }
}

S3DVertexBufferInterface* S3DSceneComposer::ModelSerializer::GetModel() { return m_pModel; }

S3DCollider* S3DSceneComposer::ModelSerializer::GetCollider() { return m_bCollisionBuilt ? &GetCollisionMesh() : nullptr; }

S3DModelPoseLibrary* S3DSceneComposer::ModelSerializer::GetPoseLibrary() {
  if (auto* buffer = vkl_cast<S3DModelBuffer>(m_pModel)) {
    // The result points into the root model, so it should be fetched again after the model changes
    // rather than kept.
    return &buffer->GetRootModel()->m_libPose;
  }
  return ItemCommonSerializer::GetPoseLibrary();
}

uint32_t S3DSceneComposer::ModelSerializer::FindPose(const char16_t* name) {
  if (auto* buffer = vkl_cast<S3DModelBuffer>(m_pModel)) {
    if (S3DModelPose* pose = buffer->GetRootModel()->m_libPose.FindPose(name, false)) {
      // The handle stands for the pose object itself, not its name or position; GetPoseName turns
      // it back with PoseOf.
      return POSE_PARAMETER::HandleOf(pose);
    }
  }
  return ItemCommonSerializer::FindPose(name);
}

bool S3DSceneComposer::ModelSerializer::GetPoseName(SSystem::SString& out, uint32_t pose) {
  auto* buffer = vkl_cast<S3DModelBuffer>(m_pModel);
  // Handle 0 means no pose and is never converted to a pointer.
  const S3DModelPose* target = pose != 0 ? POSE_PARAMETER::PoseOf(pose) : nullptr;
  if (buffer != nullptr && target != nullptr) {
    // The pose is searched for by identity in this model's library; one that belongs elsewhere is
    // not found and goes on to the base look-up.
    if (const char16_t* name = buffer->GetRootModel()->m_libPose.FindPoseId(target, false)) {
      out = name;
      return true;
    }
  }
  return ItemCommonSerializer::GetPoseName(out, pose);
}

}  // namespace ZorvikGL
