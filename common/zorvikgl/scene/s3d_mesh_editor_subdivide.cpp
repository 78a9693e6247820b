// Subdividing an editable mesh: finer grids interpolated straight or along
// curves, degenerate groups carried to the new points of merged edges, and
// seams rebuilt between the new points of edges merged across patches.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_mesh_editor.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

namespace {

using Patch = S3DMeshEditor::Patch;
using PatchPoint = S3DMeshEditor::PatchPoint;
using PatchEdge = S3DMeshEditor::PatchEdge;

// Below this a fraction puts a new point on a source line or column.
constexpr float kOnSource = 1e-7f;
// Edge points of two merged edges match within this parameter distance.
constexpr float kSameParameter = 1e-5f;

// A grid edge merged with edges elsewhere: each merged edge, and whether it
// runs from the end merged with this edge's larger vertex (its parameter is
// then 1 − t).
struct SeamEdge {
  struct Merged {
    // Both ends are source vertex numbers and stay so. Only the patch pointer is swapped for the
    // new patch, once Subdivide has built them all.
    PatchEdge edge;
    bool reversed;
  };
  std::vector<Merged> edges;
  // Taken from the first match found for this edge, then passed to ShrinkPoints for each seam
  // rebuilt along it.
  uint32_t flags = 0;
};
using SeamEdgeMap = std::map<std::pair<uint32_t, uint32_t>, SeamEdge>;

// A new vertex on a merged source edge, at t from its smaller end.
struct EdgePoint {
  // Numbers in the source patch, whereas vertex below is a number in the new patch.
  uint32_t smaller, larger;
  float t;
  uint32_t vertex;
};
using EdgePointMap = std::map<const Patch*, std::vector<EdgePoint>>;

// Puts the smaller end first, so an edge is found whichever way it is walked, including the
// closing edge that runs back from the last column to column 0.
std::pair<uint32_t, uint32_t> Key(uint32_t a, uint32_t b) { return {std::min(a, b), std::max(a, b)}; }

// Where new line (or column) i of count' falls among the source's count.
struct SubdivisionAxis {
  uint32_t at = 0;        // the source line before or at the point
  float fraction = 0;     // towards the next
  bool onSource = false;  // fraction below kOnSource
  // At the last line of an open grid this equals at, which is how Point knows that no edge starts
  // there.
  uint32_t next = 0;      // next for interpolation (clamped when open)
  uint32_t previous = 0;  // clamped when open
  // Wraps even on an open grid, unlike next. Only the group rules read it.
  uint32_t nextWrapped = 0;

  // Open, 3 to 5 lines: i = 1 gives scaled 2 over span 4, so at = 0 and fraction = 0.5; i = 4
  // gives at = 2 and fraction 0. Closed, 4 to 8: i = 7 gives 28 over 8, so at = 3, fraction = 0.5
  // and next wraps to 0.
  SubdivisionAxis(uint32_t i, uint32_t count, uint32_t newCount, bool closed) {
    // Exact: the source position (count − k) × i / (newCount − k).
    const uint64_t k = (!closed && newCount > 1) ? 1 : 0;
    const uint64_t span = newCount > k ? newCount - k : 1;
    const uint64_t scaled = (count - k) * uint64_t{i};
    at = uint32_t(std::min<uint64_t>(scaled / span, count - 1));
    // The remainder is taken in integers before dividing, so a point on a source line gets a
    // fraction of exactly 0.
    fraction = float(double(scaled - uint64_t{at} * span) / double(span));
    onSource = fraction < kOnSource;
    next = closed ? (at + 1) % count : std::min(at + 1, count - 1);
    previous = closed ? (at + count - 1) % count : (at > 0 ? at - 1 : 0);
    nextWrapped = (at + 1) % count;
  }
};

// Builds one subdivided patch.
class PatchSubdivider {
 public:
  // Keeps references, so source, patch, seams and edgePoints must outlive Run.
  PatchSubdivider(const Patch& source, Patch& patch, uint32_t columns, uint32_t lines, bool curved,
                  const SeamEdgeMap& seams, std::vector<EdgePoint>& edgePoints)
      : m_source(source), m_patch(patch), m_columns(columns), m_lines(lines), m_bCurved(curved),
        m_seams(seams), m_edgePoints(edgePoints) {}

