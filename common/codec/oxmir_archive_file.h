// OXMIR::ZGLArchiveFile: a tree of named files and directories in one chunk
// file, each file stored plain, compressed with the OXMIRN coder, enciphered
// with the 32-bit stream cipher, or both. The archive is a file (reads and
// writes go to the entry it has open) and an opener of its entries by path.
//
// Layout: a chunk file of type 0x02000400, "OXMIR archive file". A directory
// level is a "DirEntry" chunk holding its table, then one "filedata" chunk
// per entry written (a sub-directory's "filedata" holds its own level). The
// root level is the top-level chunks. Table (little-endian):
//   u32 entry count, then per entry, sorted by name:
//     32 bytes entry information (below), u32 extra length e, e extra bytes,
//     u32 name length k (with the zero), k bytes UTF-8 name ending in 0.
//   Entry information: u64 plain size, u32 attributes (0x10 directory),
//     u32 encoding, u64 offset of the entry's "filedata" header counted from
//     the first byte of the table's chunk, then second, minute, hour, day of
//     week, day, month (one byte each) and a u16 year.
//   Extra data of at least 8 bytes starts with the CRC-32 of the plain bytes
//     and the cipher's stream word.
// Names compare byte by byte with ASCII letters folded to lower case, so
// lookups ignore the case of ASCII letters.
//
// Enciphered entries are obfuscated, not protected: the CRC-32 of their
// plain bytes is stored in clear beside them, and nothing authenticates
// them. A compressed entry without cipher ends with the 32-bit XOR of its
// plain bytes.
#pragma once

#include <cstdint>

#include "common/system/s_byte_buffer.h"
#include "common/system/s_chunk_file.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_smart_file.h"
#include "common/system/s_stack_buffer.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"

namespace SSystem {
class SSmartBuffer;
}  // namespace SSystem

namespace OXMIR {

class ZORVIK_API ZGLArchiveFile : public SSystem::SChunkFile {
  VKL_DECLARE_RUNTIME_CLASS(ZGLArchiveFile, SSystem::SChunkFile)

 public:
  static constexpr uint32_t kFileTypeId = 0x02000400;
  static constexpr const char* kDescription = "OXMIR archive file";

  enum : uint32_t { ATTRIBUTE_DIRECTORY = 0x10 };
  enum : uint32_t {
    ENCODE_PLAIN = 0,
    ENCODE_COMPRESSED = 0x80000010,
    ENCODE_ENCIPHERED = 0x20000000,
    ENCODE_COMPRESSED_ENCIPHERED = 0xA0000010,
  };
  // OpenFile flag: open the name in the current directory as the archive's
  // own open entry, streamed, and return a file that reads it.
  enum : unsigned { openAsEntry = 0x100 };

  // Encoded entries up to this many plain bytes are decoded whole when
  // opened (unless streamed); larger ones are read through the decoder.
  static constexpr uint64_t kReadAtOnceBytes = 0x40000000;
  static constexpr unsigned kEncodeBufferBytes = 16384;
  static constexpr unsigned kDecodeBufferBytes = 65536;
  // Stored sizes of a table record's parts; a record takes at least 41.
  static constexpr unsigned kInformationBytes = 32;
  static constexpr unsigned kRecordFixedBytes = 40;
  static constexpr unsigned kMinRecordBytes = kRecordFixedBytes + 1;
  static constexpr unsigned kChecksumExtraBytes = 8;

  // An entry's information in memory (stored field by field).
  struct ENTRY_INFO {
    uint64_t nBytes;        // plain size
    uint32_t dwAttributes;  // ATTRIBUTE_...
    uint32_t dwEncodeType;  // ENCODE_...
    uint64_t nChunkOffset;  // "filedata" header, from the first byte of the table's chunk
    uint8_t second;
    uint8_t minute;
    uint8_t hour;
    uint8_t dayOfWeek;
    uint8_t day;
    uint8_t month;
    uint16_t year;
    uint32_t nExtraBytes;

