// QuillasteenGL::QGLGraphicsProcessor: the processor "graphics". It keeps
// numbered screens (graphics layers placed under a parent sprite the host
// gives it), the layer styles of the configuration and the current screen
// the layer commands refer to, and saves the screens with the kernel's state
// as Base64 object data.
//
// Commands: "screen_init", "screen_clone", "screen_delete", "screen_swap",
// "screen_select", "layer_create", "layer_image", "layer_delete",
// "layer_exist", "layer_parameter", "layer_pre_move", "layer_add_move",
// "layer_start_move", "layer_wait_move", "layer_flush_move",
// "layer_add_filter", "layer_clear_filter", "layer_operate", "layer_freeze",
// "layer_defrost" (qgl_graphics_commands.cpp).
//
// Images, movies, masks and tone curves named by scripts open through the
// kernel's module manager, under the host's policy. Saved screens are
// outside input: screen numbers are bounded by kMaxMessageScriptScreens and
// a damaged record loses only its screen.
//
// Commands run on the thread that steps the kernel, the window draws on its
// own: the screen array and the parent's children change under the parent
// sprite's lock, every sprite under its own.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "common/quillasteen/qgl_epic_processor.h"
#include "common/quillasteen/qgl_graphics_layer.h"

namespace SSystem {
class SFileInterface;
}

namespace ZorvikGL {
class ZGLImage;
class ZGLSharedImageCache;
class ZGLSpriteFilter;
}  // namespace ZorvikGL

namespace QuillasteenGL {

extern EPIC_FUNC_ENTRY* g_pGraphicsEpicFuncs;

class ZORVIK_API QGLGraphicsProcessor : public QGLEpicFuncProcessor {
  VKL_DECLARE_RUNTIME_CLASS(QGLGraphicsProcessor, QGLEpicFuncProcessor)

 public:
  static constexpr int kDefaultBasePriority = 100;

  QGLGraphicsProcessor();
  ~QGLGraphicsProcessor() override;

  // Set by the host before the kernel configures the processor.
  void SetRenderDevice(ZorvikGL::S3DRenderDevice* device) { m_pDevice = device; }
  void SetParentSprite(ZorvikGL::ZGLSprite* parent) { m_pParent = parent; }
  void SetBasePriority(int priority) { m_nBasePriority = priority; }
  int GetBasePriority() const { return m_nBasePriority; }

  void Configure(SSystem::SXMLDocument* config) override;
  void Initialize() override;
  void Clear() override;
  int SaveState(SSystem::SXMLDocument* element, QGLKernel* kernel) override;
  int LoadState(SSystem::SXMLDocument* element, QGLKernel* kernel) override;
  int ApplyState(QGLKernel* kernel) override;

  // A layer of the named style (type replaced unless -1) with its buffer.
  virtual QGLGraphicsLayer* CreateLayer(const SSystem::SString& styleName, int type);
  virtual ZorvikGL::ZGLSprite* CreateSpriteOfClass(const SSystem::SString& className);
  virtual void LoadSpriteSource(ZorvikGL::ZGLSprite* sprite, const SSystem::SString& className, QGLThread* thread,
                                QGLCode* code);
  virtual ZorvikGL::ZGLSprite* CreateSprite(const SSystem::SString& className, const LAYER_STYLE& style,
                                            QGLThread* thread, QGLCode* code);
  virtual void SetSpriteParameters(ZorvikGL::ZGLSprite* sprite, const LAYER_STYLE& style, QGLThread* thread,
                                   QGLCode* code);
  virtual void ReadLayerParameters(LAYER_PARAMETER& parameters, const LAYER_STYLE& style, QGLThread* thread,
                                   QGLCode* code);
  // The "layer_type" attribute by name, or defaultType.
  virtual int GetLayerType(QGLCode* code, int defaultType);
  // Null for an unknown name.
  virtual ZorvikGL::ZGLSpriteFilter* CreateFilter(const SSystem::SString& name, QGLThread* thread, QGLCode* code);
  // The movie operations "movie_play", "movie_stop" and "movie_wait" on a
  // movie sprite; a command result (QGL_RESULT_WAIT while "movie_wait"
  // waits), QGL_RESULT_NEXT for anything else.
  virtual int Operate(ZorvikGL::ZGLSprite* sprite, const SSystem::SString& operation, QGLThread* thread,
                      QGLCode* code);

  // The current screen, or below it the "layer" path; null without one.
  ZorvikGL::ZGLSprite* FindLayer(QGLThread* thread, QGLCode* code);
  LAYER_STYLE GetStyle(const SSystem::SString& name, int type) const;
  const LAYER_STYLE& GetDefaultStyle() const { return m_defaultStyle; }
  void SetScreen(int index, QGLGraphicsLayer* layer);
  void DeleteScreen(int index);
  void InitScreen(int index, int priority, bool visible, const SSystem::SString& styleName, int type);
  // Exchanges two entries (the array grows to hold both); parents and
  // priorities stay.
  void SwapScreens(int first, int second);
  // No current screen for an index past the array.
  void SelectScreen(int index);
  QGLGraphicsLayer* GetScreen(int index) const;
  unsigned GetScreenCount() const { return static_cast<unsigned>(m_screens.size()); }
  QGLGraphicsLayer* GetCurrentScreen() const { return m_pCurrent; }

  float EvaluateRealAttribute(float defaultValue, const char16_t* name, QGLThread* thread, QGLCode* code);
  int EvaluateIndexAttribute(const char16_t* name, int defaultValue, QGLThread* thread, QGLCode* code);
  // The file that path names, opened through the kernel's module manager;
  // null when it does not open.
  std::unique_ptr<SSystem::SFileInterface> OpenScriptFile(const SSystem::SString& path);
  // The image the opener gives for path, or null: a reference to the one
  // decoded image that every layer showing the file from this opener
  // shares, read only.
  std::unique_ptr<ZorvikGL::ZGLImage> OpenImage(const SSystem::SString& path);
  ZorvikGL::ZGLSharedImageCache& GetImageCache() { return *m_pImages; }
  // The image in file, which path names: the decoder of path's extension
  // first, then whichever the data shows; null when none reads it.
  static std::unique_ptr<ZorvikGL::ZGLImage> DecodeImage(SSystem::SFileInterface* file, const SSystem::SString& path);
  void TraceText(const SSystem::SString& text);
  // A screen number from a script or a saved state; -1 (traced) when it is
  // out of bounds.
  int CheckedScreenIndex(int64_t index);

  static QGLGraphicsProcessor* Of(QGLEpicProcessor* processor);

 private:
  void ReadStyle(SSystem::SXMLDocument* element, LAYER_STYLE& style);
  // Opens the movie "file" names (".qvd" appended without an extension)
  // in a movie sprite; traced when it cannot.
  void LoadMovieSource(ZorvikGL::ZGLSprite* sprite, QGLThread* thread, QGLCode* code);
  void DeleteAllScreens();

  ZorvikGL::S3DRenderDevice* m_pDevice = nullptr;
  ZorvikGL::ZGLSprite* m_pParent = nullptr;
  int m_nBasePriority = kDefaultBasePriority;
  LAYER_STYLE m_defaultStyle;
  std::map<SSystem::SString, LAYER_STYLE> m_styles;
  bool m_bInitScreen = false;
  int m_nInitScreen = 0;
  LAYER_STYLE m_initStyle;
  std::vector<std::unique_ptr<QGLGraphicsLayer>> m_screens;
  QGLGraphicsLayer* m_pCurrent = nullptr;
  std::unique_ptr<ZorvikGL::ZGLSharedImageCache> m_pImages;
};

}  // namespace QuillasteenGL
