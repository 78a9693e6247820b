// QuillasteenGL::QGLMessageProcessor: the processor "message" of a
// scenario's text. It shows the lines characters speak (speaker, name, face,
// text) in a message window, plays the voices of a line, waits for the
// reader's click, an automatic advance, a time-out or a skip, keeps a log of
// the lines shown, answers the kernel's skip questions from the reader's mode
// switches and offers choices.
//
// The processor never touches sprites: it talks to a window (UIMessage) and
// its selector (UISelector) through the interfaces below and holds both only
// through weak references. It is abstract: a concrete processor says which
// window an id names (GetMessageWindow) and where clicks come from
// (IsClicked, ResetClick).
//
// Voices: each playing file is a VoicePlayer over an audio player kept in
// memory; the playing and fading lists and the log change under the
// processor's lock, which is released around every listener call so that a
// listener may call back. Voice files and their ".wmk" mark files come from
// scenarios and saved states and open only through the kernel's module
// manager, under its host's policy.
//
// Commands (19): msg, msg_pause, msg_sync, msg_clear, msg_window_id,
// msg_show_window, msg_set_face, msg_clear_face; voice, voices, voice_stop,
// voice_sync; enable_skip, disable_skip, keep_skip, scene_skip;
// begin_selector, add_menu_item, end_selector. Everything except the audio
// players' own fades runs on the thread that steps the kernel.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/quillasteen/qgl_epic_processor.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"

namespace SSystem {
class SUsageMatcher;
}

namespace ZorvikGL {
class ZGLAudioPlayer;
}

namespace QuillasteenGL {

extern EPIC_FUNC_ENTRY* g_pMessageEpicFuncs;

class QGLThread;
class QGLVariablesProcessor;

class ZORVIK_API QGLMessageProcessor : public QGLEpicFuncProcessor {
  VKL_DECLARE_RUNTIME_CLASS(QGLMessageProcessor, QGLEpicFuncProcessor)

 public:
  // The message flag word.
  enum : uint32_t {
    flagStopSkipNoRead = 0x1,
    flagStopFastSkipNoRead = 0x100,
    flagSaveInLog = 0x1000,
    flagNoSaveInSkip = 0x2000,
    flagNoSaveInFastSkip = 0x4000,
    flagClickCancelAuto = 0x10000,
    flagClickCancelSkip = 0x20000,
    flagClickCancelFastSkip = 0x40000,
    defaultMessageFlags = 0x71E1E,
  };
  // The reader's mode switches on a window (also bits of disable_button).
  enum Mode : int { modeAuto = 0, modeSkip = 1, modeFastSkip = 2, modeSceneSkip = 3, modeKeySkip = 4 };
  // Why the text waits.
  enum WaitMark : int { markNone = 0, markClick = 1, markAuto = 2, markSkip = 3 };
  // Voice flag: prepared, not started (StartVoice plays it).
  enum : int { voicePrepared = 0x10 };

  struct CharacterDefinition {
    CharacterDefinition();
    ~CharacterDefinition();
    // The localized name for the language, or null.
    const SSystem::SString* FindLocalizedName(int32_t language) const;

    int32_t index = 0;
    SSystem::SString id;
    SSystem::SString name;
    std::vector<std::pair<int32_t, SSystem::SString>> localizedNames;  // by language
    SSystem::SString faceFileLead;
    SSystem::SString bsFileLead;
    SSystem::SString voiceFileLead;
    std::vector<std::unique_ptr<SSystem::SUsageMatcher>> bsFileFilter;
    std::vector<std::unique_ptr<SSystem::SUsageMatcher>> voiceFileFilter;
    std::vector<std::unique_ptr<SSystem::SUsageMatcher>> voiceFileException;
    int32_t volumeLine = 0;
    uint32_t textColor = 0xFFFFFFFF;
    uint32_t borderColor = 0xFF000000;
    uint32_t shadowColor = 0x80000000;
  };

  // A list of choices shown by a window.
  class ZORVIK_API UISelector : public SSystem::SObject {
    VKL_DECLARE_RUNTIME_CLASS(UISelector, SSystem::SObject)

   public:
    // Forgets earlier items and any earlier choice.
    virtual void Begin() = 0;
    // value is what GetSelected reports for the item; history: its line was
    // read before; element: the item's add_menu_item element.
    virtual void AddItem(const char16_t* text, int32_t value, bool history, SSystem::SXMLDocument* element) = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void Update() = 0;
    // True while opening or closing runs.
    virtual bool IsBusy() = 0;
    virtual void UpdateTimeout(int64_t elapsed, int64_t timeout) = 0;
    // True once the reader chose; value: the item's (-1 when unmapped).
    virtual bool GetSelected(int32_t& value) = 0;
  };

