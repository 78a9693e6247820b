// ZorvikGL::S3DMarkerItemSerializer: the marker's rows and the shape it
// registers.
#include "common/zorvikgl/scene/s3d_marker_item_serializer.h"

#include <cmath>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DMarkerItemSerializer, "ZorvikGL::S3DMarkerItemSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DMarkerItemSerializer::CreateObject)

namespace {

using C = S3DSceneComposer;
using Marker = S3DMarkerItemSerializer;

// Both selector rows share these attributes. GetParameterEnumeration supplies their names, and
// IsParameterValidation decides from the current marker type whether the shape row applies.
constexpr uint32_t kMarkerSelector = C::attrCategory1 | C::attrConstant | C::attrStringEnumeration |
                                     C::attrUIOnlyEnumeration | C::attrDynamicValidation;

// The rows stand in the order of the header's row enum: marker_type is row 19 and marker_length is
// row 24. A row inserted or moved here shifts what each index in the getters and setters means, so
// the enum has to change with it.
const C::PARAMETER_DESCRIPTOR kMarkerRows[] = {
    {u"marker_type", C::typeSelector, kMarkerSelector, u"マーカータイプ", nullptr, 0.0, 1.0},
    {u"shape_type", C::typeSelector, kMarkerSelector, u"形状タイプ", nullptr, 0.0, 1.0},
    {u"collider_class", C::typeInteger, C::attrConstant1, u"当たり判定クラス",
     u"-1,0～15\n-1:無指定\n0～15:ボーン当たり判定対象番号（ボーン側がビットマスクで対象集合を指定）\n"
     u"ボーン以外の場合；\n"
     u"0:形状・移動障壁, 1:移動障壁, 2:敵当たり判定領域, 3:敵の攻撃当たり判定, 4:イベント発生, 5～7:予約領域, "
     u"8～:ユーザー定義",
     0.0, 1.0},
    {u"direction", C::typeDirection, C::attrCategory1 | C::attrNoLocalTransform, u"方向ベクトル", nullptr, 0.0, 1.0},
    {u"marker_radius", C::typeScalar, C::attrCategory1, u"マーカー半径", nullptr, 0.0, 1.0},
    {u"marker_length", C::typeScalar, C::attrCategory1, u"マーカー長", nullptr, 0.0, 1.0},
};
// Six rows stand above and kMarkerRowCount is 25, so this holds only while kItemRowCount is 19,
// the value of rowMarkerType. It checks the count alone; a swapped order would still compile.
static_assert(sizeof(kMarkerRows) / sizeof(kMarkerRows[0]) ==
              Marker::kMarkerRowCount - C::ItemCommonSerializer::kItemRowCount);

// Indexed by MarkerType, so the order must follow that enum. The same strings are read back by
// GetCommandParameter and matched by SetCommandParameter.
const char16_t* const kMarkerTypeNames[Marker::kMarkerTypeCount] = {u"position", u"bone_collider", u"collision",
                                                                     u"collider", u"effector"};
const char16_t* const kMarkerShapeNames[Marker::kShapeTypeCount] = {u"sphere", u"cube", u"tube"};

// The index of the name equal to text, or count.
uint32_t MarkerNameIndex(const char16_t* const* names, uint32_t count, const char16_t* text) {
  // A null text counts as a name that matches nothing. The callers compare the result with count
  // before they store it.
  if (text == nullptr) {
    return count;
  }
  uint32_t i = 0;
  while (i < count && SSystem::SString::Compare(names[i], text) != 0) {
    ++i;
  }
  return i;
}

// The first bit of the collision classes in a collision's class word.
constexpr int kMarkerClassShift = 22;
// Bits 0 to 21 (0x3FFFFF), the part of the class word that stays as it was when a marker stamps
// its class above it.
constexpr uint64_t kMarkerOwnerBits = (uint64_t{1} << kMarkerClassShift) - 1;

}  // namespace

const C::PARAMETER_DESCRIPTOR_TABLE Marker::kMarkerTable = {&ItemCommonSerializer::kItemTable,
                                                            kMarkerRowCount - kItemRowCount, kMarkerRows};

// The collide flag is set here because the default type is a bone collider. Afterwards only a
// change of the marker type touches the flag, so a new default type has to be matched here.
S3DMarkerItemSerializer::S3DMarkerItemSerializer() : ItemBasicSerializer(u"marker", &kMarkerTable) {
  m_flags |= flagCollide;
  m_nRenderClass = S3DScene::classStaticItem1;
}

S3DMarkerItemSerializer::~S3DMarkerItemSerializer() = default;

VKLObject* S3DMarkerItemSerializer::CreateObject() {
  // The pointer becomes a VKLObject by way of S3DScene::Item, so the result is that base's
  // VKLObject.
  return static_cast<S3DScene::Item*>(new S3DMarkerItemSerializer);
}

