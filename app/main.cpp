// Brimsol server. Until the streaming server exists this program starts the
// engine with its trace on, exercises the foundation and shuts it down.
#include <cstdio>
#include <cstdlib>

#include "common/system/s_array.h"
#include "common/system/s_initialize.h"
#include "common/system/s_platform_services.h"

namespace {

void ShowArrayGrowth() {
  SSystem::SArray<int> values;
  unsigned lastLimit = 0;
  for (int i = 0; i < 100; ++i) {
    values.Add(i * i);
    if (values.GetLimit() != lastLimit) {
      lastLimit = values.GetLimit();
      std::printf("  array of %u elements grew to capacity %u\n", values.GetLength(), lastLimit);
    }
  }
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The trace is the program's report: on unless the caller chose otherwise.
  setenv("ZORVIK_TRACE", "1", 0);
  std::printf("Starting the engine.\n");
  SSystem::Initialize();
  std::printf("Engine started; growing an engine array:\n");
  ShowArrayGrowth();
  SSystem::Trace("demo: done\n");
  SSystem::Finalize();
  std::printf("Engine stopped.\n");
  return 0;
}
