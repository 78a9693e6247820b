// ZorvikGL::S3DCollision: making entries from what is added, their frames,
// triangle blocks and group spheres, and the bounding-sphere tree.
#include "common/zorvikgl/render3d/s3d_collision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/zorvikgl/render3d/s3d_collision_math.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

// Everything added here becomes an entry: a kind, a frame, and a sphere in the entry's own
// coordinates. An addition runs through NewEntry, SetEntryTransform and CommitEntry, which records
// it in m_entries and hangs a node for it in a binary tree of spheres; triangle lists also get
// blocks of four triangles, group spheres and a sweep tree. Between BeginBatch and EndBatch new
// nodes wait in m_pending and enter the tree together. m_additions maps addition numbers to
// entries, so an addition that fails after taking its number still fills its place. Public
// operations hold the buffer lock while they touch this state.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DCollision, "ZorvikGL::S3DCollision", S3DRenderBuffer)

using namespace s3d_collision_math;

namespace {

// An addition that made no entry (a singular frame, no memory): it keeps
// its number in the addition map, and nothing is found under it.
constexpr uint32_t kCollisionNoEntry = 0xFFFFFFFF;

// The n floats are read one after another, so a matrix is checked by passing the address of its
// first element; false at the first NaN or infinity.
bool CollisionFinite(const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) {
      return false;
    }
  }
  return true;
}

// Expands the upper-left 3×3 part along its first row. The factors are widened before they are
// multiplied, because the product of two floats is exact in double and nearly singular matrices
// lose less to cancellation.
double CollisionDeterminant(const S3DFloatMatrix& m) {
  return double(m.m11) * (double(m.m22) * m.m33 - double(m.m23) * m.m32) -
         double(m.m12) * (double(m.m21) * m.m33 - double(m.m23) * m.m31) +
         double(m.m13) * (double(m.m21) * m.m32 - double(m.m22) * m.m31);
}

// Bytes of n items of size each, or 0 when that does not fit an allocation.
unsigned CollisionArenaBytes(uint64_t n, uint64_t size) {
  const uint64_t bytes = n * size;
  // The limit is half the range of unsigned, 2147483647 bytes with 32 bits. Callers treat the 0 as
  // a failed allocation, so an oversized request and an empty one take the same path.
  return bytes == 0 || bytes > std::numeric_limits<unsigned>::max() / 2 ? 0 : unsigned(bytes);
}

// A sphere (x, y, z, r) round the spheres at(first) to at(end - 1).
template <class At>
void CollisionEnclose(uint32_t first, uint32_t end, At at, float* out) {
  // Two passes: the box round all spheres gives the centre, then the sphere that reaches farthest
  // from it gives the radius. Spheres at x = 0 with radius 1 and x = 10 with radius 3 span -1 to
  // 13, so the centre is 6 and the radius max(6 + 1, 4 + 3) = 7. The run must not be empty:
  // infinity plus minus infinity would make the centre NaN.
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (uint32_t i = first; i < end; ++i) {
    const std::array<double, 4> s = at(i);
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], s[k] - s[3]);
      hi[k] = std::max(hi[k], s[k] + s[3]);
    }
  }
  const double c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  double r = 0;
  for (uint32_t i = first; i < end; ++i) {
    const std::array<double, 4> s = at(i);
    const double d[3] = {s[0] - c[0], s[1] - c[1], s[2] - c[2]};
    r = std::max(r, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + s[3]);
  }
  // Room for the rounding of the single-precision tests against it.
  const double reach = std::fabs(c[0]) + std::fabs(c[1]) + std::fabs(c[2]);
  for (int k = 0; k < 3; ++k) {
    out[k] = float(c[k]);
  }
  // The second term grows with the distance from the origin because the error of a rounded centre
  // does too. A sphere of radius 0.01 centred at x = 1000 gains another 0.01 from it, where the
  // 0.1 % alone would give almost nothing.
  out[3] = float(r * 1.001 + reach * 1e-5);
}

// The region and cluster spheres, after the group spheres.
void CollisionBuildRunSpheres(S3DCollisionEntry* e) {
  // Reads the group spheres, the block spheres, elementCount and groupExponent of the entry, so
  // all of them must be filled in before this runs.
  const uint32_t groups = CollisionGroupCount(e->elementCount, e->groupExponent);
  auto group = [e](uint32_t g) {
    // Group spheres are stored four to a block, the four x first, then y, z and radius. Group 6 is
    // lane 2 of block 1, and its values are floats 2, 6, 10 and 14 of that block.
    const float* s = e->groupSpheres + (g >> 2) * S3DCollision::kSphereBlockFloats + (g & 3);
    return std::array<double, 4>{s[0], s[4], s[8], s[12]};
  };
  auto* region = const_cast<float*>(CollisionRegionSpheres(e));
  for (uint32_t g = 0; g < groups; g += kCollisionGroupsPerRegion, region += 4) {
    // The minimum cuts the last region to the groups that exist; the clusters below do the same
    // with blocks.
    CollisionEnclose(g, std::min(groups, g + kCollisionGroupsPerRegion), group, region);
  }
  const uint32_t blocks = (e->elementCount + 3) / 4;
  auto block = [e](uint32_t b) {
    const float* s = e->blockSpheres + b * 4;
    return std::array<double, 4>{s[0], s[1], s[2], s[3]};
  };
  auto* cluster = const_cast<float*>(CollisionClusterSpheres(e));
  for (uint32_t b = 0; b < blocks; b += kCollisionBlocksPerCluster, cluster += 4) {
    CollisionEnclose(b, std::min(blocks, b + kCollisionBlocksPerCluster), block, cluster);
  }
}

// Builds the sweeps' tree (see CollisionTreeNode) over the stored
// triangles of blocks.
class CollisionTreeBuilder {
 public:
  // Prepares a padded box and a sort key (the box centre) for each stored triangle, and a list of
  // triangle numbers. Building reorders that list alone; boxes and keys stay indexed by triangle
  // number.
  CollisionTreeBuilder(const float* blocks, uint32_t count) : m_boxes(count), m_keys(count), m_order(count) {
    for (uint32_t t = 0; t < count; ++t) {
      const float* block = blocks + (t >> 2) * S3DCollision::kBlockFloats;
      Box& box = m_boxes[t];
      float reach = 0;
      for (int k = 0; k < 3; ++k) {
        const float v[3] = {CollisionBlockAt(block, S3DCollision::attrA + k, t & 3),
                            CollisionBlockAt(block, S3DCollision::attrB + k, t & 3),
                            CollisionBlockAt(block, S3DCollision::attrC + k, t & 3)};
        box.lo[k] = std::min({v[0], v[1], v[2]});
        box.hi[k] = std::max({v[0], v[1], v[2]});
        reach = std::max({reach, std::fabs(box.lo[k]), std::fabs(box.hi[k])});
        // A stray value sorts as 0; its triangle meets no sweep anyway.
        const float centre = (box.lo[k] + box.hi[k]) * 0.5f;
        // A NaN compares false with everything, which would break the strict ordering that
        // std::nth_element requires in Node.
        m_keys[t][k] = std::isfinite(centre) ? centre : 0;
      }
      // The tests' rounding, in the triangle's own magnitude.
      const float slack = reach * 4e-6f + 1e-30f;
      for (int k = 0; k < 3; ++k) {
        box.lo[k] -= slack;
        box.hi[k] += slack;
      }
      m_order[t] = t;
    }
  }

