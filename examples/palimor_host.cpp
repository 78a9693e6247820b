// A host of the Palimor scene-script language: it makes a machine, runs a
// script file, calls one of the script's functions with the arguments given
// (numbers as numbers, anything else as text) and prints what it answers.
// Whatever the machine hands the host (the factories' values, what
// CallFunction and EvaluateSource answer) is a new reference that the host
// releases through the context; script errors go to a listener that prints
// them with their place.
//   example_palimor_host SCRIPT FUNCTION [ARGUMENT...]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_string.h"

namespace {

using Palimor::PLContext;
using Palimor::PLObject;

std::string Utf8(const SSystem::SString& text) {
  SSystem::SArray<char> bytes;
  const char* converted = text.ConvertToMultiByte(bytes);
  return converted != nullptr ? converted : "";
}

// Prints each error the machine reports, with its file, line and column.
class PrintingListener : public SSystem::SParserErrorLogger {
 public:
  bool Print() const {
    for (unsigned i = 0; i < m_arrayErrors.GetLength(); ++i) {
      const ErrorRecord* error = m_arrayErrors[i];
      std::fprintf(stderr, "%s:%d:%d: %s\n", Utf8(error->m_strSource).c_str(), error->m_nLine, error->m_nColumn,
                   Utf8(error->m_strMessage).c_str());
    }
    return m_arrayErrors.GetLength() != 0;
  }
};

// An argument from the command line: a Number when it is a whole number
// that fits, else a String.
PLObject* NewArgument(PLContext* context, const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*text != '\0' && *end == '\0' && value > -2147483647 && value < 2147483647) {
    return context->NewNumber(static_cast<int32_t>(value));
  }
  return context->NewString(SSystem::SString(text));
}

// Runs the script, then calls the function: 0 when it answered without an
// exception.
int RunScript(Palimor::PLVirtualMachine* machine, const char* path, const char* function,
              const std::vector<const char*>& arguments) {
  PLContext* context = machine->GetMainContext();
  PrintingListener listener;
  const bool loaded = machine->LoadScriptFile(context, SSystem::SString(path)) != nullptr;
  // What tokenizing found wrong stays in the machine's error list.
  for (int32_t i = 0; i < machine->GetErrorCount(); ++i) {
    const Palimor::PLVirtualMachine::ErrorRecord& error = machine->GetError(i);
    std::fprintf(stderr, "%s:%d:%d: %s\n", Utf8(error.m_strSourceName).c_str(), error.m_nLine, error.m_nColumn,
                 Utf8(error.m_strMessage).c_str());
  }
  context->ReportException(&listener);
  if (!loaded || listener.Print() || machine->GetErrorCount() != 0) {
    std::fprintf(stderr, "%s: the script did not run\n", path);
    return 1;
  }
  PLObject* global = machine->GetMember(context, SSystem::SString(function));
  PLObject* target = global != nullptr ? global->Dereference() : nullptr;
  if (target == nullptr || target->GetTypeCode() != Palimor::typeFunction) {
    context->ReleaseObject(global);
    std::fprintf(stderr, "%s: no function %s\n", path, function);
    return 1;
  }
  std::vector<PLObject*> values;
  for (const char* argument : arguments) {
    values.push_back(NewArgument(context, argument));
  }
  PLObject* answer = context->CallFunction(static_cast<Palimor::PLFunctionObject*>(target), nullptr, values.data(),
                                           static_cast<int>(values.size()), &listener);
  int status = listener.Print() ? 1 : 0;
  SSystem::SString text;
  if (status == 0 && answer != nullptr && answer->ToString(text)) {
    std::printf("%s\n", Utf8(text).c_str());
  }
  context->ReleaseObject(answer);
  for (PLObject* value : values) {
    context->ReleaseObject(value);
  }
  context->ReleaseObject(global);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SCRIPT FUNCTION [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  auto* machine = new Palimor::PLVirtualMachine();
  int status = machine->RegisterBuiltinClasses(0);
  if (status == 0) {
    status = RunScript(machine, argv[1], argv[2], std::vector<const char*>(argv + 3, argv + argc));
  }
  machine->Shutdown();
  PLObject::Release(machine);
  return status;
}
