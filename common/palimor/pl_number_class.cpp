// The classes of Number, Integer and boolean values.
#include "common/palimor/pl_number_class.h"

#include <bit>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_number.h"

namespace Palimor {

// Makes, tests and converts values on behalf of the numeric and boolean classes. `new` goes
// through ConstructFromOne, which settles the argument count and hands a single usable argument to
// the class's own conversion; a refusal there raises a script exception. CastObject is the quiet
// counterpart: it raises nothing itself and answers null for a value it does not take. Values are
// created by the context, and where they must name this very class SetClass puts it on them
// afterwards. The makers at the end create the class objects, and DefineMembers gives the Number
// and Integer ones their bit functions.
VKL_IMPLEMENT_RUNTIME_CLASS(PLNumberClass, "Palimor::PLNumberClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLIntegerClass, "Palimor::PLIntegerClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLBooleanClass, "Palimor::PLBooleanClass", PLClass)

namespace {

PLObject* DoubleToLongBits(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  double value = PLArguments(args, count).GetReal(0);
  // The bits are copied, not the value converted: 1.0 gives 0x3FF0000000000000, not 1.
  return context->NewInteger(std::bit_cast<int64_t>(value), integerInt64);
}

PLObject* FloatToIntBits(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  // The value is narrowed to float first, since the wanted bits are those of the 32-bit form: 1.0
  // gives 0x3F800000.
  auto single = static_cast<float>(PLArguments(args, count).GetReal(0));
  // The bits are read as a signed 32-bit value, so a set sign bit extends into the 64: -0.0 gives
  // -2147483648, not 2147483648.
  return context->NewInteger(std::bit_cast<int32_t>(single), integerInt64);
}

PLObject* LongBitsToDouble(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  return context->NewReal(std::bit_cast<double>(PLArguments(args, count).GetLong(0)));
}

PLObject* IntBitsToFloat(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  // Only the low 32 bits count, which undoes that sign extension: -2147483648 becomes 0x80000000
  // and reads as -0.0 again.
  auto bits = static_cast<uint32_t>(PLArguments(args, count).GetLong(0));
  return context->NewReal(static_cast<double>(std::bit_cast<float>(bits)));
}

struct BitFunction {
  const char16_t* name;
  const char16_t* returnType;
  const char16_t* arguments;
  PLFunctionPrototype::NativeCallback callback;
};

// The order matters: DefineBitFunctions starts at an index, and the Integer classes pass 2 to get
// only the functions that take bits. A row added before those two must move that index.
constexpr BitFunction kBitFunctions[] = {
    {u"doubleToLongBits", u"long", u"double a = 0.0", &DoubleToLongBits},
    {u"floatToIntBits", u"int", u"float a = 0.0", &FloatToIntBits},
    {u"longBitsToDouble", u"double", u"long bits = 0", &LongBitsToDouble},
    {u"intBitsToFloat", u"float", u"int bits = 0", &IntBitsToFloat},
};

// The Number classes define all four; the Integer classes the last two.
void DefineBitFunctions(PLContext* context, PLClass* type, int first) {
  for (int i = first; i < static_cast<int>(std::size(kBitFunctions)); ++i) {
    const BitFunction& function = kBitFunctions[i];
    type->DefineNativeFunction(context, GetNativeDefinitionTracer(), function.name, function.returnType, function.arguments, nullptr,
                               function.callback, 0, nullptr);
  }
}

PLObject* RaiseWithName(PLContext* context, const PLClass* type, const char16_t* text) {
  // The text follows the class name directly, so callers start it with a space.
  SSystem::SString message = type->GetNameString() + text;
  return RaiseNative(context, message.GetString());
}

// `new` of the numeric classes: no argument gives the default instance,
// one argument what make makes of it (a null one, or one that stands for
// nothing, raises), more raise.
template <class Make>
PLObject* ConstructFromOne(PLContext* context, PLClass* type, PLObject* arguments, Make make) {
  // A null argument list counts as an empty one.
  int32_t count = arguments != nullptr ? arguments->GetElementCount() : 0;
  if (count == 0) {
    return type->NewDefaultInstance(context);
  }
  if (count > 1) {
    return RaiseWithName(context, type, u" の構築引数が多すぎます");
  }
  // GetElement hands over a reference, released below once make is done; make only borrows the
  // argument and must not release it.
  PLObject* argument = arguments->GetElement(context, 0);
  // Dereference catches an argument that exists but refers to nothing. Make still receives the
  // argument itself, not what it refers to.
  PLObject* made = argument != nullptr && argument->Dereference() != nullptr
                       ? make(argument)
                       : RaiseWithName(context, type, u" の初期値が不正です");
  context->ReleaseObject(argument);
  return made;
}

struct IntegerTypeName {
  const char16_t* name;
  int32_t integerType;
};

constexpr IntegerTypeName kIntegerTypes[] = {
    {u"byte", integerInt8}, {u"short", integerInt16}, {u"char", integerUint16},
    {u"int", integerInt32}, {u"long", integerInt64}, {u"Integer", integerInt64},
};

}  // namespace

// --- Number classes

void PLNumberClass::DefineMembers(PLContext* context) { DefineBitFunctions(context, this, 0); }

PLObject* PLNumberClass::NewInstance(PLContext* context, PLObject* arguments) {
  return ConstructFromOne(context, this, arguments, [this, context](PLObject* argument) {
    PLObject* number = NewDefaultInstance(context);
    // Assign does the conversion and borrows the argument. What it returns is a reference of its
    // own, dropped here; the caller gets the one held in number.
    context->ReleaseObject(number->Assign(context, argument));
    return number;
  });
}

PLObject* PLNumberClass::NewDefaultInstance(PLContext* context) {
  PLObject* number = context->NewReal(0.0);
  number->SetClass(this);
  return number;
}

bool PLNumberClass::IsInstance(PLObject* object, int) {
  double real;
  // Whatever converts to a real counts as a Number, not just Number objects; the converted value
  // itself is discarded.
  return object != nullptr && (object->IsInteger() || object->GetReal(real));
}

PLObject* PLNumberClass::CastObject(PLContext* context, PLObject* object, int flag) {
  if (object == nullptr) {
    return nullptr;
  }
  int64_t value;
  if (object->IsInteger() && object->GetInteger(value)) {
    // Flag 1 forces 32 bits by keeping the low ones: 4294967297 becomes 1. Otherwise only values
    // from -2147483647 to 2147483647 stay integers; -2147483648 lies outside this range and
    // becomes a real.
    if (flag == 1 || (value >= -2147483647 && value <= 2147483647)) {
      return context->NewNumber(static_cast<int32_t>(static_cast<uint32_t>(value)));
    }
    // A double holds 53 significant bits, so larger integers may be rounded: 9007199254740993
    // becomes 9007199254740992.
    return context->NewReal(static_cast<double>(value));
  }
  double real;
  return object->GetReal(real) ? context->NewReal(real) : nullptr;
}

// --- Integer classes

void PLIntegerClass::DefineMembers(PLContext* context) { DefineBitFunctions(context, this, 2); }

PLObject* PLIntegerClass::NewOwnInteger(PLContext* context, int64_t value) {
  PLObject* integer = context->NewInteger(value, m_nIntegerType);
  integer->SetClass(this);
  return integer;
}

PLObject* PLIntegerClass::NewInstance(PLContext* context, PLObject* arguments) {
  return ConstructFromOne(context, this, arguments, [this, context](PLObject* argument) {
    int64_t value;
    // `new` takes whatever GetInteger can convert, while CastObject below asks for IsInteger
    // first.
    return argument->GetInteger(value) ? NewOwnInteger(context, value)
                                       : RaiseWithName(context, this, u" の初期値が不正です");
  });
}

PLObject* PLIntegerClass::NewDefaultInstance(PLContext* context) { return NewOwnInteger(context, 0); }

bool PLIntegerClass::IsInstance(PLObject* object, int explicitTest) {
  if (object == nullptr) {
    return false;
  }
  double real;
  // The plain test accepts integers only; the explicit one also takes what converts to a real, as
  // CastObject does with flag 1.
  return object->IsInteger() || (explicitTest != 0 && object->GetReal(real));
}

PLObject* PLIntegerClass::CastObject(PLContext* context, PLObject* object, int flag) {
  if (object == nullptr) {
    return nullptr;
  }
  int64_t value;
  if (object->IsInteger() && object->GetInteger(value)) {
    PLObject* result = NewOwnInteger(context, value);
    // Integers read as numbers make Numbers, which hold the value their own
    // way: it is read back, not taken from the object as an Integer's.
    int64_t held = 0;
    // Without a flag, a value that the class's type cannot hold is refused: 300 cannot be read
    // back from an 8-bit integer, so the result is released and null answered. A nonzero flag
    // keeps whatever was made.
    if (flag != 0 || (result->GetInteger(held) && held == value)) {
      return result;
    }
    context->ReleaseObject(result);
    return nullptr;
  }
  double real;
  // A real needs exactly flag 1. It is rounded, not truncated, with ties to even: 2.5 gives 2 and
  // 3.5 gives 4.
  if (flag == 1 && object->GetReal(real)) {
    return context->NewInteger(RoundRealToInteger(real), m_nIntegerType);
  }
  return nullptr;
}

// --- boolean

PLObject* PLBooleanClass::NewInstance(PLContext* context, PLObject* arguments) {
  return ConstructFromOne(context, this, arguments,
                          [context](PLObject* argument) { return context->NewBoolean(argument->IsTrue()); });
}

PLObject* PLBooleanClass::NewDefaultInstance(PLContext* context) { return context->NewBoolean(false); }

// The test therefore succeeds even for null, although CastObject can still refuse a value.
bool PLBooleanClass::IsInstance(PLObject*, int) { return true; }

PLObject* PLBooleanClass::CastObject(PLContext* context, PLObject* object, int flag) {
  // Null and a reference to nothing cast to false, whatever the flag.
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    return context->NewBoolean(false);
  }
  // With flag 1 any value gives its truth; without it, only a value already of this class does,
  // and an integer through the test below.
  if (flag == 1 || target->GetClass() == this) {
    return context->NewBoolean(object->IsTrue());
  }
  int64_t value;
  if (target->IsInteger() && target->GetInteger(value)) {
    return context->NewBoolean(value != 0);
  }
  return nullptr;
}

PLClass* MakeNumberClass(PLClass* classClass, const char16_t* name) { return new PLNumberClass(classClass, name); }

PLClass* MakeIntegerClass(PLClass* classClass, const char16_t* name) {
  // A name that is not in the table keeps the 64-bit type.
  int32_t integerType = integerInt64;
  for (const IntegerTypeName& row : kIntegerTypes) {
    if (SSystem::SString::Compare(row.name, name) == 0) {
      integerType = row.integerType;
    }
  }
  return new PLIntegerClass(classClass, name, integerType);
}

PLClass* MakeBooleanClass(PLClass* classClass, const char16_t* name) { return new PLBooleanClass(classClass, name); }

}  // namespace Palimor
