// The video output stream into the engine's movie container.
#include "common/codec/zgl_media_file_video_output_stream.h"

#include <algorithm>

#include "common/codec/oxmir_image_information.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_smart_image.h"

namespace ZorvikGL {

// Converts incoming frames into one 32-bit RGB image and passes that image to the container's
// writer. PrepareVideo has to succeed first: it creates the image and begins the container, and a
// non-null m_pFrame marks the stream as prepared. WriteFrame reuses the image for every frame.
// Close ends the container with the duration kept since the preparation.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLMediaFileVideoOutputStream, "ZorvikGL::ZGLMediaFileVideoOutputStream",
                            ZGLVideoOutputStream)

namespace {

constexpr uint32_t kFrameDepth = 32;
constexpr uint32_t kMinSourceDepth = 16;

}  // namespace

// Close must run here: the destructor of m_output alone would end the stream with a total time of
// 0 instead of m_nDuration.
ZGLMediaFileVideoOutputStream::~ZGLMediaFileVideoOutputStream() { Close(); }

int ZGLMediaFileVideoOutputStream::PrepareVideo(const ZGLImageInfo* info, int64_t /*frames*/, int64_t duration,
                                                const ZGLMediaOptionalInfo* optionalInfo) {
  // A negative height is accepted and made positive below, -480 becoming 480. The lower bound also
  // keeps that negation from overflowing.
  if (info == nullptr || m_pFrame != nullptr || info->width <= 0 || info->width > kMaxFrameSide ||
      info->height == 0 || info->height < -kMaxFrameSide || info->height > kMaxFrameSide) {
    return 1;
  }
  const int32_t height = info->height < 0 ? -info->height : info->height;
  auto* frame = new ZGLSmartImage;
  // Created before Begin, so a failure here leaves the container unbegun and the file still with
  // m_output.
  if (frame->CreateBuffer(info->width, height, formatRGB, kFrameDepth) != 0) {
    delete frame;
    return 1;
  }
  OXMIR::IMAGE_INFORMATION image{};
  image.dwVersion = OXMIR::kImageLosslessVersion2;
  image.dwTransformation = OXMIR::kImageLossless;
  image.nArchitecture = OXMIR::kImageGamma;
  image.dwFormatType = formatRGB;
  image.nWidth = static_cast<uint32_t>(info->width);
  image.nHeight = height;
  image.nBitsPerPixel = kFrameDepth;
  image.nBlockDegree = 3;
  if (m_output.Begin(nullptr, &image, optionalInfo) != 0) {
    delete frame;
    return 1;
  }
  m_pFrame = frame;
  // Limited to 32 bits: -5 becomes 0, and 2^32 becomes 4294967295.
  m_nDuration = static_cast<uint32_t>(std::clamp<int64_t>(duration, 0, UINT32_MAX));
  return 0;
}

int ZGLMediaFileVideoOutputStream::WriteFrame(const ZGLImageInfo* info, const void* pixels) {
  // Palette pixels would need the palette, which the record does not carry.
  if (info == nullptr || pixels == nullptr || m_pFrame == nullptr || !m_output.IsStreaming() ||
      info->depth < kMinSourceDepth) {
    return 1;
  }
  ZGLImageBuffer* target = m_pFrame->GetImageBuffer();
  ZGLImageBuffer source;
  source.InitFromInfo(*info);
  // The cast only satisfies the buffer's non-const pointer; the pixels serve as the source of the
  // conversion.
  source.pPixels = static_cast<uint8_t*>(const_cast<void*>(pixels));
  if (target == nullptr || zglConvertImageBuffer(target, &source, 0, 0, nullptr) != 0) {
    return 1;
  }
  return m_output.GetWriter().WriteFrame(m_pFrame);
}

int ZGLMediaFileVideoOutputStream::Close() {
  const int result = m_output.Close(m_nDuration);
  delete m_pFrame;
  m_pFrame = nullptr;
  return result;
}

}  // namespace ZorvikGL
