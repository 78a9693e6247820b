// Little-endian fields of the value records that script values write to and
// read from files.
#pragma once

#include <cstdint>

namespace SSystem {
class SFileInterface;
class SString;
class SXMLDocument;
}

namespace Palimor {

class PLClass;
class PLContext;

// True when all size bytes were written (read).
bool WriteRecordBytes(SSystem::SFileInterface* file, const void* data, unsigned size);
bool ReadRecordBytes(SSystem::SFileInterface* file, void* data, unsigned size);
bool WriteRecordU32(SSystem::SFileInterface* file, uint32_t value);
bool ReadRecordU32(SSystem::SFileInterface* file, uint32_t& value);
bool WriteRecordU64(SSystem::SFileInterface* file, uint64_t value);
bool ReadRecordU64(SSystem::SFileInterface* file, uint64_t& value);
// Bytes between the file's position and the end of the innermost record
// being read from it (or the file's end, when that comes first); UINT64_MAX
// when neither is known. Counts read from a record are checked against it
// before anything is sized by them.
uint64_t RecordBytesLeft(SSystem::SFileInterface* file);

// The record being read from a file, from its contents to end: while one is
// on this thread's stack, RecordBytesLeft of that file stops at its end.
class PLRecordScope {
 public:
  PLRecordScope(SSystem::SFileInterface* file, uint64_t end);
  ~PLRecordScope();
  PLRecordScope(const PLRecordScope&) = delete;
  PLRecordScope& operator=(const PLRecordScope&) = delete;

  // The innermost record's end in file, or UINT64_MAX when none is open.
  static uint64_t EndFor(SSystem::SFileInterface* file);

 private:
  SSystem::SFileInterface* m_pFile;
  uint64_t m_nEnd;
  PLRecordScope* m_pOuter;
};

// Units of a UTF-16 text as a little-endian count and the units (count
// 0xFFFFFFFF reads as empty); the count is checked against the bytes left
// and against maxUnits before the text is sized.
bool WriteRecordText(SSystem::SFileInterface* file, const char16_t* text, unsigned length);
bool ReadRecordText(SSystem::SFileInterface* file, SSystem::SString& text, uint32_t maxUnits);

// The first child of element that is an element, or null.
SSystem::SXMLDocument* FirstChildElement(SSystem::SXMLDocument* element);
// A new element child of parent with tag (owned by parent).
SSystem::SXMLDocument* AppendChildElement(SSystem::SXMLDocument* parent, const char16_t* tag);

// True when values of type have the record forms and a record may make one:
// numbers, texts, arrays, "HashMap" and its kinds, and script classes that
// derive from "Object" through script classes only. Native classes (threads,
// files, sockets, windows, memory views) never do.
bool HasValueForm(PLContext* context, PLClass* type);

}  // namespace Palimor
