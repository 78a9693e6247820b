// ZorvikGL::ZGLSpriteButton and its listeners.
#include "common/zorvikglx/sprite/zglx_sprite_button.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_audio_player_interface.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_formed.h"
#include "common/zorvikglx/sprite/zglx_widget_paint.h"

namespace ZorvikGL {

// Implements push, check and radio buttons that show an image, a background colour and a caption
// for each status. Mouse, key and focus events set the push and focus marks and pass a hint to
// UpdateStatus, which works out the status; ShowDisplayedStatus then picks the nearest one the
// style describes. A completed push goes through EndPush to OnButtonPushed, which changes the
// check state, asks the listener and then tells the parent. The style points into strings the
// button owns, so changing those strings means pointing the style at them again before the
// captions are rebuilt.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteButton, "ZorvikGL::ZGLSpriteButton", ZGLSprite, zglNewSpriteButton)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteButtonListener, "ZorvikGL::ZGLSpriteButtonListener", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteButtonStatusReflectionListener,
                            "ZorvikGL::ZGLSpriteButtonStatusReflectionListener", ZGLSpriteButtonListener)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteScrollButtonListener, "ZorvikGL::ZGLSpriteScrollButtonListener",
                            ZGLSpriteButtonListener)

const char16_t* const ZGLSpriteButton::kStatusNames[statusCount] = {
    u"normal", u"focus", u"pushed", u"pushed_focus", u"active", u"active_pushed", u"disabled", u"push_disabled"};

namespace {

constexpr int64_t kButtonDetachTimeout = 100;
constexpr uint64_t kButtonKeySpace = 0x20;
constexpr uint64_t kButtonKeyEnter = 0x0D;
// Shift, Ctrl, Alt and the rest of the modifier byte of a key event.
constexpr uint64_t kButtonKeyModifiers = 0xFF0000;
constexpr uint64_t kButtonPointerIdMask = 0xFFFF;

// With a modifier held these keys are no push keys and go on to the base class.
bool IsPushKey(uint64_t key, uint64_t flags) {
  return (key == kButtonKeySpace || key == kButtonKeyEnter) && (flags & kButtonKeyModifiers) == 0;
}

// The range is tested first because shifting by a negative count, or by 32 and more, is undefined.
bool HasBit(uint32_t mask, int status) { return status >= 0 && status < 32 && (mask & (1u << status)) != 0; }

void PlaySound(ZGLAudioPlayerInterface* sound) {
  if (sound != nullptr) {
    sound->Play(0);
  }
}

// The rectangle of region's image (its part, or all of it).
ZGLSize RegionSize(const ZGLImageRegion& region) { return region.GetSize(); }

}  // namespace

// --- Listener bases.

bool ZGLSpriteButtonListener::OnButtonPushed(ZGLSpriteButton*, bool) { return false; }
void ZGLSpriteButtonListener::OnChangedButtonStatus(ZGLSpriteButton*) {}
void ZGLSpriteButtonListener::OnBeginDrag(ZGLSpriteButton*, double, double) {}

// --- Construction.

ZGLSpriteButton::ZGLSpriteButton() { m_flagsUI |= uiFocusable; }

ZGLSpriteButton::ZGLSpriteButton(const ZGLSpriteButton& source) : ZGLSprite(source) {
  m_refFocusSound.Attach(source.m_refFocusSound.GetTarget());
  m_refPushedSound.Attach(source.m_refPushedSound.GetTarget());
  m_sizeBack = source.m_sizeBack;
  m_strCaption = source.m_strCaption;
  m_bChecked = source.m_bChecked;
  m_bRepeat = source.m_bRepeat;
  m_msecBeforeRepeat = source.m_msecBeforeRepeat;
  m_msecRepeatInterval = source.m_msecRepeatInterval;
  m_bRightClick = source.m_bRightClick;
  m_nRightClickParam = source.m_nRightClickParam;
  m_bStatusNotify = source.m_bStatusNotify;
  m_nStatusParam = source.m_nStatusParam;
  m_bDrag = source.m_bDrag;
  m_bDragging = source.m_bDragging;
  m_dragThreshold = source.m_dragThreshold;
  m_nStatus = source.m_nStatus;
  for (int k = 0; k < statusCount; ++k) {
    m_fontNames[k] = source.m_fontNames[k];
  }
  // The source's style points into the source's own strings. TakeStyle copies those texts and
  // points this style at the copies, which stay valid when the source is gone. The listener and a
  // running push are not copied.
  TakeStyle(source.m_style);
  RebuildCaptions();
}

ZGLSpriteButton::~ZGLSpriteButton() {
  DetachSyncTimeout(kButtonDetachTimeout);
  m_pListener.reset();
}

ZGLObject* ZGLSpriteButton::Duplicate() { return new ZGLSpriteButton(*this); }

