// The module builder's emitters: the encodings byte for byte, the side
// tables, and a module built with it that loads, links and runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_executable_module_maker.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "qys_module_fixture.h"
#include "support/qys_test_machine.h"

namespace {

using QYSZorvik2::ExecutableModuleMaker;
using MakerBytes = std::vector<uint8_t>;

// Returns a copy of the whole stream. The position is put back afterwards because the emitters
// append at it: a test can look at the bytes halfway and go on emitting.
MakerBytes StreamBytes(SSystem::SSmartBuffer& stream) {
  MakerBytes bytes(static_cast<size_t>(stream.GetLength()));
  const uint64_t position = stream.GetPosition();
  stream.Seek(0, SSystem::SFileInterface::SeekBegin);
  stream.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  stream.Seek(static_cast<int64_t>(position), SSystem::SFileInterface::SeekBegin);
  return bytes;
}

// Runs one emitter on a fresh maker, so the code starts at offset 0 and no case sees another's
// bytes. The lambdas capture nothing, which lets them convert to this plain function pointer.
MakerBytes Emitted(void (*emit)(ExecutableModuleMaker&)) {
  ExecutableModuleMaker maker;
  emit(maker);
  return StreamBytes(maker.code);
}

TEST(ScriptModuleMaker, Encodings) {
  struct Case {
    const char* what;
    void (*emit)(ExecutableModuleMaker&);
    MakerBytes bytes;
  };
  // Multi-byte fields are little-endian. The 7-byte form 0x98 ends in a 32-bit value, the 10-byte
  // form 0x9B in a 64-bit one; -2147483648 takes the long form though it would fit 32 bits. In
  // loads and stores the second byte holds the base register shifted left by 3. A base too large
  // for that field, such as 20 or 200, leaves 15 there and goes into the index byte. Base 9 has
  // opcodes of its own, which carry a displacement even when it is 0.
  const Case cases[] = {
      {"move 2147483647", [](ExecutableModuleMaker& m) { m.EmitMoveInteger(5, 2147483647); },
       {0x98, 0x05, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"move 2147483648", [](ExecutableModuleMaker& m) { m.EmitMoveInteger(5, 2147483648); },
       {0x9B, 0x05, 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0}},
      {"move -2147483648", [](ExecutableModuleMaker& m) { m.EmitMoveInteger(1, -2147483648LL); },
       {0x9B, 0x01, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"move -2147483647", [](ExecutableModuleMaker& m) { m.EmitMoveInteger(1, -2147483647); },
       {0x98, 0x01, 0xF0, 0x01, 0x00, 0x00, 0x80}},
      {"move 0, 1, -1",
       [](ExecutableModuleMaker& m) {
         // These three values need no immediate: the source operands 240, 241 and 242 yield 0, 1
         // and -1, so each move takes 3 bytes.
         m.EmitMoveInteger(3, 0);
         m.EmitMoveInteger(3, 1);
         m.EmitMoveInteger(3, -1);
       },
       {0x90, 3, 240, 0x90, 3, 241, 0x90, 3, 242}},
      {"move pi and the other constants",
       [](ExecutableModuleMaker& m) {
         // Negative zero gets operand 240, the same as integer 0, so its sign is not kept. A real
         // without a constant operand, like 2.5 in the next case, goes out as its 8-byte double.
         m.EmitMoveReal(2, 3.14159265358979);
         m.EmitMoveReal(2, -0.0);
         m.EmitMoveReal(2, 1.0);
       },
       {0x90, 2, 250, 0x90, 2, 240, 0x90, 2, 249}},
      {"move 2.5", [](ExecutableModuleMaker& m) { m.EmitMoveReal(4, 2.5); },
       {0x9B, 4, 0, 0, 0, 0, 0, 0, 0x04, 0x40}},
      {"load, base 20 as the index", [](ExecutableModuleMaker& m) { m.EmitLoad(7, 1, 20, 0, -1); },
       {0x82, 1 | 15 << 3, 20, 7}},
      {"load with displacement", [](ExecutableModuleMaker& m) { m.EmitLoad(7, 0, 3, -4, -1); },
       {0x81, 3 << 3, 7, 0xFC, 0xFF, 0xFF, 0xFF}},
      {"load with index and displacement", [](ExecutableModuleMaker& m) { m.EmitLoad(7, 0x83, 3, 8, 5); },
       {0x83, 0x83 | 3 << 3, 5, 7, 8, 0, 0, 0}},
      {"load plain", [](ExecutableModuleMaker& m) { m.EmitLoad(7, 2, 4, 0, -1); }, {0x80, 2 | 4 << 3, 7}},
      {"load from bp", [](ExecutableModuleMaker& m) { m.EmitLoad(7, 0, 9, 0, -1); },
       {0x88, 0, 7, 0, 0, 0, 0}},
      {"load from bp with index", [](ExecutableModuleMaker& m) { m.EmitLoad(7, 0x20, 9, 16, 6); },
       {0x89, 0x20, 6, 7, 16, 0, 0, 0}},
      {"store to bp", [](ExecutableModuleMaker& m) { m.EmitStore(2, 1, 9, -8); },
       {0x8A, 1, 2, 0xF8, 0xFF, 0xFF, 0xFF}},
      {"store plain and with displacement",
       [](ExecutableModuleMaker& m) {
         // A displacement of 0 is left out and the opcode changes with it: 3 bytes for the first
         // store, 7 for the second.
         m.EmitStore(2, 0, 5, 0);
         m.EmitStore(2, 0, 5, 12);
       },
       {0x84, 5 << 3, 2, 0x85, 5 << 3, 2, 12, 0, 0, 0}},
      {"store, base 200 as the index",
       [](ExecutableModuleMaker& m) {
         m.EmitStore(2, 7, 200, 0);
         m.EmitStore(2, 7, 200, 1);
       },
       {0x86, 7 | 15 << 3, 200, 2, 0x87, 7 | 15 << 3, 200, 2, 1, 0, 0, 0}},
      {"jump back to 0 from 10",
       [](ExecutableModuleMaker& m) {
         // The jump is relative to its own end. It starts at 10 and takes 5 bytes, so the end is
         // 15 and the field holds 0 - 15 = -15, which is F1 FF FF FF.
         m.SetCodePosition(0);
         const uint8_t filler[10] = {};
         m.code.Write(filler, 10);
         EXPECT_EQ(m.EmitJump(0), 15u);
       },
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0xF1, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Emitted(c.emit), c.bytes) << c.what;
  }
}

TEST(ScriptModuleMaker, AConditionalJumpAtOffset100PatchedTo40) {
  ExecutableModuleMaker maker;
  const MakerBytes filler(100, 0xFE);
  maker.code.Write(filler.data(), 100);
  // The return value is the end of the jump, which PatchJump later takes to find the field: 100 +
  // opcode + register + 4 bytes = 106, with the field at 102.
  const uint32_t end = maker.EmitConditionalJump(4);
  EXPECT_EQ(end, 106u);
  MakerBytes code = StreamBytes(maker.code);
  int32_t relative;
  std::memcpy(&relative, code.data() + 102, 4);
  EXPECT_EQ(relative, -106);  // to offset 0 until patched
  // Moves the write position 3 bytes past the jump, to 109, so the patch has to go back to 102 and
  // then return.
  maker.EmitMoveInteger(1, 0);
  maker.PatchJump(end, 40);
  EXPECT_EQ(maker.GetCodePosition(), 109u);  // the position stays
  // The earlier vector is a copy taken before the patch, so the stream is read again. The new
  // distance is 40 - 106 = -66.
  code = StreamBytes(maker.code);
  EXPECT_EQ(code[100], 0xD2);
  EXPECT_EQ(code[101], 4);
  std::memcpy(&relative, code.data() + 102, 4);
  EXPECT_EQ(relative, -66);
}

TEST(ScriptModuleMaker, SystemCallNamesAreNumberedOnceAndEveryUseIsKept) {
  ExecutableModuleMaker maker;
  maker.EmitSystemCall(u"SSystem::Trace");
  maker.EmitSystemCall(u"memmove");
  maker.EmitSystemCall(u"SSystem::Trace");
  EXPECT_EQ(maker.syscall_names.GetLength(), 2u);
  ASSERT_EQ(maker.syscall_references.GetLength(), 3u);
  // A reference is the offset of the 4-byte index, one past the opcode. The calls start at 0, 5
  // and 10, so the third reference is 11.
  EXPECT_EQ(maker.syscall_references[0], 1u);
  EXPECT_EQ(maker.syscall_references[2], 11u);
  EXPECT_EQ(StreamBytes(maker.code),
            (MakerBytes{0xD6, 0, 0, 0, 0, 0xD6, 1, 0, 0, 0, 0xD6, 0, 0, 0, 0}));
}

TEST(ScriptModuleMaker, StringsAreAlignedZeroEndedConstants) {
  ExecutableModuleMaker maker;
  const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
  // Seven bytes leave the data at an odd offset. The string must start at 8, after one zero byte
  // of padding.
  maker.data.Write(seven, 7);
  maker.EmitMoveString(u"A");
  const MakerBytes data = StreamBytes(maker.data);
  EXPECT_EQ(data, (MakerBytes{1, 2, 3, 4, 5, 6, 7, 0, 'A', 0, 0, 0, 0, 0}));
  // The 64-bit value is the address of the string: low half 8, its offset in the data, and high
  // half 0x05000000, which still lacks the module index.
  EXPECT_EQ(StreamBytes(maker.code), (MakerBytes{0x9B, 0, 8, 0, 0, 0, 0, 0, 0, 0x05}));
  ASSERT_EQ(maker.data_references.GetLength(), 1u);
  // The reference points at the start of the 64-bit field, behind opcode and register, not at its
  // high half.
  EXPECT_EQ(maker.data_references[0], 2u);
  // A null string adds neither data nor a reference, so the size stays at 8 + 6 = 14.
  maker.EmitMoveString(nullptr);
  EXPECT_EQ(maker.data_references.GetLength(), 1u);
  EXPECT_EQ(maker.GetDataSize(), 14u);
}

TEST(ScriptModuleMaker, PositionRecordsStayOrderedByOffset) {
  ExecutableModuleMaker maker;
  VKLObject sourceA;
  VKLObject sourceB;
  maker.AddPositionRecord(10, &sourceA, 1);
  maker.AddPositionRecord(30, &sourceA, 2);
  maker.AddPositionRecord(20, &sourceB, 3);
  // A second record at offset 20 goes behind the first one, so records of equal offset keep the
  // order in which they were added.
  maker.AddPositionRecord(20, &sourceB, 4);
  maker.AddPositionRecord(5, &sourceA, 5);
  std::vector<uint32_t> order;
  for (const auto& record : maker.positions) {
    // The field position holds the third argument, not the code offset that decides the order.
    order.push_back(record.position);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{5, 1, 3, 4, 2}));
}

// What a compiler does: emit, hand the streams and tables to the module file,
// load, link and run.
TEST(ScriptModuleMaker, ABuiltModuleLoadsLinksAndRuns) {
  ExecutableModuleMaker maker;
  // The value needs more than 32 bits, so this move takes 10 bytes and the string's address field
  // begins at offset 12.
  maker.EmitMoveInteger(5, 0x123456789LL);
  maker.EmitMoveString(u"hello");
  maker.EmitSystemCall(u"Test::Print");
  // The length is given because the literal also has a terminating zero.
  maker.code.Write("\xD8", 1);  // ret
  ZorvikTest::ScriptModuleWriter writer;
  writer.image = StreamBytes(maker.code);
  writer.constants = StreamBytes(maker.data);
  writer.AddWholeImageFunction();
  writer.main = 0;
  for (uint32_t reference : maker.data_references) {
    // Linking puts the module index into the high half of the address. With the field at 12 the
    // relocation is 16, and 0x05000000 becomes 0x05000002.
    writer.relocations[1].push_back(reference + 4);  // the high half
  }
  ZorvikTest::ScriptModuleNatives natives;
  for (unsigned i = 0; i < maker.syscall_names.GetLength(); ++i) {
    const SSystem::SString& name = maker.syscall_names.GetString(i);
    natives.names.emplace_back(name.GetString(), name.GetLength());
  }
  natives.positions.assign(maker.syscall_references.begin(), maker.syscall_references.end());
  writer.natives.push_back(natives);

  QYSZorvik2::ExecutableModule module;
  ASSERT_EQ(ZorvikTest::LoadScriptModule(module, writer.Write().bytes), 0);
  ZorvikTest::ScriptTestMachine machine;
  // Occupies index 0 of the machine's table. The emitted call also carries 0, so it reaches native
  // 1 below only if linking rewrites it.
  machine.native_names.Add(new SSystem::SString(u"Other"));
  // The index 2 must match the low part of the object numbers 0x01000002 and 0x05000002 registered
  // next, since linked addresses refer to them.
  module.LinkIndices(2, machine.constructor_names, machine.native_names);
  machine.AddObject(0x01000002, module.image);
  machine.AddObject(0x05000002, module.constants);
  std::u16string printed;
  machine.SetNative(1, [&printed](QYSZorvik2Processor::Context* context, uint64_t*) {
    const uint64_t address = context->regs[QYSZorvik2Processor::REG_ACC];
    // The low half of the address is the offset and the high half the object. The 12 bytes are
    // "hello" with its terminator, 6 characters of 2 bytes.
    const auto* text = static_cast<const char16_t*>(context->TranslateAddress(
        static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), 12));
    printed = text ? std::u16string(text) : u"(untranslatable)";
    context->SetRunState(QYSZorvik2Processor::STATE_ENDED);
    return static_cast<const char16_t*>(nullptr);
  });
  ZorvikTest::ScriptTestShell shell(machine, true);
  shell.SetStack(256);
  shell.SetIp(0, 0x01000002);
  shell.Run();
  EXPECT_EQ(printed, u"hello");
  EXPECT_EQ(shell.regs[5], 0x123456789u);
}

}  // namespace
