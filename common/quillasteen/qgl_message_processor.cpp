/*
 * Runs the message window of a scenario: it reads characters and flags from the configuration,
 * shows lines with name, face and voices, logs them and decides when a waiting thread may go on.
 * ShowMessage puts a line up, and WaitMessage is then called repeatedly until it releases the
 * thread. m_strName, m_strFace and m_strMessage mirror the window's content, and SaveState writes
 * them. LoadState fills fields without touching the window, so ApplyState has to follow it.
 * OnFrame does the work that commands put off, such as clearing a face. m_lock guards the log.
 */
#include "common/quillasteen/qgl_message_processor.h"

#include <algorithm>

#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module.h"
#include "common/quillasteen/qgl_thread.h"
#include "common/quillasteen/qgl_variables_processor.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_usage_matcher.h"
#include "common/zorvikgl/zgl_audio_player.h"

namespace QuillasteenGL {

VKL_IMPLEMENT_RUNTIME_CLASS(QGLMessageProcessor, "QuillasteenGL::QGLMessageProcessor", QGLEpicFuncProcessor)
VKL_IMPLEMENT_RUNTIME_CLASS(QGLMessageProcessor::UISelector, "QuillasteenGL::QGLMessageProcessor::UISelector",
                            SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(QGLMessageProcessor::UIMessage, "QuillasteenGL::QGLMessageProcessor::UIMessage",
                            SSystem::SObject)
VKL_IMPLEMENT_INTERFACE_CLASS(QGLMessageProcessor::VoiceListener, "QuillasteenGL::QGLMessageProcessor::VoiceListener")

namespace {

// Pairs a configuration attribute with the bit of m_nMessageFlags that ReadMessageSection sets or
// clears for it.
struct FlagKey {
  const char16_t* name;
  uint32_t bit;
};

// The configuration keys of the flag word, in the order they are read.
const FlagKey kMessageFlagKeys[] = {
    {u"stop_skip_no_read", QGLMessageProcessor::flagStopSkipNoRead},
    {u"stop_fast_skip_no_read", QGLMessageProcessor::flagStopFastSkipNoRead},
    {u"stop_skip_selector", QGLMessageProcessor::flagNoSaveInSkip},
    {u"save_in_log", QGLMessageProcessor::flagSaveInLog},
    {u"nosave_in_skip", QGLMessageProcessor::flagNoSaveInSkip},
    {u"nosave_in_fast_skip", QGLMessageProcessor::flagNoSaveInFastSkip},
    {u"click_cancel_auto", QGLMessageProcessor::flagClickCancelAuto},
    {u"click_cancel_skip", QGLMessageProcessor::flagClickCancelSkip},
    {u"click_cancel_fast_skip", QGLMessageProcessor::flagClickCancelFastSkip},
};

// Returns null when parent has no such element, which the callers take as a section with nothing
// to read.
SSystem::SXMLDocument* MessageChild(SSystem::SXMLDocument* parent, const char16_t* tag) {
  int index = parent->FindChild(SSystem::SXMLDocument::nodeElement, tag);
  return index >= 0 ? parent->m_arrayChildren[static_cast<unsigned>(index)] : nullptr;
}

bool IsBlank(const char16_t* text) { return text == nullptr || text[0] == 0; }

// The matchers made from the "usage" of each "filter" child of parent's
// child tag; a pattern the matcher refuses is dropped.
void ReadFilters(SSystem::SXMLDocument* parent, const char16_t* tag,
                 std::vector<std::unique_ptr<SSystem::SUsageMatcher>>& filters) {
  SSystem::SXMLDocument* list = MessageChild(parent, tag);
  if (list == nullptr) {
    return;
  }
  for (SSystem::SXMLDocument* filter : list->m_arrayChildren) {
    // Null slots, nodes that are not elements and elements with another tag are passed over.
    if (filter == nullptr || filter->m_nKind != SSystem::SXMLDocument::nodeElement || filter->m_strTag != u"filter") {
      continue;
    }
    auto matcher = std::make_unique<SSystem::SUsageMatcher>();
    SSystem::SString usage = filter->GetAttrString(u"usage");
    // Zero means the pattern compiled. Ownership then moves to filters; a refused matcher is freed
    // at the end of this pass.
    if (matcher->CompileUsage(usage.GetString(), nullptr) == 0) {
      filters.push_back(std::move(matcher));
    }
  }
}

std::unique_ptr<QGLMessageProcessor::CharacterDefinition> ReadCharacter(SSystem::SXMLDocument* element) {
  auto character = std::make_unique<QGLMessageProcessor::CharacterDefinition>();
  // A character without an index attribute gets index 0, so a line with char_idx 0 can pick it.
  character->index = static_cast<int32_t>(element->GetAttrInteger(u"index", 0));
  character->id = element->GetAttrString(u"id");
  character->name = element->GetAttrString(u"name");
  const std::pair<int32_t, const char16_t*> languages[] = {{SSystem::LANGUAGE_JAPANESE, u"name_jp"},
                                                           {SSystem::LANGUAGE_ENGLISH, u"name_en"}};
  for (const auto& language : languages) {
    // A language is entered when its attribute exists. With name_en absent, FindLocalizedName
    // returns null for English and ShowName falls back to the general name.
    if (element->FindAttribute(language.second) != nullptr) {
      character->localizedNames.emplace_back(language.first, element->GetAttrString(language.second));
    }
  }
  character->faceFileLead = element->GetAttrString(u"face_file_lead");
  character->bsFileLead = element->GetAttrString(u"bs_file_lead");
  character->voiceFileLead = element->GetAttrString(u"voice_file_lead");
  ReadFilters(element, u"bs_file_filter", character->bsFileFilter);
  ReadFilters(element, u"voice_file_filter", character->voiceFileFilter);
  ReadFilters(element, u"voice_file_exception", character->voiceFileException);
  character->volumeLine = static_cast<int32_t>(element->GetAttrInteger(u"volume_line", 0));
  character->textColor = static_cast<uint32_t>(element->GetAttrHexInteger(u"text_color", 0xFFFFFFFF));
  character->borderColor = static_cast<uint32_t>(element->GetAttrHexInteger(u"border_color", 0xFF000000));
  character->shadowColor = static_cast<uint32_t>(element->GetAttrHexInteger(u"shadow_color", 0x80000000));
  return character;
}

}  // namespace

// --- character definitions

QGLMessageProcessor::CharacterDefinition::CharacterDefinition() = default;
// Destroying the filter lists needs the complete SUsageMatcher type, which this source file
// includes.
QGLMessageProcessor::CharacterDefinition::~CharacterDefinition() = default;

// The first entry for the language wins. The pointer refers into localizedNames, so it lasts as
// long as the definition stays alive and unchanged.
const SSystem::SString* QGLMessageProcessor::CharacterDefinition::FindLocalizedName(int32_t language) const {
  for (const auto& entry : localizedNames) {
    if (entry.first == language) {
      return &entry.second;
    }
  }
  return nullptr;
}

// --- construction and configuration

QGLMessageProcessor::QGLMessageProcessor() : QGLEpicFuncProcessor(g_pMessageEpicFuncs, u"message") {}

QGLMessageProcessor::~QGLMessageProcessor() { DeleteVoices(); }

// Commands receive the base type and come back to this class through its runtime class. They use
// the result without testing it, so they have to be run on a message processor.
QGLMessageProcessor* QGLMessageProcessor::Of(QGLEpicProcessor* processor) {
  return static_cast<QGLMessageProcessor*>(processor->DynamicCast(&QGLMessageProcessor::m_RuntimeClass));
}

// The title and a line's index together identify the line for the read marks. A thread with no
// current block or module gives an empty title.
SSystem::SString QGLMessageProcessor::ModuleTitle(QGLThread* thread) {
  const QGLThread::CODE_POSITION& position = thread->GetPosition();
  if (position.pBlock == nullptr || position.pBlock->pModule == nullptr) {
    return SSystem::SString();
  }
  return position.pBlock->pModule->m_strTitle;
}

// Both sections are optional; a null config or a missing section leaves the current settings as
// they are.
void QGLMessageProcessor::Configure(SSystem::SXMLDocument* config) {
  if (config == nullptr) {
    return;
  }
  if (SSystem::SXMLDocument* characters = MessageChild(config, u"character_definition")) {
    ReadCharacters(characters);
  }
  if (SSystem::SXMLDocument* message = MessageChild(config, u"message")) {
    ReadMessageSection(message);
  }
}

// Replaces the whole list. Pointers that ChooseSpeaker returned earlier, including those kept in
// log entries, must not be followed after this.
void QGLMessageProcessor::ReadCharacters(SSystem::SXMLDocument* section) {
  m_characters.clear();
  for (SSystem::SXMLDocument* child : section->m_arrayChildren) {
    if (child != nullptr && child->m_nKind == SSystem::SXMLDocument::nodeElement && child->m_strTag == u"character") {
      m_characters.push_back(ReadCharacter(child));
    }
  }
}

void QGLMessageProcessor::ReadMessageSection(SSystem::SXMLDocument* section) {
  for (const FlagKey& key : kMessageFlagKeys) {
    // The bit's present state is the default, so a missing attribute leaves the flag alone, while
    // 0 clears it and another number sets it.
    int64_t present = (m_nMessageFlags & key.bit) != 0 ? 1 : 0;
    if (section->GetAttrInteger(key.name, present) != 0) {
      m_nMessageFlags |= key.bit;
    } else {
      m_nMessageFlags &= ~key.bit;
    }
  }
  int64_t speed = section->GetAttrInteger(u"skip_effect_speed", m_nSkipEffectSpeed);
  // The limits are applied before narrowing to 32 bits, so a huge value becomes 100 and not some
  // wrapped number: -5 gives 0 and 250 gives 100.
  m_nSkipEffectSpeed = speed < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(speed, 100));
  m_nWindowFadeTime = static_cast<int32_t>(section->GetAttrInteger(u"msg_window_fade_time", m_nWindowFadeTime));
  m_nLogLimit = static_cast<int32_t>(section->GetAttrInteger(u"msg_log_limit", m_nLogLimit));
  // The test is needed because 7 is added to the value read. With the field itself as the default,
  // each Configure without the attribute would raise it by 7.
  if (section->FindAttribute(u"base_char_vol_line") != nullptr) {
    m_nBaseCharVolLine = static_cast<int32_t>(section->GetAttrInteger(u"base_char_vol_line", 0)) + 7;
  }
}

// --- lines

const QGLMessageProcessor::CharacterDefinition* QGLMessageProcessor::ChooseSpeaker(QGLCode* code) {
  // char_idx goes before char_id, and in both searches the first match in definition order wins.
  int64_t index = code->GetAttrInteger(u"char_idx", -1);
  for (const auto& character : m_characters) {
    if (character->index == index) {
      return character.get();
    }
  }
  const char16_t* id = Attribute(code, u"char_id");
  for (const auto& character : m_characters) {
    // A line without char_id is compared as an empty id, so a definition whose id is empty speaks
    // the lines that name nobody.
    if (character->id.Compare(id != nullptr ? id : u"") == 0) {
      return character.get();
    }
  }
  return nullptr;
}

// Tells whether the line had been read before this call, and marks it if not. Without a variables
// processor the answer is false, nothing is recorded and the skip modes stay as they are.
bool QGLMessageProcessor::MarkMessageRead(const char16_t* title, int32_t index) {
  QGLVariablesProcessor* variables = FindVariablesProcessor();
  if (variables == nullptr) {
    return false;
  }
  if (variables->IsRead(title, static_cast<uint32_t>(index))) {
    return true;
  }
  // Reached for unread lines. The modes go off before the caller shows or waits for the line, so
  // skipping can halt at it; separate flags govern modeSkip and modeFastSkip.
  if (UIMessage* window = m_window.Get()) {
    uint32_t flags = GetMessageFlags();
    if ((flags & flagStopSkipNoRead) != 0) {
      window->SetModeOn(modeSkip, false);
    }
    if ((flags & flagStopFastSkipNoRead) != 0) {
      window->SetModeOn(modeFastSkip, false);
    }
  }
  variables->MarkRead(title, static_cast<uint32_t>(index));
  return false;
}

QGLVariablesProcessor* QGLMessageProcessor::FindVariablesProcessor() {
  if (m_pKernel == nullptr) {
    return nullptr;
  }
  for (QGLEpicProcessor* processor : m_pKernel->GetProcessors()) {
    if (void* variables = processor->DynamicCast(&QGLVariablesProcessor::m_RuntimeClass)) {
      return static_cast<QGLVariablesProcessor*>(variables);
    }
  }
  return nullptr;
}

// Needs a window, which ShowMessage has checked. The line's own name goes first, then the
// speaker's name in the target language, then the speaker's general name. In English, a line with
// name but no name_en turns to the speaker and not to name.
void QGLMessageProcessor::ShowName(QGLThread* thread, QGLCode* code, const CharacterDefinition* speaker) {
  bool english = SSystem::g_languageTarget == SSystem::LANGUAGE_ENGLISH;
  const char16_t* name = Attribute(code, english ? u"name_en" : u"name");
  if (IsBlank(name) && speaker != nullptr) {
    const SSystem::SString* localized = speaker->FindLocalizedName(SSystem::g_languageTarget);
    // An entry for the language is taken even if its text is empty, and the line then has no name.
    if (localized != nullptr) {
      name = localized->GetString();
    } else if (!speaker->name.IsEmpty()) {
      name = speaker->name.GetString();
    }
  }
  SSystem::SString expanded = ExpandText(thread, name);
  UIMessage* window = m_window.Get();
  if (expanded.IsEmpty()) {
    window->ClearName();
    m_strName = SSystem::SString();
    return;
  }
  m_strName = expanded;
  window->SetName(m_strName.GetString());
}

// Returns the expanded names in either case, because the log entry needs them even when skipping
// keeps the voices silent.
std::vector<SSystem::SString> QGLMessageProcessor::ShowVoices(QGLThread* thread, QGLCode* code) {
  std::vector<SSystem::SString> names;
  const char16_t* voices = Attribute(code, u"voices");
  if (voices == nullptr) {
    return names;
  }
  SSystem::SString list(voices);
  // For "a|b" the bar is found at 1, so the first part has length 1 and start moves to 2; the next
  // search finds no bar and the part runs to the length, 3. Empty parts are kept: "a|" gives "a"
  // and an empty name.
  for (unsigned start = 0;;) {
    int bar = list.Find(u'|', start);
    unsigned end = bar < 0 ? list.GetLength() : static_cast<unsigned>(bar);
    SSystem::SString part = list.Middle(start, static_cast<int>(end - start));
    names.push_back(ExpandText(thread, part.GetString()));
    if (bar < 0) {
      break;
    }
    start = end + 1;
  }
  if (IsSkipping()) {
    return names;
  }
  // Voices are prepared before the old ones are stopped. If none can be opened, the old voices
  // play on; otherwise the new ones start together with no preparing in between.
  std::vector<std::unique_ptr<Voice>> prepared;
  for (const SSystem::SString& name : names) {
    auto voice = std::make_unique<Voice>();
    PlayVoice(*voice, name.GetString(), voicePrepared);
    if (voice->Get() != nullptr) {
      prepared.push_back(std::move(voice));
    }
  }
  if (prepared.empty()) {
    return names;
  }
  StopVoices(0);
  for (auto& voice : prepared) {
    StartVoice(*voice);
  }
  return names;
}

void QGLMessageProcessor::ShowMessage(QGLThread* thread, QGLCode* code) {
  int64_t index = code->GetAttrInteger(u"index", -1);
  bool alreadyRead = false;
  if (index >= 0) {
    // Runs before the window test, so a line counts as read even without a window. It also has to
    // precede the save decision below, because it may switch off the modes tested there.
    alreadyRead = MarkMessageRead(ModuleTitle(thread).GetString(), static_cast<int32_t>(index));
  }
  const CharacterDefinition* speaker = ChooseSpeaker(code);
  UIMessage* window = m_window.Get();
  if (window == nullptr) {
    return;
  }
  // With add_msg the line joins the text already shown and m_strMessage grows with it, while the
  // log entry receives the new line alone.
  if (code->GetAttrInteger(u"add_msg", 0) == 0) {
    window->ClearText(0);
    m_strMessage = SSystem::SString();
  }
  if (!window->IsVisible()) {
    window->Show(true, m_pKernel != nullptr ? m_pKernel->AdjustWaitTime(m_nWindowFadeTime, QGL_WAIT_EFFECT)
                                            : m_nWindowFadeTime);
    m_bShow = true;
  }
  window->SetCharacter(speaker, alreadyRead);
  if (const char16_t* face = Attribute(code, u"face")) {
    m_strFace = ExpandText(thread, face);
    window->DisplayFace(m_strFace.GetString());
    // A clear may still be pending from DismissText, and the next OnFrame would then remove this
    // face.
    m_bFaceClearPending = false;
  }
  ShowName(thread, code, speaker);
  auto entry = std::make_unique<LogEntry>();
  entry->voices = ShowVoices(thread, code);
  const char16_t* text = SSystem::g_languageTarget == SSystem::LANGUAGE_ENGLISH ? Attribute(code, u"text_en") : nullptr;
  if (IsBlank(text)) {
    text = Attribute(code, u"text");
  }
  SSystem::SString line = ExpandText(thread, text);
  window->AddText(line.GetString());
  m_strMessage += line;
  entry->character = speaker;
  entry->face = m_strFace;
  entry->name = m_strName;
  entry->text = line;
  uint32_t flags = GetMessageFlags();
  // With flagNoSaveInSkip set and modeSkip on, the entry gets no save. If MarkMessageRead has just
  // ended that mode at an unread line, the save is made after all.
  bool noSave = ((flags & flagNoSaveInSkip) != 0 && window->IsModeOn(modeSkip)) ||
                ((flags & flagNoSaveInFastSkip) != 0 && window->IsModeOn(modeFastSkip));
  if ((flags & flagSaveInLog) != 0 && !noSave && m_pKernel != nullptr) {
    // The snapshot is taken after name, face and message are set, so that SaveState of this
    // processor writes the new line and not the one before.
    entry->save = std::make_unique<SSystem::SXMLDocument>();
    entry->save->m_nKind = SSystem::SXMLDocument::nodeElement;
    entry->save->m_strTag = u"save";
    m_pKernel->SaveState(entry->save.get(), m_pKernel);
  }
  AppendLog(std::move(entry));
}

void QGLMessageProcessor::AppendLog(std::unique_ptr<LogEntry> entry) {
  // Adding and dropping happen under one lock, so the other log methods see the list before or
  // after both steps. ShowMessage builds the entry and its save beforehand, without holding the
  // lock.
  SSystem::SCriticalSection::Scope lock(m_lock);
  m_log.push_back(std::move(entry));
  if (static_cast<int64_t>(m_log.size()) >= m_nLogLimit) {
    m_log.erase(m_log.begin());
  }
}

unsigned QGLMessageProcessor::GetLogCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return static_cast<unsigned>(m_log.size());
}