    // The stamp fields from a local date and time.
    void SetTime(const SSystem::DATE_TIME& time) {
      second = static_cast<uint8_t>(time.second);
      minute = static_cast<uint8_t>(time.minute);
      hour = static_cast<uint8_t>(time.hour);
      dayOfWeek = static_cast<uint8_t>(time.dayOfWeek);
      day = static_cast<uint8_t>(time.day);
      month = static_cast<uint8_t>(time.month);
      year = time.year;
    }
  };

  // One entry of a table. The pointed-to records stay where they are while
  // the directory lives.
  struct ENTRY_REF {
    ENTRY_INFO* pInfo;
    uint8_t* pExtra;      // null when there is no extra data
    uint32_t nNameBytes;  // the terminating zero included
    const char* pszName;  // UTF-8

    // The stored CRC-32 and stream word; 0 without 8 extra bytes.
    uint32_t GetStoredCRC32() const;
    uint32_t GetStreamWord() const;
    bool HasChecksum() const { return pInfo->nExtraBytes >= kChecksumExtraBytes; }
  };

  // A directory's table in memory, sorted by name.
  class ZORVIK_API Directory {
   public:
    static void* operator new(size_t size);
    static void operator delete(void* block);

    Directory() = default;
    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    // Adds a copy of info (its extra length raised to at least 8, the added
    // bytes zero) with extra data (null for none) under name, in name
    // order; returns its index. -1 for a name that a table may not hold:
    // empty, "." or "..", or holding '/', '\' or U+0000.
    int AddEntry(const char16_t* name, const ENTRY_INFO& info, const void* extra);
    // The entry of name (ASCII case ignored), or null.
    ENTRY_REF* Find(const char16_t* name);
    ENTRY_REF* FindUTF8(const char* name, unsigned bytes);
    // Replaces the content with copies of other's entries; takes its position.
    void CopyFrom(const Directory& other);
    // Reads a table of bytes bytes from stream. 1, with the directory
    // empty, when the stream ends early or the table is damaged: counts or
    // lengths beyond the table, a name without its zero byte or that a
    // table may not hold, or a table beyond kMaxArchiveTableBytes.
    int ReadEntries(SSystem::SInputStream* stream, uint64_t bytes);
    // The stored form of the table.
    void StoreEntries(SSystem::SArray<unsigned char>& out) const;
    void RemoveAll();

    unsigned GetEntryCount() const { return m_entries.GetLength(); }
    ENTRY_REF& GetEntry(unsigned index) { return m_entries[index]; }
    const ENTRY_REF& GetEntry(unsigned index) const { return m_entries[index]; }
    // Absolute position of the table's chunk header in the archive's file.
    uint64_t GetPosition() const { return m_nPosition; }
    void SetPosition(uint64_t position) { m_nPosition = position; }
    // Absolute end of the level the table heads (what its entries' chunks
    // must lie within).
    uint64_t GetLevelEnd() const { return m_nLevelEnd; }
    void SetLevelEnd(uint64_t end) { m_nLevelEnd = end; }

    // Name order: bytes compared as unsigned values after folding A-Z to
    // a-z; a name that is a prefix of another sorts first.
    static int CompareNames(const char* a, unsigned aBytes, const char* b, unsigned bBytes);
    // Whether bytes (the zero included) make a name a table may hold.
    static bool IsValidName(const char* name, unsigned bytes);

   private:
    // A copy of the record in the stack buffer; false without memory.
    bool PlaceCopy(const ENTRY_INFO& info, const uint8_t* extra, const char* name,
                   unsigned nameBytes, ENTRY_REF& out);
    unsigned UpperBound(const char* name, unsigned bytes) const;

    SSystem::SArray<ENTRY_REF> m_entries;
    SSystem::SStackBuffer m_buffer;
    uint64_t m_nPosition = 0;
    uint64_t m_nLevelEnd = 0;
    SSystem::SObjectArray<SSystem::SByteBuffer> m_added;
  };

  // A file that reads and writes through the archive's open entry. It holds
  // the archive by weak reference; when that entry is closed (by it or
  // otherwise) it reads and writes nothing and closes nothing.
  class ZORVIK_API RefFile : public SSystem::SSmartFile {
    VKL_DECLARE_RUNTIME_CLASS(RefFile, SSystem::SSmartFile)

