// The decoded sound of a media file, a little ahead of the output.
#include "linux/zorvikgl/zgl_ds_audio_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_ds_file_source.h"
#include "common/zorvikgl/zgl_sound_player_interface.h"
#include "linux/zorvikgl/zgl_ds_demuxed_stream.h"

namespace ZorvikGL {

namespace {

// Packets read in one step at most before the step returns, so that seeks
// and Close are seen even in a stretch of packets that decode to nothing.
constexpr int kDSStreamPacketsPerStep = 64;

}  // namespace

// The decoding side belongs to whoever runs a decoding step; the shared side is what Seek, Feed
// and the waits touch. Where both locks are needed, decodeLock is taken first, as in Open, Close
// and DecodeStep; the reverse order could deadlock.
struct ZGLDSAudioStream::State {
  // Decoding side: touched only under decodeLock.
  ZGLDSDemuxedStream demux{"media sound"};
  SwrContext* swr = nullptr;
  AVChannelLayout outLayout{};
  int swrInFormat = -1;
  int swrInRate = 0;
  AVChannelLayout swrInLayout{};
  // Position of the next frame out of the converter. It is counted on from frame to frame, and set
  // from a timestamp only at the first frame after a seek.
  int64_t nextFrame = 0;
  bool positionKnown = false;
  int64_t dropUntil = 0;
  std::mutex decodeLock;

  ZGLSoundFormat soundFormat{};
  int64_t totalFrames = 0;

  // Shared side: under queueLock.
  std::mutex queueLock;
  std::condition_variable changed;
  std::deque<std::vector<uint8_t>> queue;
  size_t frontOffset = 0;
  // Bytes decoded but not yet fed: the sizes of the queued chunks less frontOffset, the part of
  // the front chunk already written.
  size_t queuedBytes = 0;
  // The frame fed next is fedBase plus the whole frames in fedBytes; Seek moves fedBase to its
  // target and restarts fedBytes at 0.
  int64_t fedBase = 0;
  uint64_t fedBytes = 0;
  int64_t stopFrame = noStopFrame;
  // Raised by each Seek, so that a decoding step can tell that its sound belongs to a place
  // already left.
  uint64_t generation = 0;
  bool seekPending = false;
  int64_t seekTarget = 0;
  bool decoderDone = false;
  bool quit = false;
  std::thread thread;

  // The limit in bytes at which decoding ahead pauses: 192000 bytes per second give 192000 * 500 /
  // 1000 = 96000. Chunks are queued whole, so the queue can go somewhat over it.
  size_t AheadCap() const { return size_t{soundFormat.GetBytesPerSecond()} * aheadMilliseconds / 1000; }
  int64_t FedFrame() const { return fedBase + static_cast<int64_t>(fedBytes / soundFormat.GetBlockAlign()); }
  int64_t QueuedFrames() const { return static_cast<int64_t>(queuedBytes / soundFormat.GetBlockAlign()); }
  // Needs queueLock. Sound past the stop frame is not decoded ahead: with stopFrame 48000, 40000
  // frames fed and 8000 queued, this is false until the stop frame is raised or a seek moves the
  // position.
  bool WantsDecoding() const {
    return !decoderDone && queuedBytes < AheadCap() && FedFrame() + QueuedFrames() < stopFrame;
  }

  void FreeConverter();
  bool ConfigureConverter(const AVFrame* input);
  void PerformSeek(int64_t target);
  bool DecodePacket(std::vector<uint8_t>& pcm);
  void Convert(const AVFrame* frame, std::vector<uint8_t>& pcm);
};

void ZGLDSAudioStream::State::FreeConverter() {
  swr_free(&swr);
  av_channel_layout_uninit(&outLayout);
  av_channel_layout_uninit(&swrInLayout);
  swrInFormat = -1;
}

bool ZGLDSAudioStream::State::ConfigureConverter(const AVFrame* input) {
  AVChannelLayout inLayout{};
  // An unspecified or invalid layout is replaced by the default one for its channel count, so the
  // converter gets a definite layout.
  if (input->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&input->ch_layout) == 0) {
    av_channel_layout_default(&inLayout, input->ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&inLayout, &input->ch_layout) < 0) {
    return false;
  }
  // The converter is kept while the input stays the same; a change of format, rate or layout
  // within the sound makes a new one.
  if (swr != nullptr && swrInFormat == input->format && swrInRate == input->sample_rate &&
      av_channel_layout_compare(&swrInLayout, &inLayout) == 0) {
    av_channel_layout_uninit(&inLayout);
    return true;
  }
  swr_free(&swr);
  av_channel_layout_uninit(&swrInLayout);
  const int made = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, static_cast<int>(soundFormat.frequency),
                                       &inLayout, static_cast<AVSampleFormat>(input->format), input->sample_rate, 0,
                                       nullptr);
  if (made < 0 || swr_init(swr) < 0) {
    swr_free(&swr);
    av_channel_layout_uninit(&inLayout);
    return false;
  }
  swrInFormat = input->format;
  swrInRate = input->sample_rate;
  // The plain copy hands the layout's storage to swrInLayout, so inLayout is not uninitialised
  // here as on the other paths.
  swrInLayout = inLayout;
  return true;
}

