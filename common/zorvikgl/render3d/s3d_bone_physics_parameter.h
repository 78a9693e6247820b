// ZorvikGL::S3DBonePhysicsParameter: the spring-like physics of one bone's
// tip, also the value of a model's physics-material palette; and the
// bone's flag word with its XML names.
//
// The record reads and writes itself as the attributes of a
// "phys_material" element: ten reals and two hexadecimal flag words. An
// absent attribute keeps what the record holds, so a reader fills the
// record with the defaults (or a palette entry) first.
#pragma once

#include <cstdint>

#include "common/system/s_xml_document.h"

namespace ZorvikGL {

// Bone flags (one word a bone).
inline constexpr uint32_t boneFlagPhysics = 0x1;         // the tip is simulated
inline constexpr uint32_t boneFlagNoCollision = 0x10;    // the tip ignores colliders
inline constexpr uint32_t boneFlagTrackPosition = 0x100; // solving stops at this bone
inline constexpr uint32_t boneFlagOriginalMatrix = 0x200; // carries an original matrix
inline constexpr uint32_t boneFlagPhysicsSuspended = 0x10000;  // never stored in a file
// The simulation runs for a bone when (flags & boneFlagPhysicsMask) equals boneFlagPhysics.
inline constexpr uint32_t boneFlagPhysicsMask = boneFlagPhysics | boneFlagPhysicsSuspended;

// The names of a bone's "flags" attribute.
ZORVIK_API extern const SSystem::SXMLDocument::NAMED_VALUE g_s3dBoneFlagNames[];

// Bits of ex_flags1: with exFlagExcludeColliders, bits 0-5 name the marker
// collider indices 0-5 that the bone ignores.
inline constexpr uint32_t exFlagExcludeColliders = 0x10000;
inline constexpr uint32_t exFlagColliderIndexMask = 0x3F;

struct ZORVIK_API S3DBonePhysicsParameter {
  double attenuation = 0.995;
  double shrinkable = 0.9;
  double elasticity = 0.9;
  double min_stretch = 0.95;
  double max_stretch = 1.05;
  double hardness = 0.1;
  double effect = 0.5;
  double limited_angle = 120.0;
  double collision_radius = 0.0;
  double frictional_resistance = 0.001;
  uint32_t ex_flags1 = 0;
  uint32_t ex_flags2 = 0;

  // Reads the attributes present (reals; the flag words as hexadecimal,
  // low 32 bits). 0.
  int ReadXML(SSystem::SXMLDocument& element);
  // Sets all twelve attributes. 0.
  int WriteXML(SSystem::SXMLDocument& element) const;

  bool operator==(const S3DBonePhysicsParameter& other) const;
};

}  // namespace ZorvikGL
