// The native class pattern: registration by group from a table, methods
// from argument texts (bad texts left out), overload order, const calls,
// listener calls, failure texts, argument readers and the path check.
#include "common/palimor/pl_native_class.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_generic_object.h"
#include "common/system/s_script_policy.h"
#include "pl_script_support.h"
#include "support/trace_capture.h"

namespace {

using Palimor::PLContext;
using Palimor::PLObject;

// Counts runs of Echo and Handled only; PickText and PickNumber leave it alone. SetUp zeroes it,
// so a test can compare values to tell a call refused before the native code from one that ran it.
int g_callbackCalls = 0;

// The fallback of -1 differs on purpose from the 3 in echo's argument text, so the result shows
// which of the two defaults was used when the argument is left out.
PLObject* Echo(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  ++g_callbackCalls;
  return context->NewInteger(Palimor::PLArguments(args, count).GetLong(0, -1), Palimor::integerInt64);
}

// PickText and PickNumber ignore their arguments and answer a fixed word, so the value of a "pick"
// call names the overload that was chosen.
PLObject* PickText(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  return context->NewString(u"text");
}

PLObject* PickNumber(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  return context->NewString(u"number");
}

// Answers true only for the code 7, which lets the listener test see from the boolean alone that
// the argument it made arrived here.
PLObject* Handled(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ++g_callbackCalls;
  EXPECT_NE(nullptr, self);
  return context->NewBoolean(Palimor::PLArguments(args, count).GetInt(0) == 7);
}

// A plain class of the library: its methods come from argument texts.
class GadgetClass : public Palimor::PLClass {
 public:
  using PLClass::PLClass;
  // The base class defines its members first, then the template object is set, then the methods
  // are added in table order. That order counts for "pick", whose overloads are tried as they were
  // defined.
  void DefineMembers(PLContext* context) override {
    Palimor::PLClass::DefineMembers(context);
    SetTemplate(new Palimor::PLGenericObject(this, Palimor::typeGenericObject));
    SSystem::SParserErrorInterface* tracer = Palimor::GetNativeDefinitionTracer();
    // The default in the text makes the argument optional when a call is matched, but it is not
    // put into args. flagConst is what lets echo run through a const `this`.
    DefineNativeMethod(context, tracer, u"echo", u"long", u"long value = 3", nullptr, &Echo, 0,
                       Palimor::PLFunctionPrototype::flagConst, u"gives its argument back");
    // The text gives a type but no parameter name, so parsing fails. The error goes to the tracer,
    // "broken" is not added, and the definitions below must still take effect.
    DefineNativeMethod(context, tracer, u"broken", u"int", u"int int", nullptr, &Echo, 0, 0, nullptr);
    // The String overload has to stay ahead of the int one: null fits it and the first fit wins,
    // so swapping the two lines would turn the "text" expected for pick(null) into another answer.
    DefineNativeMethod(context, tracer, u"pick", u"String", u"String value", nullptr, &PickText, 0, 0, nullptr);
    DefineNativeMethod(context, tracer, u"pick", u"String", u"int value", nullptr, &PickNumber, 0, 0, nullptr);
    // Same callback as echo but without flagConst, so the two differ only in whether a const
    // `this` may call them.
    DefineNativeMethod(context, tracer, u"poke", u"long", u"long value", nullptr, &Echo, 0, 0, nullptr);
    // The handler the listener test calls by name. It takes exactly one int, so a maker that
    // supplies two arguments finds no matching prototype.
    DefineNativeMethod(context, tracer, u"onEvent", u"boolean", u"int code", nullptr, &Handled, 0, 0, nullptr);
  }
};

// A factory in the form the library table stores. Two rows share it, so the name must come from
// the parameter and not be fixed here.
Palimor::PLClass* NewGadgetClass(Palimor::PLClass* classClass, const char16_t* name) {
  return new GadgetClass(classClass, name);
}

// The engine object behind a "Dial".
class Dial : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(Dial, SSystem::SObject)

 public:
  explicit Dial(int64_t value) : m_nValue(value) {}
  // Kept in 64 bits, matching the "long" of the constructor's argument text and the integer
  // DialValue returns.
  int64_t m_nValue;
};

VKL_IMPLEMENT_RUNTIME_CLASS(Dial, "Test::Dial", SSystem::SObject)

