// OXMIR::ZGLMediaFileWriter.
#include "common/codec/oxmir_media_file_writer.h"

#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_byte_order.h"
#include "common/codec/oxmir_image_arithmetic.h"
#include "common/codec/oxmir_image_decoder.h"
#include "common/codec/oxmir_image_encoder.h"
#include "common/codec/oxmir_image_geometry.h"
#include "common/codec/oxmir_sound_encoder.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_smart_image.h"

namespace OXMIR {

// Writes the container record by record, coding frames and sound on the way. Calls follow
// m_nState: Create, WriteHeader, the information records, EndHeader, BeginStream, then palette,
// sound and frames, and last EndStream, which goes back to fill in the totals. In lossy movies
// WriteFrame can hold frames back until the next reference frame is coded, and then codes them
// between the old reference and the new one. Sound in a file with frames waits in a queue, which
// goes out ahead of the next frame that is not held back.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLMediaFileWriter, "OXMIR::ZGLMediaFileWriter", ZGLMediaFile)

namespace {

// Indexed directly by the kind given to Create, which checks the range first, so the order has to
// match the kind constants.
const char* const kMediaKindDescriptions[] = {"Kelto Rasterized Image", "Woven Nested Audio", "Moving Kelto Image"};

// The coded bits of one record, collected in memory.
class MediaWriterSink : public SSystem::SOutputStream {
 public:
  // The array is emptied here and grows with each Write. It is held by reference and must outlive
  // the sink.
  explicit MediaWriterSink(SSystem::SArray<uint8_t>& out) : m_out(out) { m_out.SetLength(0); }
  unsigned Write(const void* pData, unsigned nSize) override {
    const unsigned nAt = m_out.GetLength();
    m_out.SetLength(nAt + nSize);
    std::memcpy(m_out.GetData() + nAt, pData, nSize);
    return nSize;
  }

 private:
  SSystem::SArray<uint8_t>& m_out;
};

// The difference blocks: the quantisation curve scaled by the factor, the
// zero thresholds of the integers moved toward 64, the byte targets scaled.
void ScaleDifferenceCurve(IMAGE_ENCODER_PARAMETER& p, float fFactor) {
  // The low values are scaled first because the others derive from them; the incoming mid and high
  // values are discarded. A low value of 4 with factor 2 gives 8, 6 and 4.
  p.fLuminanceLow *= fFactor;
  p.fChromaLow *= fFactor;
  p.fLuminanceMid = 0.75f * p.fLuminanceLow;
  p.fChromaMid = 0.75f * p.fChromaLow;
  p.fLuminanceHigh = 0.5f * p.fLuminanceLow;
  p.fChromaHigh = 0.5f * p.fChromaLow;
}

int32_t ScaleByteTarget(int32_t nTarget, double dFactor) {
  // The fraction is dropped: 1001 at factor 0.5 becomes 500.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<double>(nTarget) * dFactor));
}

// Dereferences without a check, so it is meant for images from NewFrameImage, which returns none
// without a buffer and pixels.
ZorvikGL::ZGLImageBuffer& BufferOf(ZorvikGL::ZGLSmartImage* pImage) { return *pImage->GetImageBuffer(); }

}  // namespace

ZGLMediaFileWriter::ZGLMediaFileWriter() {
  IMAGE_ENCODER_PARAMETER defaults;
  SetDefaultImageParameters(defaults);
  SetCodingParameters(defaults);
}

// A stream still open has to be ended while this class's coders, held-back frames and sound queue
// exist.
ZGLMediaFileWriter::~ZGLMediaFileWriter() { ZGLMediaFileWriter::Close(); }

// An unfinished stream on this object is ended first. With owned set, the file is deleted on both
// failure paths, so the caller must not touch it after a failed call.
int ZGLMediaFileWriter::Create(SSystem::SFileInterface* file, int nKind, bool owned) {
  Close();
  if (nKind < kindImage || nKind > kindMovie) {
    if (owned) {
      delete file;
    }
    return 1;
  }
  FILE_HEADER header;
  header.Set(kMediaFileType, kMediaKindDescriptions[nKind]);
  if (SChunkFile::Open(file, owned, SSystem::modeCreate | SSystem::modeWrite, &header) != 0) {
    if (owned) {
      delete file;
    }
    return 1;
  }
  m_dwRecordFlags = 0;
  m_header = {};
  m_nState = stateCreated;
  return 0;
}

int ZGLMediaFileWriter::WriteHeader(uint32_t nKeyFrameInterval, uint32_t nSoundResetInterval,
                                    uint32_t nGroupLength) {
  if (m_nState != stateCreated) {
    return 1;
  }
  m_nKeyFrameInterval = nKeyFrameInterval;
  m_nSoundResetInterval = nSoundResetInterval;
  // The group length is a divisor in WriteFrame, so 0 becomes 1, which means that no frame is held
  // back.
  m_nGroupLength = std::max(nGroupLength, 1u);
  m_header = {kMediaFileVersion, 0, nKeyFrameInterval, 0, 0};
  uint8_t bytes[MEDIA_FILE_HEADER::kSize];
  m_header.Write(bytes);
  // Only "FileHdr " is closed again. "Header  " stays open so that the following records land in
  // it until EndHeader. The flags, frame count and time are still zero in this first copy;
  // RewriteHeader replaces it.
  if (DescendChunk("Header  ") != 0 || DescendChunk("FileHdr ") != 0 ||
      Write(bytes, sizeof(bytes)) != sizeof(bytes) || AscendChunk() != 0) {
    return 1;
  }
  m_dwRecordFlags = recordFileHeader;
  m_nFramesWritten = m_nSinceReference = m_nSoundRecords = m_nSoundSamples = 0;
  m_bKeySinceSound = m_bSequence = false;
  m_soundQueue.SetLength(0);
  m_sequence.SetLength(0);
  m_palette.SetLength(0);
  m_nState = stateHeader;
  return 0;
}

// Writes one complete chunk at the current nesting level. It ascends even after a failed write, so
// that the nesting stays balanced for the caller.
int ZGLMediaFileWriter::WriteRecord(const char* pId, const void* pData, size_t nLength) {
  if (nLength > UINT32_MAX || DescendChunk(pId) != 0) {
    return 1;
  }
  const bool bWritten = nLength == 0 || Write(pData, static_cast<unsigned>(nLength)) == nLength;
  return AscendChunk() == 0 && bWritten ? 0 : 1;
}

int ZGLMediaFileWriter::WriteImageInfo(const IMAGE_INFORMATION& info) {
  if (m_nState != stateHeader) {
    return 1;
  }
  uint8_t bytes[IMAGE_INFORMATION::kSize];
  info.Write(bytes);
  if (WriteRecord("ImageInf", bytes, sizeof(bytes)) != 0) {
    return 1;
  }
  m_imageInfo = info;
  m_dwRecordFlags |= recordImageInfo;
  // The flag reaches the file only when RewriteHeader writes the header again; until then it tells
  // BeginStream to create the image encoders.
  m_header.dwFlags |= MEDIA_FILE_HEADER::kFrames;
  return 0;
}

int ZGLMediaFileWriter::WriteSoundInfo(const SOUND_INFORMATION& info) {
  if (m_nState != stateHeader) {
    return 1;
  }
  uint8_t bytes[SOUND_INFORMATION::kSize];
  info.Write(bytes);
  // Taken before the chunk is entered, so that RewriteHeader can return to this spot and write the
  // record again with the final sample count.
  const uint64_t nPosition = GetPosition();
  if (WriteRecord("SoundInf", bytes, sizeof(bytes)) != 0) {
    return 1;
  }
  m_soundInfo = info;
  m_nSoundInfoPosition = nPosition;
  m_dwRecordFlags |= recordSoundInfo;
  m_header.dwFlags |= MEDIA_FILE_HEADER::kSound;
  return 0;
}

int ZGLMediaFileWriter::WriteDescription(const char16_t* pText) {
  if (m_nState != stateHeader) {
    return 1;
  }
  SSystem::SString text(pText);
  SSystem::SArray<uint8_t> bytes;
  // Two bytes for the FF FE mark, by which DecodeTextChunk recognises UTF-16, and two for each
  // code unit.
  bytes.SetLength(2 + 2 * text.GetLength());
  bytes[0] = 0xFF;
  bytes[1] = 0xFE;
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    StoreLittleEndian16(&bytes[2 + 2 * i], text.GetData()[i]);
  }
  if (WriteRecord("descript", bytes.GetData(), bytes.GetLength()) != 0) {
    return 1;
  }
  m_description = text;
  m_dwRecordFlags |= recordDescription;
  return 0;
}

