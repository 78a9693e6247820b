// The LOD instance renderer's split against the same split written with
// glm: 100,000 instances (turned about y, scaled, spread over 600 × 600
// units around the eye) of an item at the origin, split at 100 units with
// a band of 10 into near and far lists, the far ones turned into billboard
// cards about the item's vertical axis with their rotation codes. The
// engine runs S3DLODModelInstanceController::RenderInstances (its LOD model
// empty, so nothing is drawn); the peer keeps the same instances in a plain
// array and does the same work with glm 0.9.9 single-precision vectors and
// matrices (glm::rotate about the cross product for the turns between
// directions). Both give the
// same lists, checked before the timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <random>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/scene/s3d_instancing_draw_list.h"
#include "common/zorvikgl/scene/s3d_lod_model_instance_controller.h"
#include "common/zorvikgl/scene/s3d_scene.h"

namespace {

using ZorvikGL::S3DInstancingDrawList;
using ZorvikGL::S3DInstancingDrawRange;
using ZorvikGL::S3DLODModelInstanceController;
using ZorvikGL::S3DVector;
using ZorvikGL::S3DVertexColorPair;
using ZorvikGL::S4DMatrix;

constexpr uint32_t kInstances = 100000;
constexpr float kDistance = 100.0f, kBand = 10.0f, kDip = 45.0f;
const glm::vec3 kScale{1.5f, 1.5f, 1.0f};
const glm::vec3 kTop{0.0f, -1.0f, 0.0f}, kFront{0.0f, 0.0f, -1.0f};
const glm::vec3 kEye{3.0f, 2.0f, -5.0f};

struct Instances {
  std::vector<S4DMatrix> matrices;
  std::vector<S3DVertexColorPair> colours;
  Instances() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-300.0f, 300.0f), angle(-3.1f, 3.1f), size(0.5f, 2.0f);
    for (uint32_t i = 0; i < kInstances; ++i) {
      const float a = angle(random), s = size(random);
      S4DMatrix m{};
      m.m11 = std::cos(a) * s, m.m13 = std::sin(a) * s;
      m.m22 = s;
      m.m31 = -std::sin(a) * s, m.m33 = std::cos(a) * s;
      m.m14 = place(random), m.m24 = place(random) * 0.05f, m.m34 = place(random);
      m.m44 = 1.0f;
      matrices.push_back(m);
      colours.push_back({0xFFFFFFFFu, 0x00203040u});
    }
  }
};

const Instances& Input() {
  static const Instances input;
  return input;
}

// The far list, the near count: what both sides leave.
struct Lists {
  const S4DMatrix* far;
  const S3DVertexColorPair* farColours;
  uint32_t farCount;
  uint32_t nearCount;
};

struct Engine {
  S3DLODModelInstanceController controller;
  ZorvikGL::S3DScene scene;
  S3DInstancingDrawRange range{};
  S3DInstancingDrawList list;
  Engine() {
    SSystem::Initialize();
    controller.SetScalarParameter(S3DLODModelInstanceController::rowDistance, kDistance);
    controller.SetScalarParameter(S3DLODModelInstanceController::rowBothBand, kBand);
    controller.SetScalarParameter(S3DLODModelInstanceController::rowDip, kDip);
    controller.SetBooleanParameter(S3DLODModelInstanceController::rowBillboard, true);
    controller.SetBooleanParameter(S3DLODModelInstanceController::rowRotationAlpha, true);
    controller.SetVectorParameter(S3DLODModelInstanceController::rowScale, S3DVector{kScale.x, kScale.y, kScale.z});
    scene.m_vEyePoint = S3DVector{kEye.x, kEye.y, kEye.z};
  }
  Lists Split() {
    list.instanceCount = kInstances;
    list.matrices = Input().matrices.data();
    list.colors = Input().colours.data();
    list.rangeCount = 1;
    list.rangeLimit = 1;
    list.ranges = &range;
    range = {0, kInstances};
    controller.RenderInstances(&scene, nullptr, nullptr, 0, &list);
    return {controller.GetFarMatrices(), controller.GetFarColours(), controller.GetFarCount(),
            controller.GetNearCount()};
  }
};

struct Glm {
  std::vector<S4DMatrix> far, near;
  std::vector<S3DVertexColorPair> farColours, nearColours;
  const glm::mat3 item{1.0f};
  const glm::vec3 kPlace{0.0f};
  Glm() {
    far.reserve(kInstances), near.reserve(kInstances);
    farColours.reserve(kInstances), nearColours.reserve(kInstances);
  }
  // The turn about from × to by the angle between them (glm::rotation's
  // quaternion loses precision near a half turn, where cards facing away
  // from the eye need it).
  static glm::mat3 Between(glm::vec3 from, glm::vec3 to) {
    from = glm::normalize(from), to = glm::normalize(to);
    const glm::vec3 n = glm::cross(from, to);
    const float s = glm::length(n), c = glm::dot(from, to);
    if (s > 1e-8f) {
      return glm::mat3(glm::rotate(glm::mat4(1.0f), std::atan2(s, c), n / s));
    }
    if (c >= 0.0f) {
      return glm::mat3(1.0f);
    }
    const glm::vec3 side = glm::cross(from, std::fabs(from.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0));
    return glm::mat3(glm::rotate(glm::mat4(1.0f), 3.14159265f, glm::normalize(side)));
  }
  Lists Split() {
    far.clear(), near.clear(), farColours.clear(), nearColours.clear();
    const glm::vec3 axis = glm::normalize(item * kTop), front = glm::normalize(kFront);
    const float d0 = kDistance * kDistance, d1 = (kDistance + kBand) * (kDistance + kBand);
    const float dip = std::cos(kDip * 3.14159265358979323846f / 180.0f);
    const Instances& in = Input();
    for (uint32_t i = 0; i < kInstances; ++i) {
      const S4DMatrix& m = in.matrices[i];
      const glm::vec3 v = item * glm::vec3(m.m14, m.m24, m.m34) + kPlace - kEye;
      const float d2 = glm::dot(v, v);
      if (d2 <= d0 || !(dip > std::fabs(glm::dot(axis, v)) / glm::length(v))) {
        near.push_back(m), nearColours.push_back(in.colours[i]);
        continue;
      }
      far.push_back(m), farColours.push_back(in.colours[i]);
      if (d2 < d1) {
        near.push_back(m), nearColours.push_back(in.colours[i]);
      }
    }
    const glm::vec3 facing = front - axis * glm::dot(front, axis);
    for (size_t k = 0; k < far.size(); ++k) {
      S4DMatrix& m = far[k];
      glm::mat3 r0;
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
          r0[c][r] = (&m.m11)[r * 4 + c];
        }
      }
      const glm::vec3 w = Between(-r0[1], glm::vec3(0.0f, -1.0f, 0.0f)) * r0 * front;
      const float code = std::nearbyint((0.5f - std::atan2(w.x, w.z) / (2.0f * 3.14159265f)) * 255.0f);
      farColours[k].rgbAdd = (farColours[k].rgbAdd & 0xFFFFFFu) | (uint32_t(glm::clamp(code, 0.0f, 255.0f)) << 24);
      const glm::vec3 s = glm::vec3(glm::length(r0[0]), glm::length(r0[1]), glm::length(r0[2])) * kScale;
      const glm::vec3 toEye = kEye - (item * glm::vec3(m.m14, m.m24, m.m34) + kPlace);
      const glm::mat3 turn = Between(facing, toEye - axis * glm::dot(toEye, axis));
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
          (&m.m11)[r * 4 + c] = turn[c][r] * s[c];
        }
      }
      m.m41 *= s.x, m.m42 *= s.y, m.m43 *= s.z;
    }
    return {far.data(), farColours.data(), uint32_t(far.size()), uint32_t(near.size())};
  }
};

bool SameLists() {
  static Engine engine;
  static Glm peer;
  const Lists a = engine.Split(), b = peer.Split();
  if (a.farCount != b.farCount || a.nearCount != b.nearCount || a.farCount == 0 || a.nearCount == 0) {
    return false;
  }
  for (uint32_t k = 0; k < a.farCount; ++k) {
    const int codeA = int(a.farColours[k].rgbAdd >> 24), codeB = int(b.farColours[k].rgbAdd >> 24);
    if (std::abs(codeA - codeB) > 1) {
      return false;
    }
    for (int e = 0; e < 16; ++e) {
      if (std::fabs((&a.far[k].m11)[e] - (&b.far[k].m11)[e]) > 1e-3f) {
        return false;
      }
    }
  }
  return true;
}

template <class Subject>
void BM_SplitAndRewrite(benchmark::State& state) {
  static const bool same = SameLists();
  if (!same) {
    state.SkipWithError("the engine's and glm's lists differ");
    return;
  }
  static Subject subject;
  for (auto _ : state) {
    benchmark::DoNotOptimize(subject.Split());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kInstances));
}

}  // namespace

BENCHMARK_TEMPLATE(BM_SplitAndRewrite, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SplitAndRewrite, Glm)->Unit(benchmark::kMillisecond);
