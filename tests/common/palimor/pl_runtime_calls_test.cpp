// The "__vpz_" runtime called as compiled code calls it: argument slots and
// a processor context, answers in acc, failures as the Palimor context's
// pending exception. And the guard that keeps module files away from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_memory_reference_file.h"
#include "pl_script_support.h"
#include "support/qys_script_program.h"

namespace {

using Palimor::PLObject;
using QYSZorvik2Processor::SysCallFunction;

class PLRuntimeCallsTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    QYSZorvik2Processor::Initialize();
    ScriptTest::SetUp();
    vm.Initialize();
    Palimor::InstallRuntime(&vm);
    machine->AttachCompiledMachine(&vm);
    processor = vm.AcquireThread();
  }
  void TearDown() override {
    vm.ReleaseThread(processor);
    ScriptTest::TearDown();
    vm.Shutdown();
    QYSZorvik2Processor::Finalize();
  }

  // Calls the native by its binding name with the slots, each admitted to
  // the run unless forged; acc after it. The run gives back what the code
  // would still hold: an answered object is taken over.
  uint64_t Call(const char16_t* name, std::vector<uint64_t> slots, bool forged = false) {
    SysCallFunction native = vm.FindNative(name);
    EXPECT_NE(native, nullptr) << ZorvikTest::Utf8(SSystem::SString(name));
    if (native == nullptr) {
      return 0;
    }
    processor->countArgumentSlots = static_cast<uint32_t>(slots.size());
    processor->regs[QYSZorvik2Processor::REG_ACC] = 0x5A5A;
    Palimor::PLRunningContext running(context);
    if (!forged) {
      running.AdmitSlots(slots.data(), static_cast<int>(slots.size()));
    }
    EXPECT_EQ(native(processor, slots.data()), nullptr);
    const uint64_t answer = processor->regs[QYSZorvik2Processor::REG_ACC];
    running.TakeResult(Object(answer));
    return answer;
  }
  static uint64_t Slot(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
  static PLObject* Object(uint64_t value) { return reinterpret_cast<PLObject*>(static_cast<uintptr_t>(value)); }
  // The text of an answered object (released); "0" for none.
  std::string Answer(uint64_t value) { return value == 0 ? "0" : TextOf(Object(value)); }
  // The value of source, kept in a global of its own.
  PLObject* Evaluate(const char* source) {
    const std::string name = "value" + std::to_string(++m_nValues);
    EXPECT_NE(Run("var " + name + " = " + source + ";", m_nValues == 1).substr(0, 1), "!") << source;
    return machine->GetMember(context, ZorvikTest::Utf16(name).GetString());
  }
  int m_nValues = 0;

  QYSZorvik2::StandardVM vm;
  QYSZorvik2::ThreadObject* processor = nullptr;
};

TEST_F(PLRuntimeCallsTest, OperatorsWithNullOperands) {
  PLObject* two = Evaluate("2");
  // A null left operand answers 0 and raises nothing.
  EXPECT_EQ(Call(u"__vpz_operator_add", {0, Slot(two)}), 0u);
  EXPECT_FALSE(context->HasException());
  EXPECT_EQ(Answer(Call(u"__vpz_operator_equal", {0, 0})), "true");
  EXPECT_EQ(Answer(Call(u"__vpz_operator_not_equal", {0, 0})), "false");
  EXPECT_EQ(Answer(Call(u"__vpz_operator_not_equal", {0, Slot(two)})), "true");
  EXPECT_EQ(Answer(Call(u"__vpz_operator_mul", {Slot(two), Slot(two)})), "4");
  // instanceof: no object is no instance; the right side must be a class.
  EXPECT_EQ(Run("class P { }", false), "null");
  Palimor::PLClass* type = context->FindClass(u"P");
  ASSERT_NE(type, nullptr);
  PLObject* instance = Evaluate("new P()");
  EXPECT_EQ(Call(u"__vpz_operator_instance_of", {0, Slot(type)}), 0u);
  EXPECT_FALSE(context->HasException());
  EXPECT_EQ(Call(u"__vpz_operator_instance_of", {Slot(instance), Slot(type)}), ~uint64_t{0});
  EXPECT_EQ(Call(u"__vpz_operator_instance_of", {Slot(two), Slot(type)}), 0u);
  context->ReleaseObject(instance);
  EXPECT_EQ(Call(u"__vpz_operator_instance_of", {Slot(two), Slot(two)}), 0u);
  EXPECT_EQ(TakeMessage(), "instanceof の右辺が型指定ではありません");
  // A null target of an assignment raises.
  EXPECT_EQ(Call(u"__vpz_operator_move", {0, Slot(two)}), 0u);
  EXPECT_EQ(TakeMessage(), "null への代入です");
  context->ReleaseObject(two);
}

