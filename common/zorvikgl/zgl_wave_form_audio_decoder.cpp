// ZorvikGL::ZGLWaveFormAudioDecoder.
#include "common/zorvikgl/zgl_wave_form_audio_decoder.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_audio_optional_info.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Opens a RIFF wave file by finding its format chunk and then its data chunk, and hands the sound
// out in portions. Linear PCM goes from the file into m_decoded, while other formats pass through
// m_acm and its output queue first. DecodeNext replaces the portion, and ReadDecodedBuffer copies
// from it without using it up. m_nDataPosition, m_nSkipBytes and m_bEnded carry the reading state
// between calls, and SeekPosition sets them together. The queries take a format chunk that isn't
// empty as the sign of an open sound.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLWaveFormAudioDecoder, "ZorvikGL::ZGLWaveFormAudioDecoder", ZGLAudioDecoderInterface)

namespace {

constexpr uint16_t kWaveFormPCM = 1;
constexpr uint16_t kWaveFormExtensible = 0xFFFE;

uint32_t ReadWaveFormU32(const uint8_t* p) {
  // The top byte is cast before its shift: as a promoted int, a value of 0x80 or more would reach
  // the sign bit.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t ReadWaveFormU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

ZGLWaveFormAudioDecoder::~ZGLWaveFormAudioDecoder() { Close(); }

bool ZGLWaveFormAudioDecoder::IsSupportedFileExtension(const char16_t* extension) {
  return extension != nullptr && SSystem::SString::CompareNoCase(extension, u"wav") == 0;
}

ZGLAudioDecoderInterface* ZGLWaveFormAudioDecoder::NewDecoder() { return new ZGLWaveFormAudioDecoder; }

int ZGLWaveFormAudioDecoder::Open(const char16_t* path, SSystem::SEnvironmentInterface* environment) {
  return OpenSoundFile(path, environment);
}

// Walks the chunks by their sizes, in 64 bits so that a size near 4 GB can't wrap the position.
// Each pass moves on by at least the 8 header bytes, so the walk ends. It only goes forward, so
// the format chunk has to come before the data chunk.
int64_t ZGLWaveFormAudioDecoder::FindChunk(SSystem::SFileInterface* file, const char* id) {
  uint64_t length = file->GetLength();
  for (;;) {
    uint8_t header[8];
    if (file->Read(header, 8) != 8) {
      return -1;
    }
    uint32_t size = ReadWaveFormU32(header + 4);
    if (std::memcmp(header, id, 4) == 0) {
      return size;
    }
    // Taken before the frame count is read, so the jump below counts from the chunk's first byte
    // in either case.
    uint64_t position = file->GetPosition();
    if (std::memcmp(header, "fact", 4) == 0 && size >= 4) {
      uint8_t frames[4];
      if (file->Read(frames, 4) != 4) {
        return -1;
      }
      m_nFactFrames = ReadWaveFormU32(frames);
    }
    // Chunks are padded to even lengths: with 5 bytes of content at position 20 the next header is
    // at 26.
    uint64_t next = position + size + (size & 1);
    if (next > length) {
      return -1;
    }
    file->Seek(static_cast<int64_t>(next), SSystem::SFileInterface::SeekBegin);
  }
}

int ZGLWaveFormAudioDecoder::ReadFormat(SSystem::SFileInterface* file, uint32_t size) {
  uint64_t position = file->GetPosition();
  if (size < 16 || size > SSystem::kMaxWaveFormatBytes || position + size > file->GetLength()) {
    return 1;
  }
  m_formatChunk.SetLength(size);
  if (file->Read(m_formatChunk.GetData(), size) != size) {
    return 1;
  }
  // FindChunk skips the padding only of chunks it passes over, so the pad byte of this one is
  // skipped here.
  if ((size & 1) != 0) {
    file->Seek(static_cast<int64_t>(position + size + 1), SSystem::SFileInterface::SeekBegin);
  }
  const uint8_t* chunk = m_formatChunk.GetData();
  uint16_t tag = ReadWaveFormU16(chunk);
  // An extensible format names its real one at byte 24, which takes 26 bytes. A shorter chunk
  // keeps the extensible tag and so goes to m_acm.
  if (tag == kWaveFormExtensible && size >= 26) {
    tag = ReadWaveFormU16(chunk + 24);
  }
  m_format.format = formatSoundLinearPCM;
  m_format.channels = ReadWaveFormU16(chunk + 2);
  m_format.frequency = ReadWaveFormU32(chunk + 4);
  m_format.bitsPerSample = ReadWaveFormU16(chunk + 14);
  m_bCompressed = tag != kWaveFormPCM;
  if (!m_bCompressed) {
    // Frame sizes are channels times whole bytes per sample and are divided by later, so zero
    // channels, zero bits and widths such as 12 bits are refused here.
    bool usable = m_format.channels != 0 && m_format.bitsPerSample != 0 && m_format.bitsPerSample % 8 == 0 &&
                  m_format.bitsPerSample <= 32;
    return usable ? 0 : 1;
  }
  if (m_acm.Open(chunk, size) != 0) {
    return 1;
  }
  m_format.bitsPerSample = 16;
  return 0;
}

int ZGLWaveFormAudioDecoder::OpenStream(SSystem::SFileInterface* file, bool ownsFile) {
  if (file == nullptr) {
    return 1;
  }
  Close();
  uint8_t header[12];
  if (file->Read(header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
      std::memcmp(header + 8, "WAVE", 4) != 0) {
    return 1;
  }
  int64_t formatSize = FindChunk(file, "fmt ");
  if (formatSize < 0 || ReadFormat(file, static_cast<uint32_t>(formatSize)) != 0) {
    Close();
    return 1;
  }
  int64_t dataSize = FindChunk(file, "data");
  if (dataSize < 0) {
    Close();
    return 1;
  }
  // The file is kept only once both chunks are found. On the failures above m_pFile is still null,
  // so Close doesn't delete the file and it stays with the caller, even with ownsFile set.
  m_pFile = file;
  m_bOwnsFile = ownsFile;
  m_nDataStart = file->GetPosition();
  // A data chunk that runs past the end (a writer that never came back to
  // its size leaves 0xFFFFFFFF there) holds what the file holds.
  m_nDataSize = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(dataSize), zglBytesLeftInFile(file)));
  m_nDataPosition = 0;
  return 0;
}

// Clears both the pointer and the ownership, so a second call, such as the destructor's after a
// failed open, deletes nothing twice.
int ZGLWaveFormAudioDecoder::Close() {
  m_acm.Close();
  if (m_bOwnsFile) {
    delete m_pFile;
  }
  m_pFile = nullptr;
  m_bOwnsFile = false;
  m_formatChunk.RemoveAll();
  m_decoded.RemoveAll();
  m_bCompressed = false;
  m_format = {};
  m_nDataStart = 0;
  m_nDataSize = 0;
  m_nDataPosition = 0;
  m_nFactFrames = 0;
  m_nSkipBytes = 0;
  m_bEnded = false;
  return 0;
}

int ZGLWaveFormAudioDecoder::GetFormat(ZGLSoundFormat* format) {
  if (m_formatChunk.GetLength() == 0 || format == nullptr) {
    return 1;
  }
  *format = m_format;
  return 0;
}

int ZGLWaveFormAudioDecoder::GetOptinalInfo(ZGLAudioOptionalInfo* info) {
  if (info != nullptr) {
    info->dwFlags = 0;
    info->dwReserved = 0;
  }
  return 0;
}

uint32_t ZGLWaveFormAudioDecoder::GetPCMFrameBytes() const { return m_format.channels * (m_format.bitsPerSample / 8); }

uint64_t ZGLWaveFormAudioDecoder::GetTotalLength() {
  if (m_formatChunk.GetLength() == 0) {
    return 0;
  }
  if (!m_bCompressed) {
    uint32_t frameBytes = GetPCMFrameBytes();
    return frameBytes != 0 ? m_nDataSize / frameBytes : 0;
  }
  // Whole blocks can decode to more than the sound holds, so a smaller fact count wins: 3 blocks
  // of 1000 frames with a count of 2600 give 2600, while a count of 0 (none) or 5000 gives 3000.
  uint64_t frames = m_acm.GetFrameCount(m_nDataSize);
  return m_nFactFrames != 0 && m_nFactFrames < frames ? m_nFactFrames : frames;
}

int ZGLWaveFormAudioDecoder::SeekPosition(int64_t frame) {
  if (m_pFile == nullptr || m_formatChunk.GetLength() == 0) {
    return 1;
  }
  uint64_t target = frame < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(frame), GetTotalLength());
  uint64_t position = 0;
  m_nSkipBytes = 0;
  if (m_bCompressed) {
    // Decoding starts at a block, so the seek goes to the block's start and leaves the rest to be
    // dropped. With 1000 frames per block in stereo, frame 2300 is in block 2, and 300 frames of 4
    // bytes make 1200 bytes to skip.
    uint64_t block = target / m_acm.GetFramesPerBlock();
    position = std::min<uint64_t>(block * m_acm.GetBlockAlign(), m_nDataSize);
    m_nSkipBytes = (target - block * m_acm.GetFramesPerBlock()) * m_format.channels * 2;
    m_acm.Reset();
  } else {
    uint32_t frameBytes = GetPCMFrameBytes();
    if (frameBytes == 0) {
      return 1;
    }
    position = target * frameBytes;
  }
  m_decoded.RemoveAll();
  m_bEnded = false;
  m_nDataPosition = static_cast<uint32_t>(position);
  m_pFile->Seek(static_cast<int64_t>(m_nDataStart + position), SSystem::SFileInterface::SeekBegin);
  return 0;
}

