// The WVZ sound codec against Opus and Vorbis (through libavcodec) on the
// codec tests' clips, 22050 Hz: for every preset, WVZ with the gamma coder in
// the streaming server's packets (its default of 1024 frames rounded up to a
// whole block), and each peer at the bit rate nearest
// the rate WVZ reached on that clip. Encode and decode times give the
// real-time factor (seconds of sound per second); counters carry the bit
// rate and the segmental SNR. The lossless coding is compared with FLAC.
// scripts/bench_sound.sh runs it once and turns the counters into ratios.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/codec/oxmir_coding_presets.h"
#include "tests/common/codec/sound_test_support.h"

namespace {

using SoundTest::Clip;

// Runs each coder over the same cached clips and reports size, quality and speed as counters. Wvz
// codes a clip at a preset once and keeps the result; its bit rate becomes the target for the Opus
// and Vorbis runs, and its blocks are the input of the WVZ decode benchmark. A peer's path is
// PeerInput (rate and sample layout), PeerEncode, PeerDecode back to 16-bit sound at kRate, then
// Align, so that its segmental SNR is measured against the same original samples as WVZ's. The
// lossless runs skip decoding and compare sizes.
constexpr int kRate = 22050;
constexpr size_t kServerPacketFrames = 1024;
// The benchmarks' clip argument is an index into this array, so the loops and ranges that register
// them (0 to 2) must follow its length.
const Clip* const kClips[] = {&SoundTest::kSpeech, &SoundTest::kPluck, &SoundTest::kMusic};

// The Opus decoder warns about timestamps of raw packets; errors only.
const bool g_bQuietLibav = (av_log_set_level(AV_LOG_ERROR), true);

// Loads a clip on first use. The returned reference stays valid when other clips are added later,
// since a std::map does not move its elements. The samples of the channels are interleaved.
const std::vector<int16_t>& ClipSamples(int nClip) {
  static std::map<int, std::vector<int16_t>> clips;
  auto it = clips.find(nClip);
  if (it == clips.end()) {
    it = clips.emplace(nClip, SoundTest::LoadClip(kClips[nClip]->pszName)).first;
  }
  return it->second;
}

// The vector counts samples of all channels, hence the division by the channels: 44100 stereo
// samples are 22050 frames, or 1 second.
double ClipSeconds(int nClip) {
  return static_cast<double>(ClipSamples(nClip).size()) / kClips[nClip]->nChannels / kRate;
}

OXMIR::SOUND_INFORMATION PresetFormat(int nClip, int nPreset, OXMIR::SOUND_CODING_PARAMETERS& params) {
  OXMIR::SOUND_INFORMATION info = SoundTest::SoundFormat(5, OXMIR::kSoundGamma, kClips[nClip]->nChannels);
  // The preset may write to both params and info, so the architecture is set after this call to
  // have the last word. Encoders need params too, copied into m_parameters after Initialize.
  OXMIR::SetSoundPreset(nPreset, params, info);
  info.nArchitecture = OXMIR::kSoundGamma;  // as the streaming server codes
  return info;
}

// Both values are powers of two, so the larger is a whole number of blocks: degree 8 (256 frames)
// gives 1024, which is four blocks, and degree 11 gives one block of 2048.
size_t PacketFrames(const OXMIR::SOUND_INFORMATION& info) {
  return std::max(kServerPacketFrames, size_t{1} << info.nSubbandDegree);
}

struct WvzRun {
  std::vector<SoundTest::CodedBlock> blocks;
  double dKbps;
  double dSegmental;
};

// One coding of a clip at a preset, kept for the peers' rate choice.
const WvzRun& Wvz(int nClip, int nPreset) {
  static std::map<std::pair<int, int>, WvzRun> runs;
  // The result depends on nothing but clip and preset, so the pair is a sufficient key.
  auto key = std::make_pair(nClip, nPreset);
  auto it = runs.find(key);
  if (it != runs.end()) {
    return it->second;
  }
  OXMIR::SOUND_CODING_PARAMETERS params;
  OXMIR::SOUND_INFORMATION info = PresetFormat(nClip, nPreset, params);
  OXMIR::ZGLSoundEncoder encoder;
  encoder.Initialize(info);
  encoder.m_parameters = params;
  WvzRun run;
  run.blocks = SoundTest::EncodeBlocks(encoder, ClipSamples(nClip), PacketFrames(info));
  OXMIR::ZGLSoundDecoder decoder;
  decoder.Initialize(info);
  std::vector<int16_t> decoded = SoundTest::DecodeBlocks<int16_t>(decoder, run.blocks);
  // Bytes to kilobits per second: 8000 bytes for a clip of 2 seconds are 64000 / 2 / 1000 = 32.
  run.dKbps = SoundTest::CodedBytes(run.blocks) * 8 / ClipSeconds(nClip) / 1000;
  run.dSegmental = SoundTest::SegmentalSignalToNoise(ClipSamples(nClip), decoded, kClips[nClip]->nChannels);
  // The reference points into the static map and outlives this call, so callers may hold it
  // through their loops.
  return runs.emplace(key, std::move(run)).first->second;
}

void WvzEncode(benchmark::State& state) {
  const int nClip = static_cast<int>(state.range(0));
  const int nPreset = static_cast<int>(state.range(1));
  OXMIR::SOUND_CODING_PARAMETERS params;
  OXMIR::SOUND_INFORMATION info = PresetFormat(nClip, nPreset, params);
  OXMIR::ZGLSoundEncoder encoder;
  encoder.Initialize(info);
  encoder.m_parameters = params;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SoundTest::EncodeBlocks(encoder, ClipSamples(nClip), PacketFrames(info)));
  }
  // Size and quality come from the cached run, coded with the same format and parameters, so the
  // timed loop need not keep its own output.
  const WvzRun& run = Wvz(nClip, nPreset);
  state.counters["kbps"] = run.dKbps;
  state.counters["segsnr"] = run.dSegmental;
  // This kind of counter is multiplied by the iterations and divided by the measured time: a
  // 5-second clip coded 100 times in 1 second gives 500.
  state.counters["rtf"] = benchmark::Counter(ClipSeconds(nClip), benchmark::Counter::kIsIterationInvariantRate);
}

