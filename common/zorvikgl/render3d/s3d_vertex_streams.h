// Streams made from a mesh's positions: vertex normals and texture axes
// (the directions in which the texture coordinates grow), as the devices
// need them when a mesh brings none.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

namespace ZorvikGL {

// Normals into normals (grown to vertexCount): indexed triangle lists sum
// the face normals at each vertex, unindexed lists give each triangle its
// face normal, unindexed strips sum the faces of the strip at each vertex.
// False (normals untouched) for any other case.
ZORVIK_API bool S3DMakeVertexNormals(SSystem::SArray<S3DVertexPosition>& normals, int32_t kind,
                                     unsigned triangleCount, unsigned vertexCount,
                                     const S3DVertexPosition* positions, const uint32_t* indices);

// The U and V axes of indexed triangle lists and unindexed strips (unit
// vectors, summed over the triangles at each vertex); false otherwise.
ZORVIK_API bool S3DMakeTextureAxes(SSystem::SArray<S3DVertexPosition>& axisX, SSystem::SArray<S3DVertexPosition>& axisY,
                                   int32_t kind, unsigned triangleCount, unsigned vertexCount,
                                   const S3DVertexPosition* positions, const S2DVector* textureCoordinates,
                                   const uint32_t* indices);

}  // namespace ZorvikGL
