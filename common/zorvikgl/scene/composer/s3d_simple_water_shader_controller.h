// ZorvikGL::S3DSimpleWaterShaderController: the controller of tag
// "wave8_shader". It draws its item with the device's built-in water
// program, "SIMPLE_WATER": eight directional waves (0 to 3 the main waves,
// 4 to 7 the bump waves), each {amplitude, frequency, phase speed,
// direction}, under master scales, a far-field cascade and a wave-plane
// rotation, animated by a clock.
//
// With "simple_param" (the default) the waves come from "simple_param_seed"
// and the controller has 12 parameters; without it 32 more, four per wave
// ("amplitube<k>", "frequency<k>", "phase_speed<k>", "direction<k>"), start
// from the generated values and are edited one by one. Going back to simple
// regenerates the waves and drops the per-wave sequencers.
//
// The clock ("time_method"): "by_timer" adds each frame's elapsed time (a
// seek that jumps with reset sets it to 0), "by_frame" follows the
// timeline's frame, "by_parameter" is the "time" parameter.
//
// The water program is also used while the shadow map is drawn, so this
// controller applies in the shadow pass too.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/scene/composer/s3d_common_shader_controller.h"

namespace ZorvikGL {

class S3DCustomShader;
class S3DRenderDevice;
class S3DSimpleWaterShaderInterface;

class ZORVIK_API S3DSimpleWaterShaderController : public S3DCommonShaderController {
  VKL_DECLARE_RUNTIME_CLASS(S3DSimpleWaterShaderController, S3DCommonShaderController)

 public:
  enum : uint32_t {
    rowTargetClass = 0,
    rowSimple = 1,
    rowSeed = 2,
    rowAmplitudeScale = 3,
    rowWavelengthScale = 4,
    rowWaveSpeedScale = 5,
    rowCascadeFarZ = 6,
    rowCascadePhase = 7,
    rowCascadeAmplitude = 8,
    rowRotation = 9,
    rowTimeMethod = 10,
    rowTime = 11,
    kSimpleRowCount = 12,
    kDetailedRowCount = 44,
  };
  enum : int32_t { timeByTimer = 0, timeByFrame = 1, timeByParameter = 2 };
  static constexpr unsigned kWaveCount = 8;
  // {amplitude, frequency, phase speed, direction x, direction y}.
  using Wave = float[5];
  // The floats handed to the water program.
  static constexpr unsigned kBlockFloats = 51;

  S3DSimpleWaterShaderController();
  ~S3DSimpleWaterShaderController() override;
  // The creation function of the "wave8_shader" tag.
  static VKLObject* CreateObject();

  // The eight waves of seed, as the controller stores them.
  static void GenerateWaves(int32_t seed, Wave (&waves)[kWaveCount]);
  // The 51-float block of the current state.
  void BuildParameterBlock(float (&block)[kBlockFloats]) const;

  const Wave& GetWave(unsigned k) const { return m_waves[k]; }
  bool IsSimple() const { return m_bSimple; }
  int32_t GetSeed() const { return m_nSeed; }
  int32_t GetTimeMethod() const { return m_nTimeMethod; }
  double GetTime() const { return m_dTime; }

  S3DMatrix GetMatrixParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  void OnUpdate(S3DScene* context, S3DSceneComposer::ItemSerializer* item, uint32_t elapsedMs) override;
  void OnUpdateFrame(S3DSceneComposer::ItemSerializer* item, double frame, int32_t mode) override;
  void ApplyShader(S3DScene* scene, int renderClass, S3DRenderContextInterface* context) override;

 private:
  // The per-wave field of index (12 + 4k + j), or null.
  float* WaveField(uint32_t index);
  void EnterSimpleMode();
  void EnterDetailedMode();

  Wave m_waves[kWaveCount] = {};
  S3DRenderDevice* m_pCachedDevice = nullptr;
  S3DCustomShader* m_pCachedProgram = nullptr;
  bool m_bSimple = true;
  int32_t m_nSeed = 0;
  int32_t m_nTimeMethod = timeByTimer;
  double m_dTime = 0.0;
  S3DMatrix m_rotation;
  double m_dAmplitudeScale = 1.0;
  double m_dWavelengthScale = 1.0;
  double m_dWaveSpeedScale = 1.0;
  double m_dCascadeFarZ = 300.0;
  double m_dCascadePhase = 0.05;
  double m_dCascadeAmplitude = 0.5;
};

}  // namespace ZorvikGL
