// Decoding a 1080p h264 clip to 32-bit B, G, R, A frames through the render
// media player's decode path (ZGLDSVideoStream over an engine file) against
// libavformat, libavcodec and libswscale in this process doing the same:
// each run opens the file, decodes every frame on as many threads as the
// process has processors and converts it (bilinear) into a 32-bit frame of
// the same size. Before timing, the two sides' frames are checked to be the
// same bytes. Wall time, items per second are frames per second:
//   scripts/bench_compare.sh render_movie 5
//
// The clip (a moving test pattern, 5 s at 25 fps) is made once per build
// folder by the ffmpeg program and kept in render-bench/ beside the benchmark
// program's folder.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/system/s_file.h"
#include "common/zorvikgl/zgl_ds_file_source.h"
#include "libav_decode_loop.h"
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

constexpr size_t kFramePadding = 256;

// A frame's bytes as a number, so the two sides' frames compare one by one.
uint64_t FrameDigest(const uint8_t* pixels, size_t bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i + 8 <= bytes; i += 8) {
    uint64_t word;
    std::memcpy(&word, pixels + i, 8);
    hash = (hash ^ word) * 0x100000001b3ull;
  }
  return hash ^ bytes;
}

// The player's decode path over the clip, each frame handed to sink(frame);
// the frames in all, -1 when the clip does not open.
template <class Sink>
int DecodeWithPlayer(ZorvikGL::ZGLDSVideoStream::Frame& frame, Sink&& sink) {
  const std::string& clip = RenderBenchClip();
  const std::u16string path(clip.begin(), clip.end());
  SSystem::SFile* file = SSystem::SFile::NewOpenFile(path.c_str(), SSystem::modeRead);
  auto* source = new ZorvikGL::ZGLDSFileSource(file, true);
  ZorvikGL::ZGLDSVideoStream stream;
  if (file == nullptr || stream.Open(source) != 0) {
    delete source;
    return -1;
  }
  int frames = 0;
  while (stream.ReadFrame(frame)) {
    sink(frame);
    ++frames;
  }
  return frames;
}

// libav over the clip: demuxed, decoded on as many threads as there are
// processors, each picture converted into one reused 32-bit B, G, R, A frame
// (with the player's padding) handed to sink(pixels, width, height); the
// frames in all, -1 when the clip does not open.
template <class Sink>
int DecodeWithLibav(std::vector<uint8_t>& pixels, Sink&& sink) {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* picture = av_frame_alloc();
  int frames = -1;
  const AVCodec* decoder = nullptr;
  int index = -1;
  if (avformat_open_input(&format, RenderBenchClip().c_str(), nullptr, nullptr) == 0 &&
      avformat_find_stream_info(format, nullptr) >= 0 &&
      (index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)) >= 0 &&
      (codec = avcodec_alloc_context3(decoder)) != nullptr &&
      avcodec_parameters_to_context(codec, format->streams[index]->codecpar) >= 0) {
    codec->pkt_timebase = format->streams[index]->time_base;
    codec->thread_count = 0;
    if (avcodec_open2(codec, decoder, nullptr) == 0) {
      frames = 0;
    }
  }
  if (frames == 0) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    LibavBench::DecodeToEnd(format, codec, index, packet, picture, [&](const AVFrame* decoded) {
      const int w = decoded->width;
      const int h = decoded->height;
      scaler = sws_getCachedContext(scaler, w, h, static_cast<AVPixelFormat>(decoded->format), w, h,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
      pixels.resize(size_t(w) * size_t(h) * 4 + kFramePadding);
      uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
      const int strides[4] = {w * 4, 0, 0, 0};
      sws_scale(scaler, decoded->data, decoded->linesize, 0, h, planes, strides);
      sink(pixels.data(), w, h);
      ++frames;
    });
  }
  av_frame_free(&picture);
  av_packet_free(&packet);
  sws_freeContext(scaler);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return frames;
}

// Both sides' frames, in order: all there, and the same bytes.
bool DecodersAgree() {
  std::vector<uint64_t> ours;
  std::vector<uint64_t> theirs;
  ZorvikGL::ZGLDSVideoStream::Frame frame;
  DecodeWithPlayer(frame, [&ours](const ZorvikGL::ZGLDSVideoStream::Frame& f) {
    ours.push_back(f.pitch == f.width * 4 ? FrameDigest(f.pixels.data(), size_t(f.pitch) * size_t(f.height)) : 0);
  });
  std::vector<uint8_t> pixels;
  DecodeWithLibav(pixels, [&theirs](const uint8_t* p, int w, int h) {
    theirs.push_back(FrameDigest(p, size_t(w) * size_t(h) * 4));
  });
  return ours.size() == kRenderBenchFrames && ours == theirs;
}

bool CheckAgreement(benchmark::State& state) {
  static const bool agree = DecodersAgree();
  if (!agree) {
    state.SkipWithError("the player's frames and libav's differ");
  }
  return agree;
}

struct Player {};
struct Libav {};

template <class Subject>
void Decode1080p(benchmark::State& state);

template <>
void Decode1080p<Player>(benchmark::State& state) {
  if (!CheckAgreement(state)) {
    return;
  }
  ZorvikGL::ZGLDSVideoStream::Frame frame;
  for (auto _ : state) {
    if (DecodeWithPlayer(frame, [](const ZorvikGL::ZGLDSVideoStream::Frame&) {}) != kRenderBenchFrames) {
      state.SkipWithError("the clip's frames are not all there");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRenderBenchFrames);
}

template <>
void Decode1080p<Libav>(benchmark::State& state) {
  if (!CheckAgreement(state)) {
    return;
  }
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    if (DecodeWithLibav(pixels, [](const uint8_t*, int, int) {}) != kRenderBenchFrames) {
      state.SkipWithError("libav's frames are not all there");
      return;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kRenderBenchFrames);
}

}  // namespace

BENCHMARK_TEMPLATE(Decode1080p, Player)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(Decode1080p, Libav)->Unit(benchmark::kMillisecond)->UseRealTime();
