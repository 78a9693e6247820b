// Building an editable mesh into vertex buffers: per patch, vertices and
// quads by the edge method, then points, lines or triangles.
#include <cmath>
#include <cstring>
#include <numbers>

#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/s3d_mesh_editor.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_build_buffer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

namespace {

using Patch = S3DMeshEditor::Patch;
using Vec = Patch::Vector3;
using BuildBuffer = S3DMeshEditor::BuildBuffer;
using BuildParam = S3DMeshEditor::BuildParam;

// These helpers work on plain values and do no normalising or range checks of their own.
Vec AddVec(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec ScaleVec(const Vec& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float DotVec(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float VecDistance(const Vec& a, const Vec& b) {
  const Vec d{a.x - b.x, a.y - b.y, a.z - b.z};
  return std::sqrt(DotVec(d, d));
}
// An exact comparison without tolerance, used to recognise quads whose corners were collapsed onto
// the same position.
bool SameVec(const Vec& a, const Vec& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Sides at which summed corner distances above this are apart.
constexpr float kSideTolerance = 1e-5f;

// The drawable grid of a patch: the quads of lines 0 … lines−2 and columns
// 0 … columns−2, the last line or column too where that direction closes.
// Empty when the arrays do not hold the whole grid.
struct DrawableGrid {
  uint32_t columns = 0, lines = 0;
  uint32_t quadColumns = 0, quadLines = 0;

  explicit DrawableGrid(const Patch& patch) {
    // The product is formed in 64 bits, so large line and column counts cannot wrap round to a
    // small number and pass the length tests below. When a test fails the members stay 0, and
    // Empty() then stops the build before any array is read.
    const uint64_t cells = uint64_t{patch.GetColumns()} * patch.GetLines();
    if (cells == 0 || cells > patch.GetVertexCount() || cells > patch.GetFaceCount() ||
        cells > patch.FaceNormals().GetLength() || cells > patch.DrawnIndex().GetLength()) {
      return;
    }
    columns = patch.GetColumns();
    lines = patch.GetLines();
    // A grid of 4 columns and 3 lines has 3 × 2 = 6 quads when open. Closing the columns adds a
    // quad from the last column back to the first, giving 4 × 2 = 8. A single open column gives 0
    // quad columns and hence an empty grid.
    quadColumns = (patch.GetFlags() & Patch::flagColumnsClosed) ? columns : columns - 1;
    quadLines = (patch.GetFlags() & Patch::flagLinesClosed) ? lines : lines - 1;
  }
  bool Empty() const { return quadColumns == 0 || quadLines == 0; }
  uint32_t Face(uint32_t line, uint32_t column) const { return line * columns + column; }
  // P00, P01, P10, P11 of quad (line, column).
  void Corners(uint32_t line, uint32_t column, uint32_t out[4]) const {
    // The step to the next line or column wraps to 0 at the end, which is what joins a closed
    // direction. With 4 columns and 3 lines, quad (1, 3) has the corners 7, 4, 11 and 8.
    const uint32_t l1 = line + 1 == lines ? 0 : line + 1;
    const uint32_t c1 = column + 1 == columns ? 0 : column + 1;
    out[0] = line * columns + column;
    out[1] = line * columns + c1;
    out[2] = l1 * columns + column;
    out[3] = l1 * columns + c1;
  }
  template <class F>
  void ForEachQuad(const Patch& patch, F f) const {
    for (uint32_t l = 0; l < quadLines; ++l) {
      for (uint32_t c = 0; c < quadColumns; ++c) {
        const int8_t value = patch.FaceMap()[Face(l, c)];
        // A face value of 0 means the quad is not drawn, so the callers see nonzero values only.
        if (value != 0) {
          f(l, c, value);
        }
      }
    }
  }
};

// Writes the quad's four indices (given P00, P01, P10, P11) in the order
// first, next, previous, opposite for the face value, then rotated by the
// shifter: going around the quad visits first, next, opposite, previous.
void AddShiftedQuad(BuildBuffer& buffer, const uint32_t corner[4], int8_t value, uint8_t shifter) {
  // Any value other than 1 mirrors the quad by swapping the corners within both pairs, which
  // reverses its winding.
  const uint32_t ordered[4] = {value == 1 ? corner[0] : corner[1], value == 1 ? corner[1] : corner[0],
                               value == 1 ? corner[2] : corner[3], value == 1 ? corner[3] : corner[2]};
  const uint32_t ring[4] = {ordered[0], ordered[1], ordered[3], ordered[2]};
  const uint32_t s = shifter & 3u;
  // With corners 10, 11, 20, 21, value 1 and shifter 1 the ring is 10, 11, 21, 20 and the output
  // 11, 21, 10, 20. EmitGridQuads cuts from the first index to the fourth, so this quad splits
  // along 11–20 instead of 10–21: an odd shifter changes the diagonal, an even one keeps it.
  for (uint32_t k : {s, s + 1, s + 3, s + 2}) {
    buffer.quads.Add(ring[k & 3u]);
  }
}

Vec NegatedVec(const Vec& v) { return {-v.x, -v.y, -v.z}; }

// The neighbours of quad F across its four sides, and whether each side is
// hard, for the "partial_edge" build.
struct QuadSides {
  uint32_t neighbour[4];  // face numbers
  bool hard[4];
};

// Decides for one quad at a time which of its sides are hard. A side is hard if the quads do not
// touch there, if their normals differ by more than the angle, or if the edge is listed in the
// patch's edge set. It keeps references to the patch and grid, so both must outlive it.
class SmoothBuilder {
 public:
  SmoothBuilder(const Patch& patch, const DrawableGrid& grid, const BuildParam& param)
      : m_patch(patch), m_grid(grid), m_positions(patch.Positions()) {
    m_bAngle = (param.flags & S3DMeshEditor::buildSplitByAngle) != 0;
    // The limit is stored as a cosine so that a dot product can be compared with it directly. For
    // 60 degrees it is 0.5: unit normals 90 degrees apart give 0 and make a hard side, while 30
    // degrees apart gives about 0.87 and stays smooth.
    m_threshold = float(std::cos(double(param.angle) * std::numbers::pi / 180.0));
  }

  void Sides(uint32_t l, uint32_t c, QuadSides& out) const {
    const DrawableGrid& g = m_grid;
    const uint32_t lines = g.quadLines, columns = g.quadColumns;
    // Side 0: previous line; 1: next column; 2: previous column; 3: next line.
    const uint32_t nl[4] = {(l + lines - 1) % lines, l, l, (l + 1) % lines};
    // Neighbours wrap round even when the patch is open in that direction. At an open border this
    // picks the quad on the opposite border, and the distance test below then decides whether the
    // two really meet. A seam whose ends coincide can thus be smoothed without the closed flag.
    const uint32_t nc[4] = {c, (c + 1) % columns, (c + columns - 1) % columns, c};
    uint32_t f[4];
    g.Corners(l, c, f);
    // F's corners of each side, and the neighbour's corners matching them.
    static constexpr uint32_t mine[4][2] = {{0, 1}, {1, 3}, {0, 2}, {2, 3}};
    // Both tables list the corners of a side in the same order, so that entry 0 meets entry 0. For
    // side 0, P00 and P01 of this quad meet P10 and P11 of the quad on the previous line.
    static constexpr uint32_t theirs[4][2] = {{2, 3}, {0, 2}, {1, 3}, {0, 1}};
    const Vec& normal = m_patch.FaceNormals()[g.Face(l, c)];
    for (uint32_t side = 0; side < 4; ++side) {
      uint32_t nline = nl[side], ncolumn = nc[side];
      uint32_t n[4];
      g.Corners(nline, ncolumn, n);
      // Measured against the direct neighbour, before any collapsed quads are skipped, because
      // that is the quad sharing the side.
      const float apart = VecDistance(m_positions[n[theirs[side][0]]], m_positions[f[mine[side][0]]]) +
                          VecDistance(m_positions[n[theirs[side][1]]], m_positions[f[mine[side][1]]]);
      bool hard = apart > kSideTolerance;
      // When there is a single quad in this direction the neighbour is the quad itself, and there
      // is nothing to skip.
      if (!hard && (nline != l || ncolumn != c)) {
        SkipCollapsed(side, l, c, nline, ncolumn);
      }
      out.neighbour[side] = g.Face(nline, ncolumn);
      if (!hard && m_bAngle && DotVec(normal, m_patch.FaceNormals()[out.neighbour[side]]) < m_threshold) {
        hard = true;
      }
      if (!hard) {
        const uint32_t a = f[mine[side][0]], b = f[mine[side][1]];
        // Edges are looked up with the smaller vertex number first, so the direction in which the
        // side runs does not matter.
        hard = m_patch.EdgeSet().Find(Patch::Edge{a < b ? a : b, a < b ? b : a}) >= 0;
      }
      out.hard[side] = hard;
    }
  }

 private:
  // Walks past neighbours of zero width in the side's direction, stopping
  // at one that has width or back at F.
  void SkipCollapsed(uint32_t side, uint32_t l, uint32_t c, uint32_t& nline, uint32_t& ncolumn) const {
    // A collapsed quad has no useful normal to smooth with, so the search moves on to the next
    // one. The walk changes one coordinate and wraps, so it comes back to the starting quad at the
    // latest, which bounds the loop.
    const DrawableGrid& g = m_grid;
    const bool alongColumns = side == 1 || side == 2;
    for (;;) {
      uint32_t n[4];
      g.Corners(nline, ncolumn, n);
      // Width is judged across the direction of the walk: along columns P00 must equal P01 and P10
      // must equal P11, along lines P00 must equal P10 and P01 must equal P11.
      const bool collapsed = alongColumns ? SameVec(m_positions[n[0]], m_positions[n[1]]) &&
                                                SameVec(m_positions[n[2]], m_positions[n[3]])
                                          : SameVec(m_positions[n[0]], m_positions[n[2]]) &&
                                                SameVec(m_positions[n[1]], m_positions[n[3]]);
      if (!collapsed) {
        return;
      }
      if (side == 1) {
        ncolumn = (ncolumn + 1) % g.quadColumns;
      } else if (side == 2) {
        ncolumn = (ncolumn + g.quadColumns - 1) % g.quadColumns;
      } else if (side == 0) {
        nline = (nline + g.quadLines - 1) % g.quadLines;
      } else {
        nline = (nline + 1) % g.quadLines;
      }
      if (nline == l && ncolumn == c) {
        return;
      }
    }
  }

  const Patch& m_patch;
  const DrawableGrid& m_grid;
  const SSystem::SArray<Vec>& m_positions;
  bool m_bAngle = false;
  float m_threshold = 1.0f;
};

void AddListedWeights(BuildBuffer& buffer, const Patch& patch, uint32_t vertex) {
  for (uint32_t map : buffer.attributeMaps) {
    // A map the patch does not have still yields a 0, so that each vertex occupies the same number
    // of values and the attribute array keeps its stride.
    buffer.attributes.Add(map < patch.GetWeightMapCount() ? patch.GetWeight(map, vertex) : 0.0f);
  }
}

S3DVertexPosition ToVertexPosition(const Vec& v) { return {v.x, v.y, v.z, 0.0f}; }

// Which primitive list the options draw.
int32_t BuildPrimitiveKind(const BuildParam& param) {
  // The primitive number counts only when buildPrimitive is set. Then 0 draws points, 2 draws
  // lines, and other numbers fall back to triangles.
  if ((param.flags & S3DMeshEditor::buildPrimitive) == 0) {
    return primitiveTriangle;
  }
  return param.primitive == 0 ? primitivePoint : (param.primitive == 2 ? primitiveLine : primitiveTriangle);
}

// Appends the line (a, b), through the set of lines drawn when each edge
// is drawn once.
void AddEdgeLine(SSystem::SArray<uint32_t>& indices, SSystem::SArraySet<Patch::Edge>& drawn, bool once, uint32_t a,
             uint32_t b) {
  if (once) {
    // The key ignores direction: a side drawn as 5–6 by one quad and as 6–5 by its neighbour is
    // added once, in the direction seen first. The numbers are those of output vertices, so
    // corners that were split into separate vertices count as different edges.
    const Patch::Edge edge{a < b ? a : b, a < b ? b : a};
    if (drawn.Find(edge) >= 0) {
      return;
    }
    drawn.Add(edge);
  }
  indices.Add(a);
  indices.Add(b);
}

// Hands indices and vertices to the vertex buffer as one list, with the
// attribute values of its vertices.
void AddPrimitiveList(S3DVertexBufferInterface* vertexBuffer, S3DMaterial* material, int32_t kind,
             const SSystem::SArray<uint32_t>& indices, uint32_t vertexCount, const float* attributes,
             uint32_t attributeCount, const BuildBuffer& source, const Patch* patch,
             const SSystem::SArray<uint32_t>* vertices) {
  if (indices.GetLength() == 0 || vertexCount == 0) {
    return;
  }
  S3DVertexBufferInterface::PrimitiveBuffer out;
  if (vertexBuffer->AllocatePrimitiveBuffer(out, kind, indices.GetLength(), vertexCount) != 0) {
    return;
  }
  for (uint32_t i = 0; i < vertexCount; ++i) {
    // Without a patch the vertices come from the build buffer in order. With one they are read
    // from the patch's own arrays through the list of vertex numbers, and source is not touched.
    if (patch == nullptr) {
      out.pvVertex[i] = ToVertexPosition(source.positions[i]);
      out.pvNormal[i] = ToVertexPosition(source.normals[i]);
      out.pvUVMap[i] = {source.uvs[i].u, source.uvs[i].v};
      out.pColor[i] = {source.colors[i].rgbMul, source.colors[i].rgbAdd};
      continue;
    }
    const uint32_t v = (*vertices)[i];
    out.pvVertex[i] = ToVertexPosition(patch->Positions()[v]);
    out.pvNormal[i] = ToVertexPosition(patch->Normals()[v]);
    out.pvUVMap[i] = {patch->TexCoords()[v].u, patch->TexCoords()[v].v};
    out.pColor[i] = {patch->Colors()[v].rgbMul, patch->Colors()[v].rgbAdd};
  }
  std::memcpy(out.pIndexedList, indices.GetData(), sizeof(uint32_t) * indices.GetLength());
  // Read before the list is added, so that it is the number the new list gets;
  // SetExtendVertexAttribute uses it below to attach the values.
  const unsigned mesh = vertexBuffer->GetMeshCount();
  if (vertexBuffer->AddPrimitiveBuffer(material, 0, kind, out, indices.GetLength(), vertexCount) != 0 ||
      attributeCount == 0) {
    return;
  }
  static_assert(sizeof(float) == sizeof(uint32_t), "attribute values travel as 32-bit words");
  SSystem::SArray<uint32_t> words;
  words.SetLength(vertexCount * attributeCount);
  // Copies the bit patterns of the floats; the values are not converted to integers.
  std::memcpy(words.GetData(), attributes, sizeof(uint32_t) * words.GetLength());
  vertexBuffer->SetExtendVertexAttribute(mesh, attributeCount, vertexCount, words.GetData());
}

}  // namespace

// ---- the work record ----

void S3DMeshEditor::BuildBuffer::ClearGeometry() {
  // Leaves attributeMaps and edges alone: Build lists the maps once for all patches and empties
  // the edges itself for each patch.
  positions.SetLength(0);
  normals.SetLength(0);
  uvs.SetLength(0);
  colors.SetLength(0);
  attributes.SetLength(0);
  sources.SetLength(0);
  quads.SetLength(0);
}

uint32_t S3DMeshEditor::BuildBuffer::AddVertex(const Patch& patch, uint32_t vertex, const Vector3& normal) {
  positions.Add(patch.Positions()[vertex]);
  normals.Add(normal);
  uvs.Add(patch.TexCoords()[vertex]);
  colors.Add(patch.Colors()[vertex]);
  AddListedWeights(*this, patch, vertex);
  // All vertex arrays grow together, so the position in sources is also the number of the new
  // vertex in the others.
  return sources.Add(vertex);
}

// ---- the edge methods ----

void S3DMeshEditor::Patch::GatherVertices(BuildBuffer& buffer) const {
  buffer.ClearGeometry();
  // The order matters: m_drawnIndex gives a vertex's place in this list, and the builders use that
  // place as a buffer index. It holds only because the buffer was cleared first, so that numbering
  // starts at 0.
  for (uint32_t d : m_drawnVertices) {
    buffer.AddVertex(*this, d, IsDrawnReversed(d) ? NegatedVec(m_normals[d]) : m_normals[d]);
  }
}

void S3DMeshEditor::Patch::BuildShared(BuildBuffer& buffer) const {
  // Cleared before the empty test, so that a patch without a drawable grid does not emit the quads
  // of the patch before it.
  buffer.ClearGeometry();
  const DrawableGrid grid(*this);
  if (grid.Empty()) {
    return;
  }
  GatherVertices(buffer);
  grid.ForEachQuad(*this, [&](uint32_t l, uint32_t c, int8_t value) {
    uint32_t corner[4];
    grid.Corners(l, c, corner);
    for (uint32_t& v : corner) {
      v = m_drawnIndex[v];
    }
    AddShiftedQuad(buffer, corner, value, m_faceShifter[grid.Face(l, c)]);
  });
}

// Gives each drawn quad four vertices of its own, so 6 quads make 24 vertices. The flat method
// puts the face normal on all four; otherwise each corner keeps its vertex normal but is still not
// shared.
void S3DMeshEditor::Patch::BuildSeparate(BuildBuffer& buffer, const BuildParam& param) const {
  buffer.ClearGeometry();
  const DrawableGrid grid(*this);
  if (grid.Empty()) {
    return;
  }
  const bool flat = (param.flags & buildEdgeMethodMask) == buildAllFlat;
  grid.ForEachQuad(*this, [&](uint32_t l, uint32_t c, int8_t value) {
    const uint32_t face = grid.Face(l, c);
    uint32_t corner[4];
    grid.Corners(l, c, corner);
    uint32_t made[4];
    for (uint32_t k = 0; k < 4; ++k) {
      const Vec& normal = flat ? m_faceNormals[face] : m_normals[corner[k]];
      made[k] = buffer.AddVertex(*this, corner[k], value == 1 ? normal : NegatedVec(normal));
    }
    AddShiftedQuad(buffer, made, value, m_faceShifter[face]);
  });
}

// Starts from the shared vertices and splits a corner only where one of its two sides is hard.
// Shared vertices that end up unused stay in the buffer, since removing them would shift the
// numbers in m_drawnIndex.
void S3DMeshEditor::Patch::BuildSmooth(BuildBuffer& buffer, const BuildParam& param) const {
  buffer.ClearGeometry();
  const DrawableGrid grid(*this);
  if (grid.Empty()) {
    return;
  }
  GatherVertices(buffer);
  const SmoothBuilder sides(*this, grid, param);
  // The two sides that meet at P00, P01, P10 and P11.
  static constexpr uint32_t cornerSides[4][2] = {{0, 2}, {0, 1}, {2, 3}, {1, 3}};
  grid.ForEachQuad(*this, [&](uint32_t l, uint32_t c, int8_t value) {
    const uint32_t face = grid.Face(l, c);
    QuadSides q;
    sides.Sides(l, c, q);
    const float s = value < 0 ? -1.0f : 1.0f;
    uint32_t corner[4];
    grid.Corners(l, c, corner);
    uint32_t made[4];
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t a = cornerSides[k][0], b = cornerSides[k][1];
      // With both sides smooth the corner uses the common vertex, whose averaged normal already
      // fits.
      if (!q.hard[a] && !q.hard[b]) {
        made[k] = m_drawnIndex[corner[k]];
        continue;
      }
      Vec normal = ScaleVec(m_faceNormals[face], s);
      // At least one side is hard here, so at most one neighbour is added. For a face normal (0,
      // 0, 1) and a smooth neighbour (1, 0, 0) the sum is (1, 0, 1), which scales to about (0.71,
      // 0, 0.71).
      for (uint32_t side : {a, b}) {
        if (!q.hard[side]) {
          normal = AddVec(normal, ScaleVec(m_faceNormals[q.neighbour[side]], s));
        }
      }
      const float length = std::sqrt(DotVec(normal, normal));
      // Opposite normals can cancel to zero length; the zero vector is then kept to avoid dividing
      // by 0.
      made[k] = buffer.AddVertex(*this, corner[k], length > 0.0f ? ScaleVec(normal, 1.0f / length) : normal);
    }
    AddShiftedQuad(buffer, made, value, m_faceShifter[face]);
  });
}

// ---- emitting ----

void S3DMeshEditor::EmitGridQuads(S3DVertexBufferInterface* vertexBuffer, S3DMaterial* material,
                                  BuildBuffer& buffer, const BuildParam& param) {
  if (buffer.quads.GetLength() < 4) {
    return;
  }
  const int32_t kind = BuildPrimitiveKind(param);
  const bool once = (param.flags & buildDistinctEdges) != 0;
  SSystem::SArray<uint32_t> indices;
  for (uint32_t q = 0; q + 4 <= buffer.quads.GetLength(); q += 4) {
    const uint32_t a = buffer.quads[q], b = buffer.quads[q + 1], c = buffer.quads[q + 2], d = buffer.quads[q + 3];
    if (kind == primitiveTriangle) {
      // The quad is stored as first, next, previous, opposite, so both triangles share the
      // diagonal a–d and have the same winding.
      for (uint32_t v : {a, c, d, a, d, b}) {
        indices.Add(v);
      }
    } else if (kind == primitivePoint) {
      for (uint32_t v : {a, b, c, d}) {
        indices.Add(v);
      }
    } else {
      // Walks round the quad as a, b, d, c; going in storage order would draw the diagonal b–c
      // instead of a side.
      AddEdgeLine(indices, buffer.edges, once, a, b);
      AddEdgeLine(indices, buffer.edges, once, b, d);
      AddEdgeLine(indices, buffer.edges, once, d, c);
      AddEdgeLine(indices, buffer.edges, once, c, a);
    }
  }
  AddPrimitiveList(vertexBuffer, material, kind, indices, buffer.GetVertexCount(), buffer.attributes.GetData(),
          buffer.GetAttributeCount(), buffer, nullptr, nullptr);
}

void S3DMeshEditor::EmitTriangles(S3DVertexBufferInterface* vertexBuffer, S3DMaterial* material, const Patch& patch,
                                  const BuildBuffer& buffer, const BuildParam& param) {
  const uint32_t triangles = patch.GetTriangleCount();
  if (triangles == 0) {
    return;
  }
  const int32_t kind = BuildPrimitiveKind(param);
  const bool lines = kind == primitiveLine;
  const bool once = (param.flags & buildDistinctEdges) != 0;
  const uint32_t n = patch.GetVertexCount();
  const uint32_t grid = patch.GetGridVertexCount();
  const SSystem::SArray<uint32_t>& corners = patch.ExtraTriangles();
  // The patch vertices the kept triangles name, numbered in vertex order.
  SSystem::SArray<uint32_t> local;
  local.SetLength(n);
  // A triangle with a vertex number out of range is dropped, as its data could not be read. Face
  // values of triangles follow those of the grid, so triangle t has face grid + t. Lines ignore
  // the face value, while points and triangles need 1 or −1.
  auto kept = [&](uint32_t t) {
    const uint32_t* v = &corners[3 * t];
    if (v[0] >= n || v[1] >= n || v[2] >= n) {
      return false;
    }
    const uint32_t face = grid + t;
    const int8_t value = face < patch.FaceMap().GetLength() ? patch.FaceMap()[face] : 0;
    return lines || value == 1 || value == -1;
  };
  for (uint32_t t = 0; t < triangles; ++t) {
    if (kept(t)) {
      for (uint32_t k = 0; k < 3; ++k) {
        local[corners[3 * t + k]] = 1;
      }
    }
  }
  SSystem::SArray<uint32_t> vertices;
  for (uint32_t v = 0; v < n; ++v) {
    // local first holds marks and is then overwritten with the compact vertex numbers. If the kept
    // triangles name 9, 4 and 7, vertices becomes 4, 7, 9 and the triangle is written as 2, 0, 1.
    if (local[v] != 0) {
      local[v] = vertices.Add(v);
    }
  }
  SSystem::SArray<uint32_t> indices;
  // A set of its own, because these vertices are numbered separately from the grid's and equal
  // numbers in buffer.edges would mean other edges.
  SSystem::SArraySet<Patch::Edge> drawn;
  for (uint32_t t = 0; t < triangles; ++t) {
    if (!kept(t)) {
      continue;
    }
    const uint32_t i0 = local[corners[3 * t]], i1 = local[corners[3 * t + 1]], i2 = local[corners[3 * t + 2]];
    if (lines) {
      AddEdgeLine(indices, drawn, once, i0, i1);
      AddEdgeLine(indices, drawn, once, i1, i2);
      AddEdgeLine(indices, drawn, once, i2, i0);
      continue;
    }
    // Reading the face value needs no length test: outside line mode, kept() has already rejected
    // triangles without one.
    const bool reversed = patch.FaceMap()[grid + t] == -1;
    for (uint32_t v : {i0, reversed ? i2 : i1, reversed ? i1 : i2}) {
      indices.Add(v);
    }
  }
  SSystem::SArray<float> attributes;
  for (uint32_t v : vertices) {
    for (uint32_t map : buffer.attributeMaps) {
      attributes.Add(map < patch.GetWeightMapCount() ? patch.GetWeight(map, v) : 0.0f);
    }
  }
  AddPrimitiveList(vertexBuffer, material, kind, indices, vertices.GetLength(), attributes.GetData(),
          buffer.GetAttributeCount(), buffer, &patch, &vertices);
}

// ---- the build ----

bool S3DMeshEditor::IsPatchSelected(uint32_t patchFlags, uint32_t selection) {
  if (selection & selectAll) {
    return true;
  }
  // selectFlagged asks for bit 0x8 and disregards 0x4; without it a patch passes unless 0x4 is
  // set. For example, flags 0x18 pass under selectFlagged, but not when selectSkipMarked is given
  // too, because of bit 0x10.
  const bool shown = (selection & selectFlagged) ? (patchFlags & 0x8) != 0 : (patchFlags & 0x4) == 0;
  return shown && ((selection & selectSkipMarked) == 0 || (patchFlags & 0x10) == 0);
}

void S3DMeshEditor::Build(S3DVertexBufferInterface* const buffers[kBuildLayers],
                          S3DMaterial* const materials[kBuildLayers], uint32_t counts[kBuildLayers],
                          const BuildParam& param, uint32_t selection) {
  for (uint32_t k = 0; k < kBuildLayers; ++k) {
    counts[k] = 0;
  }
  Update(param);
  BuildBuffer buffer;
  // Listed once for the whole build, so the vertices of all patches carry the same attributes in
  // the same order.
  ListAttributeMaps(buffer.attributeMaps);
  for (Patch* patch : m_patches) {
    if (!IsPatchSelected(patch->GetFlags(), selection)) {
      continue;
    }
    // Both updates must precede the edge method, which reads the patch's face normals and drawn
    // vertex tables and yields no quads when the arrays it checks are too short for the grid.
    patch->UpdateFaceNormals();
    patch->UpdateCornerTable();
    // Vertex numbers start again at 0 for each patch, so edges left from the previous one would
    // suppress lines of this one.
    buffer.edges.SetLength(0);
    switch (param.flags & buildEdgeMethodMask) {
      case buildPartialEdge:
        patch->BuildSmooth(buffer, param);
        break;
      case buildAllSmooth:
        patch->BuildShared(buffer);
        break;
      default:
        patch->BuildSeparate(buffer, param);
        break;
    }
    const uint32_t layer = patch->GetLayer();
    if (layer >= kBuildLayers) {
      continue;
    }
    if (buffers[layer] != nullptr) {
      EmitGridQuads(buffers[layer], materials[layer], buffer, param);
      EmitTriangles(buffers[layer], materials[layer], *patch, buffer, param);
    }
    // Counts the selected patches of the layer even if no buffer was given for it or the patch
    // produced no primitives.
    ++counts[layer];
  }
}

}  // namespace ZorvikGL
