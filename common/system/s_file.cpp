// SSystem::SFile over the file stand-in, and the disk functions.
#include "common/system/s_file.h"

#include <string>
#include <utility>
#include <vector>

#include "common/system/s_system_path.h"
#include "common/system/s_text_units.h"
#include "linux/platform/pf_clock.h"
#include "linux/platform/pf_directories.h"
#include "linux/platform/pf_file.h"
#include "linux/platform/pf_replacement_file.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SFile, "SSystem::SFile", SFileInterface)

namespace {

constexpr char16_t kStandardInput[] = u"<stdin>";
constexpr char16_t kStandardOutput[] = u"<stdout>";

bool IsConsoleName(const char16_t* path) {
  return path == nullptr || *path == 0 || SString::Compare(path, kStandardInput) == 0 ||
         SString::Compare(path, kStandardOutput) == 0;
}

bool ToSystemPath(const char16_t* path, std::string& out) {
  SSystemPath system;
  if (!system.Convert(path)) {
    return false;
  }
  out = system.GetText();
  return true;
}

// An empty directory lists the current one.
bool ToSystemDirectory(const char16_t* directory, std::string& out) {
  if (directory == nullptr || *directory == 0) {
    out = ".";
    return true;
  }
  return ToSystemPath(directory, out);
}

unsigned AccessOf(unsigned flags) {
  return ((flags & modeRead) != 0 ? unsigned{ZPlatform::FILE_ACCESS_READ} : 0u) |
         ((flags & modeWrite) != 0 ? unsigned{ZPlatform::FILE_ACCESS_WRITE} : 0u);
}

// The file-time conversion limits of the engine's date records.
constexpr int kFirstFileYear = 1601;
constexpr int kLastFileYear = 30827;

bool ToLocalDate(const ZPlatform::FileTime& time, DATE_TIME& date) {
  ZPlatform::LocalTime local;
  if (!ZPlatform::LocalTimeAt(time.seconds, time.nanoseconds / 1000000, local) ||
      local.year < kFirstFileYear || local.year > kLastFileYear) {
    return false;
  }
  date = {static_cast<uint16_t>(local.year),   static_cast<uint16_t>(local.month),
          static_cast<uint16_t>(local.day),    static_cast<uint16_t>(local.dayOfWeek),
          static_cast<uint16_t>(local.hour),   static_cast<uint16_t>(local.minute),
          static_cast<uint16_t>(local.second), static_cast<uint16_t>(local.millisecond)};
  return true;
}

void FillState(const ZPlatform::FileInfo& info, FILE_STATE& state) {
  state = {};
  state.flags = FILE_STATE::VALID_ATTRIBUTES | FILE_STATE::VALID_SIZE;
  state.attributes = FILE_STATE::ATTRIBUTE_OWNER_RWX;
  if (info.isDirectory) {
    state.attributes |= FILE_STATE::ATTRIBUTE_DIRECTORY;
  } else {
    state.size = info.size;
  }
  if (ToLocalDate(info.lastAccess, state.timeLastAccess)) {
    state.flags |= FILE_STATE::VALID_LAST_ACCESS;
  }
  if (ToLocalDate(info.lastWrite, state.timeLastWrite)) {
    state.flags |= FILE_STATE::VALID_LAST_WRITE;
  }
  if (ToLocalDate(info.creation, state.timeCreation)) {
    state.flags |= FILE_STATE::VALID_CREATION;
  }
}

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// Entries of the directory whose names match the pattern: at most two are
// wanted, since a second one already makes the search ambiguous.
std::vector<std::string> MatchEntries(int base, const std::string& directory, const std::string& pattern) {
  std::vector<ZPlatform::DirectoryEntry> entries;
  std::vector<std::string> matches;
  if (!ZPlatform::ListDirectoryIn(base, directory.empty() ? "." : directory.c_str(), entries)) {
    return matches;
  }
  const SString wide(pattern.c_str());
  for (const ZPlatform::DirectoryEntry& entry : entries) {
    if (MatchFileName(wide, SString(entry.name.c_str())) && matches.size() < 2) {
      matches.push_back(entry.name);
    }
  }
  return matches;
}

void ListEntries(SObjectArray<SString>& names, const char16_t* directory, bool directories) {
  names.RemoveAll();
  std::string path;
  std::vector<ZPlatform::DirectoryEntry> entries;
  if (!ToSystemDirectory(directory, path) || !ZPlatform::ListDirectory(path.c_str(), entries)) {
    return;
  }
  for (const ZPlatform::DirectoryEntry& entry : entries) {
    if (entry.isDirectory == directories) {
      names.Add(new SString(entry.name.c_str()));
    }
  }
}

template <class Operation>
int OnSystemPath(const char16_t* path, Operation operation) {
  SSystemPath system;
  return system.Convert(path) && operation(system.GetText()) ? 0 : 1;
}

}  // namespace

