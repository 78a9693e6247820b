// The AVI image decoder: a reader over the file, its frames one by one into
// the image's frames.
#include "common/zorvikgl/zgl_avi_image_decoder.h"

#include <algorithm>

#include "common/system/s_file_interface.h"

#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_avi_headers.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_windows_avi_reader.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAVIImageDecoder, "ZorvikGL::ZGLAVIImageDecoder", ZGLImageDecoderInterface)

namespace {

// Whether a reader over the file from its position decodes a first frame
// (its picture goes to the reader's own buffer); the file goes back to
// where it was. Headers alone must not become frames of any size they
// declare.
bool DeliversAPicture(SSystem::SFileInterface* file) {
  const uint64_t start = file->GetPosition();
  bool delivered = false;
  {
    ZGLWindowsAVIReader probe;
    delivered = probe.Open(file, false) == 0 && probe.ReadFrame(nullptr, nullptr) == 0;
  }
  file->Seek(static_cast<int64_t>(start), SSystem::SFileInterface::SeekBegin);
  return delivered;
}

}  // namespace

bool ZGLAVIImageDecoder::IsLoadableFileExtension(const char16_t* extension) {
  return zglIsSameCodecName(extension, u"avi");
}

bool ZGLAVIImageDecoder::IsLoadableMIMEType(const char16_t* mimeType) {
  return zglIsSameCodecName(mimeType, u"video/avi");
}

int ZGLAVIImageDecoder::DecodeImage(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames) {
  if (image == nullptr || !DeliversAPicture(file)) {
    return 1;
  }
  ZGLWindowsAVIReader reader;
  if (reader.Open(file, false) != 0) {
    return 1;
  }
  uint64_t frames = reader.GetVideoLength();
  if (maxFrames != 0) {
    frames = std::min<uint64_t>(frames, maxFrames);
  }
  ZGLImageInfo info{};
  const bool hasFormat = reader.GetImageFormat(&info) == 0;
  if (!hasFormat) {
    info = ZGLImageInfo{};
    info.format = formatRGB;
  }
  // Every frame needs a chunk header in the file after the start of the
  // AVI (opening has moved the file's position, to its end for a small
  // file), and all frames together stay under the cap; frames after the
  // first that the file does not deliver stay empty.
  const uint64_t length = file->GetLength();
  const uint64_t start = reader.GetHeaders().start;
  const uint64_t frameBytes = std::max<uint64_t>(uint64_t(info.pitchLine) * uint64_t(info.height), 1);
  frames = std::min<uint64_t>({frames, (length > start ? length - start : 0) / 8,
                               SSystem::kMaxMultiFrameImageBytes / frameBytes, SSystem::kMaxImageFrames});
  const uint64_t duration = reader.GetVideoDuration();
  const int created = image->CreateBuffer(&info, 0, static_cast<unsigned>(std::min<uint64_t>(frames, UINT32_MAX)),
                                          static_cast<int64_t>(std::min<uint64_t>(duration, INT64_MAX)));
  if (created != 0) {
    return created;
  }
  for (unsigned i = 0; hasFormat && i < frames; ++i) {
    image->SelectFrame(i, 0);
    ZGLImageInfo locked{};
    uint8_t* pixels = image->LockBuffer(&locked, lockWrite, nullptr);
    if (pixels == nullptr) {
      continue;
    }
    reader.ReadFrame(&locked, pixels);
    image->UnlockBuffer(lockWrite);
  }
  image->SelectFrame(0, 0);
  return 0;
}

}  // namespace ZorvikGL
