// ZorvikGL::ZGLSpriteSmartTextView: lines cut from markup, one message
// sprite per visible line, scrolling.
#include "common/zorvikglx/sprite/zglx_sprite_smart_text_view.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_string_parser.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_basic_form_items.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_scroll_bar.h"

namespace ZorvikGL {

// Cuts markup into lines and keeps message sprites just for the lines in view. New text or a new
// style goes through SplitLines, which starts with fresh entries, and then UpdateLines, which lays
// lines out from the top until the view's height is filled. Scrolling changes the stored position
// and runs UpdateLines again; dragging and the wheel also clamp the position and pass it to the
// linked bars. A line's top and height outlast its sprite, so a line scrolled back in returns to
// its old place. SplitLines and UpdateLines take no lock themselves: callers hold it, and the lock
// nests.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteSmartTextView, "ZorvikGL::ZGLSpriteSmartTextView", ZGLSprite,
                        zglNewSpriteSmartTextView)

namespace {

using SSystem::SXMLDocument;

constexpr int64_t kViewDetachTimeout = 100;
// Bit in the stored flags word: WriteObject sets it for a view with a buffer, and ReadObject then
// asks SetBufferSize to create one. Changing the value changes the meaning of stored views.
constexpr uint32_t kStoredBuffered = 1;

}  // namespace

// Hears the linked scroll bar for the view.
class ZGLSpriteSmartTextView::ScrollLink : public ZGLSpriteScrollListener {
 public:
  explicit ScrollLink(ZGLSpriteSmartTextView* view) : m_pView(view) {}
  bool OnScroll(ZGLSpriteScrollBar* bar, int code) override { return m_pView->OnScroll(bar, code); }

 private:
  // Plain pointer: the view owns this link and so outlives it.
  ZGLSpriteSmartTextView* m_pView;
};

// Moves the view when its basic-form track bar moves.
class ZGLSpriteSmartTextView::TrackLink : public ZGLBasicForm::ScrollListener {
 public:
  explicit TrackLink(ZGLSpriteSmartTextView* view) : m_pView(view) {}
  // Goes through the public setter for the vertical direction, which takes the view's lock and
  // lays the lines out at the new position.
  void OnScroll(int32_t position) override { m_pView->SetScrollPos(position, 0); }

 private:
  ZGLSpriteSmartTextView* m_pView;
};

ZGLSpriteSmartTextView::ZGLSpriteSmartTextView()
    : m_strFace(u"Default"), m_strRubyFace(u"Default"), m_pScrollLink(std::make_unique<ScrollLink>(this)) {
  PointStyleAtStrings();
}

ZGLSpriteSmartTextView::ZGLSpriteSmartTextView(const ZGLSpriteSmartTextView& source)
    : ZGLSprite(source),
      m_strFace(source.m_strFace),
      m_strRubyFace(source.m_strRubyFace),
      m_strProhibition(source.m_strProhibition),
      m_style(source.m_style),
      m_refSkin(source.m_refSkin),
      m_pScrollLink(std::make_unique<ScrollLink>(this)) {
  // The base copied the source's line sprites as children: lines are made
  // again from the text.
  RemoveAllChildren();
  // The style copied from the source still points at the source's strings, so it is turned to this
  // view's own copies before any line is made with it.
  PointStyleAtStrings();
  ZGLSpriteSmartTextView& from = const_cast<ZGLSpriteSmartTextView&>(source);
  // The size must be set before SetText: with a view height of 0, UpdateLines would count the view
  // as filled after the first line.
  if (source.m_nViewWidth != 0 || source.m_nViewHeight != 0) {
    SetBufferSize(source.m_nViewWidth, source.m_nViewHeight, from.IsBuffered());
  }
  SetText(from.GetText().GetString());
}

ZGLSpriteSmartTextView::~ZGLSpriteSmartTextView() {
  DetachSyncTimeout(kViewDetachTimeout);
  if (IsBuffered()) {
    ReleaseBuffer();
  }
  DeleteLines();
}

ZGLObject* ZGLSpriteSmartTextView::Duplicate() { return new ZGLSpriteSmartTextView(*this); }

// --- Style.

