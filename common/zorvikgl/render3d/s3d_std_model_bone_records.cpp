// The fixed-size bone records of the standard model file.
#include "common/zorvikgl/render3d/s3d_std_model_bone_records.h"

#include <algorithm>

#include "common/zorvikgl/render3d/s3d_model_bone_space.h"

namespace ZorvikGL {

// Turns bone data into fixed-size records and back, one field at a time. Writer and reader
// functions come in pairs that must list the same fields in the same order and width, because
// position alone tells the fields apart here. S3DBoneInfo sits between record and bone: Of and
// Write lead from a bone to its record, Read and ApplyTo lead back, and the physics block is
// nested through its own pair.
void PutPhysicsParameter(S3DRecordWriter& record, const S3DBonePhysicsParameter& p) {
  for (double value : {p.attenuation, p.shrinkable, p.elasticity, p.min_stretch, p.max_stretch, p.hardness, p.effect,
                       p.limited_angle, p.collision_radius, p.frictional_resistance}) {
    record.PutF64(value);
  }
  record.Put32(p.ex_flags1);
  record.Put32(p.ex_flags2);
}

S3DBonePhysicsParameter GetPhysicsParameter(S3DRecordReader& record) {
  S3DBonePhysicsParameter p;
  // The list holds pointers so that the loop fills p itself. Ten doubles and two 32-bit words make
  // the 88 bytes.
  for (double* value : {&p.attenuation, &p.shrinkable, &p.elasticity, &p.min_stretch, &p.max_stretch, &p.hardness,
                        &p.effect, &p.limited_angle, &p.collision_radius, &p.frictional_resistance}) {
    *value = record.GetF64();
  }
  p.ex_flags1 = record.Get32();
  p.ex_flags2 = record.Get32();
  return p;
}

void PutIKParameter(S3DRecordWriter& record, const S3DModelBoneIKParameter& p) {
  record.Put32(p.flags);
  for (float value : {p.weight, p.min_bent, p.max_bent, p.bend_dir_x, p.bend_dir_y, p.bend_dir_z}) {
    record.PutF32(value);
  }
}

S3DModelBoneIKParameter GetIKParameter(S3DRecordReader& record) {
  S3DModelBoneIKParameter p;
  p.flags = record.Get32();
  // One word of flags and six floats: 4 + 24 = 28 bytes.
  for (float* value : {&p.weight, &p.min_bent, &p.max_bent, &p.bend_dir_x, &p.bend_dir_y, &p.bend_dir_z}) {
    *value = record.GetF32();
  }
  return p;
}

void S3DBoneInfo::Write(S3DRecordWriter& record) const {
  record.PutI32(nameIndex);
  record.PutI32(parentIndex);
  for (float value : position) {
    record.PutF32(value);
  }
  for (float value : handle) {
    record.PutF32(value);
  }
  record.Put32(flags);
  record.PutI32(materialIndex);
  // The physics block starts at byte 40, after two indices, six floats, the flags and the material
  // index, and ends at 128; the 16 floats of the matrix fill the rest up to 192.
  PutPhysicsParameter(record, physics);
  for (float value : original) {
    record.PutF32(value);
  }
}

S3DBoneInfo S3DBoneInfo::Read(S3DRecordReader& record) {
  S3DBoneInfo info;
  info.nameIndex = record.GetI32();
  info.parentIndex = record.GetI32();
  for (float& value : info.position) {
    value = record.GetF32();
  }
  for (float& value : info.handle) {
    value = record.GetF32();
  }
  info.flags = record.Get32();
  info.materialIndex = record.GetI32();
  info.physics = GetPhysicsParameter(record);
  for (float& value : info.original) {
    value = record.GetF32();
  }
  return info;
}

std::vector<uint8_t> S3DBoneInfo::DefaultBytes() {
  S3DBoneInfo info;
  // The three indices start at -1 in a new S3DBoneInfo, so they are set to 0 by hand to be stored
  // as zero bytes.
  info.nameIndex = 0;
  info.parentIndex = 0;
  info.materialIndex = 0;
  S3DRecordWriter record;
  info.Write(record);
  return std::vector<uint8_t>(record.GetData(), record.GetData() + record.GetSize());
}

S3DBoneInfo S3DBoneInfo::Of(S3DModelBoneSpace& bone) {
  // The indices keep their -1 until the caller fills them in.
  S3DBoneInfo info;
  S3DVector position;
  bone.GetLocalPosition(position);
  info.position[0] = float(position.x);
  info.position[1] = float(position.y);
  info.position[2] = float(position.z);
  info.handle[0] = float(bone.m_vRestVector.x);
  info.handle[1] = float(bone.m_vRestVector.y);
  info.handle[2] = float(bone.m_vRestVector.z);
  info.flags = bone.m_nFlags & ~boneFlagPhysicsSuspended;
  info.physics = bone.m_physParameter;
  // Copied whatever the flags say; only ApplyTo looks at the flag.
  std::copy_n(bone.m_matOriginal, 16, info.original);
  return info;
}

void S3DBoneInfo::ApplyTo(S3DModelBoneSpace& bone) const {
  bone.SetLocalPosition(S3DVector{position[0], position[1], position[2]});
  bone.m_vRestVector = S3DVector{handle[0], handle[1], handle[2]};
  bone.m_nFlags = flags;
  bone.m_physParameter = physics;
  // Without the flag the bone keeps the matrix it already has, and the 16 stored floats are
  // ignored.
  if ((flags & boneFlagOriginalMatrix) != 0) {
    std::copy_n(original, 16, bone.m_matOriginal);
  }
}

}  // namespace ZorvikGL
