// ZorvikGL::S3DRenderBufferInterface: the class record, the answers of a
// target that supports nothing, and the shared helpers.
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"

namespace ZorvikGL {

// Supplies the default behaviour of a primitive target, so an implementation overrides just the
// operations it supports. Most defaults ignore their arguments and answer 1, or -1 for optional
// features, and none of them stores anything. A few forward to a more general virtual call, so
// overriding that one call serves the forwarding ones as well. Two helpers are complete in
// themselves: one packs matrices into a uniform, the other compares shading contexts.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderBufferInterface, "ZorvikGL::S3DRenderBufferInterface", SSystem::SObject)

uint64_t S3DRenderBufferInterface::SetShadingFlag(uint64_t flags) { return flags; }

// Nothing is remembered by the default SetShadingFlag, which merely echoes its argument, so
// reading back gives 0 whatever was set.
uint64_t S3DRenderBufferInterface::GetShadingFlag() { return 0; }

int S3DRenderBufferInterface::AttachCustomShader(S3DCustomShader*) { return 1; }

S3DCustomShader* S3DRenderBufferInterface::GetCustomShader() { return nullptr; }

int S3DRenderBufferInterface::AddMatrixTransformation(const S3DMatrix&, const S3DVector&, const ZGLColorEffect*,
                                                      unsigned) {
  return 1;
}

int S3DRenderBufferInterface::SetMatrixTransformation(const S3DMatrix&, const S3DVector&, const ZGLColorEffect*,
                                                      unsigned) {
  return 1;
}

// The output arguments are left unwritten, so a caller must check for 0 before reading them.
int S3DRenderBufferInterface::GetMatrixTransformation(S3DMatrix*, S3DVector*, ZGLColorEffect*, unsigned*) {
  return 1;
}

// Push and pop both answer 1 here, and no depth is tracked.
int S3DRenderBufferInterface::PushTransformation() { return 1; }

int S3DRenderBufferInterface::PopTransformation() { return 1; }

int S3DRenderBufferInterface::ResetTransformation() { return 1; }

int S3DRenderBufferInterface::SetCustomShaderUniform(const char16_t*, uint32_t, const void*, uint32_t) { return 1; }
int S3DRenderBufferInterface::SetCustomShaderUniformAt(int, const char16_t* id, uint32_t type, const void* data,
                                                       uint32_t count) {
  // The index is dropped and the name decides, through the virtual call: a target that overrides
  // only SetCustomShaderUniform receives indexed uniforms too. The id must therefore be valid even
  // when the index is known.
  return SetCustomShaderUniform(id, type, data, count);
}

int S3DRenderBufferInterface::ResetCustomShaderUniform() { return 1; }

void S3DRenderBufferInterface::SetOffsetBorderColor(uint32_t) {}

void S3DRenderBufferInterface::SetOffsetBorderCoefficient(float, float) {}

int S3DRenderBufferInterface::SetOptionalFeature(int32_t, int32_t, const void*, uint32_t) { return -1; }

// The data buffer is not filled on -1, so its contents mean nothing to the caller.
int S3DRenderBufferInterface::GetOptionalFeature(int32_t, int32_t, void*, uint32_t) { return -1; }

int S3DRenderBufferInterface::AddIndexedTriangleList(S3DMaterial*, uint32_t, unsigned, unsigned,
                                                     const S3DVertexPosition*, const S3DVertexPosition*,
                                                     const S2DVector*, const S3DVertexColorPair*, const uint32_t*) {
  return 1;
}

int S3DRenderBufferInterface::AddTriangleStrip(S3DMaterial*, uint32_t, unsigned, const S3DVertexPosition*,
                                               const S3DVertexPosition*, const S2DVector*,
                                               const S3DVertexColorPair*) {
  return 1;
}

int S3DRenderBufferInterface::AddIndexedPrimitiveList(S3DMaterial*, uint32_t, int32_t, unsigned, unsigned,
                                                      const S3DVertexPosition*, const S3DVertexPosition*,
                                                      const S2DVector*, const S3DVertexColorPair*, const uint32_t*) {
  return 1;
}

int S3DRenderBufferInterface::AddRecordedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                                       unsigned indexCount, unsigned vertexCount,
                                                       const S3DVertexPosition* positions,
                                                       const S3DVertexPosition* normals,
                                                       const S2DVector* textureCoordinates,
                                                       const S3DVertexColorPair* colors, const uint32_t* indices) {
  // Passes every argument on unchanged, so a target with no special replay path handles recorded
  // lists exactly as direct ones.
  return AddIndexedPrimitiveList(material, renderFlags, type, indexCount, vertexCount, positions, normals,
                                 textureCoordinates, colors, indices);
}

int S3DRenderBufferInterface::AddVertexBuffer(S3DMaterial*, uint32_t, S3DVertexBufferInterface*, int, int, unsigned,
                                              const S4DMatrix*, const S3DVertexColorPair*) {
  return 1;
}

int S3DRenderBufferInterface::Flush() { return 1; }

// The object is gone when this returns, so the caller must not touch it again, and it must have
// been allocated with new. Null is harmless, as delete ignores it.
void S3DRenderBufferInterface::AddTemporaryObject(SSystem::SObject* object) { delete object; }

int S3DRenderBufferInterface::SetCustomShaderUniformMatrix3(const char16_t* id, const S3DFloatMatrix* matrices,
                                                            uint32_t count) {
  // Tested before the allocation, so an excessive count costs no memory and the matrices are not
  // read.
  if (count > uint32_t(SSystem::kMaxShaderUniformElements)) {
    return 3;
  }
  std::vector<float> packed(size_t(count) * 9);
  for (uint32_t i = 0; i < count; ++i) {
    for (int k = 0; k < 9; ++k) {
      // Takes the upper-left three columns row by row, leaving out the fourth float of each source
      // row: k = 5 reads row 1, column 2. Matrix i starts at float i * 9, with no padding between
      // matrices.
      packed[size_t(i) * 9 + size_t(k)] = matrices[i].At(k / 3, k % 3);
    }
  }
  constexpr uint32_t kUniformMat3 = 6;
  // The packed floats live only until this function returns, so an override that defers the
  // uniform has to copy them.
  return SetCustomShaderUniform(id, kUniformMat3, packed.data(), count);
}

bool S3DRenderBufferInterface::IsEquivalentContextSet(const OptionalContextSet& a, const OptionalContextSet& b) {
  // The option masks are not compared and do not limit the test: every member named here is read,
  // so both sets need them filled in. Floats are compared by value, so a NaN size makes two sets
  // differ, even a set and itself.
  if (a.nShadingFlags != b.nShadingFlags || a.pShader != b.pShader || a.faceCulling != b.faceCulling ||
      a.depthMask != b.depthMask || a.blendOp != b.blendOp || !(a.pointSize == b.pointSize) ||
      !(a.lineWidth == b.lineWidth)) {
    return false;
  }
  // The border counts as drawn only when the draw bit is set and the no-draw bit is clear; with
  // both set the masked value differs and the border is off. Looking at a alone is enough, since
  // the flags were found equal above.
  const bool bordered = (a.nShadingFlags & (shadingDrawOffsetBorder | shadingNoDrawOffsetBorder)) ==
                        shadingDrawOffsetBorder;
  // With no border drawn, differing colours or thicknesses are ignored and the sets still count as
  // equivalent.
  return !bordered || (a.opbBorder.rgbBorder == b.opbBorder.rgbBorder &&
                       a.opbBorder.aThickness == b.opbBorder.aThickness &&
                       a.opbBorder.bThickness == b.opbBorder.bThickness);
}

}  // namespace ZorvikGL
