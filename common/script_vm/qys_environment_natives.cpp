// The environment natives of the script host.
#include "common/script_vm/qys_environment_natives.h"

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_script_string.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_environment_interface.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_string.h"

namespace {

using QYSZorvik2Processor::Context;

// Gives nullptr when the context belongs to no machine or its machine has no environment. Both
// cases look the same to the natives below, which then do nothing or answer 0, so none of them has
// to tell the two apart.
SSystem::SEnvironmentInterface* NativeEnvironment(Context* context) {
  return context->pVM != nullptr ? context->pVM->GetEnvironment() : nullptr;
}

// Whether the script string at the address can be written.
bool NativeStringTranslates(Context* context, uint64_t address) {
  // The tests run in this order: an argument slot must exist, the address must not lie in a code
  // block, since a script string is written in place, and the whole SCRIPT_STRING must translate.
  // The host pointer is used only for the test; FillScriptString gets the script address again.
  return context->countArgumentSlots >= 1 &&
         !QYSZorvik2Processor::IsCodeBlockId(static_cast<uint32_t>(address >> 32)) &&
         context->TranslateAddress(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32),
                                   sizeof(QYSZorvik2::SCRIPT_STRING)) != nullptr;
}

// The answer goes to the script in REG_ACC and not through the native's return value, which is
// kept for an error text. True sets all 64 bits, so it is non-zero at whatever width the script
// reads it.
void NativeSetFlag(Context* context, bool value) {
  context->regs[QYSZorvik2Processor::REG_ACC] = value ? ~uint64_t{0} : 0;
}

// A flag of the environment as all ones or 0 (0 without environment).
template <bool (SSystem::SEnvironmentInterface::*kQuery)()>
const char16_t* NativeQuery(Context* context) {
  SSystem::SEnvironmentInterface* environment = NativeEnvironment(context);
  // The null test comes first and short-circuits, so the query is never called without an
  // environment and the script reads 0.
  NativeSetFlag(context, environment != nullptr && (environment->*kQuery)());
  return nullptr;
}

// Sets a flag of the environment from slot 0 (non-zero = on; a missing slot
// is off).
template <void (SSystem::SEnvironmentInterface::*kSwitch)(bool)>
const char16_t* NativeSwitch(Context* context, const uint64_t* arguments) {
  // The slot count is tested before arguments[0] is read. A call without arguments therefore
  // switches the flag off and reads no slot that was not passed.
  if (SSystem::SEnvironmentInterface* environment = NativeEnvironment(context)) {
    (environment->*kSwitch)(context->countArgumentSlots >= 1 && arguments[0] != 0);
  }
  return nullptr;
}

}  // namespace

// Both pointers are checked before the environment is asked, so a bad pointer is reported even
// when there is no environment. The lookup writes to a host string first, and the script's string
// is touched only on success.
const char16_t* qys_nakedcall_SSystem_Environment_GetEnvironmentString(Context* context,
                                                                        uint64_t* arguments) {
  if (!NativeStringTranslates(context, arguments[0])) {
    return u"invalid pointer for strValue at Environment::GetEnvironmentString";
  }
  SSystem::SString path;
  // The count is tested before arguments[1] is read: one slot is enough for the output string but
  // not for the path.
  if (context->countArgumentSlots < 2 || context->pVM == nullptr ||
      !context->pVM->ReadScriptText(arguments[1], path)) {
    return u"invalid pointer for pszValuePath at Environment::GetEnvironmentString";
  }
  SSystem::SEnvironmentInterface* environment = NativeEnvironment(context);
  SSystem::SString value;
  const bool found = environment != nullptr && environment->GetEnvironmentString(value, path.GetString());
  if (found) {
    QYSZorvik2::FillScriptString(context, arguments[0], value.GetString(), value.GetLength());
  }
  // The flag lets a script tell a missing value from one that is found but empty: both may leave
  // an empty string, but only the second gives all ones.
  NativeSetFlag(context, found);
  return nullptr;
}

