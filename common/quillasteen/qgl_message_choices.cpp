// The choice commands of the processor "message": begin_selector starts a
// list, add_menu_item adds a choice, end_selector shows the list through the
// window's selector, waits for the reader or a time-out, marks the chosen
// line read, jumps to the choice's label and stores its value into a script
// variable. The list and the open selector are saved with the processor, and
// end_selector's progress ("tick_start", "state", "selected") with the thread.
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_object_holder.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_message_processor.h"
#include "common/quillasteen/qgl_thread.h"
#include "common/quillasteen/qgl_variables_processor.h"

namespace QuillasteenGL {

namespace {

// Names the thread's storage for a running choice. Opening, polling and clean-up must use the same
// name, and saved threads carry it.
constexpr const char16_t* kEndSelector = u"end_selector";

}  // namespace

// Shows the current m_menuItems in a new selector. Without a window or selector it returns early
// and m_bSelector is not set; CmdEndSelector then finds no selector and lets the script go on.
void QGLMessageProcessor::OpenSelector() {
  UIMessage* window = m_window.Get();
  if (window == nullptr) {
    return;
  }
  m_selector = window->CreateSelector();
  UISelector* selector = m_selector.Get();
  if (selector == nullptr) {
    return;
  }
  selector->Begin();
  for (const auto& item : m_menuItems) {
    // The selector gets a bare pointer to the element, which the item still owns; the items
    // therefore have to outlive the selector's use of it.
    selector->AddItem(item->text.GetString(), item->value, item->history, item->element.get());
  }
  selector->Open();
  m_bSelector = true;
}

void QGLMessageProcessor::SaveMenuItems(SSystem::SXMLDocument* element) {
  int index = element->FindChild(SSystem::SXMLDocument::nodeElement, u"selector");
  SSystem::SXMLDocument* list =
      index >= 0 ? element->m_arrayChildren[static_cast<unsigned>(index)] : AppendElement(element, u"selector");
  for (const auto& item : m_menuItems) {
    // Starting from a copy of the command's element keeps its other attributes; the lines below
    // then overwrite text, jump and value with the expanded forms.
    SSystem::SXMLDocument* saved = item->element != nullptr ? new SSystem::SXMLDocument(*item->element)
                                                            : new SSystem::SXMLDocument();
    saved->m_nKind = SSystem::SXMLDocument::nodeElement;
    saved->m_strTag = u"menu_item";
    saved->SetAttrString(u"text", item->text.GetString());
    saved->SetAttrString(u"jump", item->jump.GetString());
    saved->SetAttrInteger(u"value", item->value);
    saved->SetAttrInteger(u"history", item->history ? 1 : 0);
    saved->SetAttrInteger(u"msg_index", item->msgIndex);
    list->m_arrayChildren.Add(saved);
  }
}

void QGLMessageProcessor::LoadMenuItems(SSystem::SXMLDocument* element) {
  // Cleared before the search, so a state without a "selector" element leaves no choices from
  // before.
  m_menuItems.clear();
  int index = element->FindChild(SSystem::SXMLDocument::nodeElement, u"selector");
  if (index < 0) {
    return;
  }
  for (SSystem::SXMLDocument* child : element->m_arrayChildren[static_cast<unsigned>(index)]->m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement || child->m_strTag != u"menu_item") {
      continue;
    }
    auto item = std::make_unique<MenuItem>();
    // Text and jump were expanded before they were saved and are taken as they are; expanding
    // again would treat a percent sign in the result as a new expression.
    item->text = child->GetAttrString(u"text");
    item->jump = child->GetAttrString(u"jump");
    item->value = static_cast<int32_t>(child->GetAttrInteger(u"value", 0));
    item->msgIndex = static_cast<int32_t>(child->GetAttrInteger(u"msg_index", 0));
    item->history = child->GetAttrInteger(u"history", 0) != 0;
    item->element = std::make_unique<SSystem::SXMLDocument>(*child);
    m_menuItems.push_back(std::move(item));
  }
}

int QGLMessageProcessor::CmdBeginSelector(QGLEpicProcessor* processor, QGLThread*, QGLCode* code) {
  QGLMessageProcessor* message = Of(processor);
  message->m_menuItems.clear();
  message->m_strSelTarget = code->GetAttrString(u"result_target");
  // Without the attribute the time-out is 0, which PollSelector takes as no limit.
  message->m_nSelTimeout = static_cast<int32_t>(code->GetAttrInteger(u"timeout", 0));
  return QGL_RESULT_NEXT;
}

int QGLMessageProcessor::CmdAddMenuItem(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLMessageProcessor* message = Of(processor);
  const char16_t* condition = Attribute(code, u"cond");
  if (condition != nullptr && !message->EvaluateCondition(thread, code, condition, true)) {
    return QGL_RESULT_NEXT;
  }
  auto item = std::make_unique<MenuItem>();
  item->text = message->ExpandText(thread, Attribute(code, u"text"));
  item->jump = message->ExpandText(thread, Attribute(code, u"jump"));
  // The default value is the number of choices accepted so far. A choice dropped by its condition
  // takes no number: of three plain choices with the second dropped, the others get 0 and 1.
  item->value = static_cast<int32_t>(code->GetAttrInteger(u"value", static_cast<int64_t>(message->m_menuItems.size())));
  item->msgIndex = static_cast<int32_t>(code->GetAttrInteger(u"msg_index", 0));
  // Asks whether this choice's line has been read, under the same module title and index that
  // FinishChoice marks.
  if (QGLVariablesProcessor* variables = message->FindVariablesProcessor()) {
    item->history = variables->IsRead(ModuleTitle(thread).GetString(), static_cast<uint32_t>(item->msgIndex));
  }
  // The item keeps its own copy, so showing and saving the list does not depend on the script's
  // element.
  item->element = std::make_unique<SSystem::SXMLDocument>(*code);
  message->m_menuItems.push_back(std::move(item));
  return QGL_RESULT_NEXT;
}

