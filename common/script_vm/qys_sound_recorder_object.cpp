// QYSZorvik2::SoundRecorderObject and the natives of "ZorvikGL::SoundRecorder".
#include "common/script_vm/qys_sound_recorder_object.h"

#include <cstring>

#include "common/script_vm/qys_binding.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_sound_recorder.h"

namespace QYSZorvik2 {

// Lets scripts drive an engine sound recorder through a wrapper object and a set of native
// functions. Construction makes a recorder that lives as long as its wrapper. Each native passes
// its argument slots to CallMethod, which calls a small lambda with the recorder behind slot 0;
// the lambda checks script memory first, then calls the recorder and stores the result. A native
// returns null on success and an error text otherwise, so the recorder is not called once a
// pointer check has failed.
S_IMPLEMENT_FORWARDING_CLASS(SoundRecorderObject, "QYSZorvik2::SoundRecorderObject",
                             QYSVolatileObject, ForwardTarget)

SoundRecorderObject::SoundRecorderObject() : m_pRecorder(new ZorvikGL::ZGLSoundRecorder) {}

// Pointers handed out by GetRecorder end with the wrapper, because the recorder is deleted here
// and not shared.
SoundRecorderObject::~SoundRecorderObject() {
  if (m_bOwns) {
    delete m_pRecorder;
  }
  m_pRecorder = nullptr;
  m_bOwns = false;
}

const char* SoundRecorderObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* SoundRecorderObject::GetScriptClassName() { return u"ZorvikGL::SoundRecorder"; }

// Defined here because the header only forward-declares the recorder interface, and the conversion
// to VKLObject needs its full definition.
VKLObject* SoundRecorderObject::ForwardTarget() const { return m_pRecorder; }

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2Processor::Context;
using ZorvikGL::ZGLSoundRecorderInterface;

// A typed null: a lambda that returns both this and an error text must deduce one return type,
// which a bare nullptr would prevent.
const char16_t* const kSoundRecorderNoError = nullptr;

// The method is a template argument, so the lambda needs no capture. It fits methods without
// arguments that return int, here Close and Stop; IsRecording stores a bool and has its own
// lambda.
template <int (ZGLSoundRecorderInterface::*Operation)()>
const char16_t* ForwardSoundRecorderInt(Context* context, uint64_t* arguments, const char16_t* thisError) {
  return CallMethod<ZGLSoundRecorderInterface>(
      context, arguments, thisError, [](const BindingCall& call, ZGLSoundRecorderInterface& recorder) {
        call.SetInt((recorder.*Operation)());
        return kSoundRecorderNoError;
      });
}

// The script memory at slot 1 for the count of slot 2 in units of unit
// bytes (counted in 64 bits); null for a count of 0.
bool SoundRecorderBuffer(const BindingCall& call, uint64_t unit, bool writable, void*& at) {
  // A unit of 2 and a count of 0x80000001 ask for 0x100000002 bytes; in 32 bits the product would
  // wrap to 2 and a tiny block would pass.
  return call.Address(1, unit * call.Uint(2), AddressKind::required, at, writable);
}

}  // namespace

// The part after qys_new_object_ is the script class name with "::" turned into "_", which is how
// the machine finds a constructor by name. The new object is in no heap until it is registered.
QYSZorvik2::Object* qys_new_object_ZorvikGL_SoundRecorder() {
  return new QYSZorvik2::SoundRecorderObject;
}

