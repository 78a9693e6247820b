// SSystem::SVirtualURLOpener: scheme table and dispatch of path operations.
#include "common/system/s_url_opener.h"

#include "common/system/s_file.h"
#include "common/system/s_string.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SVirtualURLOpener, "SSystem::SVirtualURLOpener", SFileOpener)

SVirtualURLOpener g_defURLOpener;

namespace {

char16_t FoldAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
}

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Length of scheme when it begins path, else 0.
unsigned MatchPrefix(const char16_t* scheme, const char16_t* path) {
  unsigned i = 0;
  for (; scheme[i] != 0; ++i) {
    if (FoldAscii(scheme[i]) != FoldAscii(path[i])) {
      return 0;
    }
  }
  return i;
}

}  // namespace

SVirtualURLOpener::~SVirtualURLOpener() { RemoveAllSchemes(); }

void SVirtualURLOpener::AddScheme(const char16_t* scheme, SFileOpener* opener, uint32_t flags) {
  m_arrayScheme.Add(SCHEME_ENTRY{scheme, flags, opener});
}

void SVirtualURLOpener::RemoveAllSchemes() {
  for (SCHEME_ENTRY& entry : m_arrayScheme) {
    delete entry.opener;
  }
  m_arrayScheme = SArray<SCHEME_ENTRY>();
}

int SVirtualURLOpener::FindScheme(const char16_t* path) const {
  if (path == nullptr) {
    return -1;
  }
  for (unsigned i = 0; i < m_arrayScheme.GetLength(); ++i) {
    const char16_t* scheme = m_arrayScheme[i].scheme;
    if (scheme != nullptr && *scheme != 0 && MatchPrefix(scheme, path) != 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

const SVirtualURLOpener::SCHEME_ENTRY* SVirtualURLOpener::ResolvePath(const char16_t* path,
                                                                       const char16_t*& rest) const {
  const int index = FindScheme(path);
  if (index >= 0 && m_arrayScheme[index].opener != nullptr) {
    const SCHEME_ENTRY& entry = m_arrayScheme[index];
    const char16_t* p = path + MatchPrefix(entry.scheme, path);
    const char16_t* lastSeparator = nullptr;
    for (; IsSeparator(*p); ++p) {
      lastSeparator = p;
    }
    rest = (entry.flags & SCHEME_KEEPS_ROOT) != 0 && lastSeparator != nullptr ? lastSeparator : p;
    return &entry;
  }
  rest = path != nullptr && !HasURLScheme(path) ? path : nullptr;
  return nullptr;
}

SFileInterface* SVirtualURLOpener::OpenFile(const char16_t* path, unsigned flags) {
  const char16_t* rest;
  if (const SCHEME_ENTRY* entry = ResolvePath(path, rest)) {
    return entry->opener->OpenFile(rest, flags);
  }
  return rest != nullptr ? SFile::NewOpenFile(rest, flags) : nullptr;
}

bool SVirtualURLOpener::IsExistingFile(const char16_t* path) {
  const char16_t* rest;
  if (const SCHEME_ENTRY* entry = ResolvePath(path, rest)) {
    return entry->opener->IsExistingFile(rest);
  }
  return rest != nullptr && SSystem::IsExistingFile(rest);
}

int SVirtualURLOpener::QueryFileState(const char16_t* path, FILE_STATE* state) {
  const char16_t* rest;
  if (const SCHEME_ENTRY* entry = ResolvePath(path, rest)) {
    return entry->opener->QueryFileState(rest, state);
  }
  return rest != nullptr ? SSystem::QueryFileState(rest, state) : 1;
}

void SVirtualURLOpener::List(SObjectArray<SString>& names, const char16_t* directory,
                             ListOperation operation,
                             void (*disk)(SObjectArray<SString>&, const char16_t*)) {
  const char16_t* rest;
  if (const SCHEME_ENTRY* entry = ResolvePath(directory, rest)) {
    (entry->opener->*operation)(names, rest);
  } else if (rest == nullptr && directory != nullptr) {
    names.RemoveAll();
  } else {
    disk(names, directory);
  }
}

void SVirtualURLOpener::ListFiles(SObjectArray<SString>& names, const char16_t* directory) {
  List(names, directory, &SFileOpener::ListFiles, SSystem::ListFiles);
}

void SVirtualURLOpener::ListDirectories(SObjectArray<SString>& names, const char16_t* directory) {
  List(names, directory, &SFileOpener::ListDirectories, SSystem::ListDirectories);
}

int SVirtualURLOpener::RemoveFile(const char16_t* path) {
  const char16_t* rest;
  if (const SCHEME_ENTRY* entry = ResolvePath(path, rest)) {
    return entry->opener->RemoveFile(rest);
  }
  return rest != nullptr ? SSystem::RemoveFile(rest) : 1;
}

int SVirtualURLOpener::CreateDirectory(const char16_t* path, unsigned flags) {
  const char16_t* rest;
  if (const SCHEME_ENTRY* entry = ResolvePath(path, rest)) {
    return entry->opener->CreateDirectory(rest, flags);
  }
  return rest != nullptr ? SSystem::CreateDirectory(rest) : 1;
}

int SVirtualURLOpener::RemoveDirectory(const char16_t* path) {
  const char16_t* rest;
  if (const SCHEME_ENTRY* entry = ResolvePath(path, rest)) {
    return entry->opener->RemoveDirectory(rest);
  }
  return rest != nullptr ? SSystem::RemoveDirectory(rest) : 1;
}

int SVirtualURLOpener::RenameFile(const char16_t* oldPath, const char16_t* newPath) {
  const char16_t* oldRest;
  const char16_t* newRest;
  const SCHEME_ENTRY* oldEntry = ResolvePath(oldPath, oldRest);
  const SCHEME_ENTRY* newEntry = ResolvePath(newPath, newRest);
  if (oldEntry != newEntry || oldRest == nullptr || newRest == nullptr) {
    return 1;
  }
  return oldEntry != nullptr ? oldEntry->opener->RenameFile(oldRest, newRest)
                             : SSystem::RenameFile(oldRest, newRest);
}

int SVirtualURLOpener::GetFullPath(SString& out, const char16_t* path) {
  const char16_t* rest;
  if (const SCHEME_ENTRY* entry = ResolvePath(path, rest)) {
    return entry->opener->GetFullPath(out, rest);
  }
  out = path;
  return 0;
}

}  // namespace SSystem
