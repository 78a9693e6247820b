// ZorvikGL::ZGLAudioDecodingPlayer: the real player behind ZGLAudioPlayer. It
// plays a sound file through the registered audio decoders and a sound
// player. A short sound is decoded whole into memory once and played from a
// static output buffer (cheap to loop and to clone; clones share the decoded
// bytes); a long one is decoded while it plays, a portion ahead on another
// thread, and fed to the output's stream from OnStream (a wave file's
// stored PCM is read on the output's service thread, straight into its
// stream buffer where the output can be written in place).
//
// The player is also the decoded sound as an audio input stream, and a
// buffer reader through which an observer sees the bytes that are played.
// Its lock guards the decoder, the decode position and the pending bytes
// against the caller, the output's service thread and ReadAudio; reading
// audio from a streamed sound that plays takes those samples from the output.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_audio_buffer_reader.h"
#include "common/zorvikgl/zgl_audio_input_stream.h"
#include "common/zorvikgl/zgl_audio_player_interface.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_sound_player.h"

namespace ZorvikGL {

class ZGLAudioDecoderInterface;
class ZGLWaveFormAudioDecoder;

class ZORVIK_API ZGLAudioDecodingPlayer : public ZGLAudioPlayerInterface,
                                          public ZGLAudioBufferReader,
                                          public ZGLAudioInputStream,
                                          public ZGLSoundPlayerListener {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAudioDecodingPlayer, ZGLAudioPlayerInterface, ZGLAudioBufferReader, ZGLAudioInputStream)

 public:
  // How the sound is held (mode).
  enum HeldMode : int64_t { heldNone = 0, heldStatic = 1, heldStreamOnMemory = 3, heldStreamFromFile = 4 };
  // Sounds of at most this many decoded bytes are held in memory on an
  // automatic request.
  static constexpr uint64_t staticThreshold = 4194304;
  // A sound asked to be held in memory (modeOpenStatic) is streamed above
  // this many decoded bytes.
  static constexpr uint64_t staticCap = uint64_t{256} << 20;

  using ZGLAudioPlayerInterface::operator new;
  using ZGLAudioPlayerInterface::operator delete;

  ZGLAudioDecodingPlayer();
  ~ZGLAudioDecodingPlayer() override;

  int Open(const char16_t* path, int64_t nFlags, SSystem::SEnvironmentInterface* environment) override;
  int Create(SSystem::SFileInterface* file, bool ownsFile, int64_t nFlags) override;
  // A static clone shares the decoded bytes; a streamed one opens its own
  // decoder over the same file image, path or file. Null when that fails.
  ZGLAudioPlayerInterface* ClonePlayer() override;
  int Close() override;
  int Play(int64_t nFlags) override;
  int Stop() override;
  int SetLoop(bool loop, int64_t nLoopStart, int64_t nLoopEnd) override;
  int Pause() override;
  int Restart() override;
  int GetVolume(float* pVolumes, unsigned count) override;
  int SetVolume(const float* pVolumes, unsigned count) override;
  bool IsPlaying() override;
  bool IsPaused() override;
  unsigned GetSampleFrequency() override;
  uint64_t GetTotalLength() override;
  uint64_t GetPosition() override;
  int SeekPosition(int64_t nPosition) override;
  ZGLAudioInputStream* GetAudioInputStream() override;
  void SetReservedPointer(void* pointer) override;
  void SetSharedMutex(SSystem::SSharableMutex* mutex) override;
  // Opens the output for the sound and gives it the sound (static) or
  // readies its stream; 0 or 1.
  virtual int PrepareSoundPlayer();

  int GetAudioFormat(ZGLSoundFormat* format) override;
  int GetAudioOptinalInfo(ZGLMediaOptionalInfo* info) override;
  uint64_t GetAudioLength() override;
  unsigned ReadAudio(void* buffer, unsigned frames) override;
  int SeekAudio(int64_t frame) override;

  int GetBufferFormat(ZGLSoundFormat* format) override;
  unsigned GetBufferLength() override;
  unsigned ReadBuffer(void* destination, unsigned offset, unsigned count) override;
  bool SetBufferListener(ZGLAudioBufferListener* listener) override;

  void OnStream(ZGLSoundPlayerInterface* player) override;

  int64_t GetHeldMode() const { return m_nMode; }
  ZGLSoundPlayer& GetSoundOutput() { return m_output; }

 private:
  // After a decoder was opened: reads its format, information and length,
  // then decodes a static sound whole or wraps the decoder for streaming.
  int PrepareDecoder(int64_t modeRequest);
  int DecodeWhole(uint64_t bytes);
  void ReleaseSource();
  void DropPending();
  // Offers bytes to the output and shows the observer what it took.
  unsigned OfferToOutput(const uint8_t* from, unsigned count);
  // Writes the pending bytes from the read offset; true when all were taken.
  bool WritePending();
  unsigned DecodeIntoOutput();
  int64_t ReadIntoOutput();
  uint64_t FramesToBytes(int64_t frames) const;
  // The bytes of a streamed sound's output buffer.
  unsigned StreamBufferBytes() const;
  ZGLAudioDecoderInterface* OpenCloneDecoder();

  int64_t m_nMode = heldNone;
  SSystem::SString m_strPath;
  SSystem::SEnvironmentInterface* m_pEnvironment = nullptr;
  // The file the decoder reads in a streamed mode opened by Create (owned by
  // the decoder when it was handed over so; valid while it is open).
  SSystem::SFileInterface* m_pStreamFile = nullptr;
  ZGLAudioDecoderInterface* m_pDecoder = nullptr;
  // The decoder itself when it reads a wave file's stored samples (not
  // wrapped for decoding ahead).
  ZGLWaveFormAudioDecoder* m_pStoredPCM = nullptr;
  int64_t m_nDecodePosition = 0;
  ZGLSoundFormat m_format{};
  uint64_t m_nInfoFlags = 0;
  int64_t m_nInfoLoopStart = 0;
  int64_t m_nInfoLoopEnd = 0;
  SSystem::SString m_strTitle;
  SSystem::SString m_strVocalPlayer;
  SSystem::SString m_strComposer;
  SSystem::SString m_strArranger;
  uint64_t m_nTotalLength = 0;
  SSystem::SCriticalSection m_lock;
  // Streamed: decoded bytes the output has not taken yet.
  std::vector<uint8_t> m_pending;
  size_t m_nPendingOffset = 0;
  // Streamed: the output was told that the sound ends with what it took.
  bool m_bEndHanded = false;
  // Static: the whole decoded sound, shared with clones.
  std::shared_ptr<const std::vector<uint8_t>> m_pDecoded;
  uint64_t m_nReadOffset = 0;
  // Streamed on memory: the whole file, shared with clones.
  std::shared_ptr<const std::vector<uint8_t>> m_pFileImage;
  ZGLAudioBufferListener* m_pBufferListener = nullptr;
  SSystem::SSharableMutex* m_pSharedMutex = nullptr;
  ZGLSoundPlayer m_output;
  float m_volumes[16];
  bool m_bPrepared = false;
  // Read by the output's service thread.
  std::atomic<bool> m_bPlaying{false};
  bool m_bPaused = false;
  bool m_bLooping = false;
  int64_t m_nPlayBase = 0;
  int64_t m_nLoopBase = 0;
  int64_t m_nPlayedFrames = 0;
  int64_t m_nLoopStart = 0;
  int64_t m_nLoopEnd = 0;
};

}  // namespace ZorvikGL
