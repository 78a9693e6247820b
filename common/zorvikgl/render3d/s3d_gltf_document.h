// The glTF parser's document types for the importer's own sources, with the
// parser configured once for the engine: no image library of its own (the
// importer decodes images under the engine's caps), no file access of its
// own, and no external images. Include this, never the parser's header.
//
// Also the importer's per-node, per-mesh and per-animation records.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define TINYGLTF_NO_FS
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#include <tiny_gltf.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_cubic_spline.h"
#include "common/zorvikgl/render3d/s3d_model_gltf_importer.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

namespace ZorvikGL {

struct S3DModelGLTFImporter::NodeRecord {
  Matrix4 matGlobal{};
  Matrix4 matLocal{};
  const tinygltf::Node* pNode = nullptr;
  S3DModelBoneSpace* pBone = nullptr;
  SSystem::SString strBoneName;  // the bone's key in the model's bone map
  int iFirstMesh = -1;
  unsigned nMeshCount = 0;
  std::vector<SSystem::SString> arrayMeshName;
  S3DVector vTranslation{0.0, 0.0, 0.0};
  S3DQuaternion qRotation{1.0, 0.0, 0.0, 0.0};
  S3DVector vScale{1.0, 1.0, 1.0};
  std::vector<float> arrayMorphWeight;
  bool fVisiting = false;  // on the path of the walk now (a cycle if met again)
};

struct S3DModelGLTFImporter::SkinVertices {
  std::vector<float> arrayWeight;   // four a vertex
  std::vector<int32_t> arrayJoint;  // four a vertex
};

// Where the last search of sorted key times stopped: the time and the
// first key index from 1 on not below it.
struct S3DModelGLTFImporter::KeyCursor {
  double rTime = -HUGE_VAL;
  size_t nNext = 1;
};

struct S3DModelGLTFImporter::AnimationTrack {
  NodeRecord* pRecord = nullptr;
  int nPath = 0;           // 0 none, 1 translation, 2 rotation, 3 scale, 4 weights
  int nInterpolation = 0;  // 0 linear, 1 step, 2 Catmull-Rom, 3 cubic spline
  unsigned nComponents = 1;
  // The key values read as doubles; a LINEAR or STEP track whose values are
  // packed floats reads them where they lie in the document's buffer
  // instead (pPackedFloats, unaligned). nValues of them either way.
  std::vector<double> arrayValue;
  const uint8_t* pPackedFloats = nullptr;
  size_t nValues = 0;
  double ValueAt(size_t i) const {
    if (pPackedFloats == nullptr) {
      return arrayValue[i];
    }
    float value;
    std::memcpy(&value, pPackedFloats + sizeof(float) * i, sizeof value);
    return double(value);
  }
  // The key times, owned by the animation entry: channels whose samplers
  // share an input accessor share one list.
  const std::vector<double>* pTimes = nullptr;
  double rStart = 0.0;
  double rEnd = 0.0;
  bool fUsable = false;   // every check passed: only such tracks are sampled
  bool fSorted = false;   // times never decrease
  std::vector<S3DCubicSpline> arraySpline;
  // Where the last sample of a sorted track found its keys.
  KeyCursor cursor;
};

// What one joint of a pose is sampled from.
struct S3DModelGLTFImporter::JointSource {
  S3DModelPose::Joint* joint;
  NodeRecord* record;
  S3DMatrix restInverseConvert;  // B⁻¹·C⁻¹
  S3DVector restOffset;          // b
};

// What one morphing of a pose is sampled from.
struct S3DModelGLTFImporter::MorphSource {
  S3DModelPose::Morphing* morphing;
  NodeRecord* record;
};

struct S3DModelGLTFImporter::AnimationEntry {
  // The key times read from one input accessor, and whether they could be
  // read and are usable (finite, not negative, within the frame cap).
  struct KeyTimes {
    std::vector<double> arrayTime;
    bool fUsable = false;
    bool fSorted = false;
  };
  SSystem::SString strName;
  std::vector<std::unique_ptr<AnimationTrack>> arrayTrack;
  std::map<int, KeyTimes> mapKeyTimes;  // by input accessor index
};

// Accessor component types and the element types' component counts.
namespace gltf {
inline constexpr int kByte = 5120;
inline constexpr int kUnsignedByte = 5121;
inline constexpr int kShort = 5122;
inline constexpr int kUnsignedShort = 5123;
inline constexpr int kInt = 5124;
inline constexpr int kUnsignedInt = 5125;
inline constexpr int kFloat = 5126;
inline constexpr int kDouble = 5130;

// An accessor checked against its buffer view and buffer: element k's
// bytes are base + k × stride, elementBytes long, all inside the buffer.
struct AccessorView {
  const uint8_t* base = nullptr;
  uint64_t count = 0;
  uint64_t stride = 0;
  uint64_t elementBytes = 0;
  int componentType = 0;
  int components = 0;  // of the element type (1 for SCALAR ... 16 for MAT4)
  const uint8_t* Element(uint64_t k) const { return base + k * stride; }
};

// Bytes of one component (0 for an unknown type).
unsigned ComponentBytes(int componentType);
// Components of an element type (0 for an unknown type).
int TypeComponents(int type);
// Resolves accessor index of document. With scalar, each element is one
// component whatever the element type (index lists). False for a missing
// accessor, view or buffer data, an unknown component or element type, a
// stride smaller than an element or not a multiple of its component, a
// count above maxCount, or elements that leave the view or the buffer.
bool ResolveAccessor(const tinygltf::Model& document, int index, bool scalar, uint64_t maxCount,
                     AccessorView& view);
// The value of a JSON member of an object value, or null.
const tinygltf::Value* Member(const tinygltf::Value& object, const char* name);
bool IsInteger(const tinygltf::Value* value);
bool IsNumber(const tinygltf::Value* value);
double NumberOf(const tinygltf::Value* value, double fallback);
// The deepest nesting of arrays and objects in JSON text (strings skipped).
unsigned MeasureJSONDepth(const uint8_t* text, uint64_t length);

using Matrix4 = S3DModelGLTFImporter::Matrix4;
// a × b.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
// The upper 3 × 3 block of m and its last column (rows 0 to 2), each
// divided by element (3, 3).
S3DMatrix UpperBlock(const Matrix4& m);
S3DVector LastColumn(const Matrix4& m);
// The rotation matrix of q (w, x, y, z, not normalised) with column j
// multiplied by scale component j.
inline S3DMatrix RotationScale(const S3DQuaternion& q, const S3DVector& s) {
  const double w = q.q0, x = q.q1, y = q.q2, z = q.q3;
  return S3DMatrix{(w * w + x * x - y * y - z * z) * s.x, 2 * (x * y - w * z) * s.y, 2 * (x * z + w * y) * s.z,
                   2 * (x * y + w * z) * s.x, (w * w - x * x + y * y - z * z) * s.y, 2 * (y * z - w * x) * s.z,
                   2 * (x * z - w * y) * s.x, 2 * (y * z + w * x) * s.y, (w * w - x * x - y * y + z * z) * s.z};
}
// The most frames the animation sampler works on at once.
inline constexpr size_t kMaxBlockFrames = 64;
// A node record's transform over a block's frames, one lane of frames per
// component: translation x, y, z; rotation w, x, y, z (normalised as the
// record holds it); scale x, y, z.
struct FrameStates {
  double translation[3][kMaxBlockFrames];
  double rotation[4][kMaxBlockFrames];
  double scale[3][kMaxBlockFrames];
};
// Frames from to to (below kMaxBlockFrames) of four rotation lanes (w, x,
// y, z, each kMaxBlockFrames long, one after the other) each divided by
// the length, the root of ((w² + x²) + y²) + z², unless that is below
// 1e-10 or not a number.
void NormaliseRotations(double* lanes, size_t from, size_t to);
// out[k] for k below count: the joint's matrix for frame k's state, D =
// C·(R·S)·B⁻¹·C⁻¹ (the node's motion from its rest in engine axes) beside
// its move C·(t − b), with the products formed in double in the order of
// S3DMatrix::Multiply and stored as floats.
void JointMatrices(const FrameStates& states, size_t count, const S3DMatrix& convert,
                   const S3DModelGLTFImporter::JointSource& source, S3DModelPose::Matrix44* out);
// m as 16 floats, row after row.
void ToFloats(const Matrix4& m, float (&out)[16]);
// a × b of 4 × 4 float matrices, row after row.
void MultiplyFloats(const float (&a)[16], const float (&b)[16], float (&out)[16]);
// The inverse of m (all zero when m is singular).
Matrix4 Inverse(const Matrix4& m);
// The record's current transform set to its rest (its local matrix taken
// apart into translation, rotation and scale) and its current morph
// weights to 0.
void SetRestTransform(S3DModelGLTFImporter::NodeRecord& record);
}  // namespace gltf

template <class Taken>
SSystem::SString S3DModelGLTFImporter::UniqueName(const SSystem::SString& id, Taken taken) {
  if (!taken(id)) {
    return id;
  }
  SSystem::SString candidate;
  for (int n = 1; n < 10000; ++n) {
    candidate.Format(u"%s%d", id.GetString(), n);
    if (!taken(candidate)) {
      break;
    }
  }
  return candidate;
}

}  // namespace ZorvikGL
