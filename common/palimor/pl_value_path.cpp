// Palimor::PLValuePath: the objects on the current path of a value walk.
#include "common/palimor/pl_value_path.h"

#include <memory>

#include "common/system/s_limits.h"
#include "common/system/s_stream.h"
#include "common/system/s_string.h"

namespace Palimor {

namespace {

struct PathEntry {
  int kind;
  const void* object;
  const void* other;
  PLObject* copy;
};

// The path of the calling thread, deepest entry last. Its depth is bounded by
// the cap, so a fixed array serves and a search is a short scan.
struct ThreadPath {
  PathEntry entries[SSystem::kMaxScriptValueNestingDepth];
  unsigned count = 0;
};

// Each thread's path lives on the heap: libzorvik's thread-local data must
// fit the small static room that a library opened at run time gets, or
// dlopen refuses the library ("cannot allocate memory in static TLS block").
ThreadPath& CurrentValuePath() {
  thread_local std::unique_ptr<ThreadPath> t_pPath;
  if (!t_pPath) {
    t_pPath = std::make_unique<ThreadPath>();
  }
  return *t_pPath;
}

}  // namespace

PLValuePath::PLValuePath(Kind kind, const void* object, const void* other) {
  ThreadPath& path = CurrentValuePath();
  m_pPath = &path;
  m_bEntered = false;
  if (path.count >= SSystem::kMaxScriptValueNestingDepth) {
    return;
  }
  for (unsigned i = path.count; i-- > 0;) {
    const PathEntry& entry = path.entries[i];
    if (entry.kind == kind && entry.object == object && entry.other == other) {
      return;
    }
  }
  path.entries[path.count++] = {kind, object, other, nullptr};
  m_bEntered = true;
}

PLValuePath::~PLValuePath() {
  if (m_bEntered) {
    --static_cast<ThreadPath*>(m_pPath)->count;
  }
}

void PLValuePath::SetCopy(PLObject* copy) {
  if (m_bEntered) {
    ThreadPath& path = *static_cast<ThreadPath*>(m_pPath);
    path.entries[path.count - 1].copy = copy;
  }
}

PLObject* PLValuePath::FindCopy(const void* object) {
  const ThreadPath& path = CurrentValuePath();
  for (unsigned i = path.count; i-- > 0;) {
    const PathEntry& entry = path.entries[i];
    if (entry.kind == kindCopy && entry.object == object) {
      return entry.copy;
    }
  }
  return nullptr;
}

bool EnteredOrCut(const PLValuePath& path, SSystem::SOutputStream& out) {
  if (!path.IsEntered()) {
    out.WriteText(u"...", 3, SSystem::SString::CHARSET_UTF8);
  }
  return path.IsEntered();
}

}  // namespace Palimor
