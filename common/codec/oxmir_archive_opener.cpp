// OXMIR::ZGLArchiveFile as an opener of its entries by path, and its
// RefFile, the file of the archive's own open entry.
#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_archive_chain.h"
#include "common/codec/oxmir_archive_file.h"
#include "common/system/s_smart_buffer.h"

namespace OXMIR {

// Serves reads by path from an archive whose directories are cached under their normalised paths,
// the root under the empty one. A path is split into a directory and a name, levels not yet cached
// are read on the way down, and the entry's record is copied under m_lock. From there a plain
// entry becomes a bounded view of a duplicate file and an encoded one a decoded memory buffer.
// Lookups that move the archive's own file put its position back, because an open entry may be
// reading from it. RefFile takes the other route: it forwards calls to the archive's single open
// entry, and a generation number tells it when that entry is no longer its own.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLArchiveFile::RefFile, "OXMIR::ZGLArchiveFile::RefFile",
                            SSystem::SSmartFile)

using SSystem::SCriticalSection;
using SSystem::SFileInterface;
using SSystem::SString;

namespace {

constexpr unsigned kArchiveChunkHeaderBytes = SSystem::SChunkFile::CHUNK_HEADER_SIZE;

// Where an entry opened by path lies, taken from the archive under its
// lock, so that the entry's bytes can be read without it.
struct ArchiveEntryPlace {
  // A copy of the table's record, so it stays valid after the lock is left, even if the directory
  // is dropped.
  ZGLArchiveFile::ENTRY_INFO info;
  // Holds just the CRC-32 and stream word. info.nExtraBytes may be larger, so nothing may read
  // past these eight bytes through entry.
  uint8_t extra[ZGLArchiveFile::kChecksumExtraBytes];
  // Points at info and extra of this same object. Pass a place by reference: a copied one would
  // still point into the original.
  ZGLArchiveFile::ENTRY_REF entry;
  uint64_t start;     // the "filedata" chunk header
  uint64_t levelEnd;  // the chunk must end before this
  SString key;
  unsigned flags;
};

// Reads the header of a chunk id at start through file; the length of its
// data as far as it lies before end, or false.
bool ReadArchiveChunkHeader(SFileInterface* file, uint64_t start, uint64_t end, const char* id,
                            uint64_t& bytes) {
  // Subtracting only after start > end is ruled out keeps the unsigned difference from wrapping.
  // Seek takes a signed offset, so a start above INT64_MAX would arrive there as a negative one.
  if (start > end || end - start < kArchiveChunkHeaderBytes ||
      start > static_cast<uint64_t>(INT64_MAX) ||
      file->Seek(static_cast<int64_t>(start), SFileInterface::SeekBegin) != start) {
    return false;
  }
  uint8_t header[kArchiveChunkHeaderBytes];
  unsigned got = 0;
  // Read may deliver fewer bytes than asked for, so the header is gathered piece by piece; only a
  // count of 0 ends it as cut short.
  while (got < sizeof(header)) {
    const unsigned count = file->Read(header + got, sizeof(header) - got);
    if (count == 0) {
      return false;
    }
    got += count;
  }
  if (std::memcmp(header, id, SSystem::SChunkFile::CHUNK_ID_SIZE) != 0) {
    return false;
  }
  // The length is little-endian after the id, so it is built from the last header byte down: bytes
  // 34 12 followed by zeros give 0x1234.
  uint64_t length = 0;
  for (unsigned i = kArchiveChunkHeaderBytes; i > SSystem::SChunkFile::CHUNK_ID_SIZE; --i) {
    length = length << 8 | header[i - 1];
  }
  // A stored length reaching past end is cut rather than refused, so start + header + bytes never
  // exceeds end. Callers that need a full length compare it themselves.
  bytes = std::min(length, end - start - kArchiveChunkHeaderBytes);
  return true;
}

// The entry's plain bytes decoded into a new buffer, or null.
SSystem::SSmartBuffer* DecodeArchiveEntry(SFileInterface* file, const ArchiveEntryPlace& place,
                                          uint64_t bytes, uint64_t limit) {
  // The plain size comes from the stored table, so it is held against the limit before any
  // decoding starts.
  if (place.info.nBytes > limit) {
    return nullptr;
  }
  // The chain gets no position, only the file and a byte count: file must stand just behind the
  // "filedata" header, where ReadArchiveChunkHeader leaves it.
  ZGLArchiveFile::ReadingChain* chain =
      ZGLArchiveFile::ReadingChain::Create(place.entry, place.key, file, bytes);
  if (chain == nullptr) {
    return nullptr;
  }
  auto* buffer = new SSystem::SSmartBuffer;
  const bool whole = chain->ReadWhole(place.entry, place.info.nBytes, *buffer);
  delete chain;
  if (!whole) {
    delete buffer;
    return nullptr;
  }
  return buffer;
}

}  // namespace