  // Writes the nodes and then the triangle list to out.
  void Build(CollisionTreeNode* out) {
    // The memory at out must hold CollisionTreeNodeBound(count) nodes followed by count 32-bit
    // numbers. The list starts after the bound, not after the nodes really used, so its place
    // follows from the triangle count alone.
    m_nodes = out;
    Node(0, uint32_t(m_order.size()));
    std::copy(m_order.begin(), m_order.end(), reinterpret_cast<uint32_t*>(out + CollisionTreeNodeBound(uint32_t(m_order.size()))));
  }

 private:
  struct Box {
    float lo[3], hi[3];
  };

  void Node(uint32_t first, uint32_t end) {
    // Nodes are numbered in the order they are entered, so a left child directly follows its
    // parent and needs no stored index. The reference stays good through the recursion because the
    // node array is allocated in full beforehand.
    CollisionTreeNode& node = m_nodes[m_used++];
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    // The boxes bound the node, while the separate bounds of the keys serve to choose the split
    // axis.
    float keyLo[3] = {INFINITY, INFINITY, INFINITY}, keyHi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = first; i < end; ++i) {
      const uint32_t t = m_order[i];
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], m_boxes[t].lo[k]);
        hi[k] = std::max(hi[k], m_boxes[t].hi[k]);
        keyLo[k] = std::min(keyLo[k], m_keys[t][k]);
        keyHi[k] = std::max(keyHi[k], m_keys[t][k]);
      }
    }
    std::copy_n(lo, 3, node.lo);
    std::copy_n(hi, 3, node.hi);
    if (end - first <= kCollisionTreeLeafSize) {
      // nth_element leaves the order inside a half unspecified; sorting makes the leaf's list
      // ascending whatever the library did.
      std::sort(m_order.begin() + first, m_order.begin() + end);
      // In a leaf, next is the start of its run in the triangle list and count is the run's
      // length. An inner node has count 0 and uses next for its right child.
      node.next = first;
      node.count = end - first;
      return;
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
      // Picks the axis along which the centres spread most, the lower one among equals: spreads of
      // 4, 9 and 9 give axis 1.
      axis = keyHi[k] - keyLo[k] > keyHi[axis] - keyLo[axis] ? k : axis;
    }
    // The split is by number, not by position, so a run of two or more leaves neither half empty.
    // The recursion therefore ends even when all centres coincide, and its depth grows with the
    // logarithm of the count.
    const uint32_t middle = first + (end - first) / 2;
    std::nth_element(m_order.begin() + first, m_order.begin() + middle, m_order.begin() + end,
                     [this, axis](uint32_t a, uint32_t b) {
                       // Equal keys are ordered by triangle number, which makes the order total
                       // and the two halves the same from run to run.
                       return m_keys[a][axis] < m_keys[b][axis] || (m_keys[a][axis] == m_keys[b][axis] && a < b);
                     });
    node.count = 0;
    Node(first, middle);
    // The left subtree is complete at this point, so m_used is the index the right child is about
    // to take. Setting it any earlier would record a wrong index.
    node.next = m_used;
    Node(middle, end);
  }

  std::vector<Box> m_boxes;
  std::vector<std::array<float, 3>> m_keys;
  std::vector<uint32_t> m_order;
  CollisionTreeNode* m_nodes = nullptr;
  uint32_t m_used = 0;
};

// The sweeps' tree of a mesh entry's stored triangles; without memory the
// entry keeps none and its sweeps walk the groups.
void CollisionBuildSweepTree(S3DCollisionEntry* e, SSystem::SStackBuffer& arena) {
  const uint32_t count = e->elementCount;
  // Room for the greatest number of nodes plus four bytes for each entry of the triangle list.
  const uint64_t bytes = uint64_t{CollisionTreeNodeBound(count)} * sizeof(CollisionTreeNode) + uint64_t{count} * 4;
  // A rebuild that fits reuses the memory it already has, so updating a mesh with an unchanged
  // triangle count allocates nothing here.
  if (bytes > e->sweepTreeBytes || e->sweepTree == nullptr) {
    const unsigned size = CollisionArenaBytes(bytes, 1);
    // When the allocation fails the old tree is dropped as well, since it describes the triangles
    // from before the rebuild.
    e->sweepTree = size != 0 ? arena.Allocate(size) : nullptr;
    e->sweepTreeBytes = e->sweepTree != nullptr ? size : 0;
    if (e->sweepTree == nullptr) {
      return;
    }
  }
  CollisionTreeBuilder(static_cast<const float*>(e->triangleBlocks), count)
      .Build(static_cast<CollisionTreeNode*>(e->sweepTree));
}

// The three vertex positions of triangle t of a triangle list or strip.
void CollisionListTriangle(const S3DRenderMesh* list, uint32_t t, ColVec p[3]) {
  // Triangle t of a strip uses vertices t, t + 1 and t + 2, and odd triangles swap the last two to
  // keep the same winding. Triangle 2 gives 2, 3, 4 and triangle 3 gives 3, 5, 4.
  uint32_t k[3] = {3 * t, 3 * t + 1, 3 * t + 2};
  if (list->kind == primitiveTriangleStrip) {
    const uint32_t odd = t & 1;
    k[0] = t;
    k[1] = t + 1 + odd;
    k[2] = t + 1 + (1 - odd);
  }
  for (int i = 0; i < 3; ++i) {
    p[i] = CollisionListVertex(list, k[i]);
  }
}