const char16_t* ZGLSpriteButton::GetTypeName() { return u"ButtonSprite"; }

// --- The look.

void ZGLSpriteButton::PointStylesAtNames() {
  for (int k = 0; k < statusCount; ++k) {
    // Assigning to a string may move its text, so these pointers have to be renewed after each
    // change to m_fontNames or m_prohibitions.
    m_style.textStyles[k].font.strFace = m_fontNames[k].GetString();
    if (m_ownProhibition[k]) {
      m_style.textStyles[k].context.strProhibition = m_prohibitions[k].GetString();
    }
  }
}

// The prohibition list of status k's text style: the shared default (or
// none) is pointed at, any other text is copied, so that the caller's text
// need not outlive the style.
void ZGLSpriteButton::TakeProhibition(int k, const char16_t* rule) {
  m_ownProhibition[k] = rule != nullptr && rule != g_szDefaultProhibition;
  if (!m_ownProhibition[k]) {
    m_prohibitions[k] = u"";
    return;
  }
  // A style read with GetButtonStyle and applied again points into this very string, which then
  // must not be assigned from its own text. The font faces in TakeStyle are compared for the same
  // reason.
  if (rule != m_prohibitions[k].GetString()) {
    m_prohibitions[k] = rule;
  }
}

// Copies style and takes references to its images; the faces of the
// described statuses and every prohibition list are the button's own texts
// from then on.
void ZGLSpriteButton::TakeStyle(const ButtonStyle& style) {
  m_style = style;
  m_pHitMask.reset(style.hitMask.pImage != nullptr ? style.hitMask.pImage->NewReference(style.hitMask.pRect, -1, 0)
                                                  : nullptr);
  for (int k = 0; k < statusCount; ++k) {
    if (HasBit(style.statusMask, k)) {
      m_refImages[k].Attach(style.images[k].pImage);
      const char16_t* face = style.textStyles[k].font.strFace;
      if (face != m_fontNames[k].GetString()) {
        m_fontNames[k] = face != nullptr ? face : u"";
      }
    } else {
      m_refImages[k].Detach();
      // Emptied because the button holds no reference to an image of an undescribed status, so the
      // pointer must not stay in the style.
      m_style.images[k] = ZGLImageRegion();
      m_fontNames[k] = u"";
    }
    // Every slot's style is read back whole, described or not.
    TakeProhibition(k, style.textStyles[k].context.strProhibition);
  }
  // Comes last, since the assignments above may have moved the texts.
  PointStylesAtNames();
}

void ZGLSpriteButton::ApplyButtonStyle(const ButtonStyle& style) {
  AutoLock lock(this, __LINE__);
  TakeStyle(style);
  // ShowDisplayedStatus returns early when the status to show is the one already shown. Without
  // this reset, a new image for the same status would not be attached.
  m_nDisplayed = statusInvalid;
  RebuildCaptions();
  PostUpdate();
}

ZGLSpriteButton::ButtonStyle ZGLSpriteButton::GetButtonStyle() {
  AutoLock lock(this, __LINE__);
  // The copy's font faces and its own prohibition lists still point into this button's strings, so
  // they hold only until the button's font or style changes or the button goes.
  return m_style;
}

void ZGLSpriteButton::SetButtonSize(int32_t width, int32_t height) {
  AutoLock lock(this, __LINE__);
  // The area the button covers depends on its size and caption, so an update is posted both before
  // and after the change.
  PostUpdate();
  // Both sides have to be positive: 80 × 0 is stored as 0 × 0, which means no background.
  m_sizeBack = width > 0 && height > 0 ? ZGLSize{width, height} : ZGLSize{0, 0};
  RebuildCaptions();
  PostUpdate();
}

void ZGLSpriteButton::CreateSimpleButton(ZGLImageObject* const* images, bool hitRect, ZGLImageObject* hitMask,
                                         ZGLSize size, const ZGLSpriteText::TextStyle* textStyle,
                                         const uint32_t* textColors, const uint32_t* backColors, uint32_t statusMask,
                                         int type) {
  ButtonStyle style;
  style.type = type;
  style.hitRect = hitRect;
  style.statusMask = statusMask & flagAllStatus;
  style.hitMask.Set(hitMask, nullptr);
  const ZGLSpriteText::TextStyle plain;
  for (int k = 0; k < statusCount; ++k) {
    // The arrays are indexed by status, and only the entries named in statusMask are read. Each
    // array may be null, but one that is given has to reach up to the highest status in the mask.
    if (!HasBit(statusMask, k)) {
      continue;
    }
    style.images[k].Set(images != nullptr ? images[k] : nullptr, nullptr);
    style.textStyles[k] = textStyle != nullptr ? *textStyle : plain;
    if (textColors != nullptr) {
      // The colour replaces only the body colour of the shared text style, so one style can serve
      // every status.
      style.textStyles[k].decoration.rgbaBody = textColors[k];
    }
    style.backColors[k] = backColors != nullptr ? backColors[k] : 0;
  }
  AutoLock lock(this, __LINE__);
  // ApplyButtonStyle takes the lock again, so the lock must allow being entered twice by one
  // thread. The size is set first so that the update posted there already sees it.
  m_sizeBack = size.w > 0 && size.h > 0 ? size : ZGLSize{0, 0};
  ApplyButtonStyle(style);
}

