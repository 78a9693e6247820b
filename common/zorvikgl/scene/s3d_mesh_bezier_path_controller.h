// ZorvikGL::S3DMeshBezierPathController: the generator of tag "path_mesh".
// It bends meshes of a model asset along a Bezier path (rails, ropes,
// roads): the path is sampled into a chain of frames (64 steps a segment,
// each with a point, a parallel-transported orientation, a scale, a colour
// and its arc length), and the chosen meshes are laid end to end along the
// arc, unit after unit. A vertex goes by its z along the arc and by its x
// and y across it. Up to four output buffers are filled, each from its own
// row of reference meshes; the path record's slot picks the mesh of a unit.
//
// Units are laid while they start before the path's end (the last one may
// reach past it along the last direction); a unit length that is not above
// 0 places nothing and one build walks at most SSystem::kMaxPathMeshUnits
// units over at most SSystem::kMaxPathMeshSegments segments. Each reference
// list goes out as one primitive per build holding all its units; a build
// writes at most SSystem::kMaxGeneratedVertices vertices and
// kMaxGeneratedIndices indices over all its materials, stopping at the unit
// that would pass them. The rows "ref_mesh%d" follow material count × mesh
// count, within SSystem::kMaxDynamicParameterRows rows in all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_limits.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_float_quaternion.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/s3d_encoded_transform_array.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_mesh_controller.h"

namespace ZorvikGL {

class S3DModelBuffer;

class ZORVIK_API S3DMeshBezierPathController : public S3DMeshBufferItemSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(S3DMeshBezierPathController, S3DMeshBufferItemSerializer::MeshController)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t { rowRefModel = 0, rowPath, rowUnitLength, rowMaterialCount, rowMeshCount, rowFirstMesh };
  static constexpr uint32_t kMaxMaterials = 4;
  static constexpr uint32_t kStepsPerSegment = 64;

  // One sample of the path.
  struct Frame {
    S3DFloatVector point;
    S3DFloatVector direction;  // towards the next frame (the tangent on the last)
    double piece;              // distance to the next frame (0 on the last)
    double arc;                // arc length from the path's start
    S3DFloatQuaternion orientation;  // twisted
    float scale[3];
    uint32_t colour;
    int32_t slot;
  };
  // One triangle list of a reference mesh, its vertices in ascending z.
  struct RefList {
    const S3DModelBuffer::MeshEntry* entry;
    const S3DVertexPosition* vertices;
    const S3DVertexPosition* normals;  // null when the list has none
    uint32_t vertexCount;
    uint32_t indexCount;
    float zMin, zMax;
    std::vector<uint32_t> order;
  };
  using RefMesh = std::vector<RefList>;  // empty: the slot places nothing
  // What one build may still write, shared by its materials.
  struct Budget {
    uint64_t vertices = SSystem::kMaxGeneratedVertices;
    uint64_t indices = SSystem::kMaxGeneratedIndices;
  };

  S3DMeshBezierPathController();
  ~S3DMeshBezierPathController() override;
  // The creation function of the "path_mesh" tag.
  static VKLObject* CreateObject();

  S3DModelBuffer* GetResolvedModel() const { return m_pModel; }
  uint32_t GetMaterialCount() const { return m_nMaterials; }
  uint32_t GetMeshCount() const { return m_nMeshes; }
  const S3DEncodedTransformArray& GetPath() const { return m_path; }
  // The reference mesh of a material's slot, or null when it is empty.
  const RefMesh* GetRefMesh(uint32_t material, uint32_t slot) const;

  // Samples path into frames (empty below 2 records), over its first
  // kMaxPathMeshSegments segments.
  static void BuildFrames(const S3DEncodedTransformArray& path, std::vector<Frame>& frames);
  // Lays the units of material m along frames into buffer within budget
  // (a whole build's without one): the units walked.
  uint32_t BuildMaterial(const std::vector<Frame>& frames, uint32_t m, S3DVertexBufferInterface* buffer) const;
  uint32_t BuildMaterial(const std::vector<Frame>& frames, uint32_t m, S3DVertexBufferInterface* buffer,
                         Budget& budget) const;
  // Looks the model and every named mesh up again.
  void Resolve();

  // ---- parameters
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  // Material count: 1 … 4 (above 4 is 4, 0 or less ignored); mesh count: 0
  // or more, each material keeping its first names. A count that would grow
  // the rows past the cap is ignored.
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  uint32_t ResolveReferences(S3DSceneComposer::Composition* composition, ItemSerializer* item,
                             uint32_t flags) override;

  // ---- generator
  void BuildMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                 uint32_t count) override;
  void UpdateMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                  uint32_t count) override;

 private:
  bool RebuildRows(uint32_t materials, uint32_t meshes);
  void ResolveSlot(uint32_t i);
  // A unit that places its slot's mesh: the frame it starts in, its arc
  // position there and the slot.
  struct Unit {
    uint32_t frame;
    uint32_t slot;
    double start;
  };
  uint32_t WalkUnits(const std::vector<Frame>& frames, uint32_t m, Budget& budget, std::vector<Unit>& units) const;
  void PlaceUnits(const std::vector<Frame>& frames, uint32_t m, const std::vector<Unit>& units,
                  S3DVertexBufferInterface* buffer) const;
  // Writes one unit of list at vertex base and index base of out.
  static void PlaceList(const std::vector<Frame>& frames, const RefList& list, const Unit& unit,
                        const S3DVertexBufferInterface::PrimitiveBuffer& out, uint32_t vertexBase,
                        uint32_t indexBase);

  double m_dUnitLength = 1.0;
  SSystem::SString m_strModel;
  S3DModelBuffer* m_pModel = nullptr;
  std::vector<SSystem::SString> m_names;  // one per row 5 + i
  S3DEncodedTransformArray m_path;
  uint32_t m_nMaterials = 1;
  uint32_t m_nMeshes = 1;
  std::vector<RefMesh> m_refs;  // one per row 5 + i
  std::vector<std::u16string> m_rowIds, m_rowNames;
};

}  // namespace ZorvikGL
