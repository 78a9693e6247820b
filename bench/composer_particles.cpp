// The particle emitter against the same work written with glm as a
// structure-of-arrays loop: 100,000 particles stepped once per frame
// (ageing, acceleration, stream, attenuation, absorption towards the
// emitter with its segment test and its outer pull) and handed over to a
// render target that copies the arrays (positions mapped into the
// target's space, animation frames, colours with the fade-out, sizes with
// the growth). Both start from the particles the emitter emitted; the
// peer keeps the previous position the absorption needs, the emitter its
// whole record (history, rotation, spin, facing) as it always does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"
#include "common/zorvikgl/scene/s3d_particle_serializer.h"
#include "particle_hand_over.h"

namespace {

using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DParticleRenderTarget;
using ZorvikGL::S3DParticleSerializer;
using ZorvikGL::S3DParticleVector;
using ZorvikGL::S3DSceneComposer;
using ZorvikGL::S3DVector;
using ZorvikGL::ZGLColorEffect;

// Steps and draws the same particle cloud with the engine's emitter and with a structure-of-arrays
// loop. Setup parses one composition, emits the particles and takes a snapshot before the first
// step. The engine side advances the live emitter, which hands its arrays to BenchTarget; the peer
// loads the snapshot into Soa, reads its constants from the emitter's parameters and calls the
// same Copied::Take itself. Setup is shared and made once, so the emitter continues from where the
// last call left it, while the peer starts each call from the snapshot.
constexpr uint32_t kParticles = 100000;
constexpr uint32_t kFrameMs = 16;

using Copied = particle_hand_over::CopiedParticles;

// Tag "bench_target": moved by (1, 2, 3), it reports the inverse as the
// drawing space, as the model-drawing targets do, and copies every array.
class BenchTarget : public S3DSceneComposer::ItemBasicSerializer, public S3DParticleRenderTarget {
  VKL_DECLARE_RUNTIME_CLASS(BenchTarget, S3DSceneComposer::ItemBasicSerializer, S3DParticleRenderTarget)

 public:
  using ZorvikGL::S3DScene::Item::operator new;
  using ZorvikGL::S3DScene::Item::operator delete;
  BenchTarget() : ItemBasicSerializer(u"bench_target", &ItemCommonSerializer::kItemTable) {}
  // The class has two bases, so the cast through Item settles which base the returned object
  // pointer is reached by.
  static VKLObject* Create() { return static_cast<ZorvikGL::S3DScene::Item*>(new BenchTarget); }

  bool GetAnimationDuration(double&) override { return false; }
  int32_t GetAnimationFrameCount() override { return 1; }
  // The peer's shift must match this position: a particle at the origin is handed over as (-1, -2,
  // -3).
  void GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) override {
    matrix.SetIdentity();
    position = {-1, -2, -3};
  }
  void AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t* frames,
                       const ZGLColorEffect* colours, const float* sizes, const S3DParticleVector*,
                       const float*) override {
    // The copy happens inside the draw call, so the engine's time includes it, just as the peer's
    // includes its own Take.
    copied.Take(count, positions, frames, colours, sizes);
  }
  // Particles are taken as plain arrays, so the instance entry point below has nothing to do.
  bool IsInstanceTarget() override { return false; }
  void AppendParticleInstances(uint32_t, const S3DParticleVector*, const ZorvikGL::S3DParticleInstanceEntry*,
                               const int32_t*, const ZGLColorEffect*, const ZorvikGL::S3DFloatMatrix*) override {}

  Copied copied;
};

// Links the class to its parent for run-time casts and names the factory; Setup registers this
// record under the tag "bench_target".
const VKLRuntimeClass BenchTarget::m_RuntimeClass = {
    "BenchTarget", &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass, &BenchTarget::Create};
const VKLRuntimeClass* BenchTarget::GetRuntimeClass() const { return &m_RuntimeClass; }
bool BenchTarget::IsKindOf(const VKLRuntimeClass* c) const {
  // VKLCastFrom is given a non-const pointer; only whether the result is null matters here, and
  // nothing is modified.
  return VKLCastFrom(const_cast<BenchTarget*>(this), c) != nullptr;
}
void* BenchTarget::DynamicCast(const VKLRuntimeClass* c) { return VKLCastFrom(this, c); }

// The ids 't' and 'e' are the ones Setup looks up, and the render target value ties the emitter to
// the bench target. The peer reads the resulting parameters back from the emitter, so changing a
// value here changes both sides.
const char kDocument[] =
    "<composition frames_per_sec='60' frame_scale='1'><space><children>"
    "<bench_target id='t'/><particle_emitter id='e'><render_target value='t'/>"
    "<emission_count value='0'/><emission_scale value='50'/><emission_speed value='10'/>"
    "<emission_angle value='180'/><acceleration_velocity value='9.8'/><stream_velocity value='2'/>"
    "<attenuation value='0.5'/><with_absorption value='true'/><absorb_accel value='0.5'/>"
    "<absorb_ex_accel value='0.01'/><absorb_radius value='0.01'/><use_duration value='true'/>"
    "<life_duration value='100000'/><fadeout_duration value='100000'/><particle_scale_end value='2'/>"
    "</particle_emitter></children></space></composition>";