void ZGLSpriteButton::CreateSimpleImageButton(ZGLImageObject* const* images, bool hitRect, ZGLImageObject* hitMask,
                                              uint32_t statusMask, int type) {
  CreateSimpleButton(images, hitRect, hitMask, {0, 0}, nullptr, nullptr, nullptr, statusMask, type);
}

void ZGLSpriteButton::CreateSimpleRectButton(ZGLSize size, const uint32_t* colors, uint32_t statusMask, int type) {
  // With a hit rectangle and no mask, the hit area is the given size.
  CreateSimpleButton(nullptr, true, nullptr, size, nullptr, nullptr, colors, statusMask, type);
}

// Makes one caption image for each described status in advance, so that drawing only has to pick
// the one for m_nDisplayed. It must run after each change to the caption text or the text styles.
// An empty caption leaves every slot null, which drawing and hit testing take as no caption.
void ZGLSpriteButton::RebuildCaptions() {
  for (int k = 0; k < statusCount; ++k) {
    m_captions[k].reset();
    m_captionOffsets[k] = {0, 0};
    if (m_strCaption.IsEmpty() || !HasBit(m_style.statusMask, k)) {
      continue;
    }
    ZGLPoint topLeft = {0, 0};
    m_captions[k].reset(ZGLSpriteText::CreateTextImage(&topLeft, m_style.textStyles[k], m_strCaption.GetString()));
    m_captionOffsets[k] = topLeft;
  }
  ShowDisplayedStatus();
}

// Steps from an undescribed status to its nearest relative until one is in the mask or normal is
// reached. With only normal and pushed described, an active button goes from active to pushed with
// focus to pushed, and shows that. Normal is the last resort and is returned even when the mask
// lacks it.
int ZGLSpriteButton::ChooseDisplayedStatus(int status, uint32_t mask) {
  int s = status;
  while (s > 0 && !HasBit(mask, s)) {
    switch (s) {
      case statusPushDisabled:
        s = HasBit(mask, statusDisabled) ? statusDisabled : statusPushed;
        break;
      case statusDisabled:
        s = statusNormal;
        break;
      case statusPushedActive:
        s = HasBit(mask, statusActive) ? statusActive : statusPushedFocus;
        break;
      case statusActive:
        s = HasBit(mask, statusPushedActive) ? statusPushedActive : statusPushedFocus;
        break;
      case statusPushedFocus:
        s = statusPushed;
        break;
      case statusPushed:
        s = statusFocus;
        break;
      default:  // statusFocus
        // Pushed steps down to focus when undescribed, so focus may go back to pushed only when
        // that is described; otherwise the loop would not end.
        s = HasBit(mask, statusPushed) ? statusPushed : statusNormal;
        break;
    }
  }
  return s < 0 ? statusNormal : s;
}

void ZGLSpriteButton::ShowDisplayedStatus() {
  const int displayed = ChooseDisplayedStatus(m_nStatus, m_style.statusMask);
  if (displayed == m_nDisplayed) {
    return;
  }
  m_nDisplayed = displayed;
  const ZGLImageRegion& region = m_style.images[displayed];
  if (region.pImage != nullptr) {
    AttachAnimation(region.pImage, region.pRect);
  } else {
    // Both are cleared so that the picture of the status shown before does not stay.
    SetImager(nullptr);
    SetImage(nullptr, nullptr);
  }
  PostUpdate();
}

// --- Status.

