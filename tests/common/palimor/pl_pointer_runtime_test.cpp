// The natives of compiled typed pointers: mappings of array buffers in the
// heap of the compiled-code machine, their windows, counts and pointers
// made from them, called as compiled code calls them within one run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_pointer_mapper.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_retirement.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "pl_script_support.h"
#include "support/qys_script_program.h"

namespace {

using Palimor::PLObject;
using Palimor::PLPointerMapper;

class PLPointerRuntimeTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    QYSZorvik2Processor::Initialize();
    ScriptTest::SetUp();
    vm.Initialize();
    Palimor::InstallRuntime(&vm);
    machine->AttachCompiledMachine(&vm);
    processor = vm.AcquireThread();
    NewRun();
  }
  void TearDown() override {
    run.reset();
    for (PLObject* object : values) {
      context->ReleaseObject(object);
    }
    vm.ReleaseThread(processor);
    ScriptTest::TearDown();
    vm.Shutdown();
    QYSZorvik2Processor::Finalize();
  }

  // Calls the native by its binding name with the slots in the test's run;
  // acc after it.
  uint64_t Call(const char16_t* name, std::vector<uint64_t> slots) {
    QYSZorvik2Processor::SysCallFunction native = vm.FindNative(name);
    EXPECT_NE(native, nullptr) << ZorvikTest::Utf8(SSystem::SString(name));
    if (native == nullptr) {
      return 0;
    }
    processor->countArgumentSlots = static_cast<uint32_t>(slots.size());
    processor->regs[QYSZorvik2Processor::REG_ACC] = 0x5A5A;
    EXPECT_EQ(native(processor, slots.data()), nullptr);
    return processor->regs[QYSZorvik2Processor::REG_ACC];
  }
  static uint64_t Slot(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
  // The value of source, admitted to the run and released at the end.
  PLObject* Evaluate(const char* source) {
    const std::string name = "value" + std::to_string(values.size());
    EXPECT_NE(Run("var " + name + " = " + source + ";", values.empty()).substr(0, 1), "!") << source;
    PLObject* value = machine->GetMember(context, ZorvikTest::Utf16(name).GetString());
    values.push_back(value);
    Admit(value);
    return value;
  }
  // The class a global name stands for, admitted to the run.
  PLObject* ClassNamed(const char* name) {
    PLObject* type = Evaluate(name)->Dereference();
    Admit(type);
    return type;
  }
  // A run with nothing admitted yet.
  void NewRun() {
    admittedCount = 0;
    run = std::make_unique<Palimor::PLRunningContext>(context);
  }
  // The run reads its admitted objects where they stay: here.
  void Admit(PLObject* object) {
    ASSERT_LT(admittedCount, static_cast<int>(std::size(admitted)));
    admitted[admittedCount++] = Slot(object);
    run->AdmitSlots(admitted, admittedCount);
  }
  PLPointerMapper* MapperAt(uint64_t address) {
    SSystem::SCriticalSection::Scope guard(vm.machine_lock);
    return vkl_cast<PLPointerMapper>(vm.GetObject(static_cast<uint32_t>(address >> 32)));
  }
  // How many bytes from the address translate (up to limit).
  uint32_t Reachable(uint64_t address, uint32_t limit = 256) {
    uint32_t bytes = 0;
    while (bytes < limit && vm.TranslateAddress(address + bytes, 1) != nullptr) {
      ++bytes;
    }
    return bytes;
  }
  static Palimor::PLTypedArrayPointer* PointerOf(PLObject* value) {
    return Palimor::AsTypedArrayPointer(value->Dereference());
  }

  QYSZorvik2::StandardVM vm;
  QYSZorvik2::ThreadObject* processor = nullptr;
  std::unique_ptr<Palimor::PLRunningContext> run;
  uint64_t admitted[64] = {};
  int admittedCount = 0;
  std::vector<PLObject*> values;
};

