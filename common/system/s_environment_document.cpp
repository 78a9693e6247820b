// SSystem::SEnvironment: the environment document, the openers and archives
// it mounts, and the transfers it leaves pending.
#include <string>
#include <string_view>

#include "common/codec/oxmir_archive_file.h"
#include "common/codec/oxmir_cipher32_file.h"
#include "common/system/s_environment.h"
#include "common/system/s_file.h"
#include "common/system/s_fragment_file.h"
#include "common/system/s_machine_identifier.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_standard_file_opener.h"
#include "common/system/s_stopwatch.h"
#include "common/system/s_url_opener.h"

namespace SSystem {

namespace {

// Archives, the downloaded list and the dynamic document are read with
// others reading too.
constexpr unsigned kEnvironmentSharedRead = modeRead | shareRead;

bool IsEnvironmentFlag(const SXMLDocument& element, const char16_t* name) {
  const SXMLDocument::AttributeValue* value = element.FindAttribute(name);
  return value != nullptr && value->m_strText == u"true";
}

bool IsEnvironmentElement(const SXMLDocument* node, const char16_t* tag) {
  return node != nullptr && node->m_nKind == SXMLDocument::nodeElement && node->m_strTag == tag;
}

struct ENVIRONMENT_FEATURE_TOKEN {
  std::u16string_view token;
  uint64_t mask;
};

// Processor features the script compiler may use (MMX 0x2, SSE 0x8, SSE2
// 0x10, SSE3 0x20, each with those below it).
constexpr ENVIRONMENT_FEATURE_TOKEN kCompilerFeatureTokens[] = {
    {u"486", 0}, {u"all", ~0ull}, {u"mmx", 0x2}, {u"sse", 0xA}, {u"sse2", 0x1A}, {u"sse3", 0x3A},
};
constexpr ENVIRONMENT_FEATURE_TOKEN kRequiredFeatureTokens[] = {
    {u"saturation", 0x2}, {u"float", 0x10}, {u"simd64", 0x20}, {u"simd128", 0x40},
};

bool IsEnvironmentSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The OR of the masks of the white-space-separated tokens of text; unknown
// tokens add nothing.
template <size_t N>
uint64_t EnvironmentFeatureMask(const SString& text, const ENVIRONMENT_FEATURE_TOKEN (&table)[N]) {
  uint64_t mask = 0;
  const std::u16string_view all(text.GetString(), text.GetLength());
  size_t at = 0;
  while (at < all.size()) {
    while (at < all.size() && IsEnvironmentSpace(all[at])) {
      ++at;
    }
    size_t end = at;
    while (end < all.size() && !IsEnvironmentSpace(all[end])) {
      ++end;
    }
    const std::u16string_view token = all.substr(at, end - at);
    for (const ENVIRONMENT_FEATURE_TOKEN& row : table) {
      mask |= token == row.token ? row.mask : 0;
    }
    at = end;
  }
  return mask;
}

// path for a trace: the user information of a URL ("scheme://user:pass@host")
// becomes "***", so no password reaches the trace.
std::string EnvironmentTracePath(const char16_t* path) {
  std::u16string text(path != nullptr ? path : u"");
  const size_t scheme = text.find(u"://");
  if (scheme != std::u16string::npos) {
    const size_t host = scheme + 3;
    const size_t end = text.find_first_of(u"/\\?#", host);
    const size_t at = text.rfind(u'@', end == std::u16string::npos ? std::u16string::npos : end);
    if (at != std::u16string::npos && at >= host && (end == std::u16string::npos || at < end)) {
      text.replace(host, at - host, u"***");
    }
  }
  return SString(text.c_str()).GetMultiByte();
}

// A name that stays inside the directory it is joined to.
bool IsEnvironmentLocalName(const SString& name) {
  if (name.IsEmpty() || name == u"." || name == u"..") {
    return false;
  }
  return name.Find(u':') < 0 && name.Find(u'/') < 0 && name.Find(u'\\') < 0;
}

// Opened through the default environment when there is one (its order ends
// with the URL opener and the disk), else through the URL opener.
SFileInterface* EnvironmentOpenShared(const char16_t* path) {
  const SEnvironmentInterface::DefaultLease lease;
  if (SEnvironmentInterface* environment = lease.Get()) {
    return environment->OpenFile(path, kEnvironmentSharedRead);
  }
  return g_defURLOpener.OpenFile(path, kEnvironmentSharedRead);
}

bool IsEnvironmentSeparatorChar(char16_t c) { return c == u'/' || c == u'\\'; }

}  // namespace

int SEnvironment::LoadEnvironment(SFileInterface& file, SParserErrorInterface* errors) {
  const int result = m_document.ReadDocument(static_cast<SInputStream*>(&file), errors);
  ApplyEnvironment(m_document);
  return result;
}

void SEnvironment::ApplyEnvironment(SXMLDocument& document) {
  int rootIndex = document.FindChild(SXMLDocument::nodeElement, u"script");
  if (rootIndex < 0) {
    rootIndex = document.FindChild(SXMLDocument::nodeElement, u"veldrin");
  }
  if (rootIndex < 0) {
    return;
  }
  using Reader = void (SEnvironment::*)(SXMLDocument&);
  static const struct {
    const char16_t* tag;
    Reader reader;
  } kReaders[] = {
      {u"save_dir", &SEnvironment::ReadSaveDirElement},
      {u"file", &SEnvironment::ReadFileElement},
      {u"archive", &SEnvironment::ReadArchiveElement},
      {u"display", &SEnvironment::ReadDisplayElement},
      {u"vm", &SEnvironment::ReadVMElement},
      {u"update", &SEnvironment::ReadUpdateElement},
      {u"requirement", &SEnvironment::ReadRequirementElement},
  };
  SXMLDocument& root = *document.m_arrayChildren[static_cast<unsigned>(rootIndex)];
  for (unsigned i = 0; i < root.m_arrayChildren.GetLength(); ++i) {
    SXMLDocument* child = root.m_arrayChildren[i];
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement) {
      continue;
    }
    Reader reader = &SEnvironment::ReadOtherElement;
    for (const auto& row : kReaders) {
      if (child->m_strTag == row.tag) {
        reader = row.reader;
        break;
      }
    }
    (this->*reader)(*child);
  }
  if (m_pCurrentOpener == nullptr) {
    // Before the path variables are set the working directory is taken
    // directly: expanding would leave the variable's name as a folder name.
    SString current(u"$(CURRENT)");
    if (m_pathVariables.Find(u"CURRENT") >= 0) {
      ExpandPathVariables(current);
    } else if (GetDefaultDirectory(current, u"Current", nullptr) != 0) {
      current = u".";
    }
    SetCurrentOpener(CreateOffsetOpener(current.GetString(), false));
  }
  if (m_pCurrentOpener != nullptr && m_pCurrentOpener->IsKindOf(&SOffsetFileOpener::m_RuntimeClass)) {
    SString base;
    static_cast<SOffsetFileOpener*>(m_pCurrentOpener)->GetBasePath(base);
    CreateDirectories(base.GetString());
  }
  m_strDynamicPath = root.GetAttrString(u"dynamic_env");
  if (!m_strDynamicPath.IsEmpty()) {
    ReadDynamicEnvironment();
  }
}