// The composition with the emitter filled, built once.
struct Setup {
  Setup() {
    SSystem::Initialize();
    // Static, so the record passed by address stays valid for the rest of the program.
    static const ZorvikGL::S3DCompositionManager::Registration tag = {u"bench_target", &BenchTarget::m_RuntimeClass};
    // Must come before the composition is created, which needs the tag to build the bench target.
    manager.RegisterItem(&tag);
    SSystem::SXMLDocument document;
    // The size leaves out the terminating zero of the string.
    document.ReadDocument(reinterpret_cast<const uint8_t*>(kDocument), sizeof(kDocument) - 1, nullptr);
    for (SSystem::SXMLDocument* child : document.m_arrayChildren) {
      if (child != nullptr && child->m_nKind == SSystem::SXMLDocument::nodeElement) {
        info.ReadXML(*child);
        // Only the first element below the document node is the composition; other kinds of node
        // before it are skipped.
        break;
      }
    }
    composer = std::make_unique<S3DSceneComposer>(&manager);
    composition.reset(composer->CreateComposition(&info, nullptr, false));
    emitter = vkl_cast<S3DParticleSerializer>(composition->FindItem(u"e"));
    target = vkl_cast<BenchTarget>(composition->FindItem(u"t"));
    // A fixed seed set before the emission makes the particles the same from run to run.
    emitter->SetSeed(1594);
    emitter->EmitParticles(kParticles, {0, 0, 0}, nullptr, nullptr, nullptr, nullptr, 1.0f, 1.0f, 1.0f, 0.0f);
    // Taken before any step, so the peer begins with the particles as emitted even when the engine
    // benchmark has run first.
    initial = emitter->CopyParticles();
  }
  // Declared in order of dependence: members are destroyed in reverse, so the composition would go
  // before its composer, and the composer before the manager it points to.
  ZorvikGL::S3DCompositionManager manager;
  S3DSceneComposer::CompositionInfo info;
  std::unique_ptr<S3DSceneComposer> composer;
  std::unique_ptr<S3DSceneComposer::Composition> composition;
  // Both pointers refer to items found in the composition and are not deleted here.
  S3DParticleSerializer* emitter = nullptr;
  BenchTarget* target = nullptr;
  SSystem::SArray<S3DParticleSerializer::Particle> initial;
};

Setup& TheSetup() {
  // Never deleted, so no teardown runs at program exit.
  static Setup* setup = new Setup;
  return *setup;
}

void StepAndDrawEngine(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    s.emitter->UpdateParticles(nullptr, kFrameMs);
    s.emitter->DrawParticles(nullptr);
    benchmark::DoNotOptimize(s.target->copied.positions.data());
    benchmark::ClobberMemory();
  }
  state.counters["live"] = double(s.emitter->GetParticleCount());
  // Counts the full starting number for every frame, also after particles have died; "live" shows
  // how many remain.
  state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

// The peer's particles: one array per field.
struct Soa {
  std::vector<glm::vec3> position, previous, velocity;
  std::vector<float> age, size;
  std::vector<ZGLColorEffect> colour;
  // Appends to the arrays without clearing them, so it is meant for an empty Soa. The previous
  // position starts equal to the current one.
  void Take(const SSystem::SArray<S3DParticleSerializer::Particle>& pool) {
    for (const S3DParticleSerializer::Particle& p : pool) {
      position.emplace_back(p.position.x, p.position.y, p.position.z);
      previous.push_back(position.back());
      velocity.emplace_back(p.velocity.x, p.velocity.y, p.velocity.z);
      age.push_back(p.age);
      size.push_back(p.size);
      colour.push_back(p.colour);
    }
  }
  // Moves a survivor down over the gaps left by dead particles. It needs to <= from, so that no
  // unread particle is overwritten: if particle 0 dies, particle 1 moves to slot 0.
  void Keep(size_t from, size_t to) {
    position[to] = position[from], previous[to] = previous[from], velocity[to] = velocity[from];
    age[to] = age[from], size[to] = size[from], colour[to] = colour[from];
  }
  void Resize(size_t n) {
    position.resize(n), previous.resize(n), velocity.resize(n), age.resize(n), size.resize(n), colour.resize(n);
  }
};