// Index 0 is the oldest entry, and an index past the end gives null. The log keeps ownership: the
// pointer lasts until AppendLog drops the entry or Initialize or LoadState clears the list.
QGLMessageProcessor::LogEntry* QGLMessageProcessor::GetLogEntry(unsigned index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return index < m_log.size() ? m_log[index].get() : nullptr;
}

// Unlike ClearMessage, this leaves the face to the next OnFrame, so a following line can replace
// it directly. The fields are reset even without a window.
void QGLMessageProcessor::DismissText() {
  if (UIMessage* window = m_window.Get()) {
    window->ClearName();
    window->ClearText(0);
  }
  m_strName = SSystem::SString();
  m_strFace = SSystem::SString();
  m_strMessage = SSystem::SString();
  m_bFaceClearPending = true;
}

// Works in two stages told apart by "clicked" in the storage. The first waits for a skip request,
// the timeout or auto mode, then dismisses the text. The second is used when the text fades out,
// and lasts until the erase is over.
int QGLMessageProcessor::WaitMessage(QGLThread* thread, QGLCode* code, SSystem::SXMLDocument* storage) {
  UIMessage* window = m_window.Get();
  QGLKernel* kernel = m_pKernel;
  // Calling this has an effect: an accepted request is reported to the kernel through
  // NotifySkipped. Without a kernel, or on a thread that may not skip message waits, it answers
  // false.
  auto skipRequested = [&] {
    if (kernel == nullptr || !thread->IsSkippable(QGL_WAIT_MESSAGE) || !kernel->IsSkipRequested(QGL_WAIT_MESSAGE)) {
      return false;
    }
    kernel->NotifySkipped(QGL_WAIT_MESSAGE);
    return true;
  };
  // The storage is dropped here, so it must not be read after this call.
  auto finish = [&] {
    m_bWaitingForClick = false;
    thread->RemoveLocalStorage(code->m_strTag.GetString());
    return QGL_RESULT_NEXT;
  };
  if (storage->GetAttrInteger(u"clicked", 0) != 0) {
    m_bWaitingForClick = false;
    bool erasing = window != nullptr && window->IsTextErasing();
    // While the erase runs, name, face and message stay as they are; they are dropped in the run
    // that finds it over.
    if (!erasing) {
      if (window != nullptr) {
        window->ClearName();
      }
      m_strName = SSystem::SString();
      m_strFace = SSystem::SString();
      m_strMessage = SSystem::SString();
      m_bFaceClearPending = true;
    }
    // A request during the erase cuts it short, since DismissText clears the text with time 0.
    if (skipRequested()) {
      DismissText();
      return finish();
    }
    return erasing ? QGL_RESULT_WAIT : finish();
  }
  int64_t tick = thread->GetTick();
  int64_t start = storage->GetAttrInteger(u"tick_start", tick);
  int64_t timeout = code->GetAttrInteger(u"timeout", -1);
  bool ready = timeout > 0 && tick >= start + timeout;
  if (window != nullptr && window->IsModeOn(modeAuto) && !window->IsTextRunning()) {
    // Notes once when the text came to rest, in the first run that finds auto mode on and no text
    // running.
    if (storage->FindAttribute(u"tick_done_msg") == nullptr) {
      storage->SetAttrInteger(u"tick_done_msg", tick);
    }
    int64_t done = storage->GetAttrInteger(u"tick_done_msg", tick);
    // Both times must have passed and the voices must be silent. With start 1000, an auto wait of
    // 2000 and the text done at 2600, the limits are 3000 and 3600, so the line goes at 3600 at
    // the earliest.
    if (tick >= start + window->GetAutoWaitTime() && tick >= done + 1000 && !IsAnyVoicePlaying()) {
      ready = true;
    }
  }
  // Asked even if the line is already ready, so a request that arrives in the same run is still
  // reported to the kernel.
  if (skipRequested()) {
    ready = true;
  }
  if (window != nullptr && !window->IsTextRunning()) {
    m_bWaitingForClick = true;
  }
  if (!ready) {
    return QGL_RESULT_WAIT;
  }
  // The first release merely completes text that is still running. In a later run a passed timeout
  // still holds and lets the line go, while a skip request is asked for anew.
  if (window != nullptr && window->IsTextRunning()) {
    window->FinishText();
    return QGL_RESULT_WAIT;
  }
  // Recorded before the fade starts; otherwise the following runs would not reach the erase stage
  // above and could start the fade again.
  storage->SetAttrInteger(u"clicked", 1);
  bool skipping = IsSkipping();
  if (window != nullptr && code->GetAttrInteger(u"keep_msg", 0) == 0) {
    int64_t fadeout = code->GetAttrInteger(u"fadeout", 0);
    if (!skipping && fadeout > 0) {
      int fade = static_cast<int>(std::min<int64_t>(fadeout, INT32_MAX));
      window->ClearText(kernel != nullptr ? kernel->AdjustWaitTime(fade, QGL_WAIT_EFFECT) : fade);
      return QGL_RESULT_WAIT;
    }
    DismissText();
  }
  // Skipping, or having no kernel, cuts the voices at once; otherwise they fade. With keep_voice
  // they play on into the next commands.
  if (code->GetAttrInteger(u"keep_voice", 0) == 0) {
    StopVoices(skipping || kernel == nullptr ? 0 : kernel->AdjustWaitTime(300, QGL_WAIT_EFFECT));
  }
  return finish();
}

