// Root object, run-time class records and the memory hooks.
#include "common/system/vkl_object.h"

#include <cstdlib>

#include "common/system/s_platform_services.h"

extern "C" {
// Gives the root class's own answers to run-time class queries and sends object storage through
// three replaceable function pointers. Both allocating forms of operator new go through
// AllocateMemory, which ends the process when the hook returns null, while operator delete calls
// the free hook directly. Because blocks carry no record of their origin, whatever vkl_stub_free
// points to must accept every block still outstanding when the pointers are changed.
ZORVIK_API void* (*vkl_stub_malloc)(size_t size) = std::malloc;
ZORVIK_API void* (*vkl_stub_relloc)(void* block, size_t size) = std::realloc;
ZORVIK_API void (*vkl_stub_free)(void* block) = std::free;
}

const VKLRuntimeClass VKLObject::m_RuntimeClass = {"VKLObject", nullptr, nullptr};

VKLObject::~VKLObject() = default;

const VKLRuntimeClass* VKLObject::GetRuntimeClass() const { return &m_RuntimeClass; }

// Asks through the virtual GetRuntimeClass, so a derived class that overrides only that one still
// reports its own name.
const char* VKLObject::GetClassName() const { return GetRuntimeClass()->m_pszClassName; }

bool VKLObject::IsKindOf(const VKLRuntimeClass* pClass) const { return pClass == &m_RuntimeClass; }

void* VKLObject::DynamicCast(const VKLRuntimeClass* pClass) {
  return pClass == &m_RuntimeClass ? this : nullptr;
}

void* VKLObject::operator new(size_t size) { return SSystem::AllocateMemory(size); }

void* VKLObject::operator new(size_t size, const char*, int) { return SSystem::AllocateMemory(size); }

void VKLObject::operator delete(void* block) { vkl_stub_free(block); }

// Pairs with the file-and-line operator new; the language calls it only when a constructor throws
// after that form has allocated.
void VKLObject::operator delete(void* block, const char*, int) { vkl_stub_free(block); }

namespace SSystem {

// Zero-byte requests ask for one byte: the standard realloc frees on 0 and
// returns null, which would read as a refusal.
void* AllocateMemory(size_t size) {
  void* block = vkl_stub_malloc(size ? size : 1);
  if (block == nullptr) {
    Trace("AllocateMemory(%zu) failed\n", size);
    FatalError("out of memory");
  }
  return block;
}

void* ReallocateMemory(void* block, size_t size) {
  void* moved = vkl_stub_relloc(block, size ? size : 1);
  if (moved == nullptr) {
    Trace("ReallocateMemory(%zu) failed\n", size);
    FatalError("out of memory");
  }
  return moved;
}

void FatalError(const char* message) {
  Trace("fatal: %s\n", message);
  std::abort();
}

}  // namespace SSystem
