// OXMIR::ZGLArchiveFile: opening and closing, directory levels, entries and
// the archive's own file operations (those of its open entry).
#include "common/codec/oxmir_archive_file.h"

#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_archive_chain.h"
#include "common/system/s_smart_buffer.h"

namespace OXMIR {

// Presents an archive as nested chunks, one level per directory, each beginning with its table.
// DescendDirectory and AscendDirectory move between levels, DescendFile and AscendFile open and
// close one entry, and Read, Write and Seek then act on that entry. Data takes one of three
// routes: directly through the chunk, through a coder chain, or from a buffer decoded in advance.
// When writing, a table is stored on entering its level and again on leaving it, once its values
// are known. Public calls take m_lock and call one another while holding it, so it must stay
// re-entrant.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLArchiveFile, "OXMIR::ZGLArchiveFile", SSystem::SChunkFile)

using SSystem::SCriticalSection;
using SSystem::SString;

namespace {

constexpr char kArchiveTableId[] = "DirEntry";
constexpr char kArchiveDataId[] = "filedata";

}  // namespace

ZGLArchiveFile::~ZGLArchiveFile() { Close(); }

// An owned file is deleted if opening fails, so the caller must not touch it after a result of 1.
// Creating needs both the create and write flags and a root table; reading needs neither flag.
int ZGLArchiveFile::Open(SSystem::SFileInterface* file, bool owned, unsigned flags,
                         const Directory* root) {
  SCriticalSection::Scope guard(m_lock);
  Close();
  const bool create = (flags & SSystem::modeCreate) != 0;
  // A chunk file grows only when created: writing into an archive that is
  // only read would overwrite the data behind its entries.
  const bool valid = file != nullptr && create == ((flags & SSystem::modeWrite) != 0) &&
                     (!create || root != nullptr);
  FILE_HEADER header;
  header.Set(kFileTypeId, kDescription);
  if (!valid || SChunkFile::Open(file, owned, flags, create ? &header : nullptr) != 0) {
    if (owned) {
      delete file;
    }
    return 1;
  }
  auto* directory = new Directory;
  // The empty path is the root's key. AscendDirectory arrives at the same key after cutting off
  // the last path component.
  m_cache.Insert(u"", directory);
  m_pCurrentDirectory = directory;
  m_strCurrentPath.Empty();
  int result;
  if (create) {
    directory->CopyFrom(*root);
    // Holds the table's place at the start of the level; Finish writes it again with the final
    // values.
    result = WriteDirectory(*directory);
  } else {
    result = ReadLevelTable(*directory);
  }
  if (result != 0) {
    Close();
    return 1;
  }
  // Set only after success, so that the Close calls above do not try to write tables into an
  // archive that failed to open.
  m_bWriting = create;
  m_bWriteFailed = false;
  return 0;
}

// Discards the result, so a writer that must know whether everything was stored calls Finish
// itself.
void ZGLArchiveFile::Close() { Finish(); }

int ZGLArchiveFile::Finish() {
  SCriticalSection::Scope guard(m_lock);
  // Comes before the tables are written, because closing the entry is what fills in its size and
  // checksum.
  CloseEntry();
  if (m_bWriting && m_pFile != nullptr) {
    // Every level's table is written again on the way up: only now do its
    // entries' offsets, sizes and checksums hold.
    while (!m_strCurrentPath.IsEmpty() && AscendDirectory() == 0) {
    }
    if (m_strCurrentPath.IsEmpty() && m_pCurrentDirectory != nullptr) {
      SChunkFile::Seek(0, SeekBegin);
      NoteWrite(WriteDirectory(*m_pCurrentDirectory));
    } else {
      // The root was not reached, so at least one table still holds its early values and the
      // archive counts as failed.
      m_bWriteFailed = true;
    }
  }
  // Taken before the flags are cleared. An archive opened for reading gives 0.
  const int result = m_bWriting && m_bWriteFailed ? 1 : 0;
  m_bWriting = false;
  m_bWriteFailed = false;
  m_pCurrentDirectory = nullptr;
  m_cache.RemoveAll();
  m_strCurrentPath.Empty();
  SChunkFile::Close();
  return result;
}

int ZGLArchiveFile::ReadLevelTable(Directory& directory) {
  const uint64_t start = GetStart();
  const uint64_t length = SChunkFile::GetLength();
  directory.SetPosition(start);
  // Held at the maximum if start plus length would pass 64 bits, so the end never wraps to below
  // the start.
  directory.SetLevelEnd(length > UINT64_MAX - start ? UINT64_MAX : start + length);
  SChunkFile::Seek(0, SeekBegin);
  // Enters whatever chunk comes first in the level; its id is checked afterwards, so any other
  // chunk there fails the read.
  if (DescendChunk(nullptr) != 0) {
    return 1;
  }
  int result = 1;
  if (IsChunkID(kArchiveTableId)) {
    const uint64_t bytes = SChunkFile::GetLength();
    ZGLArchiveChunkReader reader(m_pFile, bytes);
    result = directory.ReadEntries(&reader, bytes);
  }
  AscendChunk();
  return result;
}

int ZGLArchiveFile::WriteDirectory(Directory& directory) {
  // Writes at the current position, so a caller replacing a table must first seek to the start of
  // its level.
  directory.SetPosition(m_pFile->GetPosition());
  if (DescendChunk(kArchiveTableId) != 0) {
    return 1;
  }
  SSystem::SArray<unsigned char> bytes;
  directory.StoreEntries(bytes);
  int result = SChunkFile::Write(bytes.GetData(), bytes.GetLength()) == bytes.GetLength() ? 0 : 1;
  if (AscendChunk() != 0) {
    result = 1;
  }
  return result;
}

// Uses the name as stored in the table, not as the caller typed it. Find ignores ASCII case, so
// different spellings of one directory still lead to a single cache key.
SString ZGLArchiveFile::ChildPath(const ENTRY_REF& entry) const {
  const SString name(entry.pszName, static_cast<int>(entry.nNameBytes - 1));
  SString path(m_strCurrentPath);
  if (!path.IsEmpty()) {
    path.Append(u'\\');
  }
  path.Append(NormalizePath(name));
  return path;
}

int ZGLArchiveFile::DescendDirectory(const char16_t* name, const Directory* root) {
  SCriticalSection::Scope guard(m_lock);
  CloseEntry();
  ENTRY_REF* entry = m_pCurrentDirectory != nullptr ? m_pCurrentDirectory->Find(name) : nullptr;
  // A root table must be given when writing and must be absent when reading; any other combination
  // is refused.
  if (entry == nullptr || (root != nullptr) != m_bWriting) {
    return 1;
  }
  const SString path = ChildPath(*entry);
  if (root != nullptr) {
    // Kept relative to the enclosing level, as the reading branch below expects when it seeks.
    entry->pInfo->nChunkOffset = SChunkFile::GetPosition();
    if (NoteWrite(DescendChunk(kArchiveDataId)) != 0) {
      return 1;
    }
    auto* directory = new Directory;
    directory->CopyFrom(*root);
    const int cached = m_cache.Find(path);
    // Entering the same directory again while writing starts a new chunk with a new table, so the
    // cached one is replaced.
    if (cached >= 0) {
      m_cache.RemoveAt(static_cast<unsigned>(cached));
    }
    m_cache.Insert(path, directory);
    m_pCurrentDirectory = directory;
    m_strCurrentPath = path;
    return NoteWrite(WriteDirectory(*directory));
  }
  const uint64_t level = SChunkFile::GetLength();
  const uint64_t offset = entry->pInfo->nChunkOffset;
  // The offset comes from the file. It is tested by subtraction, after it is known not to exceed
  // level, so a huge value cannot wrap past the check.
  if (offset > level || level - offset < CHUNK_HEADER_SIZE) {
    return 1;
  }
  SChunkFile::Seek(static_cast<int64_t>(offset), SeekBegin);
  if (DescendChunk(nullptr) != 0) {
    return 1;
  }
  if (!IsChunkID(kArchiveDataId)) {
    AscendChunk();
    return 1;
  }
  Directory* directory = m_cache.GetAs(path);
  if (directory == nullptr) {
    directory = new Directory;
    if (ReadLevelTable(*directory) != 0) {
      // Not in the cache yet, so it is deleted here; the chunk is left as well, so the archive
      // stays on the level it was on.
      delete directory;
      AscendChunk();
      return 1;
    }
    m_cache.Insert(path, directory);
  }
  m_pCurrentDirectory = directory;
  m_strCurrentPath = path;
  return 0;
}

int ZGLArchiveFile::AscendDirectory() {
  SCriticalSection::Scope guard(m_lock);
  CloseEntry();
  if (m_strCurrentPath.IsEmpty() || m_pCurrentDirectory == nullptr) {
    return 1;
  }
  int result = 0;
  if (m_bWriting) {
    // The table has to be rewritten while its chunk is still open. A failure is remembered in
    // result, but the level is left all the same.
    SChunkFile::Seek(0, SeekBegin);
    result = NoteWrite(WriteDirectory(*m_pCurrentDirectory));
  }
  if (NoteWrite(AscendChunk()) != 0) {
    return 1;
  }
  // "a\b\c" becomes "a\b", and "a" becomes the empty root path. The parent's table is still cached
  // from the way down.
  const int cut = m_strCurrentPath.FindLast(u'\\');
  m_strCurrentPath = cut < 0 ? SString() : m_strCurrentPath.Left(static_cast<unsigned>(cut));
  m_pCurrentDirectory = m_cache.GetAs(m_strCurrentPath);
  return m_pCurrentDirectory != nullptr ? result : 1;
}

// Drops the result of AscendFile, so a caller interested in the checksum verdict has to call
// AscendFile before opening anything else.
void ZGLArchiveFile::CloseEntry() {
  if (m_bEntryOpen) {
    AscendFile();
  }
}

int ZGLArchiveFile::DescendFile(const char16_t* name, const char16_t* key, bool streaming) {
  SCriticalSection::Scope guard(m_lock);
  CloseEntry();
  ENTRY_REF* entry = m_pCurrentDirectory != nullptr ? m_pCurrentDirectory->Find(name) : nullptr;
  if (entry == nullptr) {
#ifndef NDEBUG
    SSystem::Trace("not found '%s' file entry.\n", SString(name).GetMultiByte());
#endif
    return 1;
  }
  if (!ZGLArchiveCanCode(*entry)) {
    return 1;
  }
  const int result =
      m_bWriting ? DescendFileWriting(*entry, key) : DescendFileReading(*entry, key, streaming);
  if (result == 0) {
    // Copies only the pointers, so sizes and checksums set through m_openEntry land in the
    // directory's own record and reach the file with its table.
    m_openEntry = *entry;
    m_bEntryOpen = true;
    ++m_nEntryGeneration;
    m_nEntryDelivered = 0;
    m_bEntryShort = false;
  }
  return result;
}

int ZGLArchiveFile::DescendFileWriting(ENTRY_REF& entry, const char16_t* key) {
  entry.pInfo->nChunkOffset = SChunkFile::GetPosition();
  entry.pInfo->nBytes = 0;
  if (entry.HasChecksum()) {
    // Must precede WritingChain::Create, which puts the new stream word into these bytes.
    std::memset(entry.pExtra, 0, kChecksumExtraBytes);
  }
  if (NoteWrite(DescendChunk(kArchiveDataId)) != 0) {
    return 1;
  }
  if (entry.pInfo->dwEncodeType != ENCODE_PLAIN) {
    m_pWritingChain = WritingChain::Create(entry, key, m_pFile->GetOutputStream());
  }
  return 0;
}

int ZGLArchiveFile::DescendFileReading(ENTRY_REF& entry, const char16_t* key, bool streaming) {
  const uint64_t level = SChunkFile::GetLength();
  const uint64_t offset = entry.pInfo->nChunkOffset;
  if (offset > level || level - offset < CHUNK_HEADER_SIZE) {
    return 1;
  }
  SChunkFile::Seek(static_cast<int64_t>(offset), SeekBegin);
  if (DescendChunk(nullptr) != 0) {
    return 1;
  }
  const uint64_t bytes = SChunkFile::GetLength();
  const uint64_t size = entry.pInfo->nBytes;
  // Only a plain entry's size can be held against the chunk; a compressed one may decode to more
  // bytes than it occupies.
  if (!IsChunkID(kArchiveDataId) ||
      (entry.pInfo->dwEncodeType == ENCODE_PLAIN && size > bytes)) {
    AscendChunk();
    return 1;
  }
  if (entry.pInfo->dwEncodeType == ENCODE_PLAIN) {
    return 0;
  }
  ReadingChain* chain = ReadingChain::Create(entry, key, m_pFile->GetInputStream(), bytes);
  // Streamed or large entries keep the chain: they cannot seek, and their checksum is compared
  // only on closing. Smaller ones are decoded in full here, so a damaged entry fails to open and a
  // good one can seek.
  if (streaming || size > m_nReadAtOnceBytes || size > m_nDecodeLimit) {
    m_pReadingChain = chain;
    return 0;
  }
  auto* buffer = new SSystem::SSmartBuffer;
  const bool whole = chain->ReadWhole(entry, size, *buffer);
  delete chain;
  if (!whole) {
    delete buffer;
    AscendChunk();
    return 1;
  }
  m_pReadAhead = buffer;
  return 0;
}

int ZGLArchiveFile::AscendFile() {
  SCriticalSection::Scope guard(m_lock);
  if (!m_bEntryOpen) {
    return 1;
  }
  const int result = m_bWriting ? NoteWrite(AscendFileWriting()) : AscendFileReading();
  m_bEntryOpen = false;
  m_openEntry = {};
  return result;
}

int ZGLArchiveFile::AscendFileWriting() {
  int result = 0;
  if (m_pWritingChain != nullptr) {
    result = m_pWritingChain->Finish(m_openEntry);
    delete m_pWritingChain;
    m_pWritingChain = nullptr;
    // The chain wrote to the file directly: the chunk takes in what it wrote.
    const uint64_t end = m_pFile->GetPosition();
    // The position is absolute while Seek counts from the start of the chunk, hence the
    // subtraction.
    if (end > GetStart()) {
      SChunkFile::Seek(static_cast<int64_t>(end - GetStart()), SeekBegin);
    }
  } else {
    // Has to happen before AscendChunk, after which the length would be that of the enclosing
    // level.
    m_openEntry.pInfo->nBytes = SChunkFile::GetLength();
  }
  if (AscendChunk() != 0) {
    result = 1;
  }
  return result;
}

int ZGLArchiveFile::AscendFileReading() {
  int result = m_bEntryShort ? 1 : 0;
  if (m_pReadingChain != nullptr) {
    // The CRC covers the bytes read so far, so closing a streamed entry before its end normally
    // returns 1. Entries decoded in advance were already checked by ReadWhole.
    if (m_openEntry.HasChecksum() &&
        m_pReadingChain->crc.GetCRC32() != m_openEntry.GetStoredCRC32()) {
      result = 1;
    }
    delete m_pReadingChain;
    m_pReadingChain = nullptr;
  }
  delete m_pReadAhead;
  m_pReadAhead = nullptr;
  AscendChunk();
  return result;
}

unsigned ZGLArchiveFile::Read(void* buffer, unsigned size) {
  SCriticalSection::Scope guard(m_lock);
  if (m_pReadAhead != nullptr) {
    return m_pReadAhead->Read(buffer, size);
  }
  if (m_pReadingChain != nullptr) {
    // nBytes is the limit, not the end of the chunk. What was delivered never exceeds it, so the
    // difference cannot wrap.
    const auto want = static_cast<unsigned>(
        std::min<uint64_t>(size, m_openEntry.pInfo->nBytes - m_nEntryDelivered));
    auto* out = static_cast<uint8_t*>(buffer);
    unsigned got = 0;
    while (got < want) {
      const unsigned count = m_pReadingChain->Read(out + got, want - got);
      if (count == 0) {
        m_bEntryShort = true;  // the data ended before the entry's size
        break;
      }
      got += count;
    }
    m_nEntryDelivered += got;
    return got;
  }
  if (m_bEntryOpen && !m_bWriting) {
    const uint64_t position = SChunkFile::GetPosition();
    const uint64_t bytes = m_openEntry.pInfo->nBytes;
    // The chunk may be longer than the entry. With a size of 10 and the position at 8, a request
    // for 16 is cut to 2; at or past 10 it becomes 0 instead of wrapping.
    size = static_cast<unsigned>(std::min<uint64_t>(size, bytes > position ? bytes - position : 0));
  }
  return SChunkFile::Read(buffer, size);
}

unsigned ZGLArchiveFile::Write(const void* data, unsigned size) {
  SCriticalSection::Scope guard(m_lock);
  if (!m_bWriting) {
    return 0;
  }
  const unsigned written =
      m_pWritingChain != nullptr ? m_pWritingChain->Write(data, size) : SChunkFile::Write(data, size);
  if (m_pWritingChain != nullptr) {
    // Counts plain bytes as they enter the chain. Plain entries take their size from the chunk in
    // AscendFileWriting.
    m_openEntry.pInfo->nBytes += written;
  }
  NoteWrite(written == size ? 0 : 1);
  return written;
}

SSystem::SFileInterface* ZGLArchiveFile::Duplicate() {
  SCriticalSection::Scope guard(m_lock);
  if (m_pFile == nullptr) {
    return nullptr;
  }
  // A chain has a single position and runs only forward, so no independent copy is possible. The
  // RefFile refers back to this archive and carries the generation of the entry it was made for.
  if (m_bWriting || m_pReadingChain != nullptr) {
    return new RefFile(this, m_nEntryGeneration);
  }
  if (m_pReadAhead != nullptr) {
    return new SSystem::SSmartFile(this, m_pReadAhead->Duplicate(), true);
  }
  SSystem::SFileInterface* copy = m_pFile->Duplicate();
  if (copy == nullptr) {
    return nullptr;
  }
  // The view covers only the open entry or, with none open, the current chunk, and moves its own
  // duplicate of the file.
  const uint64_t length = m_bEntryOpen ? m_openEntry.pInfo->nBytes : SChunkFile::GetLength();
  copy->Seek(static_cast<int64_t>(GetStart()), SeekBegin);
  auto* view = new SSystem::SFileDomainInterface(copy, true, SSystem::modeRead, GetStart(), length);
  return new SSystem::SSmartFile(this, view, true);
}

bool ZGLArchiveFile::IsSeekable() {
  SCriticalSection::Scope guard(m_lock);
  return m_pFile != nullptr && m_pReadingChain == nullptr && m_pWritingChain == nullptr;
}

bool ZGLArchiveFile::CopyCurrentEntry(ENTRY_INFO& info, SString& name) {
  SCriticalSection::Scope guard(m_lock);
  if (!m_bEntryOpen) {
    return false;
  }
  info = *m_openEntry.pInfo;
  name = u"";
  // The stored length includes the terminating zero, so 1 would mean an empty name.
  if (m_openEntry.pszName != nullptr && m_openEntry.nNameBytes > 1) {
    name.DecodeText(SString::CHARSET_UTF8, reinterpret_cast<const unsigned char*>(m_openEntry.pszName),
                    static_cast<int>(m_openEntry.nNameBytes - 1));
  }
  return true;
}

uint64_t ZGLArchiveFile::GetLength() {
  SCriticalSection::Scope guard(m_lock);
  // A plain entry being written is as long as its chunk so far.
  const bool counted = m_bEntryOpen && (!m_bWriting || m_pWritingChain != nullptr);
  return counted ? m_openEntry.pInfo->nBytes : SChunkFile::GetLength();
}

uint64_t ZGLArchiveFile::Seek(int64_t offset, int origin) {
  SCriticalSection::Scope guard(m_lock);
  if (m_pReadAhead != nullptr) {
    return m_pReadAhead->Seek(offset, origin);
  }
  if (m_pReadingChain != nullptr || m_pWritingChain != nullptr) {
    // A coder chain cannot move to an arbitrary position; GetPosition answers with the same value,
    // and IsSeekable tells beforehand.
    return UINT64_MAX;
  }
  return SChunkFile::Seek(offset, origin);
}

uint64_t ZGLArchiveFile::GetPosition() {
  SCriticalSection::Scope guard(m_lock);
  if (m_pReadAhead != nullptr) {
    return m_pReadAhead->GetPosition();
  }
  if (m_pReadingChain != nullptr || m_pWritingChain != nullptr) {
    return UINT64_MAX;
  }
  return SChunkFile::GetPosition();
}

int ZGLArchiveFile::SetEndOfFile() { return 0; }

// Adds the lock to the base class's call; the methods above come through here while already
// holding it.
int ZGLArchiveFile::DescendChunk(const char* id) {
  SCriticalSection::Scope guard(m_lock);
  return SChunkFile::DescendChunk(id);
}

int ZGLArchiveFile::AscendChunk() {
  SCriticalSection::Scope guard(m_lock);
  return SChunkFile::AscendChunk();
}

}  // namespace OXMIR
