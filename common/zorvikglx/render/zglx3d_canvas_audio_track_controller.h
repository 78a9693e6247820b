// ZorvikGL::S3DCanvasAudioTrackController: the "audio_track" controller. It
// plays the sound of a document's audio asset in step with the
// composition's timeline (the media base): on its own clone of the asset's
// player, so that several tracks play one asset independently, decoding
// ahead of the play position (0.1 s at the start, 0.2 s at each frame) into
// a queue it hands to an output player of its own, and resampling 16-bit
// sound when the pitch is not 1. It has no 2D placement and draws nothing.
//
// A jump on the timeline (the position behind what was decoded, or more
// than a second ahead of it) seeks the decoder instead of decoding the
// stretch in between, so no call decodes more than a second of sound, and
// restarts the output stream, so that the old place is not heard on.
#pragma once

#include <cstdint>

#include "common/system/s_queue_buffer.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_sound_player.h"
#include "common/zorvikglx/render/zglx3d_canvas_media_controller.h"

namespace ZorvikGL {

class ZGLAudioInputStream;
class ZGLAudioPlayerInterface;

class ZORVIK_API S3DCanvasAudioTrackController : public S3DCanvasBasicMediaController {
  VKL_DECLARE_RUNTIME_CLASS(S3DCanvasAudioTrackController, S3DCanvasBasicMediaController)

 public:
  enum : uint32_t { rowVolume = 13, rowPan, rowPitch };
  static constexpr uint32_t kAudioRowCount = 16;
  // Seconds decoded ahead of the position when playback starts and at each
  // frame.
  static constexpr double kStartLead = 0.1;
  static constexpr double kFrameLead = 0.2;
  // A target further ahead of the decoded position than this seeks.
  static constexpr double kMaxFeedSeconds = 1.0;
  // The pitch the resampler works with: the slider's range.
  static constexpr double kMinPitch = 0.125;
  static constexpr double kMaxPitch = 8.0;

  S3DCanvasAudioTrackController();
  ~S3DCanvasAudioTrackController() override;
  // The creation function of the "audio_track" tag.
  static VKLObject* CreateObject();

  ZGLAudioPlayerInterface* GetClonedPlayer() const { return m_pClone; }
  ZGLAudioInputStream* GetInputStream() const { return m_pInput; }
  bool IsOutputOpen() const { return m_flagOutputOpen; }
  uint64_t GetNextSample() const { return m_nNextSample; }
  unsigned GetDecodedBytes() const { return m_queueDecoded.GetQueuedLength(); }
  ZGLSoundPlayer& GetOutputPlayer() { return m_playerOutput; }
  double GetVolume() const { return m_dVolume; }
  double GetPan() const { return m_dPan; }

  double GetScalarParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  // The placement rows (0 to 5) are not the audio track's.
  bool IsParameterValidation(uint32_t index) override;
  // media_source: the document's assets whose object plays sound.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;

  void OpenMedia() override;
  void Play(double seconds) override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
  void Sync(double seconds) override;
  double GetDuration() override;
  void Draw(ZGLDrawImageParamList* list) override;

  // Forgets the input stream, deletes the clone, then as Stop.
  void CloseAudio();
  // Decodes up to seconds into the decoded queue (silence past the end),
  // then PumpOutput.
  void FeedUntil(double seconds);
  // Hands the head of the decoded queue to the output player, resampled
  // when the pitch is not 1.
  void PumpOutput();

  // Left and right gain of volume and pan.
  static void ChannelVolumes(double volume, double pan, float out[2]);
  // The pitch the resampler uses: held within kMinPitch to kMaxPitch, 1
  // for not a number.
  static double ResamplerPitch(double pitch);
  // Resamples bytes of 16-bit sound of channels channels by pitch
  // (linear, 8-bit fraction) and appends the result to out: the output
  // frames, trunc(input frames / pitch).
  static uint32_t ResampleBlock(const uint8_t* input, uint32_t bytes, uint32_t channels, double pitch,
                                SSystem::SQueueBuffer& out);
  // The sample frame of seconds at frequency (none before 0, held within a
  // range that cannot overflow).
  static uint64_t SampleAt(double seconds, const ZGLSoundFormat& format);

 protected:
  // Adopts clone as the cloned player (the former one deleted) with its
  // input stream.
  void AdoptClone(ZGLAudioPlayerInterface* clone);
  void ApplyVolumes();
  // A new output stream (what the old one held is dropped), playing.
  void StartOutputStream();
  // Empties both queues.
  void ClearQueues();

  ZGLAudioPlayerInterface* m_pClone = nullptr;
  ZGLAudioInputStream* m_pInput = nullptr;
  ZGLSoundFormat m_format{};
  ZGLSoundPlayer m_playerOutput;
  SSystem::SQueueBuffer m_queueDecoded;
  SSystem::SQueueBuffer m_queueResampled;
  bool m_flagOutputOpen = false;
  uint64_t m_nNextSample = 0;
  double m_dVolume = 1.0;
  double m_dPan = 0.0;

 private:
  // Writes the head block of queue to the output player and consumes what
  // it took.
  void WriteHead(SSystem::SQueueBuffer& queue);
};

}  // namespace ZorvikGL
