// Script memory from a script: 250,000 rounds, each writing and reading
// back one member of a structure element and one element of an Int32Pointer
// (1 M accesses in all), over 1,000 structures { int a; double b; } and
// 1,000 ints. The peer is Python 3 doing the same loop with
// struct.pack_into and struct.unpack_from on bytearrays, timed by
// bench/palimor_structures_struct.py; scripts/bench_palimor_structures.sh
// runs both side by side and prints the ratio.
#include <benchmark/benchmark.h>

#include "palimor_bench_support.h"

namespace {

constexpr const char* kProgram =
    "var s = new Record(1000); var q = new Int32Pointer(1000); var sum = 0;\n"
    "for (var i = 0; i < 250000; i++) {\n"
    "  var k = i % 1000; var e = s[k];\n"
    "  e.a = i; sum += e.a;\n"
    "  q[k] = i; sum += q[k];\n"
    "}\n";

void PalimorStructures(benchmark::State& state) {
  PalimorBench::RunPalimorProgram(state, kProgram, "struct Record { int a; double b; };");
}
BENCHMARK(PalimorStructures)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace
