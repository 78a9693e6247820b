// The scene sound item's panning: 1,000 sources moving on circles round the
// listener camera, each frame every source moved and its left and right
// volumes computed and handed to its player. The peer: OpenAL Soft 1.19 on
// a loopback device (no sound output), the same 1,000 sources moved with
// alSource3f and their gains computed by rendering one sample frame (the
// mixer recalculates the gains of moved sources before it mixes); its
// listener is turned to look along +z with −y up, as the camera does.
//
// The left and right levels are compared too: for 24 directions round the
// listener at distances 0.5 to 8, OpenAL's gains are read by rendering a
// source of constant value 1 alone; the counters give the mean difference
// of the two models' channel gains and their mean sums.
#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_sound_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "support/null_audio_player.h"

namespace {

using namespace ZorvikGL;

constexpr int kSources = 1000;
constexpr double kTwoPi = 6.283185307179586;

struct Engine {};
struct OpenAL {};

// Where source i stands in frame: on a circle of radius 1.5 to 11.5 in the
// x-z plane, turning with the frames.
S3DVector PositionOf(int i, int frame) {
  const double radius = 1.5 + (i % 11);
  const double angle = kTwoPi * (i * 0.618 + frame * 0.01);
  return {radius * std::cos(angle), 0.25 * (i % 5 - 2), radius * std::sin(angle)};
}

// A loopback device rendering float stereo at 48 kHz, with room for the
// sources, its listener looking along +z with −y up, current while it lives.
class LoopbackAL {
 public:
  LoopbackAL() {
    m_device = alcLoopbackOpenDeviceSOFT(nullptr);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, 48000, ALC_MONO_SOURCES, kSources + 8, ALC_HRTF_SOFT, ALC_FALSE,
                                 0};
    m_context = m_device != nullptr ? alcCreateContext(m_device, attributes) : nullptr;
    if (m_context == nullptr) {
      return;
    }
    alcMakeContextCurrent(m_context);
    const ALfloat orientation[6] = {0, 0, 1, 0, -1, 0};
    alListenerfv(AL_ORIENTATION, orientation);
    alListener3f(AL_POSITION, 0, 0, 0);
    // A second of the constant 1.
    const std::vector<float> ones(48000, 1.0f);
    alGenBuffers(1, &m_buffer);
    alBufferData(m_buffer, AL_FORMAT_MONO_FLOAT32, ones.data(), static_cast<ALsizei>(ones.size() * 4), 48000);
  }
  ~LoopbackAL() {
    if (m_context != nullptr) {
      alDeleteBuffers(1, &m_buffer);
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(m_context);
    }
    if (m_device != nullptr) {
      alcCloseDevice(m_device);
    }
  }
  bool IsReady() const { return m_context != nullptr && alGetError() == AL_NO_ERROR; }
  // count sources playing the constant 1 in a loop.
  std::vector<ALuint> PlayingSources(int count) {
    std::vector<ALuint> sources(count);
    alGenSources(count, sources.data());
    for (ALuint source : sources) {
      alSourcei(source, AL_BUFFER, static_cast<ALint>(m_buffer));
      alSourcei(source, AL_LOOPING, AL_TRUE);
      alSourcePlay(source);
    }
    return sources;
  }
  void Render(float* stereo, int frames) { alcRenderSamplesSOFT(m_device, stereo, frames); }

 private:
  ALCdevice* m_device = nullptr;
  ALCcontext* m_context = nullptr;
  ALuint m_buffer = 0;
};

// The listener camera and the sources of the engine's side.
struct EngineScene {
  EngineScene() {
    SSystem::Initialize();
    items.reserve(kSources);
    players = std::make_unique<ZorvikTest::NullAudioPlayer[]>(kSources);
    for (int i = 0; i < kSources; ++i) {
      items.push_back(std::make_unique<S3DScene::SoundItem>());
      items.back()->SetPlayer(&players[i]);
    }
    scene = std::make_unique<S3DScene>();
    scene->GetRootSpace().AddItem(&camera);
    for (auto& item : items) {
      scene->GetRootSpace().AddItem(item.get());
    }
    scene->SetListenerCamera(&camera);
  }
  ~EngineScene() {
    scene.reset();
    items.clear();
    SSystem::Finalize();
  }

