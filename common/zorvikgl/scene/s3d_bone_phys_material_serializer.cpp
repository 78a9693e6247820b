// ZorvikGL::S3DBonePhysMaterialSerializer: the shared physics record, the
// rows and presets that bone spaces use too.
#include "common/zorvikgl/scene/s3d_bone_phys_material_serializer.h"

namespace ZorvikGL {

// Keeps one physics record behind numbered parameter rows and serves as the lookup for presets and
// record fields. The getters and setters take the physics rows themselves, reaching the reals
// through PhysScalar and the mask through the exclusion word helpers, and pass other rows to the
// base class. The row table, the field table and the row numbers must keep the same order, since a
// field is found only by its distance from rowPhysFirst.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DBonePhysMaterialSerializer, "ZorvikGL::S3DBonePhysMaterialSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DBonePhysMaterialSerializer::CreateObject)

namespace {

using C = S3DSceneComposer;
using BonePhysMaterial = S3DBonePhysMaterialSerializer;

constexpr std::array<C::PARAMETER_DESCRIPTOR, BonePhysMaterial::kPhysRowCount> kBonePhysMaterialRows =
    BonePhysMaterial::PhysRows(C::attrCategory1, u"当たり判定から除外するクラスのビットマスク\n０の時には全てに当たり判定有効");
// The material has 19 + 11 = 30 rows, so this holds only while the inherited table has 19. Were
// that table to grow, the physics rows would no longer start at rowPhysFirst.
static_assert(BonePhysMaterial::kMaterialRowCount - C::ItemCommonSerializer::kItemRowCount == BonePhysMaterial::kPhysRowCount);

// Sets the six values in which the presets differ; the other fields keep the record's defaults.
constexpr S3DBonePhysicsParameter BonePhysPreset(double attenuation, double shrinkable, double elasticity,
                                                 double minStretch, double maxStretch, double hardness) {
  S3DBonePhysicsParameter p;
  p.attenuation = attenuation;
  p.shrinkable = shrinkable;
  p.elasticity = elasticity;
  p.min_stretch = minStretch;
  p.max_stretch = maxStretch;
  p.hardness = hardness;
  return p;  // effect 0.5, limited angle 120, radius 0, friction 0.001, words 0
}

// Row 24, for example, is 24 − 19 = 5 and selects hardness. Exchanging two entries would make
// their rows read and write each other's values.
double S3DBonePhysicsParameter::*const kBonePhysScalarFields[BonePhysMaterial::kPhysScalarCount] = {
    &S3DBonePhysicsParameter::attenuation,     &S3DBonePhysicsParameter::shrinkable,
    &S3DBonePhysicsParameter::elasticity,      &S3DBonePhysicsParameter::min_stretch,
    &S3DBonePhysicsParameter::max_stretch,     &S3DBonePhysicsParameter::hardness,
    &S3DBonePhysicsParameter::effect,          &S3DBonePhysicsParameter::limited_angle,
    &S3DBonePhysicsParameter::collision_radius, &S3DBonePhysicsParameter::frictional_resistance,
};

}  // namespace

const BonePhysMaterial::Preset BonePhysMaterial::kPresets[kPresetCount] = {
    {u"[@preset:板金]", BonePhysPreset(0.9999, 0.9, 0.9, 0.99, 1.01, 0.9)},
    {u"[@preset:プラスチック板]", BonePhysPreset(0.99, 0.9, 0.9, 0.9, 1.1, 0.7)},
    {u"[@preset:ゴム膜（硬質）]", BonePhysPreset(0.99, 0.9, 0.9, 0.9, 1.1, 0.5)},
    {u"[@preset:ゴム膜（軟質）]", BonePhysPreset(0.99, 0.9, 0.9, 0.7, 1.5, 0.3)},
    {u"[@preset:布（厚手）]", BonePhysPreset(0.997, 0.7, 0.7, 0.95, 1.05, 0.13)},
    {u"[@preset:布（薄手）]", BonePhysPreset(0.999, 0.7, 0.7, 0.95, 1.05, 0.1)},
    {u"[@preset:フィルム]", BonePhysPreset(0.9999, 0.8, 0.8, 0.99, 1.01, 0.03)},
};

const C::PARAMETER_DESCRIPTOR_TABLE BonePhysMaterial::kMaterialTable = {&ItemCommonSerializer::kItemTable, kPhysRowCount,
                                                         kBonePhysMaterialRows.data()};

S3DBonePhysMaterialSerializer::S3DBonePhysMaterialSerializer()
    : ItemBasicSerializer(u"bone_phys_material", &kMaterialTable) {}

S3DBonePhysMaterialSerializer::~S3DBonePhysMaterialSerializer() = default;

VKLObject* S3DBonePhysMaterialSerializer::CreateObject() {
  return static_cast<S3DScene::Item*>(new S3DBonePhysMaterialSerializer);
}

// Returns a reference into params, so the same lookup serves reading and writing. The index is not
// checked and must be below kPhysScalarCount.
double& S3DBonePhysMaterialSerializer::PhysScalar(S3DBonePhysicsParameter& params, uint32_t i) {
  return params.*kBonePhysScalarFields[i];
}

const S3DBonePhysicsParameter* S3DBonePhysMaterialSerializer::FindPreset(const char16_t* name) {
  if (name == nullptr) {
    return nullptr;
  }
  // The whole text is compared, including the brackets and the "@preset:" prefix. The result
  // points into the static table, so callers neither own nor free it.
  const SSystem::SString text(name);
  for (const Preset& preset : kPresets) {
    if (text == preset.name) {
      return &preset.values;
    }
  }
  return nullptr;
}

// ---- parameters

double S3DBonePhysMaterialSerializer::GetScalarParameter(uint32_t index) {
  if (index >= rowPhysFirst && index < rowPhysMask) {
    return PhysScalar(m_params, index - rowPhysFirst);
  }
  return ItemBasicSerializer::GetScalarParameter(index);
}

int32_t S3DBonePhysMaterialSerializer::GetIntegerParameter(uint32_t index) {
  return index == rowPhysMask ? ExclusionMask(m_params.ex_flags1) : ItemBasicSerializer::GetIntegerParameter(index);
}

void S3DBonePhysMaterialSerializer::SetScalarParameter(uint32_t index, double value) {
  if (index >= rowPhysFirst && index < rowPhysMask) {
    // The value is stored as given; the limits in the row descriptors are not applied here.
    PhysScalar(m_params, index - rowPhysFirst) = value;
    return;
  }
  ItemBasicSerializer::SetScalarParameter(index, value);
}

void S3DBonePhysMaterialSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowPhysMask) {
    // A mask of 5 is stored as 0x10005 and reads back as 5, while 0 clears the word. A value such
    // as 0x20000 has no low bits but is not 0, so it is stored as 0x10000 and reads back as 0.
    m_params.ex_flags1 = ExclusionWord(value);
    return;
  }
  ItemBasicSerializer::SetIntegerParameter(index, value);
}

bool S3DBonePhysMaterialSerializer::IsParameterValidation(uint32_t index) {
  // Leaves the inherited rows before rowZoom and the material's own rows. The placement and
  // drawing rows between them have no use for an item that draws nothing.
  return index < rowZoom || index >= kItemRowCount;
}

const char16_t* S3DBonePhysMaterialSerializer::GetCategoryName(uint32_t category) {
  switch (category) {
    case 0:
      return u"基本設定";
    case 1:
      return u"物理演算パラメータ";
    default:
      return nullptr;
  }
}

}  // namespace ZorvikGL
