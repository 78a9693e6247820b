// ZorvikGL::ZGLWaveFormAudioDecoder: reads RIFF wave files. Linear PCM is
// handed out as stored; any other format is decoded to 16-bit PCM.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_audio_decoder_interface.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_wave_acm_decode_stream.h"

namespace ZorvikGL {

// Sizes a file declares never size an allocation beyond what the file holds
// and the caps of s_limits.h: the "fmt " chunk is refused above
// kMaxWaveFormatBytes, a coded block above kMaxWaveBlockBytes, and chunk
// positions are computed in 64 bits and stop at the file's end.
class ZORVIK_API ZGLWaveFormAudioDecoder : public ZGLAudioDecoderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWaveFormAudioDecoder, ZGLAudioDecoderInterface)

 public:
  // PCM portions; coded portions decode to about as many bytes.
  static constexpr unsigned kPortionBytes = 16384;
  // The most coded bytes read for one portion, unless one block is larger.
  static constexpr unsigned kCodedReadBytes = 64 * 1024;

  ZGLWaveFormAudioDecoder() = default;
  ~ZGLWaveFormAudioDecoder() override;

  bool IsSupportedFileExtension(const char16_t* extension) override;
  ZGLAudioDecoderInterface* NewDecoder() override;
  int Open(const char16_t* path, SSystem::SEnvironmentInterface* environment) override;
  int OpenStream(SSystem::SFileInterface* file, bool ownsFile) override;
  int Close() override;
  int GetFormat(ZGLSoundFormat* format) override;
  int GetOptinalInfo(ZGLAudioOptionalInfo* info) override;
  uint64_t GetTotalLength() override;
  int SeekPosition(int64_t frame) override;
  // After a decoding failure the sound ends here (0) until a seek.
  unsigned DecodeNext() override;
  unsigned ReadDecodedBuffer(void* buffer, unsigned count, unsigned offset) override;
  // Whether portions are the file's linear PCM as stored (each a file read).
  bool HandsOutStoredPCM() const { return m_pFile != nullptr && !m_bCompressed; }
  // The portion the last DecodeNext handed out, read in place.
  const uint8_t* GetDecodedBytes() const { return m_decoded.GetData(); }
  // Stored PCM read straight into out: the next whole sample frames, at
  // most bytes of them, as DecodeNext would hand them out (no portion is
  // kept). The bytes read; 0 at the end.
  unsigned ReadStoredPCM(void* out, unsigned bytes);

 private:
  // Reads chunk headers from the file's position until id; the size of the
  // chunk found (the file then at its first byte), or -1. A "fact" chunk on
  // the way sets m_nFactFrames.
  int64_t FindChunk(SSystem::SFileInterface* file, const char* id);
  int ReadFormat(SSystem::SFileInterface* file, uint32_t size);
  unsigned DecodeNextCoded();
  uint32_t GetPCMFrameBytes() const;

  SSystem::SFileInterface* m_pFile = nullptr;
  bool m_bOwnsFile = false;
  SSystem::SArray<uint8_t> m_formatChunk;
  bool m_bCompressed = false;
  ZGLSoundFormat m_format{};
  uint64_t m_nDataStart = 0;
  uint32_t m_nDataSize = 0;
  uint32_t m_nDataPosition = 0;
  uint64_t m_nFactFrames = 0;
  // Decoded bytes still to drop after a seek into a coded block.
  uint64_t m_nSkipBytes = 0;
  bool m_bEnded = false;
  SSystem::SArray<uint8_t> m_decoded;
  ZGLWaveACMDecodeStream m_acm;
};

}  // namespace ZorvikGL