void SEnvironment::ReadDynamicEnvironment() {
  m_dynamicDocument.RemoveContents();
  m_pDynamicElement = nullptr;
  // Read from where transfers write it; a document placed elsewhere (an
  // application's own, or one written before) is still found as a path.
  SFileInterface* file = OpenDynamicEnvironment();
  if (file == nullptr) {
    file = EnvironmentOpenShared(m_strDynamicPath.GetString());
  }
  if (file != nullptr) {
    m_dynamicDocument.ReadDocument(static_cast<SInputStream*>(file), nullptr);
    delete file;
  }
  const int index = m_dynamicDocument.FindChild(SXMLDocument::nodeElement, u"veldrin");
  if (index >= 0) {
    m_pDynamicElement = m_dynamicDocument.m_arrayChildren[static_cast<unsigned>(index)];
  } else {
    m_pDynamicElement = m_dynamicDocument.NewDocument();
    m_pDynamicElement->m_nKind = SXMLDocument::nodeElement;
    m_pDynamicElement->m_strTag = u"veldrin";
    m_dynamicDocument.m_arrayChildren.Add(m_pDynamicElement);
  }
  for (unsigned i = 0; i < m_pDynamicElement->m_arrayChildren.GetLength(); ++i) {
    SXMLDocument* child = m_pDynamicElement->m_arrayChildren[i];
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement) {
      continue;
    }
    if (child->m_strTag == u"archive") {
      ReadArchiveElement(*child);
    } else {
      ReadOtherElement(*child);
    }
  }
}

void SEnvironment::ReadSaveDirElement(SXMLDocument& element) {
  SString path = element.GetAttrString(u"path");
  ExpandPathVariables(path);
  m_bAcceptAllFileForWriting = IsEnvironmentFlag(element, u"accept_other_dir");
  SetCurrentOpener(CreateOffsetOpener(path.GetString(), false));
  LoadDownloadedList();
}

int SEnvironment::LoadDownloadedList() {
  m_downloaded.RemoveContents();
  if (m_pCurrentOpener == nullptr) {
    return 1;
  }
  SFileInterface* file = m_pCurrentOpener->OpenFile(u"downloaded.xml", kEnvironmentSharedRead);
  if (file == nullptr) {
    return 1;
  }
  const int result = m_downloaded.ReadDocument(static_cast<SInputStream*>(file), nullptr);
  delete file;
  return result;
}

void SEnvironment::ReadFileElement(SXMLDocument& element) {
  SString path = element.GetAttrString(u"path");
  ExpandPathVariables(path);
  const SString id = element.GetAttrString(u"id");
  if (SFileOpener* opener = CreateOffsetOpener(path.GetString(), IsEnvironmentFlag(element, u"fragment"))) {
    AddOpener(opener, id.GetString(), nullptr);
  }
  for (unsigned i = 0; i < element.m_arrayChildren.GetLength(); ++i) {
    SXMLDocument* child = element.m_arrayChildren[i];
    if (!IsEnvironmentElement(child, u"file")) {
      continue;
    }
    SString source = child->GetAttrString(u"path");
    ExpandPathVariables(source);
    const SString name = source.Middle(source.GetFileNamePosition(u'\\'));
    if (!IsEnvironmentLocalName(name)) {
      Trace("skipped file '%s': its name would leave the directory\n",
            EnvironmentTracePath(source.GetString()).c_str());
      continue;
    }
    auto* entry = new TransferEntry;
    entry->strId = id;
    entry->strSource = source;
    entry->strLocalPath = path.CombinePath(name.GetString(), u'\\');
    entry->strDisplayName = child->GetAttrString(u"display_name");
    entry->nCRC = static_cast<uint32_t>(child->GetAttrHexInteger(u"crc", 0));
    entry->nSize = static_cast<uint64_t>(child->GetAttrInteger(u"size", 0));
    entry->strSHA256 = child->GetAttrString(u"sha256");
    m_transfers.Add(entry);
  }
}

SFileOpener* SEnvironment::CreateOffsetOpener(const char16_t* path, bool fragment) {
  SOffsetFileOpener* opener = NewOffsetFileOpener(path != nullptr ? path : u"");
  if (!fragment || opener == nullptr) {
    return opener;
  }
  return new SFragmentFileOpener(opener);
}

void SEnvironment::ReadArchiveElement(SXMLDocument& element) {
  const SString id = element.GetAttrString(u"id");
  const SString key = element.GetAttrString(u"key");
  const SString defaultDirectory = element.GetAttrString(u"default_dir");
  const bool fragment = IsEnvironmentFlag(element, u"fragment");
  const bool encrypt32 = IsEnvironmentFlag(element, u"encrypt32");
  const bool dynamic = !id.IsEmpty() && IsEnvironmentFlag(element, u"load_dynamic");
  const int fragmentCache =
      fragment ? static_cast<int>(element.GetAttrInteger(u"fragment_cache", -1)) : -1;
  SString path = element.GetAttrString(u"path");
  ExpandPathVariables(path);

  TransferEntry* entry = nullptr;
  const int fileIndex = element.FindChild(SXMLDocument::nodeElement, u"file");
  if (element.FindAttribute(u"download") != nullptr) {
    const SString displayName = element.GetAttrString(u"display_name");
    const SString download = element.GetAttrString(u"download");
    const bool updatable = IsEnvironmentFlag(element, u"updatable");
    if (dynamic) {
      entry = ProvideDynamicEntry(id.GetString());
      entry->bInformation = true;
      entry->bUpdatable = updatable;
      entry->bEncrypt32 = encrypt32;
      entry->strDisplayName = displayName;
      entry->strLocalPath = path;
      entry->strInformationURL = download;
      entry->strKey = key;
    } else {
      entry = AddArchiveFromInfo(id.GetString(), displayName.GetString(), path.GetString(),
                                 download.GetString(), key.GetString(), updatable, encrypt32);
    }
  } else if (fileIndex >= 0) {
    SXMLDocument& file = *element.m_arrayChildren[static_cast<unsigned>(fileIndex)];
    const SString displayName = element.GetAttrString(u"display_name");
    const SString source = file.GetAttrString(u"path");
    const auto crc = static_cast<uint32_t>(file.GetAttrHexInteger(u"crc", 0));
    const auto size = static_cast<uint64_t>(file.GetAttrInteger(u"size", 0));
    if (dynamic) {
      entry = ProvideDynamicEntry(id.GetString());
      entry->bInformation = false;
      entry->bEncrypt32 = encrypt32;
      entry->strDisplayName = displayName;
      entry->strLocalPath = path;
      entry->strSource = source;
      ExpandPathVariables(entry->strSource);
      entry->strKey = key;
      entry->nCRC = crc;
      entry->nSize = size;
    } else {
      entry = AddArchiveFromFile(id.GetString(), displayName.GetString(), path.GetString(),
                                 source.GetString(), key.GetString(), crc, size, encrypt32);
    }
    if (entry != nullptr) {
      entry->strSHA256 = file.GetAttrString(u"sha256");
    }
  } else {
    if (OXMIR::ZGLArchiveFile* archive =
            OpenArchive(path.GetString(), key.GetString(), fragment, fragmentCache, encrypt32)) {
      AddOpener(archive, id.GetString(), defaultDirectory.GetString());
    }
    return;
  }
  // The entry is fetched (and then mounted) by the transfer that confirms it.
  if (entry != nullptr) {
    entry->strDefaultDirectory = defaultDirectory;
  }
}

SEnvironment::TransferEntry* SEnvironment::ProvideDynamicEntry(const char16_t* id) {
  for (unsigned i = 0; i < m_dynamicEntries.GetLength(); ++i) {
    if (m_dynamicEntries[i] != nullptr && m_dynamicEntries[i]->strId == id) {
      return m_dynamicEntries[i];
    }
  }
  auto* entry = new TransferEntry;
  entry->strId = id;
  entry->bArchive = true;
  entry->bDynamic = true;
  m_dynamicEntries.Add(entry);
  return entry;
}

bool SEnvironment::IsTakenId(const char16_t* id) {
  if (id == nullptr || id[0] == 0) {
    return false;
  }
  if (FindOpener(id) >= 0) {
    return true;
  }
  for (unsigned i = 0; i < m_transfers.GetLength(); ++i) {
    if (m_transfers[i] != nullptr && m_transfers[i]->strId == id) {
      return true;
    }
  }
  return false;
}

SEnvironment::TransferEntry* SEnvironment::AppendTransfer(const char16_t* id,
                                                          const char16_t* displayName,
                                                          const char16_t* localPath,
                                                          const char16_t* key, bool encrypt32) {
  if (IsTakenId(id)) {
    return nullptr;
  }
  auto* entry = new TransferEntry;
  entry->bArchive = true;
  entry->bEncrypt32 = encrypt32;
  entry->strId = id;
  entry->strDisplayName = displayName;
  entry->strLocalPath = localPath;
  entry->strKey = key;
  m_transfers.Add(entry);
  return entry;
}

