// The OXQ image decoder over the media container and the OXQ codec.
#include "common/zorvikgl/zgl_ox_image_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_image_arithmetic.h"
#include "common/codec/oxmir_image_decoder.h"
#include "common/codec/oxmir_image_geometry.h"
#include "common/codec/oxmir_media_file.h"
#include "common/codec/oxmir_media_tag_info.h"
#include "common/system/s_file.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_normalize.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOXImageDecoder, "ZorvikGL::ZGLOXImageDecoder", ZGLImageDecoderInterface)

namespace {

// References are followed from the file being decoded only, never from a
// reference itself: a file that names itself (or two that name each other)
// ends after one step.
thread_local int t_nOXReferenceDepth = 0;

constexpr unsigned kOXBitStreamBytes = 0x10000;

struct OXDescription {
  bool bHotSpotX = false;
  bool bHotSpotY = false;
  int x = 0;
  int y = 0;
  SSystem::SString referenceFile;
};

// An optionally signed decimal integer at p (its value saturated to int);
// false when no digit follows.
bool ParseOXInteger(const char16_t*& p, int& value) {
  const char16_t* q = p;
  const bool negative = *q == u'-';
  if (*q == u'-' || *q == u'+') {
    ++q;
  }
  if (*q < u'0' || *q > u'9') {
    return false;
  }
  int64_t magnitude = 0;
  for (; *q >= u'0' && *q <= u'9'; ++q) {
    magnitude = std::min<int64_t>(magnitude * 10 + (*q - u'0'), int64_t{1} << 31);
  }
  const int64_t signedValue = negative ? -magnitude : magnitude;
  value = static_cast<int>(std::clamp<int64_t>(signedValue, INT32_MIN, INT32_MAX));
  p = q;
  return true;
}

// "hot-spot": x, then optionally spaces, a comma and y.
void ParseOXHotSpot(const char16_t* text, OXDescription& description) {
  const char16_t* p = text;
  while (*p == u' ' || *p == u'\t') {
    ++p;
  }
  if (!ParseOXInteger(p, description.x)) {
    return;
  }
  description.bHotSpotX = true;
  while (*p == u' ') {
    ++p;
  }
  if (*p != u',') {
    return;
  }
  ++p;
  while (*p == u' ') {
    ++p;
  }
  description.bHotSpotY = ParseOXInteger(p, description.y);
}

OXDescription ReadOXDescription(const OXMIR::ZGLMediaFile& media) {
  OXDescription description;
  if ((media.GetRecordFlags() & OXMIR::ZGLMediaFile::recordDescription) == 0) {
    return description;
  }
  OXMIR::ZGLMediaFile::TagInfo tags;
  tags.CreateTagInfo(media.GetDescription().GetString());
  if (const SSystem::SString* hotSpot = tags.GetTagContents(OXMIR::ZGLMediaFile::TagInfo::tagHotSpot)) {
    ParseOXHotSpot(hotSpot->GetString(), description);
  }
  if (const SSystem::SString* reference = tags.GetTagContents(OXMIR::ZGLMediaFile::TagInfo::tagReferenceFile)) {
    SSystem::SString value = *reference;
    unsigned length = value.GetLength();
    while (length > 0 && value[length - 1] <= u' ') {
      --length;
    }
    description.referenceFile = value.Left(length);
  }
  return description;
}

// The frame table of the sequence: each entry's frame repeated for its
// duration in steps of the durations' common divisor (at least 8 ms); empty
// when it would exceed the cap.
std::vector<int> OXSequenceTable(const SSystem::SArray<OXMIR::MEDIA_SEQUENCE_ENTRY>& sequence) {
  uint32_t step = 0;
  for (const OXMIR::MEDIA_SEQUENCE_ENTRY& entry : sequence) {
    if (entry.nTime == 0) {
      break;
    }
    step = std::gcd(step, entry.nTime);
  }
  step = std::max<uint32_t>(step, 8);
  uint64_t total = 0;
  for (const OXMIR::MEDIA_SEQUENCE_ENTRY& entry : sequence) {
    total += (uint64_t{entry.nTime} + step - 1) / step;
  }
  std::vector<int> table;
  if (total > SSystem::kMaxImageSequenceEntries) {
    return table;
  }
  table.reserve(static_cast<size_t>(total));
  for (const OXMIR::MEDIA_SEQUENCE_ENTRY& entry : sequence) {
    table.insert(table.end(), (uint64_t{entry.nTime} + step - 1) / step, static_cast<int>(entry.nFrame));
  }
  return table;
}

// A reference is a relative path downward from the file's folder: no
// scheme, no root, no "..", no empty name.
bool IsSafeOXReference(const SSystem::SString& reference) {
  const unsigned length = reference.GetLength();
  if (length == 0 || reference[0] == u'/' || reference[0] == u'\\') {
    return false;
  }
  unsigned start = 0;
  for (unsigned i = 0; i <= length; ++i) {
    const char16_t c = i < length ? reference[i] : u'/';
    if (c == u':' || c == 0) {
      return false;
    }
    if (c == u'/' || c == u'\\') {
      if (i - start == 2 && reference[start] == u'.' && reference[start + 1] == u'.') {
        return false;
      }
      start = i + 1;
    }
  }
  return true;
}

// Adds the reference file's frames onto the decoded ones, byte by byte.
// Every failure leaves the frames as decoded.
void AddOXReferenceFrames(ZGLImageObject* image, SSystem::SFileInterface* file, const SSystem::SString& reference,
                        uint32_t frameCount) {
  auto* disk = static_cast<SSystem::SFile*>(file->DynamicCast(&SSystem::SFile::m_RuntimeClass));
  if (disk == nullptr || t_nOXReferenceDepth > 0 || !IsSafeOXReference(reference)) {
    return;
  }
  const SSystem::SString& own = disk->GetPath();
  int slash = -1;
  for (unsigned i = 0; i < own.GetLength(); ++i) {
    if (own[i] == u'/' || own[i] == u'\\') {
      slash = static_cast<int>(i);
    }
  }
  SSystem::SString path = own.Left(static_cast<unsigned>(slash + 1));
  path += reference;
  std::unique_ptr<SSystem::SFile> opened(
      SSystem::SFile::NewOpenFile(path, SSystem::modeRead | SSystem::shareRead));
  if (!opened) {
    return;
  }
  ZGLImage referenceImage;
  ++t_nOXReferenceDepth;
  const int decoded = ZGLImageDecoderManager::DecodeImageFile(&referenceImage, opened.get(), nullptr);
  --t_nOXReferenceDepth;
  if (decoded != 0) {
    return;
  }
  // Only frames both images hold can be selected: the header's count alone
  // could ask for billions of tries.
  const uint32_t frames = std::min({frameCount, image->GetFrameCount(), referenceImage.GetFrameCount()});
  for (uint32_t frame = 0; frame < frames; ++frame) {
    if (image->SelectFrame(frame, -1) != 0 || referenceImage.SelectFrame(frame, -1) != 0) {
      continue;
    }
    ZGLImageInfo targetInfo{};
    ZGLImageInfo sourceInfo{};
    uint8_t* target = image->LockBuffer(&targetInfo, lockReadWrite, nullptr);
    if (target == nullptr) {
      continue;
    }
    ZGLImageObject::ReleaseLock targetLock(image, lockReadWrite);
    uint8_t* source = referenceImage.LockBuffer(&sourceInfo, lockRead, nullptr);
    if (source == nullptr) {
      continue;
    }
    ZGLImageObject::ReleaseLock sourceLock(&referenceImage, lockRead);
    ZGLImageBuffer targetRecord;
    targetRecord.InitFromInfo(targetInfo);
    targetRecord.pPixels = target;
    ZGLImageBuffer sourceRecord;
    sourceRecord.InitFromInfo(sourceInfo);
    sourceRecord.pPixels = source;
    OXMIR::AddImageBuffer(targetRecord, sourceRecord);
  }
}

// The palette record's entries, as many as its bytes hold (at most 256).
// Whether an image record's format names rows of plain pixels, as the
// encoder writes them: a pixel type and the flags of such rows. A block-coded
// or depth type, or a flag the engine does not know, would make an image
// that no encoder takes and no painter reads.
bool IsOXRecordFormat(uint32_t format) {
  constexpr uint32_t kRowFlags =
      formatFlagPalette | formatFlagClipping | formatFlagAlpha | formatFlagNoProductOfAlpha | formatFlagSideBySide;
  return (format & ~(formatTypeMask | kRowFlags)) == 0 && (format & formatTypeMask) < formatFlagBlock4x4;
}

unsigned ReadOXPalette(OXMIR::ZGLMediaFile& media, uint32_t* palette) {
  uint8_t bytes[256 * 4];
  const unsigned got = media.Read(bytes, sizeof bytes);
  const unsigned count = got / 4;
  for (unsigned i = 0; i < count; ++i) {
    const uint8_t* p = bytes + 4 * i;
    palette[i] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  return count;
}

// The frame records ("ImageFrm", "DiffeFrm") the container from the file's
// position holds, counted up to limit without reading their data; the file
// goes back to where it was.
uint32_t CountOXFrameRecords(SSystem::SFileInterface* file, uint32_t limit) {
  const uint64_t start = file->GetPosition();
  uint32_t count = 0;
  {
    OXMIR::ZGLMediaFile scan;
    if (scan.Open(file, false) == 0) {
      while (count < limit && scan.DescendChunk(nullptr) == 0) {
        count += scan.IsChunkID("ImageFrm") || scan.IsChunkID("DiffeFrm") ? 1 : 0;
        scan.AscendChunk();
      }
    }
  }
  file->Seek(static_cast<int64_t>(start), SSystem::SFileInterface::SeekBegin);
  return count;
}

}  // namespace

bool ZGLOXImageDecoder::IsLoadableFileExtension(const char16_t* extension) {
  return zglIsSameCodecName(extension, u"oxq");
}

bool ZGLOXImageDecoder::IsLoadableMIMEType(const char16_t* mimeType) {
  return zglIsSameCodecName(mimeType, u"image/x-oxq");
}

int ZGLOXImageDecoder::DecodeImage(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames) {
  // Frames are made only for the records the file holds: a header alone
  // must not become frames of any size it declares. A file that names a
  // reference keeps its header's count (the reference may fill frames the
  // file itself lacks).
  const uint32_t recorded = file->IsSeekable() ? CountOXFrameRecords(file, UINT32_MAX) : UINT32_MAX;
  OXMIR::ZGLMediaFile media;
  if (const int opened = media.Open(file, false); opened != 0) {
    return opened;
  }
  const uint32_t needed = OXMIR::ZGLMediaFile::recordFileHeader | OXMIR::ZGLMediaFile::recordImageInfo;
  if ((media.GetRecordFlags() & needed) != needed) {
    return 1;
  }
  const OXMIR::MEDIA_FILE_HEADER& header = media.GetFileHeader();
  const OXMIR::IMAGE_INFORMATION& record = media.GetImageInfo();
  // INT32_MIN has no absolute value; sizes beyond the caps and files
  // without frames are refused before anything is allocated.
  const int64_t height = record.nHeight < 0 ? -int64_t{record.nHeight} : record.nHeight;
  const uint32_t depth = record.nBitsPerPixel;
  if (header.nFrameCount == 0 || record.nWidth == 0 || height == 0 || record.nWidth > SSystem::kMaxImageSide ||
      height > SSystem::kMaxImageSide || (depth != 8 && depth != 16 && depth != 24 && depth != 32) ||
      !IsOXRecordFormat(record.dwFormatType)) {
    return 1;
  }
  ZGLImageInfo info{};
  info.format = record.dwFormatType;
  info.depth = record.nBitsPerPixel == 24 ? 32 : record.nBitsPerPixel;
  info.width = static_cast<int32_t>(record.nWidth);
  info.height = static_cast<int32_t>(height);
  info.colorClip = record.dwReserved1;
  const bool blockCoded =
      record.dwTransformation == OXMIR::kImageDCT || record.dwTransformation == OXMIR::kImageLappedTransform;
  const bool padded = blockCoded && (info.width % 16 != 0 || info.height % 16 != 0);
  if (padded) {
    info.width = (info.width + 15) & ~15;
    info.height = (info.height + 15) & ~15;
  }
  info.pitchPixel = static_cast<int32_t>((info.depth + 7) / 8);
  info.pitchLine = (info.width * info.pitchPixel + 3) & ~3;

  const OXDescription description = ReadOXDescription(media);
  if (description.bHotSpotX) {
    info.ptOrigin.x = description.x;
  }
  if (description.bHotSpotY) {
    info.ptOrigin.y = description.y;
  }
  // Every frame is a record of at least a chunk header: a header cannot ask
  // for more frames (and their memory) than the file could hold.
  uint32_t frames = maxFrames != 0 && maxFrames < header.nFrameCount ? maxFrames : header.nFrameCount;
  if (file->IsSeekable()) {
    frames = static_cast<uint32_t>(std::min<uint64_t>(frames, std::max<uint64_t>(file->GetLength() / 16, 1)));
  }
  if (description.referenceFile.IsEmpty()) {
    frames = std::min(frames, recorded);
  }
  if (frames == 0) {
    return 1;
  }
  const uint32_t duration = static_cast<uint32_t>(uint64_t{frames} * header.nTotalTime / header.nFrameCount);
  if (frames > SSystem::kMaxImageFrames) {
    return 1;
  }
  if (const int created = image->CreateBuffer(&info, 0, frames, duration); created != 0) {
    return created;
  }
  // The codec fills whole blocks: the frames are decoded at the padded size
  // and cut to the real one at the end, however decoding ends.
  struct CutToRealSize {
    ZGLImageObject* image;
    bool padded;
    int width;
    int height;
    ~CutToRealSize() {
      if (padded) {
        image->NormalizeFormat(0, 0, normalizeFormatCastSize, width, height);
      }
    }
  } cut{image, padded, static_cast<int>(record.nWidth), static_cast<int>(height)};
  if ((media.GetRecordFlags() & OXMIR::ZGLMediaFile::recordSequence) != 0 && media.GetSequence().GetLength() > 0) {
    const std::vector<int> table = OXSequenceTable(media.GetSequence());
    if (!table.empty()) {
      image->SetSequenceTable(table.data(), static_cast<unsigned>(table.size()));
    }
  }

  OXMIR::ZGLImageDecoder codec;
  if (const int initialized = codec.Initialize(record); initialized != 0) {
    return initialized;
  }
  OXMIR::ZGLDecodeBitStream bits(kOXBitStreamBytes);
  uint32_t palette[256] = {};
  unsigned paletteCount = 0;
  uint32_t frame = 0;
  while (frame < frames && media.DescendChunk(nullptr) == 0) {
    const bool key = media.IsChunkID("ImageFrm");
    if (media.IsChunkID("Palette ")) {
      paletteCount = ReadOXPalette(media, palette);
    } else if (key || media.IsChunkID("DiffeFrm")) {
      if (const int selected = image->SelectFrame(frame, -1); selected != 0) {
        return selected;
      }
      if ((info.format & formatFlagPalette) != 0 && paletteCount > 0) {
        image->SetPaletteTable(palette, paletteCount);
      }
      ZGLImageInfo locked{};
      uint8_t* pixels = image->LockBuffer(&locked, lockReadWrite, nullptr);
      if (pixels == nullptr) {
        return 1;
      }
      ZGLImageObject::ReleaseLock unlock(image, lockReadWrite);
      const bool difference = !key && frame > 0;
      if (difference) {
        image->ReadFrameBuffer(&locked, pixels, frame - 1, -1);
      }
      bits.AttachInputStream(&media);
      const int decoded = codec.DecodeImage(locked, pixels, bits, difference ? OXMIR::kImageDifference : 0);
      bits.AttachInputStream(nullptr);
      if (decoded != 0) {
        return decoded;
      }
      ++frame;
    }
    media.AscendChunk();
  }
  if (!description.referenceFile.IsEmpty()) {
    AddOXReferenceFrames(image, file, description.referenceFile, header.nFrameCount);
  }
  // Frames are decoded through views of both halves, but the record's width
  // is that of one half: the image is handed back with the selection that
  // creation gives, so its width reads as the record's and an encoder given
  // it writes the width it was read with.
  image->SelectFrame(0, stereoRight);
  return 0;
}

}  // namespace ZorvikGL
