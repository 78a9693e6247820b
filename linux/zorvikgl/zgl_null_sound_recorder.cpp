// The recorder without devices.
#include "linux/zorvikgl/zgl_null_sound_recorder.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLNullSoundRecorder, "ZorvikGL::ZGLNullSoundRecorder",
                            ZGLSoundRecorderInterface)

unsigned ZGLNullSoundRecorder::EnumerateDevices(char16_t* pwNameBuf, unsigned length) { return 0; }

int ZGLNullSoundRecorder::Open(int index, const ZGLSoundFormat* fmt) { return 1; }

int ZGLNullSoundRecorder::Close() { return 0; }

int ZGLNullSoundRecorder::PrepareStream(unsigned bytes) { return 1; }

unsigned ZGLNullSoundRecorder::Read(void* ptrSound, unsigned bytes) { return 0; }

int ZGLNullSoundRecorder::Start(uint64_t argument) { return 1; }

int ZGLNullSoundRecorder::Stop() { return 0; }

int ZGLNullSoundRecorder::GetVolume(float* pVolumes, unsigned count) { return 1; }

int ZGLNullSoundRecorder::SetVolume(const float* pVolumes, unsigned count) { return 1; }

bool ZGLNullSoundRecorder::IsRecording() { return false; }

}  // namespace ZorvikGL