void ZGLSpriteButton::UpdateStatus(int hint) {
  AutoLock lock(this, __LINE__);
  // The status passed in may be the current one, as SetEnable does. Disabled forms are turned back
  // into normal and pushed first, or a button enabled again would stay in its disabled status.
  int status = hint == statusDisabled ? statusNormal : hint == statusPushDisabled ? statusPushed : hint;
  if (!IsEnabled()) {
    status = m_bChecked ? statusPushDisabled : statusDisabled;
  } else {
    // The focus look needs both the button's own mark and the key focus flag.
    if (m_bFocusMark && (m_flagsUI & uiKeyFocus) != 0) {
      status = status == statusNormal ? statusFocus : status == statusPushed ? statusPushedFocus : status;
    }
    // m_bChecked alone decides between the plain and the pushed form, whatever the hint says:
    // normal becomes pushed when checked, and pushed becomes normal when not.
    if (m_bChecked) {
      status = status == statusNormal   ? statusPushed
               : status == statusFocus  ? statusPushedFocus
               : status == statusActive ? statusPushedActive
                                        : status;
    } else {
      status = status == statusPushed         ? statusNormal
               : status == statusPushedFocus  ? statusFocus
               : status == statusPushedActive ? statusActive
                                              : status;
    }
    // A running push outranks the focus look and so is applied last. A checked button pressed with
    // the hint focus goes from focus to pushed with focus to pushed active.
    if (m_bPushing) {
      status = status == statusPushed || status == statusPushedFocus ? statusPushedActive : statusActive;
    }
  }
  if (status == m_nStatus) {
    return;
  }
  m_nStatus = status;
  // The new status is stored and shown before the listener and the parent are told, so both find
  // the button already changed.
  ShowDisplayedStatus();
  if (m_pListener != nullptr) {
    m_pListener->OnChangedButtonStatus(this);
  }
  if (m_bStatusNotify && CanNotify()) {
    // The last argument is true for a change of status and false for a push, which goes out under
    // the same ID.
    GetParent()->OnCommand(m_strID, m_nStatusParam, static_cast<uint64_t>(status), 0, true);
  }
}

// Has to be asked before GetParent is used for a command, since it also rules out a null parent. A
// button without an ID sends nothing.
bool ZGLSpriteButton::CanNotify() { return !m_strID.IsEmpty() && GetParent() != nullptr; }

bool ZGLSpriteButton::IsButtonPushing() { return m_bPushing; }

bool ZGLSpriteButton::IsButtonChecked() { return m_bChecked; }

void ZGLSpriteButton::CheckButton(bool check) {
  AutoLock lock(this, __LINE__);
  m_bChecked = check;
  // The current status as hint keeps the focus and changes only the checked part.
  UpdateStatus(m_nStatus);
  ZGLSprite* parent = GetParent();
  // Only checking a radio button clears its group. The siblings are called with false and return
  // here, so the calls do not go round in a circle.
  if (!check || m_style.type != typeRadio || parent == nullptr) {
    return;
  }
  const unsigned count = parent->GetChildCount();
  unsigned self = count;
  for (unsigned i = 0; i < count; ++i) {
    if (parent->GetChildAt(i) == this) {
      self = i;
    }
  }
  if (self == count) {
    return;
  }
  unsigned first = self;
  // A child with uiSameGroup belongs to the group of the child before it, and the first of a group
  // lacks the flag. With children A, B, C, D and the flag on B and C, checking C steps back to A,
  // then unchecks A and B and stops at D.
  while (first > 0) {
    ZGLSprite* at = parent->GetChildAt(first);
    if (at != nullptr && (at->GetUIFlags() & uiSameGroup) == 0) {
      break;
    }
    --first;
  }
  for (unsigned i = first; i < count; ++i) {
    ZGLSprite* sibling = parent->GetChildAt(i);
    // The first of the group has no flag itself, so the test for the end starts one later.
    if (i > first && sibling != nullptr && (sibling->GetUIFlags() & uiSameGroup) == 0) {
      break;
    }
    if (sibling != nullptr && sibling != this) {
      sibling->CheckButton(false);
    }
  }
}

void ZGLSpriteButton::SetEnable(bool enable) {
  ZGLSprite::SetEnable(enable);
  // After the base class has changed the enabled state, which UpdateStatus reads.
  UpdateStatus(m_nStatus);
}

// --- Text.

SSystem::SString ZGLSpriteButton::GetText() {
  AutoLock lock(this, __LINE__);
  return m_strCaption;
}

void ZGLSpriteButton::SetText(const char16_t* text) {
  AutoLock lock(this, __LINE__);
  PostUpdate();
  m_strCaption = text != nullptr ? text : u"";
  RebuildCaptions();
  PostUpdate();
}

void ZGLSpriteButton::SetTextFont(const char16_t* face, int size) {
  AutoLock lock(this, __LINE__);
  for (int k = 0; k < statusCount; ++k) {
    // A null face or a size of 0 leaves that part of every style as it is.
    if (face != nullptr) {
      m_fontNames[k] = face;
    }
    if (size != 0) {
      m_style.textStyles[k].font.nSize =
          std::clamp(size, -ZGLSpriteText::kMaxFontPixels, ZGLSpriteText::kMaxFontPixels);
    }
  }
  PointStylesAtNames();
  PostUpdate();
  RebuildCaptions();
  PostUpdate();
}

// --- Companions and settings.

void ZGLSpriteButton::SetButtonListener(ZGLSpriteButtonListener* listener) {
  AutoLock lock(this, __LINE__);
  // The button owns its listener, and reset deletes the old one. Setting the same listener again
  // must not get there, or the button would keep a deleted object.
  if (listener != m_pListener.get()) {
    m_pListener.reset(listener);
  }
}