int ZGLMediaFileWriter::WriteSequence(const uint32_t* pFrames, unsigned nCount, uint32_t nTotalTime) {
  // The size is checked in 64 bits, before the 32-bit product 8 * nCount below is formed.
  if (m_nState != stateHeader || (pFrames == nullptr && nCount != 0) ||
      uint64_t{nCount} * 8 > SSystem::kMaxMediaSequenceBytes) {
    return 1;
  }
  SSystem::SArray<uint8_t> bytes;
  bytes.SetLength(8 * nCount);
  m_sequence.SetLength(nCount);
  // Each entry lasts from one rounded-down boundary to the next, so the times add up to exactly
  // nTotalTime: 100 over 3 entries has the boundaries 0, 33, 66 and 100 and gives 33, 33 and 34.
  // With no entries the division is never reached.
  for (unsigned i = 0; i < nCount; ++i) {
    // 64-bit products: a long movie's total times the count overflows 32 bits.
    const uint64_t nEnd = (uint64_t{i} + 1) * nTotalTime / nCount;
    const uint64_t nStart = uint64_t{i} * nTotalTime / nCount;
    m_sequence[i] = {pFrames[i], static_cast<uint32_t>(nEnd - nStart)};
    StoreLittleEndian32(&bytes[8 * i], m_sequence[i].nFrame);
    StoreLittleEndian32(&bytes[8 * i + 4], m_sequence[i].nTime);
  }
  if (WriteRecord("Sequence", bytes.GetData(), bytes.GetLength()) != 0) {
    return 1;
  }
  m_header.nFrameCount = nCount;
  // From here on the frame count in the header is the number of entries, and RewriteHeader leaves
  // it alone.
  m_bSequence = true;
  m_dwRecordFlags |= recordSequence;
  return 0;
}

int ZGLMediaFileWriter::EndHeader() {
  if (m_nState != stateHeader) {
    return 1;
  }
  // Must be taken before the ascent, while the position still refers to the open "Header  " chunk.
  // RewriteHeader returns to it before closing that chunk again.
  m_nHeaderEnd = GetPosition();
  if (AscendChunk() != 0) {
    return 1;
  }
  m_nState = stateCreated;
  return 0;
}

// Derives three sets from one: key frames use it unchanged, forward differences and bidirectional
// frames get their own curve, limits and byte targets.
void ZGLMediaFileWriter::SetCodingParameters(const IMAGE_ENCODER_PARAMETER& parameters) {
  m_keyParameters = parameters;
  IMAGE_ENCODER_PARAMETER& f = m_forwardParameters;
  f = parameters;
  const float d = parameters.fForwardDifferenceFactor;
  ScaleDifferenceCurve(f, d);
  // The distance to 64 shrinks to a third: a limit of 16 becomes 64 - 48 / 3 = 48. The
  // bidirectional set then halves what remains, here (48 + 64) / 2 = 56, so it has to be computed
  // after this one.
  f.nLuminanceCoefficientLimit = 64 - (64 - parameters.nLuminanceCoefficientLimit) / 3;
  f.nChromaCoefficientLimit = 64 - (64 - parameters.nChromaCoefficientLimit) / 3;
  f.nUpperByteTarget = ScaleByteTarget(parameters.nUpperByteTarget, static_cast<double>(d) * 0.65);
  f.nLowerByteTarget = ScaleByteTarget(parameters.nLowerByteTarget, static_cast<double>(d) * 0.4);
  IMAGE_ENCODER_PARAMETER& b = m_bidirectionalParameters;
  b = parameters;
  const float fB = parameters.fBidirectionalFactor;
  ScaleDifferenceCurve(b, fB);
  b.nLuminanceCoefficientLimit = (f.nLuminanceCoefficientLimit + 64) / 2;
  b.nChromaCoefficientLimit = (f.nChromaCoefficientLimit + 64) / 2;
  b.nUpperByteTarget = ScaleByteTarget(parameters.nUpperByteTarget, static_cast<double>(fB) * 0.5);
  b.nLowerByteTarget = ScaleByteTarget(parameters.nLowerByteTarget, static_cast<double>(fB) * 0.333);
  // A change during a stream has to be passed on to the encoders. BeginStream creates both
  // together, so one null check covers them. The bidirectional set is not passed on, as
  // WriteDelayedFrames installs it for each run.
  if (m_pKeyEncoder != nullptr) {
    m_pKeyEncoder->m_parameters = m_keyParameters;
    m_pDifferenceEncoder->m_parameters = m_forwardParameters;
  }
}

