// The container items of a basic form.
#include "common/zorvikglx/sprite/zglx_basic_form_containers.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_image.h"

namespace ZorvikGL {

// Implements the items that hold other content: a nested form, a frame assembled from stretched
// images, and a hosted sprite. Drawing puts the item's affine and transparency on the draw list
// for one scope; a buffered sub-form draws an image of its nested form, rendered again only when
// that form's update flag is set. Mouse points travel inward, mapped to local space. Update marks,
// captures and commands travel outward, with a stub sprite relaying those of the hosted sprite to
// the form.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm::SubForm, "ZorvikGL::ZGLBasicForm::SubForm", ZGLBasicForm::Item)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm::StretchFrame, "ZorvikGL::ZGLBasicForm::StretchFrame", ZGLBasicForm::Item)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm::Sprite, "ZorvikGL::ZGLBasicForm::Sprite", ZGLBasicForm::Item)

namespace {

// Puts the list's affine and transparency under item's for the draws of a
// container's content, and restores them when it goes.
class ScopedItemSpace {
 public:
  ScopedItemSpace(ZGLDrawImageParamList* list, const ZGLBasicForm::Item& item)
      : m_pList(list), m_affine(list->m_affine), m_nTransparency(list->m_nTransparency) {
    // A content point goes through the item's affine first and the list's after it. Transparencies
    // combine by multiplying what each lets through: own 128 under outer 128 gives 256 - (128 *
    // 128 >> 8) = 192. Both are limited to 256 first, so the unsigned subtractions cannot wrap.
    list->m_affine = MultiplyAffine(m_affine, item.GetAffine());
    const uint32_t outer = std::min<uint32_t>(m_nTransparency, 256);
    const auto own = static_cast<uint32_t>(std::clamp<int32_t>(item.m_nTransparency, 0, 256));
    list->m_nTransparency = own > 255 ? 256 : 256 - (((256 - own) * (256 - outer)) >> 8);
  }
  ~ScopedItemSpace() {
    m_pList->m_affine = m_affine;
    m_pList->m_nTransparency = std::min<uint32_t>(m_nTransparency, 256);
  }
  ScopedItemSpace(const ScopedItemSpace&) = delete;
  ScopedItemSpace& operator=(const ScopedItemSpace&) = delete;

 private:
  ZGLDrawImageParamList* m_pList;
  ZGLAffine m_affine;
  uint32_t m_nTransparency;
};

// A 32-bit image of width x height, or null.
std::unique_ptr<ZGLImage> NewBufferImage(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) {
    return nullptr;
  }
  auto image = std::make_unique<ZGLImage>();
  if (image->CreateBuffer(width, height, formatARGB, 32) != 0) {
    return nullptr;
  }
  return image;
}

// Premultiplied pixel scaled by an alpha of 0 to 255, rounded.
uint32_t ScaleByAlpha(uint32_t pixel, uint32_t alpha) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // All four channels, alpha included, are scaled alike, so the pixel stays premultiplied. A
    // channel of 200 at alpha 128 gives (25600 + 127) / 255 = 100, and alpha 255 leaves it
    // unchanged.
    result |= ((((pixel >> shift) & 0xFF) * alpha + 127) / 255) << shift;
  }
  return result;
}

// The part names of a stretch frame with the grid column and row each
// part sizes (-1: none).
struct PartPlace {
  const char16_t* frameId;
  int column;
  int row;
};
// kGrid refers to these entries by index, so the order of the two tables must change together. The
// back has no cell of its own because DrawTo stretches it separately behind the others.
constexpr PartPlace kParts[ZGLBasicForm::StretchFrame::kPartCount] = {
    {u"upper_left", 0, 0},     {u"upper_center_l", 1, 0}, {u"upper_center", 2, 0}, {u"upper_center_r", 3, 0},
    {u"upper_right", 4, 0},    {u"left_upper", 0, 1},     {u"left", 0, 2},         {u"left_under", 0, 3},
    {u"right_upper", 4, 1},    {u"right", 4, 2},          {u"right_under", 4, 3},  {u"under_left", 0, 4},
    {u"under_center_l", 1, 4}, {u"under_center", 2, 4},   {u"under_center_r", 3, 4}, {u"under_right", 4, 4},
    {u"back_frame", -1, -1}};

