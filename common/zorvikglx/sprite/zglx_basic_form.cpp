// ZorvikGL::ZGLBasicForm and its item base.
#include "common/zorvikglx/sprite/zglx_basic_form.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikglx/sprite/zglx_basic_form_animation.h"
#include "common/zorvikglx/sprite/zglx_basic_form_containers.h"
#include "common/zorvikglx/sprite/zglx_resource_producer.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace ZorvikGL {

// Keeps an ordered list of items, some of which can hold whole forms, and routes drawing, hit
// tests, frame ticks and commands through it. The list runs front to back: the first item is hit
// first and drawn last. Drawing and ticks go from a form down to its items, while commands, update
// marks and mouse capture climb from an item through its form to the parent item and the outer
// form. The form owns its items and the timer listeners it lists. Its lock must be re-entrant,
// because methods holding it call others that take it again.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm, "ZorvikGL::ZGLBasicForm", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm::TimerListener, "ZorvikGL::ZGLBasicForm::TimerListener", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm::Item, "ZorvikGL::ZGLBasicForm::Item", SSystem::SObject)

namespace {

// The attributes of a command text ("code", "priority", "overwitable").
struct CommandAttributes {
  uint64_t code = 0;
  int priority = 0;
  bool overwritable = false;
};

// Parses the text as the attribute list of a made-up XML element, so code="5" priority="2" is read
// from <c code="5" priority="2"/>. Null text, or text that yields no such element, gives code 0,
// priority 0 and not overwritable.
CommandAttributes ReadCommandAttributes(const char16_t* text) {
  CommandAttributes attributes;
  if (text == nullptr) {
    return attributes;
  }
  SSystem::SString source(u"<c ");
  source.Append(text);
  source.Append(u"/>");
  SSystem::SArray<char> bytes;
  source.ConvertToMultiByte(bytes);
  SSystem::SXMLDocument document;
  document.ReadDocument(bytes.GetData(), std::char_traits<char>::length(bytes.GetData()), nullptr);
  const int index = document.FindChild(SSystem::SXMLDocument::nodeElement, u"c");
  if (index < 0) {
    return attributes;
  }
  SSystem::SXMLDocument* element = document.m_arrayChildren[static_cast<unsigned>(index)];
  attributes.code = static_cast<uint64_t>(element->GetAttrInteger(u"code", 0));
  attributes.priority = static_cast<int>(element->GetAttrInteger(u"priority", 0));
  // The attribute keeps the spelling documents and scripts already use.
  attributes.overwritable = element->GetAttrString(u"overwitable", u"false") == u"true";
  return attributes;
}

}  // namespace

// --- The form.

ZGLBasicForm::ZGLBasicForm() = default;

ZGLBasicForm::~ZGLBasicForm() {
  // The items are freed after the lock is given back: a sub-form's command
  // takes its own lock and then its outer form's, so freeing a sub-form
  // (which takes its lock) under this one would take the two the other way.
  std::vector<std::unique_ptr<NamedItem>> named;
  std::vector<std::unique_ptr<Item>> unnamed;
  {
    SSystem::SCriticalSection::Scope scope(m_lock);
    for (unsigned i = 0; i < m_animations.size(); ++i) {
      // Listeners are told while the items still exist, since an animation may refer to one. The
      // entry is checked for null because an earlier callback may have emptied it.
      if (m_animations[i] != nullptr) {
        ReleaseAnimationAt(i, m_animations[i]->OnFormDestroy(this));
      }
    }
    // A listener that answered tickKeep is still listed and is freed here anyway, because the form
    // is going away. Emptied entries are null, and deleting null does nothing.
    for (TimerListener* listener : m_animations) {
      delete listener;
    }
    m_animations.clear();
    m_refHovered.Detach();
    m_refCaptured.Detach();
    m_order.clear();
    named.swap(m_named);
    unnamed.swap(m_unnamed);
  }
}

