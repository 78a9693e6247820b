// A message window and a selector that record every call made to them (and
// that their user steers: text still appearing, text erasing, modes, the
// reader's choice), and a concrete message processor over them whose click
// of source 0 its user makes. Tests and benchmarks drive the message
// processor through them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/quillasteen/qgl_message_processor.h"
#include "support/string_conversions.h"

namespace QuillasteenTest {

// Every call as "Name(arguments)", in order.
class CallRecord {
 public:
  void Note(const std::string& call) { m_calls.push_back(call); }
  // The calls since the last Take, joined by spaces.
  std::string Take();
  // How often a call starting with prefix was made since the last Take.
  int Count(const std::string& prefix) const;

 private:
  std::vector<std::string> m_calls;
};

class RecordingSelector : public QuillasteenGL::QGLMessageProcessor::UISelector {
  VKL_DECLARE_RUNTIME_CLASS(RecordingSelector, QuillasteenGL::QGLMessageProcessor::UISelector)

 public:
  struct Item {
    std::string text;
    int32_t value;
    bool history;
  };
  void Begin() override;
  void AddItem(const char16_t* text, int32_t value, bool history, SSystem::SXMLDocument* element) override;
  void Open() override;
  void Close() override;
  void Update() override { record.Note("Update()"); }
  bool IsBusy() override { return busyTurns > 0 && busyTurns--; }
  void UpdateTimeout(int64_t elapsed, int64_t timeout) override;
  bool GetSelected(int32_t& value) override;

  CallRecord record;
  std::vector<Item> items;
  bool open = false;
  // Answers of IsBusy that are still true.
  int busyTurns = 0;
  bool chosen = false;
  int32_t choice = -1;
  int64_t lastElapsed = -1;
};

class RecordingWindow : public QuillasteenGL::QGLMessageProcessor::UIMessage {
  VKL_DECLARE_RUNTIME_CLASS(RecordingWindow, QuillasteenGL::QGLMessageProcessor::UIMessage)

 public:
  using Character = QuillasteenGL::QGLMessageProcessor::CharacterDefinition;

  void Update() override {}
  bool IsVisible() override { return visible; }
  void Show(bool show, int transition) override;
  bool IsTransiting() override { return false; }
  void FinishTransition() override { record.Note("FinishTransition()"); }
  void SetCharacter(const Character* character, bool alreadyRead) override;
  void DisplayFace(const char16_t* face) override;
  void SetName(const char16_t* name) override;
  void AddText(const char16_t* text) override;
  bool IsTextRunning() override { return textRunning; }
  int GetAutoWaitTime() override { return autoWaitTime; }
  void FinishText() override;
  SSystem::SString GetText() override { return SSystem::SString(ZorvikTest::Utf16(text).GetString()); }
  void ClearFace() override;
  void ClearName() override;
  void ClearText(int fade) override;
  bool IsTextErasing() override { return erasingTurns > 0 && erasingTurns--; }
  void SetWaitMark(int kind) override;
  int GetWaitMark() override { return waitMark; }
  bool IsModeOn(int mode) override { return modes[mode & 7]; }
  void SetModeOn(int mode, bool on) override;
  void EnableMode(int mode, bool enable) override { enabled[mode & 7] = enable; }
  QuillasteenGL::QGLMessageProcessor::UISelector* CreateSelector() override;
  void ReleaseSelector(QuillasteenGL::QGLMessageProcessor::UISelector* released) override;

  CallRecord record;
  bool visible = false;
  // Letters still appearing after AddText until FinishText (when set).
  bool slowText = false;
  bool textRunning = false;
  int erasingTurns = 0;
  // The erasing turns each ClearText with a fade starts.
  int fadeTurns = 0;
  int autoWaitTime = 0;
  int waitMark = 0;
  bool modes[8] = {};
  bool enabled[8] = {};
  std::string face;
  std::string name;
  std::string text;
  const Character* character = nullptr;
  std::unique_ptr<RecordingSelector> selector;
};

// The processor with recording windows by id ("" the default one) and a
// click of source 0 that the test makes.
class RecordingMessageProcessor : public QuillasteenGL::QGLMessageProcessor {
  VKL_DECLARE_RUNTIME_CLASS(RecordingMessageProcessor, QuillasteenGL::QGLMessageProcessor)

 public:
  UIMessage* GetMessageWindow(const char16_t* id) override;
  bool IsClicked(int source) override { return source == 0 && clicked; }
  void ResetClick(int source) override;

  RecordingWindow& Window(const std::string& id = "");

  std::map<std::string, std::unique_ptr<RecordingWindow>> windows;
  bool clicked = false;
  int resets = 0;
};

}  // namespace QuillasteenTest
