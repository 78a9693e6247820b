// Shared objects over dlopen, dlsym and dladdr.
#include "linux/platform/pf_module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>

#include "linux/platform/pf_trace.h"

namespace ZPlatform {

namespace {

// The object of an address: its load base, or null when none holds it.
void* ObjectBaseOf(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

struct EngineObject {
  void* handle;
  void* base;
};

EngineObject FindEngineObject() {
  const void* self = reinterpret_cast<const void*>(&EngineModule);
  Dl_info info{};
  void* handle = nullptr;
  if (dladdr(self, &info) != 0 && info.dli_fname != nullptr) {
    // The program itself is not found by its path; its handle is the
    // default one.
    handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  }
  if (handle == nullptr) {
    handle = dlopen(nullptr, RTLD_LAZY);
  }
  return {handle, info.dli_fbase};
}

const EngineObject& Engine() {
  static const EngineObject engine = FindEngineObject();
  return engine;
}

}  // namespace

void* EngineModule() { return Engine().handle; }

void* FindModuleSymbol(void* module, const char* name) {
  if (module == nullptr || name == nullptr) {
    return nullptr;
  }
  void* symbol = dlsym(module, name);
  if (symbol == nullptr) {
    return nullptr;
  }
  // dlsym also searches the object's dependencies: only the object's own
  // definitions count, those whose address lies in the object itself.
  void* base = module == Engine().handle ? Engine().base : nullptr;
  if (base == nullptr) {
    struct link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_ld == nullptr) {
      return nullptr;
    }
    base = ObjectBaseOf(map->l_ld);
  }
  return base != nullptr && ObjectBaseOf(symbol) == base ? symbol : nullptr;
}


void* OpenModule(const char* path) {
  if (path == nullptr) {
    return nullptr;
  }
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    char line[1024];
    std::snprintf(line, sizeof line, "cannot load '%s': %s\n", path,
                  reason != nullptr ? reason : "unknown reason");
    WriteTrace(line);
  }
  return module;
}

void CloseModule(void* module) {
  if (module != nullptr) {
    dlclose(module);
  }
}

std::string ExecutableDirectory() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    return std::string();
  }
  std::string text(path, static_cast<size_t>(length));
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string() : text.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace ZPlatform
