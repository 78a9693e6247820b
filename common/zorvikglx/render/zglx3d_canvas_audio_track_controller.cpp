// ZorvikGL::S3DCanvasAudioTrackController: a sound asset played in step with
// the timeline.
#include "common/zorvikglx/render/zglx3d_canvas_audio_track_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/zgl_audio_input_stream.h"
#include "common/zorvikgl/zgl_audio_player_interface.h"
#include "common/zorvikgl/zgl_sample_convert.h"

namespace ZorvikGL {

// Keeps a sound a little ahead of the timeline by decoding only what the next moment needs.
// OpenMedia clones the asset's player, Play opens the output and seeks, and each Sync calls
// FeedUntil with a slightly later time. Decoded sound goes into m_queueDecoded, and PumpOutput
// sends it on directly or through ResampleBlock and m_queueResampled. m_nNextSample is the cursor
// that ties this together: the sample frame the input delivers next. Without a medium or an open
// output, the feeding calls do nothing.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCanvasAudioTrackController, "ZorvikGL::S3DCanvasAudioTrackController",
                               &S3DCanvasBasicMediaController::m_RuntimeClass,
                               &S3DCanvasAudioTrackController::CreateObject)

namespace {

// Positions past this many milliseconds (24 days) are held there: the
// sample index of any frequency then fits 64 bits.
constexpr double kMaxTrackMilliseconds = 2147483648.0;
// Formats of more channels than this are not played.
constexpr uint32_t kMaxTrackChannels = 64;

// Only whole-byte depths from 8 to 32 bits pass. PumpOutput divides by a frame size made from the
// channel count, so zero channels must be refused here.
bool IsPlayableFormat(const ZGLSoundFormat& format) {
  return format.frequency > 0 && format.channels > 0 && format.channels <= kMaxTrackChannels &&
         format.bitsPerSample >= 8 && format.bitsPerSample <= 32 && format.bitsPerSample % 8 == 0;
}

}  // namespace

S3DCanvasAudioTrackController::S3DCanvasAudioTrackController() : S3DCanvasBasicMediaController(u"audio_track") {
  using C = S3DSceneComposer;
  constexpr uint32_t slider = C::attrCategory1 | C::attrUIScalarSlider;
  AddParameterDescriptor(u"volume", C::typeScalar, slider, u"音量", nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"pan", C::typeScalar, slider, u"パン", nullptr, -1.0, 1.0);
  // The limits shown for the pitch are the ones ResamplerPitch enforces during playback.
  AddParameterDescriptor(u"pitch", C::typeScalar, slider, u"ピッチ", u"再生速度比", kMinPitch, kMaxPitch);
}

S3DCanvasAudioTrackController::~S3DCanvasAudioTrackController() { CloseAudio(); }

VKLObject* S3DCanvasAudioTrackController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DCanvasAudioTrackController);
}

double S3DCanvasAudioTrackController::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowVolume: return m_dVolume;
    case rowPan: return m_dPan;
    case rowPitch: return m_dSpeed;
    default: return S3DCanvasBasicMediaController::GetScalarParameter(index);
  }
}

// Values are stored as given. Volume and pan reach the output at the next Sync, and the pitch is
// brought into range only when a block is pumped.
void S3DCanvasAudioTrackController::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowVolume: m_dVolume = value; return;
    case rowPan: m_dPan = value; return;
    case rowPitch: m_dSpeed = value; return;
    default: S3DCanvasBasicMediaController::SetScalarParameter(index, value); return;
  }
}

bool S3DCanvasAudioTrackController::IsParameterValidation(uint32_t index) {
  return index >= kBasicRowCount && S3DCanvasBasicMediaController::IsParameterValidation(index);
}

bool S3DCanvasAudioTrackController::GetParameterEnumeration(uint32_t index,
                                                            SSystem::SObjectArray<SSystem::SString>& names) {
  // Only the media source row has a list of choices. Without a document the answer is still true,
  // with no names added.
  if (index != rowMediaSource) {
    return false;
  }
  if (S3DSceneComposer* document = GetDocument()) {
    document->GetAssets().ListResourceIds(names, &ZGLAudioPlayerInterface::m_RuntimeClass);
  }
  return true;
}

// ---- the medium

