// Keyframe tracks of the scene composer against glm, per evaluated frame:
// vector and rotation tracks of 1,000 keyframes, evaluated at 4,096 frames
// spread at random over the track (as scrubbing and seeks meet them), once
// baked (the per-frame values tabled) and once from the keyframes (the
// rotation track unbaked; the vector track's keyframes spread too far
// apart to table, so each frame is computed from its interval). The peer
// finds the interval by bisection and blends with glm's mix, or slerp and
// mat3_cast. Speeds 1 and 1 on both sides, so the easing is the identity.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <type_traits>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_rotation_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_track_math.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_vector_sequencer.h"

namespace {

using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DQuaternion;
using ZorvikGL::S3DSceneComposer;
using ZorvikGL::S3DVector;

constexpr int kKeyFrames = 1000;
constexpr size_t kFrames = 4096;
// Ten frames apart the track tables 9,991 frames; 2,000 apart it spans
// almost two million, past the table cap.
constexpr int32_t kNearSpacing = 10;
constexpr int32_t kFarSpacing = 2000;

struct Keys {
  std::vector<int32_t> frames;
  std::vector<S3DVector> vectors;
  std::vector<S3DQuaternion> rotations;
  std::vector<double> probes;
};

Keys MakeKeys(int32_t spacing) {
  Keys keys;
  std::mt19937 random(146);
  std::uniform_real_distribution<double> value(-100.0, 100.0);
  std::normal_distribution<double> normal;
  for (int k = 0; k < kKeyFrames; ++k) {
    keys.frames.push_back(k * spacing);
    keys.vectors.push_back({value(random), value(random), value(random)});
    S3DQuaternion q{std::abs(normal(random)) + 1.0, normal(random), normal(random), normal(random)};
    q.Normalize();
    keys.rotations.push_back(q);
  }
  std::uniform_real_distribution<double> frame(0.0, double(keys.frames.back()));
  for (size_t i = 0; i < kFrames; ++i) {
    keys.probes.push_back(frame(random));
  }
  return keys;
}

const Keys& Near() {
  static const Keys keys = MakeKeys(kNearSpacing);
  return keys;
}

const Keys& Far() {
  static const Keys keys = MakeKeys(kFarSpacing);
  return keys;
}

template <class Sequencer>
void AddKeyFrames(Sequencer& sequencer, const Keys& keys) {
  for (int k = 0; k < kKeyFrames; ++k) {
    sequencer.InsertKeyFrame(uint32_t(k), {keys.frames[size_t(k)], 0, 1.0f, 1.0f});
  }
}

// The interval of x and the position in it, as the peer finds them.
size_t PeerInterval(const Keys& keys, double x, double& t) {
  auto after = std::upper_bound(keys.frames.begin(), keys.frames.end(), x,
                                [](double value, int32_t frame) { return value < frame; });
  size_t b = std::clamp<size_t>(size_t(after - keys.frames.begin()), 1, keys.frames.size() - 1);
  t = (x - keys.frames[b - 1]) / double(keys.frames[b] - keys.frames[b - 1]);
  return b;
}

template <class Step>
void RunFrames(benchmark::State& state, const Keys& keys, Step step) {
  for (auto _ : state) {
    for (double x : keys.probes) {
      step(x);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kFrames));
}

struct Engine {};
struct Glm {};

template <class Subject>
void VectorTrack(benchmark::State& state, const Keys& keys) {
  if constexpr (std::is_same_v<Subject, Engine>) {
    S3DSceneComposer::VectorSequencer sequencer;
    AddKeyFrames(sequencer, keys);
    for (int k = 0; k < kKeyFrames; ++k) {
      sequencer.SetVectorParameter(uint32_t(k), keys.vectors[size_t(k)]);
    }
    sequencer.UpdateAllFrameValues();
    RunFrames(state, keys, [&](double x) { benchmark::DoNotOptimize(sequencer.GetVectorAt(x)); });
  } else {
    std::vector<glm::dvec3> values;
    for (const S3DVector& v : keys.vectors) {
      values.emplace_back(v.x, v.y, v.z);
    }
    RunFrames(state, keys, [&](double x) {
      double t;
      const size_t b = PeerInterval(keys, x, t);
      benchmark::DoNotOptimize(glm::mix(values[b - 1], values[b], t));
    });
  }
}

template <class Subject>
void RotationTrack(benchmark::State& state, bool baked) {
  const Keys& keys = Near();
  if constexpr (std::is_same_v<Subject, Engine>) {
    S3DSceneComposer::RotationSequencer sequencer;
    AddKeyFrames(sequencer, keys);
    for (int k = 0; k < kKeyFrames; ++k) {
      sequencer.SetMatrixParameter(uint32_t(k), ZorvikGL::S3DComposerTrack::MatrixOf(keys.rotations[size_t(k)]));
    }
    if (baked) {
      sequencer.UpdateAllFrameValues();
    }
    RunFrames(state, keys, [&](double x) { benchmark::DoNotOptimize(sequencer.GetMatrixAt(x)); });
  } else {
    std::vector<glm::dquat> values;
    for (const S3DQuaternion& q : keys.rotations) {
      values.emplace_back(q.q0, q.q1, q.q2, q.q3);
    }
    RunFrames(state, keys, [&](double x) {
      double t;
      const size_t b = PeerInterval(keys, x, t);
      benchmark::DoNotOptimize(glm::mat3_cast(glm::slerp(values[b - 1], values[b], t)));
    });
  }
}

template <class Subject>
void BM_VectorBaked(benchmark::State& state) {
  VectorTrack<Subject>(state, Near());
}
template <class Subject>
void BM_VectorFromKeyFrames(benchmark::State& state) {
  VectorTrack<Subject>(state, Far());
}
template <class Subject>
void BM_RotationBaked(benchmark::State& state) {
  RotationTrack<Subject>(state, true);
}
template <class Subject>
void BM_RotationUnbaked(benchmark::State& state) {
  RotationTrack<Subject>(state, false);
}

BENCHMARK_TEMPLATE(BM_VectorBaked, Engine);
BENCHMARK_TEMPLATE(BM_VectorBaked, Glm);
BENCHMARK_TEMPLATE(BM_VectorFromKeyFrames, Engine);
BENCHMARK_TEMPLATE(BM_VectorFromKeyFrames, Glm);
BENCHMARK_TEMPLATE(BM_RotationBaked, Engine);
BENCHMARK_TEMPLATE(BM_RotationBaked, Glm);
BENCHMARK_TEMPLATE(BM_RotationUnbaked, Engine);
BENCHMARK_TEMPLATE(BM_RotationUnbaked, Glm);

}  // namespace