void StepAndDrawGlm(benchmark::State& state) {
  Setup& setup = TheSetup();
  const S3DParticleSerializer::PhysicsParameters& physics = setup.emitter->GetPhysics();
  const S3DParticleSerializer::ParticleParameters& particle = setup.emitter->GetParticleParameters();
  const float area = setup.emitter->GetEmission().areaSize;
  Soa soa;
  soa.Take(setup.initial);
  Copied copied;
  std::vector<S3DParticleVector> positions;
  std::vector<int32_t> frames;
  std::vector<ZGLColorEffect> colours;
  std::vector<float> sizes;
  const float dt = float(kFrameMs) / 1000.0f;
  const glm::vec3 a = glm::vec3(physics.acceleration.x, physics.acceleration.y, physics.acceleration.z) * dt;
  const glm::vec3 stream(physics.stream.x, physics.stream.y, physics.stream.z);
  // The attenuation is a loss per second, so the factor for one frame is a power of dt: 0.5 over
  // 0.016 s gives 0.5^0.016, about 0.989.
  const float damping = float(std::pow(1.0 - double(physics.attenuation), double(dt)));
  const glm::vec3 centre(0.0f), shift(-1.0f, -2.0f, -3.0f);
  const float growth = particle.scaleEnd - 1.0f, invLife = 1.0f / particle.lifeDuration;
  for (auto _ : state) {
    size_t k = 0;
    const size_t n = soa.position.size();
    for (size_t i = 0; i < n; ++i) {
      soa.age[i] += dt;
      // A particle that fails here, or in the absorption tests below, is skipped without advancing
      // k, so a later survivor takes its slot.
      if (!(soa.age[i] < particle.lifeDuration)) {
        continue;
      }
      const glm::vec3 before = soa.position[i];
      // Velocity is taken relative to the stream until the stream is added back after damping;
      // particles therefore slow towards the stream's velocity, not to rest.
      glm::vec3 v = soa.velocity[i] + a - stream;
      glm::vec3 w = centre - before;
      const float wl = glm::length(w);
      // A particle exactly at the centre has no direction to it; dividing by zero length would
      // spread NaN through its position.
      if (wl > 0.0f) {
        w /= wl;
      }
      v = (v + w * (dt * physics.absorbAccel)) * damping + stream;
      const glm::vec3 p = before + v * dt;
      const glm::vec3 r = centre - p;
      const float distance = glm::length(r);
      if (distance <= physics.absorbRadius) {
        continue;
      }
      const glm::vec3 g = before - p;
      const float step = glm::length(g);
      if (step > 1e-5f) {
        // g runs from the new position back to the old one, and t is how far along it the centre
        // projects. A fast particle can cross the centre with both ends outside the radius: from
        // (1,0,0) to (-1,0,0), step = 2 and t = 1, so the nearest point is the centre itself and
        // the particle is absorbed.
        const float t = glm::dot(g, r) / step;
        if (t >= 0.0f && t < step && glm::length(p + g * (t / step) - centre) < physics.absorbRadius) {
          continue;
        }
      }
      // Outside the emission area an extra pull is added. r is not normalised, so the pull grows
      // with distance: a factor of 0.01 at distance 50 adds a speed of 0.5. The position is
      // already computed, so this shows from the next frame on.
      if (distance > area) {
        v += r * physics.absorbExAccel;
      }
      soa.previous[i] = before;
      soa.position[i] = p;
      soa.velocity[i] = v;
      soa.Keep(i, k++);
    }
    soa.Resize(k);
    positions.resize(k), frames.resize(k), colours.resize(k), sizes.resize(k);
    for (size_t i = 0; i < k; ++i) {
      const glm::vec3 at = soa.position[i] + shift;
      positions[i] = {at.x, at.y, at.z, 0.0f};
      frames[i] = 0;
      // The added 1 keeps full alpha exact under the shift by 8: 255 becomes 256, and 256 * 255 >>
      // 8 is 255 again, while 0 stays 0.
      const uint32_t alpha = (soa.colour[i].rgbMul >> 24) + 1;
      // Stays at 1 until the remaining life is shorter than the fade-out, then falls linearly to
      // 0. If both durations are equal, fading starts at birth, and a quarter of the life leaves
      // 0.75.
      const float fade = std::min(1.0f, (particle.lifeDuration - soa.age[i]) / particle.fadeOut);
      const uint32_t faded = uint32_t(std::clamp(std::lround(float((alpha * 255u) >> 8) * fade), 0L, 255L));
      // Only the top byte is replaced; the three lower bytes and the additive colour pass through.
      colours[i] = {(soa.colour[i].rgbMul & 0x00FFFFFFu) | (faded << 24), soa.colour[i].rgbAdd};
      // Growth is linear in age: with an end scale of 2, half the life gives 1.5 times the
      // particle's size.
      sizes[i] = (invLife * soa.age[i] * growth + 1.0f) * soa.size[i];
    }
    copied.Take(uint32_t(k), positions.data(), frames.data(), colours.data(), sizes.data());
    benchmark::DoNotOptimize(copied.positions.data());
    benchmark::ClobberMemory();
  }
  state.counters["live"] = double(soa.position.size());
  state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

struct Engine {};
struct Glm {};

template <class Subject>
void BM_StepAndDraw(benchmark::State& state) {
  if constexpr (std::is_same_v<Subject, Engine>) {
    StepAndDrawEngine(state);
  } else {
    StepAndDrawGlm(state);
  }
}

BENCHMARK_TEMPLATE(BM_StepAndDraw, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_StepAndDraw, Glm)->Unit(benchmark::kMillisecond);

}  // namespace