TEST_F(PLRuntimeCallsTest, ConversionsAndValues) {
  EXPECT_EQ(Call(u"__vpz_realize_integer", {0}), 0u);
  EXPECT_EQ(TakeMessage(), "整数へ変換できません");
  PLObject* value = Evaluate("2.5");
  EXPECT_EQ(Call(u"__vpz_realize_real_number", {Slot(value)}), 0x4004000000000000u);
  context->ReleaseObject(value);
  EXPECT_EQ(Answer(Call(u"__vpz_new_integer", {static_cast<uint64_t>(-7)})), "-7");
  EXPECT_EQ(Answer(Call(u"__vpz_new_real_number", {0x3FF8000000000000u})), "1.5");
  EXPECT_EQ(Call(u"__vpz_is_exception", {}), 0u);
}

// A value's number for a typed variable: a String without one (empty,
// blank) is refused with the class of the variable named (the second
// slot), or Integer and Number when the caller names none; a String with
// a number and a truth are taken, null is no number at all.
TEST_F(PLRuntimeCallsTest, RealizedValuesAreRefusedAsTheVariablesClassRefusesThem) {
  const struct {
    const char16_t* name;
    const char* value;
    const char16_t* type;  // null: no second slot
    uint64_t answer;
    const char* message;  // null: none raised
  } rows[] = {
      {u"__vpz_realize_integer", "'x'", u"short", 0, "short へ型変換できません"},
      {u"__vpz_realize_integer", "''", u"long", 0, "long へ型変換できません"},
      {u"__vpz_realize_integer", "' '", nullptr, 0, "Integer へ型変換できません"},
      {u"__vpz_realize_integer", "' 12 '", u"int", 12, nullptr},
      {u"__vpz_realize_integer", "'-9223372036854775808'", u"long", uint64_t{1} << 63, nullptr},
      {u"__vpz_realize_integer", "true", u"int", ~uint64_t{0}, nullptr},
      {u"__vpz_realize_integer", "null", u"byte", 0, "整数へ変換できません"},
      {u"__vpz_realize_real_number", "'x1'", u"float", 0, "float へ型変換できません"},
      {u"__vpz_realize_real_number", "''", nullptr, 0, "Number へ型変換できません"},
      {u"__vpz_realize_real_number", "'0'", u"double", 0, nullptr},
      {u"__vpz_realize_real_number", "'1.5'", u"double", 0x3FF8000000000000u, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    PLObject* value = Evaluate(row.value);
    std::vector<uint64_t> slots = {Slot(value)};
    if (row.type != nullptr) {
      Palimor::PLClass* type = context->FindClass(row.type);
      ASSERT_NE(type, nullptr);
      slots.push_back(Slot(type));
    }
    EXPECT_EQ(Call(row.name, slots), row.answer);
    EXPECT_EQ(context->HasException() ? TakeMessage() : std::string(), row.message != nullptr ? row.message : "");
    context->ReleaseObject(value);
  }
}

TEST_F(PLRuntimeCallsTest, TheFirstExceptionStays) {
  Call(u"__vpz_throw_exception", {Slot(u"first"), 0});
  EXPECT_EQ(Call(u"__vpz_is_exception", {}), ~uint64_t{0});
  Call(u"__vpz_throw_exception", {Slot(u"second"), 0});
  EXPECT_EQ(TakeMessage(), "first");
}

TEST_F(PLRuntimeCallsTest, ElementsByIndexAndKey) {
  PLObject* array = Evaluate("[10, 20, 30]");
  PLObject* map = Evaluate("{a: 5}");
  const struct {
    PLObject* object;
    const char* index;
    const char* expected;
  } rows[] = {
      {array, "1", "20"},
      {array, "-1", "!指標が範囲を超えています"},
      {array, "2147483648", "!指標が範囲を超えています"},
      {map, "'a'", "5"},
      {map, "'b'", "undefined"},
      {nullptr, "1", "!null の要素を参照しようとしています"},
  };
  for (const auto& row : rows) {
    PLObject* index = Evaluate(row.index);
    const uint64_t answer = Call(u"__vpz_get_element_as", {Slot(row.object), Slot(index)});
    const std::string text = context->HasException() ? "!" + TakeMessage() : Answer(answer);
    EXPECT_EQ(text, row.expected) << row.index;
    context->ReleaseObject(index);
  }
  EXPECT_EQ(Call(u"__vpz_get_element_as", {Slot(array), 0}), 0u);
  EXPECT_EQ(TakeMessage(), "要素の参照で指標が null です");
  EXPECT_EQ(Call(u"__vpz_get_member_as", {0, Slot(u"x")}), 0u);
  EXPECT_EQ(TakeMessage(), "null ポインタに対して x メンバを参照しています");
  context->ReleaseObject(array);
  context->ReleaseObject(map);
}

// The class's own cast: no object answers nothing and raises nothing, a
// refused value the interpreter's text; a double keeps an integer as a
// 32-bit one.
TEST_F(PLRuntimeCallsTest, CastsAsTheClassCasts) {
  Palimor::PLClass* integer = context->FindClass(u"int");
  Palimor::PLClass* real = context->FindClass(u"double");
  ASSERT_NE(integer, nullptr);
  ASSERT_NE(real, nullptr);
  const struct {
    Palimor::PLClass* type;
    const char* value;  // null: no object
    const char* expected;
  } rows[] = {
      {integer, "'12'", "12"},
      {integer, "2.5", "2"},
      {integer, "'abc'", "0"},
      {integer, "{a: 5}", "!HashMap<Integer> から int へキャストできません"},
      {integer, nullptr, "0"},
      {real, "4294967297", "1"},
      {real, "true", "-1"},
  };
  for (const auto& row : rows) {
    PLObject* value = row.value != nullptr ? Evaluate(row.value) : nullptr;
    const uint64_t answer = Call(u"__vpz_cast_object", {Slot(row.type), Slot(value), 1});
    const std::string text = context->HasException() ? "!" + TakeMessage() : Answer(answer);
    EXPECT_EQ(text, row.expected) << (row.value != nullptr ? row.value : "null");
    context->ReleaseObject(value);
  }
}

// The look-ups of `super` and of names need the call's `this`; a call
// after no look-up does nothing.
TEST_F(PLRuntimeCallsTest, LookUpsOfMethodsNeedThis) {
  Palimor::PLClass* type = context->FindClass(u"Object");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(Call(u"__vpz_super_member", {Slot(type), Slot(u"x")}), 0u);
  EXPECT_EQ(TakeMessage(), "this は存在しません");
  EXPECT_EQ(Call(u"__vpz_super_constructor", {Slot(type), 0}), 0u);
  EXPECT_EQ(TakeMessage(), "this は存在しません");
  PLObject* two = Evaluate("2");
  EXPECT_EQ(Call(u"__vpz_call_found", {Slot(two), 0}), 0u);
  EXPECT_FALSE(context->HasException());
  EXPECT_EQ(Call(u"__vpz_name_value", {0, 0}), 0u);
  EXPECT_FALSE(context->HasException());
  context->ReleaseObject(two);
}

// A text is read only inside its VM block (a block past the small-block
// limit is a buffer of its own): without a terminator there it gives an
// empty String.
TEST_F(PLRuntimeCallsTest, StringsStayInsideTheirBlock) {
  constexpr uint32_t kSize = 2 * QYSZorvik2::StandardVM::DEFAULT_SMALL_BLOCK_LIMIT;
  const uint64_t block = vm.Allocate(kSize, 0);
  ASSERT_NE(block, 0u);
  auto* bytes = static_cast<uint8_t*>(vm.TranslateAddress(block, kSize));
  ASSERT_NE(bytes, nullptr);
  const char16_t text[3] = {u'a', u'b', 0};
  std::memcpy(bytes, text, sizeof(text));
  EXPECT_EQ(Answer(Call(u"__vpz_new_String", {block})), "ab");
  std::memset(bytes, 'z', kSize);
  EXPECT_EQ(Answer(Call(u"__vpz_new_String", {block + kSize - 4})), "");
  EXPECT_EQ(Answer(Call(u"__vpz_new_String", {block + kSize - 1})), "");
  EXPECT_EQ(Answer(Call(u"__vpz_new_String", {0})), "");
}

// The runtime takes host addresses: a module file must never bind it, on a
// machine without the runtime or, through the engine's exports, anywhere.
TEST_F(PLRuntimeCallsTest, ModuleFilesCannotBindTheRuntime) {
  QYSZorvik2::StandardVM plain;
  plain.Initialize();
  EXPECT_EQ(plain.FindNative(u"__vpz_add_ref"), nullptr);
  ZorvikTest::ScriptProgram program;
  program.Function(u"f");
  program.code.Push(QYSZorvik2Processor::REG_ZERO);
  program.CallNative(u"__vpz_add_ref");
  program.code.AddSP(8);
  program.code.Ret();
  std::vector<uint8_t> bytes = program.Build();
  QYSZorvik2::ExecutableModule module;
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  ASSERT_EQ(module.Load(&file), 0);
  ASSERT_EQ(plain.AttachModule(&module, -1), nullptr);
  QYSZorvik2::ThreadObject* thread = plain.AcquireThread();
  const char16_t* error =
      thread->CallFunction(uint64_t{QYSZorvik2::ExecutableModule::SEGMENT_CODE | static_cast<uint32_t>(module.index)} << 32,
                           nullptr, 0);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(ZorvikTest::Utf8(SSystem::SString(error)).find("__vpz_add_ref"), std::string::npos);
  plain.ReleaseThread(thread);
  plain.DetachModule(&module);
}

// Compiled code names only objects the run knows: a forged address is
// refused with an error and used for nothing.
TEST_F(PLRuntimeCallsTest, ForgedObjectAddressesAreRefused) {
  PLObject* two = Evaluate("2");
  const struct {
    const char16_t* name;
    std::vector<uint64_t> slots;
    uint64_t answer;  // release_ref answers nothing: acc stays
  } rows[] = {
      {u"__vpz_release_ref", {Slot(two)}, 0x5A5A},
      {u"__vpz_operator_add", {Slot(two), Slot(two)}, 0},
      {u"__vpz_realize_integer", {Slot(two)}, 0},
      {u"__vpz_get_member_as", {Slot(two), Slot(u"x")}, 0},
      {u"__vpz_cast_object", {Slot(context->FindClass(u"int")), Slot(two), 1}, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Call(row.name, row.slots, true), row.answer) << ZorvikTest::Utf8(SSystem::SString(row.name));
    EXPECT_EQ(TakeMessage(), "不正なオブジェクトアドレスです");
  }
  EXPECT_EQ(TextOf(two, false), "2");
  context->ReleaseObject(two);
}

// A native names an object only when the innermost run may: null, the
// call's this, what was admitted or answered to the run and not given back,
// and the constants of compiled modules. What the run gave back (freed
// since), what only an outer run of the thread knows and an address of no
// object are refused, and nothing of them is read.
TEST_F(PLRuntimeCallsTest, RunsNameOnlyTheirOwnObjects) {
  PLObject* self = Evaluate("3");
  PLObject* argument = Evaluate("4");
  PLObject* constant = Evaluate("5");
  PLObject* outer = Evaluate("6");
  Palimor::RegisterCompiledConstant(constant);
  {
    Palimor::PLRunningContext outerRun(context);
    outerRun.m_pSelf = outer;
    const uint64_t outerSlots[] = {Slot(outer)};
    outerRun.AdmitSlots(outerSlots, 1);
    processor->countArgumentSlots = 1;
    const auto call = [&](const char16_t* name, uint64_t slot) {
      SysCallFunction native = vm.FindNative(name);
      EXPECT_NE(native, nullptr);
      processor->regs[QYSZorvik2Processor::REG_ACC] = 0;
      EXPECT_EQ(native(processor, &slot), nullptr);
      return processor->regs[QYSZorvik2Processor::REG_ACC];
    };
    const uint64_t outerHeld = call(u"__vpz_new_integer", 7);
    Palimor::PLRunningContext run(context);
    run.m_pSelf = self;
    const uint64_t runSlots[] = {Slot(self), Slot(argument)};
    run.AdmitSlots(runSlots, 2);
    const uint64_t held = call(u"__vpz_new_integer", 8);
    const uint64_t givenBack = call(u"__vpz_new_integer", 9);
    call(u"__vpz_release_ref", givenBack);  // the only reference: freed
    EXPECT_EQ(TakeMessage(), "");
    const struct {
      const char* what;
      uint64_t slot;
      uint64_t answer;
      const char* message;
    } rows[] = {
        {"null", 0, 0, "整数へ変換できません"},
        {"this", Slot(self), 3, ""},
        {"an argument", Slot(argument), 4, ""},
        {"a constant", Slot(constant), 5, ""},
        {"an answer", held, 8, ""},
        {"an answer given back", givenBack, 0, "不正なオブジェクトアドレスです"},
        {"this of the outer run", Slot(outer), 0, "不正なオブジェクトアドレスです"},
        {"an answer of the outer run", outerHeld, 0, "不正なオブジェクトアドレスです"},
        {"no object", 0x10001234, 0, "不正なオブジェクトアドレスです"},
    };
    for (const auto& row : rows) {
      EXPECT_EQ(call(u"__vpz_realize_integer", row.slot), row.answer) << row.what;
      EXPECT_EQ(TakeMessage(), row.message) << row.what;
    }
  }
  Palimor::UnregisterCompiledConstant(constant);
  for (PLObject* object : {self, argument, constant, outer}) {
    context->ReleaseObject(object);
  }
}

// Outside a compiled call the natives touch nothing and fail the call.
TEST_F(PLRuntimeCallsTest, NativesOutsideACompiledCallFail) {
  SysCallFunction native = vm.FindNative(u"__vpz_new_integer");
  ASSERT_NE(native, nullptr);
  uint64_t slot = 5;
  processor->countArgumentSlots = 1;
  EXPECT_NE(native(processor, &slot), nullptr);
}

}  // namespace