ZorvikGL::ZGLSmartImage* ZGLMediaFileWriter::NewFrameImage() const {
  // Lossy differences are taken between 32-bit images.
  const uint32_t nDepth = IsLossy() ? 32 : m_imageInfo.nBitsPerPixel;
  // A negative height counts by its magnitude. The caller owns the returned image, and null means
  // that no usable buffer could be made.
  const int32_t nHeight = m_imageInfo.nHeight < 0 ? -m_imageInfo.nHeight : m_imageInfo.nHeight;
  auto* pImage = new ZorvikGL::ZGLSmartImage;
  if (pImage->CreateBuffer(static_cast<int>(m_imageInfo.nWidth), nHeight, m_imageInfo.dwFormatType, nDepth) != 0 ||
      pImage->GetImageBuffer() == nullptr || pImage->GetImageBuffer()->pPixels == nullptr) {
    delete pImage;
    return nullptr;
  }
  return pImage;
}

// Frames still held back are dropped uncoded, so EndStream has to code them before calling this.
// The pointers are nulled and the lists emptied, which lets Close call it again after EndStream.
void ZGLMediaFileWriter::ReleaseCoders() {
  delete m_pKeyEncoder;
  delete m_pDifferenceEncoder;
  delete m_pSoundEncoder;
  delete m_pReference;
  delete m_pCurrent;
  delete m_pReconstruction;
  m_pKeyEncoder = m_pDifferenceEncoder = nullptr;
  m_pSoundEncoder = nullptr;
  m_pReference = m_pCurrent = m_pReconstruction = nullptr;
  for (unsigned i = 0; i < m_delayed.GetLength(); ++i) {
    delete m_delayed[i];
  }
  m_delayed.SetLength(0);
  m_delayedFlags.SetLength(0);
}

int ZGLMediaFileWriter::BeginStream() {
  // The state is the same before WriteHeader and after EndHeader; the depth check makes sure that
  // no chunk is still open, so that "Stream  " becomes a top-level chunk.
  if (m_nState != stateCreated || GetChunkDepth() != 0) {
    return 1;
  }
  if ((m_header.dwFlags & MEDIA_FILE_HEADER::kFrames) != 0) {
    m_pKeyEncoder = new ZGLImageEncoder;
    m_pDifferenceEncoder = new ZGLImageEncoder;
    m_pReference = NewFrameImage();
    m_pCurrent = NewFrameImage();
    m_pReconstruction = NewFrameImage();
    // All results are checked together after the allocations, since ReleaseCoders copes with
    // whichever images are null.
    if (m_pKeyEncoder->Initialize(m_imageInfo) != 0 || m_pDifferenceEncoder->Initialize(m_imageInfo) != 0 ||
        m_pReference == nullptr || m_pCurrent == nullptr || m_pReconstruction == nullptr) {
      ReleaseCoders();
      return 1;
    }
    m_pKeyEncoder->m_parameters = m_keyParameters;
    m_pDifferenceEncoder->m_parameters = m_forwardParameters;
  }
  if ((m_header.dwFlags & MEDIA_FILE_HEADER::kSound) != 0) {
    m_pSoundEncoder = new ZGLSoundEncoder;
    if (m_pSoundEncoder->Initialize(m_soundInfo) != 0) {
      ReleaseCoders();
      return 1;
    }
    m_pSoundEncoder->m_parameters = m_soundParameters;
  }
  m_nState = stateStream;
  if (DescendChunk("Stream  ") != 0) {
    ReleaseCoders();
    m_nState = stateCreated;
    return 1;
  }
  return 0;
}

int ZGLMediaFileWriter::WritePalette(const uint32_t* pEntries, unsigned nCount) {
  // The limit of 256 entries also bounds the stack buffer below.
  if (m_nState != stateStream || nCount > 256 || (pEntries == nullptr && nCount != 0)) {
    return 1;
  }
  uint8_t bytes[256 * 4];
  for (unsigned i = 0; i < nCount; ++i) {
    StoreLittleEndian32(bytes + 4 * i, pEntries[i]);
  }
  if (WriteRecord("Palette ", bytes, 4 * nCount) != 0) {
    return 1;
  }
  m_header.dwFlags |= MEDIA_FILE_HEADER::kPalette;
  m_palette.SetLength(nCount);
  if (nCount != 0) {
    std::memcpy(m_palette.GetData(), pEntries, 4 * nCount);
  }
  return 0;
}

