// ZorvikGL::S3DMeshEditor::BuildBuffer: what the build of one patch fills
// before it is handed to a vertex buffer: vertices with everything they
// carry, quads of four indices in the corner order first, next, previous,
// opposite, and the lines already emitted when edges are drawn once.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_array_set.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

struct S3DMeshEditor::BuildBuffer {
  using Vector3 = Patch::Vector3;

  // The weight maps drawn as vertex attributes, in table order.
  SSystem::SArray<uint32_t> attributeMaps;
  SSystem::SArray<Vector3> positions;
  SSystem::SArray<Vector3> normals;
  SSystem::SArray<Patch::UV> uvs;
  SSystem::SArray<ZGLPixelPair> colors;
  // attributeMaps.GetLength() values per vertex, vertex after vertex.
  SSystem::SArray<float> attributes;
  // The patch vertex each buffer vertex was made from.
  SSystem::SArray<uint32_t> sources;
  SSystem::SArray<uint32_t> quads;
  SSystem::SArraySet<Patch::Edge> edges;

  uint32_t GetVertexCount() const { return positions.GetLength(); }
  uint32_t GetAttributeCount() const { return attributeMaps.GetLength(); }
  // Empties the vertices and quads (the edge set is cleared by the build).
  void ClearGeometry();
  // Appends a copy of the patch's vertex with the normal given; its index.
  uint32_t AddVertex(const Patch& patch, uint32_t vertex, const Vector3& normal);
};

}  // namespace ZorvikGL