void QGLMessageProcessor::SetNameText(const char16_t* text) {
  m_strName = text != nullptr ? text : u"";
  UIMessage* window = m_window.Get();
  if (window == nullptr) {
    return;
  }
  if (m_strName.IsEmpty()) {
    window->ClearName();
  } else {
    window->SetName(m_strName.GetString());
  }
}

void QGLMessageProcessor::SetMessageText(const char16_t* text) {
  m_strMessage = text != nullptr ? text : u"";
  UIMessage* window = m_window.Get();
  if (window == nullptr) {
    return;
  }
  // The old text has to go first because AddText appends. FinishText then shows the whole text at
  // once, so a restored message does not run again.
  window->ClearText(0);
  if (!m_strMessage.IsEmpty()) {
    window->AddText(m_strMessage.GetString());
    window->FinishText();
  }
}

// Empties window and fields at once, the face included, which makes a pending face clear needless.
// Without a window it returns before touching the fields.
void QGLMessageProcessor::ClearMessage() {
  UIMessage* window = m_window.Get();
  if (window == nullptr) {
    return;
  }
  window->SetWaitMark(markNone);
  window->ClearName();
  window->ClearText(0);
  window->ClearFace();
  m_strName = SSystem::SString();
  m_strFace = SSystem::SString();
  m_strMessage = SSystem::SString();
  m_bFaceClearPending = false;
}

