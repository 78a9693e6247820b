// The native class pattern: registration by group from a table, methods
// from argument texts (bad texts left out), overload order, const calls,
// listener calls, failure texts, argument readers and the path check.
#include "common/palimor/pl_native_class.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_generic_object.h"
#include "common/system/s_script_policy.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLContext;
using Palimor::PLObject;

int g_callbackCalls = 0;

PLObject* Echo(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  ++g_callbackCalls;
  return context->NewInteger(Palimor::PLArguments(args, count).GetLong(0, -1), Palimor::integerInt64);
}

PLObject* PickText(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  return context->NewString(u"text");
}

PLObject* PickNumber(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  return context->NewString(u"number");
}

PLObject* Handled(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ++g_callbackCalls;
  EXPECT_NE(nullptr, self);
  return context->NewBoolean(Palimor::PLArguments(args, count).GetInt(0) == 7);
}

// A plain class of the library: its methods come from argument texts.
class GadgetClass : public Palimor::PLClass {
 public:
  using PLClass::PLClass;
  void DefineMembers(PLContext* context) override {
    Palimor::PLClass::DefineMembers(context);
    SetTemplate(new Palimor::PLGenericObject(this, Palimor::typeGenericObject));
    SSystem::SParserErrorInterface* tracer = Palimor::GetNativeDefinitionTracer();
    DefineNativeMethod(context, tracer, u"echo", u"long", u"long value = 3", nullptr, &Echo, 0,
                       Palimor::PLFunctionPrototype::flagConst, u"gives its argument back");
    DefineNativeMethod(context, tracer, u"broken", u"int", u"int int", nullptr, &Echo, 0, 0, nullptr);
    DefineNativeMethod(context, tracer, u"pick", u"String", u"String value", nullptr, &PickText, 0, 0, nullptr);
    DefineNativeMethod(context, tracer, u"pick", u"String", u"int value", nullptr, &PickNumber, 0, 0, nullptr);
    DefineNativeMethod(context, tracer, u"poke", u"long", u"long value", nullptr, &Echo, 0, 0, nullptr);
    DefineNativeMethod(context, tracer, u"onEvent", u"boolean", u"int code", nullptr, &Handled, 0, 0, nullptr);
  }
};

Palimor::PLClass* NewGadgetClass(Palimor::PLClass* classClass, const char16_t* name) {
  return new GadgetClass(classClass, name);
}

const Palimor::PLLibraryClass kTestLibrary[] = {
    {0x100, u"Gadget", &NewGadgetClass,
     u"a class of the test library"},
    {0x200, u"Unregistered", &NewGadgetClass,
     nullptr},
};

class PLNativeClassTest : public PalimorTest::ExpressionTest {
 protected:
  void SetUp() override {
    ExpressionTest::SetUp();
    ASSERT_EQ(1, Palimor::RegisterLibraryClasses(machine, kTestLibrary, std::size(kTestLibrary), 0x100));
    gadgetClass = ClassNamed(u"Gadget");
    ASSERT_NE(nullptr, gadgetClass);
    gadget = gadgetClass->NewInstance(context, nullptr);
    context->ReleaseObject(machine->CreateMember(context, u"gadget", PLObject::Retain(gadget)));
    g_callbackCalls = 0;
  }
  void TearDown() override {
    context->ReleaseObject(gadget);
    ExpressionTest::TearDown();
  }

  Palimor::PLClass* gadgetClass = nullptr;
  PLObject* gadget = nullptr;
};

TEST_F(PLNativeClassTest, RegistrationByGroupAndTexts) {
  EXPECT_EQ(nullptr, ClassNamed(u"Unregistered"));
  ASSERT_NE(nullptr, gadgetClass->GetDescription());
  EXPECT_EQ("a class of the test library", ZorvikTest::Utf8(gadgetClass->GetDescription()->m_strText));
  EXPECT_EQ(nullptr, gadgetClass->FindFunction(u"broken")) << "a bad argument text leaves the method out";
}

