#include "support/qys_jit_program_generator.h"

#include <cstring>

#include "common/script_vm/qys_processor_subops.h"
#include "support/qys_script_assembler.h"

namespace ZorvikTest {
namespace {

// Registers the straight-line code writes and reads; the loop counters and
// their test register stay out of its reach.
constexpr uint8_t kFirstWork = 16;
constexpr uint32_t kWorkCount = 24;
constexpr uint8_t kLoopCounter = 200;  // 200-203 by nesting depth
constexpr uint8_t kLoopTest = 210;
constexpr uint8_t kDataBase = 10;
constexpr uint8_t kSecondBase = 11;
constexpr uint8_t kIndex = 12;
// bp's offset in the stack block: frame accesses reach [bp - 128, bp + 192)
// with bp up to 64 bytes higher, below the slots that pushes and calls use
// at the block's top.
constexpr uint32_t kFrameBase = 128;

uint64_t BitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return bits;
}

class ProgramWriter {
 public:
  ProgramWriter(const std::function<uint32_t(uint32_t)>& choose, uint64_t stackAddress)
      : m_choose(choose), m_stackAddress(stackAddress) {}

  GeneratedProgram Write(uint64_t dataAddress, uint64_t secondAddress) {
    GeneratedProgram program;
    const int leaves = static_cast<int>(m_choose(3));
    for (int i = 0; i < leaves; ++i) {
      m_leaves.push_back(m_code.NewLabel());
    }
    Block(0, 6 + m_choose(30));
    m_code.Ret();
    program.functions.push_back(0);
    for (ScriptAssembler::Label leaf : m_leaves) {
      m_code.Bind(leaf);
      program.functions.push_back(m_code.Here());
      for (uint32_t i = 0, n = 1 + m_choose(8); i < n; ++i) {
        Straight();
      }
      m_code.Ret();
    }
    program.code = m_code.Finish();
    for (uint32_t r = 0; r < kWorkCount; ++r) {
      program.registers.push_back({static_cast<uint8_t>(kFirstWork + r), Value()});
    }
    program.registers.push_back({kDataBase, dataAddress});
    program.registers.push_back({kSecondBase, secondAddress});
    program.registers.push_back({kIndex, m_choose(6)});
    program.registers.push_back({9, m_stackAddress + kFrameBase});
    return program;
  }

 private:
  uint8_t Work() { return static_cast<uint8_t>(kFirstWork + m_choose(kWorkCount)); }
  // A register to read: mostly work registers, sometimes the constants.
  uint8_t Source() { return m_choose(8) == 0 ? static_cast<uint8_t>(240 + m_choose(11)) : Work(); }

  uint64_t Value() {
    static const uint64_t kValues[] = {
        0, 1, 2, 3, 31, 32, 63, 64, 65, 200, ~uint64_t{0}, 0x8000000000000000ull,
        0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFF, 0x80000000, 0x100000000ull, BitsOf(0.0),
        BitsOf(-0.0), BitsOf(1.5), BitsOf(-1e300), BitsOf(3.0e9), 0x7FF8000000000000ull,
        0xFFF0000000000000ull, 0x7FF0000000000001ull};
    const uint32_t pick = m_choose(32);
    if (pick < sizeof(kValues) / sizeof(kValues[0])) {
      return kValues[pick];
    }
    return (uint64_t{m_choose(0x10000)} << 48) ^ (uint64_t{m_choose(0x10000)} << 24) ^
           m_choose(0x1000000);
  }

  // Mostly inside the 96-byte blocks (with the index up to 11 << 3), now
  // and then at or past an edge.
  int32_t Offset() {
    static const int32_t kEdges[] = {92, 95, 96, -1, -8, 0x40000000};
    if (m_choose(16) == 0) {
      return kEdges[m_choose(sizeof(kEdges) / sizeof(kEdges[0]))];
    }
    return static_cast<int32_t>(m_choose(3)) * 4;
  }

  void Memory() {
    const uint8_t type = static_cast<uint8_t>(m_choose(8));
    const uint8_t base = m_choose(2) ? kDataBase : kSecondBase;
    const bool indexed = m_choose(3) == 0;
    const ScriptMemory at = indexed ? AtIndex(base, kIndex, static_cast<uint8_t>(m_choose(4)),
                                              Offset())
                                    : At(base, Offset());
    if (m_choose(2)) {
      m_code.Load(type, Work(), at);
    } else {
      m_code.Store(type, at, Source());
    }
  }

