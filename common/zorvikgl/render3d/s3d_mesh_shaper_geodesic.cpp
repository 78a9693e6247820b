// Geodesic spheres by four-way subdivision of an icosahedron, and the
// pentagon and hexagon cells around their vertices and on their triangles.
#include <cmath>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"

namespace ZorvikGL {

namespace s3d_geodesic_detail {

using VERTEX = S3DMeshShaper::GeodesicSphere::VERTEX;

// Builds a unit sphere mesh by repeatedly splitting each triangle of a twenty-faced base into
// four, then derives flat cells from it. Initialize must run first; each Subdivide call then
// replaces the vertices, triangles and neighbour lists with those of the next level. The neighbour
// lists tie the steps together: they let an edge get one shared midpoint, and Build turns them
// into the corners around each vertex.
VERTEX NormalizedSum(const VERTEX& a, const VERTEX& b) {
  VERTEX sum = {a.x + b.x, a.y + b.y, a.z + b.z};
  const double length = std::sqrt(double(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z));
  if (length > 0) {
    const float r = float(1 / length);
    sum = {sum.x * r, sum.y * r, sum.z * r};
  }
  return sum;
}

// a + (b − a) × t
void Between(const float* a, const float* b, float t, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
}

float SquaredDistance(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

}  // namespace s3d_geodesic_detail

using namespace s3d_geodesic_detail;

// Vertex 0 is the pole at y = -1, 1 to 5 the lower ring, 6 to 10 the upper ring turned by 36
// degrees, and 11 the other pole; kBase depends on this numbering. Its triangles all wind so that
// (b - a) × (c - a) points outwards.
void S3DMeshShaper::GeodesicSphere::Initialize() {
  static const TRIANGLE kBase[20] = {{0, 1, 2},  {1, 6, 2},  {2, 6, 7},  {6, 11, 7}, {0, 2, 3},
                                     {2, 7, 3},  {3, 7, 8},  {7, 11, 8}, {0, 3, 4},  {3, 8, 4},
                                     {4, 8, 9},  {8, 11, 9}, {0, 4, 5},  {4, 9, 5},  {5, 9, 10},
                                     {9, 11, 10}, {0, 5, 1}, {5, 10, 1}, {1, 10, 6}, {10, 11, 6}};
  // Rings at y = ±0.5 need radius √3/2 for unit length: 0.75 + 0.25 = 1.
  const double s = std::sqrt(3.0) / 2, degree = M_PI / 180;
  m_vertices.SetLength(0);
  m_triangles.SetLength(0);
  m_neighbours.SetLength(0);
  m_vertices.Add({0, -1, 0});
  for (int i = 0; i < 5; ++i) {
    m_vertices.Add({float(std::cos(72 * i * degree) * s), -0.5f, float(std::sin(72 * i * degree) * s)});
  }
  for (int i = 0; i < 5; ++i) {
    const double angle = 72 * (i + 0.5) * degree;
    m_vertices.Add({float(std::cos(angle) * s), 0.5f, float(std::sin(angle) * s)});
  }
  m_vertices.Add({0, 1, 0});
  for (const TRIANGLE& t : kBase) m_triangles.Add(t);
  m_neighbours.SetLength(12);
  for (const TRIANGLE& t : kBase) {
    AddEdge(t.a, t.b);
    AddEdge(t.b, t.c);
    AddEdge(t.c, t.a);
  }
  m_nLevel = 0;
}

// Two triangles share an edge and both report it, so a neighbour already listed is skipped. Entry
// order matters: a vertex's first two entries are the other corners of the first triangle that
// named it, which Build relies on.
void S3DMeshShaper::GeodesicSphere::AddEdge(uint32_t a, uint32_t b) {
  auto link = [this](uint32_t from, uint32_t to) {
    ADJACENCY& list = m_neighbours[from];
    for (uint32_t k = 0; k < list.count; ++k) {
      if (list.index[k] == to) return;
    }
    // A geodesic vertex has five or six neighbours; the check keeps a
    // misuse from writing past the list.
    if (list.count < 6) list.index[list.count++] = to;
  };
  link(a, b);
  link(b, a);
}

// Finds b's slot in a's old list and reads the same slot of m_midpoints, so both arrays must still
// describe the level being split.
uint32_t S3DMeshShaper::GeodesicSphere::Midpoint(uint32_t a, uint32_t b) const {
  const ADJACENCY& list = m_previousNeighbours[a];
  for (uint32_t k = 0; k < list.count; ++k) {
    if (list.index[k] == b) return m_midpoints[a].index[k];
  }
  return a;  // not an edge: cannot happen for a mesh built here
}

int S3DMeshShaper::GeodesicSphere::Subdivide() {
  if (m_nLevel < 0 || m_nLevel >= int(SSystem::kMaxGeodesicSubdivisions)) {
    return 1;
  }
  const uint32_t V = m_vertices.GetLength(), T = m_triangles.GetLength();
  m_previousNeighbours = m_neighbours;
  m_vertices.Reserve(2 * V);
  m_midpoints.SetLength(0);
  m_midpoints.SetLength(V);
  for (uint32_t i = 0; i < V; ++i) m_midpoints[i].count = m_neighbours[i].count;
  for (uint32_t i = 0; i < V; ++i) {
    for (uint32_t k = 0; k < m_neighbours[i].count; ++k) {
      // New vertices are numbered from V up, so an index of V or more means the edge already got
      // its midpoint from its other end. At level 0 the 30 edges add 30 vertices to the 12.
      if (m_midpoints[i].index[k] >= V) continue;
      const uint32_t j = m_neighbours[i].index[k];
      const uint32_t m = m_vertices.Add(NormalizedSum(m_vertices[i], m_vertices[j]));
      m_midpoints[i].index[k] = m;
      const ADJACENCY& back = m_neighbours[j];
      for (uint32_t l = 0; l < back.count; ++l) {
        if (back.index[l] == i) m_midpoints[j].index[l] = m;
      }
    }
  }
  // Slot k of an old vertex now names the midpoint towards its former neighbour k, so its count
  // and order survive. The midpoints' own lists are filled by the AddEdge calls below.
  m_neighbours = m_midpoints;
  m_neighbours.SetLength(m_vertices.GetLength());
  for (uint32_t t = 0; t < T; ++t) {
    // A copy, because slot t is overwritten and Add may move the array. T is fixed beforehand, so
    // appended triangles are not split again in this pass.
    const TRIANGLE old = m_triangles[t];
    const uint32_t ab = Midpoint(old.a, old.b), bc = Midpoint(old.b, old.c), ca = Midpoint(old.c, old.a);
    const TRIANGLE parts[4] = {{old.a, ab, ca}, {old.b, bc, ab}, {old.c, ca, bc}, {ab, bc, ca}};
    for (const TRIANGLE& p : parts) {
      AddEdge(p.a, p.b);
      AddEdge(p.b, p.c);
      AddEdge(p.c, p.a);
    }
    m_triangles[t] = parts[3];
    for (int k = 0; k < 3; ++k) m_triangles.Add(parts[k]);
  }
  m_midpoints.SetLength(0);
  ++m_nLevel;
  return 0;
}

// Writes one cell per vertex, then one hexagon per triangle: 12 pentagons and 20 hexagons at level
// 0. Corners lie on the flat triangles, not on the sphere.
void S3DMeshShaper::GeodesicCells::Build(const GeodesicSphere& sphere) {
  const unsigned V = sphere.m_vertices.GetLength(), T = sphere.m_triangles.GetLength();
  SetLength(0);
  Reserve(V + T);
  for (unsigned v = 0; v < V; ++v) {
    const GeodesicSphere::ADJACENCY& list = sphere.m_neighbours[v];
    const float* p = &sphere.m_vertices[v].x;
    GEODESIC_CELL cell{};
    cell.cornerCount = list.count;
    const unsigned f = list.count;
    for (unsigned k = 0; k < f; ++k) {
      Between(p, &sphere.m_vertices[list.index[k]].x, 1.0f / 3, cell.corners[k]);
    }
    float sum[3] = {0, 0, 0};
    for (unsigned k = 0; k < f; ++k) {
      for (int i = 0; i < 3; ++i) sum[i] += cell.corners[k][i];
    }
    for (int i = 0; i < 3; ++i) cell.centre[i] = f ? sum[i] * (1.0f / float(f)) : p[i];
    // The neighbour lists are not in ring order, so each corner is followed by the nearest one not
    // yet placed. Corners 0 and 1 stay put: they come from one triangle and are already adjacent.
    for (unsigned p2 = 2; p2 < f; ++p2) {
      unsigned best = p2;
      float bestDistance = 1e9f;
      for (unsigned q = p2; q < f; ++q) {
        const float d = SquaredDistance(cell.corners[q], cell.corners[p2 - 1]);
        if (d < bestDistance) {
          bestDistance = d;
          best = q;
        }
      }
      float swap[3];
      std::memcpy(swap, cell.corners[p2], sizeof swap);
      std::memcpy(cell.corners[p2], cell.corners[best], sizeof swap);
      std::memcpy(cell.corners[best], swap, sizeof swap);
    }
    if (f > 2) {
      float e1[3], e2[3];
      for (int i = 0; i < 3; ++i) {
        e1[i] = cell.corners[1][i] - cell.corners[0][i];
        e2[i] = cell.corners[2][i] - cell.corners[0][i];
      }
      const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      // The sum points away from the sphere's centre at the origin, so a negative product means
      // the corners wind inwards and are reversed. Of five corners, 0 and 4 swap, 1 and 3 swap,
      // and 2 stays.
      if (n[0] * sum[0] + n[1] * sum[1] + n[2] * sum[2] < 0) {
        for (unsigned k = 0; k < f / 2; ++k) {
          float swap[3];
          std::memcpy(swap, cell.corners[k], sizeof swap);
          std::memcpy(cell.corners[k], cell.corners[f - 1 - k], sizeof swap);
          std::memcpy(cell.corners[f - 1 - k], swap, sizeof swap);
        }
      }
    }
    AddCell(cell);
  }
  for (unsigned t = 0; t < T; ++t) {
    const GeodesicSphere::TRIANGLE& tri = sphere.m_triangles[t];
    const float* a = &sphere.m_vertices[tri.a].x;
    const float* b = &sphere.m_vertices[tri.b].x;
    const float* c = &sphere.m_vertices[tri.c].x;
    GEODESIC_CELL cell{};
    cell.cornerCount = 6;
    for (int i = 0; i < 3; ++i) cell.centre[i] = (a[i] + b[i] + c[i]) / 3;
    // Apart from rounding, these points at thirds of the edges coincide with the corners of the
    // vertex cells, so neighbouring cells meet.
    Between(a, b, 1.0f / 3, cell.corners[0]);
    Between(a, b, 2.0f / 3, cell.corners[1]);
    Between(b, c, 1.0f / 3, cell.corners[2]);
    Between(b, c, 2.0f / 3, cell.corners[3]);
    Between(c, a, 1.0f / 3, cell.corners[4]);
    Between(c, a, 2.0f / 3, cell.corners[5]);
    AddCell(cell);
  }
}

}  // namespace ZorvikGL