// Takes ownership of the item and puts it behind those added before. Ids are not checked for
// duplicates: both items are kept and drawn, but a lookup by id finds the earlier one.
void ZGLBasicForm::AddItem(Item* item, const char16_t* id) {
  if (item == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope scope(m_lock);
  if (id != nullptr && id[0] != 0) {
    auto named = std::make_unique<NamedItem>();
    named->id = id;
    named->item.reset(item);
    // Points into the string held by the NamedItem. That object lives on the heap, so the pointer
    // stays good when the vector grows, but it would dangle if the id were reassigned or the entry
    // freed before the item.
    item->m_pID = named->id.GetString();
    m_named.push_back(std::move(named));
  } else {
    item->m_pID = u"";
    m_unnamed.emplace_back(item);
  }
  item->m_pForm = this;
  m_order.push_back(item);
}

ZGLBasicForm::Item* ZGLBasicForm::FindNamed(const SSystem::SString& id) {
  for (const auto& named : m_named) {
    if (named->id == id) {
      return named->item.get();
    }
  }
  return nullptr;
}

// Resolves one path step per form. For \group\button the leading separator is skipped, "group" is
// looked up here and must be a sub-form, and "button" is then looked up in that sub-form's own
// form. A step that is missing or is not a sub-form gives null.
ZGLBasicForm::Item* ZGLBasicForm::FindItem(const char16_t* path) {
  if (path == nullptr) {
    return nullptr;
  }
  SSystem::SCriticalSection::Scope scope(m_lock);
  if (path[0] == u'\\') {
    ++path;
  }
  const char16_t* separator = path;
  while (*separator != 0 && *separator != u'\\') {
    ++separator;
  }
  if (*separator == 0) {
    return FindNamed(SSystem::SString(path));
  }
  const SSystem::SString head(path, static_cast<int>(separator - path));
  auto* sub = vkl_cast<SubForm>(FindNamed(head));
  if (sub == nullptr || sub->GetForm() == nullptr) {
    return nullptr;
  }
  return sub->GetForm()->FindItem(separator + 1);
}

void ZGLBasicForm::DrawTo(ZGLDrawImageParamList* list) {
  if (list == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope scope(m_lock);
  for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
    (*it)->DrawTo(list);
  }
}

bool ZGLBasicForm::HitTest(const S2DVector& point) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  return std::any_of(m_order.begin(), m_order.end(), [&](Item* item) { return item->HitTest(point); });
}

// Returns the frontmost hit, which may be an item deep inside a sub-form if the listed item's
// HitTestItem answers with one. The local point is written only on a hit.
ZGLBasicForm::Item* ZGLBasicForm::FindItemAt(S2DVector* local, const S2DVector& point) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  for (Item* item : m_order) {
    // Starts as the form's point, so an item whose transform cannot be inverted reports that point
    // unchanged.
    S2DVector inner = point;
    if (Item* hit = item->HitTestItem(&inner, point)) {
      if (local != nullptr) {
        *local = inner;
      }
      return hit;
    }
  }
  return nullptr;
}

// Unlike FindItemAt, this changes state: it updates the hovered item and may fire OnMouseLeave. A
// captured item wins wherever the point lies, even outside its area, so a drag keeps reaching it.
ZGLBasicForm::Item* ZGLBasicForm::HitTestItem(S2DVector* local, const S2DVector& point) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  Item* result = m_refCaptured.Get();
  if (result != nullptr) {
    S2DVector inner = {0.0f, 0.0f};
    result->MapToLocal(&inner, point);
    if (local != nullptr) {
      *local = inner;
    }
  } else {
    result = FindItemAt(local, point);
  }
  ChangeHovered(result);
  return result;
}

void ZGLBasicForm::ChangeHovered(Item* item) {
  Item* previous = m_refHovered.Get();
  if (previous == item) {
    return;
  }
  // The new item is stored before the old one is notified, so a leave handler that asks for the
  // hovered item already sees the new one. A null item means that nothing is hovered.
  m_refHovered.Attach(item);
  if (previous != nullptr) {
    previous->OnMouseLeave();
  }
}

