// ZorvikGL::S3DBonePhysMaterialSerializer: the item of tag
// "bone_phys_material". It draws nothing and holds one set of bone physics
// parameters that bone spaces share by naming its path. Changing the
// material does not reach the bones that copied it: their apply command
// does that.
//
// Also home of what the material and the bone spaces share: the eleven
// physics rows (their category given by the owner), the seven named
// presets a bone may take instead of a material item, and the rule of the
// exclusion word: setting the class mask v stores (v & 0xFFFF), with bit 16
// when v is not 0; reading it gives the low 16 bits.
#pragma once

#include <array>
#include <cstdint>

#include "common/zorvikgl/render3d/s3d_bone_physics_parameter.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"

namespace ZorvikGL {

class ZORVIK_API S3DBonePhysMaterialSerializer : public S3DSceneComposer::ItemBasicSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DBonePhysMaterialSerializer, S3DSceneComposer::ItemBasicSerializer)

 public:
  using PARAMETER_DESCRIPTOR = S3DSceneComposer::PARAMETER_DESCRIPTOR;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  // The ten reals and the class mask, in record order.
  static constexpr uint32_t kPhysRowCount = 11;
  static constexpr uint32_t kPhysScalarCount = 10;
  enum : uint32_t { rowPhysFirst = 19, rowPhysMask = rowPhysFirst + kPhysScalarCount };
  static constexpr uint32_t kMaterialRowCount = rowPhysFirst + kPhysRowCount;
  static const PARAMETER_DESCRIPTOR_TABLE kMaterialTable;

  struct Preset {
    const char16_t* name;
    S3DBonePhysicsParameter values;
  };
  static constexpr unsigned kPresetCount = 7;
  static const Preset kPresets[kPresetCount];

  S3DBonePhysMaterialSerializer();
  ~S3DBonePhysMaterialSerializer() override;
  // The creation function of the "bone_phys_material" tag.
  static VKLObject* CreateObject();

  S3DBonePhysicsParameter& GetPhysParams() { return m_params; }

  // ---- what bones share
  // The eleven physics rows with the category bits of their owner and the
  // mask row's description.
  static constexpr std::array<PARAMETER_DESCRIPTOR, kPhysRowCount> PhysRows(uint32_t category,
                                                                            const char16_t* maskDescription);
  // Field i (0 … 9) of the record's reals.
  static double& PhysScalar(S3DBonePhysicsParameter& params, uint32_t i);
  static uint32_t ExclusionWord(int32_t mask) {
    return (uint32_t(mask) & 0xFFFFu) | (mask != 0 ? exFlagExcludeColliders : 0u);
  }
  static int32_t ExclusionMask(uint32_t word) { return int32_t(word & 0xFFFFu); }
  // The preset of that exact name, or null.
  static const S3DBonePhysicsParameter* FindPreset(const char16_t* name);

  // ---- parameters
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  // False for 2 to 18.
  bool IsParameterValidation(uint32_t index) override;
  // "基本設定" and "物理演算パラメータ".
  const char16_t* GetCategoryName(uint32_t category) override;

 private:
  S3DBonePhysicsParameter m_params;
};

constexpr std::array<S3DSceneComposer::PARAMETER_DESCRIPTOR, S3DBonePhysMaterialSerializer::kPhysRowCount>
S3DBonePhysMaterialSerializer::PhysRows(uint32_t category, const char16_t* maskDescription) {
  using C = S3DSceneComposer;
  const uint32_t slider = category | C::attrConstant | C::attrUIScalarSlider;
  return {{
      {u"attenuation", C::typeScalar, slider, u"速度減速率", u"1秒当たりの減速率", 0.0, 1.0},
      {u"shrinkable", C::typeScalar, slider, u"縮み弾性", u"フレーム当たり縮み反発力比", 0.0, 1.0},
      {u"elasticity", C::typeScalar, slider, u"伸び弾性", u"フレーム当たり伸び反発力比", 0.0, 1.0},
      {u"min_stretch", C::typeScalar, slider, u"限界縮み率", nullptr, 0.0, 1.0},
      {u"max_stretch", C::typeScalar, slider, u"限界伸び率", nullptr, 1.0, 2.0},
      {u"hardness", C::typeScalar, slider, u"曲げ弾性", u"フレーム当たりの曲げ方向反発力比", 0.0, 1.0},
      {u"effect", C::typeScalar, slider, u"加速度効果", u"外要因加速度の影響比率", 0.0, 1.0},
      {u"limited_angle", C::typeScalar, slider, u"制限角",
       u"曲げ制限角[deg]\n実際に曲がることのできる角度範囲は θ-180 ～ 180-θ になる。\n"
       u"0 の時には制限なし、180 の時には一切曲がらない。",
       0.0, 180.0},
      {u"collision_radius", C::typeScalar, category | C::attrConstant, u"当たり判定半径", nullptr, 0.0, 1.0},
      {u"frictional_resistance", C::typeScalar, slider, u"摩擦係数",
       u"当たり判定衝突時のフレーム当たりの速度係数（加速率）", 0.0, 1.0},
      {u"phys_ex_flags1", C::typeInteger, category | C::attrConstant | C::attrFlagSetInteger, u"当たり判定マスク",
       maskDescription, 0.0, 1.0},
  }};
}

}  // namespace ZorvikGL
