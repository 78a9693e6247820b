// ZorvikGL::S3DThunderMeshController: the generator of tag "thunder_mesh",
// animated lightning on a mesh buffer item. Every frame it ages its bolts,
// drops the expired ones and spawns new ones at a rate; a bolt is a short
// chain of points along a shape (arcs on a sphere, a ring, a ray from the
// centre, a stretch of a Bezier path) at a random orientation. A build cuts
// each bolt into a zigzag with a random wave and lays it as a camera-facing
// ribbon that narrows and fades towards its tips and with age, coloured
// across its width by four colour stops.
//
// One 32-bit generator word serves spawning and the zigzag of the build, so
// the order of updates and builds shapes the pattern. The update (the
// scene's update thread), the build (the mesh rebuild) and the reset may
// run on different threads: each holds the controller's recursive lock
// over the bolts and the word. Parameter setters take no lock.
//
// Live bolts are at most SSystem::kMaxThunderBolts, their points together
// at most kMaxThunderPoints (a bolt past either is not generated), and one
// build writes at most kMaxGeneratedVertices ribbon vertices (a bolt's
// zigzag stops at the vertex that would pass them).
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_encoded_transform_array.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_mesh_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DThunderMeshController : public S3DMeshBufferItemSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(S3DThunderMeshController, S3DMeshBufferItemSerializer::MeshController)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t {
    rowShape = 0, rowGenCount, rowMinCount, rowMaxCount, rowCurve, rowRadius, rowRotation, rowTipShrink,
    rowLife, rowFadeout, rowLength, rowJointAmp, rowJointLength, rowWaveAmp, rowWaveLength, rowUScale,
    rowVScale, rowZBias, rowThickness, rowThicknessRandom, rowTipLength, rowTipThickness, rowTipAlpha,
    rowAlpha0, rowMulColor0, rowAddColor0, rowAlpha1, rowMulColor1, rowAddColor1, rowColorDiv1, rowAlpha2,
    rowMulColor2, rowAddColor2, rowColorDiv2, rowAlpha3, rowMulColor3, rowAddColor3, rowCount
  };
  enum : int32_t { shapeSphere = 0, shapeSphereV, shapeSphereH, shapeRing, shapeRadial, shapeCurve };
  static constexpr uint32_t kShapeCount = 6;
  static constexpr uint32_t kStops = 4;
  static constexpr uint32_t kArcPoints = 16;
  static const char16_t* const kShapeNames[kShapeCount];
  static const char16_t* const kCategoryNames[4];

  struct Bolt {
    std::vector<S3DVector> points;
    bool fresh;
    int32_t remaining;  // life left, milliseconds
    int32_t age;        // milliseconds
  };

  S3DThunderMeshController();
  ~S3DThunderMeshController() override;
  // The creation function of the "thunder_mesh" tag.
  static VKLObject* CreateObject();

  // A copy of the live bolts, and the generator word (both under the lock).
  std::vector<Bolt> GetBolts();
  int32_t GetRandomWord();
  const S3DEncodedTransformArray& GetPath() const { return m_path; }
  int32_t GetShape() const { return m_nShape; }

  // ---- parameters
  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // ---- hooks
  // Ages the bolts by elapsedMs and spawns the new ones.
  void OnUpdate(S3DScene* context, ItemSerializer* item, uint32_t elapsedMs) override;
  // A jump reset drops every bolt.
  void OnUpdateFrame(ItemSerializer* item, double frame, int32_t mode) override;
  // One ribbon per bolt of two points or more, into the first buffer.
  void BuildMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                 uint32_t count) override;
  void UpdateMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                  uint32_t count) override;

 private:
  double SignedDraw();
  float UnsignedDraw();
  double AngleDraw();
  void Age(uint32_t elapsedMs);
  uint32_t SpawnCount(uint32_t elapsedMs);
  // The points of a new bolt (none when the shape cannot make one).
  void ShapePoints(std::vector<S3DVector>& points);
  void ArcPoints(std::vector<S3DVector>& points);
  void CurvePoints(std::vector<S3DVector>& points);
  void BuildBolt(const Bolt& bolt, S3DVertexBufferInterface* buffer, const S3DFloatVector& view,
                 const S3DMeshShaper::RIBBON_STYLE& style, uint64_t& budget);
  bool IsDoubleRow(uint32_t index) const;
  float* FloatRow(uint32_t index);
  static int StopOf(uint32_t index, const uint32_t (&rows)[kStops]);

  int32_t m_nShape = shapeSphere;
  double m_values[rowCount] = {};  // the rows kept as doubles, by index
  int32_t m_nMinCount = 0;
  int32_t m_nMaxCount = 30;
  S3DEncodedTransformArray m_path;
  S3DMatrix m_rotation;
  float m_fUScale = 1.0f, m_fVScale = 1.0f, m_fZBias = 0.0f;
  S3DVertexColorPair m_stops[kStops];
  float m_stopPositions[kStops] = {0.0f, 0.25f, 0.5f, 1.0f};

  SSystem::SCriticalSection m_lock;  // the bolts and the generator word
  int32_t m_nRandom = 1;
  std::vector<Bolt> m_bolts;
  uint64_t m_nLivePoints = 0;
  // Work of the build.
  S3DMeshShaper::ThunderContext m_zigzag;
  std::vector<double> m_fromStart, m_toEnd, m_pointWidths;
  std::vector<float> m_widths;
  std::vector<uint32_t> m_alphas;
};

}  // namespace ZorvikGL