// Offers the command outward first: to the parent item's listener, then to the outer form, which
// repeats this, and only then to this form's own sprite. The first taker ends the search. The
// original item is passed along unchanged, so outer listeners see the real sender. An item without
// an id never reaches a sprite.
bool ZGLBasicForm::InvokeCommand(Item* item, int32_t param, const char16_t* text) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  if (m_pParentItem != nullptr) {
    ItemInteractive* listener = m_pParentItem->m_pListener;
    if (listener != nullptr && listener->OnItemCommand(item, param, text)) {
      return true;
    }
    ZGLBasicForm* outer = m_pParentItem->m_pForm;
    if (outer != nullptr && outer->InvokeCommand(item, param, text)) {
      return true;
    }
  }
  ZGLSprite* sprite = m_refFormedSprite.Get();
  if (sprite == nullptr || item == nullptr || item->m_pID == nullptr || item->m_pID[0] == 0) {
    return false;
  }
  const CommandAttributes attributes = ReadCommandAttributes(text);
  // Widened through a signed type, so a negative parameter keeps its sign bits: -1 becomes
  // 0xFFFFFFFFFFFFFFFF.
  const auto wide = static_cast<uint64_t>(static_cast<int64_t>(param));
  return sprite->BubbleCommand(item->m_pID, wide, attributes.code, attributes.priority, attributes.overwritable);
}

bool ZGLBasicForm::FrameUpdate(uint32_t msecElapsed) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  bool changed = false;
  for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
    // The item's update stands on the left of the "or" so that it runs even when an earlier item
    // has already reported a change.
    changed = (*it)->FrameUpdate(msecElapsed) || changed;
  }
  // A listener's tick may add animations: the array is walked by index.
  for (unsigned i = 0; i < m_animations.size(); ++i) {
    // Set even for an emptied entry, so an animation finished between two frames still causes one
    // more redraw.
    changed = true;
    if (m_animations[i] != nullptr) {
      ReleaseAnimationAt(i, m_animations[i]->OnTick(this, msecElapsed));
    }
  }
  // Emptied entries are removed only after the walk, since erasing during it would shift the
  // indices still in use.
  m_animations.erase(std::remove(m_animations.begin(), m_animations.end(), nullptr), m_animations.end());
  if (changed) {
    m_bUpdate = true;
    if (m_pParentItem != nullptr) {
      m_pParentItem->MarkUpdate();
    }
  }
  return changed;
}

void ZGLBasicForm::AddAnimation(TimerListener* listener) {
  if (listener == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope scope(m_lock);
  m_animations.push_back(listener);
}

// Acts on a listener's answer: tickKeep leaves it listed, tickDelete empties the entry and frees
// it, and another value empties the entry without freeing, so the form no longer owns the
// listener. The entry is set to null rather than erased, which keeps the indices of a running walk
// valid.
void ZGLBasicForm::ReleaseAnimationAt(unsigned index, int result) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  if (index >= m_animations.size() || result == tickKeep) {
    return;
  }
  TimerListener* listener = m_animations[index];
  m_animations[index] = nullptr;
  if (result == tickDelete) {
    delete listener;
  }
}

ZGLBasicForm::ItemAnimation* ZGLBasicForm::FindItemAnimation(Item* item) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  for (TimerListener* listener : m_animations) {
    auto* animation = vkl_cast<ItemAnimation>(listener);
    if (animation != nullptr && animation->GetItem() == item) {
      return animation;
    }
  }
  return nullptr;
}

// Flushes each animation of this item, not just the first, and returns whether there was one. A
// listener whose Flush answers tickKeep stays listed, yet still counts as finished.
bool ZGLBasicForm::FinishItemAnimation(Item* item) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  bool finished = false;
  for (unsigned i = 0; i < m_animations.size(); ++i) {
    auto* animation = vkl_cast<ItemAnimation>(m_animations[i]);
    if (animation != nullptr && animation->GetItem() == item) {
      ReleaseAnimationAt(i, animation->Flush());
      finished = true;
    }
  }
  // The emptied entries go at the next frame update, which may be walking
  // the list further up this thread's stack.
  return finished;
}

unsigned ZGLBasicForm::GetAnimationCount() {
  SSystem::SCriticalSection::Scope scope(m_lock);
  return static_cast<unsigned>(std::count_if(m_animations.begin(), m_animations.end(),
                                             [](TimerListener* listener) { return listener != nullptr; }));
}

ZGLBasicForm::Item* ZGLBasicForm::GetHoveredItem() { return m_refHovered.Get(); }

ZGLBasicForm::Item* ZGLBasicForm::GetCapturedItem() { return m_refCaptured.Get(); }

void ZGLBasicForm::SetCapturedItem(Item* item) {
  m_refCaptured.Attach(item);
}