// A window is cut at the end of the mapping it is bounded from; an offset
// at the end gives an empty window, one past it none at all.
TEST_F(PLPointerRuntimeTest, BoundWindowsStayInsideTheirMapping) {
  const uint64_t whole = Call(u"__vpz_create_pointer", {16});
  ASSERT_NE(whole, 0u);
  EXPECT_EQ(static_cast<uint32_t>(whole), 0u);
  EXPECT_EQ(Reachable(whole), 16u);
  const struct {
    uint32_t offset;
    uint32_t length;
    bool mapped;
    uint32_t bytes;
  } rows[] = {
      {4, 100, true, 12}, {16, 8, true, 0}, {17, 1, false, 0}, {0, 16, true, 16},
      {4, 4, true, 4},    {0, 0, true, 0},  {15, 0xFFFFFFFF, true, 1}, {0xFFFFFFFF, 2, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.offset) + " " + std::to_string(row.length));
    const uint64_t bounded = Call(u"__vpz_bound_pointer", {whole + row.offset, row.length});
    ASSERT_EQ(bounded != 0, row.mapped);
    if (!row.mapped) {
      continue;
    }
    EXPECT_NE(bounded >> 32, whole >> 32);
    EXPECT_EQ(static_cast<uint32_t>(bounded), 0u);
    ASSERT_NE(MapperAt(bounded), nullptr);
    EXPECT_EQ(MapperAt(bounded)->GetByteLength(), row.bytes);
    EXPECT_EQ(Reachable(bounded), row.bytes);
    if (row.bytes != 0) {
      EXPECT_EQ(vm.TranslateAddress(bounded, 1), vm.TranslateAddress(whole + row.offset, 1));
    }
  }
  // The mapping bounded from is left as it was.
  EXPECT_EQ(MapperAt(whole)->GetByteLength(), 16u);
  EXPECT_EQ(Call(u"__vpz_bound_pointer", {0, 4}), 0u);
  EXPECT_EQ(Call(u"__vpz_bound_pointer", {uint64_t{0x07000FFF} << 32, 4}), 0u);
  EXPECT_FALSE(context->HasException());
}

// A pointer's view mapped again in the same run takes the run's kept
// mapping, until the view moves; the run's end removes the mappings from
// the heap and lets go of their buffer, which the typed pointer still
// holds.
TEST_F(PLPointerRuntimeTest, ReleasingTheLastCountRemovesTheMapping) {
  PLObject* pointer = Evaluate("new Int32Pointer(4)");
  Palimor::PLArrayBuffer* buffer = PointerOf(pointer)->GetBuffer();
  const int32_t references = buffer->GetRefCount();
  const uint64_t address = Call(u"__vpz_realize_pointer", {Slot(pointer)});
  ASSERT_NE(address, 0u);
  EXPECT_EQ(buffer->GetRefCount(), references + 1);
  EXPECT_EQ(Reachable(address), 16u);
  *static_cast<int32_t*>(vm.TranslateAddress(address + 4, 4)) = -9;
  Call(u"__vpz_release_ptr_ref", {address});
  EXPECT_EQ(Call(u"__vpz_realize_pointer", {Slot(pointer)}), address);
  EXPECT_EQ(MapperAt(address)->GetCount(), 2);
  Call(u"__vpz_release_ptr_ref", {address});
  PointerOf(pointer)->AttachBuffer(static_cast<Palimor::PLArrayBuffer*>(Palimor::PLObject::Retain(buffer)),
                                   Palimor::elementInt32, 4, 8);
  const uint64_t moved = Call(u"__vpz_realize_pointer", {Slot(pointer)});
  EXPECT_NE(moved >> 32, address >> 32);
  EXPECT_EQ(*static_cast<int32_t*>(vm.TranslateAddress(moved, 4)), -9);
  Call(u"__vpz_release_ptr_ref", {moved});
  run.reset();
  QYSZorvik2Processor::ReleaseRetired();
  NewRun();
  EXPECT_EQ(MapperAt(address), nullptr);
  EXPECT_EQ(MapperAt(moved), nullptr);
  EXPECT_EQ(vm.TranslateAddress(address, 1), nullptr);
  EXPECT_EQ(buffer->GetRefCount(), references);
  EXPECT_EQ(Run("result = value0[0];", false), "-9");
}

