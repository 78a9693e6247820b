// ZorvikGL::ZGLQVDMediaInputStream: a QVD movie as an audio and a video
// input stream: frames read one after the other into a caller's buffer,
// and the movie's sound, decoded as the reader meets it, from a queue.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_movie_file_player.h"
#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_audio_input_stream.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_video_input_stream.h"

namespace ZorvikGL {

class ZORVIK_API ZGLQVDMediaInputStream : public ZGLAudioInputStream,
                                          public ZGLVideoInputStream,
                                          public OXMIR::ZGLMovieFilePlayer {
  VKL_DECLARE_RUNTIME_CLASS(ZGLQVDMediaInputStream, ZGLAudioInputStream, ZGLVideoInputStream,
                            OXMIR::ZGLMovieFilePlayer)

 public:
  ZGLQVDMediaInputStream() = default;
  ~ZGLQVDMediaInputStream() override;

  // Opens the movie over file, which the stream then owns (also when it
  // fails), and starts its sound from frame 0: 0 or 1.
  int Open(SSystem::SFileInterface* file);
  void Close();

  int GetAudioFormat(ZGLSoundFormat* format) override;
  int GetAudioOptinalInfo(ZGLMediaOptionalInfo* info) override;
  uint64_t GetAudioLength() override;
  // Whole sample frames from the sound decoded so far.
  unsigned ReadAudio(void* buffer, unsigned frames) override;
  // The frame that holds the sample, its sound from there on.
  int SeekAudio(int64_t frame) override;

  int GetImageFormat(ZGLImageInfo* info) override;
  int GetVideoOptinalInfo(ZGLMediaOptionalInfo* info) override;
  uint64_t GetVideoLength() override;
  uint64_t GetVideoDuration() override;
  // Copies the current frame, then moves one frame on.
  int ReadFrame(const ZGLImageInfo* info, void* pixels) override;
  // With the sound emptied and started again from the frame.
  int SeekFrame(int64_t frame) override;

  int OpenSoundStream(unsigned nChannels, unsigned nFrequency, unsigned nBitsPerSample) override;
  void CloseSoundStream() override;
  void PushSoundData(const void* pBytes, unsigned nBytes) override;

 private:
  ZGLSoundFormat m_format = {};
  bool m_bSoundOpen = false;
  SSystem::SArray<uint8_t> m_sound;  // decoded bytes; those before m_nSoundRead are taken
  unsigned m_nSoundRead = 0;
};

}  // namespace ZorvikGL
