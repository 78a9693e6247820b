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

namespace {

std::string g_versionListPath;

void VersionCheck(bool condition, int line) {
  if (!condition) {
    fprintf(stderr, "version_list: check at line %d failed\n", line);
    abort();
  }
}
#define VersionCheck(condition) VersionCheck(condition, __LINE__)

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/zorvik-version-fuzz-XXXXXX";
  VersionCheck(mkdtemp(pattern) != nullptr);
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
  VersionCheck(result >= ZorvikGL::ZGLVersionCondition::resultValue &&
               result <= ZorvikGL::ZGLVersionCondition::resultError);

  FILE* out = fopen(g_versionListPath.c_str(), "wb");
  VersionCheck(out != nullptr);
  VersionCheck(fwrite(text.data(), 1, text.size(), out) == text.size());
  fclose(out);
  ZorvikGL::ZGLVersionDownloader downloader;
  downloader.Load(SSystem::SString(g_versionListPath.c_str()).GetString());
  SSystem::SPointerArray<SSystem::SXMLDocument> packages;
  const int count = downloader.SelectPackages(packages, version);
  VersionCheck(count == static_cast<int>(packages.GetLength()));
  for (unsigned i = 0; i < packages.GetLength(); ++i) {
    const SSystem::SString chosen = packages[i]->GetAttrString(u"condition");
    int64_t holds = 0;
    VersionCheck(ZorvikGL::ZGLVersionCondition::Evaluate(chosen.GetString(), version, holds) ==
                     ZorvikGL::ZGLVersionCondition::resultValue &&
                 holds != 0);
    ZorvikGL::ZGLVersionDownloader::PACKAGE_INFO info;
    VersionCheck(downloader.ReadPackage(info, packages[i]) == 0);
  }
  return 0;
}
