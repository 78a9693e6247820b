// ZorvikGL::S3DModelPose: the maps, their accessors and the two
// evaluations every application of a pose rests on.
#include "common/zorvikgl/render3d/s3d_model_pose.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_matrix.h"

namespace ZorvikGL {

// Stores a pose's four name-keyed maps and samples its tracks at a given time. The accessors are
// stamped out by one macro over small map templates; each takes the pose's lock, and those that
// change a map also drop the binding to a model. Sampling runs the other way, without a lock:
// EvaluateJoint asks GetFramePosition which two keys surround a time and blends them, falling back
// to the joint's static parameters where a track has fewer than two keys.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DModelPose, "ZorvikGL::S3DModelPose", SSystem::SObject)

namespace {

// Null entries are copied as null rather than dropped, so that each name keeps its position.
// Weight columns and material sequences refer to names by position.
void CopyStrings(SSystem::SObjectArray<SSystem::SString>& target, const SSystem::SObjectArray<SSystem::SString>& source) {
  for (const SSystem::SString* text : source) {
    target.Add(text != nullptr ? new SSystem::SString(*text) : nullptr);
  }
}

template <class T>
const char16_t* NameAt(const SSystem::SStrSortObjectArray<T>& map, unsigned index) {
  return index < map.GetLength() ? map.GetKeyAt(index).GetString() : nullptr;
}

template <class T>
T* RecordAt(const SSystem::SStrSortObjectArray<T>& map, unsigned index) {
  return index < map.GetLength() ? map.GetValueAt(index) : nullptr;
}

template <class T>
T* FindIn(const SSystem::SStrSortObjectArray<T>& map, const char16_t* name) {
  const int index = name != nullptr ? map.Find(name) : -1;
  return index >= 0 ? map.GetValueAt(unsigned(index)) : nullptr;
}

// A null name is filed under the empty string. Insert reports the index where the record landed,
// and the record is read back from there.
template <class T>
T* InsertInto(SSystem::SStrSortObjectArray<T>& map, const char16_t* name, T* record) {
  return map.GetValueAt(map.Insert(name != nullptr ? name : u"", record));
}

template <class T>
T* InsertBehindIn(SSystem::SStrSortObjectArray<T>& map, const char16_t* name, T* record) {
  return map.GetValueAt(map.InsertBehind(name != nullptr ? name : u"", record));
}

// a + (b − a) × t for each of count doubles.
template <class T>
T LerpKeys(const T& a, const T& b, double t) {
  // T must consist of doubles and nothing else, since both keys are walked as plain arrays of
  // sizeof(T) / 8 numbers. A float or padding member would be misread.
  T out;
  const auto* x = reinterpret_cast<const double*>(&a);
  const auto* y = reinterpret_cast<const double*>(&b);
  auto* z = reinterpret_cast<double*>(&out);
  for (size_t i = 0; i < sizeof(T) / sizeof(double); ++i) {
    z[i] = x[i] + (y[i] - x[i]) * t;
  }
  return out;
}

}  // namespace

// The name array owns its strings, so they are duplicated one by one; the plain values and weights
// are copied directly.
S3DModelPose::Morphing::Morphing(const Morphing& other)
    : disabled(other.disabled), target(other.target), weights(other.weights) {
  CopyStrings(targets, other.targets);
}

// The names are duplicated, but the resolved pointers still refer to the same borrowed materials
// as in the source entry.
S3DModelPose::MaterialSelector::MaterialSelector(const MaterialSelector& other)
    : disabled(other.disabled), resolved(other.resolved), sequence(other.sequence) {
  CopyStrings(materialIds, other.materialIds);
}

// The binding is dropped within the same locked span that empties the maps, so no other holder of
// the lock meets empty maps with a binding made for the old entries.
void S3DModelPose::Clear() {
  SSystem::SCriticalSection::Scope lock(m_csLock);
  m_nReserved = 0;
  m_nDuration = 0;
  m_nFrameRatio = 0;
  m_mapJoint.RemoveAll();
  m_mapMorphing.RemoveAll();
  m_mapMeshSelector.RemoveAll();
  m_mapMaterialSelector.RemoveAll();
  ResetBinding();
}

// Kind forms the function names, Record is the nested type and map the member searched. The
// setters reset the binding because an insertion can shift the index of existing entries.
#define S3D_POSE_ACCESSORS(Kind, Record, map)                                  \
  unsigned S3DModelPose::Get##Kind##Count() {                                  \
    SSystem::SCriticalSection::Scope lock(m_csLock);                           \
    return map.GetLength();                                                    \
  }                                                                            \
  const char16_t* S3DModelPose::Get##Kind##Name(unsigned index) {              \
    SSystem::SCriticalSection::Scope lock(m_csLock);                           \
    return NameAt(map, index);                                                 \
  }                                                                            \
  S3DModelPose::Record* S3DModelPose::Get##Kind(unsigned index) {              \
    SSystem::SCriticalSection::Scope lock(m_csLock);                           \
    return RecordAt(map, index);                                               \
  }                                                                            \
  S3DModelPose::Record* S3DModelPose::Find##Kind(const char16_t* name) {       \
    SSystem::SCriticalSection::Scope lock(m_csLock);                           \
    return FindIn(map, name);                                                  \
  }                                                                            \
  S3DModelPose::Record* S3DModelPose::Set##Kind(const char16_t* name, Record* record) { \
    SSystem::SCriticalSection::Scope lock(m_csLock);                           \
    ResetBinding();                                                            \
    return InsertInto(map, name, record);                                      \
  }                                                                            \
  S3DModelPose::Record* S3DModelPose::AddStored##Kind(const char16_t* name, Record* record) { \
    SSystem::SCriticalSection::Scope lock(m_csLock);                           \
    ResetBinding();                                                            \
    return InsertBehindIn(map, name, record);                                  \
  }

