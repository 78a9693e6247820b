// ZorvikGL::S3DCollision: a render buffer that also keeps what is added to
// it as collider entries under a tree of bounding spheres, and answers the
// sphere overlap, contact and sweep tests of S3DCollider against them.
//
// Every addition (a primitive list, a sphere, a box, a tube along points, a
// nested collider, a whole vertex buffer) makes one entry with its own local
// frame, taken from the render buffer's transformation stack, and the
// owner tag, mask and margin in force. Triangles are kept four to a block in
// structure-of-arrays form with their normals and corner angles, grouped
// under group spheres, so the tests can reject whole groups and take four
// triangles at once on the SSE path; sweeps also have a box tree over them,
// built with the triangles.
//
// Locks: every change runs under the render buffer's recursive lock. The
// tests take no lock: several threads may query one mesh at once with
// their own query records, as long as nobody changes it meanwhile.
//
// Nested colliders are followed at most kMaxColliderNesting deep, and a
// collision mesh refuses to be added into itself, so a cycle of nested
// meshes ends the descent instead of the stack.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/render3d/s3d_collision_entry.h"
#include "common/zorvikgl/render3d/s3d_collision_query.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"

namespace ZorvikGL {

// The world transform of an entry's frame through a query's nesting chain,
// with the owner tag, id and entry of the outermost entry.
struct S3DCollisionWorldTransform {
  S3DFloatMatrix matrix;
  float translation[3];
  void* ownerTag;
  int32_t id;
  S3DCollisionEntry* entry;
};

class ZORVIK_API S3DCollision : public S3DRenderBuffer, public S3DCollider {
  VKL_DECLARE_RUNTIME_CLASS(S3DCollision, S3DRenderBuffer, S3DCollider)

 public:
  // Floats of one triangle block (20 attributes of four lanes) and of one
  // block of four group spheres.
  static constexpr unsigned kBlockFloats = 80;
  static constexpr unsigned kSphereBlockFloats = 16;
  // Attributes of a triangle block.
  enum BlockAttribute : unsigned {
    attrA = 0, attrB = 3, attrC = 6, attrNormal = 9, attrAB = 12, attrAC = 13, attrBC = 14,
    attrCosB = 15, attrSinB = 16, attrCosC = 17, attrSinC = 18, attrRotation = 19,
  };

  S3DCollision();
  ~S3DCollision() override;

  // ---- additions of the collision mesh
  // 0; 1 when the radius is not positive.
  virtual int AddSphere(const float* centre, float radius, int32_t id);
  // 0; 1 when a half size is below 1e-8 in magnitude.
  virtual int AddBox(const float* position, const float* halfSizes, int32_t id);
  // A tube of radius through the points; 1 when the radius is not positive.
  virtual int AddPolyline(const S3DFloatVector* points, unsigned count, float radius);
  // Another collider tested in the frame of the current transformation
  // times the instance matrix (16 floats, divided by element 15), or null.
  // 1 for this mesh itself; 0 otherwise (nothing enters the tree when the
  // frame is singular).
  int AddCollider(S3DCollider* collider, const float* instanceMatrix, int32_t id);