  // Needs a source with at least as many vertices and faces as grid points, and a target whose
  // weight map count is already set. Subdivide checks the first and does the second.
  void Run() {
    const Patch& s = m_source;
    const uint32_t grid = m_columns * m_lines;
    const uint32_t sourceGrid = s.GetGridVertexCount();
    const uint32_t extras = s.GetVertexCount() - sourceGrid;
    m_patch.SetGridSize(m_columns, m_lines);
    m_patch.InsertVertices(0, grid + extras);
    m_patch.InsertFaces(0, grid);
    m_patch.SetFlags(s.GetFlags());
    m_patch.SetLayer(s.GetLayer());
    m_patch.SetName(s.GetName().GetData());
    // Source flags go in first and in order, so source group numbers stay valid in the new patch
    // and groups made by AddGroup are numbered after them.
    for (const Patch::DegenerateGroup& group : s.DegenerateGroups()) {
      m_groupFlags.Add(group.flags);
    }
    m_groups.SetLength(grid + extras);
    std::vector<float> a(Maps()), b(Maps());
    // Vertices beyond the grid are not interpolated: they keep their data and group and only shift
    // to follow the larger grid.
    for (uint32_t v = 0; v < extras; ++v) {
      Patch::VertexData data = Data(a);
      s.GetVertex(data, sourceGrid + v);
      m_patch.SetVertex(grid + v, data);
      m_groups[grid + v] = s.GroupOf(sourceGrid + v);
    }
    for (uint32_t t = 0; t < s.GetTriangleCount(); ++t) {
      uint32_t corners[3];
      for (uint32_t k = 0; k < 3; ++k) {
        corners[k] = NewIndexOf(s.ExtraTriangles()[3 * t + k]);
      }
      // Source faces hold one entry per grid vertex and then one per extra triangle, hence the
      // sourceGrid offset.
      m_patch.InsertTriangle(t, s.FaceMap()[sourceGrid + t], corners);
    }
    // Row order matters: the group rules reuse the group of the point to the left or above, which
    // must already be decided.
    for (uint32_t i = 0; i < m_lines; ++i) {
      const SubdivisionAxis line(i, s.GetLines(), m_lines, (s.GetFlags() & Patch::flagLinesClosed) != 0);
      for (uint32_t j = 0; j < m_columns; ++j) {
        const SubdivisionAxis column(j, s.GetColumns(), m_columns, (s.GetFlags() & Patch::flagColumnsClosed) != 0);
        Point(i, j, line, column, a, b);
      }
    }
    m_patch.AssignDegenerateGroups(m_groupFlags, m_groups);
  }

