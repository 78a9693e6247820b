// QYSZorvik2::SoundRecorderObject: the script class "ZorvikGL::SoundRecorder",
// a wrapper that owns an engine recorder (the ZGLSoundRecorder facade, which
// picks the platform's recorder on first use). Nothing of the recording is
// saved with the machine.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_volatile_object.h"

namespace ZorvikGL {
class ZGLSoundRecorderInterface;
}

namespace QYSZorvik2 {

class ZORVIK_API SoundRecorderObject : public QYSVolatileObject {
  VKL_DECLARE_RUNTIME_CLASS(SoundRecorderObject, QYSVolatileObject)

 public:
  // Over a new, owned ZGLSoundRecorder.
  SoundRecorderObject();
  ~SoundRecorderObject() override;
  SoundRecorderObject(const SoundRecorderObject&) = delete;
  SoundRecorderObject& operator=(const SoundRecorderObject&) = delete;

  const char* GetClassName() const override;
  // "ZorvikGL::SoundRecorder".
  const char16_t* GetScriptClassName() override;

  ZorvikGL::ZGLSoundRecorderInterface* GetRecorder() const { return m_pRecorder; }

 private:
  VKLObject* ForwardTarget() const;

  ZorvikGL::ZGLSoundRecorderInterface* m_pRecorder;
  bool m_bOwns = true;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_SoundRecorder();
#define QYS_SOUND_RECORDER_NATIVE(Name)                                     \
  ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_SoundRecorder_##Name( \
      QYSZorvik2Processor::Context* context, uint64_t* arguments)
// (this, UTF-16 buffer, uint length in units) -> uint: names written.
QYS_SOUND_RECORDER_NATIVE(EnumerateDevices);
// (this, int device index, 16-byte format record) -> int.
QYS_SOUND_RECORDER_NATIVE(Open);
QYS_SOUND_RECORDER_NATIVE(Close);
// (this, uint bytes gathered at a time) -> int.
QYS_SOUND_RECORDER_NATIVE(PrepareStream);
// (this, buffer, uint count) -> uint: the bytes moved.
QYS_SOUND_RECORDER_NATIVE(Read);
// (this, int64 flags) -> int.
QYS_SOUND_RECORDER_NATIVE(Start);
QYS_SOUND_RECORDER_NATIVE(Stop);
// (this, float volumes, uint count) -> int.
QYS_SOUND_RECORDER_NATIVE(GetVolume);
QYS_SOUND_RECORDER_NATIVE(SetVolume);
// (this) -> bool.
QYS_SOUND_RECORDER_NATIVE(IsRecording);
#undef QYS_SOUND_RECORDER_NATIVE
}
