// ZorvikGL::ZGLWVZAudioDecoder: reads WVZ sound files (the engine's own
// coded sound in a media container) through a sound file player, block by
// block, and reports the file's loop points and tags.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_media_tag_info.h"
#include "common/codec/oxmir_sound_file_player.h"
#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_audio_decoder_interface.h"

namespace ZorvikGL {

// Every open and every seek leaves a seek pending: the next DecodeNext
// decodes the block holding the asked frame and hands out its rest. After
// that each DecodeNext hands out one whole block.
class ZORVIK_API ZGLWVZAudioDecoder : public ZGLAudioDecoderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWVZAudioDecoder, ZGLAudioDecoderInterface)

 public:
  ZGLWVZAudioDecoder() = default;
  ~ZGLWVZAudioDecoder() override;

  bool IsSupportedFileExtension(const char16_t* extension) override;
  ZGLAudioDecoderInterface* NewDecoder() override;
  int Open(const char16_t* path, SSystem::SEnvironmentInterface* environment) override;
  int OpenStream(SSystem::SFileInterface* file, bool ownsFile) override;
  int Close() override;
  int GetFormat(ZGLSoundFormat* format) override;
  // Loop start from the first "rewind-point" number, loop end from
  // "end-loop-point" or the second rewind number, and the title, vocal
  // player, composer and arranger tags, each flagged when present.
  int GetOptinalInfo(ZGLAudioOptionalInfo* info) override;
  uint64_t GetTotalLength() override;
  int SeekPosition(int64_t frame) override;
  unsigned DecodeNext() override;
  unsigned ReadDecodedBuffer(void* buffer, unsigned count, unsigned offset) override;

  const OXMIR::ZGLSoundFilePlayer& GetPlayer() const { return m_player; }

 private:
  OXMIR::ZGLSoundFilePlayer m_player;
  SSystem::SArray<uint8_t> m_decoded;
  // Where the handed-out part of m_decoded begins.
  unsigned m_nStartOffset = 0;
  bool m_bSeekPending = false;
  uint64_t m_nSeekTarget = 0;
  // The parsed description; the texts GetOptinalInfo hands out live here.
  OXMIR::ZGLMediaFile::TagInfo m_tags;
};

}  // namespace ZorvikGL