// Writes one "SoundStm" record: the block header, then the coded samples. The samples are coded
// into an array of their own because the sink empties the array it is given, which would wipe out
// the header bytes.
int ZGLMediaFileWriter::WriteSoundRecord(const uint8_t* pSamples, uint32_t nCount, bool bReset) {
  SOUND_BLOCK_HEADER header = {1, static_cast<uint8_t>(bReset ? kSoundBlockResetModels : 0), 0, nCount};
  SSystem::SArray<uint8_t> bytes;
  bytes.SetLength(SOUND_BLOCK_HEADER::kSize);
  header.Write(bytes.GetData());
  SSystem::SArray<uint8_t> coded;
  MediaWriterSink sink(coded);
  ZGLEncodeBitStream bitStream(65536);
  bitStream.AttachOutputStream(&sink);
  if (m_pSoundEncoder->EncodeSoundBlock(bitStream, header, pSamples) != 0) {
    return 1;
  }
  bytes.SetLength(SOUND_BLOCK_HEADER::kSize + coded.GetLength());
  std::memcpy(bytes.GetData() + SOUND_BLOCK_HEADER::kSize, coded.GetData(), coded.GetLength());
  if (WriteRecord("SoundStm", bytes.GetData(), bytes.GetLength()) != 0) {
    return 1;
  }
  ++m_nSoundRecords;
  m_nSoundSamples += nCount;
  return 0;
}

int ZGLMediaFileWriter::WriteSoundData(const void* pSamples, unsigned nCount) {
  if (m_nState != stateStream || m_pSoundEncoder == nullptr || (pSamples == nullptr && nCount != 0)) {
    return 1;
  }
  const SOUND_INFORMATION& info = m_pSoundEncoder->GetInformation();
  const size_t nFrameBytes = size_t{info.nChannels} * info.nBitsPerSample / 8;
  const size_t nBytes = nFrameBytes * nCount;
  // In a file with frames the samples only wait here until WriteFrame or EndStream writes them
  // out. nCount is per channel: 10 samples of 16-bit stereo take 40 bytes.
  if ((m_header.dwFlags & MEDIA_FILE_HEADER::kFrames) != 0) {
    if (m_soundQueue.GetLength() + nBytes > UINT32_MAX / 2) {
      return 1;
    }
    const unsigned nAt = m_soundQueue.GetLength();
    m_soundQueue.SetLength(static_cast<unsigned>(nAt + nBytes));
    std::memcpy(m_soundQueue.GetData() + nAt, pSamples, nBytes);
    return 0;
  }
  // Without frames each call makes one record. A reset interval of 4 resets the models at records
  // 0, 4, 8 and so on, an interval of 0 only at the first.
  const bool bReset = m_nSoundRecords == 0 ||
                      (m_nSoundResetInterval != 0 && m_nSoundRecords % m_nSoundResetInterval == 0);
  return WriteSoundRecord(static_cast<const uint8_t*>(pSamples), nCount, bReset);
}

int ZGLMediaFileWriter::WriteQueuedSound() {
  if (m_soundQueue.GetLength() == 0 || m_pSoundEncoder == nullptr) {
    return 0;
  }
  const SOUND_INFORMATION& info = m_pSoundEncoder->GetInformation();
  const size_t nFrameBytes = size_t{info.nChannels} * info.nBitsPerSample / 8;
  // A queue longer than one block can hold goes out as several records;
  // the first carries the reset that the key frame before it asks for.
  size_t nFrames = nFrameBytes != 0 ? m_soundQueue.GetLength() / nFrameBytes : 0;
  const uint8_t* pSamples = m_soundQueue.GetData();
  int nResult = 0;
  while (nFrames != 0 && nResult == 0) {
    const auto nCount = static_cast<uint32_t>(std::min<size_t>(nFrames, SSystem::kMaxSoundBlockSamples));
    // The key flag stays set until there is sound to write, so a key frame that finds the queue
    // empty passes its reset on to the next sound record.
    const bool bReset = m_bKeySinceSound || m_nSoundRecords == 0;
    m_bKeySinceSound = false;
    nResult = WriteSoundRecord(pSamples, nCount, bReset);
    pSamples += nCount * nFrameBytes;
    nFrames -= nCount;
  }
  // The queue is emptied after a failure too, so the unwritten samples are not tried again.
  m_soundQueue.SetLength(0);
  return nResult;
}