   public:
    static constexpr int kNotClosed = 5;

    RefFile(ZGLArchiveFile* archive, uint32_t generation);
    ~RefFile() override;

    // The result of the AscendFile that closed the entry; kNotClosed until
    // then, and for good when the entry was closed by someone else.
    int GetCloseResult() const { return m_nCloseResult; }

    // Closes the entry when it is still the one this file was made for.
    void DetachFile() override;

    unsigned Read(void* buffer, unsigned size) override;
    unsigned Write(const void* data, unsigned size) override;
    SSystem::SFileInterface* Duplicate() override;
    bool IsSeekable() override;
    uint64_t GetLength() override;
    uint64_t Seek(int64_t offset, int origin) override;
    uint64_t GetPosition() override;
    int SetEndOfFile() override;

   private:
    // The archive, locked, while its open entry is this file's; else null.
    ZGLArchiveFile* LockEntry();
    // operation on the locked archive while its entry is this file's;
    // otherwise without it.
    template <class Result, class Operation>
    Result WithEntry(Result otherwise, Operation operation);

    uint32_t m_nGeneration;
    int m_nCloseResult = kNotClosed;
    bool m_bDetached = false;
  };

  // The coder chains of open entries (defined with the archive's sources).
  struct ReadingChain;
  struct WritingChain;

  ZGLArchiveFile() = default;
  ZGLArchiveFile(const ZGLArchiveFile&) = delete;
  ZGLArchiveFile& operator=(const ZGLArchiveFile&) = delete;
  ~ZGLArchiveFile() override;

  // Opens the archive over file at its position. Reading (flags without
  // modeCreate): the first chunk must be the root's table. Creating
  // (modeCreate with modeWrite): root, required, becomes the root table and
  // is written at once. 1 on failure; file is then deleted when owned.
  int Open(SSystem::SFileInterface* file, bool owned, unsigned flags, const Directory* root);
  // Closes an open entry; when writing, ascends to the root writing every
  // table again (their offsets, sizes and checksums are known now); then
  // forgets the directories and closes the chunk file.
  void Close() override;
  // Close, answering for the whole archive when writing: 1 when any write
  // since Open fell short (an entry's data, its close, a table, a chunk
  // length), so that an archive cut short is never taken for complete.
  int Finish();
  // Enters the sub-directory name of the current directory. With root
  // (writing only) it is created with that table; without, it is read.
  int DescendDirectory(const char16_t* name, const Directory* root);
  // 1 at the root or when the parent is not known.
  int AscendDirectory();
  // Opens the entry name of the current directory for writing (when
  // writing) or reading, keyed with key for enciphered data. Reading an
  // encoded entry of at most the read-at-once size without streaming
  // decodes it whole and checks its CRC-32 at once.
  int DescendFile(const char16_t* name, const char16_t* key, bool streaming);
  // Closes the open entry: writing, ends its coding and records its size,
  // CRC-32 and stream word; reading, 1 when a streamed entry's CRC-32 does
  // not match the bytes read or it ended short.
  int AscendFile();

  // The key of enciphered entries opened through OpenFile.
  void SetEntryKey(const char16_t* key) { m_strEntryKey = key; }
  // Encoded entries decoded into memory (OpenFile, and DescendFile without
  // streaming) may hold at most this many plain bytes.
  void SetDecodeLimit(uint64_t bytes) { m_nDecodeLimit = bytes; }
  uint64_t GetDecodeLimit() const { return m_nDecodeLimit; }
  void SetReadAtOnceLimit(uint64_t bytes) { m_nReadAtOnceBytes = bytes; }

  // The open entry, or null: for the thread that opened it.
  const ENTRY_REF* GetCurrentEntry() const { return m_bEntryOpen ? &m_openEntry : nullptr; }
  // A copy of the open entry's record and its stored name, taken under the
  // archive's lock, so that another thread may close the entry meanwhile;
  // false when none is open.
  bool CopyCurrentEntry(ENTRY_INFO& info, SSystem::SString& name);
  Directory* GetCurrentDirectory() const { return m_pCurrentDirectory; }
  // path with ASCII letters folded to lower case, '/' turned into '\', one
  // trailing and every leading '\' dropped: the form of cached directory
  // paths.
  static SSystem::SString NormalizePath(const char16_t* path);
  // Names from the root joined by '\', ASCII letters in lower case.
  const SSystem::SString& GetCurrentPath() const { return m_strCurrentPath; }
  bool IsWriting() const { return m_bWriting; }

