// ZorvikGL::ZGLDSAudioStream: the sound of a media file, demultiplexed and
// decoded by libav a little ahead of the output on a thread of its own, and
// converted to 16-bit interleaved PCM at the stream's own rate and channels.
//
// Positions count sample frames from the start of the sound. A seek empties
// what was decoded ahead and decodes again from the frame asked for (frames
// before it are dropped, so the first frame fed is that one); a stop frame
// ends the sound early, and raising it again lets the decoding go on.
// Damaged packets are skipped; a run of failures ends the sound there, as
// the end of the file does (ZGLDSDemuxedStream).
//
// Locks: the queue lock guards the decoded frames, the seek request and the
// counters, and is never held while libav works; the decoding lock keeps
// one decoding step at a time. Feed holds the queue lock while it writes to
// the output.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"
#include "common/zorvikgl/zgl_sound_format.h"

namespace ZorvikGL {

class ZGLDSFileSource;
class ZGLSoundPlayerInterface;

class ZORVIK_API ZGLDSAudioStream {
 public:
  static constexpr unsigned maxChannels = 8;
  // Decoded ahead of what the output took.
  static constexpr unsigned aheadMilliseconds = 500;
  static constexpr int64_t noStopFrame = INT64_MAX;

  ZGLDSAudioStream();
  ~ZGLDSAudioStream();
  ZGLDSAudioStream(const ZGLDSAudioStream&) = delete;
  ZGLDSAudioStream& operator=(const ZGLDSAudioStream&) = delete;

  // Opens the main sound stream of source and takes the source over (0);
  // 1 when there is none or it cannot be decoded, the source left to the
  // caller.
  int Open(ZGLDSFileSource* source);
  // Ends the thread and frees everything.
  void Close();
  bool IsOpen() const;
  // The PCM the stream delivers (16-bit, the stream's rate and channels).
  const ZGLSoundFormat& GetFormat() const;
  // The length in frames, 0 when the file does not tell.
  int64_t GetTotalFrames() const;

  // Starts the thread that decodes ahead; 0, or 1 when it cannot start.
  int StartThread();
  // One step of decoding (a seek asked for, or a packet's frames); false
  // once nothing more will come. The thread calls it; without a thread,
  // callers may.
  bool DecodeStep();

  void Seek(int64_t frame);
  void SetStopFrame(int64_t frame);
  // Writes decoded frames to output until it takes less than offered or the
  // stop frame is reached.
  void Feed(ZGLSoundPlayerInterface& output);
  // The frame the next Feed begins with.
  int64_t GetFedFrame();
  // Nothing is left to feed and nothing more will be decoded.
  bool IsDrained();
  // Waits up to msecTimeout until aheadMilliseconds / 5 are decoded ahead or
  // the stream is drained.
  void WaitForData(unsigned msecTimeout);

 private:
  struct State;
  State* m_pState;
};

}  // namespace ZorvikGL