void WvzDecode(benchmark::State& state) {
  const int nClip = static_cast<int>(state.range(0));
  const int nPreset = static_cast<int>(state.range(1));
  OXMIR::SOUND_CODING_PARAMETERS params;
  OXMIR::ZGLSoundDecoder decoder;
  decoder.Initialize(PresetFormat(nClip, nPreset, params));
  // Coding happens here, ahead of the loop, so decoding alone is timed.
  const WvzRun& run = Wvz(nClip, nPreset);
  for (auto _ : state) {
    benchmark::DoNotOptimize(SoundTest::DecodeBlocks<int16_t>(decoder, run.blocks));
  }
  state.counters["rtf"] = benchmark::Counter(ClipSeconds(nClip), benchmark::Counter::kIsIterationInvariantRate);
}

// Converts interleaved sound between sample formats and rates.
std::vector<uint8_t> Resample(const uint8_t* pData, int nFrames, int nChannels, AVSampleFormat inFormat,
                              int nInRate, AVSampleFormat outFormat, int nOutRate) {
  // One layout serves input and output, so channels are neither mixed nor dropped. Both formats
  // must be packed, because a single plane pointer is passed on each side.
  AVChannelLayout layout;
  av_channel_layout_default(&layout, nChannels);
  SwrContext* pSwr = nullptr;
  swr_alloc_set_opts2(&pSwr, &layout, outFormat, nOutRate, &layout, inFormat, nInRate, 0, nullptr);
  swr_init(pSwr);
  // Rounded up, with 256 frames to spare: 22050 frames from 22050 to 24000 Hz get room for 24256.
  // The surplus is cut off at the end.
  int nOutFrames = static_cast<int>(av_rescale_rnd(nFrames, nOutRate, nInRate, AV_ROUND_UP)) + 256;
  int nOutBytes = av_get_bytes_per_sample(outFormat) * nChannels;
  std::vector<uint8_t> out(static_cast<size_t>(nOutFrames) * nOutBytes);
  uint8_t* pOut = out.data();
  const uint8_t* pIn = pData;
  // A negative return is an error code; it counts as no frames, so the offsets below stay inside
  // the buffer.
  int nGot = std::max(swr_convert(pSwr, &pOut, nOutFrames, &pIn, nFrames), 0);
  uint8_t* pRest = out.data() + static_cast<size_t>(nGot) * nOutBytes;
  // A null input flushes the frames the resampler still holds back; without this call the end of
  // the clip would be lost. They go right behind the first part, into the room that is left.
  nGot += std::max(swr_convert(pSwr, &pRest, nOutFrames - nGot, nullptr, 0), 0);
  swr_free(&pSwr);
  out.resize(static_cast<size_t>(nGot) * nOutBytes);
  return out;
}

