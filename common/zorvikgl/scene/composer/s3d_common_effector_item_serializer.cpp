// ZorvikGL::S3DCommonEffectorItemSerializer: placement and order rows and the
// registration of the effector in the frame's lists.
#include "common/zorvikgl/scene/composer/s3d_common_effector_item_serializer.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_real.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DCommonEffectorItemSerializer, "ZorvikGL::S3DCommonEffectorItemSerializer",
                            S3DSceneComposer::ItemBasicSerializer)

namespace {

// These rows follow those of the item table, so their order here must match rowEffectorClass (19)
// and rowEffectorPriority (20).
const S3DSceneComposer::PARAMETER_DESCRIPTOR kEffectorRows[] = {
    {u"effector_class", S3DSceneComposer::typeSelector, 0x101D, u"効果パスクラス", u"効果を実行するパスを指定します",
     0.0, 0.0},
    {u"effector_priority", S3DSceneComposer::typeInteger, 0x1001, u"効果順序",
     u"効果を実行する順序を指定します（数値の小さいものから順に実行）", 0.0, 0.0},
};

}  // namespace

// The order must match placeAbove, placeBelow and placeLocalSpace, because the index found here is
// stored directly as the placement.
const char16_t* const S3DCommonEffectorItemSerializer::kPlacementNames[kPlacementCount] = {u"above", u"below",
                                                                                          u"local_space"};

// The count covers only the rows added here, not those of the parent table. A row added to
// kEffectorRows needs kEffectorRowCount raised with it.
const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DCommonEffectorItemSerializer::kEffectorTable = {
    &S3DSceneComposer::ItemCommonSerializer::kItemTable, kEffectorRowCount - kItemRowCount, kEffectorRows};

S3DCommonEffectorItemSerializer::S3DCommonEffectorItemSerializer(
    const char16_t* tag, const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE* table)
    : ItemBasicSerializer(tag, table) {
  // This is the one class OnPrepareClass acts on; under another class the effector would not be
  // registered.
  m_nRenderClass = S3DScene::classPrerender;
}

S3DCommonEffectorItemSerializer::~S3DCommonEffectorItemSerializer() = default;

// Null text ends the loop before the first comparison and gives −1, as does an empty list.
int32_t S3DCommonEffectorItemSerializer::FindName(const char16_t* const* names, int32_t count, const char16_t* text) {
  for (int32_t i = 0; text != nullptr && i < count; ++i) {
    if (SSystem::SString::Compare(names[i], text) == 0) {
      return i;
    }
  }
  return -1;
}

// Appends a newly allocated string for each name; what out already holds is kept.
void S3DCommonEffectorItemSerializer::ListNames(const char16_t* const* names, int32_t count,
                                                SSystem::SObjectArray<SSystem::SString>& out) {
  for (int32_t i = 0; i < count; ++i) {
    out.Add(new SSystem::SString(names[i]));
  }
}

// A null field means the row is not one of the effector's, and the item answers instead. As
// ScalarField returns null in this class, every scalar row goes to the item until a derived class
// overrides it.
double S3DCommonEffectorItemSerializer::GetScalarParameter(uint32_t index) {
  const float* field = ScalarField(index);
  return field != nullptr ? *field : ItemBasicSerializer::GetScalarParameter(index);
}

// The value is kept as a float, so reading the row back can differ slightly from the double that
// was set: 0.1 comes back as about 0.1000000015.
void S3DCommonEffectorItemSerializer::SetScalarParameter(uint32_t index, double value) {
  if (float* field = ScalarField(index)) {
    *field = S3DComposerReal::ToFloat(value);
  } else {
    ItemBasicSerializer::SetScalarParameter(index, value);
  }
}

int32_t S3DCommonEffectorItemSerializer::GetIntegerParameter(uint32_t index) {
  if (index != rowEffectorPriority) {
    return ItemBasicSerializer::GetIntegerParameter(index);
  }
  // Without an effector the row reads 0, the same as an effector whose order is 0.
  return m_pEffector != nullptr ? m_pEffector->GetLayerOrder() : 0;
}

const char16_t* S3DCommonEffectorItemSerializer::GetCommandParameter(uint32_t index) {
  if (index != rowEffectorClass) {
    return ItemBasicSerializer::GetCommandParameter(index);
  }
  // m_nPlacement is open to derived classes, so it is checked before it indexes the names; a value
  // out of range reads as null.
  return m_nPlacement >= 0 && m_nPlacement < kPlacementCount ? kPlacementNames[m_nPlacement] : nullptr;
}

void S3DCommonEffectorItemSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index != rowEffectorPriority) {
    ItemBasicSerializer::SetIntegerParameter(index, value);
  } else if (m_pEffector != nullptr) {
    // Only the number changes here. The effector takes its position in a list when OnPrepareClass
    // inserts it, so a new order counts from the next insertion.
    m_pEffector->m_nLayerOrder = value;
  }
}

void S3DCommonEffectorItemSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowEffectorClass) {
    ItemBasicSerializer::SetCommandParameter(index, text);
    return;
  }
  const int32_t placement = FindName(kPlacementNames, kPlacementCount, text);
  if (placement >= 0) {
    m_nPlacement = placement;
  }
}

bool S3DCommonEffectorItemSerializer::GetParameterEnumeration(uint32_t index,
                                                              SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowEffectorClass) {
    return ItemBasicSerializer::GetParameterEnumeration(index, names);
  }
  ListNames(kPlacementNames, kPlacementCount, names);
  return true;
}

bool S3DCommonEffectorItemSerializer::IsParameterValidation(uint32_t index) {
  return index == rowVisible || index == rowCameraSpace || index >= rowRenderPriority;
}

// Categories from 2 on give null, so a derived item with more of them has to name them itself.
const char16_t* S3DCommonEffectorItemSerializer::GetCategoryName(uint32_t category) {
  static const char16_t* const kNames[2] = {u"基本設定", u"効果設定"};
  return category < 2 ? kNames[category] : nullptr;
}

// Registration is repeated for each frame, since the scene empties its lists. An item that is
// hidden, has no effector or is asked for another class simply adds nothing, and no removal is
// needed.
void S3DCommonEffectorItemSerializer::OnPrepareClass(S3DScene* scene, int renderClass) {
  if (renderClass != S3DScene::classPrerender || m_pEffector == nullptr || scene == nullptr || !IsVisible()) {
    return;
  }
  S3DScene::DrawLayerEffector* effector = m_pEffector;
  switch (m_nPlacement) {
    case placeAbove:
      scene->InsertFrameEffectorA(effector);
      return;
    case placeBelow:
      scene->InsertFrameEffectorB(effector);
      return;
    case placeLocalSpace:
      // An item without a parent space registers nowhere; the effect does not fall back to the
      // whole frame.
      if (S3DScene::Space* parent = GetParentSpace()) {
        parent->InsertEffector(effector);
      }
      return;
    default:
      return;
  }
}

}  // namespace ZorvikGL
