// Face and vertex normals, the corner table and the imports of a patch.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

namespace {

using Vec = S3DMeshEditor::Patch::Vector3;

Vec Sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Plus(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec Cross(const Vec& u, const Vec& v) {
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
float Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Len(const Vec& v) { return std::sqrt(Dot(v, v)); }
// v scaled to unit length when its length is above minimum, else v.
Vec Unit(const Vec& v, float minimum = 0.0f) {
  const float length = Len(v);
  return length > minimum ? Vec{v.x / length, v.y / length, v.z / length} : v;
}

// The weld's tolerance and normal agreement, and its spatial hash: cells of
// 64 tolerances, so that a vertex's neighbourhood mostly lies in its own
// cell and only one near a cell's side reaches into the next one.
constexpr float kWeldDistance = 9.99999974737875e-06f;
constexpr float kWeldNormalDot = 0.999f;
constexpr double kWeldCell = 64.0 * kWeldDistance;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Cell of a coordinate; false for one that is not finite or too large to
// place (such a vertex is never within the distance of another: NaN
// compares unequal, and so far out floats no longer resolve the distance).
bool CellOf(double value, int64_t& cell) {
  // Any monotone map of coordinates to cells serves: the neighbours are
  // looked up through the same map.
  const double step = std::floor(value * (1.0 / kWeldCell));
  if (!(std::fabs(step) < 4.0e18)) {
    return false;
  }
  cell = static_cast<int64_t>(step);
  return true;
}

// The cells a coordinate's tolerance reaches, per axis.
void CellRange(const Vec& p, int64_t low[3], int64_t high[3]) {
  const float coords[3] = {p.x, p.y, p.z};
  for (int axis = 0; axis < 3; ++axis) {
    CellOf(coords[axis] - double{kWeldDistance}, low[axis]);
    CellOf(coords[axis] + double{kWeldDistance}, high[axis]);
  }
}

// The weld's candidates: the first vertex of each group ("leader"), filed
// under every cell its tolerance reaches, so that a vertex looks into its
// own cell only. Buckets chain their entries; cells that share a bucket
// share its chain, which costs a distance test and nothing else, since
// the distance alone decides. An entry carries its leader's position and
// normal, so the test reads nothing else.
class WeldIndex {
 public:
  explicit WeldIndex(uint32_t vertices) {
    size_t size = 16;
    while (size < vertices) {
      size *= 2;
    }
    m_buckets.assign(size, kNone);
    m_entries.reserve(vertices / 2);
  }
  size_t Bucket(const int64_t cell[3]) const {
    // The coordinates by odd constants, then one round of the 64-bit
    // finaliser of a well-known mixing generator, so that cells of regular
    // grids spread evenly.
    uint64_t h = static_cast<uint64_t>(cell[0]) * 0x9E3779B97F4A7C15ull ^
                 static_cast<uint64_t>(cell[1]) * 0xC2B2AE3D27D4EB4Full ^
                 static_cast<uint64_t>(cell[2]) * 0x165667B19E3779F9ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<size_t>(h) & (m_buckets.size() - 1);
  }
  // The buckets are the one memory read out of order.
  void Prefetch(size_t bucket) const { __builtin_prefetch(&m_buckets[bucket]); }
  void Add(size_t bucket, uint32_t leader, const Vec& position, const Vec& normal) {
    m_entries.push_back({position, normal, leader, m_buckets[bucket]});
    m_buckets[bucket] = static_cast<uint32_t>(m_entries.size() - 1);
  }
  // The lowest leader in the bucket within the tolerance of position with
  // an agreeing normal, or kNone.
  uint32_t Find(size_t bucket, const Vec& position, const Vec& normal) const {
    uint32_t found = kNone;
    for (uint32_t e = m_buckets[bucket]; e != kNone; e = m_entries[e].next) {
      const Entry& entry = m_entries[e];
      if (entry.leader < found && Len(Sub(position, entry.position)) < kWeldDistance &&
          Dot(normal, entry.normal) > kWeldNormalDot) {
        found = entry.leader;
      }
    }
    return found;
  }

 private:
  struct Entry {
    Vec position;
    Vec normal;
    uint32_t leader;
    uint32_t next;
  };
  std::vector<uint32_t> m_buckets;
  std::vector<Entry> m_entries;
};

// A vertex's cell and bucket, worked out some vertices ahead so that the
// bucket is in the cache when the vertex comes.
struct WeldCell {
  int64_t cell[3];
  size_t bucket;
  bool placed;
};

// Calls f(cell) for every cell from low to high.
template <class F>
void ForEachCell(const int64_t low[3], const int64_t high[3], F f) {
  int64_t cell[3];
  for (cell[0] = low[0]; cell[0] <= high[0]; ++cell[0]) {
    for (cell[1] = low[1]; cell[1] <= high[1]; ++cell[1]) {
      for (cell[2] = low[2]; cell[2] <= high[2]; ++cell[2]) {
        f(cell);
      }
    }
  }
}

}  // namespace

void S3DMeshEditor::Patch::UpdateFaceNormals() {
  if (!m_bGeometryDirty) {
    return;
  }
  m_faceNormals.SetLength(GetFaceCount());
  const uint32_t n = GetVertexCount();
  const uint32_t columns = m_nColumns, lines = m_nLines;
  if (uint64_t{columns} * lines <= n) {
    for (uint32_t l = 0; l < lines; ++l) {
      const uint32_t l1 = l + 1 == lines ? 0 : l + 1;
      for (uint32_t c = 0; c < columns; ++c) {
        const uint32_t c1 = c + 1 == columns ? 0 : c + 1;
        const Vec& p00 = m_positions[l * columns + c];
        const Vec a = Unit(Sub(m_positions[l * columns + c1], p00));
        const Vec b = Unit(Sub(m_positions[l1 * columns + c], p00));
        const Vec d = Unit(Sub(m_positions[l1 * columns + c1], p00));
        const Vec da = Cross(d, a), bd = Cross(b, d);
        Vec& normal = m_faceNormals[l * columns + c];
        normal = (Len(da) > 0.0001f || Len(bd) > 0.0001f) ? Unit(Plus(da, bd)) : da;
      }
    }
  }
  const uint32_t grid = GetGridVertexCount();
  for (uint32_t t = 0; t < GetTriangleCount() && grid + t < GetFaceCount(); ++t) {
    const uint32_t* corner = &m_extraTriangles[3 * t];
    if (corner[0] >= n || corner[1] >= n || corner[2] >= n) {
      continue;
    }
    const Vec& p0 = m_positions[corner[0]];
    const Vec normal = Cross(Unit(Sub(m_positions[corner[1]], p0)), Unit(Sub(m_positions[corner[2]], p0)));
    m_faceNormals[grid + t] = Unit(normal, 0.0001f);
  }
  m_bGeometryDirty = 0;
}

void S3DMeshEditor::Patch::UpdateVertexNormals() {
  if (m_nFlags & flagKeepNormals) {
    return;
  }
  UpdateFaceNormals();
  const uint32_t n = GetVertexCount();
  m_normals.SetLength(0);
  m_normals.SetLength(n);
  const uint32_t columns = m_nColumns, lines = m_nLines;
  if (uint64_t{columns} * lines <= n) {
    const uint32_t drawnLines = (m_nFlags & flagLinesClosed) ? lines : (lines == 0 ? 0 : lines - 1);
    const uint32_t drawnColumns = (m_nFlags & flagColumnsClosed) ? columns : (columns == 0 ? 0 : columns - 1);
    for (uint32_t l = 0; l < drawnLines; ++l) {
      const uint32_t l1 = l + 1 == lines ? 0 : l + 1;
      for (uint32_t c = 0; c < drawnColumns; ++c) {
        const uint32_t c1 = c + 1 == columns ? 0 : c + 1;
        const Vec& face = m_faceNormals[l * columns + c];
        for (uint32_t v : {l * columns + c, l * columns + c1, l1 * columns + c, l1 * columns + c1}) {
          m_normals[v] = Plus(m_normals[v], face);
        }
      }
    }
  }
  const uint32_t grid = GetGridVertexCount();
  for (uint32_t t = 0; t < GetTriangleCount() && grid + t < GetFaceCount(); ++t) {
    Vec face = m_faceNormals[grid + t];
    if (m_faceMap[grid + t] == -1) {
      face = {-face.x, -face.y, -face.z};
    }
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t v = m_extraTriangles[3 * t + i];
      if (v < n) {
        m_normals[v] = Plus(m_normals[v], face);
      }
    }
  }
  for (const DegenerateGroup& group : m_degenerateGroups) {
    if ((group.flags & 0x1) || group.count == 0) {
      continue;
    }
    const uint32_t end = std::min(group.first + group.count, m_degenerateMembers.GetLength());
    Vec sum{0, 0, 0};
    for (uint32_t i = group.first; i < end; ++i) {
      sum = Plus(sum, Unit(m_normals[m_degenerateMembers[i]]));
    }
    for (uint32_t i = group.first; i < end; ++i) {
      m_normals[m_degenerateMembers[i]] = sum;
    }
  }
  for (Vec& normal : m_normals) {
    normal = Unit(normal);
  }
}

void S3DMeshEditor::Patch::UpdateCornerTable() {
  if (!m_bFacesDirty) {
    return;
  }
  m_drawnVertices.SetLength(0);
  m_cornerSums.SetLength(0);
  const uint32_t columns = m_nColumns, lines = m_nLines;
  if (uint64_t{columns} * lines == 0 || uint64_t{columns} * lines > GetFaceCount()) {
    m_drawnIndex.SetLength(0);
    m_bFacesDirty = 0;
    return;
  }
  m_drawnIndex.SetLength(columns * lines);
  // The face rows before and at k: wrapping when closed, else clamped to
  // the rows that are drawn.
  auto around = [](uint32_t k, uint32_t count, bool closed, uint32_t& before, uint32_t& at) {
    before = k > 0 ? k - 1 : (closed ? count - 1 : 0);
    at = (k + 1 < count || closed) ? k : (k > 0 ? k - 1 : 0);
  };
  for (uint32_t l = 0; l < lines; ++l) {
    uint32_t lb, la;
    around(l, lines, (m_nFlags & flagLinesClosed) != 0, lb, la);
    for (uint32_t c = 0; c < columns; ++c) {
      uint32_t cb, ca;
      around(c, columns, (m_nFlags & flagColumnsClosed) != 0, cb, ca);
      const int8_t values[4] = {m_faceMap[lb * columns + cb], m_faceMap[lb * columns + ca],
                                m_faceMap[la * columns + cb], m_faceMap[la * columns + ca]};
      m_drawnIndex[l * columns + c] = m_drawnVertices.GetLength();
      if (values[0] == 0 && values[1] == 0 && values[2] == 0 && values[3] == 0) {
        continue;
      }
      m_drawnVertices.Add(l * columns + c);
      m_cornerSums.Add(static_cast<int8_t>(values[0] + values[1] + values[2] + values[3]));
    }
  }
  m_bFacesDirty = 0;
}

bool S3DMeshEditor::Patch::IsDrawnReversed(uint32_t vertex) const {
  if (vertex >= m_drawnIndex.GetLength()) {
    return false;
  }
  const uint32_t at = m_drawnIndex[vertex];
  return at < m_drawnVertices.GetLength() && at < m_cornerSums.GetLength() && m_drawnVertices[at] == vertex &&
         m_cornerSums[at] < 0;
}

// ---- imports ----

bool S3DMeshEditor::Patch::ImportVerticesAndTriangles(uint32_t vertexCount, const uint32_t* indices,
                                                      uint32_t indexCount) {
  uint32_t triangles = 0;
  for (uint32_t i = 0; i + 3 <= indexCount; i += 3) {
    triangles += indices[i] < vertexCount && indices[i + 1] < vertexCount && indices[i + 2] < vertexCount;
  }
  const uint64_t vertices = uint64_t{GetVertexCount()} + vertexCount;
  if (vertices > SSystem::kMaxMeshPatchVertices || vertices * m_nWeightMaps > SSystem::kMaxMeshPatchWeightFloats ||
      uint64_t{GetFaceCount()} + triangles > SSystem::kMaxMeshPatchVertices) {
    return false;
  }
  InsertVertices(0, vertexCount);
  // The faces go where their triangles go, after the existing ones.
  InsertFaces(GetFaceCount(), triangles);
  const uint32_t first = m_extraTriangles.GetLength();
  m_extraTriangles.SetLength(first + 3 * triangles);
  uint32_t* out = m_extraTriangles.GetData() + first;
  for (uint32_t i = 0; i + 3 <= indexCount; i += 3) {
    if (indices[i] < vertexCount && indices[i + 1] < vertexCount && indices[i + 2] < vertexCount) {
      *out++ = indices[i];
      *out++ = indices[i + 1];
      *out++ = indices[i + 2];
    }
  }
  return true;
}

void S3DMeshEditor::Patch::ImportModelMesh(const S3DModelBuffer::MeshVertices& vertices, uint32_t primitiveType,
                                           const uint32_t* indices, uint32_t indexCount) {
  const uint32_t n = std::min(vertices.countVertex, vertices.arrayVertex.GetLength());
  if (primitiveType != primitiveTriangle || !ImportVerticesAndTriangles(n, indices, indexCount)) {
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const S3DVertexPosition& p = vertices.arrayVertex[i];
    m_positions[i] = {p.x, p.y, p.z};
    if (i < vertices.arrayNormal.GetLength()) {
      const S3DVertexPosition& q = vertices.arrayNormal[i];
      m_normals[i] = {q.x, q.y, q.z};
    }
    if (i < vertices.arrayUV.GetLength()) {
      m_uvs[i] = {vertices.arrayUV[i].x, vertices.arrayUV[i].y};
    }
    if (i < vertices.arrayColor.GetLength()) {
      m_colors[i] = {vertices.arrayColor[i].rgbMul, vertices.arrayColor[i].rgbAdd};
    }
  }
  const uint32_t w = n == 0 ? 0 : vertices.arrayWeight.GetLength() / n;
  const uint32_t maps = std::min(w, m_nWeightMaps);
  const uint32_t total = GetVertexCount();
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t k = 0; k < maps; ++k) {
      m_weights[k * total + i] = vertices.arrayWeight[i * w + k];
    }
  }
}