unsigned ZGLWaveFormAudioDecoder::DecodeNext() {
  if (m_pFile == nullptr || m_bEnded) {
    m_decoded.RemoveAll();
    return 0;
  }
  if (m_bCompressed) {
    m_decoded.RemoveAll();
    return DecodeNextCoded();
  }
  // The buffer of the last portion is read into again: a portion as long
  // is neither allocated nor cleared first.
  unsigned size = std::min<uint32_t>(kPortionBytes, m_nDataSize - m_nDataPosition);
  m_decoded.SetLength(size);
  unsigned read = size != 0 ? m_pFile->Read(m_decoded.GetData(), size) : 0;
  m_decoded.SetLength(read);
  m_nDataPosition += read;
  return read;
}

unsigned ZGLWaveFormAudioDecoder::ReadStoredPCM(void* out, unsigned bytes) {
  const uint32_t frameBytes = GetPCMFrameBytes();
  if (!HandsOutStoredPCM() || m_bEnded || frameBytes == 0) {
    return 0;
  }
  // The file moves on without m_decoded, so a portion left from DecodeNext would no longer match
  // the position.
  m_decoded.RemoveAll();
  // Rounded down to whole frames: 10 bytes with 4-byte frames read 8. A request smaller than one
  // frame therefore gives 0 before the end too.
  const uint32_t size = std::min<uint32_t>(bytes, m_nDataSize - m_nDataPosition) / frameBytes * frameBytes;
  const unsigned read = size != 0 ? m_pFile->Read(out, size) : 0;
  const unsigned whole = read / frameBytes * frameBytes;
  m_nDataPosition += whole;
  if (whole != read) {  // a short read ending inside a frame: the frame is read again
    m_pFile->Seek(static_cast<int64_t>(m_nDataStart + m_nDataPosition), SSystem::SFileInterface::SeekBegin);
  }
  return whole;
}

