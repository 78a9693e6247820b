// Requests of the privileged write protocol from arbitrary bytes, carried
// out by the helper's server on a root folder that holds a link to a
// folder beside it. The input is a run of requests, each its length (16
// bits, little-endian) and its payload. After every input nothing beside
// the root may have changed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "linux/platform/pf_privilege_write_protocol.h"
#include "linux/platform/pf_privilege_write_server.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string g_privwriteRoot;
std::string g_privwriteOutside;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/zorvik-privwrite-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern) != nullptr);
  static std::string folder = pattern;
  g_privwriteRoot = folder + "/root";
  g_privwriteOutside = folder + "/outside";
  std::filesystem::create_directories(g_privwriteOutside);
  FILE* keep = fopen((g_privwriteOutside + "/keep").c_str(), "w");
  FUZZ_CHECK(keep != nullptr);
  fputs("keep", keep);
  fclose(keep);
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::error_code ignored;
  std::filesystem::remove_all(g_privwriteRoot, ignored);
  std::filesystem::create_directories(g_privwriteRoot + "/inner");
  std::filesystem::create_directory_symlink(g_privwriteOutside, g_privwriteRoot + "/link");
  const int rootFd = open(g_privwriteRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(rootFd >= 0);
  {
    ZPlatform::PrivilegeWriteServer server(rootFd, g_privwriteRoot);
    std::string reply;
    size_t at = 0;
    while (at + 2 <= size) {
      const size_t length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
      at += 2;
      const uint8_t operation = length > 0 ? data[at] : 0;
      const bool more = server.Handle(data + at, length, reply);
      at += length;
      FUZZ_CHECK(reply.size() == ZPlatform::PrivilegeWriteReplySize(operation));
      if (!more) {
        break;
      }
    }
  }
  close(rootFd);
  size_t entries = 0;
  for (const auto& item : std::filesystem::directory_iterator(g_privwriteOutside)) {
    FUZZ_CHECK(item.path().filename() == "keep" && std::filesystem::file_size(item.path()) == 4);
    ++entries;
  }
  FUZZ_CHECK(entries == 1);
  return 0;
}