  // Paths inside the archive: '/' or '\' between names, ASCII case ignored,
  // one trailing separator allowed; from the root. Files (not directories)
  // open for reading only, independent of the archive's position (with
  // openAsEntry: the current directory's entry as the archive's open entry).
  SSystem::SFileInterface* OpenFile(const char16_t* path, unsigned flags) override;
  bool IsExistingFile(const char16_t* path) override;
  int QueryFileState(const char16_t* path, SSystem::FILE_STATE* state) override;
  void ListFiles(SSystem::SObjectArray<SSystem::SString>& names, const char16_t* directory) override;
  void ListDirectories(SSystem::SObjectArray<SSystem::SString>& names,
                       const char16_t* directory) override;

  unsigned Read(void* buffer, unsigned size) override;
  unsigned Write(const void* data, unsigned size) override;
  SSystem::SFileInterface* Duplicate() override;
  bool IsSeekable() override;
  uint64_t GetLength() override;
  uint64_t Seek(int64_t offset, int origin) override;
  uint64_t GetPosition() override;
  int SetEndOfFile() override;
  int DescendChunk(const char* id) override;
  int AscendChunk() override;

 private:

  void CloseEntry();
  int DescendFileWriting(ENTRY_REF& entry, const char16_t* key);
  int DescendFileReading(ENTRY_REF& entry, const char16_t* key, bool streaming);
  int AscendFileWriting();
  int AscendFileReading();
  // Reads the table at the start of the current level into directory.
  int ReadLevelTable(Directory& directory);
  // Writes directory's table as a chunk at the position.
  int WriteDirectory(Directory& directory);
  // Keeps a writing step's failure for Finish; returns result.
  int NoteWrite(int result) {
    m_bWriteFailed = m_bWriteFailed || (m_bWriting && result != 0);
    return result;
  }
  // The current path extended by entry's name.
  SSystem::SString ChildPath(const ENTRY_REF& entry) const;
  // The directory of a normalised path: cached, or read (and cached) level
  // by level from the root without moving the archive.
  Directory* LookupDirectory(const SSystem::SString& path);
  // A new directory of the table of entry's level, parent holding entry;
  // null when it cannot be read.
  Directory* ReadDirectoryAt(const Directory& parent, const ENTRY_REF& entry);
  // The directory and entry of a path to an entry; false when missing.
  bool LookupEntry(const char16_t* path, Directory*& directory, ENTRY_REF*& entry);
  SSystem::SFileInterface* OpenEntryFile(const char16_t* path, unsigned flags);
  void ListEntries(SSystem::SObjectArray<SSystem::SString>& names, const char16_t* directory,
                   bool directories);
  bool IsOpenEntry(uint32_t generation) const {
    return m_bEntryOpen && m_nEntryGeneration == generation;
  }

  SSystem::SCriticalSection m_lock;
  SSystem::SStrSortObjectArray<Directory> m_cache;
  SSystem::SString m_strCurrentPath;
  Directory* m_pCurrentDirectory = nullptr;
  ENTRY_REF m_openEntry = {};
  bool m_bEntryOpen = false;
  uint32_t m_nEntryGeneration = 0;
  uint64_t m_nEntryDelivered = 0;
  bool m_bEntryShort = false;
  SSystem::SSmartBuffer* m_pReadAhead = nullptr;
  WritingChain* m_pWritingChain = nullptr;
  ReadingChain* m_pReadingChain = nullptr;
  SSystem::SString m_strEntryKey;
  bool m_bWriting = false;
  bool m_bWriteFailed = false;  // a write fell short since Open
  uint64_t m_nReadAtOnceBytes = kReadAtOnceBytes;
  uint64_t m_nDecodeLimit = SSystem::kMaxArchiveDecodedBytes;
};

}  // namespace OXMIR