PLObject* ConstructDial(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // The check raises and answers null when `this` is not a Dial instance, so no Dial is allocated
  // for a wrong receiver.
  if (Palimor::PLNativeObject* native = Palimor::CheckNativeConstructorThis(context, self, u"Dial")) {
    // The new Dial is handed to the script object, which owns it from here until "dispose";
    // nothing in this function may delete it.
    native->AttachNativeObject(new Dial(Palimor::PLArguments(args, count).GetLong(0, 0)));
  }
  // Null is returned on success and failure alike; a failure shows only as the exception pending
  // on the context.
  return nullptr;
}

// Works only while a Dial is attached. After dispose() the check finds none, raises that `this` is
// not a Dial, and the null returned here goes with that exception.
PLObject* DialValue(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  Dial* dial = Palimor::CheckNativeThis<Dial>(context, self, u"Dial");
  return dial != nullptr ? context->NewInteger(dial->m_nValue, Palimor::integerInt64) : nullptr;
}

// A native-object class: its instances own a Dial.
class DialClass : public Palimor::RGenericNativeObjectClass {
 public:
  using RGenericNativeObjectClass::RGenericNativeObjectClass;
  void DefineMembers(PLContext* context) override {
    RGenericNativeObjectClass::DefineMembers(context);
    static constexpr Palimor::PLNativeConstructor kConstructors[] = {{u"long value", &ConstructDial}};
    Palimor::DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
    // A null argument text declares a method without parameters, and constMethod does for a table
    // row what flagConst does for a single definition.
    static constexpr Palimor::PLNativeMethod kMethods[] = {
        {u"value", u"long", nullptr, &DialValue, Palimor::PLNativeMethodKind::constMethod, nullptr}};
    Palimor::DefineNativeMethods(context, this, kMethods, std::size(kMethods));
  }
};

Palimor::PLClass* NewDialClass(Palimor::PLClass* classClass, const char16_t* name) {
  return new DialClass(classClass, name);
}

// Two 32-bit ints: x in bytes 0 to 3 and y in bytes 4 to 7. It must agree with the members
// PairClass defines; the Loop test compares it with the size the class computed.
constexpr uint32_t kPairBytes = 8;

// Bytes are written only when a first argument is present. new Pair() keeps the defaults {0, 7}
// and sums to 7, new Pair(2) stores {2, 7} and sums to 9, and new Pair(2, 3) stores {2, 3} and
// sums to 5.
PLObject* ConstructPair(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  Palimor::PLStructuredPointer* pair = Palimor::ConstructStructureThis(context, self, u"Pair");
  Palimor::PLArguments arguments(args, count);
  if (pair != nullptr && arguments.Get(0) != nullptr) {
    int32_t values[2] = {arguments.GetInt(0), arguments.GetInt(1, 7)};
    // Copying with memcpy makes no assumption about the alignment of the viewed bytes, since a
    // structure can start at any offset of a buffer. PairSum reads them back the same way.
    std::memcpy(pair->GetAddress(), values, sizeof values);
  }
  return nullptr;
}

PLObject* PairSum(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  // Checks both the kind of `this` and that its view covers 8 bytes. Each failure has its own
  // text, and after either one the bytes must not be read.
  uint8_t* bytes = Palimor::CheckStructureThis(context, self, kPairBytes, u"Pair");
  if (bytes == nullptr) {
    return nullptr;
  }
  int32_t values[2];
  std::memcpy(values, bytes, sizeof values);
  // Widening the first operand makes the addition 64-bit, so 2147483647 + 1 gives 2147483648
  // instead of overflowing an int.
  return context->NewInteger(int64_t{values[0]} + values[1], Palimor::integerInt64);
}

// A structure class { int x; int y = 7; } with a constructor and a method;
// with selfNested, a third member of its own type.
class PairClass : public Palimor::PLStructuredPointerClass {
 public:
  PairClass(Palimor::PLClass* classClass, const char16_t* name, bool selfNested)
      : PLStructuredPointerClass(classClass, name), m_bSelfNested(selfNested) {}
  void DefineMembers(PLContext* context) override {
    PLStructuredPointerClass::DefineMembers(context);
    Palimor::PLClass* intClass = context->GetBuiltins().primitives[Palimor::PLBuiltinClasses::primitiveInt];
    // The order of these definitions fixes the layout: x comes first and y second, as
    // ConstructPair and PairSum expect in values[0] and values[1]. The 7 given for y becomes part
    // of a new instance's initial bytes.
    DefineMember(context, u"x", intClass, 0, 0, nullptr, nullptr);
    DefineMember(context, u"y", intClass, 0, 0, context->NewInteger(7, Palimor::integerInt64), nullptr);
    if (m_bSelfNested) {
      // The class names itself as the member's type while its own size is still being settled, so
      // the definition is refused. The early return leaves this variant without a constructor or
      // "sum".
      DefineMember(context, u"inner", this, 0, 0, nullptr, nullptr);
      return;
    }
    static constexpr Palimor::PLNativeConstructor kConstructors[] = {{u"int x = 0, int y = 7", &ConstructPair}};
    Palimor::DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
    static constexpr Palimor::PLNativeMethod kMethods[] = {
        {u"sum", u"int", nullptr, &PairSum, Palimor::PLNativeMethodKind::constMethod, nullptr}};
    Palimor::DefineNativeMethods(context, this, kMethods, std::size(kMethods));
  }

 private:
  // Set by the factory and read once, in DefineMembers, to choose between the ordinary Pair and
  // the self-containing Loop.
  bool m_bSelfNested;
};

Palimor::PLClass* NewPairClass(Palimor::PLClass* classClass, const char16_t* name) {
  return new PairClass(classClass, name, false);
}

Palimor::PLClass* NewLoopClass(Palimor::PLClass* classClass, const char16_t* name) {
  return new PairClass(classClass, name, true);
}

// The first column is a group bit that the mask given to RegisterLibraryClasses selects. 0x100
// takes the first three rows and 0x400 only Loop, while no test asks for 0x200, so that class must
// stay unknown. A new row in group 0x100 also changes the count SetUp expects.
const Palimor::PLLibraryClass kTestLibrary[] = {
    {0x100, u"Gadget", &NewGadgetClass,
     u"a class of the test library"},
    {0x100, u"Dial", &NewDialClass, nullptr},
    {0x100, u"Pair", &NewPairClass, nullptr},
    {0x400, u"Loop", &NewLoopClass, nullptr},
    {0x200, u"Unregistered", &NewGadgetClass,
     nullptr},
};

class PLNativeClassTest : public PalimorTest::ExpressionTest {
 protected:
  // Constructed before SetUp, so it holds what registration traced.
  ZorvikTest::TraceCapture registrationTrace;

  // The base SetUp has to run first, because the registration below uses its machine and the
  // instance its context.
  void SetUp() override {
    ExpressionTest::SetUp();
    ASSERT_EQ(3, Palimor::RegisterLibraryClasses(machine, kTestLibrary, std::size(kTestLibrary), 0x100));
    gadgetClass = ClassNamed(u"Gadget");
    ASSERT_NE(nullptr, gadgetClass);
    gadget = gadgetClass->NewInstance(context, nullptr);
    // The global "gadget" gets a reference of its own through Retain, and the one CreateMember
    // returns is released at once. The fixture's reference is separate and lasts until TearDown.
    context->ReleaseObject(machine->CreateMember(context, u"gadget", PLObject::Retain(gadget)));
    g_callbackCalls = 0;
  }
  // The object is released before the base TearDown, while the context needed for the release is
  // still there.
  void TearDown() override {
    context->ReleaseObject(gadget);
    ExpressionTest::TearDown();
  }

  // Looked up by name and not released by the fixture, unlike gadget, which holds a reference.
  Palimor::PLClass* gadgetClass = nullptr;
  PLObject* gadget = nullptr;
};

TEST_F(PLNativeClassTest, RegistrationByGroupAndTexts) {
  EXPECT_EQ(nullptr, ClassNamed(u"Unregistered"));
  ASSERT_NE(nullptr, gadgetClass->GetDescription());
  EXPECT_EQ("a class of the test library", ZorvikTest::Utf8(gadgetClass->GetDescription()->m_strText));
  EXPECT_EQ(nullptr, gadgetClass->FindFunction(u"broken")) << "a bad argument text leaves the method out";
  // The message proves that the bad text was reported and not dropped silently; FindFunction alone
  // could not tell the two apart.
  EXPECT_TRUE(registrationTrace.Contains("parser error: 引数名が指定されていません")) << registrationTrace.All();
  EXPECT_NE(nullptr, gadgetClass->FindFunction(u"pick")) << "the methods after it are still defined";
}

TEST_F(PLNativeClassTest, CallsOverloadsAndConst) {
  struct Row {
    const char* source;
    const char* value;
  };
  // Expected values starting with "raised: " stand for an exception and its message. For echo,
  // both one argument too many and an argument of the wrong kind fail at matching, before any
  // callback.
  const Row rows[] = {
      {"gadget.echo(5)", "5"},
      {"gadget.echo()", "-1"},  // the callback supplies its own default
      {"gadget.echo(1, 2)", "raised: 関数の呼び出しで引数がプロトタイプに一致しません"},
      {"gadget.echo({a: 1})", "raised: 関数の呼び出しで引数がプロトタイプに一致しません"},
      {"gadget.pick(\"a\")", "text"},
      {"gadget.pick(null)", "text"},  // null passes the first overload
      {"gadget.pick(4)", "number"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.value, Eval(row.source)) << row.source;
  }
  // Through a const `this`: const methods run, others raise.
  PLObject* constant = gadget->Duplicate(context);
  // The modifier is set on a duplicate, so the shared gadget stays non-const for other calls.
  constant->SetModifiers(constant->GetModifiers() | Palimor::modifierConst);
  PLObject* five = context->NewNumber(5);
  EXPECT_EQ("5", TextOf(context->CallMethod(constant, u"echo", &five, 1, true, nullptr)));
  // Read after the echo call, which raised the count itself. The comparison below then shows that
  // poke was refused before its callback started.
  int calls = g_callbackCalls;
  EXPECT_EQ(nullptr, context->CallMethod(constant, u"poke", &five, 1, true, nullptr));
  EXPECT_EQ("const ポインタから非 const な関数を呼び出しています", TakeMessage());
  EXPECT_EQ(calls, g_callbackCalls);
  context->ReleaseObject(five);
  context->ReleaseObject(constant);
}

// The two instance kinds of library classes: native objects that own an
// engine object until "dispose", and structures over their own bytes.
TEST_F(PLNativeClassTest, NativeObjectsAndStructures) {
  struct Row {
    const char* source;
    const char* value;
  };
  // The dispose row keeps the object in a variable, so that value() is called on a live script
  // object whose Dial is already gone.
  const Row rows[] = {
      {"new Dial(4).value()", "4"},
      {"new Dial(4) instanceof NativeObject", "true"},
      {"new Dial(4).dispose()", "null"},
      {"(function() { var d = new Dial(4); d.dispose(); return d.value(); })()", "raised: this が Dial ではありません"},
      {"new Pair(2, 3).sum()", "5"},
      {"new Pair(2).sum()", "9"},
      {"new Pair().sum()", "7"},  // the default bytes
      {"new Pair(2, 3).y", "3"},
      {"new Pair() instanceof Structure", "true"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.value, Eval(row.source)) << row.source;
  }
  // A structure `this` that views fewer bytes than the structure, and a
  // `this` that is no structure at all.
  PLObject* shortView = context->NewStructuredPointer(ClassNamed(u"Pair"),
                                                      Palimor::NewArrayBuffer(context, "abcd", 4), 0, -1);
  // The callbacks are called directly from here on, so their own checks on `this` are what is
  // tested. This view has 4 bytes where Pair needs 8.
  EXPECT_EQ(nullptr, PairSum(context, 0, shortView, nullptr, 0));
  // Every message is taken before the next call, because a pending exception is not replaced by a
  // later one and the next check would see the old text.
  EXPECT_EQ("Pair の this ポインタが有効ではありません", TakeMessage());
  EXPECT_EQ(nullptr, PairSum(context, 0, gadget, nullptr, 0));
  EXPECT_EQ("this が Pair ではありません", TakeMessage());
  EXPECT_EQ(nullptr, ConstructPair(context, 0, gadget, nullptr, 0));
  EXPECT_EQ("Pair 構築関数の this が Structure ではありません", TakeMessage());
  EXPECT_EQ(nullptr, ConstructDial(context, 0, shortView, nullptr, 0));
  EXPECT_EQ("Dial.<init> の this が Dial ではありません", TakeMessage());
  EXPECT_EQ(nullptr, DialValue(context, 0, gadget, nullptr, 0));
  EXPECT_EQ("this が Dial ではありません", TakeMessage());
  context->ReleaseObject(shortView);
}

