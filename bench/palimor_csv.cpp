// Comma-separated values read from a script: a 10 MB text of 8 fields per
// line (numbers, words, quoted fields with commas and doubled quotes, empty
// fields; CR LF line ends) attached to a StringParser and read line by line
// with "parseCommaSeparatedValues", every field's length summed. The peer
// is Python 3's csv module reading the same text (bench/palimor_csv_peer.py
// makes it with the same generator); scripts/bench_palimor_csv.sh runs both
// side by side and prints the ratio.
#include <benchmark/benchmark.h>

#include <string>

#include "allocator_scope.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_prepared_script.h"
#include "common/palimor/pl_virtual_machine.h"

namespace {

// The text bench/palimor_csv_peer.py makes: line i holds i, a word, a
// quoted field with a comma, an empty field, i * 7 % 1000 as a decimal
// fraction, a quoted field with doubled quotes, a long word and the line's
// parity, until 10 MB are reached.
std::u16string MakeText() {
  std::string text;
  const std::string words[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
  for (int i = 0; text.size() < 10u * 1000 * 1000; ++i) {
    text += std::to_string(i) + "," + words[i % 5] + ",\"" + words[(i + 1) % 5] + ", " + words[(i + 2) % 5] + "\",," +
            std::to_string(i * 7 % 1000) + ".5,\"say \"\"" + words[(i + 3) % 5] + "\"\" twice\"," +
            words[i % 5] + words[(i + 4) % 5] + words[(i + 2) % 5] + "," + (i % 2 != 0 ? "odd" : "even") + "\r\n";
  }
  return std::u16string(text.begin(), text.end());
}

constexpr const char16_t* kProgram =
    u"var p = new StringParser(); p.attachString(csvText); var v = new String[8]; var total = 0; var lines = 0;\n"
    u"while (!p.isIndexOverflow()) {\n"
    u"  p.parseCommaSeparatedValues(v);\n"
    u"  for (var i = 0; i < 8; i++) { total += v[i].length(); }\n"
    u"  lines++;\n"
    u"}\n"
    u"fieldUnits = total;\n";

void PalimorCSV(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  std::u16string text = MakeText();
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0x2);
  {
    Palimor::PLContext context(machine);
    context.ReleaseObject(machine->SetMember(&context, u"csvText", context.NewString(text.c_str())));
    context.ReleaseObject(machine->SetMember(&context, u"fieldUnits", context.NewInteger(0, Palimor::integerInt64)));
    Palimor::PLPreparedScript prepared;
    if (prepared.Prepare(machine, kProgram) != 0) {
      state.SkipWithError("the program did not tokenize");
    }
    for (auto _ : state) {
      if (!prepared.IsReady()) {
        break;
      }
      prepared.GetCode().SetCursor(0);
      context.RunCode(prepared.GetCode(), nullptr);
      if (context.HasException()) {
        state.SkipWithError("the program raised");
        break;
      }
    }
    Palimor::PLObject* units = machine->GetMember(&context, u"fieldUnits");
    int64_t count = 0;
    if (units != nullptr && units->GetInteger(count)) {
      state.counters["field_units"] = static_cast<double>(count);
    }
    context.ReleaseObject(units);
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
}
BENCHMARK(PalimorCSV)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace
