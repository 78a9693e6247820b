// ZorvikGL::S3DTreeMeshBuilderController: the seeded growth of a tree, its
// rings and its three leaf shapes.
#include "common/zorvikgl/scene/s3d_tree_mesh_builder_controller.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/s3d_standard_mesh_controller.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DTreeMeshBuilderController, "ZorvikGL::S3DTreeMeshBuilderController",
                               &S3DMeshBufferItemSerializer::MeshController::m_RuntimeClass,
                               &S3DTreeMeshBuilderController::CreateObject)

namespace {

using C = S3DSceneComposer;
using Tree = S3DTreeMeshBuilderController;

constexpr double kTreeRadians = M_PI / 180.0;
constexpr uint32_t kTreeSlider = C::attrConstant | C::attrUIScalarSlider;
constexpr uint32_t kTreeSelector = C::attrConstant | C::attrStringEnumeration | C::attrUIOnlyEnumeration;

struct TreeRow {
  const char16_t* id;
  int32_t type;
  uint32_t attributes;
  const char16_t* name;
  const char16_t* description;
  double minimum, maximum;
};

// The constructor registers these rows in order, and the accessors below switch on the row
// constants, so each entry has to stand at the position of its constant.
const TreeRow kTreeRows[Tree::rowCount] = {
    {u"random_seed", C::typeInteger, C::attrConstant, u"乱数種", nullptr, 0, 1},
    {u"no_branch_mesh", C::typeBoolean, C::attrConstant, u"幹・枝を生成しない", u"幹・枝メッシュを生成しない", 0, 1},
    {u"root_thickness", C::typeScalar, kTreeSlider, u"幹の太さ", u"根元の幹の太さ", 0.01, 2.0},
    {u"leaf_thickness", C::typeScalar, kTreeSlider, u"葉の茎太さ", u"分割した枝が葉になる枝の太さ", 0.001, 0.5},
    {u"seg_length", C::typeScalar, kTreeSlider, u"枝の分割区間長", u"幹・枝が分割する区間の長さ", 0.1, 5.0},
    {u"leaf_width", C::typeScalar, kTreeSlider, u"葉の幅", u"葉の板ポリゴンの幅", 0.01, 1.0},
    {u"leaf_height", C::typeScalar, kTreeSlider, u"葉の長さ", u"葉の板ポリゴンの長さ（テクスチャのｙ方向に対応）", 0.01,
     1.0},
    {u"leaf_size_random", C::typeScalar, kTreeSlider, u"葉のサイズ揺らぎ比", u"葉のサイズの乗じる乱数比率（1.0±ｘ）",
     0.0, 1.0},
    {u"leaf_base_color", C::typeColor, C::attrConstant, u"葉の付け根色", u"葉の付け根側の乗算色", 0, 1},
    {u"trunk_v_scale", C::typeScalar, kTreeSlider, u"幹テクスチャＶスケール",
     u"幹テクスチャの高さに対応するモデル空間長", 0.1, 10.0},
    {u"trunk_shrink", C::typeScalar, kTreeSlider, u"幹太さ減衰率", u"幹から枝が分割する場合の減衰率（拡大率）", 0.01,
     1.0},
    {u"branch_shrink", C::typeScalar, kTreeSlider, u"枝太さ減衰率", u"幹から枝が分割する場合の枝の太さ率", 0.001,
     1.0},
    {u"root_trunk_length", C::typeInteger, C::attrConstant, u"根本幹の長さ", u"枝を分岐させない根元の幹の節の数", 0,
     1},
    {u"trunk_div_count", C::typeInteger, C::attrConstant, u"幹周り分割", u"幹・枝周りの頂点分割数", 0, 1},
    {u"branch_count", C::typeInteger, C::attrConstant, u"枝分岐数", u"分岐する枝の数（最低数）", 0, 1},
    {u"branch_random", C::typeInteger, C::attrConstant, u"枝分岐乱数", u"分岐する枝の追加的な乱数", 0, 1},
    {u"trunk_angle", C::typeScalar, kTreeSlider, u"幹の曲がり角", u"幹から枝が分岐する点での幹の曲がり角 [deg]", 0.0,
     90.0},
    {u"branch_angle", C::typeScalar, kTreeSlider, u"枝の曲がり角", u"幹から枝が分岐する点での枝の曲がり角 [deg]", 0.0,
     90.0},
    {u"branch_angle_random", C::typeScalar, kTreeSlider, u"枝の曲がり角乱数",
     u"幹から枝が分岐する点での枝の曲がり角の乱数幅 [deg]", 0.0, 90.0},
    {u"leaf_shape", C::typeSelector, kTreeSelector, u"葉形状", nullptr, 0, 1},
    {u"top_leaf_shape", C::typeSelector, kTreeSelector, u"天頂葉形状", nullptr, 0, 1},
    {u"leaf_swell", C::typeScalar, kTreeSlider, u"葉の膨らみ率", nullptr, 0.0, 2.0},
    {u"top_leaf_angle", C::typeScalar, kTreeSlider, u"天頂葉角",
     u"天頂方向に対してこの角度以内の葉は、天頂葉として処理する", 0.0, 90.0},
    {u"tip_leaf_count", C::typeInteger, C::attrConstant, u"先端の葉枚数", u"枝の先端の葉の枚数", 0, 1},
    {u"top_leaf_count", C::typeInteger, C::attrConstant, u"天頂の葉枚数", u"天頂方向の先端の葉の枚数", 0, 1},
    {u"leaf_hang_angle", C::typeScalar, kTreeSlider, u"葉の垂れ角", u"葉の垂れさがり角[deg]", 0.0, 90.0},
    {u"leaf_angle_random", C::typeScalar, kTreeSlider, u"葉の曲がり角乱数",
     u"枝から葉が分岐する点での葉の曲がり角の乱数幅[deg]", 0.0, 90.0},
    {u"leaf_face_angle", C::typeScalar, kTreeSlider, u"葉の天頂方向遊び角", u"葉の表面の天頂方向からの乱数角 [deg]",
     0.0, 90.0},
};

// The position in this table is the shape number kept in m_nLeafShape and m_nTopLeafShape, and the
// same number selects the entry of kTreeLeafShapes.
const char16_t* const kTreeLeafShapeNames[Tree::leafShapeCount] = {u"plane", u"pyramid", u"both_pyramid"};

// colA ← colA·c − colB·s; colB ← colB·c + colA·s, in double, stored as floats.
void TreeRotateColumns(S3DFloatMatrix& f, int a, int b, double c, double s) {
  for (int row = 0; row < 3; ++row) {
    // Both old values are read before either column is overwritten, because each result needs
    // both.
    const double x = f.At(row, a), y = f.At(row, b);
    f.At(row, a) = float(x * c - y * s);
    f.At(row, b) = float(y * c + x * s);
  }
}
// Turns the frame about its own z axis: a quarter turn puts the old y column into x and the
// negated old x column into y.
void TreeTurnZ(S3DFloatMatrix& f, double theta) { TreeRotateColumns(f, 0, 1, std::cos(theta), -std::sin(theta)); }
// Leans the z axis towards the frame's own y axis; at 90 degrees z becomes the old y. TreeTiltY
// does the same towards x.
void TreeTiltX(S3DFloatMatrix& f, double a) { TreeRotateColumns(f, 1, 2, std::cos(a), std::sin(a)); }
void TreeTiltY(S3DFloatMatrix& f, double a) { TreeRotateColumns(f, 0, 2, std::cos(a), std::sin(a)); }
// The frame's z axis turned onto the direction (x, y, z) of its own terms.
void TreeAlign(S3DFloatMatrix& f, double x, double y, double z) {
  // Works in two steps: z first swings within the x-z plane to point along (x, 0, z), then rises
  // towards y by the remaining angle. For (3, 0, 4), r1 is 5 and the new z is 0.8 of the old z
  // plus 0.6 of the old x. The length of the direction does not matter.
  const double r1 = std::sqrt(x * x + z * z);
  // If x and z are both nearly zero there is no heading to turn to and the division would fail, so
  // this step is left out. A zero direction skips both steps and leaves the frame as it was.
  if (r1 > 1e-10) {
    TreeRotateColumns(f, 0, 2, z / r1, x / r1);
  }
  const double r2 = std::sqrt(y * y + r1 * r1);
  if (r2 > 1e-10) {
    TreeRotateColumns(f, 1, 2, r1 / r2, y / r2);
  }
}
S3DFloatVector TreeColumn(const S3DFloatMatrix& f, int j) { return {f.At(0, j), f.At(1, j), f.At(2, j)}; }
S3DFloatVector TreeApply(const S3DFloatMatrix& f, const S3DFloatVector& d) {
  S3DFloatVector out;
  return f.TransformVector(out, d);
}

// Local points, texture coordinates and triangles of the leaf shapes.
struct TreeLeafShape {
  // The reserved counts go to the allocation, while the other two are what is really written and
  // committed. A reserved count must never be smaller than its written one.
  uint32_t reservedIndices, reservedVertices, indices, vertices;
};
constexpr TreeLeafShape kTreeLeafShapes[Tree::leafShapeCount] = {{6, 4, 6, 4}, {24, 10, 12, 5}, {24, 10, 24, 10}};
// Corners 0 to 3 with apex 4 form one pyramid, and 5 to 9 form its mirror image. The second row
// reverses the winding, so both sets of faces look outwards.
constexpr uint32_t kTreeLeafTriangles[8][3] = {{0, 1, 4}, {1, 3, 4}, {3, 2, 4}, {2, 0, 4},
                                               {6, 5, 9}, {8, 6, 9}, {7, 8, 9}, {5, 7, 9}};
constexpr uint32_t kTreePlaneTriangles[2][3] = {{0, 1, 3}, {0, 3, 2}};
// Holds four corners and the centre. The second pyramid reuses it through k % 5.
constexpr float kTreeLeafUV[5][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}, {0.5f, 0.5f}};

}  // namespace

// What one build carries along: its buffers, the vertices it has made, and
// the pending growth.
struct S3DTreeMeshBuilderController::Build {
  S3DVertexBufferInterface* rings = nullptr;
  S3DVertexBufferInterface* leaves = nullptr;
  uint64_t vertices = 0;
  uint32_t leafCount = 0;
  // Once set, by a limit or a failed allocation, it ends Grow's loop, and what has been built so
  // far stays.
  bool stopped = false;
  std::vector<Work> stack;

  // Whether one more ring or leaf of count vertices fits; the build stops at
  // the first that does not.
  bool Reserve(uint32_t count, bool leaf) {
    // The leaf count can be tested for equality because it rises by one at a time. The refusal is
    // lasting: a later, smaller piece is not tried, so the tree ends at a definite point in its
    // growth order.
    if (stopped || vertices + count > SSystem::kMaxGeneratedVertices ||
        (leaf && leafCount == SSystem::kMaxTreeLeaves)) {
      stopped = true;
      return false;
    }
    vertices += count;
    leafCount += leaf ? 1 : 0;
    return true;
  }
};

S3DTreeMeshBuilderController::S3DTreeMeshBuilderController() : MeshController(u"treee_mesh_builder") {
  for (const TreeRow& row : kTreeRows) {
    AddParameterDescriptor(row.id, row.type, row.attributes, row.name, row.description, row.minimum, row.maximum);
  }
}

