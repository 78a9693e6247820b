// The OXQ image encoder over the media container writer.
#include "common/zorvikgl/zgl_ox_image_encoder.h"

#include <memory>
#include <vector>

#include "common/codec/oxmir_byte_order.h"
#include "common/codec/oxmir_coding_presets.h"
#include "common/codec/oxmir_media_file_writer.h"
#include "common/codec/oxmir_media_tag_info.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_pixel_format.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOXImageEncoder, "ZorvikGL::ZGLOXImageEncoder", ZGLImageEncoderInterface)

namespace {

// The image information record of the image, before any quality preset.
OXMIR::IMAGE_INFORMATION OXRecordOf(const ZGLImageInfo& info, const char16_t* mimeType) {
  const bool oxq = zglIsSameCodecName(mimeType, u"image/x-oxq");
  OXMIR::IMAGE_INFORMATION record{};
  record.dwVersion = oxq ? OXMIR::kImageLosslessVersion1 : OXMIR::kImageLosslessVersion2;
  record.dwTransformation = OXMIR::kImageLossless;
  record.nArchitecture = oxq ? OXMIR::kImageGamma
                             : zglIsSameCodecName(mimeType, u"image/x-tavin") ? OXMIR::kImageHuffman
                                                                              : OXMIR::kImageOXMIR;
  record.dwFormatType = info.format;
  record.nWidth = static_cast<uint32_t>(info.width);
  record.nHeight = -info.height;
  record.nBitsPerPixel = info.depth;
  record.dwReserved1 = info.colorClip;
  record.nBlockDegree = 3;
  return record;
}

// Quality q (0 to 255): preset p = 3 - q / 64 and the next coarser one,
// their six weights blended by (q mod 64) * 4 / 256 towards the finer.
void ApplyOXQuality(uint32_t quality, OXMIR::IMAGE_ENCODER_PARAMETER& parameters, OXMIR::IMAGE_INFORMATION& record) {
  const int preset = 3 - static_cast<int>(quality / 64);
  const double w = (256.0 - double(quality % 64 * 4)) / 256.0;
  OXMIR::SetImagePreset(preset, parameters, record);
  OXMIR::IMAGE_ENCODER_PARAMETER coarser;
  OXMIR::IMAGE_INFORMATION ignored = record;
  OXMIR::SetImagePreset(preset + 1, coarser, ignored);
  // Lossy frames are coded from 32-bit pixels, with the rows top-down: the
  // lossy coder takes no rows stored the other way.
  record.nBitsPerPixel = 32;
  record.nHeight = -record.nHeight;
  auto blend = [w](float finer, float coarse) { return static_cast<float>(w * coarse + (1 - w) * finer); };
  parameters.fLuminanceLow = blend(parameters.fLuminanceLow, coarser.fLuminanceLow);
  parameters.fChromaLow = blend(parameters.fChromaLow, coarser.fChromaLow);
  parameters.fLuminanceMid = blend(parameters.fLuminanceMid, coarser.fLuminanceMid);
  parameters.fChromaMid = blend(parameters.fChromaMid, coarser.fChromaMid);
  parameters.fLuminanceHigh = blend(parameters.fLuminanceHigh, coarser.fLuminanceHigh);
  parameters.fChromaHigh = blend(parameters.fChromaHigh, coarser.fChromaHigh);
}

// "Sequence" entries {frame, duration} whose durations add up to the total.
std::vector<uint8_t> OXSequenceBytes(ZGLImageObject* image) {
  const unsigned length = image->GetSequenceLength();
  std::vector<int> table(length);
  const unsigned count = image->GetSequenceTable(table.data(), length);
  const uint64_t total = static_cast<uint64_t>(std::max<int64_t>(image->GetTotalTime(), 0));
  std::vector<uint8_t> bytes(size_t{count} * 8);
  for (unsigned i = 0; i < count; ++i) {
    const uint64_t duration = (uint64_t{i} + 1) * total / count - uint64_t{i} * total / count;
    OXMIR::StoreLittleEndian32(&bytes[8 * i], static_cast<uint32_t>(table[i]));
    OXMIR::StoreLittleEndian32(&bytes[8 * i + 4], static_cast<uint32_t>(duration));
  }
  return bytes;
}

// A record of the open chunk (header or stream) that the writer does not
// make itself.
int WriteOXRecord(OXMIR::ZGLMediaFileWriter& writer, const char* id, const uint8_t* bytes, size_t length) {
  if (writer.DescendChunk(id) != 0) {
    return 1;
  }
  const bool written = writer.Write(bytes, static_cast<unsigned>(length)) == length;
  return writer.AscendChunk() == 0 && written ? 0 : 1;
}

// A 32-bit copy of the image's selected frame, which lossy coding takes;
// null when it cannot be made.
std::unique_ptr<ZGLImage> OXFrameAs32Bits(ZGLImageObject* frame) {
  ZGLImageInfo sourceInfo{};
  uint8_t* source = frame->LockBuffer(&sourceInfo, lockRead, nullptr);
  if (source == nullptr) {
    return nullptr;
  }
  ZGLImageObject::ReleaseLock unlockSource(frame, lockRead);
  auto copy = std::make_unique<ZGLImage>();
  if (copy->CreateBuffer(sourceInfo.width, sourceInfo.height, formatRGB, 32) != 0) {
    return nullptr;
  }
  ZGLImageInfo targetInfo{};
  uint8_t* target = copy->LockBuffer(&targetInfo, lockWrite, nullptr);
  if (target == nullptr) {
    return nullptr;
  }
  ZGLImageObject::ReleaseLock unlockTarget(copy.get(), lockWrite);
  ZGLImageBuffer sourceRecord;
  sourceRecord.InitFromInfo(sourceInfo);
  sourceRecord.pPixels = source;
  ZGLImageBuffer targetRecord;
  targetRecord.InitFromInfo(targetInfo);
  targetRecord.pPixels = target;
  return zglConvertImageBuffer(&targetRecord, &sourceRecord, 0, 0, nullptr) == 0 ? std::move(copy) : nullptr;
}

// 1 as soon as a palette or a frame is not written whole: the file would
// hold fewer frames than its header promises.
int WriteOXFrames(OXMIR::ZGLMediaFileWriter& writer, ZGLImageObject* image, bool lossy) {
  const unsigned frames = image->GetFrameCount();
  for (unsigned i = 0; i < frames; ++i) {
    image->SelectFrame(i, 0);
    uint32_t palette[256];
    if (const unsigned entries = image->GetPaletteTable(palette, 256);
        entries > 0 && writer.WritePalette(palette, entries) != 0) {
      return 1;
    }
    // The writer codes frame 0 of what it is given: a view of frame i.
    std::unique_ptr<ZGLImageObject> frame(image->NewReference(nullptr, static_cast<int>(i), 0));
    ZGLImageObject* written = frame ? frame.get() : image;
    std::unique_ptr<ZGLImage> wide = lossy ? OXFrameAs32Bits(written) : nullptr;
    if (writer.WriteFrame(wide ? wide.get() : written) != 0) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

bool ZGLOXImageEncoder::FileExtensionToMIMEType(const char16_t* extension, SSystem::SString& mimeType) {
  if (!zglIsSameCodecName(extension, u"oxq")) {
    return false;
  }
  mimeType = u"image/x-oxq";
  return true;
}

bool ZGLOXImageEncoder::IsSupportedMIMEType(const char16_t* mimeType) {
  return zglIsSameCodecName(mimeType, u"image/x-oxq") || zglIsSameCodecName(mimeType, u"image/x-tavin") ||
         zglIsSameCodecName(mimeType, u"image/x-oxmir");
}

int ZGLOXImageEncoder::EncodeImage(SSystem::SFileInterface* file, ZGLImageObject* image, const char16_t* mimeType,
                                   const ZGLImageEncodeParam* param) {
  if (image == nullptr) {
    return 1;
  }
  ZGLImageInfo info{};
  image->GetImageInfo(&info);
  OXMIR::IMAGE_INFORMATION record = OXRecordOf(info, mimeType);
  OXMIR::ZGLMediaFileWriter writer;
  if (param != nullptr && (param->flags & ZGLImageEncodeParam::flagQuality) != 0 && param->quality < 256) {
    OXMIR::IMAGE_ENCODER_PARAMETER parameters;
    ApplyOXQuality(param->quality, parameters, record);
    writer.SetCodingParameters(parameters);
  }
  if (const int created = writer.Create(file, OXMIR::ZGLMediaFileWriter::kindImage, false); created != 0) {
    return created;
  }
  OXMIR::ZGLMediaFile::TagInfo tags;
  SSystem::SString hotSpot;
  hotSpot.FromInteger(info.ptOrigin.x);
  hotSpot += u',';
  hotSpot += SSystem::SString().FromInteger(info.ptOrigin.y);
  tags.AddTag(OXMIR::ZGLMediaFile::TagInfo::tagHotSpot, hotSpot);
  SSystem::SString description;
  tags.FormatDescription(description);
  // Lossy frames are all key frames: a lossy difference needs references
  // that an image's frames do not carry.
  const bool lossy = record.dwTransformation != OXMIR::kImageLossless;
  int result = writer.WriteHeader(lossy ? 1 : 0, 0, 1);
  result = result != 0 ? result : writer.WriteImageInfo(record);
  result = result != 0 ? result : writer.WriteDescription(description);
  if (result == 0 && image->GetSequenceLength() > 1) {
    const std::vector<uint8_t> sequence = OXSequenceBytes(image);
    result = WriteOXRecord(writer, "Sequence", sequence.data(), sequence.size());
  }
  result = result != 0 ? result : writer.EndHeader();
  result = result != 0 ? result : writer.BeginStream();
  if (result == 0) {
    int selectedHalf = 0;
    const int selected = image->GetSelectedFrame(&selectedHalf);
    result = WriteOXFrames(writer, image, lossy);
    image->SelectFrame(static_cast<unsigned>(selected < 0 ? 0 : selected), selectedHalf);
    result |= writer.EndStream(static_cast<uint32_t>(image->GetTotalTime()));
  }
  writer.Close();
  return result;
}

}  // namespace ZorvikGL