void S3DMeshEditor::Patch::ImportTriangleMesh(const S3DMeshBufferData::Mesh& mesh) {
  if (mesh.GetPrimitiveType() != primitiveTriangle) {
    return;
  }
  const uint32_t n = std::min(mesh.GetVertexCount(), mesh.Positions().GetLength());
  const uint32_t indexCount = std::min(mesh.GetIndexCount(), mesh.Indices().GetLength());
  m_name = mesh.GetName();
  m_bModified = 1;
  if (!ImportVerticesAndTriangles(n, mesh.Indices().GetData(), indexCount)) {
    return;
  }
  const bool normals = mesh.Normals().GetLength() >= n && n != 0;
  const bool uvs = mesh.TextureCoordinates().GetLength() >= n && n != 0;
  const bool colors = mesh.Colors().GetLength() >= n && n != 0;
  for (uint32_t i = 0; i < n; ++i) {
    const S3DVertexPosition& p = mesh.Positions()[i];
    m_positions[i] = {p.x, p.y, p.z};
    if (normals) {
      const S3DVertexPosition& q = mesh.Normals()[i];
      m_normals[i] = Unit(Vec{q.x, q.y, q.z});
    }
    if (uvs) {
      m_uvs[i] = {mesh.TextureCoordinates()[i].x, mesh.TextureCoordinates()[i].y};
    }
    if (colors) {
      m_colors[i] = {mesh.Colors()[i].rgbMul, mesh.Colors()[i].rgbAdd};
    }
  }
  WeldCoincidentVertices();
  m_bGeometryDirty = m_bModified = 1;
}

