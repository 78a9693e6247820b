// ZorvikGL::ZGLThreadingAudioDecoder: wraps another sound decoder and
// decodes its next portion ahead on a stock thread, so that the portion is
// usually ready when a player's service thread asks for it.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_signal_event.h"
#include "common/zorvikgl/zgl_audio_decoder_interface.h"

namespace ZorvikGL {

// After the first DecodeNext each call hands out the portion decoded in the
// background since the call before and starts the next one. Only the work
// item or the caller touches the inner decoder: every operation that uses it
// first waits for a running work item. The wrapper is used by one caller at
// a time.
class ZORVIK_API ZGLThreadingAudioDecoder : public ZGLAudioDecoderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLThreadingAudioDecoder, ZGLAudioDecoderInterface)

 public:
  // inner may be null (then every operation fails); with owns the wrapper
  // deletes it when destroyed.
  explicit ZGLThreadingAudioDecoder(ZGLAudioDecoderInterface* inner = nullptr, bool owns = false);
  ~ZGLThreadingAudioDecoder() override;

  bool IsSupportedFileExtension(const char16_t* extension) override;
  // A wrapper owning a new decoder of the inner decoder's kind.
  ZGLAudioDecoderInterface* NewDecoder() override;
  int Open(const char16_t* path, SSystem::SEnvironmentInterface* environment) override;
  int OpenStream(SSystem::SFileInterface* file, bool ownsFile) override;
  int Close() override;
  int GetFormat(ZGLSoundFormat* format) override;
  int GetOptinalInfo(ZGLAudioOptionalInfo* info) override;
  uint64_t GetTotalLength() override;
  // A failed seek starts no work: the portion decoded before it is still
  // the next one handed out.
  int SeekPosition(int64_t frame) override;
  unsigned DecodeNext() override;
  unsigned ReadDecodedBuffer(void* buffer, unsigned count, unsigned offset) override;

  ZGLAudioDecoderInterface* GetInnerDecoder() const { return m_pInner; }

 private:
  static void DecodeAheadProcedure(void* data);
  // Waits for a running work item, leaving its portion to be collected.
  void WaitForWork();
  // Waits for a running work item and drops it.
  void CollectWork();
  void StartWork();
  // Collects the work and closes the inner decoder; false without one.
  bool PrepareOpen();

  ZGLAudioDecoderInterface* m_pInner;
  bool m_bOwnsInner;
  SSystem::SSignalEvent m_evDone;
  bool m_bRunning = false;
  unsigned m_nAheadCount = 0;
  SSystem::SArray<uint8_t> m_buffer;
};

}  // namespace ZorvikGL