void ZGLSpriteSmartTextView::PointStyleAtStrings() {
  // The style holds bare pointers into these string members. Call this after each change to one of
  // the strings and after m_style is assigned as a whole; otherwise the style keeps pointing at a
  // replaced buffer or at the caller's strings.
  m_style.text.font.strFace = m_strFace.GetString();
  m_style.ruby.strFace = m_strRubyFace.GetString();
  m_style.text.context.strProhibition =
      m_strProhibition.GetLength() != 0 ? m_strProhibition.GetString() : g_szDefaultProhibition;
}

void ZGLSpriteSmartTextView::TakeStyle(const ZGLSpriteMessage::MessageStyle& style) {
  // Both faces are copied into locals before any member changes, because the given style may point
  // into this view's own strings, as one returned by GetMessageStyle does. A missing ruby face
  // falls back to the text face.
  const SSystem::SString face(style.text.font.strFace != nullptr ? style.text.font.strFace : u"");
  const SSystem::SString ruby(style.ruby.strFace != nullptr ? style.ruby.strFace : face.GetString());
  const char16_t* rules = style.text.context.strProhibition;
  // The shared default rules are recognised by their address, not by their contents, and are not
  // taken as rules of the view's own.
  m_strProhibition = rules != nullptr && rules != g_szDefaultProhibition ? rules : u"";
  m_style = style;
  m_strFace = face;
  m_strRubyFace = ruby;
  // A ruby size of 0 means two fifths of the text size, in whole numbers: text size 20 gives 8,
  // and 24 gives 48 / 5 = 9.
  if (m_style.ruby.nSize == 0) {
    m_style.ruby.nSize = 2 * m_style.text.font.nSize / 5;
  }
  PointStyleAtStrings();
}

void ZGLSpriteSmartTextView::SetMessageStyle(const ZGLSpriteMessage::MessageStyle& style) {
  AutoLock lock(this, __LINE__);
  TakeStyle(style);
  // The heights already measured belong to the old style, so the lines are cut afresh and
  // UpdateLines measures them again.
  SplitLines();
  UpdateLines();
}

ZGLSpriteMessage::MessageStyle ZGLSpriteSmartTextView::GetMessageStyle() {
  AutoLock lock(this, __LINE__);
  return m_style;
}

void ZGLSpriteSmartTextView::AttachSkin(ZGLSkinManager* skin) {
  AutoLock lock(this, __LINE__);
  m_refSkin.Attach(static_cast<ZGLObject*>(skin));
}

int ZGLSpriteSmartTextView::SetBufferSize(int width, int height, bool create) {
  if (IsBuffered()) {
    ReleaseBuffer();
  }
  {
    AutoLock lock(this, __LINE__);
    // Cleared before the buffer is made, so a failing CreateBuffer leaves a view of size 0 x 0.
    // The lines are not laid out here; the next UpdateLines works with the new height.
    m_nViewWidth = m_nViewHeight = 0;
  }
  if (create) {
    const int result = CreateBuffer(width, height, 0, 32, 0, false, false, 0);
    if (result != 0) {
      AutoLock lock(this, __LINE__);
      SetImage(nullptr, nullptr);
      return result;
    }
  }
  AutoLock lock(this, __LINE__);
  m_nViewWidth = width;
  m_nViewHeight = height;
  return 0;
}

int32_t ZGLSpriteSmartTextView::LinePitch() const {
  // Without a positive line pitch the font size serves as the pitch. It is also the estimated
  // height of a line not laid out yet.
  return m_style.text.context.pitchLine > 0 ? m_style.text.context.pitchLine : m_style.text.font.nSize;
}

// --- Lines.

void ZGLSpriteSmartTextView::DeleteLines() {
  for (auto& line : m_lines) {
    if (line->sprite != nullptr) {
      // Taken out of the child list first, since clearing m_lines destroys the sprites.
      DetachChild(line->sprite.get());
    }
  }
  m_lines.clear();
}

