// Structure declarations and memory accesses chosen by the input, run as a
// Palimor script: structures with scalar, array, nested, self-nesting and
// duplicate members, bases and embedded structures (each declared by a run
// of its own), then at most 48 operations on structure values, typed
// pointers and array buffers (counts at the limits, indexes out of range,
// pointer arithmetic past both ends, casts, memset and memmove,
// re-pointing), each inside try so that the run goes on. Every access ends in a value or
// an exception, never outside a buffer.
//
//   scripts/fuzz.sh palimor_structures -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_script_policy.h"
#include "palimor_fuzz_support.h"

namespace {

// The input bytes act as a stream of choices: each call to Next spends one byte to pick a table
// entry, a branch or a number, and the picks are pasted together into script source text.
// Declaration writes one struct and Operation one statement, both drawing on the same Input, so
// the order of the picks decides what every later byte means. The entry point collects the
// declarations and then the operations in one array of scripts and runs them in that order on one
// context, so that the operations can name the structures declared before them.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool More() const { return m_at < m_size; }
  // Gives a value from 0 to range - 1. Once the bytes run out every pick is 0, so a generator cut
  // short still finishes its text with the first choices. The range must not be 0, because it is
  // the divisor.
  unsigned Next(unsigned range) { return m_at < m_size ? m_data[m_at++] % range : 0; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

constexpr const char* kScalars[] = {"boolean", "byte", "short", "char", "int", "long", "float", "double"};
constexpr const char* kPointers[] = {"Uint8Pointer", "Int8Pointer",  "Uint16Pointer", "Int16Pointer", "Uint32Pointer",
                                     "Int32Pointer", "Int64Pointer", "Float32Pointer", "Float64Pointer"};
constexpr const char* kCounts[] = {"0", "1", "2", "3", "7", "-1", "0x7FFFFFFF", "0x80000000", "65536", "0x40000001"};
constexpr const char* kValues[] = {"0", "1", "-1", "255", "3.7", "-2.5", "0x7FFFFFFFFFFFFFFF", "'x'", "null", "[1, 2, 3]"};

std::string Pick(Input& in, const char* const* table, size_t count) { return table[in.Next(static_cast<unsigned>(count))]; }
// Needs a local named in, and a real array rather than a pointer for std::size. The table's length
// is the range of the pick, so adding an entry changes what existing inputs generate.
#define PICK(table) Pick(in, table, std::size(table))

std::string Structure(unsigned index) { return "S" + std::to_string(index); }

// With no bytes left and s = 1 this gives "struct S1 extends S0, S0 { };": each pick is 0, which
// takes both base branches and leaves no members.
std::string Declaration(Input& in, unsigned s) {
  std::string text;
  {
    text += "struct " + Structure(s);
    // The s > 0 test also keeps Next(s) from dividing by 0. Bases come from lower indexes only.
    if (s > 0 && in.Next(3) == 0) {
      text += " extends " + Structure(in.Next(s));
      if (in.Next(2) == 0) {
        text += ", " + Structure(in.Next(s));
      }
    }
    text += " {";
    unsigned members = in.Next(6);
    for (unsigned m = 0; m < members; ++m) {
      unsigned kind = in.Next(12);
      // Kinds 0 to 7 are scalars, 8 to 10 an earlier structure, 11 the structure itself. For S0,
      // which has no earlier one, 8 to 10 fall through to "int".
      std::string type = kind < 8 ? kScalars[kind] : kind < 11 && s > 0 ? Structure(in.Next(s)) : kind == 11 ? Structure(s) : "int";
      // Five names for up to five members, so duplicates come up readily.
      text += " " + type + " m" + std::to_string(in.Next(5));
      if (in.Next(3) == 0) {
        text += "[" + PICK(kCounts) + "]";
      }
      if (in.Next(4) == 0) {
        text += " = " + PICK(kValues);
      }
      text += ";";
    }
    text += " };\n";
  }
  return text;
}

// The five names are picked before the switch, even those the chosen case ignores. Bytes 1, 0, 0,
// 0, 2, 1, 3 give v1, v0, p0, S0, m2, case 1 and value 3: "v1.m2 = 255;".
std::string Operation(Input& in, unsigned structures) {
  std::string v = "v" + std::to_string(in.Next(4));
  std::string w = "v" + std::to_string(in.Next(4));
  std::string p = "p" + std::to_string(in.Next(2));
  std::string s = Structure(in.Next(structures));
  std::string member = "m" + std::to_string(in.Next(5));
  switch (in.Next(14)) {
    case 0: return v + " = new " + s + "(" + PICK(kCounts) + ");";
    case 1: return v + "." + member + " = " + PICK(kValues) + ";";
    case 2: return "r = " + v + "." + member + "; r = r + 1;";
    case 3: return "r = " + v + "[" + PICK(kCounts) + "];";
    case 4: return v + " = " + v + (in.Next(2) ? " + " : " - ") + PICK(kCounts) + ";";
    case 5: return in.Next(2) ? v + "++;" : v + "--;";
    case 6: return p + " = new " + PICK(kPointers) + "(" + (in.Next(2) ? v : PICK(kCounts)) + ");";
    case 7: return p + "[" + PICK(kCounts) + "] = " + PICK(kValues) + ";";
    case 8: return "ArrayBuffer.memset(" + p + ", " + PICK(kValues) + ", " + PICK(kCounts) + ");";
    case 9: return "ArrayBuffer.memmove(" + p + ", " + v + ", " + PICK(kCounts) + ");";
    case 10: return v + " = (" + s + ")" + w + ";";
    case 11: return "r = " + v + ".equals(" + w + ") + Structure.sizeof(" + s + ");";
    case 12: return v + " = new " + s + "(new ArrayBuffer(" + PICK(kCounts) + "), " + PICK(kCounts) + ", " + PICK(kCounts) + ");";
    default: return v + " = " + w + "; " + p + " = " + v + "." + member + ";";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size > 4096) {
    return 0;
  }
  Input in(data, size);
  unsigned structures = 1 + in.Next(4);
  // Room for four declarations at most, plus the operations at index structures.
  std::string scripts[5];
  for (unsigned s = 0; s < structures; ++s) {
    scripts[s] = Declaration(in, s);
  }
  std::string& operations = scripts[structures];
  // The variables start as null, so an operation may meet one that was never assigned.
  operations = "var r = null; var v0 = null, v1 = null, v2 = null, v3 = null; var p0 = null, p1 = null;\n";
  for (int step = 0; step < 48 && in.More(); ++step) {
    operations += "try { " + Operation(in, structures) + " } catch (e) {}\n";
  }
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0);
  machine->SetPolicy(SSystem::SScriptPolicy::Nothing());
  {
    Palimor::PLContext context(machine);
    // The bound is inclusive because the last script holds the operations.
    for (unsigned s = 0; s <= structures; ++s) {
      SSystem::SString text(scripts[s].c_str());
      // Made anew in each pass, so the 100 ms is given per script, not for the whole input.
      PalimorFuzz::Watchdog watchdog(&context, std::chrono::milliseconds(100));
      machine->RunScriptText(&context, text.GetString(), u"input.txt");
      // An exception left by one script is dropped here, before the next one runs on the same
      // context.
      context.ClearException();
    }
  }
  // The inner block has already ended the context, which was built on this machine.
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  return 0;
}
