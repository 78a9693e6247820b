// The module verifier against the plain reading of its rules, on many
// generated modules: functions of every size (some shorter than an
// instruction template, some aliases and nested ranges), with gaps, in file
// orders that are and are not offset order, then damaged at random. The
// verifier decodes disjoint functions in lanes and collects its checks in
// batches; whatever the layout, it must accept exactly what the rules allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor_decoder.h"
#include "common/script_vm/qys_processor_subops.h"
#include "qys_module_fixture.h"
#include "support/trace_capture.h"

namespace {

using QYSZorvik2Processor::lengthInstruction;
using ZorvikTest::LoadScriptModule;
using ZorvikTest::ScriptAssembler;
using ZorvikTest::ScriptModuleWriter;

using RandomBits = std::mt19937;

uint32_t Below(RandomBits& bits, uint32_t bound) {
  return std::uniform_int_distribution<uint32_t>(0, bound - 1)(bits);
}

// One instruction of a generated function; jumps go to a label before any
// instruction of the function, calls to the start of any function.
void EmitRandomInstruction(ScriptAssembler& a, RandomBits& bits,
                           const std::vector<ScriptAssembler::Label>& here,
                           const std::vector<ScriptAssembler::Label>& functions) {
  // Now and then register 255, which a pair operand may not name.
  const auto reg = [&bits] { return static_cast<uint8_t>(Below(bits, 256) == 0 ? 255 : Below(bits, 250)); };
  switch (Below(bits, 14)) {
    case 0:
      a.Move(reg(), reg());
      break;
    case 1:
      a.AddImmediate(reg(), reg(), static_cast<int32_t>(bits()));
      break;
    case 2:
      a.MoveImmediate(reg(), uint64_t{bits()} << 32 | bits());
      break;
    case 3:
      a.Load(0, reg(), ZorvikTest::At(static_cast<uint8_t>(Below(bits, 15)), 8));
      break;
    case 4:
      a.StoreFrame(0, -16, reg());
      break;
    case 5: {
      // Now and then one register past 255.
      const auto first = static_cast<uint8_t>(2 + Below(bits, 200));
      a.PushMany(first, static_cast<uint8_t>(Below(bits, 64) == 0 ? 257 - first
                                                                  : 1 + Below(bits, 256 - first)));
      break;
    }
    case 6:
      a.CJump(reg(), here[Below(bits, static_cast<uint32_t>(here.size()))]);
      break;
    case 7:
      a.Jump(here[Below(bits, static_cast<uint32_t>(here.size()))]);
      break;
    case 8:
      a.Call(functions[Below(bits, static_cast<uint32_t>(functions.size()))]);
      break;
    case 9:
      a.SystemCall(static_cast<int32_t>(Below(bits, 50)));
      break;
    case 10:
      a.Float32(static_cast<uint8_t>(bits()), reg(), reg());
      break;
    case 11:
      a.Vector(static_cast<uint8_t>(bits()), reg(), reg(), reg());
      break;
    case 12:
      a.Nop();
      break;
    default:
      a.Ret();
      break;
  }
}

// A module of count functions in offset order, some followed by a gap, and
// the code offsets of each.
struct GeneratedFunctions {
  ScriptModuleWriter writer;
  std::vector<uint32_t> starts;
};

GeneratedFunctions GenerateFunctions(RandomBits& bits, uint32_t count) {
  ScriptAssembler a;
  std::vector<ScriptAssembler::Label> functions(count);
  for (auto& label : functions) {
    label = a.NewLabel();
  }
  GeneratedFunctions made;
  std::vector<uint32_t> ends;
  for (uint32_t f = 0; f < count; ++f) {
    // Mostly short functions: many end within a template of the next.
    const uint32_t instructions = Below(bits, 4) == 0 ? 1 + Below(bits, 60) : 1 + Below(bits, 5);
    std::vector<ScriptAssembler::Label> here(instructions);
    for (auto& label : here) {
      label = a.NewLabel();
    }
    a.Bind(functions[f]);
    made.starts.push_back(a.Here());
    for (uint32_t i = 0; i < instructions; ++i) {
      a.Bind(here[i]);
      EmitRandomInstruction(a, bits, here, functions);
    }
    ends.push_back(a.Here());
    for (uint32_t gap = Below(bits, 3) == 0 ? Below(bits, 20) : 0; gap > 0; --gap) {
      a.Byte(static_cast<uint8_t>(bits()));
    }
  }
  made.writer.image = a.Finish();
  for (uint32_t f = 0; f < count; ++f) {
    made.writer.functions.push_back({u"f" + std::u16string(1, static_cast<char16_t>(0x100 + f)),
                                     made.starts[f], ends[f] - made.starts[f], 0, {}});
  }
  return made;
}

// Aliases, nested tails, functions without code, a shuffled file order,
// then one damage: bytes overwritten, a size changed or an entry moved.
void VaryAndDamage(GeneratedFunctions& made, RandomBits& bits) {
  auto& functions = made.writer.functions;
  const uint32_t count = static_cast<uint32_t>(functions.size());
  const uint32_t picked = Below(bits, count);
  switch (Below(bits, 5)) {
    case 0:
      functions.push_back({u"alias", functions[picked].offset, functions[picked].size, 0, {}});
      break;
    case 3: {
      // The picked name again, for the code of another function.
      const auto& other = functions[Below(bits, count)];
      functions.push_back({functions[picked].name, other.offset, other.size, 0, {}});
      break;
    }
    case 1: {
      // A tail that starts at an instruction of the picked function.
      uint32_t at = functions[picked].offset;
      const uint32_t end = at + functions[picked].size;
      for (uint32_t skip = Below(bits, 4); skip > 0 && at + lengthInstruction[made.writer.image[at]] < end;
           --skip) {
        at += lengthInstruction[made.writer.image[at]];
      }
      functions.push_back({u"tail", at, end - at, 0, {}});
      break;
    }
    case 2:
      functions.push_back({u"declared", 0, 0xFFFFFFFF, 0, {}});
      break;
    default:
      break;
  }
  if (Below(bits, 2) == 0) {
    std::shuffle(functions.begin(), functions.end(), bits);
  }
  made.writer.main = made.starts[Below(bits, count)];
  std::vector<uint8_t>& image = made.writer.image;
  switch (Below(bits, 5)) {
    case 0:
      for (uint32_t bytes = 1 + Below(bits, 3); bytes > 0; --bytes) {
        image[Below(bits, static_cast<uint32_t>(image.size()))] = static_cast<uint8_t>(bits());
      }
      break;
    case 1: {
      uint32_t& size = functions[Below(bits, static_cast<uint32_t>(functions.size()))].size;
      if (size != 0xFFFFFFFF) {
        size = size + Below(bits, 7) - 3;
      }
      break;
    }
    case 2:
      made.writer.main = Below(bits, static_cast<uint32_t>(image.size()) + 2);
      break;
    default:
      break;  // undamaged
  }
}

// The rules read plainly: every function decoded on its own.
class PlainVerifier {
 public:
  explicit PlainVerifier(const ScriptModuleWriter& writer) : m_writer(writer) {}