// Structure arguments are usable when their view covers count × size
// bytes, the product taken in 64 bits.
TEST_F(PLNativeClassTest, StructureArgumentsCoverWhatIsRead) {
  // The view starts at byte 2 of 8, so 6 bytes are usable and the first of them is 'c'.
  PLObject* view = context->NewTypedArrayPointer(Palimor::NewArrayBuffer(context, "abcdefgh", 8),
                                                 Palimor::elementUint16, 2, -1);
  // Passing a reference instead of the view itself checks that the reader follows it to the
  // structure. Retain gives the reference its own hold, so both are released at the end.
  PLObject* reference = context->NewReference(PLObject::Retain(view));
  struct Row {
    int64_t count;
    int64_t size;
    bool usable;
  };
  // Against the 6 usable bytes, 3 x 2 and 6 x 1 just fit and 7 x 1 is one too many. 2^31 x 2^31 is
  // 2^62, which cut to 32 bits would be 0 and wrongly seem to fit. A count of 0 is valid, a
  // negative one is not.
  const Row rows[] = {
      {3, 2, true}, {6, 1, true}, {7, 1, false}, {-1, 2, false}, {0, 2, true},
      {INT64_MAX, 2, false}, {int64_t{1} << 31, int64_t{1} << 31, false},
  };
  for (const Row& row : rows) {
    uint8_t* bytes = Palimor::GetStructureArrayBytes(reference, row.count, row.size);
    EXPECT_EQ(row.usable, bytes != nullptr) << row.count << " x " << row.size;
    if (bytes != nullptr) {
      EXPECT_EQ('c', bytes[0]);
    }
  }
  // Null and an object that is no structure both give null, the latter even when 0 bytes are asked
  // for; the size alone never makes an argument usable.
  EXPECT_EQ(nullptr, Palimor::GetStructureArgumentBytes(nullptr, 1));
  EXPECT_EQ(nullptr, Palimor::GetStructureArgumentBytes(gadget, 0));
  context->ReleaseObject(reference);
  context->ReleaseObject(view);
}

// A structure member of the structure's own type is refused while the
// class defines its members; the refusal is traced and the class stays
// usable without the member.
TEST_F(PLNativeClassTest, SelfNestedStructuresAreRefused) {
  // Must exist before the registration, since the refusal is traced while the class defines its
  // members.
  ZorvikTest::TraceCapture capture;
  ASSERT_EQ(1, Palimor::RegisterLibraryClasses(machine, kTestLibrary, std::size(kTestLibrary), 0x400));
  EXPECT_TRUE(capture.Contains("構造体が入れ子になっています")) << capture.All();
  EXPECT_FALSE(context->HasException());
  auto* loop = static_cast<Palimor::PLStructuredPointerClass*>(ClassNamed(u"Loop"));
  ASSERT_NE(nullptr, loop);
  EXPECT_EQ(nullptr, loop->FindMember(u"inner"));
  // Still 8 bytes: x and y were laid out before the refusal, and the refused member added nothing.
  EXPECT_EQ(kPairBytes, loop->GetSize());
}

TEST_F(PLNativeClassTest, ListenerHandlers) {
  int made = 0;
  // An argument maker fills args and returns how many it filled. The counter shows whether it was
  // asked at all.
  auto seven = [&made](PLContext* context, PLObject** args) {
    ++made;
    args[0] = context->NewNumber(7);
    return 1;
  };
  // The result is the handler's own truth value: Handled receives 7 and answers true.
  EXPECT_TRUE(Palimor::CallListenerHandler(machine, gadget, u"onEvent", seven));
  EXPECT_EQ(1, g_callbackCalls);
  // With no maker the handler never receives a 7, so the answer is false.
  EXPECT_FALSE(Palimor::CallListenerHandler(machine, gadget, u"onEvent", nullptr));
  // Without a handler of that name nothing is made or called.
  EXPECT_FALSE(Palimor::CallListenerHandler(machine, gadget, u"onMissing", seven));
  // Still 1 after the call for "onMissing": the handler is looked up before its arguments are
  // made, so a missing one costs no allocation.
  EXPECT_EQ(1, made);
  // A handler that raises answers false; the exception stays with its
  // temporary context.
  auto wrong = [](PLContext* context, PLObject** args) {
    args[0] = context->NewString(u"x");
    args[1] = context->NewString(u"y");
    return 2;
  };
  EXPECT_FALSE(Palimor::CallListenerHandler(machine, gadget, u"onEvent", wrong));
  // The exception raised by the mismatched call must not show up on the fixture's context, where
  // it would disturb later script calls.
  EXPECT_FALSE(context->HasException());
}

