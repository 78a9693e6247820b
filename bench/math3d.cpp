// The 3D math against glm, the library that sets the pace: vectors through
// a 3 × 3 matrix, 3 × 3 products and quaternions from rotation matrices,
// all in double precision and column vectors on both sides, ten million of
// each per iteration over data that stays in the cache.
#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <type_traits>
#include <vector>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

namespace {

using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DQuaternion;
using ZorvikGL::S3DVector;

// Times single math operations of the engine against their glm counterparts on identical random
// operands and reports operations per second. MathData fills parallel arrays, element i holding
// the same rotation and the same vector for both libraries, and Data builds that set once for all
// benchmarks to share. Each benchmark picks its operand types by the tag Engine or Glm and hands
// one step to RunOperations, which owns the output buffer and the timed loop.
constexpr size_t kMathOperations = 10'000'000;
constexpr size_t kMathItems = 4096;

// Random rotations (from random unit quaternions), as both libraries hold them.
struct MathData {
  std::vector<S3DMatrix> matrices;
  std::vector<glm::dmat3> glmMatrices;
  std::vector<S3DVector> vectors;
  std::vector<glm::dvec3> glmVectors;

  // The fixed seed gives both sides the same operands in every run. The draws stand in braces,
  // which are evaluated left to right, so each component takes its random number in a defined
  // order.
  MathData() {
    std::mt19937 random(3);
    std::normal_distribution<double> normal;
    for (size_t i = 0; i < kMathItems; ++i) {
      S3DQuaternion q{normal(random), normal(random), normal(random), normal(random)};
      // The four draws have an arbitrary length; bringing it to one makes the matrix a pure
      // rotation, which glm::quat_cast expects later.
      q.Normalize();
      S3DMatrix m;
      q.ToMatrix(m);
      matrices.push_back(m);
      glm::dmat3 g;
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
          g[c][r] = m.At(r, c);  // glm indexes column first
        }
      }
      glmMatrices.push_back(g);
      const S3DVector v{normal(random), normal(random), normal(random)};
      vectors.push_back(v);
      glmVectors.emplace_back(v.x, v.y, v.z);
    }
  }
};

const MathData& Data() {
  static const MathData data;
  return data;
}

void CountOperations(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations() * kMathOperations));
}

// Empty tags, compared in if constexpr, so that each instantiation compiles one library's branch.
struct Engine {};
struct Glm {};

// Ten million operations per iteration, the left operand changing every
// pass over the data.
template <class Out, class Step>
void RunOperations(benchmark::State& state, Step step) {
  std::vector<Out> out(kMathItems);
  for (auto _ : state) {
    for (size_t n = 0; n < kMathOperations; n += kMathItems) {
      // Ten million operations in passes of 4,096 make 2,442 passes, so left runs from 0 to 2,441;
      // the modulo keeps it inside the arrays if the operation count grows.
      const size_t left = (n / kMathItems) % kMathItems;
      for (size_t i = 0; i < kMathItems; ++i) {
        step(out[i], left, i);
      }
      // Makes the compiler assume that memory is read here, so a pass's results must be stored
      // although the next pass overwrites the same slots.
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
  }
  CountOperations(state);
}

template <class Subject>
void BM_TransformVector(benchmark::State& state) {
  const MathData& d = Data();
  if constexpr (std::is_same_v<Subject, Engine>) {
    RunOperations<S3DVector>(state, [&](S3DVector& out, size_t left, size_t i) {
      d.matrices[left].TransformVector(out, d.vectors[i]);
    });
  } else {
    RunOperations<glm::dvec3>(state, [&](glm::dvec3& out, size_t left, size_t i) {
      out = d.glmMatrices[left] * d.glmVectors[i];
    });
  }
}
BENCHMARK_TEMPLATE(BM_TransformVector, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TransformVector, Glm)->Unit(benchmark::kMillisecond);

template <class Subject>
void BM_MatrixProduct(benchmark::State& state) {
  const MathData& d = Data();
  if constexpr (std::is_same_v<Subject, Engine>) {
    RunOperations<S3DMatrix>(state, [&](S3DMatrix& out, size_t left, size_t i) {
      d.matrices[left].Multiply(out, d.matrices[i]);
    });
  } else {
    RunOperations<glm::dmat3>(state, [&](glm::dmat3& out, size_t left, size_t i) {
      out = d.glmMatrices[left] * d.glmMatrices[i];
    });
  }
}
BENCHMARK_TEMPLATE(BM_MatrixProduct, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MatrixProduct, Glm)->Unit(benchmark::kMillisecond);

template <class Subject>
void BM_QuaternionFromMatrix(benchmark::State& state) {
  const MathData& d = Data();
  if constexpr (std::is_same_v<Subject, Engine>) {
    // A conversion has one operand, so left goes unused and every pass repeats the same 4,096
    // conversions.
    RunOperations<S3DQuaternion>(state, [&](S3DQuaternion& out, size_t, size_t i) { out.FromMatrix(d.matrices[i]); });
  } else {
    RunOperations<glm::dquat>(state, [&](glm::dquat& out, size_t, size_t i) {
      out = glm::quat_cast(d.glmMatrices[i]);
    });
  }
}
BENCHMARK_TEMPLATE(BM_QuaternionFromMatrix, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_QuaternionFromMatrix, Glm)->Unit(benchmark::kMillisecond);

}  // namespace