void S3DCanvasAudioTrackController::AdoptClone(ZGLAudioPlayerInterface* clone) {
  // Adopting the clone already held must not delete it.
  if (clone != m_pClone) {
    delete m_pClone;
  }
  m_pClone = clone;
  // The input is obtained from the clone and never deleted here, so the two pointers must change
  // together.
  m_pInput = clone != nullptr ? clone->GetAudioInputStream() : nullptr;
}

void S3DCanvasAudioTrackController::OpenMedia() {
  // Any return below leaves m_pInput null, which turns Play, Sync, Pause and Resume into no-ops.
  CloseAudio();
  S3DSceneComposer* document = GetDocument();
  if (m_strMediaSource.GetLength() == 0 || document == nullptr) {
    return;
  }
  auto* player = vkl_cast<ZGLAudioPlayerInterface>(
      document->GetAssets().FindObject(m_strMediaSource.GetString(), &ZGLAudioPlayerInterface::m_RuntimeClass));
  if (player == nullptr) {
    return;
  }
  // Seeking and reading happen on a clone owned by this controller, not on the player kept in the
  // assets.
  AdoptClone(player->ClonePlayer());
  if (m_pClone != nullptr && m_pClone->GetSampleFrequency() != 0) {
    // Sample frames over frequency give seconds: 441000 at 44100 Hz is 10.
    m_dSeekMaximum = static_cast<double>(m_pClone->GetTotalLength()) / m_pClone->GetSampleFrequency();
  }
}

// Stop touches only the output and the queues, so it can run after the clone is gone.
void S3DCanvasAudioTrackController::CloseAudio() {
  m_pInput = nullptr;
  AdoptClone(nullptr);
  Stop();
}

double S3DCanvasAudioTrackController::GetDuration() {
  ZGLSoundFormat format{};
  if (m_pInput == nullptr || m_pInput->GetAudioFormat(&format) != 0 || format.frequency == 0) {
    return 0.0;
  }
  return static_cast<double>(m_pInput->GetAudioLength()) / format.frequency;
}

// ---- playback

void S3DCanvasAudioTrackController::ChannelVolumes(double volume, double pan, float out[2]) {
  // Panning lowers one side and never raises the other: volume 0.8 with pan 0.5 gives 0.4 and 0.8,
  // and pan 0 gives 0.8 on both.
  out[0] = static_cast<float>(volume * std::clamp(1.0 - pan, 0.0, 1.0));
  out[1] = static_cast<float>(volume * std::clamp(1.0 + pan, 0.0, 1.0));
}

void S3DCanvasAudioTrackController::ApplyVolumes() {
  float volumes[2];
  ChannelVolumes(m_dVolume, m_dPan, volumes);
  m_playerOutput.SetVolume(volumes, 2);
}

uint64_t S3DCanvasAudioTrackController::SampleAt(double seconds, const ZGLSoundFormat& format) {
  const double milliseconds = std::round(seconds * 1000.0);
  // Written as a negation so that NaN, for which every comparison is false, also lands on sample
  // 0.
  if (!(milliseconds > 0.0)) {
    return 0;
  }
  // The cap comes before the cast because converting a double too large for the integer type is
  // undefined.
  return zglMilliSecToUnits64(&format, static_cast<uint64_t>(std::min(milliseconds, kMaxTrackMilliseconds)));
}

void S3DCanvasAudioTrackController::ClearQueues() {
  m_queueDecoded.RemoveBlocks(0, m_queueDecoded.GetBlockCount());
  m_queueResampled.RemoveBlocks(0, m_queueResampled.GetBlockCount());
}

void S3DCanvasAudioTrackController::Play(double seconds) {
  if (m_pInput == nullptr || m_pInput->GetAudioFormat(&m_format) != 0 || !IsPlayableFormat(m_format)) {
    return;
  }
  // Leftovers of an earlier playback would otherwise be heard first, perhaps in another format.
  ClearQueues();
  m_flagOutputOpen = m_playerOutput.Open(&m_format) == 0;
  if (!m_flagOutputOpen) {
    return;
  }
  // The cursor and the input's position are set together, here and after a jump; FeedUntil relies
  // on the next read starting at m_nNextSample.
  m_nNextSample = SampleAt(seconds, m_format);
  m_pInput->SeekAudio(static_cast<int64_t>(m_nNextSample));
  StartOutputStream();
  FeedUntil(seconds + kStartLead);
}