// Stores one triangle into lane l of block: the longest edge between b and c.
void CollisionStoreTriangle(float* block, unsigned l, const ColVec p[3]) {
  const float l01 = ColLen(ColSub(p[0], p[1]));
  const float l02 = ColLen(ColSub(p[0], p[2]));
  const float l21 = ColLen(ColSub(p[2], p[1]));
  // r is the original corner that becomes a. The corners are turned cyclically, never swapped, so
  // the winding survives. With l01 = 3, l02 = 5 and l21 = 4, r is 1: a, b, c are p[1], p[2], p[0],
  // and the edge from b to c is the 5.
  int32_t r = 2;
  if (l21 >= l01 && l21 >= l02) {
    r = 0;
  } else if (l02 > l21 && l02 >= l01) {
    r = 1;
  }
  const ColVec a = p[r], b = p[(r + 1) % 3], c = p[(r + 2) % 3];
  const float ab = ColLen(ColSub(a, b)), ac = ColLen(ColSub(a, c)), bc = ColLen(ColSub(b, c));
  const float values[3][3] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}};
  for (unsigned v = 0; v < 3; ++v) {
    for (unsigned k = 0; k < 3; ++k) {
      // Attribute n of lane l lies at n * 4 + l, so the same attribute of four triangles sits in
      // four neighbouring floats.
      block[(v * 3 + k) * 4 + l] = values[v][k];
    }
  }
  block[S3DCollision::attrAB * 4 + l] = ab;
  block[S3DCollision::attrAC * 4 + l] = ac;
  block[S3DCollision::attrBC * 4 + l] = bc;
  // The integer's bits are copied, not converted to a float; a reader must copy them back into an
  // integer in the same way.
  std::memcpy(block + S3DCollision::attrRotation * 4 + l, &r, sizeof r);
  ColVec n{0, 0, 0};
  float cosB = 1, sinB = 0, cosC = 1, sinC = 0;
  // A triangle with an edge of zero length keeps a zero normal and the angles' default values, as
  // the divisions below would divide by zero. Otherwise, with the longest edge opposite a, the
  // angles at b and c are never obtuse. For ab = 4, ac = 3 and bc = 5, cosB is 0.8 and sinB is
  // 0.6.
  if (ab != 0 && ac != 0 && bc != 0) {
    n = ColUnit(ColCross(ColSub(b, a), ColSub(c, a)));
    cosB = ColDot(ColSub(a, b), ColSub(c, b)) / (bc * ab);
    cosC = ColDot(ColSub(a, c), ColSub(b, c)) / (bc * ac);
    // Rounding can push the cosine slightly past 1, and without the maximum the square root would
    // then be NaN.
    sinB = std::sqrt(std::max(0.0f, 1 - cosB * cosB));
    sinC = std::sqrt(std::max(0.0f, 1 - cosC * cosC));
  }
  block[(S3DCollision::attrNormal + 0) * 4 + l] = n.x;
  block[(S3DCollision::attrNormal + 1) * 4 + l] = n.y;
  block[(S3DCollision::attrNormal + 2) * 4 + l] = n.z;
  block[S3DCollision::attrCosB * 4 + l] = cosB;
  block[S3DCollision::attrSinB * 4 + l] = sinB;
  block[S3DCollision::attrCosC * 4 + l] = cosC;
  block[S3DCollision::attrSinC * 4 + l] = sinC;
}

// 10 bits of a coordinate spread to every third bit.
uint32_t CollisionSpread(uint32_t v) {
  // Each step halves the groups of bits and widens the gaps between them. For example 5 (binary
  // 101) becomes 65, with bits 0 and 6 set. Bits above the tenth are cut first, so three results
  // shifted by 0, 1 and 2 interleave without overlapping.
  v &= 0x3FF;
  v = (v | (v << 16)) & 0x030000FF;
  v = (v | (v << 8)) & 0x0300F00F;
  v = (v | (v << 4)) & 0x030C30C3;
  return (v | (v << 2)) & 0x09249249;
}

// The list's triangles in the order of their centres along a Morton curve
// over the list's bounds: consecutive triangles lie near each other, so a
// group (a run of consecutive triangles) is compact and its sphere small,
// whatever order the list gave them in.
void CollisionSpatialOrder(const S3DRenderMesh* list, uint32_t count, uint32_t* order) {
  std::vector<std::pair<uint32_t, uint32_t>> keyed(count);
  float lo[3], size[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = list->boxMinimum[k];
    size[k] = list->boxMaximum[k] - list->boxMinimum[k];
  }
  for (uint32_t t = 0; t < count; ++t) {
    ColVec p[3];
    CollisionListTriangle(list, t, p);
    const float c[3] = {p[0].x + p[1].x + p[2].x, p[0].y + p[1].y + p[2].y, p[0].z + p[1].z + p[2].z};
    uint32_t key = 0;
    for (int k = 0; k < 3; ++k) {
      // c holds the sum of the three corners, hence the division by 3. A flat axis has size 0 and
      // puts all triangles in cell 0 of that axis instead of dividing by zero.
      const float u = size[k] > 0 ? (c[k] / 3 - lo[k]) / size[k] : 0;
      // The range test comes before the conversion because turning a negative, too large or NaN
      // float into an unsigned integer is undefined. A centre halfway along an axis gives cell
      // 511.
      const uint32_t cell = u >= 0 && u <= 1 ? uint32_t(u * 1023) : 0;  // NaN and stray values: cell 0
      key |= CollisionSpread(cell) << k;
    }
    keyed[t] = {key, t};
  }
  // The pairs compare by key and then by triangle number, so triangles with equal keys keep their
  // order in the list.
  std::sort(keyed.begin(), keyed.end());
  for (uint32_t t = 0; t < count; ++t) {
    order[t] = keyed[t].second;
  }
  // The order array needs room for count rounded up to a multiple of four: with 6 triangles,
  // places 6 and 7 get the marker.
  for (uint32_t t = count; t % 4 != 0; ++t) {
    order[t] = 0xFFFFFFFF;  // the empty lanes of the last block
  }
}

