// The instancing of the scene composer against the same work written with
// glm and std::stable_sort: 100,000 instances pushed into an item (each
// turned by the item's group rotation), culled against the view frustum
// (depth range and the four side planes) and ordered back to front. The
// peer keeps the same arrays (64-byte matrices, colour words, depth keys),
// tests the same planes and sorts with std::stable_sort, largest depth
// first; both hand out the same draw list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <random>
#include <type_traits>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"

namespace {

using ZorvikGL::S3DItemInstancingSerializer;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DScene;
using ZorvikGL::S4DMatrix;
using ZorvikGL::ZGLColorEffect;

// Collects, culls and depth-sorts the same instances twice per run, once through the engine's
// instancing holder and once by a plain glm loop, so that the two times can be compared. Both read
// Input(), which is built on first use and then shared unchanged. The engine works in the arrays
// of its holder against the scene from TheScene(), the peer in vectors that outlive the
// iterations. BM_CollectCullSort chooses the side at compile time from an empty tag type. Each
// side reports how many instances survived as "kept", which should be compared before the times
// are.
constexpr size_t kInstances = 100000;
constexpr float kRadius = 2.0f;
// A quaternion with the real part first, so it holds half the angle: cos 22.5° = 0.9239 and sin
// 22.5° = 0.3827 on y.
const double kTurn[4] = {0.9238795325112867, 0.0, 0.3826834323650898, 0.0};  // 45° about y

struct Instances {
  std::vector<S4DMatrix> matrices;
  std::vector<ZGLColorEffect> colours;
};

const Instances& Input() {
  static const Instances input = [] {
    Instances in;
    std::mt19937 random(149);
    std::uniform_real_distribution<float> spread(-3000.0f, 3000.0f);
    // The range overshoots the view depth of 0 to 10000 at both ends, so the depth test has work
    // to do: with the radius of 2 about 10004 of 11100 units pass, roughly 90 percent.
    std::uniform_real_distribution<float> depth(-100.0f, 11000.0f);
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    for (size_t i = 0; i < kInstances; ++i) {
      const float s = scale(random);
      // Written row by row: uniform scale s on the diagonal, the translation in the fourth column.
      in.matrices.push_back({s, 0, 0, spread(random), 0, s, 0, spread(random), 0, 0, s, depth(random), 0, 0, 0, 1});
      in.colours.push_back({0x80FFFFFFu, uint32_t(i)});
    }
    return in;
  }();
  return input;
}

struct Scene {
  Scene() {
    SSystem::Initialize();
    S3DScene::ScreenParameter screen;
    scene.SetScreenParameter(&screen);
    // With an identity view and the eye at the origin, an instance's translation is already its
    // view position, which is why the peer can test it untransformed.
    scene.m_matView.SetIdentity();
    scene.m_vViewEye = {0, 0, 0};
  }
  S3DScene scene;
};

Scene& TheScene() {
  static Scene* scene = new Scene;
  return *scene;
}

void CollectCullSortEngine(benchmark::State& state) {
  const Instances& in = Input();
  S3DScene& scene = TheScene().scene;
  S3DItemInstancingSerializer holder;
  holder.SetRotation(kTurn);
  holder.SetCullingMode(u"by_frustum");
  holder.SetSortingMode(u"all_items");
  S3DMatrix identity;
  identity.SetIdentity();
  for (auto _ : state) {
    SSystem::SCriticalSection::Scope lock(holder.m_lock);
    // The holder lives across iterations, so it is emptied before the instances are appended
    // again.
    holder.ClearCollected();
    holder.AppendInstances(in.matrices.data(), in.colours.data(), uint32_t(kInstances), nullptr);
    holder.ResetDrawOrder();
    holder.SortAndCullInstances(&scene, identity, {0, 0, 0}, kRadius, 0.0f);
    benchmark::DoNotOptimize(holder.m_arrayDrawMatrices.GetData());
    benchmark::ClobberMemory();
  }
  state.counters["kept"] = double(holder.m_arrayDrawMatrices.GetLength());
  state.SetItemsProcessed(int64_t(state.iterations() * kInstances));
}

// The same work with glm: the group rotation as a mat3, the side planes of
// the same screen, std::stable_sort of the depth keys.
void CollectCullSortGlm(benchmark::State& state) {
  const Instances& in = Input();
  const S3DMatrix g = S3DItemInstancingSerializer::GroupMatrix(kTurn, nullptr);
  // glm is column-major: G's row r, column c is group[c][r].
  glm::mat3 group;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Reads the nine elements as one row-major run starting at m11: r = 1, c = 2 takes element 5
      // and stores it in group[2][1].
      group[c][r] = float((&g.m11)[r * 3 + c]);
    }
  }
  const float e = 1000.0f, cx = 320.0f, cy = 240.0f, w = 640.0f, h = 480.0f;
  // The normals point outwards and have unit length, so a dot product is a distance comparable
  // with kRadius. On the top edge at z = 1000, y = -240 gives 240000 - 240000 = 0.
  glm::vec3 planes[4] = {glm::normalize(glm::vec3(0, -e, -cy)), glm::normalize(glm::vec3(0, e, -(h - cy))),
                         glm::normalize(glm::vec3(-e, 0, -cx)), glm::normalize(glm::vec3(e, 0, -(w - cx)))};
  struct Key {
    float depth;
    uint32_t position;
  };
  std::vector<S4DMatrix> collected, drawn, scratch;
  std::vector<ZGLColorEffect> collectedColours, drawnColours, scratchColours;
  std::vector<Key> keys;
  for (auto _ : state) {
    collected.resize(kInstances);
    collectedColours.assign(in.colours.begin(), in.colours.end());
    for (size_t i = 0; i < kInstances; ++i) {
      const S4DMatrix& m = in.matrices[i];
      glm::mat3 local;
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
          local[c][r] = m.At(r, c);
        }
      }
      const glm::mat3 turned = local * group;
      S4DMatrix& out = collected[i];
      // The whole matrix is copied first, then its 3 × 3 part overwritten, so the translation
      // stays unturned.
      out = m;
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
          out.At(r, c) = turned[c][r];
        }
      }
    }
    drawn.resize(kInstances);
    drawnColours.resize(kInstances);
    keys.resize(kInstances);
    size_t k = 0;
    for (size_t i = 0; i < kInstances; ++i) {
      const S4DMatrix& m = collected[i];
      const glm::vec3 q(m.m14, m.m24, m.m34);
      // The depth limits are widened by the radius: z = -1 is kept, z = -2.5 is dropped.
      if (0.0f - kRadius > q.z || q.z > 10000.0f + kRadius) {
        continue;
      }
      if (glm::dot(q, planes[0]) > kRadius || glm::dot(q, planes[1]) > kRadius || glm::dot(q, planes[2]) > kRadius ||
          glm::dot(q, planes[3]) > kRadius) {
        continue;
      }
      drawn[k] = m;
      drawnColours[k] = collectedColours[i];
      keys[k] = {q.z, uint32_t(k)};
      ++k;
    }
    drawn.resize(k);
    drawnColours.resize(k);
    keys.resize(k);
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.depth > b.depth; });
    // Reordering in place would overwrite entries still to be read, so the survivors are gathered
    // from a copy.
    scratch.assign(drawn.begin(), drawn.end());
    scratchColours.assign(drawnColours.begin(), drawnColours.end());
    for (size_t x = 0; x < k; ++x) {
      drawn[x] = scratch[keys[x].position];
      drawnColours[x] = scratchColours[keys[x].position];
    }
    benchmark::DoNotOptimize(drawn.data());
    benchmark::ClobberMemory();
  }
  state.counters["kept"] = double(drawn.size());
  state.SetItemsProcessed(int64_t(state.iterations() * kInstances));
}

struct Engine {};
struct Glm {};

template <class Subject>
void BM_CollectCullSort(benchmark::State& state) {
  if constexpr (std::is_same_v<Subject, Engine>) {
    CollectCullSortEngine(state);
  } else {
    CollectCullSortGlm(state);
  }
}

BENCHMARK_TEMPLATE(BM_CollectCullSort, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_CollectCullSort, Glm)->Unit(benchmark::kMillisecond);

}  // namespace