void ZGLSpriteButton::SetSounds(ZGLAudioPlayerInterface* focus, ZGLAudioPlayerInterface* pushed) {
  AutoLock lock(this, __LINE__);
  m_refFocusSound.Attach(focus);
  m_refPushedSound.Attach(pushed);
}

void ZGLSpriteButton::SetPushRepeat(bool enable, uint32_t msecBefore, uint32_t msecInterval) {
  AutoLock lock(this, __LINE__);
  m_bRepeat = enable;
  m_msecBeforeRepeat = msecBefore;
  m_msecRepeatInterval = msecInterval;
}

void ZGLSpriteButton::SetRightClickNotification(bool enable, uint64_t param) {
  AutoLock lock(this, __LINE__);
  m_bRightClick = enable;
  m_nRightClickParam = param;
}

void ZGLSpriteButton::SetStatusNotification(bool enable, uint64_t param) {
  AutoLock lock(this, __LINE__);
  m_bStatusNotify = enable;
  m_nStatusParam = param;
}

void ZGLSpriteButton::SetDrag(bool enable, double threshold) {
  AutoLock lock(this, __LINE__);
  m_bDrag = enable;
  m_dragThreshold = threshold;
}

// --- Pushes.

void ZGLSpriteButton::OnButtonPushed(bool repeat) {
  AutoLock lock(this, __LINE__);
  PlaySound(m_refPushedSound.Get());
  // The check state changes before the listener and the parent hear of the push, so both can read
  // the new one. Pushing a checked radio button leaves it checked.
  if (m_style.type == typeCheck) {
    CheckButton(!m_bChecked);
  } else if (m_style.type == typeRadio) {
    CheckButton(true);
  }
  // A listener that returns true has dealt with the push, and the parent gets no command.
  if (m_pListener != nullptr && m_pListener->OnButtonPushed(this, repeat)) {
    return;
  }
  if (CanNotify()) {
    GetParent()->OnCommand(m_strID, 0, 0, 0, false);
  }
}

void ZGLSpriteButton::EndPush() {
  // A release without a push does nothing, for example after the pointer has left the button or a
  // drag has begun, both of which clear m_bPushing.
  if (!m_bPushing) {
    return;
  }
  // Cleared before the notification, so that a status update made from there no longer shows the
  // active form.
  m_bPushing = false;
  OnButtonPushed(false);
  UpdateStatus(statusFocus);
}

void ZGLSpriteButton::FrameUpdate(uint32_t msecElapsed) {
  ZGLSprite::FrameUpdate(msecElapsed);
  // A negative time marks a push by key, which does not repeat.
  if (!m_bRepeat || !m_bPushing || m_msecRepeatElapsed < 0) {
    return;
  }
  m_msecRepeatElapsed += msecElapsed;
  // The first repeat waits for m_msecBeforeRepeat, later ones for the interval. With 500 and 100,
  // a held button pushes after 500, 600 and 700 ms.
  const uint32_t limit = m_nRepeatCount == 0 ? m_msecBeforeRepeat : m_msecRepeatInterval;
  if (static_cast<uint64_t>(m_msecRepeatElapsed) >= limit) {
    // The rest is carried over, so the rhythm does not drift: with 16 ms frames the first repeat
    // comes at 512 and leaves 12. At most one repeat is sent per frame.
    m_msecRepeatElapsed -= limit;
    ++m_nRepeatCount;
    OnButtonPushed(true);
  }
}

// --- Mouse and keys.

bool ZGLSpriteButton::OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) {
  if (IsEnabled()) {
    AutoLock lock(this, __LINE__);
    // These are the statuses without focus, so the sound plays when the pointer arrives and not on
    // each further move.
    if (m_nStatus == statusNormal || m_nStatus == statusPushed) {
      PlaySound(m_refFocusSound.Get());
    }
    if (m_bDrag && m_bPushing && !m_bDragging &&
        std::hypot(x - m_ptPress.x, y - m_ptPress.y) >= m_dragThreshold) {
      // The push turns into a drag: with m_bPushing cleared, the later release no longer counts as
      // a push. With a threshold of 5 and a press at (10, 10), a move to (13, 14) is exactly 5
      // away and starts it.
      m_bDragging = true;
      m_bPushing = false;
      if (m_pListener != nullptr) {
        // The listener gets the point of the press, not the present position.
        m_pListener->OnBeginDrag(this, m_ptPress.x, m_ptPress.y);
      }
    }
    m_nPointer = flags & kButtonPointerIdMask;
    UpdateStatus(statusFocus);
  }
  return ZGLSprite::OnMouseMove(x, y, flags, extra);
}