TEST_F(PLNativeClassTest, FailureTexts) {
  using Palimor::PLNativeText;
  struct Row {
    PLNativeText form;
    const char16_t* className;
    const char16_t* method;
    const char16_t* argument;
    const char16_t* other;
    const char* text;
  };
  // Each form uses only some of the four names, and the rest are null. notOfClass uses all of
  // them: class and method before the dot phrase, then the argument's name, then the class it
  // should have had.
  const Row rows[] = {
      {PLNativeText::thisIsNot, u"PaintContext", nullptr, nullptr, nullptr, "this が PaintContext ではありません"},
      {PLNativeText::methodThisIsNot, u"ArrayBuffer", u"length", nullptr, nullptr,
       "ArrayBuffer.length 関数の this が ArrayBuffer ではありません"},
      {PLNativeText::constructorThisIsNot, u"PaintContext", nullptr, nullptr, nullptr,
       "PaintContext.<init> の this が PaintContext ではありません"},
      {PLNativeText::structureConstructor, u"Vector3D", nullptr, nullptr, nullptr,
       "Vector3D 構築関数の this が Structure ではありません"},
      {PLNativeText::noStructureLayout, nullptr, nullptr, nullptr, nullptr, "構造体情報がありません"},
      {PLNativeText::invalidThisPointer, u"RGBColor", nullptr, nullptr, nullptr,
       "RGBColor の this ポインタが有効ではありません"},
      {PLNativeText::thisIsNull, u"ModelPoseLibrary", u"loadLibrary", nullptr, nullptr,
       "ModelPoseLibrary.loadLibrary の this が null です"},
      {PLNativeText::argumentIsNull, u"PaintContext", u"drawImage", nullptr, nullptr,
       "PaintContext.drawImage の引数が null です"},
      {PLNativeText::functionArgumentIsNull, u"ArrayBuffer", u"memset", nullptr, nullptr,
       "ArrayBuffer.memset 関数の引数が null です"},
      {PLNativeText::argumentInvalid, u"RGBColor", u"copy", nullptr, nullptr, "RGBColor.copy 関数の引数が不正です"},
      {PLNativeText::notOfClass, u"SkinManager", u"<init>", u"this", u"SkinManager",
       "SkinManager.<init> の this が SkinManager ではありません"},
      {PLNativeText::operationFailed, nullptr, u"write", nullptr, nullptr, "write に失敗しました"},
      {PLNativeText::operationWentWrong, nullptr, u"readBoolean", nullptr, nullptr, "readBoolean が失敗しました"},
      {PLNativeText::instanceNotMade, u"TextSprite.TextStyle", nullptr, nullptr, nullptr,
       "TextSprite.TextStyle インスタンスの生成に失敗しました"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.text,
              ZorvikTest::Utf8(Palimor::FormatNativeText(row.form, row.className, row.method, row.argument, row.other)));
  }
  // The first raise wins; a named class is made on first use.
  EXPECT_EQ(nullptr, Palimor::RaiseNativeText(context, PLNativeText::thisIsNot, u"A", nullptr, u"GadgetException"));
  // This raise is ignored because one is already pending; the class and text checked next are
  // still those of the first.
  EXPECT_EQ(nullptr, Palimor::RaiseNative(context, u"second"));
  EXPECT_EQ("GadgetException", ZorvikTest::Utf8(context->GetException()->GetClass()->GetNameString()));
  EXPECT_EQ("this が A ではありません", TakeMessage());
  EXPECT_NE(nullptr, ClassNamed(u"GadgetException"));
}