// The sphere around the first lanes of a block (the box's centre, half its
// diagonal and a little).
void CollisionBlockSphere(const float* block, uint32_t lanes, float* sphere) {
  float lo[3] = {INFINITY, INFINITY, INFINITY};
  float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  // The empty lanes of a last block hold zeros and would pull the box towards the origin, so the
  // caller passes the number of filled lanes, which must be at least 1.
  for (uint32_t l = 0; l < lanes; ++l) {
    for (unsigned v = 0; v < 3; ++v) {
      for (unsigned k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], block[(v * 3 + k) * 4 + l]);
        hi[k] = std::max(hi[k], block[(v * 3 + k) * 4 + l]);
      }
    }
  }
  for (int k = 0; k < 3; ++k) {
    sphere[k] = (lo[k] + hi[k]) * 0.5f;
  }
  sphere[3] = 0.5005f * ColLen({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

// The node's sphere from its entry (in the parent frame) and its children.
void CollisionRefitNode(S3DCollisionNode* node) {
  bool any = false;
  double c[3] = {0, 0, 0};
  double r = 0;
  if (const S3DCollisionEntry* e = node->entry) {
    // The entry's sphere is kept in its own frame, so the matrix and then the position carry the
    // centre into the parent frame, and the matrix's stretch scales the radius.
    const ColVec centre = ColApply(e->matrix, ColLoad(e->localSphere));
    c[0] = centre.x + e->position[0];
    c[1] = centre.y + e->position[1];
    c[2] = centre.z + e->position[2];
    r = double(e->localSphere[3]) * ColStretch(e->matrix);
    any = true;
  }
  for (const S3DCollisionNode* child : node->child) {
    if (child == nullptr) {
      continue;
    }
    if (!any) {
      // Without an entry the first child's sphere is taken over as it is, so a later child is the
      // first thing to enlarge it.
      std::copy_n(child->centre, 3, c);
      r = child->radius;
      any = true;
      continue;
    }
    // Merges two spheres along the line through their centres, with the current centre at 0 and
    // the child's at h. For r = 2 and a child of radius 1 at h = 5, the edges are 6 and -2, the
    // centre moves by 2 and the radius becomes 8 * 0.50005 = 4.0004. A child already inside leaves
    // the centre where it is and grows the radius by 0.01 %.
    const double d[3] = {child->centre[0] - c[0], child->centre[1] - c[1], child->centre[2] - c[2]};
    const double h = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double farEdge = std::max(r, h + child->radius);
    const double nearEdge = std::min(-r, h - child->radius);
    // Centres that coincide give h = 0; the offsets d are then zero too, so dividing by 1 leaves
    // the centre in place.
    const double k = (farEdge + nearEdge) / 2 / (h > 0 ? h : 1);
    for (int i = 0; i < 3; ++i) {
      c[i] += d[i] * k;
    }
    r = (farEdge - nearEdge) * 0.50005;
  }
  std::copy_n(c, 3, node->centre);
  node->radius = r;
}

double CollisionNodeDistance(const S3DCollisionNode* a, const S3DCollisionNode* b) {
  const double d[3] = {a->centre[0] - b->centre[0], a->centre[1] - b->centre[1], a->centre[2] - b->centre[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The partner search of the tree's pairing pass. Over nodes sorted by radius
// the partner of node j is the node k > j still unpaired with the smallest
// distance plus both radii, the lowest k among equals. The candidates are
// kept in a list ordered by their centre's x: as every candidate's radius is
// at least node j's, a candidate farther along x than the best cost less
// twice that radius cannot win, so the walk out from node j ends there,
// and a pass costs about n times the nodes in a slab instead of n squared.
// With a coordinate or radius that is not finite the search is the plain
// scan in index order.
class CollisionPartners {
 public:
  // The nodes must already be sorted by radius, and the vector is held by reference: it must
  // outlive this object and keep its length, while the caller replaces and nulls its elements
  // during the pass.
  explicit CollisionPartners(const std::vector<S3DCollisionNode*>& nodes) : m_nodes(nodes) {
    const size_t n = nodes.size();
    for (const S3DCollisionNode* node : nodes) {
      m_finite = m_finite && std::isfinite(node->radius) && std::isfinite(node->centre[0]) &&
                 std::isfinite(node->centre[1]) && std::isfinite(node->centre[2]);
    }
    if (!m_finite) {
      return;
    }
    // m_byX turns a position along x into a node index and m_rank does the reverse. The links in
    // m_prev and m_next are positions, not node indices.
    m_byX.resize(n);
    for (size_t k = 0; k < n; ++k) {
      m_byX[k] = k;
    }
    std::sort(m_byX.begin(), m_byX.end(), [&nodes](size_t a, size_t b) {
      return nodes[a]->centre[0] < nodes[b]->centre[0] || (nodes[a]->centre[0] == nodes[b]->centre[0] && a < b);
    });
    m_rank.resize(n);
    m_prev.resize(n);
    m_next.resize(n);
    for (size_t r = 0; r < n; ++r) {
      m_rank[m_byX[r]] = r;
      m_prev[r] = r == 0 ? kNone : r - 1;
      m_next[r] = r + 1 == n ? kNone : r + 1;
    }
  }

  // Takes node k out of the candidates; its links stay for one more walk.
  void Remove(size_t k) {
    // The plain scan needs no bookkeeping here, because it skips the elements that the caller has
    // set to null.
    if (!m_finite) {
      return;
    }
    // The neighbours are linked past position r, but r's own links are left alone so that Nearest
    // can start from them. Later removals do not update them, so Nearest(j) has to follow directly
    // on Remove(j).
    const size_t r = m_rank[k];
    if (m_prev[r] != kNone) {
      m_next[m_prev[r]] = m_next[r];
    }
    if (m_next[r] != kNone) {
      m_prev[m_next[r]] = m_prev[r];
    }
  }

  // The partner of node j, just removed; 0 when no candidate is left.
  size_t Nearest(size_t j) const {
    if (!m_finite) {
      return Scan(j);
    }
    Best best;
    const size_t r = m_rank[j];
    // The walk towards larger x comes first, and its best result is carried into the walk the
    // other way, which can then stop sooner.
    for (size_t at = m_next[r]; at != kNone && Consider(j, m_byX[at], best); at = m_next[at]) {
    }
    for (size_t at = m_prev[r]; at != kNone && Consider(j, m_byX[at], best); at = m_prev[at]) {
    }
    return best.index;
  }

 private:
  static constexpr size_t kNone = ~size_t{0};

  struct Best {
    // Index 0 can stand for no partner, because a candidate's index is greater than j and so is at
    // least 1.
    size_t index = 0;
    double cost = 0;
  };

  static double Cost(const S3DCollisionNode* s, const S3DCollisionNode* q) {
    return CollisionNodeDistance(s, q) + s->radius + q->radius;
  }

  // Weighs candidate k; false when k and all beyond it along x lose.
  bool Consider(size_t j, size_t k, Best& best) const {
    const S3DCollisionNode* s = m_nodes[j];
    const S3DCollisionNode* q = m_nodes[k];
    // The cost is at least the distance along x plus twice s's radius. With a best cost of 10 and
    // a radius of 1, a candidate 8.5 away is bounded by 10.5 and ends the walk. The factor just
    // below 1 keeps rounding from cutting off a candidate that would tie.
    if (best.index != 0 && (std::fabs(q->centre[0] - s->centre[0]) + 2 * s->radius) * (1 - 1e-12) > best.cost) {
      return false;
    }
    const double cost = Cost(s, q);
    // The walk meets candidates in order of x, not of index, so ties are settled by index
    // explicitly; this gives the partner that a scan in index order would find.
    if (best.index == 0 || cost < best.cost || (cost == best.cost && k < best.index)) {
      best = {k, cost};
    }
    return true;
  }

  size_t Scan(size_t j) const {
    const S3DCollisionNode* s = m_nodes[j];
    Best best;
    for (size_t k = j + 1; k < m_nodes.size(); ++k) {
      const S3DCollisionNode* q = m_nodes[k];
      if (q == nullptr) {
        continue;
      }
      // The cost is never below the sum of the two radii, and the radii rise with k, so nothing
      // further on can beat the best.
      if (best.index != 0 && s->radius + q->radius > best.cost) {
        break;
      }
      const double cost = Cost(s, q);
      if (best.index == 0 || cost < best.cost) {
        best = {k, cost};
      }
    }
    return best.index;
  }

  const std::vector<S3DCollisionNode*>& m_nodes;
  bool m_finite = true;
  std::vector<size_t> m_byX, m_rank, m_prev, m_next;
};

// The first free child slot of node, or -1.
int CollisionFreeSlot(const S3DCollisionNode* node) {
  return node->child[0] == nullptr ? 0 : node->child[1] == nullptr ? 1 : -1;
}

}  // namespace

S3DCollision::S3DCollision() = default;

S3DCollision::~S3DCollision() = default;

// ---- entries

S3DCollisionEntry* S3DCollision::NewEntry(uint32_t kind, int32_t id) {
  auto* e = static_cast<S3DCollisionEntry*>(GetArena().Allocate(sizeof(S3DCollisionEntry)));
  if (e == nullptr) {
    return nullptr;
  }
  // Later steps rely on the zeros: null data pointers and zero capacities make BuildTriangleData
  // allocate on first use, and a zero centre is what AddBox keeps.
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  e->kind = kind;
  // Margin, owner tag and mask are copied from the current state, so changing that state later
  // affects new entries and not this one.
  e->margin = m_fpMargin;
  e->id = id;
  // This is the number the addition will get, so exactly one push to m_additions has to follow,
  // either by CommitEntry or as kCollisionNoEntry, before another entry is made.
  e->additionNumber = int32_t(m_additions.size());
  e->ownerTag = m_pOwnerTag;
  e->mask = m_nMask;
  return e;
}

bool S3DCollision::SetEntryTransform(S3DCollisionEntry* e, const S3DMeshTransform* transform, const float* instance) {
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double t[3] = {0, 0, 0};
  if (transform != nullptr) {
    std::copy_n(transform->rotation, 9, m);
    std::copy_n(transform->translation, 3, t);
  }
  if (instance != nullptr) {
    // The instance matrix is divided by its last element. If that is 0 the quotients are infinite
    // or NaN, and the finiteness test below refuses the frame.
    const double w = instance[15];
    double im[9], it[3];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        im[r * 3 + c] = instance[r * 4 + c] / w;
      }
      it[r] = instance[r * 4 + 3] / w;
    }
    double pm[9], pt[3];
    for (int r = 0; r < 3; ++r) {
      // The instance acts first and the transform second. With a transform that scales by 2 and
      // moves by 1, an instance translation of 3 ends at 2 * 3 + 1 = 7.
      pt[r] = m[r * 3] * it[0] + m[r * 3 + 1] * it[1] + m[r * 3 + 2] * it[2] + t[r];
      for (int c = 0; c < 3; ++c) {
        pm[r * 3 + c] = m[r * 3] * im[c] + m[r * 3 + 1] * im[3 + c] + m[r * 3 + 2] * im[6 + c];
      }
    }
    std::copy_n(pm, 9, m);
    std::copy_n(pt, 3, t);
  }
  // The translation is kept apart from the matrix, which receives the 3×3 part alone; whoever maps
  // a point has to apply both.
  std::copy_n(t, 3, e->position);
  e->matrix.SetIdentity();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      e->matrix.At(r, c) = float(m[r * 3 + c]);
    }
  }
  e->inverse.Inverse(e->matrix);
  // The position is tested in single precision, so a translation that fits a double but not a
  // float is refused too.
  const float pos[3] = {float(t[0]), float(t[1]), float(t[2])};
  const double det = CollisionDeterminant(e->inverse);
  if (!CollisionFinite(&e->matrix.m11, 12) || !CollisionFinite(&e->inverse.m11, 12) || !CollisionFinite(pos, 3) || det == 0 ||
      !std::isfinite(det)) {
    return false;
  }
  // The cube root of the inverse's volume factor is the mean scale from the parent frame into the
  // entry's. A frame that doubles all lengths has an inverse determinant of 0.125 and a scale of
  // 0.5. The absolute value admits mirrored frames.
  e->scale = std::pow(float(std::fabs(det)), 0.33333334f);
  bool uniform = true;
  for (int i = 0; i < 3; ++i) {
    const ColVec row{e->inverse.At(i, 0), e->inverse.At(i, 1), e->inverse.At(i, 2)};
    const ColVec column{e->inverse.At(0, i), e->inverse.At(1, i), e->inverse.At(2, i)};
    // Uniform means that all rows and columns of the inverse are as long as the mean scale, within
    // 0.01. An inverse with diagonal 1, 1, 0.5 has a scale of about 0.794 and fails.
    uniform = uniform && std::fabs(ColLen(row) - e->scale) < 0.01f && std::fabs(ColLen(column) - e->scale) < 0.01f;
  }
  e->uniform = uniform ? 1 : 0;
  return true;
}

