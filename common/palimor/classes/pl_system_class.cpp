// The class "System" and its nested class "ShellResult": definition, the
// clock, trace, eval, language, environment variables and the shell. The
// file paths are in pl_system_class_paths.cpp, serialization in
// pl_system_class_records.cpp.
#include "common/palimor/classes/pl_system_class.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "common/palimor/classes/pl_system_natives.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_script_owner.h"
#include "common/palimor/pl_source_parser.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_machine_identifier.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_script_policy.h"

extern char** environ;

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLSystemClass, "Palimor::PLSystemClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSystemClass::ShellResultClass, "Palimor::PLSystemClass::ShellResultClass", PLClass)

namespace SystemNatives {

std::shared_ptr<const SSystem::SScriptPolicy> PolicyOf(PLContext* context) { return GetNativePolicy(context); }

}  // namespace SystemNatives

namespace {

using SystemNatives::PolicyOf;

PLObject* Console(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  PLClass* console = context->FindClass(u"Console");
  return console != nullptr ? new PLNativeObject(console) : nullptr;
}

PLObject* CurrentTimeMillis(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  SSystem::DATE_TIME local{};
  SSystem::CurrentLocalDate(local);
  int bias = SSystem::DifferenceInLocalTime(nullptr, 0);
  return context->NewInteger(PLSystemClass::LocalDateToMillis(local, bias), integerInt64);
}

PLObject* Trace(PLContext*, uintptr_t, PLObject*, PLObject* const* args, int count) {
  if (count > 0) {
    SSystem::Trace("%s", FormatArgumentList(args, count).GetMultiByte());
  }
  return nullptr;
}

// Counts the tokenizer's reports.
class SyntaxErrorCounter : public SSystem::SParserErrorInterface {
 public:
  void OnError(SSystem::SStringParser*, const char16_t*) override { ++errors; }
  int errors = 0;
};

// One expression in the current scopes; a syntax error gives null, an
// exception the expression raises stays pending.
PLObject* Eval(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  SSystem::SString text = PLArguments(args, count).GetString(0);
  auto script = std::make_unique<PLScript>();
  PLSourceParser parser(text.GetString());
  SyntaxErrorCounter counter;
  PLVirtualMachine* machine = context->GetMachine();
  if (machine != nullptr) {
    SSystem::SCriticalSection::Scope lock(machine->GetMachineLock());
    script->TokenizeInto(script.get(), machine->GetPreprocessorContext(), 0, parser, &counter);
  } else {
    script->TokenizeInto(script.get(), context, 0, parser, &counter);
  }
  if (counter.errors != 0) {
    return nullptr;
  }
  PLCodeStream code(script.get());
  PLObject* value = context->Evaluate(code, 0);
  // Functions made by the expression keep pointing into its tokens.
  if (auto* owner = value != nullptr ? vkl_cast<PLScriptOwner>(value) : nullptr) {
    owner->SetOwnedScript(script.release());
  }
  return value;
}

PLObject* CurrentLanguageType(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  return context->NewString(SSystem::g_languageTarget == SSystem::LANGUAGE_JAPANESE ? u"jp" : u"en");
}

// Stores value (taken over) as member name of object; an exception the
// store raises is dropped.
void StoreQuietly(PLContext* context, PLObject* object, const char16_t* name, PLObject* value) {
  PLObject::FinishNativeSet(context, object->SetMember(context, name, value));
}

PLObject* GetEnvironmentVariables(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  std::vector<SSystem::SString> names;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals != nullptr && equals != *entry) {
      SSystem::SString name;
      name.DecodeText(SSystem::SString::CHARSET_UTF8, reinterpret_cast<const unsigned char*>(*entry),
                      static_cast<int>(equals - *entry));
      names.push_back(name);
    }
  }
  PLObject* map = context->NewInstanceByName(u"HashMap<String>");
  if (map == nullptr) {
    return nullptr;
  }
  for (const SSystem::SString& name : names) {
    SSystem::SString value;
    SSystem::GetEnvironmentVariableText(name.GetString(), value);
    StoreQuietly(context, map, name.GetString(), context->NewString(value.GetString()));
  }
  return map;
}

bool StopRequested(void* data) { return static_cast<PLContext*>(data)->GetControlState() == controlStop; }

// Programs and shell opens only where the policy allows them. A wait for the
// exit ends when the script thread is asked to stop (the program runs on).
PLObject* ShellOpenFile(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  PLArguments arguments(args, count);
  SSystem::SHELL_OPEN_RESULT result{};
  bool started = false;
  if (PolicyOf(context)->CheckPrograms("System.shellOpenFile")) {
    SSystem::SString url = arguments.GetString(0);
    SSystem::SString program;
    SSystem::SString directory;
    bool withProgram = arguments.GetText(1, program) && !program.IsEmpty();
    bool withDirectory = arguments.GetText(2, directory) && !directory.IsEmpty();
    started = SSystem::OpenShellFile(url.GetString(), withProgram ? program.GetString() : nullptr,
                                     withDirectory ? directory.GetString() : nullptr, arguments.GetInt(3), &result,
                                     &StopRequested, context) == 0;
  }
  if (PLObject* record = arguments.GetObject(4)) {
    StoreQuietly(context, record, u"nFlags", context->NewInteger(started ? result.flags : 0, integerInt64));
    StoreQuietly(context, record, u"nExitCode",
                 context->NewInteger(started ? static_cast<uint32_t>(result.exitCode) : 0, integerInt64));
  }
  return context->NewBoolean(started);
}