void ZGLSpriteSmartTextView::SplitLines() {
  DeleteLines();
  SXMLDocument document;
  SSystem::SStringParser parser(m_strText.GetString());
  SXMLDocument::EntityTable entities;
  document.ParseContents(parser, entities, nullptr);
  // There is at least one entry from the start, even for empty text, so m_lines.back() below is
  // valid.
  m_lines.push_back(std::make_unique<LineEntry>());
  auto appendText = [this](const SXMLDocument& node, const char16_t* text, unsigned length) {
    auto* piece = new SXMLDocument;
    // The piece keeps the node's kind, so a cut CDATA section stays CDATA in each of its lines.
    piece->m_nKind = node.m_nKind;
    piece->m_strText.Assign(text, static_cast<int>(length));
    m_lines.back()->markup.m_arrayChildren.Add(piece);
  };
  // Only top-level nodes are cut. A line feed or "br" nested inside another element stays within
  // that element, and the element goes whole into one line.
  for (const SXMLDocument* node : document.m_arrayChildren) {
    if (node == nullptr) {
      continue;
    }
    if (node->m_nKind == SXMLDocument::nodeText || node->m_nKind == SXMLDocument::nodeCDATA) {
      const char16_t* text = node->m_strText.GetString();
      const unsigned length = node->m_strText.GetLength();
      unsigned start = 0;
      for (unsigned i = 0; i < length; ++i) {
        if (text[i] == u'\n') {
          // The line feed stays at the end of the line it closes: "a\nb" gives "a\n" and "b", and
          // "a\n" gives "a\n" and an empty last line.
          appendText(*node, text + start, i + 1 - start);
          m_lines.push_back(std::make_unique<LineEntry>());
          start = i + 1;
        }
      }
      if (start < length) {
        appendText(*node, text + start, length - start);
      }
      continue;
    }
    m_lines.back()->markup.m_arrayChildren.Add(new SXMLDocument(*node));
    if (node->m_nKind == SXMLDocument::nodeElement && node->m_strTag == u"br") {
      m_lines.push_back(std::make_unique<LineEntry>());
    }
  }
}

std::unique_ptr<ZGLSpriteMessage> ZGLSpriteSmartTextView::MakeLineSprite(const LineEntry& line, ZGLSkinManager* skin) {
  auto message = std::make_unique<ZGLSpriteMessage>();
  message->SetMessageStyle(m_style);
  message->AttachSkin(skin);
  message->AddMessageDocument(&line.markup);
  // Flushed before returning, because UpdateLines reads the message's pen position right away to
  // find the line's height.
  message->FlushMessage();
  return message;
}

void ZGLSpriteSmartTextView::UpdateLines() {
  int64_t bottomOfLast = 0;
  bool filled = false;
  ZGLSkinManager* skin = vkl_cast<ZGLSkinManager>(m_refSkin.GetTarget());
  for (auto& line : m_lines) {
    // Lines are laid out strictly from the top, as each top is the bottom of the line before.
    // Jumping far down therefore measures all lines on the way; those above the view lose their
    // sprites again in this same pass. The measured lines always form an unbroken run from the
    // first.
    if (line->height < 0 && !filled) {
      std::unique_ptr<ZGLSpriteMessage> message = MakeLineSprite(*line, skin);
      const ZGLPoint pen = message->GetNextMessagePoint();
      line->top = static_cast<int32_t>(std::clamp<int64_t>(bottomOfLast, 0, INT32_MAX / 2));
      // A pen past the left margin stands on an unfinished row, which adds one pitch. With pitch
      // 20, a pen at y 0 beyond the margin gives height 20; a pen back at the margin with y 20
      // also gives 20.
      const int64_t height = int64_t{pen.y} + (pen.x > m_style.text.context.rectWritable.left ? LinePitch() : 0);
      line->height = static_cast<int32_t>(std::clamp<int64_t>(height, 0, INT32_MAX));
      line->sprite = std::move(message);
      AddChild(line->sprite.get());
    }
    // Everything below the filled view gives up its sprite but keeps its top and height, if it has
    // them.
    if (filled) {
      if (line->sprite != nullptr) {
        DetachChild(line->sprite.get());
        line->sprite.reset();
      }
      continue;
    }
    const int64_t bottom = int64_t{line->top} + line->height;
    if (line->sprite == nullptr && bottom - m_nScrollY > 0 && line->height >= 0) {
      // Laid out before and scrolled back into view: made again.
      line->sprite = MakeLineSprite(*line, skin);
      AddChild(line->sprite.get());
    }
    if (line->sprite != nullptr) {
      // A line whose bottom just touches the view's top edge is out of view. With scroll position
      // 200, a line from 180 to 200 goes, and one from 190 to 210 stays and is placed at y -10.
      if (bottom - m_nScrollY <= 0) {
        DetachChild(line->sprite.get());
        line->sprite.reset();
      } else {
        line->sprite->SetPosition(-static_cast<double>(m_nScrollX), static_cast<double>(line->top) - m_nScrollY);
      }
    }
    bottomOfLast = bottom;
    filled = bottom - m_nScrollY >= m_nViewHeight;
  }
  PostUpdateRect(nullptr);
}