 private:
  uint32_t Maps() const { return m_patch.GetWeightMapCount(); }
  // The result points into weights, so that vector must stay alive and keep its size while the
  // data is used.
  Patch::VertexData Data(std::vector<float>& weights) const {
    return {{0, 0, 0}, {0, 0, 0}, {0, 0}, {0xFFFFFFFFu, 0}, weights.data(), uint32_t(weights.size())};
  }
  uint32_t SourceIndex(uint32_t line, uint32_t column) const { return line * m_source.GetColumns() + column; }
  uint32_t Group(uint32_t line, uint32_t column) const { return m_source.GroupOf(SourceIndex(line, column)); }
  uint32_t& NewGroup(uint32_t i, uint32_t j) { return m_groups[i * m_columns + j]; }
  // A source vertex's index in the new patch: grid points move to where
  // their line and column fall, extra vertices follow the new grid.
  uint32_t NewIndexOf(uint32_t v) const {
    const Patch& s = m_source;
    const uint32_t sourceGrid = s.GetGridVertexCount();
    if (v >= sourceGrid) {
      return v - sourceGrid + m_columns * m_lines;
    }
    auto place = [](uint32_t at, uint32_t count, uint32_t newCount, bool closed) {
      const uint32_t k = (!closed && newCount > 1) ? 1 : 0;
      return count > k ? uint32_t(uint64_t{at} * (newCount - k) / (count - k)) : 0;
    };
    const uint32_t l = place(v / s.GetColumns(), s.GetLines(), m_lines, (s.GetFlags() & Patch::flagLinesClosed) != 0);
    const uint32_t c =
        place(v % s.GetColumns(), s.GetColumns(), m_columns, (s.GetFlags() & Patch::flagColumnsClosed) != 0);
    return std::min(l, m_lines - 1) * m_columns + std::min(c, m_columns - 1);
  }
  // The result replaces a, which lets Point chain the column step into the line step.
  void Interpolate(Patch::VertexData& a, const Patch::VertexData& b, float t) const {
    if (m_bCurved) {
      Patch::CurveVertex(a, b, t);
    } else {
      Patch::LerpVertex(a, b, t);
    }
  }
  // Edges without a seam are dropped here. On a closing edge from vertex 3 to vertex 0, t = 0.25
  // is stored as 0.75, since t counts from the smaller end.
  void AddEdgePoint(uint32_t from, uint32_t to, float t, uint32_t vertex) {
    if (m_seams.count(Key(from, to)) != 0) {
      m_edgePoints.push_back({std::min(from, to), std::max(from, to), to > from ? t : 1.0f - t, vertex});
    }
  }

  void Point(uint32_t i, uint32_t j, const SubdivisionAxis& line, const SubdivisionAxis& column, std::vector<float>& wa,
             std::vector<float>& wb) {
    const Patch& s = m_source;
    const uint32_t o = line.at, c = column.at;
    Patch::VertexData a = Data(wa), b = Data(wb);
    s.GetVertex(a, SourceIndex(o, c));
    s.GetVertex(b, SourceIndex(o, column.next));
    Interpolate(a, b, column.fraction);
    // Off a source line, the next line is interpolated at the same column fraction and then
    // blended in. On a source line the first result is already the point, so the second pair is
    // not read.
    if (!line.onSource) {
      std::vector<float> wc(Maps()), wd(Maps());
      Patch::VertexData cv = Data(wc), dv = Data(wd);
      s.GetVertex(cv, SourceIndex(line.next, c));
      s.GetVertex(dv, SourceIndex(line.next, column.next));
      Interpolate(cv, dv, column.fraction);
      Interpolate(a, cv, line.fraction);
    }
    const uint32_t vertex = i * m_columns + j;
    m_patch.SetVertex(vertex, a);
    // All new faces within a source cell inherit the face entry of the cell's first corner.
    m_patch.FaceMap()[vertex] = s.FaceMap()[SourceIndex(o, c)];
    // The second test leaves out the last column of an open grid and a grid of one column, where
    // there is no edge to the right.
    if (line.onSource && c != column.next) {
      AddEdgePoint(SourceIndex(o, c), SourceIndex(o, column.next), column.fraction, vertex);
    }
    if (column.onSource && o != line.next) {
      AddEdgePoint(SourceIndex(o, c), SourceIndex(line.next, c), line.onSource ? 0.0f : line.fraction, vertex);
    }
    // A source point also ends the edges that come to it (at t = 1), so
    // that it matches an edge numbered the other way, and the last point of
    // an open line or column, which starts no edge, keeps its seams.
    if (line.onSource && column.onSource) {
      if (column.previous != c) {
        AddEdgePoint(SourceIndex(o, column.previous), SourceIndex(o, c), 1.0f, vertex);
      }
      if (line.previous != o) {
        AddEdgePoint(SourceIndex(line.previous, c), SourceIndex(o, c), 1.0f, vertex);
      }
    }
    NewGroup(i, j) = GroupOfPoint(i, j, line, column);
  }

  // Group numbers start at 1 and index the flags at number − 1, so the length after adding is the
  // new number. The new group copies the flags of like, or gets 0 if like is not a known group.
  uint32_t AddGroup(uint32_t like) {
    m_groupFlags.Add(like != 0 && like <= m_groupFlags.GetLength() ? m_groupFlags[like - 1] : 0);
    return m_groupFlags.GetLength();
  }

