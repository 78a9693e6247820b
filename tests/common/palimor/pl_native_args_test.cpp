// The native side of calls: a callback's argument list (by index with
// defaults, and as the arguments of printf-style formatting) and prepared
// scripts run again and again by a host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/palimor/pl_arg_list.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_prepared_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_test_support.h"

namespace {

using Palimor::PLContext;
using Palimor::PLObject;

class PLArgListTest : public PalimorTest::MachineTest {
 protected:
  void TearDown() override {
    for (PLObject* argument : args) {
      context->ReleaseObject(argument);
    }
    PalimorTest::MachineTest::TearDown();
  }
  std::string Format(const char16_t* format) {
    PLContext::SArgList list(args.data(), static_cast<int>(args.size()));
    SSystem::SString text;
    text.FormatList(format, list);
    return ZorvikTest::Utf8(text);
  }
  std::vector<PLObject*> args;
};

TEST_F(PLArgListTest, ArgumentsByIndexFallBackToTheirDefaults) {
  args = {context->NewInteger(-7, Palimor::integerInt64), context->NewString(u"12"), context->NewPointer(nullptr, nullptr),
          new PalimorTest::BareObject};
  PLContext::SArgList list(args.data(), static_cast<int>(args.size()));
  EXPECT_EQ(list.GetIntegerArg(0, 5), -7);
  EXPECT_EQ(list.GetIntegerArg(1, 5), 12);  // the String's own conversion
  EXPECT_EQ(list.GetIntegerArg(2, 5), 5);   // null
  EXPECT_EQ(list.GetIntegerArg(3, 5), 5);   // no integer form
  EXPECT_EQ(list.GetIntegerArg(4, -1), -1);  // index == count: sign-extended default
  EXPECT_EQ(list.GetIntegerArg(-1, 3), 3);
  SSystem::SString text;
  EXPECT_EQ(ZorvikTest::Utf8(list.GetStringArg(text, 0, u"d")), "-7");
  EXPECT_EQ(ZorvikTest::Utf8(list.GetStringArg(text, 2, u"d")), "d");
  EXPECT_EQ(ZorvikTest::Utf8(list.GetStringArg(text, 9, nullptr)), "");
}

TEST_F(PLArgListTest, FormattingTakesTheArgumentsInTurn) {
  args = {context->NewInteger(42, Palimor::integerInt64)};
  // Past the last argument a string field reads "(null)".
  EXPECT_EQ(Format(u"%d [%s]"), "42 [(null)]");
  context->ReleaseObject(args[0]);
  args = {context->NewReal(2.5), context->NewString(u"ab"), context->NewPointer(nullptr, nullptr),
          context->NewInteger(65, Palimor::integerInt64)};
  EXPECT_EQ(Format(u"%.1f %s %s %c %d"), "2.5 ab (null) A 0");
}

// An engine object the test owns, held by native objects.
class EngineThing : public SSystem::SObject {};

TEST_F(PLArgListTest, NativeObjectArgumentsGiveTheirEngineObjects) {
  EngineThing referenced;
  auto* owned = new EngineThing;
  auto* weak = new Palimor::PLNativeObject(nullptr, &referenced);
  auto* owning = new Palimor::PLNativeObject(nullptr);
  owning->AttachNativeObject(owned);
  args = {weak, context->NewReference(PLObject::Retain(owning)), context->NewPointer(nullptr, nullptr),
          new PalimorTest::BareObject, owning};
  PLContext::SArgList list(args.data(), static_cast<int>(args.size()));
  EXPECT_EQ(list.GetNativeObjectArg(0), &referenced);
  // Through a reference, and out of the holder that owns it.
  EXPECT_EQ(list.GetNativeObjectArg(1), owned);
  EXPECT_EQ(list.GetNativeObjectArg(2), nullptr);  // null
  EXPECT_EQ(list.GetNativeObjectArg(3), nullptr);  // a plain script object
  EXPECT_EQ(list.GetNativeObjectArg(5), nullptr);  // past the count
}

class PLPreparedScriptTest : public PalimorTest::MachineTest {};

TEST_F(PLPreparedScriptTest, ASyntaxErrorLeavesNoScriptAndTheNextPrepareWorks) {
  Palimor::PLPreparedScript prepared;
  EXPECT_NE(prepared.Prepare(machine, u"var a = (1 + ;"), 0);
  EXPECT_FALSE(prepared.IsReady());
  EXPECT_EQ(prepared.GetScript(), nullptr);
  ASSERT_EQ(prepared.Prepare(machine, u"counter = counter + 1;"), 0);
  EXPECT_TRUE(prepared.IsReady());
  ASSERT_NE(prepared.GetScript(), nullptr);
  // Run many times: the host resets the stream before each run.
  PLObject* counter = context->NewInteger(0, Palimor::integerInt64);
  context->ReleaseObject(machine->CreateMember(context, u"counter", counter));
  for (int i = 0; i < 3; ++i) {
    prepared.GetCode().SetCursor(0);
    context->RunCode(prepared.GetCode(), nullptr);
    ASSERT_FALSE(context->HasException()) << TakeMessage();
  }
  EXPECT_EQ(TextOf(machine->GetMember(context, u"counter")), "3");
}

TEST_F(PLPreparedScriptTest, APreparedExpressionIsEvaluatedAgain) {
  Palimor::PLPreparedScript prepared;
  ASSERT_EQ(prepared.Prepare(machine, u"6 * 7"), 0);
  for (int i = 0; i < 2; ++i) {
    prepared.GetCode().SetCursor(0);
    EXPECT_EQ(TextOf(context->EvaluateCode(prepared.GetCode(), nullptr)), "42");
  }
}

}  // namespace
