// The container items of a basic form: the sub-form (a nested form, drawn
// directly or through a buffer of its own, optionally masked by an alpha
// image and scrolled by wheel, drag or a track bar), the stretch frame (a
// resizable frame of up to seventeen named parts) and the sprite item (a
// text, message or rich-text sprite hosted inside the form).
#pragma once

#include <memory>

#include "common/zorvikglx/sprite/zglx_basic_form_items.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace ZorvikGL {

class ZGLImage;
class S3DRenderContextInterface;

class ZORVIK_API ZGLBasicForm::SubForm : public ZGLBasicForm::Item, public ZGLBasicForm::ScrollListener {
  VKL_DECLARE_RUNTIME_CLASS(SubForm, ZGLBasicForm::Item, ZGLBasicForm::ScrollListener)

 public:
  // Takes form (its parent item becomes this item).
  explicit SubForm(ZGLBasicForm* form);
  ~SubForm() override;

  void DrawTo(ZGLDrawImageParamList* list) override;
  bool FrameUpdate(uint32_t msecElapsed) override;
  bool HitTest(const S2DVector& point) override;
  Item* HitTestItem(S2DVector* local, const S2DVector& point) override;
  void OnMouseMove(const S2DVector& local) override;
  void OnMouseLeave() override;
  bool OnMouseWheel(const S2DVector& local, float amount) override;
  bool OnButtonDown(const S2DVector& local, int button) override;
  bool OnButtonUp(const S2DVector& local, int button) override;
  void OnScroll(int32_t position) override;

  ZGLBasicForm* GetForm() const { return m_pNested.get(); }
  void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // A buffer of width x height; false (unbuffered) when it cannot be made.
  bool CreateBuffer(int32_t width, int32_t height);
  // A buffer at the alpha image's size, shown under the image's alpha;
  // false when the buffers cannot be made (a made buffer stays).
  bool CreateMaskedBuffer(ZGLImageObject* alpha);
  void SetScrollable(bool scrollable, bool vertical);
  // Links a track bar, which then scrolls the form and hears its scroll
  // state.
  void SetScrollBar(TrackBar* bar);
  // target clamped to the scroll limits on the scroll axis (0 on the other);
  // with notify, the linked bar follows.
  void SetScroll(const S2DVector& target, bool notify);
  S2DVector GetScroll() const { return m_scroll; }
  bool IsBuffered() const { return m_bBuffered; }
  bool IsMasked() const { return m_bMasked; }
  bool IsScrollable() const { return m_bScrollable; }
  ZGLImage* GetBufferImage() const { return m_pBuffer.get(); }
  ZGLImage* GetMaskedImage() const { return m_pMasked.get(); }
  // Paints the nested form into the buffer (and the masked buffer).
  void RenderBuffer();

 private:
  // A form point in the nested form's coordinates.
  S2DVector InnerPoint(const S2DVector& local) const;
  bool IsInsideBuffer(const S2DVector& local) const;
  bool CanScroll() const { return m_bBuffered && m_bScrollable; }
  void ApplyMask();

  std::unique_ptr<ZGLBasicForm> m_pNested;
  SSystem::SSmartReference<TrackBar> m_refScrollBar;
  std::unique_ptr<S3DRenderContextInterface> m_pContext;
  std::unique_ptr<ZGLImage> m_pBuffer;
  std::unique_ptr<ZGLImage> m_pMasked;
  ZGLImageObject* m_pAlpha = nullptr;
  int32_t m_margin[4] = {0, 0, 0, 0};
  float m_wheelStep = 32.0f;
  S2DVector m_scroll = {0.0f, 0.0f};
  S2DVector m_anchor = {0.0f, 0.0f};
  bool m_bBuffered = false;
  bool m_bMasked = false;
  bool m_bScrollable = false;
  bool m_bVertical = true;
  bool m_bDragging = false;
};

class ZORVIK_API ZGLBasicForm::StretchFrame : public ZGLBasicForm::Item {
  VKL_DECLARE_RUNTIME_CLASS(StretchFrame, ZGLBasicForm::Item)

 public:
  static constexpr unsigned kPartCount = 17;
  static constexpr unsigned kBackPart = 16;

  // Takes the parts by frame id; each part widens its column and heightens
  // its row.
  void SetImageSet(const ZGLBasicFormImageSet* set);
  void SetInnerMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetBackMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetDrawSize(int32_t width, int32_t height);
  void DrawTo(ZGLDrawImageParamList* list) override;

  int32_t GetColumn(unsigned index) const { return index < 5 ? m_columns[index] : 0; }
  int32_t GetRow(unsigned index) const { return index < 5 ? m_rows[index] : 0; }
  int32_t GetDrawWidth() const { return m_drawWidth; }
  int32_t GetDrawHeight() const { return m_drawHeight; }

 private:
  void DrawPart(ZGLDrawImageParamList* list, unsigned part, float sx, float sy, float ox, float oy);

  const ZGLBasicFormImageSet* m_pImageSet = nullptr;
  ZGLImageObject* m_parts[kPartCount] = {};
  int32_t m_columns[5] = {};
  int32_t m_rows[5] = {};
  int32_t m_inner[4] = {};
  int32_t m_back[4] = {};
  int32_t m_drawWidth = 0;
  int32_t m_drawHeight = 0;
};

class ZORVIK_API ZGLBasicForm::Sprite : public ZGLBasicForm::Item {
  VKL_DECLARE_RUNTIME_CLASS(Sprite, ZGLBasicForm::Item)

 public:
  // Never in a window's sprite tree: it takes the hosted sprite's redraw
  // requests, commands and capture to the form.
  class StubSprite;

  Sprite();
  ~Sprite() override;
  // Takes sprite, deleting the one hosted before.
  void SetSprite(ZGLSprite* sprite);
  ZGLSprite* GetSprite() const { return m_pHosted.get(); }

  void DrawTo(ZGLDrawImageParamList* list) override;
  bool FrameUpdate(uint32_t msecElapsed) override;
  bool HitTest(const S2DVector& point) override;
  void OnMouseMove(const S2DVector& local) override;
  void OnMouseLeave() override;
  bool OnMouseWheel(const S2DVector& local, float amount) override;
  bool OnButtonDown(const S2DVector& local, int button) override;
  bool OnButtonUp(const S2DVector& local, int button) override;

 private:
  std::unique_ptr<StubSprite> m_pStub;
  std::unique_ptr<ZGLSprite> m_pHosted;
};

class ZORVIK_API ZGLBasicForm::Sprite::StubSprite : public ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(StubSprite, ZGLSprite)

 public:
  explicit StubSprite(ZGLBasicForm::Sprite* owner) : m_pOwner(owner) {}
  // The form item that hosts the sprite (found above it by the window
  // sprite's search).
  ZGLBasicForm::Sprite* GetOwner() const { return m_pOwner; }
  void PostUpdateRect(const ZGLRect* rect) override;
  // Sends the command to the sprite of the nearest enclosing form that has
  // one.
  bool BubbleCommand(const char16_t* command, uint64_t param, uint64_t code, int priority,
                     bool overwritable) override;
  int SetMouseCapture() override;
  int ReleaseMouseCapture() override;

 private:
  ZGLBasicForm::Sprite* m_pOwner;
};

}  // namespace ZorvikGL
