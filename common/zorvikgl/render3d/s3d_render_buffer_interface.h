// ZorvikGL::S3DRenderBufferInterface: a target that accepts 3D primitives
// under a transformation stack and a shading context. Every render context
// is one (its second base), and so is every vertex buffer. Producers of
// geometry (models, scene items, mesh generators, scripts, the 2D draw
// lists) record into it; renderers, collision and device uploads consume it.
//
// Results: 0 success, 1 not done or not supported (what every operation
// answers unless an implementation says otherwise), 3 an argument too small
// or out of range, −1 an optional feature the target does not know.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/s2d_vector.h"

namespace ZorvikGL {

class S3DCustomShader;
class S3DMaterial;
class S3DVertexBufferInterface;
class ZGLImageObject;
struct S3DMatrix;
struct S3DVector;
struct S4DMatrix;
struct ZGLColorEffect;

// A vertex position or normal: x, y, z and w (carried, never read).
struct S3DVertexPosition {
  float x;
  float y;
  float z;
  float w;
};

// The colours of a vertex: the ARGB multiplier applied to the texel, then
// the RGB adder; the neutral pair is {0xFFFFFFFF, 0}.
struct S3DVertexColorPair {
  uint32_t rgbMul;
  uint32_t rgbAdd;
};

// Primitive types (1, 2, 2, 3, 3 indices per primitive for 0 to 5; 1 is a
// point too). −1 marks a recorded reference to a vertex buffer.
inline constexpr int32_t primitivePoint = 0;
inline constexpr int32_t primitiveLine = 2;
inline constexpr int32_t primitiveLineStrip = 3;
inline constexpr int32_t primitiveTriangle = 4;
inline constexpr int32_t primitiveTriangleStrip = 5;
inline constexpr int32_t primitiveVertexBufferReference = -1;

// Render flags of the primitive calls (other bits are carried for the
// renderers).
inline constexpr uint32_t renderFenceOrder = 1;
inline constexpr uint32_t renderAutoNormal = 0x100;
inline constexpr uint32_t renderAutoColor = 0x200;
inline constexpr uint32_t renderAutoTexAxis = 0x400;

// Mask bits of OptionalContextSet.
inline constexpr uint64_t optionShadingFlag = 0x1;
inline constexpr uint64_t optionCustomShader = 0x2;
inline constexpr uint64_t optionBorderParam = 0x4;
inline constexpr uint64_t optionFaceCulling = 0x8;
inline constexpr uint64_t optionDepthMask = 0x10;
inline constexpr uint64_t optionBlendOp = 0x20;
inline constexpr uint64_t optionPointSize = 0x40;
inline constexpr uint64_t optionLineWidth = 0x80;
inline constexpr uint64_t optionContextAll = 0xFF;

// Optional features (SetOptionalFeature, GetOptionalFeature).
inline constexpr int32_t featureSRGB = 0;
inline constexpr int32_t featureEnvMap = 1;
inline constexpr int32_t featureOffsetBorder = 2;
inline constexpr int32_t featureFaceCulling = 3;
inline constexpr int32_t featureDepthMask = 4;
inline constexpr int32_t featureBlendOp = 5;
inline constexpr int32_t featureContextSet = 6;
inline constexpr int32_t featureOrderPriority = 7;
inline constexpr int32_t featurePointSize = 8;
inline constexpr int32_t featureLineWidth = 9;

inline constexpr int32_t faceCullingDefault = 0;
inline constexpr int32_t faceCullingBack = 1;
inline constexpr int32_t faceCullingFront = 2;
inline constexpr int32_t faceCullingNo = 3;
inline constexpr int32_t depthMaskDefault = 0;
inline constexpr int32_t depthMaskEnable = 1;
inline constexpr int32_t depthMaskNoWrite = 2;
inline constexpr int32_t depthMaskNoWriteGT = 3;
inline constexpr int32_t depthMaskNoTest = 4;
inline constexpr int32_t blendDefault = 0;
inline constexpr int32_t blendProductedSrc = 1;
inline constexpr int32_t blendAdd = 2;
inline constexpr int32_t blendUnproductedSrc = 3;
inline constexpr int32_t blendCopy = 4;
inline constexpr int32_t blendDstMasked = 5;
inline constexpr int32_t blendMulColor = 6;

// Environment map kinds (EnvMappingParam::typeMap).
inline constexpr uint32_t envMappingHemisphere = 0;
inline constexpr uint32_t envMappingSphere = 1;
inline constexpr uint32_t envMappingCube = 2;
inline constexpr uint32_t envMappingViewport = 3;
inline constexpr uint32_t envMappingTypeMask = 0xFF;
inline constexpr uint32_t envMappingRefraction = 0x100;

class ZORVIK_API S3DRenderBufferInterface : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DRenderBufferInterface, SSystem::SObject)

 public:
  struct OffsetBorderParam {
    uint32_t rgbBorder;  // 0xRRGGBB
    float aThickness;
    float bThickness;
  };
  // A shading context: the members nOptionMask selects. 56 bytes.
  struct OptionalContextSet {
    uint64_t nOptionMask;
    uint64_t nShadingFlags;
    S3DCustomShader* pShader;
    OffsetBorderParam opbBorder;
    int32_t faceCulling;
    int32_t depthMask;
    int32_t blendOp;
    float pointSize;
    float lineWidth;
  };
  struct EnvMappingParam {
    ZGLImageObject* pImage;
    uint32_t typeMap;
    S3DFloatMatrix matMap;
  };

  // ---- shading context
  virtual uint64_t SetShadingFlag(uint64_t flags);  // the flags
  virtual uint64_t GetShadingFlag();                 // 0
  virtual int AttachCustomShader(S3DCustomShader* shader);
  virtual S3DCustomShader* GetCustomShader();  // null

  // ---- transformation stack: a matrix with a translation, an optional
  // colour effect and a transparency 0 (opaque) to 256; the given
  // transformation applies first (before the one in force).
  virtual int AddMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                      const ZGLColorEffect* effect, unsigned transparency);
  virtual int SetMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                      const ZGLColorEffect* effect, unsigned transparency);
  virtual int GetMatrixTransformation(S3DMatrix* matrix, S3DVector* translation, ZGLColorEffect* effect,
                                      unsigned* transparency);
  virtual int PushTransformation();
  virtual int PopTransformation();
  virtual int ResetTransformation();

  virtual int SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data, uint32_t count);
  // The same, with index the attached custom shader's FindUniform(id),
  // kept by the caller from the program's build on (a negative index goes
  // by name). A context that draws at once takes the uniform by index and
  // skips the look-up; the default, for contexts that record or forward,
  // goes by name.
  virtual int SetCustomShaderUniformAt(int index, const char16_t* id, uint32_t type, const void* data,
                                       uint32_t count);
  virtual int ResetCustomShaderUniform();
  virtual void SetOffsetBorderColor(uint32_t rgb);  // nothing
  virtual void SetOffsetBorderCoefficient(float a, float b);
  // 0 done, 3 wrong data size, −1 unknown feature (the default).
  virtual int SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size);
  virtual int GetOptionalFeature(int32_t feature, int32_t param1, void* data, uint32_t size);

  // ---- primitives. Normals, texture coordinates and colours may be null.
  // triangleCount triangles, three indices each, over vertexCount vertices.
  virtual int AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                     unsigned vertexCount, const S3DVertexPosition* positions,
                                     const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                     const S3DVertexColorPair* colors, const uint32_t* indices);
  // A strip of triangleCount triangles over triangleCount + 2 vertices.
  virtual int AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                               const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                               const S2DVector* textureCoordinates, const S3DVertexColorPair* colors);
  // Any primitive type; indices may be null (drawn in vertex order).
  virtual int AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                      unsigned indexCount, unsigned vertexCount, const S3DVertexPosition* positions,
                                      const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                      const S3DVertexColorPair* colors, const uint32_t* indices);
  // A list as a render buffer replays it, its indices checked against its
  // vertices when it was recorded: a target that checks the lists it is
  // given may leave the check out. Otherwise AddIndexedPrimitiveList.
  virtual int AddRecordedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                       unsigned indexCount, unsigned vertexCount, const S3DVertexPosition* positions,
                                       const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                       const S3DVertexColorPair* colors, const uint32_t* indices);
  // Meshes [first, end) of source (end < 0: all), drawn once or, with
  // instances, once per 4 × 4 matrix (row-major, translation in the fourth
  // column) and colour pair (either array may be null).
  virtual int AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source,
                              int first, int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                              const S3DVertexColorPair* instanceColors);
  // Closes a batch of recorded primitives. A render context's paint side
  // has an operation of this name and result too; one implementation
  // serves both.
  virtual int Flush();
  // The target owns object from now on (and deletes it when done with it;
  // here at once).
  virtual void AddTemporaryObject(SSystem::SObject* object);

  // Packs count 3 × 3 float matrices (rows of four) into nine floats each
  // and sets them as uniform id of type mat3: SetCustomShaderUniform's
  // result, 3 for a count past the limits header's cap.
  int SetCustomShaderUniformMatrix3(const char16_t* id, const S3DFloatMatrix* matrices, uint32_t count);
  // Whether two shading contexts draw alike: flags, shader, culling, depth
  // mask, blending, point size and line width, and the offset border where
  // the flags draw one.
  static bool IsEquivalentContextSet(const OptionalContextSet& a, const OptionalContextSet& b);
};
static_assert(sizeof(S3DRenderBufferInterface::OptionalContextSet) == 56, "a context set is passed as 56 bytes");

// How 2D drawing reaches the unshaded image materials of the 3D pipeline
// (ZGLImageNoShadeMaterialInterface fills it in).
struct S3DImageMaterialResolver {
  // The image's unshaded material for 2D paint flags (z-buffer variants,
  // blend group) and extra surface flags, or null.
  S3DMaterial* (*pfnGetImageMaterial)(ZGLImageObject* image, uint32_t paintFlags, uint64_t variantBits);
  // The 64-bit flag word that begins the material's front surface.
  uint64_t (*pfnGetFrontSurfaceFlags)(const S3DMaterial* material);
};
ZORVIK_API extern S3DImageMaterialResolver g_imageMaterialResolver;

}  // namespace ZorvikGL