  // The group of new point (i, j) from the groups around its source cell.
  uint32_t GroupOfPoint(uint32_t i, uint32_t j, const SubdivisionAxis& line, const SubdivisionAxis& column) {
    const uint32_t o = line.at, c = column.at;
    // The groups at the cell's four corners: M at its start, N one column on, O one line on, Q
    // diagonally opposite. 0 counts as no group.
    const uint32_t M = Group(o, c), N = Group(o, column.nextWrapped), O = Group(line.nextWrapped, c),
                   Q = Group(line.nextWrapped, column.nextWrapped);
    const bool onLine = line.onSource, onColumn = column.onSource;
    uint32_t P = 0;
    // A source point keeps its own group, and a point on a source edge whose two ends share a
    // group joins that group.
    if (onLine && (M == N || onColumn)) {
      P = M;
    } else if (!onLine && onColumn && M == O) {
      P = M;
    }
    if (P != 0 || M == 0) {
      return P;
    }
    // Only points between two source lines get here with M equal to N, as the tests above settle
    // those on a line. With four equal corners the whole cell is collapsed, so the point joins it.
    if (M == N) {
      return (O == M && Q == M) ? M : LineRule(i, j, M, N, O, Q, onColumn, column);
    }
    // The last source column of a run sharing group M: its right neighbour differs, but the new
    // line coming from the left must still include it.
    if (onColumn && Group(o, column.previous) == M) {
      return LineRule(i, j, M, N, O, Q, onColumn, column);
    }
    return ColumnRule(i, j, M, N, O, Q, onLine, line, c);
  }

  // Decides whether a new line between two collapsed source lines collapses too. With M = N = 1, O
  // = Q = 2 and two source groups, the point at j = 0 gets new group 3 and the points after it
  // take 3 from their left neighbour. If the next line is not one group, as at the base of a cone,
  // the result is 0 unless the left neighbour has a group.
  uint32_t LineRule(uint32_t i, uint32_t j, uint32_t M, uint32_t N, uint32_t O, uint32_t Q, bool onColumn,
                    const SubdivisionAxis& column) {
    if (j > 0 && NewGroup(i, j - 1) != 0) {
      return NewGroup(i, j - 1);
    }
    if (O == 0 || O != Q) {
      return 0;
    }
    // The last column is followed by column 0 in the same group, so both ends of the new line must
    // share one number.
    if (onColumn && M == N && j == m_columns - 1 && column.nextWrapped == 0) {
      if (NewGroup(i, 0) != 0) {
        return NewGroup(i, 0);
      }
      // Also writes back to column 0, which was decided earlier as having no group.
      return NewGroup(i, 0) = AddGroup(M);
    }
    return AddGroup(M);
  }

  uint32_t ColumnRule(uint32_t i, uint32_t j, uint32_t M, uint32_t N, uint32_t O, uint32_t Q, bool onLine,
                      const SubdivisionAxis& line, uint32_t c) {
    // The group must run along the column, either to the next line or, on a source line, from the
    // previous one.
    if (!(M == O || (onLine && Group(line.previous, c) == M))) {
      return 0;
    }
    if (i > 0 && NewGroup(i - 1, j) != 0) {
      return NewGroup(i - 1, j);
    }
    if (N == 0 || N != Q) {
      return 0;
    }
    if (onLine && M == O && i == m_lines - 1 && line.nextWrapped == 0) {
      if (NewGroup(0, j) != 0) {
        return NewGroup(0, j);
      }
      return NewGroup(0, j) = AddGroup(M);
    }
    return AddGroup(M);
  }