// Unlike GetEnvironmentString this sets no flag: without an environment the script's string simply
// keeps its old text.
const char16_t* qys_nakedcall_SSystem_Environment_GetApplicationName(Context* context,
                                                                      uint64_t* arguments) {
  if (!NativeStringTranslates(context, arguments[0])) {
    return u"invalid pointer for strAppName at Environment::GetApplicationName";
  }
  if (SSystem::SEnvironmentInterface* environment = NativeEnvironment(context)) {
    SSystem::SString name;
    environment->GetApplicationName(name);
    QYSZorvik2::FillScriptString(context, arguments[0], name.GetString(), name.GetLength());
  }
  return nullptr;
}

// The name is read into a host string before the environment is looked up, so an unreadable
// pointer is an error even where the setter would have nothing to do.
const char16_t* qys_nakedcall_SSystem_Environment_SetApplicationName(Context* context,
                                                                      uint64_t* arguments) {
  SSystem::SString name;
  if (context->countArgumentSlots < 1 || context->pVM == nullptr ||
      !context->pVM->ReadScriptText(arguments[0], name)) {
    return u"invalid pointer for pszAppName at Environment::SetApplicationName";
  }
  if (SSystem::SEnvironmentInterface* environment = NativeEnvironment(context)) {
    environment->SetApplicationName(name.GetString());
  }
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_Environment_IsEnabledZorvik2JITCompiler(Context* context,
                                                                               uint64_t*) {
  return NativeQuery<&SSystem::SEnvironmentInterface::IsEnabledZorvik2JITCompiler>(context);
}

// EnvironmentVM::LoadModule asks for this flag once, after attaching the module. A script that
// changes it while running does not make LoadModule's compile step happen again for a module
// already loaded.
const char16_t* qys_nakedcall_SSystem_Environment_EnableZorvik2JITCompiler(Context* context,
                                                                            uint64_t* arguments) {
  return NativeSwitch<&SSystem::SEnvironmentInterface::EnableZorvik2JITCompiler>(context, arguments);
}

const char16_t* qys_nakedcall_SSystem_Environment_IsEnabledZorvik2JITBoundary(Context* context,
                                                                               uint64_t*) {
  return NativeQuery<&SSystem::SEnvironmentInterface::IsEnabledZorvik2JITBoundary>(context);
}

const char16_t* qys_nakedcall_SSystem_Environment_EnableZorvik2JITBoundary(Context* context,
                                                                            uint64_t* arguments) {
  return NativeSwitch<&SSystem::SEnvironmentInterface::EnableZorvik2JITBoundary>(context, arguments);
}

const char16_t* qys_nakedcall_SSystem_Environment_CanOpenAllFileForWriting(Context* context,
                                                                            uint64_t*) {
  return NativeQuery<&SSystem::SEnvironmentInterface::CanOpenAllFileForWriting>(context);
}

// Accepting every file for writing is writing everywhere: a machine whose
// scripts may write in one folder only keeps the flag as it was.
const char16_t* qys_nakedcall_SSystem_Environment_AcceptAllFileForWriting(Context* context,
                                                                           uint64_t* arguments) {
  // Slot 0 is read by the same rule as in NativeSwitch, and the two must stay in step: otherwise a
  // call could be checked as "off" and then carried out as "on".
  const bool accept = context->countArgumentSlots >= 1 && arguments[0] != 0;
  // The policy is asked only when the flag is to be switched on; switching it off always goes
  // through. Without a machine there is no policy to ask, but NativeSwitch then finds no
  // environment either and changes nothing.
  if (accept && context->pVM != nullptr &&
      !context->pVM->GetScriptPolicy()->CheckWriteEverywhere("Environment::AcceptAllFileForWriting")) {
    // A refusal is no error for the script: it goes on running, and can learn the outcome from
    // CanOpenAllFileForWriting.
    return nullptr;
  }
  return NativeSwitch<&SSystem::SEnvironmentInterface::AcceptAllFileForWriting>(context, arguments);
}
