// The fields of saved machine records: little-endian 32-bit words and byte
// runs on a file's streams, and the check that a file can still hold what a
// record says it carries before anything is allocated for it.
#pragma once

#include <cstdint>

namespace SSystem {
class SFileInterface;
class SString;
}  // namespace SSystem

namespace QYSZorvik2 {

// False on a short read or write (the value is then unchanged).
bool ReadRecordWord(SSystem::SFileInterface* file, uint32_t& value);
bool WriteRecordWord(SSystem::SFileInterface* file, uint32_t value);
bool ReadRecordWord64(SSystem::SFileInterface* file, uint64_t& value);
bool WriteRecordWord64(SSystem::SFileInterface* file, uint64_t value);
bool ReadRecordBytes(SSystem::SFileInterface* file, void* data, uint32_t size);
bool WriteRecordBytes(SSystem::SFileInterface* file, const void* data, uint32_t size);
// Whether bytes more bytes may follow: a seekable file answers from its
// length and position; a stream that cannot seek is taken at its word, and
// its reads decide.
bool RecordCanHold(SSystem::SFileInterface* file, uint64_t bytes);
// A text: u32 length in UTF-16 units, then the units (no terminator).
// Reading refuses a length beyond the largest script buffer or beyond what
// the file holds.
bool WriteRecordText(SSystem::SFileInterface* file, const SSystem::SString& text);
bool ReadRecordText(SSystem::SFileInterface* file, SSystem::SString& text);
// The units of a text whose length was read already.
bool ReadRecordTextUnits(SSystem::SFileInterface* file, uint32_t units, SSystem::SString& text);
// Passes over bytes bytes; false when the file does not hold them.
bool SkipRecordBytes(SSystem::SFileInterface* file, uint64_t bytes);

}  // namespace QYSZorvik2