// Counts: each one taken is given back once; a release the run does not
// hold changes nothing, and the run's end gives back what is left.
TEST_F(PLPointerRuntimeTest, CountsAreBalancedByTheRun) {
  const uint64_t address = Call(u"__vpz_create_pointer", {8});
  Call(u"__vpz_add_ptr_ref", {address + 3});
  EXPECT_EQ(MapperAt(address)->GetCount(), 2);
  Call(u"__vpz_release_ptr_ref", {address});
  Call(u"__vpz_release_ptr_ref", {address});
  QYSZorvik2Processor::ReleaseRetired();
  EXPECT_EQ(MapperAt(address), nullptr);
  const uint64_t again = Call(u"__vpz_create_pointer", {8});
  {
    Palimor::PLRunningContext nested(context);
    Call(u"__vpz_release_ptr_ref", {again});
    Call(u"__vpz_add_ptr_ref", {again});
    Call(u"__vpz_add_ptr_ref", {uint64_t{0x07000FFF} << 32});
    EXPECT_EQ(MapperAt(again)->GetCount(), 2);
  }
  EXPECT_EQ(MapperAt(again)->GetCount(), 1);
  run.reset();
  QYSZorvik2Processor::ReleaseRetired();
  EXPECT_EQ(MapperAt(again), nullptr);
  NewRun();
}

// What is no typed pointer maps nothing and raises nothing; a forged
// object is refused.
TEST_F(PLPointerRuntimeTest, RealizingOtherValues) {
  PLObject* number = Evaluate("5");
  EXPECT_EQ(Call(u"__vpz_realize_pointer", {Slot(number)}), 0u);
  EXPECT_EQ(Call(u"__vpz_realize_pointer", {0}), 0u);
  EXPECT_FALSE(context->HasException());
  EXPECT_EQ(Call(u"__vpz_realize_pointer", {Slot(number) + 8}), 0u);
  EXPECT_EQ(TakeMessage(), "不正なオブジェクトアドレスです");
}

// new of a pointer class answers a mapping of the view it made (of part of
// a buffer when made so); a class whose instance is no typed pointer fails.
TEST_F(PLPointerRuntimeTest, NewPointersOfAClass) {
  PLObject* int16 = ClassNamed("Int16Pointer");
  PLObject* count = Evaluate("3");
  PLObject* object = ClassNamed("Object");
  const uint64_t address = Call(u"__vpz_new_Pointer", {Slot(int16), 1, Slot(count)});
  ASSERT_NE(address, 0u) << TakeMessage();
  EXPECT_EQ(Reachable(address), 6u);
  PLObject* buffer = Evaluate("new ArrayBuffer(16)");
  PLObject* offset = Evaluate("4");
  PLObject* length = Evaluate("6");
  const uint64_t part = Call(u"__vpz_new_Pointer", {Slot(int16), 3, Slot(buffer), Slot(offset), Slot(length)});
  ASSERT_NE(part, 0u) << TakeMessage();
  EXPECT_EQ(Reachable(part), 6u);
  EXPECT_EQ(vm.TranslateAddress(part, 6), Palimor::AsArrayBuffer(buffer)->GetData() + 4);
  EXPECT_EQ(Call(u"__vpz_new_Pointer", {Slot(object), 0}), 0u);
  EXPECT_EQ(TakeMessage(), "バッファポインタの構築に失敗しました");
  EXPECT_EQ(Call(u"__vpz_new_pointer", {Slot(object), address}), 0u);
  EXPECT_EQ(TakeMessage(), "ポインタオブジェクトの構築に失敗しました");

  // A pointer made at an address views the mapping from there.
  *static_cast<int16_t*>(vm.TranslateAddress(address + 2, 2)) = 77;
  const struct {
    uint64_t address;
    const char* text;
  } rows[] = {
      {address + 2, "2,77"},
      {address + 6, "0,0"},
      {address + 7, "0,0"},
      {0, "0,0"},
  };
  for (const auto& row : rows) {
    auto* made = reinterpret_cast<PLObject*>(static_cast<uintptr_t>(Call(u"__vpz_new_pointer", {Slot(int16), row.address})));
    ASSERT_NE(made, nullptr);
    Palimor::PLTypedArrayPointer* view = PointerOf(made);
    ASSERT_NE(view, nullptr);
    const std::string text = std::to_string(view->GetElementTotal()) + "," +
                             std::to_string(view->GetElementTotal() != 0 ? *reinterpret_cast<int16_t*>(view->GetAddress()) : 0);
    EXPECT_EQ(text, row.text) << row.address - address;
    EXPECT_EQ(view->GetElementSize(), 2u);
    Call(u"__vpz_release_ref", {Slot(made)});
  }
  EXPECT_FALSE(context->HasException());
}