S3DTreeMeshBuilderController::~S3DTreeMeshBuilderController() = default;

VKLObject* S3DTreeMeshBuilderController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DTreeMeshBuilderController);
}

// ---- the generator

uint32_t S3DTreeMeshBuilderController::Advance() {
  // A linear congruential step; the unsigned arithmetic wraps modulo 2^32, and the whole state is
  // also the result.
  m_nRandom = m_nRandom * kLcgMultiplier + kLcgIncrement;
  return m_nRandom;
}

void S3DTreeMeshBuilderController::Seed(uint32_t seed) {
  // Three steps and a final XOR mix the seed into the state, so neighbouring seeds do not begin
  // with neighbouring states.
  m_nRandom = seed;
  Advance();
  Advance();
  Advance();
  m_nRandom ^= seed;
}

double S3DTreeMeshBuilderController::SignedDraw(double range) {
  // Reading the word as signed and dividing by 2^31 gives a value from -range up to but not
  // including range: 0x40000000 yields half the range. A draw is used up even if range is 0.
  return double(int32_t(Advance())) * range * (1.0 / 2147483648.0);
}

double S3DTreeMeshBuilderController::UnsignedDraw() { return double(Advance() >> 8) * (1.0 / 16777216.0); }

uint32_t S3DTreeMeshBuilderController::CountDraw(uint32_t limit) {
  // The word advances before the limit is tested, so a limit of 0 uses up a draw as well and later
  // draws keep their place in the sequence.
  const uint32_t x = Advance();
  if (limit == 0) {
    return 0;
  }
  // The low bits of such a generator repeat after short periods, so the upper 24 are used when
  // they suffice. The result runs from 0 to limit - 1.
  return (limit < (1u << 24) ? x >> 8 : x) % limit;
}

// ---- the build

void S3DTreeMeshBuilderController::BuildMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const* buffers,
                                             uint32_t count) {
  // Two buffers are required, for rings and for leaves. The shrink factors must be below 1 in
  // magnitude and the leaf thickness positive, otherwise the radius might never fall to the point
  // where growth ends. The negated comparisons turn away NaN as well.
  if (count < 2 || buffers == nullptr || buffers[0] == nullptr || buffers[1] == nullptr || m_nTrunkDivCount <= 1 ||
      !(m_fLeafThickness > 0.0) || !(m_fSegLength > 0.0) || !(std::fabs(m_fTrunkShrink) < 1.0) ||
      !(std::fabs(m_fBranchShrink) < 1.0) || m_nBranchCount < 0 || m_nBranchRandom < 0) {
    return;
  }
  // Resetting the counter and the generator for each build makes equal parameters give the same
  // tree every time.
  m_nSegments = 0;
  Seed(uint32_t(m_nSeed));
  Build build;
  build.rings = buffers[0];
  build.leaves = buffers[1];
  // The trunk grows along model −y.
  S3DFloatMatrix start{};
  // The columns are x = (1, 0, 0), y = (0, 0, 1) and z = (0, -1, 0), a right-handed frame whose z
  // is the direction of growth.
  start.m11 = 1.0f;
  start.m23 = -1.0f;
  start.m32 = 1.0f;
  Work root{};
  root.base = start;
  root.tip = start;
  root.point = {0.0f, 0.0f, 0.0f};
  root.radius = float(m_fRootThickness);
  root.length = float(m_fSegLength);
  // Joints count from 1, which BuildBranch relies on when it compares them with the root trunk
  // length.
  root.joint = 1;
  build.stack.push_back(root);
  Grow(build);
}