// The base class runs first, whatever buffer came in. The marker's own shape is added only when
// the buffer is an S3DCollision; for null or another kind of buffer nothing more happens.
void S3DMarkerItemSerializer::OnBuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) {
  ItemBasicSerializer::OnBuildCollision(scene, collision);
  S3DCollision* mesh = collision != nullptr ? vkl_cast<S3DCollision>(collision) : nullptr;
  if (mesh == nullptr) {
    return;
  }
  if (m_nColliderClass >= 0) {
    // One bit from 22 upwards replaces all class bits that were there: class 3 sets bit 25. The
    // remainder by 32 keeps the shift at 53 or less, inside the 64-bit word, so class 35 lands on
    // the same bit as class 3.
    mesh->m_nMask = (mesh->m_nMask & kMarkerOwnerBits) | (uint64_t{1} << (kMarkerClassShift + m_nColliderClass % 32));
  }
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  switch (m_nShapeType) {
    case shapeSphere:
      mesh->AddSphere(origin, float(m_fRadius), 0);
      return;
    case shapeCube: {
      // The cube ignores radius and length, which is why IsParameterValidation turns both rows off
      // for it.
      const float size[3] = {1.0f, 1.0f, 1.0f};
      mesh->AddBox(origin, size, 0);
      return;
    }
    case shapeTube: {
      S3DVector end = m_vDirection;
      // A zero direction cannot be normalised, so it stays zero and both ends of the tube fall on
      // the origin. Otherwise only the direction counts, not its size: (0, 0, 2) with length 3
      // ends at (0, 0, 3).
      if (end.Length() > 0.0) {
        end.Normalize();
      }
      const S3DFloatVector points[2] = {
          {0.0f, 0.0f, 0.0f},
          {float(end.x * m_fLength), float(end.y * m_fLength), float(end.z * m_fLength)}};
      mesh->AddPolyline(points, 2, float(m_fRadius));
      return;
    }
    default:
      return;
  }
}

// ---- parameters

S3DVector S3DMarkerItemSerializer::GetVectorParameter(uint32_t index) {
  // The direction comes back exactly as it was set; it is normalised only on a copy while the
  // collision is built.
  return index == rowDirection ? m_vDirection : ItemBasicSerializer::GetVectorParameter(index);
}

double S3DMarkerItemSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowRadius:
      return m_fRadius;
    case rowLength:
      return m_fLength;
    default:
      return ItemBasicSerializer::GetScalarParameter(index);
  }
}

int32_t S3DMarkerItemSerializer::GetIntegerParameter(uint32_t index) {
  return index == rowColliderClass ? m_nColliderClass : ItemBasicSerializer::GetIntegerParameter(index);
}

const char16_t* S3DMarkerItemSerializer::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowMarkerType:
      // No range check is needed for either table, since SetCommandParameter stores an index only
      // when it is below the table's count.
      return kMarkerTypeNames[m_nMarkerType];
    case rowShapeType:
      return kMarkerShapeNames[m_nShapeType];
    default:
      return ItemBasicSerializer::GetCommandParameter(index);
  }
}

void S3DMarkerItemSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowDirection) {
    m_vDirection = value;
    return;
  }
  ItemBasicSerializer::SetVectorParameter(index, value);
}

void S3DMarkerItemSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowRadius:
      m_fRadius = value;
      return;
    case rowLength:
      m_fLength = value;
      return;
    default:
      ItemBasicSerializer::SetScalarParameter(index, value);
  }
}

void S3DMarkerItemSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowColliderClass) {
    // Any value is stored. OnBuildCollision gives it its meaning: a negative class stamps nothing,
    // and a large one is folded by 32.
    m_nColliderClass = value;
    return;
  }
  ItemBasicSerializer::SetIntegerParameter(index, value);
}

void S3DMarkerItemSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowMarkerType) {
    const uint32_t type = MarkerNameIndex(kMarkerTypeNames, kMarkerTypeCount, text);
    if (type < kMarkerTypeCount) {
      // Type and flag change together, after the name is known to be valid, so an unknown name
      // leaves both untouched.
      m_nMarkerType = type;
      m_flags = type == markerPosition ? (m_flags & ~flagCollide) : (m_flags | flagCollide);
    }
    return;
  }
  if (index == rowShapeType) {
    const uint32_t shape = MarkerNameIndex(kMarkerShapeNames, kShapeTypeCount, text);
    if (shape < kShapeTypeCount) {
      m_nShapeType = shape;
    }
    return;
  }
  ItemBasicSerializer::SetCommandParameter(index, text);
}

bool S3DMarkerItemSerializer::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowMarkerType || index == rowShapeType) {
    // The names go out in index order from the tables that the setter searches, so each listed
    // name is accepted when it is set.
    const bool types = index == rowMarkerType;
    const char16_t* const* table = types ? kMarkerTypeNames : kMarkerShapeNames;
    const uint32_t count = types ? kMarkerTypeCount : kShapeTypeCount;
    for (uint32_t i = 0; i < count; ++i) {
      names.Add(new SSystem::SString(table[i]));
    }
    return true;
  }
  return ItemBasicSerializer::GetParameterEnumeration(index, names);
}

// The rows refused outright concern drawing, and a marker draws nothing. The rest depends on type
// and shape, so the answer can change whenever one of these is set.
bool S3DMarkerItemSerializer::IsParameterValidation(uint32_t index) {
  const bool tube = m_nShapeType == shapeTube;
  switch (index) {
    case rowTransparency:
    case rowColorMul:
    case rowColorAdd:
    case rowForceToon:
    case rowForceBorder:
    case rowFreeToon:
    case rowFreeBorder:
    case rowGlobalSpace:
    case rowCameraShift:
    case rowCameraSpace:
    case rowHideNear:
    case rowHideFar:
      return false;
    case rowShapeType:
      return m_nMarkerType != markerPosition;
    case rowDirection:
      // A plain position uses the direction whatever its shape is. Radius and length look at the
      // shape alone, even for a position.
      return m_nMarkerType == markerPosition || tube;
    case rowRadius:
      return m_nShapeType == shapeSphere || tube;
    case rowLength:
      return tube;
    default:
      return true;
  }
}

// Only the two categories have names; any other number gives null and is not passed on to the base
// class.
const char16_t* S3DMarkerItemSerializer::GetCategoryName(uint32_t category) {
  switch (category) {
    case 0:
      return u"基本設定";
    case 1:
      return u"マーカー";
    default:
      return nullptr;
  }
}

}  // namespace ZorvikGL
