// ZorvikGL::ZGLStoredPathScope.
#include "common/zorvikglx/sprite/zglx_stored_path.h"

#include "common/system/s_file_interface.h"
#include "common/system/s_offset_file_opener.h"

namespace ZorvikGL {

namespace {

// Keeps a per-thread stack of scopes, linked through m_pOuter, whose top decides how
// OpenStoredFile opens a path. Scopes must be destroyed on the thread that made them and in
// reverse order, since the destructor puts the outer one back.
thread_local ZGLStoredPathScope* t_pStoredPathScope = nullptr;

}  // namespace

ZGLStoredPathScope::ZGLStoredPathScope(SSystem::SFileOpener* opener, bool allowAnyPath)
    : m_pOpener(opener), m_bAllowAnyPath(allowAnyPath), m_pOuter(t_pStoredPathScope) {
  t_pStoredPathScope = this;
}

ZGLStoredPathScope::~ZGLStoredPathScope() { t_pStoredPathScope = m_pOuter; }

SSystem::SFileInterface* ZGLStoredPathScope::OpenStoredFile(const char16_t* path) {
  if (path == nullptr || *path == 0) {
    return nullptr;
  }
  const ZGLStoredPathScope* scope = t_pStoredPathScope;
  const bool allowAny = scope != nullptr && scope->m_bAllowAnyPath;
  // The confinement check comes before the choice of opener, so a scope with its own opener is
  // held to it too.
  if (!allowAny && !SSystem::SOffsetFileOpener::IsConfinedPath(path)) {
    return nullptr;
  }
  const unsigned flags = SSystem::modeRead | SSystem::shareRead;
  if (scope != nullptr && scope->m_pOpener != nullptr) {
    return scope->m_pOpener->OpenFile(path, flags);
  }
  return SSystem::SFileInterface::OpenDefaultFile(path, flags);
}

}  // namespace ZorvikGL
