// Version lists and package conditions from arbitrary bytes. The first eight
// bytes are the installed version; the rest is read as a version list from a
// file of the target's own folder, and evaluated whole as one condition.
// Every package chosen must hold a condition that gives a nonzero value.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/system/s_string.h"
#include "common/system/zgl_version_condition.h"
#include "common/system/zgl_version_downloader.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string g_versionListPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/zorvik-version-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern) != nullptr);
  static std::string folder = pattern;
  g_versionListPath = folder + "/versions.xml";
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > 0x20000) {
    return 0;
  }
  int64_t version = 0;
  std::memcpy(&version, data, 8);
  const std::string text(reinterpret_cast<const char*>(data) + 8, size - 8);

  const SSystem::SString condition(text.c_str(), static_cast<int>(text.size()));
  int64_t value = 0;
  const ZorvikGL::ZGLVersionCondition::Result result =
      ZorvikGL::ZGLVersionCondition::Evaluate(condition.GetString(), version, value);
  FUZZ_CHECK(result >= ZorvikGL::ZGLVersionCondition::resultValue &&
               result <= ZorvikGL::ZGLVersionCondition::resultError);

  FILE* out = fopen(g_versionListPath.c_str(), "wb");
  FUZZ_CHECK(out != nullptr);
  FUZZ_CHECK(fwrite(text.data(), 1, text.size(), out) == text.size());
  fclose(out);
  ZorvikGL::ZGLVersionDownloader downloader;
  downloader.Load(SSystem::SString(g_versionListPath.c_str()).GetString());
  SSystem::SPointerArray<SSystem::SXMLDocument> packages;
  const int count = downloader.SelectPackages(packages, version);
  FUZZ_CHECK(count == static_cast<int>(packages.GetLength()));
  for (unsigned i = 0; i < packages.GetLength(); ++i) {
    const SSystem::SString chosen = packages[i]->GetAttrString(u"condition");
    int64_t holds = 0;
    FUZZ_CHECK(ZorvikGL::ZGLVersionCondition::Evaluate(chosen.GetString(), version, holds) ==
                     ZorvikGL::ZGLVersionCondition::resultValue &&
                 holds != 0);
    ZorvikGL::ZGLVersionDownloader::PACKAGE_INFO info;
    FUZZ_CHECK(downloader.ReadPackage(info, packages[i]) == 0);
  }
  return 0;
}