  const Patch& m_source;
  Patch& m_patch;
  uint32_t m_columns, m_lines;
  bool m_bCurved;
  const SeamEdgeMap& m_seams;
  std::vector<EdgePoint>& m_edgePoints;
  // Flags of each group, at its number − 1.
  SSystem::SArray<uint32_t> m_groupFlags;
  // Group number of each new vertex, grid points first and then the extras.
  SSystem::SArray<uint32_t> m_groups;
};

// The merged edges of one source patch, keyed by their grid ends.
void CollectSeamEdges(const S3DMeshEditor& editor, SeamEdgeMap& edges, Patch* patch) {
  const uint32_t columns = patch->GetColumns(), lines = patch->GetLines();
  const bool columnsClosed = (patch->GetFlags() & Patch::flagColumnsClosed) != 0;
  const bool linesClosed = (patch->GetFlags() & Patch::flagLinesClosed) != 0;
  SSystem::SArray<PatchPoint> around, aroundNext;
  for (uint32_t a = 0; a < patch->GetGridVertexCount(); ++a) {
    if (editor.FindSeamSet({patch, a}) < 0) {
      continue;
    }
    around.SetLength(0);
    editor.CollectShrunkPoints(around, {patch, a});
    const uint32_t l = a / columns, c = a % columns;
    // Looking only right and down reaches a grid edge from its starting vertex, so edges need not
    // be searched for from both ends.
    uint32_t neighbours[2];
    uint32_t count = 0;
    if (c + 1 < columns || (columnsClosed && columns > 1)) {
      neighbours[count++] = l * columns + (c + 1) % columns;
    }
    if (l + 1 < lines || (linesClosed && lines > 1)) {
      neighbours[count++] = ((l + 1) % lines) * columns + c;
    }
    for (uint32_t n = 0; n < count; ++n) {
      const uint32_t b = neighbours[n];
      aroundNext.SetLength(0);
      if (b == a || !editor.CollectShrunkPoints(aroundNext, {patch, b})) {
        continue;
      }
      for (const PatchPoint& x : around) {
        for (const PatchPoint& y : aroundNext) {
          // Merged corners alone do not make a merged edge: the two partners must also be
          // neighbours within one patch.
          if (x.patch != y.patch || !x.patch->AreNeighbourPoints(x.vertex, y.vertex)) {
            continue;
          }
          auto found = edges.find(Key(a, b));
          if (found == edges.end()) {
            found = edges.emplace(Key(a, b), SeamEdge{}).first;
            found->second.flags = editor.GetPointFlags(around);
          }
          // x is merged with a: the edge runs the other way when x is its
          // larger end while a is the smaller, or the reverse.
          const bool reversed = (x.vertex > y.vertex) != (a > b);
          found->second.edges.push_back({{std::min(x.vertex, y.vertex), std::max(x.vertex, y.vertex), x.patch},
                                         reversed});
        }
      }
    }
  }
}

}  // namespace

// An open row of 3 divided by 2 gives 2 × 2 + 1 = 5; a closed one of 4 gives 8, as its closing
// interval is divided too. A count of 0 or 1 has no interval and is returned as is.
uint32_t S3DMeshEditor::SubdividedCount(uint32_t count, uint32_t division, bool closed) {
  if (count <= 1 || division <= 1) {
    return count;
  }
  const uint64_t result = closed ? uint64_t{count} * division : uint64_t{division} * (count - 1) + 1;
  // Capping at one over the limit keeps the value within 32 bits while still making Subdivide's
  // total too large.
  return result > SSystem::kMaxSubdividedMeshVertices ? uint32_t(SSystem::kMaxSubdividedMeshVertices + 1)
                                                      : uint32_t(result);
}

