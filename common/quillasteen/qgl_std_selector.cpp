// QGLStdMessageProcessor::StdSelector: the standard choice list.
#include <algorithm>

#include "common/quillasteen/qgl_std_message_processor.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_formed.h"
#include "common/zorvikglx/sprite/zglx_sprite_lock.h"

namespace QuillasteenGL {

VKL_IMPLEMENT_RUNTIME_CLASS(QGLStdMessageProcessor::StdSelector,
                            "QuillasteenGL::QGLStdMessageProcessor::StdSelector", QGLMessageProcessor::UISelector)

using ZorvikGL::ZGLSprite;

void QGLStdMessageProcessor::StdSelectorConfig::SetFactory(ZorvikGL::ZGLSkinManager* skin) {
  // The skin is held as a plain object reference, and GetFactory casts it back at run time. If
  // that cast gives null, AddItem adds nothing.
  factory.Attach(static_cast<ZorvikGL::ZGLObject*>(skin));
}

ZorvikGL::ZGLSkinManager* QGLStdMessageProcessor::StdSelectorConfig::GetFactory() const {
  return vkl_cast<ZorvikGL::ZGLSkinManager>(factory.GetTarget());
}

QGLStdMessageProcessor::StdSelector::StdSelector(const StdSelectorConfig& config) : StdSelectorConfig(config) {}

QGLStdMessageProcessor::StdSelector::~StdSelector() = default;

ZGLSprite* QGLStdMessageProcessor::StdSelector::GetItem(unsigned index) const {
  return index < m_items.size() ? m_items[index].get() : nullptr;
}

// Starts a new list. Items, origins and values are parallel arrays sharing one index, so they are
// cleared together. The expected order is Begin, AddItem for each choice, Open, repeated Update
// calls, then Close.
void QGLStdMessageProcessor::StdSelector::Begin() {
  m_items.clear();
  m_origins.clear();
  m_values.clear();
  m_nState = stateIdle;
  m_nNext = 0;
  m_bSelected = false;
  m_nSelected = 0;
  m_watch.Start();
}

// Both early returns come before the first push, so a failed item leaves all three arrays at equal
// length. Indexes therefore count the items really made, not the calls.
void QGLStdMessageProcessor::StdSelector::AddItem(const char16_t* text, int32_t value, bool history,
                                                  SSystem::SXMLDocument*) {
  ZorvikGL::ZGLSkinManager* skin = GetFactory();
  if (skin == nullptr) {
    return;
  }
  std::unique_ptr<ZGLSprite> item{skin->CreateFormedPage((history ? historyTemplate : itemTemplate).GetString())};
  if (item == nullptr) {
    return;
  }
  item->SetSpriteText(textId.GetString(), text != nullptr ? text : u"");
  const ZGLSprite::Parameter& p = item->GetParameter();
  // The template's own position is saved here because StartItem overwrites the item's position and
  // still needs this one as an offset.
  m_origins.push_back({p.vDst.x, p.vDst.y});
  m_values.push_back(value);
  m_items.push_back(std::move(item));
}

// Forgets any earlier choice and restarts the clock. The direct Update call starts the first item
// at once, since its due time is 0 ms.
void QGLStdMessageProcessor::StdSelector::Open() {
  m_nState = stateOpening;
  m_nNext = 0;
  m_bSelected = false;
  m_watch.Start();
  Update();
}

void QGLStdMessageProcessor::StdSelector::Close() {
  m_nState = stateClosing;
  m_nNext = 0;
  m_watch.Start();
  {
    // The buttons are disabled before closing begins, so that no item can be picked on the way
    // out.
    ZorvikGL::ZGLSpriteLock lock(parent.Get());
    for (const auto& item : m_items) {
      item->SetSpriteEnable(buttonId.GetString(), false);
    }
  }
  Update();
}

QGLStdMessageProcessor::StdSelector::Offset QGLStdMessageProcessor::StdSelector::GetItemOffset(bool closing) const {
  return closing ? Offset{closeX, closeY} : Offset{openX, openY};
}

void QGLStdMessageProcessor::StdSelector::StartItem(unsigned index, ZGLSprite* host) {
  ZGLSprite* item = m_items[index].get();
  const int64_t n = static_cast<int64_t>(m_items.size());
  // The sums are done in 64 bits so the products cannot overflow an int. With baseX 100, xPerItem
  // -20, xPerIndex 40 and three items, index 1 gets 100 - 60 + 40 = 80, plus its origin.
  const double x = static_cast<double>(int64_t{baseX} + int64_t{xPerItem} * n + int64_t{xPerIndex} * index) +
                   m_origins[index].x;
  const double y = static_cast<double>(int64_t{baseY} + int64_t{yPerItem} * n + int64_t{yPerIndex} * index) +
                   m_origins[index].y;
  const bool closing = m_nState == stateClosing;
  const Offset offset = GetItemOffset(closing);
  ZorvikGL::ZGLSpriteLock lock(host);
  item->ChangePriority(itemPriority);
  item->SetTransparency(256);
  // The item begins fully transparent and displaced by the offset; the action below then takes it
  // to x, y and transparency 0.
  item->SetPosition(x + offset.x, y + offset.y);
  item->SetVisible(true);
  auto* action = new ZorvikGL::ZGLSpriteAction;
  action->m_type = ZGLSprite::Action::typeOnce;
  action->m_msecDuration = static_cast<uint32_t>(std::max(moveTime, 0));
  action->SetTransparencyTo(item, 0);
  action->SetMoveTo(item, closing ? 0.0 : 2.0, closing ? 2.0 : 0.0, x, y);
  item->AddAction(action);
  host->AddChild(item);
}

void QGLStdMessageProcessor::StdSelector::DetachItems(ZGLSprite* host) {
  if (host == nullptr) {
    return;
  }
  ZorvikGL::ZGLSpriteLock lock(host);
  for (const auto& item : m_items) {
    if (item->GetParent() == host) {
      host->DetachChild(item.get());
    }
  }
}

void QGLStdMessageProcessor::StdSelector::Update() {
  if (m_nState != stateOpening && m_nState != stateClosing) {
    return;
  }
  // Item n is due at n * interval ms, and m_nNext remembers the progress between calls. With an
  // interval of 80 and 170 ms elapsed, items 0, 1 and 2 have started and item 3 waits for 240. A
  // late call starts several at once. Without a host the items are just counted off, so the state
  // still moves on.
  const int64_t elapsed = m_watch.GetMilliSec();
  ZGLSprite* host = parent.Get();
  for (; m_nNext < m_items.size(); ++m_nNext) {
    if (elapsed < int64_t{m_nNext} * interval) {
      return;
    }
    if (host != nullptr) {
      StartItem(m_nNext, host);
    }
  }
  // The list counts as open once the last item has been started, not when it has arrived. IsBusy
  // covers the remaining movement by checking the items' actions.
  if (m_nState == stateOpening) {
    m_nState = stateOpen;
    return;
  }
  DetachItems(host);
  m_nState = stateIdle;
}

bool QGLStdMessageProcessor::StdSelector::IsBusy() {
  if (m_nState == stateOpening || m_nState == stateClosing) {
    return true;
  }
  ZGLSprite* host = parent.Get();
  if (host == nullptr) {
    return false;
  }
  ZorvikGL::ZGLSpriteLock lock(host);
  for (const auto& item : m_items) {
    if (item->GetParent() == host && item->IsAction()) {
      return true;
    }
  }
  return false;
}

void QGLStdMessageProcessor::StdSelector::UpdateTimeout(int64_t, int64_t) {}

// The first checked button, lowest index first, is remembered, and later calls give the same
// answer until Begin or Open resets it. When nothing is chosen, value is left untouched.
bool QGLStdMessageProcessor::StdSelector::GetSelected(int32_t& value) {
  for (unsigned i = 0; !m_bSelected && i < m_items.size(); ++i) {
    if (m_items[i]->IsSpriteButtonChecked(buttonId.GetString())) {
      m_bSelected = true;
      m_nSelected = static_cast<int32_t>(i);
    }
  }
  if (!m_bSelected) {
    return false;
  }
  const auto index = static_cast<size_t>(m_nSelected);
  value = index < m_values.size() ? m_values[index] : -1;
  return true;
}

}  // namespace QuillasteenGL
