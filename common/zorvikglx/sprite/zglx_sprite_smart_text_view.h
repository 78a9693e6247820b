// ZorvikGL::ZGLSpriteSmartTextView: a long message-markup text in a
// scrollable view. The text is cut into lines at line feeds and "br"
// elements; a line in view is shown by a child message sprite of its own,
// made when it scrolls in and deleted when it leaves, so a long text costs
// only what is visible. Lines keep their place once laid out. The view
// scrolls by dragging, by the wheel and through a linked scroll bar.
#pragma once

#include <memory>
#include <vector>

#include "common/system/s_reference.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikglx/sprite/zglx_basic_form.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "common/zorvikglx/sprite/zglx_sprite_scroll_listener.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSpriteSmartTextView : public ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteSmartTextView, ZGLSprite)

 public:
  struct LineEntry {
    std::unique_ptr<ZGLSpriteMessage> sprite;  // null while out of view
    SSystem::SXMLDocument markup;              // the line's nodes
    int32_t top = -1;                          // -1 until laid out
    int32_t height = -1;
  };

  ZGLSpriteSmartTextView();
  // Strings, style, skin and size; no lines, scroll position or bar links.
  ZGLSpriteSmartTextView(const ZGLSpriteSmartTextView& source);
  ZGLSpriteSmartTextView& operator=(const ZGLSpriteSmartTextView&) = delete;
  ~ZGLSpriteSmartTextView() override;

  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  // 1, with the view as it was, for a short stream or a bad count.
  int ReadObject(SSystem::SFileInterface* file) override;
  bool GetUpdateRect(ZGLRect* rect) override;
  SSystem::SString GetText() override;
  void SetText(const char16_t* markup) override;
  // The face (a list resolves to one) of the text and the ruby; the size
  // is not used.
  void SetTextFont(const char16_t* face, int size) override;
  // Direction 1: x; any other: y.
  int64_t GetScrollPos(int direction) override;
  void SetScrollPos(int64_t value, int direction) override;
  // 0 for direction 1, else the content height.
  int64_t GetScrollRange(int direction) override;
  // Directions 0 and 2 only.
  void AttachScrollBar(ZGLSprite* scrollBar, int direction) override;
  void DetachScrollBar(ZGLSprite* scrollBar, int direction) override;
  bool OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) override;
  void OnMouseLeave(uint64_t flags, uint64_t extra) override;
  bool OnMouseWheel(int delta, double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnLButtonDown(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnLButtonUp(double x, double y, uint64_t flags, uint64_t extra) override;

  // The linked scroll bar moved: the view follows its position. False, so
  // the bar tells its parent too.
  bool OnScroll(ZGLSprite* bar, int code);
  // Links a basic-form track bar (null: none): the bar hears the view's
  // range and position, and the view follows the bar.
  void AttachTrackBar(ZGLBasicForm::TrackBar* bar);
  ZGLBasicForm::TrackBar* GetTrackBar();

  void SetMessageStyle(const ZGLSpriteMessage::MessageStyle& style);
  ZGLSpriteMessage::MessageStyle GetMessageStyle();
  // Releases a buffer the view holds; with create, makes a 32-bit buffer
  // of width x height. The buffer's error code (the size then 0), else 0.
  int SetBufferSize(int width, int height, bool create);
  void AttachSkin(ZGLSkinManager* skin);
  int32_t GetContentHeight();
  void UpdateScrollBars();

  // For tests and scripts.
  unsigned GetLineCount();
  // The line's message sprite (null while out of view), top and height.
  ZGLSpriteMessage* GetLineSprite(unsigned index, int32_t* top, int32_t* height);

 private:
  class ScrollLink;
  class TrackLink;

  void PointStyleAtStrings();
  void TakeStyle(const ZGLSpriteMessage::MessageStyle& style);
  void DeleteLines();
  void SplitLines();
  void UpdateLines();
  // A message sprite showing line, complete.
  std::unique_ptr<ZGLSpriteMessage> MakeLineSprite(const LineEntry& line, ZGLSkinManager* skin);
  void ClampScroll();
  void ClampAndLayOut();
  int32_t LinePitch() const;

  SSystem::SString m_strFace;
  SSystem::SString m_strRubyFace;
  SSystem::SString m_strProhibition;
  ZGLSpriteMessage::MessageStyle m_style;
  SSystem::SSmartReference<ZGLObject> m_refSkin;
  int32_t m_nViewWidth = 0;
  int32_t m_nViewHeight = 0;
  int32_t m_nScrollX = 0;
  int32_t m_nScrollY = 0;
  SSystem::SString m_strText;
  std::vector<std::unique_ptr<LineEntry>> m_lines;
  SSystem::SSmartReference<ZGLSprite> m_refScrollBar;
  std::unique_ptr<ScrollLink> m_pScrollLink;
  SSystem::SSmartReference<ZGLBasicForm::TrackBar> m_refTrackBar;
  std::unique_ptr<TrackLink> m_pTrackLink;
  bool m_bDragging = false;
  ZGLDoublePoint m_ptDrag = {0.0, 0.0};
};

}  // namespace ZorvikGL