void S3DTreeMeshBuilderController::UpdateMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const*, uint32_t) {}

void S3DTreeMeshBuilderController::Grow(Build& build) {
  while (!build.stack.empty() && !build.stopped) {
    // Copied before the pop because the build methods push onto the same stack, which may move its
    // storage. The explicit stack also keeps deep trees from using up the call stack.
    const Work work = build.stack.back();
    build.stack.pop_back();
    if (work.sides) {
      BuildSideBranch(build, work);
    } else {
      BuildBranch(build, work);
    }
  }
}

void S3DTreeMeshBuilderController::BuildBranch(Build& build, const Work& joint) {
  // EmitLeaves makes one leaf more than the count it is given, hence the - 1. A setting of 0 still
  // produces a single leaf.
  const int32_t tipLeaves = std::max(std::min(m_nTipLeafCount, SSystem::kMaxTreeClusterLeaves) - 1, 0);
  // Growth ends in leaves once the branch is thin enough. With radius 0.2, shrink 0.8 and leaf
  // thickness 0.1, the radii are 0.2, 0.16, 0.128, 0.1024 and 0.082, so four segments are built
  // and the fifth joint bears leaves. The counter rises only for thicker joints, and at the limit
  // each joint still waiting gets leaves too.
  if (m_fLeafThickness >= joint.radius || ++m_nSegments >= kSegmentLimit) {
    BuildLeaves(build, joint.tip, joint.point, tipLeaves);
    return;
  }
  const uint32_t n = uint32_t(std::min(m_nTrunkDivCount, SSystem::kMaxTreeRingDivisions));
  // The radius uses a shrink of at most 0.9, so even a setting just under 1 thins the branch
  // noticeably at every joint.
  const float shrink = std::clamp(float(m_fTrunkShrink), 0.0f, 0.9f);
  const float rt = joint.radius * shrink;
  const S3DFloatVector axis = TreeColumn(joint.tip, 2);
  const S3DFloatVector q{joint.point.x + joint.length * axis.x, joint.point.y + joint.length * axis.y,
                         joint.point.z + joint.length * axis.z};
  // The texture coordinate carries on from the previous segment, so the bark runs through the
  // joints without a jump.
  const float vt = float(m_fTrunkVScale) * joint.length + joint.v;
  // No draws are made inside this block, so leaving out the branch mesh does not alter the random
  // course of growth.
  if (!m_flagNoBranchMesh) {
    // There are n + 1 columns of two vertices, since the seam needs a second copy with u = 1. For
    // n = 8 that is 18 vertices and 48 indices.
    if (!build.Reserve(2 * n + 2, false)) {
      return;
    }
    S3DVertexBufferInterface::PrimitiveBuffer pb{};
    if (build.rings->AllocatePrimitiveBuffer(pb, primitiveTriangle, 6 * n, 2 * n + 2) != 0) {
      build.stopped = true;
      return;
    }
    const float step = 1.0f / float(n);
    for (uint32_t i = 0; i <= n; ++i) {
      const float t = float(i) * step;
      // The closing column uses angle 0 itself, not a rounded full turn, so it meets the first
      // column exactly.
      const double angle = i == n ? 0.0 : double(t) * 2.0 * M_PI;
      const S3DFloatVector around{float(std::cos(angle)), float(std::sin(angle)), 0.0f};
      // The lower ring stands in the base frame and the upper one in the tip frame. The next
      // segment takes this tip frame as its base, together with q and rt, so its lower ring
      // coincides with this upper ring and no gap opens at the bend.
      const S3DFloatVector da = TreeApply(joint.base, around), db = TreeApply(joint.tip, around);
      pb.pvVertex[2 * i] = {joint.point.x + joint.radius * da.x, joint.point.y + joint.radius * da.y,
                            joint.point.z + joint.radius * da.z, 0.0f};
      pb.pvVertex[2 * i + 1] = {q.x + rt * db.x, q.y + rt * db.y, q.z + rt * db.z, 0.0f};
      pb.pvNormal[2 * i] = {da.x, da.y, da.z, 0.0f};
      pb.pvNormal[2 * i + 1] = {db.x, db.y, db.z, 0.0f};
      pb.pvUVMap[2 * i] = {t, joint.v};
      pb.pvUVMap[2 * i + 1] = {t, vt};
      pb.pColor[2 * i] = {0xFFFFFFFFu, 0u};
      pb.pColor[2 * i + 1] = {0xFFFFFFFFu, 0u};
    }
    for (uint32_t k = 0; k < n; ++k) {
      // Two triangles for each side face; even indices lie on the lower ring and odd ones on the
      // upper.
      const uint32_t triangles[6] = {2 * k, 2 * k + 3, 2 * k + 1, 2 * k, 2 * k + 2, 2 * k + 3};
      std::copy(triangles, triangles + 6, pb.pIndexedList + 6 * k);
    }
    build.rings->AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, pb, 6 * n, 2 * n + 2);
  }
  // phi is the side to which the continuation leans and beta how far, from 0 up to the trunk
  // angle. BuildSideBranch needs phi again to place its branches.
  const double phi = SignedDraw(M_PI);
  const float beta = float(UnsignedDraw()) * float(m_fTrunkAngle * kTreeRadians);
  Work next{};
  next.base = joint.tip;
  next.tip = joint.tip;
  TreeAlign(next.tip, -std::sin(phi) * std::sin(beta), std::cos(phi) * std::sin(beta), std::cos(beta));
  next.point = q;
  next.v = vt;
  next.radius = rt;
  next.length = float(m_fTrunkShrink) * joint.length;
  next.depth = joint.depth;
  next.joint = joint.joint + 1;
  // The sides wait below the continuation, which is built whole first.
  if (joint.depth != 0 || joint.joint >= uint32_t(std::max(m_nRootTrunkLength, 0))) {
    Work sides = next;
    sides.sides = true;
    sides.base = joint.tip;
    // Side branches are scaled from the segment before it shrank, so the radius and length just
    // set for the continuation are replaced.
    sides.radius = joint.radius;
    sides.length = joint.length;
    sides.phi = phi;
    sides.next = 0;
    sides.branches = kSegmentLimit;  // drawn when the sides begin
    build.stack.push_back(sides);
  }
  build.stack.push_back(next);
}

