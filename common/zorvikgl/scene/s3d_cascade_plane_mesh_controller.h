// ZorvikGL::S3DCascadePlaneMeshController: the generator of tag
// "cascade_plane_mesh". It appends a flat square grid in the x–z plane
// (facing −y) surrounded by square rings, each twice the size of the one
// inside it and coarser (four segments a side), stitched to it without
// cracks: a plane whose resolution falls off with the distance from its
// centre. The whole plane, rings included, maps onto the unit texture
// square.
//
// Divisions past the limits header's cap per direction count as the cap,
// ring counts past its ring cap as that cap (each ring doubles the half
// size), and a grid past the generated-vertex cap builds nothing.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_mesh_controller.h"

namespace ZorvikGL {

class S3DVertexBufferInterface;

class ZORVIK_API S3DCascadePlaneMeshController : public S3DMeshBufferItemSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(S3DCascadePlaneMeshController, S3DMeshBufferItemSerializer::MeshController)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t { rowPosition = 0, rowUnitScale, rowDivision, rowCascade };

  struct Plane {
    // Kept and written with the document; the build does not read it.
    S3DVector position{0.0, 0.0, 0.0};
    double unitScale = 1.0;
    int32_t division = 4;
    int32_t cascade = 4;
  };

  S3DCascadePlaneMeshController();
  ~S3DCascadePlaneMeshController() override;
  // The creation function of the "cascade_plane_mesh" tag.
  static VKLObject* CreateObject();

  const Plane& GetPlane() const { return m_plane; }
  Plane& GetPlane() { return m_plane; }

  // The counts a build uses: divisions clamped to the cap (0 or less builds
  // nothing), rings to 0 … the ring cap.
  static int32_t EffectiveDivision(int32_t division);
  static int32_t EffectiveCascade(int32_t cascade);

  // Appends the plane to buffer as one indexed triangle list without a
  // material: 0; 1 when nothing was built.
  int Build(S3DVertexBufferInterface* buffer) const;

  // ---- parameters, stored as given
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;

  // ---- generator: Build on the first buffer
  void BuildMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                 uint32_t count) override;
  void UpdateMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                  uint32_t count) override;

 private:
  Plane m_plane;
};

}  // namespace ZorvikGL