// --- kernel broadcasts

void QGLMessageProcessor::HideWindowAtOnce() {
  if (UIMessage* window = m_window.Get()) {
    window->Show(false, 0);
    // The loop relies on the mode constants running without gaps from modeAuto to modeSceneSkip.
    for (int mode = modeAuto; mode <= modeSceneSkip; ++mode) {
      window->SetModeOn(mode, false);
    }
    window->EnableMode(modeSceneSkip, false);
  }
  m_bShow = false;
}

void QGLMessageProcessor::Initialize() {
  m_strWindowId = SSystem::SString();
  // Fetched first because HideWindowAtOnce, ClearMessage and UpdateModeButtons are meant to act on
  // the default window.
  m_window = GetMessageWindow(nullptr);
  HideWindowAtOnce();
  m_bFaceClearPending = false;
  m_bWaitingForClick = false;
  m_nDisableSkip = m_nDisableClickSkip = m_nKeepClickSkip = m_nDisableButton = 0;
  m_bEnableSceneSkip = false;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    m_log.clear();
  }
  ClearMessage();
  UpdateModeButtons();
}

// Lets the window fade out but leaves the text fields and the modes alone; m_bShow goes off even
// if the window was already hidden.
void QGLMessageProcessor::Stop(int fade) {
  UIMessage* window = m_window.Get();
  if (window != nullptr && window->IsVisible()) {
    window->Show(false, fade);
  }
  m_bShow = false;
}

