// Little-endian fields of value records.
#include "common/palimor/pl_value_record.h"

#include "common/system/s_file_interface.h"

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

uint64_t RecordBytesLeft(SSystem::SFileInterface* file) {
  if (file == nullptr || !file->IsSeekable()) {
    return UINT64_MAX;
  }
  uint64_t length = file->GetLength();
  uint64_t position = file->GetPosition();
  return position < length ? length - position : 0;
}

}  // namespace Palimor