S3D_POSE_ACCESSORS(Joint, Joint, m_mapJoint)
S3D_POSE_ACCESSORS(Morphing, Morphing, m_mapMorphing)
S3D_POSE_ACCESSORS(MeshSelector, MeshSelector, m_mapMeshSelector)
S3D_POSE_ACCESSORS(MaterialSelector, MaterialSelector, m_mapMaterialSelector)

#undef S3D_POSE_ACCESSORS

namespace {

// One call removes a single entry, so a name that was added twice is still present afterwards.
// Null and unknown names change nothing. The map owns its records, so pointers fetched earlier
// must not be used after a removal.
template <class T>
void RemoveFrom(SSystem::SStrSortObjectArray<T>& map, const char16_t* name) {
  const int index = name != nullptr ? map.Find(name) : -1;
  if (index >= 0) {
    map.RemoveAt(unsigned(index));
  }
}

}  // namespace

void S3DModelPose::RemoveMeshSelector(const char16_t* name) {
  SSystem::SCriticalSection::Scope lock(m_csLock);
  RemoveFrom(m_mapMeshSelector, name);
  ResetBinding();
}

void S3DModelPose::RemoveMorphing(const char16_t* name) {
  SSystem::SCriticalSection::Scope lock(m_csLock);
  RemoveFrom(m_mapMorphing, name);
  ResetBinding();
}

void S3DModelPose::RemoveMaterialSelector(const char16_t* name) {
  SSystem::SCriticalSection::Scope lock(m_csLock);
  RemoveFrom(m_mapMaterialSelector, name);
  ResetBinding();
}

// For w = z = √½, a quarter turn about z, the first row is 0, −1, 0 and the second 1, 0, 0. A
// quaternion that is not of unit length scales the result by its squared length: (2, 0, 0, 0)
// gives 4 on the diagonal.
void S3DModelPose::RotationMatrixOf(const S3DQuaternion& q, double (&cells)[9]) {
  const double w = q.q0, x = q.q1, y = q.q2, z = q.q3;
  const double values[9] = {w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (w * y + x * z),
                            2 * (w * z + x * y), w * w - x * x + y * y - z * z, 2 * (y * z - w * x),
                            2 * (x * z - w * y), 2 * (w * x + y * z), w * w - x * x - y * y + z * z};
  std::copy(values, values + 9, cells);
}

// The first key lies at time 0 and the last at the full duration. With 1000 ms and 5 keys, 0.3 s
// gives x = 1.2, hence frames 1 and 2 with fraction 0.2.
S3DModelPose::FramePosition S3DModelPose::GetFramePosition(double time, unsigned count) const {
  // Without this exit count - 1 would wrap around. The returned index 0 is no valid key here, so
  // callers check the track's length first.
  if (count == 0) {
    return {0, 0, 0.0};
  }
  const double x = m_nDuration == 0 ? 0.0 : time * 1000.0 / double(m_nDuration) * double(count - 1);
  // Far outside the track the frame index would not fit 32 bits; those
  // times hold the first or the last frame as any other outside time does.
  if (!(x >= 0.0)) {
    // The negated comparison also brings NaN here, which a plain x < 0.0 would let through to the
    // integer conversion.
    return {0, 0, 0.0};
  }
  // This also covers a single key, where count - 1 is 0. Past this point x is below count - 1, so
  // i + 1 is still a valid index.
  if (x >= double(count - 1)) {
    return {int32_t(count - 1), int32_t(count - 1), 0.0};
  }
  const double i = std::floor(x);
  return {int32_t(i), int32_t(i) + 1, x - i};
}

