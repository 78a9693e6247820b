// The layered-document decoder over PSD::FileReader.
#include "common/zorvikgl/zgl_psd_image_decoder.h"

#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/psd_file_reader.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_pixel_format.h"

namespace ZorvikGL {

// Turns a layered document into a multi-frame image. The reader gives the sizes, one buffer is
// created for all frames, and each layer is then decoded into a temporary image and converted into
// its own frame at its offset. A document without layers goes straight to the merged image. The
// size checks come before the buffer is created, so a document that fails them costs no canvas
// memory. A failure in one layer is only remembered in the result, and the loop goes on to fill
// the other frames.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLPSDImageDecoder, "ZorvikGL::ZGLPSDImageDecoder", ZGLImageDecoderInterface)

namespace {

constexpr int kPSDFrameMilliseconds = 33;

// Clears the selected frame and converts layer into it at (x, y). 0 or 1.
int PlaceLayerInFrame(ZGLImageObject* target, ZGLImageObject* layer, int32_t x, int32_t y) {
  ZGLImageInfo targetInfo{};
  uint8_t* targetPixels = target->LockBuffer(&targetInfo, lockReadWrite, nullptr);
  if (targetPixels == nullptr) {
    return 1;
  }
  // Made only after the lock succeeded, so each return below unlocks the target.
  ZGLImageObject::ReleaseLock targetLock(target, lockReadWrite);
  ZGLImageInfo layerInfo{};
  uint8_t* layerPixels = layer != nullptr ? layer->LockBuffer(&layerInfo, lockRead, nullptr) : nullptr;
  ZGLImageObject::ReleaseLock layerLock(layerPixels != nullptr ? layer : nullptr, lockRead);
  // A layer over the whole canvas leaves nothing to clear.
  const bool covers = layerPixels != nullptr && x <= 0 && y <= 0 && int64_t{x} + layerInfo.width >= targetInfo.width &&
                      int64_t{y} + layerInfo.height >= targetInfo.height;
  // Clearing comes before the test for a missing layer, so an empty or unreadable layer still
  // leaves a blank frame. On a canvas 100 wide, a layer 120 wide at x = -10 ends at 110 and spans
  // it; at x = -30 it ends at 90, and the rows are cleared.
  for (int32_t row = 0; !covers && row < targetInfo.height; ++row) {
    std::memset(targetPixels + int64_t{row} * targetInfo.pitchLine, 0, size_t(targetInfo.width) * 4);
  }
  // No layer at all counts as success, while a layer that could not be locked is an error.
  if (layerPixels == nullptr) {
    return layer == nullptr ? 0 : 1;
  }
  ZGLImageBuffer targetRecord;
  targetRecord.InitFromInfo(targetInfo);
  targetRecord.pPixels = targetPixels;
  ZGLImageBuffer layerRecord;
  layerRecord.InitFromInfo(layerInfo);
  layerRecord.pPixels = layerPixels;
  const int converted = zglConvertImageBuffer(&targetRecord, &layerRecord, x, y, nullptr);
  // A layer wholly outside the canvas has nothing to convert.
  return converted == 0 || converted == 1 ? 0 : 1;
}

}  // namespace

bool ZGLPSDImageDecoder::IsLoadableFileExtension(const char16_t* extension) {
  return zglIsSameCodecName(extension, u"psd");
}

bool ZGLPSDImageDecoder::IsLoadableMIMEType(const char16_t* mimeType) {
  return zglIsSameCodecName(mimeType, u"image/x-photoshop");
}

int ZGLPSDImageDecoder::DecodeImage(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames) {
  PSD::FileReader reader;
  if (reader.Open(file) != 0) {
    return 1;
  }
  const unsigned layers = reader.GetLayerCount();
  if (layers == 0) {
    return reader.ReadMergedImage(image);
  }
  const unsigned frames = maxFrames != 0 && maxFrames < layers ? maxFrames : layers;
  const int32_t width = reader.GetWidth();
  const int32_t height = reader.GetHeight();
  // The canvas is bounded by the file through its merged image, which every
  // document carries behind its layers.
  if (uint64_t{frames} * uint64_t(width) * uint64_t(height) * 4 >= uint64_t{SSystem::kMaxImageBlockBytes} ||
      !reader.CanHoldMergedImage()) {
    return 1;
  }
  if (image->CreateBuffer(width, height, formatARGB, 32, 0, frames, int64_t{frames} * kPSDFrameMilliseconds) != 0) {
    return 1;
  }
  int result = 0;
  for (unsigned i = 0; i < frames; ++i) {
    PSD::LayerInfo info{};
    reader.GetLayerInfo(info, i);
    const bool empty = info.channelCount == 0 || info.width == 0 || info.height == 0;
    ZGLImage layer;
    const bool read = !empty && reader.ReadLayerImage(&layer, i) == 0;
    if (!empty && !read) {
      result = 1;
    }
    // The frame must be selected first, because the placing locks whichever frame is current; if
    // selecting fails, nothing is drawn.
    if (image->SelectFrame(i, stereoBoth) != 0 ||
        PlaceLayerInFrame(image, read ? &layer : nullptr, info.left, info.top) != 0) {
      result = 1;
    }
  }
  // The loop leaves the last frame selected, so the image is set back to its first one.
  image->SelectFrame(0, stereoBoth);
  return result;
}

}  // namespace ZorvikGL