// Typed pointers compare by their views; what is no typed pointer equals
// only null.
TEST_F(PLPointerRuntimeTest, TypedPointerComparisons) {
  PLObject* buffer = Evaluate("new ArrayBuffer(8)");
  (void)buffer;
  PLObject* p = Evaluate("new Uint8Pointer(value0)");
  PLObject* same = Evaluate("new Uint8Pointer(value0)");
  PLObject* moved = Evaluate("new Uint8Pointer(value0, 4)");
  PLObject* none = Evaluate("null");
  PLObject* number = Evaluate("1");
  const struct {
    PLObject* left;
    PLObject* right;
    bool equal;
  } rows[] = {
      {p, same, true},     {p, moved, false},     {p, nullptr, false}, {nullptr, nullptr, true},
      {nullptr, p, false}, {none, nullptr, true}, {number, none, true}, {number, p, false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const uint64_t truth = rows[i].equal ? ~uint64_t{0} : 0;
    EXPECT_EQ(Call(u"__vpz_ptr_operator_equal", {Slot(rows[i].left), Slot(rows[i].right)}), truth);
    EXPECT_EQ(Call(u"__vpz_ptr_operator_not_equal", {Slot(rows[i].left), Slot(rows[i].right)}), ~truth);
  }
  EXPECT_FALSE(context->HasException());
}

// A buffer detached by the owner of its memory maps no bytes any more; a
// mapped buffer of its own grows under the mapping, which then reaches the
// bytes where they moved to (the old storage is gone).
TEST_F(PLPointerRuntimeTest, DetachedAndMovedBuffers) {
  uint8_t memory[32] = {};
  auto* external = new Palimor::PLExternalMemory(memory, sizeof(memory));
  Palimor::PLArrayBuffer* buffer = Palimor::NewExternalArrayBuffer(context, external);
  PLObject* pointer = Evaluate("new Uint8Pointer(1)");
  PointerOf(pointer)->AttachBuffer(buffer, Palimor::elementUint8, 8, -1);
  const uint64_t address = Call(u"__vpz_realize_pointer", {Slot(pointer)});
  ASSERT_NE(address, 0u);
  EXPECT_EQ(Reachable(address), 24u);
  EXPECT_EQ(vm.TranslateAddress(address, 1), memory + 8);
  external->Detach();
  external->Release();
  EXPECT_EQ(Reachable(address), 0u);
  // Mapped again after the detach (the kept mapping or a new one): no byte.
  const uint64_t detached = Call(u"__vpz_realize_pointer", {Slot(pointer)});
  EXPECT_EQ(Reachable(detached), 0u);
  Call(u"__vpz_release_ptr_ref", {detached});

  PLObject* own = Evaluate("new Uint8Pointer(4)");
  const uint64_t mapped = Call(u"__vpz_realize_pointer", {Slot(own)});
  Palimor::PLArrayBuffer* ownBuffer = PointerOf(own)->GetBuffer();
  EXPECT_TRUE(ownBuffer->IsMapped());
  EXPECT_EQ(ownBuffer->Resize(4096), Palimor::PLArrayBuffer::resizeDone);
  EXPECT_EQ(Reachable(mapped), 4u);
  EXPECT_EQ(vm.TranslateAddress(mapped, 4), ownBuffer->GetData());
  Call(u"__vpz_release_ptr_ref", {mapped});
  // The run keeps the window's mapping for the code's next element, until
  // it ends; the kept mapping reaches the bytes where they are after a
  // resize that moved them.
  EXPECT_EQ(Call(u"__vpz_realize_pointer", {Slot(own)}), mapped);
  const uint8_t* before = ownBuffer->GetData();
  EXPECT_EQ(ownBuffer->Resize(1 << 20), Palimor::PLArrayBuffer::resizeDone);
  EXPECT_EQ(Call(u"__vpz_realize_pointer", {Slot(own)}), mapped);
  EXPECT_EQ(vm.TranslateAddress(mapped, 4), ownBuffer->GetData());
  if (ownBuffer->GetData() != before) {
    *static_cast<uint8_t*>(vm.TranslateAddress(mapped + 3, 1)) = 7;
    EXPECT_EQ(ownBuffer->GetData()[3], 7);
  }
  Call(u"__vpz_release_ptr_ref", {mapped});
  Call(u"__vpz_release_ptr_ref", {mapped});
  Palimor::PLObject::Retain(ownBuffer);
  EXPECT_TRUE(ownBuffer->IsMapped());
  run.reset();
  QYSZorvik2Processor::ReleaseRetired();
  EXPECT_FALSE(ownBuffer->IsMapped());
  Palimor::PLObject::Release(ownBuffer);
}

// ++ and -- as the interpreter applies them: prefix answers the operation's
// result, postfix a copy from before; a const object is refused.
TEST_F(PLPointerRuntimeTest, ObjectIncrements) {
  const struct {
    uint64_t form;
    const char* answer;
    const char* after;
  } rows[] = {
      {0, "6", "6"},
      {1, "4", "4"},
      {2, "5", "6"},
      {3, "5", "4"},
  };
  // Form bit 0: --; bit 1: postfix, which compiled code makes of a copy
  // taken first and the prefix operation.
  auto apply = [&](PLObject* object, uint64_t form) {
    const char16_t* call = (form & 1) != 0 ? u"__vpz_operator_decrement" : u"__vpz_operator_increment";
    if ((form & 2) == 0) {
      return Call(call, {Slot(object)});
    }
    const uint64_t before = Call(u"__vpz_clone_object", {Slot(object)});
    Call(u"__vpz_release_ref", {Call(call, {Slot(object)})});
    return before;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.form);
    PLObject* number = Evaluate("5");
    auto* answer = reinterpret_cast<PLObject*>(static_cast<uintptr_t>(apply(number, row.form)));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(TextOf(answer, false), row.answer);
    EXPECT_EQ(TextOf(number, false), row.after);
    Call(u"__vpz_release_ref", {Slot(answer)});
  }
  PLObject* constant = Evaluate("7");
  constant->SetModifiers(constant->GetModifiers() | Palimor::modifierConst);
  EXPECT_EQ(Call(u"__vpz_operator_increment", {Slot(constant)}), 0u);
  EXPECT_EQ(TakeMessage(), "const オブジェクトへのインクリメントです");
  EXPECT_EQ(Call(u"__vpz_operator_decrement", {Slot(constant)}), 0u);
  EXPECT_EQ(TakeMessage(), "const オブジェクトへのデクリメントです");
  EXPECT_EQ(TextOf(constant, false), "7");
  EXPECT_EQ(Call(u"__vpz_operator_increment", {Slot(constant) + 8}), 0u);
  EXPECT_EQ(TakeMessage(), "不正なオブジェクトアドレスです");
}