TEST_F(PLNativeClassTest, ArgumentReaders) {
  // The entries cover a value above 32 bits, a null, a real, a text with trailing letters, a
  // reference to nothing and a value above 16 bits. The indexes below depend on this order.
  PLObject* args[] = {context->NewInteger(0x100000005LL, Palimor::integerInt64), nullptr, context->NewReal(2.5),
                      context->NewString(u"12x"), context->NewPointer(nullptr, nullptr),
                      context->NewInteger(0x12345, Palimor::integerInt64)};
  Palimor::PLArguments arguments(args, 6);
  EXPECT_EQ(0x100000005LL, arguments.GetLong(0));
  // The integer reader keeps the low 32 bits: 0x100000005 becomes 5. GetChar below likewise keeps
  // the low 16 bits, so 0x12345 becomes 0x2345.
  EXPECT_EQ(5, arguments.GetInt(0));
  EXPECT_EQ(9, arguments.GetInt(1, 9)) << "a null entry takes the default";
  EXPECT_EQ(9, arguments.GetInt(6, 9)) << "past the count";
  EXPECT_EQ(2.5, arguments.GetReal(2));
  EXPECT_EQ(2, arguments.GetInt(2)) << "2.5 rounds to even";
  EXPECT_EQ(12, arguments.GetInt(3));
  EXPECT_TRUE(arguments.GetTruth(3));
  EXPECT_FALSE(arguments.GetTruth(1));
  EXPECT_EQ("12x", ZorvikTest::Utf8(arguments.GetString(3)));
  EXPECT_EQ("none", ZorvikTest::Utf8(arguments.GetString(4, u"none"))) << "a reference to nothing";
  EXPECT_EQ(nullptr, arguments.GetObject(4));
  EXPECT_EQ(u'\x2345', arguments.GetChar(5));
  for (PLObject* argument : args) {
    context->ReleaseObject(argument);
  }
}

TEST(PLNativeClass, RequiredByteLengths) {
  struct Row {
    int64_t count;
    int64_t elementSize;
    bool usable;
    uint64_t bytes;
  };
  // The limit lies below the 64-bit range: 2^62 is accepted, while (2^31 + 1) x 2^31 = 2^62 + 2^31
  // is refused although it would fit in int64_t. On every refusal the byte count reads 0.
  const Row rows[] = {
      {0, 8, true, 0},
      {3, 12, true, 36},
      {-1, 4, false, 0},
      {INT64_MAX, 2, false, 0},
      {int64_t{1} << 31, int64_t{1} << 31, true, uint64_t{1} << 62},
      {(int64_t{1} << 31) + 1, int64_t{1} << 31, false, 0},
  };
  for (const Row& row : rows) {
    uint64_t bytes = 0;
    EXPECT_EQ(row.usable, Palimor::RequiredByteLength(row.count, row.elementSize, bytes)) << row.count;
    EXPECT_EQ(row.bytes, bytes) << row.count;
  }
}

TEST_F(PLNativeClassTest, PathsOutsideTheReadableFolderAreRefused) {
  // The process id keeps test processes running at the same time out of each other's folder.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("pl_native_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "inside");
  SSystem::SString readable = ZorvikTest::Utf16(folder.string() + "/inside");
  SSystem::SScriptPolicy policy = SSystem::SScriptPolicy::ForDocument(readable.GetString(), nullptr);
  SSystem::SString inside = ZorvikTest::Utf16(folder.string() + "/inside/a.txt");
  // The text begins with the readable folder, yet ".." leads to b.txt beside it. Comparing
  // prefixes without resolving the path would accept it.
  SSystem::SString outside = ZorvikTest::Utf16(folder.string() + "/inside/../b.txt");
  // Accepted although a.txt was never created: the check judges where the path lies, not whether
  // the file exists.
  EXPECT_TRUE(Palimor::CheckNativePath(context, &policy, inside.GetString(), false, "Test::Open", u"開けません",
                                       u"FileNotFoundException"));
  EXPECT_FALSE(context->HasException());
  // The same path is refused once the flag asks for writing, so read permission for a folder does
  // not carry over to writes.
  EXPECT_FALSE(Palimor::CheckNativePath(context, &policy, inside.GetString(), true, "Test::Open", u"書けません",
                                        u"IOException"));
  EXPECT_EQ("書けません", TakeMessage());
  EXPECT_FALSE(Palimor::CheckNativePath(context, &policy, outside.GetString(), false, "Test::Open", u"開けません",
                                        u"FileNotFoundException"));
  EXPECT_EQ("開けません", TakeMessage());
  // Without a policy nothing is restricted, so even the outside path passes for writing, and the
  // text and null class name go unused.
  EXPECT_TRUE(Palimor::CheckNativePath(context, nullptr, outside.GetString(), true, "Test::Open", u"x", nullptr));
  // The check only decides; it must not create the file, even for the write request just allowed.
  EXPECT_FALSE(std::filesystem::exists(folder / "b.txt"));
  std::filesystem::remove_all(folder);
}

}  // namespace
