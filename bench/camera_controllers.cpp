// Dynamic cameras against the same pose math written with glm: 10,000
// cameras, each with a wiggle and an offset controller, composed for one
// frame (the live pose put back to the base pose, the wiggle's yaw and pitch
// about the eye, the offset's turn and move in the camera's own or level
// axes). The engine runs the cameras' frame preparation through their
// controller lists; the peer keeps the same poses and parameters in plain
// arrays of glm 0.9.9 double vectors and matrices (glm::rotate for the
// turns about an axis, transposes for the inverse look-at rotations). Both give the
// same poses, checked before the timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <random>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_offset_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_wiggle_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_dynamic_camera.h"

namespace {

using ZorvikGL::S3DCameraOffsetController;
using ZorvikGL::S3DCameraWiggleController;
using ZorvikGL::S3DDynamicCamera;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DVector;

constexpr size_t kCameras = 10000;

// One camera's base pose, shake and offset.
struct Setup {
  S3DVector eye, target, up;
  double amplitudeX, frequencyX, amplitudeY, frequencyY;
  uint32_t elapsedMs;
  S3DMatrix rotation;
  S3DVector offset;
  bool levelOffset;
};

const std::vector<Setup>& Setups() {
  static const std::vector<Setup> setups = [] {
    SSystem::Initialize();
    std::vector<Setup> list;
    std::mt19937 random(154);
    std::uniform_real_distribution<double> place(-50.0, 50.0), unit(-1.0, 1.0), amplitude(0.0, 4.0),
        frequency(0.1, 20.0), angle(-0.5, 0.5);
    for (size_t i = 0; i < kCameras; ++i) {
      Setup s;
      s.eye = {place(random), place(random), place(random)};
      s.target = {s.eye.x + place(random), s.eye.y + place(random) * 0.3, s.eye.z + 10.0 + std::fabs(place(random))};
      s.up = {unit(random) * 0.2, -1.0, unit(random) * 0.2};
      s.amplitudeX = amplitude(random);
      s.frequencyX = frequency(random);
      s.amplitudeY = amplitude(random);
      s.frequencyY = frequency(random);
      s.elapsedMs = 1 + uint32_t(random() % 5000);
      const double a = angle(random);
      s.rotation.SetAxisRotation(std::sin(a), std::cos(a), {unit(random), 1.0, unit(random)});
      s.offset = {unit(random), unit(random), unit(random) * 3.0};
      s.levelOffset = (i & 1) != 0;
      list.push_back(s);
    }
    return list;
  }();
  return setups;
}

// ---- the engine

struct EngineCameras {
  EngineCameras() {
    for (const Setup& s : Setups()) {
      auto camera = std::make_unique<S3DDynamicCamera>();
      camera->SetEyePosition(s.eye);
      camera->SetTargetPoint(s.target);
      camera->SetUpVector(s.up);
      auto* wiggle = new S3DCameraWiggleController;
      wiggle->SetScalarParameter(S3DCameraWiggleController::rowAmplitudeX, s.amplitudeX);
      wiggle->SetScalarParameter(S3DCameraWiggleController::rowFrequencyX, s.frequencyX);
      wiggle->SetScalarParameter(S3DCameraWiggleController::rowAmplitudeY, s.amplitudeY);
      wiggle->SetScalarParameter(S3DCameraWiggleController::rowFrequencyY, s.frequencyY);
      wiggle->OnUpdate(nullptr, nullptr, s.elapsedMs);
      auto* offset = new S3DCameraOffsetController;
      offset->SetRotation(s.rotation);
      offset->SetOffset(s.offset);
      offset->SetLevelOffset(s.levelOffset);
      camera->AddController(wiggle);
      camera->AddController(offset);
      cameras.push_back(std::move(camera));
    }
  }
  void PrepareFrames() {
    for (auto& camera : cameras) {
      camera->PrepareFrame(nullptr);
    }
  }
  std::vector<std::unique_ptr<S3DDynamicCamera>> cameras;
};

// ---- the peer

glm::dvec3 G(const S3DVector& v) { return {v.x, v.y, v.z}; }

// glm is column-major: the engine's row r, column c is m[c][r].
glm::dmat3 G(const S3DMatrix& m) {
  glm::dmat3 out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out[c][r] = m.At(r, c);
    }
  }
  return out;
}

