// The fixed-size bone records of the standard model file, written and read
// field by field: "boneinfo" (192 bytes), "ik_param" (28 bytes), the
// 88-byte physics parameters (also the body of a palette "material"), the
// 24-byte "efphybon" entry and the 272-byte "weightmp" header.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/render3d/s3d_bone_physics_parameter.h"
#include "common/zorvikgl/render3d/s3d_chunk_record.h"
#include "common/zorvikgl/render3d/s3d_model_bone_records.h"

namespace ZorvikGL {

class S3DModelBoneSpace;

inline constexpr unsigned kBoneInfoBytes = 192;
inline constexpr unsigned kIKParameterBytes = 28;
inline constexpr unsigned kPhysicsParameterBytes = 88;
inline constexpr unsigned kEffectiveBoneBytes = 24;
inline constexpr unsigned kWeightHeaderBytes = 272;
inline constexpr uint32_t kWeightSparse = 0x1;

void PutPhysicsParameter(S3DRecordWriter& record, const S3DBonePhysicsParameter& parameter);
S3DBonePhysicsParameter GetPhysicsParameter(S3DRecordReader& record);
void PutIKParameter(S3DRecordWriter& record, const S3DModelBoneIKParameter& parameter);
S3DModelBoneIKParameter GetIKParameter(S3DRecordReader& record);

// The fields of a "boneinfo" record.
struct S3DBoneInfo {
  int32_t nameIndex = -1;
  int32_t parentIndex = -1;
  float position[3] = {0, 0, 0};
  float handle[3] = {0, 0, 0};
  uint32_t flags = 0;
  int32_t materialIndex = -1;
  S3DBonePhysicsParameter physics;
  float original[16] = {};

  // The record as stored.
  void Write(S3DRecordWriter& record) const;
  static S3DBoneInfo Read(S3DRecordReader& record);
  // The bytes a short record is read over: the default physics parameters,
  // every other field zero.
  static std::vector<uint8_t> DefaultBytes();
  // The bone's position in its parent, rest vector, flags (bit 0x10000
  // dropped), physics parameters and original matrix; the indices are the
  // caller's.
  static S3DBoneInfo Of(S3DModelBoneSpace& bone);
  // Position, rest vector, flags, physics parameters and, with flag 0x200,
  // the original matrix.
  void ApplyTo(S3DModelBoneSpace& bone) const;
};

}  // namespace ZorvikGL
