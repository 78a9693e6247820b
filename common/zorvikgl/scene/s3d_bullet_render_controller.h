// ZorvikGL::S3DBulletRenderController: the bullet controller of tag
// "beam_renderer". It turns the trail of every bullet of its bullet item
// into geometry of a "mesh_buffer" item (the one `render_target` names):
// a band facing the camera, divided across its width into colour levels,
// or a tube with hemispherical caps, each with a width and opacity profile
// along the trail and a texture that may scroll. With `thunder_count`
// above 0 every bullet draws that many lightning strands instead, grown
// with the bullet and kept in a ThunderInstance attached to it.
//
// Spaces: straight trails, strands and the camera are all turned into the
// target's space, so a moved target shows the same picture as one at the
// origin.
//
// Threads: the pool calls every hook with its lock held; the controller
// then takes its own lock (which also guards the parameters against a
// document being read or edited on another thread), and the draw the
// mesh buffer's item lock: pool, controller, mesh buffer.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/scene/s3d_bullet_item_interface.h"

namespace ZorvikGL {

class S3DMeshBufferItemSerializer;
class S3DVertexBufferInterface;

class ZORVIK_API S3DBulletRenderController : public S3DBulletItemInterface::BulletController {
  VKL_DECLARE_RUNTIME_CLASS(S3DBulletRenderController, S3DBulletItemInterface::BulletController)

 public:
  class ThunderInstance;
  using Composition = S3DSceneComposer::Composition;
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  enum Row : uint32_t {
    rowRenderTarget,
    rowShapeType,
    rowUScale,
    rowVScale,
    rowVSpeed,
    rowZBias,
    rowTopCap,
    rowTailCap,
    rowHDivision,
    rowCapDivision,
    rowTopAlpha,
    rowTailAlpha,
    rowTopThickness,
    rowHeadThickness,
    rowHeadIndex,
    rowTailThickness,
    rowTailIndex,
    rowEndThickness,
    rowEndIndex,
    rowThunderCount,
    rowThunderJointAmp,
    rowThunderJoint,
    rowThunderWaveAmp,
    rowThunderWaveLength,
    rowBaseColorAlpha,
    rowBaseColorMul,
    rowBaseColorAdd,
    rowColorDivision,
    rowFirstLevel,  // then four rows a level: position, alpha, multiplier, adder
  };
  static constexpr uint32_t kRowsPerLevel = 4;
  enum Shape : int32_t { shapeBand, shapeTube };
  static const char16_t* const kShapeNames[2];

  // The width and opacity of the profile at one trail position.
  struct Profile {
    double width;
    int32_t opacity;
  };

  S3DBulletRenderController();
  ~S3DBulletRenderController() override;
  // The creation function of the "beam_renderer" tag.
  static VKLObject* CreateObject();

  // ---- parameters
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // Multipliers keep their opacity byte, which the alpha rows set.
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  // Counts and divisions outside the limits header's caps keep the value
  // they had.
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  uint32_t ResolveReferences(Composition* composition, ItemSerializer* item, uint32_t flags) override;

  // n colour levels (within 0 … kMaxBeamColorLevels; else nothing
  // changes): the level rows are cut and made again, new levels zero.
  void SetColorDivision(uint32_t n);
  uint32_t GetColorDivision() const { return m_arrayLevels.GetLength(); }
  // Binds the stored path in the owner's composition; false when a
  // non-empty path names no item.
  bool ResolveTarget();
  S3DMeshBufferItemSerializer* GetMeshBuffer() const;
  uint32_t GetStrandOffset() const { return m_nStrandOffset; }

  // ---- the pool's hooks
  void OnPrepareUpdate(S3DBulletItemInterface* pool, float seconds, Bullet** bullets, uint32_t count) override;
  void OnUpdateBullets(S3DBulletItemInterface* pool, float seconds, Bullet** bullets, uint32_t count) override;
  void OnDrawBullets(S3DScene* scene, S3DBulletItemInterface* pool, Bullet** bullets, uint32_t count) override;

