// ZorvikGL::ZGLSpriteFormed: the sprite that puts a page of user interface
// into the sprite tree. The page is made of child sprites (a skin page), of a
// basic form, or of both: the form's items are drawn above the children, the
// sprite's mouse events go to the item under the pointer, the items'
// commands leave as the sprite's own commands, and the operations that name
// an element by id path answer from the form's items first and from the
// child sprites second.
//
// The form's origin sits at the sprite's centre of transformation (attaching
// a form moves the centre to minus the form's position), so sprite-local
// points are form points.
//
// Locking: sprite lock first, the form's critical section inside it (taken
// by the form operations themselves).
#pragma once

#include <memory>

#include "common/system/s_reference.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikglx/sprite/zglx_basic_form.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace ZorvikGL {

class ZGLBasicFormParser;
class ZGLSkinManager;

class ZORVIK_API ZGLSpriteFormed : public ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteFormed, ZGLSprite)

 public:
  // Items may move, zoom and turn this far beyond the form's rectangle and
  // still be redrawn.
  static constexpr int32_t kFormRedrawMargin = 4096;

  ZGLSpriteFormed();
  // The sprite part and the skin manager; no parser, no form.
  ZGLSpriteFormed(const ZGLSpriteFormed& source);
  ZGLSpriteFormed& operator=(const ZGLSpriteFormed&) = delete;
  ~ZGLSpriteFormed() override;

  ZGLObject* Duplicate() override;
  // The sprite's data, then the skin manager's name from the thread's
  // saving mapper (a count of UTF-16 units, 0 without mapper or name).
  int WriteObject(SSystem::SFileInterface* file) override;
  // The name is looked up in the thread's mapper; anything but a skin
  // manager leaves the reference empty.
  int ReadObject(SSystem::SFileInterface* file) override;

  // --- The form.
  // Deletes the previous form and takes form (null: none); the sprite's
  // centre moves to (-form x, -form y).
  void AttachForm(ZGLBasicForm* form);
  ZGLBasicForm* GetForm() const { return m_pForm.get(); }
  void SetSkinManager(ZGLSkinManager* skin);
  ZGLSkinManager* GetSkinManager() const;
  void SetFormParser(ZGLBasicFormParser* parser);
  ZGLBasicFormParser* GetFormParser() const;
  const ZGLDrawImageParamList& GetDrawList() const { return m_listDraw; }

  // --- Frame update and drawing.
  void FrameUpdate(uint32_t msecElapsed) override;
  // Children first, then the draw list rebuilt from the form (when the
  // sprite is shown).
  void PrepareRender() override;
  void PostUpdateRect(const ZGLRect* rect) override;
  // Children, then the form's items above them.
  void DrawChildren(ZGLPaintContextInterface* context, int view) override;
  void DrawChildrenToImageList(ZGLDrawImageParamList* list, int view) override;
  // With a form and no buffer: the form's rectangle grown by
  // kFormRedrawMargin on every side, in the parent's coordinates.
  bool GetUpdateRect(ZGLRect* rect) override;
  bool IsHitSprite(double x, double y) override;
  // Fills list with the form's draws; nothing without form.
  virtual void DrawForm(ZGLDrawImageParamList* list);

  // --- Elements by id path: the form's item first, the child second.
  bool IsSpriteVisible(const char16_t* path) override;
  void SetSpriteVisible(const char16_t* path, bool visible) override;
  int GetSpriteTransparency(const char16_t* path) override;
  void SetSpriteTransparency(const char16_t* path, int transparency) override;
  bool GetSpriteRectangle(const char16_t* path, ZGLRect* rect) override;
  SSystem::SString GetSpriteText(const char16_t* path) override;
  void SetSpriteText(const char16_t* path, const char16_t* text) override;
  void SetSpriteTextFont(const char16_t* path, const char16_t* face, int size) override;
  // An image item shows image; otherwise the child does.
  void SetSpriteImage(const char16_t* path, ZGLImageObject* image, const ZGLImageRect* rect) override;
  // By name: an image selector's frame of that id, else the parser's image
  // of that id for an image item; a child shows the skin's image source.
  virtual void SetSpriteImage(const char16_t* path, const char16_t* name);
  bool IsSpriteEnabled(const char16_t* path) override;
  void SetSpriteEnable(const char16_t* path, bool enable) override;
  int64_t GetSpriteScrollPos(const char16_t* path, int direction) override;
  // An item takes max(value, 0); the child takes value as it is.
  void SetSpriteScrollPos(const char16_t* path, int64_t value, int direction) override;
  int64_t GetSpriteScrollRange(const char16_t* path, int direction) override;
  void SetSpriteScrollRange(const char16_t* path, int64_t value, int direction) override;
  bool IsSpriteButtonChecked(const char16_t* path) override;
  void CheckSpriteButton(const char16_t* path, bool check) override;

  // --- Mouse: the form's item under the point, else the sprite's own way.
  bool OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) override;
  void OnMouseLeave(uint64_t flags, uint64_t extra) override;
  bool OnMouseWheel(int delta, double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnButtonDown(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnButtonUp(double x, double y, uint64_t flags, uint64_t extra) override;

  // The rectangle an item covers in the top form: its local rectangle's
  // corners through its own and each enclosing sub-form's transform, the
  // bounding box grown by one pixel.
  static ZGLRect GetItemRectangle(ZGLBasicForm::Item* item);

 protected:
  ZGLBasicForm::Item* FindFormItem(const char16_t* path);
  // The item under point (or the captured one) with its local point; null
  // without form or item.
  ZGLBasicForm::Item* HitFormItem(S2DVector* local, double x, double y);
  // A press (down) or release: the item under the point gets it, else the
  // base sprite's handler does.
  using ItemButtonHandler = bool (ZGLBasicForm::Item::*)(const S2DVector&, int);
  bool RouteButton(ItemButtonHandler handler, bool down, double x, double y, uint64_t flags, uint64_t extra);

  SSystem::SSmartReference<ZGLObject> m_refSkin;
  SSystem::SSmartReference<ZGLBasicFormParser> m_refParser;
  std::unique_ptr<ZGLBasicForm> m_pForm;
  ZGLDrawImageParamList m_listDraw;
};

// A formed sprite with a frame image drawn above the form's items.
class ZORVIK_API ZGLSpriteFormFramed : public ZGLSpriteFormed {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteFormFramed, ZGLSpriteFormed)

 public:
  ZGLSpriteFormFramed() = default;
  // The formed sprite's copy; no frame.
  ZGLSpriteFormFramed(const ZGLSpriteFormFramed& source);
  ZGLSpriteFormFramed& operator=(const ZGLSpriteFormFramed&) = delete;
  ~ZGLSpriteFormFramed() override;

  ZGLObject* Duplicate() override;
  // The formed sprite's list, then the frame image at the frame position.
  void PrepareRender() override;
  // Takes the frame image (owned), its position and its text, and marks
  // the frame loaded.
  void SetFrame(ZGLImageObject* image, int32_t x, int32_t y, const char16_t* text);
  // When a frame is loaded: the form, the frame image and the frame text
  // go. The result of the unlock.
  int ReleaseFrame();
  ZGLImageObject* GetFrameImage() const { return m_pFrameImage.get(); }
  bool IsFrameLoaded() const { return m_bFrameLoaded; }
  const SSystem::SString& GetFrameText() const { return m_strFrame; }

 private:
  SSystem::SString m_strFrame;
  std::unique_ptr<ZGLImageObject> m_pFrameImage;
  int32_t m_xFrame = 0;
  int32_t m_yFrame = 0;
  bool m_bFrameLoaded = false;
};

}  // namespace ZorvikGL