void QGLMessageProcessor::Clear() { HideWindowAtOnce(); }

void QGLMessageProcessor::PostSceneSkip() {
  UIMessage* window = m_window.Get();
  if (!m_bEnableSceneSkip || window == nullptr || !window->IsModeOn(modeSceneSkip) || m_pKernel == nullptr) {
    return;
  }
  QGLThread* thread = m_pKernel->FindThreadById(m_nSceneSkipThread);
  // If the thread is gone or PostInterrupt returns nonzero, mode and flag stay on, and OnFrame
  // tries again in the next frame.
  if (thread == nullptr || thread->PostInterrupt(nullptr, m_strJumpSceneSkip.GetString(), 0) != 0) {
    return;
  }
  m_bEnableSceneSkip = false;
  window->SetModeOn(modeSceneSkip, false);
  window->EnableMode(modeSceneSkip, false);
}

void QGLMessageProcessor::OnFrame() {
  // Stands before the window test so that faded voices are released without a window too.
  ReleaseFadedVoices();
  UIMessage* window = m_window.Get();
  if (window == nullptr) {
    return;
  }
  if (m_bFaceClearPending) {
    window->ClearFace();
    m_bFaceClearPending = false;
  }
  // Skipping outranks auto mode, and auto mode outranks the click mark, which WaitMessage asks for
  // through m_bWaitingForClick. The window is told when the mark changes.
  int mark = IsSkipping()                ? markSkip
             : window->IsModeOn(modeAuto) ? markAuto
             : m_bWaitingForClick         ? markClick
                                          : markNone;
  if (mark != window->GetWaitMark()) {
    window->SetWaitMark(mark);
  }
  PostSceneSkip();
  window->Update();
  if (UISelector* selector = m_selector.Get(); selector != nullptr && m_bSelector) {
    selector->Update();
  }
}

