// ZorvikGL::ZGLQVDMediaInputStream.
#include "common/codec/zgl_qvd_media_input_stream.h"

#include <algorithm>
#include <cstring>

#include "common/zorvikgl/zgl_smart_image.h"

namespace ZorvikGL {

// Serves a movie to a caller that pulls frames and samples at its own pace. The movie reader
// delivers sound through PushSoundData into the m_sound queue, and ReadAudio takes it out again.
// ReadFrame copies the current frame and then moves the reader on. Opening and seeking empty the
// queue and restart the sound, so that the queued bytes belong to the new position.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLQVDMediaInputStream, "ZorvikGL::ZGLQVDMediaInputStream", ZGLAudioInputStream)

ZGLQVDMediaInputStream::~ZGLQVDMediaInputStream() { Close(); }

int ZGLQVDMediaInputStream::Open(SSystem::SFileInterface* file) {
  Close();
  if (file == nullptr) {
    return 1;
  }
  if (ZGLMovieFilePlayer::Open(file, true) != 0) {
    // The stream owns the file even when opening fails, so it is deleted here and the caller must
    // not touch it again.
    delete file;
    return 1;
  }
  if (m_bSoundOpen && IsSoundEnabled()) {
    BeginSoundPlayback();
  }
  return 0;
}

void ZGLQVDMediaInputStream::Close() {
  EndSoundPlayback();
  m_sound.SetLength(0);
  m_nSoundRead = 0;
  ZGLMovieFilePlayer::Close();
}

int ZGLQVDMediaInputStream::OpenSoundStream(unsigned nChannels, unsigned nFrequency, unsigned nBitsPerSample) {
  m_format = {formatSoundLinearPCM, nFrequency, nChannels, nBitsPerSample};
  m_bSoundOpen = true;
  // Here 1 means that the sound is accepted, unlike the 0 for success elsewhere in this class.
  return 1;
}

void ZGLQVDMediaInputStream::CloseSoundStream() {
  m_bSoundOpen = false;
  m_sound.SetLength(0);
  m_nSoundRead = 0;
}

void ZGLQVDMediaInputStream::PushSoundData(const void* pBytes, unsigned nBytes) {
  // Once everything queued has been read, the queue starts over at 0, so it does not keep growing
  // by bytes already taken. A partly read queue is only appended to.
  if (m_nSoundRead != 0 && m_nSoundRead == m_sound.GetLength()) {
    m_sound.SetLength(0);
    m_nSoundRead = 0;
  }
  const unsigned nAt = m_sound.GetLength();
  m_sound.SetLength(nAt + nBytes);
  std::memcpy(m_sound.GetData() + nAt, pBytes, nBytes);
}

int ZGLQVDMediaInputStream::GetAudioFormat(ZGLSoundFormat* format) {
  if (format == nullptr || !m_bSoundOpen) {
    return 1;
  }
  *format = m_format;
  return 0;
}

int ZGLQVDMediaInputStream::GetAudioOptinalInfo(ZGLMediaOptionalInfo* info) {
  return info != nullptr ? GetOptionalInfo(*info) : 1;
}

uint64_t ZGLQVDMediaInputStream::GetAudioLength() {
  return m_bSoundOpen ? GetMediaFile().GetSoundInfo().nSampleCount : 0;
}

unsigned ZGLQVDMediaInputStream::ReadAudio(void* buffer, unsigned frames) {
  const unsigned nFrameBytes = m_format.GetBlockAlign();
  if (!m_bSoundOpen || buffer == nullptr || nFrameBytes == 0) {
    return 0;
  }
  // Only whole sample frames leave the queue: with 4 bytes per frame and 10 bytes waiting, at most
  // 2 frames go out and 2 bytes stay for the next call.
  const unsigned nCount = std::min(frames, (m_sound.GetLength() - m_nSoundRead) / nFrameBytes);
  if (nCount != 0) {
    std::memcpy(buffer, m_sound.GetData() + m_nSoundRead, size_t{nCount} * nFrameBytes);
    m_nSoundRead += nCount * nFrameBytes;
  }
  return nCount;
}

int ZGLQVDMediaInputStream::SeekAudio(int64_t frame) {
  if (!m_bSoundOpen || m_format.frequency == 0 || GetTotalTime() == 0) {
    return 1;
  }
  // Sample 66150 at 44100 Hz lies at 1500 ms; in a movie of 10000 ms and 300 frames that is frame
  // 45. Negative samples count as 0.
  const int64_t nMilliseconds = std::max<int64_t>(frame, 0) * 1000 / m_format.frequency;
  return SeekFrame(nMilliseconds * GetFrameCount() / GetTotalTime());
}

int ZGLQVDMediaInputStream::GetImageFormat(ZGLImageInfo* info) {
  ZGLSmartImage* pImage = GetCurrentFrameImage();
  return info != nullptr && pImage != nullptr ? pImage->GetImageInfo(info) : 1;
}

int ZGLQVDMediaInputStream::GetVideoOptinalInfo(ZGLMediaOptionalInfo* info) { return GetAudioOptinalInfo(info); }

uint64_t ZGLQVDMediaInputStream::GetVideoLength() { return IsOpen() ? GetFrameCount() : 0; }

uint64_t ZGLQVDMediaInputStream::GetVideoDuration() { return IsOpen() ? GetTotalTime() : 0; }

int ZGLQVDMediaInputStream::ReadFrame(const ZGLImageInfo* info, void* pixels) {
  ZGLSmartImage* pImage = GetCurrentFrameImage();
  if (info == nullptr || pixels == nullptr || pImage == nullptr || pImage->ReadFrameBuffer(info, pixels, 0, 0) != 0) {
    return 1;
  }
  return ProceedFrames(0);
}

int ZGLQVDMediaInputStream::SeekFrame(int64_t frame) {
  if (!IsOpen()) {
    return 1;
  }
  // The sound ends and the queue is emptied before the seek, so bytes from the old position cannot
  // come out ahead of the new ones.
  EndSoundPlayback();
  m_sound.SetLength(0);
  m_nSoundRead = 0;
  const int nResult = ZGLMovieFilePlayer::SeekFrame(frame);
  if (m_bSoundOpen && IsSoundEnabled()) {
    BeginSoundPlayback();
  }
  return nResult;
}

}  // namespace ZorvikGL
