// ZorvikGL::S3DTreeMeshBuilderController: the generator of tag
// "treee_mesh_builder" (spelt so in documents). It grows a tree from a
// 32-bit seed into a "mesh_buffer" item: a trunk of tapering ring segments
// that bends at every joint, side branches at each joint past the root
// joints (pulled upwards), and leaf clusters wherever a trunk or branch has
// become thinner than the leaf stem. Trunk and branches go into the first
// vertex buffer, the leaves into the second; an item with one material slot
// gets no tree.
//
// Every random decision comes from one linear congruential generator
// x ← x·251 + 9685387 (mod 2^32), seeded afresh at each build, in a fixed
// order: a joint draws its bend after its ring, builds its whole trunk
// continuation, then draws its side branches one by one, each followed at
// once by its own subtree. The same seed and parameters give the same
// tree, and "no_branch_mesh" changes no leaf. The growth runs from an
// explicit stack in that order, so a tree nests as deep as its parameters
// say without using the thread's stack; a build makes at most 99,999 ring
// segments (later joints become leaf clusters) and stops at the ring or
// leaf that would pass the generated-vertex cap or the tree's leaf cap.
//
// Frames, positions, normals and texture coordinates are single
// precision; angles and the random scaling double. A frame is a 3×3 float
// matrix whose column j is local axis j in model space; the local z axis is
// the growth axis and model −y is up.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_mesh_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DTreeMeshBuilderController : public S3DMeshBufferItemSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(S3DTreeMeshBuilderController, S3DMeshBufferItemSerializer::MeshController)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t {
    rowRandomSeed = 0,
    rowNoBranchMesh,
    rowRootThickness,
    rowLeafThickness,
    rowSegLength,
    rowLeafWidth,
    rowLeafHeight,
    rowLeafSizeRandom,
    rowLeafBaseColor,
    rowTrunkVScale,
    rowTrunkShrink,
    rowBranchShrink,
    rowRootTrunkLength,
    rowTrunkDivCount,
    rowBranchCount,
    rowBranchRandom,
    rowTrunkAngle,
    rowBranchAngle,
    rowBranchAngleRandom,
    rowLeafShape,
    rowTopLeafShape,
    rowLeafSwell,
    rowTopLeafAngle,
    rowTipLeafCount,
    rowTopLeafCount,
    rowLeafHangAngle,
    rowLeafAngleRandom,
    rowLeafFaceAngle,
    rowCount
  };
  enum LeafShape : int32_t { leafPlane = 0, leafPyramid, leafDoublePyramid, leafShapeCount };
  // Ring segments one build makes at most, plus one.
  static constexpr uint32_t kSegmentLimit = 100000;
  static constexpr uint32_t kLcgMultiplier = 251;
  static constexpr uint32_t kLcgIncrement = 9685387;

  S3DTreeMeshBuilderController();
  ~S3DTreeMeshBuilderController() override;
  // The creation function of the "treee_mesh_builder" tag.
  static VKLObject* CreateObject();

  // ---- the generator, as a build uses it
  // state = L(L(L(seed))) XOR seed.
  void Seed(uint32_t seed);
  uint32_t GetRandomState() const { return m_nRandom; }
  uint32_t GetSegmentCount() const { return m_nSegments; }
  // Each draw advances the state first and uses the new one: the state as
  // a signed integer × range × 2^−31; (state >> 8)·2^−24; and a count below
  // limit (0 for a limit of 0).
  double SignedDraw(double range);
  double UnsignedDraw();
  uint32_t CountDraw(uint32_t limit);

  // ---- parameters
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // "木生成" for every category.
  const char16_t* GetCategoryName(uint32_t category) override;

  // ---- the generator operations
  void BuildMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                 uint32_t count) override;
  // Nothing: the tree does not move between builds.
  void UpdateMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                  uint32_t count) override;

 private:
  // One pending piece of the growth: a joint to build, or the side
  // branches of a joint whose continuation is done (next is the branch to
  // draw next).
  struct Work {
    bool sides;
    S3DFloatMatrix base, tip;
    S3DFloatVector point;
    float v, radius, length;
    int32_t depth;
    uint32_t joint;
    double phi;
    uint32_t next, branches;
  };
  struct Build;

  void Grow(Build& build);
  // A joint: its ring, its bend, its continuation and its sides queued.
  void BuildBranch(Build& build, const Work& joint);
  // The next side branch of a joint, and the rest queued behind it.
  void BuildSideBranch(Build& build, Work sides);
  void BuildLeaves(Build& build, const S3DFloatMatrix& frame, const S3DFloatVector& point, int32_t count);
  void BuildPlaneLeaves(Build& build, const S3DFloatMatrix& frame, const S3DFloatVector& point, int32_t count,
                        bool zenith);
  void BuildPyramidLeaves(Build& build, const S3DFloatMatrix& frame, const S3DFloatVector& point, int32_t count,
                          bool zenith);
  void BuildDoublePyramidLeaves(Build& build, const S3DFloatMatrix& frame, const S3DFloatVector& point,
                                int32_t count, bool zenith);
  // The leaves of one shape: count + 1 of them.
  void EmitLeaves(Build& build, const S3DFloatMatrix& frame, const S3DFloatVector& point, int32_t count,
                  bool zenith, int32_t shape);
  uint32_t Advance();

  int32_t m_nSeed = 1;
  bool m_flagNoBranchMesh = false;
  double m_fRootThickness = 0.2;
  double m_fLeafThickness = 0.02;
  double m_fSegLength = 1.5;
  double m_fLeafWidth = 1.0;
  double m_fLeafHeight = 1.0;
  double m_fLeafSizeRandom = 0.2;
  uint32_t m_nLeafBaseColor = 0x808080;
  double m_fTrunkVScale = 3.0;
  double m_fTrunkShrink = 0.7;
  double m_fBranchShrink = 0.4;
  int32_t m_nRootTrunkLength = 2;
  int32_t m_nTrunkDivCount = 12;
  int32_t m_nBranchCount = 3;
  int32_t m_nBranchRandom = 2;
  double m_fTrunkAngle = 10.0;
  double m_fBranchAngle = 60.0;
  double m_fBranchAngleRandom = 20.0;
  int32_t m_nLeafShape = leafPlane;
  int32_t m_nTopLeafShape = leafPlane;
  double m_fLeafSwell = 1.0;
  double m_fTopLeafAngle = 20.0;
  int32_t m_nTipLeafCount = 4;
  int32_t m_nTopLeafCount = 2;
  double m_fLeafHangAngle = 0.0;
  double m_fLeafAngleRandom = 30.0;
  double m_fLeafFaceAngle = 30.0;

  uint32_t m_nRandom = 1;
  uint32_t m_nSegments = 0;
};

}  // namespace ZorvikGL
