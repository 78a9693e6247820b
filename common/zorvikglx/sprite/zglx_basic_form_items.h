// The image items of a basic form: a picture (possibly an animated
// multi-frame image), an image selector showing one frame of an image set,
// a push button or check box whose frames are named by state, a gauge that
// shows a fraction of its image, and a track bar whose image is a draggable
// knob. Images and image sets are borrowed from the form's producer.
#pragma once

#include <memory>
#include <vector>

#include "common/zorvikglx/sprite/zglx_basic_form.h"

namespace ZorvikGL {

class ZGLImageObject;

// The frames of an image set: entry i of each array describes frame i.
// Images are borrowed from the resource table (null where the id named no
// image); a frame without "frame_id" has an empty frame id.
struct ZORVIK_API ZGLBasicFormImageSet {
  int32_t duration = 0;
  std::vector<SSystem::SString> resourceIds;
  std::vector<ZGLImageObject*> images;
  std::vector<SSystem::SString> frameIds;

  // The first frame named frameId, or -1.
  int FindFrame(const char16_t* frameId) const;
  unsigned GetCount() const { return static_cast<unsigned>(resourceIds.size()); }
  ZGLImageObject* GetImage(unsigned index) const { return index < images.size() ? images[index] : nullptr; }
};

// Whoever follows a track bar's position.
class ZORVIK_API ZGLBasicForm::ScrollListener : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ScrollListener, SSystem::SObject)

 public:
  virtual void OnScroll(int32_t position) = 0;
};

class ZORVIK_API ZGLBasicForm::Image : public ZGLBasicForm::Item {
  VKL_DECLARE_RUNTIME_CLASS(Image, ZGLBasicForm::Item)

 public:
  Image();
  ~Image() override;
  void DrawTo(ZGLDrawImageParamList* list) override;
  // True for every animated image; a frame switch marks the item.
  bool FrameUpdate(uint32_t msecElapsed) override;
  bool HitTest(const S2DVector& point) override;
  // Inside the image (and on an opaque pixel with alpha hit).
  virtual bool HitTestLocal(const S2DVector& local);

  // A different image replaces the current one from its first frame.
  void SetImage(ZGLImageObject* image);
  ZGLImageObject* GetImage() const { return m_pImage; }
  void EnableHit(bool enable) { m_bHitEnabled = enable; }
  void SetAlphaHit(bool alpha) { m_bAlphaHit = alpha; }

 protected:
  // The frame drawn now: a view of the current frame of an animated image.
  ZGLImageObject* GetDrawnImage();
  int FrameIndex();

  ZGLImageObject* m_pImage = nullptr;
  std::vector<std::unique_ptr<ZGLImageObject>> m_frames;
  int64_t m_nTime = 0;
  bool m_bHitEnabled = false;
  bool m_bAlphaHit = false;
};

class ZORVIK_API ZGLBasicForm::ImageSelector : public ZGLBasicForm::Image {
  VKL_DECLARE_RUNTIME_CLASS(ImageSelector, ZGLBasicForm::Image)

 public:
  void SetImageSet(const ZGLBasicFormImageSet* set) { m_pImageSet = set; }
  const ZGLBasicFormImageSet* GetImageSet() const { return m_pImageSet; }
  // The set's image at index (none beyond the set).
  void SelectImage(int index);
  int GetSelectedIndex() const { return m_nIndex; }
  // The frame named frameId (true), else the first of fallbacks that names
  // a frame, else frame 0 (false). False without image set.
  bool SelectImageByName(const char16_t* frameId, const char16_t* const* fallbacks, unsigned count);

 protected:
  const ZGLBasicFormImageSet* m_pImageSet = nullptr;
  int m_nIndex = 0;
};

// A push button, or a check box when checkable. Presses issue the button's
// command (param 1) on the press.
class ZORVIK_API ZGLBasicForm::Button : public ZGLBasicForm::ImageSelector {
  VKL_DECLARE_RUNTIME_CLASS(Button, ZGLBasicForm::ImageSelector)

 public:
  enum State { stateNormal, stateHovered, stateChecked, stateCheckedHovered, statePressing, stateDisabled,
               stateCheckedDisabled };

