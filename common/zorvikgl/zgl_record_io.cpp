// ZorvikGL::ZGLRecordWriter and ZGLRecordReader.
#include "common/zorvikgl/zgl_record_io.h"

#include <cstring>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_string.h"

namespace ZorvikGL {

// Gathers little-endian fields in memory so that a whole group is written or read in one file
// call. In the writer every field gets its place from Extend, which uses the inline array until
// the group passes 256 bytes, then moves it to m_bytes, where it stays until WriteTo resets both.
// A later Extend may move the bytes, so a returned pointer is good only until then. The reader
// needs a successful Load first; Take then advances one offset, so fields must be taken in the
// order and widths they were written.
uint8_t* ZGLRecordWriter::Extend(unsigned size) {
  const unsigned at = m_nSize;
  m_nSize += size;
  if (m_nSize <= sizeof(m_inline) && m_bytes.GetLength() == 0) {
    return m_inline + at;
  }
  if (m_bytes.GetLength() == 0) {
    m_bytes.SetLength(m_nSize);
    // Only the bytes before the new field are moved: with 250 collected and 8 more asked for, the
    // size is 258 and 250 are copied.
    std::memcpy(m_bytes.GetData(), m_inline, at);
  } else {
    m_bytes.SetLength(m_nSize);
  }
  return m_bytes.GetData() + at;
}

ZGLRecordWriter& ZGLRecordWriter::U32(uint32_t value) {
  OXMIR::StoreLittleEndian32(Extend(4), value);
  return *this;
}

ZGLRecordWriter& ZGLRecordWriter::U64(uint64_t value) {
  uint8_t* p = Extend(8);
  OXMIR::StoreLittleEndian32(p, static_cast<uint32_t>(value));
  OXMIR::StoreLittleEndian32(p + 4, static_cast<uint32_t>(value >> 32));
  return *this;
}

ZGLRecordWriter& ZGLRecordWriter::F32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return U32(bits);
}

ZGLRecordWriter& ZGLRecordWriter::F64(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return U64(bits);
}

ZGLRecordWriter& ZGLRecordWriter::Bytes(const void* data, unsigned size) {
  // With a size of zero data is not touched, so it may be null.
  if (size != 0) {
    std::memcpy(Extend(size), data, size);
  }
  return *this;
}

ZGLRecordWriter& ZGLRecordWriter::String(const SSystem::SString& text) {
  const unsigned count = text.GetLength();
  U32(count);
  uint8_t* p = Extend(count * 2);
  for (unsigned i = 0; i < count; ++i) {
    OXMIR::StoreLittleEndian16(p + 2 * i, static_cast<uint16_t>(text[i]));
  }
  return *this;
}

bool ZGLRecordWriter::WriteTo(SSystem::SFileInterface* file) {
  const unsigned size = m_nSize;
  const bool written = size == 0 || file->Write(Data(), size) == size;
  // The group is dropped even after a short write, so a caller cannot retry it by calling again.
  m_bytes.SetLength(0);
  m_nSize = 0;
  return written;
}

bool ZGLRecordReader::Load(SSystem::SFileInterface* file, unsigned size) {
  // Emptied before anything can fail, so after a failed Load no earlier group can be read by
  // mistake.
  m_nOffset = 0;
  m_nSize = 0;
  // Checked before memory is taken, so a damaged size in a seekable file cannot cause a huge
  // allocation.
  if (size > zglBytesLeftInFile(file)) {
    return false;
  }
  uint8_t* target = m_inline;
  if (size > sizeof(m_inline)) {
    m_bytes.SetLength(size);
    target = m_bytes.GetData();
  }
  if (size != 0 && file->Read(target, size) != size) {
    return false;
  }
  m_pData = target;
  m_nSize = size;
  return true;
}

const uint8_t* ZGLRecordReader::Take(unsigned size) {
  if (m_nOffset + size > m_nSize) {
    SSystem::FatalError("ZGLRecordReader: a field read past its group");
  }
  const uint8_t* p = m_pData + m_nOffset;
  m_nOffset += size;
  return p;
}

uint32_t ZGLRecordReader::U32() { return OXMIR::LoadLittleEndian32(Take(4)); }

uint64_t ZGLRecordReader::U64() {
  const uint8_t* p = Take(8);
  return OXMIR::LoadLittleEndian32(p) | uint64_t{OXMIR::LoadLittleEndian32(p + 4)} << 32;
}

float ZGLRecordReader::F32() {
  const uint32_t bits = U32();
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

double ZGLRecordReader::F64() {
  const uint64_t bits = U64();
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

void ZGLRecordReader::Bytes(void* data, unsigned size) {
  if (size != 0) {
    std::memcpy(data, Take(size), size);
  }
}

uint64_t zglBytesLeftInFile(SSystem::SFileInterface* file) {
  if (!file->IsSeekable()) {
    return UINT64_MAX;
  }
  const uint64_t length = file->GetLength();
  const uint64_t position = file->GetPosition();
  // A position past the end gives 0; the plain subtraction would wrap to a huge count.
  return position < length ? length - position : 0;
}

bool zglReadCount(SSystem::SFileInterface* file, uint32_t& count) {
  uint8_t bytes[4];
  if (file->Read(bytes, 4) != 4) {
    return false;
  }
  count = OXMIR::LoadLittleEndian32(bytes);
  return true;
}

bool zglReadBoundedString(SSystem::SFileInterface* file, SSystem::SString& out, uint32_t maxUnits) {
  uint32_t count;
  if (!zglReadCount(file, count)) {
    return false;
  }
  // Tested before the limit, since 0xFFFFFFFF would otherwise be refused as too long.
  if (count == 0xFFFFFFFF || count == 0) {
    out.Empty();
    return true;
  }
  // The byte count is widened first: 0x80000000 units times 2 would be 0 in 32 bits and pass.
  if (count > maxUnits || uint64_t{count} * 2 > zglBytesLeftInFile(file)) {
    return false;
  }
  // The units go straight into the string's buffer, then to host order.
  char16_t* units = out.GetBuffer(count);
  if (file->Read(units, count * 2) != count * 2) {
    out.ReleaseBuffer(0);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    units[i] = static_cast<char16_t>(OXMIR::LoadLittleEndian16(reinterpret_cast<const uint8_t*>(units + i)));
  }
  out.ReleaseBuffer(static_cast<int>(count));
  return true;
}

}  // namespace ZorvikGL
