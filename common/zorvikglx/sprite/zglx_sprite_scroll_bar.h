// ZorvikGL::ZGLSpriteScrollBar: a horizontal or vertical scroll bar drawn
// from skin images: a column (the track background, stretched to the bar's
// length), a progress image filling the track up to the position, and a
// thumb, each in four visual states (normal, focus, tracking, disabled; a
// state without an image shows tracking -> focus -> normal, disabled ->
// normal). It keeps a position, a range and a page size, follows the mouse,
// the wheel and the arrow keys, and reports each change to its listener or,
// when the listener does not take it, to its parent as a command.
#pragma once

#include "common/zorvikglx/sprite/zglx_image_region.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_scroll_listener.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class ZGLSkinManager;

class ZORVIK_API ZGLSpriteScrollBar : public ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteScrollBar, ZGLSprite)

 public:
  enum State : int { stateNormal, stateFocus, stateTracking, stateDisabled, stateCount };

  struct ScrollBarStyle {
    int32_t horizontal = 0;
    uint8_t barStretchable = 0;
    uint8_t progressStretchable = 0;
    int32_t marginLeft = 0;
    int32_t marginTop = 0;
    int32_t marginRight = -1;
    int32_t marginBottom = -1;
    // Kept with the style; the thumb is scaled, never sliced.
    ZGLImageRect rectBarStretch = {0, 0, 0, 0};
    // The part of the column image that stretches.
    ZGLImageRect rectStretch = {0, 0, 0, 0};
    ZGLImageRect rectProgressStretch = {0, 0, 0, 0};
    ZGLImageRegion bar[stateCount];
    ZGLImageRegion column[stateCount];
    ZGLImageRegion progress[stateCount];
  };

  // Takes key focus on a click and is a tab stop.
  ZGLSpriteScrollBar();
  // Style, length, track, position, range and page; images rebuilt.
  ZGLSpriteScrollBar(const ZGLSpriteScrollBar& source);
  ZGLSpriteScrollBar& operator=(const ZGLSpriteScrollBar&) = delete;
  ~ZGLSpriteScrollBar() override;

  ZGLObject* Duplicate() override;
  void DrawSpriteImage(ZGLPaintContextInterface* context, const ZGLPaintParam* param,
                       ZGLImageObject* image) override;
  bool GetUpdateRect(ZGLRect* rect) override;
  // Inside the track.
  bool IsHitSprite(double x, double y) override;
  // The base, then the state image of the new state.
  void SetEnable(bool enable) override;
  int64_t GetScrollPos(int direction) override;
  // Clamped to [0, range].
  void SetScrollPos(int64_t value, int direction) override;
  int64_t GetScrollRange(int direction) override;
  void SetScrollRange(int64_t value, int direction) override;
  int64_t GetScrollPageSize(int direction) override;
  void SetScrollPageSize(int64_t value, int direction) override;
  int InvokeCommand(SSystem::SXMLDocument* element) override;
  void OnReleaseMouseCapture() override;
  void OnSetKeyFocus() override;
  void OnKillKeyFocus() override;
  bool OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) override;
  void OnMouseLeave(uint64_t flags, uint64_t extra) override;
  bool OnMouseWheel(int delta, double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnLButtonDown(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnLButtonUp(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnKeyDown(uint64_t key, uint64_t flags) override;

  void SetScrollBarStyle(const ScrollBarStyle& style);
  const ScrollBarStyle& GetScrollBarStyle() const { return m_style; }
  // The extent along the axis (0: the column image's own).
  void SetScrollBarLength(int length);
  void SetScrollListener(ZGLSpriteScrollListener* listener);
  const ZGLRect& GetTrackRect() const { return m_rectTrack; }
  int GetVisualState() const { return m_nState; }
  // The thumb's size and top-left corner for the current values.
  ZGLSize GetThumbSize() const;
  ZGLDoublePoint GetThumbPosition() const;
  // The position that puts the thumb's origin at p along the axis.
  int64_t PositionFromPoint(double p) const;
  // The column and progress images the displayed state shows, or null.
  ZGLImageObject* GetColumnImage() const;
  ZGLImageObject* GetProgressImage() const;

  // Reads "arrange", "track", the stretch rectangles and the four states'
  // images of element over style.
  static void ReadScrollBarStyle(ZGLSkinManager* skin, ScrollBarStyle& style, SSystem::SXMLDocument* element);

 private:
  void UpdateLayout();
  void DeleteStateImages();
  void TakeReferences();
  void SetVisualState(int hint);
  void ShowState(int state);
  void NotifyScroll(int code);
  bool IsHorizontal() const { return m_style.horizontal != 0; }
  int TrackExtent() const;
  int StepSize() const;

  SSystem::SSmartReference<ZGLSpriteScrollListener> m_refListener;
  SSystem::SSmartReference<ZGLImageObject> m_refImages[3 * stateCount];
  ZGLImageObject* m_pColumnImages[stateCount] = {};
  ZGLImageObject* m_pProgressImages[stateCount] = {};
  int m_nState = stateNormal;
  int m_nDisplayed = stateNormal;
  ScrollBarStyle m_style;
  int32_t m_nLength = 0;
  ZGLRect m_rectTrack = {0, 0, -1, -1};
  ZGLSize m_sizeThumbImage = {0, 0};
  int32_t m_nPosition = 0;
  int32_t m_nRange = 0;
  int32_t m_nPage = 0;
  bool m_bFocusMark = false;
  bool m_bTracking = false;
  ZGLDoublePoint m_ptGrab = {0.0, 0.0};
};

}  // namespace ZorvikGL
