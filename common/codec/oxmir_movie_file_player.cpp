// OXMIR::ZGLMovieFilePlayer.
#include "common/codec/oxmir_movie_file_player.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_image_decoder.h"
#include "common/codec/oxmir_image_geometry.h"
#include "common/codec/oxmir_media_tag_info.h"
#include "common/codec/oxmir_sound_decoder.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_media_optional_info.h"
#include "common/zorvikgl/zgl_smart_image.h"

namespace OXMIR {

// Plays a media container by reading its records ahead into a queue, decoding frames into image
// slots and handing decoded sound to the sound stream functions. ReadAhead moves through the file
// and notes where key frames and sound resets lie; TakeRecord hands records out in decoding order;
// ProceedFrames and SeekFrame choose what to decode and which frame is current. The file position,
// m_nReadFrame and m_nReadSample describe one place in the stream, so code that moves one must
// move the others. Open must succeed before frames can be sought, and Close returns the state to
// its starting values.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLMovieFilePlayer, "OXMIR::ZGLMovieFilePlayer", VKLObject)

namespace {

// Records in a row that are neither frames nor palettes before the
// read-ahead gives up.
constexpr unsigned kMovieSkippedRecordLimit = 1024;
// The bytes of a "Palette " record taken: 256 entries.
constexpr uint64_t kMoviePaletteBytes = 1024;

bool IsMovieFrameId(const char* pId) {
  return std::memcmp(pId, "ImageFrm", 8) == 0 || std::memcmp(pId, "DiffeFrm", 8) == 0;
}

// The index of the last entry whose key is at most nKey, or -1.
template <class Entry, class Key>
int64_t LastEntryAtOrBefore(const SSystem::SArray<Entry>& entries, int64_t nKey, Key key) {
  // The entries must be sorted by key. upper_bound finds the first entry beyond nKey and the one
  // before it is the answer: with keys 0, 30, 60 and nKey 45 it stops at index 2 and the result is
  // 1.
  const Entry* pBegin = entries.GetData();
  const Entry* pEnd = pBegin + entries.GetLength();
  const Entry* pAfter =
      std::upper_bound(pBegin, pEnd, nKey, [&key](int64_t n, const Entry& entry) { return n < key(entry); });
  return pAfter - pBegin - 1;
}

}  // namespace

ZGLMovieFilePlayer::ZGLMovieFilePlayer() = default;

ZGLMovieFilePlayer::~ZGLMovieFilePlayer() { Close(); }

ZorvikGL::ZGLSmartImage* ZGLMovieFilePlayer::CreateFrameImage(uint32_t nFormat, int32_t nWidth, int32_t nHeight,
                                                              uint32_t nBitsPerPixel) {
  auto* pImage = new ZorvikGL::ZGLSmartImage;
  // 24-bit images get a 32-bit buffer. On success the caller owns the image.
  if (pImage->CreateBuffer(nWidth, nHeight, nFormat, nBitsPerPixel == 24 ? 32 : nBitsPerPixel) != 0) {
    delete pImage;
    return nullptr;
  }
  return pImage;
}

// Returning 0 tells Open that there is no sound output: m_bSoundEnabled then stays false and sound
// records are counted but not decoded.
int ZGLMovieFilePlayer::OpenSoundStream(unsigned, unsigned, unsigned) { return 0; }

void ZGLMovieFilePlayer::CloseSoundStream() {}

void ZGLMovieFilePlayer::PushSoundData(const void*, unsigned) {}

void ZGLMovieFilePlayer::BeginSoundPlayback() {
  if (m_bSoundEnabled) {
    // From here on ReadAhead decodes and pushes the sound it meets; the call below supplies the
    // part that the read-ahead has already passed.
    m_bSoundPlaying = true;
    PushSoundFromCurrentFrame();
  }
}

void ZGLMovieFilePlayer::EndSoundPlayback() { m_bSoundPlaying = false; }

int64_t ZGLMovieFilePlayer::GetFrameTime(int64_t nFrame) const {
  const uint32_t nCount = GetFrameCount();
  // Multiplies before dividing to keep the precision: frame 7 of 30 over a total of 1000 gives
  // 7000 / 30 = 233. A count of 0 gives 0.
  return nCount != 0 ? nFrame * GetTotalTime() / nCount : 0;
}

// Keeps m_keyFrames sorted and free of duplicates, as the binary search needs. The same stretch of
// file may be read many times, so a known frame keeps its first entry. With no earlier entry i is
// -1 and the insertion goes to the front.
void ZGLMovieFilePlayer::IndexKeyFrame(int64_t nFrame, int64_t nSample, uint64_t nPosition) {
  const int64_t i = LastEntryAtOrBefore(m_keyFrames, nFrame, [](const KeyFrameEntry& e) { return e.nFrame; });
  if (i >= 0 && m_keyFrames[static_cast<unsigned>(i)].nFrame == nFrame) {
    return;
  }
  m_keyFrames.InsertAt(static_cast<unsigned>(i + 1), KeyFrameEntry{nFrame, nSample, nPosition});
}

// Works as IndexKeyFrame does, but is ordered by sample number, because playback looks up resets
// by time.
void ZGLMovieFilePlayer::IndexSoundReset(int64_t nSample, int64_t nFrame, uint64_t nPosition) {
  const int64_t i = LastEntryAtOrBefore(m_soundResets, nSample, [](const SoundEntry& e) { return e.nSample; });
  if (i >= 0 && m_soundResets[static_cast<unsigned>(i)].nSample == nSample) {
    return;
  }
  m_soundResets.InsertAt(static_cast<unsigned>(i + 1), SoundEntry{nSample, nFrame, nPosition});
}

bool ZGLMovieFilePlayer::ReadRecordBytes(SSystem::SArray<uint8_t>& out, uint64_t nLimit) {
  // The entered record's length is already cut to what the file holds.
  const SSystem::SChunkFile::CHUNK_RECORD* pChunk = m_media.GetCurrentChunk();
  const uint64_t nPosition = m_media.GetPosition();
  // The position counts within the entered record, so after a block header has been read only the
  // rest is taken. Anything beyond nLimit is left unread; a short read returns false.
  const uint64_t nLength = std::min(pChunk->length > nPosition ? pChunk->length - nPosition : 0, nLimit);
  out.SetLength(static_cast<unsigned>(nLength));
  return nLength == 0 || m_media.Read(out.GetData(), static_cast<unsigned>(nLength)) == nLength;
}

// nNoted is the position in front of the record, where a later seek must land to enter it again.
// Samples before nFromSample are decoded but not pushed.
int ZGLMovieFilePlayer::ReadSoundRecord(uint64_t nNoted, bool bDecode, int64_t nFromSample) {
  uint8_t bytes[SOUND_BLOCK_HEADER::kSize];
  if (m_media.Read(bytes, sizeof(bytes)) != sizeof(bytes)) {
    return 1;
  }
  SOUND_BLOCK_HEADER header;
  header.Read(bytes);
  // A block that resets the models is a place where decoding can start. It is indexed before
  // m_nReadSample advances, so the entry names the block's first sample.
  if ((header.nFlags & kSoundBlockResetModels) != 0) {
    IndexSoundReset(m_nReadSample, m_nReadFrame, nNoted);
  }
  const int64_t nFirst = m_nReadSample;
  // Counted even when the block is not decoded; otherwise later resets would be indexed at the
  // wrong sample.
  m_nReadSample += header.nSampleCount;
  if (!bDecode || m_pSoundDecoder == nullptr || header.nSampleCount > SSystem::kMaxSoundBlockSamples) {
    return 0;
  }
  const SOUND_INFORMATION& info = m_pSoundDecoder->GetInformation();
  const size_t nFrameBytes = size_t{info.nChannels} * (info.nBitsPerSample / 8);
  SSystem::SArray<uint8_t> coded;
  if (nFrameBytes == 0 || !ReadRecordBytes(coded, SSystem::kMaxMediaRecordBytes)) {
    return 1;
  }
  m_soundSamples.SetLength(static_cast<unsigned>(nFrameBytes * header.nSampleCount));
  SSystem::SMemoryReferenceFile input(coded.GetData(), coded.GetLength());
  m_pBitStream->AttachInputStream(&input);
  // Values are counted per channel: 1000 samples of 16-bit stereo take 4000 bytes and hold 2000
  // values.
  const size_t nValues = m_soundSamples.GetLength() / (info.nBitsPerSample / 8);
  const int nResult = m_pSoundDecoder->DecodeSoundBlock(*m_pBitStream, header, m_soundSamples.GetData(), nValues);
  // Detached before the result is looked at, because input is a local that ends with this call.
  m_pBitStream->AttachInputStream(nullptr);
  if (nResult != 0) {
    return 1;
  }
  // For a block starting at sample 900 with 400 samples and nFromSample 1000, 100 samples are
  // skipped and 300 pushed. A block wholly before nFromSample gives an offset equal to the length,
  // and nothing is pushed.
  const int64_t nSkip = std::clamp<int64_t>(nFromSample - nFirst, 0, header.nSampleCount);
  const size_t nOffset = static_cast<size_t>(nSkip) * nFrameBytes;
  if (nOffset < m_soundSamples.GetLength()) {
    PushSoundData(m_soundSamples.GetData() + nOffset, static_cast<unsigned>(m_soundSamples.GetLength() - nOffset));
  }
  return 0;
}

// Returns the next frame or palette, owned by the caller, or null at the end of the stream or at
// the skip limit. Sound records met on the way are handled here, so reading ahead also drives the
// sound.
ZGLMovieFilePlayer::PreloadBuffer* ZGLMovieFilePlayer::ReadAhead() {
  const uint32_t nInterval = m_media.GetFileHeader().nKeyFrameInterval;
  for (unsigned nSkipped = 0; nSkipped < kMovieSkippedRecordLimit; ++nSkipped) {
    // Taken before the record is entered, so that an indexed sound reset points at the record's
    // header.
    const uint64_t nNoted = m_media.GetPosition();
    if (m_media.DescendChunk(nullptr) != 0) {
      return nullptr;
    }
    const char* pId = m_media.GetCurrentChunk()->id;
    const bool bFrame = IsMovieFrameId(pId);
    if (bFrame || m_media.IsChunkID("Palette ")) {
      auto* pBuffer = new PreloadBuffer;
      std::memcpy(pBuffer->id, pId, sizeof(pBuffer->id));
      // A palette gets the number of the frame that follows it, since m_nReadFrame grows only
      // after a frame. PositionOnKeyFrame relies on this to find a key frame's palette.
      pBuffer->nFrame = m_nReadFrame;
      const bool bWhole = bFrame ? m_media.GetCurrentChunk()->length <= SSystem::kMaxMediaRecordBytes : true;
      if (!bWhole || !ReadRecordBytes(pBuffer->bytes, bFrame ? SSystem::kMaxMediaRecordBytes : kMoviePaletteBytes)) {
        pBuffer->bytes.SetLength(0);  // decodes to nothing: the slot keeps what it showed
      }
      m_media.AscendChunk();
      if (bFrame) {
        ++m_nReadFrame;
        // With an interval of 30, reading frame 29 makes m_nReadFrame 30, and the position just
        // behind frame 29 is indexed for frame 30. Palettes and sound between the two are thus
        // read again after a seek. An interval of 0 adds no entries here.
        if (nInterval == 1 || (nInterval != 0 && m_nReadFrame % nInterval == 0)) {
          IndexKeyFrame(m_nReadFrame, m_nReadSample, m_media.GetPosition());
        }
      }
      return pBuffer;
    }
    if (m_media.IsChunkID("SoundStm")) {
      // The result is ignored: a sound record that fails to decode does not stop the pictures, and
      // AscendChunk leaves it in either case.
      ReadSoundRecord(nNoted, m_bSoundEnabled && m_bSoundPlaying, 0);
    }
    m_media.AscendChunk();
  }
  return nullptr;
}

void ZGLMovieFilePlayer::FillQueue() {
  while (m_queue.GetLength() < kPreloadCount) {
    PreloadBuffer* pBuffer = ReadAhead();
    if (pBuffer == nullptr) {
      return;
    }
    m_queue.Add(pBuffer);
  }
}

int ZGLMovieFilePlayer::RecordKind(const PreloadBuffer& buffer) const {
  if (std::memcmp(buffer.id, "ImageFrm", 8) == 0) {
    return kindKey;
  }
  if (std::memcmp(buffer.id, "DiffeFrm", 8) != 0) {
    return kindPalette;
  }
  // Only lossy difference frames can be bidirectional, marked by bit 2 of the second byte. A
  // record too short to hold that byte, such as one emptied by ReadAhead, counts as forward.
  const bool bBidirectional = !IsLossless() && buffer.bytes.GetLength() >= 2 && (buffer.bytes[1] & 2) != 0;
  return bBidirectional ? kindBidirectional : kindForward;
}

// Returns the next record in decoding order, owned by the caller, or null when the queue and the
// stream are used up. Lossless records leave in file order. In lossy movies a bidirectional frame
// needs the reference stored after it, so that one is taken first.
ZGLMovieFilePlayer::PreloadBuffer* ZGLMovieFilePlayer::TakeRecord() {
  if (m_queue.GetLength() < kPreloadCount) {
    if (PreloadBuffer* pBuffer = ReadAhead()) {
      m_queue.Add(pBuffer);
    }
  }
  if (m_queue.GetLength() == 0) {
    return nullptr;
  }
  unsigned nIndex = 0;
  if (!IsLossless()) {
    // Frames passed over earlier now leave from the front. For a queue B1 B2 F3 the first call
    // takes index 2 and sets the count to 2; the next two calls take B1 and B2.
    if (m_nPendingBidirectional > 0) {
      --m_nPendingBidirectional;
    } else {
      while (nIndex < m_queue.GetLength() && RecordKind(*m_queue[nIndex]) == kindBidirectional) {
        ++nIndex;
      }
      if (nIndex == m_queue.GetLength()) {
        nIndex = 0;  // no reference left to lean on: the frames go as they come
      }
      m_nPendingBidirectional = nIndex;
    }
  }
  PreloadBuffer* pTaken = m_queue[nIndex];
  // The slot is cleared first because the queue deletes what it removes, and this record now
  // belongs to the caller.
  m_queue[nIndex] = nullptr;
  m_queue.RemoveBetween(nIndex, 1);
  if (m_queue.GetLength() < kPreloadCount) {
    if (PreloadBuffer* pBuffer = ReadAhead()) {
      m_queue.Add(pBuffer);
    }
  }
  return pTaken;
}

void ZGLMovieFilePlayer::ApplyPalette(const PreloadBuffer& buffer) {
  // Four bytes make an entry, lowest byte first: 10 20 30 00 in hex becomes 0x00302010. An
  // incomplete entry at the end is dropped.
  const unsigned nCount = std::min(buffer.bytes.GetLength(), 1024u) / 4;
  uint32_t entries[256];
  for (unsigned i = 0; i < nCount; ++i) {
    const uint8_t* p = &buffer.bytes[4 * i];
    entries[i] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  for (ZorvikGL::ZGLSmartImage* pImage : m_slots) {
    if (pImage != nullptr) {
      pImage->SetPaletteTable(entries, nCount);
    }
  }
  // The scratch image needs the palette too, since DecodeInto swaps it into a slot.
  if (m_pScratch != nullptr) {
    m_pScratch->SetPaletteTable(entries, nCount);
  }
}

int ZGLMovieFilePlayer::DecodeInto(const PreloadBuffer& buffer, unsigned nSlot, bool bDifference,
                                   const ZorvikGL::ZGLSmartImage* pForward,
                                   const ZorvikGL::ZGLSmartImage* pBackward) {
  // The frame decodes into the scratch image, which takes the slot's place
  // only when it is whole: a damaged frame leaves what the slot showed.
  ZorvikGL::ZGLImageBuffer& target = *m_pScratch->GetImageBuffer();
  ZorvikGL::ZGLImageBuffer& shown = *m_slots[nSlot]->GetImageBuffer();
  // A lossless difference is applied on top of the picture already in the target, so the shown
  // pixels are copied there first. Lossy differences use the references set below instead.
  if (IsLossless() && bDifference) {
    std::memcpy(target.pPixels, shown.pPixels, static_cast<size_t>(shown.pitchLine) * static_cast<size_t>(shown.height));
  }
  m_pDecoder->SetReferences(pForward != nullptr ? const_cast<ZorvikGL::ZGLSmartImage*>(pForward)->GetImageBuffer()
                                                : nullptr,
                            pBackward != nullptr ? const_cast<ZorvikGL::ZGLSmartImage*>(pBackward)->GetImageBuffer()
                                                 : nullptr);
  SSystem::SMemoryReferenceFile input(const_cast<uint8_t*>(buffer.bytes.GetData()), buffer.bytes.GetLength());
  m_pBitStream->AttachInputStream(&input);
  const int nResult = buffer.bytes.GetLength() == 0
                          ? 1
                          : m_pDecoder->DecodeImage(target, target.pPixels, *m_pBitStream,
                                                    bDifference ? kImageDifference : 0);
  m_pBitStream->AttachInputStream(nullptr);
  m_pDecoder->SetReferences(nullptr, nullptr);
  if (nResult == 0) {
    // The former slot image becomes the next scratch image. A pointer obtained earlier from
    // GetCurrentFrameImage may therefore be overwritten by a later decode.
    std::swap(m_slots[nSlot], m_pScratch);
    m_slots[nSlot]->FlushBuffer(ZorvikGL::lockReadWrite);
  }
  return nResult;
}

// Lossless movies use slot 0 alone. In lossy ones slots 0 and 1 alternate as references and slot 2
// takes bidirectional frames. Frame numbers are stored even when decoding fails, so that playback
// still advances over a damaged frame.
void ZGLMovieFilePlayer::DecodeRecord(const PreloadBuffer& buffer) {
  const int nKind = RecordKind(buffer);
  if (nKind == kindPalette) {
    ApplyPalette(buffer);
    return;
  }
  if (IsLossless()) {
    DecodeInto(buffer, 0, nKind != kindKey, nullptr, nullptr);
    m_slotFrames[0] = buffer.nFrame;
    return;
  }
  const unsigned nOlder = 1 - m_nNewest;
  if (nKind == kindBidirectional) {
    // The older reference is the forward one and the newest the backward one; both must already be
    // decoded, which is why TakeRecord reorders.
    DecodeInto(buffer, 2, true, m_slots[nOlder], m_slots[m_nNewest]);
    m_slotFrames[2] = buffer.nFrame;
    return;
  }
  // A new reference overwrites the older one and is predicted from the newest. With m_nNewest 1, a
  // key frame goes to slot 0; the next forward frame then goes to slot 1 and is decoded against
  // slot 0.
  DecodeInto(buffer, nOlder, nKind == kindForward, nKind == kindForward ? m_slots[m_nNewest] : nullptr, nullptr);
  m_slotFrames[nOlder] = buffer.nFrame;
  m_nNewest = nOlder;
}

// Passes over nCount frames and shows the one after them, so 0 means the next frame. Palettes are
// applied on the way and do not count.
int ZGLMovieFilePlayer::ProceedFrames(int64_t nCount) {
  if (!IsOpen()) {
    return 1;
  }
  SSystem::SObjectArray<PreloadBuffer> references;
  for (int64_t i = 0; i < nCount;) {
    PreloadBuffer* pBuffer = TakeRecord();
    if (pBuffer == nullptr) {
      break;
    }
    const int nKind = RecordKind(*pBuffer);
    if (nKind == kindPalette) {
      ApplyPalette(*pBuffer);
      delete pBuffer;
      continue;
    }
    ++i;
    // No other frame is predicted from a bidirectional one, so a skipped one can be dropped
    // undecoded.
    if (nKind == kindBidirectional) {
      delete pBuffer;
    } else {
      references.Add(pBuffer);
    }
  }
  PreloadBuffer* pTarget = TakeRecord();
  while (pTarget != nullptr && RecordKind(*pTarget) == kindPalette) {
    ApplyPalette(*pTarget);
    delete pTarget;
    pTarget = TakeRecord();
  }
  // References skipped over still build the picture: from the newest key
  // frame among them on (a lossless key frame as the target needs none).
  const bool bTargetKey = pTarget != nullptr && IsLossless() && RecordKind(*pTarget) == kindKey;
  unsigned nFirst = 0;
  for (unsigned i = 0; i < references.GetLength(); ++i) {
    if (RecordKind(*references[i]) == kindKey) {
      // The last key frame wins: for skipped records K F F K F nFirst becomes 3 and only the last
      // two are decoded.
      nFirst = i;
    }
  }
  for (unsigned i = nFirst; i < references.GetLength() && !bTargetKey; ++i) {
    DecodeRecord(*references[i]);
  }
  if (pTarget == nullptr) {
    // At the end of the stream the last frame becomes current. In a lossy movie it may still be
    // waiting in the newest reference slot, where GetCurrentFrameImage finds it by number.
    m_nCurrentFrame = std::max<int64_t>(int64_t{GetFrameCount()} - 1, 0);
    return 0;
  }
  DecodeRecord(*pTarget);
  if (IsLossless()) {
    m_nCurrentFrame = m_slotFrames[0];
  } else if (RecordKind(*pTarget) == kindBidirectional) {
    m_nCurrentFrame = m_slotFrames[2];
  } else {
    // A newly decoded reference is not shown yet, because the bidirectional frames before it come
    // first; the older reference is due now. In K0 B1 B2 F3, decoding F3 shows frame 0, then B1
    // and B2 follow, and frame 3 appears when the next reference is decoded.
    m_nCurrentFrame = m_slotFrames[1 - m_nNewest];
  }
  m_nCurrentFrame = std::max<int64_t>(m_nCurrentFrame, 0);
  delete pTarget;
  return 0;
}

int ZGLMovieFilePlayer::ReadForwardTo(int64_t nKey) {
  // At most one pass from where the read-ahead stands to the end and one
  // from the stream's start: a frame the stream does not hold ends the
  // search instead of looping over the file for ever.
  bool bWrapped = false;
  while (m_nReadFrame != nKey) {
    PreloadBuffer* pBuffer = m_nReadFrame < nKey ? ReadAhead() : nullptr;
    if (pBuffer != nullptr) {
      // The record is read only to advance the counters and fill the indexes, so that a later seek
      // to this stretch can jump directly.
      delete pBuffer;
      continue;
    }
    if (bWrapped) {
      return 1;
    }
    bWrapped = true;
    m_media.Seek(0, SSystem::SFileInterface::SeekBegin);
    m_nReadFrame = 0;
    m_nReadSample = 0;
  }
  return 0;
}

// Makes frame nKey the head of the queue with its palettes applied, or returns 1. It tries the
// queued records first, then the index, and last a search through the stream.
int ZGLMovieFilePlayer::PositionOnKeyFrame(int64_t nKey) {
  while (m_queue.GetLength() != 0) {
    const PreloadBuffer& head = *m_queue[0];
    const bool bPalette = RecordKind(head) == kindPalette;
    if (!bPalette && head.nFrame == nKey) {
      break;
    }
    // Palettes numbered for the wanted frame stand in front of it and must take effect before they
    // are dropped.
    if (bPalette && head.nFrame == nKey) {
      ApplyPalette(head);
    }
    m_queue.RemoveBetween(0, 1);
  }
  // The count referred to the old head of the queue and means nothing once records have been
  // dropped.
  m_nPendingBidirectional = IsLossless() ? -1 : 0;
  if (m_queue.GetLength() != 0) {
    return 0;
  }
  const int64_t i = LastEntryAtOrBefore(m_keyFrames, nKey, [](const KeyFrameEntry& e) { return e.nFrame; });
  if (i >= 0 && m_keyFrames[static_cast<unsigned>(i)].nFrame == nKey) {
    const KeyFrameEntry& entry = m_keyFrames[static_cast<unsigned>(i)];
    // Position, frame and sample number are restored together from the entry, which keeps later
    // index entries correct.
    m_media.Seek(static_cast<int64_t>(entry.nPosition), SSystem::SFileInterface::SeekBegin);
    m_nReadFrame = entry.nFrame;
    m_nReadSample = entry.nSample;
  } else if (ReadForwardTo(nKey) != 0) {
    return 1;
  }
  FillQueue();
  while (m_queue.GetLength() != 0 && RecordKind(*m_queue[0]) == kindPalette) {
    ApplyPalette(*m_queue[0]);
    m_queue.RemoveBetween(0, 1);
  }
  return m_queue.GetLength() != 0 && m_queue[0]->nFrame == nKey ? 0 : 1;
}

int ZGLMovieFilePlayer::SeekFrame(int64_t nFrame) {
  if (!IsOpen()) {
    return 1;
  }
  nFrame = std::clamp<int64_t>(nFrame, 0, std::max<int64_t>(int64_t{GetFrameCount()} - 1, 0));
  if (nFrame == m_nCurrentFrame) {
    return 0;
  }
  const uint32_t nInterval = m_media.GetFileHeader().nKeyFrameInterval;
  // Within the same key interval going on is enough: from frame 5 to 8 two frames are skipped and
  // the third is shown. With an interval of 0 any forward seek goes this way, as only frame 0 is
  // taken as a key. The test for a current frame below 0 sends the first seek after opening down
  // the full path.
  if (nFrame > m_nCurrentFrame && m_nCurrentFrame >= 0 &&
      (nInterval == 0 || nFrame / nInterval == m_nCurrentFrame / nInterval)) {
    return ProceedFrames(nFrame - m_nCurrentFrame - 1);
  }
  // The jump breaks the run of sound; the caller has to begin playback again after the seek.
  if (m_bSoundPlaying) {
    EndSoundPlayback();
  }
  // With an interval of 30, frame 47 starts from key frame 30.
  const int64_t nKey = nInterval != 0 ? nFrame - nFrame % nInterval : 0;
  if (PositionOnKeyFrame(nKey) != 0) {
    return 1;
  }
  if (!IsLossless()) {
    // ProceedFrames shows the older reference, so the key frame is decoded first and the next
    // reference behind it; only then is the key frame current. The queue is not empty here, so
    // TakeRecord does not return null.
    PreloadBuffer* pKey = TakeRecord();
    DecodeRecord(*pKey);
    delete pKey;
    m_nPendingBidirectional = 0;
  }
  ProceedFrames(0);
  if (nFrame > nKey) {
    // Frame nKey is already shown: for 47 from key 30 this skips the 16 frames 31 to 46.
    ProceedFrames(nFrame - nKey - 1);
  }
  return 0;
}

void ZGLMovieFilePlayer::PushSoundFromCurrentFrame() {
  const SOUND_INFORMATION& info = m_media.GetSoundInfo();
  // Frame time is in milliseconds: 2000 ms at 44100 Hz is sample 88200.
  const int64_t nTarget = GetFrameTime(m_nCurrentFrame) * info.nFrequency / 1000;
  const int64_t i = LastEntryAtOrBefore(m_soundResets, nTarget, [](const SoundEntry& e) { return e.nSample; });
  // Without a reset at or before the target there is no place to start decoding, so nothing is
  // pushed.
  if (i < 0) {
    return;
  }
  // Copied by value, because reading on may insert into m_soundResets and move its entries.
  const SoundEntry entry = m_soundResets[static_cast<unsigned>(i)];
  // The replay ends where the read-ahead stands. Records beyond that are pushed by ReadAhead
  // itself, so no sound is missed or sent twice.
  const uint64_t nEnd = m_media.GetPosition();
  const int64_t nReadFrame = m_nReadFrame;
  const int64_t nReadSample = m_nReadSample;
  const uint32_t nInterval = m_media.GetFileHeader().nKeyFrameInterval;
  m_media.Seek(static_cast<int64_t>(entry.nPosition), SSystem::SFileInterface::SeekBegin);
  m_nReadFrame = entry.nFrame;
  m_nReadSample = entry.nSample;
  while (m_media.GetPosition() < nEnd) {
    const uint64_t nNoted = m_media.GetPosition();
    if (m_media.DescendChunk(nullptr) != 0) {
      break;
    }
    if (IsMovieFrameId(m_media.GetCurrentChunk()->id)) {
      m_media.AscendChunk();
      // Frames are still counted during the replay, so that key frames and resets indexed here get
      // the right frame number.
      ++m_nReadFrame;
      if (nInterval == 1 || (nInterval != 0 && m_nReadFrame % nInterval == 0)) {
        IndexKeyFrame(m_nReadFrame, m_nReadSample, m_media.GetPosition());
      }
      continue;
    }
    if (m_media.IsChunkID("SoundStm")) {
      ReadSoundRecord(nNoted, true, nTarget);
    }
    m_media.AscendChunk();
  }
  // The queue still holds records up to the old position, so the read-ahead must resume exactly
  // there with its old counters.
  m_media.Seek(static_cast<int64_t>(nEnd), SSystem::SFileInterface::SeekBegin);
  m_nReadFrame = nReadFrame;
  m_nReadSample = nReadSample;
}

ZorvikGL::ZGLSmartImage* ZGLMovieFilePlayer::GetCurrentFrameImage() const {
  // Slot 0 is the fallback and needs no test: it is the only slot of a lossless movie, and is null
  // after Close.
  for (unsigned i = m_nSlotCount; i > 1; --i) {
    if (m_slotFrames[i - 1] == m_nCurrentFrame) {
      return m_slots[i - 1];
    }
  }
  return m_slots[0];
}

int ZGLMovieFilePlayer::GetOptionalInfo(ZorvikGL::ZGLMediaOptionalInfo& info) const {
  if (!IsOpen()) {
    return 1;
  }
  // The flags tell which fields were filled; a field without its flag keeps what the caller had in
  // it.
  info.m_nFlags = 0;
  if ((m_media.GetRecordFlags() & ZGLMediaFile::recordDescription) == 0) {
    return 0;
  }
  ZGLMediaFile::TagInfo tags;
  tags.CreateTagInfo(m_media.GetDescription().GetString());
  const int64_t nRewind = tags.GetRewindPoint(0);
  if (nRewind >= 0) {
    info.m_nLoopStart = nRewind;
    info.m_nFlags |= ZorvikGL::ZGLMediaOptionalInfo::flagLoopStart;
  }
  const int64_t nEnd = tags.GetEndLoopPoint();
  if (nEnd >= 0) {
    info.m_nLoopEnd = nEnd;
    info.m_nFlags |= ZorvikGL::ZGLMediaOptionalInfo::flagLoopEnd;
  }
  const struct {
    int nTag;
    uint64_t nFlag;
    SSystem::SString* pText;
  } texts[] = {
      {ZGLMediaFile::TagInfo::tagTitle, ZorvikGL::ZGLMediaOptionalInfo::flagTitle, &info.m_strTitle},
      {ZGLMediaFile::TagInfo::tagVocalPlayer, ZorvikGL::ZGLMediaOptionalInfo::flagVocalPlayer, &info.m_strPlayer},
      {ZGLMediaFile::TagInfo::tagComposer, ZorvikGL::ZGLMediaOptionalInfo::flagComposer, &info.m_strComposer},
      {ZGLMediaFile::TagInfo::tagArranger, ZorvikGL::ZGLMediaOptionalInfo::flagArranger, &info.m_strArranger},
  };
  for (const auto& text : texts) {
    // The contents belong to the local tags, so the text is assigned to the caller's string and no
    // pointer is kept.
    if (const SSystem::SString* pContents = tags.GetTagContents(text.nTag)) {
      *text.pText = *pContents;
      info.m_nFlags |= text.nFlag;
    }
  }
  return 0;
}

int ZGLMovieFilePlayer::Open(SSystem::SFileInterface* file, bool owned) {
  Close();
  // Taken over only once open: a caller may hand a file this refused to
  // another player.
  if (m_media.Open(file, false) != 0) {
    return 1;
  }
  const IMAGE_INFORMATION& info = m_media.GetImageInfo();
  m_pDecoder = new ZGLImageDecoder;
  if ((m_media.GetRecordFlags() & ZGLMediaFile::recordImageInfo) == 0 || m_pDecoder->Initialize(info) != 0) {
    Close();
    return 1;
  }
  const bool bLossless = info.dwTransformation == kImageLossless;
  m_nPendingBidirectional = bLossless ? -1 : 0;
  m_nSlotCount = bLossless ? 1 : kFrameSlots;
  // Lossy frames and their references are 32-bit images.
  const uint32_t nDepth = bLossless ? info.nBitsPerPixel : 32;
  const auto nWidth = static_cast<int32_t>(m_pDecoder->GetGeometry().nWidth);
  const auto nHeight = static_cast<int32_t>(m_pDecoder->GetGeometry().nHeight);
  // Runs once more than there are slots; the last round creates the scratch image, which must
  // match the slots because DecodeInto swaps them.
  for (unsigned i = 0; i <= m_nSlotCount; ++i) {
    ZorvikGL::ZGLSmartImage*& pImage = i < m_nSlotCount ? m_slots[i] : m_pScratch;
    pImage = CreateFrameImage(info.dwFormatType, nWidth, nHeight, nDepth);
    if (pImage == nullptr || pImage->GetImageBuffer() == nullptr || pImage->GetImageBuffer()->pPixels == nullptr) {
      Close();
      return 1;
    }
  }
  m_pBitStream = new ZGLDecodeBitStream(16384);
  if ((m_media.GetRecordFlags() & ZGLMediaFile::recordSoundInfo) != 0) {
    const SOUND_INFORMATION& sound = m_media.GetSoundInfo();
    m_pSoundDecoder = new ZGLSoundDecoder;
    // A failure here does not fail Open: the movie then plays without sound.
    m_bSoundEnabled = m_pSoundDecoder->Initialize(sound) == 0 &&
                      OpenSoundStream(sound.nChannels, sound.nFrequency, sound.nBitsPerSample) != 0;
  }
  // Must come before FillQueue, while the position is still at the start of the stream. It is the
  // entry that seeks with an interval of 0 return to.
  IndexKeyFrame(0, 0, m_media.GetPosition());
  FillQueue();
  if (SeekFrame(0) != 0) {
    Close();
    return 1;
  }
  if (owned) {
    m_media.TakeFileOwnership();
  }
  return 0;
}

void ZGLMovieFilePlayer::Close() {
  m_queue.RemoveAll();
  m_keyFrames.SetLength(0);
  m_soundResets.SetLength(0);
  // Goes over all slots instead of m_nSlotCount, and null entries do no harm, so a partly finished
  // Open is released too.
  for (unsigned i = 0; i < kFrameSlots; ++i) {
    delete m_slots[i];
    m_slots[i] = nullptr;
    m_slotFrames[i] = -1;
  }
  delete m_pScratch;
  m_pScratch = nullptr;
  delete m_pDecoder;
  m_pDecoder = nullptr;
  delete m_pSoundDecoder;
  m_pSoundDecoder = nullptr;
  delete m_pBitStream;
  m_pBitStream = nullptr;
  if (m_bSoundEnabled) {
    CloseSoundStream();
  }
  m_bSoundEnabled = m_bSoundPlaying = false;
  m_media.Close();
  m_nSlotCount = 0;
  // Makes the first reference go to slot 0, the slot that GetCurrentFrameImage falls back to.
  m_nNewest = 1;
  m_nPendingBidirectional = -1;
  // A value of -1 keeps the SeekFrame(0) in Open from returning early as if frame 0 were already
  // shown.
  m_nCurrentFrame = -1;
  m_nReadFrame = 0;
  m_nReadSample = 0;
}

}  // namespace OXMIR
