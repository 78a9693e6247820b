// Palimor's function prototypes, function objects and classes: parameter
// lists from texts, overload order, inheritance, interfaces, instances and
// native registration.
#include <gtest/gtest.h>

#include <string>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_reference.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLClass;
using Palimor::PLFunctionObject;
using Palimor::PLFunctionPrototype;
using Palimor::PLObject;

// Fixture for tests that build classes, prototypes and function objects by hand instead of running
// a script. What a test makes with new it must either hand to another object or give back through
// context->ReleaseObject at its end.
class PLClassTest : public PalimorTest::TokenizerTest {
 protected:
  // The base has to be set before Initialize: InheritanceErrors shows that a class already
  // initialized refuses one. The caller owns the returned class and releases it.
  PLClass* NewClass(const char16_t* name, PLClass* base = nullptr) {
    auto* type = new PLClass(machine->GetBuiltins().pClass, name);
    if (base != nullptr) {
      type->SetBaseClass(context, base);
    }
    type->Initialize(context);
    return type;
  }
  // "<result> <types/names> <flags>" of a parameter text, or the error.
  std::string Parse(const char16_t* text) {
    PLFunctionPrototype prototype;
    // A nonzero result means the text was refused and the reason went to the logger. The rows
    // share that logger, so a row's expected error also relies on Errors() not repeating those of
    // earlier rows.
    if (prototype.ParseArguments(context, text, &logger) != 0) {
      return "error: " + Errors();
    }
    return ZorvikTest::Utf8(prototype.FormatParameterList());
  }
  // Returns a heap prototype for AddPrototype or AddFunction to take over. A text that fails to
  // parse is reported but the prototype still comes back, so a test goes on with whatever was
  // parsed. The owner is the class by which overloads are grouped.
  PLFunctionPrototype* Prototype(const char16_t* text, PLClass* owner = nullptr) {
    auto* prototype = new PLFunctionPrototype;
    EXPECT_EQ(0, prototype->ParseArguments(context, text, &logger));
    prototype->m_pThisClass = owner;
    return prototype;
  }
};

TEST_F(PLClassTest, ParameterLists) {
  struct Row {
    const char16_t* text;
    const char* result;
  };
  // The expected text is the list written back from the parsed prototype, not the input: "void"
  // becomes an empty list, the comma ending "int a," is dropped, and 100 gains a hexadecimal
  // comment while -1 does not. A lone word is a parameter's name unless it names a type: "a, b"
  // gives two untyped parameters, "int" lacks a name.
  const Row rows[] = {
      {u"", ""},
      {u"void", ""},
      {u"void int a", "error: 1:1 void 指定の書式が不正です"},
      {u"int a, String s = \"x\\\"y\", ...", "int a, String s = \"x\\\"y\", ..."},
      {u"a, b", "a, b"},
      {u"...", "..."},
      {u"int", "error: 1:1 引数名が指定されていません"},
      {u"int a int b", "error: 1:1 引数が ',' で区切られていません"},
      {u"int a,", "int a"},
      {u"a, ... b", "error: 1:1 引数が ... で終わっていません"},
      {u"long n = 100, int m = -1", "long n = 100 /* 0x0064 */, int m = -1"},
      {u"int[] list, HashMap<String> map", "int[] list, HashMap<String> map"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.result, Parse(row.text)) << PalimorTest::U8(row.text);
  }
}