// One pass in vertex order: a vertex joins the lowest leader before it
// that is within the tolerance and agrees in normal, or leads itself. That
// is the pairwise rule (each vertex not yet taken takes every later free
// vertex near it), since a vertex is free exactly when no earlier leader
// reaches it. Vertices already in a group take no part.
//
// link[v]: kNone for a vertex that takes no part (yet); below kLeader, the
// leader v joined; kLeader + k for a leader, k its member count and later
// the place of its next member.
void S3DMeshEditor::Patch::WeldCoincidentVertices() {
  constexpr uint32_t kLeader = 0x80000000u;
  constexpr uint32_t kAhead = 16;
  const uint32_t n = GetVertexCount();
  WeldIndex index(n);
  std::vector<uint32_t> link(n, kNone);
  // Plain pointers: the stores below cannot then be taken for stores into
  // the arrays' own fields, which would have them read again each time.
  const Vec* positions = m_positions.GetData();
  const Vec* normals = m_normals.GetData();
  const uint32_t* oldGroups = m_degenerateMap.GetData();
  const uint32_t grouped = m_degenerateMap.GetLength();
  WeldCell ahead[kAhead];
  auto prepare = [&](uint32_t v, WeldCell& c) {
    const Vec& p = positions[v];
    c.placed = (v >= grouped || oldGroups[v] == 0) && CellOf(p.x, c.cell[0]) && CellOf(p.y, c.cell[1]) &&
               CellOf(p.z, c.cell[2]);
    if (c.placed) {
      c.bucket = index.Bucket(c.cell);
      index.Prefetch(c.bucket);
    }
  };
  for (uint32_t v = 0; v < n && v < kAhead; ++v) {
    prepare(v, ahead[v]);
  }
  for (uint32_t j = 0; j < n; ++j) {
    const WeldCell c = ahead[j % kAhead];
    if (j + kAhead < n) {
      prepare(j + kAhead, ahead[j % kAhead]);
    }
    if (!c.placed) {
      continue;
    }
    const Vec& p = positions[j];
    const uint32_t leader = index.Find(c.bucket, p, normals[j]);
    if (leader != kNone) {
      link[j] = leader;
      ++link[leader];
      continue;
    }
    link[j] = kLeader;
    int64_t low[3], high[3];
    CellRange(p, low, high);
    ForEachCell(low, high, [&](const int64_t cell[3]) {
      const bool own = cell[0] == c.cell[0] && cell[1] == c.cell[1] && cell[2] == c.cell[2];
      index.Add(own ? c.bucket : index.Bucket(cell), j, p, normals[j]);
    });
  }
  // The groups in leader order, each the leader and then its members in
  // vertex order. Every vertex is in one group at most, so groups and
  // members stay within the vertex cap, as do the caps of both.
  const uint32_t firstGroup = m_degenerateGroups.GetLength();
  uint32_t members = m_degenerateMembers.GetLength();
  for (uint32_t& l : link) {
    if (l == kNone || l < kLeader) {
      continue;
    }
    const uint32_t count = l - kLeader;
    if (count == 0) {
      l = kNone;
      continue;
    }
    m_degenerateGroups.Add({0, count + 1, members});
    l = kLeader + members + 1;
    members += count + 1;
  }
  if (m_degenerateGroups.GetLength() == firstGroup) {
    return;
  }
  m_degenerateMembers.SetLength(members);
  m_degenerateMap.SetLength(std::max(m_degenerateMap.GetLength(), n));
  uint32_t* memberList = m_degenerateMembers.GetData();
  uint32_t* map = m_degenerateMap.GetData();
  uint32_t* links = link.data();
  uint32_t group = firstGroup;
  for (uint32_t j = 0; j < n; ++j) {
    const uint32_t l = links[j];
    if (l == kNone) {
      continue;
    }
    if (l < kLeader) {  // after its leader, which comes first
      memberList[links[l]++ - kLeader] = j;
      map[j] = map[l];
    } else {
      memberList[l - kLeader - 1] = j;
      map[j] = ++group;
    }
  }
  m_bGeometryDirty = m_bModified = 1;
}