int32_t ZGLSpriteSmartTextView::GetContentHeight() {
  AutoLock lock(this, __LINE__);
  int64_t pending = 0;
  // Measured lines come first in the list, so searching from the end finds the last of them, and
  // each unmeasured line passed on the way adds one pitch. Ten lines with pitch 20, the third
  // measured at top 40 and height 20, give 60 + 7 * 20 = 200.
  for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it) {
    if ((*it)->height >= 0) {
      return static_cast<int32_t>(std::clamp<int64_t>(int64_t{(*it)->top} + (*it)->height + pending, 0, INT32_MAX));
    }
    pending += LinePitch();
  }
  return static_cast<int32_t>(std::clamp<int64_t>(pending, 0, INT32_MAX));
}

void ZGLSpriteSmartTextView::AttachTrackBar(ZGLBasicForm::TrackBar* bar) {
  {
    AutoLock lock(this, __LINE__);
    // The old bar must drop the link before another takes its place, or it would go on moving the
    // view.
    if (ZGLBasicForm::TrackBar* previous = m_refTrackBar.Get(); previous != nullptr && m_pTrackLink != nullptr) {
      previous->RemoveScrollListener(m_pTrackLink.get());
    }
    if (bar == nullptr) {
      m_refTrackBar.Detach();
      return;
    }
    if (m_pTrackLink == nullptr) {
      m_pTrackLink = std::make_unique<TrackLink>(this);
    }
    m_refTrackBar.Attach(bar);
    bar->AddScrollListener(m_pTrackLink.get());
  }
  UpdateScrollBars();
}

ZGLBasicForm::TrackBar* ZGLSpriteSmartTextView::GetTrackBar() {
  AutoLock lock(this, __LINE__);
  return m_refTrackBar.Get();
}

void ZGLSpriteSmartTextView::UpdateScrollBars() {
  AutoLock lock(this, __LINE__);
  if (ZGLBasicForm::TrackBar* track = m_refTrackBar.Get()) {
    // The range is the distance the view can travel: content 500 in a view of 200 gives 300, and
    // content shorter than the view gives 0.
    track->SetScrollRange(static_cast<int32_t>(std::max<int64_t>(int64_t{GetContentHeight()} - m_nViewHeight, 0)));
    track->SetScrollPos(m_nScrollY);
  }
  ZGLSprite* bar = m_refScrollBar.GetTarget() != nullptr ? vkl_cast<ZGLSprite>(m_refScrollBar.GetTarget()) : nullptr;
  if (bar == nullptr) {
    return;
  }
  // The range goes first, because a ZGLSpriteScrollBar clamps the position to the range it has at
  // that moment.
  bar->SetScrollRange(int64_t{GetContentHeight()} - m_nViewHeight, 0);
  bar->SetScrollPos(m_nScrollY, 0);
}

void ZGLSpriteSmartTextView::ClampScroll() {
  const int64_t content = GetContentHeight();
  // Content 500, view height 200 and position 350 give 300. Content of 100 gives -100 here, which
  // the next step raises to 0, so short content sits at the top.
  if (content < int64_t{m_nScrollY} + m_nViewHeight) {
    m_nScrollY = static_cast<int32_t>(content - m_nViewHeight);
  }
  m_nScrollY = std::max(m_nScrollY, 0);
}

// Lines not laid out yet count one pitch each in the content height; once
// laid out they may be shorter (an empty last line), so the position is
// clamped again against what the layout found.
void ZGLSpriteSmartTextView::ClampAndLayOut() {
  ClampScroll();
  UpdateLines();
  // With pitch 20, a view of 100 and content estimated at 200, position 100 passes the first
  // clamp. If the last line then proves to have height 0, the content is 180, the second clamp
  // gives 80 and the lines are placed again.
  const int32_t laidOut = m_nScrollY;
  ClampScroll();
  if (m_nScrollY != laidOut) {
    UpdateLines();
  }
}

