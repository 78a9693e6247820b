// Content transfer throughput: ConfirmDownload of one large file from a
// local HTTP server into a fresh save directory, CRC-32 and SHA-256
// computed on the fly, run by bench/transfer.sh, which serves the file and
// times curl on the same URL. The file's address, size, CRC and SHA-256
// come from the environment: ZORVIK_TRANSFER_URL, _SIZE, _CRC, _SHA256.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/system/s_environment.h"
#include "common/system/s_initialize.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_platform_services.h"

namespace {

// Answers OK and shows nothing.
class SilentTransferUser : public SSystem::SProgressiveUserInterface {
 public:
  int Open() override { return 0; }
  void Close() override {}
  int SetCaption(const char16_t*) override { return 0; }
  int SetMessage(const char16_t*) override { return 0; }
  int SetStatus(uint32_t, uint32_t) override { return 0; }
  bool IsCanceled() override { return false; }
  int MessageBox(const char16_t*, const char16_t*, int) override { return SSystem::MB_RESULT_OK; }
};

std::string TransferSetting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void BM_TransferFiles(benchmark::State& state) {
  const std::string url = TransferSetting("ZORVIK_TRANSFER_URL");
  const std::string size = TransferSetting("ZORVIK_TRANSFER_SIZE");
  if (url.empty()) {
    state.SkipWithError("run through bench/transfer.sh");
    return;
  }
  SSystem::Initialize();
  const std::string save = std::filesystem::temp_directory_path() / "zorvik-transfer-bench";
  const std::string xml = "<script><save_dir path='" + save + "'/><file path='" + save + "/data'><file path='" +
                          url + "' size='" + size + "' crc='" + TransferSetting("ZORVIK_TRANSFER_CRC") +
                          "' sha256='" + TransferSetting("ZORVIK_TRANSFER_SHA256") + "'/></file></script>";
  SilentTransferUser user;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(save);
    SSystem::SEnvironment environment;
    environment.InitializePathVariables();
    std::string bytes = xml;
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    environment.LoadEnvironment(file, nullptr);
    state.ResumeTiming();
    if (environment.ConfirmDownload(true, &user) != 0) {
      state.SkipWithError("the transfer failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * std::stoll(size));
  std::filesystem::remove_all(save);
  SSystem::Finalize();
}
BENCHMARK(BM_TransferFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

}  // namespace
