// OXMIR::ZGLSoundFilePlayer: reads the coded sound of a WVZ file (a media
// container of "SoundStm" records) block by block and decodes it to PCM.
//
// Up to two blocks are read ahead. Blocks whose header marks a seek point
// (their coder models start afresh) are indexed with their record's place
// as they pass, so a seek decodes forward from the nearest seek point. At
// the end of the stream the reader wraps round to the first block, and a
// queued block starting at frame 0 tells that the end was reached.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_media_file.h"
#include "common/codec/oxmir_sound_decoder.h"
#include "common/system/s_array.h"
#include "common/system/s_byte_buffer.h"

namespace OXMIR {

class ZGLDecodeBitStream;

class ZORVIK_API ZGLSoundFilePlayer : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSoundFilePlayer, VKLObject)

 public:
  // Blocks read ahead at most.
  static constexpr unsigned kPreloadCount = 2;

  // One "SoundStm" record: its coded bytes (the buffer), its block header
  // and the sample frame it starts at.
  class PreloadBuffer : public SSystem::SByteBuffer {
   public:
    uint8_t header[SOUND_BLOCK_HEADER::kSize] = {};
    uint64_t nStart = 0;

    uint32_t GetFrameCount() const;
    bool IsSeekPoint() const;
    // Whether frame lies in the block.
    bool Contains(uint64_t nFrame) const { return nFrame >= nStart && nFrame - nStart < GetFrameCount(); }
  };

  // A block at which decoding may start: its first frame and the place of
  // its record in the stream.
  struct SeekEntry {
    uint64_t nFrame;
    uint64_t nPosition;
  };

  ZGLSoundFilePlayer() = default;
  ~ZGLSoundFilePlayer() override;
  ZGLSoundFilePlayer(const ZGLSoundFilePlayer&) = delete;
  ZGLSoundFilePlayer& operator=(const ZGLSoundFilePlayer&) = delete;

  // Opens the container over file (deleted when the player closes if
  // owned; on failure it stays the caller's) and queues the first block.
  // 0; 1 when file is no media container, holds no sound or sound the
  // decoder refuses.
  virtual int Open(SSystem::SFileInterface* file, bool owned);
  virtual void Close();
  // Decodes the block holding frame into out; offset receives where that
  // frame's bytes begin. Nonzero on success; 0 when no block holds the frame
  // or the block fails to decode.
  virtual int SeekAndDecode(uint64_t nFrame, SSystem::SArray<uint8_t>& out, unsigned& nOffset);
  // True when the next block is the stream's first again (read one ahead
  // when none is queued).
  virtual bool IsEndOfStream();
  // Decodes the next block into out (resized to its PCM). Nonzero on
  // success; 0 without block or when it fails to decode.
  virtual int DecodeNextBlock(SSystem::SArray<uint8_t>& out);
  // Fills the queue and takes its first block (the caller's to delete), or
  // null.
  virtual PreloadBuffer* PopBlock();
  // Queues block when there is room, else deletes it.
  virtual void PushBlock(PreloadBuffer* pBlock);

  bool IsOpen() const { return m_pBitStream != nullptr; }
  const ZGLMediaFile& GetMediaFile() const { return m_media; }
  const SSystem::SArray<SeekEntry>& GetSeekIndex() const { return m_seekIndex; }
  // Bytes of one interleaved sample frame of the decoded PCM.
  unsigned GetFrameBytes() const;

 private:
  // The next record as a block, wrapping round at the end of the stream;
  // null for an empty stream or a damaged record (the sound ends there).
  PreloadBuffer* ReadNextBlock();
  // Reads the record entered at the stream's position into a block; null
  // when it is damaged or beyond the caps.
  PreloadBuffer* ReadBlockRecord(uint64_t nPosition);
  void AddSeekPoint(uint64_t nFrame, uint64_t nPosition);
  // The index of the last seek point at or before frame, or -1.
  int64_t FindSeekPoint(uint64_t nFrame) const;
  // Makes the first queued block the one holding frame; 0, or 1 when none
  // does.
  int SeekBlock(uint64_t nFrame);
  int SeekInQueue(uint64_t nFrame);
  // Walks record headers from the index's last seek point to the record
  // holding frame, indexing seek points; the index of the last one met, or
  // -1 when the stream ends first.
  int64_t ScanForSeekPoint(uint64_t nFrame);
  int DecodeBlock(PreloadBuffer& block, SSystem::SArray<uint8_t>& out);
  void FillQueue();

  ZGLMediaFile m_media;
  SSystem::SFileInterface* m_pFile = nullptr;
  bool m_bOwnsFile = false;
  ZGLSoundDecoder m_decoder;
  ZGLDecodeBitStream* m_pBitStream = nullptr;
  SSystem::SObjectArray<PreloadBuffer> m_queue;
  uint64_t m_nNextPosition = 0;
  SSystem::SArray<SeekEntry> m_seekIndex;
  SSystem::SArray<uint8_t> m_scratch;
};

}  // namespace OXMIR
