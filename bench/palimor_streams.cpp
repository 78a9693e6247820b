// Script streams over disk files: a script copying a 100 MiB file in 64 KiB
// "ArrayBuffer" chunks (InputStream.read into OutputStream.write), and a
// script reading 1 M ints with "readInt"; bench/palimor_streams_io.py does
// the same with Python's buffered io. scripts/bench_palimor_streams.sh runs
// both and prints the ratios. Where the readInt loop's time goes: the same
// loop adding its counter (no call), and calling "available" (a native call
// on the stream that reads nothing).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "palimor_bench_support.h"

namespace {

constexpr size_t kCopyBytes = size_t{100} << 20;
constexpr size_t kInts = 1u << 20;

// The input files, written once into a folder of the temporary directory
// and removed at exit: "copy.bin" of 100 MiB of the pattern (i * 7) % 251
// and "ints.bin" of the ints 0 to 2^20 - 1, little-endian.
class Files {
 public:
  Files() {
    char pattern[] = "/tmp/zorvik-bench-streams-XXXXXX";
    m_folder = mkdtemp(pattern) != nullptr ? pattern : "";
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) {
      block[i] = static_cast<char>((i * 7) % 251);
    }
    if (FILE* copy = std::fopen((m_folder + "/copy.bin").c_str(), "wb")) {
      for (size_t i = 0; i < kCopyBytes / block.size(); ++i) {
        std::fwrite(block.data(), 1, block.size(), copy);
      }
      std::fclose(copy);
    }
    if (FILE* ints = std::fopen((m_folder + "/ints.bin").c_str(), "wb")) {
      for (uint32_t i = 0; i < kInts; ++i) {
        std::fwrite(&i, sizeof(i), 1, ints);
      }
      std::fclose(ints);
    }
  }
  ~Files() {
    for (const char* name : {"/copy.bin", "/copy.out", "/ints.bin"}) {
      std::remove((m_folder + name).c_str());
    }
    rmdir(m_folder.c_str());
  }
  const std::string& Folder() const { return m_folder; }

 private:
  std::string m_folder;
};

const std::string& Folder() {
  static const Files files;
  return files.Folder();
}

// The program with "$D" standing for the folder of the input files.
std::string Program(const std::string& text) {
  std::string source;
  for (size_t at = 0; at < text.size(); ++at) {
    bool folder = text.compare(at, 2, "$D") == 0;
    source += folder ? Folder() : std::string(1, text[at]);
    at += folder ? 1 : 0;
  }
  return source;
}

constexpr const char* kCopyProgram =
    "var i = new InputStream(\"$D/copy.bin\"); var o = new OutputStream(\"$D/copy.out\");\n"
    "var b = new ArrayBuffer(65536); var n;\n"
    "while ((n = i.read(b, 0, 65536)) > 0) o.write(b, 0, n);\n"
    "i.close(); o.close();\n";

constexpr const char* kReadIntProgram =
    "var i = new InputStream(\"$D/ints.bin\"); var sum = 0;\n"
    "for (var k = 0; k < 1048576; k++) sum += i.readInt();\n"
    "i.close(); total = sum;\n";

constexpr const char* kLoopProgram =
    "var i = new InputStream(\"$D/ints.bin\"); var sum = 0;\n"
    "for (var k = 0; k < 1048576; k++) sum += k;\n"
    "i.close(); total = sum;\n";

constexpr const char* kCallProgram =
    "var i = new InputStream(\"$D/ints.bin\"); var sum = 0;\n"
    "for (var k = 0; k < 1048576; k++) sum += i.available();\n"
    "i.close(); total = sum;\n";

void RunStreamProgram(benchmark::State& state, const char* program, size_t bytes) {
  std::string source = Program(program);
  PalimorBench::RunPalimorProgram(state, source.c_str(), "var total;", 0x1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void CaseScriptCopy(benchmark::State& state) { RunStreamProgram(state, kCopyProgram, kCopyBytes); }
void CaseScriptReadInt(benchmark::State& state) { RunStreamProgram(state, kReadIntProgram, kInts * 4); }

void CaseScriptLoopOnly(benchmark::State& state) { RunStreamProgram(state, kLoopProgram, kInts * 4); }
void CaseScriptCallOnly(benchmark::State& state) { RunStreamProgram(state, kCallProgram, kInts * 4); }

BENCHMARK(CaseScriptCopy)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseScriptReadInt)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseScriptLoopOnly)->Arg(0)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseScriptCallOnly)->Arg(0)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace
