// OXMIR::ZGLSoundFilePlayer.
#include "common/codec/oxmir_sound_file_player.h"

#include <algorithm>

#include "common/codec/oxmir_bit_stream.h"
#include "common/system/s_limits.h"

namespace OXMIR {

// Turns a container of coded sound records into PCM, one block at a time. ReadNextBlock() pulls
// records from m_media, a short owning queue holds them, and PopBlock() hands them to
// DecodeBlock(), which runs the bit stream and the decoder over one block. The container's place
// and m_nNextPosition describe the same point, one in the stream and one in frames, and must move
// together. Decoder models may carry over from block to block, so blocks are decoded in stream
// order from a seek point; a seek decodes the blocks in between into m_scratch and ignores that
// PCM.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSoundFilePlayer, "OXMIR::ZGLSoundFilePlayer", VKLObject)

namespace {

constexpr unsigned kSoundFileBitStreamBytes = 16384;

// Enters the next "SoundStm" record and reads its block header. False at
// the end of the stream, and for a record too short for its header, cut
// short by the end of the file, or beyond the caps: the sound ends there.
bool ReadSoundRecordHeader(ZGLMediaFile& media, uint8_t (&raw)[SOUND_BLOCK_HEADER::kSize],
                           SOUND_BLOCK_HEADER& header) {
  // On success the record stays entered, and the caller must leave it with AscendChunk(). The
  // failure paths below have already left it.
  if (media.DescendChunk("SoundStm") != 0) {
    return false;
  }
  const SSystem::SChunkFile::CHUNK_RECORD* pRecord = media.GetCurrentChunk();
  const uint64_t nLength = pRecord->length;
  // The minimum is tested first so that the unsigned subtraction cannot wrap, as 5 - 8 would. A
  // record of exactly 8 bytes passes and simply has no coded data.
  if (nLength < SOUND_BLOCK_HEADER::kSize || pRecord->lengthStored != nLength ||
      nLength - SOUND_BLOCK_HEADER::kSize > SSystem::kMaxSoundRecordBytes ||
      media.Read(raw, SOUND_BLOCK_HEADER::kSize) != SOUND_BLOCK_HEADER::kSize) {
    media.AscendChunk();
    return false;
  }
  header.Read(raw);
  // Refusing a count of zero means each accepted block moves m_nNextPosition forward.
  // ReadNextBlock() relies on this: a position still at 0 means that nothing was read.
  if (header.nSampleCount == 0 || header.nSampleCount > SSystem::kMaxSoundBlockSamples) {
    media.AscendChunk();
    return false;
  }
  return true;
}

}  // namespace

uint32_t ZGLSoundFilePlayer::PreloadBuffer::GetFrameCount() const {
  SOUND_BLOCK_HEADER parsed;
  parsed.Read(header);
  return parsed.nSampleCount;
}

// Tests the raw byte that SOUND_BLOCK_HEADER::Read() loads into nFlags, without parsing the rest.
bool ZGLSoundFilePlayer::PreloadBuffer::IsSeekPoint() const { return (header[1] & kSoundBlockResetModels) != 0; }

ZGLSoundFilePlayer::~ZGLSoundFilePlayer() { Close(); }

unsigned ZGLSoundFilePlayer::GetFrameBytes() const {
  const SOUND_INFORMATION& info = m_media.GetSoundInfo();
  // 16-bit stereo gives 2 * (16 / 8) = 4 bytes. Fewer than 8 bits per sample gives 0, which Open()
  // refuses.
  return info.nChannels * (info.nBitsPerSample / 8);
}

int ZGLSoundFilePlayer::Open(SSystem::SFileInterface* file, bool owned) {
  Close();
  if (file == nullptr || m_media.Open(file, false) != 0) {
    return 1;
  }
  if ((m_media.GetRecordFlags() & ZGLMediaFile::recordSoundInfo) == 0 ||
      m_decoder.Initialize(m_media.GetSoundInfo()) != 0 || GetFrameBytes() == 0) {
    m_media.Close();
    return 1;
  }
  // The file is recorded only after every check has passed, so a failed Open() leaves Close()
  // nothing to delete.
  m_pFile = file;
  m_bOwnsFile = owned;
  m_pBitStream = new ZGLDecodeBitStream(kSoundFileBitStreamBytes);
  m_nNextPosition = 0;
  // A stream without a readable first block still opens; the queue just stays empty.
  if (PreloadBuffer* pFirst = ReadNextBlock()) {
    m_queue.Add(pFirst);
  }
  return 0;
}

// Also runs on a player that was never opened, since Open() calls it first. The container is
// closed before the file beneath it is deleted.
void ZGLSoundFilePlayer::Close() {
  m_queue.RemoveAll();
  m_seekIndex.RemoveAll();
  m_scratch.RemoveAll();
  m_decoder.Release();
  delete m_pBitStream;
  m_pBitStream = nullptr;
  m_media.Close();
  if (m_bOwnsFile) {
    delete m_pFile;
  }
  m_pFile = nullptr;
  m_bOwnsFile = false;
  m_nNextPosition = 0;
}

ZGLSoundFilePlayer::PreloadBuffer* ZGLSoundFilePlayer::ReadBlockRecord(uint64_t nPosition) {
  auto* pBlock = new PreloadBuffer;
  SOUND_BLOCK_HEADER header;
  if (!ReadSoundRecordHeader(m_media, pBlock->header, header)) {
    delete pBlock;
    return nullptr;
  }
  // The cap checked with the header was applied to this same difference, before it is narrowed to
  // unsigned.
  const auto nCoded = static_cast<unsigned>(m_media.GetCurrentChunk()->length - SOUND_BLOCK_HEADER::kSize);
  pBlock->SetLength(nCoded);
  const bool bWhole = nCoded == 0 || m_media.Read(pBlock->GetData(), nCoded) == nCoded;
  // The record is left before the read result is judged, so both outcomes leave the container
  // outside it.
  m_media.AscendChunk();
  if (!bWhole) {
    delete pBlock;
    return nullptr;
  }
  // The block takes its start from the running count: after blocks of 1024 and 1024 frames, the
  // third starts at 2048.
  pBlock->nStart = m_nNextPosition;
  if (pBlock->IsSeekPoint()) {
    AddSeekPoint(pBlock->nStart, nPosition);
  }
  m_nNextPosition += header.nSampleCount;
  return pBlock;
}

ZGLSoundFilePlayer::PreloadBuffer* ZGLSoundFilePlayer::ReadNextBlock() {
  // Two passes at most: the end of the stream, then its first record.
  for (int nPass = 0; nPass < 2; ++nPass) {
    const uint64_t nPosition = m_media.GetPosition();
    if (PreloadBuffer* pBlock = ReadBlockRecord(nPosition)) {
      return pBlock;
    }
    // Failing at frame 0 means that there is no first block to wrap round to.
    if (m_nNextPosition == 0) {
      return nullptr;
    }
    // The end itself is indexed, with the total frame count as its frame. From then on, frames
    // inside the stream fall before the last entry and SeekBlock() needs no scan for them.
    AddSeekPoint(m_nNextPosition, nPosition);
    m_nNextPosition = 0;
    m_media.Seek(0, SSystem::SFileInterface::SeekBegin);
  }
  return nullptr;
}

void ZGLSoundFilePlayer::AddSeekPoint(uint64_t nFrame, uint64_t nPosition) {
  // Inserting after the last entry at or before nFrame keeps the index sorted, and the equality
  // test keeps out duplicates when blocks are read again after a wrap. With no earlier entry, i is
  // -1 and the insertion goes to 0.
  const int64_t i = FindSeekPoint(nFrame);
  if (i >= 0 && m_seekIndex[static_cast<unsigned>(i)].nFrame == nFrame) {
    return;
  }
  m_seekIndex.InsertAt(static_cast<unsigned>(i + 1), SeekEntry{nFrame, nPosition});
}

int64_t ZGLSoundFilePlayer::FindSeekPoint(uint64_t nFrame) const {
  const SeekEntry* pBegin = m_seekIndex.GetData();
  const SeekEntry* pEnd = pBegin + m_seekIndex.GetLength();
  // upper_bound finds the first entry beyond nFrame, and the one before it is the answer. With
  // entries at 0, 4096 and 8192, frame 5000 gives 2 - 1 = 1; an empty index gives -1.
  const SeekEntry* pAfter =
      std::upper_bound(pBegin, pEnd, nFrame, [](uint64_t n, const SeekEntry& entry) { return n < entry.nFrame; });
  return pAfter - pBegin - 1;
}

void ZGLSoundFilePlayer::FillQueue() {
  // Reading ahead may wrap, so a stream of one block fills the queue with two copies of it.
  while (m_queue.GetLength() < kPreloadCount) {
    PreloadBuffer* pBlock = ReadNextBlock();
    if (pBlock == nullptr) {
      return;
    }
    m_queue.Add(pBlock);
  }
}

ZGLSoundFilePlayer::PreloadBuffer* ZGLSoundFilePlayer::PopBlock() {
  if (!IsOpen()) {
    return nullptr;
  }
  FillQueue();
  if (m_queue.GetLength() == 0) {
    return nullptr;
  }
  PreloadBuffer* pBlock = m_queue[0];
  // The array owns its blocks, so the slot is cleared first to keep the removal from deleting the
  // one being handed out.
  m_queue[0] = nullptr;
  m_queue.RemoveBetween(0, 1);
  return pBlock;
}

// Takes ownership either way. The block goes to the back, behind those already waiting.
void ZGLSoundFilePlayer::PushBlock(PreloadBuffer* pBlock) {
  if (pBlock != nullptr && m_queue.GetLength() < kPreloadCount) {
    m_queue.Add(pBlock);
  } else {
    delete pBlock;
  }
}

bool ZGLSoundFilePlayer::IsEndOfStream() {
  if (!IsOpen()) {
    return true;
  }
  if (m_queue.GetLength() == 0) {
    if (PreloadBuffer* pBlock = ReadNextBlock()) {
      m_queue.Add(pBlock);
    }
  }
  // Only the start frame is tested, so this also holds right after Open(), before the first block
  // is taken.
  return m_queue.GetLength() != 0 && m_queue[0]->nStart == 0;
}

int ZGLSoundFilePlayer::DecodeBlock(PreloadBuffer& block, SSystem::SArray<uint8_t>& out) {
  SOUND_BLOCK_HEADER header;
  header.Read(block.header);
  const SOUND_INFORMATION& info = m_media.GetSoundInfo();
  // A block of 4096 frames in 16-bit stereo needs 16384 bytes, while the decoder below is given
  // the count in samples, 8192.
  out.SetLength(header.nSampleCount * GetFrameBytes());
  block.Seek(0, SSystem::SFileInterface::SeekBegin);
  m_pBitStream->AttachInputStream(&block);
  const int nResult =
      m_decoder.DecodeSoundBlock(*m_pBitStream, header, out.GetData(), size_t{header.nSampleCount} * info.nChannels);
  // Callers may delete the block next, so the bit stream must not keep pointing at it.
  m_pBitStream->AttachInputStream(nullptr);
  return nResult;
}

int ZGLSoundFilePlayer::DecodeNextBlock(SSystem::SArray<uint8_t>& out) {
  PreloadBuffer* pBlock = PopBlock();
  if (pBlock == nullptr) {
    out.SetLength(0);
    return 0;
  }
  const int nResult = DecodeBlock(*pBlock, out);
  delete pBlock;
  // Turns the decoder's 0 for success into nonzero. A block that fails is consumed all the same.
  return nResult == 0 ? 1 : 0;
}

int ZGLSoundFilePlayer::SeekInQueue(uint64_t nFrame) {
  // The queue continues what the decoder decoded last, so its first block
  // needs no seek point before it.
  unsigned nFrom = 0;
  for (unsigned i = 0; i < m_queue.GetLength(); ++i) {
    if (m_queue[i]->IsSeekPoint()) {
      nFrom = i;
    }
    if (!m_queue[i]->Contains(nFrame)) {
      continue;
    }
    // Blocks before the last seek point are dropped undecoded; those from it up to the target are
    // decoded to bring the models forward. With blocks at 0 and 1024 and no seek point at 1024,
    // frame 1500 decodes the first and leaves the second in front. If no block matches, the queue
    // is untouched.
    m_queue.RemoveBetween(0, nFrom);
    for (unsigned k = nFrom; k < i; ++k) {
      PreloadBuffer* pBlock = m_queue[0];
      m_queue[0] = nullptr;
      m_queue.RemoveBetween(0, 1);
      DecodeBlock(*pBlock, m_scratch);
      delete pBlock;
    }
    return 0;
  }
  return 1;
}

int64_t ZGLSoundFilePlayer::ScanForSeekPoint(uint64_t nFrame) {
  // Needs a non-empty index, which SeekBlock() checks before calling.
  const SeekEntry last = m_seekIndex[m_seekIndex.GetLength() - 1];
  m_media.Seek(static_cast<int64_t>(last.nPosition), SSystem::SFileInterface::SeekBegin);
  uint64_t nStart = last.nFrame;
  bool bKnown = false;
  uint64_t nSeekFrame = 0;
  for (;;) {
    const uint64_t nPosition = m_media.GetPosition();
    uint8_t raw[SOUND_BLOCK_HEADER::kSize];
    SOUND_BLOCK_HEADER header;
    if (!ReadSoundRecordHeader(m_media, raw, header)) {
      // The reader goes on from the end it met, as if it had read there.
      m_nNextPosition = nStart;
      m_media.Seek(static_cast<int64_t>(nPosition), SSystem::SFileInterface::SeekBegin);
      return -1;
    }
    // Leaving the record here passes over its coded bytes.
    m_media.AscendChunk();
    if ((header.nFlags & kSoundBlockResetModels) != 0) {
      AddSeekPoint(nStart, nPosition);
      bKnown = true;
      nSeekFrame = nStart;
    }
    // With 1024-frame blocks and seek points at 4096 and 6144, frame 7000 walks 4096, 5120, 6144
    // and returns the entry of 6144, as 7000 - 6144 is below 1024.
    if (bKnown && nFrame >= nStart && nFrame - nStart < header.nSampleCount) {
      return FindSeekPoint(nSeekFrame);
    }
    nStart += header.nSampleCount;
  }
}

int ZGLSoundFilePlayer::SeekBlock(uint64_t nFrame) {
  if (SeekInQueue(nFrame) == 0) {
    return 0;
  }
  m_queue.RemoveAll();
  int64_t i = FindSeekPoint(nFrame);
  if (m_seekIndex.GetLength() == 0) {
    return 1;
  }
  // Beyond the last known seek point (or before every one): find the
  // nearest by reading record headers only.
  if (i < 0 || static_cast<unsigned>(i) + 1 == m_seekIndex.GetLength()) {
    i = ScanForSeekPoint(nFrame);
    if (i < 0) {
      return 1;
    }
  }
  const SeekEntry entry = m_seekIndex[static_cast<unsigned>(i)];
  // Both halves of the reading position are set, since ReadBlockRecord() stamps blocks from
  // m_nNextPosition.
  m_nNextPosition = entry.nFrame;
  m_media.Seek(static_cast<int64_t>(entry.nPosition), SSystem::SFileInterface::SeekBegin);
  for (uint64_t nExpected = entry.nFrame;;) {
    PreloadBuffer* pBlock = ReadNextBlock();
    // Wrapped round, or past a frame no block holds: not in the stream.
    if (pBlock == nullptr || pBlock->nStart != nExpected || pBlock->nStart > nFrame) {
      delete pBlock;
      return 1;
    }
    if (pBlock->Contains(nFrame)) {
      m_queue.Add(pBlock);
      return 0;
    }
    // From a seek point at 0 with 1024-frame blocks, frame 2500 decodes the blocks at 0 and 1024
    // and queues the one at 2048.
    nExpected = pBlock->nStart + pBlock->GetFrameCount();
    DecodeBlock(*pBlock, m_scratch);
    delete pBlock;
  }
}

int ZGLSoundFilePlayer::SeekAndDecode(uint64_t nFrame, SSystem::SArray<uint8_t>& out, unsigned& nOffset) {
  if (!IsOpen() || SeekBlock(nFrame) != 0) {
    return 0;
  }
  PreloadBuffer* pBlock = PopBlock();
  int nResult = 0;
  if (pBlock != nullptr && pBlock->Contains(nFrame)) {
    // Frame 5000 in a block starting at 4096 gives 904 * 4 = 3616 for 16-bit stereo. When no block
    // holds the frame, nOffset is left as it was.
    nOffset = static_cast<unsigned>((nFrame - pBlock->nStart) * GetFrameBytes());
    nResult = DecodeBlock(*pBlock, out) == 0 ? 1 : 0;
  }
  delete pBlock;
  return nResult;
}

}  // namespace OXMIR
