// Words and curves of the scene animations' records.
#include "common/zorvikgl/scene/s3d_scene_curve_io.h"

#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

namespace {

// Moves arrays of words and animation points between memory and stored records. The public curve
// functions fix a scalar type and a component count and pass them to WriteCurve or ReadCurve,
// which go through the PutScalar and TakeScalar overloads one component at a time. Readers load
// the whole block before they resize or store, so a failed load leaves the caller's data as it
// was.
void PutScalar(ZGLRecordWriter& writer, double value) { writer.F64(value); }
void PutScalar(ZGLRecordWriter& writer, float value) { writer.F32(value); }
void TakeScalar(ZGLRecordReader& reader, double& value) { value = reader.F64(); }
void TakeScalar(ZGLRecordReader& reader, float& value) { value = reader.F32(); }

// Points are plain records of Components scalars of one type.
template <class Scalar, unsigned Components, class Point>
void WriteCurve(ZGLRecordWriter& writer, const SSystem::SArray<Point>& curve) {
  // Indexing a point as an array of scalars works only without padding or extra members. ReadCurve
  // relies on this check too, since it is used with the same point types.
  static_assert(sizeof(Point) == sizeof(Scalar) * Components, "points are packed scalars");
  writer.U32(curve.GetLength());
  for (const Point& point : curve) {
    const auto* scalars = reinterpret_cast<const Scalar*>(&point);
    for (unsigned i = 0; i < Components; ++i) {
      PutScalar(writer, scalars[i]);
    }
  }
}

template <class Scalar, unsigned Components, class Point>
bool ReadCurve(SSystem::SFileInterface* file, SSystem::SArray<Point>& curve) {
  constexpr unsigned kPointBytes = sizeof(Scalar) * Components;
  uint32_t count;
  // Three points of three doubles need 3 * 24 = 72 bytes. The product is taken in 64 bits so that
  // it cannot wrap, and a count the stream cannot back is refused before the curve is resized.
  if (!zglReadCount(file, count) || count > SSystem::kMaxSceneCurvePoints ||
      uint64_t{count} * kPointBytes > zglBytesLeftInFile(file)) {
    return false;
  }
  ZGLRecordReader reader;
  if (!reader.Load(file, count * kPointBytes)) {
    return false;
  }
  curve.SetLength(count);
  for (Point& point : curve) {
    auto* scalars = reinterpret_cast<Scalar*>(&point);
    for (unsigned i = 0; i < Components; ++i) {
      TakeScalar(reader, scalars[i]);
    }
  }
  return true;
}

}  // namespace

bool zglReadSceneWords(SSystem::SFileInterface* file, std::initializer_list<uint32_t*> words) {
  ZGLRecordReader reader;
  if (!reader.Load(file, static_cast<unsigned>(words.size() * 4))) {
    return false;
  }
  for (uint32_t* word : words) {
    *word = reader.U32();
  }
  return true;
}

bool zglReadSceneArray(SSystem::SFileInterface* file, SSystem::SArray<uint32_t>& array, uint32_t maxCount) {
  uint32_t count;
  // In 32 bits a count of 0x40000001 times 4 would wrap to 4 and could pass the length test;
  // widening first prevents that.
  if (!zglReadCount(file, count) || count > maxCount || uint64_t{count} * 4 > zglBytesLeftInFile(file)) {
    return false;
  }
  ZGLRecordReader reader;
  if (!reader.Load(file, count * 4)) {
    return false;
  }
  array.SetLength(count);
  for (uint32_t& value : array) {
    value = reader.U32();
  }
  return true;
}

void zglWriteSceneCurve(ZGLRecordWriter& writer, const SSystem::SArray<double>& curve) {
  WriteCurve<double, 1>(writer, curve);
}
void zglWriteSceneCurve(ZGLRecordWriter& writer, const SSystem::SArray<S3DFloatVector>& curve) {
  WriteCurve<float, 3>(writer, curve);
}
void zglWriteSceneCurve(ZGLRecordWriter& writer, const SSystem::SArray<S3DVector>& curve) {
  WriteCurve<double, 3>(writer, curve);
}
void zglWriteSceneCurve(ZGLRecordWriter& writer, const SSystem::SArray<S3DQuaternion>& curve) {
  WriteCurve<double, 4>(writer, curve);
}

// The scalar type and component count must match those of the writer for the same point type, or
// stored curves would be read back with their components misplaced.
bool zglReadSceneCurve(SSystem::SFileInterface* file, SSystem::SArray<double>& curve) {
  return ReadCurve<double, 1>(file, curve);
}
bool zglReadSceneCurve(SSystem::SFileInterface* file, SSystem::SArray<S3DFloatVector>& curve) {
  return ReadCurve<float, 3>(file, curve);
}
bool zglReadSceneCurve(SSystem::SFileInterface* file, SSystem::SArray<S3DVector>& curve) {
  return ReadCurve<double, 3>(file, curve);
}
bool zglReadSceneCurve(SSystem::SFileInterface* file, SSystem::SArray<S3DQuaternion>& curve) {
  return ReadCurve<double, 4>(file, curve);
}

}  // namespace ZorvikGL
