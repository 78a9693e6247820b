// Inertial poser: 1,000 swinging target bones (100 strands of 10 bones, each
// bone 0.1 long, hanging along −y) stepped 600 frames at 1/60 s while the
// item sways about z and x and the first bone of every strand is animated
// about x. Ours: S3DBasicInertialPoser on a model's bones, the animation
// setting the local rotations back every frame as the pose update does. The
// floor: the same damped-spring step written here with glm on a flat array
// of bones in parent-before-child order, each bone's global transformation
// taken from its parent's (already stepped) one rather than walking up the
// strand. The counter `deviation` is the largest difference of a local
// rotation element between the two after their runs (the same motion), which
// shows the floor computes what ours does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/s3d_basic_inertial_poser.h"

namespace {

using namespace ZorvikGL;

constexpr int kStrands = 100;
constexpr int kStrandBones = 10;
constexpr int kBones = kStrands * kStrandBones;
constexpr int kFrames = 600;
constexpr double kDt = 1.0 / 60.0;
constexpr double kSegment = 0.1;
constexpr double kFreeAngle = 20.0;  // degrees
constexpr double kAttenuation = 0.2;
constexpr double kHardness = 0.05;
constexpr double kEffect = 0.3;

// The motion of frame f: the item's sway and the strands' animated first bone.
double SwayZ(int f) { return 0.6 * std::sin(f * kDt * 2.0); }
double SwayX(int f) { return 0.3 * std::sin(f * kDt * 1.3); }
double Animated(int f) { return 0.4 * std::sin(f * kDt * 3.1); }
double StrandX(int s) { return (s - kStrands / 2) * 0.02; }

S3DMatrix Identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }
S3DMatrix TurnZ(double a) { return {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1}; }
S3DMatrix TurnX(double a) { return {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)}; }
S3DMatrix ItemTurn(int f) {
  S3DMatrix out;
  return TurnZ(SwayZ(f)).Multiply(out, TurnX(SwayX(f)));
}

// glm's matrices are column-major: element (row i, column j) is m[j][i].
glm::dmat3 ToGlm(const S3DMatrix& m) {
  return glm::transpose(glm::dmat3(m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33));
}

// "s<strand>b<bone>".
std::u16string Name(int strand, int bone) {
  std::u16string out = u"s";
  for (char c : std::to_string(strand)) {
    out.push_back(char16_t(c));
  }
  out.push_back(u'b');
  out.push_back(char16_t(u'0' + bone));
  return out;
}

struct Ours {
  S3DModelBuffer model;
  std::vector<S3DModelBoneSpace*> bones;  // strand by strand, parent first
  S3DBasicInertialPoser poser;

  Ours() {
    for (int s = 0; s < kStrands; ++s) {
      S3DScene::Space* parent = &model.GetBoneRoot();
      for (int b = 0; b < kStrandBones; ++b) {
        auto* bone = new S3DModelBoneSpace;
        const std::u16string name16 = Name(s, b);
        model.m_mapBone.Insert(name16.c_str(), bone);
        parent->AddChildSpace(bone);
        bone->m_pModel = &model;
        bone->m_transform.vPosition = {b == 0 ? StrandX(s) : 0.0, b == 0 ? 0.0 : -kSegment, 0.0};
        bone->m_vRestVector = {0.0, -kSegment, 0.0};
        poser.SetTargetName(unsigned(bones.size()), name16.c_str());
        bones.push_back(bone);
        parent = bone;
      }
    }
    poser.m_rFreeAngle = kFreeAngle;
    poser.m_rAttenuation = kAttenuation;
    poser.m_rHardness = kHardness;
    poser.m_rEffect = kEffect;
    poser.BindModel(&model, true);
    Frame(0);  // takes the rest pose
  }
  void Frame(int f) {
    const S3DMatrix animated = TurnX(Animated(f));
    for (size_t i = 0; i < bones.size(); ++i) {
      bones[i]->m_transform.matRotation = i % kStrandBones == 0 ? animated : Identity();
    }
    poser.AddElapsedTime(kDt);
    poser.Step(ItemTurn(f), {0.0, 0.0, 0.0}, Identity());
  }
};

// The rotation about from × to that takes the direction of from onto to's.
glm::dmat3 RotationBetween(const glm::dvec3& from, const glm::dvec3& to) {
  const glm::dvec3 axis = glm::cross(from, to);
  const double sine = glm::length(axis);
  if (sine <= 1e-8 * glm::length(from) * glm::length(to)) {
    return glm::dmat3(1.0);
  }
  const glm::dvec3 n = axis / sine;
  const double c = glm::dot(from, to) / (glm::length(from) * glm::length(to));
  const double s = sine / (glm::length(from) * glm::length(to));
  const glm::dmat3 k(0.0, n.z, -n.y, -n.z, 0.0, n.x, n.y, -n.x, 0.0);
  return glm::dmat3(1.0) + s * k + (1.0 - c) * (k * k);
}

glm::dvec3 Unit(const glm::dvec3& v) {
  const double length = glm::length(v);
  return length > 0.0 ? v / length : v;
}