// Cache keys and lookups both rely on this form. "/Data/Sub/" becomes "\data\sub\", loses its last
// separator and then its first, and ends as "data\sub". A lone "/" ends empty, which is the root.
// Just one trailing separator goes, so "a//" keeps one and later fails for want of a name.
SString ZGLArchiveFile::NormalizePath(const char16_t* path) {
  SString out(path != nullptr ? path : u"");
  const unsigned length = out.GetLength();
  if (length == 0) {
    return out;
  }
  char16_t* text = out.GetBuffer(length);
  for (unsigned i = 0; i < length; ++i) {
    if (text[i] >= u'A' && text[i] <= u'Z') {
      text[i] = static_cast<char16_t>(text[i] + (u'a' - u'A'));
    } else if (text[i] == u'/') {
      text[i] = u'\\';
    }
  }
  out.ReleaseBuffer(static_cast<int>(text[length - 1] == u'\\' ? length - 1 : length));
  // Paths are taken from the root: leading separators say nothing more.
  unsigned first = 0;
  while (first < out.GetLength() && out[first] == u'\\') {
    ++first;
  }
  return first == 0 ? out : out.Middle(first);
}

ZGLArchiveFile::Directory* ZGLArchiveFile::ReadDirectoryAt(const Directory& parent,
                                                            const ENTRY_REF& entry) {
  const uint64_t position = parent.GetPosition();
  const uint64_t end = parent.GetLevelEnd();
  const uint64_t offset = entry.pInfo->nChunkOffset;
  uint64_t bytes = 0;
  // The offset is compared with the room left instead of being added first, since a huge stored
  // offset could wrap the sum round to a small position.
  if (position > end || offset > end - position ||
      !ReadArchiveChunkHeader(m_pFile, position + offset, end, "filedata", bytes)) {
    return nullptr;
  }
  // The sub-directory's level begins with the data of its "filedata" chunk. As bytes was already
  // cut to the parent's end, level + bytes stays within the parent.
  const uint64_t level = position + offset + kArchiveChunkHeaderBytes;
  uint64_t tableBytes = 0;
  if (!ReadArchiveChunkHeader(m_pFile, level, level + bytes, "DirEntry", tableBytes)) {
    return nullptr;
  }
  auto* directory = new Directory;
  // Offsets in the new table count from its own "DirEntry" header, so that position is kept, not
  // the one of the enclosing "filedata" chunk.
  directory->SetPosition(level);
  directory->SetLevelEnd(level + bytes);
  // Continues from the file position left by the second header read; no seek may come between.
  ZGLArchiveChunkReader reader(m_pFile, tableBytes);
  if (directory->ReadEntries(&reader, tableBytes) != 0) {
    delete directory;
    return nullptr;
  }
  return directory;
}