using Kind = PLNativeMethodKind;
using namespace SystemNatives;

const PLNativeMethod kSystemFunctions[] = {
    {u"console", u"Console", nullptr, &Console, Kind::classFunction, nullptr},
    {u"currentTimeMillis", u"long", nullptr, &CurrentTimeMillis, Kind::classFunction, nullptr},
    {u"trace", nullptr, u"String fmt, ...", &Trace, Kind::classFunction, nullptr},
    {u"eval", u"Object", u"String expr", &Eval, Kind::classFunction, kEvalDescription},
    {u"addReadableFilePath", u"boolean", u"String path, String id = null", &AddReadableFilePath,
     Kind::classFunction, kAddReadableFilePathDescription},
    {u"addReadableStorageFile", u"boolean", u"String path, String id = null", &AddReadableStorageFile,
     Kind::classFunction, kAddReadableStorageFileDescription},
    {u"removeReadableFilePath", u"boolean", u"String id", &RemoveReadableFilePath, Kind::classFunction,
     kRemoveReadableFilePathDescription},
    {u"setWritableFilePath", u"boolean", u"String path", &SetWritableFilePath, Kind::classFunction,
     kSetWritableFilePathDescription},
    {u"enableToWriteAllFilePath", u"boolean", u"boolean flagEnable", &EnableToWriteAllFilePath,
     Kind::classFunction, kEnableToWriteAllFilePathDescription},
    {u"currentLanguageType", u"String", nullptr, &CurrentLanguageType, Kind::classFunction, nullptr},
    {u"getEnvironmentVariables", u"HashMap<String>", nullptr, &GetEnvironmentVariables, Kind::classFunction,
     nullptr},
    {u"shellOpenFile", u"boolean",
     u"String strURL, String strAppPath = null, String strAppPlacement = null, int nFlags = 0, "
     u"System.ShellResult pResult = null",
     &ShellOpenFile, Kind::classFunction, nullptr},
    {u"serializeToXML", u"String", u"Object obj", &SerializeToXml, Kind::classFunction, nullptr},
    {u"serializeObject", u"Uint8Pointer", u"Object obj", &SerializeObject, Kind::classFunction, nullptr},
    {u"restoreFromXML", u"Object", u"String xml", &RestoreFromXml, Kind::classFunction, nullptr},
    {u"restoreObject", u"Object", u"Uint8Pointer bin", &RestoreObject, Kind::classFunction, nullptr},
};

struct IntegerConstant {
  const char16_t* name;
  int64_t value;
};

constexpr IntegerConstant kIntegerConstants[] = {
    {u"shellOpenSync", 1},      {u"shellExeSync", 2},        {u"shellNoConsole", 16},
    {u"shellResultSuccess", 1}, {u"shellResultExitCode", 2},
};

}  // namespace

void PLSystemClass::ShellResultClass::DefineMembers(PLContext* context) {
  auto* instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  instanceTemplate->DefineIntegerMember(context, u"nFlags", 0, 0);
  instanceTemplate->DefineIntegerMember(context, u"nExitCode", 0, 0);
}

void PLSystemClass::DefineMembers(PLContext* context) {
  auto* shellResult = new ShellResultClass(context->GetBuiltins().pClass, u"ShellResult");
  shellResult->SetOuterClass(this);
  shellResult->Initialize(context);
  shellResult->CompleteDefinition(context);
  context->ReleaseObject(CreateMember(context, u"ShellResult", shellResult));
  for (const IntegerConstant& constant : kIntegerConstants) {
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
  DefineStringMember(context, u"languageSigJapanese", u"jp", modifierConst);
  DefineStringMember(context, u"languageSigEnglish", u"en", modifierConst);
  DefineNativeMethods(context, this, kSystemFunctions, std::size(kSystemFunctions));
}

int64_t PLSystemClass::LocalDateToMillis(const SSystem::DATE_TIME& local, int bias) {
  int64_t days = SSystem::DATE_TIME::GetDayNumber(local.year, local.month, local.day) -
                 SSystem::DATE_TIME::GetDayNumber(1970, 1, 1);
  return days * 86400000 + int64_t{local.hour} * 3600000 + int64_t{local.minute} * 60000 +
         int64_t{local.second} * 1000 + local.millisecond + int64_t{bias} * 1000;
}

PLClass* MakeSystemClass(PLClass* classClass, const char16_t* name) { return new PLSystemClass(classClass, name); }

}  // namespace Palimor
