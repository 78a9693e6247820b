// ZorvikGL::ZGLStoredPathScope: how files named inside stored sprite data
// (a blend filter's mask image, a tone filter's curve file) are opened.
// Such a path is outside input: it opens only through the opener of the
// document being read, which the reader of that document sets for the
// calling thread for as long as the scope lives. Absolute paths, paths
// that climb out with "..", and URL schemes are refused unless the scope
// allows them. Without a scope the path must be confined in the same way
// and opens as any file does (environment, URL opener, disk).
#pragma once

#include "common/system/zorvik_api.h"

namespace SSystem {
class SFileInterface;
class SFileOpener;
}  // namespace SSystem

namespace ZorvikGL {

class ZORVIK_API ZGLStoredPathScope {
 public:
  // opener may be null (the default opening, confined paths only unless
  // allowAnyPath). Scopes nest; the innermost one rules.
  ZGLStoredPathScope(SSystem::SFileOpener* opener, bool allowAnyPath);
  ZGLStoredPathScope(const ZGLStoredPathScope&) = delete;
  ZGLStoredPathScope& operator=(const ZGLStoredPathScope&) = delete;
  ~ZGLStoredPathScope();

  // The file a stored path names, opened for shared reading and owned by
  // the caller; null when it is refused or cannot be opened.
  static SSystem::SFileInterface* OpenStoredFile(const char16_t* path);

 private:
  SSystem::SFileOpener* m_pOpener;
  bool m_bAllowAnyPath;
  ZGLStoredPathScope* m_pOuter;
};

}  // namespace ZorvikGL