void ZGLSpriteButton::OnMouseLeave(uint64_t flags, uint64_t extra) {
  // Another pointer leaving must not end the push of the one that is in use.
  if ((flags & kButtonPointerIdMask) == m_nPointer) {
    AutoLock lock(this, __LINE__);
    m_bPushing = false;
    m_bFocusMark = false;
    m_bDragging = false;
    UpdateStatus(statusNormal);
  }
  ZGLSprite::OnMouseLeave(flags, extra);
}

bool ZGLSpriteButton::OnLButtonDown(double x, double y, uint64_t flags, uint64_t extra) {
  // Comes before the test for enabled, so a disabled button that is focusable asks for the key
  // focus as well.
  if ((m_flagsUI & uiFocusable) != 0) {
    SetKeyFocus();
  }
  if (!IsEnabled()) {
    return false;
  }
  AutoLock lock(this, __LINE__);
  m_bPushing = true;
  m_nPointer = flags & kButtonPointerIdMask;
  m_nRepeatCount = 0;
  // Zero starts the repeat clock in FrameUpdate, unlike the -1 set by OnKeyDown.
  m_msecRepeatElapsed = 0;
  UpdateStatus(statusFocus);
  m_ptPress = {x, y};
  return true;
}

bool ZGLSpriteButton::OnLButtonUp(double x, double y, uint64_t flags, uint64_t extra) {
  AutoLock lock(this, __LINE__);
  // The release of another pointer is taken, but does not end the push.
  if ((flags & kButtonPointerIdMask) == m_nPointer) {
    m_bDragging = false;
    EndPush();
  }
  return true;
}

bool ZGLSpriteButton::OnRButtonDown(double x, double y, uint64_t flags, uint64_t extra) {
  AutoLock lock(this, __LINE__);
  if (!m_bRightClick || !CanNotify()) {
    return false;
  }
  GetParent()->OnCommand(m_strID, m_nRightClickParam, 0, 0, false);
  return true;
}

bool ZGLSpriteButton::OnRButtonUp(double x, double y, uint64_t flags, uint64_t extra) { return false; }

bool ZGLSpriteButton::OnKeyDown(uint64_t key, uint64_t flags) {
  if (!IsPushKey(key, flags)) {
    return ZGLSprite::OnKeyDown(key, flags);
  }
  AutoLock lock(this, __LINE__);
  m_bPushing = true;
  m_bFocusMark = true;
  m_nRepeatCount = 0;
  // Keeps FrameUpdate from repeating the push. A held key that sends further key downs only sets
  // the same state again; the push itself comes with OnKeyUp.
  m_msecRepeatElapsed = -1;
  UpdateStatus(statusFocus);
  return true;
}

bool ZGLSpriteButton::OnKeyUp(uint64_t key, uint64_t flags) {
  if (!IsPushKey(key, flags)) {
    return ZGLSprite::OnKeyUp(key, flags);
  }
  AutoLock lock(this, __LINE__);
  EndPush();
  return true;
}

void ZGLSpriteButton::OnSetKeyFocus() {
  AutoLock lock(this, __LINE__);
  m_bFocusMark = true;
  UpdateStatus(statusFocus);
}

void ZGLSpriteButton::OnKillKeyFocus() {
  ZGLSprite::OnKillKeyFocus();
  AutoLock lock(this, __LINE__);
  m_bFocusMark = false;
  // Losing the focus does not break off a running push: the button keeps its status until the
  // release or until the pointer leaves.
  if (!m_bPushing) {
    UpdateStatus(statusNormal);
  }
}

// --- Drawing and hit testing.

void ZGLSpriteButton::DrawSpriteImage(ZGLPaintContextInterface* context, const ZGLPaintParam* param,
                                      ZGLImageObject* image) {
  const int shown = m_nDisplayed;
  const bool described = shown >= 0 && shown < statusCount;
  const uint32_t back = described ? m_style.backColors[shown] : 0;
  // A colour of 0 means no background. The order is background, image, caption, so the caption
  // lies on top.
  if (back != 0 && m_sizeBack.w > 0 && m_sizeBack.h > 0) {
    WidgetPaint::SpriteSpace space(context, param);
    space.Fill(0, 0, m_sizeBack.w, m_sizeBack.h, back);
  }
  ZGLSprite::DrawSpriteImage(context, param, image);
  if (described && m_captions[shown] != nullptr) {
    WidgetPaint::SpriteSpace space(context, param);
    space.Draw(m_captions[shown].get(), nullptr, m_captionOffsets[shown].x, m_captionOffsets[shown].y);
  }
}

