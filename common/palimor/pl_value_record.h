// Little-endian fields of the value records that script values write to and
// read from files.
#pragma once

#include <cstdint>

namespace SSystem {
class SFileInterface;
}

namespace Palimor {

// True when all size bytes were written (read).
bool WriteRecordBytes(SSystem::SFileInterface* file, const void* data, unsigned size);
bool ReadRecordBytes(SSystem::SFileInterface* file, void* data, unsigned size);
bool WriteRecordU32(SSystem::SFileInterface* file, uint32_t value);
bool ReadRecordU32(SSystem::SFileInterface* file, uint32_t& value);
bool WriteRecordU64(SSystem::SFileInterface* file, uint64_t value);
bool ReadRecordU64(SSystem::SFileInterface* file, uint64_t& value);
// Bytes between the file's position and its end; UINT64_MAX when the file
// cannot tell.
uint64_t RecordBytesLeft(SSystem::SFileInterface* file);

}  // namespace Palimor
