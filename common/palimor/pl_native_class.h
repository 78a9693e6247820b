// What every native class of the standard library shares: the registration
// table by library group, the makers of the core classes, the texts a
// callback raises, the argument readers, the raise sequence, the listener
// call sequence and the path check of natives that open files by name.
//
// A native callback gets its arguments exactly as the caller gave them
// (borrowed, possibly null or references); it answers a new reference or
// null, raising through the context on failure. The first pending exception
// always wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/palimor/pl_types.h"
#include "common/system/s_string.h"
#include "common/system/s_string_format.h"
#include "common/system/vkl_object.h"

namespace SSystem {
class SObject;
class SParserErrorInterface;
class SScriptPolicy;
}

namespace Palimor {

class PLNativeObject;
class PLStructuredPointer;
class PLVirtualMachine;

// --- registration

// One class of the library: made with the machine's class "Class" and its
// script name, registered when every bit of group is among the library bits.
// A row that completes an earlier group's class defines that class's
// members again once its own group is in (the class's DefineMembers adds
// what it could not define before, and nothing twice); without such a class
// it registers one as any row does.
struct PLLibraryClass {
  uint32_t group;
  const char16_t* name;
  PLClass* (*make)(PLClass* classClass, const char16_t* name);
  const char16_t* description;  // null: none
  bool completesEarlier = false;
};

// Registers the rows of group (exactly that group value) in their order,
// initializes them once all are in, and attaches their descriptions.
// Answers how many were registered.
int RegisterLibraryClasses(PLVirtualMachine* machine, const PLLibraryClass* rows, size_t count, uint32_t group);
// The same over the library's own table: the hook the machine's built-in
// registration calls for each group in its order.
int RegisterLibraryGroup(PLVirtualMachine* machine, uint32_t group);
// The class object of a core class by name: the library's own kind where it
// has one ("Number", "Integer", "int", "String", ...), else a plain class.
PLClass* MakeCoreClass(PLClass* classClass, const char16_t* name);

// The error listener of native class definitions: it traces each bad
// argument or type text (the method is then left out).
SSystem::SParserErrorInterface* GetNativeDefinitionTracer();

// One row of a class's method table. A method without return type and flags
// is registered like a prototype added directly (its text parsed, no
// return class).
enum class PLNativeMethodKind { method, constMethod, classFunction };
struct PLNativeMethod {
  const char16_t* name;
  const char16_t* returnType;  // null: none
  const char16_t* arguments;
  PLObject* (*callback)(PLContext* context, uintptr_t userData, PLObject* self, PLObject* const* args, int count);
  PLNativeMethodKind kind;
  const char16_t* description;  // null: none
};
// Registers the rows in their order; a row whose texts do not parse is left
// out (and traced).
void DefineNativeMethods(PLContext* context, PLClass* type, const PLNativeMethod* rows, size_t count);
// The same, each callback getting its row's name (a const char16_t*) as its
// user data: one callback serves several members and still names the one
// called in its texts.
void DefineNamedNativeMethods(PLContext* context, PLClass* type, const PLNativeMethod* rows, size_t count);
// The member name a row of DefineNamedNativeMethods hands its callback.
inline const char16_t* NativeMethodName(uintptr_t userData) { return reinterpret_cast<const char16_t*>(userData); }
// Constructor overloads of a native class by argument list; replace lets
// them take the place of inherited overloads of the same arguments.
struct PLNativeConstructor {
  const char16_t* arguments;
  PLObject* (*callback)(PLContext* context, uintptr_t userData, PLObject* self, PLObject* const* args, int count);
};
void DefineNativeConstructors(PLContext* context, PLClass* type, const PLNativeConstructor* rows, size_t count,
                              bool replace);

// --- texts of failures (C the class's script name, m the method's name)

enum class PLNativeText {
  thisIsNot,               // "this が " C " ではありません"
  methodThisIsNot,         // C "." m " 関数の this が " C " ではありません"
  constructorThisIsNot,    // C ".<init> の this が " C " ではありません"
  structureConstructor,    // C " 構築関数の this が Structure ではありません"
  noStructureLayout,       // "構造体情報がありません"
  invalidThisPointer,      // C " の this ポインタが有効ではありません"
  thisIsNull,              // C "." m " の this が null です"
  argumentIsNull,          // C "." m " の引数が null です"
  functionArgumentIsNull,  // C "." m " 関数の引数が null です"
  argumentInvalid,         // C "." m " 関数の引数が不正です"
  notOfClass,              // C "." m " の " argument " が " other " ではありません"
  operationFailed,         // m " に失敗しました"
  operationWentWrong,      // m " が失敗しました"
  instanceNotMade,         // C " インスタンスの生成に失敗しました"
};

SSystem::SString FormatNativeText(PLNativeText form, const char16_t* className, const char16_t* method = nullptr,
                                  const char16_t* argument = nullptr, const char16_t* otherClass = nullptr);
// The raise sequence: nothing when an exception is pending; else a new
// exception of exceptionClass (null: "Exception"; a missing class is made
// and registered as an exception class) at the current position. Null, for
// callbacks to return.
PLObject* RaiseNative(PLContext* context, const char16_t* message, const char16_t* exceptionClass = nullptr);
PLObject* RaiseNativeText(PLContext* context, PLNativeText form, const char16_t* className,
                          const char16_t* method = nullptr, const char16_t* exceptionClass = nullptr);

// --- arguments

// Reads a callback's arguments. An argument exists when its index is below
// the count and its entry is not null; an absent or unreadable one gives the
// default.
class PLArguments {
 public:
  PLArguments(PLObject* const* args, int count) : m_args(args), m_count(count) {}

