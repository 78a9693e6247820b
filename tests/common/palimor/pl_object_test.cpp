// Palimor::PLObject: the behaviour of a value that supports nothing, integer
// type reduction, finalization and the release of long chains.
#include "common/palimor/pl_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_integer.h"
#include "pl_test_support.h"

namespace {

using Palimor::PLContext;
using Palimor::PLObject;
using PalimorTest::BareObject;
using PalimorTest::U8;

// Checks how the base value behaves when an operation isn't supported, how integers are reduced to
// their type, and when objects are finalized and freed. Most tests drive an object with the
// fixture's context and then look at the answer, the pending message or a counter. The lifetime
// tests compare two ways out: releasing through the context, which can call a class's finalizer,
// and the static release, which has no context to call it with. A message left pending would hide
// the next one, so tests that expect a message take it before going on.
class PLObjectTest : public PalimorTest::MachineTest {};

// Every operator of a base object raises its own message and answers null;
// a pending exception is never replaced.
TEST_F(PLObjectTest, DefaultOperatorsRaiseTheirMessages) {
  struct Row {
    const char* message;
    // Takes both operands so that unary and binary operators fit one table; the unary rows ignore
    // the third parameter.
    std::function<PLObject*(PLObject*, PLContext*, PLObject*)> call;
  };
  // The compound rows expect the message of the plain operator: AssignAdd answers with the text
  // for +, because the sum is attempted before anything is assigned.
  const std::vector<Row> rows = {
      {"未定義の前置 + 演算子です", [](PLObject* o, PLContext* c, PLObject*) { return o->UnaryPlus(c); }},
      {"未定義の前置 - 演算子です", [](PLObject* o, PLContext* c, PLObject*) { return o->UnaryMinus(c); }},
      {"未定義の前置 ~ 演算子です", [](PLObject* o, PLContext* c, PLObject*) { return o->BitNot(c); }},
      {"未定義のインクリメント演算子です", [](PLObject* o, PLContext* c, PLObject*) { return o->Increment(c); }},
      {"未定義のデクリメント演算子です", [](PLObject* o, PLContext* c, PLObject*) { return o->Decrement(c); }},
      {"未定義の * 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->Multiply(c, x); }},
      {"未定義の / 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->Divide(c, x); }},
      {"未定義の % 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->Modulo(c, x); }},
      {"未定義の + 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->Add(c, x); }},
      {"未定義の - 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->Subtract(c, x); }},
      {"未定義の << 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->ShiftLeft(c, x); }},
      {"未定義の >> 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->ShiftRight(c, x); }},
      {"未定義の >>> 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->ShiftRightUnsigned(c, x); }},
      {"未定義の & 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->BitAnd(c, x); }},
      {"未定義の | 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->BitOr(c, x); }},
      {"未定義の ^ 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->BitXor(c, x); }},
      {"未定義の >= 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->IsGreaterOrEqual(c, x); }},
      {"未定義の > 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->IsGreater(c, x); }},
      {"未定義の <= 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->IsLessOrEqual(c, x); }},
      {"未定義の < 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->IsLess(c, x); }},
      {"未定義の代入演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->Assign(c, x); }},
      {"未定義の + 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->AssignAdd(c, x); }},
      {"未定義の >>> 演算子です", [](PLObject* o, PLContext* c, PLObject* x) { return o->AssignShiftRightUnsigned(c, x); }},
      {"メンバの変更は禁止されています",
       [](PLObject* o, PLContext* c, PLObject*) { return o->SetMember(c, u"m", c->NewNumber(1)); }},
      {"メンバの作成は禁止されています",
       [](PLObject* o, PLContext* c, PLObject*) { return o->CreateMember(c, u"m", c->NewNumber(1)); }},
      {"メンバの削除は禁止されています", [](PLObject* o, PLContext* c, PLObject*) { return o->DeleteMember(c, u"m"); }},
  };
  BareObject object;
  BareObject operand;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ(nullptr, row.call(&object, context, &operand));
    // A second failure keeps the first message.
    EXPECT_EQ(nullptr, object.UnaryPlus(context));
    // Taking the message must also clear it. Since a pending exception is never replaced, the next
    // row would otherwise find this row's text.
    EXPECT_EQ(row.message, TakeMessage());
  }
}

TEST_F(PLObjectTest, CompoundAssignmentStopsAtAFailedOperator) {
  BareObject object;
  BareObject operand;
  EXPECT_EQ(nullptr, object.AssignMultiply(context, &operand));
  // The failed product must not reach the assignment, so the counter in the bare object stays at
  // 0.
  EXPECT_EQ(0, object.assigns);
  EXPECT_EQ("未定義の * 演算子です", TakeMessage());
}

TEST_F(PLObjectTest, IdentityEqualityAndNull) {
  BareObject a;
  BareObject b;
  EXPECT_EQ("true", TextOf(a.IsEqual(context, &a)));
  EXPECT_EQ("false", TextOf(a.IsEqual(context, &b)));
  // Comparing with null is a valid question with the answer false, not an error; the last check
  // confirms that nothing was raised on the way.
  EXPECT_EQ("false", TextOf(a.IsEqual(context, nullptr)));
  EXPECT_EQ("false", TextOf(a.IsNotEqual(context, &a)));
  EXPECT_EQ("true", TextOf(a.IsNotEqual(context, &b)));
  EXPECT_EQ("true", TextOf(a.IsNotEqual(context, nullptr)));
  EXPECT_TRUE(a.Equals(&a));
  EXPECT_FALSE(a.Equals(&b));
  EXPECT_FALSE(a.Equals(nullptr));
  EXPECT_FALSE(context->HasException());
}

TEST_F(PLObjectTest, AbstractTextAndDumpWriteNothing) {
  BareObject object;
  SSystem::SString text;
  EXPECT_FALSE(object.ToString(text));
  EXPECT_EQ("<abstract object>", ZorvikTest::Utf8(text));
  PalimorTest::StringSink sink;
  object.Dump(sink, 3, SSystem::SString());
  EXPECT_EQ("", sink.text);
  // Both variables start at 7, so the zeros below show that a failing getter still overwrites its
  // out-argument.
  int64_t integer = 7;
  double real = 7.0;
  EXPECT_FALSE(object.GetInteger(integer));
  EXPECT_FALSE(object.GetReal(real));
  EXPECT_EQ(0, integer);
  EXPECT_EQ(0.0, real);
  EXPECT_EQ(1, object.SetInteger(1));
  EXPECT_EQ(-1, object.WriteBinary(context, nullptr));
}

// The integer types: what a stored value reads back as, through the
// factory and through the value's own setter.
TEST_F(PLObjectTest, IntegerTypesReduceStoredValues) {
  // One row holds the value handed in, the type that narrows it and the value that must be read
  // back.
  struct Row {
    int64_t value;
    int32_t type;
    int64_t expected;
  };
  // The value keeps the low bits of its type, then signed types extend the sign: 200 is 0xC8,
  // which as eight signed bits is 200 - 256 = -56. A boolean acts as a single signed bit, so 2 has
  // bit 0 clear and gives 0, while 1 and 3 give -1. The unsigned types turn -1 into their largest
  // value.
  const Row rows[] = {
      {200, Palimor::integerInt8, -56},         {-1, Palimor::integerUint8, 255},
      {2, Palimor::integerBoolean, 0},          {3, Palimor::integerBoolean, -1},
      {1, Palimor::integerBoolean, -1},         {0x1FF, Palimor::integerUint8, 255},
      {0x80, Palimor::integerInt8, -128},       {0xFF, Palimor::integerInt8, -1},
      {0x18000, Palimor::integerInt16, -32768}, {-1, Palimor::integerUint16, 65535},
      {0x80000000LL, Palimor::integerInt32, INT32_MIN}, {-1, Palimor::integerUint32, 0xFFFFFFFFLL},
      {INT64_MIN, Palimor::integerInt64, INT64_MIN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    SCOPED_TRACE(row.type);
    PLObject* made = context->NewInteger(row.value, row.type);
    // Stops the test before the casts below, which are valid only if the factory really made a
    // PLInteger.
    ASSERT_EQ(Palimor::typeInteger, made->GetTypeCode());
    EXPECT_EQ(row.expected, static_cast<Palimor::PLInteger*>(made)->GetValue());
    static_cast<Palimor::PLInteger*>(made)->SetValue(row.value, row.type);
    EXPECT_EQ(row.expected, static_cast<Palimor::PLInteger*>(made)->GetValue());
    context->ReleaseObject(made);
  }
}

// With option bit 0 the integer factory makes Numbers.
TEST_F(PLObjectTest, IntegerOptionMakesNumbers) {
  context->SetOptions(PLContext::optionIntegerAsNumber);
  struct Row {
    int64_t value;
    const char* text;
    bool integerMode;
  };
  // Integer mode covers -2147483647 to 2147483647, so -2147483648 already falls outside. The
  // requested type is not applied: the low byte of 1 << 40 is 0, and a reduced value would have
  // stayed in integer mode.
  const Row rows[] = {
      {5, "5", true},
      {2147483647, "2147483647", true},
      {-2147483647, "-2147483647", true},
      {-2147483648LL, nullptr, false},
      {int64_t{1} << 40, nullptr, false},
  };
  for (const Row& row : rows) {
    PLObject* made = context->NewInteger(row.value, Palimor::integerInt8);
    EXPECT_EQ(Palimor::typeNumber, made->GetTypeCode());
    EXPECT_EQ(row.integerMode, made->IsInteger()) << row.value;
    context->ReleaseObject(made);
  }
}

// The native callback is a plain function without state of its own, so it counts here; tests set
// it to 0 before they rely on it.
int g_finalizeCalls = 0;

PLObject* CountFinalize(PLContext*, uintptr_t, PLObject* self, PLObject* const*, int) {
  ++g_finalizeCalls;
  EXPECT_NE(nullptr, self);
  return nullptr;
}

// A class whose "finalize" is the given native.
Palimor::PLClass* ClassWithFinalizer(PLContext* context, Palimor::PLVirtualMachine* machine,
                                     Palimor::PLFunctionPrototype::NativeCallback callback) {
  auto* type = new Palimor::PLClass(machine->GetBuiltins().pClass, u"Finalized");
  type->Initialize(context);
  auto* prototype = new Palimor::PLFunctionPrototype;
  prototype->m_pfnNative = callback;
  // The member's name is what makes the function a finalizer: GetFinalizer finds it on the class
  // afterwards.
  type->AddFunction(context, u"finalize", prototype, true);
  return type;
}

// Releases one instance by each route and watches the counter, then repeats the context route with
// a class whose finalizer is only the placeholder.
TEST_F(PLObjectTest, FinalizerRunsOnlyThroughAContextAndNotForPlaceholders) {
  Palimor::PLClass* type = ClassWithFinalizer(context, machine, &CountFinalize);
  ASSERT_NE(nullptr, type->GetFinalizer());
  g_finalizeCalls = 0;
  context->ReleaseObject(new Palimor::PLGenericObject(type, Palimor::typeGenericObject));
  EXPECT_EQ(1, g_finalizeCalls);
  // The static release has no context in which to run a script function, so the counter stays at
  // 1.
  PLObject::Release(new Palimor::PLGenericObject(type, Palimor::typeGenericObject));
  EXPECT_EQ(1, g_finalizeCalls);

  Palimor::PLClass* placeholder = ClassWithFinalizer(context, machine, &Palimor::PlaceholderNativeCallback);
  context->ReleaseObject(new Palimor::PLGenericObject(placeholder, Palimor::typeGenericObject));
  EXPECT_FALSE(context->HasException());
  // Classes go last, members first: the instances above needed their class to find its finalizer.
  placeholder->ReleaseMembers();
  type->ReleaseMembers();
  context->ReleaseObject(placeholder);
  context->ReleaseObject(type);
}

// A holder that points at an object without a reference (an engine
// sprite's back reference to its script object) takes one only while the
// count is above zero. When it takes one just as the last holder, finding
// its own reference sole, ends the object, the end keeps that reference:
// the object is finalized and lives on until the taker lets go of it.
TEST_F(PLObjectTest, AReferenceTakenAsTheLastHolderEndsTheObjectKeepsIt) {
  Palimor::PLClass* type = ClassWithFinalizer(context, machine, &CountFinalize);
  g_finalizeCalls = 0;
  auto* object = new Palimor::PLGenericObject(type, Palimor::typeGenericObject);
  ASSERT_TRUE(object->IsSoleReference());
  // Raises the count from 1 to 2. EndObject then gives up the last holder's reference, which
  // leaves the 1 checked below.
  ASSERT_TRUE(object->TryAddRef());
  context->EndObject(object);
  EXPECT_EQ(1, g_finalizeCalls);
  ASSERT_EQ(1, object->GetRefCount());
  // Adding a member shows that the finalized object is still usable, not merely still counted.
  object->GetMembers().Insert(u"alive", context->NewInteger(7, Palimor::integerInt64));
  // Gives up the reference that was taken. The counter stays at 1, so an object is not finalized a
  // second time.
  PLObject::ReleaseShared(object);
  EXPECT_EQ(1, g_finalizeCalls);

  auto* ended = new Palimor::PLGenericObject(nullptr, Palimor::typeGenericObject);
  // Dropping to 0 does not delete the object by itself, which lets the test ask for a reference at
  // that point and be refused.
  ASSERT_EQ(0, ended->DropRef());
  EXPECT_FALSE(ended->TryAddRef());
  EXPECT_EQ(0, ended->GetRefCount());
  // Restores a count so that the ordinary release can free the object.
  ended->ResetRefCount();
  PLObject::Release(ended);
  type->ReleaseMembers();
  context->ReleaseObject(type);
}

// Ends of long chains run without deep native recursion, with and without a
// context.
TEST_F(PLObjectTest, LongChainsEndWithoutDeepRecursion) {
  for (bool withContext : {true, false}) {
    PLObject* head = nullptr;
    for (int i = 0; i < 200000; ++i) {
      auto* link = new Palimor::PLGenericObject(nullptr, Palimor::typeGenericObject);
      if (head != nullptr) {
        // The new link takes over the only reference to the previous head, so the test owns just
        // the newest link and releasing that one ends all 200000. Freeing each member from inside
        // its owner's release would nest calls that deep and exhaust the stack.
        link->GetMembers().Insert(u"next", head);
      }
      head = link;
    }
    if (withContext) {
      context->ReleaseObject(head);
    } else {
      PLObject::Release(head);
    }
  }
}

}  // namespace