// The part drawn in each cell of the 5 x 5 grid (-1: none).
constexpr int kGrid[5][5] = {
    {0, 1, 2, 3, 4}, {5, -1, -1, -1, 8}, {6, -1, -1, -1, 9}, {7, -1, -1, -1, 10}, {11, 12, 13, 14, 15}};

// How a span of five cells stretches to fill size: the factor of the
// stretched cells and which cells stretch.
struct Stretch {
  float factor = 1.0f;
  bool cells[5] = {};
};

// If cell 1 or 3 has a size, those two take up the spare length and the middle keeps its own;
// otherwise the middle takes it all. Sizes 10, 20, 30, 20, 10 at size 200 leave a span of 180, so
// the factor is (180 - 30) / 40 = 3.75 and the cells fill 10 + 75 + 30 + 75 + 10. When all three
// are empty, nothing stretches.
Stretch StretchOf(const int32_t (&sizes)[5], int32_t size) {
  Stretch stretch;
  const int32_t sides = sizes[1] + sizes[3];
  const int32_t least = sides > 0 ? sizes[2] : 0;
  // With side cells the span never drops below the middle's size, so a draw size that is too small
  // collapses the sides to nothing instead of giving them a negative factor.
  const int32_t span = std::max<int32_t>(size - sizes[0] - sizes[4], least);
  if (sides > 0) {
    stretch.factor = static_cast<float>(span - sizes[2]) / static_cast<float>(sides);
    stretch.cells[1] = stretch.cells[3] = true;
  } else if (sizes[2] > 0) {
    stretch.factor = static_cast<float>(span) / static_cast<float>(sizes[2]);
    stretch.cells[2] = true;
  }
  stretch.factor = std::max(stretch.factor, 0.0f);
  return stretch;
}

}  // namespace

// --- Sub-form.

ZGLBasicForm::SubForm::SubForm(ZGLBasicForm* form) : m_pNested(form) {
  if (form != nullptr) {
    // This link lets code in the nested form climb to the enclosing item and form, as
    // StubSprite::BubbleCommand does. A null form is accepted: the item then draws nothing and is
    // never hit.
    form->SetParentItem(this);
  }
}

ZGLBasicForm::SubForm::~SubForm() = default;

void ZGLBasicForm::SubForm::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  m_margin[0] = left;
  m_margin[1] = top;
  m_margin[2] = right;
  m_margin[3] = bottom;
}

bool ZGLBasicForm::SubForm::CreateBuffer(int32_t width, int32_t height) {
  // A size of zero or less, or a failed allocation, leaves no buffer, and DrawTo then draws the
  // nested form straight into the caller's list. A new buffer is empty, so the nested form is
  // marked updated to have it rendered on the next draw.
  m_pBuffer = NewBufferImage(width, height);
  m_bBuffered = m_pBuffer != nullptr;
  if (m_bBuffered && m_pNested != nullptr) {
    m_pNested->SetUpdated(true);
  }
  return m_bBuffered;
}

bool ZGLBasicForm::SubForm::CreateMaskedBuffer(ZGLImageObject* alpha) {
  if (alpha == nullptr) {
    return false;
  }
  m_pAlpha = alpha;
  const ZGLSize size = alpha->GetSize();
  if (!CreateBuffer(size.w, size.h)) {
    return false;
  }
  // ApplyMask works pixel for pixel, so both buffers take the alpha image's size. If this second
  // image cannot be made, the sub-form stays buffered but unmasked, although the result is false.
  m_pMasked = NewBufferImage(size.w, size.h);
  m_bMasked = m_pMasked != nullptr;
  return m_bMasked;
}

