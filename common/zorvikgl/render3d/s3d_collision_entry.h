// ZorvikGL::S3DCollisionEntry and S3DCollisionNode: one primitive of a
// collision mesh with its own local frame and bound, and the node of the
// mesh's bounding-sphere tree (at most two children; a node may carry an
// entry and children at once, its sphere enclosing all of them).
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"

namespace ZorvikGL {

class S3DCollider;
struct S3DCollisionNode;

enum S3DCollisionEntryKind : uint32_t {
  collisionMesh = 0,            // triangle blocks and group spheres
  collisionNested = 1,          // another collider, tested in the entry's frame
  collisionSphere = 2,          // the local sphere itself (margin included)
  collisionBox = 3,             // the cube [−1, 1] on every axis
  collisionSegmentList = 4,     // segments between index pairs, thickened by the margin
  collisionSegmentStrip = 5,    // segments between consecutive vertices
  collisionPointList = 6,       // spheres of the margin's radius around the vertices
};

struct S3DCollisionEntry {
  uint32_t kind;            // S3DCollisionEntryKind
  double position[3];       // translation of the local frame
  S3DFloatMatrix matrix;    // local to parent: parent i = row i · local + position i
  S3DFloatMatrix inverse;   // parent to local: inverse · (point − position)
  float scale;              // local units per parent unit
  uint8_t uniform;          // 1 when the inverse is a rotation times a uniform scale
  float localSphere[4];     // centre and radius in the local frame
  float margin;
  S3DCollisionNode* leafNode;
  int32_t groupExponent;    // triangles grouped in runs of 2^(e+2)
  float* groupSpheres;
  void* triangleBlocks;
  float* blockSpheres;           // centre and radius of each block's four triangles
  uint32_t* triangleOrder;       // list triangle index of each stored triangle (stored near to near)
  uint32_t triangleCapacity;     // triangles the blocks have room for
  uint32_t sphereBlockCapacity;  // blocks of four group spheres there is room for
  void* sweepTree;               // the sweeps' box tree and its triangle list (null: sweeps walk the groups)
  uint32_t sweepTreeBytes;       // bytes there is room for
  S3DCollider* nestedCollider;  // borrowed
  int32_t id;
  int32_t additionNumber;
  void* primitiveList;
  uint32_t elementCount;
  void* ownerTag;
  uint64_t mask;
};

struct S3DCollisionNode {
  double centre[3];
  double radius;
  S3DCollisionEntry* entry;  // null for a pure inner node
  S3DCollisionNode* parent;  // null at the root
  S3DCollisionNode* child[2];
};

}  // namespace ZorvikGL
