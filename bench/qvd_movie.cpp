// Decoding a lossy QVD movie of 300 frames of 1920 x 1080 (a pan over a
// textured picture) with the movie reader, against libavcodec decoding an
// MJPEG file of the same frames at about the same size; each on one thread
// and on every processor. Items per second are frames per second.
//
// The movie and the MJPEG frames are made once per build folder (making the
// movie takes minutes: every frame is coded twice and searched for motion)
// and kept in qvd-bench/ beside the benchmark program's folder.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "common/codec/oxmir_coding_presets.h"
#include "common/codec/oxmir_media_file_writer.h"
#include "common/codec/oxmir_movie_file_player.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_smart_image.h"

namespace {

// The frame size, frame count and pan steps are shared by the picture, the movie writer, the JPEG
// encoder and both decode loops. The picture must be larger than a frame by the whole pan: 1920 +
// 2 * 300 = 2520 wide and 1080 + 1 * 300 = 1380 high.
constexpr int kBenchWidth = 1920;
constexpr int kBenchHeight = 1080;
constexpr int kBenchFrames = 300;
constexpr int kPanX = 2;
constexpr int kPanY = 1;

std::filesystem::path BenchFolder() {
  const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe");
  // Two parents up from the program, so build/bench/program keeps its data in build/qvd-bench.
  std::filesystem::path folder = program.parent_path().parent_path() / "qvd-bench";
  std::filesystem::create_directories(folder);
  return folder;
}

// The picture the window moves over: colour ramps with detail of several
// scales, 32-bit blue, green, red, alpha.
const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> picture = [] {
    // The last frame, 299, starts at column 598 and row 299 and ends before column 2518 and row
    // 1379, so every window lies inside the picture.
    const int nWidth = kBenchWidth + kPanX * kBenchFrames;
    const int nHeight = kBenchHeight + kPanY * kBenchFrames;
    std::vector<uint8_t> pixels(size_t{4} * nWidth * nHeight);
    for (int y = 0; y < nHeight; ++y) {
      for (int x = 0; x < nWidth; ++x) {
        uint8_t* p = &pixels[(size_t{4} * y * nWidth) + size_t{4} * x];
        const double d = 40 * std::sin(x * 0.013) * std::cos(y * 0.021) + 25 * std::sin((x + 2 * y) * 0.11) +
                         12 * std::sin(x * 0.7 + y * 0.3);
        // d reaches at most 77 either way, so blue at the right edge can come to about 216 + 77 =
        // 293. Without the clamp the cast to a byte would wrap such a value round to a dark one.
        p[0] = static_cast<uint8_t>(std::lround(std::clamp(90 + x * 0.05 + d, 0.0, 255.0)));
        p[1] = static_cast<uint8_t>(std::lround(std::clamp(120 + y * 0.08 - d, 0.0, 255.0)));
        p[2] = static_cast<uint8_t>(std::lround(std::clamp(60 + (x + y) * 0.04 + d / 2, 0.0, 255.0)));
        p[3] = 255;
      }
    }
    return pixels;
  }();
  return picture;
}

// Frame n into a 32-bit buffer of kBenchWidth x kBenchHeight.
void FillFrame(int n, uint8_t* pOut, int nPitch) {
  const int nPictureWidth = kBenchWidth + kPanX * kBenchFrames;
  for (int y = 0; y < kBenchHeight; ++y) {
    // Row by row, because nPitch may differ from the 7680 bytes of a row. Frame n starts n * kPanY
    // rows down and n * kPanX pixels in: frame 10 begins at row 10, column 20.
    std::memcpy(pOut + static_cast<ptrdiff_t>(y) * nPitch,
                &Picture()[size_t{4} * ((size_t{static_cast<unsigned>(n * kPanY + y)} * nPictureWidth) + n * kPanX)],
                size_t{4} * kBenchWidth);
  }
}

