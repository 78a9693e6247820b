// ZorvikGL::S3DLightEntry and S3DShadowMapInfo: the renderers' light record
// and shadow-map description. Scripts hold the same records (64 and 120
// bytes, the render context's structures "Light" and "ShadowMapInfo").
#pragma once

#include <cstdint>

namespace ZorvikGL {

class S3DRenderContextInterface;
struct S3DMatrix;
struct S3DVector;

inline constexpr uint32_t lightTypeAmbient = 1;
inline constexpr uint32_t lightTypeVector = 2;
inline constexpr uint32_t lightTypePoint = 4;
inline constexpr uint32_t lightTypeSpot = 6;
inline constexpr uint32_t lightTypeFog = 8;
inline constexpr uint32_t lightTypeAmbientMul = 9;
inline constexpr uint32_t lightTypeMask = 255;
inline constexpr uint32_t lightShadowMapping = 0x80000000;

struct S3DLightEntry {
  uint32_t typeLight;
  uint32_t rgbColor;  // 0x00RRGGBB
  float fpBrightness;
  float fpAttenuationPower;
  float vecPosition[4];
  float vecDirection[4];
  float fpAngle;      // spot cone
  float fpGradation;  // spot edge softness
  int32_t nReserved2[2];
};
static_assert(sizeof(S3DLightEntry) == 64, "scripts hold a light entry as 64 bytes");

struct S3DShadowMapInfo {
  float vLight[4];  // origin of the shadow view
  float vRay[4];    // its view axis
  float vTarget[4];
  float vAxisX[4];
  float vAxisY[4];
  float fpFixErrorGap;
  float fpVarErrorGap;
  float zPersScreen;  // 0: orthographic
  float zPersScale;
  float zPersNear;
  float zPersFar;
  int32_t nReserved[4];

  // Prepares context to draw the depth image of a vector, point or spot
  // light seen towards target (screen z 0 and 1/scaleDivisor for a vector
  // light, screenZ for the others; the view turned by pitch and yaw in
  // degrees) and fills this record with how the image is looked up. 0, 3
  // without a context, 1 for any other kind of light (the record cleared).
  int SetupShadowMapView(S3DRenderContextInterface* context, const S3DLightEntry& light, const S3DVector& target,
                         const int size[2], double screenZ, double distance, double scaleDivisor, double nearLimit,
                         double farDistance, double fixGapExponent, double varGapExponent, double pitch,
                         double yaw);
  // The rows that take a world point, less vLight, into the view the image
  // was drawn in: the inverse of the matrix whose columns are vAxisX,
  // vAxisY and vRay.
  S3DMatrix& GetViewRows(S3DMatrix& rows) const;
};
static_assert(sizeof(S3DShadowMapInfo) == 120, "scripts hold a shadow-map description as 120 bytes");

}  // namespace ZorvikGL