// Replaces this mesh with a subdivided source. Returns 0 when done, or 1 if source is this mesh or
// the result would exceed the vertex limit.
int S3DMeshEditor::Subdivide(const S3DMeshEditor& source, const BuildParam& param) {
  if (&source == this) {
    return 1;
  }
  struct Size {
    uint32_t columns, lines;
  };
  // Sizes are worked out and checked before anything is cleared, so a refusal leaves this mesh as
  // it was.
  std::vector<Size> sizes;
  uint64_t total = 0;
  for (const Patch* patch : source.m_patches) {
    const Size size{SubdividedCount(patch->GetColumns(), param.horizontalDivision,
                                    (patch->GetFlags() & Patch::flagColumnsClosed) != 0),
                    SubdividedCount(patch->GetLines(), param.verticalDivision,
                                    (patch->GetFlags() & Patch::flagLinesClosed) != 0)};
    sizes.push_back(size);
    const uint32_t n = patch->GetVertexCount(), grid = patch->GetGridVertexCount();
    total += grid <= n ? uint64_t{size.columns} * size.lines + (n - grid) : n;
    if (total > SSystem::kMaxSubdividedMeshVertices) {
      return 1;
    }
  }
  m_patches.RemoveAll();
  m_seamSets.RemoveAll();
  // Must precede the patches, which take their weight map count from this mesh.
  m_weightMapNames.Copy(source.m_weightMapNames);
  m_weightMapInfos.Copy(source.m_weightMapInfos);
  m_bUpdateNeeded = 0;
  std::vector<SeamEdgeMap> seams(source.m_patches.GetLength());
  EdgePointMap points;
  std::map<const Patch*, Patch*> made;
  for (uint32_t p = 0; p < source.m_patches.GetLength(); ++p) {
    Patch* from = source.m_patches[p];
    CollectSeamEdges(source, seams[p], from);
    auto* patch = new Patch(&m_seamSets);
    patch->SetWeightMapCount(GetWeightMapCount());
    // PatchSubdivider subtracts the grid size from the vertex count and reads a face entry for
    // each grid point, so a patch short of either is copied instead.
    const bool whole = from->GetGridVertexCount() <= from->GetVertexCount() &&
                       from->GetGridVertexCount() <= from->GetFaceCount();
    if (!whole || (sizes[p].columns == from->GetColumns() && sizes[p].lines == from->GetLines())) {
      patch->Copy(*from);
    } else {
      PatchSubdivider(*from, *patch, sizes[p].columns, sizes[p].lines, param.divisionMethod == 1, seams[p],
                      points[patch])
          .Run();
    }
    made[from] = patch;
    m_patches.Add(patch);
  }
  // Waits until all patches exist, since a merged edge may belong to a patch built later than the
  // one that lists it.
  for (SeamEdgeMap& map : seams) {
    for (auto& [key, record] : map) {
      for (SeamEdge::Merged& merged : record.edges) {
        merged.edge.patch = made[merged.edge.patch];
      }
      std::stable_sort(record.edges.begin(), record.edges.end(),
                       [](const SeamEdge::Merged& x, const SeamEdge::Merged& y) { return x.edge < y.edge; });
    }
  }
  SSystem::SArray<PatchPoint> list;
  for (uint32_t p = 0; p < m_patches.GetLength(); ++p) {
    Patch* patch = m_patches[p];
    for (const EdgePoint& point : points[patch]) {
      const auto record = seams[p].find({point.smaller, point.larger});
      // A source corner is recorded for several edges, and merging one point also covers its
      // partners, so those already in a seam set are passed over.
      if (record == seams[p].end() || FindSeamSet({patch, point.vertex}) >= 0) {
        continue;
      }
      list.SetLength(0);
      list.Add({patch, point.vertex});
      for (const SeamEdge::Merged& merged : record->second.edges) {
        if (merged.edge.patch == patch) {
          continue;
        }
        // Restates the position as counted from the other edge's smaller end, so the stored values
        // can be compared directly.
        const float t = merged.reversed ? 1.0f - point.t : point.t;
        // A copied patch has no recorded points, so the lookup yields an empty list. Adding that
        // entry leaves the list being walked valid, as std::map keeps references on insertion.
        for (const EdgePoint& other : points[merged.edge.patch]) {
          // Edges can be divided differently: when one split in 4 meets one split in 2, t = 0.5
          // and the ends match, while t = 0.25 finds no partner.
          if (other.smaller == merged.edge.smaller && other.larger == merged.edge.larger &&
              std::fabs(other.t - t) < kSameParameter) {
            list.Add({merged.edge.patch, other.vertex});
          }
        }
      }
      // The list starts with the point itself, so a length of 1 means nothing matched.
      if (list.GetLength() > 1) {
        ShrinkPoints(list, record->second.flags);
      }
    }
  }
  m_bUpdateNeeded = m_bModified = 1;
  // Runs once patches and seams are both in place.
  Update(param);
  return 0;
}

}  // namespace ZorvikGL