  explicit Button(bool checkable = false);
  void SetDisabled(bool disabled) override;
  void OnMouseMove(const S2DVector& local) override;
  void OnMouseLeave() override;
  bool OnButtonDown(const S2DVector& local, int button) override;
  bool OnButtonUp(const S2DVector& local, int button) override;

  // Selects the state's frame, falling back to "normal", then frame 0.
  void SetButtonState(int state);
  int GetButtonState() const { return m_nState; }
  // Check boxes only.
  void SetChecked(bool checked);
  bool IsChecked() const { return m_bChecked; }
  bool IsCheckable() const { return m_bCheckable; }
  int32_t GetPressCount() const { return m_nPressCount; }

 private:
  bool m_bHovered = false;
  bool m_bPressed = false;
  bool m_bChecked = false;
  bool m_bCheckable;
  int32_t m_nPressCount = 0;
  int m_nState = stateNormal;
};

// Shows position / range of its image from the left (or top), or from the
// right (or bottom) when inverse.
class ZORVIK_API ZGLBasicForm::GaugeBar : public ZGLBasicForm::Image {
  VKL_DECLARE_RUNTIME_CLASS(GaugeBar, ZGLBasicForm::Image)

 public:
  GaugeBar(bool vertical, bool inverse) : m_bVertical(vertical), m_bInverse(inverse) {}
  int32_t GetScrollPos() override { return m_nPosition; }
  void SetScrollPos(int32_t position) override;
  int32_t GetScrollRange() override { return m_nRange; }
  void SetScrollRange(int32_t range) override;
  void DrawTo(ZGLDrawImageParamList* list) override;

 private:
  bool m_bVertical;
  bool m_bInverse;
  int32_t m_nPosition = 0;
  int32_t m_nRange = 256;
};

// A knob dragged or clicked along the item's rectangle. A new position
// goes to the linked gauge, the scroll listeners and, as an overwritable
// command, to the item's listener or the form.
class ZORVIK_API ZGLBasicForm::TrackBar : public ZGLBasicForm::ImageSelector {
  VKL_DECLARE_RUNTIME_CLASS(TrackBar, ZGLBasicForm::ImageSelector)

 public:
  explicit TrackBar(bool vertical);
  ~TrackBar() override;
  void SetDisabled(bool disabled) override;
  int32_t GetScrollPos() override { return m_nPosition; }
  void SetScrollPos(int32_t position) override;
  int32_t GetScrollRange() override { return m_nRange; }
  void SetScrollRange(int32_t range) override;
  void DrawTo(ZGLDrawImageParamList* list) override;
  // Anywhere on the bar's rectangle, not only on the knob.
  bool HitTest(const S2DVector& point) override;
  void OnMouseMove(const S2DVector& local) override;
  void OnMouseLeave() override;
  bool OnButtonDown(const S2DVector& local, int button) override;
  bool OnButtonUp(const S2DVector& local, int button) override;

  S2DVector KnobOffset(int32_t position);
  int32_t PositionFromPoint(const S2DVector& local);
  // A different position is stored and told to everyone who follows it.
  void SetPositionNotify(int32_t position);
  void SetMirrorSelector(ImageSelector* selector);
  ImageSelector* GetMirrorSelector();
  void SetGauge(GaugeBar* gauge);
  void AddScrollListener(ScrollListener* listener);
  void RemoveScrollListener(ScrollListener* listener);
  bool IsDragging() const { return m_bDragging; }

 private:
  // The frame of frameId (else "normal") on the bar and its mirror.
  void SelectFrame(const char16_t* frameId);
  S2DVector KnobSize();

  SSystem::SSmartReference<ImageSelector> m_refMirror;
  SSystem::SSmartReference<GaugeBar> m_refGauge;
  std::vector<std::unique_ptr<SSystem::SSmartReference<ScrollListener>>> m_listeners;
  bool m_bVertical;
  bool m_bDragging = false;
  S2DVector m_drag = {0.0f, 0.0f};
  int32_t m_nPosition = 0;
  int32_t m_nRange = 256;
};

}  // namespace ZorvikGL
