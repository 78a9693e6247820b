// What the String class's two method files share: the method table form,
// the `this` checks and the String result maker.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_native_class.h"
#include "common/system/s_string.h"

namespace Palimor {

class PLString;

namespace StringNatives {

using Kind = PLNativeMethodKind;
using Method = PLNativeMethod;
// `this` as a String, or null after raising the this-text of method.
PLString* ThisString(PLContext* context, PLObject* self, const char16_t* method);
// The text form of `this`; false after raising the this-text of method.
bool ThisText(PLContext* context, PLObject* self, const char16_t* method, SSystem::SString& text);
// A method over `this`'s text: with anyText any `this` that has a text
// form, else a String; change turns the text into the result.
using TextChange = void (*)(SSystem::SString& text, const PLArguments& arguments);
PLObject* ChangedText(PLContext* context, PLObject* self, const char16_t* method, PLObject* const* args, int count,
                      TextChange change, bool anyText);
// A new String of text up to its first 0 unit; past the length limit,
// "文字列長が制限を超えています" and null.
PLObject* NewResult(PLContext* context, const SSystem::SString& text);

}  // namespace StringNatives
}  // namespace Palimor

// Defines the callback Function of method Name as ChangedText with Body
// (over text and arguments).
#define PL_STRING_TEXT_METHOD(Function, Name, AnyText, Body)                                                        \
  PLObject* Function(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {               \
    return StringNatives::ChangedText(                                                                               \
        context, self, Name, args, count,                                                                            \
        [](SSystem::SString& text, const PLArguments& arguments) {                                                   \
          (void)arguments;                                                                                           \
          Body;                                                                                                      \
        },                                                                                                           \
        AnyText);                                                                                                    \
  }