// A typed parameter's variable views the argument's bytes without being the
// argument.
TEST_F(PLPointerRuntimeTest, TypedParameters) {
  PLObject* int32 = ClassNamed("Int32Pointer");
  PLObject* argument = Evaluate("new Int32Pointer(3) + 1");
  auto* variable = reinterpret_cast<PLObject*>(static_cast<uintptr_t>(Call(u"__vpz_new_typed_parameter", {Slot(int32), Slot(argument)})));
  ASSERT_NE(variable, nullptr);
  EXPECT_NE(PointerOf(variable), PointerOf(argument));
  EXPECT_EQ(PointerOf(variable)->GetAddress(), PointerOf(argument)->GetAddress());
  EXPECT_EQ(PointerOf(variable)->GetElementTotal(), 2u);
  Call(u"__vpz_release_ref", {Slot(variable)});
  auto* none = reinterpret_cast<PLObject*>(static_cast<uintptr_t>(Call(u"__vpz_new_typed_parameter", {Slot(int32), 0})));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Dereference(), nullptr);
  Call(u"__vpz_release_ref", {Slot(none)});
  EXPECT_FALSE(context->HasException());
  EXPECT_EQ(Call(u"__vpz_new_typed_parameter", {Slot(int32), Slot(argument) + 8}), 0u);
  EXPECT_EQ(TakeMessage(), "不正なオブジェクトアドレスです");
}

