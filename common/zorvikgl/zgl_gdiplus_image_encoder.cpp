// The extended image encoder: the frame is converted to straight colour and
// written through the general image library's writers into the engine file.
#include "common/zorvikgl/zgl_gdiplus_image_encoder.h"

#include <vector>

#include "common/system/s_file_interface.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_stb_image.h"

namespace ZorvikGL {

// Encodes an image's first frame as PNG or JPEG by turning it into packed grey, RGB or RGBA bytes
// and passing those to the stb writers. EncodeImage resolves the MIME type, selects the frame,
// reads its info and palette, locks the pixels, converts them through PrepareWriterPixels and
// unlocks before anything is written. The writers hand their output to WriteToFile, which records
// a failure in a FileSink on EncodeImage's stack. Success needs both a good result from the writer
// and a sink that has not failed.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLGdiplusImageEncoder, "ZorvikGL::ZGLGdiplusImageEncoder", ZGLImageEncoderInterface)

namespace {

enum class ExtendedFileType { none, png, jpeg };

ExtendedFileType TypeOfMIME(const char16_t* mimeType) {
  if (zglIsSameCodecName(mimeType, u"image/png")) {
    return ExtendedFileType::png;
  }
  return zglIsSameCodecName(mimeType, u"image/jpeg") ? ExtendedFileType::jpeg : ExtendedFileType::none;
}

// Pixels as the writers take them: 1 (grey), 3 or 4 (red, green, blue,
// alpha straight) channels, rows top-down and packed.
struct WriterPixels {
  std::vector<uint8_t> bytes;
  int channels = 0;
};

bool HasAlpha(const ZGLImageInfo& info) { return (info.format & formatFlagAlpha) != 0; }

// The locked frame converted to straight 32-bit working pixels (or kept as
// 8-bit grey), then reordered for the writers.
bool PrepareWriterPixels(const ZGLImageInfo& info, uint8_t* pixels, const uint32_t* palette, bool keepAlpha,
                         WriterPixels& out) {
  // The no-product-of-alpha flag is masked out, so grey with or without it takes the one-channel
  // route. Any other extra flag, or another depth, sends the frame through the 32-bit conversion.
  const bool grey = (info.format & ~formatFlagNoProductOfAlpha) == formatGray && info.depth == 8;
  ZGLImageInfo target = info;
  target.format = grey ? formatGray : formatARGB | formatFlagNoProductOfAlpha;
  target.depth = grey ? 8 : 32;
  target.pitchPixel = static_cast<int32_t>(target.depth / 8);
  // Rows carry no padding, because the writers are given no stride: a 5-pixel colour row takes 20
  // bytes and the next row starts right after it.
  target.pitchLine = info.width * target.pitchPixel;
  target.ptOrigin = {};
  std::vector<uint8_t> converted(size_t(target.pitchLine) * size_t(info.height));
  ZGLImageBuffer source;
  source.InitFromInfo(info);
  source.pPixels = pixels;
  // The record borrows the caller's table, which must stay alive until the conversion returns.
  if (palette != nullptr) {
    source.pPalette = const_cast<uint32_t*>(palette);
  }
  ZGLImageBuffer destination;
  destination.InitFromInfo(target);
  destination.pPixels = converted.data();
  if (zglConvertImageBuffer(&destination, &source, 0, 0, nullptr) != 0) {
    return false;
  }
  if (grey) {
    out.channels = 1;
    out.bytes = std::move(converted);
    return true;
  }
  out.channels = keepAlpha ? 4 : 3;
  const size_t count = size_t(info.width) * size_t(info.height);
  out.bytes.resize(count * out.channels);
  uint8_t* to = out.bytes.data();
  for (size_t i = 0; i < count; ++i, to += out.channels) {
    // Working pixels lie in memory as blue, green, red, alpha, so bytes 0 and 2 trade places: 30
    // 20 10 FF becomes 10 20 30 FF, or 10 20 30 when alpha is dropped.
    const uint8_t* pixel = converted.data() + 4 * i;
    to[0] = pixel[2];
    to[1] = pixel[1];
    to[2] = pixel[0];
    if (keepAlpha) {
      to[3] = pixel[3];
    }
  }
  return true;
}

struct FileSink {
  SSystem::SFileInterface* file;
  bool failed = false;
};

// The callback returns nothing, so a short write is remembered in the sink. Once that happens
// later pieces are skipped, which keeps data from being appended after a gap.
void WriteToFile(void* context, void* data, int size) {
  auto* sink = static_cast<FileSink*>(context);
  if (!sink->failed && size > 0) {
    sink->failed = sink->file->Write(data, static_cast<unsigned>(size)) != static_cast<unsigned>(size);
  }
}

// The writer's quality (1 to 100) for the engine's (0 to 255), or 0 for the
// writer's default.
int WriterQuality(const ZGLImageEncodeParam* param) {
  if (param == nullptr || (param->flags & ZGLImageEncodeParam::flagQuality) == 0 || param->quality >= 256) {
    return 0;
  }
  // Zero is reserved for the default, so a result below 1 is raised: quality 2 gives 200 / 256 = 0
  // and becomes 1, while 128 gives 50.
  const int quality = static_cast<int>(param->quality * 100 / 256);
  return quality < 1 ? 1 : quality;
}

}  // namespace

bool ZGLGdiplusImageEncoder::FileExtensionToMIMEType(const char16_t* extension, SSystem::SString& mimeType) {
  if (zglIsSameCodecName(extension, u"png")) {
    mimeType = u"image/png";
    return true;
  }
  for (const char16_t* name : {u"jpg", u"jpeg", u"jpe", u"jfif"}) {
    if (zglIsSameCodecName(extension, name)) {
      mimeType = u"image/jpeg";
      return true;
    }
  }
  return false;
}

bool ZGLGdiplusImageEncoder::IsSupportedMIMEType(const char16_t* mimeType) {
  return TypeOfMIME(mimeType) != ExtendedFileType::none;
}

int ZGLGdiplusImageEncoder::EncodeImage(SSystem::SFileInterface* file, ZGLImageObject* image, const char16_t* mimeType,
                                        const ZGLImageEncodeParam* param) {
  const ExtendedFileType type = TypeOfMIME(mimeType);
  if (type == ExtendedFileType::none || file == nullptr || image == nullptr) {
    return 1;
  }
  // This comes first because the info, palette and lock calls below name no frame of their own.
  image->SelectFrame(0, 0);
  ZGLImageInfo info{};
  if (image->GetImageInfo(&info) != 0 || info.width <= 0 || info.height <= 0) {
    return 1;
  }
  uint32_t palette[256] = {};
  const bool paletted = image->GetPaletteTable(palette, 256) != 0;
  uint8_t* pixels = image->LockBuffer(&info, lockRead, nullptr);
  if (pixels == nullptr) {
    return 1;
  }
  WriterPixels prepared;
  // JPEG never asks for alpha. For PNG, a palette image with the clipping flag also keeps alpha, a
  // case HasAlpha alone would miss.
  const bool alpha = type == ExtendedFileType::png &&
                     (HasAlpha(info) || (paletted && (info.format & formatFlagPalette) != 0 &&
                                         (info.format & (formatFlagAlpha | formatFlagClipping)) != 0));
  const bool ready = PrepareWriterPixels(info, pixels, paletted ? palette : nullptr, alpha, prepared);
  // The lock is released before the result is checked, so a failed conversion does not leave the
  // image locked. The writers work from the copy in prepared.
  image->UnlockBuffer(lockRead);
  if (!ready) {
    return 1;
  }
  FileSink sink{file};
  const int written =
      type == ExtendedFileType::png
          ? zglStbWritePNG(&WriteToFile, &sink, info.width, info.height, prepared.channels, prepared.bytes.data())
          : zglStbWriteJPEG(&WriteToFile, &sink, info.width, info.height, prepared.channels, prepared.bytes.data(),
                            WriterQuality(param));
  return written && !sink.failed ? 0 : 1;
}

}  // namespace ZorvikGL
