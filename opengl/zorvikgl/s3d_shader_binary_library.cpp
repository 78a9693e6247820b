// The program-binary cache: lookups, replacement, the cache file, and the
// process-wide instance with its settings.
#include "opengl/zorvikgl/s3d_shader_binary_library.h"

#include <memory>

#include "common/system/s_file_interface.h"
#include "common/system/s_platform_services.h"

namespace ZorvikGL {

// Keeps compiled programs between runs: a locked list of binaries searched by name and kind, plus
// records of the GL implementation that produced them. The start-up load stores path and version,
// installs the process-wide cache if there is none and fills it from the file; AddBinary marks it
// modified, and the save function writes it back only then. The instance pointer is exchanged
// atomically, the path settings are guarded by the global mutex and the contents by the cache's
// own lock. The list owns one reference to each binary, so lookups hand out further references
// that outlive a replacement.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DShaderBinaryLibrary, "ZorvikGL::S3DShaderBinaryLibrary", VKLObject)

namespace {

S3DShaderBinaryLibrary* g_pProgramCache = nullptr;
// Where and as which version SaveProgramCache writes the cache (guarded by
// SSystem::g_csmutexGlobal).
SSystem::SString g_strProgramCachePath;
uint32_t g_nProgramCacheVersion = 0;

bool ReadCacheWord(SSystem::SFileInterface* file, uint32_t& out) {
  return file->Read(&out, sizeof out) == sizeof out;
}

// Lengths of 0 and 0xFFFFFFFF both give an empty string with no units following. Otherwise 5000
// units, for example, arrive as pieces of 4096 and 904. On a short read the string keeps the
// pieces that came before.
bool ReadCacheString(SSystem::SFileInterface* file, SSystem::SString& out) {
  uint32_t length;
  if (!ReadCacheWord(file, length)) {
    return false;
  }
  out.Empty();
  if (length == 0xFFFFFFFFu || length == 0) {
    return true;
  }
  // Units arrive in pieces, so a forged length costs only what is there.
  constexpr uint32_t kPiece = 0x1000;
  char16_t units[kPiece];
  while (length > 0) {
    const uint32_t piece = length < kPiece ? length : kPiece;
    if (file->Read(units, 2 * piece) != 2 * piece) {
      return false;
    }
    out.Append(units, piece);
    length -= piece;
  }
  return true;
}

bool WriteCacheWord(SSystem::SOutputStream* file, uint32_t value) {
  return file->Write(&value, sizeof value) == sizeof value;
}

// An empty string is just a zero length, which ReadCacheString accepts without reading further.
void WriteCacheString(SSystem::SOutputStream* file, const SSystem::SString& text) {
  WriteCacheWord(file, text.GetLength());
  if (!text.IsEmpty()) {
    file->Write(text.GetString(), 2 * text.GetLength());
  }
}

}  // namespace

S3DShaderBinaryLibrary::~S3DShaderBinaryLibrary() { Clear(); }

// Acquire order pairs with the releasing exchanges that install a cache, so a thread that sees the
// pointer also sees the constructed object.
S3DShaderBinaryLibrary* S3DShaderBinaryLibrary::GetCache() {
  return __atomic_load_n(&g_pProgramCache, __ATOMIC_ACQUIRE);
}

// The pointer from GetCache is not counted, so the caller may delete the returned cache only when
// no other thread can still be using it.
S3DShaderBinaryLibrary* S3DShaderBinaryLibrary::SetCache(S3DShaderBinaryLibrary* cache) {
  return __atomic_exchange_n(&g_pProgramCache, cache, __ATOMIC_ACQ_REL);
}

// Takes no lock itself: Load calls it with the lock held. Release drops only the cache's
// reference, so binaries found earlier stay alive with their holders.
void S3DShaderBinaryLibrary::Clear() {
  for (S3DShaderBinary* binary : m_arrayBinaries) {
    binary->Release();
  }
  m_arrayBinaries.RemoveAll();
  m_arrayDevices.RemoveAll();
}

bool S3DShaderBinaryLibrary::FindDeviceRecord(DeviceRecord& out) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  for (const DeviceRecord* record : m_arrayDevices) {
    if (record->kind == S3DShaderBinary::kindOpenGL) {
      out = *record;
      return true;
    }
  }
  return false;
}

