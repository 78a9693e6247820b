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

namespace ZorvikGL {

class S3DVertexBufferInterface;

class ZORVIK_API S3DCascadePlaneMeshController {
 public:
  struct Plane {
    // Kept and written with the document; the build does not read it.
    S3DVector position{0.0, 0.0, 0.0};
    double unitScale = 1.0;
    int32_t division = 4;
    int32_t cascade = 4;
  };

  const Plane& GetPlane() const { return m_plane; }
  Plane& GetPlane() { return m_plane; }

  // The counts a build uses: divisions clamped to the cap (0 or less builds
  // nothing), rings to 0 … the ring cap.
  static int32_t EffectiveDivision(int32_t division);
  static int32_t EffectiveCascade(int32_t cascade);

  // Appends the plane to buffer as one indexed triangle list without a
  // material: 0; 1 when nothing was built.
  int Build(S3DVertexBufferInterface* buffer) const;

 private:
  Plane m_plane;
};

}  // namespace ZorvikGL