  bool Accepts() {
    const uint64_t length = m_writer.image.size();
    for (const auto& function : Unique()) {
      if (function.size == 0xFFFFFFFF) {
        continue;
      }
      if (uint64_t{function.offset} + function.size > length) {
        return false;
      }
      if (function.size != 0 && !Decode(function.offset, function.offset + function.size)) {
        return false;
      }
    }
    for (const Decoded& function : m_decoded) {
      if (!AgreesWithTheOthers(function) || !TargetsAreInstructions(function)) {
        return false;
      }
    }
    return m_writer.main == 0xFFFFFFFF || IsFunctionStart(m_writer.main);
  }

 private:
  struct Decoded {
    uint32_t start;
    uint32_t end;
    std::set<uint32_t> instructions;
    std::vector<int64_t> jumps;
    std::vector<uint32_t> calls;
  };

  // Of functions with one name, the last one stays.
  std::vector<ZorvikTest::ScriptModuleFunction> Unique() const {
    std::vector<ZorvikTest::ScriptModuleFunction> kept;
    for (size_t i = 0; i < m_writer.functions.size(); ++i) {
      bool replaced = false;
      for (size_t j = i + 1; j < m_writer.functions.size(); ++j) {
        replaced = replaced || m_writer.functions[j].name == m_writer.functions[i].name;
      }
      if (!replaced) {
        kept.push_back(m_writer.functions[i]);
      }
    }
    return kept;
  }