// The sink empties out first, so afterwards it holds just this frame's coded bits.
int ZGLMediaFileWriter::CodeFrame(ZGLImageEncoder& encoder, ZorvikGL::ZGLSmartImage& image, uint32_t nFlags,
                                  SSystem::SArray<uint8_t>& out) {
  MediaWriterSink sink(out);
  ZGLEncodeBitStream bitStream(65536);
  bitStream.AttachOutputStream(&sink);
  const ZorvikGL::ZGLImageBuffer& buffer = *image.GetImageBuffer();
  return encoder.EncodeImage(buffer, buffer.pPixels, bitStream, nFlags) != 0 ? 1 : 0;
}

// Codes m_pCurrent as a difference from m_pReference. When a difference cannot or should not be
// used, it sets bKeyRequired and still returns 0; a nonzero result means that coding failed.
int ZGLMediaFileWriter::TryDifference(bool& bKeyRequired, SSystem::SArray<uint8_t>& out) {
  if (!IsLossy()) {
    // The difference replaces the pixels of m_pCurrent, which is why WriteFrame reads the frame
    // again before coding it as a key frame.
    if (SubtractImageBuffer(BufferOf(m_pCurrent), BufferOf(m_pReference)) != 0) {
      bKeyRequired = true;  // a depth the difference step does not take
      return 0;
    }
    return CodeFrame(*m_pDifferenceEncoder, *m_pCurrent, 0, out);
  }
  m_pDifferenceEncoder->m_parameters = m_forwardParameters;
  uint32_t nRoughness = 0;
  // A threshold of 0 or below turns every difference down, as the unsigned roughness is never less
  // than 0.
  if (m_pDifferenceEncoder->SearchMotion(BufferOf(m_pCurrent), BufferOf(m_pReference), nullptr, nRoughness) != 0 ||
      nRoughness >= static_cast<uint32_t>(std::max(m_keyParameters.nKeyFrameThreshold, 0))) {
    bKeyRequired = true;
    m_pDifferenceEncoder->ClearMotion();
    return 0;
  }
  return CodeFrame(*m_pDifferenceEncoder, *m_pCurrent, kImageDifference, out);
}

int ZGLMediaFileWriter::Reconstruct(const SSystem::SArray<uint8_t>& record, bool bKey) {
  // The reference is what a reader decodes, as it is: nothing a reader
  // cannot reproduce may enter it.
  ZGLImageDecoder decoder;
  if (decoder.Initialize(m_imageInfo) != 0) {
    return 1;
  }
  if (!bKey) {
    decoder.SetReferences(m_pReference->GetImageBuffer(), nullptr);
  }
  SSystem::SMemoryReferenceFile input(const_cast<uint8_t*>(record.GetData()), record.GetLength());
  ZGLDecodeBitStream bitStream(16384);
  bitStream.AttachInputStream(&input);
  // The result goes into a separate image because m_pReference is still needed, as the source of
  // this difference and as the earlier reference of the frames held back.
  const ZorvikGL::ZGLImageBuffer& target = BufferOf(m_pReconstruction);
  return decoder.DecodeImage(target, target.pPixels, bitStream, bKey ? 0 : kImageDifference) != 0 ? 1 : 0;
}

// Codes the held-back frames between m_pReference, the earlier frame, and m_pReconstruction, the
// later one. It must run after Reconstruct has filled the later image and before WriteFrame swaps
// the two. The records go out ahead of that later frame's own record, so they stand in playing
// order although decoding them needs the later frame.
int ZGLMediaFileWriter::WriteDelayedFrames() {
  int nResult = 0;
  m_pDifferenceEncoder->m_parameters = m_bidirectionalParameters;
  for (unsigned i = 0; i < m_delayed.GetLength() && nResult == 0; ++i) {
    uint32_t nRoughness = 0;
    SSystem::SArray<uint8_t> bytes;
    nResult = m_pDifferenceEncoder->SearchMotion(BufferOf(m_delayed[i]), BufferOf(m_pReference),
                                                 m_pReconstruction->GetImageBuffer(), nRoughness);
    if (nResult == 0) {
      nResult = CodeFrame(*m_pDifferenceEncoder, *m_delayed[i], m_delayedFlags[i] | kImageDifference, bytes);
    }
    if (nResult == 0) {
      nResult = WriteRecord("DiffeFrm", bytes.GetData(), bytes.GetLength());
    }
  }
  // The images are freed whether or not they were coded, so a failure leaves no frames behind for
  // the next group.
  for (unsigned i = 0; i < m_delayed.GetLength(); ++i) {
    delete m_delayed[i];
  }
  m_delayed.SetLength(0);
  m_delayedFlags.SetLength(0);
  m_pDifferenceEncoder->m_parameters = m_forwardParameters;
  return nResult;
}