// The world-to-camera rotation: the view onto +z, the up vector onto -y.
glm::dmat3 LookAt(const glm::dvec3& eye, const glm::dvec3& target, const glm::dvec3& up) {
  const glm::dvec3 z = glm::normalize(target - eye);
  const glm::dvec3 y = -glm::normalize(up - glm::dot(up, z) * z);
  return glm::transpose(glm::dmat3(glm::cross(y, z), y, z));
}

glm::dmat3 Turn(const glm::dvec3& axis, double degrees) {
  return glm::dmat3(glm::rotate(glm::dmat4(1.0), glm::radians(degrees), axis));
}

struct GlmCameras {
  GlmCameras() {
    for (const Setup& s : Setups()) {
      Camera c;
      c.baseEye = G(s.eye);
      c.baseTarget = G(s.target);
      c.baseUp = G(s.up);
      c.amplitudeX = s.amplitudeX;
      c.amplitudeY = s.amplitudeY;
      c.phaseX = 2.0 * M_PI * (s.elapsedMs * 0.001) * s.frequencyX;
      c.phaseY = 2.0 * M_PI * (s.elapsedMs * 0.001) * s.frequencyY;
      c.rotation = G(s.rotation);
      c.offset = G(s.offset);
      c.levelOffset = s.levelOffset;
      cameras.push_back(c);
    }
  }
  struct Camera {
    glm::dvec3 baseEye, baseTarget, baseUp, eye, target, up;
    double amplitudeX, amplitudeY, phaseX, phaseY;
    glm::dmat3 rotation;
    glm::dvec3 offset;
    bool levelOffset;
  };
  static void Wiggle(Camera& c) {
    const double yaw = float(std::cos(c.phaseX) * c.amplitudeX);
    const double pitch = float(std::cos(c.phaseY) * c.amplitudeY);
    if (std::fabs(yaw) <= 0.001 && std::fabs(pitch) <= 0.001) {
      return;
    }
    const glm::dvec3 d = c.target - c.eye;
    const glm::dmat3 r = Turn(glm::cross(d, c.up), pitch) * Turn(c.up, yaw);
    c.target = c.eye + r * d;
    c.up = r * c.up;
  }
  static void Offset(Camera& c) {
    const glm::dmat3 v = LookAt(c.eye, c.target, c.up);
    const glm::dmat3 vi = glm::transpose(v);
    const glm::dmat3 w = vi * c.rotation * v;
    const glm::dmat3 frame =
        c.levelOffset ? glm::transpose(LookAt(c.eye, {c.target.x, c.eye.y, c.target.z}, {0.0, -1.0, 0.0})) : vi;
    const glm::dvec3 eye = c.eye + frame * c.offset;
    c.target = eye + w * (c.target - c.eye);
    c.up = w * c.up;
    c.eye = eye;
  }
  void PrepareFrames() {
    for (Camera& c : cameras) {
      c.eye = c.baseEye;
      c.target = c.baseTarget;
      c.up = c.baseUp;
      Wiggle(c);
      Offset(c);
    }
  }
  std::vector<Camera> cameras;
};

struct Engine {
  using Cameras = EngineCameras;
};
struct Glm {
  using Cameras = GlmCameras;
};

// Both subjects' poses after one frame agree.
bool SamePoses() {
  EngineCameras engine;
  GlmCameras peer;
  engine.PrepareFrames();
  peer.PrepareFrames();
  auto near = [](const S3DVector& a, const glm::dvec3& b) {
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.z - b.z) < 1e-9;
  };
  for (size_t i = 0; i < kCameras; ++i) {
    const S3DDynamicCamera& c = *engine.cameras[i];
    const GlmCameras::Camera& p = peer.cameras[i];
    if (!near(c.m_transform.vPosition, p.eye) || !near(c.m_vTarget, p.target) || !near(c.m_vUp, p.up)) {
      return false;
    }
  }
  return true;
}

template <class Subject>
void BM_PrepareFrames(benchmark::State& state) {
  static const bool same = SamePoses();
  if (!same) {
    state.SkipWithError("the engine's and glm's poses differ");
    return;
  }
  typename Subject::Cameras cameras;
  for (auto _ : state) {
    cameras.PrepareFrames();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kCameras));
}

}  // namespace

BENCHMARK_TEMPLATE(BM_PrepareFrames, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PrepareFrames, Glm)->Unit(benchmark::kMillisecond);