// --- saved state

int QGLMessageProcessor::SaveState(SSystem::SXMLDocument* element, QGLKernel*) {
  element->SetAttrHexInteger(u"disable_skip", m_nDisableSkip);
  element->SetAttrHexInteger(u"disable_click_skip", m_nDisableClickSkip);
  element->SetAttrHexInteger(u"keep_click_skip", m_nKeepClickSkip);
  element->SetAttrHexInteger(u"disable_button", m_nDisableButton);
  element->SetAttrInteger(u"enable_scene_skip", m_bEnableSceneSkip ? 1 : 0);
  element->SetAttrInteger(u"scene_skip_thread", m_nSceneSkipThread);
  element->SetAttrString(u"jump_scene_skip", m_strJumpSceneSkip.GetString());
  element->SetAttrString(u"msg_window_id", m_strWindowId.GetString());
  UIMessage* window = m_window.Get();
  // Visibility comes from the window itself and not from m_bShow. LoadState reads it into m_bShow,
  // which ApplyState hands to the window.
  element->SetAttrInteger(u"show_msg_window", window != nullptr && window->IsVisible() ? 1 : 0);
  element->SetAttrString(u"face", m_strFace.GetString());
  element->SetAttrString(u"name", m_strName.GetString());
  element->SetAttrString(u"message", m_strMessage.GetString());
  element->SetAttrInteger(u"selector", m_bSelector ? 1 : 0);
  element->SetAttrInteger(u"sel_timeout", m_nSelTimeout);
  element->SetAttrString(u"sel_target", m_strSelTarget.GetString());
  SaveMenuItems(element);
  return 0;
}