void S3DTreeMeshBuilderController::BuildSideBranch(Build& build, Work sides) {
  // The marker puts off the count until the continuation has used its draws. Drawing it when the
  // entry was pushed would change the sequence, and with it every tree.
  if (sides.branches == kSegmentLimit) {
    uint32_t m = uint32_t(m_nBranchCount) + CountDraw(uint32_t(m_nBranchRandom));
    // Holds the number of branches at 10; a sum too large for a signed integer counts as 0. With a
    // count of 2 and a random part of 3, the result is 2, 3 or 4.
    if (m >= 10) {
      m = int32_t(m) < 0 ? 0 : 10;
    }
    sides.branches = m;
  }
  if (sides.next >= sides.branches) {
    return;
  }
  const uint32_t m = sides.branches;
  const float rb = sides.radius * std::clamp(float(m_fBranchShrink), 0.0f, 0.9f);
  const double start = m_fTrunkAngle * M_PI / 360.0 + sides.phi;
  // The branches share the circle less the trunk angle, in m + 1 parts. With a trunk angle of 30
  // degrees and two branches, the spacing is 110 degrees, so they stand 15 and 125 degrees from
  // phi, each shifted by up to 27.5.
  const double spacing = (360.0 - m_fTrunkAngle) * M_PI / ((m + 1) * 180.0);
  const double theta = sides.next * spacing + start + SignedDraw(spacing / 4.0);
  const float spread = float(UnsignedDraw()) * float(m_fBranchAngleRandom);
  const double tilt = (m_fBranchAngle + spread) * kTreeRadians;
  S3DFloatMatrix d = sides.base;
  TreeTurnZ(d, theta);
  TreeTiltX(d, tilt);
  // Pulled upwards: the axis z turned towards (z.x, z.y/2 − 1/2, z.z).
  const S3DFloatVector z = TreeColumn(d, 2);
  const S3DFloatVector up{z.x, 0.5f * z.y - 0.5f, z.z};
  S3DFloatMatrix pull;
  // Up is -y in the model, so the target direction raises a level branch (1, 0, 0) to (1, -0.5,
  // 0), about 27 degrees, and leaves an upright one as it is.
  pull.SetRotationBetween(z, up);
  // The pull is the left factor, so it acts in model space on the whole frame and not about the
  // branch's own axes.
  pull.MultiplyMatrix(d);
  d = pull;
  // Each branch gets between half and all of the radius allowed by the branch shrink.
  const float rr = (1.0f - 0.5f * float(UnsignedDraw())) * rb;
  // Raised before the entry goes back on the stack, because the stack holds a copy; otherwise the
  // same branch would be made again and again.
  ++sides.next;
  // A branch that would already be too thin becomes leaves at the joint, and the remaining side
  // branches still follow.
  if (m_fLeafThickness >= rr) {
    BuildLeaves(build, d, sides.point, 0);
    build.stack.push_back(sides);
    return;
  }
  // The branch's subtree is built whole before the next side branch.
  build.stack.push_back(sides);
  Work branch{};
  branch.base = d;
  branch.tip = d;
  branch.point = sides.point;
  branch.v = sides.v;
  branch.radius = rr;
  branch.length = float(m_fTrunkShrink) * sides.length;
  // A depth above 0 exempts the subtree from the root trunk rule, whatever its joint number.
  branch.depth = sides.depth + 1;
  branch.joint = sides.joint;
  build.stack.push_back(branch);
}