  // A message window: face, name, text, wait mark, mode switches and its
  // selector. Transition and fade times are milliseconds, 0 at once.
  class ZORVIK_API UIMessage : public SSystem::SObject {
    VKL_DECLARE_RUNTIME_CLASS(UIMessage, SSystem::SObject)

   public:
    virtual void Update() = 0;
    virtual bool IsVisible() = 0;
    virtual void Show(bool visible, int transition) = 0;
    virtual bool IsTransiting() = 0;
    virtual void FinishTransition() = 0;
    virtual void SetCharacter(const CharacterDefinition* character, bool alreadyRead) = 0;
    // Null or empty removes the face.
    virtual void DisplayFace(const char16_t* face) = 0;
    virtual void SetName(const char16_t* name) = 0;
    virtual void AddText(const char16_t* text) = 0;
    virtual bool IsTextRunning() = 0;
    virtual int GetAutoWaitTime() = 0;
    virtual void FinishText() = 0;
    virtual SSystem::SString GetText() = 0;
    virtual void ClearFace() = 0;
    virtual void ClearName() = 0;
    virtual void ClearText(int fade) = 0;
    virtual bool IsTextErasing() = 0;
    virtual void SetWaitMark(int kind) = 0;
    virtual int GetWaitMark() = 0;
    virtual bool IsModeOn(int mode) = 0;
    virtual void SetModeOn(int mode, bool on) = 0;
    virtual void EnableMode(int mode, bool enable) = 0;
    // The same selector until it is released; null when there is none.
    virtual UISelector* CreateSelector() = 0;
    virtual void ReleaseSelector(UISelector* selector) = 0;
  };

  // Named points of a recording, sorted by name (equal names side by side,
  // the newer first).
  class ZORVIK_API VoiceMarkTable {
   public:
    struct Mark {
      SSystem::SString name;
      int64_t position = 0;
      int64_t length = 0;
    };
    void Add(Mark mark);
    // The first mark of that name, or null.
    const Mark* Find(const char16_t* name) const;
    size_t GetCount() const { return m_marks.size(); }

   private:
    std::vector<Mark> m_marks;
  };

  class ZORVIK_API VoicePlayer : public SSystem::SObject {
    VKL_DECLARE_RUNTIME_CLASS(VoicePlayer, SSystem::SObject)

   public:
    VoicePlayer(ZorvikGL::ZGLAudioPlayer* player, const char16_t* path, const CharacterDefinition* character,
                std::unique_ptr<VoiceMarkTable> marks, int flags);
    ~VoicePlayer() override;
    VoicePlayer(const VoicePlayer&) = delete;
    VoicePlayer& operator=(const VoicePlayer&) = delete;

    bool started = false;
    std::unique_ptr<ZorvikGL::ZGLAudioPlayer> player;
    SSystem::SString path;
    const CharacterDefinition* character;
    std::unique_ptr<VoiceMarkTable> marks;
    int flags;
  };

  // A weak reference to a voice: null once the voice is gone.
  class Voice : public SSystem::SSmartReference<VoicePlayer> {
   public:
    Voice() = default;
    explicit Voice(VoicePlayer* player) : SSmartReference(player) {}
    using SSmartReference::operator=;
  };

  // Processors of the same kernel that hear of voices.
  class ZORVIK_API VoiceListener {
    VKL_DECLARE_INTERFACE_CLASS(VoiceListener)

   public:
    virtual ~VoiceListener() = default;
    virtual void OnVoiceCreated(Voice& voice) = 0;
    // May change the two channel volumes.
    virtual void OnVoiceVolume(Voice& voice, float volumes[2]) = 0;
    virtual void OnVoiceStarted(Voice& voice) = 0;
    virtual void OnVoiceStopped(Voice& voice) = 0;
  };

  struct LogEntry {
    const CharacterDefinition* character = nullptr;
    SSystem::SString face;
    SSystem::SString name;
    SSystem::SString text;
    std::vector<SSystem::SString> voices;
    std::unique_ptr<SSystem::SXMLDocument> save;  // element "save", or null
  };

  struct MenuItem {
    SSystem::SString text;
    SSystem::SString jump;
    int32_t value = 0;
    int32_t msgIndex = 0;
    bool history = false;
    std::unique_ptr<SSystem::SXMLDocument> element;
  };

