// OXMIR::ZGLMediaFile.
#include "common/codec/oxmir_media_file.h"

#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_limits.h"

namespace OXMIR {

// Reads the header records of a media container and leaves the file inside the data stream, ready
// for a player. Open clears the record flags, reads the fixed header, then hands every further
// sub-chunk to ReadHeaderRecord, which fills the matching member and sets its flag. Those flags
// are the shared state: Open decides by them whether the file holds an image or sound, and callers
// need them to know which members were filled. Once the chunk file itself is open, an error ends
// in Close.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLMediaFile, "OXMIR::ZGLMediaFile", SSystem::SChunkFile)

void MEDIA_FILE_HEADER::Read(const uint8_t* pBytes) {
  // The fields are loaded one by one at fixed offsets, so neither the host's byte order nor struct
  // padding matters. pBytes must hold kSize bytes.
  dwVersion = LoadLittleEndian32(pBytes);
  dwFlags = LoadLittleEndian32(pBytes + 4);
  nKeyFrameInterval = LoadLittleEndian32(pBytes + 8);
  nFrameCount = LoadLittleEndian32(pBytes + 12);
  nTotalTime = LoadLittleEndian32(pBytes + 16);
}

void MEDIA_FILE_HEADER::Write(uint8_t* pBytes) const {
  StoreLittleEndian32(pBytes, dwVersion);
  StoreLittleEndian32(pBytes + 4, dwFlags);
  StoreLittleEndian32(pBytes + 8, nKeyFrameInterval);
  StoreLittleEndian32(pBytes + 12, nFrameCount);
  StoreLittleEndian32(pBytes + 16, nTotalTime);
}

void ZGLMediaFile::DecodeTextChunk(SSystem::SString& out, const uint8_t* pBytes, size_t nLength) {
  // The UTF-16 mark stays in the bytes handed on, while the UTF-8 mark below is cut off first. A
  // chunk of just EF BB BF therefore reaches the empty check with length 0 and gives an empty
  // string.
  if (nLength > 1 && pBytes[0] == 0xFF && pBytes[1] == 0xFE) {
    out.DecodeText(SSystem::SString::CHARSET_UTF16, pBytes, static_cast<int>(nLength));
    return;
  }
  if (nLength >= 3 && pBytes[0] == 0xEF && pBytes[1] == 0xBB && pBytes[2] == 0xBF) {
    pBytes += 3;
    nLength -= 3;
  }
  if (nLength == 0) {
    out.Empty();
    return;
  }
  out.DecodeText(SSystem::SString::CHARSET_UTF8, pBytes, static_cast<int>(nLength));
}

bool ZGLMediaFile::ReadChunkBytes(SSystem::SArray<uint8_t>& out, uint64_t nLimit) {
  // The chunk file has already cut the declared length to what is left of
  // the parent, so the length never reaches past the file.
  const CHUNK_RECORD* pChunk = GetCurrentChunk();
  const uint64_t nPosition = GetPosition();
  // A position past the chunk's end counts as nothing left instead of wrapping: length 100 leaves
  // 70 at position 30 and 0 at position 120.
  const uint64_t nLength = pChunk->length > nPosition ? pChunk->length - nPosition : 0;
  if (nLength > nLimit) {
    out.SetLength(0);
    return false;
  }
  // The length is narrowed here, so nLimit has to fit in 32 bits.
  out.SetLength(static_cast<unsigned>(nLength));
  return nLength == 0 || Read(out.GetData(), static_cast<unsigned>(nLength)) == nLength;
}

// Handles the sub-chunk already entered and leaves it again. A short or unknown record, or a table
// or text over its limit, is no error: its flag stays unset and reading goes on. Only a failed
// ascent returns false.
bool ZGLMediaFile::ReadHeaderRecord() {
  uint8_t bytes[IMAGE_INFORMATION::kSize];
  static_assert(IMAGE_INFORMATION::kSize >= SOUND_INFORMATION::kSize);
  if (IsChunkID("PrevwInf")) {
    if (Read(bytes, IMAGE_INFORMATION::kSize) == IMAGE_INFORMATION::kSize) {
      m_previewInfo.Read(bytes);
      m_dwRecordFlags |= recordPreviewInfo;
    }
  } else if (IsChunkID("ImageInf")) {
    if (Read(bytes, IMAGE_INFORMATION::kSize) == IMAGE_INFORMATION::kSize) {
      m_imageInfo.Read(bytes);
      m_dwRecordFlags |= recordImageInfo;
    }
  } else if (IsChunkID("SoundInf")) {
    if (Read(bytes, SOUND_INFORMATION::kSize) == SOUND_INFORMATION::kSize) {
      m_soundInfo.Read(bytes);
      m_dwRecordFlags |= recordSoundInfo;
    }
  } else if (IsChunkID("Sequence")) {
    SSystem::SArray<uint8_t> table;
    // Only whole 8-byte entries count: a 20-byte chunk gives 16 bytes, so two entries. The limit
    // is checked before the table is allocated.
    const uint64_t nWhole = GetCurrentChunk()->length / 8 * 8;
    if (nWhole <= SSystem::kMaxMediaSequenceBytes) {
      table.SetLength(static_cast<unsigned>(nWhole));
      if (nWhole == 0 || Read(table.GetData(), static_cast<unsigned>(nWhole)) == nWhole) {
        m_sequence.SetLength(static_cast<unsigned>(nWhole / 8));
        for (unsigned i = 0; i < m_sequence.GetLength(); ++i) {
          m_sequence[i] = {LoadLittleEndian32(&table[8 * i]), LoadLittleEndian32(&table[8 * i + 4])};
        }
        m_dwRecordFlags |= recordSequence;
      }
    }
  } else if (IsChunkID("cpyright") || IsChunkID("descript")) {
    const bool bCopyright = IsChunkID("cpyright");
    SSystem::SArray<uint8_t> text;
    if (ReadChunkBytes(text, SSystem::kMaxMediaTextBytes)) {
      DecodeTextChunk(bCopyright ? m_copyright : m_description, text.GetData(), text.GetLength());
      m_dwRecordFlags |= bCopyright ? recordCopyright : recordDescription;
    }
  }
  return AscendChunk() == 0;
}

int ZGLMediaFile::Open(SSystem::SFileInterface* file, bool owned) {
  // The preview, image and sound information are not cleared here, so after a reopen only the
  // flags tell whether they belong to this file.
  m_dwRecordFlags = 0;
  m_header = {};
  m_palette.SetLength(0);
  m_sequence.SetLength(0);
  m_copyright.Empty();
  m_description.Empty();
  const int nOpened = SChunkFile::Open(file, owned, SSystem::modeRead, nullptr);
  if (nOpened != 0) {
    if (owned) {
      delete file;  // an owned file is the reader's whatever the result
    }
    return nOpened;
  }
  int nResult = DescendChunk("Header  ");
  if (nResult == 0) {
    nResult = DescendChunk("FileHdr ");
  }
  if (nResult != 0) {
    Close();
    return nResult;
  }
  uint8_t bytes[MEDIA_FILE_HEADER::kSize];
  if (Read(bytes, MEDIA_FILE_HEADER::kSize) != MEDIA_FILE_HEADER::kSize) {
    Close();
    return 1;
  }
  m_header.Read(bytes);
  AscendChunk();
  m_dwRecordFlags = recordFileHeader;
  if (m_header.dwVersion > kMediaFileVersion) {
    Close();
    return 1;
  }
  // Any nonzero result ends the loop, normally because "Header  " has no further sub-chunk. The
  // ascent after the loop then leaves "Header  " itself.
  while (DescendChunk(nullptr) == 0) {
    if (!ReadHeaderRecord()) {
      Close();
      return 1;
    }
  }
  AscendChunk();
  // A preview alone is not enough to open the file.
  if ((m_dwRecordFlags & (recordImageInfo | recordSoundInfo)) == 0) {
    Close();
    return 1;
  }
  nResult = DescendChunk("Stream  ");
  if (nResult != 0) {
    Close();
  }
  return nResult;
}

}  // namespace OXMIR
