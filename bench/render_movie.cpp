// Decoding a 1080p h264 clip to 32-bit B, G, R, A frames through the render
// media player's decode path (ZGLDSVideoStream over an engine file) against
// the ffmpeg program doing the same (`ffmpeg -i clip.mp4 -pix_fmt bgra -f
// null -`). Both decode on every processor; wall time, items per second are
// frames per second:
//   scripts/bench_compare.sh render_movie 5
//
// The clip (a moving test pattern, 5 s at 25 fps) is made once per build
// folder by the ffmpeg program and kept in render-bench/ beside the benchmark
// program's folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "common/system/s_file.h"
#include "common/zorvikgl/zgl_ds_file_source.h"
#include "linux/zorvikgl/zgl_ds_video_stream.h"
#include "support/run_program.h"

namespace {

constexpr int kRenderBenchFrames = 125;

const std::string& RenderBenchClip() {
  static const std::string clip = [] {
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe");
    const std::filesystem::path folder = program.parent_path().parent_path() / "render-bench";
    std::filesystem::create_directories(folder);
    const std::string path = folder / "clip.mp4";
    if (!std::filesystem::exists(path)) {
      std::string output;
      ZorvikTest::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc2=size=1920x1080:rate=25:duration=5", "-c:v", "libx264", "-preset", "fast",
                              "-pix_fmt", "yuv420p", path},
                             output);
    }
    return path;
  }();
  return clip;
}

struct Player {};
struct Ffmpeg {};

template <class Subject>
void Decode1080p(benchmark::State& state);

template <>
void Decode1080p<Player>(benchmark::State& state) {
  const std::string& clip = RenderBenchClip();
  const std::u16string path(clip.begin(), clip.end());
  ZorvikGL::ZGLDSVideoStream::Frame frame;
  for (auto _ : state) {
    SSystem::SFile* file = SSystem::SFile::NewOpenFile(path.c_str(), SSystem::modeRead);
    auto* source = new ZorvikGL::ZGLDSFileSource(file, true);
    ZorvikGL::ZGLDSVideoStream stream;
    if (file == nullptr || stream.Open(source) != 0) {
      delete source;
      state.SkipWithError("the clip does not open");
      return;
    }
    int frames = 0;
    while (stream.ReadFrame(frame)) {
      ++frames;
    }
    if (frames != kRenderBenchFrames) {
      state.SkipWithError("the clip's frames are not all there");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRenderBenchFrames);
}

template <>
void Decode1080p<Ffmpeg>(benchmark::State& state) {
  const std::string& clip = RenderBenchClip();
  for (auto _ : state) {
    std::string output;
    if (ZorvikTest::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", clip, "-pix_fmt", "bgra", "-f", "null", "-"},
                               output) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRenderBenchFrames);
}

}  // namespace

BENCHMARK_TEMPLATE(Decode1080p, Player)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(Decode1080p, Ffmpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
