// Keeps the GL driver modules in memory for the rest of the test process.
#include "support/gl_drivers.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace ZorvikTest {

namespace {

int KeepGLDriverLoaded(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name != nullptr && (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "libgallium") != nullptr)) {
    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
  return 0;
}

}  // namespace

void KeepGLDriversLoaded() { dl_iterate_phdr(KeepGLDriverLoaded, nullptr); }

}  // namespace ZorvikTest