unsigned ZGLSpriteSmartTextView::GetLineCount() {
  AutoLock lock(this, __LINE__);
  return static_cast<unsigned>(m_lines.size());
}

ZGLSpriteMessage* ZGLSpriteSmartTextView::GetLineSprite(unsigned index, int32_t* top, int32_t* height) {
  AutoLock lock(this, __LINE__);
  // Past the end, top and height are left untouched. A returned sprite still belongs to the view
  // and is gone once a later layout finds its line out of view.
  if (index >= m_lines.size()) {
    return nullptr;
  }
  *top = m_lines[index]->top;
  *height = m_lines[index]->height;
  return m_lines[index]->sprite.get();
}

// --- Sprite operations.

bool ZGLSpriteSmartTextView::GetUpdateRect(ZGLRect* rect) {
  ZGLRect base = {0, 0, -1, -1};
  const bool hasBase = ZGLSprite::GetUpdateRect(&base);
  int32_t width;
  int32_t height;
  {
    AutoLock lock(this, __LINE__);
    width = m_nViewWidth;
    height = m_nViewHeight;
  }
  if (width == 0 && height == 0) {
    if (hasBase) {
      *rect = base;
    }
    return hasBase;
  }
  // Rectangles include their right and bottom edges, so a width of 200 ends at 199. The result
  // covers both the view and whatever the base reports.
  ZGLRect view = {0, 0, width - 1, height - 1};
  if (hasBase) {
    view = {std::min(view.left, base.left), std::min(view.top, base.top), std::max(view.right, base.right),
            std::max(view.bottom, base.bottom)};
  }
  *rect = view;
  return true;
}

SSystem::SString ZGLSpriteSmartTextView::GetText() {
  AutoLock lock(this, __LINE__);
  return m_strText;
}

void ZGLSpriteSmartTextView::SetText(const char16_t* markup) {
  AutoLock lock(this, __LINE__);
  m_strText = markup != nullptr ? markup : u"";
  if (m_strText.GetLength() > SSystem::kMaxMarkupUnits) {
    SSystem::Trace("ZGLSpriteSmartTextView: markup longer than %u units is cut\n",
                   static_cast<unsigned>(SSystem::kMaxMarkupUnits));
    m_strText.Assign(m_strText.GetString(), static_cast<int>(SSystem::kMaxMarkupUnits));
  }
  // The scroll position is kept across a change of text, and the linked bars are not told here;
  // UpdateScrollBars does that.
  SplitLines();
  UpdateLines();
}

void ZGLSpriteSmartTextView::SetTextFont(const char16_t* face, int) {
  AutoLock lock(this, __LINE__);
  // A null face keeps the current faces, yet the lines are still cut and laid out again.
  if (face != nullptr) {
    SSystem::SString resolved(face);
    ZGLSpriteText::ResolveFaceList(resolved);
    m_strFace = resolved;
    m_strRubyFace = resolved;
    PointStyleAtStrings();
  }
  SplitLines();
  UpdateLines();
}

int64_t ZGLSpriteSmartTextView::GetScrollPos(int direction) {
  AutoLock lock(this, __LINE__);
  return direction == 1 ? m_nScrollX : m_nScrollY;
}

void ZGLSpriteSmartTextView::SetScrollPos(int64_t value, int direction) {
  AutoLock lock(this, __LINE__);
  // Held to half the int32_t range, not to the content: ClampScroll does that for dragging and the
  // wheel.
  const auto position = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN / 2, INT32_MAX / 2));
  (direction == 1 ? m_nScrollX : m_nScrollY) = position;
  UpdateLines();
  PostUpdateRect(nullptr);
}

int64_t ZGLSpriteSmartTextView::GetScrollRange(int direction) { return direction == 1 ? 0 : GetContentHeight(); }

