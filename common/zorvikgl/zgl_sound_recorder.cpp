// The sound recorder facade.
#include "common/zorvikgl/zgl_sound_recorder.h"

#include "linux/zorvikgl/zgl_alsa_sound_recorder.h"
#include "linux/zorvikgl/zgl_pulse_audio_recorder.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSoundRecorder, "ZorvikGL::ZGLSoundRecorder",
                            ZGLSoundRecorderInterface)

ZGLSoundRecorder::~ZGLSoundRecorder() {
  if (m_bOwns) {
    delete m_pRecorder;
  }
  m_pRecorder = nullptr;
  m_bOwns = false;
}

void ZGLSoundRecorder::ChooseRecorder() {
  if (m_pRecorder != nullptr) {
    return;
  }
  m_pRecorder = ZGLPulseAudioRecorder::CreateIfServerAnswers();
  if (m_pRecorder == nullptr) {
    m_pRecorder = new ZGLAlsaSoundRecorder;
  }
  m_bOwns = true;
}

unsigned ZGLSoundRecorder::EnumerateDevices(char16_t* pwNameBuf, unsigned length) {
  ChooseRecorder();
  return m_pRecorder->EnumerateDevices(pwNameBuf, length);
}

int ZGLSoundRecorder::Open(int index, const ZGLSoundFormat* fmt) {
  ChooseRecorder();
  return m_pRecorder->Open(index, fmt);
}

int ZGLSoundRecorder::Close() { return m_pRecorder != nullptr ? m_pRecorder->Close() : 0; }

int ZGLSoundRecorder::PrepareStream(unsigned bytes) {
  return m_pRecorder != nullptr ? m_pRecorder->PrepareStream(bytes) : 1;
}

unsigned ZGLSoundRecorder::Read(void* ptrSound, unsigned bytes) {
  return m_pRecorder != nullptr ? m_pRecorder->Read(ptrSound, bytes) : 0;
}

int ZGLSoundRecorder::Start(uint64_t argument) {
  return m_pRecorder != nullptr ? m_pRecorder->Start(argument) : 1;
}

int ZGLSoundRecorder::Stop() { return m_pRecorder != nullptr ? m_pRecorder->Stop() : 1; }

int ZGLSoundRecorder::GetVolume(float* pVolumes, unsigned count) {
  return m_pRecorder != nullptr ? m_pRecorder->GetVolume(pVolumes, count) : 1;
}

int ZGLSoundRecorder::SetVolume(const float* pVolumes, unsigned count) {
  return m_pRecorder != nullptr ? m_pRecorder->SetVolume(pVolumes, count) : 1;
}

bool ZGLSoundRecorder::IsRecording() { return m_pRecorder != nullptr && m_pRecorder->IsRecording(); }

}  // namespace ZorvikGL