const char16_t* qys_nakedcall_ZorvikGL_SoundRecorder_EnumerateDevices(Context* context,
                                                                      uint64_t* arguments) {
  return CallMethod<ZGLSoundRecorderInterface>(
      context, arguments, QYS_INVALID_THIS("SoundRecorder::EnumerateDevices"),
      [](const BindingCall& call, ZGLSoundRecorderInterface& recorder) {
        void* names = nullptr;
        // The length counts UTF-16 units, so 260 asks for 520 writable bytes. The recorder gets
        // the same count in units, and the two must keep agreeing.
        if (!SoundRecorderBuffer(call, sizeof(char16_t), true, names)) {
          return QYS_INVALID_POINTER("pwNameBuf", "SoundRecorder::EnumerateDevices");
        }
        call.SetUint(recorder.EnumerateDevices(static_cast<char16_t*>(names), call.Uint(2)));
        return kSoundRecorderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundRecorder_Open(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLSoundRecorderInterface>(
      context, arguments, QYS_INVALID_THIS("SoundRecorder::Open"),
      [](const BindingCall& call, ZGLSoundRecorderInterface& recorder) {
        void* at = nullptr;
        // The whole record must translate before anything is copied; a null or short address ends
        // in the error text and the device is not opened.
        if (!call.Address(2, sizeof(ZorvikGL::ZGLSoundFormat), AddressKind::required, at)) {
          return QYS_INVALID_POINTER("fmt", "SoundRecorder::Open");
        }
        // The copy gives the recorder a properly aligned record, whatever the alignment of the
        // script address. It lives only for the duration of the call.
        ZorvikGL::ZGLSoundFormat format;
        std::memcpy(&format, at, sizeof format);
        call.SetInt(recorder.Open(call.Int(1), &format));
        return kSoundRecorderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundRecorder_Close(Context* context, uint64_t* arguments) {
  return ForwardSoundRecorderInt<&ZGLSoundRecorderInterface::Close>(context, arguments,
                                                       QYS_INVALID_THIS("SoundRecorder::Close"));
}

const char16_t* qys_nakedcall_ZorvikGL_SoundRecorder_PrepareStream(Context* context,
                                                                   uint64_t* arguments) {
  return CallMethod<ZGLSoundRecorderInterface>(
      context, arguments, QYS_INVALID_THIS("SoundRecorder::PrepareStream"),
      [](const BindingCall& call, ZGLSoundRecorderInterface& recorder) {
        // No script memory is involved, so the only error text here is the one for an invalid
        // object; the size goes to the recorder unchanged.
        call.SetInt(recorder.PrepareStream(call.Uint(1)));
        return kSoundRecorderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundRecorder_Read(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLSoundRecorderInterface>(
      context, arguments, QYS_INVALID_THIS("SoundRecorder::Read"),
      [](const BindingCall& call, ZGLSoundRecorderInterface& recorder) {
        void* sound = nullptr;
        // The unit is 1 because the count is already in bytes.
        if (!SoundRecorderBuffer(call, 1, true, sound)) {
          return QYS_INVALID_POINTER("ptrSound", "SoundRecorder::Read");
        }
        call.SetUint(recorder.Read(sound, call.Uint(2)));
        return kSoundRecorderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundRecorder_Start(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLSoundRecorderInterface>(
      context, arguments, QYS_INVALID_THIS("SoundRecorder::Start"),
      [](const BindingCall& call, ZGLSoundRecorderInterface& recorder) {
        // The flags are 64 bits wide, so the whole slot is passed on.
        call.SetInt(recorder.Start(call.Slot(1)));
        return kSoundRecorderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundRecorder_Stop(Context* context, uint64_t* arguments) {
  return ForwardSoundRecorderInt<&ZGLSoundRecorderInterface::Stop>(context, arguments,
                                                      QYS_INVALID_THIS("SoundRecorder::Stop"));
}

const char16_t* qys_nakedcall_ZorvikGL_SoundRecorder_GetVolume(Context* context,
                                                               uint64_t* arguments) {
  return CallMethod<ZGLSoundRecorderInterface>(
      context, arguments, QYS_INVALID_THIS("SoundRecorder::GetVolume"),
      [](const BindingCall& call, ZGLSoundRecorderInterface& recorder) {
        void* volumes = nullptr;
        // The count is in floats: 2 volumes need 8 writable bytes.
        if (!SoundRecorderBuffer(call, sizeof(float), true, volumes)) {
          return QYS_INVALID_POINTER("pVolumes", "SoundRecorder::GetVolume");
        }
        call.SetInt(recorder.GetVolume(static_cast<float*>(volumes), call.Uint(2)));
        return kSoundRecorderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundRecorder_SetVolume(Context* context,
                                                               uint64_t* arguments) {
  return CallMethod<ZGLSoundRecorderInterface>(
      context, arguments, QYS_INVALID_THIS("SoundRecorder::SetVolume"),
      [](const BindingCall& call, ZGLSoundRecorderInterface& recorder) {
        void* volumes = nullptr;
        // The volumes are only read, so write access is not asked for, unlike in GetVolume.
        if (!SoundRecorderBuffer(call, sizeof(float), false, volumes)) {
          return QYS_INVALID_POINTER("pVolumes", "SoundRecorder::SetVolume");
        }
        call.SetInt(recorder.SetVolume(static_cast<const float*>(volumes), call.Uint(2)));
        return kSoundRecorderNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundRecorder_IsRecording(Context* context,
                                                                 uint64_t* arguments) {
  return CallMethod<ZGLSoundRecorderInterface>(
      context, arguments, QYS_INVALID_THIS("SoundRecorder::IsRecording"),
      [](const BindingCall& call, ZGLSoundRecorderInterface& recorder) {
        call.SetBool(recorder.IsRecording());
        return kSoundRecorderNoError;
      });
}
