// The arrays of the scene animations' stored records: u32 words, and
// curves as a u32 point count followed by the points' components
// little-endian. Readers check counts against their cap and what the
// stream still holds before they allocate.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/system/s_array.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

namespace SSystem {
class SFileInterface;
}

namespace ZorvikGL {

class ZGLRecordWriter;

// Reads one u32 into each of words; false (nothing stored) when short.
bool zglReadSceneWords(SSystem::SFileInterface* file, std::initializer_list<uint32_t*> words);
// A u32 count (at most maxCount) and that many u32 values.
bool zglReadSceneArray(SSystem::SFileInterface* file, SSystem::SArray<uint32_t>& array, uint32_t maxCount);

void zglWriteSceneCurve(ZGLRecordWriter& writer, const SSystem::SArray<double>& curve);
void zglWriteSceneCurve(ZGLRecordWriter& writer, const SSystem::SArray<S3DFloatVector>& curve);
void zglWriteSceneCurve(ZGLRecordWriter& writer, const SSystem::SArray<S3DVector>& curve);
void zglWriteSceneCurve(ZGLRecordWriter& writer, const SSystem::SArray<S3DQuaternion>& curve);
// Curves of at most the limits header's curve points.
bool zglReadSceneCurve(SSystem::SFileInterface* file, SSystem::SArray<double>& curve);
bool zglReadSceneCurve(SSystem::SFileInterface* file, SSystem::SArray<S3DFloatVector>& curve);
bool zglReadSceneCurve(SSystem::SFileInterface* file, SSystem::SArray<S3DVector>& curve);
bool zglReadSceneCurve(SSystem::SFileInterface* file, SSystem::SArray<S3DQuaternion>& curve);

}  // namespace ZorvikGL
