// ZorvikGL::ZGLSpriteButton: the push, check and radio button of the sprite
// tree. Its look is one of eight status images (the nearest described one
// when a status has none), an optional caption rendered once per status in
// that status's text style, and an optional filled background rectangle. It
// reacts to the left button, to Space and Enter while focused, repeats its
// push while held, can start a drag, plays its sounds, and reports pushes,
// right clicks and status changes as commands to its parent and to its
// listener. Two ready listeners come with it: one mirrors the status on
// another sprite's image, one scrolls another sprite on each push.
#pragma once

#include <memory>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikglx/sprite/zglx_image_region.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class ZGLAudioPlayerInterface;
class ZGLImage;
class ZGLSkinManager;
class ZGLSpriteButton;

class ZORVIK_API ZGLSpriteButtonListener : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteButtonListener, SSystem::SObject)

 public:
  // True: the listener handled the push and the button sends no command.
  virtual bool OnButtonPushed(ZGLSpriteButton* button, bool repeat);
  // After every status change.
  virtual void OnChangedButtonStatus(ZGLSpriteButton* button);
  // Once when a drag starts, with the press point.
  virtual void OnBeginDrag(ZGLSpriteButton* button, double x, double y);
};

class ZORVIK_API ZGLSpriteButton : public ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteButton, ZGLSprite)

 public:
  enum Status : int {
    statusInvalid = -1,
    statusNormal = 0,
    statusFocus = 1,
    statusPushed = 2,
    statusPushedFocus = 3,
    statusActive = 4,
    statusPushedActive = 5,
    statusDisabled = 6,
    statusPushDisabled = 7,
    statusCount = 8,
  };
  static constexpr uint32_t flagNormal = 1;
  static constexpr uint32_t flagFocus = 2;
  static constexpr uint32_t flagPushed = 4;
  static constexpr uint32_t flagPushedFocus = 8;
  static constexpr uint32_t flagActive = 16;
  static constexpr uint32_t flagPushedActive = 32;
  static constexpr uint32_t flagDisabled = 64;
  static constexpr uint32_t flagPushDisabled = 128;
  static constexpr uint32_t flagNormal4Buttons = 71;
  static constexpr uint32_t flagAllStatus = 255;
  enum Type : int { typeNormal = 0, typeCheck = 1, typeRadio = 2 };
  // Sprite flag of a sibling that continues the previous one's radio group.
  static constexpr uint64_t uiSameGroup = 0x100;
  // The skin element of each status.
  static const char16_t* const kStatusNames[statusCount];

  // Copied by value; the text styles' faces point at their owner's names.
  struct ZORVIK_API ButtonStyle {
    int32_t type = typeNormal;
    bool hitRect = false;
    uint32_t statusMask = 0;
    ZGLImageRegion hitMask;
    ZGLImageRegion images[statusCount];
    ZGLSpriteText::TextStyle textStyles[statusCount];
    uint32_t backColors[statusCount] = {};
  };

  ZGLSpriteButton();
  // The look and every setting; no listener, no press in progress.
  ZGLSpriteButton(const ZGLSpriteButton& source);
  ZGLSpriteButton& operator=(const ZGLSpriteButton&) = delete;
  ~ZGLSpriteButton() override;

  ZGLObject* Duplicate() override;
  void FrameUpdate(uint32_t msecElapsed) override;
  // Background, the status image, then the caption.
  void DrawSpriteImage(ZGLPaintContextInterface* context, const ZGLPaintParam* param, ZGLImageObject* image) override;
  bool GetUpdateRect(ZGLRect* rect) override;
  bool IsHitSprite(double x, double y) override;
  SSystem::SString GetText() override;
  void SetText(const char16_t* text) override;
  // face and size of every status's text style (size 0 keeps it).
  void SetTextFont(const char16_t* face, int size) override;
  void SetEnable(bool enable) override;
  bool IsButtonChecked() override;
  // A radio button checked unchecks the rest of its group.
  void CheckButton(bool check) override;
  // "right_click", "push_repeat", "status_notification",
  // "status_reflection", "scroll", "drag"; others go to the sprite.
  int InvokeCommand(SSystem::SXMLDocument* element) override;
  void OnSetKeyFocus() override;
  void OnKillKeyFocus() override;
  bool OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) override;
  void OnMouseLeave(uint64_t flags, uint64_t extra) override;
  bool OnLButtonDown(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnLButtonUp(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnRButtonDown(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnRButtonUp(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnKeyDown(uint64_t key, uint64_t flags) override;
  bool OnKeyUp(uint64_t key, uint64_t flags) override;
  // "ButtonSprite".
  const char16_t* GetTypeName() override;
  virtual bool IsButtonPushing();
  // The sound, the check change of its type, then the listener or the
  // parent hears of the push.
  virtual void OnButtonPushed(bool repeat);

  // --- The look.
  void ApplyButtonStyle(const ButtonStyle& style);
  ButtonStyle GetButtonStyle();
  // The background rectangle (0 in either: none).
  void SetButtonSize(int32_t width, int32_t height);
  // Builds a style of the statuses in statusMask from the arrays given
  // (each may be null) and applies it with the size.
  void CreateSimpleButton(ZGLImageObject* const* images, bool hitRect, ZGLImageObject* hitMask, ZGLSize size,
                          const ZGLSpriteText::TextStyle* textStyle, const uint32_t* textColors,
                          const uint32_t* backColors, uint32_t statusMask, int type);
  void CreateSimpleImageButton(ZGLImageObject* const* images, bool hitRect, ZGLImageObject* hitMask,
                               uint32_t statusMask, int type);
  void CreateSimpleRectButton(ZGLSize size, const uint32_t* colors, uint32_t statusMask, int type);

  // --- Companions and settings.
  // Owned; null detaches (and deletes the old one).
  void SetButtonListener(ZGLSpriteButtonListener* listener);
  ZGLSpriteButtonListener* GetButtonListener() const { return m_pListener.get(); }
  // Not owned.
  void SetSounds(ZGLAudioPlayerInterface* focus, ZGLAudioPlayerInterface* pushed);
  void SetPushRepeat(bool enable, uint32_t msecBefore, uint32_t msecInterval);
  void SetRightClickNotification(bool enable, uint64_t param);
  void SetStatusNotification(bool enable, uint64_t param);
  void SetDrag(bool enable, double threshold);
  int GetStatus() const { return m_nStatus; }
  int GetDisplayedStatus() const { return m_nDisplayed; }
  bool IsDragging() const { return m_bDragging; }
  // Works the status out again; hint 0 plain, 1 with the focus look.
  void UpdateStatus(int hint);
  // The nearest status that mask describes for status.
  static int ChooseDisplayedStatus(int status, uint32_t mask);

  // Reads one skin description element into style (images through skin);
  // fontNames keep the faces the text styles point at.
  static void ReadButtonStyleElement(ZGLSkinManager* skin, ButtonStyle& style, SSystem::SString* fontNames,
                                     SSystem::SXMLDocument* element);

 private:
  // The displayed status chosen again; a change shows its image.
  void ShowDisplayedStatus();
  void RebuildCaptions();
  void TakeStyle(const ButtonStyle& style);
  void PointStylesAtNames();
  void TakeProhibition(int k, const char16_t* rule);
  bool CanNotify();
  void EndPush();
  int InvokeScrollCommand(SSystem::SXMLDocument* element);
  int InvokeReflectionCommand(SSystem::SXMLDocument* element);

  std::unique_ptr<ZGLImageObject> m_pHitMask;
  SSystem::SSmartReference<ZGLImageObject> m_refImages[statusCount];
  std::unique_ptr<ZGLSpriteButtonListener> m_pListener;
  SSystem::SSmartReference<ZGLAudioPlayerInterface> m_refFocusSound;
  SSystem::SSmartReference<ZGLAudioPlayerInterface> m_refPushedSound;
  int m_nStatus = statusNormal;
  int m_nDisplayed = statusInvalid;
  ButtonStyle m_style;
  SSystem::SString m_fontNames[statusCount];
  SSystem::SString m_prohibitions[statusCount];
  bool m_ownProhibition[statusCount] = {};
  ZGLSize m_sizeBack = {0, 0};
  SSystem::SString m_strCaption;
  bool m_bChecked = false;
  bool m_bPushing = false;
  bool m_bFocusMark = false;
  uint64_t m_nPointer = 0;
  std::unique_ptr<ZGLImage> m_captions[statusCount];
  ZGLPoint m_captionOffsets[statusCount] = {};
  bool m_bRepeat = false;
  uint32_t m_msecBeforeRepeat = 500;
  uint32_t m_msecRepeatInterval = 100;
  uint32_t m_nRepeatCount = 0;
  int64_t m_msecRepeatElapsed = -1;
  bool m_bRightClick = false;
  uint64_t m_nRightClickParam = 0;
  bool m_bStatusNotify = false;
  uint64_t m_nStatusParam = 0;
  bool m_bDrag = false;
  bool m_bDragging = false;
  double m_dragThreshold = 8.0;
  ZGLDoublePoint m_ptPress = {0.0, 0.0};
};

// Shows the image of the button's status (against its own mask) on a target
// sprite.
class ZORVIK_API ZGLSpriteButtonStatusReflectionListener : public ZGLSpriteButtonListener {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteButtonStatusReflectionListener, ZGLSpriteButtonListener)

 public:
  void OnChangedButtonStatus(ZGLSpriteButton* button) override;
  // The "target" path from the button's formed parent and one image per
  // status element; false (nothing attached) without parent, skin or
  // target.
  bool ReadElement(ZGLSpriteButton* button, SSystem::SXMLDocument* element);

  SSystem::SSmartReference<ZGLSprite> m_refTarget;
  SSystem::SSmartReference<ZGLImageObject> m_refImages[ZGLSpriteButton::statusCount];
  uint32_t m_nMask = 0;
  ZGLImageRegion m_regions[ZGLSpriteButton::statusCount];
};

// Scrolls a target sprite by a step on each push; the button still sends
// its command.
class ZORVIK_API ZGLSpriteScrollButtonListener : public ZGLSpriteButtonListener {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteScrollButtonListener, ZGLSpriteButtonListener)

 public:
  bool OnButtonPushed(ZGLSpriteButton* button, bool repeat) override;

  SSystem::SSmartReference<ZGLSprite> m_refTarget;
  int32_t m_nStep = 1;
  int m_nDirection = 0;
};

}  // namespace ZorvikGL