void ZGLBasicForm::SubForm::SetScrollable(bool scrollable, bool vertical) {
  m_bScrollable = scrollable;
  m_bVertical = vertical;
}

void ZGLBasicForm::SubForm::SetScrollBar(TrackBar* bar) {
  m_refScrollBar.Attach(bar);
  if (bar == nullptr) {
    return;
  }
  bar->AddScrollListener(this);
  m_bScrollable = true;
  // The scroll limits depend on the buffer's size, so the bar gets its range and position here
  // only when a buffer exists already. Detaching with null leaves the scrollable flag as it was.
  if (m_bBuffered) {
    SetScroll(m_scroll, true);
  }
}

S2DVector ZGLBasicForm::SubForm::InnerPoint(const S2DVector& local) const {
  // Reverses the origin RenderBuffer draws with: at margin 8 and scroll 30, local 40 is nested
  // point 62, which is drawn at 62 + 8 - 30 = 40. The two must change together, or hits would miss
  // what is shown.
  S2DVector inner = {local.x - static_cast<float>(m_margin[0]), local.y - static_cast<float>(m_margin[1])};
  if (CanScroll()) {
    inner.x += m_scroll.x;
    inner.y += m_scroll.y;
  }
  return inner;
}

bool ZGLBasicForm::SubForm::IsInsideBuffer(const S2DVector& local) const {
  if (m_pBuffer == nullptr) {
    return false;
  }
  const ZGLSize size = m_pBuffer->GetSize();
  return local.x >= 0.0f && local.y >= 0.0f && local.x < static_cast<float>(size.w) &&
         local.y < static_cast<float>(size.h);
}

void ZGLBasicForm::SubForm::SetScroll(const S2DVector& target, bool notify) {
  const ZGLSize buffer = m_pBuffer != nullptr ? m_pBuffer->GetSize() : ZGLSize{0, 0};
  const Rect inner = m_pNested != nullptr ? m_pNested->GetRect() : Rect{};
  // The limit is the part of the nested form, margins included, that does not fit the buffer:
  // height 500 with margins of 10 and 10 in a buffer of 200 scrolls up to 320. Content that fits
  // gives 0. The sum is made in 64 bits so that large sizes cannot overflow.
  const float maxX = std::max(
      static_cast<float>(int64_t{inner.width} + m_margin[0] + m_margin[2] - buffer.w), 0.0f);
  const float maxY = std::max(
      static_cast<float>(int64_t{inner.height} + m_margin[1] + m_margin[3] - buffer.h), 0.0f);
  if (m_bVertical) {
    // Only one axis scrolls; the other is forced to 0 whatever the target asks for.
    m_scroll = {0.0f, std::clamp(target.y, 0.0f, maxY)};
  } else {
    m_scroll = {std::clamp(target.x, 0.0f, maxX), 0.0f};
  }
  TrackBar* bar = m_refScrollBar.Get();
  // The range is set before the position, so the bar has its new limits when the position arrives.
  // OnScroll passes notify as false, which keeps a change that came from the bar from being sent
  // back to it.
  if (notify && bar != nullptr) {
    bar->SetScrollRange(static_cast<int32_t>(m_bVertical ? maxY : maxX));
    bar->SetScrollPos(static_cast<int32_t>(std::lround(m_bVertical ? m_scroll.y : m_scroll.x)));
  }
  if (m_pNested != nullptr) {
    // Scrolling changes no nested item, so the flag must be set by hand; otherwise DrawTo would
    // show the buffer rendered at the old offset.
    m_pNested->SetUpdated(true);
  }
  MarkUpdate();
}

void ZGLBasicForm::SubForm::OnScroll(int32_t position) {
  if (!CanScroll()) {
    return;
  }
  const auto value = static_cast<float>(position);
  SetScroll(m_bVertical ? S2DVector{m_scroll.x, value} : S2DVector{value, m_scroll.y}, false);
}

