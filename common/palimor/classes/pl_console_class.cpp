// The class "Console".
#include "common/palimor/classes/pl_console_class.h"

#include <iterator>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_console.h"

namespace Palimor {

// Connects scripts to the engine's shared cin and cout. The natives keep no state in the Console
// object: text is formatted and written to cout, lines are read from cin, and a change of charset
// is applied to both. Two Console objects therefore act on the same files and see each other's
// charset.
VKL_IMPLEMENT_RUNTIME_CLASS(PLConsoleClass, "Palimor::PLConsoleClass", PLClass)

namespace {

PLObject* Flush(PLContext*, uintptr_t, PLObject*, PLObject* const*, int) {
  ZorvikGL::cout.Flush();
  return nullptr;
}

PLObject* Printf(PLContext*, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // Without arguments there is not even a format string, so nothing is written or flushed, and the
  // call gives null instead of the Console to chain on.
  if (count == 0) {
    return nullptr;
  }
  SSystem::SString text = FormatArgumentList(args, count);
  ZorvikGL::cout.WriteText(text.GetString(), static_cast<int>(text.GetLength()));
  // Flushing after each printf makes a prompt without a line end visible before a following
  // readLine waits for input.
  ZorvikGL::cout.Flush();
  return ChainResult(self);
}

// One line with its line end, when it has one.
PLObject* ReadLine(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  SSystem::SString line;
  ZorvikGL::cin.ReadLine(line);
  return context->NewString(line.GetString(), static_cast<int>(line.GetLength()));
}

PLObject* GetCharEncoding(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  // The charset of cin stands for both files, since setCharEncoding sets them together.
  return context->NewString(SSystem::SString::GetCharsetName(ZorvikGL::cin.GetCharset()));
}

PLObject* SetCharEncoding(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  SSystem::SString name;
  // An argument that is no text and a name that is no known charset both end as CHARSET_UNKNOWN.
  // The script then gets false and both files keep the charset they had.
  int code = PLArguments(args, count).GetText(0, name) ? SSystem::SString::GetCharsetCode(name.GetString())
                                                        : SSystem::SString::CHARSET_UNKNOWN;
  if (code == SSystem::SString::CHARSET_UNKNOWN) {
    return context->NewBoolean(false);
  }
  ZorvikGL::cin.SetCharset(code);
  ZorvikGL::cout.SetCharset(code);
  return context->NewBoolean(true);
}

using Kind = PLNativeMethodKind;

const PLNativeMethod kConsoleMethods[] = {
    {u"flush", nullptr, nullptr, &Flush, Kind::method, nullptr},
    {u"printf", u"Console", u"String fmt, ...", &Printf, Kind::method, nullptr},
    {u"readLine", u"String", nullptr, &ReadLine, Kind::method, nullptr},
    {u"getCharEncoding", u"String", nullptr, &GetCharEncoding, Kind::method, nullptr},
    {u"setCharEncoding", u"boolean", u"String sCharset", &SetCharEncoding, Kind::method, nullptr},
};

}  // namespace

void PLConsoleClass::DefineMembers(PLContext* context) {
  // The template is a native object of this class with no engine object attached, because the
  // natives reach the console files directly.
  SetTemplate(new PLNativeObject(this));
  DefineNativeMethods(context, this, kConsoleMethods, std::size(kConsoleMethods));
}

PLClass* MakeConsoleClass(PLClass* classClass, const char16_t* name) { return new PLConsoleClass(classClass, name); }

}  // namespace Palimor
