// The OpenGL device's options as the application environment sets them
// (the "opengl" section of its document), kept process-wide for the device
// to read when it starts. A disable flag of 1 turns its feature off.
#pragma once

#include <cstdint>
#include <string>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct ZGLOpenGLSettings {
  uint8_t disableAnyThread = 0;
  uint8_t disableNonPowerOf2 = 0;
  uint8_t disableElementIndexUint = 0;
  uint8_t disableGL2_0 = 0;
  uint8_t disableStdGouraudShader = 1;
  uint8_t disableStdPhongShader = 1;
  uint8_t disableComputeShader = 0;
  uint32_t limitBone = 12;
  uint32_t limitLight = 2;
  uint32_t limitShadowmap = 6;
  // The default shader's features.
  uint8_t disableEnvMapping = 1;
  uint8_t disableEnvCubeMapping = 1;
  uint8_t disableEnvSphereMapping = 1;
  uint8_t disableEnvViewportMapping = 1;
  uint8_t disableEnvRefraction = 1;
  uint8_t disableNormalMapping = 1;
  uint8_t disableHeightMapping = 1;
  uint8_t disableSpecularMapping = 1;
  uint8_t disableGlobalAOLightmap = 1;
  // The program-binary cache the device loads (empty: none) and the
  // version its programs must have. (Held outside the engine heap: the
  // settings outlive it.)
  std::u16string programCachePath;
  int64_t programCacheVersion = 0;
};

// The process-wide settings. Change and read them under
// SSystem::g_csmutexGlobal.
ZORVIK_API ZGLOpenGLSettings& GetOpenGLSettings();
// Back to the initial values.
ZORVIK_API void ResetOpenGLSettings();

}  // namespace ZorvikGL
