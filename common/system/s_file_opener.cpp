// Openers, the path resolver record, opener search and file-name wildcards.
#include "common/system/s_file_opener.h"

#include "common/system/s_environment_interface.h"
#include "common/system/s_string.h"
#include "common/system/s_text_units.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SFileOpener, "SSystem::SFileOpener", SObject)

FILE_RESOLVER g_fileResolver = {};

int SFileOpener::RemoveFile(const char16_t*) { return 1; }
int SFileOpener::CreateDirectory(const char16_t*, unsigned) { return 1; }
int SFileOpener::RemoveDirectory(const char16_t*) { return 1; }
int SFileOpener::RenameFile(const char16_t*, const char16_t*) { return 1; }
int SFileOpener::GetFullPath(SString&, const char16_t*) { return 1; }

SEnvironmentInterface* GetDefaultEnvironment() {
  return g_fileResolver.pfnDefaultEnvironment != nullptr ? g_fileResolver.pfnDefaultEnvironment()
                                                         : nullptr;
}

namespace {

bool HasFile(SFileOpener* opener, const char16_t* path) {
  return opener != nullptr && opener->IsExistingFile(path);
}

// The environment's part of the search; null when no environment opener has
// the file or the path belongs to a registered scheme.
SFileOpener* FindEnvironmentOpener(const char16_t* path, bool currentOnly) {
  const SEnvironmentInterface::DefaultLease lease;
  SEnvironmentInterface* environment = lease.Get();
  if (environment == nullptr) {
    return nullptr;
  }
  if (g_fileResolver.pfnFindScheme != nullptr && g_fileResolver.pfnFindScheme(path) >= 0) {
    return nullptr;
  }
  if (g_fileResolver.pfnGetCurrentOpener != nullptr) {
    SFileOpener* current = g_fileResolver.pfnGetCurrentOpener(environment);
    if (HasFile(current, path)) {
      return current;
    }
  }
  if (currentOnly || g_fileResolver.pfnGetOpenerCount == nullptr ||
      g_fileResolver.pfnGetOpener == nullptr) {
    return nullptr;
  }
  const int count = g_fileResolver.pfnGetOpenerCount(environment);
  for (int i = 0; i < count; ++i) {
    SFileOpener* opener = g_fileResolver.pfnGetOpener(environment, i);
    if (HasFile(opener, path)) {
      return opener;
    }
  }
  return nullptr;
}

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; }
bool SameFolded(char16_t a, char16_t b) { return Fold(a) == Fold(b); }

bool IsRunStop(char16_t c) { return c == 0 || c == u'.' || c == u'*' || c == u'?'; }

// pattern points at ".*" closing the pattern.
bool IsDotStarEnd(const char16_t* pattern) {
  return pattern[0] == u'.' && pattern[1] == u'*' && pattern[2] == 0;
}

// After a '*': whether the run of pattern characters from run on can stand
// at name; false ends the whole match.
bool RunFits(const char16_t* run, const char16_t* name) {
  for (unsigned k = 0;; ++k) {
    const char16_t p = run[k];
    if (p == u'?' || p == u'*') {
      return true;
    }
    const char16_t n = name[k];
    if (!SameFolded(p, n)) {
      return n == 0 && IsDotStarEnd(run + k);
    }
    if (p == u'.' || p == 0) {
      return true;
    }
  }
}

// A '?' before next: true when it stands for no character at name (the
// characters from next on up to the next stop already match there).
bool QuestionMatchesNothing(const char16_t* next, const char16_t* name) {
  if (!SameFolded(next[0], name[0])) {
    return false;
  }
  if (IsRunStop(next[0])) {
    return true;
  }
  for (unsigned k = 1; !IsRunStop(next[k]); ++k) {
    if (!SameFolded(next[k], name[k])) {
      return false;
    }
  }
  return true;
}

}  // namespace

SFileOpener* FindFileOpener(const char16_t* path, bool currentOnly) {
  if (SFileOpener* opener = FindEnvironmentOpener(path, currentOnly)) {
    return opener;
  }
  return HasFile(g_fileResolver.pURLOpener, path) ? g_fileResolver.pURLOpener : nullptr;
}

int GetFullPathOfFile(SString& out, const char16_t* path) {
  if (SFileOpener* opener = FindEnvironmentOpener(path, false)) {
    return opener->GetFullPath(out, path);
  }
  if (g_fileResolver.pURLOpener != nullptr) {
    return g_fileResolver.pURLOpener->GetFullPath(out, path);
  }
  out = path;
  return 0;
}

bool HasURLScheme(const char16_t* path) {
  if (path == nullptr || !IsAsciiLetter(path[0])) {
    return false;
  }
  unsigned i = 1;
  while (IsAsciiLetter(path[i]) || (path[i] >= u'0' && path[i] <= u'9') || path[i] == u'+' ||
         path[i] == u'-' || path[i] == u'.') {
    ++i;
  }
  return path[i] == u':' && path[i + 1] == u'/' && path[i + 2] == u'/';
}

bool MatchFileName(const char16_t* pattern, const char16_t* name) {
  if (pattern == nullptr || name == nullptr) {
    return false;
  }
  unsigned i = 0;
  for (const char16_t* p = pattern; *p != 0; ++p) {
    const char16_t c = p[0];
    const char16_t d = p[1];
    if (c == u'*') {
      if (IsDotStarEnd(p + 1)) {
        return true;
      }
      unsigned j = i;
      while (name[j] != 0 && name[j] != d) {
        ++j;
      }
      if (name[j] != d) {
        return false;  // the name ended before d: only a final '*' matches that
      }
      if (d != u'*' && d != u'?' && !RunFits(p + 1, name + j)) {
        return false;
      }
      i = j;
    } else if (c == u'?') {
      // At the name's end a '?' has nothing to consume and i stays there.
      if (name[i] != 0 && !QuestionMatchesNothing(p + 1, name + i)) {
        ++i;
      }
    } else if (c == u'.' && IsDotStarEnd(p) && name[i] == 0) {
      return true;
    } else {
      if (name[i] == 0 || !SameFolded(c, name[i])) {
        return false;
      }
      ++i;
    }
  }
  return name[i] == 0;
}

}  // namespace SSystem
