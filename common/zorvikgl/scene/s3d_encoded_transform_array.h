// ZorvikGL::S3DEncodedTransformArray: the path value of the scene's moving
// and generated items, an array of path records together with its text
// form. The text is the Base64 of one binary block (32-bit little-endian
// words):
//
//   0   768 (0x300)           16  count of records
//   4   0                     20  three words 0
//   8   count × 60 + 16       32  the records, 60 bytes each
//   12  0
//
// A record is fifteen words: the point, its incoming and its outgoing
// control point, a scale vector, a twist angle in degrees (floats), a
// packed colour 0xAARRGGBB and the mesh slot of the segment that starts at
// the record (integers). Segment k runs from record k to record k + 1 over
// the Bezier points (point k, outgoing k, incoming k + 1, point k + 1).
//
// A block is taken only when its first word is 768, its count is at most
// SSystem::kMaxPathRecords and it holds count × 60 + 32 bytes or more
// (computed in 64 bits); the stated third word is never trusted.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"

namespace ZorvikGL {

struct S3DPathRecord {
  S3DFloatVector point;
  S3DFloatVector incoming;
  S3DFloatVector outgoing;
  S3DFloatVector scale;
  float twist;
  uint32_t colour;
  int32_t slot;
};
static_assert(sizeof(S3DPathRecord) == 60, "a path record is fifteen 32-bit words");

class ZORVIK_API S3DEncodedTransformArray {
 public:
  enum : uint32_t { kBlockTag = 0x300, kHeaderBytes = 32, kRecordBytes = 60, kShortHeaderBytes = 16 };

  S3DEncodedTransformArray() = default;
  S3DEncodedTransformArray(const S3DEncodedTransformArray&) = delete;
  S3DEncodedTransformArray& operator=(const S3DEncodedTransformArray&) = delete;

  uint32_t GetCount() const { return m_records.GetLength(); }
  const S3DPathRecord* GetRecords() const { return m_records.GetData(); }
  const S3DPathRecord& operator[](uint32_t index) const { return m_records[index]; }
  // The four Bezier points of segment k (0 … count − 2) into out[0 … 3].
  void GetSegment(uint32_t k, S3DFloatVector out[4]) const;
  // The segment at the loop phase v (0 … 1) of a path of two records or
  // more: k = ⌊(count − 1)·v⌋ limited to the last segment, t the fraction
  // left (1 on the limit). A phase before the start (or NaN) stays on the
  // first segment, extrapolating it, rather than index before the records.
  uint32_t LocateSegment(double v, double& t) const;
  // The point at the loop phase v, in the segment LocateSegment finds.
  S3DFloatVector PointAt(double v) const;

  // Stores the text and replaces the records by those of its block when the
  // decoded block is longer than a header and one record (91 bytes) and is
  // taken as above; otherwise the path is empty and the text is kept as it
  // is.
  void DecodeFromText(const char16_t* text);
  // Replaces the records and makes the text anew from them.
  void EncodeToText(uint32_t count, const S3DPathRecord* records);
  // The text form, made again first when the records changed since.
  const SSystem::SString& GetText();
  // Replaces the records (count within kMaxPathRecords, else nothing is
  // kept); the text is made anew when next asked for.
  void SetRecords(uint32_t count, const S3DPathRecord* records);
  void Clear();

  // The binary block: without a buffer the bytes it needs (count × 60 +
  // 32); with 16 bytes the first half of the header; with exactly the
  // block's size the whole block; any other size writes nothing and gives 0.
  uint32_t GetBinary(void* buffer, uint32_t bytes) const;
  // Takes a block as above and makes the text from it. The bytes taken
  // (count × 60 + 32), or 0 when the block is refused and nothing changed.
  uint32_t SetBinary(const void* data, uint32_t bytes);

  // The count of records a block of bytes holds when it is taken; -1 when
  // it is refused.
  static int64_t CheckBlock(const uint8_t* data, uint64_t bytes);

 private:
  void LoadRecords(const uint8_t* records, uint32_t count);
  static void WriteHeader(uint8_t* out, uint32_t count);
  void WriteBlock(uint8_t* out) const;

  SSystem::SString m_text;
  SSystem::SArray<S3DPathRecord> m_records;
  bool m_bChanged = false;
};

}  // namespace ZorvikGL
