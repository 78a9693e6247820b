// QYSZorvik2::JoyStickObject and the natives of "ZorvikGL::UI::JoyStick".
#include "common/script_vm/qys_joystick_object.h"

#include <cstring>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_record_stream.h"
#include "opengl/zorvikgl/zgl_opengl_window.h"

namespace QYSZorvik2 {

using ZorvikGL::ZGLWindow;

VKL_IMPLEMENT_RUNTIME_CLASS(JoyStickObject, "QYSZorvik2::JoyStickObject", Object)

namespace {

uint32_t JoyStickWindowObjectHandle(ZGLWindow* window) {
  auto* object = window != nullptr ? vkl_cast<Object>(static_cast<VKLObject*>(window)) : nullptr;
  return object != nullptr ? object->handle : 0;
}

void* JoyStickWindowHandle(ZGLWindow* window) { return window != nullptr ? window->GetWindowHandle() : nullptr; }

}  // namespace

const char* JoyStickObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* JoyStickObject::GetScriptClassName() { return u"ZorvikGL::UI::JoyStick"; }

int JoyStickObject::BeginCaptureOn(ZGLWindow* window, uint32_t mask) {
  m_hWindow = JoyStickWindowObjectHandle(window);
  m_nMask = mask;
  return BeginCapture(JoyStickWindowHandle(window), mask);
}

int JoyStickObject::ReleaseCaptureOn(ZGLWindow* window) {
  m_hWindow = 0;
  return ReleaseCapture(JoyStickWindowHandle(window));
}

int JoyStickObject::SaveObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  return WriteRecordWord(file, m_hWindow) && WriteRecordWord(file, m_nMask) ? 0 : 1;
}

int JoyStickObject::LoadObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  uint32_t window = 0;
  uint32_t mask = 0;
  if (!ReadRecordWord(file, window) || !ReadRecordWord(file, mask)) {
    return 1;
  }
  m_hWindow = window;
  m_nMask = mask;
  return 0;
}

int JoyStickObject::NotifyAfterLoad(StandardVM* machine, Context*) {
  if (m_hWindow == 0) {
    return 0;
  }
  Object* object = BindingCall::LookupObject(machine, m_hWindow);
  auto* window = object != nullptr ? vkl_cast<ZGLWindow>(static_cast<VKLObject*>(object)) : nullptr;
  return window != nullptr ? BeginCaptureOn(window, m_nMask) : 0;
}

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2::JoyStickObject;
using QYSZorvik2Processor::Context;

const char16_t* const kJoyStickNoError = nullptr;

}  // namespace

QYSZorvik2::Object* qys_new_object_ZorvikGL_UI_JoyStick() { return new JoyStickObject; }

const char16_t* qys_nakedcall_ZorvikGL_UI_JoyStick_BeginCapture(Context* context, uint64_t* arguments) {
  return CallMethod<JoyStickObject>(context, arguments, QYS_INVALID_THIS("JoyStick::BeginCapture"),
                                    [](const BindingCall& call, JoyStickObject& stick) {
                                      call.SetInt(stick.BeginCaptureOn(call.As<ZorvikGL::ZGLWindow>(1), call.Uint(2)));
                                      return kJoyStickNoError;
                                    });
}

const char16_t* qys_nakedcall_ZorvikGL_UI_JoyStick_WaitReadyCapture(Context* context, uint64_t* arguments) {
  return CallMethod<JoyStickObject>(context, arguments, QYS_INVALID_THIS("JoyStick::WaitReadyCapture"),
                                    [](const BindingCall& call, JoyStickObject& stick) {
                                      call.SetInt(stick.WaitReadyCapture(call.Int64(1)));
                                      return kJoyStickNoError;
                                    });
}

const char16_t* qys_nakedcall_ZorvikGL_UI_JoyStick_ReleaseCapture(Context* context, uint64_t* arguments) {
  return CallMethod<JoyStickObject>(context, arguments, QYS_INVALID_THIS("JoyStick::ReleaseCapture"),
                                    [](const BindingCall& call, JoyStickObject& stick) {
                                      call.SetInt(stick.ReleaseCaptureOn(call.As<ZorvikGL::ZGLWindow>(1)));
                                      return kJoyStickNoError;
                                    });
}

const char16_t* qys_nakedcall_ZorvikGL_UI_JoyStick_PollJoyStick(Context* context, uint64_t* arguments) {
  return CallMethod<JoyStickObject>(
      context, arguments, QYS_INVALID_THIS("JoyStick::PollJoyStick"),
      [](const BindingCall& call, JoyStickObject& stick) {
        void* at = nullptr;
        if (!call.Address(1, sizeof(ZorvikGL::UI::JoyStickState), AddressKind::required, at, true)) {
          return QYS_INVALID_POINTER("joyState", "JoyStick::PollJoyStick");
        }
        ZorvikGL::UI::JoyStickState state;
        std::memcpy(&state, at, sizeof state);
        const int result = stick.PollJoyStick(&state, call.Uint(2));
        if (result == 0) {
          std::memcpy(at, &state, sizeof state);
        }
        call.SetInt(result);
        return kJoyStickNoError;
      });
}
