// ZorvikGL::S3DEncodedTransformArray: path records and their Base64 text.
#include "common/zorvikgl/scene/s3d_encoded_transform_array.h"

#include <cmath>
#include <cstring>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_bezier_curve.h"

namespace ZorvikGL {

namespace {

// Holds a path as records in memory, as a little-endian binary block and as that block's Base64
// text, and finds points along it. Incoming blocks pass CheckBlock before LoadRecords copies them;
// whole outgoing blocks come from WriteBlock. The flag m_bChanged ties records to text: SetRecords
// raises it, and GetText encodes the block and lowers it. PointAt turns a loop phase into a
// segment and a local parameter for the Bezier evaluation.
constexpr uint32_t kPathWordsPerRecord = S3DEncodedTransformArray::kRecordBytes / 4;
// A text block shorter than a header and one record is not a path.
constexpr uint64_t kShortestPathTextBlock = S3DEncodedTransformArray::kHeaderBytes + 60;

// The 64-bit parameter keeps the product from wrapping for a 32-bit count read from a block; two
// records give 2 × 60 + 32 = 152.
uint64_t PathBlockBytes(uint64_t count) {
  return count * S3DEncodedTransformArray::kRecordBytes + S3DEncodedTransformArray::kHeaderBytes;
}

}  // namespace

void S3DEncodedTransformArray::GetSegment(uint32_t k, S3DFloatVector out[4]) const {
  out[0] = m_records[k].point;
  out[1] = m_records[k].outgoing;
  out[2] = m_records[k + 1].incoming;
  out[3] = m_records[k + 1].point;
}

// With three records last is 1: v = 0.75 gives m = 1.5, so segment 1 at t = 0.5, while v = 1 gives
// m = 2, which is cut back to segment 1 at t = 1.
uint32_t S3DEncodedTransformArray::LocateSegment(double v, double& t) const {
  const double last = static_cast<double>(GetCount()) - 2.0;
  const double m = (last + 1.0) * v;
  double k = std::floor(m);
  // The negated test also catches NaN, which fails every ordered comparison, before the integer
  // cast; t still comes from the unchanged m.
  if (!(k >= 0.0)) {
    k = 0.0;
  }
  t = m - k;
  if (k > last) {
    k = last;
    t = 1.0;
  }
  return static_cast<uint32_t>(k);
}

S3DFloatVector S3DEncodedTransformArray::PointAt(double v) const {
  double t = 0.0;
  S3DFloatVector segment[4];
  GetSegment(LocateSegment(v, t), segment);
  S3DFloatVector out{0.0f, 0.0f, 0.0f};
  zglBezierCurvePoint(segment, 4, t, &out);
  return out;
}

int64_t S3DEncodedTransformArray::CheckBlock(const uint8_t* data, uint64_t bytes) {
  // The length is tested before the tag is read, and the 32 bytes it demands also cover the count
  // at offset 16. Bytes past the last record are ignored.
  if (data == nullptr || bytes < kHeaderBytes || OXMIR::LoadLittleEndian32(data) != kBlockTag) {
    return -1;
  }
  const uint32_t count = OXMIR::LoadLittleEndian32(data + 16);
  if (count > SSystem::kMaxPathRecords || bytes < PathBlockBytes(count)) {
    return -1;
  }
  return count;
}

void S3DEncodedTransformArray::LoadRecords(const uint8_t* records, uint32_t count) {
  m_records.SetLength(count);
  uint32_t* words = reinterpret_cast<uint32_t*>(m_records.GetData());
  for (uint64_t i = 0; i < uint64_t{count} * kPathWordsPerRecord; ++i) {
    words[i] = OXMIR::LoadLittleEndian32(records + i * 4);
  }
}

void S3DEncodedTransformArray::WriteHeader(uint8_t* out, uint32_t count) {
  std::memset(out, 0, kHeaderBytes);
  OXMIR::StoreLittleEndian32(out, kBlockTag);
  // Counts the bytes after the first sixteen: 136 for two records, whose whole block is 152.
  OXMIR::StoreLittleEndian32(out + 8, count * kRecordBytes + 16);
  OXMIR::StoreLittleEndian32(out + 16, count);
}

void S3DEncodedTransformArray::WriteBlock(uint8_t* out) const {
  const uint32_t count = GetCount();
  WriteHeader(out, count);
  const uint32_t* words = reinterpret_cast<const uint32_t*>(m_records.GetData());
  for (uint64_t i = 0; i < uint64_t{count} * kPathWordsPerRecord; ++i) {
    OXMIR::StoreLittleEndian32(out + kHeaderBytes + i * 4, words[i]);
  }
}

void S3DEncodedTransformArray::DecodeFromText(const char16_t* text) {
  m_text = text != nullptr ? text : u"";
  m_records.RemoveAll();
  m_bChanged = false;
  SSystem::SArray<unsigned char> block;
  // A refused text stays in m_text with the flag down, so GetText hands it back instead of
  // encoding an empty block.
  if (SSystem::SString::DecodeBase64(block, m_text) != 0 || block.GetLength() < kShortestPathTextBlock) {
    return;
  }
  const int64_t count = CheckBlock(block.GetData(), block.GetLength());
  if (count > 0) {
    LoadRecords(block.GetData() + kHeaderBytes, static_cast<uint32_t>(count));
  }
}

void S3DEncodedTransformArray::SetRecords(uint32_t count, const S3DPathRecord* records) {
  m_records.RemoveAll();
  if (count <= SSystem::kMaxPathRecords && records != nullptr) {
    m_records.SetLength(count);
    std::memcpy(m_records.GetData(), records, sizeof(S3DPathRecord) * count);
  }
  // Raised even when the input is refused: the path is then empty, and the next GetText encodes a
  // header with count 0.
  m_bChanged = true;
}

void S3DEncodedTransformArray::EncodeToText(uint32_t count, const S3DPathRecord* records) {
  SetRecords(count, records);
  GetText();
}

const SSystem::SString& S3DEncodedTransformArray::GetText() {
  if (m_bChanged) {
    SSystem::SArray<unsigned char> block;
    block.SetLength(static_cast<unsigned>(PathBlockBytes(GetCount())));
    WriteBlock(block.GetData());
    m_text.EncodeBase64(block.GetData(), block.GetLength());
    m_bChanged = false;
  }
  return m_text;
}

void S3DEncodedTransformArray::Clear() {
  m_text = u"";
  m_records.RemoveAll();
  m_bChanged = false;
}

uint32_t S3DEncodedTransformArray::GetBinary(void* buffer, uint32_t bytes) const {
  const auto whole = static_cast<uint32_t>(PathBlockBytes(GetCount()));
  if (buffer == nullptr) {
    return whole;
  }
  if (bytes != kShortHeaderBytes && bytes != whole) {
    return 0;
  }
  if (bytes == whole) {
    WriteBlock(static_cast<uint8_t*>(buffer));
    return whole;
  }
  // WriteHeader fills 32 bytes, twice what the caller's buffer holds here, so the header is built
  // aside and its first half copied.
  uint8_t header[kHeaderBytes];
  WriteHeader(header, GetCount());
  std::memcpy(buffer, header, kShortHeaderBytes);
  return kShortHeaderBytes;
}

uint32_t S3DEncodedTransformArray::SetBinary(const void* data, uint32_t bytes) {
  const auto* block = static_cast<const uint8_t*>(data);
  const int64_t count = CheckBlock(block, bytes);
  // A count of 0 passes here and empties the path, while DecodeFromText needs at least one record.
  if (count < 0) {
    return 0;
  }
  LoadRecords(block + kHeaderBytes, static_cast<uint32_t>(count));
  m_bChanged = true;
  GetText();
  return static_cast<uint32_t>(PathBlockBytes(static_cast<uint64_t>(count)));
}

}  // namespace ZorvikGL