// A file that does not open gives an empty vector, which Movie() takes as the sign that the movie
// has yet to be made.
std::vector<uint8_t> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteWhole(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The movie: preset 2 (DCT, 4:2:0, no byte target), groups of 3, a key
// frame every 30 frames.
const std::vector<uint8_t>& Movie() {
  static const std::vector<uint8_t> movie = [] {
    const std::filesystem::path path = BenchFolder() / "pan1080.qvd";
    std::vector<uint8_t> bytes = ReadWhole(path);
    // Any file with bytes in it is returned as it stands, so after a change to the size, the pan,
    // the picture or the coding settings it has to be deleted by hand before the change shows.
    if (!bytes.empty()) {
      return bytes;
    }
    std::fprintf(stderr, "writing %s (minutes)\n", path.c_str());
    OXMIR::IMAGE_INFORMATION info{};
    OXMIR::IMAGE_ENCODER_PARAMETER params{};
    info.dwFormatType = ZorvikGL::formatRGB;
    info.nWidth = kBenchWidth;
    info.nHeight = kBenchHeight;
    info.nBitsPerPixel = 32;
    OXMIR::SetImagePreset(2, params, info);
    SSystem::SSmartBuffer file;
    OXMIR::ZGLMediaFileWriter writer;
    writer.Create(&file, OXMIR::ZGLMediaFileWriter::kindMovie, false);
    writer.WriteHeader(30, 0, 3);
    writer.WriteImageInfo(info);
    writer.EndHeader();
    writer.SetCodingParameters(params);
    writer.BeginStream();
    ZorvikGL::ZGLSmartImage frame;
    frame.CreateBuffer(kBenchWidth, kBenchHeight, ZorvikGL::formatRGB, 32);
    for (int n = 0; n < kBenchFrames; ++n) {
      // The buffer's own pitch is passed on, since its rows need not be packed. One image serves
      // all frames and is overwritten for each.
      FillFrame(n, frame.GetImageBuffer()->pPixels, frame.GetImageBuffer()->pitchLine);
      writer.WriteFrame(&frame);
    }
    writer.EndStream(kBenchFrames * 40);
    writer.Close();
    // The vector is given its full length first, as Read fills memory that is already there; the
    // seek makes it read from the first byte.
    bytes.resize(static_cast<size_t>(file.GetLength()));
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    WriteWhole(path, bytes);
    return bytes;
  }();
  return movie;
}

struct CodecContextDeleter {
  // avcodec_free_context wants the address of a pointer and sets it to null; here that is only the
  // local copy p.
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

// The frames as JPEG images (YUV 4:2:0, as the movie's colour) with one
// quantiser for all, the one whose total comes nearest the movie's size.
std::vector<std::vector<uint8_t>> EncodeMJPEG(int nQuality, int nFrames) {
  const AVCodec* pCodec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  CodecContext context(avcodec_alloc_context3(pCodec));
  context->width = kBenchWidth;
  context->height = kBenchHeight;
  context->pix_fmt = AV_PIX_FMT_YUVJ420P;
  context->time_base = {1, 25};
  // With this flag the encoder holds to the given quantiser instead of steering towards a bit
  // rate. Quality is in lambda units, hence the factor FF_QP2LAMBDA.
  context->flags |= AV_CODEC_FLAG_QSCALE;
  context->global_quality = FF_QP2LAMBDA * nQuality;
  if (avcodec_open2(context.get(), pCodec, nullptr) < 0) {
    // An empty result has a total of 0 bytes; its logarithm is infinite in MJPEGFrames(), so that
    // quantiser is never chosen there.
    return {};
  }
  SwsContext* pScale = sws_getContext(kBenchWidth, kBenchHeight, AV_PIX_FMT_BGRA, kBenchWidth, kBenchHeight,
                                      AV_PIX_FMT_YUVJ420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  AVFrame* pFrame = av_frame_alloc();
  pFrame->format = AV_PIX_FMT_YUVJ420P;
  pFrame->width = kBenchWidth;
  pFrame->height = kBenchHeight;
  av_frame_get_buffer(pFrame, 0);
  AVPacket* pPacket = av_packet_alloc();
  std::vector<uint8_t> bgra(size_t{4} * kBenchWidth * kBenchHeight);
  std::vector<std::vector<uint8_t>> frames;
  for (int n = 0; n < nFrames; ++n) {
    // Spreads a short sample over the whole pan: with nFrames 10 it takes frames 0, 30, 60 up to
    // 270; with 300 it takes each frame once.
    FillFrame(n * kBenchFrames / nFrames, bgra.data(), 4 * kBenchWidth);
    const uint8_t* pSource[1] = {bgra.data()};
    const int nStride[1] = {4 * kBenchWidth};
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before it is overwritten.
    av_frame_make_writable(pFrame);
    sws_scale(pScale, pSource, nStride, 0, kBenchHeight, pFrame->data, pFrame->linesize);
    pFrame->pts = n;
    pFrame->quality = context->global_quality;
    avcodec_send_frame(context.get(), pFrame);
    while (avcodec_receive_packet(context.get(), pPacket) == 0) {
      // The bytes are copied out, since unreferencing the packet gives up its data.
      frames.emplace_back(pPacket->data, pPacket->data + pPacket->size);
      av_packet_unref(pPacket);
    }
  }
  av_packet_free(&pPacket);
  av_frame_free(&pFrame);
  sws_freeContext(pScale);
  return frames;
}

size_t TotalBytes(const std::vector<std::vector<uint8_t>>& frames) {
  size_t n = 0;
  for (const auto& frame : frames) {
    n += frame.size();
  }
  return n;
}

// Calls Movie() for the target size, so running only the MJPEG benchmark also makes the movie if
// need be. The JPEG images are held in memory and encoded anew in each process.
const std::vector<std::vector<uint8_t>>& MJPEGFrames() {
  static const std::vector<std::vector<uint8_t>> frames = [] {
    // The quantiser whose sample of 10 frames comes nearest the movie's
    // bytes per frame.
    const double dTarget = static_cast<double>(Movie().size()) / kBenchFrames;
    int nBest = 2;
    double dBestGap = 1e300;
    for (int q = 2; q <= 31; ++q) {
      const double dPerFrame = static_cast<double>(TotalBytes(EncodeMJPEG(q, 10))) / 10;
      // The logarithm weighs too large and too small alike: twice the target and half the target
      // both give a gap of 0.69. On a tie the lower quantiser stays, as only a smaller gap
      // replaces it.
      const double dGap = std::fabs(std::log(dPerFrame / dTarget));
      if (dGap < dBestGap) {
        dBestGap = dGap;
        nBest = q;
      }
    }
    std::vector<std::vector<uint8_t>> all = EncodeMJPEG(nBest, kBenchFrames);
    std::fprintf(stderr, "movie %zu bytes, MJPEG %zu bytes (quantiser %d)\n", Movie().size(), TotalBytes(all), nBest);
    return all;
  }();
  return frames;
}

// The reader decodes on as many line workers as the processors it counts.
class ProcessorCount {
 public:
  // Overrides a process-wide count for the life of the object; 0 leaves it as it was. It has to
  // exist before the player is opened, and the destructor puts the saved value back for the
  // benchmarks that follow.
  explicit ProcessorCount(unsigned nCount) : m_nSaved(SSystem::g_cpuLogicalCount) {
    if (nCount != 0) {
      SSystem::g_cpuLogicalCount = nCount;
    }
  }
  ~ProcessorCount() { SSystem::g_cpuLogicalCount = m_nSaved; }

 private:
  unsigned m_nSaved;
};

void BM_QVDMovieDecode(benchmark::State& state) {
  // Fetched before the processor count is changed and before the timed loop, so making the movie
  // is neither timed nor held to one processor.
  const std::vector<uint8_t>& movie = Movie();
  ProcessorCount processors(static_cast<unsigned>(state.range(0)));
  int64_t nFrames = 0;
  for (auto _ : state) {
    // Declared before the player, so it is destroyed after the player that reads from it. The
    // memory stays owned by the static vector in Movie().
    SSystem::SMemoryReferenceFile file;
    file.AttachMemory(const_cast<uint8_t*>(movie.data()), static_cast<unsigned>(movie.size()));
    OXMIR::ZGLMovieFilePlayer player;
    if (player.Open(&file, false) != 0) {
      state.SkipWithError("the movie does not open");
      return;
    }
    // Ends only once the current frame is 299, so it relies on ProceedFrames moving on. Starting
    // at frame 0 and going one by one makes 299 steps; the increment after the loop counts the
    // frame that Open left current.
    while (player.GetCurrentFrame() < kBenchFrames - 1) {
      player.ProceedFrames(0);
      ++nFrames;
    }
    ++nFrames;
    benchmark::DoNotOptimize(player.GetCurrentFrameImage());
  }
  state.SetItemsProcessed(nFrames);
  state.counters["bytes"] = static_cast<double>(movie.size());
}

void BM_MJPEGDecode(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>>& frames = MJPEGFrames();
  const AVCodec* pCodec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  int64_t nFrames = 0;
  for (auto _ : state) {
    // A new context for each run, since a decoder that has been drained takes no more packets
    // until it is flushed. Opening it is timed, as opening the player is.
    CodecContext context(avcodec_alloc_context3(pCodec));
    context->thread_count = static_cast<int>(state.range(0));
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(context.get(), pCodec, nullptr) < 0) {
      state.SkipWithError("no MJPEG decoder");
      return;
    }
    AVPacket* pPacket = av_packet_alloc();
    AVFrame* pFrame = av_frame_alloc();
    // Takes every picture that is ready and stops when the decoder wants more input or has reached
    // its end.
    auto drain = [&] {
      while (avcodec_receive_frame(context.get(), pFrame) == 0) {
        ++nFrames;
        av_frame_unref(pFrame);
      }
    };
    for (const auto& frame : frames) {
      // The packet only borrows the vector's bytes. It has no reference-counted buffer, so
      // avcodec_send_packet makes its own copy and av_packet_free leaves the vector alone.
      pPacket->data = const_cast<uint8_t*>(frame.data());
      pPacket->size = static_cast<int>(frame.size());
      avcodec_send_packet(context.get(), pPacket);
      drain();
    }
    // A null packet marks the end of input. With frame threads several pictures are still inside
    // the decoder at this point, and the last drain counts them.
    avcodec_send_packet(context.get(), nullptr);
    drain();
    av_frame_free(&pFrame);
    av_packet_free(&pPacket);
  }
  state.SetItemsProcessed(nFrames);
  state.counters["bytes"] = static_cast<double>(TotalBytes(frames));
}

// Argument: threads (QVD: processors counted, 0 all; MJPEG: decoder threads, 0 automatic).
BENCHMARK(BM_QVDMovieDecode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// Real time is used because the decoding may run on other threads, whose work the main thread's
// CPU time would not show.
BENCHMARK(BM_MJPEGDecode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