// Expects a path from NormalizePath and m_lock held by the caller. When writing, only cached
// directories are found.
ZGLArchiveFile::Directory* ZGLArchiveFile::LookupDirectory(const SString& path) {
  if (Directory* directory = m_cache.GetAs(path)) {
    return directory;
  }
  Directory* parent = m_cache.GetAs(u"");
  if (m_bWriting || m_pFile == nullptr || parent == nullptr) {
    return nullptr;
  }
  // Levels not met before are read beside the archive's own walk: its
  // position, current directory and open entry stay as they are.
  const uint64_t saved = m_pFile->GetPosition();
  Directory* found = nullptr;
  // Each pass handles one name. For "a\b" the first has start 0 and end 1, giving prefix "a"; the
  // second has start 2 and end 3, giving prefix "a\b" and name "b". An empty name, as between two
  // separators, ends the walk without a result.
  for (unsigned start = 0;;) {
    const int separator = path.Find(u'\\', start);
    const unsigned end = separator < 0 ? path.GetLength() : static_cast<unsigned>(separator);
    const SString prefix = path.Left(end);
    Directory* next = m_cache.GetAs(prefix);
    if (next == nullptr) {
      const SString name = path.Middle(start, static_cast<int>(end - start));
      ENTRY_REF* entry = name.IsEmpty() ? nullptr : parent->Find(name);
      next = entry != nullptr ? ReadDirectoryAt(*parent, *entry) : nullptr;
      if (next == nullptr) {
        break;
      }
      // Levels read before a later name fails stay cached; the failure itself is not, so asking
      // again searches again.
      m_cache.Insert(prefix, next);
    }
    parent = next;
    if (separator < 0) {
      found = next;
      break;
    }
    start = end + 1;
  }
  // Both ways out of the loop pass here, so the position is restored after a failed walk too.
  m_pFile->Seek(static_cast<int64_t>(saved), SeekBegin);
  return found;
}

// "data\sub\x.bin" is cut at 8 into directory "data\sub" and name "x.bin". The root has no name
// and so is not an entry. Use the two outputs only after true: with an empty name they are not
// set.
bool ZGLArchiveFile::LookupEntry(const char16_t* path, Directory*& directory, ENTRY_REF*& entry) {
  const SString normalized = NormalizePath(path);
  const int cut = normalized.FindLast(u'\\');
  const SString name = cut < 0 ? normalized : normalized.Middle(static_cast<unsigned>(cut) + 1);
  if (name.IsEmpty()) {
    return false;
  }
  directory = LookupDirectory(cut < 0 ? SString() : normalized.Left(static_cast<unsigned>(cut)));
  entry = directory != nullptr ? directory->Find(name) : nullptr;
  return entry != nullptr;
}

SFileInterface* ZGLArchiveFile::OpenFile(const char16_t* path, unsigned flags) {
  if ((flags & openAsEntry) != 0) {
    // Held until the RefFile exists, so the generation it receives belongs to the entry just
    // opened.
    SCriticalSection::Scope guard(m_lock);
    if (DescendFile(path, nullptr, true) != 0) {
      return nullptr;
    }
    return new RefFile(this, m_nEntryGeneration);
  }
  // Entries are written only while the archive is built, never by path.
  if ((flags & (SSystem::modeCreate | SSystem::modeWrite)) != 0) {
    return nullptr;
  }
  return OpenEntryFile(path, flags);
}

