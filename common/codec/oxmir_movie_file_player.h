// OXMIR::ZGLMovieFilePlayer: reads a QVD movie (a media container of image
// frames and optionally sound) frame by frame.
//
// Records are read up to 30 ahead into a queue; key frames and sound reset
// points are indexed as they pass, so a seek back starts from the nearest
// key frame without reading the file from its start. Lossless movies decode
// every frame into one image. Lossy movies alternate two reference images
// and decode bidirectional frames into a third, against both references:
// a group's bidirectional frames stand before their reference in the file,
// so the reference is taken (and decoded) first and the frames before it
// after, and the frame shown lags one reference behind the newest.
//
// Sound goes to the owner through the overridable operations: a derived
// player opens its output in OpenSoundStream, and while sound plays every
// block the read-ahead meets is decoded and handed to PushSoundData.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_media_file.h"
#include "common/system/s_array.h"

namespace ZorvikGL {
class ZGLMediaOptionalInfo;
class ZGLSmartImage;
}

namespace OXMIR {

class ZGLDecodeBitStream;
class ZGLImageDecoder;
class ZGLSoundDecoder;

class ZORVIK_API ZGLMovieFilePlayer : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLMovieFilePlayer, VKLObject)

 public:
  // Records read ahead at most.
  static constexpr unsigned kPreloadCount = 30;
  // Image slots of a lossy movie: two references and the bidirectional frame.
  static constexpr unsigned kFrameSlots = 3;

  // One record read ahead: its bytes, its chunk id and the frame counter
  // of the read-ahead when it was read.
  struct PreloadBuffer {
    SSystem::SArray<uint8_t> bytes;
    char id[8];
    int64_t nFrame;
  };
  // Where frame nFrame's record begins (a key frame), with the sound
  // samples read before it.
  struct KeyFrameEntry {
    int64_t nFrame;
    int64_t nSample;
    uint64_t nPosition;
  };
  // A "SoundStm" record whose block resets the coder's models: the first
  // sample it holds and the frames read before it.
  struct SoundEntry {
    int64_t nSample;
    int64_t nFrame;
    uint64_t nPosition;
  };

  ZGLMovieFilePlayer();
  ~ZGLMovieFilePlayer() override;
  ZGLMovieFilePlayer(const ZGLMovieFilePlayer&) = delete;
  ZGLMovieFilePlayer& operator=(const ZGLMovieFilePlayer&) = delete;

  // A new image of the size for frames; 24 bits per pixel become 32.
  virtual ZorvikGL::ZGLSmartImage* CreateFrameImage(uint32_t nFormat, int32_t nWidth, int32_t nHeight,
                                                    uint32_t nBitsPerPixel);
  // Nonzero when the owner takes the movie's sound; the base refuses.
  virtual int OpenSoundStream(unsigned nChannels, unsigned nFrequency, unsigned nBitsPerSample);
  virtual void CloseSoundStream();
  virtual void PushSoundData(const void* pBytes, unsigned nBytes);
  // With sound: marks it playing and pushes the sound from the current
  // frame's sample on.
  virtual void BeginSoundPlayback();
  virtual void EndSoundPlayback();

  // Opens the movie over file (owned: deleted when the player closes; on
  // failure it stays the caller's) and shows frame 0. 0, or 1 when the file is no movie, its
  // frames cannot be decoded or the first frame cannot be reached.
  int Open(SSystem::SFileInterface* file, bool owned);
  void Close();
  // Moves count + 1 frames forward (count may be 0 or more); at the end of
  // the stream the current frame becomes the last one.
  int ProceedFrames(int64_t nCount);
  // Shows frame n (clamped to the movie's frames). 0; 1 when nothing is
  // open or the frame's key frame cannot be found.
  int SeekFrame(int64_t nFrame);
  // The image showing the current frame (the first slot when none holds
  // it), or null while closed.
  ZorvikGL::ZGLSmartImage* GetCurrentFrameImage() const;

  // The description's loop points (the first rewind point and the end loop
  // point, frames) and its title, vocal player, composer and arranger, each
  // with its flag when present; the flags only are cleared without a
  // description. 0; 1 while closed.
  int GetOptionalInfo(ZorvikGL::ZGLMediaOptionalInfo& info) const;

  bool IsOpen() const { return m_pDecoder != nullptr; }
  bool IsLossless() const { return m_nPendingBidirectional < 0; }
  bool IsSoundEnabled() const { return m_bSoundEnabled; }
  bool IsSoundPlaying() const { return m_bSoundPlaying; }
  int64_t GetCurrentFrame() const { return m_nCurrentFrame; }
  // Bidirectional frames still queued ahead of the reference taken last
  // (-1 for lossless movies).
  int64_t GetPendingBidirectional() const { return m_nPendingBidirectional; }
  const ZGLMediaFile& GetMediaFile() const { return m_media; }
  uint32_t GetFrameCount() const { return m_media.GetFileHeader().nFrameCount; }
  uint32_t GetTotalTime() const { return m_media.GetFileHeader().nTotalTime; }
  // Milliseconds at which frame n is due (0 without frames).
  int64_t GetFrameTime(int64_t nFrame) const;
  const SSystem::SArray<KeyFrameEntry>& GetKeyFrameIndex() const { return m_keyFrames; }

 private:
  enum RecordKind { kindPalette = -1, kindKey = 0, kindForward = 1, kindBidirectional = 2 };

  PreloadBuffer* ReadAhead();
  bool ReadRecordBytes(SSystem::SArray<uint8_t>& out, uint64_t nLimit);
  void IndexKeyFrame(int64_t nFrame, int64_t nSample, uint64_t nPosition);
  void IndexSoundReset(int64_t nSample, int64_t nFrame, uint64_t nPosition);
  int ReadSoundRecord(uint64_t nNoted, bool bDecode, int64_t nFromSample);
  void FillQueue();
  PreloadBuffer* TakeRecord();
  int RecordKind(const PreloadBuffer& buffer) const;
  void ApplyPalette(const PreloadBuffer& buffer);
  void DecodeRecord(const PreloadBuffer& buffer);
  int DecodeInto(const PreloadBuffer& buffer, unsigned nSlot, bool bDifference,
                 const ZorvikGL::ZGLSmartImage* pForward, const ZorvikGL::ZGLSmartImage* pBackward);
  int PositionOnKeyFrame(int64_t nKey);
  int ReadForwardTo(int64_t nKey);
  void PushSoundFromCurrentFrame();

  ZGLMediaFile m_media;
  ZGLImageDecoder* m_pDecoder = nullptr;
  ZGLSoundDecoder* m_pSoundDecoder = nullptr;
  ZGLDecodeBitStream* m_pBitStream = nullptr;
  ZorvikGL::ZGLSmartImage* m_slots[kFrameSlots] = {};
  int64_t m_slotFrames[kFrameSlots] = {-1, -1, -1};
  ZorvikGL::ZGLSmartImage* m_pScratch = nullptr;  // a frame decodes here and replaces its slot when whole
  unsigned m_nSlotCount = 0;
  unsigned m_nNewest = 1;
  SSystem::SObjectArray<PreloadBuffer> m_queue;
  int64_t m_nPendingBidirectional = -1;
  SSystem::SArray<KeyFrameEntry> m_keyFrames;
  SSystem::SArray<SoundEntry> m_soundResets;
  int64_t m_nCurrentFrame = -1;
  int64_t m_nReadFrame = 0;
  int64_t m_nReadSample = 0;
  bool m_bSoundEnabled = false;
  bool m_bSoundPlaying = false;
  SSystem::SArray<uint8_t> m_soundSamples;
};

}  // namespace OXMIR
