// QuillasteenGL::QGLGraphicsLayer: the sprite a message script draws
// through. Besides the sprite it carries a layer style (buffer kind, size,
// offset, pivot), the parameters it rests at when no move runs, the move
// keys added since the last move started, and weak links to the two
// children that cross-fade images in a buffered layer ("@sub" and
// "$<fadeout>").
//
// QGLGraphicsLayer::LayerMoveAction moves a layer through its keys: each
// segment eased by a cubic with the key's end slopes v0 and v1, either
// setting the parameters (a move) or applied on top of them (an offset
// move: positions added, zooms multiplied, transparencies combined).
//
// Every change of a layer runs under its sprite lock; the sprite's own
// setters redraw the old and the new area. Images come in loaded: the
// graphics processor opens the files its scripts name through the kernel's
// opener.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_reference.h"
#include "common/zorvikglx/sprite/zglx_sprite_base_action.h"

namespace ZorvikGL {
class ZGLImageObject;
class S3DRenderDevice;
}  // namespace ZorvikGL

namespace QuillasteenGL {

// The layer's style; also its stored form (nine 32-bit words).
struct LAYER_STYLE {
  int32_t reserved = 0;
  int32_t layer_type = 0;
  int32_t priority = 0;
  int32_t layer_width = 1280;
  int32_t layer_height = 720;
  int32_t offset_x = 0;
  int32_t offset_y = 0;
  int32_t pivot_x = 0;
  int32_t pivot_y = 0;
};

// Buffer kinds of LAYER_STYLE::layer_type.
enum : int32_t {
  QGL_LAYER_PLAIN = 0,
  QGL_LAYER_IMAGE_SUB = 1,  // the image child of a buffered layer
  QGL_LAYER_BUFFERED = 2,   // "buf_layer": images cross-fade through children
  QGL_LAYER_SET = 3,        // a container without image
  QGL_LAYER_FB_VRAM = 4,
  QGL_LAYER_FB_RAM = 5,
  QGL_LAYER_FB_CPU = 6,
};

// transparency: 0 opaque to 256 invisible; filter and filter2 are the
// sprite's two filter parameters.
struct LAYER_PARAMETER {
  float x = 0.0f;
  float y = 0.0f;
  float zoom_x = 1.0f;
  float zoom_y = 1.0f;
  float rotation = 0.0f;
  int32_t transparency = 0;
  int32_t filter = 0;
  int32_t filter2 = 0;
};

// duration: milliseconds from the previous key; v0 and v1: the easing
// slopes at the segment's start and end (1 and 1: linear).
struct LAYER_MOVE_KEY {
  LAYER_PARAMETER param;
  uint32_t duration = 0;
  float v0 = 1.0f;
  float v1 = 1.0f;
};

class ZORVIK_API QGLGraphicsLayer : public ZorvikGL::ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(QGLGraphicsLayer, ZorvikGL::ZGLSprite)

 public:
  class LayerMoveAction;

  // The parameters a layer move drives: position, zoom, rotation,
  // transparency.
  static constexpr uint32_t kMoveFlags = 0x3307;
  static constexpr unsigned kStyleBytes = 36;
  static constexpr unsigned kParameterBytes = 32;
  static constexpr unsigned kKeyBytes = 44;

  QGLGraphicsLayer() = default;
  // The sprite's copy, the style, the base and the pending keys; the
  // cross-fade links start empty.
  QGLGraphicsLayer(const QGLGraphicsLayer& source);
  QGLGraphicsLayer& operator=(const QGLGraphicsLayer&) = delete;
  ~QGLGraphicsLayer() override;

  ZorvikGL::ZGLObject* Duplicate() override;
  // The sprite's record, then the style, the base and the pending keys.
  int WriteObject(SSystem::SFileInterface* file) override;
  // 1 when the sprite's record or a layer section is damaged or cut short.
  int ReadObject(SSystem::SFileInterface* file) override;
  // Also drops the fade-out child once it no longer moves.
  void FrameUpdate(uint32_t msecElapsed) override;

  void SetStyle(const LAYER_STYLE& style);
  const LAYER_STYLE& GetStyle() const { return m_style; }
  // The resting parameters once a move set them, else the last pending
  // key's, else the sprite's.
  LAYER_PARAMETER GetParameters();
  void SetParameters(const LAYER_PARAMETER& parameters);
  bool HasBase() const { return m_bHasBase; }
  const LAYER_PARAMETER& GetBaseParameters() const { return m_base; }

  void AddPendingKey(const LAYER_MOVE_KEY& key);
  void ClearPendingKeys();
  const std::vector<LAYER_MOVE_KEY>& GetPendingKeys() const { return m_keys; }
  // Turns the pending keys into a move of type (Action::typeOnce, Loop,
  // Turn); offset moves apply on top of the layer's own.
  void StartMove(uint32_t type, bool offset);
  // Shows image (the caller's; the animator takes references): plain layers at
  // once, buffered ones through a new "@sub" child faded in over fade ms
  // while the old one fades out. 1 for no image or a type without one.
  // fileName, when given, is the name the image was opened by: the layer's
  // record keeps it, and a restore reopens the image through it.
  int LoadImage(ZorvikGL::ZGLImageObject* image, uint32_t fade, const char16_t* fileName = nullptr);
  // A one-shot action runs here (or, recursive, below).
  bool IsMoving(bool recursive);
  // Completes the one-shot actions (all: every action).
  void FlushMoves(bool recursive, bool all);

  QGLGraphicsLayer* GetSubLayer() const { return m_refSub.Get(); }
  QGLGraphicsLayer* GetFadeOutLayer() const { return m_refFadeOut.Get(); }

 private:
  void BindCrossFadeLinks();

  LAYER_STYLE m_style;
  bool m_bHasBase = false;
  LAYER_PARAMETER m_base;
  std::vector<LAYER_MOVE_KEY> m_keys;
  SSystem::SSmartReference<QGLGraphicsLayer> m_refSub;
  SSystem::SSmartReference<QGLGraphicsLayer> m_refFadeOut;
};

class ZORVIK_API QGLGraphicsLayer::LayerMoveAction : public ZorvikGL::ZGLSprite::Action {
  VKL_DECLARE_RUNTIME_CLASS(LayerMoveAction, ZorvikGL::ZGLSprite::Action)

 public:
  ZorvikGL::ZGLObject* Duplicate() override;
  // The action's record, u32 offset, u32 key count, the keys.
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;
  // The keys at the time t of the pass (0 ... 1). A move without duration
  // holds its last key.
  void Apply(ZorvikGL::ZGLSprite::Parameter& block, double t) override;

  bool m_bOffset = false;
  std::vector<LAYER_MOVE_KEY> m_keys;
};

// The style's centre and offset for a sprite that is not a layer.
ZORVIK_API void qglApplyStyleToSprite(ZorvikGL::ZGLSprite* sprite, const LAYER_STYLE& style);
// Gives the sprite the off-screen buffer its layer type needs (a renderer
// from device when given), or releases it.
ZORVIK_API void qglPrepareLayerBuffer(ZorvikGL::ZGLSprite* sprite, const LAYER_STYLE& style,
                                      ZorvikGL::S3DRenderDevice* device);
ZORVIK_API LAYER_PARAMETER qglReadSpriteParameters(ZorvikGL::ZGLSprite* sprite);
// Sets each parameter that differs.
ZORVIK_API void qglApplyParametersToSprite(ZorvikGL::ZGLSprite* sprite, const LAYER_PARAMETER& parameters);
// IDs joined by "." walk down layers; below a sprite that is not a layer
// the rest is one ID path of its own. An empty path gives start.
ZORVIK_API ZorvikGL::ZGLSprite* qglFindLayerByPath(ZorvikGL::ZGLSprite* start, const char16_t* path);

}  // namespace QuillasteenGL
