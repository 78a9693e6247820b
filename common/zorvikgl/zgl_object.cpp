// Class registry of objects created by name.
#include "common/zorvikgl/zgl_object.h"

#include <cstring>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_heap_memory.h"

namespace ZorvikGL {
namespace {

struct NewObjectEntry {
  const char* className;
  NewObjectFunc function;
};

// Sorted by class name (byte order). Created on first use: registrations run
// from static initialisers in any order.
SSystem::SArray<NewObjectEntry>& Registry() {
  static auto* registry = new SSystem::SArray<NewObjectEntry>;
  return *registry;
}

// Index of className in the registry, or the insertion position (as ~index).
long FindEntry(const SSystem::SArray<NewObjectEntry>& registry, const char* className) {
  long lo = 0;
  long hi = static_cast<long>(registry.GetLength()) - 1;
  while (lo <= hi) {
    long mid = (lo + hi) / 2;
    int order = std::strcmp(registry[static_cast<unsigned>(mid)].className, className);
    if (order == 0) {
      return mid;
    }
    if (order > 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return ~lo;
}

}  // namespace

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLObject, "ZorvikGL::ZGLObject", VKLObject)

NewObjectFunc ZGLObject::RegisterNewObjectFunc(const char* className, NewObjectFunc function) {
  SSystem::InitializeHeap();
  SSystem::SCriticalSection::Scope guard(*SSystem::g_csmutexGlobal);
  SSystem::SArray<NewObjectEntry>& registry = Registry();
  long index = FindEntry(registry, className);
  if (index >= 0) {
    registry[static_cast<unsigned>(index)].function = function;
  } else {
    registry.InsertAt(static_cast<unsigned>(~index), NewObjectEntry{className, function});
  }
  return function;
}

NewObjectFunc ZGLObject::FindNewObjectFunc(const char* className) {
  SSystem::SCriticalSection::Scope guard(*SSystem::g_csmutexGlobal);
  SSystem::SArray<NewObjectEntry>& registry = Registry();
  long index = FindEntry(registry, className);
  return index >= 0 ? registry[static_cast<unsigned>(index)].function : nullptr;
}

VKLObject* ZGLObject::NewObject(const char* className) {
  NewObjectFunc function = FindNewObjectFunc(className);
  return function ? function() : nullptr;
}

}  // namespace ZorvikGL