SFile::SFile(int handle, SString path, unsigned flags)
    : m_hFile(handle), m_nFlags(flags), m_strPath(std::move(path)) {}

SFile::~SFile() { Close(); }

SFile* SFile::NewOpenFile(const char16_t* path, unsigned flags) {
  auto* file = new SFile;
  if (file->Open(path, flags) != 0) {
    delete file;
    return nullptr;
  }
  return file;
}

SFile* SFile::NewFromHandle(int handle, SString&& path, unsigned flags) {
  return new SFile(handle, std::move(path), flags);
}

int SFile::Open(const char16_t* path, unsigned flags) {
  Close();
  int handle = ZPlatform::kClosedFile;
  if (IsConsoleName(path)) {
    if ((flags & modeWrite) != 0 && SString::Compare(path, kStandardOutput) == 0) {
      handle = ZPlatform::DuplicateStandardOutput();
    } else if (SString::Compare(path, kStandardInput) == 0) {
      handle = ZPlatform::DuplicateStandardInput();
    }
  } else {
    SSystemPath system;
    if (!system.Convert(path)) {
      return 1;
    }
    if ((flags & modeCreate) != 0 && (flags & modeCreateDirectory) != 0) {
      SString directory = SString(path).GetFileDirectoryPart();
      MakeDirectories(directory);
    }
    const unsigned replace = modeCreate | modeWrite | modeReplace;
    if ((flags & replace) == replace) {
      auto* replacement = new ZPlatform::ReplacementFile;
      if (ZPlatform::BeginReplacementFile(system.GetText(), *replacement)) {
        handle = replacement->file;
        m_pReplacement = replacement;
        m_bWriteFellShort = false;
      } else {
        delete replacement;
      }
    }
    if (handle == ZPlatform::kClosedFile) {
      handle = ZPlatform::OpenFile(system.GetText(), AccessOf(flags), (flags & modeCreate) != 0);
    }
  }
  if (handle == ZPlatform::kClosedFile) {
    return 1;
  }
  m_hFile = handle;
  m_nFlags = flags;
  m_strPath = path;
  return 0;
}

void SFile::Close() {
  if (m_pReplacement != nullptr) {
    EndReplacement(true);
    return;
  }
  ZPlatform::CloseFile(m_hFile);
  m_hFile = ZPlatform::kClosedFile;
}

int SFile::Commit() {
  if (m_pReplacement != nullptr) {
    return EndReplacement(true) ? 0 : 1;
  }
  Close();
  return 0;
}

void SFile::Discard() {
  if (m_pReplacement != nullptr) {
    EndReplacement(false);
    return;
  }
  Close();
}

bool SFile::EndReplacement(bool commit) {
  const bool committed = commit && !m_bWriteFellShort &&
                         ZPlatform::CommitReplacementFile(*m_pReplacement);
  if (!committed) {
    ZPlatform::DiscardReplacementFile(*m_pReplacement);
  }
  delete m_pReplacement;
  m_pReplacement = nullptr;
  m_hFile = ZPlatform::kClosedFile;
  return committed;
}

int FinishSavedFile(SFileInterface* file, int result) {
  if (file == nullptr) {
    return 1;
  }
  if (SFile* disk = vkl_cast<SFile>(static_cast<SFileOpener*>(file))) {
    if (result == 0) {
      result = disk->Commit();
    } else {
      disk->Discard();
    }
  }
  delete file;
  return result;
}

int SFile::GetFileTime(DATE_TIME* time) {
  ZPlatform::FileInfo info;
  if (!IsOpen() || time == nullptr || !ZPlatform::QueryFile(m_hFile, info)) {
    return 1;
  }
  return ToLocalDate(info.lastWrite, *time) ? 0 : 1;
}

int SFile::SetFileTime(const DATE_TIME* time) {
  int64_t seconds;
  if (!IsOpen() || time == nullptr || time->millisecond > 999 ||
      !ZPlatform::LocalTimeToEpoch(time->year, time->month, time->day, time->hour, time->minute,
                                   time->second, seconds)) {
    return 1;
  }
  const ZPlatform::FileTime fileTime = {seconds, int32_t{time->millisecond} * 1000000};
  return ZPlatform::SetFileWriteTime(m_hFile, fileTime) ? 0 : 1;
}

unsigned SFile::Read(void* buffer, unsigned size) {
  return IsOpen() ? ZPlatform::ReadFile(m_hFile, buffer, size) : 0;
}