void S3DCollision::CommitEntry(S3DCollisionEntry* entry) {
  // The size is read before the entry is appended, so it is the entry's index. If the second of
  // three additions fails, m_additions holds 0, kCollisionNoEntry, 1 while m_entries holds two
  // entries.
  m_additions.push_back(uint32_t(m_entries.size()));
  m_entries.push_back(entry);
  InsertEntry(entry);
}

void S3DCollision::InsertEntry(S3DCollisionEntry* entry) {
  S3DCollisionNode* node = NewNode();
  // Without memory for a node the entry stays in m_entries but has no place in the tree, and its
  // leafNode remains null.
  if (node == nullptr) {
    return;
  }
  node->entry = entry;
  entry->leafNode = node;
  CollisionRefitNode(node);
  // During a batch the node already has its sphere, but no parent until EndBatch.
  if (m_nBatchDepth > 0) {
    m_pending.push_back(node);
    return;
  }
  InsertSphereNode(node);
}

// The current transformation as a list's record would hold it, or null.
namespace {

const S3DMeshTransform* CollisionCurrentTransform(const S3DRenderBuffer::TransformationEntry* top,
                                                S3DMeshTransform& out) {
  // With no transformation on the stack the null makes SetEntryTransform use the identity.
  // Otherwise the result points to out, which the caller must keep alive while using it.
  if (top == nullptr) {
    return nullptr;
  }
  std::copy_n(&top->matrix.m11, 9, out.rotation);
  out.translation[0] = top->translation.x;
  out.translation[1] = top->translation.y;
  out.translation[2] = top->translation.z;
  return &out;
}

}  // namespace

int S3DCollision::AddSphere(const float* centre, float radius, int32_t id) {
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  // The negated comparison also refuses a NaN radius. A refusal here comes before NewEntry and
  // takes no addition number, unlike the failures below, which take one and answer 0.
  if (!(radius > 0)) {
    return 1;
  }
  S3DCollisionEntry* e = NewEntry(collisionSphere, id);
  S3DMeshTransform current;
  if (e == nullptr || !SetEntryTransform(e, CollisionCurrentTransform(GetTransformationTop(), current), nullptr) ||
      !CollisionFinite(centre, 3) || !std::isfinite(radius + e->margin)) {
    m_additions.push_back(kCollisionNoEntry);
    return 0;
  }
  std::copy_n(centre, 3, e->localSphere);
  e->localSphere[3] = radius + e->margin;
  CommitEntry(e);
  return 0;
}

int S3DCollision::AddBox(const float* position, const float* halfSizes, int32_t id) {
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  for (int k = 0; k < 3; ++k) {
    // The size is tested without its sign, so a negative half size is accepted and mirrors the
    // box; NaN fails the comparison.
    if (!(std::fabs(halfSizes[k]) >= 1e-8f)) {
      return 1;
    }
  }
  S3DCollisionEntry* e = NewEntry(collisionBox, id);
  // The box is stored as the cube from -1 to 1 in a frame scaled by the half sizes and moved to
  // its position. The push and pop keep that frame from reaching later additions, so the pop must
  // run before the failure return too.
  PushTransformation();
  S3DMatrix scale{};
  scale.m11 = halfSizes[0];
  scale.m22 = halfSizes[1];
  scale.m33 = halfSizes[2];
  AddMatrixTransformation(scale, S3DVector{position[0], position[1], position[2]}, nullptr, 0);
  S3DMeshTransform current;
  const bool made = e != nullptr && SetEntryTransform(e, CollisionCurrentTransform(GetTransformationTop(), current), nullptr);
  PopTransformation();
  if (!made) {
    m_additions.push_back(kCollisionNoEntry);
    return 0;
  }
  // The cube's corners, and the margin measured in the box's own units.
  e->localSphere[3] = std::sqrt(3.0f) + e->margin * ColStretch(e->inverse);
  CommitEntry(e);
  return 0;
}