// AddPrototype answers the index at which the overload stands. Overloads of one class match by
// parameter types, not names, and the last argument decides whether a match is replaced.
TEST_F(PLClassTest, OverloadsReplaceAndOrderByClass) {
  PLClass* a = NewClass(u"A");
  PLClass* b = NewClass(u"B");
  auto* function = new PLFunctionObject(machine->GetBuiltins().pFunction);
  EXPECT_EQ(0, function->AddPrototype(Prototype(u"int x", a), true));
  EXPECT_EQ(1, function->AddPrototype(Prototype(u"String x", a), true));
  // Kept for comparing addresses after the replacement; it is not dereferenced again.
  PLFunctionPrototype* first = function->GetFirstPrototype();
  PLFunctionPrototype* replacement = Prototype(u"int y", a);
  // "int y" has the same types as "int x" of the same class, so it takes over index 0 and the
  // count stays 2.
  EXPECT_EQ(0, function->AddPrototype(replacement, true));
  EXPECT_EQ(2, function->GetPrototypeCount());
  EXPECT_EQ(replacement, function->GetPrototype(0));
  EXPECT_EQ(replacement, function->GetFirstPrototype());
  EXPECT_NE(first, function->GetFirstPrototype());
  // With false the match is still found, hence the answer 0, but the overload already there stays.
  EXPECT_EQ(0, function->AddPrototype(Prototype(u"int z", a), false));
  EXPECT_EQ(replacement, function->GetPrototype(0));
  // Overloads of another class go before those present, in their order.
  EXPECT_EQ(0, function->AddPrototype(Prototype(u"int x, int y", b), true));
  // Class b now holds indexes 0 and 1, in the order added, and a's two overloads have moved to 2
  // and 3, which makes the count 4.
  EXPECT_EQ(1, function->AddPrototype(Prototype(u"", b), true));
  EXPECT_EQ(4, function->GetPrototypeCount());
  auto* copy = static_cast<PLFunctionObject*>(function->Clone(context));
  ASSERT_EQ(4, copy->GetPrototypeCount());
  for (int32_t i = 0; i < 4; ++i) {
    // Each copied prototype must point back at the copy; one still naming the source function
    // would tie the copy to an object with its own lifetime.
    EXPECT_EQ(copy, copy->GetPrototype(i)->m_pFunction);
    EXPECT_EQ(function->GetPrototype(i)->GetParameterCount(), copy->GetPrototype(i)->GetParameterCount());
  }
  // The first prototype must likewise be the copy's own, not the one of the function it was cloned
  // from.
  EXPECT_EQ(copy->GetPrototype(0), copy->GetFirstPrototype());
  for (PLObject* object : {static_cast<PLObject*>(copy), static_cast<PLObject*>(function), static_cast<PLObject*>(a),
                           static_cast<PLObject*>(b)}) {
    context->ReleaseObject(object);
  }
}

TEST_F(PLClassTest, InheritanceErrors) {
  PLClass* a = NewClass(u"A");
  PLClass* b = NewClass(u"B", a);
  // This would also close a circle, as B derives from A, but the message shows that the check for
  // a base already present comes first.
  a->SetBaseClass(context, b);
  EXPECT_EQ("クラスの多重派生は出来ません", TakeMessage());
  // Made without NewClass, because c must stay uninitialized to get past the multiple derivation
  // check and reach the later ones.
  auto* c = new PLClass(machine->GetBuiltins().pClass, u"C");
  c->SetBaseClass(context, c);
  EXPECT_EQ("派生元クラスが循環しています", TakeMessage());
  auto* undefined = new PLClass(machine->GetBuiltins().pClass, u"U");
  // That this reports an undefined base, not a second one, shows that the refused attempt before
  // it left c without a base. The class U counts as undefined because Initialize has not run on
  // it.
  c->SetBaseClass(context, undefined);
  EXPECT_EQ("派生元クラスが未定義です", TakeMessage());
  c->Initialize(context);
  c->AddInterface(context, c);
  EXPECT_EQ("実装インターフェースが循環しています", TakeMessage());
  EXPECT_TRUE(b->IsDerivedFrom(a));
  // The refused SetBaseClass must leave no link from A to B.
  EXPECT_FALSE(a->IsDerivedFrom(b));
  EXPECT_EQ("B", PalimorTest::U8(b->GetTypeName()));
  // The class object is itself an instance of "Class", and the test answers with the object asked,
  // not with a truth value.
  EXPECT_EQ(b, b->IsInstanceOfName(u"Class"));
  for (PLObject* object : {static_cast<PLObject*>(a), static_cast<PLObject*>(b), static_cast<PLObject*>(c),
                           static_cast<PLObject*>(undefined)}) {
    context->ReleaseObject(object);
  }
}