// Runs under decodeLock. The converter goes too, so that no samples it still holds from the old
// place come out at the new one. The demuxer may land before the target; dropUntil makes Convert
// cut what lies between.
void ZGLDSAudioStream::State::PerformSeek(int64_t target) {
  demux.Seek(target, static_cast<int>(soundFormat.frequency));
  swr_free(&swr);
  swrInFormat = -1;
  positionKnown = false;
  nextFrame = target;
  dropUntil = target;
}

void ZGLDSAudioStream::State::Convert(const AVFrame* frame, std::vector<uint8_t>& pcm) {
  if (frame->nb_samples <= 0) {
    return;
  }
  if (!ConfigureConverter(frame)) {
    demux.Fail("unconvertible frame");
    return;
  }
  if (!positionKnown) {
    const int64_t pts = frame->best_effort_timestamp;
    // Without a timestamp nextFrame stays at the seek's target, so nothing of this frame is
    // dropped. With one, 1.5 s after the stream's start at 48000 Hz gives frame 72000.
    if (pts != AV_NOPTS_VALUE) {
      nextFrame = demux.ToTime(pts, static_cast<int>(soundFormat.frequency));
    }
    positionKnown = true;
  }
  // An upper bound for what the converter can give, its held samples included; pcm is grown by it
  // and trimmed to the real count afterwards.
  const int room = swr_get_out_samples(swr, frame->nb_samples);
  if (room <= 0) {
    return;
  }
  const unsigned blockAlign = soundFormat.GetBlockAlign();
  const size_t at = pcm.size();
  pcm.resize(at + size_t(room) * blockAlign);
  uint8_t* out = pcm.data() + at;
  const int got = swr_convert(swr, &out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (got <= 0) {
    pcm.resize(at);
    return;
  }
  demux.Succeeded();
  // Frames before a seek's target are dropped.
  const int64_t drop = std::clamp<int64_t>(dropUntil - nextFrame, 0, got);
  nextFrame += got;
  // After a seek to 48000 that landed at 47000, a frame of 1024 samples loses its first 1000 and
  // keeps 24. The next one starts at 48024, where the clamp makes the drop 0.
  pcm.erase(pcm.begin() + static_cast<std::ptrdiff_t>(at),
            pcm.begin() + static_cast<std::ptrdiff_t>(at + size_t(drop) * blockAlign));
  pcm.resize(at + size_t(got - drop) * blockAlign);
}

// Decodes the frames of the next packets into pcm; true when the sound has
// ended (the file's end, or too many failures in a row).
bool ZGLDSAudioStream::State::DecodePacket(std::vector<uint8_t>& pcm) {
  for (;;) {
    // Once some sound came, what the decoder holds is taken and no more.
    const ZGLDSDemuxedStream::Next next = demux.Receive(pcm.empty() ? kDSStreamPacketsPerStep : 0);
    if (next != ZGLDSDemuxedStream::Next::frame) {
      // The end can come with sound from earlier rounds already in pcm; DecodeStep queues that
      // before it marks the decoder done. Pending gives false, and a later step goes on.
      return next == ZGLDSDemuxedStream::Next::ended;
    }
    AVFrame* frame = demux.GetFrame();
    Convert(frame, pcm);
    av_frame_unref(frame);
    // Convert returns nothing; a run of unconvertible frames shows only in the failure count.
    if (demux.HasFailed()) {
      return true;
    }
  }
}

ZGLDSAudioStream::ZGLDSAudioStream() : m_pState(new State) {}

ZGLDSAudioStream::~ZGLDSAudioStream() {
  Close();
  // Only after Close has joined the thread, which works on this State.
  delete m_pState;
}

int ZGLDSAudioStream::Open(ZGLDSFileSource* source) {
  Close();
  State& st = *m_pState;
  std::lock_guard<std::mutex> decoding(st.decodeLock);
  if (st.demux.Open(source, AVMEDIA_TYPE_AUDIO) != 0) {
    return 1;
  }
  const AVCodecContext* codec = st.demux.GetCodec();
  if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0) {
    st.demux.CloseKeepingSource();  // the source stays the caller's
    return 1;
  }
  // Sound with more channels than maxChannels is mixed down by the converter to the default layout
  // of that many.
  const int channels = std::min<int>(codec->ch_layout.nb_channels, maxChannels);
  av_channel_layout_default(&st.outLayout, channels);
  st.soundFormat = ZGLSoundFormat{formatSoundLinearPCM, static_cast<uint32_t>(codec->sample_rate),
                                  static_cast<uint32_t>(channels), 16};
  st.totalFrames = st.demux.GetDuration(codec->sample_rate);
  // From the start, the decoder itself leaves out what the encoder put
  // before the sound: the first frame out is frame 0, whatever its time.
  st.nextFrame = st.dropUntil = 0;
  st.positionKnown = true;
  std::lock_guard<std::mutex> queue(st.queueLock);
  st.queue.clear();
  st.frontOffset = st.queuedBytes = 0;
  st.fedBase = 0;
  st.fedBytes = 0;
  st.stopFrame = noStopFrame;
  st.seekPending = st.decoderDone = st.quit = false;
  return 0;
}