// Called once per turn until the choice is over, with its progress in the thread's storage. State
// "start" polls the selector; "selected" and "timeout" wait for it to finish closing, then clean
// up. Only "selected" goes through FinishChoice, so after a time-out the script simply goes on
// behind the command.
int QGLMessageProcessor::CmdEndSelector(QGLEpicProcessor* processor, QGLThread* thread, QGLCode*) {
  QGLMessageProcessor* message = Of(processor);
  if (message->m_menuItems.empty()) {
    message->m_bSelector = false;
    return QGL_RESULT_NEXT;
  }
  SSystem::SXMLDocument* storage = thread->GetLocalStorage(kEndSelector);
  // A missing "tick_start" marks the first call. A thread restored in the middle of a choice
  // already has it, so its time limit runs on from the saved start and no selector is opened here.
  if (storage->FindAttribute(u"tick_start") == nullptr) {
    storage->SetAttrInteger(u"tick_start", thread->GetTick());
    storage->SetAttrString(u"state", u"start");
    message->OpenSelector();
  }
  UISelector* selector = message->m_selector.Get();
  if (selector == nullptr) {
    thread->RemoveLocalStorage(kEndSelector);
    message->m_bSelector = false;
    return QGL_RESULT_NEXT;
  }
  SSystem::SString state = storage->GetAttrString(u"state");
  if (state == u"start") {
    return message->PollSelector(thread, storage, selector);
  }
  // Close has been called by now, but the selector may still be busy; releasing it has to wait
  // until it is not.
  if (selector->IsBusy()) {
    return QGL_RESULT_WAIT;
  }
  int result = QGL_RESULT_NEXT;
  if (state == u"selected") {
    // This must come before the items are cleared, because FinishChoice searches them for the
    // chosen value.
    result = message->FinishChoice(thread, static_cast<int32_t>(storage->GetAttrInteger(u"selected", -1)));
  }
  if (UIMessage* window = message->GetWindow()) {
    // The window takes the selector back while m_selector and the items it was filled from still
    // exist; both are dropped just below.
    window->ReleaseSelector(selector);
  }
  message->m_menuItems.clear();
  message->m_selector = nullptr;
  message->m_bSelector = false;
  // Without this the next end_selector of the thread would find the old "tick_start" and open
  // nothing.
  thread->RemoveLocalStorage(kEndSelector);
  return result;
}

// Returns wait in every case, so even a finished choice is completed in a later turn. With a limit
// of 5000 and a start at tick 1000, tick 6200 gives 5200: the state becomes "timeout", the
// selector is shown 5000 of 5000 and closed, and a selection made in that turn is not asked for.
int QGLMessageProcessor::PollSelector(QGLThread* thread, SSystem::SXMLDocument* storage, UISelector* selector) {
  if (m_nSelTimeout > 0) {
    int64_t elapsed = thread->GetTick() - storage->GetAttrInteger(u"tick_start", 0);
    if (elapsed > m_nSelTimeout) {
      storage->SetAttrString(u"state", u"timeout");
      elapsed = m_nSelTimeout;
    }
    selector->UpdateTimeout(elapsed, m_nSelTimeout);
    if (elapsed >= m_nSelTimeout) {
      selector->Close();
      return QGL_RESULT_WAIT;
    }
  }
  int32_t value = -1;
  // A selector that is busy, for instance still opening, is not asked for a selection.
  if (!selector->IsBusy() && selector->GetSelected(value)) {
    selector->Close();
    storage->SetAttrString(u"state", u"selected");
    storage->SetAttrInteger(u"selected", value);
  }
  return QGL_RESULT_WAIT;
}

// Applies the first choice with the chosen value; when values repeat, the later ones are ignored.
int QGLMessageProcessor::FinishChoice(QGLThread* thread, int32_t value) {
  int result = QGL_RESULT_NEXT;
  for (const auto& item : m_menuItems) {
    if (item->value != value) {
      continue;
    }
    if (QGLVariablesProcessor* variables = FindVariablesProcessor()) {
      variables->MarkRead(ModuleTitle(thread).GetString(), static_cast<uint32_t>(item->msgIndex));
    }
    // An empty or failing jump leaves the result at next, so the script goes on after
    // end_selector.
    if (!item->jump.IsEmpty() && thread->JumpToLabel(item->jump.GetString(), 0) == 0) {
      result = QGL_RESULT_JUMPED;
    }
    break;
  }
  if (m_strSelTarget.IsEmpty() || m_pKernel == nullptr) {
    return result;
  }
  // The target is evaluated as an expression, and what its result refers to receives the number.
  // This happens even when the thread has jumped; if nothing can be dereferenced, nothing is
  // stored.
  Palimor::PLObjectHolder target(EvaluateExpression(thread, m_strSelTarget.GetString()), m_pKernel->GetContext());
  if (Palimor::PLObject* object = target.Get() != nullptr ? target.Get()->Dereference() : nullptr) {
    object->SetInteger(value);
  }
  return result;
}

}  // namespace QuillasteenGL