  // Frame accesses stay in the lower part of the stack block, below every
  // slot a push or a call uses, so no return address is read or changed;
  // now and then bp lies far outside the block and every access faults.
  void Frame() {
    const uint8_t type = static_cast<uint8_t>(m_choose(8));
    const int32_t offset = static_cast<int32_t>(m_choose(32)) * 8 - 128 + static_cast<int32_t>(m_choose(2));
    switch (m_choose(5)) {
      case 0: m_code.LoadFrame(type, Work(), offset); break;
      case 1: m_code.StoreFrame(type, offset, Source()); break;
      case 2: m_code.LoadFrameIndexed(type, Work(), kIndex, static_cast<uint8_t>(m_choose(4)), offset); break;
      case 3: m_code.StoreFrameIndexed(type, kIndex, static_cast<uint8_t>(m_choose(4)), offset, Source()); break;
      default:
        m_code.MoveImmediate(9, m_stackAddress + (m_choose(8) == 0 ? 0x10000 : kFrameBase + m_choose(64)));
        break;
    }
  }

  void Straight() {
    static const uint8_t kTwo[] = {0x90, 0x92, 0x93, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6,
                                   0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xB0, 0xB1, 0xB2,
                                   0xB3, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xC0, 0xC1, 0xC2,
                                   0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC,
                                   0xCD};
    switch (m_choose(14)) {
      case 0: case 1: case 2:
        m_code.Op2(kTwo[m_choose(sizeof(kTwo))], Work(), Source());
        break;
      case 3:
        m_code.ShiftImmediate(static_cast<uint8_t>(0x94 + m_choose(3)), Work(), Source(),
                              static_cast<uint8_t>(m_choose(4) == 0 ? m_choose(256) : m_choose(70)));
        break;
      case 4:
        if (m_choose(2)) {
          m_code.AddImmediate(Work(), Source(), static_cast<int32_t>(Value()));
        } else {
          m_code.MulImmediate(Work(), Source(), static_cast<int32_t>(Value()));
        }
        break;
      case 5:
        m_code.MoveImmediate(Work(), Value());
        break;
      case 6:
        m_code.Op1(static_cast<uint8_t>(0x9C + m_choose(3)), Work());
        break;
      case 7: case 8:
        Memory();
        break;
      case 9:
        Frame();
        break;
      case 10:
        m_code.MaskMove(Work(), Source(), Source());
        break;
      case 11:
        Extended();
        break;
      case 12:
        m_code.Hint(static_cast<uint8_t>(m_choose(10)), Work());
        break;
      default:
        m_code.Nop();
        break;
    }
  }

  // A sub-operation that the table defines.
  template <class Table>
  uint8_t DefinedSub(const Table& table) {
    uint32_t defined = 0;
    for (const auto& entry : table) {
      defined += entry != nullptr;
    }
    uint32_t pick = m_choose(defined);
    for (uint32_t sub = 0; sub < table.size(); ++sub) {
      if (table[sub] != nullptr && pick-- == 0) {
        return static_cast<uint8_t>(sub);
      }
    }
    return 0;
  }

  // The extended opcodes with any sub-operation (undefined ones are
  // illegal instructions both ways; the packed ones mostly defined) on even
  // work registers.
  void Extended() {
    const uint8_t sub = static_cast<uint8_t>(m_choose(16) == 0 ? m_choose(256) : m_choose(0x10));
    const uint8_t d = static_cast<uint8_t>(kFirstWork + 2 * m_choose(kWorkCount / 2));
    const uint8_t s = static_cast<uint8_t>(kFirstWork + 2 * m_choose(kWorkCount / 2));
    switch (m_choose(5)) {
      case 0: m_code.Math(static_cast<uint8_t>(m_choose(12)), d, s); break;
      case 1:
        m_code.Packed(m_choose(4) == 0 ? sub : DefinedSub(QYSZorvik2Processor::entryPacked), d, s);
        break;
      case 2:
        m_code.PackedShift(
            m_choose(4) == 0 ? sub : DefinedSub(QYSZorvik2Processor::entryPackedShift), d, s,
            static_cast<uint8_t>(m_choose(40)));
        break;
      case 3: Float32(sub, d, s); break;
      default: m_code.Vector(static_cast<uint8_t>(m_choose(3)), Pairing(d), s, static_cast<uint8_t>(m_choose(256))); break;
    }
  }