// FindBinary and AddBinary call this while already holding m_lock, so the lock has to admit its
// owner again. An index returned to an outside caller can go stale as soon as the lock is
// released.
int S3DShaderBinaryLibrary::FindBinaryIndex(const char16_t* name, uint32_t kind) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  for (unsigned i = 0; i < m_arrayBinaries.GetLength(); ++i) {
    const S3DShaderBinary* binary = m_arrayBinaries[i];
    if (binary->GetKind() == kind && binary->m_strName.Compare(name) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

S3DShaderBinaryRef S3DShaderBinaryLibrary::FindBinary(const char16_t* name, uint32_t kind) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  const int index = FindBinaryIndex(name, kind);
  // The new reference is taken before the scope ends, so no other thread can release the binary
  // between the search and the return.
  return index < 0 ? S3DShaderBinaryRef() : S3DShaderBinaryRef(m_arrayBinaries[static_cast<unsigned>(index)]);
}

int S3DShaderBinaryLibrary::AddBinary(S3DShaderBinary* binary) {
  // GetKind reports 0 for a binary without a header, so such a one has no usable key and is
  // refused before the lock is taken.
  if (binary == nullptr || !binary->HasHeader()) {
    return 1;
  }
  SSystem::SCriticalSection::Scope scope(m_lock);
  const int index = FindBinaryIndex(binary->m_strName, binary->GetKind());
  if (index >= 0) {
    m_arrayBinaries[static_cast<unsigned>(index)]->Release();
    m_arrayBinaries[static_cast<unsigned>(index)] = binary;
  } else {
    m_arrayBinaries.Add(binary);
  }
  m_bModified = 1;
  return 0;
}

unsigned S3DShaderBinaryLibrary::GetBinaryCount() {
  SSystem::SCriticalSection::Scope scope(m_lock);
  return m_arrayBinaries.GetLength();
}

// An index past the end gives an empty reference, so a caller looping up to an earlier
// GetBinaryCount must check each result in case the list has shrunk.
S3DShaderBinaryRef S3DShaderBinaryLibrary::GetBinaryAt(unsigned index) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  return index < m_arrayBinaries.GetLength() ? S3DShaderBinaryRef(m_arrayBinaries[index]) : S3DShaderBinaryRef();
}

bool S3DShaderBinaryLibrary::IsModified() {
  SSystem::SCriticalSection::Scope scope(m_lock);
  return m_bModified != 0;
}

int S3DShaderBinaryLibrary::Load(SSystem::SFileInterface* file, uint32_t version) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  // The old contents go before anything is checked, so a refused file leaves an emptied cache and
  // not the previous one.
  Clear();
  m_bModified = 0;
  uint32_t stored;
  uint32_t count;
  // The order matters: stored is compared only after both words have been read, so neither
  // variable is used uninitialised.
  if (file == nullptr || !ReadCacheWord(file, stored) || !ReadCacheWord(file, count) || stored != version) {
    return 1;
  }
  // The count only bounds the loop, since the first record that cannot be read ends it.
  for (uint32_t i = 0; i < count; ++i) {
    auto* record = new DeviceRecord{};
    if (!ReadCacheWord(file, record->kind) || !ReadCacheString(file, record->vendor) ||
        !ReadCacheString(file, record->renderer) || !ReadCacheString(file, record->version)) {
      // The record is not in m_arrayDevices yet, so nothing else would delete it.
      delete record;
      return 1;
    }
    m_arrayDevices.Add(record);
  }
  for (;;) {
    // Adopting the creator's reference means that a binary whose Read fails is released when the
    // loop is left.
    S3DShaderBinaryRef binary = S3DShaderBinaryRef::Adopt(new S3DShaderBinary);
    if (binary->Read(file) != 0) {
      // Failure of Read is the only way out of this loop, so the message also appears at the
      // normal end of a complete file, and the result is still 0.
      SSystem::Trace("failed to load shader binary.\n");
      return 0;
    }
    // Detach moves the reference into the list without changing the count. Equal names are not
    // merged here, and a lookup finds the first of them.
    m_arrayBinaries.Add(binary.Detach());
  }
}

int S3DShaderBinaryLibrary::Save(SSystem::SOutputStream* file, uint32_t version) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  // The device count is written because binary records follow directly after the device records.
  // The binaries need no count, as Load reads them until the file ends.
  if (file == nullptr || !WriteCacheWord(file, version) || !WriteCacheWord(file, m_arrayDevices.GetLength())) {
    return 1;
  }
  for (const DeviceRecord* record : m_arrayDevices) {
    WriteCacheWord(file, record->kind);
    WriteCacheString(file, record->vendor);
    WriteCacheString(file, record->renderer);
    WriteCacheString(file, record->version);
  }
  for (S3DShaderBinary* binary : m_arrayBinaries) {
    binary->Write(file);
  }
  m_bModified = 0;
  return 0;
}

