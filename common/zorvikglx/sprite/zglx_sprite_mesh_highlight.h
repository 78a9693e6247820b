// ZorvikGL::ZGLSpriteMeshHighlight: a sprite that builds a triangle mesh
// from a grid of (columns + 1) × (rows + 1) points and renders it, lit from
// one direction, with the render context it is drawn into, under its
// children. ZGLSpriteWaveHighlight resets the grid flat every frame and lets
// wave effectors push it in depth: circular waves from a centre (repeated
// on a lattice and faded out with the distance when asked).
//
// Stored data after the sprite's: width, height, columns, rows (int32),
// the light direction (3 × float32), the point count (u32) and the points
// (4 × float32 each); a wave highlight adds the effector count (u32) and
// one object record per effector. A wave effector stores its centre,
// time, amplitude, period and speed (6 × float64). Counts are checked
// against the caps of s_limits.h and the bytes left before anything is
// allocated.
#pragma once

#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSpriteMeshHighlight : public ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteMeshHighlight, ZGLSprite)

 public:
  ZGLSpriteMeshHighlight();
  // The sprite, the grid and the light; a new shaper, vertex buffer and
  // material.
  ZGLSpriteMeshHighlight(const ZGLSpriteMeshHighlight& source);
  ~ZGLSpriteMeshHighlight() override;

  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;
  // The children's preparation, then the grid mesh built anew.
  void PrepareRender() override;
  // The mesh rendered lit through a 3D render context, then the children.
  void DrawChildren(ZGLPaintContextInterface* context, int view) override;

  // A flat grid of columns × rows cells over width × height; 1 (nothing
  // changed) past the caps.
  int SetGrid(int width, int height, int columns, int rows);
  std::vector<S3DVertexPosition>& Points() { return m_points; }
  int GetColumns() const { return m_nColumns; }
  int GetRows() const { return m_nRows; }
  int GetMeshCount();

  float lightDirection[3] = {1.0f, 1.0f, 1.0f};

 protected:
  // The grid points reset flat: (width / columns × k, height / rows × j, 0).
  void ResetPoints();
  // The mesh highlight's own stored fields.
  int WriteGrid(SSystem::SFileInterface* file);
  int ReadGrid(SSystem::SFileInterface* file);

  S3DMeshShaper m_shaper;
  S3DVertexBuffer m_vertexBuffer;
  S3DMaterial m_material;
  std::vector<S3DVertexPosition> m_points;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nColumns = 0;
  int m_nRows = 0;
};

class ZORVIK_API ZGLSpriteWaveHighlight : public ZGLSpriteMeshHighlight {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteWaveHighlight, ZGLSpriteMeshHighlight)

 public:
  class Effector;
  class WaveEffector;

  ZGLSpriteWaveHighlight() = default;
  // Each effector copied with its own Duplicate.
  ZGLSpriteWaveHighlight(const ZGLSpriteWaveHighlight& source);
  ~ZGLSpriteWaveHighlight() override;

  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;
  // The sprite's frame, the effectors' (finished ones removed), the grid
  // reset flat and deformed; a deformed grid is built again.
  void FrameUpdate(uint32_t msecElapsed) override;

  // Owned from now on.
  void AddEffector(Effector* effector);
  size_t GetEffectorCount() const { return m_effectors.size(); }
  Effector* GetEffector(size_t index) const { return m_effectors[index].get(); }

 private:
  std::vector<std::unique_ptr<Effector>> m_effectors;
};

// What deforms a wave highlight's grid: this base finishes at once and
// moves nothing.
class ZORVIK_API ZGLSpriteWaveHighlight::Effector : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(Effector, ZGLObject)

 public:
  ZGLObject* Duplicate() override;
  // True when finished.
  virtual bool FrameUpdate(ZGLSpriteWaveHighlight* owner, uint32_t msecElapsed);
  // True when it moved points.
  virtual bool Deform(ZGLSpriteWaveHighlight* owner, S3DVertexPosition* points, int columns, int rows);
};

class ZORVIK_API ZGLSpriteWaveHighlight::WaveEffector : public ZGLSpriteWaveHighlight::Effector {
  VKL_DECLARE_RUNTIME_CLASS(WaveEffector, Effector)

 public:
  // The same time, amplitude, period and speed; centre, repeat and fade at
  // their defaults.
  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;
  // Advances the time, wrapped into the period. Never finishes.
  bool FrameUpdate(ZGLSpriteWaveHighlight* owner, uint32_t msecElapsed) override;
  // Lowers every point's z by the wave height there; true.
  bool Deform(ZGLSpriteWaveHighlight* owner, S3DVertexPosition* points, int columns, int rows) override;

  double centerX = 0.0;
  double centerY = 0.0;
  double time = 0.0;  // seconds
  double amplitude = 50.0;
  double period = 8.0;  // seconds
  double speed = 50.0;  // units per second
  int repeatCount = 0;
  int repeatStepX = 0;
  int repeatStepY = 0;
  double fadeRadius = 2000.0;
};

}  // namespace ZorvikGL