int S3DCollision::AddPolyline(const S3DFloatVector* points, unsigned count, float radius) {
  if (!(radius > 0)) {
    return 1;
  }
  std::vector<S3DVertexPosition> vertices(count);
  for (unsigned i = 0; i < count; ++i) {
    vertices[i] = {points[i].x, points[i].y, points[i].z, 0};
  }
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  // The push must come before the margin is set: it saves the old margin, which the pop brings
  // back. In between, the radius acts as the margin that NewEntry copies into the strip's entry.
  PushTransformation();
  m_fpMargin = radius;
  const int result = S3DRenderBuffer::AddIndexedPrimitiveList(GetDefaultMaterial(), 0, primitiveLineStrip, count,
                                                              count, vertices.data(), nullptr, nullptr, nullptr,
                                                              nullptr);
  PopTransformation();
  return result;
}

int S3DCollision::AddCollider(S3DCollider* collider, const float* instanceMatrix, int32_t id) {
  // A collider is not allowed to contain itself, as a query descending into it would not end.
  if (collider == nullptr || collider == static_cast<S3DCollider*>(this)) {
    return 1;
  }
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  S3DCollisionEntry* e = NewEntry(collisionNested, id);
  S3DMeshTransform current;
  if (e == nullptr || !SetEntryTransform(e, CollisionCurrentTransform(GetTransformationTop(), current), instanceMatrix)) {
    m_additions.push_back(kCollisionNoEntry);
    return 0;
  }
  S3DVector centre{0, 0, 0};
  double radius = 0;
  // A collider that reports no bounding sphere is given a point at its origin, so that the margin
  // alone gives the entry its size.
  if (!collider->GetBoundingSphere(centre, radius)) {
    centre = {0, 0, 0};
    radius = 0;
  }
  e->localSphere[0] = float(centre.x);
  e->localSphere[1] = float(centre.y);
  e->localSphere[2] = float(centre.z);
  // With a margin of 0.5 and a nested radius of 4 this is 5 * 1.001 = 5.005.
  e->localSphere[3] = float((2 * double(e->margin) + radius) * 1.001);
  e->nestedCollider = collider;
  CommitEntry(e);
  return 0;
}

// ---- render-buffer operations

int S3DCollision::PushTransformation() {
  // AddBox and AddPolyline already hold this lock when they call here, so it has to allow the same
  // thread to enter again.
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  // Owner tag, margin and mask go on a stack of their own that runs parallel to the base class's
  // transformation stack; pushes and pops must go through these methods for the two to stay level.
  m_states.push_back({m_pOwnerTag, m_fpMargin, m_nMask});
  return S3DRenderBuffer::PushTransformation();
}

int S3DCollision::PopTransformation() {
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  // With nothing saved the current tag, margin and mask stay as they are, and the base class still
  // gets its pop.
  if (!m_states.empty()) {
    const SavedState& s = m_states.back();
    m_pOwnerTag = s.ownerTag;
    m_fpMargin = s.margin;
    m_nMask = s.mask;
    m_states.pop_back();
  }
  return S3DRenderBuffer::PopTransformation();
}

int S3DCollision::ResetTransformation() {
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  // The saved states go together with the stack they belong to. Existing entries keep the tag,
  // margin and mask they copied.
  m_states.clear();
  m_pOwnerTag = nullptr;
  m_fpMargin = 0;
  m_nMask = collisionClassDefault;
  return S3DRenderBuffer::ResetTransformation();
}

bool S3DCollision::InitializePrimitiveList(PrimitiveList* list, const S3DVertexPosition* positions,
                                           const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                           const S3DVertexColorPair* colors) {
  if (!S3DRenderBuffer::InitializePrimitiveList(list, positions, normals, textureCoordinates, colors)) {
    return false;
  }
  // The entry starts as a mesh; the switch below changes the kind for points and segments, and
  // triangles keep it.
  S3DCollisionEntry* e = NewEntry(collisionMesh, 0);
  if (e == nullptr || !SetEntryTransform(e, list->transform, nullptr)) {
    m_additions.push_back(kCollisionNoEntry);
    // The list itself was completed, so the answer is true although it has no collision entry.
    return true;
  }
  e->primitiveList = list;
  e->elementCount = list->primitiveCount;
  std::copy_n(list->center, 3, e->localSphere);
  e->localSphere[3] = (2 * e->margin + list->radius) * 1.001f;
  switch (list->kind) {
    case primitivePoint:
      e->kind = collisionPointList;
      break;
    case primitiveLine:
      e->kind = collisionSegmentList;
      break;
    case primitiveLineStrip:
      e->kind = collisionSegmentStrip;
      break;
    case primitiveTriangle:
    case primitiveTriangleStrip:
      BuildTriangleData(e, list, list->primitiveCount);
      break;
    default:
      break;
  }
  CommitEntry(e);
  return true;
}

int S3DCollision::AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                          unsigned indexCount, unsigned vertexCount,
                                          const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                          const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                          const uint32_t* indices) {
  // The entry and its place in the addition map are made as the list is
  // completed (InitializePrimitiveList), so a refused list leaves both alone.
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  return S3DRenderBuffer::AddIndexedPrimitiveList(material, renderFlags, type, indexCount, vertexCount, positions,
                                                  normals, textureCoordinates, colors, indices);
}

int S3DCollision::AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source,
                                  int first, int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                  const S3DVertexColorPair* instanceColors) {
  if (source == nullptr || source == this) {
    return 1;
  }
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  auto* mesh = static_cast<S3DCollision*>(source->DynamicCast(&S3DCollision::m_RuntimeClass));
  // A collision buffer taken whole is nested as one collider instead of having its triangles
  // copied. The test for a negative end comes first, since converted to unsigned it would be a
  // huge number.
  if (mesh != nullptr && first == 0 && (end < 0 || unsigned(end) >= mesh->GetMeshCount())) {
    if (instanceCount == 0 || instanceMatrices == nullptr) {
      return AddCollider(mesh, nullptr, 0);
    }
    int result = 0;
    for (unsigned i = 0; i < instanceCount; ++i) {
      // Each instance becomes an entry of its own with its index as id; the value returned is that
      // of the last addition.
      result = AddCollider(mesh, &instanceMatrices[i].m11, int32_t(i));
    }
    return result;
  }
  auto* buffer = static_cast<S3DRenderBuffer*>(source->DynamicCast(&S3DRenderBuffer::m_RuntimeClass));
  if (buffer != nullptr) {
    // Reached by ordinary render buffers and by a collision buffer of which just a part is wanted:
    // their lists are added to this one again.
    return buffer->RenderListsTo(this, 0, 0, first, end, instanceCount, instanceMatrices, instanceColors);
  }
  return S3DRenderBuffer::AddVertexBuffer(material, renderFlags, source, first, end, instanceCount,
                                          instanceMatrices, instanceColors);
}