void ZGLDSAudioStream::Close() {
  State& st = *m_pState;
  {
    std::lock_guard<std::mutex> queue(st.queueLock);
    st.quit = true;
  }
  st.changed.notify_all();
  // Joined before decodeLock is taken: the thread may need that lock to finish its step, and
  // holding it here would deadlock.
  if (st.thread.joinable()) {
    st.thread.join();
  }
  std::lock_guard<std::mutex> decoding(st.decodeLock);
  st.FreeConverter();
  st.demux.Close();
  st.soundFormat = ZGLSoundFormat{};
  st.totalFrames = 0;
  std::lock_guard<std::mutex> queue(st.queueLock);
  st.queue.clear();
  st.frontOffset = st.queuedBytes = 0;
}

bool ZGLDSAudioStream::IsOpen() const { return m_pState->demux.IsOpen(); }

const ZGLSoundFormat& ZGLDSAudioStream::GetFormat() const { return m_pState->soundFormat; }

int64_t ZGLDSAudioStream::GetTotalFrames() const { return m_pState->totalFrames; }

int ZGLDSAudioStream::StartThread() {
  State& st = *m_pState;
  if (!IsOpen() || st.thread.joinable()) {
    // A thread already running counts as success; only a stream that is not open gives 1.
    return IsOpen() ? 0 : 1;
  }
  st.quit = false;
  st.thread = std::thread([this] {
    State& shared = *m_pState;
    for (;;) {
      {
        std::unique_lock<std::mutex> queue(shared.queueLock);
        // The condition is checked before sleeping, so a seek or stop notified while the thread
        // was decoding is not missed.
        shared.changed.wait(queue, [&] { return shared.quit || shared.seekPending || shared.WantsDecoding(); });
        if (shared.quit) {
          return;
        }
      }
      // The queue lock is released by now, as DecodeStep takes both locks itself. Its result can
      // be ignored: at the end decoderDone puts the thread to sleep, and a later Seek wakes it
      // again.
      DecodeStep();
    }
  });
  return 0;
}

bool ZGLDSAudioStream::DecodeStep() {
  State& st = *m_pState;
  std::lock_guard<std::mutex> decoding(st.decodeLock);
  if (!st.demux.IsOpen()) {
    return false;
  }
  uint64_t generation = 0;
  bool seek = false;
  int64_t target = 0;
  {
    std::lock_guard<std::mutex> queue(st.queueLock);
    seek = st.seekPending;
    target = st.seekTarget;
    st.seekPending = false;
    generation = st.generation;
    if (!seek && st.decoderDone) {
      return false;
    }
  }
  // A seek is a step of its own; the caller looks at the shared state again before anything is
  // decoded.
  if (seek) {
    st.PerformSeek(target);
    return true;
  }
  std::vector<uint8_t> pcm;
  const bool ended = st.DecodePacket(pcm);
  {
    std::lock_guard<std::mutex> queue(st.queueLock);
    if (generation != st.generation) {
      return true;  // a seek came meanwhile: what was decoded is of the old place
    }
    if (!pcm.empty()) {
      // Counted before the move, which leaves pcm without its bytes.
      st.queuedBytes += pcm.size();
      st.queue.push_back(std::move(pcm));
    }
    st.decoderDone = ended;
  }
  st.changed.notify_all();
  return !ended;
}

