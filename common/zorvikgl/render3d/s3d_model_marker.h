// ZorvikGL::S3DModelMarker: a marker of a model: a named point, or a
// collider shape (sphere, box or tube) that the animated model turns into
// collision geometry, placed by an orientation quaternion and a position,
// optionally attached to a bone.
//
// The record keeps a copy of the XML element it was read from, so that
// attributes and children it does not know are written back unchanged. The
// marker's id is an attribute of that element, read and written by the
// model, not here.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"

namespace ZorvikGL {

// Kinds, named by the element's tag.
inline constexpr uint32_t markerPosition = 0;
inline constexpr uint32_t markerBoneCollider = 1;
inline constexpr uint32_t markerCollision = 2;
inline constexpr uint32_t markerCollider = 3;
inline constexpr uint32_t markerEffector = 4;
// Shapes, named by the "shape" attribute.
inline constexpr uint32_t markerShapeSphere = 0;
inline constexpr uint32_t markerShapeCube = 1;
inline constexpr uint32_t markerShapeTube = 2;

ZORVIK_API extern const SSystem::SXMLDocument::NAMED_VALUE g_s3dMarkerKindNames[];
ZORVIK_API extern const SSystem::SXMLDocument::NAMED_VALUE g_s3dMarkerShapeNames[];

struct ZORVIK_API S3DModelMarker {
  static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  S3DModelMarker() = default;
  // A copy of the fields and of the kept element.
  S3DModelMarker(const S3DModelMarker& source);
  S3DModelMarker& operator=(const S3DModelMarker& source);

  // Keeps a copy of element, then reads the kind from its tag, the shape,
  // "collider_index", the fifteen floats and "ref_bone"; what is absent or
  // unknown (a tag or shape name that differs in anything, letter case
  // included) leaves the field as it is. 0.
  int ReadXML(const SSystem::SXMLDocument& element);
  // Writes the fields into the kept element: the kind's name as its tag,
  // then the attributes; the rest of the element stays. 0.
  int WriteXML();
  // The element read or written last (or an empty one).
  SSystem::SXMLDocument& GetElement() { return element; }
  const SSystem::SXMLDocument& GetElement() const { return element; }

  uint32_t kind = markerPosition;
  uint32_t shape = markerShapeSphere;
  int32_t collider_index = -1;  // 0-15 select a collision group; others leave it
  float q0 = 1.0f, q1 = 0.0f, q2 = 0.0f, q3 = 0.0f;  // w, x, y, z, not normalised
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float dx = 0.0f, dy = 0.0f, dz = 1.0f;  // a tube's direction
  float sx = 1.0f, sy = 1.0f, sz = 1.0f;  // a sphere frame's scale, a box's half sizes
  float radius = 1.0f;
  float length = 1.0f;
  SSystem::SString ref_bone;
  SSystem::SXMLDocument element;
};

}  // namespace ZorvikGL
