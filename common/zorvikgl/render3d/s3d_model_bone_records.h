// The inverse-kinematics parameters of one bone and the effective-bone
// links of a physics bone. The model's bone space takes them in as its
// S3DModelBoneSpace::IKParameter and S3DModelBoneSpace::EffectiveBone.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"

namespace ZorvikGL {

// Flags of the IK parameters.
inline constexpr uint32_t ikFlagMinBent = 0x1;        // carried; the solver does not test it
inline constexpr uint32_t ikFlagMaxBent = 0x2;        // the max_bent limit is in force
inline constexpr uint32_t ikFlagBendDirection = 0x4;  // the bend direction picks the elbow plane
inline constexpr uint32_t ikFlagParentAxis = 0x8;     // the parent turns about the bend direction first
inline constexpr uint32_t ikFlagTerminate = 0x8000;   // the chain stops at this bone

// The names of the "flags" attribute of "ik_parameter".
ZORVIK_API extern const SSystem::SXMLDocument::NAMED_VALUE g_s3dIKFlagNames[];

struct S3DModelBoneIKParameter {
  uint32_t flags = 0;
  float weight = 1.0f;       // bounds how far the joint may fold
  float min_bent = 0.0f;     // degrees, carried
  float max_bent = 180.0f;   // degrees, with ikFlagMaxBent
  float bend_dir_x = 0.0f;   // bend direction in model space; counts when
  float bend_dir_y = 0.0f;   // its squared length exceeds 1e-7
  float bend_dir_z = 0.0f;
};

// A link from a physics bone to another bone of the model whose rotation
// steers its rest direction. Owned by the bone's list.
struct S3DModelBoneEffectiveBone {
  static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  SSystem::SString bone;
  double weight = 0.0;
};

}  // namespace ZorvikGL