  static int32_t Word(const uint8_t* p) {
    int32_t value;
    std::memcpy(&value, p, 4);
    return value;
  }

  bool Decode(uint32_t start, uint32_t end) {
    const std::vector<uint8_t>& image = m_writer.image;
    Decoded decoded{start, end, {}, {}, {}};
    for (uint32_t at = start; at < end;) {
      const uint8_t* p = image.data() + at;
      const uint32_t length = lengthInstruction[p[0]];
      if (at + length > end || p[0] == 0xFF) {
        return false;
      }
      if ((p[0] == 0xDE || p[0] == 0xDF) && p[1] + p[2] > 256) {
        return false;
      }
      if (p[0] == 0xE4 || p[0] == 0xE5) {
        const uint32_t pairs = QYSZorvik2Processor::PairOperands(p[0], p[1]);
        if (((pairs & QYSZorvik2Processor::PAIR_DEST) && p[2] == 255) ||
            ((pairs & QYSZorvik2Processor::PAIR_SOURCE) && p[3] == 255)) {
          return false;
        }
      }
      if (p[0] == 0xD0) {
        decoded.jumps.push_back(int64_t{at} + 5 + Word(p + 1));
      } else if (p[0] == 0xD2 || p[0] == 0xD3) {
        decoded.jumps.push_back(int64_t{at} + 6 + Word(p + 2));
      } else if (p[0] == 0xD4) {
        decoded.calls.push_back(static_cast<uint32_t>(Word(p + 1)));
      }
      decoded.instructions.insert(at);
      at += length;
    }
    m_decoded.push_back(decoded);
    return true;
  }

  // Where two functions share bytes, they start instructions at the same
  // bytes (then they decode the same instructions there).
  bool AgreesWithTheOthers(const Decoded& function) const {
    for (const Decoded& other : m_decoded) {
      const uint32_t from = std::max(function.start, other.start);
      const uint32_t to = std::min(function.end, other.end);
      for (uint32_t at = from; at < to; ++at) {
        if (function.instructions.count(at) != other.instructions.count(at)) {
          return false;
        }
      }
    }
    return true;
  }

  bool TargetsAreInstructions(const Decoded& function) const {
    for (int64_t target : function.jumps) {
      if (target < 0 || !function.instructions.count(static_cast<uint32_t>(target))) {
        return false;
      }
    }
    for (uint32_t target : function.calls) {
      bool found = false;
      for (const Decoded& other : m_decoded) {
        found = found || other.instructions.count(target) != 0;
      }
      if (!found) {
        return false;
      }
    }
    return true;
  }

  bool IsFunctionStart(uint32_t offset) const {
    for (const Decoded& function : m_decoded) {
      if (function.start == offset) {
        return true;
      }
    }
    return false;
  }

  const ScriptModuleWriter& m_writer;
  std::vector<Decoded> m_decoded;
};

TEST(ScriptModuleVerifierRandom, AcceptsExactlyWhatTheRulesAllow) {
  uint32_t accepted = 0;
  uint32_t refused = 0;
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    RandomBits bits(seed);
    GeneratedFunctions made = GenerateFunctions(bits, 1 + Below(bits, seed % 3 == 0 ? 200 : 24));
    VaryAndDamage(made, bits);
    const bool expected = PlainVerifier(made.writer).Accepts();
    ZorvikTest::TraceCapture trace;
    QYSZorvik2::ExecutableModule module;
    const int result = LoadScriptModule(module, made.writer.Write().bytes);
    ASSERT_EQ(result == 0, expected) << "seed " << seed << ": " << trace.All();
    // A refusal is one line; an acceptance traces nothing.
    EXPECT_EQ(trace.Texts().size(), expected ? 0u : 1u) << "seed " << seed;
    (expected ? accepted : refused) += 1;
  }
  // Both outcomes are common, so both sides of every rule are exercised.
  EXPECT_GT(accepted, 100u);
  EXPECT_GT(refused, 100u);
}

}  // namespace