// The room is half a second of sound: 88200 bytes for 16-bit stereo at 44100 Hz.
void S3DCanvasAudioTrackController::StartOutputStream() {
  // Room for what is decoded ahead, with a margin.
  m_playerOutput.PrepareStream(m_format.GetBytesPerSecond() / 2);
  // Set before playing starts, so that the first sound already has the right volume and pan.
  ApplyVolumes();
  m_playerOutput.Play(0);
}

void S3DCanvasAudioTrackController::Sync(double seconds) {
  if (m_flagOutputOpen && m_pInput != nullptr) {
    ApplyVolumes();
    FeedUntil(seconds + kFrameLead);
  }
}

// Only the output halts. The queues and the cursor keep their state, so Resume goes on from the
// same place.
void S3DCanvasAudioTrackController::Pause() {
  if (m_pInput != nullptr) {
    m_playerOutput.Pause();
  }
}

void S3DCanvasAudioTrackController::Resume() {
  if (m_pInput != nullptr) {
    m_playerOutput.Restart();
  }
}

void S3DCanvasAudioTrackController::Stop() {
  if (m_flagOutputOpen) {
    m_playerOutput.Close();
    m_flagStarted = false;
    m_flagOutputOpen = false;
  }
  ClearQueues();
}

void S3DCanvasAudioTrackController::FeedUntil(double seconds) {
  if (!m_flagOutputOpen || m_pInput == nullptr) {
    return;
  }
  const uint64_t target = SampleAt(seconds, m_format);
  // The most one call may decode, which is also the largest step forward that does not count as a
  // jump.
  const uint64_t window = std::min<uint64_t>(static_cast<uint64_t>(m_format.frequency * kMaxFeedSeconds),
                                             SSystem::kMaxSoundBlockSamples);
  // The first test catches steps backwards before the unsigned difference could wrap.
  if (target < m_nNextSample || target - m_nNextSample > window) {
    // A jump: decode from the play position instead of the stretch between,
    // and drop what the output holds of the old place.
    m_nNextSample = SampleAt(seconds - kFrameLead, m_format);
    m_pInput->SeekAudio(static_cast<int64_t>(m_nNextSample));
    ClearQueues();
    StartOutputStream();
  }
  if (target <= m_nNextSample) {
    return;
  }
  // Limited again because after a jump the distance from the new cursor has not been compared with
  // the window.
  const uint64_t frames = std::min(target - m_nNextSample, window);
  const uint32_t frameBytes = m_format.GetBlockAlign();
  const auto bytes = static_cast<unsigned>(frames * frameBytes);
  uint8_t* place = m_queueDecoded.AllocateWrite(bytes);
  if (place == nullptr) {
    return;
  }
  // The count is in sample frames, while the queue was given room in bytes.
  const unsigned read = m_pInput->ReadAudio(place, static_cast<unsigned>(frames));
  if (read == 0) {
    // Past the end: silence keeps the output running.
    std::memset(place, 0, bytes);
    m_queueDecoded.CommitWrite(bytes);
    // The cursor moves through the silence too; otherwise the target would run away from it and
    // soon look like a jump.
    m_nNextSample += frames;
  } else {
    // After a short read the cursor moves only by what came, so the next call asks for the rest:
    // 600 of 1000 frames read advances it by 600.
    const unsigned kept = std::min<unsigned>(read, static_cast<unsigned>(frames));
    m_queueDecoded.CommitWrite(kept * frameBytes);
    m_nNextSample += kept;
  }
  PumpOutput();
}

// NaN needs its own test, since std::clamp would hand it back unchanged.
double S3DCanvasAudioTrackController::ResamplerPitch(double pitch) {
  return std::isnan(pitch) ? 1.0 : std::clamp(pitch, kMinPitch, kMaxPitch);
}