bool ZGLSpriteButton::GetUpdateRect(ZGLRect* rect) {
  // Right and bottom edges are included, so -1 stands for an empty rectangle, while a size of 80 ×
  // 20 gives {0, 0, 79, 19}.
  ZGLRect local = {0, 0, -1, -1};
  if (m_sizeBack.w > 0 && m_sizeBack.h > 0) {
    local = {0, 0, m_sizeBack.w - 1, m_sizeBack.h - 1};
  }
  const int shown = m_nDisplayed;
  if (shown >= 0 && shown < statusCount && m_captions[shown] != nullptr) {
    ZGLImageInfo info{};
    if (m_captions[shown]->GetImageInfo(&info) == 0 && info.width > 0 && info.height > 0) {
      const ZGLPoint& at = m_captionOffsets[shown];
      const ZGLRect caption = {at.x, at.y, at.x + info.width - 1, at.y + info.height - 1};
      // An empty rectangle is replaced and not joined, because its zero corner would stretch the
      // result to the origin. A 10 × 8 caption at (4, 3) gives {4, 3, 13, 10}.
      local = local.right < local.left
                  ? caption
                  : ZGLRect{std::min(local.left, caption.left), std::min(local.top, caption.top),
                            std::max(local.right, caption.right), std::max(local.bottom, caption.bottom)};
    }
  }
  return WidgetPaint::UnionUpdateRect(this, local, rect);
}

bool ZGLSpriteButton::IsHitSprite(double x, double y) {
  if (m_style.hitRect) {
    ZGLSize size = m_sizeBack;
    // Without a background size the rectangle is that of the mask's region, or of the sprite's
    // image when there is no mask.
    if (size.w <= 0 || size.h <= 0) {
      size = m_pHitMask != nullptr ? RegionSize(m_style.hitMask) : GetImageSize();
    }
    // The right and bottom limits are outside: a width of 80 is hit from 0 up to just below 80.
    if (x >= 0.0 && y >= 0.0 && x < size.w && y < size.h) {
      return true;
    }
  } else if (HitTestImagePixel(m_pHitMask != nullptr ? m_pHitMask.get() : GetImage(), x, y,
                               m_pHitMask != nullptr)) {
    return true;
  }
  // A caption may reach beyond the button's body, and its whole rectangle counts as hit, not only
  // its letters.
  const int shown = m_nDisplayed;
  if (shown < 0 || shown >= statusCount || m_captions[shown] == nullptr) {
    return false;
  }
  ZGLImageInfo info{};
  if (m_captions[shown]->GetImageInfo(&info) != 0) {
    return false;
  }
  const double cx = x - m_captionOffsets[shown].x;
  const double cy = y - m_captionOffsets[shown].y;
  return cx >= 0.0 && cy >= 0.0 && cx < info.width && cy < info.height;
}

// --- Skin descriptions and commands.

void ZGLSpriteButton::ReadButtonStyleElement(ZGLSkinManager* skin, ButtonStyle& style, SSystem::SString* fontNames,
                                             SSystem::SXMLDocument* element) {
  using SSystem::SXMLDocument;
  if (element == nullptr) {
    return;
  }
  if (const int at = element->FindChild(SXMLDocument::nodeElement, u"arrange"); at >= 0) {
    const SSystem::SString type = element->m_arrayChildren[at]->GetAttrString(u"type");
    // An unknown type keeps the one the style already has.
    style.type = type == u"button" ? typeNormal : type == u"check" ? typeCheck : type == u"radio" ? typeRadio : style.type;
  }
  if (const int at = element->FindChild(SXMLDocument::nodeElement, u"mask"); at >= 0) {
    SXMLDocument* mask = element->m_arrayChildren[at];
    WidgetPaint::ReadRegion(skin, style.hitMask, mask, u"image");
    if (mask->FindAttribute(u"rect") != nullptr) {
      style.hitRect = mask->GetAttrString(u"rect") == u"true";
    }
  }
  for (int k = 0; k < statusCount; ++k) {
    const int at = element->FindChild(SXMLDocument::nodeElement, kStatusNames[k]);
    if (at < 0) {
      continue;
    }
    SXMLDocument* status = element->m_arrayChildren[at];
    WidgetPaint::ReadRegion(skin, style.images[k], status, u"image");
    style.backColors[k] = static_cast<uint32_t>(status->GetAttrNumber(u"color", style.backColors[k]));
    // Statuses are added to the mask and none is taken out, so a description extends the style
    // passed in. The caller's fontNames needs an entry for every status.
    style.statusMask |= 1u << k;
    style.textStyles[k].ReadXML(fontNames[k], status);
  }
}