void ZGLBasicForm::SubForm::RenderBuffer() {
  if (m_pBuffer == nullptr || m_pNested == nullptr) {
    return;
  }
  if (m_pContext == nullptr) {
    m_pContext = std::make_unique<S3DSoftwareBufferedRenderer>();
  }
  ZGLDrawImageParamList list;
  // The list starts with only margins and scroll, not the item's own affine, which DrawTo applies
  // later to the finished image. Moving, rotating or fading the item therefore needs no new
  // rendering.
  S2DVector origin = {static_cast<float>(m_margin[0]), static_cast<float>(m_margin[1])};
  if (m_bScrollable) {
    origin.x -= m_scroll.x;
    origin.y -= m_scroll.y;
  }
  list.m_affine = {1.0f, 0.0f, 0.0f, 1.0f, origin.x, origin.y};
  m_pNested->DrawTo(&list);
  m_pContext->AttachTargetImage(m_pBuffer.get(), nullptr, nullptr);
  m_pContext->ResetTransformation();
  // The old picture is cleared to zero first, since nested items may leave pixels uncovered and
  // earlier content would show through there.
  m_pContext->FillClearTarget(0, clearTargetColor);
  list.PaintTo(m_pContext.get());
  m_pContext->Finish();
  m_pContext->DetachTargetImage();
  // The mask reads the buffer's pixels, so it must wait until painting is finished and the target
  // is detached.
  if (m_bMasked) {
    ApplyMask();
  }
}

// The masked buffer holds the buffer's colours under the alpha image's
// alpha, pixel for pixel.
void ZGLBasicForm::SubForm::ApplyMask() {
  ZGLImageInfo source{};
  ZGLImageInfo target{};
  const uint8_t* from = m_pBuffer->LockBuffer(&source, lockRead, nullptr);
  uint8_t* to = m_pMasked->LockBuffer(&target, lockWrite, nullptr);
  if (from != nullptr && to != nullptr) {
    const int32_t width = std::min(source.width, target.width);
    const int32_t height = std::min(source.height, target.height);
    for (int32_t y = 0; y < height; ++y) {
      // pitchLine counts bytes, so rows are found on byte pointers before the cast to pixels. The
      // product is formed as ptrdiff_t, which also suits a negative pitch.
      const auto* in = reinterpret_cast<const uint32_t*>(from + static_cast<ptrdiff_t>(y) * source.pitchLine);
      auto* out = reinterpret_cast<uint32_t*>(to + static_cast<ptrdiff_t>(y) * target.pitchLine);
      for (int32_t x = 0; x < width; ++x) {
        // mask is reset for each pixel, so a GetPixel that writes nothing gives alpha 0 and a
        // transparent result, not the neighbour's value.
        uint32_t mask = 0;
        m_pAlpha->GetPixel(&mask, static_cast<unsigned>(x), static_cast<unsigned>(y));
        out[x] = ScaleByAlpha(in[x], mask >> 24);
      }
    }
  }
  // Each lock is released only if it was obtained, so one failed lock does not leave the other
  // image locked.
  if (to != nullptr) {
    m_pMasked->UnlockBuffer(lockWrite);
  }
  if (from != nullptr) {
    m_pBuffer->UnlockBuffer(lockRead);
  }
}

void ZGLBasicForm::SubForm::DrawTo(ZGLDrawImageParamList* list) {
  if (!IsShown() || m_pNested == nullptr) {
    return;
  }
  // A hidden item returns before this point and keeps the flag, so changes made while it was
  // hidden are rendered when it is next shown. The flag is cleared only after rendering.
  if (m_bBuffered && m_pNested->IsUpdated()) {
    RenderBuffer();
    m_pNested->SetUpdated(false);
  }
  ScopedItemSpace space(list, *this);
  if (!m_bBuffered) {
    m_pNested->DrawTo(list);
    return;
  }
  // The paint parameters stay at their defaults because the position and transparency already sit
  // on the list.
  const ZGLPaintParam plain{};
  list->AppendImage(&plain, m_bMasked ? m_pMasked.get() : m_pBuffer.get(), nullptr);
}