void S3DTreeMeshBuilderController::BuildLeaves(Build& build, const S3DFloatMatrix& frame, const S3DFloatVector& point,
                                               int32_t count) {
  S3DFloatVector z = TreeColumn(frame, 2);
  const double length = z.Length();
  if (length > 0.0) {
    z = {float(z.x / length), float(z.y / length), float(z.z / length)};
  }
  const double cz = std::cos(m_fTopLeafAngle * kTreeRadians);
  S3DFloatMatrix g;
  int32_t shape = m_nLeafShape;
  // -z.y is the cosine of the angle between the branch and straight up, so a larger value than cz
  // means the branch points within the top leaf angle.
  const bool zenith = -double(z.y) > cz;
  if (zenith) {
    // A random spin about the vertical keeps the crowns from all facing the same way. The leaf
    // count and shape passed in give way to the top leaf settings.
    const double psi = SignedDraw(M_PI);
    g.SetIdentity();
    g.m11 = float(std::cos(psi));
    g.m13 = float(std::sin(psi));
    g.m31 = float(-std::sin(psi));
    g.m33 = float(std::cos(psi));
    g.MultiplyMatrix(frame);
    count = std::max(std::min(m_nTopLeafCount, SSystem::kMaxTreeClusterLeaves) - 1, 0);
    shape = m_nTopLeafShape;
  } else {
    g.SetIdentity();
    // The new frame starts from identity and takes only the direction of the branch, so the twist
    // gathered along the branches does not reach the leaves. Its y axis never points upwards,
    // which makes the tilt by hang a droop.
    TreeAlign(g, z.x, z.y, z.z);
    double hang = m_fLeafHangAngle * kTreeRadians;
    if (z.y < 0.0f) {
      // The droop fades as the branch rises: it is full when level and 0 where the top leaf range
      // begins. With cz = 0.94 and z.y = -0.47, half of the angle remains.
      hang *= 1.0 + z.y / cz;
    }
    TreeTiltX(g, hang);
  }
  switch (shape) {
    case leafPyramid:
      BuildPyramidLeaves(build, g, point, count, zenith);
      return;
    case leafDoublePyramid:
      BuildDoublePyramidLeaves(build, g, point, count, zenith);
      return;
    default:
      BuildPlaneLeaves(build, g, point, count, zenith);
  }
}

void S3DTreeMeshBuilderController::BuildPlaneLeaves(Build& build, const S3DFloatMatrix& frame,
                                                    const S3DFloatVector& point, int32_t count, bool zenith) {
  EmitLeaves(build, frame, point, count, zenith, leafPlane);
}

void S3DTreeMeshBuilderController::BuildPyramidLeaves(Build& build, const S3DFloatMatrix& frame,
                                                      const S3DFloatVector& point, int32_t count, bool zenith) {
  EmitLeaves(build, frame, point, count, zenith, leafPyramid);
}

void S3DTreeMeshBuilderController::BuildDoublePyramidLeaves(Build& build, const S3DFloatMatrix& frame,
                                                            const S3DFloatVector& point, int32_t count, bool zenith) {
  EmitLeaves(build, frame, point, count, zenith, leafDoublePyramid);
}

