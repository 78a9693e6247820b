// The image items of a basic form.
#include "common/zorvikglx/sprite/zglx_basic_form_items.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

// Turns a borrowed image, or one picked from an image set, into draw entries, and turns mouse
// events into button states and scroll positions. The picture item supplies the image, its
// animation time and the hit test; the selector swaps that image by index or frame name, and
// button and track bar change their look through it. Button events set flags first, then pick a
// frame from them, then issue a command. Track bar events go through one point-to-position
// conversion and one notifying setter, which updates the gauge, then the listeners, then issues
// the command. Setters that change what is drawn mark the item for redraw.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm::ScrollListener, "ZorvikGL::ZGLBasicForm::ScrollListener", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm::Image, "ZorvikGL::ZGLBasicForm::Image", ZGLBasicForm::Item)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm::ImageSelector, "ZorvikGL::ZGLBasicForm::ImageSelector", ZGLBasicForm::Image)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm::Button, "ZorvikGL::ZGLBasicForm::Button", ZGLBasicForm::ImageSelector)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm::GaugeBar, "ZorvikGL::ZGLBasicForm::GaugeBar", ZGLBasicForm::Image)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm::TrackBar, "ZorvikGL::ZGLBasicForm::TrackBar", ZGLBasicForm::ImageSelector)

namespace {

// The overwritable command of a track bar's position.
constexpr const char16_t* kPositionCommand = u"overwitable=\"true\"";

// The frame ids a button state tries, in order.
struct StateFrames {
  // Only the first count entries are filled; the rest are null and are not looked up.
  const char16_t* ids[3];
  unsigned count;
};
// Indexed directly by Button::State, so the rows must keep the order of that enum. Hovered
// checked, state 3, tries "pushed_focus" first and settles for "pushed" or "focus" in a set
// without it.
constexpr StateFrames kStateFrames[] = {
    {{u"normal"}, 1},
    {{u"focus"}, 1},
    {{u"pushed", u"focus"}, 2},
    {{u"pushed_focus", u"pushed", u"focus"}, 3},
    {{u"pushing", u"focus", u"pushed"}, 3},
    {{u"disable"}, 1},
    {{u"pushed_disable", u"disable", u"pushed"}, 3},
};

}  // namespace

