// OXMIR::ZGLArchiveFile::Directory: an archive directory's table in memory,
// read from and stored as the bytes of a "DirEntry" chunk.
#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_archive_file.h"
#include "common/system/s_byte_buffer.h"

namespace OXMIR {

namespace {

using ArchiveEntryInfo = ZGLArchiveFile::ENTRY_INFO;
using ArchiveEntryRef = ZGLArchiveFile::ENTRY_REF;

// Field offsets of a stored record.
constexpr unsigned kArchiveTypeOffset = 12;
// Together the offsets give the stored layout: size at 0, attributes at 8, encoding at 12, chunk
// offset at 16, time at 24, then the extra length. The extra data, the name length and the name
// follow.
constexpr unsigned kArchiveChunkOffset = 16;
constexpr unsigned kArchiveTimeOffset = 24;
constexpr unsigned kArchiveExtraLengthOffset = ZGLArchiveFile::kInformationBytes;
constexpr unsigned kArchiveReadPiece = 65536;

// Starts at the highest byte and shifts down to the first: the bytes 34 12 with size 2 give 0x12,
// then 0x1234. A size above 8 would push the upper bytes out of the result.
uint64_t LoadArchiveNumber(const uint8_t* bytes, unsigned size) {
  uint64_t value = 0;
  for (unsigned i = size; i > 0; --i) {
    value = value << 8 | bytes[i - 1];
  }
  return value;
}

// Bytes of value beyond size are dropped, so the caller chooses a size that holds the field.
void StoreArchiveNumber(uint8_t* bytes, uint64_t value, unsigned size) {
  for (unsigned i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The 32 bytes of information and the extra length, as stored.
void LoadArchiveInfo(const uint8_t* bytes, ArchiveEntryInfo& info) {
  // Each field is put together from single bytes, so the record may start at any address in the
  // table and the padding of ENTRY_INFO plays no part.
  info.nBytes = LoadArchiveNumber(bytes, 8);
  info.dwAttributes = static_cast<uint32_t>(LoadArchiveNumber(bytes + 8, 4));
  info.dwEncodeType = static_cast<uint32_t>(LoadArchiveNumber(bytes + kArchiveTypeOffset, 4));
  info.nChunkOffset = LoadArchiveNumber(bytes + kArchiveChunkOffset, 8);
  const uint8_t* time = bytes + kArchiveTimeOffset;
  info.second = time[0];
  info.minute = time[1];
  info.hour = time[2];
  info.dayOfWeek = time[3];
  info.day = time[4];
  info.month = time[5];
  info.year = static_cast<uint16_t>(LoadArchiveNumber(time + 6, 2));
  info.nExtraBytes = static_cast<uint32_t>(LoadArchiveNumber(bytes + kArchiveExtraLengthOffset, 4));
}

void StoreArchiveInfo(const ArchiveEntryInfo& info, uint8_t* bytes) {
  StoreArchiveNumber(bytes, info.nBytes, 8);
  StoreArchiveNumber(bytes + 8, info.dwAttributes, 4);
  StoreArchiveNumber(bytes + kArchiveTypeOffset, info.dwEncodeType, 4);
  StoreArchiveNumber(bytes + kArchiveChunkOffset, info.nChunkOffset, 8);
  uint8_t* time = bytes + kArchiveTimeOffset;
  time[0] = info.second;
  time[1] = info.minute;
  time[2] = info.hour;
  time[3] = info.dayOfWeek;
  time[4] = info.day;
  time[5] = info.month;
  StoreArchiveNumber(time + 6, info.year, 2);
  StoreArchiveNumber(bytes + kArchiveExtraLengthOffset, info.nExtraBytes, 4);
}

// Folds only ASCII letters. The bytes of a multi-byte UTF-8 character are 0x80 or above and pass
// unchanged, so accented letters of different case stay different names.
uint8_t FoldArchiveByte(uint8_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Stored name lengths include the terminating zero and CompareNames takes them without it, hence
// the subtractions.
bool ArchiveNameLess(const ArchiveEntryRef& a, const ArchiveEntryRef& b) {
  return ZGLArchiveFile::Directory::CompareNames(a.pszName, a.nNameBytes - 1, b.pszName,
                                                 b.nNameBytes - 1) < 0;
}

}  // namespace

// Returns 0 for an entry without checksum, which a stored CRC may also be, so callers ask
// HasChecksum first.
uint32_t ZGLArchiveFile::ENTRY_REF::GetStoredCRC32() const {
  return HasChecksum() ? static_cast<uint32_t>(LoadArchiveNumber(pExtra, 4)) : 0;
}

uint32_t ZGLArchiveFile::ENTRY_REF::GetStreamWord() const {
  return HasChecksum() ? static_cast<uint32_t>(LoadArchiveNumber(pExtra + 4, 4)) : 0;
}

void* ZGLArchiveFile::Directory::operator new(size_t size) { return SSystem::AllocateMemory(size); }

void ZGLArchiveFile::Directory::operator delete(void* block) { vkl_stub_free(block); }

ZGLArchiveFile::Directory::~Directory() = default;

// Compares folded bytes as unsigned values, and a name that is the beginning of another sorts
// before it: "ab" comes before "ABC". The table's order and both searches rest on this one
// function, so changing it changes which stored tables count as sorted.
int ZGLArchiveFile::Directory::CompareNames(const char* a, unsigned aBytes, const char* b,
                                            unsigned bBytes) {
  const unsigned common = std::min(aBytes, bBytes);
  for (unsigned i = 0; i < common; ++i) {
    const uint8_t x = FoldArchiveByte(static_cast<uint8_t>(a[i]));
    const uint8_t y = FoldArchiveByte(static_cast<uint8_t>(b[i]));
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return aBytes < bBytes ? -1 : aBytes > bBytes ? 1 : 0;
}

// bytes includes the terminating zero, so fewer than 2 means an empty name; testing that first
// also keeps name[bytes - 1] in range. Separators are refused because a name is a single path
// component, and a zero inside because it would cut the name short.
bool ZGLArchiveFile::Directory::IsValidName(const char* name, unsigned bytes) {
  if (bytes < 2 || name[bytes - 1] != 0) {
    return false;
  }
  const unsigned length = bytes - 1;
  if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) {
    return false;
  }
  for (unsigned i = 0; i < length; ++i) {
    if (name[i] == 0 || name[i] == '/' || name[i] == '\\') {
      return false;
    }
  }
  return true;
}

// The entries point into the memory held by m_buffer and m_added, so all three are emptied
// together. An ENTRY_REF taken before this call must not be used after it.
void ZGLArchiveFile::Directory::RemoveAll() {
  m_entries.RemoveAll();
  m_buffer.Reset();
  m_added.RemoveAll();
}

// Returns the index of the first entry that sorts after name, or the entry count if there is none.
// In a table a, b, b, c a search for b tests index 2, then 3, and returns 3. bytes excludes the
// terminating zero, and the table must be sorted.
unsigned ZGLArchiveFile::Directory::UpperBound(const char* name, unsigned bytes) const {
  unsigned lo = 0;
  unsigned hi = m_entries.GetLength();
  while (lo < hi) {
    const unsigned mid = lo + (hi - lo) / 2;
    const ENTRY_REF& entry = m_entries[mid];
    if (CompareNames(name, bytes, entry.pszName, entry.nNameBytes - 1) < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

int ZGLArchiveFile::Directory::AddEntry(const char16_t* name, const ENTRY_INFO& info,
                                        const void* extra) {
  SSystem::SArray<unsigned char> utf8;
  SSystem::SString::EncodeText(utf8, SSystem::SString::CHARSET_UTF8, name);
  utf8.Add(0);
  const unsigned nameBytes = utf8.GetLength();
  const auto* text = reinterpret_cast<const char*>(utf8.GetData());
  if (!IsValidName(text, nameBytes)) {
    return -1;
  }
  // Room for the CRC-32 and the stream word is reserved even if the caller brings no extra data,
  // so that a chain can fill them in when the entry is written.
  const uint32_t extraBytes = std::max<uint32_t>(info.nExtraBytes, kChecksumExtraBytes);
  auto* record = new SSystem::SByteBuffer;
  // One block holds the information, the extra data and the name, in that order. It is separate
  // from m_entries, so pInfo, pExtra and pszName stay valid when that array grows or shifts.
  record->SetLength(sizeof(ENTRY_INFO) + extraBytes + nameBytes);
  uint8_t* place = record->GetData();
  ENTRY_REF entry;
  entry.pInfo = new (place) ENTRY_INFO(info);
  entry.pInfo->nExtraBytes = extraBytes;
  entry.pExtra = place + sizeof(ENTRY_INFO);
  if (extra != nullptr && info.nExtraBytes != 0) {
    std::memcpy(entry.pExtra, extra, info.nExtraBytes);
  }
  char* stored = reinterpret_cast<char*>(entry.pExtra + extraBytes);
  std::memcpy(stored, text, nameBytes);
  entry.pszName = stored;
  entry.nNameBytes = nameBytes;
  m_added.Add(record);
  // Inserting at the upper bound keeps the table sorted and puts a repeated name behind its
  // equals; duplicates are not refused.
  return static_cast<int>(m_entries.InsertAt(UpperBound(stored, nameBytes - 1), entry));
}

ZGLArchiveFile::ENTRY_REF* ZGLArchiveFile::Directory::FindUTF8(const char* name, unsigned bytes) {
  // Equal names all lie just before the upper bound, so the entry at at - 1 is the only one that
  // needs testing for a match. For b in a, b, b, c that is index 2, and the walk back ends at 1.
  const unsigned at = UpperBound(name, bytes);
  if (at == 0) {
    return nullptr;
  }
  // The first of equal names, as the table was read or added.
  unsigned first = at - 1;
  ENTRY_REF& last = m_entries[first];
  if (CompareNames(name, bytes, last.pszName, last.nNameBytes - 1) != 0) {
    return nullptr;
  }
  while (first > 0 && CompareNames(name, bytes, m_entries[first - 1].pszName,
                                   m_entries[first - 1].nNameBytes - 1) == 0) {
    --first;
  }
  return &m_entries[first];
}

// The result points into m_entries, so it holds only until an entry is added or the table is
// emptied. An empty name sorts before every valid one and gives null.
ZGLArchiveFile::ENTRY_REF* ZGLArchiveFile::Directory::Find(const char16_t* name) {
  SSystem::SArray<unsigned char> utf8;
  SSystem::SString::EncodeText(utf8, SSystem::SString::CHARSET_UTF8, name);
  return FindUTF8(reinterpret_cast<const char*>(utf8.GetData()), utf8.GetLength());
}

bool ZGLArchiveFile::Directory::PlaceCopy(const ENTRY_INFO& info, const uint8_t* extra,
                                          const char* name, unsigned nameBytes, ENTRY_REF& out) {
  // Summed in 64 bits because an extra length near 4 GB would wrap a 32-bit sum and allocate too
  // little for the copies below. Here nameBytes includes the terminating zero.
  const uint64_t size = uint64_t{sizeof(ENTRY_INFO)} + info.nExtraBytes + nameBytes;
  if (size > UINT32_MAX) {
    return false;
  }
  auto* place = static_cast<uint8_t*>(m_buffer.Allocate(static_cast<unsigned>(size)));
  if (place == nullptr) {
    return false;
  }
  out.pInfo = new (place) ENTRY_INFO(info);
  out.pExtra = info.nExtraBytes != 0 ? place + sizeof(ENTRY_INFO) : nullptr;
  if (out.pExtra != nullptr) {
    std::memcpy(out.pExtra, extra, info.nExtraBytes);
  }
  char* stored = reinterpret_cast<char*>(place + sizeof(ENTRY_INFO) + info.nExtraBytes);
  std::memcpy(stored, name, nameBytes);
  out.pszName = stored;
  out.nNameBytes = nameBytes;
  return true;
}

void ZGLArchiveFile::Directory::CopyFrom(const Directory& other) {
  // Emptying comes first, so other must be a different directory. Its entries are already sorted
  // and can simply be appended, and each is copied in full, leaving no pointer into other.
  RemoveAll();
  m_entries.Reserve(other.m_entries.GetLength());
  for (const ENTRY_REF& entry : other.m_entries) {
    ENTRY_REF copy;
    if (!PlaceCopy(*entry.pInfo, entry.pExtra, entry.pszName, entry.nNameBytes, copy)) {
      SSystem::FatalError("archive directory: out of memory");
    }
    m_entries.Add(copy);
  }
  m_nPosition = other.m_nPosition;
  m_nLevelEnd = other.m_nLevelEnd;
}

int ZGLArchiveFile::Directory::ReadEntries(SSystem::SInputStream* stream, uint64_t bytes) {
  RemoveAll();
  if (stream == nullptr || bytes < 4 || bytes > SSystem::kMaxArchiveTableBytes) {
    return 1;
  }
  // Memory follows the bytes that really arrive, not the stated length.
  SSystem::SArray<uint8_t> data;
  while (data.GetLength() < bytes) {
    const auto want =
        static_cast<unsigned>(std::min<uint64_t>(kArchiveReadPiece, bytes - data.GetLength()));
    const unsigned at = data.GetLength();
    data.SetLength(at + want);
    const unsigned got = stream->Read(data.GetData() + at, want);
    // Cut back to what arrived, so the next round continues right behind it and the unread tail
    // never counts as data.
    data.SetLength(at + got);
    if (got == 0) {
      return 1;
    }
  }
  const uint8_t* table = data.GetData();
  const uint64_t c = bytes;
  const uint64_t count = LoadArchiveNumber(table, 4);
  // Each record takes at least kMinRecordBytes, so a count that the table cannot hold is refused
  // before Reserve acts on it.
  if (count > (c - 4) / kMinRecordBytes) {
    return 1;
  }
  m_entries.Reserve(static_cast<unsigned>(count));
  bool sorted = true;
  uint64_t p = 4;
  for (uint64_t i = 0; i < count; ++i) {
    // p never passes c, so c - p cannot wrap. The checks below also subtract from what is left
    // instead of adding lengths to p, and each length is read only once the bytes holding it are
    // known to exist.
    if (c - p < kRecordFixedBytes) {
      RemoveAll();
      return 1;
    }
    const uint64_t e = LoadArchiveNumber(table + p + kArchiveExtraLengthOffset, 4);
    if (e > c - p - kRecordFixedBytes) {
      RemoveAll();
      return 1;
    }
    const uint64_t k = LoadArchiveNumber(table + p + kArchiveExtraLengthOffset + 4 + e, 4);
    const auto* name = reinterpret_cast<const char*>(table + p + kRecordFixedBytes + e);
    // The length test must come first: IsValidName looks at the last byte of the name, which is
    // inside the table only if k fits.
    if (k > c - p - kRecordFixedBytes - e || !IsValidName(name, static_cast<unsigned>(k))) {
      RemoveAll();
      return 1;
    }
    ENTRY_INFO info;
    LoadArchiveInfo(table + p, info);
    ENTRY_REF entry;
    // The extra data lies between the two length fields, so it starts 4 bytes before the end of
    // the fixed part.
    if (!PlaceCopy(info, table + p + kRecordFixedBytes - 4, name, static_cast<unsigned>(k),
                   entry)) {
      RemoveAll();
      return 1;
    }
    // Comparing with the previous record alone is enough to notice disorder; equal neighbours
    // count as sorted.
    if (m_entries.GetLength() != 0 && ArchiveNameLess(entry, m_entries[m_entries.GetLength() - 1])) {
      sorted = false;
    }
    m_entries.Add(entry);
    p += kRecordFixedBytes + e + k;
  }
  // Tables from other writers may come unsorted; a stable sort gives the
  // order that inserting each record in turn would.
  if (!sorted) {
    std::stable_sort(m_entries.begin(), m_entries.end(), ArchiveNameLess);
  }
  return 0;
}

void ZGLArchiveFile::Directory::StoreEntries(SSystem::SArray<unsigned char>& out) const {
  uint64_t size = 4;
  for (const ENTRY_REF& entry : m_entries) {
    // The size depends only on the extra and name lengths, not on offsets, sizes or checksums. A
    // table stored again after those values change therefore has the same length and fits exactly
    // over its first copy.
    size += kRecordFixedBytes + entry.pInfo->nExtraBytes + entry.nNameBytes;
  }
  out.SetLength(static_cast<unsigned>(size));
  uint8_t* p = out.GetData();
  StoreArchiveNumber(p, m_entries.GetLength(), 4);
  p += 4;
  for (const ENTRY_REF& entry : m_entries) {
    StoreArchiveInfo(*entry.pInfo, p);
    // Steps over the information and the extra length; the name length, the other 4 fixed bytes,
    // comes after the extra data.
    p += kRecordFixedBytes - 4;
    if (entry.pInfo->nExtraBytes != 0) {
      std::memcpy(p, entry.pExtra, entry.pInfo->nExtraBytes);
      p += entry.pInfo->nExtraBytes;
    }
    StoreArchiveNumber(p, entry.nNameBytes, 4);
    p += 4;
    std::memcpy(p, entry.pszName, entry.nNameBytes);
    p += entry.nNameBytes;
  }
}

}  // namespace OXMIR