bool ZGLBasicForm::SubForm::FrameUpdate(uint32_t msecElapsed) {
  return m_pNested != nullptr && m_pNested->FrameUpdate(msecElapsed);
}

bool ZGLBasicForm::SubForm::HitTest(const S2DVector& point) {
  S2DVector local;
  if (!IsShown() || m_pNested == nullptr || !MapToLocal(&local, point)) {
    return false;
  }
  // A scrollable sub-form is hit anywhere in its buffer, even between nested items, so that empty
  // space can be dragged and wheeled. Otherwise only nested items count.
  if (CanScroll() && IsInsideBuffer(local)) {
    return true;
  }
  return m_pNested->HitTest(InnerPoint(local));
}

ZGLBasicForm::Item* ZGLBasicForm::SubForm::HitTestItem(S2DVector* local, const S2DVector& point) {
  S2DVector own;
  if (!IsShown() || m_pNested == nullptr || !MapToLocal(&own, point)) {
    return nullptr;
  }
  // Nested items come before the sub-form itself, so its scrolling area does not hide them.
  // FindItemAt changes no hover state, which makes this usable as a plain query.
  if (Item* inner = m_pNested->FindItemAt(local, InnerPoint(own))) {
    return inner;
  }
  if (CanScroll() && IsInsideBuffer(own)) {
    if (local != nullptr) {
      *local = own;
    }
    return this;
  }
  return nullptr;
}

void ZGLBasicForm::SubForm::OnMouseMove(const S2DVector& local) {
  if (m_bDragging) {
    S2DVector p = local;
    if (CanScroll()) {
      p.x += m_scroll.x;
      p.y += m_scroll.y;
    }
    // The anchor is the nested point grabbed at the press, and the scroll moves to keep it under
    // the pointer. A press at 100 with scroll 50 and no margin anchors 150; moving to 80 gives 80
    // + 50 - 150 = -20 and scroll 70. As the anchor stays fixed, reaching a limit causes no drift.
    const float dx = p.x - static_cast<float>(m_margin[0]) - m_anchor.x;
    const float dy = p.y - static_cast<float>(m_margin[1]) - m_anchor.y;
    SetScroll({m_scroll.x - dx, m_scroll.y - dy}, true);
  }
  if (m_pNested != nullptr) {
    S2DVector inner;
    // HitTestItem is used here because it also changes the nested form's hovered item and tells
    // the previous one that the mouse left. InnerPoint already sees the scroll set by the drag
    // above.
    if (Item* item = m_pNested->HitTestItem(&inner, InnerPoint(local))) {
      item->OnMouseMove(inner);
    }
  }
  Item::OnMouseMove(local);
}

void ZGLBasicForm::SubForm::OnMouseLeave() {
  if (m_bDragging) {
    m_bDragging = false;
    ReleaseCapture();
  }
  if (m_pNested != nullptr) {
    // The nested form gets no further moves from which it could notice the change, so its hovered
    // item is told here, before the record of it is cleared.
    if (Item* hovered = m_pNested->GetHoveredItem()) {
      hovered->OnMouseLeave();
    }
    m_pNested->ClearHoveredItem();
  }
  Item::OnMouseLeave();
}

bool ZGLBasicForm::SubForm::OnMouseWheel(const S2DVector& local, float amount) {
  bool handled = false;
  if (CanScroll()) {
    S2DVector target = m_scroll;
    (m_bVertical ? target.y : target.x) += amount * m_wheelStep;
    // Positive amounts raise the scroll offset. The nested item under the pointer and the listener
    // are still called after a scroll, because each call stands to the left of its || operator.
    SetScroll(target, true);
    handled = true;
  }
  if (m_pNested != nullptr) {
    S2DVector inner;
    if (Item* item = m_pNested->HitTestItem(&inner, InnerPoint(local)); item != nullptr && item != this) {
      handled = item->OnMouseWheel(inner, amount) || handled;
    }
  }
  return Item::OnMouseWheel(local, amount) || handled;
}

