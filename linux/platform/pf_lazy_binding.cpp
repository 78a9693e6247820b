// The binder behind the lazy bindings that cmake/lazy_bindings.sh writes for
// a program or library: the first call of a bound function loads its system
// library and puts the function's address into the slot that its stub jumps
// through, so a program maps the media, sound, network and toolkit libraries
// only once a feature calls them. The generated stubs call it with every
// argument register saved; two threads that bind one function at once store
// the same address.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The table of one program's or library's lazy bindings, laid out by the
// generated source.
struct LazyBindingTable {
  void** slots;                  // what each stub jumps through
  const char* const* names;      // each function's name
  const uint16_t* libraryOf;     // each function's library, an index into libraries
  const char* const* libraries;  // the libraries' file names (their sonames)
  void** handles;                // each library once loaded, else null
  uint32_t count;
  uint32_t libraryCount;
};

// A bound function that cannot be reached leaves nothing sensible to return
// to: its caller was linked against it. The installation lacks a library.
[[noreturn]] void Unreachable(const char* what, const char* name) {
  const char* reason = dlerror();
  std::fprintf(stderr, "cannot %s %s: %s\n", what, name, reason != nullptr ? reason : "not found");
  std::abort();
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) void* ZorvikBindLazily(const LazyBindingTable* table,
                                                                       uint32_t index) {
  const uint16_t library = table->libraryOf[index];
  void* handle = __atomic_load_n(&table->handles[library], __ATOMIC_ACQUIRE);
  if (handle == nullptr) {
    // Global, as the library would be had the program been linked with it:
    // modules that the library loads later may look for its names.
    handle = dlopen(table->libraries[library], RTLD_LAZY | RTLD_GLOBAL);
    if (handle == nullptr) {
      Unreachable("load", table->libraries[library]);
    }
    __atomic_store_n(&table->handles[library], handle, __ATOMIC_RELEASE);
  }
  void* function = dlsym(handle, table->names[index]);
  if (function == nullptr) {
    Unreachable("find", table->names[index]);
  }
  __atomic_store_n(&table->slots[index], function, __ATOMIC_RELEASE);
  return function;
}
