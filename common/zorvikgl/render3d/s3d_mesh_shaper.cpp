/*
 * Lays out and indexes triangle grids that may close on themselves in either direction or shrink
 * to a single vertex at the first or last row. CalcGridLayout counts triangles and vertices,
 * FillGridIndices writes the indices from that layout, and AddGridMesh runs both for a plain grid
 * and passes the result to a render buffer. The layout and the fill must get the same flags and
 * columns, or the counts and the indices disagree.
 */
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"

#include "common/system/s_limits.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DMeshShaper, "ZorvikGL::S3DMeshShaper", VKLObject)

S3DMeshShaper::S3DMeshShaper() = default;

S3DMeshShaper::~S3DMeshShaper() = default;

void S3DMeshShaper::PrepareVertices(unsigned vertexCount, unsigned indexCount) {
  Prepare(m_positions, vertexCount);
  Prepare(m_normals, vertexCount);
  Prepare(m_textureCoordinates, vertexCount);
  Prepare(m_colors, vertexCount);
  Prepare(m_indices, indexCount);
}

uint32_t S3DMeshShaper::CalcGridLayout(GRID_LAYOUT& layout, uint32_t flags, uint32_t columns, uint32_t rows) {
  const uint64_t c = columns, r = rows;
  const uint64_t perRow = 2 * c + ((flags & gridWrapU) ? 2 : 0);
  uint64_t triangles = 0, vertices = (c + 1) * (r + 1), rowCount = r, endApex = (c + 1) * (r + 1);
  uint64_t first = 0;
  if (flags & gridWrapV) {
    rowCount = r + 1;
    triangles = perRow * (r + 1);
  } else {
    uint64_t fans = 0;
    bool empty = false;
    const uint64_t start = (flags & gridStartApex) ? 1 : 0, end = (flags & gridEndApex) ? 1 : 0;
    // An apex replaces one row of quads by a fan with half as many triangles, so two apexes need
    // at least two rows. With 3 columns, 2 rows, both apexes and no wrap, no quad row is left: 6
    // triangles, and 6 vertices with the apexes at 0 and 5.
    if (start) {
      empty = rowCount < 1;
      rowCount = empty ? 0 : rowCount - 1;
      fans += perRow / 2;
      first = 1;
    }
    if (end && !empty) {
      empty = rowCount < 1;
      rowCount = empty ? 0 : rowCount - 1;
      fans += perRow / 2;
    }
    endApex = start + (rowCount + 1) * (c + 1);
    vertices = start + end + (rowCount + 1) * (c + 1);
    triangles = empty ? 0 : perRow * rowCount + fans;
  }
  if (vertices > SSystem::kMaxPrimitiveVertices || triangles * 3 > SSystem::kMaxPrimitiveIndices) {
    layout = {0, 0, 0, 0, 0};
    return 0;
  }
  layout = {uint32_t(triangles), uint32_t(vertices), uint32_t(first), uint32_t(endApex), uint32_t(rowCount)};
  return layout.triangleCount;
}

uint32_t* S3DMeshShaper::FillGridIndices(uint32_t flags, uint32_t columns, const GRID_LAYOUT& layout,
                                         uint32_t* out) {
  uint32_t* const begin = out;
  if (layout.triangleCount == 0) {
    return out;
  }
  const uint32_t c = columns;
  const bool wrapU = (flags & gridWrapU) != 0;
  const bool wrapV = (flags & gridWrapV) != 0;
  auto triangle = [&out](uint32_t a, uint32_t b, uint32_t d) {
    out[0] = a;
    out[1] = b;
    out[2] = d;
    out += 3;
  };
  // The winding is that of a quad row whose upper edge has shrunk to vertex 0.
  if (!wrapV && (flags & gridStartApex)) {
    for (uint32_t i = 0; i < c; ++i) triangle(0, i + 2, i + 1);
    if (wrapU) triangle(0, 1, c + 1);
  }
  uint32_t a = layout.firstRowVertex;
  for (uint32_t row = 0; row < layout.rowCount; ++row) {
    uint32_t b = a + c + 1;
    // Reached only with gridWrapV, where the last row joins the first: with 2 columns and 1 row,
    // endApex is 6, and the second pass goes from a = 3 to b = 6, which becomes 0.
    if (b >= layout.endApex) {
      b -= layout.endApex - layout.firstRowVertex;
    }
    for (uint32_t j = 0; j < c; ++j) {
      triangle(a + j, a + j + 1, b + j);
      triangle(a + j + 1, b + j + 1, b + j);
    }
    if (wrapU) {
      triangle(a + c, a, b + c);
      triangle(a, b, b + c);
    }
    // After the loop a is the last full row, which the end fan builds on.
    a = b;
  }
  if (!wrapV && (flags & gridEndApex)) {
    for (uint32_t i = 0; i < c; ++i) triangle(a + i, a + i + 1, layout.endApex);
    if (wrapU) triangle(a + c, a, layout.endApex);
  }
  if (flags & gridFlip) {
    for (uint32_t* t = begin; t < out; t += 3) {
      const uint32_t swap = t[1];
      t[1] = t[2];
      t[2] = swap;
    }
  }
  return out;
}

int S3DMeshShaper::AddGridMesh(S3DRenderBufferInterface* buffer, S3DMaterial* material, uint32_t columns,
                               uint32_t rows, const S3DVertexPosition* positions) {
  GRID_LAYOUT layout;
  // Zero means no triangles or a grid over the limits; nothing is added then.
  if (CalcGridLayout(layout, 0, columns, rows) == 0) {
    return 1;
  }
  uint32_t* indices = Prepare(m_indices, layout.triangleCount * 3);
  FillGridIndices(0, columns, layout, indices);
  return buffer->AddIndexedTriangleList(material, 0, layout.triangleCount, layout.vertexCount, positions, nullptr,
                                        nullptr, nullptr, indices);
}

}  // namespace ZorvikGL