SEnvironment::TransferEntry* SEnvironment::AddArchiveFromInfo(
    const char16_t* id, const char16_t* displayName, const char16_t* localPath,
    const char16_t* informationURL, const char16_t* key, bool updatable, bool encrypt32) {
  TransferEntry* entry = AppendTransfer(id, displayName, localPath, key, encrypt32);
  if (entry != nullptr) {
    entry->bInformation = true;
    entry->bUpdatable = updatable;
    entry->strInformationURL = informationURL;
  }
  return entry;
}

SEnvironment::TransferEntry* SEnvironment::AddArchiveFromFile(
    const char16_t* id, const char16_t* displayName, const char16_t* localPath,
    const char16_t* source, const char16_t* key, uint32_t crc, uint64_t size, bool encrypt32) {
  TransferEntry* entry = AppendTransfer(id, displayName, localPath, key, encrypt32);
  if (entry != nullptr) {
    entry->strSource = source;
    ExpandPathVariables(entry->strSource);
    entry->nCRC = crc;
    entry->nSize = size;
  }
  return entry;
}

OXMIR::ZGLArchiveFile* SEnvironment::OpenArchive(const char16_t* path, const char16_t* key,
                                                 bool fragment, int fragmentCache, bool encrypt32) {
  const std::string shown = EnvironmentTracePath(path);
  SFileInterface* file = EnvironmentOpenShared(path);
  if (file == nullptr) {
    Trace("failed to open archive %s\n", shown.c_str());
    return nullptr;
  }
  const SStopwatch stopwatch;
  if (fragment) {
    auto* fragments = new SFragmentFile;
    const SString directory = SString(path).GetFileDirectoryPart(u'\\');
    const int result = fragments->Open(file, GetFragmentDirectoryOpener(directory.GetString()));
    delete file;
    if (result != 0) {
      delete fragments;
      Trace("failed to open archive %s\n", shown.c_str());
      return nullptr;
    }
    if (fragmentCache > 0) {
      fragments->SetCacheLimit(fragmentCache);
    }
    file = fragments;
  }
  if (encrypt32) {
    // Binds the copy to this machine; the identifier is no secret.
    SString machine;
    GetMachineIdentifier(machine);
    auto* deciphered = new OXMIR::ZGLDecrypt32File;
    if (deciphered->Open(file, true, machine.GetString()) != 0) {
      delete deciphered;
      Trace("failed to open archive %s\n", shown.c_str());
      return nullptr;
    }
    file = deciphered;
  }
  auto* archive = new OXMIR::ZGLArchiveFile;
  if (archive->Open(file, true, kEnvironmentSharedRead, nullptr) != 0) {
    Trace("failed to open archive %s\n", shown.c_str());
    delete archive;
    return nullptr;
  }
  archive->SetEntryKey(key != nullptr ? key : u"");
  Trace("open archive %s : %f [ms]\n", shown.c_str(), stopwatch.GetMilliSecReal());
  return archive;
}

SOffsetFileOpener* SEnvironment::GetFragmentDirectoryOpener(const char16_t* directory) {
  const char16_t* base = directory != nullptr ? directory : u"";
  for (unsigned i = 0; i < m_fragmentOpeners.GetLength(); ++i) {
    if (m_fragmentOpeners[i] != nullptr && m_fragmentOpeners[i]->GetBase() == base) {
      return m_fragmentOpeners[i];
    }
  }
  auto* opener = new SOffsetFileOpener(base, u'/', new SStandardFileOpener, true);
  m_fragmentOpeners.Add(opener);
  return opener;
}

void SEnvironment::ReadDisplayElement(SXMLDocument& element) {
  m_strAppName = element.GetAttrString(u"caption");
}