int S3DCollision::UpdateIndexedPrimitiveList(unsigned mesh, uint32_t renderFlags, unsigned indexCount,
                                             unsigned vertexCount, const S3DVertexPosition* positions,
                                             const S3DVertexPosition* normals,
                                             const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                             const uint32_t* indices) {
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  const int result = S3DRenderBuffer::UpdateIndexedPrimitiveList(mesh, renderFlags, indexCount, vertexCount,
                                                                 positions, normals, textureCoordinates, colors,
                                                                 indices);
  // The last comparison also catches kCollisionNoEntry, which is larger than the number of
  // entries.
  if (result != 0 || mesh >= m_additions.size() || m_additions[mesh] >= m_entries.size()) {
    return result;
  }
  S3DCollisionEntry* e = m_entries[m_additions[mesh]];
  const PrimitiveList* list = ListAt(mesh);
  // Spheres, boxes and colliders take addition numbers without adding a list, so list and addition
  // numbers can drift apart. Comparing the stored list pointer makes sure the entry belongs to the
  // list that was updated.
  if (e->kind != collisionMesh || e->primitiveList != list ||
      (list->kind != primitiveTriangle && list->kind != primitiveTriangleStrip)) {
    return result;
  }
  // A triangle list may now use fewer or more indices, so its count comes from the call: 36
  // indices make 12 triangles.
  const uint32_t count = list->kind == primitiveTriangle ? indexCount / 3 : list->primitiveCount;
  // The list's bounds moved with its vertices.
  std::copy_n(list->center, 3, e->localSphere);
  e->localSphere[3] = (2 * e->margin + list->radius) * 1.001f;
  if (!BuildTriangleData(e, list, count)) {
    // When the rebuild finds no memory the entry keeps its place in the tree but counts no
    // triangles, as the old blocks no longer match the list.
    e->elementCount = 0;
  }
  // The node keeps its position in the tree; the spheres from it up to the root are recomputed to
  // fit the new bounds.
  RefitUp(e->leafNode);
  return result;
}

void S3DCollision::ClearBuffer() {
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  S3DRenderBuffer::ClearBuffer();
  // Root, entries, addition numbers and pending nodes all refer to the cleared content and have to
  // go together. The batch depth is not touched here, so an open batch goes on collecting into the
  // emptied list.
  m_pRoot = nullptr;
  m_entries.clear();
  m_additions.clear();
  m_pending.clear();
  m_pOwnerTag = nullptr;
}

// ---- triangle data

int32_t S3DCollision::GroupExponent(uint32_t count) {
  // The logarithm of 0 is minus infinity and could not be converted to an integer, so an empty
  // mesh gets the exponent of a single triangle.
  if (count == 0) {
    return -2;
  }
  // Half the base-2 logarithm of count / 16, rounded down, which makes a group of 1 << (g + 2)
  // triangles at most about the square root of the count. 100 triangles give g = 1, groups of 8
  // and 13 groups; 1 triangle gives -2, the smallest result, so g + 2 is never a negative shift.
  return int32_t(std::floor(std::log(count * 0.0625) / std::log(2.0) * 0.5));
}

bool S3DCollision::BuildTriangleData(S3DCollisionEntry* e, const PrimitiveList* list, uint32_t count) {
  const int32_t g = GroupExponent(count);
  const uint64_t blocks = (uint64_t{count} + 3) / 4;
  if (count == 0) {
    e->elementCount = 0;
    e->groupExponent = g;
    return true;
  }
  if (count > e->triangleCapacity || e->triangleBlocks == nullptr) {
    const unsigned bytes = CollisionArenaBytes(blocks, kBlockFloats * sizeof(float));
    const unsigned orderBytes = CollisionArenaBytes(blocks * 4, sizeof(uint32_t));
    void* memory = bytes != 0 ? GetArena().Allocate(bytes) : nullptr;
    void* order = memory != nullptr && orderBytes != 0 ? GetArena().Allocate(orderBytes) : nullptr;
    void* spheres = order != nullptr ? GetArena().Allocate(orderBytes * 4) : nullptr;
    // The entry is changed once all three allocations have succeeded, so its arrays and
    // triangleCapacity always belong together. The capacity is rounded up to whole blocks: 10
    // triangles give 12.
    if (spheres == nullptr) {
      return false;
    }
    e->blockSpheres = static_cast<float*>(spheres);
    e->triangleBlocks = memory;
    e->triangleOrder = static_cast<uint32_t*>(order);
    e->triangleCapacity = uint32_t(blocks * 4);
  }
  const uint64_t sphereBlocks = CollisionAllSphereBlocks(count, g);
  // The spheres have a capacity of their own because fewer triangles can need more of them: 64
  // triangles form 8 groups of 8, while 63 form 16 groups of up to 4.
  if (sphereBlocks > e->sphereBlockCapacity || e->groupSpheres == nullptr) {
    const unsigned bytes = CollisionArenaBytes(sphereBlocks, kSphereBlockFloats * sizeof(float));
    void* memory = bytes != 0 ? GetArena().Allocate(bytes) : nullptr;
    if (memory == nullptr) {
      return false;
    }
    e->groupSpheres = static_cast<float*>(memory);
    e->sphereBlockCapacity = uint32_t(sphereBlocks);
  }
  auto* block = static_cast<float*>(e->triangleBlocks);
  // Reused memory still holds the previous triangles; clearing it leaves zeros in the lanes of the
  // last block that are not filled.
  std::memset(block, 0, blocks * kBlockFloats * sizeof(float));
  std::memset(e->groupSpheres, 0, sphereBlocks * kSphereBlockFloats * sizeof(float));
  // Exponent and count have to be set before the run spheres and the sweep tree are built, as both
  // read them from the entry.
  e->groupExponent = g;
  e->elementCount = count;
  CollisionSpatialOrder(list, count, e->triangleOrder);
  const uint32_t groupSize = 1u << (g + 2);
  for (uint32_t t0 = 0; t0 < count; t0 += groupSize) {
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    const uint32_t t1 = std::min(count, t0 + groupSize);
    for (uint32_t t = t0; t < t1; ++t) {
      ColVec p[3];
      // t is the triangle's stored place and triangleOrder[t] its number in the list; the blocks,
      // spheres and sweep tree all go by the stored place.
      CollisionListTriangle(list, e->triangleOrder[t], p);
      CollisionStoreTriangle(block + (t >> 2) * kBlockFloats, t & 3, p);
      for (const ColVec& v : p) {
        const float xyz[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], xyz[k]);
          hi[k] = std::max(hi[k], xyz[k]);
        }
      }
    }
    // The group number is t0 divided by the group size, with its low two bits as lane and the rest
    // as block. With g = 1 and t0 = 40 that is group 5, in block 1 and lane 1.
    float* sphere = e->groupSpheres + (t0 >> (g + 4)) * kSphereBlockFloats;
    const unsigned lane = (t0 >> (g + 2)) & 3;
    const ColVec size{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    for (int k = 0; k < 3; ++k) {
      sphere[k * 4 + lane] = (lo[k] + hi[k]) * 0.5f;
    }
    // Half the box's diagonal reaches all its corners, and the extra 0.1 % covers rounding.
    sphere[12 + lane] = 0.5005f * ColLen(size);
  }
  for (uint32_t b = 0; b < blocks; ++b) {
    // The last block may be partly filled: with 10 triangles, block 2 has 2 lanes.
    CollisionBlockSphere(block + b * kBlockFloats, std::min(4u, count - b * 4), e->blockSpheres + b * 4);
  }
  CollisionBuildRunSpheres(e);
  // This comes last, because it reads the finished blocks, and its failure does not count as one
  // here: the triangles stay usable without a sweep tree.
  CollisionBuildSweepTree(e, GetArena());
  return true;
}


