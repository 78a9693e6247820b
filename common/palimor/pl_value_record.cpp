// Little-endian fields of value records.
#include "common/palimor/pl_value_record.h"

#include <algorithm>

#include "common/system/s_array.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"

namespace Palimor {

bool WriteRecordBytes(SSystem::SFileInterface* file, const void* data, unsigned size) {
  return file != nullptr && file->Write(data, size) == size;
}

bool ReadRecordBytes(SSystem::SFileInterface* file, void* data, unsigned size) {
  return file != nullptr && file->Read(data, size) == size;
}

bool WriteRecordU32(SSystem::SFileInterface* file, uint32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  return WriteRecordBytes(file, bytes, 4);
}

bool ReadRecordU32(SSystem::SFileInterface* file, uint32_t& value) {
  uint8_t bytes[4];
  if (!ReadRecordBytes(file, bytes, 4)) {
    return false;
  }
  value = 0;
  for (int i = 0; i < 4; ++i) {
    value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  }
  return true;
}

bool WriteRecordU64(SSystem::SFileInterface* file, uint64_t value) {
  return WriteRecordU32(file, static_cast<uint32_t>(value)) && WriteRecordU32(file, static_cast<uint32_t>(value >> 32));
}

bool ReadRecordU64(SSystem::SFileInterface* file, uint64_t& value) {
  uint32_t low;
  uint32_t high;
  if (!ReadRecordU32(file, low) || !ReadRecordU32(file, high)) {
    return false;
  }
  value = (static_cast<uint64_t>(high) << 32) | low;
  return true;
}

namespace {

thread_local PLRecordScope* t_pInnermostRecord = nullptr;

}  // namespace

PLRecordScope::PLRecordScope(SSystem::SFileInterface* file, uint64_t end)
    : m_pFile(file), m_nEnd(std::min(end, EndFor(file))), m_pOuter(t_pInnermostRecord) {
  // A record never reaches past the record that holds it.
  t_pInnermostRecord = this;
}

PLRecordScope::~PLRecordScope() { t_pInnermostRecord = m_pOuter; }

uint64_t PLRecordScope::EndFor(SSystem::SFileInterface* file) {
  for (PLRecordScope* scope = t_pInnermostRecord; scope != nullptr; scope = scope->m_pOuter) {
    if (scope->m_pFile == file) {
      return scope->m_nEnd;
    }
  }
  return UINT64_MAX;
}

uint64_t RecordBytesLeft(SSystem::SFileInterface* file) {
  if (file == nullptr || !file->IsSeekable()) {
    return UINT64_MAX;
  }
  uint64_t position = file->GetPosition();
  uint64_t end = std::min<uint64_t>(file->GetLength(), PLRecordScope::EndFor(file));
  return position < end ? end - position : 0;
}

bool WriteRecordText(SSystem::SFileInterface* file, const char16_t* text, unsigned length) {
  // Short texts (names above all) go out with their count in one write.
  constexpr unsigned kShortUnits = 60;
  uint8_t local[4 + 2 * kShortUnits];
  SSystem::SArray<uint8_t> heap;
  uint8_t* bytes = local;
  if (length > kShortUnits) {
    heap.SetLength(4 + length * 2);
    bytes = heap.GetData();
  }
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(length >> (8 * i));
  }
  for (unsigned i = 0; i < length; ++i) {
    bytes[4 + 2 * i] = static_cast<uint8_t>(text[i]);
    bytes[5 + 2 * i] = static_cast<uint8_t>(text[i] >> 8);
  }
  return WriteRecordBytes(file, bytes, 4 + length * 2);
}

bool ReadRecordText(SSystem::SFileInterface* file, SSystem::SString& text, uint32_t maxUnits) {
  uint32_t count;
  if (!ReadRecordU32(file, count)) {
    return false;
  }
  if (count == 0xFFFFFFFF || count == 0) {
    text.Empty();
    return true;
  }
  if (count > maxUnits || uint64_t{count} * 2 > RecordBytesLeft(file)) {
    return false;
  }
  // The units' bytes land in the text's own buffer and are put in order
  // there, each unit from its own two bytes.
  char16_t* units = text.GetBuffer(count);
  auto* bytes = reinterpret_cast<uint8_t*>(units);
  if (!ReadRecordBytes(file, bytes, count * 2)) {
    text.Empty();
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  text.ReleaseBuffer(static_cast<int>(count));
  return true;
}

SSystem::SXMLDocument* FirstChildElement(SSystem::SXMLDocument* element) {
  for (SSystem::SXMLDocument* child : element->m_arrayChildren) {
    if (child != nullptr && child->m_nKind == SSystem::SXMLDocument::nodeElement) {
      return child;
    }
  }
  return nullptr;
}

SSystem::SXMLDocument* AppendChildElement(SSystem::SXMLDocument* parent, const char16_t* tag) {
  auto* child = new SSystem::SXMLDocument;
  child->m_nKind = SSystem::SXMLDocument::nodeElement;
  child->m_strTag = tag;
  parent->m_arrayChildren.Add(child);
  return child;
}

}  // namespace Palimor
