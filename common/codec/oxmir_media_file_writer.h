// OXMIR::ZGLMediaFileWriter: writes the media container that ZGLMediaFile
// reads: the header records, then a stream of key frames, forward and
// bidirectional difference frames, palettes and coded sound, and at the end
// the file header again with the final counts.
//
// Each frame is coded both as a key frame and, when a reference exists, as
// a difference from it; the smaller one is written (differences get a
// margin that shrinks as the group goes on). Lossy movies keep the frames
// between two references back and code them against both once the next
// reference is known; every reference is reconstructed by decoding what was
// written, so differences are taken against exactly what a reader sees.
// In file order a group reads: its bidirectional frames, the sound queued
// meanwhile, then its reference frame.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_coding_presets.h"
#include "common/codec/oxmir_media_file.h"

namespace ZorvikGL {
class ZGLImageObject;
class ZGLSmartImage;
}  // namespace ZorvikGL

namespace OXMIR {

class ZGLImageEncoder;
class ZGLSoundEncoder;

class ZORVIK_API ZGLMediaFileWriter : public ZGLMediaFile {
  VKL_DECLARE_RUNTIME_CLASS(ZGLMediaFileWriter, ZGLMediaFile)

 public:
  // Kinds of container, each with its description in the file header.
  enum Kind { kindImage = 0, kindSound = 1, kindMovie = 2 };

  ZGLMediaFileWriter();
  ~ZGLMediaFileWriter() override;
  ZGLMediaFileWriter(const ZGLMediaFileWriter&) = delete;
  ZGLMediaFileWriter& operator=(const ZGLMediaFileWriter&) = delete;

  // Every operation below returns 0, or 1 when called out of its state
  // (then nothing is written) or when writing or coding fails.

  // Closes any open file and starts a container of the kind over file
  // (deleting it when it closes if owned; with owned a failure deletes it).
  int Create(SSystem::SFileInterface* file, int nKind, bool owned);
  // Opens "Header  " and writes the file header. A group length of 0 is 1.
  int WriteHeader(uint32_t nKeyFrameInterval, uint32_t nSoundResetInterval, uint32_t nGroupLength);
  int WriteImageInfo(const IMAGE_INFORMATION& info);
  // "SoundInf": the record of the coded sound; its sample count is
  // rewritten with the total when the stream ends.
  int WriteSoundInfo(const SOUND_INFORMATION& info);
  // "descript": FF FE and the text in UTF-16LE.
  int WriteDescription(const char16_t* pText);
  // "Sequence": entry i shows frame pFrames[i] for its share of nTotalTime
  // (floor((i + 1) * total / count) - floor(i * total / count)); the count
  // becomes the file header's frame count.
  int WriteSequence(const uint32_t* pFrames, unsigned nCount, uint32_t nTotalTime);
  // Leaves "Header  ".
  int EndHeader();
  // The key-frame parameters; the forward and bidirectional ones derive
  // from them by the factors of fields 12 and 13.
  void SetCodingParameters(const IMAGE_ENCODER_PARAMETER& parameters);

  // Writing: ends an open stream as EndStream(0) does, then closes the file.
  void Close() override;
  // Prepares the coders for what the header holds and opens "Stream  ".
  virtual int BeginStream();
  virtual int WritePalette(const uint32_t* pEntries, unsigned nCount);
  // nCount sample frames of interleaved PCM in the sound information's
  // format: queued until the next reference frame when the file holds
  // frames, else coded at once as one "SoundStm" record.
  virtual int WriteSoundData(const void* pSamples, unsigned nCount);
  // The image's selected frame, in the frame format of the image
  // information.
  virtual int WriteFrame(ZorvikGL::ZGLImageObject* pImage);
  // Writes the frames still held back (the last of them as a key frame) and
  // the queued sound, leaves "Stream  " and rewrites the file header with
  // the frame count and nClosingValue as the total time.
  virtual int EndStream(uint32_t nClosingValue);

  int GetState() const { return m_nState; }
  const IMAGE_ENCODER_PARAMETER& GetKeyParameters() const { return m_keyParameters; }
  const IMAGE_ENCODER_PARAMETER& GetForwardParameters() const { return m_forwardParameters; }
  const IMAGE_ENCODER_PARAMETER& GetBidirectionalParameters() const { return m_bidirectionalParameters; }
  // The reconstruction of the latest reference frame, as a reader decodes
  // it (null outside a stream of frames).
  ZorvikGL::ZGLSmartImage* GetReferenceImage() const { return m_pReference; }
  uint64_t GetFramesWritten() const { return m_nFramesWritten; }

  // The sound encoder's tuning; taken at BeginStream.
  SOUND_CODING_PARAMETERS m_soundParameters;

 private:
  enum State { stateClosed = 0, stateCreated = 1, stateHeader = 2, stateStream = 3 };

  bool IsLossy() const { return m_imageInfo.dwTransformation != kImageLossless; }
  ZorvikGL::ZGLSmartImage* NewFrameImage() const;
  void ReleaseCoders();
  int WriteRecord(const char* pId, const void* pData, size_t nLength);
  int WriteSoundRecord(const uint8_t* pSamples, uint32_t nCount, bool bReset);
  int WriteQueuedSound();
  int CodeFrame(ZGLImageEncoder& encoder, ZorvikGL::ZGLSmartImage& image, uint32_t nFlags,
                SSystem::SArray<uint8_t>& out);
  int TryDifference(bool& bKeyRequired, SSystem::SArray<uint8_t>& out);
  int Reconstruct(const SSystem::SArray<uint8_t>& record, bool bKey);
  int WriteDelayedFrames();
  int RewriteHeader(uint32_t nClosingValue);

  int m_nState = stateClosed;
  uint32_t m_nKeyFrameInterval = 0;
  uint32_t m_nSoundResetInterval = 0;
  uint32_t m_nGroupLength = 1;
  uint64_t m_nFramesWritten = 0;
  uint64_t m_nSinceReference = 0;
  uint64_t m_nSoundRecords = 0;
  uint64_t m_nSoundSamples = 0;
  bool m_bKeySinceSound = false;
  bool m_bSequence = false;
  uint64_t m_nHeaderEnd = 0;
  uint64_t m_nSoundInfoPosition = 0;

  IMAGE_ENCODER_PARAMETER m_keyParameters = {};
  IMAGE_ENCODER_PARAMETER m_forwardParameters = {};
  IMAGE_ENCODER_PARAMETER m_bidirectionalParameters = {};
  ZGLImageEncoder* m_pKeyEncoder = nullptr;
  ZGLImageEncoder* m_pDifferenceEncoder = nullptr;
  ZGLSoundEncoder* m_pSoundEncoder = nullptr;
  ZorvikGL::ZGLSmartImage* m_pReference = nullptr;
  ZorvikGL::ZGLSmartImage* m_pCurrent = nullptr;
  ZorvikGL::ZGLSmartImage* m_pReconstruction = nullptr;
  SSystem::SArray<ZorvikGL::ZGLSmartImage*> m_delayed;
  SSystem::SArray<uint32_t> m_delayedFlags;
  SSystem::SArray<uint8_t> m_soundQueue;
};

}  // namespace OXMIR