struct Floor {
  struct Bone {
    int parent;  // index, or −1 under the root
    glm::dvec3 offset;
    glm::dvec3 handle;
    glm::dmat3 local{1.0};
    glm::dmat3 global{1.0};  // with the stepped local rotation, for the children
    glm::dvec3 position{0.0};
    glm::dvec3 tip;
    glm::dvec3 velocity{0.0};
    glm::dvec3 smoothed{0.0};
    glm::dmat3 previousRotation{1.0};
    glm::dvec3 previousPosition{0.0};
  };
  std::vector<Bone> bones;
  glm::dmat3 frame{1.0};
  glm::dmat3 previousFrame{1.0};

  Floor() {
    for (int s = 0; s < kStrands; ++s) {
      for (int b = 0; b < kStrandBones; ++b) {
        Bone bone;
        bone.parent = b == 0 ? -1 : int(bones.size()) - 1;
        bone.offset = {b == 0 ? StrandX(s) : 0.0, b == 0 ? 0.0 : -kSegment, 0.0};
        bone.handle = {0.0, -kSegment, 0.0};
        bone.tip = bone.handle;
        bones.push_back(bone);
      }
    }
    Animate(0);
    for (Bone& bone : bones) {
      Place(bone, bone.previousRotation, bone.previousPosition);
      bone.global = bone.previousRotation;
      bone.position = bone.previousPosition;
    }
    frame = ToGlm(ItemTurn(0));
  }
  void Animate(int f) {
    const glm::dmat3 animated = ToGlm(TurnX(Animated(f)));
    for (size_t i = 0; i < bones.size(); ++i) {
      bones[i].local = i % kStrandBones == 0 ? animated : glm::dmat3(1.0);
    }
  }
  // The bone's global rotation and position from its parent's.
  void Place(const Bone& bone, glm::dmat3& G, glm::dvec3& p) const {
    if (bone.parent < 0) {
      G = bone.local;
      p = bone.offset;
      return;
    }
    const Bone& parent = bones[size_t(bone.parent)];
    G = parent.global * bone.local;
    p = parent.global * bone.offset + parent.position;
  }
  void Frame(int f) {
    Animate(f);
    previousFrame = frame;
    frame = ToGlm(ItemTurn(f));
    const double cosine = std::cos(glm::radians(kFreeAngle));
    const double sine = std::sin(glm::radians(kFreeAngle));
    const double damping = std::pow(1.0 - kAttenuation, 60.0 * kDt);
    const double J = std::min(kDt / 0.05, 0.5);
    for (Bone& bone : bones) {
      glm::dmat3 G;
      glm::dvec3 p;
      Place(bone, G, p);
      const glm::dmat3 W = frame * G;
      const glm::dmat3 Wp = previousFrame * bone.previousRotation;
      const glm::dvec3 Rxp = frame * p;
      const glm::dvec3 current = W * bone.tip + Rxp;
      const glm::dvec3 rest = W * bone.handle + Rxp;
      const glm::dvec3 previous = Wp * bone.tip + previousFrame * bone.previousPosition;
      const glm::dvec3 u = (current - previous) / kDt;
      bone.smoothed = u * J + bone.smoothed * (1.0 - J);
      const glm::dvec3 oldVelocity = bone.velocity;
      bone.velocity = (oldVelocity + (rest - current) * (kHardness * 60.0) + (bone.smoothed - u) * kEffect) * damping;
      glm::dvec3 t = glm::inverse(W) * (oldVelocity * kDt + current - Rxp);
      const double d = glm::length(t);
      if (d != 0.0) {
        const glm::dvec3 e = Unit(bone.handle);
        const glm::dvec3 n = t / d;
        const double along = glm::dot(e, n);
        if (cosine > along) {
          t = (Unit(n - e * along) * sine + e * cosine) * d;
          const glm::dvec3 w = Unit(W * t + Rxp - rest);
          bone.velocity -= w * glm::dot(w, bone.velocity);
        }
        bone.tip = Unit(t) * glm::length(bone.handle);
      }
      bone.previousRotation = G;
      bone.previousPosition = p;
      bone.local = bone.local * RotationBetween(bone.handle, bone.tip);
      Place(bone, bone.global, bone.position);
    }
  }
};

double Deviation(const Ours& ours, const Floor& floor) {
  double out = 0.0;
  for (size_t i = 0; i < ours.bones.size(); ++i) {
    const glm::dmat3 a = ToGlm(ours.bones[i]->m_transform.matRotation);
    for (int c = 0; c < 3; ++c) {
      for (int r = 0; r < 3; ++r) {
        out = std::max(out, std::fabs(a[c][r] - floor.bones[i].local[c][r]));
      }
    }
  }
  return out;
}

void Run(benchmark::State& state, bool ours) {
  Ours a;
  Floor b;
  int f = 1;
  for (auto _ : state) {
    for (int k = 0; k < kFrames; ++k, ++f) {
      if (ours) {
        a.Frame(f);
      } else {
        b.Frame(f);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames * kBones);
  // The other side follows the same frames once, untimed, for the deviation.
  for (int g = 1; g < f; ++g) {
    if (ours) {
      b.Frame(g);
    } else {
      a.Frame(g);
    }
  }
  state.counters["deviation"] = Deviation(a, b);
}

void BM_InertialPoser(benchmark::State& state) { Run(state, true); }
void BM_InertialPoserGlmFloor(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_InertialPoser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InertialPoserGlmFloor)->Unit(benchmark::kMillisecond);

}  // namespace