void ZGLSpriteSmartTextView::AttachScrollBar(ZGLSprite* scrollBar, int direction) {
  if (direction != 0 && direction != 2) {
    return;
  }
  {
    AutoLock lock(this, __LINE__);
    m_refScrollBar.Attach(scrollBar);
    // Only a ZGLSpriteScrollBar can take the listener. Any other sprite still receives the range
    // and position from UpdateScrollBars.
    if (auto* bar = vkl_cast<ZGLSpriteScrollBar>(scrollBar)) {
      bar->SetScrollListener(m_pScrollLink.get());
    }
  }
  UpdateScrollBars();
}

void ZGLSpriteSmartTextView::DetachScrollBar(ZGLSprite* scrollBar, int direction) {
  if (direction != 0 && direction != 2) {
    return;
  }
  AutoLock lock(this, __LINE__);
  SSystem::SObject* linked = m_refScrollBar.GetTarget();
  // A bar other than the linked one is ignored, so a late detach of an old bar cannot cut the link
  // to its successor.
  if (linked == scrollBar || (linked == nullptr && scrollBar == nullptr)) {
    if (auto* bar = vkl_cast<ZGLSpriteScrollBar>(scrollBar)) {
      bar->SetScrollListener(nullptr);
    }
    m_refScrollBar.Detach();
  }
}

bool ZGLSpriteSmartTextView::OnScroll(ZGLSprite* bar, int) {
  AutoLock lock(this, __LINE__);
  if (bar != nullptr) {
    m_nScrollY = static_cast<int32_t>(std::clamp<int64_t>(bar->GetScrollPos(0), INT32_MIN / 2, INT32_MAX / 2));
  }
  UpdateLines();
  return false;
}

bool ZGLSpriteSmartTextView::OnLButtonDown(double x, double y, uint64_t, uint64_t) {
  if ((m_flagsUI & uiFocusable) != 0) {
    SetKeyFocus();
  }
  m_ptDrag = {x, y};
  m_bDragging = true;
  SetMouseCapture();
  return true;
}

bool ZGLSpriteSmartTextView::OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) {
  if (m_bDragging) {
    // Only whole steps scroll, and the drag point moves only with them, so small moves add up:
    // from 100, a move to 100.3 rounds to 0 and is kept, and 100.6 then rounds to 1. The finite
    // test keeps NaN and infinity out of the integer conversion below.
    const double delta = std::round(y - m_ptDrag.y);
    if (delta != 0.0 && std::isfinite(delta)) {
      {
        AutoLock lock(this, __LINE__);
        // Subtracted so that the text follows the pointer: dragging down by 10 lowers the position
        // by 10.
        m_nScrollY = static_cast<int32_t>(std::clamp<double>(m_nScrollY - delta, INT32_MIN / 2, INT32_MAX / 2));
        ClampAndLayOut();
      }
      UpdateScrollBars();
      m_ptDrag = {x, y};
    }
  }
  return ZGLSprite::OnMouseMove(x, y, flags, extra);
}

bool ZGLSpriteSmartTextView::OnLButtonUp(double, double, uint64_t, uint64_t) {
  if (m_bDragging) {
    ReleaseMouseCapture();
    m_bDragging = false;
  }
  return true;
}

void ZGLSpriteSmartTextView::OnMouseLeave(uint64_t flags, uint64_t extra) {
  if (m_bDragging) {
    ReleaseMouseCapture();
    m_bDragging = false;
  }
  ZGLSprite::OnMouseLeave(flags, extra);
}

bool ZGLSpriteSmartTextView::OnMouseWheel(int delta, double, double, uint64_t, uint64_t) {
  {
    AutoLock lock(this, __LINE__);
    const int64_t step = m_style.text.context.pitchLine != 0 ? m_style.text.context.pitchLine : m_style.text.font.nSize;
    // A delta of 256 scrolls one line pitch: with pitch 20, -128 gives -10. Multiplying first, in
    // 64 bits, keeps the fractions of a step that dividing first would lose and cannot overflow.
    const int64_t next = int64_t{m_nScrollY} + int64_t{delta} * step / 256;
    m_nScrollY = static_cast<int32_t>(std::clamp<int64_t>(next, INT32_MIN / 2, INT32_MAX / 2));
    ClampAndLayOut();
  }
  UpdateScrollBars();
  return true;
}

// --- Stored data.