  S3DScene::Camera camera;
  std::unique_ptr<ZorvikTest::NullAudioPlayer[]> players;
  std::vector<std::unique_ptr<S3DScene::SoundItem>> items;
  std::unique_ptr<S3DScene> scene;
};

// Left and right gains of OpenAL for a source at position, alone.
void OpenALGains(LoopbackAL& al, const S3DVector& position, float gains[2]) {
  std::vector<ALuint> one = al.PlayingSources(1);
  alSource3f(one[0], AL_POSITION, float(position.x), float(position.y), float(position.z));
  float stereo[2 * 256];
  al.Render(stereo, 256);
  gains[0] = stereo[2 * 255];
  gains[1] = stereo[2 * 255 + 1];
  alSourceStop(one[0]);
  alDeleteSources(1, one.data());
}

// The counters of the level comparison.
void CompareLevels(benchmark::State& state, EngineScene& engine, LoopbackAL& al) {
  double gap = 0;
  double oursSum = 0;
  double peerSum = 0;
  int count = 0;
  S3DScene::SoundItem& item = *engine.items[0];
  for (double distance : {0.5, 1.0, 2.0, 4.0, 8.0}) {
    for (int k = 0; k < 24; ++k) {
      const double angle = kTwoPi * k / 24;
      const S3DVector position{distance * std::sin(angle), 0, distance * std::cos(angle)};
      item.SetLocalPosition(position);
      float ours[2];
      item.ComputeChannelVolumes(item.GetPlacement(&engine.camera), ours);
      float peer[2];
      OpenALGains(al, position, peer);
      for (int c = 0; c < 2; ++c) {
        gap += std::fabs(ours[c] - peer[c]);
        oursSum += ours[c];
        peerSum += peer[c];
        ++count;
      }
    }
  }
  state.counters["gain_gap_mean"] = gap / count;
  state.counters["ours_gain_mean"] = oursSum / count;
  state.counters["peer_gain_mean"] = peerSum / count;
}

template <class Subject>
void BM_PanMovingSources(benchmark::State& state);

template <>
void BM_PanMovingSources<Engine>(benchmark::State& state) {
  EngineScene engine;
  int frame = 0;
  double checksum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSources; ++i) {
      engine.items[i]->SetLocalPosition(PositionOf(i, frame));
      engine.items[i]->Update(engine.scene.get(), 16);
    }
    checksum += engine.players[frame % kSources].last[0];
    ++frame;
  }
  benchmark::DoNotOptimize(checksum);
  LoopbackAL al;
  if (al.IsReady()) {
    CompareLevels(state, engine, al);
  }
  state.SetItemsProcessed(state.iterations() * kSources);
}

template <>
void BM_PanMovingSources<OpenAL>(benchmark::State& state) {
  LoopbackAL al;
  if (!al.IsReady()) {
    state.SkipWithError("no OpenAL loopback device");
    return;
  }
  std::vector<ALuint> sources = al.PlayingSources(kSources);
  if (alGetError() != AL_NO_ERROR) {
    state.SkipWithError("OpenAL refused the sources");
    return;
  }
  float stereo[2];
  int frame = 0;
  double checksum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSources; ++i) {
      const S3DVector p = PositionOf(i, frame);
      alSource3f(sources[i], AL_POSITION, float(p.x), float(p.y), float(p.z));
    }
    al.Render(stereo, 1);
    checksum += stereo[0];
    ++frame;
  }
  benchmark::DoNotOptimize(checksum);
  alDeleteSources(kSources, sources.data());
  state.SetItemsProcessed(state.iterations() * kSources);
}

BENCHMARK_TEMPLATE(BM_PanMovingSources, Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_PanMovingSources, OpenAL)->Unit(benchmark::kMicrosecond);

}  // namespace
