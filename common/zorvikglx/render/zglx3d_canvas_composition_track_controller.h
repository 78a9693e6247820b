// ZorvikGL::S3DCanvasCompositionTrackController: the "comp_track"
// controller. It plays another composition of the document as a picture on
// its canvas: an instance of it lives in a private scene, rendered (only
// when it was seeked since) into images of the sub-composition's screen
// size and drawn under the controller's 2D placement. Its time follows the
// host's timeline through the media base: the host's play position becomes
// a frame of the sub-composition, which it seeks, starts and stops through
// the composition's frame modes and item events.
//
// A source that is the composition holding the canvas, or one enclosing it
// (through enclosing compositions and the composition tracks that host
// them), would instantiate itself without end: it is refused, as is a
// nesting of tracks past kMaxSubCompositionDepth. Screen sizes past the
// image caps make no targets and show nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikglx/render/zglx3d_canvas_media_controller.h"
#include "common/zorvikglx/render/zglx3d_scene_sprite.h"

namespace ZorvikGL {

class S3DRenderContext;
class ZGLImage;

class ZORVIK_API S3DCanvasCompositionTrackController : public S3DCanvasBasicMediaController {
  VKL_DECLARE_RUNTIME_CLASS(S3DCanvasCompositionTrackController, S3DCanvasBasicMediaController)

 public:
  enum : uint32_t { rowPlaySpeed = 13, rowKeepVisible };
  static constexpr unsigned kColourImages = 9;
  static constexpr unsigned kDepthImages = 2;

  S3DCanvasCompositionTrackController();
  ~S3DCanvasCompositionTrackController() override;
  // The creation function of the "comp_track" tag.
  static VKLObject* CreateObject();

  S3DSceneComposer::Composition* GetInstance() const { return m_pInstance.get(); }
  S3DSceneComposer::CompositionInfo* GetInfo() const { return m_pInfo; }
  S3DSceneSprite& GetPrivateScene() { return m_scene; }
  ZGLImage* GetPicture() const { return m_colours[0].get(); }
  const int32_t* GetTargetSize() const { return m_size; }
  bool IsDirty() const { return m_flagDirty; }
  bool IsEnded() const { return m_flagEnded; }
  bool IsSubStarted() const { return m_flagSubStarted; }
  bool IsSubPaused() const { return m_flagSubPaused; }
  double GetSubFrame() const { return m_dSubFrame; }

  double GetScalarParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  bool GetBooleanParameter(uint32_t index) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // media_source: the document's compositions, imported ones included.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;

  void OpenMedia() override;
  void Play(double seconds) override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
  void Sync(double seconds) override;
  double GetDuration() override;
  void Draw(ZGLDrawImageParamList* list) override;

  // Ends and deletes the instance.
  void CloseComposition();
  // Images of the sub-composition's screen size, made when it changes;
  // none for a size past the image caps.
  void PrepareTargets();
  // The sub-composition's frame of seconds.
  double SubFrameOf(double seconds) const;

 private:
  // Whether info is the composition holding the canvas or one enclosing
  // it, or the tracks nest too deep: such a source is refused.
  bool RefusesSource(S3DSceneComposer::CompositionInfo* info) const;
  // Sends an item event to the instance.
  void Tell(const char16_t* event);

  std::unique_ptr<S3DRenderContext> m_pContext;
  S3DSceneSprite m_scene;
  S3DScene::Camera m_cameraFallback;
  std::unique_ptr<ZGLImage> m_colours[kColourImages];
  std::unique_ptr<ZGLImage> m_depths[kDepthImages];
  int32_t m_size[2] = {0, 0};
  bool m_flagTargets = false;
  bool m_flagDirty = true;
  bool m_flagSubStarted = false;
  bool m_flagSubPaused = false;
  bool m_flagEnded = false;
  bool m_flagKeepVisible = false;
  bool m_flagRefusalTraced = false;
  double m_dSubFrame = 0.0;
  S3DSceneComposer::CompositionInfo* m_pInfo = nullptr;
  std::unique_ptr<S3DSceneComposer::Composition> m_pInstance;
};

}  // namespace ZorvikGL
