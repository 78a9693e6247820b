// ZorvikGL::ZGLWVZAudioDecoder.
#include "common/zorvikgl/zgl_wvz_audio_decoder.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_audio_optional_info.h"
#include "common/zorvikgl/zgl_media_optional_info.h"
#include "common/zorvikgl/zgl_sound_format.h"

namespace ZorvikGL {

// Decodes lazily: opening and seeking only note a target frame, and DecodeNext does the work,
// leaving one block in m_decoded. ReadDecodedBuffer then copies from that block without consuming
// it, so a caller alternates the two and tracks its own offset. m_nStartOffset links them: it is
// nonzero only when a seek landed inside a block. Tags are parsed on request and stay in m_tags.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLWVZAudioDecoder, "ZorvikGL::ZGLWVZAudioDecoder", ZGLAudioDecoderInterface)

ZGLWVZAudioDecoder::~ZGLWVZAudioDecoder() { Close(); }

bool ZGLWVZAudioDecoder::IsSupportedFileExtension(const char16_t* extension) {
  return extension != nullptr && SSystem::SString::CompareNoCase(extension, u"wvz") == 0;
}

ZGLAudioDecoderInterface* ZGLWVZAudioDecoder::NewDecoder() { return new ZGLWVZAudioDecoder; }

int ZGLWVZAudioDecoder::Open(const char16_t* path, SSystem::SEnvironmentInterface* environment) {
  return OpenSoundFile(path, environment);
}

int ZGLWVZAudioDecoder::OpenStream(SSystem::SFileInterface* file, bool ownsFile) {
  // Closing first drops the block, tags and seek of an earlier file, so a failed open leaves the
  // decoder closed.
  Close();
  if (m_player.Open(file, ownsFile) != 0) {
    return 1;
  }
  m_bSeekPending = true;
  m_nSeekTarget = 0;
  return 0;
}

int ZGLWVZAudioDecoder::Close() {
  m_player.Close();
  m_decoded.RemoveAll();
  m_nStartOffset = 0;
  m_bSeekPending = false;
  m_nSeekTarget = 0;
  m_tags.RemoveAll();
  return 0;
}

int ZGLWVZAudioDecoder::GetFormat(ZGLSoundFormat* format) {
  if (!m_player.IsOpen() || format == nullptr) {
    return 1;
  }
  const OXMIR::SOUND_INFORMATION& info = m_player.GetMediaFile().GetSoundInfo();
  format->format = formatSoundLinearPCM;
  format->frequency = info.nFrequency;
  format->channels = info.nChannels;
  format->bitsPerSample = info.nBitsPerSample;
  return 0;
}

int ZGLWVZAudioDecoder::GetOptinalInfo(ZGLAudioOptionalInfo* info) {
  if (info == nullptr) {
    return 1;
  }
  // Cleared before any early return: a caller must go by the flags, since fields without their
  // flag may not have been set.
  info->dwFlags = 0;
  info->dwReserved = 0;
  const OXMIR::ZGLMediaFile& media = m_player.GetMediaFile();
  // A file without a description is no failure; it just reports no flags.
  if (!m_player.IsOpen() || (media.GetRecordFlags() & OXMIR::ZGLMediaFile::recordDescription) == 0) {
    return 0;
  }
  m_tags.CreateTagInfo(media.GetDescription().GetString());
  using Tags = OXMIR::ZGLMediaFile::TagInfo;
  if (m_tags.GetTagContents(Tags::tagRewindPoint) != nullptr) {
    info->nLoopStart = m_tags.GetRewindPoint(0);
    if (info->nLoopStart >= 0) {
      info->dwFlags |= ZGLMediaOptionalInfo::flagLoopStart;
    }
  }
  info->nLoopEnd = m_tags.GetEndLoopPoint();
  if (info->nLoopEnd >= 0) {
    info->dwFlags |= ZGLMediaOptionalInfo::flagLoopEnd;
  }
  // Each row pairs a tag with the flag to raise and the field that receives its text.
  const struct {
    int nTag;
    uint32_t dwFlag;
    const char16_t** ppText;
  } texts[] = {
      {Tags::tagTitle, ZGLMediaOptionalInfo::flagTitle, &info->pwszTitle},
      {Tags::tagVocalPlayer, ZGLMediaOptionalInfo::flagVocalPlayer, &info->pwszVocalPlayer},
      {Tags::tagComposer, ZGLMediaOptionalInfo::flagComposer, &info->pwszComposer},
      {Tags::tagArranger, ZGLMediaOptionalInfo::flagArranger, &info->pwszArranger},
  };
  for (const auto& text : texts) {
    // The field points into m_tags, so the text is good only until the tags are parsed again or
    // Close empties them.
    if (const SSystem::SString* pContents = m_tags.GetTagContents(text.nTag)) {
      *text.ppText = pContents->GetString();
      info->dwFlags |= text.dwFlag;
    }
  }
  return 0;
}

uint64_t ZGLWVZAudioDecoder::GetTotalLength() {
  return m_player.IsOpen() ? m_player.GetMediaFile().GetSoundInfo().nSampleCount : 0;
}

// An unreachable target is not noticed here but in DecodeNext. The block is emptied so that no
// sound from the old place can still be read.
int ZGLWVZAudioDecoder::SeekPosition(int64_t frame) {
  if (!m_player.IsOpen()) {
    return 1;
  }
  m_decoded.RemoveAll();
  m_nStartOffset = 0;
  m_nSeekTarget = frame < 0 ? 0 : static_cast<uint64_t>(frame);
  m_bSeekPending = true;
  return 0;
}

unsigned ZGLWVZAudioDecoder::DecodeNext() {
  m_nStartOffset = 0;
  if (!m_player.IsOpen()) {
    return 0;
  }
  if (m_bSeekPending) {
    unsigned offset = 0;
    // With a block of 4096 bytes and an offset of 1000, 3096 bytes are handed out. On failure the
    // seek stays pending, so the next call tries it again.
    if (m_player.SeekAndDecode(m_nSeekTarget, m_decoded, offset) == 0 || offset > m_decoded.GetLength()) {
      m_decoded.RemoveAll();
      return 0;
    }
    m_bSeekPending = false;
    m_nStartOffset = offset;
    return m_decoded.GetLength() - offset;
  }
  if (m_player.IsEndOfStream() || m_player.DecodeNextBlock(m_decoded) == 0) {
    m_decoded.RemoveAll();
    return 0;
  }
  return m_decoded.GetLength();
}

// The offset counts from the handed-out part, not from the block. With 4096 bytes, a start of
// 1000, an offset of 3000 and a count of 500, 4096 - 1000 - 3000 = 96 bytes are copied. The check
// before it keeps this unsigned subtraction from wrapping.
unsigned ZGLWVZAudioDecoder::ReadDecodedBuffer(void* buffer, unsigned count, unsigned offset) {
  unsigned length = m_decoded.GetLength();
  if (buffer == nullptr || offset >= length - std::min(length, m_nStartOffset)) {
    return 0;
  }
  unsigned copied = std::min(count, length - m_nStartOffset - offset);
  std::memcpy(buffer, m_decoded.GetData() + m_nStartOffset + offset, copied);
  return copied;
}

}  // namespace ZorvikGL