SFileInterface* ZGLArchiveFile::OpenEntryFile(const char16_t* path, unsigned) {
  ArchiveEntryPlace place;
  SFileInterface* source;
  uint64_t limit;
  {
    SCriticalSection::Scope guard(m_lock);
    Directory* directory;
    ENTRY_REF* found;
    // The order matters: found is set by LookupEntry, and the tests after it read through it.
    if (m_pFile == nullptr || m_bWriting || !LookupEntry(path, directory, found) ||
        (found->pInfo->dwAttributes & ATTRIBUTE_DIRECTORY) != 0 || !ZGLArchiveCanCode(*found)) {
      return nullptr;
    }
    place.info = *found->pInfo;
    std::memset(place.extra, 0, sizeof(place.extra));
    if (found->HasChecksum()) {
      std::memcpy(place.extra, found->pExtra, sizeof(place.extra));
    }
    // The copy needs no name: the table it comes from may go once the lock is left.
    place.entry = {&place.info, place.extra, 0, nullptr};
    const uint64_t position = directory->GetPosition();
    place.levelEnd = directory->GetLevelEnd();
    const uint64_t offset = place.info.nChunkOffset;
    // The last test also demands room for the chunk header. With position 200, level end 1000 and
    // offset 800, the offset fits but nothing remains, so the entry is refused.
    if (position > place.levelEnd || offset > place.levelEnd - position ||
        place.levelEnd - position - offset < kArchiveChunkHeaderBytes) {
      return nullptr;
    }
    place.start = position + offset;
    place.key = m_strEntryKey;
    place.flags = m_nFlags & (SSystem::modeRead | SSystem::modeWrite);
    limit = m_nDecodeLimit;
    source = m_pFile->Duplicate();
    if (source == nullptr) {
      // A plain entry would need a view that goes on reading after the lock is left, which the
      // shared file cannot serve. An encoded one can be decoded completely here, under the lock.
      if (place.info.dwEncodeType == ENCODE_PLAIN) {
        return nullptr;
      }
      // Decoded through the archive's own file, which goes back to where
      // it was: an entry open with DescendFile reads on undisturbed.
      const uint64_t saved = m_pFile->GetPosition();
      uint64_t bytes = 0;
      SSystem::SSmartBuffer* buffer = nullptr;
      if (ReadArchiveChunkHeader(m_pFile, place.start, place.levelEnd, "filedata", bytes)) {
        buffer = DecodeArchiveEntry(m_pFile, place, bytes, limit);
      }
      m_pFile->Seek(static_cast<int64_t>(saved), SeekBegin);
      return buffer != nullptr ? new SSystem::SSmartFile(this, buffer, true) : nullptr;
    }
  }
  // The rest works on the duplicate alone, outside the lock: other threads
  // may open other entries meanwhile.
  uint64_t bytes = 0;
  if (!ReadArchiveChunkHeader(source, place.start, place.levelEnd, "filedata", bytes)) {
    delete source;
    return nullptr;
  }
  if (place.info.dwEncodeType == ENCODE_PLAIN) {
    // bytes is already cut to the level, so this keeps the view inside it: 500 plain bytes in the
    // table against 480 in the chunk fails. A longer chunk is accepted and its tail stays hidden.
    if (place.info.nBytes > bytes) {
      delete source;
      return nullptr;
    }
    // The view reads from source for as long as it lives, so unlike the other paths this one does
    // not delete it.
    auto* view = new SSystem::SFileDomainInterface(
        source, true, place.flags, place.start + kArchiveChunkHeaderBytes, place.info.nBytes);
    return new SSystem::SSmartFile(this, view, true);
  }
  SSystem::SSmartBuffer* buffer = DecodeArchiveEntry(source, place, bytes, limit);
  delete source;
  return buffer != nullptr ? new SSystem::SSmartFile(this, buffer, true) : nullptr;
}

// True for directories as well, since attributes are not looked at, but false for the root.
bool ZGLArchiveFile::IsExistingFile(const char16_t* path) {
  SCriticalSection::Scope guard(m_lock);
  Directory* directory;
  ENTRY_REF* entry;
  return LookupEntry(path, directory, entry);
}

int ZGLArchiveFile::QueryFileState(const char16_t* path, SSystem::FILE_STATE* state) {
  SCriticalSection::Scope guard(m_lock);
  Directory* directory;
  ENTRY_REF* entry;
  if (state == nullptr || !LookupEntry(path, directory, entry)) {
    return 1;
  }
  const ENTRY_INFO& info = *entry->pInfo;
  *state = {};
  state->flags = SSystem::FILE_STATE::VALID_ATTRIBUTES | SSystem::FILE_STATE::VALID_SIZE |
                 SSystem::FILE_STATE::VALID_LAST_WRITE;
  if ((info.dwAttributes & ATTRIBUTE_DIRECTORY) != 0) {
    state->attributes = SSystem::FILE_STATE::ATTRIBUTE_DIRECTORY;
  }
  state->size = info.nBytes;
  state->timeLastWrite = {info.year, info.month,  info.day,    info.dayOfWeek,
                          info.hour, info.minute, info.second, 0};
  return 0;
}

void ZGLArchiveFile::ListEntries(SSystem::SObjectArray<SString>& names, const char16_t* directory,
                                 bool directories) {
  // Cleared first, so an unknown directory gives an empty list rather than the caller's old names.
  names.RemoveAll();
  SCriticalSection::Scope guard(m_lock);
  Directory* found = LookupDirectory(NormalizePath(directory));
  if (found == nullptr) {
    return;
  }
  for (unsigned i = 0; i < found->GetEntryCount(); ++i) {
    const ENTRY_REF& entry = found->GetEntry(i);
    if (((entry.pInfo->dwAttributes & ATTRIBUTE_DIRECTORY) != 0) == directories) {
      // nNameBytes counts the closing zero: "abc" is stored with 4, and 3 are taken. Names keep
      // their stored case and the table's order.
      names.Add(new SString(entry.pszName, static_cast<int>(entry.nNameBytes - 1)));
    }
  }
}

