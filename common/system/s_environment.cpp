// SSystem::SEnvironment: the opener table, the three resolution orders, the
// settings and the path variables.
#include "common/system/s_environment.h"

#include <string>

#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_url_opener.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SEnvironment, "SSystem::SEnvironment", SEnvironmentInterface)

struct SEnvironment::OPENER_RECORD {
  SString name;
  SString directory;
  bool disabled = false;
  SFileOpener* opener = nullptr;
  ~OPENER_RECORD() { delete opener; }
};

namespace {

bool IsEnvironmentSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

bool EnvironmentPathHasColon(const char16_t* path) {
  for (; *path != 0; ++path) {
    if (*path == u':') {
      return true;
    }
  }
  return false;
}

// Begins with a separator or holds a colon anywhere.
bool IsEnvironmentRootedPath(const char16_t* path) {
  return path != nullptr && path[0] != 0 && (IsEnvironmentSeparator(path[0]) || EnvironmentPathHasColon(path));
}

// A path of a registered scheme never names a disk file.
bool EnvironmentPathHasScheme(const char16_t* path) {
  if (g_fileResolver.pfnFindScheme != nullptr && g_fileResolver.pfnFindScheme(path) >= 0) {
    return true;
  }
  return HasURLScheme(path);
}

SFileInterface* EnvironmentOpenByURL(const char16_t* path, unsigned flags) {
  return g_fileResolver.pURLOpener != nullptr ? g_fileResolver.pURLOpener->OpenFile(path, flags)
                                              : nullptr;
}

}  // namespace

SEnvironment::SEnvironment() { ResetEnvironment(); }

SEnvironment::~SEnvironment() {
  ClearDefault(this);
  ClearOpeners();
}

// Archives of the table read their fragments through the fragment-directory
// openers: those go last.
void SEnvironment::ClearOpeners() {
  m_openers.RemoveAll();
  delete m_pCurrentOpener;
  m_pCurrentOpener = nullptr;
  m_fragmentOpeners.RemoveAll();
}

void SEnvironment::ResetEnvironment() {
  m_document.RemoveContents();
  m_pathVariables.RemoveAll();
  ClearOpeners();
  m_bJITCompiler = false;
  m_bJITBoundary = true;
  m_bAcceptAllFileForWriting = false;
  m_nJITFeatures = ~0ull;
  m_nMaxHeapBlock = 0x2000;
  m_nHeapSize = 0xFF00;
  m_nInitStackSize = 0x1000;
  m_nRequiredMemory = 0;
  m_nRequiredFeatures = 0;
  m_bUpdate = false;
  m_bUpdateAutoCheck = false;
  m_bUpdateNoConfirm = false;
  m_bUpdateRequired = false;
  m_nAppVersion = 0;
  m_strUpdateURL.Empty();
  m_strUpdateCommand.Empty();
  m_downloaded.RemoveContents();
  m_transfers.RemoveAll();
  m_strDynamicPath.Empty();
  m_dynamicDocument.RemoveContents();
  m_pDynamicElement = nullptr;
  m_dynamicEntries.RemoveAll();
}

int SEnvironment::Open() { return m_dlgProgress.Create(nullptr); }
void SEnvironment::Close() { m_dlgProgress.Close(); }
int SEnvironment::SetCaption(const char16_t* text) { return m_dlgProgress.SetCaption(text); }
int SEnvironment::SetMessage(const char16_t* text) { return m_dlgProgress.SetMessage(text); }
int SEnvironment::SetStatus(uint32_t position, uint32_t range) {
  return m_dlgProgress.SetStatus(position, range);
}
bool SEnvironment::IsCanceled() { return m_dlgProgress.IsCanceled(); }
int SEnvironment::MessageBox(const char16_t* text, const char16_t* caption, int style) {
  return m_dlgProgress.MessageBox(text, caption, style);
}
const char* SEnvironment::GetClassName() const { return GetRuntimeClass()->m_pszClassName; }

bool SEnvironment::GetEnvironmentString(SString& strValue, const char16_t* pszValuePath) {
  // No XML text holds U+FFFF, so it marks a path that names nothing.
  static const char16_t kMissing[] = {0xFFFF, 0};
  SString value;
  m_document.GetValueByPath(value, pszValuePath, kMissing);
  if (value == kMissing) {
    return false;
  }
  ExpandPathVariables(value);
  strValue = std::move(value);
  return true;
}

void SEnvironment::GetApplicationName(SString& strAppName) { strAppName = m_strAppName; }
void SEnvironment::SetApplicationName(const char16_t* pszAppName) { m_strAppName = pszAppName; }
bool SEnvironment::IsEnabledZorvik2JITCompiler() { return m_bJITCompiler; }
void SEnvironment::EnableZorvik2JITCompiler(bool enable) { m_bJITCompiler = enable; }
bool SEnvironment::IsEnabledZorvik2JITBoundary() { return m_bJITBoundary; }
void SEnvironment::EnableZorvik2JITBoundary(bool enable) { m_bJITBoundary = enable; }
uint64_t SEnvironment::GetZorvik2JITFeatures() { return m_nJITFeatures; }
uint32_t SEnvironment::GetMaxHeapBlock() { return m_nMaxHeapBlock; }
void SEnvironment::SetMaxHeapBlock(uint32_t size) { m_nMaxHeapBlock = size; }
uint32_t SEnvironment::GetHeapSize() { return m_nHeapSize; }
void SEnvironment::SetHeapSize(uint32_t size) { m_nHeapSize = size; }
uint32_t SEnvironment::GetInitStackSize() { return m_nInitStackSize; }
void SEnvironment::SetInitStackSize(uint32_t size) { m_nInitStackSize = size; }
bool SEnvironment::CanOpenAllFileForWriting() { return m_bAcceptAllFileForWriting; }
void SEnvironment::AcceptAllFileForWriting(bool accept) { m_bAcceptAllFileForWriting = accept; }
SFileOpener* SEnvironment::GetCurrentOpener() { return m_pCurrentOpener; }
const SString& SEnvironment::GetBaseDirectory() { return m_strBaseDirectory; }
void SEnvironment::SetBaseDirectory(const char16_t* directory) { m_strBaseDirectory = directory; }
int SEnvironment::GetOpenerCount() { return static_cast<int>(m_openers.GetLength()); }

void SEnvironment::SetCurrentOpener(SFileOpener* opener) {
  if (opener == m_pCurrentOpener) {
    return;
  }
  delete m_pCurrentOpener;
  m_pCurrentOpener = opener;
}

SString& SEnvironment::MakeFullPath(SString& out, const char16_t* path) {
  out = m_strBaseDirectory.CombinePath(path, u'\\');
  return out;
}

int SEnvironment::FindOpener(const char16_t* name) {
  for (unsigned i = 0; i < m_openers.GetLength(); ++i) {
    if (m_openers[i] != nullptr && m_openers[i]->name == (name != nullptr ? name : u"")) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

SFileOpener* SEnvironment::GetOpener(int index) {
  if (index < 0 || static_cast<unsigned>(index) >= m_openers.GetLength() ||
      m_openers[index] == nullptr) {
    return nullptr;
  }
  return m_openers[index]->opener;
}

bool SEnvironment::GetOpenerName(SString& name, int index) {
  if (index < 0 || static_cast<unsigned>(index) >= m_openers.GetLength() ||
      m_openers[index] == nullptr || m_openers[index]->name.GetLength() == 0) {
    return false;
  }
  name = m_openers[index]->name;
  return true;
}

void SEnvironment::AddOpener(SFileOpener* opener, const char16_t* name,
                             const char16_t* directory) {
  auto* record = new OPENER_RECORD;
  record->name = name != nullptr ? name : u"";
  record->directory = directory != nullptr ? directory : u"";
  record->opener = opener;
  m_openers.Add(record);
}

void SEnvironment::RemoveOpener(const char16_t* name) {
  const int index = FindOpener(name);
  if (index >= 0) {
    m_openers.RemoveBetween(static_cast<unsigned>(index), 1);
  }
}

void SEnvironment::EnableOpener(const char16_t* name, bool enable) {
  const int index = FindOpener(name);
  if (index >= 0) {
    m_openers[index]->disabled = !enable;
  }
}

bool SEnvironment::ConfinePath(SString& out, const char16_t* path) {
  const char16_t* rest = path != nullptr ? path : u"";
  for (const char16_t* p = rest; *p != 0; ++p) {
    if (*p == u':') {
      rest = p + 1;
      break;
    }
  }
  std::u16string confined;
  while (*rest != 0) {
    while (IsEnvironmentSeparator(*rest)) {
      ++rest;
    }
    const char16_t* end = rest;
    while (*end != 0 && !IsEnvironmentSeparator(*end)) {
      ++end;
    }
    const std::u16string_view part(rest, static_cast<size_t>(end - rest));
    rest = end;
    if (part.empty() || part == u".") {
      continue;
    }
    if (part == u"..") {
      return false;
    }
    if (!confined.empty()) {
      confined += u'\\';
    }
    confined += part;
  }
  if (confined.empty()) {
    return false;
  }
  out = confined.c_str();
  return true;
}

SFileInterface* SEnvironment::OpenRootedAnywhere(const char16_t* path, unsigned flags) {
  if (!IsEnvironmentRootedPath(path)) {
    return nullptr;
  }
  if (g_fileResolver.pURLOpener != nullptr) {
    return g_fileResolver.pURLOpener->OpenFile(path, flags);
  }
  return EnvironmentPathHasScheme(path) ? nullptr : SFile::NewOpenFile(path, flags);
}

SFileInterface* SEnvironment::OpenFromTable(const char16_t* path, unsigned flags) {
  for (unsigned i = 0; i < m_openers.GetLength(); ++i) {
    const OPENER_RECORD* record = m_openers[i];
    if (record == nullptr || record->disabled || record->opener == nullptr) {
      continue;
    }
    if (SFileInterface* file = record->opener->OpenFile(path, flags)) {
      return file;
    }
    if (record->directory.GetLength() != 0) {
      const SString inDirectory = record->directory.CombinePath(path, u'\\');
      if (SFileInterface* file = record->opener->OpenFile(inDirectory.GetString(), flags)) {
        return file;
      }
    }
  }
  return nullptr;
}

SFileInterface* SEnvironment::OpenFile(const char16_t* path, unsigned flags) {
  if (m_pCurrentOpener != nullptr) {
    if (m_bAcceptAllFileForWriting || path == nullptr) {
      if (SFileInterface* file = OpenRootedAnywhere(path, flags)) {
        return file;
      }
      if (SFileInterface* file = m_pCurrentOpener->OpenFile(path, flags)) {
        return file;
      }
    } else {
      SString confined;
      if (ConfinePath(confined, path)) {
        if (SFileInterface* file = m_pCurrentOpener->OpenFile(confined.GetString(), flags)) {
          return file;
        }
      }
    }
  }
  if ((flags & modeWrite) != 0 || path == nullptr || path[0] == 0) {
    return nullptr;
  }
  if (!IsEnvironmentRootedPath(path)) {
    if (SFileInterface* file = OpenFromTable(path, flags)) {
      return file;
    }
  }
  if (SFileInterface* file = EnvironmentOpenByURL(path, flags)) {
    return file;
  }
  return EnvironmentPathHasScheme(path) ? nullptr : SFile::NewOpenFile(path, flags);
}

template <class Found>
bool SEnvironment::FindInEveryOpener(const char16_t* path, Found found) {
  for (unsigned i = 0; i < m_openers.GetLength(); ++i) {
    const OPENER_RECORD* record = m_openers[i];
    if (record == nullptr || record->opener == nullptr) {
      continue;
    }
    if (found(record->opener, path)) {
      return true;
    }
    if (record->directory.GetLength() != 0 &&
        found(record->opener, record->directory.CombinePath(path, u'\\').GetString())) {
      return true;
    }
  }
  if (m_pCurrentOpener == nullptr) {
    return false;
  }
  if (m_bAcceptAllFileForWriting) {
    return found(m_pCurrentOpener, path);
  }
  const SString whole(path);
  return found(m_pCurrentOpener, whole.GetString() + whole.GetFileNamePosition(u'\\'));
}

bool SEnvironment::IsExistingFile(const char16_t* path) {
  return FindInEveryOpener(path != nullptr ? path : u"", [](SFileOpener* opener, const char16_t* p) {
    return opener->IsExistingFile(p);
  });
}

int SEnvironment::QueryFileState(const char16_t* path, FILE_STATE* state) {
  const bool found = FindInEveryOpener(
      path != nullptr ? path : u"",
      [state](SFileOpener* opener, const char16_t* p) { return opener->QueryFileState(p, state) == 0; });
  return found ? 0 : 1;
}

void SEnvironment::SetPathVariable(const char16_t* name, const char16_t* value) {
  const int index = m_pathVariables.Find(name != nullptr ? name : u"");
  auto* copy = new SString(value != nullptr ? value : u"");
  if (index < 0) {
    m_pathVariables.Insert(name != nullptr ? name : u"", copy);
    return;
  }
  delete m_pathVariables.GetValueAt(static_cast<unsigned>(index));
  m_pathVariables.GetValueAt(static_cast<unsigned>(index)) = copy;
}

void SEnvironment::ExpandPathVariables(SString& text) {
  std::u16string result(text.GetString(), text.GetLength());
  size_t position = 0;
  for (;;) {
    const size_t open = result.find(u"$(", position);
    if (open == std::u16string::npos) {
      break;
    }
    const size_t close = result.find(u')', open + 2);
    if (close == std::u16string::npos) {
      position = open + 2;
      continue;
    }
    const std::u16string name = result.substr(open + 2, close - open - 2);
    const int index = m_pathVariables.Find(name.c_str());
    if (index < 0) {
      position = close + 1;
      continue;
    }
    const SString* value = m_pathVariables.GetValueAt(static_cast<unsigned>(index));
    result.replace(open, close + 1 - open, value->GetString(), value->GetLength());
    position = open + value->GetLength();
  }
  text = result.c_str();
}

void SEnvironment::InitializePathVariables() {
  // The whole working directory: paths are not cut to a fixed length here.
  SString current;
  if (GetDefaultDirectory(current, u"Current", nullptr) == 0) {
    SetPathVariable(u"CURRENT", current.GetString());
  }
  SetPathVariable(u"SYSTEM", u"/usr/share");
  SetPathVariable(u"SYSDRV", u"");
  SString directory;
  if (GetDefaultDirectory(directory, u"AppData", m_strAppName.GetString()) == 0) {
    SetPathVariable(u"APPDATA", directory.GetString());
  }
  directory = u"";
  if (GetDefaultDirectory(directory, u"UserDocuments", m_strAppName.GetString()) == 0) {
    SetPathVariable(u"DOCUMENTS", directory.GetString());
  }
}

}  // namespace SSystem