TEST_F(PLClassTest, PrivateBaseFieldsAreHidden) {
  PLClass* base = NewClass(u"Base");
  // The template holds the fields an instance starts with. The access level belongs to the value
  // stored, so secret is marked private before it goes in.
  auto* instanceTemplate = new Palimor::PLGenericObject(base, Palimor::typeGenericObject);
  PLObject* secret = context->NewNumber(1);
  secret->SetModifiers(Palimor::accessPrivate);
  instanceTemplate->GetMembers().Insert(u"secret", secret);
  instanceTemplate->GetMembers().Insert(u"open", context->NewNumber(2));
  // Set before Derived is made, so the derived class is built on a base that already has its
  // fields.
  base->SetTemplate(instanceTemplate);
  PLClass* derived = NewClass(u"Derived", base);
  PLObject* instance = derived->NewInstance(context, nullptr);
  // Asked directly, the instance still has the base's private field, but its access has turned
  // from private to hidden. The member comes back as a reference to release.
  PLObject* member = instance->GetMember(context, u"secret");
  ASSERT_NE(nullptr, member);
  EXPECT_EQ(Palimor::accessHidden, member->GetAccess());
  context->ReleaseObject(member);
  // No look-up through a scope sees it, even at the private level.
  PLObject* link = context->NewScopeLink(instance, Palimor::accessPrivate, nullptr);
  EXPECT_EQ(nullptr, link->GetMember(context, u"secret"));
  // Copies of Numbers are real: the template's 2 comes back as 2.0.
  EXPECT_EQ("2.", TextOf(link->GetMember(context, u"open")));
  context->ReleaseObject(link);
  context->ReleaseObject(instance);
  context->ReleaseObject(derived);
  context->ReleaseObject(base);
}

// A native hands its caller a reference to release, so self is retained before it is returned. The
// tests below need just its address: the constructor call fails at matching its arguments, and the
// others look at the registered prototypes.
PLObject* ReturnSelf(Palimor::PLContext*, uintptr_t, PLObject* self, PLObject* const*, int) {
  return PLObject::Retain(self);
}

TEST_F(PLClassTest, InterfacesCopyFunctionsAndRefuseFields) {
  PLClass* interface = NewClass(u"I");
  interface->AddFunction(context, u"f", Prototype(u"int a"), true);
  interface->AddFunction(context, u"f", Prototype(u"String a"), true);
  PLClass* implementer = NewClass(u"Impl");
  PLFunctionPrototype* own = Prototype(u"int b");
  implementer->AddFunction(context, u"f", own, true);
  // The interface brings f(int) and f(String). The class already has f(int), under another
  // parameter name, so its own stays at index 0 and just f(String) is added, giving two overloads.
  implementer->AddInterface(context, interface);
  EXPECT_FALSE(context->HasException());
  auto* f = static_cast<PLFunctionObject*>(implementer->FindFunction(u"f"));
  ASSERT_EQ(2, f->GetPrototypeCount());
  EXPECT_EQ(own, f->GetPrototype(0));
  EXPECT_TRUE(implementer->IsDerivedFrom(interface));

  PLClass* withField = NewClass(u"J");
  auto* instanceTemplate = new Palimor::PLGenericObject(withField, Palimor::typeGenericObject);
  instanceTemplate->GetMembers().Insert(u"field", context->NewNumber(1));
  withField->SetTemplate(instanceTemplate);
  // The error is raised, yet the interface is recorded all the same: J counts as a base afterwards
  // and the interface count is 2.
  implementer->AddInterface(context, withField);
  EXPECT_EQ("実装インターフェースにメンバ変数が含まれています", TakeMessage());
  EXPECT_TRUE(implementer->IsDerivedFrom(withField));
  EXPECT_EQ(2, implementer->GetInterfaceCount());
  for (PLObject* object : {static_cast<PLObject*>(implementer), static_cast<PLObject*>(interface),
                           static_cast<PLObject*>(withField)}) {
    context->ReleaseObject(object);
  }
}

TEST_F(PLClassTest, InstancesConstructorsAndCasts) {
  PLClass* plain = NewClass(u"Plain");
  // Null passes as an instance of the class, and casting it gives a pointer object that remains
  // typed as Plain while holding nothing.
  EXPECT_TRUE(plain->IsInstance(nullptr));
  PLObject* typedNull = plain->CastObject(context, nullptr, 0);
  ASSERT_EQ(Palimor::typePointer, typedNull->GetTypeCode());
  EXPECT_EQ(plain, static_cast<Palimor::PLPointer*>(typedNull)->GetDeclaredClass());
  EXPECT_EQ(nullptr, typedNull->Dereference());
  context->ReleaseObject(typedNull);
  PLObject* arguments = context->NewArray(0x7FFFFFFF, nullptr);
  context->ReleaseObject(arguments->SetElement(context, 0, context->NewNumber(1)));
  // A class without a constructor accepts arguments and ignores them.
  context->ReleaseObject(plain->NewInstance(context, arguments));
  EXPECT_FALSE(context->HasException());

  PLClass* built = NewClass(u"Built");
  auto* constructor = new PLFunctionPrototype;
  constructor->m_pfnNative = &ReturnSelf;
  // Constructors are the overloads of the function named "<init>". This one has no parameters, so
  // the single argument passed below matches no prototype.
  built->AddFunction(context, u"<init>", constructor, true);
  // The failed constructor call leaves an exception and still answers the instance, which the
  // caller has to release.
  PLObject* instance = built->NewInstance(context, arguments);
  EXPECT_EQ("構築関数の呼び出しで引数がプロトタイプに一致しません", TakeMessage());
  ASSERT_NE(nullptr, instance);
  EXPECT_TRUE(built->IsInstance(instance));
  EXPECT_FALSE(plain->IsInstance(instance));
  context->ReleaseObject(instance);
  context->ReleaseObject(arguments);
  context->ReleaseObject(built);
  context->ReleaseObject(plain);
}