// A missing mask, number or string keeps its present value, whereas scene skip, window and
// selector count as off when their attributes are missing.
int QGLMessageProcessor::LoadState(SSystem::SXMLDocument* element, QGLKernel*) {
  m_nDisableSkip = static_cast<uint32_t>(element->GetAttrHexInteger(u"disable_skip", m_nDisableSkip));
  m_nDisableClickSkip = static_cast<uint32_t>(element->GetAttrHexInteger(u"disable_click_skip", m_nDisableClickSkip));
  m_nKeepClickSkip = static_cast<uint32_t>(element->GetAttrHexInteger(u"keep_click_skip", m_nKeepClickSkip));
  m_nDisableButton = static_cast<uint32_t>(element->GetAttrHexInteger(u"disable_button", m_nDisableButton));
  m_bEnableSceneSkip = element->GetAttrInteger(u"enable_scene_skip", 0) != 0;
  m_nSceneSkipThread = static_cast<uint32_t>(element->GetAttrInteger(u"scene_skip_thread", m_nSceneSkipThread));
  m_strJumpSceneSkip = element->GetAttrString(u"jump_scene_skip", m_strJumpSceneSkip.GetString());
  m_strWindowId = element->GetAttrString(u"msg_window_id", m_strWindowId.GetString());
  m_bShow = element->GetAttrInteger(u"show_msg_window", 0) != 0;
  m_strFace = element->GetAttrString(u"face", m_strFace.GetString());
  m_strName = element->GetAttrString(u"name", m_strName.GetString());
  m_strMessage = element->GetAttrString(u"message", m_strMessage.GetString());
  m_bSelector = element->GetAttrInteger(u"selector", 0) != 0;
  m_nSelTimeout = static_cast<int32_t>(element->GetAttrInteger(u"sel_timeout", m_nSelTimeout));
  m_strSelTarget = element->GetAttrString(u"sel_target", m_strSelTarget.GetString());
  LoadMenuItems(element);
  SSystem::SCriticalSection::Scope lock(m_lock);
  // The log is not part of the saved state, so lines from before the load are dropped together
  // with the saves they own.
  m_log.clear();
  return 0;
}

