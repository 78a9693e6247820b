// ZorvikGL::S3DCollisionQuery and S3DCollider: the record every collision
// test carries in and out, and the abstract collider that answers overlap,
// contact and sweep tests of a sphere.
//
// The record says what may be hit (include and exclude masks, an ignored
// owner, an ignore list, a filter with its user data) and receives the
// result (nearest distance, hit point and normal in the hit entry's frame
// and in the caller's, the hit entry's world transform, entries, ids,
// element). Collision masks are 64-bit: bits 0 to 21 are the owner's own
// categories, bit 22 + c is collision class c.
//
// Colliders take no lock: several threads may query one collider at once,
// each with its own record, as long as nobody changes the collider.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"

namespace ZorvikGL {

struct S3DCollisionEntry;
struct S3DCollisionNode;
struct S3DVector;

// The first bit of the collision classes in a mask: class c is bit 22 + c.
inline constexpr int collisionClassShift = 22;
// Collision class 0, the class of every new collision entry.
inline constexpr uint64_t collisionClassDefault = uint64_t{1} << collisionClassShift;

struct ZORVIK_API S3DCollisionQuery {
  // Asked before a candidate is accepted, with point and normal in the frame
  // of the entry under test: 0 accepts, anything else rejects and the search
  // goes on; 2 also ends the test of that mesh entry.
  using FilterCallback = int32_t (*)(S3DCollisionQuery* query, const float* point, const float* normal,
                                     S3DCollisionEntry* entry, int32_t element);
  // Filter results.
  static constexpr int32_t filterAccept = 0;
  static constexpr int32_t filterReject = 1;
  static constexpr int32_t filterRejectEntry = 2;

  // One enclosing entry while a nested collider is being tested; the tests
  // push these on their own stack, innermost first.
  struct ChainNode {
    ChainNode* next;
    S3DCollisionEntry* entry;
  };

  float localPoint[3];
  float worldPoint[3];
  float localNormal[3];
  float worldNormal[3];    // unit
  float reflection[3];     // the sweep direction reflected at the world normal
  float triangleCoordinates[2];
  float reserved0[2];
  uint32_t color;
  uint32_t reserved1[10];
  S3DFloatMatrix hitMatrix;  // world transform of the hit entry's frame
  float hitTranslation[3];
  float nearestDistance;     // limit and result of sweeps
  int32_t hitId;
  int32_t hitAddition;
  int32_t element;           // triangle, segment or point inside the hit entry (0 for shapes)
  S3DCollisionEntry* hitEntry;    // the outermost entry hit
  S3DCollisionEntry* innerEntry;  // the entry actually hit
  void* hitTriangle;              // the triangle block of the hit triangle
  uint64_t excludeMask;
  uint64_t includeMask;
  const void* ignoredOwner;
  S3DCollisionEntry* const* ignoreList;
  uint32_t ignoreCount;
  FilterCallback filter;
  void* userData;
  ChainNode* chain;

  // Zeroes the record, then: colour 0xffffff, identity hit matrix, nearest
  // distance 1e30, ids and element −1, include mask all ones, ignored owner
  // the record itself.
  S3DCollisionQuery();
  S3DCollisionQuery(const S3DCollisionQuery&) = default;
  S3DCollisionQuery& operator=(const S3DCollisionQuery&) = default;

  // True when the masks, the ignored owner or the ignore list skip entry.
  bool IsExcluded(const S3DCollisionEntry* entry) const;
  // The collision-class bits (class c is bit c) that entry, or else the
  // first entry of the nesting chain that has any, shares with classMask;
  // 0 when none does. entry may be null.
  uint32_t TestEntryClass(const S3DCollisionEntry* entry, uint32_t classMask) const;
  // u and v of the local point in the hit triangle (the point is
  // P0 + u (P1 − P0) + v (P2 − P0) in the triangle's list order), written
  // into triangleCoordinates: 0, or 1 without a hit triangle.
  int GetTriangleCoordinates();
};

class ZORVIK_API S3DCollider : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DCollider, SSystem::SObject)

 public:
  // True with a sphere that encloses everything the collider can hit; false
  // when it is empty.
  virtual bool GetBoundingSphere(S3DVector& centre, double& radius) = 0;
  // True when a sphere at point overlaps anything the query does not skip
  // (the first overlap wins; the query then holds entries and ids).
  virtual bool IsColliding(const S3DVector& point, float radius, S3DCollisionQuery& query) = 0;
  // True when the sphere touches anything not skipped that the filter
  // accepts (the first accepted contact wins; the query then holds world
  // point and normal, hit transform, entries, ids and element).
  virtual bool FindContact(const S3DVector& point, float radius, S3DCollisionQuery& query) = 0;
  // True when the sphere moved from start towards end hits anything not
  // skipped closer than the query's nearest distance (the nearest accepted
  // hit wins and lowers the nearest distance).
  virtual bool SweepSphere(const S3DVector& start, const S3DVector& end, float radius,
                           S3DCollisionQuery& query) = 0;

 protected:
  S3DCollisionNode* m_pRoot = nullptr;  // root of the sphere tree; null when empty
};

}  // namespace ZorvikGL
