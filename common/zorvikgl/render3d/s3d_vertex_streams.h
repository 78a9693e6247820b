// Streams made from a mesh's positions: vertex normals and texture axes
// (the directions in which the texture coordinates grow), as the devices
// need them when a mesh brings none; and the check that a list's indices
// stay inside its vertices.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

namespace ZorvikGL {

// S3DRenderBuffer::NormalGenerator's normals into normals: indexed
// triangle lists and unindexed strips average the unit face normals at
// each vertex, unindexed lists give each triangle its face normal. False
// (normals untouched) for any other case.
ZORVIK_API bool S3DMakeVertexNormals(SSystem::SArray<S3DVertexPosition>& normals, int32_t kind,
                                     unsigned triangleCount, unsigned vertexCount,
                                     const S3DVertexPosition* positions, const uint32_t* indices);

// S3DRenderBuffer::TangentGenerator's U and V axes (tangents and
// binormals averaged over the triangles at each vertex, not normalised) of
// indexed triangle lists and unindexed strips; false otherwise.
ZORVIK_API bool S3DMakeTextureAxes(SSystem::SArray<S3DVertexPosition>& axisX, SSystem::SArray<S3DVertexPosition>& axisY,
                                   int32_t kind, unsigned triangleCount, unsigned vertexCount,
                                   const S3DVertexPosition* positions, const S2DVector* textureCoordinates,
                                   const uint32_t* indices);

// Whether a list of indexCount entries reads nothing past vertexCount
// vertices: every index below it, or, without indices, no more entries
// than vertices. Arrays in client memory are read by GL as they lie.
ZORVIK_API bool S3DIndicesInRange(const uint32_t* indices, unsigned indexCount, unsigned vertexCount);

}  // namespace ZorvikGL
