// QuillasteenGL::QGLSoundProcessor: the processor "sound". It plays sound
// files and play lists on numbered channels, routes each channel through a
// named volume line (a volume group of the audio players), fades players out
// when they are stopped or replaced, and saves and restores its channels with
// the kernel's state.
//
// Commands: "sound_play", "sound_stop", "sound_volume", "sound_wait".
//
// Sound files and play-list documents are named by scripts, play lists and
// saved states, which are outside input: they open only through the kernel's
// module manager, under the host's policy. Channel numbers and play lists are
// bounded (s_limits.h).
//
// Commands run on the thread that steps the kernel while OnFrame may run on
// the host's frame thread: the lock guards the channel array, the channel
// records and the fading list. The audio players have locks of their own and
// are never called back into the processor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/codec/zcl_randomizer.h"
#include "common/quillasteen/qgl_epic_processor.h"
#include "common/system/s_critical_section.h"

namespace ZorvikGL {
class ZGLAudioPlayer;
}

namespace QuillasteenGL {

extern EPIC_FUNC_ENTRY* g_pSoundEpicFuncs;

class ZORVIK_API QGLSoundProcessor : public QGLEpicFuncProcessor {
  VKL_DECLARE_RUNTIME_CLASS(QGLSoundProcessor, QGLEpicFuncProcessor)

 public:
  enum PlayOrder : int { orderInOrder = 0, orderReverse = 1, orderRandom = 2 };
  enum LoopMode : int { loopNo = 0, loopForce = 1, loopAuto = 2 };
  // Volume lines 0 ... 15 have a volume group; 7 and up are named by the
  // configuration.
  static constexpr int kVolumeLineCount = 16;
  static constexpr int kFirstConfiguredLine = 7;
  static constexpr int kMusicLine = 4;
  // How long the sound a new "sound_play" replaces takes to fade out.
  static constexpr unsigned kReplaceFadeMs = 500;

  class ZORVIK_API PlayList {
   public:
    // Reads the document through the processor's opener: false when it
    // cannot be opened or read, or lacks "smil", "body" or "seq".
    bool Load(QGLSoundProcessor* owner, const char16_t* path);
    // Reads a parsed document; true when the list was cut at
    // kMaxPlayListEntries.
    bool Read(SSystem::SXMLDocument* document, bool* truncated);

    std::vector<SSystem::SString> entries;
    int order = orderInOrder;
  };

  class ZORVIK_API Channel {
   public:
    explicit Channel(QGLSoundProcessor* owner);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Opens a sound file (".wvz" added to a name without extension) or, for
    // ".xml" and ".wpl", a play list; false when neither opens.
    bool OpenSource(const char16_t* path);
    void StartPlay();
    // Plays entry index of the play list (its path unchanged).
    void PlayEntry(int index);
    // Moves a playing list on once its entry has ended.
    void Advance();
    void Save(SSystem::SXMLDocument* element);
    void Load(SSystem::SXMLDocument* element);
    // Marked playing, and for a single file its player still plays.
    bool IsActive();
    // Gives the player the channel's line mask and volumes.
    void ApplyVolume();
    // Takes the player out (null when none).
    std::unique_ptr<ZorvikGL::ZGLAudioPlayer> TakePlayer();

    std::unique_ptr<ZorvikGL::ZGLAudioPlayer> player;
    std::unique_ptr<PlayList> playList;
    bool playing = false;
    int listIndex = 0;
    ZorvikCL::SCLRandomizer randomizer;
    SSystem::SString source;
    int loopMode = loopNo;
    uint32_t lineMask = 1u << kMusicLine;
    double volumeLeft = 1.0;
    double volumeRight = 1.0;

   private:
    int RandomIndex(unsigned count);
    void PlayRandomEntry();
    void ApplyLoopMode();
    // Marks entry index as failing to open.
    void MarkUnopened(int index);

    // Entries that failed to open since one last opened, and how many.
    std::vector<bool> m_unopened;
    size_t m_nUnopened = 0;

    QGLSoundProcessor* m_pOwner;
  };

  QGLSoundProcessor();
  ~QGLSoundProcessor() override;

  void Configure(SSystem::SXMLDocument* config) override;
  void OnFrame() override;
  void Stop(int fade) override;
  void Clear() override;
  int SaveState(SSystem::SXMLDocument* element, QGLKernel* kernel) override;
  int LoadState(SSystem::SXMLDocument* element, QGLKernel* kernel) override;
  int ApplyState(QGLKernel*) override { return 0; }

  // The channel, made with the defaults when absent; null for a number
  // below 0 or at or past kMaxMessageScriptSoundChannels.
  Channel* GetChannel(int index);
  // The channel when it exists, else null.
  Channel* FindChannel(int index);
  void StopChannel(int index, int fade);
  // Keeps the player (taken over) until it no longer plays or its fade ends.
  void AddFadingPlayer(std::unique_ptr<ZorvikGL::ZGLAudioPlayer> player);
  void SetVolumeLineName(int line, const char16_t* name);
  SSystem::SString GetVolumeLineName(int line) const;
  // The first line of that name (case-sensitive), or -1.
  int FindVolumeLine(const SSystem::SString& name) const;
  unsigned GetFadingCount();

  // A player over the file that the kernel's opener gives for path, or null.
  std::unique_ptr<ZorvikGL::ZGLAudioPlayer> OpenPlayer(const char16_t* path);
  // The document the opener gives for path; false when it does not open or
  // read.
  bool ReadDocument(const char16_t* path, SSystem::SXMLDocument& document);
  // The text to the kernel's trace (nothing without a kernel).
  void TraceText(const SSystem::SString& text);
  SSystem::SCriticalSection& GetLock() { return m_lock; }

  static int CmdSoundPlay(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdSoundStop(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdSoundVolume(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);
  static int CmdSoundWait(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code);

 private:
  static QGLSoundProcessor* Of(QGLEpicProcessor* processor);
  void DeleteChannel(int index);
  void DeleteAll();

  SSystem::SCriticalSection m_lock;
  std::vector<std::unique_ptr<Channel>> m_channels;
  std::vector<std::unique_ptr<ZorvikGL::ZGLAudioPlayer>> m_fading;
  SSystem::SString m_lineNames[kVolumeLineCount];
};

}  // namespace QuillasteenGL
