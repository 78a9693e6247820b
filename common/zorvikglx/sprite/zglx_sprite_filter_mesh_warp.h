// ZorvikGL::ZGLSpriteFilterMeshWarp: draws the sprite's image through a
// deformable grid of (columns + 1) × (rows + 1) points laid over a grid
// size, either at draw time (a drawing filter, the default) or baked into
// the rendered image. Effectors deform the grid every frame and go once
// they report themselves finished; the border can be pinned to the source
// grid. Effective parameter 2 fades the drawing as a transparency.
//
// Stored data: the filter body; flags (u32: 1 source points supplied by
// the user, 2 draws the mesh, 4 pinned border); grid width and height,
// columns and rows, the draw rectangle (x, y, width, height), all int32;
// with user source points their count (u32) and points (2 × float32 each);
// the vertex count and vertices; the effector count and one object record
// per effector. Counts are checked against the grid, the caps of
// s_limits.h and the bytes left before anything is allocated.
#pragma once

#include <memory>
#include <vector>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSpriteFilterMeshWarp : public ZGLSpriteFilter {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteFilterMeshWarp, ZGLSpriteFilter)

 public:
  class Effector;

  static constexpr uint32_t storedUserSource = 0x1;
  static constexpr uint32_t storedDrawMesh = 0x2;
  static constexpr uint32_t storedPinBorder = 0x4;

  ZGLSpriteFilterMeshWarp() = default;
  // Settings, points and duplicated effectors (null where an effector
  // does not duplicate); no work image.
  ZGLSpriteFilterMeshWarp(const ZGLSpriteFilterMeshWarp& source);
  ~ZGLSpriteFilterMeshWarp() override;

  ZGLObject* Duplicate() override;
  // The first failing effector's result, else 0.
  int WriteObject(SSystem::SFileInterface* file) override;
  // 1 for short or inconsistent data (a point count that does not fit the
  // grid, a count past a cap): nothing is taken over then.
  int ReadObject(SSystem::SFileInterface* file) override;
  bool IsDrawingFilter() override;
  void Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param, ZGLImageObject* image) override;
  bool GetDrawRect(ZGLImageRect* rect, ZGLImageObject* image) override;
  // Bakes the mesh into image (when it is not drawn at draw time).
  void ApplyFilter(ZGLPaintContextInterface* context, ZGLImageObject* image) override;
  void FrameUpdate(ZGLSprite* sprite, uint32_t msecElapsed) override;

  // The regular source grid (unless user supplied) and the vertices reset
  // to it; nothing for an empty grid.
  virtual void ResetMesh();

  // A grid of columns × rows cells over width × height; 1 (nothing
  // changed) past the caps.
  int SetGrid(int width, int height, int columns, int rows);
  // User source points, (columns + 1) × (rows + 1) of them; null goes back
  // to the regular grid. 1 for a count that does not fit the grid.
  int SetSourcePoints(const S2DVector* points, size_t count);
  void SetDrawRect(const ZGLImageRect& rect) { m_rectDraw = rect; }
  void SetDrawMesh(bool draw) { m_bDrawMesh = draw; }
  void SetPinBorder(bool pin) { m_bPinBorder = pin; }
  // Owned from now on.
  void AddEffector(Effector* effector);
  size_t GetEffectorCount() const { return m_effectors.size(); }
  const std::vector<S2DVector>& GetVertices() const { return m_vertices; }
  const std::vector<S2DVector>& GetSourcePoints() const { return m_source; }
  int GetColumns() const { return m_nColumns; }
  int GetRows() const { return m_nRows; }

 private:
  size_t PointCount() const;
  void PinBorder();

  std::vector<std::unique_ptr<Effector>> m_effectors;
  std::vector<S2DVector> m_source;
  std::vector<S2DVector> m_vertices;
  bool m_bUserSource = false;
  bool m_bDrawMesh = true;
  bool m_bPinBorder = true;
  int m_nGridWidth = 0;
  int m_nGridHeight = 0;
  int m_nColumns = 0;
  int m_nRows = 0;
  ZGLImageRect m_rectDraw = {0, 0, 0, 0};
  ZGLImage m_imageWarp;
};

// What deforms a mesh-warp filter's grid. This base finishes at once and
// moves nothing; it stores nothing and does not duplicate.
class ZORVIK_API ZGLSpriteFilterMeshWarp::Effector : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(Effector, ZGLObject)

 public:
  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  virtual void ReservedHook(void* a, void* b, void* c, void* d);
  // True when finished (the filter then deletes it).
  virtual bool FrameUpdate(ZGLSprite* sprite, ZGLSpriteFilterMeshWarp* filter, uint32_t msecElapsed);
  virtual void ApplyToMesh(ZGLSpriteFilterMeshWarp* filter, S2DVector* vertices, const S2DVector* source, int columns,
                           int rows);
};

}  // namespace ZorvikGL