void S3DTreeMeshBuilderController::EmitLeaves(Build& build, const S3DFloatMatrix& frame, const S3DFloatVector& point,
                                              int32_t count, bool zenith, int32_t shape) {
  const TreeLeafShape& layout = kTreeLeafShapes[shape];
  const float w = float(m_fLeafWidth), h = float(m_fLeafHeight);
  const float sw = float(m_fLeafWidth * m_fLeafSwell * 0.25);
  // The leaf lies in the x-z plane with its stem at z = 0 and its end at z = h. Points 4 and 9 are
  // the centres, pushed out to either side by sw; with width 0.2 and swell 1 that is 0.05.
  S3DFloatVector local[10] = {{-w / 2, 0, 0}, {w / 2, 0, 0}, {-w / 2, 0, h}, {w / 2, 0, h}, {0, -sw, h / 2},
                              {-w / 2, 0, 0}, {w / 2, 0, 0}, {-w / 2, 0, h}, {w / 2, 0, h}, {0, sw, h / 2}};
  S3DFloatVector normals[10] = {};
  const uint32_t triangleCount = layout.indices / 3;
  for (uint32_t t = 0; shape != leafPlane && t < triangleCount; ++t) {
    const uint32_t* tri = kTreeLeafTriangles[t];
    const S3DFloatVector u{local[tri[1]].x - local[tri[0]].x, local[tri[1]].y - local[tri[0]].y,
                           local[tri[1]].z - local[tri[0]].z};
    const S3DFloatVector v{local[tri[2]].x - local[tri[0]].x, local[tri[2]].y - local[tri[0]].y,
                           local[tri[2]].z - local[tri[0]].z};
    S3DFloatVector n;
    u.CrossProduct(n, v);
    const double length = n.Length();
    if (length > 0.0) {
      n = {float(n.x / length), float(n.y / length), float(n.z / length)};
    }
    for (int k = 0; k < 3; ++k) {
      // Unit face normals are summed at each corner and normalised afterwards, which shades the
      // pyramid smoothly. The two pyramids have separate corner points, so their shared rim stays
      // a sharp edge.
      S3DFloatVector& sum = normals[tri[k]];
      sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
    }
  }
  for (S3DFloatVector& n : normals) {
    const double length = n.Length();
    if (length > 0.0) {
      n = {float(n.x / length), float(n.y / length), float(n.z / length)};
    }
  }
  const uint32_t base = (m_nLeafBaseColor & 0xFFFFFFu) | 0xFF000000u;
  // Each channel of the centre colour lies halfway between the base colour and white: 0x40 becomes
  // 32 + 128 = 0xA0, and 0xFF stays 0xFF.
  const uint32_t apex = 0xFF000000u | ((((base >> 16) & 0xFF) / 2 + 128) << 16) |
                        ((((base >> 8) & 0xFF) / 2 + 128) << 8) | ((base & 0xFF) / 2 + 128);
  const uint32_t colours[5] = {base, base, 0xFFFFFFFFu, 0xFFFFFFFFu, apex};
  const double spread = m_fLeafAngleRandom * kTreeRadians;
  // Runs count + 1 times, so a count of 0 gives one leaf.
  for (int32_t i = 0; i <= count; ++i) {
    S3DFloatMatrix turn = frame;
    if (zenith) {
      // Top leaves are spread evenly about the axis: a count of 3 gives four leaves at 90-degree
      // steps, each with its own random shift.
      TreeTurnZ(turn, 2.0 * M_PI * i / (count + 1) + SignedDraw(spread));
    } else {
      // Separate declarators fix the order of the draws, on which the repeatable result depends.
      const double a1 = SignedDraw(spread), a2 = SignedDraw(spread);
      const double a3 = SignedDraw(m_fLeafFaceAngle * kTreeRadians);
      TreeTiltX(turn, a1);
      TreeTiltY(turn, a2);
      TreeTurnZ(turn, a3);
    }
    if (!build.Reserve(layout.vertices, true)) {
      return;
    }
    S3DVertexBufferInterface::PrimitiveBuffer pb{};
    if (build.leaves->AllocatePrimitiveBuffer(pb, primitiveTriangle, layout.reservedIndices,
                                              layout.reservedVertices) != 0) {
      build.stopped = true;
      return;
    }
    // A random share of 0.3 gives sizes from 0.7 to 1.3. The lower limit of 0 keeps a share above
    // 1 from turning leaves inside out.
    const double size = std::max(0.0, 1.0 + SignedDraw(m_fLeafSizeRandom));
    const S3DFloatVector flat = TreeColumn(turn, 1);
    for (uint32_t k = 0; k < layout.vertices; ++k) {
      const S3DFloatVector hp = TreeApply(turn, local[k]);
      pb.pvVertex[k] = {point.x + float(size * hp.x), point.y + float(size * hp.y), point.z + float(size * hp.z),
                        0.0f};
      // A flat leaf uses one normal for all its corners, on the same side as the first pyramid's
      // centre. The frame only rotates, so the normals keep unit length whatever the leaf size.
      const S3DFloatVector n = shape == leafPlane ? S3DFloatVector{-flat.x, -flat.y, -flat.z}
                                                  : TreeApply(turn, normals[k]);
      pb.pvNormal[k] = {n.x, n.y, n.z, 0.0f};
      pb.pvUVMap[k] = {kTreeLeafUV[k % 5][0], kTreeLeafUV[k % 5][1]};
      pb.pColor[k] = {colours[k % 5], 0u};
    }
    for (uint32_t t = 0; t < triangleCount; ++t) {
      const uint32_t* tri = shape == leafPlane ? kTreePlaneTriangles[t] : kTreeLeafTriangles[t];
      std::copy(tri, tri + 3, pb.pIndexedList + 3 * t);
    }
    // Commits the counts actually written, which for the single pyramid are fewer than those
    // reserved.
    build.leaves->AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, pb, layout.indices, layout.vertices);
  }
}

// ---- parameters

S3DVector S3DTreeMeshBuilderController::GetVectorParameter(uint32_t index) {
  return index == rowLeafBaseColor ? S3DStandardMeshController::ColorToVector(m_nLeafBaseColor) : S3DVector{0, 0, 0};
}

double S3DTreeMeshBuilderController::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowRootThickness: return m_fRootThickness;
    case rowLeafThickness: return m_fLeafThickness;
    case rowSegLength: return m_fSegLength;
    case rowLeafWidth: return m_fLeafWidth;
    case rowLeafHeight: return m_fLeafHeight;
    case rowLeafSizeRandom: return m_fLeafSizeRandom;
    case rowTrunkVScale: return m_fTrunkVScale;
    case rowTrunkShrink: return m_fTrunkShrink;
    case rowBranchShrink: return m_fBranchShrink;
    case rowTrunkAngle: return m_fTrunkAngle;
    case rowBranchAngle: return m_fBranchAngle;
    case rowBranchAngleRandom: return m_fBranchAngleRandom;
    case rowLeafSwell: return m_fLeafSwell;
    case rowTopLeafAngle: return m_fTopLeafAngle;
    case rowLeafHangAngle: return m_fLeafHangAngle;
    case rowLeafAngleRandom: return m_fLeafAngleRandom;
    case rowLeafFaceAngle: return m_fLeafFaceAngle;
    default: return 0.0;
  }
}

