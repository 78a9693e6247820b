// ZorvikGL::S3DScene::Light: a scene item that carries one light entry of
// the render pipeline, the settings of its shadow map and the work state
// the frame preparation renders the shadow map with. The frame collects
// every light of a visible space, moves its entry into world space and,
// when the entry casts shadows, renders one depth image per cascade.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/zgl_image.h"

namespace ZorvikGL {

// The shadow-map settings of a light, 18 words, stored as one block.
struct ZORVIK_API S3DSceneShadowMapSettings {
  static constexpr uint32_t modeSet = 0x1;           // the composer set the distance
  static constexpr uint32_t modeAdjustByCamera = 0x2;  // scale by the camera's target distance
  static constexpr unsigned kRecordBytes = 72;

  uint32_t flagsMode = 0;
  int32_t nWidth = 1024;
  int32_t nHeight = 1024;
  float fpPixelDensity = 0.01f;
  float fpExtentDivisor = 1.0f;
  float fpDistance = 10.0f;
  float fpCameraStdDistance = 10.0f;
  float fpNear = 1.0f;
  float fpFar = 300.0f;
  float fpErrorPrecision = -12.0f;
  float fpErrorSubPrecision = -12.0f;
  float fpFilterGauss = 2.0f;
  int32_t nCascadeCount = 0;  // additional cascades: used = this + 1
  float fpCascadeRatio = 3.0f;
  float fpCascadeLength = 2.0f;
  float fpCascadeLengthOffset = 20.0f;
  float fpCascadeDepth = 1.0f;
  float fpCascadeDistance = 0.0f;
};
static_assert(sizeof(S3DSceneShadowMapSettings) == S3DSceneShadowMapSettings::kRecordBytes);

// The projection records of a shadow map's slices, in a block of their own
// made (every record zero) at the first use of one: most lights never cast
// a shadow, and the eight records would double the size of each (a light
// then fits the engine heap's thread-cache blocks).
class ZORVIK_API S3DShadowMapProjections {
 public:
  static constexpr unsigned kSlices = 8;

  S3DShadowMapProjections() = default;
  S3DShadowMapProjections(const S3DShadowMapProjections&) = delete;
  S3DShadowMapProjections& operator=(const S3DShadowMapProjections&) = delete;
  ~S3DShadowMapProjections();

  // The record of slice (below kSlices), the block made first when missing.
  S3DShadowMapInfo& operator[](unsigned slice);
  // The record of slice as it stands: all zero while the block is missing.
  const S3DShadowMapInfo& operator[](unsigned slice) const;
  // Whether the block was made.
  bool IsMade() const { return m_pSlices.load(std::memory_order_relaxed) != nullptr; }

 private:
  std::atomic<S3DShadowMapInfo*> m_pSlices{nullptr};  // kSlices records, or null
};

// The settings with the work state of the frame: a projection record per
// cascade, the depth images and how many slices the last frame rendered.
struct ZORVIK_API S3DSceneShadowMapBuffer : S3DSceneShadowMapSettings {
  static constexpr unsigned kMaxSlices = S3DShadowMapProjections::kSlices;

  S3DShadowMapProjections projections;
  ZGLImage imageColor;
  ZGLImage imageDepth;
  ZGLImage imageFilter;
  uint32_t nRenderedSlices = 0;
};

class ZORVIK_API S3DScene::Light : public S3DScene::Item, public S3DSceneShadowMapBuffer {
  VKL_DECLARE_RUNTIME_CLASS(Light, S3DScene::Item)

 public:
  // Kind 0 (lights nothing), colour 0, brightness 0, attenuation 1.
  Light();
  ~Light() override;

  // Item record (transform, class, flags), the light entry and the
  // shadow-map settings; reading takes every part whole or returns 1, and
  // refuses cascade counts outside 0 … 7 and map sizes outside the limits
  // header's range.
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  uint32_t GetKind() const { return m_entry.typeLight & lightTypeMask; }
  void SetKind(uint32_t kind) { m_entry.typeLight = (m_entry.typeLight & ~lightTypeMask) | (kind & lightTypeMask); }
  bool IsCastingShadows() const { return (m_entry.typeLight & lightShadowMapping) != 0; }
  void SetCastingShadows(bool on) {
    m_entry.typeLight = on ? (m_entry.typeLight | lightShadowMapping) : (m_entry.typeLight & ~lightShadowMapping);
  }

  S3DLightEntry m_entry;
};

}  // namespace ZorvikGL