// Null elements are passed over but still counted, and of equal names the first position wins.
int32_t S3DModelPose::PositionOfName(const Names& names, const char16_t* name) {
  for (unsigned i = 0; name != nullptr && i < names.GetLength(); ++i) {
    if (names[i] != nullptr && names[i]->Compare(name) == 0) {
      return int32_t(i);
    }
  }
  return -1;
}

// A matrix track overrides the rotation, zoom and offset tracks and their static values, but not
// the physics blend. The disabled flag is not looked at here.
void S3DModelPose::EvaluateJoint(S3DModelBoneSpace::Orientation& rotation, S3DVector& offset, double& physicsBlend,
                                 const Joint& joint, double time) const {
  if (joint.trackMatrix.GetLength() >= 2) {
    // Matrix keys are stepped, not blended: at position 1.2 key 1 is used unchanged.
    const Matrix44& key = joint.trackMatrix[unsigned(GetFramePosition(time, joint.trackMatrix.GetLength()).first)];
    // The last element divides the whole key: with m[15] = 2, a translation of 6 becomes an offset
    // of 3.
    const double w = key.m[15] != 0.0f ? double(key.m[15]) : 1.0;
    const double c = 1.0 / w;
    S3DMatrix m;
    // The nine cells are written through one pointer, which relies on S3DMatrix storing them
    // contiguously, row after row, from m11.
    double* cells = &m.m11;
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) {
        cells[r * 3 + k] = double(key.m[r * 4 + k]) * c;
      }
    }
    rotation.SetMatrix(m);
    offset = {double(key.m[3]) * c, double(key.m[7]) * c, double(key.m[11]) * c};
  } else {
    if (joint.trackRotation.GetLength() >= 2) {
      const FramePosition f = GetFramePosition(time, joint.trackRotation.GetLength());
      S3DQuaternion q =
          LerpKeys(joint.trackRotation[unsigned(f.first)], joint.trackRotation[unsigned(f.second)], f.fraction);
      // Blending shortens the quaternion: halfway between (1, 0, 0, 0) and (0, 0, 0, 1) lies (0.5,
      // 0, 0, 0.5) of length 0.707, which is stretched back to 1. A result of nearly zero length
      // is kept as it is, to avoid dividing by it.
      const double length = std::sqrt(q.q0 * q.q0 + q.q1 * q.q1 + q.q2 * q.q2 + q.q3 * q.q3);
      if (length >= 1e-10) {
        q = {q.q0 / length, q.q1 / length, q.q2 / length, q.q3 / length};
      }
      rotation.rotation = q;
    } else {
      // Unlike a sampled key, the static rotation is not normalised.
      rotation.rotation = joint.params.rotation;
    }
    // Each track is located with its own length, so key counts may differ: at half the duration, 3
    // keys give position 1 and 5 keys position 2.
    if (joint.trackZoom.GetLength() >= 2) {
      const FramePosition f = GetFramePosition(time, joint.trackZoom.GetLength());
      rotation.zoom = LerpKeys(joint.trackZoom[unsigned(f.first)], joint.trackZoom[unsigned(f.second)], f.fraction);
    } else {
      rotation.zoom = joint.params.zoom;
    }
    if (joint.trackOffset.GetLength() >= 2) {
      const FramePosition f = GetFramePosition(time, joint.trackOffset.GetLength());
      offset = LerpKeys(joint.trackOffset[unsigned(f.first)], joint.trackOffset[unsigned(f.second)], f.fraction);
    } else {
      offset = joint.params.offset;
    }
    // Callers read the matrix as well as the quaternion (a target keeping
    // matrix keys, interpolation's residuals): keep the two in step.
    rotation.exact = 1;
    rotation.matrix = rotation.GetMatrix();
  }
  if (joint.trackPhysicsBlend.GetLength() >= 2) {
    const FramePosition f = GetFramePosition(time, joint.trackPhysicsBlend.GetLength());
    // These keys are floats, so LerpKeys, which reads doubles, cannot blend them.
    const double a = joint.trackPhysicsBlend[unsigned(f.first)];
    const double b = joint.trackPhysicsBlend[unsigned(f.second)];
    physicsBlend = a + (b - a) * f.fraction;
  } else {
    physicsBlend = joint.params.physicsBlend;
  }
}

}  // namespace ZorvikGL