int ZGLSpriteButton::InvokeCommand(SSystem::SXMLDocument* element) {
  if (element == nullptr || element->m_nKind != SSystem::SXMLDocument::nodeElement) {
    return ZGLSprite::InvokeCommand(element);
  }
  const SSystem::SString& tag = element->m_strTag;
  AutoLock lock(this, __LINE__);
  if (tag == u"right_click") {
    m_bRightClick = true;
    m_nRightClickParam = static_cast<uint64_t>(element->GetAttrNumber(u"parameter", 0));
    return 0;
  }
  if (tag == u"push_repeat") {
    m_bRepeat = true;
    // The present values serve as defaults, so a missing attribute changes nothing.
    m_msecBeforeRepeat = static_cast<uint32_t>(element->GetAttrNumber(u"before_repeat", m_msecBeforeRepeat));
    m_msecRepeatInterval = static_cast<uint32_t>(element->GetAttrNumber(u"interval", m_msecRepeatInterval));
    return 0;
  }
  if (tag == u"status_notification") {
    m_bStatusNotify = true;
    m_nStatusParam = static_cast<uint64_t>(element->GetAttrNumber(u"parameter", 0));
    return 0;
  }
  if (tag == u"drag") {
    m_bDrag = element->GetAttrString(u"enable", u"true") == u"true";
    m_dragThreshold = static_cast<double>(element->GetAttrNumber(u"threshold", static_cast<int64_t>(m_dragThreshold)));
    return 0;
  }
  if (tag == u"scroll") {
    return InvokeScrollCommand(element);
  }
  if (tag == u"status_reflection") {
    return InvokeReflectionCommand(element);
  }
  return ZGLSprite::InvokeCommand(element);
}

int ZGLSpriteButton::InvokeScrollCommand(SSystem::SXMLDocument* element) {
  auto* formed = vkl_cast<ZGLSpriteFormed>(GetParent());
  ZGLSprite* target = formed != nullptr ? formed->FindChildByPath(element->GetAttrString(u"target")) : nullptr;
  // A target that is not found leaves the present listener in place, and the command still reports
  // 0.
  if (target == nullptr) {
    return 0;
  }
  auto* listener = new ZGLSpriteScrollButtonListener;
  listener->m_refTarget.Attach(target);
  listener->m_nStep = WidgetPaint::SaturateInt32(element->GetAttrNumber(u"offset", 1));
  const SSystem::SString type = element->GetAttrString(u"type");
  listener->m_nDirection = type == u"vert" ? 2 : type == u"horz" ? 1 : 0;
  // A button has one listener, so a scroll command replaces an earlier status reflection and the
  // other way round.
  SetButtonListener(listener);
  return 0;
}

int ZGLSpriteButton::InvokeReflectionCommand(SSystem::SXMLDocument* element) {
  auto listener = std::make_unique<ZGLSpriteButtonStatusReflectionListener>();
  if (listener->ReadElement(this, element)) {
    // Only a listener that found its target passes to the button; otherwise the unique_ptr deletes
    // it and the old listener stays.
    SetButtonListener(listener.release());
  }
  return 0;
}

// --- Ready listeners.

bool ZGLSpriteButtonStatusReflectionListener::ReadElement(ZGLSpriteButton* button, SSystem::SXMLDocument* element) {
  auto* formed = vkl_cast<ZGLSpriteFormed>(button->GetParent());
  ZGLSkinManager* skin = formed != nullptr ? formed->GetSkinManager() : nullptr;
  ZGLSprite* target = skin != nullptr ? formed->FindChildByPath(element->GetAttrString(u"target")) : nullptr;
  if (target == nullptr) {
    return false;
  }
  m_refTarget.Attach(target);
  for (int k = 0; k < ZGLSpriteButton::statusCount; ++k) {
    const int at = element->FindChild(SSystem::SXMLDocument::nodeElement, ZGLSpriteButton::kStatusNames[k]);
    if (at < 0) {
      continue;
    }
    const SSystem::SString source = element->m_arrayChildren[at]->GetAttrString(u"image");
    if (!source.IsEmpty() && skin->ResolveImageSource(m_regions[k], source) == 0) {
      m_refImages[k].Attach(m_regions[k].pImage);
      // Only statuses whose image could be resolved enter the mask, so the choice made later falls
      // on those.
      m_nMask |= 1u << k;
    }
  }
  return true;
}

void ZGLSpriteButtonStatusReflectionListener::OnChangedButtonStatus(ZGLSpriteButton* button) {
  ZGLSprite* target = m_refTarget.Get();
  if (target == nullptr) {
    return;
  }
  const int shown = ZGLSpriteButton::ChooseDisplayedStatus(button->GetStatus(), m_nMask);
  // Normal can be chosen without an image of its own; the target then keeps what it shows. With
  // images for normal and focus only, a button in pushed with focus steps through pushed to focus.
  if (m_refImages[shown].GetTarget() != nullptr) {
    target->AttachAnimation(m_regions[shown].pImage, m_regions[shown].pRect);
  }
}

bool ZGLSpriteScrollButtonListener::OnButtonPushed(ZGLSpriteButton*, bool) {
  if (ZGLSprite* target = m_refTarget.Get()) {
    // Runs on every push including repeats, so a held button with repeat switched on goes on
    // scrolling.
    target->SetScrollPos(target->GetScrollPos(m_nDirection) + m_nStep, m_nDirection);
  }
  // False lets the button send its command to the parent as well.
  return false;
}

}  // namespace ZorvikGL
