// ZorvikGL::ZGLDirectShowAudioPlayer: plays a sound file that none of the
// engine's own audio decoders reads (mp3, ogg, m4a ...), the last resort of
// the audio player facade. libav demultiplexes and decodes the file a
// little ahead on a thread of its own; the PCM goes out through a sound
// player stream that asks this player for data.
//
// Positions, lengths and loop points are milliseconds (GetSampleFrequency
// is 1000). Volume and balance keep the sound card's scales (hundredths of
// a decibel), so GetVolume reads back what those scales hold of SetVolume's
// gains. A loop runs to the loop end (or the end of the sound) and starts
// again at the loop start; a service thread checks for that every 33 ms
// from the first Play with the loop flag until Close.
//
// Locks: the player lock (the engine's sharable mutex unless replaced)
// guards the flags, the loop values and every start, stop and seek of the
// output. Close never holds it while it waits for the loop service, and the
// service gives up waiting for it once asked to stop. The output's stream
// service feeds from the decoded sound without the player lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_string.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/zgl_audio_player_interface.h"
#include "common/zorvikgl/zgl_sound_player.h"
#include "linux/zorvikgl/zgl_ds_audio_stream.h"

namespace ZorvikGL {

class ZGLDSFileSource;

class ZORVIK_API ZGLDirectShowAudioPlayer : public ZGLAudioPlayerInterface,
                                            public SSystem::SProcedure,
                                            public ZGLSoundPlayerListener {
  VKL_DECLARE_RUNTIME_CLASS(ZGLDirectShowAudioPlayer, ZGLAudioPlayerInterface, SSystem::SProcedure)

 public:
  static constexpr unsigned loopServiceMs = 33;
  // The loop service's tries for the player lock, between which it looks
  // whether it is asked to stop.
  static constexpr unsigned lockTryMs = 10;
  // How long starting the output waits for the first decoded sound.
  static constexpr unsigned startWaitMs = 250;

  ZGLDirectShowAudioPlayer();
  ~ZGLDirectShowAudioPlayer() override;

  // nFlags is ignored.
  int Open(const char16_t* path, int64_t nFlags, SSystem::SEnvironmentInterface* environment) override;
  // Only a plain disk file (SSystem::SFile) is played, by its path; an owned
  // file is deleted once that opened.
  int Create(SSystem::SFileInterface* file, bool ownsFile, int64_t nFlags) override;
  // Plays the sound of source, which it takes over (deleted at once when
  // the source holds no sound or no output opens for it). The path stays
  // empty.
  int OpenSource(ZGLDSFileSource* source);
  ZGLAudioPlayerInterface* ClonePlayer() override;
  int Close() override;
  int Play(int64_t nFlags) override;
  // Keeps the position; the paused flag and the loop service stay.
  int Stop() override;
  int SetLoop(bool loop, int64_t nLoopStart, int64_t nLoopEnd) override;
  int Pause() override;
  int Restart() override;
  int GetVolume(float* pVolumes, unsigned count) override;
  int SetVolume(const float* pVolumes, unsigned count) override;
  // Without the loop flag, turns false once the sound was played out (the
  // player then stops and goes back to the start).
  bool IsPlaying() override;
  bool IsPaused() override;
  // The sound is heard and not yet to its end: its position moves on.
  bool IsSounding();
  unsigned GetSampleFrequency() override { return 1000; }
  uint64_t GetTotalLength() override;
  uint64_t GetPosition() override;
  int SeekPosition(int64_t nPosition) override;
  ZGLAudioInputStream* GetAudioInputStream() override { return nullptr; }
  void SetReservedPointer(void* /*pointer*/) override {}
  void SetSharedMutex(SSystem::SSharableMutex* mutex) override;

  // One round of the loop service: true ends the service.
  virtual bool ServiceLoopStep();
  // The end or the loop end was reached; does nothing here.
  virtual void OnLoopPoint() {}

  // The loop service thread.
  void Run() override;
  // The output's stream asks for sound.
  void OnStream(ZGLSoundPlayerInterface* player) override;

  const SSystem::SString& GetPath() const { return m_strPath; }
  bool IsLoopServiceRunning();
  int32_t GetDirectSoundVolume() const { return m_nVolume; }
  int32_t GetDirectSoundPan() const { return m_nPan; }

 private:
  bool IsOpen() const { return m_stream.IsOpen(); }
  void Lock();
  void Unlock();
  // Takes the player lock unless the loop service is asked to stop first.
  bool LockUnlessStopping();
  void StartLoopService();
  void EndLoopService();
  void ApplyStopFrame();
  void ApplyOutputVolume();
  int64_t MsToFrames(int64_t ms) const;
  uint64_t FramesToMs(int64_t frames) const;
  int64_t CurrentFrame();
  // Under the player lock: the output started where the sound stands, or
  // stopped with the sound sought to where it was heard.
  int StartOutput();
  void StopOutput();
  // The position set to frame at once for GetPosition, then the output
  // stopped when it played.
  void HaltOutputAt(int64_t frame);
  // All that was decoded has been heard (the player lock keeps the answer
  // in step with starts and stops).
  bool ReachedEnd();
  // Stops at the end without loop and goes back to the start.
  void EndWithoutLoop();

  SSystem::SString m_strPath;
  std::atomic<bool> m_bPlaying{false};
  std::atomic<bool> m_bPaused{false};
  bool m_bLoop = false;
  int64_t m_nLoopStart = 0;
  int64_t m_nLoopEnd = 0;
  // The loop service: its flag, thread and stop event, under m_loopLock.
  bool m_bLoopServiceRunning = false;
  SSystem::SThread m_loopThread;
  SSystem::SSignalEvent m_evLoopStop;
  SSystem::SCriticalSection m_loopLock;
  SSystem::SSharableMutex* m_pMutex;
  ZGLDSAudioStream m_stream;
  ZGLSoundPlayer m_output;
  // The output plays (or is paused) from m_nPlayBase on; both change
  // together under m_positionLock, which GetPosition takes without the
  // player lock.
  std::atomic<bool> m_bOutputRunning{false};
  std::atomic<int64_t> m_nPlayBase{0};
  SSystem::SCriticalSection m_positionLock;
  int32_t m_nVolume = 0;
  int32_t m_nPan = 0;
};

}  // namespace ZorvikGL