int ZGLSpriteSmartTextView::WriteObject(SSystem::SFileInterface* file) {
  AutoLock lock(this, __LINE__);
  // The line sprites are made from the text whenever it is laid out: stored
  // too, a view read back would show every line twice, and once more after
  // each further round.
  for (auto& line : m_lines) {
    if (line->sprite != nullptr) {
      DetachChild(line->sprite.get());
    }
  }
  const int base = ZGLSprite::WriteObject(file);
  // The sprites become children again before the base's result is looked at, so a failed write
  // also leaves the view showing its lines.
  for (auto& line : m_lines) {
    if (line->sprite != nullptr) {
      AddChild(line->sprite.get());
    }
  }
  if (base != 0) {
    return 1;
  }
  ZGLRecordWriter strings;
  strings.String(m_strFace).String(m_strRubyFace).String(m_strProhibition);
  bool complete = strings.WriteTo(file);
  // The write stands before the && so that it runs even after an earlier failure; the same goes
  // for the last record.
  complete = m_style.WriteTo(*file) == 0 && complete;
  ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
  SSystem::SObject* skin = m_refSkin.GetTarget();
  ZGLRecordWriter rest;
  // The skin is stored by its name in the current mapper, not by its contents. The order of all
  // these fields must match ReadObject.
  rest.String(mapper != nullptr && skin != nullptr ? mapper->GetObjectName(skin) : SSystem::SString());
  rest.U32(IsBuffered() ? kStoredBuffered : 0).I32(m_nViewWidth).I32(m_nViewHeight).I32(m_nScrollX).I32(m_nScrollY);
  rest.String(m_strText);
  complete = rest.WriteTo(file) && complete;
  return complete ? 0 : 1;
}

int ZGLSpriteSmartTextView::ReadObject(SSystem::SFileInterface* file) {
  if (ZGLSprite::ReadObject(file) != 0) {
    return 1;
  }
  SSystem::SString face;
  SSystem::SString rubyFace;
  SSystem::SString rules;
  ZGLSpriteMessage::MessageStyle style;
  SSystem::SString skinName;
  ZGLRecordReader place;
  SSystem::SString text;
  // Everything is read into locals in stored order, so a failure here leaves the text, style and
  // scroll position alone. The 20 bytes are the flags, width, height and two scroll positions,
  // four bytes each.
  if (!zglReadBoundedString(file, face, SSystem::kMaxStreamTextUnits) ||
      !zglReadBoundedString(file, rubyFace, SSystem::kMaxStreamTextUnits) ||
      !zglReadBoundedString(file, rules, SSystem::kMaxStreamTextUnits) || style.ReadFrom(*file) != 0 ||
      !zglReadBoundedString(file, skinName, SSystem::kMaxStreamTextUnits) || !place.Load(file, 20) ||
      !zglReadBoundedString(file, text, SSystem::kMaxMarkupUnits)) {
    return 1;
  }
  const uint32_t flags = place.U32();
  const int32_t width = place.I32();
  const int32_t height = place.I32();
  const int32_t scrollX = place.I32();
  const int32_t scrollY = place.I32();
  ZGLObject* skin = nullptr;
  if (ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
      mapper != nullptr && skinName.GetLength() != 0) {
    skin = vkl_cast<ZGLSkinManager>(mapper->FindObject(skinName.GetString()));
  }
  // These point at locals, which is enough because TakeStyle copies the strings. The default rules
  // are passed by address so that TakeStyle recognises them.
  style.text.font.strFace = face.GetString();
  style.ruby.strFace = rubyFace.GetString();
  style.text.context.strProhibition = rules.GetLength() != 0 ? rules.GetString() : g_szDefaultProhibition;
  {
    AutoLock lock(this, __LINE__);
    // TakeStyle, unlike SetMessageStyle, does not lay out, so lines are made just once, at the
    // end, with style, skin, size and position all in place.
    TakeStyle(style);
    m_refSkin.Attach(skin);
  }
  if (width != 0 || height != 0) {
    SetBufferSize(width, height, (flags & kStoredBuffered) != 0);
  }
  AutoLock lock(this, __LINE__);
  // Set before UpdateLines, which measures from the top down to this position and makes sprites
  // for the lines visible there.
  m_nScrollX = scrollX;
  m_nScrollY = scrollY;
  m_strText = text;
  SplitLines();
  UpdateLines();
  return 0;
}

}  // namespace ZorvikGL
