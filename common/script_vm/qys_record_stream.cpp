// Fields of saved machine records.
#include "common/script_vm/qys_record_stream.h"

#include <algorithm>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_string.h"

namespace QYSZorvik2 {

// Moves the fields of machine records between memory and an SFileInterface as little-endian words,
// byte runs and counted UTF-16 texts. ReadRecordBytes and WriteRecordBytes repeat partial
// transfers until the run is complete, and the word and text functions are built on them, so a
// failure travels up as false. RecordCanHold weighs a claimed size against the rest of a seekable
// file before the 64-bit and text readers go on. A failed call does not rewind: bytes already
// passed stay passed.
bool ReadRecordBytes(SSystem::SFileInterface* file, void* data, uint32_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    const unsigned got = file->Read(bytes, size);
    // A count of 0 would loop for good, and one above the request would wrap size below zero and
    // push bytes past the buffer.
    if (got == 0 || got > size) {
      return false;
    }
    bytes += got;
    size -= got;
  }
  return true;
}

bool WriteRecordBytes(SSystem::SFileInterface* file, const void* data, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const unsigned put = file->Write(bytes, size);
    if (put == 0 || put > size) {
      return false;
    }
    bytes += put;
    size -= put;
  }
  return true;
}

bool ReadRecordWord(SSystem::SFileInterface* file, uint32_t& value) {
  uint8_t bytes[4];
  if (!ReadRecordBytes(file, bytes, 4)) {
    return false;
  }
  // Built by shifts, so the host's byte order plays no part: bytes 34 12 00 00 give 0x1234.
  value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
          uint32_t{bytes[3]} << 24;
  return true;
}

bool WriteRecordWord(SSystem::SFileInterface* file, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return WriteRecordBytes(file, bytes, 4);
}

bool ReadRecordWord64(SSystem::SFileInterface* file, uint64_t& value) {
  uint32_t low;
  uint32_t high;
  // On a seekable file with 4 to 7 bytes left this fails before the low half is consumed.
  if (!RecordCanHold(file, 8) || !ReadRecordWord(file, low) || !ReadRecordWord(file, high)) {
    return false;
  }
  value = uint64_t{high} << 32 | low;
  return true;
}

bool WriteRecordWord64(SSystem::SFileInterface* file, uint64_t value) {
  return WriteRecordWord(file, static_cast<uint32_t>(value)) &&
         WriteRecordWord(file, static_cast<uint32_t>(value >> 32));
}

bool RecordCanHold(SSystem::SFileInterface* file, uint64_t bytes) {
  if (!file->IsSeekable()) {
    return true;
  }
  const uint64_t length = file->GetLength();
  const uint64_t position = file->GetPosition();
  // Position is compared first because length - position would wrap beyond the end; with length
  // 100 and position 96, 4 bytes fit and 5 do not.
  return position <= length && bytes <= length - position;
}

bool SkipRecordBytes(SSystem::SFileInterface* file, uint64_t bytes) {
  if (file->IsSeekable()) {
    if (!RecordCanHold(file, bytes)) {
      return false;
    }
    const uint64_t target = file->GetPosition() + bytes;
    // Landing anywhere but exactly on the target counts as failure.
    return file->Seek(static_cast<int64_t>(target), SSystem::SFileInterface::SeekBegin) == target;
  }
  uint8_t scratch[256];
  while (bytes > 0) {
    // A stream that cannot seek is read away in pieces: 600 bytes go as 256, 256 and 88.
    const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(bytes, sizeof(scratch)));
    if (!ReadRecordBytes(file, scratch, step)) {
      return false;
    }
    bytes -= step;
  }
  return true;
}

bool WriteRecordText(SSystem::SFileInterface* file, const SSystem::SString& text) {
  if (!WriteRecordWord(file, text.GetLength())) {
    return false;
  }
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    uint8_t bytes[2];
    bytes[0] = static_cast<uint8_t>(text[i]);
    bytes[1] = static_cast<uint8_t>(text[i] >> 8);
    if (!WriteRecordBytes(file, bytes, 2)) {
      return false;
    }
  }
  return true;
}

bool ReadRecordText(SSystem::SFileInterface* file, SSystem::SString& text) {
  uint32_t units;
  return ReadRecordWord(file, units) && ReadRecordTextUnits(file, units, text);
}

bool ReadRecordTextUnits(SSystem::SFileInterface* file, uint32_t units, SSystem::SString& text) {
  // Both limits come before GetBuffer, so a damaged length cannot cause a huge allocation.
  if (units > SSystem::kMaxScriptBufferBytes / 2 || !RecordCanHold(file, uint64_t{units} * 2)) {
    return false;
  }
  char16_t* buffer = text.GetBuffer(units);
  for (uint32_t i = 0; i < units; ++i) {
    uint8_t bytes[2];
    if (!ReadRecordBytes(file, bytes, 2)) {
      // The buffer must be released on this path too; length 0 drops the units read so far.
      text.ReleaseBuffer(0);
      return false;
    }
    buffer[i] = static_cast<char16_t>(bytes[0] | bytes[1] << 8);
  }
  text.ReleaseBuffer(static_cast<int>(units));
  return true;
}

}  // namespace QYSZorvik2
