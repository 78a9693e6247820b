// The OpenGL device's options as the application environment sets them
// (the "opengl" section of its document), kept process-wide for the device
// to read when it starts. A disable flag of 1 turns its feature off.
#pragma once

#include <cstdint>
#include <string>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

// The options the default shader reads. Limits outside their ranges are
// clamped where they are used (ZGLDefaultShaderVariant::Assemble).
struct ZGLDefaultShaderSettings {
  int32_t limitBone = 12;                // "limit_bone", 0 to 16
  int32_t limitShadowMap = 6;            // "limit_shadowmap", 0 to 12
  int32_t limitLight = 2;                // "limit_light", 0 to 8
  uint8_t normalTexturesOff = 1;         // "normal_mapping"
  uint8_t heightTexturesOff = 1;         // "height_mapping"
  uint8_t specularTexturesOff = 1;       // "specular_mapping"
  uint8_t lightMapAOTexturesOff = 1;     // "global_ao_lightmap"
  uint8_t environmentMappingOff = 1;     // "env_mapping"
  uint8_t cubeMapsOff = 1;               // "env_cube_mapping"
  uint8_t sphereMapsOff = 1;             // "env_sphere_mapping"
  uint8_t viewportMapsOff = 1;           // "env_viewport_mapping"
  uint8_t refractionOff = 1;             // "env_refraction"
};

struct ZGLOpenGLSettings {
  uint8_t disableAnyThread = 0;          // "any_thread"
  uint8_t disableNonPowerOf2 = 0;        // "non_power_of_2"
  uint8_t disableElementIndexUint = 0;   // "element_index_uint"
  uint8_t disableGL2_0 = 0;              // "gl2_0": no shader objects
  // The Gouraud and Phong standard shaders are built when first asked for
  // unless these are 0, when the device builds them as it starts.
  uint8_t disableStdGouraudShader = 1;   // "std_gouraud_shader"
  uint8_t disableStdPhongShader = 1;     // "std_phong_shader"
  uint8_t disableComputeShader = 0;      // "compute_shader"
  ZGLDefaultShaderSettings defaultShader;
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