  int GetCount() const { return m_count; }
  // The argument as given, or null.
  PLObject* Get(int index) const;
  // The dereferenced argument, or null.
  PLObject* GetObject(int index) const;
  // "long": the 64-bit integer value.
  int64_t GetLong(int index, int64_t fallback = 0) const;
  // "int": the integer value's low 32 bits.
  int32_t GetInt(int index, int32_t fallback = 0) const;
  // "char": the integer value's low 16 bits.
  char16_t GetChar(int index, char16_t fallback = 0) const;
  double GetReal(int index, double fallback = 0.0) const;
  bool GetTruth(int index, bool fallback = false) const;
  // The text form; false (text untouched) when there is none.
  bool GetText(int index, SSystem::SString& text) const;
  SSystem::SString GetString(int index, const char16_t* fallback = u"") const;

 private:
  PLObject* const* m_args;
  int m_count;
};

// The byte length that count elements of elementSize need, in 64 bits; false
// for a negative count or a product beyond what memory can hold.
bool RequiredByteLength(int64_t count, int64_t elementSize, uint64_t& bytes);

// Hands arguments to printf-style formatting in order: integers and
// characters their integer value (0 without), reals their real value (0.0
// without), texts their text form ("(null)" without).
class ZORVIK_API PLFormatArguments : public SSystem::SStringFormatSupplier {
 public:
  PLFormatArguments(PLObject* const* args, int count) : m_args(args, count) {}

  int64_t NextInteger() override;
  double NextReal() override;
  char16_t NextCharacter() override;
  const char16_t* NextString(SSystem::SString& out) override;

 private:
  PLObject* Next();

  PLArguments m_args;
  int m_next = 0;
};

// The first argument's text as a printf-style format of the others (at
// least one argument must be given).
SSystem::SString FormatArgumentList(PLObject* const* args, int count);

// --- `this` and object arguments

// The engine object a value stands for: the dereferenced value as a native
// object, then its holder's engine object (an owning holder unwrapped);
// null for any other value and for a holder let go of ("dispose") or
// cleared by the engine.
SSystem::SObject* GetNativeEngineObject(PLObject* value);
// The check of a native-object class: `this`'s engine object as engineClass,
// or null after raising "this が " className " ではありません".
void* CheckNativeThis(PLContext* context, PLObject* self, const VKLRuntimeClass* engineClass,
                      const char16_t* className);
template <class T>
T* CheckNativeThis(PLContext* context, PLObject* self, const char16_t* className) {
  return static_cast<T*>(CheckNativeThis(context, self, &T::m_RuntimeClass, className));
}
// `this` of a native-object constructor, or null after raising the
// constructor form.
PLNativeObject* CheckNativeConstructorThis(PLContext* context, PLObject* self, const char16_t* className);
// The check of a structure class: the bytes of a structure `this` that
// views at least size bytes of a buffer with data. A structure that views
// fewer raises the invalid-this-pointer form, anything else the class's
// this-text; both answer null.
uint8_t* CheckStructureThis(PLContext* context, PLObject* self, uint32_t size, const char16_t* className);
// A structure constructor's `this` given a buffer of one element holding
// the class's default bytes; null after raising the structure-constructor
// form (not a structure) or "構造体情報がありません" (no structure class).
PLStructuredPointer* ConstructStructureThis(PLContext* context, PLObject* self, const char16_t* className);
// The bytes of a structure argument: any typed pointer or structure (after
// one dereference) whose buffer has data and whose view covers bytes;
// otherwise null, nothing raised.
uint8_t* GetStructureArgumentBytes(PLObject* argument, uint64_t bytes);
// The same for count elements of elementSize (64-bit product, a negative
// count unusable).
uint8_t* GetStructureArrayBytes(PLObject* argument, int64_t count, int64_t elementSize);

// --- results

// A boolean result for an engine status: true when status is 0.
PLObject* NewStatusResult(PLContext* context, int status);
// this with one more reference, for methods that chain.
PLObject* ChainResult(PLObject* self);

// --- listeners

// Calls the handler name of listener's class with listener as `this`, in a
// temporary context on machine; makeArguments (may be empty) fills at most
// kMaxListenerArguments values made in that context and answers their count.
// False without calling anything when the class has no function of that
// name; otherwise the truth of the result (null is false). Exceptions the
// handler leaves pending are dropped with the context.
constexpr int kMaxListenerArguments = 8;
bool CallListenerHandler(PLVirtualMachine* machine, PLObject* listener, const char16_t* name,
                         const std::function<int(PLContext* context, PLObject** args)>& makeArguments);
// The same in context (the handler's exception is left pending there).
bool CallListenerHandlerIn(PLContext* context, PLObject* listener, const char16_t* name,
                           const std::function<int(PLContext* context, PLObject** args)>& makeArguments);

// --- files

// The policy of the context's machine (everything allowed without one).
std::shared_ptr<const SSystem::SScriptPolicy> GetNativePolicy(PLContext* context);
// Whether the machine's policy lets scripts read (or write) path; a refusal
// is traced under operation and nothing is raised, for members whose
// failure is a false or empty result.
bool IsNativePathAllowed(PLContext* context, const char16_t* path, bool write, const char* operation);
// For natives that open files by name: true when policy (null: everything
// allowed) lets scripts read (or write) path; otherwise raises failureText
// with exceptionClass and answers false, before any opener is asked.
bool CheckNativePath(PLContext* context, const SSystem::SScriptPolicy* policy, const char16_t* path, bool write,
                     const char* operation, const char16_t* failureText, const char16_t* exceptionClass);

}  // namespace Palimor