  // The profile at trail position x for a bullet of opacity (the width
  // not yet scaled by its thickness).
  Profile GetProfile(double x, uint32_t opacity) const;
  // The bullet's ThunderInstance, or null.
  static ThunderInstance* FindThunderInstance(Bullet* bullet);

 private:
  struct DrawSetup;

  bool BindTarget(Composition* composition);
  void GrowStrands(Bullet* b, S3DBulletItemInterface* pool, float seconds);
  void GrowStrand(S3DMeshShaper::ThunderContext& path, Bullet* b, const S3DMeshShaper::THUNDER_SHAPE& shape);
  void PrepareDraw(DrawSetup& setup, S3DScene* scene, S3DMeshBufferItemSerializer* target);
  void DrawOne(Bullet* b, DrawSetup& setup);
  void DrawStrands(Bullet* b, ThunderInstance* instance, DrawSetup& setup);
  // Builds one strip from the work arrays' first count points.
  void BuildStrip(DrawSetup& setup, uint32_t count, float age);
  void BuildBand(DrawSetup& setup, uint32_t count, float vOrigin);
  void BuildTube(DrawSetup& setup, uint32_t count, float vOrigin);
  void GrowArrays(uint32_t count);
  const char16_t* LevelText(uint32_t row);

  SSystem::SSmartReference<ItemSerializer> m_refTarget;
  SSystem::SString m_strTarget;
  int32_t m_nShape = shapeBand;
  double m_dUScale = 1.0, m_dVScale = 1.0, m_dVSpeed = 0.0, m_dZBias = 0.0;
  double m_dTopAlpha = 1.0, m_dTailAlpha = 0.0;
  double m_dTopThickness = 0.0, m_dHeadThickness = 1.0, m_dTailThickness = 0.8, m_dEndThickness = 0.0;
  uint32_t m_nHeadIndex = 1, m_nTailIndex = 4, m_nEndIndex = 10;
  uint32_t m_nStrandOffset = 0;
  // Read by the other beam renderers of the pool for their offsets.
  std::atomic<uint32_t> m_nStrandCount{0};
  double m_dJointAmp = 0.5, m_dJointLength = 0.5, m_dWaveAmp = 1.0, m_dWaveLength = 5.0;
  bool m_flagTopCap = true, m_flagTailCap = true;
  uint32_t m_nHDivision = 16, m_nCapDivision = 4;
  uint32_t m_nBaseMul = 0xFFFFFFFFu, m_nBaseAdd = 0x808080u;
  SSystem::SArray<S3DVertexColorPair> m_arrayLevels;
  SSystem::SArray<float> m_arrayLevelPositions;
  // The ids and names of the level rows, made once per row and kept for
  // as long as rows may point at them.
  SSystem::SObjectArray<SSystem::SString> m_arrayLevelTexts;
  int32_t m_nRandom = 1;

  SSystem::SArray<S3DVertexPosition> m_arrayPoints;
  SSystem::SArray<float> m_arrayWidths;
  SSystem::SArray<int32_t> m_arrayOpacities;
  SSystem::SArray<uint32_t> m_arrayAlphas;
  SSystem::SCriticalSection m_lock;
};

// The lightning strands of one bullet, by strand number, attached to the
// bullet and deleted with it.
class ZORVIK_API S3DBulletRenderController::ThunderInstance : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ThunderInstance, VKLObject)

 public:
  static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  // A path through the memory hooks.
  struct Strand : S3DMeshShaper::ThunderContext {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
  };

  // Strand s, made empty when missing.
  Strand& At(uint32_t s);
  // Strand s, or null.
  Strand* Find(uint32_t s) const { return s < m_arrayStrands.GetLength() ? m_arrayStrands[s] : nullptr; }
  uint32_t GetStrandCount() const { return m_arrayStrands.GetLength(); }

 private:
  SSystem::SObjectArray<Strand> m_arrayStrands;
};

}  // namespace ZorvikGL
