// ZorvikGL::ZGLSpriteFormed and ZGLSpriteFormFramed.
#include "common/zorvikglx/sprite/zglx_sprite_formed.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_basic_form_containers.h"
#include "common/zorvikglx/sprite/zglx_basic_form_items.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"

namespace ZorvikGL {

// Hosts a form inside a sprite: the form's items are drawn, hit-tested and addressed by path as if
// they were child sprites. FrameUpdate advances the form and posts a redraw when it changed,
// PrepareRender records its images in a draw list, and the two DrawChildren methods replay that
// list after the real children. Calls by path look for a form item first and use the base sprite's
// lookup when there is none. Mouse events likewise go to the form item under the point before the
// base class. The framed variant owns one more image, which it appends after the form's own.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteFormed, "ZorvikGL::ZGLSpriteFormed", ZGLSprite, zglNewSpriteFormed)
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteFormFramed, "ZorvikGL::ZGLSpriteFormFramed", ZGLSpriteFormed,
                        zglNewSpriteFormFramed)

namespace {

// Timeout for the detach that the destructor performs before the form is destroyed.
constexpr int64_t kFormedDetachTimeout = 100;
constexpr const char* kFormedSourceFile = __FILE__;

// Narrows the sprite interface's 64-bit scroll values to the 32-bit ones items take. Negative
// input becomes 0, and 5000000000 becomes 2147483647.
int32_t ClampToItemValue(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

// Converting an out-of-range double to an integer is undefined in C++, so both limits are tested
// before the cast. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t RoundToInt32(double value) {
  const double rounded = std::round(value);
  // The negated comparison also catches NaN, which compares false with everything and so yields
  // the minimum.
  if (!(rounded > std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return rounded < std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(rounded)
                                                        : std::numeric_limits<int32_t>::max();
}

// The button number of a mouse flag word: 1 right, 2 middle, else left.
int FormButton(uint64_t flags) {
  // The button code starts at bit 16 of the flag word, so a code of 2 there arrives as 2 << 16 and
  // comes out as 2.
  const uint64_t button = (flags & ZGLSprite::pointerButtonMask) >> 16;
  return button == 1 || button == 2 ? static_cast<int>(button) : ZGLBasicForm::Item::buttonLeft;
}

// Holds a sprite's lock for a by-id operation, at the caller's line.
class FormedLock {
 public:
  // The line is passed in because __LINE__ written here would name this constructor for every
  // lock. The sprite must outlive the guard, which keeps a plain pointer to it.
  FormedLock(ZGLSprite* sprite, int line) : m_pSprite(sprite) { m_pSprite->Lock(kFormedSourceFile, line, -1); }
  FormedLock(const FormedLock&) = delete;
  FormedLock& operator=(const FormedLock&) = delete;
  ~FormedLock() { m_pSprite->Unlock(); }

 private:
  ZGLSprite* m_pSprite;
};

using FormScope = ZGLBasicForm::Scope;

}  // namespace

// --- Creation, copy and stored data.

ZGLSpriteFormed::ZGLSpriteFormed() = default;

// Only the base state and the skin reference are carried over. The form, the parser and the
// recorded draw list stay with the source, so a copy needs its own AttachForm and SetFormParser.
ZGLSpriteFormed::ZGLSpriteFormed(const ZGLSpriteFormed& source) : ZGLSprite(source) {
  m_refSkin.Attach(source.m_refSkin.GetTarget());
}

ZGLSpriteFormed::~ZGLSpriteFormed() {
  // Detaching comes first, while the form still exists. The form is then destroyed explicitly,
  // before the remaining members and the base part, because it was given a pointer to this sprite
  // in AttachForm.
  DetachSyncTimeout(kFormedDetachTimeout);
  m_pForm.reset();
}

ZGLObject* ZGLSpriteFormed::Duplicate() { return new ZGLSpriteFormed(*this); }

int ZGLSpriteFormed::WriteObject(SSystem::SFileInterface* file) {
  const int result = ZGLSprite::WriteObject(file);
  ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
  SSystem::SObject* skin = m_refSkin.GetTarget();
  ZGLRecordWriter writer;
  // The skin is stored by its name in the current mapper, not by content. A string is written even
  // without a mapper or skin, an empty one then, so that ReadObject finds the same layout in each
  // case.
  writer.String(mapper != nullptr && skin != nullptr ? mapper->GetObjectName(skin) : SSystem::SString());
  // A failed write of the name gives 1; otherwise the result of the base class is passed on.
  return writer.WriteTo(file) ? result : 1;
}

int ZGLSpriteFormed::ReadObject(SSystem::SFileInterface* file) {
  if (ZGLSprite::ReadObject(file) != 0) {
    return 1;
  }
  SSystem::SString name;
  // The name is read even when no mapper can resolve it, which keeps the file position right for
  // whatever follows. Its length is bounded so that damaged data cannot ask for an arbitrarily
  // long string.
  if (!zglReadBoundedString(file, name, SSystem::kMaxStreamTextUnits)) {
    return 1;
  }
  ZGLSkinManager* skin = nullptr;
  if (ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
      mapper != nullptr && name.GetLength() != 0) {
    skin = vkl_cast<ZGLSkinManager>(mapper->FindObject(name.GetString()));
  }
  // Also called with null, so loading a record without a usable skin name replaces a skin set
  // earlier.
  SetSkinManager(skin);
  return 0;
}

// --- The form and its producers.

void ZGLSpriteFormed::AttachForm(ZGLBasicForm* form) {
  AutoLock lock(this, __LINE__);
  // Attaching the form already held must stop here: resetting the owning pointer to its own object
  // would destroy that form and keep a dangling pointer.
  if (form == m_pForm.get()) {
    return;
  }
  // The list holds image pointers recorded from the old form, so it is emptied before that form is
  // destroyed.
  m_listDraw.Clear();
  m_pForm.reset(form);
  if (form == nullptr) {
    // m_pForm is null by now, so this takes the base class path of PostUpdateRect.
    PostUpdateRect(nullptr);
    return;
  }
  form->SetFormedSprite(this);
  const ZGLBasicForm::Rect& rect = form->GetRect();
  // The centre is the negated origin of the form: a form rectangle starting at (-20, -10) gives
  // the centre (20, 10).
  const ZGLDoublePoint center = {-static_cast<double>(rect.x), -static_cast<double>(rect.y)};
  if (m_param.vCenter.x != center.x || m_param.vCenter.y != center.y) {
    // Updates are posted on both sides of the change, once under the old centre and once under the
    // new one, since moving the centre shifts where the sprite appears.
    PostUpdate();
    m_param.vCenter = center;
    PostUpdate();
  }
}

void ZGLSpriteFormed::SetSkinManager(ZGLSkinManager* skin) {
  AutoLock lock(this, __LINE__);
  m_refSkin.Attach(skin != nullptr ? static_cast<ZGLObject*>(skin) : nullptr);
}

ZGLSkinManager* ZGLSpriteFormed::GetSkinManager() const { return vkl_cast<ZGLSkinManager>(m_refSkin.GetTarget()); }

void ZGLSpriteFormed::SetFormParser(ZGLBasicFormParser* parser) {
  AutoLock lock(this, __LINE__);
  m_refParser.Attach(parser);
}

ZGLBasicFormParser* ZGLSpriteFormed::GetFormParser() const { return m_refParser.Get(); }

// --- Frame update and drawing.

void ZGLSpriteFormed::FrameUpdate(uint32_t msecElapsed) {
  ZGLSprite::FrameUpdate(msecElapsed);
  ZGLBasicForm* form = m_pForm.get();
  if (form == nullptr) {
    return;
  }
  form->FrameUpdate(msecElapsed);
  if (form->IsUpdated()) {
    // The form's flag is taken down before posting, so the next frame reports only changes made
    // since this one.
    form->SetUpdated(false);
    PostUpdateRect(nullptr);
  }
}

void ZGLSpriteFormed::PrepareRender() {
  ZGLSprite::PrepareRender();
  // The list is rebuilt on each call. For a hidden or fully transparent sprite it stays empty, and
  // the draw methods then add nothing of the form.
  m_listDraw.Clear();
  if (m_bVisible && m_param.nTransparency < 256) {
    DrawForm(&m_listDraw);
  }
}

void ZGLSpriteFormed::DrawForm(ZGLDrawImageParamList* list) {
  if (m_pForm != nullptr) {
    m_pForm->DrawTo(list);
  }
}

void ZGLSpriteFormed::DrawChildren(ZGLPaintContextInterface* context, int view) {
  ZGLSprite::DrawChildren(context, view);
  // Replays what PrepareRender recorded instead of asking the live form, so form changes made
  // after that call show up only after the next one. The form comes after the child sprites and
  // thus lies over them.
  if (m_listDraw.GetCount() != 0) {
    m_listDraw.PaintTo(context);
  }
}

void ZGLSpriteFormed::DrawChildrenToImageList(ZGLDrawImageParamList* list, int view) {
  ZGLSprite::DrawChildrenToImageList(list, view);
  const unsigned count = m_listDraw.GetCount();
  const ZGLPaintParam* params = m_listDraw.GetParams();
  ZGLImageObject* const* images = m_listDraw.GetImages();
  const ZGLImageRect* rects = m_listDraw.GetSourceRects();
  // Same order as DrawChildren: children first, then the form. The source rectangle array may be
  // absent, in which case each image is appended without one.
  for (unsigned i = 0; i < count; ++i) {
    list->AppendImage(&params[i], images[i], rects != nullptr ? &rects[i] : nullptr);
  }
}

bool ZGLSpriteFormed::GetUpdateRect(ZGLRect* rect) {
  // A buffered sprite leaves its extent to the base class even when it has a form.
  if (m_pForm == nullptr || IsBuffered()) {
    return ZGLSprite::GetUpdateRect(rect);
  }
  const ZGLBasicForm::Rect& form = m_pForm->GetRect();
  // Right and bottom are inclusive: a form at x = 10 with width 100 ends at pixel 109, and the
  // margin is added to that. The sums use 64 bits so that a form near the 32-bit limits cannot
  // overflow before it is clamped.
  const int64_t right = int64_t{form.x} + form.width - 1 + kFormRedrawMargin;
  const int64_t bottom = int64_t{form.y} + form.height - 1 + kFormRedrawMargin;
  const auto clamp = [](int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  };
  ZGLRect grown = {clamp(int64_t{form.x} - kFormRedrawMargin), clamp(int64_t{form.y} - kFormRedrawMargin),
                   clamp(right), clamp(bottom)};
  // The result is built in a local, so the caller's rectangle is untouched when the transform
  // fails.
  if (!TransformRectToParent(&grown)) {
    return false;
  }
  *rect = grown;
  return true;
}

// With a form attached the given rectangle is ignored and the whole sprite counts as changed,
// because a form reports that it changed but not where.
void ZGLSpriteFormed::PostUpdateRect(const ZGLRect* rect) {
  if (m_pForm == nullptr) {
    ZGLSprite::PostUpdateRect(rect);
    return;
  }
  AutoLock lock(this, __LINE__);
  // A full update is already pending, so repeated calls, such as one per mouse move, do not climb
  // the parent chain again. The state is set before the calls below, so a nested call returns here
  // as well.
  if (m_nUpdateState == updateAll) {
    return;
  }
  m_nUpdateState = updateAll;
  // A buffered sprite posts its own update; an unbuffered one has its parent redraw completely.
  if (IsBuffered()) {
    PostUpdate();
    return;
  }
  ZGLSprite* parent = GetParent();
  if (parent != nullptr) {
    parent->PostUpdateRect(nullptr);
  }
}

// The hit area is the union of the base sprite's area and the form's, so parts of the form outside
// the sprite's own image still receive the mouse.
bool ZGLSpriteFormed::IsHitSprite(double x, double y) {
  if (ZGLSprite::IsHitSprite(x, y)) {
    return true;
  }
  return m_pForm != nullptr && m_pForm->HitTest({static_cast<float>(x), static_cast<float>(y)});
}

// --- Elements by id path.

ZGLBasicForm::Item* ZGLSpriteFormed::FindFormItem(const char16_t* path) {
  // Returns null for a missing form or a null path as well, so callers need one test before they
  // turn to the base class.
  return m_pForm != nullptr && path != nullptr ? m_pForm->FindItem(path) : nullptr;
}

// Carries the item's four corners through its own transform and then through that of each
// enclosing item, up to the outermost form. All four are needed because rotation or skew can make
// any of them the extreme one. The item must not be null.
ZGLRect ZGLSpriteFormed::GetItemRectangle(ZGLBasicForm::Item* item) {
  // Corners sit on the last pixel, not past it: a width of 100 spans 0 to 99.
  const double w = static_cast<double>(item->m_rect.width) - 1.0;
  const double h = static_cast<double>(item->m_rect.height) - 1.0;
  S2DVector corners[4] = {{0.0f, 0.0f}, {static_cast<float>(w), 0.0f}, {0.0f, static_cast<float>(h)},
                          {static_cast<float>(w), static_cast<float>(h)}};
  // A nested form belongs to a parent item, and a top-level form has none, which ends the walk.
  // The inner transform must be applied before the outer one.
  for (ZGLBasicForm::Item* level = item; level != nullptr;
       level = level->m_pForm != nullptr ? level->m_pForm->GetParentItem() : nullptr) {
    const ZGLAffine a = level->GetAffine();
    for (S2DVector& c : corners) {
      const float x = c.x;
      const float y = c.y;
      c = {a.a11 * x + a.a12 * y + a.a13, a.a21 * x + a.a22 * y + a.a23};
    }
  }
  double minX = corners[0].x;
  double maxX = corners[0].x;
  double minY = corners[0].y;
  double maxY = corners[0].y;
  for (const S2DVector& c : corners) {
    minX = std::min<double>(minX, c.x);
    maxX = std::max<double>(maxX, c.x);
    minY = std::min<double>(minY, c.y);
    maxY = std::max<double>(maxY, c.y);
  }
  // One unit is added on each side to cover blended edges. An unrotated 100 by 20 item at (10, 5)
  // has corners from (10, 5) to (109, 24) and gives 9, 4, 110, 25.
  return {RoundToInt32(minX - 1.0), RoundToInt32(minY - 1.0), RoundToInt32(maxX + 1.0), RoundToInt32(maxY + 1.0)};
}

bool ZGLSpriteFormed::IsSpriteVisible(const char16_t* path) {
  FormedLock lock(this, __LINE__);
  // An item takes precedence over a child sprite with the same path. The other by-path methods
  // keep this order too.
  if (ZGLBasicForm::Item* item = FindFormItem(path)) {
    return item->m_bVisible;
  }
  return ZGLSprite::IsSpriteVisible(path);
}

void ZGLSpriteFormed::SetSpriteVisible(const char16_t* path, bool visible) {
  FormedLock lock(this, __LINE__);
  if (ZGLBasicForm::Item* item = FindFormItem(path)) {
    // The scope is declared after the lock and so ends before the lock is released; the other
    // by-path methods that open one rely on the same order.
    FormScope scope(m_pForm.get());
    item->m_bVisible = visible;
    item->MarkUpdate();
  }
  ZGLSprite::SetSpriteVisible(path, visible);
}

int ZGLSpriteFormed::GetSpriteTransparency(const char16_t* path) {
  FormedLock lock(this, __LINE__);
  if (ZGLBasicForm::Item* item = FindFormItem(path)) {
    return item->m_nTransparency;
  }
  return ZGLSprite::GetSpriteTransparency(path);
}

void ZGLSpriteFormed::SetSpriteTransparency(const char16_t* path, int transparency) {
  FormedLock lock(this, __LINE__);
  if (ZGLBasicForm::Item* item = FindFormItem(path)) {
    FormScope scope(m_pForm.get());
    item->m_nTransparency = transparency;
    item->MarkUpdate();
  }
  ZGLSprite::SetSpriteTransparency(path, transparency);
}

bool ZGLSpriteFormed::GetSpriteRectangle(const char16_t* path, ZGLRect* rect) {
  FormedLock lock(this, __LINE__);
  if (ZGLBasicForm::Item* item = FindFormItem(path)) {
    FormScope scope(m_pForm.get());
    *rect = GetItemRectangle(item);
    return true;
  }
  ZGLSprite* child = path != nullptr ? FindChildByPath(path) : nullptr;
  // Without an item or a child the result is false and the rectangle is not written.
  return child != nullptr && child->GetUpdateRect(rect);
}

SSystem::SString ZGLSpriteFormed::GetSpriteText(const char16_t* path) {
  FormedLock lock(this, __LINE__);
  // Only items that host a sprite have text. An item of another kind fails the cast, and the path
  // is then tried in the base class.
  if (auto* item = vkl_cast<ZGLBasicForm::Sprite>(FindFormItem(path))) {
    ZGLSprite* hosted = item->GetSprite();
    // An item that hosts nothing answers with an empty string instead of passing the path on.
    return hosted != nullptr ? hosted->GetText() : SSystem::SString();
  }
  return ZGLSprite::GetSpriteText(path);
}

void ZGLSpriteFormed::SetSpriteText(const char16_t* path, const char16_t* text) {
  FormedLock lock(this, __LINE__);
  if (auto* item = vkl_cast<ZGLBasicForm::Sprite>(FindFormItem(path))) {
    if (ZGLSprite* hosted = item->GetSprite()) {
      hosted->SetText(text);
    }
    // The path counts as handled even when the item hosts no sprite, so the text is dropped and
    // the base class is not tried.
    return;
  }
  ZGLSprite::SetSpriteText(path, text);
}

void ZGLSpriteFormed::SetSpriteTextFont(const char16_t* path, const char16_t* face, int size) {
  FormedLock lock(this, __LINE__);
  if (auto* item = vkl_cast<ZGLBasicForm::Sprite>(FindFormItem(path))) {
    if (ZGLSprite* hosted = item->GetSprite()) {
      hosted->SetTextFont(face, size);
    }
    return;
  }
  ZGLSprite::SetSpriteTextFont(path, face, size);
}

void ZGLSpriteFormed::SetSpriteImage(const char16_t* path, ZGLImageObject* image, const ZGLImageRect* rect) {
  FormedLock lock(this, __LINE__);
  if (ZGLBasicForm::Item* item = FindFormItem(path)) {
    // The source rectangle applies to child sprites only; an image item gets the image alone. An
    // item of another kind ignores the call and no child is searched for.
    if (auto* imageItem = vkl_cast<ZGLBasicForm::Image>(item)) {
      FormScope scope(m_pForm.get());
      imageItem->SetImage(image);
      imageItem->MarkUpdate();
    }
    return;
  }
  ZGLSprite* child = path != nullptr ? FindChildByPath(path) : nullptr;
  // A null image is passed on to an image item above, but for a child sprite it does nothing.
  if (child != nullptr && image != nullptr) {
    child->AttachAnimation(image, rect);
  }
}

void ZGLSpriteFormed::SetSpriteImage(const char16_t* path, const char16_t* name) {
  FormedLock lock(this, __LINE__);
  if (ZGLBasicForm::Item* item = FindFormItem(path)) {
    FormScope scope(m_pForm.get());
    auto* selector = vkl_cast<ZGLBasicForm::ImageSelector>(item);
    const ZGLBasicFormImageSet* set = selector != nullptr ? selector->GetImageSet() : nullptr;
    // A name known to the selector's own image set switches the frame. Otherwise the name goes on
    // to the parser below as the name of an image to load into an image item.
    if (set != nullptr && set->FindFrame(name) >= 0) {
      selector->SelectImageByName(name, nullptr, 0);
      selector->MarkUpdate();
      return;
    }
    auto* imageItem = vkl_cast<ZGLBasicForm::Image>(item);
    ZGLBasicFormParser* parser = m_refParser.Get();
    // Without a parser, a name or a matching image, the item keeps the picture it has.
    ZGLImageObject* image = parser != nullptr && name != nullptr ? parser->GetImage(name, nullptr) : nullptr;
    if (imageItem != nullptr && image != nullptr) {
      imageItem->SetImage(image);
      imageItem->MarkUpdate();
    }
    return;
  }
  ZGLSprite* child = path != nullptr ? FindChildByPath(path) : nullptr;
  ZGLSkinManager* skin = GetSkinManager();
  ZGLImageRegion region;
  // Child sprites resolve the name through the skin manager, not the parser. Zero means success,
  // and only then does the region hold an image and rectangle to attach.
  if (child != nullptr && skin != nullptr && name != nullptr && skin->ResolveImageSource(region, name) == 0) {
    child->AttachAnimation(region.pImage, region.pRect);
  }
}

bool ZGLSpriteFormed::IsSpriteEnabled(const char16_t* path) {
  FormedLock lock(this, __LINE__);
  if (ZGLBasicForm::Item* item = FindFormItem(path)) {
    FormScope scope(m_pForm.get());
    return !item->IsDisabled();
  }
  return ZGLSprite::IsSpriteEnabled(path);
}

void ZGLSpriteFormed::SetSpriteEnable(const char16_t* path, bool enable) {
  FormedLock lock(this, __LINE__);
  if (ZGLBasicForm::Item* item = FindFormItem(path)) {
    FormScope scope(m_pForm.get());
    item->SetDisabled(!enable);
  }
  ZGLSprite::SetSpriteEnable(path, enable);
}

int64_t ZGLSpriteFormed::GetSpriteScrollPos(const char16_t* path, int direction) {
  FormedLock lock(this, __LINE__);
  if (ZGLBasicForm::Item* item = FindFormItem(path)) {
    FormScope scope(m_pForm.get());
    // Items have a single scroll position, so the direction is used only in the base class call.
    return item->GetScrollPos();
  }
  return ZGLSprite::GetSpriteScrollPos(path, direction);
}

void ZGLSpriteFormed::SetSpriteScrollPos(const char16_t* path, int64_t value, int direction) {
  FormedLock lock(this, __LINE__);
  if (ZGLBasicForm::Item* item = FindFormItem(path)) {
    FormScope scope(m_pForm.get());
    // The item receives the clamped value, whereas the base class call below gets the full 64-bit
    // one.
    item->SetScrollPos(ClampToItemValue(value));
  }
  ZGLSprite::SetSpriteScrollPos(path, value, direction);
}

int64_t ZGLSpriteFormed::GetSpriteScrollRange(const char16_t* path, int direction) {
  FormedLock lock(this, __LINE__);
  if (ZGLBasicForm::Item* item = FindFormItem(path)) {
    FormScope scope(m_pForm.get());
    return item->GetScrollRange();
  }
  return ZGLSprite::GetSpriteScrollRange(path, direction);
}

void ZGLSpriteFormed::SetSpriteScrollRange(const char16_t* path, int64_t value, int direction) {
  FormedLock lock(this, __LINE__);
  if (ZGLBasicForm::Item* item = FindFormItem(path)) {
    FormScope scope(m_pForm.get());
    item->SetScrollRange(ClampToItemValue(value));
  }
  ZGLSprite::SetSpriteScrollRange(path, value, direction);
}

bool ZGLSpriteFormed::IsSpriteButtonChecked(const char16_t* path) {
  FormedLock lock(this, __LINE__);
  // The cast restricts this to button items; for other items the base class answers.
  if (auto* button = vkl_cast<ZGLBasicForm::Button>(FindFormItem(path))) {
    FormScope scope(m_pForm.get());
    return button->IsChecked();
  }
  return ZGLSprite::IsSpriteButtonChecked(path);
}

void ZGLSpriteFormed::CheckSpriteButton(const char16_t* path, bool check) {
  FormedLock lock(this, __LINE__);
  if (auto* button = vkl_cast<ZGLBasicForm::Button>(FindFormItem(path))) {
    FormScope scope(m_pForm.get());
    button->SetChecked(check);
    return;
  }
  ZGLSprite::CheckSpriteButton(path, check);
}

// --- Mouse.

ZGLBasicForm::Item* ZGLSpriteFormed::HitFormItem(S2DVector* local, double x, double y) {
  if (m_pForm == nullptr) {
    return nullptr;
  }
  // Finds the item under a point given in sprite coordinates and passes local on to receive the
  // point for that item. Without a form local is not set, so callers use it only when an item came
  // back.
  return m_pForm->HitTestItem(local, {static_cast<float>(x), static_cast<float>(y)});
}

bool ZGLSpriteFormed::OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) {
  if (m_pForm != nullptr) {
    FormScope scope(m_pForm.get());
    S2DVector local;
    if (ZGLBasicForm::Item* item = HitFormItem(&local, x, y)) {
      item->OnMouseMove(local);
      // Hover changes may alter the item's look, so each move over an item asks for a redraw. The
      // base class does not see such a move.
      PostUpdateRect(nullptr);
      return true;
    }
  }
  return ZGLSprite::OnMouseMove(x, y, flags, extra);
}

void ZGLSpriteFormed::OnMouseLeave(uint64_t flags, uint64_t extra) {
  if (m_pForm != nullptr) {
    FormScope scope(m_pForm.get());
    // The item is told before the hover record is cleared, as the record is the only way to reach
    // it here. The base class is called in either case.
    if (ZGLBasicForm::Item* hovered = m_pForm->GetHoveredItem()) {
      hovered->OnMouseLeave();
    }
    m_pForm->ClearHoveredItem();
  }
  ZGLSprite::OnMouseLeave(flags, extra);
}

bool ZGLSpriteFormed::OnMouseWheel(int delta, double x, double y, uint64_t flags, uint64_t extra) {
  if (m_pForm != nullptr) {
    FormScope scope(m_pForm.get());
    S2DVector local;
    if (ZGLBasicForm::Item* item = HitFormItem(&local, x, y)) {
      // The wheel delta is scaled by 256, so 384 becomes 1.5 for the item. The item's answer is
      // final: even false does not pass the event on to the base class.
      return item->OnMouseWheel(local, static_cast<float>(delta) / 256.0f);
    }
  }
  return ZGLSprite::OnMouseWheel(delta, x, y, flags, extra);
}

// Shared path of button press and release. The handler is the item method to call; down only
// selects the matching base class method when no item is hit.
bool ZGLSpriteFormed::RouteButton(ItemButtonHandler handler, bool down, double x, double y, uint64_t flags,
                                  uint64_t extra) {
  if (m_pForm != nullptr) {
    FormScope scope(m_pForm.get());
    S2DVector local;
    if (ZGLBasicForm::Item* item = HitFormItem(&local, x, y)) {
      return (item->*handler)(local, FormButton(flags));
    }
  }
  return down ? ZGLSprite::OnButtonDown(x, y, flags, extra) : ZGLSprite::OnButtonUp(x, y, flags, extra);
}

bool ZGLSpriteFormed::OnButtonDown(double x, double y, uint64_t flags, uint64_t extra) {
  return RouteButton(&ZGLBasicForm::Item::OnButtonDown, true, x, y, flags, extra);
}

bool ZGLSpriteFormed::OnButtonUp(double x, double y, uint64_t flags, uint64_t extra) {
  return RouteButton(&ZGLBasicForm::Item::OnButtonUp, false, x, y, flags, extra);
}

// --- The framed formed sprite.

ZGLSpriteFormFramed::ZGLSpriteFormFramed(const ZGLSpriteFormFramed& source) : ZGLSpriteFormed(source) {}

// The frame is released here because the base destructor knows nothing of it; its members are
// still alive at this point.
ZGLSpriteFormFramed::~ZGLSpriteFormFramed() { ReleaseFrame(); }

ZGLObject* ZGLSpriteFormFramed::Duplicate() { return new ZGLSpriteFormFramed(*this); }

void ZGLSpriteFormFramed::PrepareRender() {
  ZGLSpriteFormed::PrepareRender();
  // The base call has already cleared and refilled the list, so appending must follow it. The
  // visibility test is repeated because the base method returns no hint that it left the list
  // empty.
  if (m_pFrameImage == nullptr || !m_bVisible || m_param.nTransparency >= 256) {
    return;
  }
  ZGLPaintParam param{};
  param.ptPaint = {m_xFrame, m_yFrame};
  m_listDraw.AppendImage(&param, m_pFrameImage.get(), nullptr);
}

void ZGLSpriteFormFramed::SetFrame(ZGLImageObject* image, int32_t x, int32_t y, const char16_t* text) {
  AutoLock lock(this, __LINE__);
  // Takes ownership of the image and destroys the previous one. Null is accepted: the frame then
  // counts as loaded but PrepareRender appends no picture for it.
  m_pFrameImage.reset(image);
  m_xFrame = x;
  m_yFrame = y;
  m_strFrame = text != nullptr ? text : u"";
  m_bFrameLoaded = true;
  PostUpdateRect(nullptr);
}

int ZGLSpriteFormFramed::ReleaseFrame() {
  Lock(kFormedSourceFile, __LINE__, -1);
  // A loaded frame takes the form down with it, while a form attached without SetFrame is left
  // alone. Clearing the flag makes a second call, such as the destructor's, do nothing but lock
  // and unlock.
  if (m_bFrameLoaded) {
    m_pForm.reset();
    // The draw list may still refer to the frame image, so it is emptied before the image is
    // destroyed.
    m_listDraw.Clear();
    m_pFrameImage.reset();
    m_strFrame = u"";
    m_bFrameLoaded = false;
  }
  // Locking is done by hand because the result of Unlock is the return value, which a guard object
  // could not supply.
  return Unlock();
}

}  // namespace ZorvikGL