// The machine's own loads and stores reach the buffer's bytes through a
// mapping's addresses and nothing outside its window: a module whose `peek`
// reads 32 bits at its argument and whose `poke` writes them.
TEST_F(PLPointerRuntimeTest, MachineAccessStaysInsideTheWindow) {
  constexpr uint8_t kSp = QYSZorvik2Processor::REG_SP;
  ZorvikTest::ScriptProgram program;
  const auto peek = program.Function(u"peek");
  program.code.Load(QYSZorvik2Processor::TYPE_64, 1, ZorvikTest::At(kSp, 8));
  program.code.Load(QYSZorvik2Processor::TYPE_UINT32, 0, ZorvikTest::At(1));
  program.code.Ret();
  const auto poke = program.Function(u"poke");
  program.code.Load(QYSZorvik2Processor::TYPE_64, 1, ZorvikTest::At(kSp, 8));
  program.code.Load(QYSZorvik2Processor::TYPE_64, 2, ZorvikTest::At(kSp, 16));
  program.code.Store(QYSZorvik2Processor::TYPE_INT32, ZorvikTest::At(1), 2);
  program.code.Move(0, 2);
  program.code.Ret();
  std::vector<uint8_t> bytes = program.Build();
  QYSZorvik2::ExecutableModule module;
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  ASSERT_EQ(module.Load(&file), 0);
  ASSERT_EQ(vm.AttachModule(&module, -1), nullptr);
  const uint64_t code = uint64_t{QYSZorvik2::ExecutableModule::SEGMENT_CODE | static_cast<uint32_t>(module.index)}
                        << 32;
  // "ok:VALUE" or "fault" for a call of the function at offset.
  auto call = [&](uint32_t offset, std::vector<uint64_t> arguments) {
    QYSZorvik2::ThreadObject* thread = vm.AcquireThread();
    const char16_t* error = thread->CallFunction(code + offset, arguments.data(), static_cast<int>(arguments.size()));
    const uint64_t acc = thread->regs[QYSZorvik2Processor::REG_ACC];
    vm.ReleaseThread(thread);
    return error != nullptr ? std::string("fault") : "ok:" + std::to_string(acc);
  };

  PLObject* pointer = Evaluate("new Int32Pointer(4)");
  const uint64_t whole = Call(u"__vpz_realize_pointer", {Slot(pointer)});
  const uint64_t inner = Call(u"__vpz_bound_pointer", {whole + 4, 4});
  ASSERT_NE(inner, 0u);
  const uint32_t peekAt = program.OffsetOf(peek);
  const uint32_t pokeAt = program.OffsetOf(poke);
  EXPECT_EQ(call(pokeAt, {whole + 4, 0x12345678}), "ok:" + std::to_string(0x12345678));
  EXPECT_EQ(call(pokeAt, {whole + 12, 9}), "ok:9");
  EXPECT_EQ(Run("result = '' + value0[1] + ',' + value0[3];", false), std::to_string(0x12345678) + ",9");
  const struct {
    uint64_t address;
    const char* answer;
  } rows[] = {
      {whole + 4, "ok:305419896"}, {whole + 12, "ok:9"}, {whole + 13, "fault"}, {whole + 16, "fault"},
      {inner, "ok:305419896"},     {inner + 1, "fault"}, {inner + 4, "fault"},  {0, "fault"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(call(peekAt, {row.address}), row.answer) << std::hex << row.address;
  }
  EXPECT_EQ(call(pokeAt, {inner + 4, 1}), "fault");
  EXPECT_EQ(Run("result = value0[2];", false), "0");

  // A buffer detached by the owner of its memory reads as no bytes in the
  // next run.
  uint8_t memory[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  auto* external = new Palimor::PLExternalMemory(memory, sizeof(memory));
  PLObject* view = Evaluate("new Uint8Pointer(1)");
  PointerOf(view)->AttachBuffer(Palimor::NewExternalArrayBuffer(context, external), Palimor::elementUint8, 0, -1);
  const uint64_t mapped = Call(u"__vpz_realize_pointer", {Slot(view)});
  EXPECT_EQ(call(peekAt, {mapped + 4}), "ok:2");
  external->Detach();
  external->Release();
  EXPECT_EQ(call(peekAt, {mapped + 4}), "fault");
  EXPECT_EQ(call(peekAt, {mapped}), "fault");
  ASSERT_EQ(vm.DetachModule(&module), nullptr);
}

TEST_F(PLPointerRuntimeTest, CreatingTooLargeABuffer) {
  EXPECT_EQ(Call(u"__vpz_create_pointer", {uint64_t{SSystem::kMaxPalimorBufferBytes} + 1}), 0u);
  EXPECT_EQ(TakeMessage(), "ArrayBuffer の長さが上限を超えています");
  EXPECT_NE(Call(u"__vpz_create_pointer", {0}), 0u);
}

}  // namespace
