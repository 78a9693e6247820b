// The audio output stream into the engine's sound container.
#include "common/codec/zgl_media_file_audio_output_stream.h"

#include "common/codec/oxmir_sound_information.h"

namespace ZorvikGL {

// Turns blocks of PCM samples into a lossless sound container. PrepareAudio checks the format,
// lets m_output write the header and only then stores the format. The stored non-zero frequency is
// what marks the stream as prepared. WriteAudio hands its frames to the container's writer, and
// Close ends the container through m_output.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLMediaFileAudioOutputStream, "ZorvikGL::ZGLMediaFileAudioOutputStream",
                            ZGLAudioOutputStream)

namespace {

bool IsLosslessFormat(const ZGLSoundFormat& format) {
  return format.format == formatSoundLinearPCM && (format.channels == 1 || format.channels == 2) &&
         (format.bitsPerSample == 8 || format.bitsPerSample == 16) && format.frequency != 0;
}

}  // namespace

int ZGLMediaFileAudioOutputStream::PrepareAudio(const ZGLSoundFormat* format, int64_t samples,
                                                const ZGLMediaOptionalInfo* info) {
  // A frequency already stored means an earlier call succeeded, so a second preparation is
  // refused.
  if (format == nullptr || !IsLosslessFormat(*format) || m_format.frequency != 0) {
    return 1;
  }
  OXMIR::SOUND_INFORMATION sound{};
  sound.dwVersion = OXMIR::kSoundInformationVersion;
  sound.dwTransformation = OXMIR::kSoundLossless;
  sound.nArchitecture = OXMIR::kSoundHuffmanBytes;
  sound.nChannels = format->channels;
  sound.nFrequency = format->frequency;
  sound.nSubbandDegree = 10;
  sound.nLappedDegree = 1;
  sound.nBitsPerSample = format->bitsPerSample;
  // The writer counts the samples and rewrites the count at the end.
  sound.nSampleCount = samples > 0 && samples <= INT32_MAX ? static_cast<uint32_t>(samples) : 0;
  if (m_output.Begin(&sound, nullptr, info) != 0) {
    return 1;
  }
  // Stored only after Begin succeeded, so GetAudioFormat keeps returning 1 after a failure. A
  // retry fails as well, because m_output begins only once.
  m_format = *format;
  return 0;
}

int ZGLMediaFileAudioOutputStream::GetAudioFormat(ZGLSoundFormat* format) {
  if (format == nullptr || m_format.frequency == 0) {
    return 1;
  }
  *format = m_format;
  return 0;
}

unsigned ZGLMediaFileAudioOutputStream::WriteAudio(const void* buffer, unsigned frames) {
  if (buffer == nullptr || frames == 0 || !m_output.IsStreaming()) {
    return 0;
  }
  // The answer is all or nothing: a failing write reports 0 frames, not a partial count.
  return m_output.GetWriter().WriteSoundData(buffer, frames) == 0 ? frames : 0;
}

int ZGLMediaFileAudioOutputStream::Close() { return m_output.Close(0); }

}  // namespace ZorvikGL
