// The 3D structures of Palimor called from a script against glm doing the
// same arithmetic in C++: a million Matrix4D × Vector3D4 products (each a new
// Vector3D4, as the script method returns one) and a million quaternion
// slerps into one Quaternion, each in three loop shapes (the call alone in a
// `while` loop, in a `for` loop, its result assigned to a variable). Each
// case is a whole program run by the interpreter, tokenized once; the ratio
// per call goes to docs/benchmarks.md.
#include <benchmark/benchmark.h>

#include <iterator>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "palimor_bench_support.h"

namespace {

constexpr uint32_t kGeometryGroups = 0x10 | 0x20;

constexpr const char* kSetup =
    "var m = new Matrix4D(0.9, -0.2, 0.35, 1.5, 0.1, 1.3, -0.4, -2, 0.25, 0.6, 0.7, 0.5, 0, 0, 0, 1);"
    "var v = new Vector3D4(0.3, -1.2, 2.5, 1);"
    "var a = new Quaternion(0.8, 0.1, -0.3, 0.5).normalize(); var b = new Quaternion(0.2, -0.7, 0.4, 0.55).normalize();"
    "var q = new Quaternion();";

// What a program's loop does each round, which glm's loop does as well.
enum class Work { product, slerp, none };

struct Program {
  const char* text;
  Work work;
};

// Each call in three loop shapes: the statement alone in a `while` loop, the
// same in a `for` loop, and its result assigned to a variable.
constexpr Program kPrograms[] = {
    {"var i = 0; while (i < 1000000) { m.mul(v); i = i + 1; }", Work::product},
    {"var i = 0; while (i < 1000000) { q.slerp(a, b, 0.3); i = i + 1; }", Work::slerp},
    // The loop alone, for how much of the above is the interpreter's own.
    {"var i = 0; while (i < 1000000) { i = i + 1; }", Work::none},
    {"for (var i = 0; i < 1000000; i++) { m.mul(v); }", Work::product},
    {"var w; var i = 0; while (i < 1000000) { w = m.mul(v); i = i + 1; }", Work::product},
    {"for (var i = 0; i < 1000000; i++) { q.slerp(a, b, 0.3); }", Work::slerp},
    {"var r; var i = 0; while (i < 1000000) { r = q.slerp(a, b, 0.3); i = i + 1; }", Work::slerp},
};

void ApplyRuns(benchmark::internal::Benchmark* benchmark) {
  for (int i = 0; i < static_cast<int>(std::size(kPrograms)); ++i) {
    benchmark->Args({1, i});
  }
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->Iterations(1);
}

void PalimorGeometry(benchmark::State& state) {
  PalimorBench::RunPalimorProgram(state, kPrograms[state.range(1)].text, kSetup, kGeometryGroups);
}
BENCHMARK(PalimorGeometry)->Apply(ApplyRuns);

void GlmGeometry(benchmark::State& state) {
  const glm::mat4 m(0.9f, 0.1f, 0.25f, 0.0f, -0.2f, 1.3f, 0.6f, 0.0f, 0.35f, -0.4f, 0.7f, 0.0f, 1.5f, -2.0f, 0.5f,
                    1.0f);
  glm::vec4 v(0.3f, -1.2f, 2.5f, 1.0f);
  glm::quat a = glm::normalize(glm::quat(0.8f, 0.1f, -0.3f, 0.5f));
  glm::quat b = glm::normalize(glm::quat(0.2f, -0.7f, 0.4f, 0.55f));
  const Work work = kPrograms[state.range(1)].work;
  for (auto _ : state) {
    for (int i = 0; i < 1000000; ++i) {
      benchmark::DoNotOptimize(v);
      benchmark::DoNotOptimize(a);
      if (work == Work::none) {
        continue;
      }
      if (work == Work::product) {
        glm::vec4 product = m * v;
        benchmark::DoNotOptimize(product);
      } else {
        glm::quat q = glm::normalize(glm::slerp(a, b, 0.3f));
        benchmark::DoNotOptimize(q);
      }
    }
  }
}
BENCHMARK(GlmGeometry)->Apply(ApplyRuns);

}  // namespace