// Forgets the hovered item without calling its OnMouseLeave, unlike a change made through
// ChangeHovered.
void ZGLBasicForm::ClearHoveredItem() { m_refHovered.Detach(); }

ZGLSprite* ZGLBasicForm::GetFormedSprite() { return m_refFormedSprite.Get(); }

void ZGLBasicForm::SetFormedSprite(ZGLSprite* sprite) {
  m_refFormedSprite.Attach(sprite);
}

ZGLResourceProducer* ZGLBasicForm::GetProducer() { return m_refProducer.Get(); }

void ZGLBasicForm::SetProducer(ZGLResourceProducer* producer) {
  m_refProducer.Attach(producer);
}

// --- Timer listener and item listener bases.

int ZGLBasicForm::TimerListener::OnTick(ZGLBasicForm*, uint32_t) { return tickDelete; }
int ZGLBasicForm::TimerListener::OnFormDestroy(ZGLBasicForm*) { return tickDelete; }
int ZGLBasicForm::TimerListener::Flush() { return tickDelete; }

bool ZGLBasicForm::ItemInteractive::OnItemCommand(Item*, int32_t, const char16_t*) { return false; }
void ZGLBasicForm::ItemInteractive::OnMouseMove(Item*, const S2DVector&) {}
void ZGLBasicForm::ItemInteractive::OnMouseLeave(Item*) {}
bool ZGLBasicForm::ItemInteractive::OnMouseWheel(Item*, const S2DVector&, float) { return false; }
bool ZGLBasicForm::ItemInteractive::OnButtonDown(Item*, const S2DVector&, int) { return false; }
bool ZGLBasicForm::ItemInteractive::OnButtonUp(Item*, const S2DVector&, int) { return false; }

// --- Items.

ZGLBasicForm::Item::~Item() = default;

bool ZGLBasicForm::Item::IsDisabled() { return m_bDisabled; }
void ZGLBasicForm::Item::SetDisabled(bool disabled) { m_bDisabled = disabled; }
int32_t ZGLBasicForm::Item::GetScrollPos() { return 0; }
void ZGLBasicForm::Item::SetScrollPos(int32_t) {}
int32_t ZGLBasicForm::Item::GetScrollRange() { return 0; }
void ZGLBasicForm::Item::SetScrollRange(int32_t) {}
void ZGLBasicForm::Item::DrawTo(ZGLDrawImageParamList*) {}
bool ZGLBasicForm::Item::FrameUpdate(uint32_t) { return false; }
// A plain item is never hit, so a derived class has to override this, or HitTestItem, to receive
// the mouse.
bool ZGLBasicForm::Item::HitTest(const S2DVector&) { return false; }

ZGLBasicForm::Item* ZGLBasicForm::Item::HitTestItem(S2DVector* local, const S2DVector& point) {
  if (!HitTest(point)) {
    return nullptr;
  }
  if (local != nullptr) {
    MapToLocal(local, point);
  }
  return this;
}

void ZGLBasicForm::Item::OnMouseMove(const S2DVector& local) {
  if (m_pListener != nullptr) {
    m_pListener->OnMouseMove(this, local);
  }
}

void ZGLBasicForm::Item::OnMouseLeave() {
  if (m_pListener != nullptr) {
    m_pListener->OnMouseLeave(this);
  }
}

bool ZGLBasicForm::Item::OnMouseWheel(const S2DVector& local, float amount) {
  return m_pListener != nullptr && m_pListener->OnMouseWheel(this, local, amount);
}

bool ZGLBasicForm::Item::OnButtonDown(const S2DVector& local, int button) {
  return m_pListener != nullptr && m_pListener->OnButtonDown(this, local, button);
}

bool ZGLBasicForm::Item::OnButtonUp(const S2DVector& local, int button) {
  return m_pListener != nullptr && m_pListener->OnButtonUp(this, local, button);
}

void ZGLBasicForm::Item::MarkUpdate() {
  for (Item* item = this; item != nullptr && item->m_pForm != nullptr; item = item->m_pForm->GetParentItem()) {
    item->m_pForm->SetUpdated(true);
  }
}

