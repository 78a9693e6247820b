/*
 * Turns each action on a selector or window into a line of text in its own CallRecord and updates
 * just enough public state for later queries to answer from. The processor hands out windows by
 * id, creating them on demand, and a window in turn owns at most one selector. Countdown fields
 * such as erasingTurns stand in for elapsed time, so progress depends on how often a query is
 * made, not on a clock.
 */
#include "support/qgl_recording_window.h"

namespace QuillasteenTest {

using QuillasteenGL::QGLMessageProcessor;

namespace {

// Null is logged as "<null>", which keeps it distinct from an empty string.
std::string Text8(const char16_t* text) { return text != nullptr ? ZorvikTest::Utf8(text) : "<null>"; }

}  // namespace

VKL_IMPLEMENT_RUNTIME_CLASS(RecordingSelector, "QuillasteenTest::RecordingSelector", QGLMessageProcessor::UISelector)
VKL_IMPLEMENT_RUNTIME_CLASS(RecordingWindow, "QuillasteenTest::RecordingWindow", QGLMessageProcessor::UIMessage)
ZGL_IMPLEMENT_DYNCREATE(RecordingMessageProcessor, "QuillasteenTest::RecordingMessageProcessor", QGLMessageProcessor,
                        NewRecordingMessageProcessor)

std::string CallRecord::Take() {
  std::string text;
  for (const std::string& call : m_calls) {
    text += (text.empty() ? "" : " ") + call;
  }
  m_calls.clear();
  return text;
}

// A shared prefix counts together: "Clear" matches ClearFace, ClearName and ClearText, while
// "ClearText(" matches just the last.
int CallRecord::Count(const std::string& prefix) const {
  int count = 0;
  for (const std::string& call : m_calls) {
    count += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
  }
  return count;
}

// --- selector

void RecordingSelector::Begin() {
  // The record and the value in choice survive a new Begin; only the items and the chosen flag are
  // reset.
  record.Note("Begin()");
  items.clear();
  chosen = false;
}

void RecordingSelector::AddItem(const char16_t* text, int32_t value, bool history, SSystem::SXMLDocument* element) {
  record.Note("AddItem(" + Text8(text) + "," + std::to_string(value) + "," + (history ? "1" : "0") +
              (element != nullptr ? ",element)" : ",null)"));
  items.push_back(Item{Text8(text), value, history});
}

void RecordingSelector::Open() {
  record.Note("Open()");
  open = true;
}

void RecordingSelector::Close() {
  record.Note("Close()");
  open = false;
}

void RecordingSelector::UpdateTimeout(int64_t elapsed, int64_t timeout) {
  lastElapsed = elapsed;
  record.Note("UpdateTimeout(" + std::to_string(elapsed) + "," + std::to_string(timeout) + ")");
}

bool RecordingSelector::GetSelected(int32_t& value) {
  // Without a choice, value is left untouched. Reading does not consume the choice, so it is
  // reported again until Begin.
  if (chosen) {
    value = choice;
  }
  return chosen;
}

// --- window

void RecordingWindow::Show(bool show, int transition) {
  record.Note("Show(" + std::to_string(show ? 1 : 0) + "," + std::to_string(transition) + ")");
  visible = show;
}

void RecordingWindow::SetCharacter(const Character* speaker, bool alreadyRead) {
  character = speaker;
  record.Note("SetCharacter(" + (speaker != nullptr ? Text8(speaker->id.GetString()) : std::string("null")) + "," +
              (alreadyRead ? "1" : "0") + ")");
}

void RecordingWindow::DisplayFace(const char16_t* shown) {
  // A null face is stored as empty but logged as "<null>", whereas SetName stores "<null>" itself.
  face = shown != nullptr ? Text8(shown) : "";
  record.Note("DisplayFace(" + Text8(shown) + ")");
}

void RecordingWindow::SetName(const char16_t* shown) {
  name = Text8(shown);
  record.Note("SetName(" + name + ")");
}

void RecordingWindow::AddText(const char16_t* added) {
  text += Text8(added);
  // Unless slowText is set, the text counts as fully shown at once.
  textRunning = slowText;
  record.Note("AddText(" + Text8(added) + ")");
}

void RecordingWindow::FinishText() {
  textRunning = false;
  record.Note("FinishText()");
}

void RecordingWindow::ClearFace() {
  face.clear();
  record.Note("ClearFace()");
}

void RecordingWindow::ClearName() {
  name.clear();
  record.Note("ClearName()");
}

void RecordingWindow::ClearText(int fade) {
  text.clear();
  textRunning = false;
  // With fadeTurns 2 and a positive fade, IsTextErasing answers true twice, then false. A fade of
  // 0 cancels any turns left.
  erasingTurns = fade > 0 ? fadeTurns : 0;
  record.Note("ClearText(" + std::to_string(fade) + ")");
}

void RecordingWindow::SetWaitMark(int kind) {
  waitMark = kind;
  record.Note("SetWaitMark(" + std::to_string(kind) + ")");
}

void RecordingWindow::SetModeOn(int mode, bool on) {
  // The mask keeps the index inside the eight slots, so mode 9 shares slot 1; the log shows the
  // unmasked number.
  modes[mode & 7] = on;
  record.Note("SetModeOn(" + std::to_string(mode) + "," + (on ? "1" : "0") + ")");
}

QGLMessageProcessor::UISelector* RecordingWindow::CreateSelector() {
  if (selector == nullptr) {
    selector = std::make_unique<RecordingSelector>();
  }
  record.Note("CreateSelector()");
  return selector.get();
}

void RecordingWindow::ReleaseSelector(QGLMessageProcessor::UISelector* released) {
  record.Note("ReleaseSelector()");
  // Destroying the selector also destroys its record, so read that first. Any other pointer is
  // logged and otherwise ignored.
  if (released == selector.get()) {
    selector.reset();
  }
}

// --- processor

QGLMessageProcessor::UIMessage* RecordingMessageProcessor::GetMessageWindow(const char16_t* id) {
  return &Window(id != nullptr ? ZorvikTest::Utf8(id) : "");
}

void RecordingMessageProcessor::ResetClick(int source) {
  if (source == 0) {
    clicked = false;
    ++resets;
  }
}

RecordingWindow& RecordingMessageProcessor::Window(const std::string& id) {
  // A new id gets an empty entry here, filled below. Windows live on the heap, so returned
  // references stay valid as the map grows.
  std::unique_ptr<RecordingWindow>& window = windows[id];
  if (window == nullptr) {
    window = std::make_unique<RecordingWindow>();
  }
  return *window;
}

}  // namespace QuillasteenTest