TEST_F(PLClassTest, NativeMethodsFromTexts) {
  PLClass* type = NewClass(u"Native");
  EXPECT_NE(nullptr, type->DefineNativeMethod(context, &logger, u"good", u"int[]", u"int a, String b = \"x\"", nullptr,
                                              &ReturnSelf, 0, PLFunctionPrototype::flagConst, u"help"));
  // A parameter text that does not parse answers null, logs one error and registers nothing under
  // the name; the definition after it is not affected.
  EXPECT_EQ(nullptr, type->DefineNativeMethod(context, &logger, u"bad", nullptr, u"int a int b", nullptr, &ReturnSelf,
                                              0, 0, nullptr));
  EXPECT_NE(nullptr, type->DefineNativeMethod(context, &logger, u"after", nullptr, nullptr, nullptr, &ReturnSelf, 0,
                                              0, nullptr));
  EXPECT_EQ("1:1 引数が ',' で区切られていません", Errors());
  auto* good = static_cast<PLFunctionObject*>(type->FindFunction(u"good"));
  ASSERT_NE(nullptr, good);
  PLFunctionPrototype* prototype = good->GetFirstPrototype();
  // Compared by address: the text "int[]" must lead to the same class object that the machine
  // gives for one dimension of int.
  EXPECT_EQ(machine->GetArrayClass(machine->FindClass(u"int"), 1), prototype->m_pReturnClass);
  EXPECT_EQ(type, prototype->m_pThisClass);
  EXPECT_EQ(PLFunctionPrototype::flagConst, prototype->m_nFlags);
  EXPECT_EQ("help", ZorvikTest::Utf8(prototype->m_pDescription->m_strText));
  EXPECT_EQ(nullptr, type->FindFunction(u"bad"));
  EXPECT_NE(nullptr, type->FindFunction(u"after"));
  // Static functions as members of the class object.
  EXPECT_NE(nullptr, type->DefineNativeFunction(context, &logger, u"make", u"Native", u"", nullptr, &ReturnSelf, 0,
                                                nullptr));
  // A function defined this way is reached through the class object itself, with no instance.
  PLObject* make = type->GetMember(context, u"make");
  ASSERT_NE(nullptr, make);
  EXPECT_EQ(Palimor::typeFunction, make->GetTypeCode());
  context->ReleaseObject(make);
  context->ReleaseObject(type);
}

