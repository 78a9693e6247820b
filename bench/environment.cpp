// Opening a file by name through the environment: ten directory openers, the
// file in the fifth, against open(2) of the path the environment resolves
// it to. The environment asks the first four directories in vain (each a
// failed open of the system), then opens it in the fifth and wraps the
// descriptor in a file object; both sides close what they open.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/system/s_environment.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_string.h"

namespace {

struct EnvironmentBenchTree {
  EnvironmentBenchTree() {
    char pattern[] = "/tmp/zorvik-environment-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      abort();
    }
    folder = pattern;
    for (int i = 0; i < 10; ++i) {
      const std::string directory = folder + "/d" + std::to_string(i);
      std::filesystem::create_directories(directory);
      environment.AddOpener(SSystem::NewOffsetFileOpener(SSystem::SString(directory.c_str()).GetString()),
                            SSystem::SString(("d" + std::to_string(i)).c_str()).GetString(), u"");
    }
    resolved = folder + "/d4/target.bin";
    FILE* out = fopen(resolved.c_str(), "wb");
    fputs("target", out);
    fclose(out);
  }
  ~EnvironmentBenchTree() { std::filesystem::remove_all(folder); }

  std::string folder;
  std::string resolved;
  SSystem::SEnvironment environment;
};

EnvironmentBenchTree& BenchTree() {
  static EnvironmentBenchTree tree;
  return tree;
}

void BM_EnvironmentOpenFile(benchmark::State& state) {
  SSystem::SEnvironment& environment = BenchTree().environment;
  for (auto _ : state) {
    SSystem::SFileInterface* file = environment.OpenFile(u"target.bin", SSystem::modeRead);
    if (file == nullptr) {
      state.SkipWithError("not found");
      return;
    }
    delete file;
  }
}
BENCHMARK(BM_EnvironmentOpenFile);

void BM_SystemOpen(benchmark::State& state) {
  const char* path = BenchTree().resolved.c_str();
  for (auto _ : state) {
    const int handle = open(path, O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
      state.SkipWithError("not found");
      return;
    }
    close(handle);
  }
}
BENCHMARK(BM_SystemOpen);

}  // namespace