void SEnvironment::ReadVMElement(SXMLDocument& element) {
  m_bJITCompiler = element.GetAttrString(u"jit_compiler", u"true") == u"true";
  m_bJITBoundary = IsEnvironmentFlag(element, u"jit_boundary");
  m_nMaxHeapBlock = static_cast<uint32_t>(element.GetAttrInteger(u"max_heap_block", m_nMaxHeapBlock));
  // Kilobytes, cut to 32 bits (unsigned arithmetic: any value is defined).
  const auto kilobytes = [&element](const char16_t* name, uint32_t present) {
    const auto value = static_cast<uint64_t>(element.GetAttrInteger(name, present / 1024));
    return static_cast<uint32_t>(value * 1024u);
  };
  m_nHeapSize = kilobytes(u"heap_size", m_nHeapSize);
  m_nInitStackSize = kilobytes(u"init_stack_size", m_nInitStackSize);
  if (!m_bJITCompiler) {
    return;
  }
  m_nJITFeatures = ~0ull;
  if (const SXMLDocument::AttributeValue* x86 = element.FindAttribute(u"x86")) {
    m_nJITFeatures = EnvironmentFeatureMask(x86->m_strText, kCompilerFeatureTokens);
  }
}

void SEnvironment::ReadUpdateElement(SXMLDocument& element) {
  m_nAppVersion = element.GetAttrInteger(u"version", 0);
  m_strUpdateURL = element.GetAttrString(u"url");
  m_bUpdate = !m_strUpdateURL.IsEmpty();
  m_bUpdateAutoCheck = IsEnvironmentFlag(element, u"auto_check");
  m_bUpdateNoConfirm = IsEnvironmentFlag(element, u"no_confirm");
  m_bUpdateRequired = IsEnvironmentFlag(element, u"must_update");
  // Split into its arguments before anything is put into it
  // (ConfirmUpdateApp), so no value can change what runs.
  m_strUpdateCommand = element.GetAttrString(u"cmd");
  ExpandPathVariables(m_strUpdateURL);
}

void SEnvironment::ReadRequirementElement(SXMLDocument& element) {
  m_nRequiredMemory = static_cast<uint32_t>(element.GetAttrInteger(u"memory", 0));
  m_nRequiredFeatures = 0;
  if (const SXMLDocument::AttributeValue* features = element.FindAttribute(u"cpu_features")) {
    m_nRequiredFeatures =
        static_cast<uint32_t>(EnvironmentFeatureMask(features->m_strText, kRequiredFeatureTokens));
  }
}

void SEnvironment::ReadOtherElement(SXMLDocument&) {}

SString& SEnvironment::GetEnvironmentText(SString& out, const char16_t* id,
                                          const char16_t* defaultText) {
  const SString name(id != nullptr ? id : u"");
  for (const char16_t* root : {u"script\\text\\", u"veldrin\\text\\"}) {
    const SString path = SString(root) + name;
    if (GetEnvironmentString(out, path.GetString())) {
      return out;
    }
  }
  out = defaultText != nullptr ? defaultText : u"";
  return out;
}

int SEnvironment::CreateDirectories(const char16_t* path) {
  if (path == nullptr) {
    return 1;
  }
  const std::u16string_view text(path);
  size_t start = 0;
  SOffsetFileOpener* opener = nullptr;
  const size_t scheme = text.find(u"://");
  if (scheme != std::u16string_view::npos) {
    start = scheme + 3;
    opener = NewOffsetFileOpener(std::u16string(text.substr(0, start)).c_str());
  } else if (text.size() >= 2 && IsEnvironmentSeparatorChar(text[0]) && text[0] == text[1]) {
    // A network path: the server is no directory.
    start = 2;
    while (start < text.size() && !IsEnvironmentSeparatorChar(text[start])) {
      ++start;
    }
  }
  int result = 1;
  size_t at = start;
  while (at < text.size()) {
    while (at < text.size() && IsEnvironmentSeparatorChar(text[at])) {
      ++at;
    }
    if (at == text.size()) {
      break;
    }
    while (at < text.size() && !IsEnvironmentSeparatorChar(text[at])) {
      ++at;
    }
    if (opener != nullptr) {
      result = opener->CreateDirectory(std::u16string(text.substr(start, at - start)).c_str(), 0);
    } else {
      result = CreateDirectory(std::u16string(text.substr(0, at)).c_str());
    }
  }
  delete opener;
  return result;
}

}  // namespace SSystem
