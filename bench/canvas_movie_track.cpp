// The movie track of the canvas against libavformat and libavcodec: a
// 640 × 360 movie of 10 seconds at 30 frames a second (ffmpeg's test
// pattern, MPEG-4 part 2 in AVI, made once by the ffmpeg program beside the
// benchmark's folder) followed for 10 seconds of a 60-frames-a-second
// timeline, so each of its 300 frames is decoded once into the track's
// 32-bit frame image; the peer demuxes and decodes the same file and
// converts every frame with libswscale into a 32-bit BGRA frame of the same
// size. Both start each run with a seek to the first frame.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikglx/render/zglx3d_canvas_movie_track_controller.h"
#include "common/zorvikglx/render/zglx3d_canvas_serializer.h"
#include "libav_decode_loop.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kTimelineFrames = 600;  // 10 s at 60 a second

std::string Movie() {
  // The static lambda runs once per process, so both benchmarks share one path. The folder lies
  // beside the program's own: /b/bench/program gives /b/movie-track-bench/pattern640.avi.
  static const std::string path = [] {
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe");
    const std::filesystem::path folder = program.parent_path().parent_path() / "movie-track-bench";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "pattern640.avi").string();
    if (!std::filesystem::exists(file)) {
      // The size is spelled out here and again in the composition's XML; both must match kWidth
      // and kHeight, from which the peer sizes its scaler and frame. With -g 30, key frames are at
      // most one second apart.
      const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=30:duration=10 "
                                  "-c:v mpeg4 -q:v 3 -g 30 '" + file + "'";
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
      }
    }
    return file;
  }();
  return path;
}

// A document whose composition holds a canvas with a movie track over the
// movie asset "m".
struct TrackHolder {
  TrackHolder() : composer(&manager) {
    auto* player = new ZorvikGL::ZGLMediaPlayer;
    const std::string path = Movie();
    SSystem::SString wide;
    wide.DecodeText(SSystem::SString::CHARSET_UTF8, reinterpret_cast<const unsigned char*>(path.data()),
                    static_cast<int>(path.size()));
    player->Open(wide.GetString(), ZorvikGL::ZGLAudioPlayerInterface::modeOpenDynamicRead, nullptr);
    composer.AddAsset(composer.GetAssets(), u"m", player, u"movie", u"", u"", nullptr);
    // The ids tie this text to the code around it: m names the asset added above, while c and t
    // are looked up below. At 60 frames a second, timeline frame 90 is 1.5 seconds, which is movie
    // frame 45.
    const char* text =
        "<composition frames_per_sec='60' frame_scale='1'><space><children><canvas id='c'>"
        "<canvas_width value='640'/><canvas_height value='360'/><controllers><movie_track id='t'>"
        "<media_source value='m'/><loop_count value='0'/></movie_track></controllers></canvas></children></space>"
        "</composition>";
    SSystem::SXMLDocument xml;
    xml.ReadDocument(reinterpret_cast<const uint8_t*>(text), std::strlen(text), nullptr);
    for (unsigned i = 0; i < xml.m_arrayChildren.GetLength(); ++i) {
      if (xml.m_arrayChildren[i]->m_nKind == SSystem::SXMLDocument::nodeElement) {
        info.ReadXML(*xml.m_arrayChildren[i]);
      }
    }
    composition.reset(composer.CreateComposition(&info, nullptr, false));
    composition->ResolveAllReferences(composition.get());
    // A null canvas, or a controller that is not a movie track, leaves track null, which
    // BM_MovieTrack turns into a skipped run.
    auto* canvas = vkl_cast<ZorvikGL::S3DCanvasSerializer>(composition->FindItem(u"c"));
    track = canvas != nullptr ? dynamic_cast<ZorvikGL::S3DCanvasMovieTrackController*>(canvas->GetControllerByID(u"t"))
                              : nullptr;
  }
  // Members are destroyed in reverse order of declaration, so the composition goes before the
  // composer, and the composer before the manager whose address it was given.
  ZorvikGL::S3DCompositionManager manager;
  ZorvikGL::S3DSceneComposer composer;
  ZorvikGL::S3DSceneComposer::CompositionInfo info;
  std::unique_ptr<ZorvikGL::S3DSceneComposer::Composition> composition;
  ZorvikGL::S3DCanvasMovieTrackController* track = nullptr;
};

void BM_MovieTrack(benchmark::State& state) {
  // Initialize must run before TrackHolder builds anything. The static keeps it to one call,
  // although the benchmark library may enter this function several times to settle the iteration
  // count.
  static const bool started = (SSystem::Initialize(), true);
  (void)started;
  TrackHolder holder;
  if (holder.track == nullptr || holder.track->GetVideoStream() == nullptr) {
    state.SkipWithError("the movie did not open");
    return;
  }
  uint64_t frames = 0;
  for (auto _ : state) {
    // Frame 0 is visited here, which is why the loop below starts at 1; a run thus visits 600
    // timeline positions.
    holder.composition->Seek(0, 2);
    for (int f = 1; f < kTimelineFrames; ++f) {
      holder.composition->Seek(f, 0);
    }
    // The last index plus one stands for the run's frame count: timeline frame 599 is at 9.98
    // seconds, within movie frame 299, so 300 is added.
    frames += holder.track->GetLastFrame() + 1;
  }
  state.SetItemsProcessed(static_cast<int64_t>(frames));
}

void BM_Libav(benchmark::State& state) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, Movie().c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    state.SkipWithError("libav did not open the movie");
    return;
  }
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodecParameters* parameters = format->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, parameters);
  // Must be set before avcodec_open2, which sets up the decoder's threading; one thread keeps the
  // peer's decoding serial.
  context->thread_count = 1;
  avcodec_open2(context, codec, nullptr);
  SwsContext* scaler = sws_getContext(kWidth, kHeight, context->pix_fmt, kWidth, kHeight, AV_PIX_FMT_BGRA,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr);
  // Four bytes a pixel in rows without padding: 921,600 bytes with a stride of 2,560. Each decoded
  // picture overwrites the one before it.
  std::vector<uint8_t> frame32(size_t{4} * kWidth * kHeight);
  uint8_t* planes[1] = {frame32.data()};
  const int strides[1] = {4 * kWidth};
  AVPacket* packet = av_packet_alloc();
  AVFrame* picture = av_frame_alloc();
  uint64_t frames = 0;
  for (auto _ : state) {
    av_seek_frame(format, index, 0, AVSEEK_FLAG_BACKWARD);
    // Drops the pictures and references the decoder still holds from the previous run. A decoder
    // that has been drained at the end of a file also takes no new packets until it is flushed.
    avcodec_flush_buffers(context);
    LibavBench::DecodeToEnd(format, context, index, packet, picture, [&](const AVFrame* decoded) {
      sws_scale(scaler, decoded->data, decoded->linesize, 0, kHeight, planes, strides);
      ++frames;
    });
    benchmark::DoNotOptimize(frame32.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  av_frame_free(&picture);
  av_packet_free(&packet);
  sws_freeContext(scaler);
  avcodec_free_context(&context);
  avformat_close_input(&format);
}

}  // namespace

// UseRealTime bases the rates and the iteration count on wall-clock time, so work done on other
// threads counts too.
BENCHMARK(BM_MovieTrack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libav)->Unit(benchmark::kMillisecond)->UseRealTime();