void S3DMeshEditor::Patch::ImportRenderBuffer(S3DRenderBuffer& buffer) {
  S3DMeshBufferData::Mesh mesh;
  uint64_t vertices = 0, indices = 0;
  const unsigned lists = buffer.GetMeshCount();
  for (unsigned i = 0; i < lists; ++i) {
    const S3DRenderMesh* list = buffer.GetMesh(i);
    if (list == nullptr || list->positions == nullptr) {
      continue;
    }
    vertices += list->vertexCount;
    if (list->kind == primitiveTriangle) {
      indices += list->indices != nullptr ? list->indexCount : list->vertexCount;
    }
  }
  if (vertices > SSystem::kMaxMeshPatchVertices || indices > SSystem::kMaxMeshSetIndices) {
    return;
  }
  mesh.SetCounts(primitiveTriangle, static_cast<uint32_t>(indices / 3), static_cast<uint32_t>(vertices),
                 static_cast<uint32_t>(indices));
  mesh.Positions().SetLength(static_cast<uint32_t>(vertices));
  mesh.Normals().SetLength(static_cast<uint32_t>(vertices));
  mesh.TextureCoordinates().SetLength(static_cast<uint32_t>(vertices));
  mesh.Colors().SetLength(static_cast<uint32_t>(vertices));
  uint32_t base = 0;
  for (unsigned i = 0; i < lists; ++i) {
    const S3DRenderMesh* list = buffer.GetMesh(i);
    if (list == nullptr || list->positions == nullptr) {
      continue;
    }
    for (uint32_t v = 0; v < list->vertexCount; ++v) {
      mesh.Positions()[base + v] = list->positions[v];
      mesh.Normals()[base + v] = list->normals != nullptr ? list->normals[v] : S3DVertexPosition{0, 0, 0, 0};
      mesh.TextureCoordinates()[base + v] = list->textureCoordinates != nullptr ? list->textureCoordinates[v]
                                                                                : S2DVector{0, 0};
      mesh.Colors()[base + v] = list->colors != nullptr ? list->colors[v] : S3DVertexColorPair{0xFFFFFFFFu, 0};
    }
    if (list->kind == primitiveTriangle) {
      const uint32_t count = list->indices != nullptr ? list->indexCount : list->vertexCount;
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t index = list->indices != nullptr ? list->indices[k] : k;
        // An index outside its own list stays outside the mesh too.
        mesh.Indices().Add(index < list->vertexCount ? base + index : 0xFFFFFFFFu);
      }
    }
    base += list->vertexCount;
  }
  ImportTriangleMesh(mesh);
}

}  // namespace ZorvikGL
