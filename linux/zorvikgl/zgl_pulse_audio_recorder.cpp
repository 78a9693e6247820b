// The recorder over the desktop's sound server.
#include "linux/zorvikgl/zgl_pulse_audio_recorder.h"

namespace ZorvikGL {

using SSystem::SCriticalSection;

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLPulseAudioRecorder, "ZorvikGL::ZGLPulseAudioRecorder",
                            ZGLSoundRecorderInterface)

namespace {

// The sound server delivers 32-bit float samples.
constexpr uint32_t kPulseDeviceBits = 32;

}  // namespace

ZGLPulseAudioRecorder* ZGLPulseAudioRecorder::CreateIfServerAnswers() {
  ZPlatform::AudioServer* server = ZPlatform::AcquireAudioServer();
  return server != nullptr ? new ZGLPulseAudioRecorder(server) : nullptr;
}

ZGLPulseAudioRecorder::~ZGLPulseAudioRecorder() {
  Close();
  ZPlatform::ReleaseAudioServer(m_pServer);
}

bool ZGLPulseAudioRecorder::HoldServer() {
  if (m_pServer != nullptr && ZPlatform::IsAudioServerConnected(m_pServer)) {
    return true;
  }
  // The server went away (or restarted): a new connection, if it is back.
  ZPlatform::ReleaseAudioServer(m_pServer);
  m_pServer = ZPlatform::AcquireAudioServer();
  return m_pServer != nullptr;
}

unsigned ZGLPulseAudioRecorder::EnumerateDevices(char16_t* pwNameBuf, unsigned length) {
  std::vector<ZPlatform::AudioSourceInfo> sources;
  if (!HoldServer() || !ZPlatform::ListAudioSources(m_pServer, sources)) {
    return 0;
  }
  return WriteDeviceNameList(sources, pwNameBuf, length);
}

int ZGLPulseAudioRecorder::Open(int index, const ZGLSoundFormat* fmt) {
  Close();
  // A frequency of 0 would divide by zero in every Read.
  if (fmt == nullptr || fmt->frequency == 0 || fmt->channels == 0 || index < 0) {
    return 1;
  }
  std::vector<ZPlatform::AudioSourceInfo> sources;
  if (!HoldServer() || !ZPlatform::ListAudioSources(m_pServer, sources) ||
      static_cast<size_t>(index) >= sources.size()) {
    return 1;
  }
  m_source = sources[static_cast<size_t>(index)];
  m_requested = *fmt;
  const ZGLSoundFormat device{formatSoundLinearPCM, m_source.frequency, m_source.channels,
                              kPulseDeviceBits};
  SCriticalSection::Scope scope(m_frames.GetLock());
  m_converter.SetFormats(device, m_requested);
  // Frames of the device opened before mean nothing in this one's format.
  m_frames.SetFormat(device.GetBlockAlign(), device.frequency);
  m_bOpened = true;
  return 0;
}

int ZGLPulseAudioRecorder::Close() {
  Stop();
  m_bOpened = false;
  return 0;
}

int ZGLPulseAudioRecorder::PrepareStream(unsigned bytes) { return m_bOpened ? 0 : 1; }

unsigned ZGLPulseAudioRecorder::GetQueuedBytes() { return m_frames.GetQueuedBytes(); }

unsigned ZGLPulseAudioRecorder::Read(void* ptrSound, unsigned bytes) {
  if (!m_bOpened || ptrSound == nullptr) {
    return 0;
  }
  const unsigned wanted = m_converter.GetDeviceBytesWanted(bytes);
  if (wanted == 0) {
    return 0;
  }
  {
    SCriticalSection::Scope scope(m_frames.GetLock());
    unsigned size = wanted;
    const unsigned char* block = m_frames.GetQueue().LockReadBuffer(size);
    const unsigned used = m_converter.Take(block, size, bytes);
    m_frames.GetQueue().UnlockReadBuffer(static_cast<int>(used));
  }
  // Resampled outside the lock: the server's thread appends meanwhile.
  return m_converter.Produce(ptrSound);
}

int ZGLPulseAudioRecorder::Start(uint64_t argument) {
  if (!m_bOpened) {
    return 1;
  }
  if (m_bRecording) {
    return 0;
  }
  {
    SCriticalSection::Scope scope(m_frames.GetLock());
    m_converter.RestartCounters();
  }
  m_pStream = ZPlatform::OpenAudioRecordStream(m_pServer, m_source, this);
  if (m_pStream == nullptr) {
    return 1;
  }
  m_bRecording = true;
  return 0;
}

int ZGLPulseAudioRecorder::Stop() {
  if (!m_bRecording) {
    return 0;
  }
  // Not under the lock: the server's thread may wait for it in a delivery.
  ZPlatform::CloseAudioRecordStream(m_pStream);
  m_pStream = nullptr;
  m_bRecording = false;
  return 0;
}

int ZGLPulseAudioRecorder::GetVolume(float* pVolumes, unsigned count) { return 1; }

int ZGLPulseAudioRecorder::SetVolume(const float* pVolumes, unsigned count) { return 1; }

void ZGLPulseAudioRecorder::OnAudioRecorded(const void* samples, size_t bytes) { m_frames.Append(samples, bytes); }

}  // namespace ZorvikGL