// nSampleRate and format are what the encoder is fed, not necessarily what the decoder delivers;
// PeerDecode asks the decoder for that.
struct PeerCodec {
  const char* pszEncoder;
  AVCodecID decoderId;
  int nSampleRate;
  AVSampleFormat format;
};

// Opus takes 24 kHz, the nearest of its rates above the clips'.
const PeerCodec kOpus{"libopus", AV_CODEC_ID_OPUS, 24000, AV_SAMPLE_FMT_S16};
// Needs no change of rate, but takes planar floats, so PeerInput splits the channels for it.
const PeerCodec kVorbis{"libvorbis", AV_CODEC_ID_VORBIS, kRate, AV_SAMPLE_FMT_FLTP};
const PeerCodec kFlac{"flac", AV_CODEC_ID_FLAC, kRate, AV_SAMPLE_FMT_S16};

struct CodecContextDeleter {
  // avcodec_free_context wants the address of a pointer and sets it to null; the by-value
  // parameter provides one.
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

// An opened encoder at the rate (or the FLAC compression level), or null.
CodecContext OpenEncoder(const PeerCodec& codec, int nChannels, int64_t nBitRate, int nLevel = -1) {
  const AVCodec* pCodec = avcodec_find_encoder_by_name(codec.pszEncoder);
  // The encoder is missing when libavcodec was built without it; callers see the same null as for
  // a refused rate.
  if (pCodec == nullptr) {
    return nullptr;
  }
  CodecContext context(avcodec_alloc_context3(pCodec));
  context->sample_rate = codec.nSampleRate;
  context->sample_fmt = codec.format;
  av_channel_layout_default(&context->ch_layout, nChannels);
  context->bit_rate = nBitRate;
  // The default of -1 leaves the codec's own compression level in place. Like the other fields, it
  // must be set before avcodec_open2.
  if (nLevel >= 0) {
    context->compression_level = nLevel;
  }
  if (avcodec_open2(context.get(), pCodec, nullptr) < 0) {
    return nullptr;
  }
  return context;
}

// The clip in the encoder's rate and sample format, planar where it asks.
std::vector<uint8_t> PeerInput(const PeerCodec& codec, int nClip) {
  const std::vector<int16_t>& samples = ClipSamples(nClip);
  const int nChannels = static_cast<int>(kClips[nClip]->nChannels);
  const int nFrames = static_cast<int>(samples.size()) / nChannels;
  // Resample handles packed sound, so a planar format is first produced in its packed form and
  // split up below.
  AVSampleFormat packed = av_get_packed_sample_fmt(codec.format);
  std::vector<uint8_t> input = Resample(reinterpret_cast<const uint8_t*>(samples.data()), nFrames, nChannels,
                                        AV_SAMPLE_FMT_S16, kRate, packed, codec.nSampleRate);
  if (!av_sample_fmt_is_planar(codec.format)) {
    return input;
  }
  const size_t nBytes = av_get_bytes_per_sample(codec.format);
  const size_t nOutFrames = input.size() / nBytes / nChannels;
  std::vector<uint8_t> planar(input.size());
  for (size_t k = 0; k < nOutFrames; ++k) {
    for (int c = 0; c < nChannels; ++c) {
      // From frame by frame to channel by channel: for stereo floats and 100 frames, frame 3 of
      // channel 1 moves from byte (3 * 2 + 1) * 4 = 28 to byte (100 + 3) * 4 = 412.
      std::copy_n(input.data() + (k * nChannels + c) * nBytes, nBytes, planar.data() + (c * nOutFrames + k) * nBytes);
    }
  }
  return planar;
}

// Encodes the prepared input; the packets in order.
std::vector<std::vector<uint8_t>> PeerEncode(AVCodecContext* pContext, const std::vector<uint8_t>& input) {
  const int nChannels = pContext->ch_layout.nb_channels;
  const bool bPlanar = av_sample_fmt_is_planar(pContext->sample_fmt) != 0;
  const int nBytes = av_get_bytes_per_sample(pContext->sample_fmt);
  const int nTotal = static_cast<int>(input.size() / nBytes / nChannels);
  // A frame size of 0 means that the encoder takes frames of any length, so 1024 is used.
  const int nFrameSize = pContext->frame_size > 0 ? pContext->frame_size : 1024;
  std::vector<std::vector<uint8_t>> packets;
  AVFrame* pFrame = av_frame_alloc();
  AVPacket* pPacket = av_packet_alloc();
  // One frame sent may yield no packet or several, so packets are taken until the encoder has none
  // ready.
  auto drain = [&] {
    while (avcodec_receive_packet(pContext, pPacket) == 0) {
      packets.emplace_back(pPacket->data, pPacket->data + pPacket->size);
      av_packet_unref(pPacket);
    }
  };
  for (int nAt = 0; nAt < nTotal; nAt += nFrameSize) {
    // The last frame may be short: 2500 frames at a size of 1024 are sent as 1024, 1024 and 452.
    int n = std::min(nFrameSize, nTotal - nAt);
    pFrame->nb_samples = n;
    pFrame->format = pContext->sample_fmt;
    pFrame->sample_rate = pContext->sample_rate;
    av_channel_layout_copy(&pFrame->ch_layout, &pContext->ch_layout);
    // Allocates by the sample count, format and layout set above, so they must come first.
    // av_frame_unref clears them, which is why each turn sets them again.
    av_frame_get_buffer(pFrame, 0);
    // Packed sound lies in one plane holding all channels; planar sound needs one copy per
    // channel, each starting nTotal samples after the previous one.
    for (int c = 0; c < (bPlanar ? nChannels : 1); ++c) {
      const uint8_t* pFrom = bPlanar ? input.data() + (static_cast<size_t>(c) * nTotal + nAt) * nBytes
                                     : input.data() + static_cast<size_t>(nAt) * nChannels * nBytes;
      std::copy_n(pFrom, static_cast<size_t>(n) * nBytes * (bPlanar ? 1 : nChannels), pFrame->data[c]);
    }
    pFrame->pts = nAt;
    avcodec_send_frame(pContext, pFrame);
    av_frame_unref(pFrame);
    drain();
  }
  // The null frame ends the stream and releases what the encoder has buffered. Afterwards the
  // context takes no more frames, so each call needs a newly opened one.
  avcodec_send_frame(pContext, nullptr);
  drain();
  av_packet_free(&pPacket);
  av_frame_free(&pFrame);
  return packets;
}

// Decodes the packets back to the clip's rate as interleaved 16-bit sound.
std::vector<int16_t> PeerDecode(const PeerCodec& codec, const AVCodecContext* pEncoder,
                                const std::vector<std::vector<uint8_t>>& packets) {
  const AVCodec* pCodec = avcodec_find_decoder(codec.decoderId);
  CodecContext context(avcodec_alloc_context3(pCodec));
  // Bare packets come without a container, so rate, layout and extradata are taken over from the
  // encoder's context.
  context->sample_rate = pEncoder->sample_rate;
  av_channel_layout_copy(&context->ch_layout, &pEncoder->ch_layout);
  if (pEncoder->extradata_size > 0) {
    // Must come from libavutil's allocator, since the context frees it. The zeroed padding is
    // there because the bit readers may read past the end of the data.
    context->extradata = static_cast<uint8_t*>(av_mallocz(pEncoder->extradata_size + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy_n(pEncoder->extradata, pEncoder->extradata_size, context->extradata);
    context->extradata_size = pEncoder->extradata_size;
  }
  std::vector<int16_t> out;
  if (avcodec_open2(context.get(), pCodec, nullptr) < 0) {
    return out;
  }
  const int nChannels = context->ch_layout.nb_channels;
  AVFrame* pFrame = av_frame_alloc();
  AVPacket* pPacket = av_packet_alloc();
  std::vector<uint8_t> packed;
  auto receive = [&] {
    while (avcodec_receive_frame(context.get(), pFrame) == 0) {
      auto format = static_cast<AVSampleFormat>(pFrame->format);
      size_t nBytes = av_get_bytes_per_sample(format);
      for (int k = 0; k < pFrame->nb_samples; ++k) {
        for (int c = 0; c < nChannels; ++c) {
          // Whatever layout the decoder delivers, the bytes are gathered interleaved, as Resample
          // expects them.
          const uint8_t* p = av_sample_fmt_is_planar(format) ? pFrame->data[c] + k * nBytes
                                                             : pFrame->data[0] + (k * nChannels + c) * nBytes;
          packed.insert(packed.end(), p, p + nBytes);
        }
      }
      av_frame_unref(pFrame);
    }
  };
  AVSampleFormat decodedFormat = AV_SAMPLE_FMT_NONE;
  int nDecodedRate = context->sample_rate;
  for (const std::vector<uint8_t>& bytes : packets) {
    av_new_packet(pPacket, static_cast<int>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), pPacket->data);
    avcodec_send_packet(context.get(), pPacket);
    av_packet_unref(pPacket);
    receive();
    // Read again after each packet, because a decoder may settle its format and rate while
    // decoding; an Opus decoder may deliver 48 kHz although the encoder was fed 24 kHz.
    decodedFormat = context->sample_fmt;
    nDecodedRate = context->sample_rate;
  }
  // The null packet brings out the frames the decoder still holds.
  avcodec_send_packet(context.get(), nullptr);
  receive();
  av_packet_free(&pPacket);
  av_frame_free(&pFrame);
  AVSampleFormat packedFormat = av_get_packed_sample_fmt(decodedFormat);
  int nFrames = static_cast<int>(packed.size() / av_get_bytes_per_sample(packedFormat) / nChannels);
  std::vector<uint8_t> s16 =
      Resample(packed.data(), nFrames, nChannels, packedFormat, nDecodedRate, AV_SAMPLE_FMT_S16, kRate);
  // Two bytes make one 16-bit sample.
  out.resize(s16.size() / 2);
  std::copy_n(s16.data(), out.size() * 2, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

// The decoded sound moved by the delay that matches the original best (the
// peers' encoders and the resampler add some).
std::vector<int16_t> Align(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded,
                           int nChannels) {
  // Each lag is scored by the sum of products over 8192 frames, starting 4096 frames in. The
  // indexes land on the first channel, which stands for all, as they are delayed alike. Lags below
  // 4000 frames cover about 181 ms at 22050 Hz.
  const int nWindow = 8192;
  const int nStart = 4096;
  // Below zero, so that a silent window, whose sums are all 0, settles on lag 0. Of equal sums the
  // smallest lag wins.
  double dBest = -1;
  int nBestLag = 0;
  for (int nLag = 0; nLag < 4000; ++nLag) {
    double dSum = 0;
    for (int k = nStart; k < nStart + nWindow; ++k) {
      size_t nAt = static_cast<size_t>(k) * nChannels;
      size_t nFrom = static_cast<size_t>(k + nLag) * nChannels;
      // A short clip ends the sum early instead of reading past either vector.
      if (nFrom >= decoded.size() || nAt >= original.size()) {
        break;
      }
      dSum += static_cast<double>(original[nAt]) * decoded[nFrom];
    }
    if (dSum > dBest) {
      dBest = dSum;
      nBestLag = nLag;
    }
  }
  // As long as the original, so the two can be compared sample by sample; where the shifted sound
  // runs out, zeros remain.
  std::vector<int16_t> aligned(original.size(), 0);
  for (size_t i = 0; i < aligned.size() && i + static_cast<size_t>(nBestLag) * nChannels < decoded.size(); ++i) {
    // The lag counts frames, so it is scaled by the channels: 100 frames of stereo skip 200
    // samples and keep left and right in place.
    aligned[i] = decoded[i + static_cast<size_t>(nBestLag) * nChannels];
  }
  return aligned;
}

// A peer at the bit rate nearest WVZ's on the clip at the preset (or the
// lowest above it that the encoder accepts).
void PeerEncodeBench(benchmark::State& state, const PeerCodec& codec) {
  const int nClip = static_cast<int>(state.range(0));
  const int nPreset = static_cast<int>(state.range(1));
  const int nChannels = static_cast<int>(kClips[nClip]->nChannels);
  int64_t nBitRate = static_cast<int64_t>(Wvz(nClip, nPreset).dKbps * 1000);
  CodecContext probe;
  // Raises the rate by a tenth until the encoder opens, for instance 32000, 35200, 38720, and
  // gives up at 1000000. On success probe holds an encoder opened at exactly nBitRate.
  for (; nBitRate < 1000000 && !(probe = OpenEncoder(codec, nChannels, nBitRate)); nBitRate = nBitRate * 11 / 10) {
  }
  if (!probe) {
    state.SkipWithError("the encoder takes no such rate");
    return;
  }
  const std::vector<uint8_t> input = PeerInput(codec, nClip);
  std::vector<std::vector<uint8_t>> packets;
  for (auto _ : state) {
    // Opening the encoder is kept out of the time; it has to be repeated because PeerEncode ends
    // the stream of its context.
    state.PauseTiming();
    CodecContext context = OpenEncoder(codec, nChannels, nBitRate);
    state.ResumeTiming();
    packets = PeerEncode(context.get(), input);
  }
  size_t nBytes = 0;
  for (const std::vector<uint8_t>& packet : packets) {
    nBytes += packet.size();
  }
  const std::vector<int16_t>& original = ClipSamples(nClip);
  // The packets are those of the last iteration. probe was opened with the same settings as their
  // encoder and supplies the headers for decoding; it has encoded nothing itself.
  std::vector<int16_t> decoded = Align(original, PeerDecode(codec, probe.get(), packets), nChannels);
  state.counters["kbps"] = nBytes * 8 / ClipSeconds(nClip) / 1000;
  state.counters["segsnr"] = SoundTest::SegmentalSignalToNoise(original, decoded, nChannels);
  state.counters["rtf"] = benchmark::Counter(ClipSeconds(nClip), benchmark::Counter::kIsIterationInvariantRate);
}

void OpusEncode(benchmark::State& state) { PeerEncodeBench(state, kOpus); }
void VorbisEncode(benchmark::State& state) { PeerEncodeBench(state, kVorbis); }

// Lossless: WVZ's Huffman-coded second differences in server-sized blocks
// against FLAC at its default level 5 and at level 8.
void WvzLossless(benchmark::State& state) {
  const int nClip = static_cast<int>(state.range(0));
  OXMIR::SOUND_INFORMATION info =
      SoundTest::SoundFormat(0x03020000, OXMIR::kSoundHuffmanBytes, kClips[nClip]->nChannels, 0, 16);
  OXMIR::ZGLSoundEncoder encoder;
  encoder.Initialize(info);
  std::vector<SoundTest::CodedBlock> blocks;
  for (auto _ : state) {
    // Blocks of 65536 frames, about 3 seconds at 22050 Hz, in place of the size PacketFrames
    // gives.
    blocks = SoundTest::EncodeBlocks(encoder, ClipSamples(nClip), 65536);
  }
  // Coded size over the size of the 16-bit samples, so lower is better and 0.5 means half the
  // size.
  state.counters["ratio"] = static_cast<double>(SoundTest::CodedBytes(blocks)) / (ClipSamples(nClip).size() * 2);
  state.counters["rtf"] = benchmark::Counter(ClipSeconds(nClip), benchmark::Counter::kIsIterationInvariantRate);
}

void FlacEncode(benchmark::State& state) {
  const int nClip = static_cast<int>(state.range(0));
  const int nLevel = static_cast<int>(state.range(1));
  const int nChannels = static_cast<int>(kClips[nClip]->nChannels);
  const std::vector<uint8_t> input = PeerInput(kFlac, nClip);
  std::vector<std::vector<uint8_t>> packets;
  for (auto _ : state) {
    state.PauseTiming();
    // The bit rate of 0 is no target here: the level alone sets how hard the encoder works.
    CodecContext context = OpenEncoder(kFlac, nChannels, 0, nLevel);
    state.ResumeTiming();
    packets = PeerEncode(context.get(), input);
  }
  size_t nBytes = 0;
  for (const std::vector<uint8_t>& packet : packets) {
    nBytes += packet.size();
  }
  // kFlac keeps the clip's rate and 16-bit format, so the input has the size of the original
  // samples and the ratio compares directly with that of WvzLossless. The packets alone are
  // counted, not the header in extradata.
  state.counters["ratio"] = static_cast<double>(nBytes) / input.size();
  state.counters["rtf"] = benchmark::Counter(ClipSeconds(nClip), benchmark::Counter::kIsIterationInvariantRate);
}

// Registers every pair of clip and preset. The order matters: the benchmarks read the clip from
// range(0) and the preset from range(1).
void PresetArguments(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"clip", "preset"});
  for (int nClip = 0; nClip < 3; ++nClip) {
    for (int nPreset = 0; nPreset < OXMIR::kSoundPresetCount; ++nPreset) {
      bench->Args({nClip, nPreset});
    }
  }
  bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(WvzEncode)->Apply(PresetArguments);
BENCHMARK(WvzDecode)->Apply(PresetArguments);
BENCHMARK(OpusEncode)->Apply(PresetArguments);
BENCHMARK(VorbisEncode)->Apply(PresetArguments);
BENCHMARK(WvzLossless)->ArgName("clip")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// The product of both lists gives six runs, each clip at level 5 and at level 8.
BENCHMARK(FlacEncode)->ArgNames({"clip", "level"})->ArgsProduct({{0, 1, 2}, {5, 8}})->Unit(benchmark::kMillisecond);

}  // namespace