// A list parsed without types accepts any argument for each parameter
// without testing it; a list given types again, by a parse or by hand, tests
// them as before.
TEST_F(PLClassTest, UntypedListsAcceptAnyArgumentUntilTyped) {
  PLObject* number = context->NewInteger64(7);
  PLObject* text = context->NewString(u"x");
  PLObject* const numberAndText[] = {number, text};
  PLObject* const textAndNumber[] = {text, number};
  struct Row {
    const char16_t* text;
    bool numberThenText;  // f(7, "x")
    bool textThenNumber;  // f("x", 7)
    bool one;             // f(7)
  };
  // The argument count is tested even when no parameter has a type: "a, b" refuses one argument,
  // while "a, b = 2" and "a, ..." take it. With types, "int a, b" refuses ("x", 7) because "x"
  // holds no number for a.
  const Row rows[] = {
      {u"a, b", true, true, false},
      {u"a, b = 2", true, true, true},
      {u"int a, b", true, false, false},
      {u"a, int b", false, true, false},
      {u"a, ...", true, true, true},
      {u"a", false, false, true},
  };
  for (const Row& row : rows) {
    PLFunctionPrototype prototype;
    ASSERT_EQ(0, prototype.ParseArguments(context, row.text, &logger)) << Errors();
    EXPECT_EQ(row.numberThenText, prototype.Accepts(numberAndText, 2)) << ZorvikTest::Utf8(row.text);
    EXPECT_EQ(row.textThenNumber, prototype.Accepts(textAndNumber, 2)) << ZorvikTest::Utf8(row.text);
    EXPECT_EQ(row.one, prototype.Accepts(numberAndText, 1)) << ZorvikTest::Utf8(row.text);
  }
  // One prototype parsed again: no note outlives its list.
  PLFunctionPrototype prototype;
  // The typed list stands between two untyped ones, so both changes are covered: tests must start
  // with the second parse and stop again with the third.
  const char16_t* const lists[] = {u"a, b", u"int a, b", u"a, b"};
  for (const char16_t* list : lists) {
    ASSERT_EQ(0, prototype.ParseArguments(context, list, &logger)) << Errors();
    EXPECT_EQ(list != lists[1], prototype.Accepts(textAndNumber, 2)) << ZorvikTest::Utf8(list);
  }
  // A typed parameter added by hand after an untyped parse.
  ASSERT_EQ(0, prototype.ParseArguments(context, u"a", &logger));
  // Types and names are parallel lists, so both get an entry. The list now reads "a, int b": (7,
  // "x") fails on b and ("x", 7) passes.
  prototype.m_paramTypes.Add(machine->FindClass(u"int"));
  prototype.m_paramNames.Add(new SSystem::SString(u"b"));
  EXPECT_FALSE(prototype.Accepts(numberAndText, 2));
  EXPECT_TRUE(prototype.Accepts(textAndNumber, 2));
  // A type changed in place, then noted.
  ASSERT_EQ(0, prototype.ParseArguments(context, u"a", &logger));
  prototype.m_paramTypes[0] = machine->FindClass(u"String");
  // Replacing an entry leaves the list's length as it was, so the prototype is told to look at its
  // types again; the addition above did without this call.
  prototype.NoteParameterTypes();
  EXPECT_FALSE(prototype.Accepts(numberAndText, 1));
  EXPECT_TRUE(prototype.Accepts(textAndNumber, 1));
  // A copy keeps what its original's types say.
  PLFunctionPrototype copy(prototype);
  EXPECT_FALSE(copy.Accepts(numberAndText, 1));
  context->ReleaseObject(number);
  context->ReleaseObject(text);
}

TEST_F(PLClassTest, DerivedClassNames) {
  PLClass* integer = machine->FindClass(u"int");
  PLClass* once = machine->GetArrayClass(integer, 1);
  PLClass* twice = machine->GetArrayClass(integer, 2);
  EXPECT_EQ("int[]", ZorvikTest::Utf8(once->GetNameString()));
  EXPECT_EQ("int[][]", ZorvikTest::Utf8(twice->GetNameString()));
  EXPECT_EQ(once, machine->FindClass(u"int[]"));
  // Dimensions add up: one more on int[] is the same class object as two on int. Asking twice also
  // gives the same object, so derived classes can be compared by address.
  EXPECT_EQ(twice, machine->GetArrayClass(once, 1));
  EXPECT_EQ(twice, machine->GetArrayClass(integer, 2));
  EXPECT_EQ("HashMap<String>", ZorvikTest::Utf8(machine->GetHashMapClass(machine->FindClass(u"String"))->GetNameString()));
  PLFunctionPrototype empty;
  // The name starts with the return class, void when none is set, followed by an entry that is
  // present even without parameters, here Object.
  EXPECT_EQ("Function<void,Object>", ZorvikTest::Utf8(machine->GetFunctionClass(&empty)->GetNameString()));
  PLFunctionPrototype typed;
  typed.m_pReturnClass = machine->FindClass(u"String");
  typed.m_paramTypes.Add(integer);
  // A null type stands for an untyped parameter and is written as Object, so the parameters end
  // the name as "int,Object".
  typed.m_paramTypes.Add(nullptr);
  typed.m_paramNames.Add(new SSystem::SString(u"a"));
  typed.m_paramNames.Add(new SSystem::SString(u"b"));
  EXPECT_EQ("Function<String,Object,int,Object>", ZorvikTest::Utf8(machine->GetFunctionClass(&typed)->GetNameString()));
}

}  // namespace