// ---- the tree

S3DCollisionNode* S3DCollision::NewNode() {
  auto* node = static_cast<S3DCollisionNode*>(GetArena().Allocate(sizeof(S3DCollisionNode)));
  if (node != nullptr) {
    // The zeros stand for no entry, no parent and no children, and for a sphere of radius 0 until
    // the first refit.
    std::memset(static_cast<void*>(node), 0, sizeof *node);
  }
  return node;
}

void S3DCollision::RefitUp(S3DCollisionNode* node) {
  // The order matters: a node's sphere is made from its children's, so the walk has to go from the
  // changed node upwards.
  for (; node != nullptr; node = node->parent) {
    CollisionRefitNode(node);
  }
}

void S3DCollision::JoinNodes(S3DCollisionNode* node, S3DCollisionNode* other) {
  S3DCollisionNode* join = NewNode();
  // Without memory no link is changed and the tree stays as it was.
  if (join == nullptr) {
    return;
  }
  S3DCollisionNode* parent = node->parent;
  if (parent == nullptr) {
    m_pRoot = join;
  } else {
    // The join takes over node's slot before node's parent link is replaced. Its own sphere is
    // still empty, so callers follow with RefitUp from the inserted node, which passes through the
    // join.
    parent->child[parent->child[0] == node ? 0 : 1] = join;
  }
  join->parent = parent;
  join->child[0] = node;
  join->child[1] = other;
  node->parent = join;
  other->parent = join;
}

// node takes child's place under parent and adopts it, or the two are joined
// when node has no free slot.
void S3DCollision::Adopt(S3DCollisionNode* parent, S3DCollisionNode* child, S3DCollisionNode* node) {
  const int slot = CollisionFreeSlot(node);
  if (slot < 0) {
    JoinNodes(child, node);
    return;
  }
  // node is put between parent and child, so the child's whole subtree moves down one level with
  // it. The spheres are left to the caller's RefitUp.
  parent->child[parent->child[0] == child ? 0 : 1] = node;
  node->parent = parent;
  node->child[slot] = child;
  child->parent = node;
}

void S3DCollision::InsertSphereNode(S3DCollisionNode* p) {
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  // EndBatch passes null when its batch gave no tree. Otherwise p may be a single node or the root
  // of a whole subtree.
  if (p == nullptr) {
    return;
  }
  if (m_pRoot == nullptr) {
    m_pRoot = p;
    p->parent = nullptr;
    return;
  }
  S3DCollisionNode* n = m_pRoot;
  for (;;) {
    int nearest = -1;
    double nearestDistance = 0;
    bool encloses = false;
    for (int i = 0; i < 2; ++i) {
      S3DCollisionNode* c = n->child[i];
      if (c == nullptr) {
        // A free slot is taken at once, even when p lies outside n's sphere; the refit then
        // enlarges n and its ancestors. As a node without children always has a free slot, the
        // descent is sure to end.
        n->child[i] = p;
        p->parent = n;
        RefitUp(p);
        return;
      }
      const double f = CollisionNodeDistance(c, p);
      // p wholly encloses the child: with radius 5 against 2 at distance 2, 5 > 4, so p takes the
      // child's place and becomes its parent.
      if (p->radius > c->radius + f) {
        Adopt(n, c, p);
        RefitUp(p);
        return;
      }
      if (nearest < 0 || f < nearestDistance) {
        nearest = i;
        nearestDistance = f;
        encloses = c->radius > p->radius + f;
      }
    }
    S3DCollisionNode* c = n->child[nearest];
    if (encloses) {
      n = c;
      continue;
    }
    // Even the nearest child is farther from p than n's own radius, so p is paired with n as a
    // whole instead of stretching the spheres below it.
    if (nearestDistance > n->radius) {
      JoinNodes(n, p);
      RefitUp(p);
      return;
    }
    // Here the two spheres do not enclose one another; the larger goes on top, and a smaller p
    // continues the descent.
    if (p->radius > c->radius) {
      Adopt(n, c, p);
      RefitUp(p);
      return;
    }
    n = c;
  }
}

S3DCollisionNode* S3DCollision::BuildSphereTree(std::vector<S3DCollisionNode*>& nodes) {
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  while (nodes.size() > 1) {
    // NaN radii (from broken geometry) sort last, keeping the order strict.
    auto key = [](const S3DCollisionNode* n) { return std::isnan(n->radius) ? INFINITY : n->radius; };
    std::sort(nodes.begin(), nodes.end(),
              [&key](const S3DCollisionNode* a, const S3DCollisionNode* b) { return key(a) < key(b); });
    CollisionPartners partners(nodes);
    bool paired = false;
    for (size_t j = 0; j + 1 < nodes.size(); ++j) {
      S3DCollisionNode* s = nodes[j];
      if (s == nullptr) {
        continue;
      }
      partners.Remove(j);
      const size_t best = partners.Nearest(j);
      if (best == 0) {
        // Candidates are only ever removed during a pass, so when node j finds none, no later node
        // would.
        break;
      }
      S3DCollisionNode* partner = nodes[best];
      S3DCollisionNode* root = nullptr;
      // A free slot in one of the two is used before a new node is made, so nodes that hold
      // entries also serve as parents and the tree stays smaller.
      if (partner->child[0] == nullptr) {
        partner->child[0] = s, s->parent = partner, root = partner;
      } else if (s->child[0] == nullptr) {
        s->child[0] = partner, partner->parent = s, root = s;
      } else if (partner->child[1] == nullptr) {
        partner->child[1] = s, s->parent = partner, root = partner;
      } else if (s->child[1] == nullptr) {
        s->child[1] = partner, partner->parent = s, root = s;
      } else if ((root = NewNode()) != nullptr) {
        root->child[0] = s, root->child[1] = partner;
        s->parent = partner->parent = root;
      } else {
        continue;
      }
      root->parent = nullptr;
      CollisionRefitNode(root);
      // The pair takes place j, which the loop has already passed, so it is not paired again until
      // the next pass; the null left at best is skipped and then erased.
      nodes[j] = root;
      nodes[best] = nullptr;
      partners.Remove(best);
      paired = true;
    }
    nodes.erase(std::remove(nodes.begin(), nodes.end(), nullptr), nodes.end());
    // A pass without a pair would repeat unchanged for ever. If several nodes are then left, the
    // answer is null.
    if (!paired) {
      break;
    }
  }
  return nodes.size() == 1 ? nodes[0] : nullptr;
}

void S3DCollision::BeginBatch() {
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  // Batches nest, and the outermost one alone starts with an empty list.
  if (m_nBatchDepth++ == 0) {
    m_pending.clear();
  }
}

void S3DCollision::EndBatch() {
  SSystem::SCriticalSection::Scope scope(GetBufferLock());
  // An EndBatch without a matching BeginBatch does nothing, and an inner one just counts down.
  if (m_nBatchDepth == 0 || --m_nBatchDepth > 0) {
    return;
  }
  std::vector<S3DCollisionNode*> nodes;
  nodes.swap(m_pending);
  // The batch enters the tree as one subtree with a single insertion, or becomes the root when the
  // tree is empty.
  InsertSphereNode(BuildSphereTree(nodes));
}

}  // namespace ZorvikGL
