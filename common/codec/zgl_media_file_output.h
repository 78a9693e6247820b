// ZorvikGL::ZGLMediaFileOutput: what the media container's output streams
// share: the writer over their file, the header of one stream (sound or
// frames) with the auxiliary information as the container's description
// tags, and the end of the stream when the output closes.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_media_file_writer.h"

namespace ZorvikGL {

class ZGLMediaOptionalInfo;

class ZORVIK_API ZGLMediaFileOutput {
 public:
  // Writes into file (deleted with the output when owned).
  ZGLMediaFileOutput(SSystem::SFileInterface* file, bool owned) : m_pFile(file), m_bOwned(owned) {}
  // Ends the stream as Close does.
  ~ZGLMediaFileOutput();
  ZGLMediaFileOutput(const ZGLMediaFileOutput&) = delete;
  ZGLMediaFileOutput& operator=(const ZGLMediaFileOutput&) = delete;

  // Starts the container with the sound or the image information (exactly
  // one of them) and info's values as tags, and opens its stream: 0, or 1
  // when begun before, without a file, or when the writer refuses.
  int Begin(const OXMIR::SOUND_INFORMATION* sound, const OXMIR::IMAGE_INFORMATION* image,
            const ZGLMediaOptionalInfo* info);
  bool IsStreaming() const { return m_writer.GetState() != 0 && m_bBegun; }
  OXMIR::ZGLMediaFileWriter& GetWriter() { return m_writer; }
  // Ends the stream (the header rewritten with closingValue as its total
  // time) and closes the file; nothing after. 0 when the container was
  // written whole; 1 when it was never begun or a write fell short (a
  // second Close answers as the first).
  int Close(uint32_t closingValue);

  // The container's description text for info (empty when no flag is set).
  static SSystem::SString DescriptionOf(const ZGLMediaOptionalInfo& info);

 private:
  OXMIR::ZGLMediaFileWriter m_writer;
  SSystem::SFileInterface* m_pFile;
  bool m_bOwned;
  bool m_bBegun = false;
  bool m_bClosed = false;
  int m_nCloseResult = 1;
};

}  // namespace ZorvikGL
