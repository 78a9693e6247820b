// Bone weight maps against Eigen's sparse vectors: 200 bones of a model with
// 1,000,000 vertices, each touching 0.5-5 % of them in runs clustered around
// a place of its own, assembled from those runs (in vertex order) and read
// back into a dense array over each bone's range.
#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <algorithm>
#include <random>
#include <vector>

#include "common/zorvikgl/render3d/s3d_bone_weight_map.h"

namespace {

constexpr uint32_t kVertices = 1000000;
constexpr int kBones = 200;

struct Run {
  uint32_t first;
  std::vector<float> weights;
};

struct Bone {
  // With end, a half-open range: end is one past the last weight of the last run.
  uint32_t first = 0;  // the range the runs span
  uint32_t end = 0;
  std::vector<Run> runs;  // in vertex order, apart from each other
};

const std::vector<Bone>& Bones() {
  // Built once from a fixed seed, so both subjects work on the same bones, and the first call must
  // come before the timed loop.
  static const std::vector<Bone> bones = [] {
    std::mt19937 random(86);
    std::vector<Bone> made(kBones);
    for (Bone& bone : made) {
      // From 5,000 to 49,999 vertices. The span is three times that, because gaps average about a
      // run's length and need room between the runs.
      const uint32_t touched = kVertices / 200 + random() % (kVertices / 20 - kVertices / 200);
      const uint32_t span = std::min<uint32_t>(kVertices, touched * 3);
      uint32_t at = random() % (kVertices - span);
      bone.first = at;
      uint32_t placed = 0;
      // Stops at whichever comes first, enough vertices or the end of the span. The first pass is
      // always taken, so runs.back() below exists.
      while (placed < touched && at < bone.first + span) {
        Run run{at, std::vector<float>(16 + random() % 497)};
        for (float& w : run.weights) {
          // Weights lie between 0.05 and 0.999, never zero, so a zero in the dense array means an
          // untouched vertex.
          w = 0.05f + static_cast<float>(random() % 950) / 1000.0f;
        }
        placed += static_cast<uint32_t>(run.weights.size());
        // The gap is 1 to twice the run's length, so runs never touch: a run of 16 at 100 is
        // followed by one starting between 117 and 148.
        at += static_cast<uint32_t>(run.weights.size()) + 1 + random() % (2 * run.weights.size());
        bone.runs.push_back(std::move(run));
      }
      bone.end = bone.runs.back().first + static_cast<uint32_t>(bone.runs.back().weights.size());
    }
    return made;
  }();
  return bones;
}

// Empty tags that pick the branch at compile time.
struct Engine {};
struct Eigen3 {};

template <class Subject>
void BM_AssembleAndReadBack(benchmark::State& state) {
  const std::vector<Bone>& bones = Bones();
  std::vector<float> dense(kVertices);
  // Containers live across passes, so each pass has to empty them before filling.
  std::vector<ZorvikGL::S3DBoneWeightMap> maps(kBones);
  std::vector<Eigen::SparseVector<float>> vectors(kBones, Eigen::SparseVector<float>(kVertices));
  for (auto _ : state) {
    for (int b = 0; b < kBones; ++b) {
      const Bone& bone = bones[b];
      if constexpr (std::is_same_v<Subject, Engine>) {
        ZorvikGL::S3DBoneWeightMap& map = maps[b];
        map.Clear();
        map.SetRange(bone.first, bone.end - bone.first);
        for (const Run& run : bone.runs) {
          map.Write(run.first, run.weights.data(), static_cast<uint32_t>(run.weights.size()));
        }
        uint32_t first = bone.first, count = bone.end - bone.first;
        const float* weights = map.Lock(first, count);
        std::copy(weights, weights + count, dense.begin() + first);
        map.Unlock(false);
      } else {
        Eigen::SparseVector<float>& vector = vectors[b];
        vector.setZero();
        for (const Run& run : bone.runs) {
          for (size_t i = 0; i < run.weights.size(); ++i) {
            // insertBack demands strictly rising indices, which the order of the runs provides.
            vector.insertBack(static_cast<Eigen::Index>(run.first + i)) = run.weights[i];
          }
        }
        // The iterator visits stored entries only, so the gaps must be zeroed first or they would
        // keep values of an earlier bone whose range overlaps.
        std::fill(dense.begin() + bone.first, dense.begin() + bone.end, 0.0f);
        for (Eigen::SparseVector<float>::InnerIterator it(vector); it; ++it) {
          dense[static_cast<size_t>(it.index())] = it.value();
        }
      }
      benchmark::DoNotOptimize(dense.data());
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK_TEMPLATE(BM_AssembleAndReadBack, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AssembleAndReadBack, Eigen3)->Unit(benchmark::kMillisecond);

}  // namespace