// Takes one frame and either holds it back or codes it as a key frame or a difference. A frame
// coded at once is written after the frames held back before it and the queued sound.
int ZGLMediaFileWriter::WriteFrame(ZorvikGL::ZGLImageObject* pImage) {
  if (m_nState != stateStream || m_pKeyEncoder == nullptr || pImage == nullptr) {
    return 1;
  }
  // The image's selected frame; an image without a selection gives its first.
  const int nSelected = pImage->GetSelectedFrame(nullptr);
  const unsigned nFrame = nSelected > 0 ? static_cast<unsigned>(nSelected) : 0;
  auto readFrame = [pImage, nFrame](ZorvikGL::ZGLSmartImage* pTarget) {
    ZorvikGL::ZGLImageBuffer& buffer = BufferOf(pTarget);
    return pImage->ReadFrameBuffer(&buffer, buffer.pPixels, nFrame, ZorvikGL::stereoBoth);
  };
  // An interval of 12 forces key frames at 0, 12, 24 and so on, an interval of 0 only at the first
  // frame. The size comparison below can still choose a key frame elsewhere.
  bool bKeyRequired = m_nFramesWritten == 0 || (m_nKeyFrameInterval != 0 && m_nFramesWritten % m_nKeyFrameInterval == 0);
  // With a group length of 3 and a key frame just written, the counter gives 1 and 2 for the next
  // two frames, which are held back, and 3 for the third, which is coded as the new reference. A
  // frame that must be a key frame is never held back.
  if (!bKeyRequired && IsLossy() && (m_nSinceReference + 1) % m_nGroupLength != 0) {
    ZorvikGL::ZGLSmartImage* pDelayed = NewFrameImage();
    if (pDelayed == nullptr || readFrame(pDelayed) != 0) {
      delete pDelayed;
      return 1;
    }
    m_delayed.Add(pDelayed);
    m_delayedFlags.Add(0);
    ++m_nFramesWritten;
    ++m_nSinceReference;
    return 0;
  }
  SSystem::SArray<uint8_t> difference;
  if (!bKeyRequired) {
    if (readFrame(m_pCurrent) != 0 || TryDifference(bKeyRequired, difference) != 0) {
      return 1;
    }
  }
  SSystem::SArray<uint8_t> key;
  // The key version is coded even when a difference exists, because the two sizes are compared.
  // m_pCurrent has to be read again, and for lossless images it must hold the real frame when it
  // is copied to the reference below.
  if (readFrame(m_pCurrent) != 0 || CodeFrame(*m_pKeyEncoder, *m_pCurrent, 0, key) != 0) {
    return 1;
  }
  bool bChooseKey = bKeyRequired;
  uint64_t nSinceReference = m_nSinceReference;
  if (!bKeyRequired) {
    ++nSinceReference;
    uint64_t nThreshold = difference.GetLength();
    if (IsLossy()) {
      // The further the last key frame lies back, the more readily a new one is chosen. With a
      // group length of 3, a 1000-byte difference competes as 1000 * 8 / 8 = 1000 at the third
      // frame and as 1000 * 9 / 8 = 1125 at the sixth.
      nThreshold = nThreshold * (nSinceReference / m_nGroupLength + 7) / 8;
    }
    bChooseKey = key.GetLength() < nThreshold;
  }
  const SSystem::SArray<uint8_t>& chosen = bChooseKey ? key : difference;
  if (!IsLossy()) {
    // Lossless coding returns the frame exactly, so the frame itself serves as the next reference
    // and no decoding is needed.
    std::memcpy(BufferOf(m_pReference).pPixels, BufferOf(m_pCurrent).pPixels,
                static_cast<size_t>(BufferOf(m_pCurrent).pitchLine) * static_cast<size_t>(BufferOf(m_pCurrent).height));
  } else {
    if (Reconstruct(chosen, bChooseKey) != 0 || WriteDelayedFrames() != 0) {
      return 1;
    }
    // Swapping the pointers makes the decoded frame the new reference and leaves the old image to
    // be overwritten by the next reconstruction.
    std::swap(m_pReference, m_pReconstruction);
  }
  // Despite its name the counter restarts only at a key frame; a difference, though it becomes the
  // reference, lets it run on.
  m_nSinceReference = bChooseKey ? 0 : nSinceReference;
  ++m_nFramesWritten;
  // Set before the queue is written, so that the sound record placed just ahead of this key frame
  // already carries the reset.
  if (bChooseKey) {
    m_bKeySinceSound = true;
  }
  if (WriteQueuedSound() != 0) {
    return 1;
  }
  return WriteRecord(bChooseKey ? "ImageFrm" : "DiffeFrm", chosen.GetData(), chosen.GetLength());
}