bool ZGLBasicForm::SubForm::OnButtonDown(const S2DVector& local, int button) {
  bool handled = false;
  if (CanScroll() && button == buttonLeft) {
    m_bDragging = true;
    m_anchor = {m_scroll.x + local.x - static_cast<float>(m_margin[0]),
                m_scroll.y + local.y - static_cast<float>(m_margin[1])};
    // The form returns a captured item wherever the point lies, so the drag goes on when the
    // pointer leaves the buffer.
    SetCapture();
    handled = true;
  }
  return Item::OnButtonDown(local, button) || handled;
}

bool ZGLBasicForm::SubForm::OnButtonUp(const S2DVector& local, int button) {
  bool handled = false;
  // Releasing any button ends the drag, not just the left one that began it.
  if (m_bDragging) {
    m_bDragging = false;
    ReleaseCapture();
    handled = true;
  }
  return Item::OnButtonUp(local, button) || handled;
}

// --- Stretch frame.

void ZGLBasicForm::StretchFrame::SetImageSet(const ZGLBasicFormImageSet* set) {
  m_pImageSet = set;
  // The loop below only raises column and row sizes, so those of the previous set must be cleared
  // first. With a null set the cleared images leave nothing to draw.
  std::fill(std::begin(m_columns), std::end(m_columns), 0);
  std::fill(std::begin(m_rows), std::end(m_rows), 0);
  std::fill(std::begin(m_parts), std::end(m_parts), nullptr);
  if (set == nullptr) {
    return;
  }
  for (unsigned i = 0; i < kPartCount; ++i) {
    const int frame = set->FindFrame(kParts[i].frameId);
    m_parts[i] = frame >= 0 ? set->GetImage(static_cast<unsigned>(frame)) : nullptr;
    if (m_parts[i] == nullptr || kParts[i].column < 0) {
      continue;
    }
    const ZGLSize size = m_parts[i]->GetSize();
    // A column is as wide as its widest image and a row as high as its highest: left parts 8 and
    // 12 wide make a column of 12. DrawTo places a smaller image at the top left of its cell.
    m_columns[kParts[i].column] = std::max(m_columns[kParts[i].column], size.w);
    m_rows[kParts[i].row] = std::max(m_rows[kParts[i].row], size.h);
  }
}

void ZGLBasicForm::StretchFrame::SetInnerMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  m_inner[0] = left;
  m_inner[1] = top;
  m_inner[2] = right;
  m_inner[3] = bottom;
}

void ZGLBasicForm::StretchFrame::SetBackMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  m_back[0] = left;
  m_back[1] = top;
  m_back[2] = right;
  m_back[3] = bottom;
}

void ZGLBasicForm::StretchFrame::SetDrawSize(int32_t width, int32_t height) {
  m_drawWidth = width;
  m_drawHeight = height;
}

void ZGLBasicForm::StretchFrame::DrawPart(ZGLDrawImageParamList* list, unsigned part, float sx, float sy, float ox,
                                          float oy) {
  ZGLPaintParam param;
  ZGLAffine affine;
  MakeDrawParam(&param, &affine);
  // param points at affine, so this change reaches the draw record. The part's scale and offset
  // apply before the item's transform, so the whole frame moves, zooms and rotates as one.
  affine = MultiplyAffine(affine, {sx, 0.0f, 0.0f, sy, ox, oy});
  list->AppendImage(&param, m_parts[part], nullptr);
}