// A null name finds nothing. When several frames share a name, the lowest index wins.
int ZGLBasicFormImageSet::FindFrame(const char16_t* frameId) const {
  if (frameId == nullptr) {
    return -1;
  }
  for (size_t i = 0; i < frameIds.size(); ++i) {
    if (frameIds[i] == frameId) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// --- Image.

ZGLBasicForm::Image::Image() = default;
ZGLBasicForm::Image::~Image() = default;

// Setting the same image again returns early, so a running animation is not restarted.
void ZGLBasicForm::Image::SetImage(ZGLImageObject* image) {
  if (image == m_pImage) {
    return;
  }
  m_pImage = image;
  m_nTime = 0;
  // The cached views belong to the previous image. GetDrawnImage rebuilds the cache only when the
  // frame count differs, so views left here would be drawn for a new image with the same count.
  m_frames.clear();
  MarkUpdate();
}

// Gives 0 for a missing or single-frame image, so callers need no check of their own.
int ZGLBasicForm::Image::FrameIndex() {
  return m_pImage != nullptr && m_pImage->GetFrameCount() > 1 ? m_pImage->FrameFromMilliSec(m_nTime) : 0;
}

// The caller must have checked m_pImage, which is read here without a test. Views are made on
// first use and kept per frame, so a looping animation creates each one once. A still image, a
// frame number out of range or a view that could not be made falls back to the image itself.
ZGLImageObject* ZGLBasicForm::Image::GetDrawnImage() {
  const unsigned count = m_pImage->GetFrameCount();
  if (count <= 1) {
    return m_pImage;
  }
  const int frame = FrameIndex();
  if (frame < 0 || static_cast<unsigned>(frame) >= count) {
    return m_pImage;
  }
  if (m_frames.size() != count) {
    m_frames.clear();
    m_frames.resize(count);
  }
  std::unique_ptr<ZGLImageObject>& view = m_frames[static_cast<unsigned>(frame)];
  if (view == nullptr) {
    view.reset(m_pImage->NewReference(nullptr, frame, 0));
  }
  return view != nullptr ? view.get() : m_pImage;
}

void ZGLBasicForm::Image::DrawTo(ZGLDrawImageParamList* list) {
  if (!IsShown() || m_pImage == nullptr) {
    return;
  }
  ZGLPaintParam param;
  ZGLAffine affine;
  MakeDrawParam(&param, &affine);
  list->AppendImage(&param, GetDrawnImage(), nullptr);
}

bool ZGLBasicForm::Image::FrameUpdate(uint32_t msecElapsed) {
  if (m_pImage == nullptr || m_pImage->GetFrameCount() <= 1) {
    return false;
  }
  // A total of zero would make the modulo below divide by zero.
  const int64_t total = m_pImage->GetTotalTime();
  if (total <= 0) {
    return false;
  }
  const int before = FrameIndex();
  // Time wraps within the loop and keeps the remainder: at 950 of 1000 ms, a step of 100 ms
  // continues at 50.
  m_nTime = (m_nTime + msecElapsed) % total;
  if (FrameIndex() != before) {
    MarkUpdate();
  }
  // Returns true even when the frame stayed the same, since the animation still runs; only a frame
  // switch marks the item.
  return true;
}

bool ZGLBasicForm::Image::HitTest(const S2DVector& point) {
  if (!IsShown() || !m_bHitEnabled || m_pImage == nullptr) {
    return false;
  }
  S2DVector local;
  return MapToLocal(&local, point) && HitTestLocal(local);
}

bool ZGLBasicForm::Image::HitTestLocal(const S2DVector& local) {
  if (m_pImage == nullptr || !m_bHitEnabled) {
    return false;
  }
  const ZGLSize size = m_pImage->GetSize();
  // Written as a negated conjunction, so a NaN coordinate also counts as outside.
  if (!(local.x >= 0.0f && local.y >= 0.0f && local.x < static_cast<float>(size.w) &&
        local.y < static_cast<float>(size.h))) {
    return false;
  }
  if (!m_bAlphaHit) {
    return true;
  }
  // Rounding goes to the nearest pixel and can step past the edge: 9.6 in an image 10 wide becomes
  // 10. The bounds are therefore checked again before the pixel is read.
  const auto x = static_cast<long>(std::lround(local.x));
  const auto y = static_cast<long>(std::lround(local.y));
  uint32_t pixel = 0;
  if (x >= size.w || y >= size.h || !m_pImage->GetPixel(&pixel, static_cast<unsigned>(x), static_cast<unsigned>(y))) {
    return false;
  }
  // Tests the top bit of the pixel value, so an alpha of 128 or more hits and 127 misses.
  return (pixel & 0x80000000u) != 0;
}

// --- Image selector.

void ZGLBasicForm::ImageSelector::SelectImage(int index) {
  // The index is stored even when it names no image. The item then has a null image, draws nothing
  // and cannot be hit.
  m_nIndex = index;
  ZGLImageObject* image = nullptr;
  if (m_pImageSet != nullptr && index >= 0) {
    image = m_pImageSet->GetImage(static_cast<unsigned>(index));
  }
  SetImage(image);
}

// The return value tells whether the exact name was found, not whether a frame was selected: a
// fallback or frame 0 is selected and still returns false. Without an image set the selection is
// left as it was.
bool ZGLBasicForm::ImageSelector::SelectImageByName(const char16_t* frameId, const char16_t* const* fallbacks,
                                                    unsigned count) {
  if (m_pImageSet == nullptr) {
    return false;
  }
  const int found = m_pImageSet->FindFrame(frameId);
  if (found >= 0) {
    SelectImage(found);
    return true;
  }
  for (unsigned i = 0; i < count; ++i) {
    const int fallback = m_pImageSet->FindFrame(fallbacks[i]);
    if (fallback >= 0) {
      SelectImage(fallback);
      return false;
    }
  }
  SelectImage(0);
  return false;
}

// --- Button.

ZGLBasicForm::Button::Button(bool checkable) : m_bCheckable(checkable) {
  // Pictures ignore the mouse by default; a button has to turn hit testing on for itself.
  m_bHitEnabled = true;
}

void ZGLBasicForm::Button::SetButtonState(int state) {
  // The clamp keeps the table lookup below in range. The state is stored before the image set is
  // checked, so it is kept even when there is no set to show it.
  m_nState = std::clamp(state, 0, static_cast<int>(stateCheckedDisabled));
  if (m_pImageSet == nullptr) {
    return;
  }
  const StateFrames& frames = kStateFrames[m_nState];
  for (unsigned i = 0; i < frames.count; ++i) {
    const int index = m_pImageSet->FindFrame(frames.ids[i]);
    // A frame whose name exists but whose image is null is passed over, so the next name in the
    // row gets its chance.
    if (index >= 0 && m_pImageSet->GetImage(static_cast<unsigned>(index)) != nullptr) {
      SelectImage(index);
      return;
    }
  }
  const int normal = m_pImageSet->FindFrame(u"normal");
  SelectImage(normal >= 0 ? normal : 0);
}

void ZGLBasicForm::Button::SetDisabled(bool disabled) {
  m_bDisabled = disabled;
  if (disabled) {
    // Hover and press are forgotten while disabled, so enabling the button shows normal or checked
    // until the next mouse event.
    m_bHovered = false;
    m_bPressed = false;
    SetButtonState(m_bChecked ? stateCheckedDisabled : stateDisabled);
    return;
  }
  // The sum relies on the enum order: 2 for checked plus 1 for hovered gives states 0 to 3. A
  // checked, hovered button gives 3, stateCheckedHovered.
  SetButtonState(m_bPressed ? statePressing : (m_bChecked ? 2 : 0) + (m_bHovered ? 1 : 0));
}

void ZGLBasicForm::Button::SetChecked(bool checked) {
  if (!m_bCheckable) {
    return;
  }
  m_bChecked = checked;
  if (m_bDisabled) {
    // stateCheckedDisabled directly follows stateDisabled, so adding 1 selects it.
    SetButtonState(stateDisabled + (checked ? 1 : 0));
  } else if (m_bPressed) {
    SetButtonState(statePressing);
  } else {
    SetButtonState((checked ? 2 : 0) + (m_bHovered ? 1 : 0));
  }
}

void ZGLBasicForm::Button::OnMouseMove(const S2DVector& local) {
  if (!m_bDisabled) {
    m_bHovered = true;
    SetButtonState(m_bPressed ? statePressing : m_bChecked ? stateCheckedHovered : stateHovered);
  }
  Item::OnMouseMove(local);
}

void ZGLBasicForm::Button::OnMouseLeave() {
  m_bHovered = false;
  // Leaving also cancels the press, so the pressing frame does not remain. A check box keeps the
  // value it took on the press.
  m_bPressed = false;
  if (m_bDisabled) {
    SetButtonState(m_bChecked ? stateCheckedDisabled : stateDisabled);
  } else {
    SetButtonState(m_bChecked ? stateChecked : stateNormal);
  }
  Item::OnMouseLeave();
}

bool ZGLBasicForm::Button::OnButtonDown(const S2DVector& local, int button) {
  // The base item hears the event first, even when the button is disabled or another mouse button
  // is used; its answer is then the result.
  const bool heard = Item::OnButtonDown(local, button);
  if (m_bDisabled || button != buttonLeft) {
    return heard;
  }
  ++m_nPressCount;
  m_bPressed = true;
  if (m_bCheckable) {
    // A check box toggles on the press, not on the release, so the command below goes out with the
    // new value already in place.
    m_bChecked = !m_bChecked;
  }
  SetButtonState(statePressing);
  IssueCommand(1, nullptr);
  return true;
}

bool ZGLBasicForm::Button::OnButtonUp(const S2DVector& local, int button) {
  const bool heard = Item::OnButtonUp(local, button);
  if (m_bDisabled || button != buttonLeft) {
    return heard;
  }
  m_bPressed = false;
  if (!m_bCheckable) {
    m_bChecked = false;
  }
  SetButtonState((m_bHovered ? 1 : 0) + (m_bCheckable && m_bChecked ? 2 : 0));
  return true;
}

// --- Gauge bar.

void ZGLBasicForm::GaugeBar::SetScrollPos(int32_t position) {
  m_nPosition = position;
  MarkUpdate();
}

void ZGLBasicForm::GaugeBar::SetScrollRange(int32_t range) {
  m_nRange = range;
  MarkUpdate();
}

void ZGLBasicForm::GaugeBar::DrawTo(ZGLDrawImageParamList* list) {
  // Position 0 draws nothing at all, so no empty source rectangle is appended for it.
  if (!IsShown() || m_pImage == nullptr || m_nPosition == 0) {
    return;
  }
  const ZGLSize size = m_pImage->GetSize();
  ZGLImageRect source = {0, 0, size.w, size.h};
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  // A zero range, or a position at or past the range, skips the cut and shows the whole image;
  // this also avoids a division by zero.
  if (m_nRange != 0 && m_nPosition < m_nRange) {
    int32_t& side = m_bVertical ? source.h : source.w;
    const int64_t full = side;
    // The product is formed in 64 bits, since size times position can exceed 32. An image 200 wide
    // at position 64 of 256 keeps 50 pixels. A negative result becomes 0.
    const auto kept = static_cast<int32_t>(std::max<int64_t>(full * m_nPosition / m_nRange, 0));
    side = kept;
    if (m_bInverse) {
      // An inverse gauge shows the far end of the image, so both the source and the drawing place
      // move by the part cut off. With 50 of 200 kept, both start at 150 and the visible part
      // stays where it lies in the full image.
      const auto moved = static_cast<int32_t>(full - kept);
      (m_bVertical ? source.y : source.x) = moved;
      (m_bVertical ? offsetY : offsetX) = static_cast<float>(moved);
    }
  }
  ZGLPaintParam param;
  ZGLAffine affine;
  MakeDrawParam(&param, &affine);
  affine = MultiplyAffine(affine, {1.0f, 0.0f, 0.0f, 1.0f, offsetX, offsetY});
  list->AppendImage(&param, m_pImage, &source);
}

// --- Track bar.

ZGLBasicForm::TrackBar::TrackBar(bool vertical) : m_bVertical(vertical) { m_bHitEnabled = true; }

ZGLBasicForm::TrackBar::~TrackBar() = default;

// The mirror looks the name up in its own image set, so its frame may have another index than the
// bar's.
void ZGLBasicForm::TrackBar::SelectFrame(const char16_t* frameId) {
  static const char16_t* const kNormal[] = {u"normal"};
  SelectImageByName(frameId, kNormal, 1);
  if (ImageSelector* mirror = m_refMirror.Get()) {
    mirror->SelectImageByName(frameId, kNormal, 1);
  }
}

// Zero without an image, so the whole rectangle becomes the knob's travel and no point lies on the
// knob.
S2DVector ZGLBasicForm::TrackBar::KnobSize() {
  if (m_pImage == nullptr) {
    return {0.0f, 0.0f};
  }
  const ZGLSize size = m_pImage->GetSize();
  return {static_cast<float>(size.w), static_cast<float>(size.h)};
}

// Maps a position to the knob's top left corner; the travel is the rectangle less the knob. A bar
// 120 high with a knob of 20 travels 100, so position 64 of 256 lies at 25. A negative range runs
// from the range up to 0, and its clamp bounds are swapped to suit.
S2DVector ZGLBasicForm::TrackBar::KnobOffset(int32_t position) {
  if (m_nRange == 0) {
    return {0.0f, 0.0f};
  }
  const int32_t clamped = m_nRange > 0 ? std::clamp(position, 0, m_nRange) : std::clamp(position, m_nRange, 0);
  const S2DVector knob = KnobSize();
  const float fraction = static_cast<float>(clamped) / static_cast<float>(m_nRange);
  if (m_bVertical) {
    return {0.0f, (static_cast<float>(m_rect.height) - knob.y) * fraction};
  }
  return {(static_cast<float>(m_rect.width) - knob.x) * fraction, 0.0f};
}

// The inverse of KnobOffset: local is where the knob's corner should be, not where the mouse is.
// With a travel of 100 and a range of 256, a corner at 25 gives 64. Points beyond either end are
// clamped to the range.
int32_t ZGLBasicForm::TrackBar::PositionFromPoint(const S2DVector& local) {
  const S2DVector knob = KnobSize();
  const float span = m_bVertical ? static_cast<float>(m_rect.height) - knob.y : static_cast<float>(m_rect.width) - knob.x;
  int64_t position = m_nPosition;
  // A knob as long as the bar leaves no travel to divide by, so the current position stands,
  // clamped to the range.
  if (span > 0.0f) {
    const double along = m_bVertical ? local.y : local.x;
    position = std::llround(static_cast<double>(m_nRange) * along / span);
  }
  const int64_t low = std::min<int64_t>(0, m_nRange);
  const int64_t high = std::max<int64_t>(0, m_nRange);
  return static_cast<int32_t>(std::clamp(position, low, high));
}

void ZGLBasicForm::TrackBar::SetPositionNotify(int32_t position) {
  // An unchanged position is not reported, which also ends the round when a listener sets the same
  // position again from OnScroll.
  if (position == m_nPosition) {
    return;
  }
  // The position is stored and the gauge updated before anyone is told, so a listener that reads
  // GetScrollPos sees the new value.
  SetScrollPos(position);
  // A listener may go away while others hear the news: entries are read by
  // index and a dead one is passed over.
  for (size_t i = 0; i < m_listeners.size(); ++i) {
    if (ScrollListener* listener = m_listeners[i]->Get()) {
      listener->OnScroll(position);
    }
  }
  IssueCommand(position, kPositionCommand);
}

// Moves the knob and the gauge silently; listeners and the command are served only by
// SetPositionNotify.
void ZGLBasicForm::TrackBar::SetScrollPos(int32_t position) {
  m_nPosition = position;
  MarkUpdate();
  if (GaugeBar* gauge = m_refGauge.Get()) {
    gauge->SetScrollPos(position);
  }
}

// The position is not adjusted here; KnobOffset clamps it for drawing, so position 300 on a range
// of 256 shows the knob at the end. The linked gauge keeps its own range.
void ZGLBasicForm::TrackBar::SetScrollRange(int32_t range) {
  m_nRange = range;
  MarkUpdate();
}

void ZGLBasicForm::TrackBar::SetDisabled(bool disabled) {
  m_bDisabled = disabled;
  SelectFrame(disabled ? u"disable" : u"normal");
  // A drag cut short by disabling must give up its capture here, because OnButtonUp ignores a
  // disabled bar.
  if (disabled && m_bDragging) {
    m_bDragging = false;
    ReleaseCapture();
  }
}

void ZGLBasicForm::TrackBar::DrawTo(ZGLDrawImageParamList* list) {
  if (!IsShown() || m_pImage == nullptr) {
    return;
  }
  ZGLPaintParam param;
  ZGLAffine affine;
  MakeDrawParam(&param, &affine);
  const S2DVector offset = KnobOffset(m_nPosition);
  // The knob's offset is added to the item's placement before the append, which receives the
  // matrix only by way of param.
  affine = MultiplyAffine(affine, {1.0f, 0.0f, 0.0f, 1.0f, offset.x, offset.y});
  list->AppendImage(&param, m_pImage, nullptr);
}

bool ZGLBasicForm::TrackBar::HitTest(const S2DVector& point) {
  if (!IsShown() || !m_bHitEnabled) {
    return false;
  }
  S2DVector local;
  // Tests the item's rectangle and not the image, so a click beside the knob also arrives. The
  // right and bottom edges lie outside.
  return MapToLocal(&local, point) && local.x >= 0.0f && local.y >= 0.0f &&
         local.x < static_cast<float>(m_rect.width) && local.y < static_cast<float>(m_rect.height);
}

void ZGLBasicForm::TrackBar::OnMouseMove(const S2DVector& local) {
  if (!m_bDisabled) {
    SelectFrame(u"focus");
    if (m_bDragging) {
      // Subtracting the grab point keeps the knob under the cursor. With the knob at 25 and a
      // press at 30, m_drag is 5; moving to 55 puts the corner at 50, position 128 of 256 on a
      // travel of 100.
      SetPositionNotify(PositionFromPoint({local.x - m_drag.x, local.y - m_drag.y}));
    }
  }
  Item::OnMouseMove(local);
}

void ZGLBasicForm::TrackBar::OnMouseLeave() {
  if (!m_bDisabled) {
    SelectFrame(u"normal");
  }
  m_bDragging = false;
  Item::OnMouseLeave();
}

bool ZGLBasicForm::TrackBar::OnButtonDown(const S2DVector& local, int button) {
  bool handled = false;
  if (!m_bDisabled && button == buttonLeft) {
    const S2DVector offset = KnobOffset(m_nPosition);
    const S2DVector knob = KnobSize();
    if (local.x >= offset.x && local.y >= offset.y && local.x < offset.x + knob.x && local.y < offset.y + knob.y) {
      m_bDragging = true;
      m_drag = {local.x - offset.x, local.y - offset.y};
      SetCapture();
    } else {
      // A click beside the knob centres it there without starting a drag. Half the size is taken
      // in whole pixels, so a knob of 21 moves back by 10.
      const float halfX = static_cast<float>(static_cast<int32_t>(knob.x) / 2);
      const float halfY = static_cast<float>(static_cast<int32_t>(knob.y) / 2);
      SetPositionNotify(PositionFromPoint({local.x - halfX, local.y - halfY}));
    }
    handled = true;
  }
  // The base call stands on the left so that it runs even when the bar has handled the press
  // itself.
  return Item::OnButtonDown(local, button) || handled;
}

bool ZGLBasicForm::TrackBar::OnButtonUp(const S2DVector& local, int button) {
  bool handled = false;
  if (!m_bDisabled && m_bDragging) {
    m_bDragging = false;
    ReleaseCapture();
    handled = true;
  }
  return Item::OnButtonUp(local, button) || handled;
}

void ZGLBasicForm::TrackBar::SetMirrorSelector(ImageSelector* selector) {
  m_refMirror.Attach(selector);
}

ZGLBasicForm::ImageSelector* ZGLBasicForm::TrackBar::GetMirrorSelector() { return m_refMirror.Get(); }

void ZGLBasicForm::TrackBar::SetGauge(GaugeBar* gauge) {
  m_refGauge.Attach(gauge);
}

void ZGLBasicForm::TrackBar::AddScrollListener(ScrollListener* listener) {
  if (listener != nullptr) {
    // Each reference is allocated on its own, so its address stays fixed when the vector grows.
    // Adding the same listener twice makes it hear each change twice.
    m_listeners.push_back(std::make_unique<SSystem::SSmartReference<ScrollListener>>(listener));
  }
}

void ZGLBasicForm::TrackBar::RemoveScrollListener(ScrollListener* listener) {
  // Clears every entry of this listener but leaves the slots in place, so a removal from within
  // OnScroll does not shift the indices of the running loop.
  for (auto& entry : m_listeners) {
    if (entry->Get() == listener) {
      entry->Detach();
    }
  }
}

}  // namespace ZorvikGL