  QGLMessageProcessor();
  ~QGLMessageProcessor() override;
  QGLMessageProcessor(const QGLMessageProcessor&) = delete;
  QGLMessageProcessor& operator=(const QGLMessageProcessor&) = delete;

  // --- QGLEpicProcessor
  void Configure(SSystem::SXMLDocument* config) override;
  void OnFrame() override;
  void Initialize() override;
  void Stop(int fade) override;
  void Clear() override;
  bool IsSkipRequested(int kind) override;
  void NotifySkipped(int kind) override;
  int AdjustWaitTime(int time, int kind) override;
  int SaveState(SSystem::SXMLDocument* element, QGLKernel* kernel) override;
  int LoadState(SSystem::SXMLDocument* element, QGLKernel* kernel) override;
  int ApplyState(QGLKernel* kernel) override;

  // --- voices
  virtual Voice& PlayVoice(Voice& voice, const char16_t* path, int flags);
  virtual void PlayVoices(const SSystem::SString* paths, unsigned count, int flags);
  virtual void StopVoices(int fade);
  virtual bool IsVoicePlaying(Voice& voice);
  virtual bool IsAnyVoicePlaying();
  virtual bool IsVoiceMarkReached(const char16_t* name);
  virtual int SetVoiceVolume(Voice& voice, double left, double right);
  virtual int StartVoice(Voice& voice);
  virtual int StopVoice(Voice& voice, int fade);
  virtual VoicePlayer* CreateVoicePlayer(const char16_t* path, const CharacterDefinition* character, int flags);
  virtual void OnVoiceCreated(Voice& voice);
  virtual void AdjustVoiceVolume(Voice& voice, float volumes[2]);
  virtual void OnVoiceStarted(Voice& voice);
  virtual void OnVoiceStopped(Voice& voice);

  // --- the window and clicks
  // The window of id (null: the default window), or null.
  virtual UIMessage* GetMessageWindow(const char16_t* id) = 0;
  virtual uint32_t GetMessageFlags() { return m_nMessageFlags; }
  virtual bool IsClicked(int source) = 0;
  virtual void ResetClick(int source) = 0;

  // --- used by the commands
  void ShowMessage(QGLThread* thread, QGLCode* code);
  // One turn of a line's wait; storage is the command's local storage.
  int WaitMessage(QGLThread* thread, QGLCode* code, SSystem::SXMLDocument* storage);
  void SetNameText(const char16_t* text);
  void SetMessageText(const char16_t* text);
  void ClearMessage();
  // Whether the line was read before (recording it now when not).
  bool MarkMessageRead(const char16_t* title, int32_t index);
  const CharacterDefinition* FindVoiceCharacter(const char16_t* fileName);
  void UpdateModeButtons();
  bool IsSkipping();
  void OpenSelector();
  void ReleaseFadedVoices();
  // Marks of a "marks" element, bounded by the element's own size; entries
  // without a name are skipped.
  static void ReadVoiceMarks(VoiceMarkTable& table, SSystem::SXMLDocument* marks);
  // The first variables processor of the kernel, or null.
  QGLVariablesProcessor* FindVariablesProcessor();

  // --- state, for hosts and tests
  UIMessage* GetWindow() const { return m_window.Get(); }
  UISelector* GetSelector() const { return m_selector.Get(); }
  const SSystem::SString& GetWindowId() const { return m_strWindowId; }
  const SSystem::SString& GetFace() const { return m_strFace; }
  const SSystem::SString& GetName() const { return m_strName; }
  const SSystem::SString& GetMessage() const { return m_strMessage; }
  const std::vector<std::unique_ptr<CharacterDefinition>>& GetCharacters() const { return m_characters; }
  const std::vector<std::unique_ptr<MenuItem>>& GetMenuItems() const { return m_menuItems; }
  bool IsSelectorOpen() const { return m_bSelector; }
  int32_t GetSkipEffectSpeed() const { return m_nSkipEffectSpeed; }
  int32_t GetWindowFadeTime() const { return m_nWindowFadeTime; }
  int32_t GetLogLimit() const { return m_nLogLimit; }
  int32_t GetBaseCharVolLine() const { return m_nBaseCharVolLine; }
  uint32_t GetDisableSkip() const { return m_nDisableSkip; }
  uint32_t GetDisableClickSkip() const { return m_nDisableClickSkip; }
  uint32_t GetKeepClickSkip() const { return m_nKeepClickSkip; }
  uint32_t GetDisableButton() const { return m_nDisableButton; }
  bool IsSceneSkipEnabled() const { return m_bEnableSceneSkip; }
  bool IsWaitingForClick() const { return m_bWaitingForClick; }
  // Copies of the log's entries' texts are taken under the lock.
  unsigned GetLogCount();
  LogEntry* GetLogEntry(unsigned index);
  unsigned GetPlayingVoiceCount();
  unsigned GetFadingVoiceCount();