// Returns without waiting for libav: the queue is emptied and GetFedFrame tells the new place at
// once, while the next DecodeStep moves the demuxer. Of several seeks before that step, the last
// one counts.
void ZGLDSAudioStream::Seek(int64_t frame) {
  State& st = *m_pState;
  {
    std::lock_guard<std::mutex> queue(st.queueLock);
    ++st.generation;
    st.seekPending = true;
    st.seekTarget = std::max<int64_t>(frame, 0);
    st.queue.clear();
    st.frontOffset = st.queuedBytes = 0;
    st.fedBase = st.seekTarget;
    st.fedBytes = 0;
    st.decoderDone = false;
  }
  st.changed.notify_all();
}

// Lowering it leaves the chunks already queued in place; Feed just stops before them, and raising
// it again lets them through.
void ZGLDSAudioStream::SetStopFrame(int64_t frame) {
  State& st = *m_pState;
  {
    std::lock_guard<std::mutex> queue(st.queueLock);
    st.stopFrame = frame;
  }
  st.changed.notify_all();
}

void ZGLDSAudioStream::Feed(ZGLSoundPlayerInterface& output) {
  State& st = *m_pState;
  {
    std::lock_guard<std::mutex> queue(st.queueLock);
    const unsigned blockAlign = st.soundFormat.GetBlockAlign();
    // The block align is tested first because FedFrame divides by it.
    while (!st.queue.empty() && blockAlign != 0 && st.FedFrame() < st.stopFrame) {
      const std::vector<uint8_t>& chunk = st.queue.front();
      const size_t available = chunk.size() - st.frontOffset;
      const uint64_t allowed = static_cast<uint64_t>(st.stopFrame - st.FedFrame()) * blockAlign;
      const auto offered = static_cast<unsigned>(std::min<uint64_t>({available, allowed, UINT32_MAX}));
      const unsigned taken = output.Write(chunk.data() + st.frontOffset, offered);
      st.frontOffset += taken;
      st.queuedBytes -= taken;
      st.fedBytes += taken;
      if (st.frontOffset == chunk.size()) {
        st.queue.pop_front();
        st.frontOffset = 0;
      }
      // Compares the saved sizes, since chunk may refer to a buffer just popped. A short write
      // means the output is full; an offer smaller than the chunk's rest means the stop frame
      // limits it.
      if (taken < offered || offered < available) {
        break;
      }
    }
  }
  st.changed.notify_all();
}

int64_t ZGLDSAudioStream::GetFedFrame() {
  State& st = *m_pState;
  std::lock_guard<std::mutex> queue(st.queueLock);
  return st.soundFormat.GetBlockAlign() != 0 ? st.FedFrame() : 0;
}

bool ZGLDSAudioStream::IsDrained() {
  State& st = *m_pState;
  std::lock_guard<std::mutex> queue(st.queueLock);
  if (st.soundFormat.GetBlockAlign() == 0) {
    return true;
  }
  const int64_t fed = st.FedFrame();
  const bool nothingToFeed = st.queuedBytes == 0 || fed >= st.stopFrame;
  const bool nothingToCome = st.decoderDone || fed + st.QueuedFrames() >= st.stopFrame;
  // A seek to or past the stop frame already meets both conditions; the stream still counts as
  // busy until a step has carried the seek out.
  return nothingToFeed && nothingToCome && !st.seekPending;
}

void ZGLDSAudioStream::WaitForData(unsigned msecTimeout) {
  State& st = *m_pState;
  std::unique_lock<std::mutex> queue(st.queueLock);
  if (st.soundFormat.GetBlockAlign() == 0) {
    return;
  }
  // A fifth of the 500 ms cap is 100 ms of sound. Reaching the stop frame also ends the wait, as
  // no more would be decoded.
  st.changed.wait_for(queue, std::chrono::milliseconds(msecTimeout), [&] {
    return st.quit || st.decoderDone || st.queuedBytes >= st.AheadCap() / 5 ||
           st.FedFrame() + st.QueuedFrames() >= st.stopFrame;
  });
}

}  // namespace ZorvikGL