// Linear interpolation of interleaved 16-bit samples; the result is the number of frames written,
// 0 when nothing was. Each block is resampled from its own first frame, with no position carried
// over between calls.
uint32_t S3DCanvasAudioTrackController::ResampleBlock(const uint8_t* input, uint32_t bytes, uint32_t channels,
                                                      double pitch, SSystem::SQueueBuffer& out) {
  const uint32_t frameBytes = channels * 2;
  const uint32_t e = frameBytes != 0 ? bytes / frameBytes : 0;
  if (e == 0) {
    return 0;
  }
  // A pitch above 1 yields fewer frames, so the sound runs faster: 100 frames become 50 at pitch 2
  // and 200 at pitch 0.5.
  const auto f = static_cast<uint32_t>(std::trunc(e / pitch));
  // Computed in 64 bits so that a size too large for the queue's unsigned count is refused instead
  // of wrapping.
  const uint64_t outBytes = uint64_t{f} * frameBytes;
  if (outBytes == 0 || outBytes > std::numeric_limits<unsigned>::max()) {
    return 0;
  }
  auto* place = reinterpret_cast<int16_t*>(out.AllocateWrite(static_cast<unsigned>(outBytes)));
  if (place == nullptr) {
    return 0;
  }
  const auto* samples = reinterpret_cast<const int16_t*>(input);
  const uint32_t last = e - 1;
  for (uint32_t m = 0; m < f; ++m) {
    // The source position in 1/256 frames. Frame 3 at pitch 1.5 gives 1152, that is frame 4 with
    // weight 128, halfway to frame 5; samples 100 and 200 there mix to 150.
    const auto q = static_cast<int64_t>(m * pitch * 256.0);
    const auto i = static_cast<uint64_t>(q >> 8);
    const int32_t w = i < last ? static_cast<int32_t>(q & 0xff) : 0;
    const uint64_t i0 = std::min<uint64_t>(i, last);
    // At the last frame both neighbours are that frame, so nothing is read past the block and its
    // value is held.
    const uint64_t i1 = i < last ? i + 1 : last;
    for (uint32_t ch = 0; ch < channels; ++ch) {
      const int32_t s0 = samples[i0 * channels + ch];
      const int32_t s1 = samples[i1 * channels + ch];
      place[uint64_t{m} * channels + ch] = static_cast<int16_t>(s0 + (s1 - s0) * w / 256);
    }
  }
  out.CommitWrite(static_cast<unsigned>(outBytes));
  return f;
}

void S3DCanvasAudioTrackController::WriteHead(SSystem::SQueueBuffer& queue) {
  unsigned length = queue.GetQueuedLength();
  unsigned char* head = queue.LockReadBuffer(length);
  if (head == nullptr) {
    return;
  }
  const unsigned taken = m_playerOutput.Write(head, length);
  // What the output did not take stays queued for the next pump. The minimum keeps the queue from
  // giving up more than was locked.
  queue.UnlockReadBuffer(static_cast<int>(std::min(taken, length)));
}

void S3DCanvasAudioTrackController::PumpOutput() {
  if (m_queueDecoded.GetQueuedLength() == 0) {
    return;
  }
  const double pitch = ResamplerPitch(m_dSpeed);
  // ResampleBlock reads 16-bit samples only, so other depths go out at normal speed whatever the
  // pitch. Only one queue is written per call, and decoded sound waits while resampled sound is
  // left.
  if (std::fabs(pitch - 1.0) < 0.001 || m_format.bitsPerSample != 16) {
    // What was resampled before the pitch became 1 goes out first.
    WriteHead(m_queueResampled.GetQueuedLength() != 0 ? m_queueResampled : m_queueDecoded);
    return;
  }
  unsigned length = m_queueDecoded.GetQueuedLength();
  unsigned char* head = m_queueDecoded.LockReadBuffer(length);
  if (head == nullptr) {
    return;
  }
  const uint32_t frameBytes = m_format.channels * 2;
  // Rounded down to whole frames: of 10 bytes in 16-bit stereo, 8 are resampled and 2 stay queued
  // for the next call.
  const uint32_t whole = length / frameBytes * frameBytes;
  ResampleBlock(head, whole, m_format.channels, pitch, m_queueResampled);
  // A block without a whole sample frame is dropped.
  m_queueDecoded.UnlockReadBuffer(static_cast<int>(whole != 0 ? whole : length));
  WriteHead(m_queueResampled);
}

void S3DCanvasAudioTrackController::Draw(ZGLDrawImageParamList*) {}

}  // namespace ZorvikGL