unsigned ZGLWaveFormAudioDecoder::DecodeNextCoded() {
  // Whole blocks that decode to about a portion, but never more coded bytes
  // at once than one block or kCodedReadBytes (formats whose blocks decode
  // to a few frames would otherwise read megabytes per portion).
  uint64_t blockAlign = std::max<uint64_t>(m_acm.GetBlockAlign(), 1);
  uint64_t blockOutput = uint64_t{m_acm.GetFramesPerBlock()} * m_format.channels * 2;
  uint64_t blocks = std::max<uint64_t>(kPortionBytes / std::max<uint64_t>(blockOutput, 1), 1);
  uint64_t cap = std::max<uint64_t>(blockAlign, kCodedReadBytes / blockAlign * blockAlign);
  auto want = static_cast<uint32_t>(std::min(blocks * blockAlign, cap));
  SSystem::SArray<uint8_t> coded;
  SSystem::SQueueBuffer& output = m_acm.GetOutputQueue();
  // Runs until the queue holds more than is to be dropped, so a portion is never empty before the
  // end. With 1200 bytes to skip and 1000 queued, the queue is emptied, 200 remain to skip and
  // more is read.
  while (output.GetQueuedLength() <= m_nSkipBytes) {
    m_nSkipBytes -= output.GetQueuedLength();
    output.RemoveBlocks(0, output.GetBlockCount());
    unsigned size = std::min<uint32_t>(want, m_nDataSize - m_nDataPosition);
    coded.SetLength(size);
    unsigned read = size != 0 ? m_pFile->Read(coded.GetData(), size) : 0;
    m_nDataPosition += read;
    // With no coded bytes left the decoder is flushed for what it still holds. If that exceeds the
    // skip it becomes the last portion, and m_bEnded makes the next call return 0.
    int status = read != 0 ? m_acm.Convert(coded.GetData(), read) : m_acm.Flush();
    if (status != 0 || (read == 0 && output.GetQueuedLength() <= m_nSkipBytes)) {
      output.RemoveBlocks(0, output.GetBlockCount());
      m_bEnded = true;
      return 0;
    }
    if (read == 0) {
      m_bEnded = true;
    }
  }
  unsigned count = output.GetQueuedLength();
  m_decoded.SetLength(count);
  unsigned got = output.Read(m_decoded.GetData(), count);
  unsigned skip = static_cast<unsigned>(m_nSkipBytes);
  m_nSkipBytes = 0;
  std::memmove(m_decoded.GetData(), m_decoded.GetData() + skip, got - skip);
  m_decoded.SetLength(got - skip);
  return got - skip;
}

unsigned ZGLWaveFormAudioDecoder::ReadDecodedBuffer(void* buffer, unsigned count, unsigned offset) {
  unsigned length = m_decoded.GetLength();
  if (buffer == nullptr || offset >= length) {
    return 0;
  }
  unsigned copied = std::min(count, length - offset);
  std::memcpy(buffer, m_decoded.GetData() + offset, copied);
  return copied;
}

}  // namespace ZorvikGL