void ZGLBasicForm::StretchFrame::DrawTo(ZGLDrawImageParamList* list) {
  if (!IsShown()) {
    return;
  }
  const Stretch across = StretchOf(m_columns, m_drawWidth);
  const Stretch down = StretchOf(m_rows, m_drawHeight);
  if (ZGLImageObject* back = m_parts[kBackPart]) {
    const ZGLSize size = back->GetSize();
    if (size.w > 0 && size.h > 0) {
      // The back fills the frame less its margins: width 200 with margins 4 and 6 runs from 4 to
      // 194, so an image 38 wide is scaled by 5. The lower bound of corners plus middle is the one
      // StretchOf keeps when there are side cells.
      const auto right = static_cast<float>(std::max(m_drawWidth, m_columns[0] + m_columns[2] + m_columns[4]) - m_back[2]);
      const auto bottom = static_cast<float>(std::max(m_drawHeight, m_rows[0] + m_rows[2] + m_rows[4]) - m_back[3]);
      const auto left = static_cast<float>(m_back[0]);
      const auto top = static_cast<float>(m_back[1]);
      DrawPart(list, kBackPart, (right - left) / static_cast<float>(size.w), (bottom - top) / static_cast<float>(size.h),
               left, top);
    }
  }
  float y = 0.0f;
  for (int row = 0; row < 5; ++row) {
    const float sy = down.cells[row] ? down.factor : 1.0f;
    float x = 0.0f;
    for (int column = 0; column < 5; ++column) {
      const float sx = across.cells[column] ? across.factor : 1.0f;
      const int part = kGrid[row][column];
      if (part >= 0 && m_parts[part] != nullptr) {
        DrawPart(list, static_cast<unsigned>(part), sx, sy, x, y);
      }
      // The position advances by the scaled cell size even where no image was drawn, so a missing
      // part leaves a gap and its neighbours keep their places.
      x += static_cast<float>(m_columns[column]) * sx;
    }
    y += static_cast<float>(m_rows[row]) * sy;
  }
}

// --- Sprite item.

ZGLBasicForm::Sprite::Sprite() = default;

ZGLBasicForm::Sprite::~Sprite() {
  // The hosted sprite is a child of the stub, so it is destroyed first, while its parent still
  // exists.
  m_pHosted.reset();
  m_pStub.reset();
}

void ZGLBasicForm::Sprite::SetSprite(ZGLSprite* sprite) {
  if (m_pStub == nullptr) {
    m_pStub = std::make_unique<StubSprite>(this);
  }
  if (m_pHosted != nullptr) {
    // Detached before it is deleted, so the stub never holds a child that is gone. The stub itself
    // is kept for the next sprite.
    m_pStub->DetachChild(m_pHosted.get());
    m_pHosted.reset();
  }
  m_pHosted.reset(sprite);
  if (sprite != nullptr) {
    m_pStub->AddChild(sprite);
  }
  MarkUpdate();
}

void ZGLBasicForm::Sprite::DrawTo(ZGLDrawImageParamList* list) {
  if (!IsShown() || m_pHosted == nullptr) {
    return;
  }
  ScopedItemSpace space(list, *this);
  // The hosted sprite hangs under the stub and not in the sprite tree that shows the form, so its
  // update, draw and after-draw steps are run here, in this order.
  m_pHosted->UpdateBuffer(ZGLSprite::viewMono);
  m_pHosted->DrawToImageList(list, nullptr, ZGLSprite::viewMono);
  m_pHosted->AfterDraw(ZGLSprite::viewMono);
}

bool ZGLBasicForm::Sprite::FrameUpdate(uint32_t msecElapsed) {
  if (m_pHosted == nullptr) {
    return false;
  }
  m_pHosted->FrameUpdate(msecElapsed);
  // The state is read after the sprite has advanced, so a change made in this very frame is
  // reported to the form.
  return m_pHosted->GetUpdateState() != 0;
}

bool ZGLBasicForm::Sprite::HitTest(const S2DVector& point) {
  S2DVector local;
  if (m_pHosted == nullptr || !IsShown() || !MapToLocal(&local, point)) {
    return false;
  }
  return m_pHosted->IsHitSprite(local.x, local.y);
}