void ZGLArchiveFile::ListFiles(SSystem::SObjectArray<SString>& names, const char16_t* directory) {
  ListEntries(names, directory, false);
}

void ZGLArchiveFile::ListDirectories(SSystem::SObjectArray<SString>& names,
                                     const char16_t* directory) {
  ListEntries(names, directory, true);
}

// ---------------------------------------------------------------------------
// RefFile

ZGLArchiveFile::RefFile::RefFile(ZGLArchiveFile* archive, uint32_t generation)
    : SSmartFile(archive, nullptr, false), m_nGeneration(generation) {}

ZGLArchiveFile::RefFile::~RefFile() { RefFile::DetachFile(); }

// On success the archive comes back with m_lock held, and the caller must unlock it; on null
// nothing is held. The generation is compared under the lock, so the entry cannot change between
// the test and its use.
ZGLArchiveFile* ZGLArchiveFile::RefFile::LockEntry() {
  auto* archive = vkl_cast<ZGLArchiveFile>(m_refOpener.GetTarget());
  if (archive == nullptr) {
    return nullptr;
  }
  archive->m_lock.Lock();
  if (!archive->IsOpenEntry(m_nGeneration)) {
    archive->m_lock.Unlock();
    return nullptr;
  }
  return archive;
}

// The flag is set before closing, so a later call, such as the destructor's, does not close the
// entry or overwrite the result. If the entry is already gone, the result stays kNotClosed.
void ZGLArchiveFile::RefFile::DetachFile() {
  if (!m_bDetached) {
    m_bDetached = true;
    if (ZGLArchiveFile* archive = LockEntry()) {
      m_nCloseResult = archive->AscendFile();
      archive->m_lock.Unlock();
    }
  }
  SSmartFile::DetachFile();
}

// Result is deduced from otherwise too, hence uint64_t{0} in the callers below: a bare 0 would
// conflict with operations passed as 64-bit and narrow lengths to int.
template <class Result, class Operation>
Result ZGLArchiveFile::RefFile::WithEntry(Result otherwise, Operation operation) {
  ZGLArchiveFile* archive = m_bDetached ? nullptr : LockEntry();
  if (archive == nullptr) {
    return otherwise;
  }
  const Result result = operation(*archive);
  archive->m_lock.Unlock();
  return result;
}

unsigned ZGLArchiveFile::RefFile::Read(void* buffer, unsigned size) {
  return WithEntry(0u, [&](ZGLArchiveFile& archive) { return archive.Read(buffer, size); });
}

unsigned ZGLArchiveFile::RefFile::Write(const void* data, unsigned size) {
  return WithEntry(0u, [&](ZGLArchiveFile& archive) { return archive.Write(data, size); });
}

// The archive has one open entry with one position, so a second independent reader of it cannot be
// offered.
SFileInterface* ZGLArchiveFile::RefFile::Duplicate() { return nullptr; }

bool ZGLArchiveFile::RefFile::IsSeekable() {
  return WithEntry(false, [](ZGLArchiveFile& archive) { return archive.IsSeekable(); });
}

uint64_t ZGLArchiveFile::RefFile::GetLength() {
  return WithEntry(uint64_t{0}, [](ZGLArchiveFile& archive) { return archive.GetLength(); });
}

uint64_t ZGLArchiveFile::RefFile::Seek(int64_t offset, int origin) {
  return WithEntry(uint64_t{0},
                   [&](ZGLArchiveFile& archive) { return archive.Seek(offset, origin); });
}

uint64_t ZGLArchiveFile::RefFile::GetPosition() {
  return WithEntry(uint64_t{0}, [](ZGLArchiveFile& archive) { return archive.GetPosition(); });
}

int ZGLArchiveFile::RefFile::SetEndOfFile() { return 1; }

}  // namespace OXMIR
