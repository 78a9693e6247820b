// OXMIR::ZGLMediaFile: the reader of the media container that holds the
// engine's still images (OXQ), sound (WVZ) and movies (QVD).
//
// The container is a chunk file of type 0x03000100 with two top-level
// chunks: "Header  ", whose sub-chunks describe the contents ("FileHdr "
// first, then "PrevwInf", "ImageInf", "SoundInf", "Sequence", "cpyright",
// "descript" in any order), and "Stream  ", the data records in playing
// order ("ImageFrm", "DiffeFrm", "Palette ", "Preview ", "SoundStm").
// Open reads the header records and leaves the file inside "Stream  ",
// before its first record; the players then enter each record with
// DescendChunk(nullptr), read its bytes and AscendChunk.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_image_information.h"
#include "common/codec/oxmir_sound_information.h"
#include "common/system/s_array.h"
#include "common/system/s_chunk_file.h"
#include "common/system/s_string.h"

namespace OXMIR {

inline constexpr uint32_t kMediaFileType = 0x03000100;
inline constexpr uint32_t kMediaFileVersion = 0x00020100;

// The 20-byte "FileHdr " record, little-endian.
struct ZORVIK_API MEDIA_FILE_HEADER {
  static constexpr unsigned kSize = 20;
  // Contained-data flags.
  static constexpr uint32_t kFrames = 0x001;   // image information present
  static constexpr uint32_t kPalette = 0x010;  // a palette was written
  static constexpr uint32_t kSound = 0x100;    // sound information present

  uint32_t dwVersion;
  uint32_t dwFlags;
  uint32_t nKeyFrameInterval;  // every n-th frame is a key frame; 0: only the first
  uint32_t nFrameCount;
  uint32_t nTotalTime;         // milliseconds

  void Read(const uint8_t* pBytes);
  void Write(uint8_t* pBytes) const;
};

// One "Sequence" entry: the frame shown and how long, in milliseconds.
struct MEDIA_SEQUENCE_ENTRY {
  uint32_t nFrame;
  uint32_t nTime;
};

class ZORVIK_API ZGLMediaFile : public SSystem::SChunkFile {
  VKL_DECLARE_RUNTIME_CLASS(ZGLMediaFile, SSystem::SChunkFile)

 public:
  class TagInfo;  // the tag syntax of the description text (oxmir_media_tag_info.h)

  // Which header records the last Open read.
  enum RecordFlags : uint32_t {
    recordFileHeader = 0x01,
    recordPreviewInfo = 0x02,
    recordImageInfo = 0x04,
    recordSoundInfo = 0x08,
    recordCopyright = 0x10,
    recordDescription = 0x20,
    recordSequence = 0x80,
  };

  ZGLMediaFile() = default;
  ~ZGLMediaFile() override = default;

  // Opens the container over file for reading (deleting file when it closes
  // if owned; on failure file stays the caller's), reads the header records
  // and enters "Stream  ". 0; 1 for a missing or short "FileHdr ", a
  // version above kMediaFileVersion, a file with neither image nor sound
  // information, or a failed descent; the chunk file's own error otherwise.
  int Open(SSystem::SFileInterface* file, bool owned);
  // The open file is deleted when the container closes.
  void TakeFileOwnership() { m_bOwned = m_pFile != nullptr; }

  uint32_t GetRecordFlags() const { return m_dwRecordFlags; }
  const MEDIA_FILE_HEADER& GetFileHeader() const { return m_header; }
  const IMAGE_INFORMATION& GetPreviewInfo() const { return m_previewInfo; }
  const IMAGE_INFORMATION& GetImageInfo() const { return m_imageInfo; }
  const SOUND_INFORMATION& GetSoundInfo() const { return m_soundInfo; }
  const SSystem::SArray<uint32_t>& GetPalette() const { return m_palette; }
  const SSystem::SArray<MEDIA_SEQUENCE_ENTRY>& GetSequence() const { return m_sequence; }
  const SSystem::SString& GetCopyright() const { return m_copyright; }
  const SSystem::SString& GetDescription() const { return m_description; }

  // A text chunk's bytes: UTF-16LE after FF FE (when longer than one byte),
  // else UTF-8 with an optional leading EF BB BF.
  static void DecodeTextChunk(SSystem::SString& out, const uint8_t* pBytes, size_t nLength);

 protected:
  // Reads the rest of the entered chunk (at most nLimit bytes, and never
  // more than the chunk really holds in the file) into out; false when
  // the chunk is longer than nLimit or a read falls short.
  bool ReadChunkBytes(SSystem::SArray<uint8_t>& out, uint64_t nLimit);
  bool ReadHeaderRecord();

  uint32_t m_dwRecordFlags = 0;
  MEDIA_FILE_HEADER m_header = {};
  IMAGE_INFORMATION m_previewInfo = {};
  IMAGE_INFORMATION m_imageInfo = {};
  SOUND_INFORMATION m_soundInfo = {};
  SSystem::SArray<uint32_t> m_palette;
  SSystem::SArray<MEDIA_SEQUENCE_ENTRY> m_sequence;
  SSystem::SString m_copyright;
  SSystem::SString m_description;
};

}  // namespace OXMIR
