// SSystem::SChunkFile.
#include "common/system/s_chunk_file.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_platform_services.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SChunkFile, "SSystem::SChunkFile", SFileDomainInterface)
VKL_IMPLEMENT_RUNTIME_CLASS(SChunkFileEditor, "SSystem::SChunkFileEditor", SChunkFile)

const unsigned char SChunkFile::SIGNATURE[SIGNATURE_SIZE] = {'K', 'e', 'l', 't', 'o', 0x1A, 0, 0};

namespace {

// Field offsets of the two stored records.
constexpr unsigned kTypeIdOffset = 8;
constexpr unsigned kReservedOffset = 12;
constexpr unsigned kDescriptionOffset = 16;
constexpr unsigned kChunkLengthOffset = 8;
static_assert(kDescriptionOffset + SChunkFile::DESCRIPTION_SIZE == SChunkFile::FILE_HEADER_SIZE,
              "the file header is 64 bytes");
static_assert(SChunkFile::SIGNATURE_SIZE == kTypeIdOffset && kTypeIdOffset + 4 == kReservedOffset &&
                  kReservedOffset + 4 == kDescriptionOffset,
              "signature, type id and reserved word lie back to back");
static_assert(kChunkLengthOffset == SChunkFile::CHUNK_ID_SIZE &&
                  kChunkLengthOffset + 8 == SChunkFile::CHUNK_HEADER_SIZE,
              "a chunk header is the 8-character id and a 64-bit length");

void StoreLittleEndian(unsigned char* bytes, uint64_t value, unsigned size) {
  for (unsigned i = 0; i < size; ++i) {
    bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

uint64_t LoadLittleEndian(const unsigned char* bytes, unsigned size) {
  uint64_t value = 0;
  for (unsigned i = size; i > 0; --i) {
    value = value << 8 | bytes[i - 1];
  }
  return value;
}

void StoreChunkHeader(const SChunkFile::CHUNK_RECORD& record, unsigned char* bytes) {
  std::memcpy(bytes, record.id, SChunkFile::CHUNK_ID_SIZE);
  StoreLittleEndian(bytes + kChunkLengthOffset, record.length, 8);
}

SChunkFile::CHUNK_RECORD LoadChunkHeader(const unsigned char* bytes) {
  SChunkFile::CHUNK_RECORD record = {};
  std::memcpy(record.id, bytes, SChunkFile::CHUNK_ID_SIZE);
  record.length = LoadLittleEndian(bytes + kChunkLengthOffset, 8);
  record.lengthStored = record.length;
  return record;
}

bool IdMatches(const char* id, const char* tag) {
  unsigned i = 0;
  for (; i < SChunkFile::CHUNK_ID_SIZE && tag[i] != 0; ++i) {
    if (id[i] != tag[i]) {
      return false;
    }
  }
  for (; i < SChunkFile::CHUNK_ID_SIZE; ++i) {
    if (id[i] != ' ') {
      return false;
    }
  }
  return true;
}

}  // namespace

void SChunkFile::FILE_HEADER::Set(uint32_t type, const char* text) {
  std::memcpy(signature, SIGNATURE, SIGNATURE_SIZE);
  typeId = type;
  reserved = 0;
  std::memset(description, 0, DESCRIPTION_SIZE);
  if (text != nullptr) {
    std::memcpy(description, text, strnlen(text, DESCRIPTION_SIZE));
  }
}

void SChunkFile::FILE_HEADER::Store(unsigned char bytes[FILE_HEADER_SIZE]) const {
  std::memcpy(bytes, signature, SIGNATURE_SIZE);
  StoreLittleEndian(bytes + kTypeIdOffset, typeId, 4);
  StoreLittleEndian(bytes + kReservedOffset, reserved, 4);
  std::memcpy(bytes + kDescriptionOffset, description, DESCRIPTION_SIZE);
}

void SChunkFile::FILE_HEADER::Load(const unsigned char bytes[FILE_HEADER_SIZE]) {
  std::memcpy(signature, bytes, SIGNATURE_SIZE);
  typeId = static_cast<uint32_t>(LoadLittleEndian(bytes + kTypeIdOffset, 4));
  reserved = static_cast<uint32_t>(LoadLittleEndian(bytes + kReservedOffset, 4));
  std::memcpy(description, bytes + kDescriptionOffset, DESCRIPTION_SIZE);
}

bool SChunkFile::FILE_HEADER::HasSignature() const {
  return std::memcmp(signature, SIGNATURE, SIGNATURE_SIZE) == 0;
}

SChunkFile::~SChunkFile() { SChunkFile::Close(); }

int SChunkFile::Open(SFileInterface* file, bool owned, unsigned flags, const FILE_HEADER* header) {
  Close();
  if (file == nullptr) {
    return 1;
  }
  unsigned char bytes[FILE_HEADER_SIZE];
  FILE_HEADER read;
  if ((flags & modeCreate) != 0) {
    if (header == nullptr) {
      return 1;
    }
    header->Store(bytes);
    if (file->Write(bytes, FILE_HEADER_SIZE) != FILE_HEADER_SIZE) {
      return 1;
    }
    read = *header;
  } else {
    if (file->Read(bytes, FILE_HEADER_SIZE) != FILE_HEADER_SIZE) {
      return 1;
    }
    read.Load(bytes);
    if (!read.HasSignature()) {
      return 1;
    }
  }
  m_header = read;
  const uint64_t position = file->GetPosition();
  const uint64_t length = file->GetLength();
  const uint64_t rest = length > position ? length - position : 0;
  m_stack.Add(CHUNK_RECORD{{}, rest, position, rest});
  m_pFile = file;
  m_bOwned = owned;
  m_nFlags = flags;
  m_nStart = position;
  m_nLength = rest;
  return 0;
}

void SChunkFile::Close() {
  if (IsGrowing()) {
    while (m_stack.GetLength() > 1 && AscendChunk() == 0) {
    }
  }
  m_stack.RemoveAll();
  if (m_bOwned) {
    delete m_pFile;
  }
  m_pFile = nullptr;
  m_bOwned = false;
  m_nFlags = 0;
  m_nStart = 0;
  m_nLength = 0;
}

int SChunkFile::DescendChunk(const char* id) {
  if (m_pFile == nullptr) {
    return 1;
  }
  return IsGrowing() ? DescendWriting(id) : DescendReading(id);
}

int SChunkFile::DescendReading(const char* id) {
  // Every step moves on by at least a header, and a chunk is never taken
  // for longer than what is left of its parent, so a walk over any bytes
  // ends and stays inside the parent.
  for (;;) {
    unsigned char bytes[CHUNK_HEADER_SIZE];
    if (Read(bytes, CHUNK_HEADER_SIZE) != CHUNK_HEADER_SIZE) {
      return 1;
    }
    CHUNK_RECORD record = LoadChunkHeader(bytes);
    const uint64_t position = m_pFile->GetPosition();
    const uint64_t end = End();
    const uint64_t room = position < end ? end - position : 0;
    if (id == nullptr || IdMatches(record.id, id)) {
      record.length = std::min(record.length, room);
      record.position = position;
      m_stack.Add(record);
      m_nStart = position;
      m_nLength = record.length;
      return 0;
    }
    if (record.length >= room) {
      return 1;  // it fills the rest of the parent: no chunk follows
    }
    m_pFile->Seek(static_cast<int64_t>(position + record.length), SeekBegin);
  }
}

int SChunkFile::DescendWriting(const char* id) {
  if (id == nullptr) {
    return 1;
  }
  CHUNK_RECORD record = {};
  std::memset(record.id, ' ', CHUNK_ID_SIZE);
  std::memcpy(record.id, id, strnlen(id, CHUNK_ID_SIZE));
  unsigned char bytes[CHUNK_HEADER_SIZE];
  StoreChunkHeader(record, bytes);
  if (m_pFile->Write(bytes, CHUNK_HEADER_SIZE) != CHUNK_HEADER_SIZE) {
#ifndef NDEBUG
    Trace("failed to write chunk header '%s'\n", id);
#endif
    return 1;
  }
  record.position = m_pFile->GetPosition();
  m_stack.Add(record);
  m_nStart = record.position;
  m_nLength = 0;
  return 0;
}

int SChunkFile::AscendChunk() {
  if (m_pFile == nullptr) {
    return 1;
  }
  const unsigned depth = m_stack.GetLength();
  if (depth <= 1) {
    return 0;
  }
  CHUNK_RECORD& record = m_stack[depth - 1];
  const uint64_t childStart = m_nStart;
  const uint64_t childLength = m_nLength;
  if (IsGrowing()) {
    m_pFile->Seek(static_cast<int64_t>(childStart - CHUNK_HEADER_SIZE), SeekBegin);
    record.length = childLength;
    unsigned char bytes[CHUNK_HEADER_SIZE];
    StoreChunkHeader(record, bytes);
    if (m_pFile->Write(bytes, CHUNK_HEADER_SIZE) != CHUNK_HEADER_SIZE) {
      return 1;
    }
  }
  m_pFile->Seek(static_cast<int64_t>(childStart + childLength), SeekBegin);
  m_stack.RemoveBetween(depth - 1, 1);
  const CHUNK_RECORD& parent = m_stack[depth - 2];
  m_nStart = parent.position;
  m_nLength = IsGrowing() ? std::max(childStart + childLength - parent.position, parent.length)
                          : parent.length;
  return 0;
}

bool SChunkFile::IsChunkID(const char* tag) const {
  const CHUNK_RECORD* record = GetCurrentChunk();
  return record != nullptr && tag != nullptr && IdMatches(record->id, tag);
}

const SChunkFile::CHUNK_RECORD* SChunkFile::GetCurrentChunk() const {
  const unsigned depth = m_stack.GetLength();
  return depth != 0 ? &m_stack[depth - 1] : nullptr;
}

unsigned SChunkFile::GetChunkDepth() const {
  return m_stack.GetLength() > 1 ? m_stack.GetLength() - 1 : 0;
}

void SChunkFile::RecordLength() {
  if (IsGrowing() && m_stack.GetLength() != 0) {
    m_stack[m_stack.GetLength() - 1].length = m_nLength;
  }
}

unsigned SChunkFile::Write(const void* data, unsigned size) {
  const unsigned written = SFileDomainInterface::Write(data, size);
  RecordLength();
  return written;
}

uint64_t SChunkFile::Seek(int64_t offset, int origin) {
  const uint64_t position = SFileDomainInterface::Seek(offset, origin);
  RecordLength();
  return position;
}

int SChunkFile::SetEndOfFile() {
  const int result = SFileDomainInterface::SetEndOfFile();
  RecordLength();
  return result;
}

}  // namespace SSystem
