// SSystem::SOffsetFileOpener and NewOffsetFileOpener.
#include "common/system/s_offset_file_opener.h"

#include <utility>

#include "common/system/s_file.h"
#include "common/system/s_standard_file_opener.h"
#include "common/system/s_system_path.h"
#include "common/system/s_text_units.h"
#include "common/system/s_url_opener.h"
#include "linux/platform/pf_file.h"

namespace SSystem {

// Places each path under a base and passes the result to an inner opener. PlacePath is the common
// step: it strips leading separators, has IsConfinedPath judge the rest and joins it to the base.
// When the constructor could open the base directory itself, read-only opens and state queries
// first go through HeldPath, which resolves the path against that descriptor and bypasses the
// inner opener. Writes, listings, removals, renames and full paths use the placed path. A refused
// path ends in the operation's failure value before anything is asked.
VKL_IMPLEMENT_RUNTIME_CLASS(SOffsetFileOpener, "SSystem::SOffsetFileOpener", SFileOpener)

namespace {

// Both slashes count whatever the configured separator is: with '|', "a/b|c" has three components.
bool IsSeparatorOf(char16_t c, char16_t separator) {
  return c == u'/' || c == u'\\' || c == separator;
}


}  // namespace

// The class is compared exactly, so an opener derived from the standard one still receives each
// call instead of being bypassed. With separator '/', base "/data" can be held, while the relative
// base "data" cannot.
SOffsetFileOpener::SOffsetFileOpener(const char16_t* basePath, char16_t separator,
                                     SFileOpener* inner, bool owned)
    : m_strBasePath(basePath), m_chSeparator(separator), m_pInner(inner), m_bOwned(owned) {
  // Only where every path would reach the disk unchanged: the standard
  // opener's scheme table claims no absolute base, and '/' and '\' are the
  // separators the disk path is made with.
  const bool disk = inner != nullptr &&
                    inner->GetRuntimeClass() == &SStandardFileOpener::m_RuntimeClass &&
                    m_strBasePath.GetLength() != 0 && m_strBasePath[0] == u'/' &&
                    g_defURLOpener.FindScheme(m_strBasePath) < 0 &&
                    (separator == u'/' || separator == u'\\');
  SSystemPath system;
  // If a condition or the conversion fails, the descriptor stays -1 and HeldPath sends everything
  // to the inner opener.
  if (disk && system.Convert(m_strBasePath)) {
    m_hBaseDirectory = ZPlatform::OpenDirectory(system.GetText());
  }
}

// An opener taken from the scheme table is not owned and must outlive this object's use of it.
SOffsetFileOpener::~SOffsetFileOpener() {
  ZPlatform::CloseFile(m_hBaseDirectory);
  if (m_bOwned) {
    delete m_pInner;
  }
}

// Judges the text alone, without touching the disk: "a/../b" is refused although it would end up
// inside. The drive test reads path[1] and path[2] only after the character before has matched, so
// it stops at the terminator of a short path.
bool SOffsetFileOpener::IsConfinedPath(const char16_t* path, char16_t separator) {
  if (path == nullptr) {
    return false;
  }
  // A drive is a letter and ':' before a separator or the end; "h:80/x" is a
  // host with a port under a web base.
  const bool drive = IsAsciiLetter(path[0]) && path[1] == u':' &&
                     (path[2] == 0 || IsSeparatorOf(path[2], separator));
  if (IsSeparatorOf(path[0], separator) || drive || HasURLScheme(path)) {
    return false;
  }
  for (const char16_t* component = path; *component != 0;) {
    const char16_t* end = component;
    while (*end != 0 && !IsSeparatorOf(*end, separator)) {
      ++end;
    }
    // The length must be exactly two, so names such as "..a" and "..." pass, as does the empty
    // component in "a//b".
    if (end - component == 2 && component[0] == u'.' && component[1] == u'.') {
      return false;
    }
    // Steps over one separator, or stays on the terminator so that the loop ends.
    component = *end != 0 ? end + 1 : end;
  }
  return true;
}

// Null counts as an empty path and gives the base itself. On refusal out is left as it was.
bool SOffsetFileOpener::PlacePath(const char16_t* path, SString& out) const {
  if (path == nullptr) {
    path = u"";
  }
  const char16_t* rest = path;
  // Stripped before the check, which would otherwise refuse the leading separator. "/../x" becomes
  // "../x" and is still refused.
  while (IsSeparatorOf(*rest, m_chSeparator)) {
    ++rest;
  }
  if (!IsConfinedPath(rest, m_chSeparator)) {
    return false;
  }
  // The ".." check has already been applied here too. Stepping back one character keeps a single
  // separator, so "//a" becomes "/a".
  if (m_strBasePath.IsEmpty()) {
    // No base to stay under: the path as given, its root kept.
    out = rest != path ? rest - 1 : rest;
    return true;
  }
  // One block for the whole path.
  out.Reserve(m_strBasePath.GetLength() + 1 + static_cast<unsigned>(std::char_traits<char16_t>::length(rest)));
  out = m_strBasePath;
  // An empty rest adds no trailing separator. The base is not empty here, so its last character
  // exists, and a base "dir/" with "x" gives "dir/x" without a doubled separator.
  if (*rest != 0) {
    if (!IsSeparatorOf(out[out.GetLength() - 1], m_chSeparator)) {
      out.Append(m_chSeparator);
    }
    out.Append(rest);
  }
  return true;
}

// An empty path on an empty base also gives an empty result; only PlacePath's return value tells
// that from a refusal.
SString SOffsetFileOpener::MakePath(const char16_t* path) const {
  SString out;
  PlacePath(path, out);
  return out;
}

// Recurses down the chain, so the innermost base comes first and this one last, the order in which
// a path is built as it passes through the openers.
void SOffsetFileOpener::GetBasePath(SString& out) const {
  if (const auto* inner = vkl_cast<SOffsetFileOpener>(m_pInner)) {
    SString innerBase;
    inner->GetBasePath(innerBase);
    out = innerBase.CombinePath(m_strBasePath, m_chSeparator);
  } else {
    out = m_strBasePath;
  }
}

int SOffsetFileOpener::HeldPath(const char16_t* path, SSystemPath& system) const {
  if (m_hBaseDirectory == ZPlatform::kClosedFile) {
    return -1;
  }
  const char16_t* rest = path != nullptr ? path : u"";
  // The system path must be relative, or it would not be resolved from the held directory.
  while (IsSeparatorOf(*rest, m_chSeparator)) {
    ++rest;
  }
  if (*rest == 0) {
    return -1;
  }
  // A path that the plain conversion turns down is not yet refused: IsConfinedPath decides, and
  // ConvertChecked then converts what passed.
  if (!system.ConvertPlainRelative(rest)) {
    if (!IsConfinedPath(rest, m_chSeparator)) {
      return 0;
    }
    system.ConvertChecked(rest);
  }
  return 1;
}

SFileInterface* SOffsetFileOpener::OpenFile(const char16_t* path, unsigned flags) {
  SSystemPath system;
  // Reading only: a write may make the path's folders and its file.
  const int held = (flags & (modeWrite | modeCreate)) == 0 ? HeldPath(path, system) : -1;
  if (held == 0) {
    return nullptr;
  }
  if (held == 1) {
    const int handle =
        ZPlatform::OpenFileIn(m_hBaseDirectory, system.GetText(), ZPlatform::FILE_ACCESS_READ);
    if (handle == ZPlatform::kClosedFile) {
      return nullptr;
    }
    // The file was opened by its relative path, but it is given the full placed one.
    SString placed;
    PlacePath(path, placed);
    return SFile::NewFromHandle(handle, std::move(placed), flags);
  }
  SString placed;
  return m_pInner != nullptr && PlacePath(path, placed) ? m_pInner->OpenFile(placed, flags)
                                                        : nullptr;
}

// An empty path is never a file, but "/" gets past this test: HeldPath returns -1 and the inner
// opener is asked about the base.
bool SOffsetFileOpener::IsExistingFile(const char16_t* path) {
  if (path == nullptr || *path == 0) {
    return false;
  }
  SSystemPath system;
  if (const int held = HeldPath(path, system); held >= 0) {
    return held != 0 && QueryFileStateIn(m_hBaseDirectory, system.GetText(), nullptr) == 0;
  }
  SString placed;
  return m_pInner != nullptr && PlacePath(path, placed) && m_pInner->IsExistingFile(placed);
}

// Unlike IsExistingFile, this accepts an empty path and asks the inner opener for the state of the
// base.
int SOffsetFileOpener::QueryFileState(const char16_t* path, FILE_STATE* state) {
  SSystemPath system;
  if (const int held = HeldPath(path, system); held >= 0) {
    return held != 0 ? QueryFileStateIn(m_hBaseDirectory, system.GetText(), state) : 1;
  }
  SString placed;
  return m_pInner != nullptr && PlacePath(path, placed) ? m_pInner->QueryFileState(placed, state)
                                                        : 1;
}

// The member pointer names a virtual operation of SFileOpener, so the call reaches the inner
// opener's own override.
void SOffsetFileOpener::List(SObjectArray<SString>& names, const char16_t* directory,
                             ListOperation operation) {
  SString placed;
  if (m_pInner != nullptr && PlacePath(directory, placed)) {
    (m_pInner->*operation)(names, placed);
  } else {
    // Emptied so that a caller reusing the array does not take earlier names for this directory's.
    names.RemoveAll();
  }
}

void SOffsetFileOpener::ListFiles(SObjectArray<SString>& names, const char16_t* directory) {
  List(names, directory, &SFileOpener::ListFiles);
}

void SOffsetFileOpener::ListDirectories(SObjectArray<SString>& names, const char16_t* directory) {
  List(names, directory, &SFileOpener::ListDirectories);
}

int SOffsetFileOpener::RemoveFile(const char16_t* path) {
  SString placed;
  return m_pInner != nullptr && PlacePath(path, placed) ? m_pInner->RemoveFile(placed) : 1;
}

int SOffsetFileOpener::CreateDirectory(const char16_t* path, unsigned flags) {
  SString placed;
  return m_pInner != nullptr && PlacePath(path, placed) ? m_pInner->CreateDirectory(placed, flags)
                                                        : 1;
}

int SOffsetFileOpener::RemoveDirectory(const char16_t* path) {
  SString placed;
  return m_pInner != nullptr && PlacePath(path, placed) ? m_pInner->RemoveDirectory(placed) : 1;
}

// Both paths must be placed before the inner opener is asked, so one refused path leaves both
// names untouched.
int SOffsetFileOpener::RenameFile(const char16_t* oldPath, const char16_t* newPath) {
  SString oldPlaced;
  SString newPlaced;
  return m_pInner != nullptr && PlacePath(oldPath, oldPlaced) && PlacePath(newPath, newPlaced)
             ? m_pInner->RenameFile(oldPlaced, newPlaced)
             : 1;
}

int SOffsetFileOpener::GetFullPath(SString& out, const char16_t* path) {
  SString placed;
  return m_pInner != nullptr && PlacePath(path, placed) ? m_pInner->GetFullPath(out, placed) : 1;
}

// The scheme's opener belongs to the table and is shared, hence not owned. Without an entry,
// "/data" gets a new standard opener that this object deletes, and its directory can be held.
SOffsetFileOpener* NewOffsetFileOpener(const char16_t* path) {
  const char16_t* rest = nullptr;
  const SVirtualURLOpener::SCHEME_ENTRY* entry = g_defURLOpener.ResolvePath(path, rest);
  if (entry != nullptr) {
    return new SOffsetFileOpener(rest, u'/', entry->opener, false);
  }
  return new SOffsetFileOpener(path, u'/', new SStandardFileOpener, true);
}

}  // namespace SSystem
