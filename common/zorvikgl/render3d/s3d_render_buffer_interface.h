// ZorvikGL::S3DRenderBufferInterface: a target that accepts 3D primitives.
// Every render context and every vertex buffer is one. The 2D side of the
// engine adds image meshes to it; the rest of its operations (transformation
// stack, shading context, strips, primitive lists, vertex buffers, flush)
// join it with the 3D pipeline.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"
#include "common/zorvikgl/s2d_vector.h"

namespace ZorvikGL {

class S3DCustomShader;
class S3DMaterial;
class ZGLImageObject;

// A vertex position: x, y, z and w.
struct S3DVertexPosition {
  float x;
  float y;
  float z;
  float w;
};

// The colours of a vertex: the colour multiplied with the texture, then the
// colour added (both ARGB).
struct S3DVertexColorPair {
  uint32_t rgbMul;
  uint32_t rgbAdd;
};

// Render flags of the primitive calls.
inline constexpr uint32_t renderFenceOrder = 1;
inline constexpr uint32_t renderAutoNormal = 0x100;
inline constexpr uint32_t renderAutoColor = 0x200;
inline constexpr uint32_t renderAutoTexAxis = 0x400;

class ZORVIK_API S3DRenderBufferInterface : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DRenderBufferInterface, SSystem::SObject)

 public:
  // Adds triangleCount triangles (three indices each) over vertexCount
  // vertices with material. Normals, texture coordinates (in pixels of the
  // material's image) and colours may be null.
  virtual int AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                     unsigned vertexCount, const S3DVertexPosition* positions,
                                     const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                     const S3DVertexColorPair* colors, const uint32_t* indices) = 0;
  // The custom shader the following draws use (null: the default shading).
  // 0; 1 where the target draws with no shaders (the buffers that only
  // hold meshes).
  virtual int SetCustomShader(S3DCustomShader* shader);
};

// How 2D drawing reaches the unshaded image materials of the 3D pipeline,
// filled in by the pipeline when it starts. A null member means no material:
// image meshes are then skipped.
struct S3DImageMaterialResolver {
  // The image's unshaded material for the paint flags (z-buffer variants,
  // blend group) and extra variant bits, or null.
  S3DMaterial* (*pfnGetImageMaterial)(ZGLImageObject* image, uint32_t paintFlags, uint64_t variantBits);
  // The 64-bit flag word that begins the material's front surface.
  uint64_t (*pfnGetFrontSurfaceFlags)(const S3DMaterial* material);
};
ZORVIK_API extern S3DImageMaterialResolver g_imageMaterialResolver;

}  // namespace ZorvikGL
