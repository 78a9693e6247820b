// QYSZorvik2::VibratorObject and the natives of "ZorvikGL::UI::Vibrator".
#include "common/script_vm/qys_vibrator_object.h"

#include <cstring>
#include <vector>

#include "common/script_vm/qys_binding.h"

namespace QYSZorvik2 {

// Lets scripts drive the engine's vibrator. Each native hands its arguments to CallMethod together
// with an error text for a bad this value and a lambda that works on the ZGLVibrator. The lambda
// reads further argument slots through BindingCall, stores a result there when the script expects
// one, and returns null for success or an error text.
VKL_IMPLEMENT_RUNTIME_CLASS(VibratorObject, "QYSZorvik2::VibratorObject", Object)

const char* VibratorObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* VibratorObject::GetScriptClassName() { return u"ZorvikGL::UI::Vibrator"; }

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2Processor::Context;
using ZorvikGL::UI::ZGLVibrator;

const char16_t* const kVibratorNoError = nullptr;

}  // namespace

QYSZorvik2::Object* qys_new_object_ZorvikGL_UI_Vibrator() { return new QYSZorvik2::VibratorObject; }

// The pattern may lie at any address of script memory: its values are
// copied out before the vibrator reads them as 32-bit words.
const char16_t* qys_nakedcall_ZorvikGL_UI_Vibrator_SetPattern(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLVibrator>(
      context, arguments, QYS_INVALID_THIS("Vibrator::SetPattern"),
      [](const BindingCall& call, ZGLVibrator& vibrator) {
        // With a count of 0 the address is not checked at all, so a script may clear the pattern
        // with any address, even 0.
        const uint32_t count = call.Uint(2);
        void* at = nullptr;
        // The size is computed in 64 bits. In 32 bits a count of 0x40000001 would wrap to 4 bytes
        // and pass the check, while the copy below would still read the full count.
        if (count != 0 &&
            !call.Address(1, uint64_t{4} * count, AddressKind::required, at)) {
          return QYS_INVALID_POINTER_AT("Vibrator::SetPattern");
        }
        // Allocated only after the address check has accepted the whole range. The buffer lives
        // until the lambda returns.
        std::vector<int32_t> pattern(count);
        // For an empty pattern at is still null, and memcpy must not be given a null pointer even
        // for 0 bytes.
        if (count != 0) {
          std::memcpy(pattern.data(), at, pattern.size() * sizeof(int32_t));
        }
        vibrator.SetPattern(pattern.data(), count, call.Bool(3) ? 1 : 0, call.Int(4));
        return kVibratorNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_UI_Vibrator_Start(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLVibrator>(context, arguments, QYS_INVALID_THIS("Vibrator::Start"),
                                 [](const BindingCall& call, ZGLVibrator& vibrator) {
                                   call.SetInt(vibrator.Start());
                                   return kVibratorNoError;
                                 });
}

const char16_t* qys_nakedcall_ZorvikGL_UI_Vibrator_Stop(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLVibrator>(context, arguments, QYS_INVALID_THIS("Vibrator::Stop"),
                                 [](const BindingCall&, ZGLVibrator& vibrator) {
                                   vibrator.Stop();
                                   return kVibratorNoError;
                                 });
}

const char16_t* qys_nakedcall_ZorvikGL_UI_Vibrator_IsInstalled(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLVibrator>(context, arguments, QYS_INVALID_THIS("Vibrator::IsInstalled"),
                                 [](const BindingCall& call, ZGLVibrator& vibrator) {
                                   call.SetBool(vibrator.IsInstalled());
                                   return kVibratorNoError;
                                 });
}