unsigned SFile::Write(const void* data, unsigned size) {
  const unsigned written = IsOpen() ? ZPlatform::WriteFile(m_hFile, data, size) : 0;
  if (written < size) {
    m_bWriteFellShort = true;
  }
  return written;
}

SFileInterface* SFile::Duplicate() {
  if (!IsOpen()) {
    return nullptr;
  }
  const unsigned flags = (m_nFlags & ~unsigned{modeCreate}) |
                         ((m_nFlags & modeRead) != 0 ? unsigned{shareRead} : 0) |
                         ((m_nFlags & modeWrite) != 0 ? unsigned{shareWrite} : 0);
  // The console names are no disk paths: a file of that name must not be
  // opened in their place.
  std::string system;
  if (!IsConsoleName(m_strPath) && ToSystemPath(m_strPath, system)) {
    const int handle = ZPlatform::ReopenFile(m_hFile, system.c_str(), AccessOf(m_nFlags));
    if (handle != ZPlatform::kClosedFile) {
      return new SFile(handle, m_strPath, flags);
    }
  }
  // The path is gone or names another file now: the same file again through
  // its descriptor. A second descriptor of it would share its position, which
  // only a file without one (a pipe, a socket) can afford.
  const int again = ZPlatform::ReopenDescriptor(m_hFile, AccessOf(m_nFlags));
  if (again != ZPlatform::kClosedFile) {
    return new SFile(again, m_strPath, flags);
  }
  const int handle = IsSeekable() ? ZPlatform::kClosedFile : ZPlatform::DuplicateFile(m_hFile);
  return handle != ZPlatform::kClosedFile ? new SFile(handle, m_strPath, m_nFlags) : nullptr;
}

// Pipes, sockets and terminals are open files too, but have no position.
bool SFile::IsSeekable() {
  uint64_t position = 0;
  return IsOpen() && ZPlatform::SeekFile(m_hFile, 0, SeekCurrent, &position);
}

uint64_t SFile::GetLength() {
  uint64_t length = 0;
  return IsOpen() && ZPlatform::GetFileLength(m_hFile, &length) ? length : 0;
}

uint64_t SFile::Seek(int64_t offset, int origin) {
  uint64_t position = 0;
  return IsOpen() && ZPlatform::SeekFile(m_hFile, offset, origin, &position) ? position : 0;
}

uint64_t SFile::GetPosition() { return Seek(0, SeekCurrent); }

int SFile::SetEndOfFile() {
  uint64_t position;
  if (!IsOpen() || !ZPlatform::SeekFile(m_hFile, 0, SeekCurrent, &position)) {
    return 1;
  }
  return ZPlatform::TruncateFile(m_hFile, position) ? 0 : 1;
}

SString SFile::MakeFullPath(const char16_t* path) const {
  return m_strPath.GetFileDirectoryPart().CombinePath(path);
}

SFileInterface* SFile::OpenFile(const char16_t* path, unsigned flags) {
  return NewOpenFile(MakeFullPath(path), flags);
}

bool SFile::IsExistingFile(const char16_t* path) {
  return SSystem::IsExistingFile(MakeFullPath(path));
}

void SFile::ListFiles(SObjectArray<SString>& names, const char16_t* directory) {
  SSystem::ListFiles(names, MakeFullPath(directory));
}

void SFile::ListDirectories(SObjectArray<SString>& names, const char16_t* directory) {
  SSystem::ListDirectories(names, MakeFullPath(directory));
}

int SFile::RemoveFile(const char16_t* path) { return SSystem::RemoveFile(MakeFullPath(path)); }

int SFile::CreateDirectory(const char16_t* path, unsigned) {
  return SSystem::CreateDirectory(MakeFullPath(path));
}

int SFile::RemoveDirectory(const char16_t* path) {
  return SSystem::RemoveDirectory(MakeFullPath(path));
}

int SFile::RenameFile(const char16_t* oldPath, const char16_t* newPath) {
  return SSystem::RenameFile(MakeFullPath(oldPath), MakeFullPath(newPath));
}

int SFile::GetFullPath(SString& out, const char16_t* path) {
  out = MakeFullPath(path);
  return 0;
}

namespace {

// QueryFileState of a system path relative to base.
int QueryStateIn(int base, const std::string& system, FILE_STATE* state) {
  const size_t slash = system.rfind('/');
  const std::string name = slash == std::string::npos ? system : system.substr(slash + 1);
  std::string found = system;
  int result = 0;
  if (HasWildcard(name)) {
    const std::vector<std::string> matches =
        MatchEntries(base, slash == std::string::npos ? "" : system.substr(0, slash + 1), name);
    if (matches.empty()) {
      return 1;
    }
    found = system.substr(0, slash == std::string::npos ? 0 : slash + 1) + matches[0];
    result = matches.size() > 1 ? 1 : 0;
  }
  ZPlatform::FileInfo info;
  if (!ZPlatform::QueryPathIn(base, found.c_str(), info)) {
    return 1;
  }
  if (state != nullptr) {
    FillState(info, *state);
  }
  return result;
}

}  // namespace