int QGLMessageProcessor::ApplyState(QGLKernel*) {
  m_window = GetMessageWindow(m_strWindowId.IsEmpty() ? nullptr : m_strWindowId.GetString());
  UIMessage* window = m_window.Get();
  if (window != nullptr) {
    // ClearMessage would not do here: it also empties the name, face and message fields that
    // LoadState has just filled.
    window->SetWaitMark(markNone);
    window->ClearName();
    window->ClearText(0);
    window->ClearFace();
  }
  UpdateModeButtons();
  if (window != nullptr) {
    // The old content is gone by now, so the window does not appear with it; time 0 leaves out the
    // transition.
    window->Show(m_bShow, 0);
    if (m_strFace.IsEmpty()) {
      window->ClearFace();
    } else {
      window->DisplayFace(m_strFace.GetString());
    }
  }
  m_bFaceClearPending = false;
  // The setters assign to m_strName and m_strMessage. The copies keep them from being given a
  // pointer into the very string they overwrite.
  SSystem::SString name = m_strName;
  SSystem::SString message = m_strMessage;
  SetNameText(name.GetString());
  SetMessageText(message.GetString());
  if (m_bSelector) {
    OpenSelector();
  }
  return 0;
}

// --- commands

EPIC_FUNC_ENTRY* g_pMessageEpicFuncs = nullptr;

namespace {

// The entries are registered by address, so the table has to live as long as the program. A new
// command needs a row here to be found by name.
EPIC_FUNC_ENTRY g_messageEntries[] = {
    {u"msg", QGLMessageProcessor::CmdMsg, nullptr},
    {u"msg_pause", QGLMessageProcessor::CmdMsgPause, nullptr},
    {u"msg_sync", QGLMessageProcessor::CmdMsgSync, nullptr},
    {u"msg_clear", QGLMessageProcessor::CmdMsgClear, nullptr},
    {u"msg_window_id", QGLMessageProcessor::CmdMsgWindowId, nullptr},
    {u"msg_show_window", QGLMessageProcessor::CmdMsgShowWindow, nullptr},
    {u"msg_set_face", QGLMessageProcessor::CmdMsgSetFace, nullptr},
    {u"msg_clear_face", QGLMessageProcessor::CmdMsgClearFace, nullptr},
    {u"voice", QGLMessageProcessor::CmdVoice, nullptr},
    {u"voices", QGLMessageProcessor::CmdVoices, nullptr},
    {u"voice_stop", QGLMessageProcessor::CmdVoiceStop, nullptr},
    {u"voice_sync", QGLMessageProcessor::CmdVoiceSync, nullptr},
    {u"enable_skip", QGLMessageProcessor::CmdEnableSkip, nullptr},
    {u"disable_skip", QGLMessageProcessor::CmdDisableSkip, nullptr},
    {u"keep_skip", QGLMessageProcessor::CmdKeepSkip, nullptr},
    {u"scene_skip", QGLMessageProcessor::CmdSceneSkip, nullptr},
    {u"begin_selector", QGLMessageProcessor::CmdBeginSelector, nullptr},
    {u"add_menu_item", QGLMessageProcessor::CmdAddMenuItem, nullptr},
    {u"end_selector", QGLMessageProcessor::CmdEndSelector, nullptr},
};

// Runs during dynamic initialization, after g_pMessageEpicFuncs has been set to null as a
// constant, so the registered entries are not lost. The constructor reads that pointer, so a
// processor has to be created after this.
const bool g_messageRegistered = [] {
  for (EPIC_FUNC_ENTRY& entry : g_messageEntries) {
    qglRegisterEpicFunc(g_pMessageEpicFuncs, &entry);
  }
  return true;
}();

}  // namespace

}  // namespace QuillasteenGL