  // --- command functions
  static int CmdMsg(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdMsgPause(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdMsgSync(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdMsgClear(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdMsgWindowId(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdMsgShowWindow(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdMsgSetFace(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdMsgClearFace(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdVoice(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdVoices(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdVoiceStop(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdVoiceSync(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdEnableSkip(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdDisableSkip(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdKeepSkip(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdSceneSkip(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdBeginSelector(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdAddMenuItem(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdEndSelector(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);

 protected:
  static QGLMessageProcessor* Of(QGLEpicProcessor* processor);
  // The title of the module the thread stands in (empty when none).
  static SSystem::SString ModuleTitle(QGLThread* thread);

 private:
  void ReadCharacters(SSystem::SXMLDocument* section);
  void ReadMessageSection(SSystem::SXMLDocument* section);
  const CharacterDefinition* ChooseSpeaker(QGLCode* code);
  void ShowName(QGLThread* thread, QGLCode* code, const CharacterDefinition* speaker);
  std::vector<SSystem::SString> ShowVoices(QGLThread* thread, QGLCode* code);
  void AppendLog(std::unique_ptr<LogEntry> entry);
  // Name and text of the window cleared, the three texts emptied and the
  // face cleared at the next frame.
  void DismissText();
  bool IsModeUsable(int mode);
  void HideWindowAtOnce();
  void PostSceneSkip();
  // One turn of an open choice; storage is end_selector's local storage.
  int PollSelector(QGLThread* thread, SSystem::SXMLDocument* storage, UISelector* selector);
  // Marks the chosen line read, jumps to its label and stores value into
  // sel_target: QGL_RESULT_JUMPED when the thread jumped.
  int FinishChoice(QGLThread* thread, int32_t value);
  void SaveMenuItems(SSystem::SXMLDocument* element);
  void LoadMenuItems(SSystem::SXMLDocument* element);
  void SetMask(QGLCode* code, bool set);
  // Voice-list helpers, under the lock.
  // Moves voice to the fading list (fade > 0) or announces its stop, with
  // the lock released around the listeners, and deletes it.
  void FadeOrDelete(std::unique_ptr<VoicePlayer> voice, int fade);
  void AnnounceStopped(VoicePlayer* voice);
  template <class Function>
  void ForEachListener(Function function);
  void DeleteVoices();

  std::vector<std::unique_ptr<CharacterDefinition>> m_characters;
  uint32_t m_nMessageFlags = defaultMessageFlags;
  int32_t m_nSkipEffectSpeed = 0;
  int32_t m_nWindowFadeTime = 300;
  int32_t m_nLogLimit = 256;
  int32_t m_nBaseCharVolLine = 7;
  SSystem::SCriticalSection m_lock;
  std::vector<std::unique_ptr<VoicePlayer>> m_playing;
  std::vector<std::unique_ptr<VoicePlayer>> m_fading;
  SSystem::SString m_strWindowId;
  SSystem::SSmartReference<UIMessage> m_window;
  bool m_bFaceClearPending = false;
  bool m_bWaitingForClick = false;
  uint32_t m_nDisableSkip = 0;
  uint32_t m_nDisableClickSkip = 0;
  uint32_t m_nKeepClickSkip = 0;
  uint32_t m_nDisableButton = 0;
  bool m_bEnableSceneSkip = false;
  uint32_t m_nSceneSkipThread = 0;
  SSystem::SString m_strJumpSceneSkip;
  bool m_bShow = false;
  SSystem::SString m_strFace;
  SSystem::SString m_strName;
  SSystem::SString m_strMessage;
  std::vector<std::unique_ptr<LogEntry>> m_log;
  bool m_bSelector = false;
  int32_t m_nSelTimeout = -1;
  SSystem::SString m_strSelTarget;
  std::vector<std::unique_ptr<MenuItem>> m_menuItems;
  SSystem::SSmartReference<UISelector> m_selector;
};

}  // namespace QuillasteenGL