void ZGLBasicForm::Sprite::OnMouseMove(const S2DVector& local) {
  if (m_pHosted != nullptr) {
    m_pHosted->OnMouseMove(local.x, local.y, 0, 0);
  }
  Item::OnMouseMove(local);
}

void ZGLBasicForm::Sprite::OnMouseLeave() {
  if (m_pHosted != nullptr) {
    m_pHosted->OnMouseLeave(0, 0);
  }
  Item::OnMouseLeave();
}

bool ZGLBasicForm::Sprite::OnMouseWheel(const S2DVector& local, float amount) {
  bool handled = false;
  if (m_pHosted != nullptr) {
    // The sprite takes the wheel as an integer in 256ths: 0.5 becomes 128 and -1 becomes -256.
    handled = m_pHosted->OnMouseWheel(static_cast<int>(std::lround(amount * 256.0f)), local.x, local.y, 0, 0);
  }
  return Item::OnMouseWheel(local, amount) || handled;
}

namespace {
uint64_t SpriteButtonFlags(int button) {
  // The left button has no flag of its own: 0, like any number other than 1 and 2, gives no flags.
  return button == 1 ? 0x10000 : button == 2 ? 0x20000 : 0;
}
}  // namespace

bool ZGLBasicForm::Sprite::OnButtonDown(const S2DVector& local, int button) {
  bool handled = false;
  if (m_pHosted != nullptr) {
    handled = m_pHosted->OnButtonDown(local.x, local.y, SpriteButtonFlags(button), 0);
  }
  return Item::OnButtonDown(local, button) || handled;
}

bool ZGLBasicForm::Sprite::OnButtonUp(const S2DVector& local, int button) {
  bool handled = false;
  if (m_pHosted != nullptr) {
    handled = m_pHosted->OnButtonUp(local.x, local.y, SpriteButtonFlags(button), 0);
  }
  return Item::OnButtonUp(local, button) || handled;
}

// --- Stub sprite.

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm::Sprite::StubSprite, "ZorvikGL::ZGLBasicForm::Sprite::StubSprite", ZGLSprite)

void ZGLBasicForm::Sprite::StubSprite::PostUpdateRect(const ZGLRect* rect) {
  ZGLSprite::PostUpdateRect(rect);
  // Without this mark, a change inside the hosted sprite would not reach the form or the forms
  // around it, and a buffered sub-form would go on showing its old image.
  m_pOwner->MarkUpdate();
}

bool ZGLBasicForm::Sprite::StubSprite::BubbleCommand(const char16_t* command, uint64_t param, uint64_t code,
                                                     int priority, bool overwritable) {
  // A nested form normally has a parent item and no sprite of its own, so the walk climbs from
  // form to item to form until it finds one that is shown by a sprite. That sprite gets the
  // command with all its arguments unchanged, and its answer is returned.
  for (ZGLBasicForm* form = m_pOwner->m_pForm; form != nullptr;) {
    if (ZGLSprite* formed = form->GetFormedSprite()) {
      return formed->OnCommand(command, param, code, priority, overwritable);
    }
    Item* parent = form->GetParentItem();
    form = parent != nullptr ? parent->m_pForm : nullptr;
  }
  // Reached when the owner is in no form or none of the enclosing forms has a sprite.
  return ZGLSprite::BubbleCommand(command, param, code, priority, overwritable);
}

int ZGLBasicForm::Sprite::StubSprite::SetMouseCapture() {
  // The owner item captures through its forms up to the sprite of the top form, so later mouse
  // events find their way back to this item; the base call then records the capture on the stub's
  // side. ReleaseMouseCapture undoes both in the same order.
  m_pOwner->SetCapture();
  return ZGLSprite::SetMouseCapture();
}

int ZGLBasicForm::Sprite::StubSprite::ReleaseMouseCapture() {
  m_pOwner->ReleaseCapture();
  return ZGLSprite::ReleaseMouseCapture();
}

}  // namespace ZorvikGL