  // Now and then the odd register after an even one (a pair operand that
  // straddles two pairs).
  uint8_t Pairing(uint8_t even) {
    return static_cast<uint8_t>(even + (m_choose(8) == 0 && even + 1u < kFirstWork + kWorkCount));
  }

  // 32-bit float operations: every defined row (up to 0x37) often, the
  // others now and then.
  void Float32(uint8_t sub, uint8_t d, uint8_t s) {
    if (m_choose(2)) {
      sub = static_cast<uint8_t>(m_choose(0x38));
    }
    m_code.Float32(sub, Pairing(d), Pairing(s));
  }

  void Block(int depth, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t pick = m_choose(16);
      if (pick < 9 || depth > 3) {
        Straight();
      } else if (pick < 11) {
        ForwardBranch(depth);
      } else if (pick == 11) {
        Loop(depth);
      } else if (pick == 12 && !m_leaves.empty()) {
        m_code.Call(m_leaves[m_choose(static_cast<uint32_t>(m_leaves.size()))]);
      } else if (pick == 13) {
        PushPop();
      } else if (pick == 14) {
        SystemCall();
      } else {
        m_code.AddSP(0);
      }
    }
  }

  void ForwardBranch(int depth) {
    const ScriptAssembler::Label over = m_code.NewLabel();
    switch (m_choose(3)) {
      case 0: m_code.CJump(Source(), over); break;
      case 1: m_code.CnJump(Source(), over); break;
      default: m_code.Jump(over); break;
    }
    Block(depth + 1, 1 + m_choose(4));
    m_code.Bind(over);
  }

  void Loop(int depth) {
    const uint8_t counter = static_cast<uint8_t>(kLoopCounter + depth);
    const ScriptAssembler::Label top = m_code.NewLabel();
    m_code.MoveImmediate(counter, 1 + m_choose(12));
    m_code.Bind(top);
    Block(depth + 1, 1 + m_choose(5));
    m_code.AddImmediate(counter, counter, -1);
    m_code.Move(kLoopTest, counter);
    m_code.Op2(0xC0, kLoopTest, 240);  // cmp.ne against #zero
    m_code.CJump(kLoopTest, top);
  }

  // Balanced, so no return address moves.
  void PushPop() {
    const uint32_t count = 1 + m_choose(3);
    if (m_choose(2)) {
      for (uint32_t i = 0; i < count; ++i) {
        m_code.Push(Source());
      }
      Straight();
      for (uint32_t i = 0; i < count; ++i) {
        m_code.Pop(Work());
      }
      return;
    }
    const uint8_t first = static_cast<uint8_t>(kFirstWork + m_choose(kWorkCount - count));
    m_code.PushMany(first, static_cast<uint8_t>(count));
    Straight();
    m_code.PopMany(static_cast<uint8_t>(kFirstWork + m_choose(kWorkCount - count)),
                   static_cast<uint8_t>(count));
  }

  // Native 0 with an argument, now and then the failing native 1, an index
  // nothing is bound to, or the natives that move or free the second data
  // block.
  void SystemCall() {
    m_code.Push(Source());
    static const int32_t kRare[] = {1, 77, 3, 4};
    const uint32_t pick = m_choose(18);
    m_code.SystemCall(pick < 14 ? 0 : kRare[pick - 14]);
    m_code.Pop(Work());
  }

  const std::function<uint32_t(uint32_t)>& m_choose;
  uint64_t m_stackAddress;
  ScriptAssembler m_code;
  std::vector<ScriptAssembler::Label> m_leaves;
};

}  // namespace

GeneratedProgram GenerateJitProgram(const std::function<uint32_t(uint32_t)>& choose,
                                    uint64_t dataAddress, uint64_t secondAddress,
                                    uint64_t stackAddress, uint32_t stackSize) {
  // Pushes, calls and the frame region all fit in the test stacks.
  (void)stackSize;
  return ProgramWriter(choose, stackAddress).Write(dataAddress, secondAddress);
}

}  // namespace ZorvikTest
