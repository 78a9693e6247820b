// ZorvikGL::S3DBatteryItemSerializer: the item of tag "battery". It fires
// bullets into a "bullet" item of its composition, named by path, from its
// own place and along its own direction: every `interval` composition
// frames one shot of `fire_count` bullets in one of seven scatter
// patterns. In the pattern "1way_beam" it keeps the beams it fired and
// re-aims them every update, so they follow the battery.
//
// The random patterns draw from the composition manager's generator, one
// compare-and-swap of its 32-bit seed per draw: batteries of different
// spaces update on different threads.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"

namespace ZorvikGL {

class S3DBulletItemSerializer;

class ZORVIK_API S3DBatteryItemSerializer : public S3DSceneComposer::ItemBasicSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DBatteryItemSerializer, S3DSceneComposer::ItemBasicSerializer)

 public:
  using ItemSerializer = S3DSceneComposer::ItemSerializer;
  using Composition = S3DSceneComposer::Composition;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  enum : uint32_t {
    rowBulletItem = 19,
    rowInterval,
    rowFireCount,
    rowScatterType,
    rowDirection,
    rowSubDirection,
    rowSpeed,
    rowThickness,
    rowScatterAngle,
    rowConeAngle,
  };
  static constexpr uint32_t kBatteryRowCount = 29;
  static const PARAMETER_DESCRIPTOR_TABLE kBatteryTable;

  enum Scatter : int32_t {
    scatterOneWay = 0,
    scatterOneWayBeam,
    scatterOddWays,
    scatterEvenWays,
    scatterRandom2D,
    scatterRandom3D,
    scatterCone3D,
    scatterCount,
  };

  S3DBatteryItemSerializer();
  ~S3DBatteryItemSerializer() override;
  // The creation function of the "battery" tag.
  static VKLObject* CreateObject();

  // The resolved bullet item, or null.
  S3DBulletItemSerializer* GetBulletItem() const;
  // Empty path: cleared, true. Otherwise what the path names in the
  // battery's composition; false when it names nothing or there is none.
  bool ResolveBulletItem();
  // One shot of count bullets into the bullet item.
  void Fire(uint32_t count);
  double GetCountdown() const { return m_fCountdown; }
  uint32_t GetTrackedBeamCount() const { return m_arrayTracked.GetLength(); }

  // The controllers' update, the countdown and its shot, the beams'
  // re-aiming.
  int UpdateControllers(S3DScene* scene, uint32_t elapsedMs) override;
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;

  // ---- parameters
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

 private:
  // A fired beam with its id: a record freed and reused for another bullet
  // is not taken for it.
  struct Tracked {
    void* bullet;
    uint32_t id;
  };

  // Composition frames in elapsedMs (1 without a composition or its
  // information).
  double ElapsedFrames(uint32_t elapsedMs);
  void TrackBeams();
  // One signed draw in [−1, 1) from the manager's generator.
  static double DrawSigned(uint32_t* seed);

  SSystem::SString m_strBulletItem;
  SSystem::SSmartReference<ItemSerializer> m_refBulletItem;
  SSystem::SArray<Tracked> m_arrayTracked;
  int32_t m_nInterval = 10;
  double m_fCountdown = 0.0;
  uint32_t m_nFireCount = 1;
  int32_t m_nScatter = scatterOneWay;
  S3DVector m_vDirection{0.0, 0.0, 1.0};
  S3DVector m_vSubDirection{1.0, 0.0, 0.0};
  double m_fSpeed = 10.0;
  double m_fThickness = 1.0;
  double m_fScatterAngle = 3.0;
  double m_fConeAngle = 15.0;
};

}  // namespace ZorvikGL