TEST_F(PLNativeClassTest, CallsOverloadsAndConst) {
  struct Row {
    const char* source;
    const char* value;
  };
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
  constant->SetModifiers(constant->GetModifiers() | Palimor::modifierConst);
  PLObject* five = context->NewNumber(5);
  EXPECT_EQ("5", TextOf(context->CallMethod(constant, u"echo", &five, 1, true, nullptr)));
  int calls = g_callbackCalls;
  EXPECT_EQ(nullptr, context->CallMethod(constant, u"poke", &five, 1, true, nullptr));
  EXPECT_EQ("const ポインタから非 const な関数を呼び出しています", TakeMessage());
  EXPECT_EQ(calls, g_callbackCalls);
  context->ReleaseObject(five);
  context->ReleaseObject(constant);
}

TEST_F(PLNativeClassTest, ListenerHandlers) {
  int made = 0;
  auto seven = [&made](PLContext* context, PLObject** args) {
    ++made;
    args[0] = context->NewNumber(7);
    return 1;
  };
  EXPECT_TRUE(Palimor::CallListenerHandler(machine, gadget, u"onEvent", seven));
  EXPECT_EQ(1, g_callbackCalls);
  EXPECT_FALSE(Palimor::CallListenerHandler(machine, gadget, u"onEvent", nullptr));
  // Without a handler of that name nothing is made or called.
  EXPECT_FALSE(Palimor::CallListenerHandler(machine, gadget, u"onMissing", seven));
  EXPECT_EQ(1, made);
  // A handler that raises answers false; the exception stays with its
  // temporary context.
  auto wrong = [](PLContext* context, PLObject** args) {
    args[0] = context->NewString(u"x");
    args[1] = context->NewString(u"y");
    return 2;
  };
  EXPECT_FALSE(Palimor::CallListenerHandler(machine, gadget, u"onEvent", wrong));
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
  EXPECT_EQ(nullptr, Palimor::RaiseNative(context, u"second"));
  EXPECT_EQ("GadgetException", ZorvikTest::Utf8(context->GetException()->GetClass()->GetNameString()));
  EXPECT_EQ("this が A ではありません", TakeMessage());
  EXPECT_NE(nullptr, ClassNamed(u"GadgetException"));
}

TEST_F(PLNativeClassTest, ArgumentReaders) {
  PLObject* args[] = {context->NewInteger(0x100000005LL, Palimor::integerInt64), nullptr, context->NewReal(2.5),
                      context->NewString(u"12x"), context->NewPointer(nullptr, nullptr),
                      context->NewInteger(0x12345, Palimor::integerInt64)};
  Palimor::PLArguments arguments(args, 6);
  EXPECT_EQ(0x100000005LL, arguments.GetLong(0));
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
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("pl_native_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "inside");
  SSystem::SString readable = ZorvikTest::Utf16(folder.string() + "/inside");
  SSystem::SScriptPolicy policy = SSystem::SScriptPolicy::ForDocument(readable.GetString(), nullptr);
  SSystem::SString inside = ZorvikTest::Utf16(folder.string() + "/inside/a.txt");
  SSystem::SString outside = ZorvikTest::Utf16(folder.string() + "/inside/../b.txt");
  EXPECT_TRUE(Palimor::CheckNativePath(context, &policy, inside.GetString(), false, "Test::Open", u"開けません",
                                       u"FileNotFoundException"));
  EXPECT_FALSE(context->HasException());
  EXPECT_FALSE(Palimor::CheckNativePath(context, &policy, inside.GetString(), true, "Test::Open", u"書けません",
                                        u"IOException"));
  EXPECT_EQ("書けません", TakeMessage());
  EXPECT_FALSE(Palimor::CheckNativePath(context, &policy, outside.GetString(), false, "Test::Open", u"開けません",
                                        u"FileNotFoundException"));
  EXPECT_EQ("開けません", TakeMessage());
  EXPECT_TRUE(Palimor::CheckNativePath(context, nullptr, outside.GetString(), true, "Test::Open", u"x", nullptr));
  EXPECT_FALSE(std::filesystem::exists(folder / "b.txt"));
  std::filesystem::remove_all(folder);
}

}  // namespace
