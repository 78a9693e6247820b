// The media container's output streams' shared writer.
#include "common/codec/zgl_media_file_output.h"

#include "common/codec/oxmir_media_tag_info.h"
#include "common/system/s_file_interface.h"
#include "common/zorvikgl/zgl_media_optional_info.h"

namespace ZorvikGL {

// Takes one container from its header to its end through m_writer. Begin hands the file to the
// writer, writes the header records and opens the stream. Close ends the stream and remembers the
// result, and the destructor falls back on it. m_pFile is non-null only while this object still
// holds the file, which decides who has to delete it.
ZGLMediaFileOutput::~ZGLMediaFileOutput() { Close(0); }

int ZGLMediaFileOutput::Begin(const OXMIR::SOUND_INFORMATION* sound, const OXMIR::IMAGE_INFORMATION* image,
                              const ZGLMediaOptionalInfo* info) {
  // Comparing the two null tests refuses both kinds at once as well as neither.
  if (m_bBegun || m_bClosed || m_pFile == nullptr || (sound == nullptr) == (image == nullptr)) {
    return 1;
  }
  // Set before the first write, so a Begin that fails halfway cannot be repeated, and Close then
  // turns to the writer instead of to m_pFile.
  m_bBegun = true;
  const int kind = sound != nullptr ? OXMIR::ZGLMediaFileWriter::kindSound : OXMIR::ZGLMediaFileWriter::kindMovie;
  // From here the writer closes (and, when owned, deletes) the file.
  SSystem::SFileInterface* file = m_pFile;
  m_pFile = nullptr;
  if (m_writer.Create(file, kind, m_bOwned) != 0 || m_writer.WriteHeader(0, 0, 1) != 0) {
    return 1;
  }
  if ((sound != nullptr && m_writer.WriteSoundInfo(*sound) != 0) ||
      (image != nullptr && m_writer.WriteImageInfo(*image) != 0)) {
    return 1;
  }
  const SSystem::SString description = info != nullptr ? DescriptionOf(*info) : SSystem::SString();
  if (!description.IsEmpty() && m_writer.WriteDescription(description.GetString()) != 0) {
    return 1;
  }
  return m_writer.EndHeader() != 0 || m_writer.BeginStream() != 0 ? 1 : 0;
}

int ZGLMediaFileOutput::Close(uint32_t closingValue) {
  if (m_bClosed) {
    return m_nCloseResult;
  }
  // Set first, so the destructor after an explicit Close does not end the stream twice.
  m_bClosed = true;
  if (m_bBegun) {
    m_nCloseResult = m_writer.EndStream(closingValue);
    m_writer.Close();
  } else if (m_bOwned) {
    // Never begun: the file was not handed to the writer, and the result stays at its initial 1.
    delete m_pFile;
  }
  m_pFile = nullptr;
  return m_nCloseResult;
}

SSystem::SString ZGLMediaFileOutput::DescriptionOf(const ZGLMediaOptionalInfo& info) {
  using Tags = OXMIR::ZGLMediaFile::TagInfo;
  Tags tags;
  // The flag decides, not the value: a flagged loop start of 0 still gives a tag with the text 0.
  if ((info.m_nFlags & ZGLMediaOptionalInfo::flagLoopStart) != 0) {
    SSystem::SString number;
    tags.AddTag(Tags::tagRewindPoint, number.Format(u"%lld", static_cast<long long>(info.m_nLoopStart)));
  }
  if ((info.m_nFlags & ZGLMediaOptionalInfo::flagLoopEnd) != 0) {
    SSystem::SString number;
    tags.AddTag(Tags::tagEndLoopPoint, number.Format(u"%lld", static_cast<long long>(info.m_nLoopEnd)));
  }
  const struct {
    int tag;
    uint64_t flag;
    const SSystem::SString* text;
  } texts[] = {
      {Tags::tagTitle, ZGLMediaOptionalInfo::flagTitle, &info.m_strTitle},
      {Tags::tagVocalPlayer, ZGLMediaOptionalInfo::flagVocalPlayer, &info.m_strPlayer},
      {Tags::tagComposer, ZGLMediaOptionalInfo::flagComposer, &info.m_strComposer},
      {Tags::tagArranger, ZGLMediaOptionalInfo::flagArranger, &info.m_strArranger},
  };
  for (const auto& text : texts) {
    if ((info.m_nFlags & text.flag) != 0) {
      tags.AddTag(text.tag, text.text->GetString());
    }
  }
  SSystem::SString description;
  if (tags.GetCount() != 0) {
    tags.FormatDescription(description);
  }
  return description;
}

}  // namespace ZorvikGL