// Overwrites "FileHdr " and "SoundInf" in place with the final totals. Both records have a fixed
// size, so nothing behind them moves. nClosingValue becomes the total time.
int ZGLMediaFileWriter::RewriteHeader(uint32_t nClosingValue) {
  if (!m_bSequence) {
    m_header.nFrameCount = static_cast<uint32_t>(m_nFramesWritten);
  }
  m_header.nTotalTime = nClosingValue;
  // One buffer serves both records, so it takes the larger of the two sizes.
  uint8_t bytes[SOUND_INFORMATION::kSize > MEDIA_FILE_HEADER::kSize ? SOUND_INFORMATION::kSize
                                                                     : MEDIA_FILE_HEADER::kSize];
  m_header.Write(bytes);
  Seek(0, SeekBegin);
  if (DescendChunk("Header  ") != 0 || WriteRecord("FileHdr ", bytes, MEDIA_FILE_HEADER::kSize) != 0) {
    return 1;
  }
  int nResult = 0;
  if ((m_header.dwFlags & MEDIA_FILE_HEADER::kSound) != 0) {
    m_soundInfo.nSampleCount = static_cast<uint32_t>(m_nSoundSamples);
    m_soundInfo.Write(bytes);
    Seek(static_cast<int64_t>(m_nSoundInfoPosition), SeekBegin);
    nResult = WriteRecord("SoundInf", bytes, SOUND_INFORMATION::kSize);
  }
  // Moves past all header records first, so that the chunk is closed at the same place where
  // EndHeader closed it.
  Seek(static_cast<int64_t>(m_nHeaderEnd), SeekBegin);
  return AscendChunk() == 0 ? nResult : 1;
}

int ZGLMediaFileWriter::EndStream(uint32_t nClosingValue) {
  if (m_nState != stateStream) {
    return 1;
  }
  int nResult = 0;
  if (m_delayed.GetLength() != 0) {
    // The last frame held back becomes a key frame, the others are coded
    // against it; it was counted when it was held back.
    const unsigned nLast = m_delayed.GetLength() - 1;
    ZorvikGL::ZGLSmartImage* pLast = m_delayed[nLast];
    // The frame leaves the list before WriteFrame runs, as WriteDelayedFrames would otherwise code
    // it a second time and delete it while it is in use.
    m_delayed.SetLength(nLast);
    m_delayedFlags.SetLength(nLast);
    --m_nFramesWritten;
    const uint32_t nInterval = m_nKeyFrameInterval;
    // Every frame count is a multiple of 1, so WriteFrame has to make this a key frame and cannot
    // hold it back again.
    m_nKeyFrameInterval = 1;
    nResult = WriteFrame(pLast);
    m_nKeyFrameInterval = nInterval;
    delete pLast;
  }
  // Sound that arrived after the last coded frame is still queued. It needs the sound encoder, so
  // it goes out before ReleaseCoders.
  if (WriteQueuedSound() != 0) {
    nResult = 1;
  }
  ReleaseCoders();
  if (AscendChunk() != 0) {
    nResult = 1;
  }
  m_nState = stateCreated;
  // The header is rewritten even when an earlier step failed, so that the totals match what was
  // counted up to then.
  return RewriteHeader(nClosingValue) != 0 ? 1 : nResult;
}

void ZGLMediaFileWriter::Close() {
  // Ending the stream from here records a total time of 0, so a caller that knows the time has to
  // call EndStream first.
  if (m_nState == stateStream) {
    EndStream(0);
  }
  ReleaseCoders();
  SChunkFile::Close();
  m_nState = stateClosed;
}

}  // namespace OXMIR