int32_t S3DTreeMeshBuilderController::GetIntegerParameter(uint32_t index) {
  switch (index) {
    case rowRandomSeed: return m_nSeed;
    case rowRootTrunkLength: return m_nRootTrunkLength;
    case rowTrunkDivCount: return m_nTrunkDivCount;
    case rowBranchCount: return m_nBranchCount;
    case rowBranchRandom: return m_nBranchRandom;
    case rowTipLeafCount: return m_nTipLeafCount;
    case rowTopLeafCount: return m_nTopLeafCount;
    default: return 0;
  }
}

bool S3DTreeMeshBuilderController::GetBooleanParameter(uint32_t index) {
  return index == rowNoBranchMesh && m_flagNoBranchMesh;
}

const char16_t* S3DTreeMeshBuilderController::GetCommandParameter(uint32_t index) {
  if (index == rowLeafShape) {
    return kTreeLeafShapeNames[m_nLeafShape];
  }
  return index == rowTopLeafShape ? kTreeLeafShapeNames[m_nTopLeafShape] : nullptr;
}

void S3DTreeMeshBuilderController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowLeafBaseColor) {
    m_nLeafBaseColor = S3DStandardMeshController::ColorFromVector(value, 0);
  }
}

void S3DTreeMeshBuilderController::SetScalarParameter(uint32_t index, double value) {
  // The switch only picks the member, so an unknown row returns before anything is written. Values
  // are stored as given; limits are applied when BuildMesh and its helpers use them.
  double* field = nullptr;
  switch (index) {
    case rowRootThickness: field = &m_fRootThickness; break;
    case rowLeafThickness: field = &m_fLeafThickness; break;
    case rowSegLength: field = &m_fSegLength; break;
    case rowLeafWidth: field = &m_fLeafWidth; break;
    case rowLeafHeight: field = &m_fLeafHeight; break;
    case rowLeafSizeRandom: field = &m_fLeafSizeRandom; break;
    case rowTrunkVScale: field = &m_fTrunkVScale; break;
    case rowTrunkShrink: field = &m_fTrunkShrink; break;
    case rowBranchShrink: field = &m_fBranchShrink; break;
    case rowTrunkAngle: field = &m_fTrunkAngle; break;
    case rowBranchAngle: field = &m_fBranchAngle; break;
    case rowBranchAngleRandom: field = &m_fBranchAngleRandom; break;
    case rowLeafSwell: field = &m_fLeafSwell; break;
    case rowTopLeafAngle: field = &m_fTopLeafAngle; break;
    case rowLeafHangAngle: field = &m_fLeafHangAngle; break;
    case rowLeafAngleRandom: field = &m_fLeafAngleRandom; break;
    case rowLeafFaceAngle: field = &m_fLeafFaceAngle; break;
    default: return;
  }
  *field = value;
}

void S3DTreeMeshBuilderController::SetIntegerParameter(uint32_t index, int32_t value) {
  int32_t* field = nullptr;
  switch (index) {
    case rowRandomSeed: field = &m_nSeed; break;
    case rowRootTrunkLength: field = &m_nRootTrunkLength; break;
    case rowTrunkDivCount: field = &m_nTrunkDivCount; break;
    case rowBranchCount: field = &m_nBranchCount; break;
    case rowBranchRandom: field = &m_nBranchRandom; break;
    case rowTipLeafCount: field = &m_nTipLeafCount; break;
    case rowTopLeafCount: field = &m_nTopLeafCount; break;
    default: return;
  }
  *field = value;
}

void S3DTreeMeshBuilderController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowNoBranchMesh) {
    m_flagNoBranchMesh = value;
  }
}

void S3DTreeMeshBuilderController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if ((index != rowLeafShape && index != rowTopLeafShape) || text == nullptr) {
    return;
  }
  // A name that matches no shape leaves the setting alone, so the stored number always remains a
  // valid index for GetCommandParameter.
  for (int32_t shape = 0; shape < leafShapeCount; ++shape) {
    if (SSystem::SString::Compare(kTreeLeafShapeNames[shape], text) == 0) {
      (index == rowLeafShape ? m_nLeafShape : m_nTopLeafShape) = shape;
      return;
    }
  }
}

bool S3DTreeMeshBuilderController::GetParameterEnumeration(uint32_t index,
                                                           SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowLeafShape && index != rowTopLeafShape) {
    return false;
  }
  for (const char16_t* name : kTreeLeafShapeNames) {
    names.Add(new SSystem::SString(name));
  }
  return true;
}

// All rows share one category, so the number passed in is ignored.
const char16_t* S3DTreeMeshBuilderController::GetCategoryName(uint32_t) { return u"木生成"; }

}  // namespace ZorvikGL
