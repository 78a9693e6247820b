// The scene's and VR items' plain records.
#include "common/zorvikgl/scene/s3d_scene_records.h"

#include <cstring>

#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Resets, converts and stores the scene's plain records. The Reset methods restore defaults in
// place and return the record itself, so a call can be chained. Write and Read carry no field
// tags, so they must handle the same fields in the same order and widths. MakeShadingFlags leaves
// the stored options untouched and works on a local copy.
S3DVRPose& S3DVRPose::Reset() {
  flagsStatus = 0;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      rotation[row][column] = row == column ? 1.0f : 0.0f;
    }
    position[row] = 0.0f;
  }
  return *this;
}

S3DFloatMatrix S3DVRPose::GetRotation() const {
  static_assert(sizeof(S3DFloatMatrix) == sizeof rotation);
  S3DFloatMatrix out;
  // The raw copy needs both types to hold twelve floats in the same row order; the assertion above
  // checks the size alone.
  std::memcpy(&out, rotation, sizeof rotation);
  return out;
}

void S3DVRPose::GetRotation(S3DMatrix& out) const {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      out.At(row, column) = rotation[row][column];
    }
  }
}

void S3DVRPose::SetRotation(const S3DFloatMatrix& m) { std::memcpy(rotation, &m, sizeof rotation); }

S3DVRPointerParameters S3DVRPointerParameters::DefaultParameters() {
  return {0.03f, 5.0f, 0.05f, 0.05f, 0x8000A0A0, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};
}

S3DSceneItemParameter& S3DSceneItemParameter::Reset() {
  matRotation.SetIdentity();
  vPosition = {0.0, 0.0, 0.0};
  flagsChanged = 0;
  optionsRender = 0;
  nTransparency = 0;
  rgbColorMul = 0xFFFFFF;
  rgbColorAdd = 0;
  return *this;
}

uint64_t S3DSceneItemParameter::MakeShadingFlags(uint64_t flagsShading, uint32_t inherited) const {
  uint32_t options = optionsRender | inherited;
  // Each release bit sits 16 places above its option. Options 0x1 with an inherited 0x10000 give
  // 0x10001; shifting gives 0x1, the and leaves 0x10000, and toon shading stays off.
  options &= ~(options >> 16);
  constexpr uint64_t kToon = 0x8, kBorder = 0x80000, kHigh10 = uint64_t{0x10} << 32, kHigh20 = uint64_t{0x20} << 32;
  uint64_t flags = flagsShading & ~(kToon | kBorder | kHigh10 | kHigh20);
  if (options & 0x1) {
    flags |= kToon;
  }
  if (options & 0x2) {
    flags |= kBorder;
  }
  if (options & 0x4) {
    flags |= kHigh10;
  }
  if (options & 0x10) {
    flags |= kHigh20;
  }
  return flags;
}

void S3DSceneItemParameter::Write(ZGLRecordWriter& writer) const {
  for (int i = 0; i < 9; ++i) {
    // Indexing from m11 needs the nine elements to be contiguous doubles, row by row.
    writer.F64((&matRotation.m11)[i]);
  }
  writer.F64(vPosition.x).F64(vPosition.y).F64(vPosition.z);
  writer.U32(flagsChanged).U32(optionsRender).I32(nTransparency).U32(rgbColorMul).U32(rgbColorAdd).U32(0);
}

void S3DSceneItemParameter::Read(ZGLRecordReader& reader) {
  for (int i = 0; i < 9; ++i) {
    (&matRotation.m11)[i] = reader.F64();
  }
  vPosition.x = reader.F64();
  vPosition.y = reader.F64();
  vPosition.z = reader.F64();
  flagsChanged = reader.U32();
  optionsRender = reader.U32();
  nTransparency = reader.I32();
  rgbColorMul = reader.U32();
  rgbColorAdd = reader.U32();
  // Consuming the zero word leaves the reader at the end of the record.
  reader.U32();
}

S3DScenePendingCounter::S3DScenePendingCounter() { m_event.Create(true); }

}  // namespace ZorvikGL
