// ZorvikGL::S3DSceneComposer::ColliderController: marker colliders of the
// item's model in the collision pass.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_collider_controller.h"

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_collision_query.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"

namespace ZorvikGL {

// Adds a model's markers to the collision buffer as colliders of a chosen category. Three
// parameter rows fill the marker kind, the lead id and the category flags, and OnBuildCollision
// reads them when the collision pass runs. The category travels through the buffer's mask word: it
// is put in before the markers are added and the earlier category is written back afterwards, so
// colliders added later do not inherit it. Without a model or a collision buffer the pass leaves
// everything untouched.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSceneComposer::ColliderController, "ZorvikGL::S3DSceneComposer::ColliderController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DSceneComposer::ColliderController::CreateObject)

namespace {

constexpr const char16_t* kEveryMarker = u"every_marker";
// The collision category: bits 22 to 53 of a collision mask word.
constexpr uint64_t kCategoryBits = uint64_t{0xFFFFFFFF} << collisionClassShift;
// The bits below the category field, which the collision pass carries through its change of
// category.
constexpr uint64_t kClassBits = (uint64_t{1} << collisionClassShift) - 1;

}  // namespace

// A name's position is the kind number handed to AddMarkerColliders, so the order matters as much
// as the spelling.
const char16_t* const S3DSceneComposer::ColliderController::kMarkerKindNames[kMarkerKindCount] = {
    u"position", u"bone_collider", u"collision", u"collider", u"effector"};

// The descriptors are added in the order of rowMarkerType, rowMarkerLeadID and rowColliderFlags;
// the accessors compare against those numbers, so a new row belongs at the end.
S3DSceneComposer::ColliderController::ColliderController() : Controller(u"collider_controller") {
  SetFlags(flagBuildCollision);
  AddParameterDescriptor(u"marker_type", typeSelector, 0x5, u"対象マーカー",
                         u"コリジョン処理に追加するマーカーの種別を指定します");
  AddParameterDescriptor(u"marker_lead_id", typeSelector, 0x1, u"対象マーカー・リードID",
                         u"コリジョン処理に追加するマーカーの先頭IDを指定します。\n"
                         u"空文字列は全マーカーが対象になります。");
  AddParameterDescriptor(u"collider_flags", typeInteger, 0x21, u"衝突フラグ",
                         u"当たり判定の対象を判別するためのビット集合を指定する。\n"
                         u"（※マーカーにコライダ指標が定義されている場合にはそちらを優先）\n"
                         u"システム既定値として 0x01 が形状、0x02 が移動障壁として定義済み。\n"
                         u"0x04 は当たり判定（敵）、0x08 は（敵）攻撃当たり判定、0x10 はイベント発生判定として推奨。\n"
                         u"0x10～0x80 は未定義の予約領域で、0x0100 以上がユーザー領域である。");
}

S3DSceneComposer::ColliderController::~ColliderController() = default;

VKLObject* S3DSceneComposer::ColliderController::CreateObject() { return new ColliderController; }

int32_t S3DSceneComposer::ColliderController::GetIntegerParameter(uint32_t index) {
  return index == rowColliderFlags ? static_cast<int32_t>(m_nColliderFlags) : 0;
}

const char16_t* S3DSceneComposer::ColliderController::GetCommandParameter(uint32_t index) {
  if (index == rowMarkerType) {
    // A kind outside the table, -1 included, reads back as "every_marker", so the text can be
    // given to the setter again and yields -1.
    return m_nMarkerKind >= 0 && m_nMarkerKind < kMarkerKindCount ? kMarkerKindNames[m_nMarkerKind] : kEveryMarker;
  }
  return index == rowMarkerLeadID ? m_strLeadID.GetString() : nullptr;
}

void S3DSceneComposer::ColliderController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowColliderFlags) {
    // The cast keeps all 32 bits, so flags with the top bit set survive being passed as a negative
    // integer.
    m_nColliderFlags = static_cast<uint32_t>(value);
  }
}

void S3DSceneComposer::ColliderController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowMarkerLeadID) {
    // Null becomes the empty lead id, which does not narrow the markers.
    m_strLeadID = text != nullptr ? text : u"";
    return;
  }
  if (index != rowMarkerType) {
    return;
  }
  // Reset first, so that a null text or a name not in the table ends as -1 rather than keeping the
  // previous kind.
  m_nMarkerKind = -1;
  for (int32_t kind = 0; text != nullptr && kind < kMarkerKindCount; ++kind) {
    if (SSystem::SString::Compare(kMarkerKindNames[kind], text) == 0) {
      m_nMarkerKind = kind;
      return;
    }
  }
}

bool S3DSceneComposer::ColliderController::GetParameterEnumeration(uint32_t index,
                                                                   SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowMarkerType) {
    return false;
  }
  for (const char16_t* name : kMarkerKindNames) {
    names.Add(new SSystem::SString(name));
  }
  // Listed last and apart from the table, because its kind is -1 and not a table position.
  names.Add(new SSystem::SString(kEveryMarker));
  return true;
}

void S3DSceneComposer::ColliderController::OnBuildCollision(S3DScene*, ItemSerializer* item,
                                                            S3DRenderBufferInterface* collision) {
  // The cast and the null test below also cover an item whose model is of another type.
  auto* model = item != nullptr ? vkl_cast<S3DModelBuffer>(item->GetModel()) : nullptr;
  auto* buffer = vkl_cast<S3DCollision>(collision);
  if (model == nullptr || buffer == nullptr) {
    return;
  }
  const uint64_t saved = buffer->m_nMask;
  // Replaces the category and keeps the low bits. With the default flags 0x10, bit 4 moves up by
  // 22 and sets bit 26 of the mask.
  buffer->m_nMask = (saved & kClassBits) | (uint64_t{m_nColliderFlags} << collisionClassShift);
  model->AddMarkerColliders(buffer, m_nMarkerKind, m_strLeadID.GetString(), 0, nullptr);
  // Low bits are taken from the mask as it stands now, not from the saved word, so a change made
  // to them while the markers were added is kept; the category comes from the saved word.
  buffer->m_nMask = (buffer->m_nMask & kClassBits) | (saved & kCategoryBits);
}

}  // namespace ZorvikGL