int QueryFileState(const char16_t* path, FILE_STATE* state) {
  std::string system;
  return ToSystemPath(path, system) ? QueryStateIn(ZPlatform::kWorkingDirectory, system, state) : 1;
}

int QueryFileStateIn(int directory, const char* path, FILE_STATE* state) {
  return QueryStateIn(directory, path, state);
}

bool IsExistingFile(const char16_t* path) {
  FILE_STATE state;
  return QueryFileState(path, &state) == 0;
}

void ListFiles(SObjectArray<SString>& names, const char16_t* directory) {
  ListEntries(names, directory, false);
}

void ListDirectories(SObjectArray<SString>& names, const char16_t* directory) {
  ListEntries(names, directory, true);
}

int RemoveFile(const char16_t* path) { return OnSystemPath(path, ZPlatform::RemoveFile); }

int CreateDirectory(const char16_t* path) { return OnSystemPath(path, ZPlatform::CreateDirectory); }

int RemoveDirectory(const char16_t* path) { return OnSystemPath(path, ZPlatform::RemoveDirectory); }

int RenameFile(const char16_t* oldPath, const char16_t* newPath) {
  std::string from, to;
  return ToSystemPath(oldPath, from) && ToSystemPath(newPath, to) &&
                 ZPlatform::RenameFile(from.c_str(), to.c_str())
             ? 0
             : 1;
}

int MakeDirectories(const char16_t* path) {
  SString text(path);
  unsigned length = text.GetLength();
  while (length > 0 && (text[length - 1] == u'/' || text[length - 1] == u'\\')) {
    --length;
  }
  text.SetLength(length);
  if (length == 0 || text[length - 1] == u':') {
    return 0;
  }
  if (IsExistingFile(text)) {
    return 0;
  }
  MakeDirectories(text.Left(text.GetFileNamePosition()));
  return CreateDirectory(text);
}

namespace {

using DirectorySource = bool (*)(std::string& out);

template <ZPlatform::UserDirectory kind>
bool UserFolder(std::string& out) {
  return ZPlatform::UserDirectoryPath(kind, out);
}

bool DataHomeApplications(std::string& out) {
  if (!ZPlatform::DataHomeDirectory(out)) {
    return false;
  }
  out += "/applications";
  return true;
}

template <const char* kPath>
bool Fixed(std::string& out) {
  out = kPath;
  return true;
}

constexpr char kSystemRoot[] = "/usr";
constexpr char kSystemLibraries[] = "/usr/lib";
constexpr char kSharedApplications[] = "/usr/share/applications";
constexpr char kOptionalPrograms[] = "/opt";

struct DEFAULT_DIRECTORY {
  const char16_t* name;
  DirectorySource source;
};

// Each name the engine knows, with the folder that stands for it here.
constexpr DEFAULT_DIRECTORY kDefaultDirectories[] = {
    {u"Current", ZPlatform::GetCurrentDirectory},
    {u"Windows", Fixed<kSystemRoot>},
    {u"WindowsSystem", Fixed<kSystemLibraries>},
    {u"WindowsStartMenu", DataHomeApplications},
    {u"WindowsDesktop", UserFolder<ZPlatform::UserDirectory::Desktop>},
    {u"AppData", ZPlatform::ConfigHomeDirectory},
    {u"UserDocuments", UserFolder<ZPlatform::UserDirectory::Documents>},
    {u"UserMusic", UserFolder<ZPlatform::UserDirectory::Music>},
    {u"UserPictures", UserFolder<ZPlatform::UserDirectory::Pictures>},
    {u"UserVideos", UserFolder<ZPlatform::UserDirectory::Videos>},
    {u"WindowsCommonStartMenu", Fixed<kSharedApplications>},
    {u"WindowsProgramFiles", Fixed<kOptionalPrograms>},
    {u"AppInstalled", ZPlatform::ExecutableDirectory},
};

}  // namespace

int GetDefaultDirectory(SString& out, const char16_t* name, const char16_t*) {
  if (name == nullptr) {
    return 1;
  }
  for (const DEFAULT_DIRECTORY& entry : kDefaultDirectories) {
    if (SString::Compare(name, entry.name) != 0) {
      continue;
    }
    std::string path;
    if (!entry.source(path)) {
      return 1;
    }
    out.FromMultiByte(path.c_str());
    return 0;
  }
  return 1;
}

}  // namespace SSystem