  // ---- render-buffer operations with their collision data
  int PushTransformation() override;
  int PopTransformation() override;
  int ResetTransformation() override;
  int AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type, unsigned indexCount,
                              unsigned vertexCount, const S3DVertexPosition* positions,
                              const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                              const S3DVertexColorPair* colors, const uint32_t* indices) override;
  int AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source, int first,
                      int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                      const S3DVertexColorPair* instanceColors) override;
  int UpdateIndexedPrimitiveList(unsigned mesh, uint32_t renderFlags, unsigned indexCount, unsigned vertexCount,
                                 const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                 const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                 const uint32_t* indices) override;
  void ClearBuffer() override;
  bool InitializePrimitiveList(PrimitiveList* list, const S3DVertexPosition* positions,
                               const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                               const S3DVertexColorPair* colors) override;

  // ---- the tree
  // Nodes made between the outermost BeginBatch and its EndBatch join the
  // tree together, as one subtree built by pairing.
  void BeginBatch();
  void EndBatch();
  // The root of a tree over nodes (reordered and consumed), or null.
  S3DCollisionNode* BuildSphereTree(std::vector<S3DCollisionNode*>& nodes);
  void InsertSphereNode(S3DCollisionNode* node);
  S3DCollisionNode* GetRoot() const { return m_pRoot; }

  // ---- what owners set directly before adding geometry
  void* m_pOwnerTag = nullptr;
  uint64_t m_nMask = collisionClassDefault;
  float m_fpMargin = 0;

  const std::vector<S3DCollisionEntry*>& GetEntries() const { return m_entries; }
  const std::vector<uint32_t>& GetAdditionMap() const { return m_additions; }
  int32_t GetBatchDepth() const { return m_nBatchDepth; }

  // ---- S3DCollider
  bool GetBoundingSphere(S3DVector& centre, double& radius) override;
  bool IsColliding(const S3DVector& point, float radius, S3DCollisionQuery& query) override;
  bool FindContact(const S3DVector& point, float radius, S3DCollisionQuery& query) override;
  bool SweepSphere(const S3DVector& start, const S3DVector& end, float radius, S3DCollisionQuery& query) override;

  // ---- what filters read
  // The world transform of entry's frame through query's nesting chain.
  static void ComposeWorldTransform(S3DCollisionWorldTransform& out, const S3DCollisionQuery& query,
                                    const S3DCollisionEntry* entry);
  // n through m when m is not a rotation times a uniform scale.
  static S3DFloatVector TransformNormal(const S3DFloatVector& n, const S3DFloatMatrix& m);

  // ---- the triangle tests of a mesh entry, in its local frame
  static bool OverlapTriangles(const S3DCollisionEntry* entry, const S3DFloatVector& point, float radius);
  static bool ContactTriangles(S3DCollisionEntry* entry, const S3DFloatVector& point, float radius,
                               S3DCollisionQuery& query);
  // Without a filter the sweep walks the entry's box tree front to back;
  // with one (and for entries without a tree) it walks the groups in stored
  // order (SweepTrianglesLinear). Both give the same answer bit for bit.
  static bool SweepTriangles(S3DCollisionEntry* entry, const S3DFloatVector& start, float radius,
                             const S3DFloatVector& end, S3DCollisionQuery& query);
  static bool SweepTrianglesLinear(S3DCollisionEntry* entry, const S3DFloatVector& start, float radius,
                                   const S3DFloatVector& end, S3DCollisionQuery& query);
  // The group exponent of a mesh of count triangles.
  static int32_t GroupExponent(uint32_t count);

 private:
  struct SavedState {
    void* ownerTag;
    float margin;
    uint64_t mask;
  };

  S3DCollisionEntry* NewEntry(uint32_t kind, int32_t id);
  // From the current transformation, with an instance matrix when given.
  // False when the frame is singular.
  bool SetEntryTransform(S3DCollisionEntry* entry, const S3DMeshTransform* transform, const float* instance);
  // Appends the entry, maps the addition and inserts the entry's node.
  void CommitEntry(S3DCollisionEntry* entry);
  void InsertEntry(S3DCollisionEntry* entry);
  // Triangle storage and data of a mesh entry for count triangles from
  // list; false when no memory can be had.
  bool BuildTriangleData(S3DCollisionEntry* entry, const PrimitiveList* list, uint32_t count);
  S3DCollisionNode* NewNode();
  void RefitUp(S3DCollisionNode* node);
  void JoinNodes(S3DCollisionNode* node, S3DCollisionNode* other);
  void Adopt(S3DCollisionNode* parent, S3DCollisionNode* child, S3DCollisionNode* node);

  // Walks; depth counts the nested colliders entered.
  bool OverlapNode(const S3DCollisionNode* node, const S3DVector& point, float radius, S3DCollisionQuery& query);
  bool OverlapEntryLocal(S3DCollisionEntry* entry, const S3DFloatVector& point, float radius,
                         S3DCollisionQuery& query);
  bool ContactNode(const S3DCollisionNode* node, const S3DVector& point, float radius, S3DCollisionQuery& query);
  bool ContactEntryLocal(S3DCollisionEntry* entry, const S3DFloatVector& point, float radius,
                         S3DCollisionQuery& query);
  void SweepNode(const S3DCollisionNode* node, const S3DVector& start, const S3DVector& direction, double length,
                 float radius, S3DCollisionQuery& query, bool& hit);
  bool SweepEntry(S3DCollisionEntry* entry, const S3DVector& start, const S3DVector& end, double length,
                  float radius, S3DCollisionQuery& query);
  bool SweepEntryLocal(S3DCollisionEntry* entry, const S3DFloatVector& start, float radius,
                       const S3DFloatVector& end, S3DCollisionQuery& query);
  // Enters a nested collider when the depth allows; false otherwise.
  static bool EnterNested(S3DCollisionQuery& query, S3DCollisionQuery::ChainNode& link, S3DCollisionEntry* entry);

  std::vector<S3DCollisionEntry*> m_entries;
  std::vector<uint32_t> m_additions;
  std::vector<S3DCollisionNode*> m_pending;
  int32_t m_nBatchDepth = 0;
  std::vector<SavedState> m_states;
};

}  // namespace ZorvikGL