void S3DShaderBinaryLibrary::AlignDevice(const SSystem::SString& vendor, const SSystem::SString& renderer,
                                         const SSystem::SString& version) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  DeviceRecord* found = nullptr;
  for (DeviceRecord* record : m_arrayDevices) {
    if (record->kind == S3DShaderBinary::kindOpenGL) {
      found = record;
      break;
    }
  }
  // All three strings must match. A changed driver version alone is enough to drop the kind 1
  // binaries, because GL program binaries are not portable between implementations.
  if (found != nullptr && !(found->vendor == vendor && found->renderer == renderer && found->version == version)) {
    // Compacts the list in place, keeping the order. With kinds 1, 2, 1, 2 the first and third are
    // released, the others move to slots 0 and 1, and kept ends at 2.
    unsigned kept = 0;
    for (S3DShaderBinary* binary : m_arrayBinaries) {
      if (binary->GetKind() == S3DShaderBinary::kindOpenGL) {
        binary->Release();
      } else {
        m_arrayBinaries[kept++] = binary;
      }
    }
    // The slots from kept on still hold old pointers, some already released, so they are cut off
    // before the lock is given up.
    m_arrayBinaries.SetLength(kept);
  }
  // Without an earlier record there is nothing to compare with, so the binaries stay and only the
  // record is added.
  if (found == nullptr) {
    found = new DeviceRecord{S3DShaderBinary::kindOpenGL, {}, {}, {}};
    m_arrayDevices.Add(found);
  }
  found->vendor = vendor;
  found->renderer = renderer;
  found->version = version;
}

// A null path is stored as an empty one, which makes zglSaveProgramCache return 1 without opening
// a file.
void zglSetProgramCacheSetting(const char16_t* path, uint32_t version) {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  g_strProgramCachePath = path != nullptr ? path : u"";
  g_nProgramCacheVersion = version;
}

int zglLoadProgramCache(const char16_t* path, uint32_t version) {
  // Stored before any attempt to load, so a first run without a cache file still knows where to
  // save later.
  zglSetProgramCacheSetting(path, version);
  S3DShaderBinaryLibrary* cache = S3DShaderBinaryLibrary::GetCache();
  if (cache == nullptr) {
    cache = new S3DShaderBinaryLibrary;
    // Another thread may have made one meanwhile: the first stays.
    S3DShaderBinaryLibrary* expected = nullptr;
    // On failure the exchange writes the pointer already installed into expected, so the losing
    // thread deletes its own cache and continues with that one.
    if (!__atomic_compare_exchange_n(&g_pProgramCache, &expected, cache, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      delete cache;
      cache = expected;
    }
  }
  const SSystem::SString text(path != nullptr ? path : u"");
  const char* name = text.GetMultiByte();
  std::unique_ptr<SSystem::SFileInterface> file(
      path != nullptr && *path != 0 ? SSystem::SFileInterface::OpenDefaultFile(path, SSystem::modeRead | SSystem::shareRead)
                                    : nullptr);
  // The size is checked before Load, so an oversized file does not disturb what the cache holds. A
  // file of exactly 0x3FFFFF bytes is still accepted.
  if (file == nullptr || file->GetLength() > S3DShaderBinaryLibrary::kMaxFileBytes) {
    SSystem::Trace("failed to open OpenGL program chache '%s'.\n", name);
    return 1;
  }
  if (cache->Load(file.get(), version) != 0) {
    SSystem::Trace("failed to load OpenGL program chache '%s'.\n", name);
    return 1;
  }
  SSystem::Trace("loaded OpenGL program chache '%s'.\n", name);
  return 0;
}

int zglSaveProgramCache() {
  S3DShaderBinaryLibrary* cache = S3DShaderBinaryLibrary::GetCache();
  if (cache == nullptr || !cache->IsModified()) {
    return 1;
  }
  SSystem::SString path;
  uint32_t version;
  {
    // Path and version are copied together under the mutex, so they belong to the same setting and
    // no file work is done while it is held.
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    path = g_strProgramCachePath;
    version = g_nProgramCacheVersion;
  }
  if (path.IsEmpty()) {
    return 1;
  }
  // The file is opened only after the checks above, because opening with modeCreate already acts
  // on the disk even if nothing is written.
  std::unique_ptr<SSystem::SFileInterface> file(SSystem::SFileInterface::OpenDefaultFile(
      path, SSystem::modeCreate | SSystem::modeWrite | SSystem::modeCreateDirectory));
  return file == nullptr ? 1 : cache->Save(file->GetOutputStream(), version);
}

}  // namespace ZorvikGL
