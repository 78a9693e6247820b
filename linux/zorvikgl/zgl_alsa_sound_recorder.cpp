// The recorder over the sound card layer.
#include "linux/zorvikgl/zgl_alsa_sound_recorder.h"

#include <algorithm>
#include <vector>

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAlsaSoundRecorder, "ZorvikGL::ZGLAlsaSoundRecorder",
                            ZGLSoundRecorderInterface)

ZGLAlsaSoundRecorder::~ZGLAlsaSoundRecorder() { Close(); }

unsigned ZGLAlsaSoundRecorder::GetStreamBlockBytes(const ZGLSoundFormat& format, unsigned bytes) {
  const unsigned align = format.GetBlockAlign();
  if (align == 0) {
    return 0;
  }
  if (bytes < align) {
    return align * (format.frequency / 16);
  }
  return bytes / align * align;
}

unsigned ZGLAlsaSoundRecorder::EnumerateDevices(char16_t* pwNameBuf, unsigned length) {
  std::vector<ZPlatform::AudioSourceInfo> devices;
  ZPlatform::ListAudioCaptureDevices(devices);
  return WriteDeviceNameList(devices, pwNameBuf, length);
}

int ZGLAlsaSoundRecorder::Open(int index, const ZGLSoundFormat* fmt) {
  Close();
  std::vector<ZPlatform::AudioSourceInfo> devices;
  if (fmt == nullptr || index < 0 || !ZPlatform::ListAudioCaptureDevices(devices) ||
      static_cast<size_t>(index) >= devices.size()) {
    return 1;
  }
  ZPlatform::AudioCaptureFormat format;
  format.frequency = fmt->frequency;
  format.channels = fmt->channels;
  format.bitsPerSample = fmt->bitsPerSample;
  m_pStream = ZPlatform::OpenAudioCapture(devices[static_cast<size_t>(index)].name.c_str(), format);
  if (m_pStream == nullptr) {
    return 1;
  }
  m_format = *fmt;
  m_nBlockBytes = 0;
  m_frames.SetFormat(m_format.GetBlockAlign(), m_format.frequency);
  return 0;
}

int ZGLAlsaSoundRecorder::Close() {
  Stop();
  ZPlatform::CloseAudioCapture(m_pStream);
  m_pStream = nullptr;
  m_frames.Clear();
  return 0;
}

int ZGLAlsaSoundRecorder::PrepareStream(unsigned bytes) {
  if (m_pStream == nullptr) {
    return 1;
  }
  m_nBlockBytes = GetStreamBlockBytes(m_format, bytes);
  return 0;
}

unsigned ZGLAlsaSoundRecorder::Read(void* ptrSound, unsigned bytes) {
  if (ptrSound == nullptr) {
    return 0;
  }
  return m_frames.Read(ptrSound, bytes);
}

unsigned ZGLAlsaSoundRecorder::GetQueuedBytes() { return m_frames.GetQueuedBytes(); }

int ZGLAlsaSoundRecorder::Start(uint64_t argument) {
  if (m_pStream == nullptr) {
    return 1;
  }
  if (m_bRecording) {
    return 0;
  }
  // Without PrepareStream, periods of the default block.
  const unsigned block = m_nBlockBytes != 0 ? m_nBlockBytes : GetStreamBlockBytes(m_format, 0);
  const unsigned align = m_format.GetBlockAlign();
  if (align == 0 || !ZPlatform::StartAudioCapture(m_pStream, std::max(1u, block / align), this)) {
    return 1;
  }
  m_bRecording = true;
  return 0;
}

int ZGLAlsaSoundRecorder::Stop() {
  if (!m_bRecording) {
    return 0;
  }
  ZPlatform::StopAudioCapture(m_pStream);
  m_bRecording = false;
  return 0;
}

int ZGLAlsaSoundRecorder::GetVolume(float* pVolumes, unsigned count) {
  for (unsigned i = 0; pVolumes != nullptr && i < count; ++i) {
    pVolumes[i] = 1.0f;
  }
  return 0;
}

int ZGLAlsaSoundRecorder::SetVolume(const float* pVolumes, unsigned count) { return 1; }

void ZGLAlsaSoundRecorder::OnAudioRecorded(const void* samples, size_t bytes) { m_frames.Append(samples, bytes); }

}  // namespace ZorvikGL