// Records the capture at each level. For a button in a sub-form, the inner form captures the
// button and the outer form captures the sub-form item, so hit tests from the top follow the same
// chain. Only the outermost form's sprite is asked for the mouse.
void ZGLBasicForm::Item::SetCapture() {
  Item* item = this;
  ZGLBasicForm* top = nullptr;
  for (; item != nullptr && item->m_pForm != nullptr; item = item->m_pForm->GetParentItem()) {
    top = item->m_pForm;
    top->SetCapturedItem(item);
  }
  if (top != nullptr && top->GetFormedSprite() != nullptr) {
    top->GetFormedSprite()->SetMouseCapture();
  }
}

// Clears the capture in each form up the chain without checking which item held it.
void ZGLBasicForm::Item::ReleaseCapture() {
  Item* item = this;
  ZGLBasicForm* top = nullptr;
  for (; item != nullptr && item->m_pForm != nullptr; item = item->m_pForm->GetParentItem()) {
    top = item->m_pForm;
    top->SetCapturedItem(nullptr);
  }
  if (top != nullptr && top->GetFormedSprite() != nullptr) {
    top->GetFormedSprite()->ReleaseMouseCapture();
  }
}

// Maps local to form coordinates: subtract the center, zoom, rotate, then add the position, so the
// center always lands on the position. With rotation 90, zoom (2, 1), center (10, 0) and position
// (100, 50), a13 is 100 and a23 is 30; local (10, 0) gives (100, 50) and (11, 0) gives (100, 52).
ZGLAffine ZGLBasicForm::Item::GetAffine() const {
  const double radians = static_cast<double>(m_rotation) * M_PI / 180.0;
  const auto c = static_cast<float>(std::cos(radians));
  const auto s = static_cast<float>(std::sin(radians));
  ZGLAffine affine;
  affine.a11 = c * m_zoom.x;
  affine.a21 = s * m_zoom.x;
  affine.a12 = -s * m_zoom.y;
  affine.a22 = c * m_zoom.y;
  affine.a13 = m_position.x - m_center.x * m_zoom.x * c + m_center.y * m_zoom.y * s;
  affine.a23 = m_position.y - m_center.x * m_zoom.x * s - m_center.y * m_zoom.y * c;
  return affine;
}

// Inverts GetAffine. The determinant equals zoom.x times zoom.y, so a zero zoom on either axis
// returns false and leaves local untouched. With the matrix of the example there, point (100, 52)
// has dx 0, dy 22 and determinant 2, which gives back (11, 0).
bool ZGLBasicForm::Item::MapToLocal(S2DVector* local, const S2DVector& point) const {
  const ZGLAffine a = GetAffine();
  const double det = static_cast<double>(a.a11) * a.a22 - static_cast<double>(a.a12) * a.a21;
  if (std::fabs(det) <= 1e-8) {
    return false;
  }
  const double dx = static_cast<double>(point.x) - a.a13;
  const double dy = static_cast<double>(point.y) - a.a23;
  local->x = static_cast<float>((a.a22 * dx - a.a12 * dy) / det);
  local->y = static_cast<float>((-a.a21 * dx + a.a11 * dy) / det);
  return true;
}

void ZGLBasicForm::Item::MakeDrawParam(ZGLPaintParam* param, ZGLAffine* affine) const {
  *affine = GetAffine();
  *param = ZGLPaintParam{};
  param->nFlags = paintSmoothStretch | paintDelayable;
  if (m_nBlendMode == 1 || m_nBlendMode == 2) {
    param->nFlags |= m_nBlendMode == 1 ? paintApplyColorAdd : paintApplyColorMul;
    param->rgbColorParam = static_cast<uint32_t>(m_nBlendParam);
  }
  // Values outside 0 to 256 are clamped before the unsigned cast: -5 becomes 0 instead of a huge
  // number, and 300 becomes 256.
  param->nTransparency = static_cast<uint32_t>(std::clamp<int32_t>(m_nTransparency, 0, 256));
  // The parameter keeps a pointer to the caller's matrix, so that matrix must outlive each use of
  // the parameter.
  param->pAffine = affine;
}

// The item's own listener goes first; the form chain sees the command only if that listener is
// absent or declines it.
bool ZGLBasicForm::Item::IssueCommand(int32_t param, const char16_t* text) {
  if (m_pListener != nullptr && m_pListener->OnItemCommand(this, param, text)) {
    return true;
  }
  return m_pForm != nullptr && m_pForm->InvokeCommand(this, param, text);
}

}  // namespace ZorvikGL
