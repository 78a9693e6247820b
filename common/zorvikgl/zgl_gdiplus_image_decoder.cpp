// The extended image decoder: the file is read into memory; PNG pictures
// are decoded whole by the general image library, JPEG by libjpeg-turbo
// straight into the image, GIF frames one after another into the image's
// frames.
#include "common/zorvikgl/zgl_gdiplus_image_decoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_jpeg_scans.h"
#include "common/zorvikgl/zgl_stb_image.h"

namespace ZorvikGL {

// Turns a PNG, JPEG or GIF file into the pixels of an image object. DecodeImage peeks at the
// signature of a seekable file, reads the rest into one vector and hands it to DecodeGif,
// DecodeJPEG or DecodePicture, which check sizes against the system limits before they create the
// image's buffer and write rows into the locked frame. A GIF is first walked by GifWalker for its
// frames, delays and colours, so that one buffer can be created for all frames; it is stored as
// palette indices where the colours allow and otherwise decoded again as 32-bit pixels.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLGdiplusImageDecoder, "ZorvikGL::ZGLGdiplusImageDecoder", ZGLImageDecoderInterface)

namespace {

// A frame without a delay of its own lasts this long.
constexpr int kGifDefaultDelayMs = 66;

// The rest of the file from its position; false when it exceeds the cap.
bool ReadRestOfFile(SSystem::SFileInterface* file, std::vector<uint8_t>& bytes) {
  constexpr uint64_t cap = SSystem::kMaxExtendedImageFileBytes;
  if (file->IsSeekable()) {
    const uint64_t length = file->GetLength();
    const uint64_t position = file->GetPosition();
    // A position past the end leaves nothing to read instead of wrapping round: length 100 at
    // position 120 gives 0.
    const uint64_t rest = length > position ? length - position : 0;
    if (rest > cap) {
      return false;
    }
    bytes.resize(static_cast<size_t>(rest));
    // Shrinks to what Read delivered, so that a short read leaves no zero bytes at the tail to be
    // taken for file data.
    bytes.resize(file->Read(bytes.data(), static_cast<unsigned>(rest)));
    return true;
  }
  constexpr unsigned piece = 1 << 16;
  for (;;) {
    const size_t had = bytes.size();
    // Tested before each read, so the buffer may pass the cap by up to one piece for a moment, but
    // a result is returned only when its size is within the cap.
    if (had > cap) {
      return false;
    }
    bytes.resize(had + piece);
    const unsigned got = file->Read(bytes.data() + had, piece);
    bytes.resize(had + got);
    // Only a read of 0 bytes counts as the end; a piece shorter than asked for just goes round
    // again.
    if (got == 0) {
      return true;
    }
  }
}

bool IsPNG(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1A\n", 8) == 0;
}

bool IsGif(const std::vector<uint8_t>& bytes) { return bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF8", 4) == 0; }

// What a walk over a GIF's blocks finds, without decoding pixels: the
// frames whose data ends inside the file, their delays, the global colour
// table and whether any frame brings a table of its own.
struct GifLayout {
  std::vector<int> delays;
  std::vector<uint32_t> palette;  // 0xAARRGGBB, alpha 0 for transparent indices
  bool localTables = false;
  bool transparency = false;
};

// Steps over the file with one position and one fault flag. A read past the end sets the flag,
// nothing clears it, and the loop in Walk tests it, so the helpers need not check after each byte
// they take.
class GifWalker {
 public:
  GifWalker(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}

  // True when at least one frame is complete, so a file cut off in its fifth frame still yields
  // four. A tag other than an extension or an image, the trailer included, ends the walk.
  bool Walk(GifLayout& layout) {
    // Offset 10 holds the screen descriptor's flags, after the 6-byte signature and two 16-bit
    // sides; the global table, or else the first block, starts at 13.
    m_nPosition = 10;
    const uint8_t flags = Byte();
    m_nPosition = 13;
    if (flags & 0x80) {
      // The low three bits n give 2^(n + 1) colours: flags 0xF7 has n = 7, hence 256 entries in
      // 768 bytes.
      ReadTable(layout.palette, 2u << (flags & 7));
    }
    int delay = 0;
    int transparent = -1;
    while (!m_bFault) {
      const uint8_t tag = Byte();
      if (tag == 0x21) {
        ReadExtension(delay, transparent);
      } else if (tag == 0x2C && ReadImage(layout)) {
        layout.delays.push_back(delay > 0 ? delay : kGifDefaultDelayMs);
        MarkTransparent(layout, transparent);
        // A graphic control extension governs only the image that follows it, so its values must
        // not carry over to the next frame.
        delay = 0;
        transparent = -1;
      } else {
        break;
      }
    }
    return !layout.delays.empty();
  }

 private:
  uint8_t Byte() {
    if (m_nPosition >= m_nSize) {
      m_bFault = true;
      return 0;
    }
    return m_pData[m_nPosition++];
  }
  void Skip(size_t count) {
    // Compared by subtraction so that a large count cannot overflow a sum, with the position
    // clamped so that the difference cannot wrap.
    if (count > m_nSize - std::min(m_nPosition, m_nSize)) {
      m_bFault = true;
      m_nPosition = m_nSize;
      return;
    }
    m_nPosition += count;
  }
  // Data sub-blocks up to the empty one; false when the file ends first.
  bool SkipSubBlocks() {
    for (;;) {
      const uint8_t length = Byte();
      if (m_bFault) {
        return false;
      }
      if (length == 0) {
        return true;
      }
      Skip(length);
    }
  }
  void ReadTable(std::vector<uint32_t>& palette, unsigned count) {
    if (m_nPosition + size_t{count} * 3 > m_nSize) {
      m_bFault = true;
      return;
    }
    palette.resize(count);
    for (unsigned i = 0; i < count; ++i) {
      const uint8_t* rgb = m_pData + m_nPosition + 3 * i;
      palette[i] = 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    }
    m_nPosition += size_t{count} * 3;
  }
  void ReadExtension(int& delay, int& transparent) {
    const uint8_t label = Byte();
    // The delay is little-endian in hundredths of a second: bytes 05 00 become 50 ms. The step of
    // 5 covers the length byte and the four data bytes and leaves the empty block to
    // SkipSubBlocks, which also passes over every other kind of extension.
    if (label == 0xF9 && m_nPosition + 5 <= m_nSize && m_pData[m_nPosition] == 4) {
      const uint8_t* control = m_pData + m_nPosition + 1;
      delay = 10 * (control[1] | control[2] << 8);
      transparent = (control[0] & 1) != 0 ? control[3] : -1;
      m_nPosition += 5;
    }
    SkipSubBlocks();
  }
  bool ReadImage(GifLayout& layout) {
    Skip(8);
    const uint8_t flags = Byte();
    if (flags & 0x80) {
      layout.localTables = true;
      // Three bytes for each of 2^(n + 1) colours: n = 2 skips 3 << 3 = 24 bytes.
      Skip(size_t{3} << ((flags & 7) + 1));
    }
    Byte();  // the code size
    return SkipSubBlocks();
  }
  static void MarkTransparent(GifLayout& layout, int index) {
    if (index >= 0 && static_cast<size_t>(index) < layout.palette.size()) {
      // Turns 0xFF102030 into 0x00102030. If another frame shows the same index as a visible
      // colour, its opaque pixel no longer matches this entry, and unless an equal colour stands
      // elsewhere in the table the GIF ends up as 32-bit pixels.
      layout.palette[index] &= 0xFFFFFF;
      layout.transparency = true;
    }
  }

  const uint8_t* m_pData;
  size_t m_nSize;
  size_t m_nPosition = 0;
  bool m_bFault = false;
};

// The palette index of each composited pixel: exact colours, and any
// invisible pixel to a transparent entry.
class GifColourIndex {
 public:
  // The palette may have at most 256 entries, as an index is kept in one byte.
  explicit GifColourIndex(const std::vector<uint32_t>& palette) {
    for (size_t i = 0; i < palette.size(); ++i) {
      m_entries.push_back({palette[i], static_cast<uint8_t>(i)});
      if ((palette[i] >> 24) == 0 && m_nTransparent < 0) {
        m_nTransparent = static_cast<int>(i);
      }
    }
    // The first of equal colours serves.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.colour < b.colour; });
  }
  // False when a pixel has no entry.
  bool MapRow(uint8_t* target, const uint8_t* rgba, int width) {
    for (int x = 0; x < width; ++x, rgba += 4) {
      // Packed as 0xAARRGGBB like the palette, so that one comparison of words covers colour and
      // alpha.
      const uint32_t colour = uint32_t{rgba[3]} << 24 | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
      int index = colour == m_nLastColour ? m_nLastIndex : Find(colour);
      if (index < 0) {
        return false;
      }
      m_nLastColour = colour;
      m_nLastIndex = index;
      target[x] = static_cast<uint8_t>(index);
    }
    return true;
  }

 private:
  struct Entry {
    uint32_t colour;
    uint8_t index;
  };
  int Find(uint32_t colour) const {
    // Invisible pixels may carry any colour, so they take the first transparent entry without a
    // search, or -1 when there is none.
    if ((colour >> 24) == 0) {
      return m_nTransparent;
    }
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), colour,
                               [](const Entry& e, uint32_t c) { return e.colour < c; });
    return it != m_entries.end() && it->colour == colour ? it->index : -1;
  }
  std::vector<Entry> m_entries;
  int m_nTransparent = -1;
  uint32_t m_nLastColour = 0x00FFFFFF;
  int m_nLastIndex = -1;
};

// Red, green, blue, alpha rows to 32-bit working pixels (blue first).
void StoreRGBARow(uint8_t* target, const uint8_t* rgba, int width) {
  for (int x = 0; x < width; ++x, target += 4, rgba += 4) {
    target[0] = rgba[2];
    target[1] = rgba[1];
    target[2] = rgba[0];
    target[3] = rgba[3];
  }
}

// A row of the picture's channels to the image's pixels.
void StorePictureRow(uint8_t* target, const uint8_t* source, int width, int channels) {
  // One channel is grey and stays 8-bit; two are grey with alpha and, like three and four, become
  // four bytes a pixel. The cases must agree with the depth DecodePicture chooses.
  switch (channels) {
    case 1:
      std::memcpy(target, source, static_cast<size_t>(width));
      return;
    case 2:
      for (int x = 0; x < width; ++x, target += 4, source += 2) {
        target[0] = target[1] = target[2] = source[0];
        target[3] = source[1];
      }
      return;
    case 3:
      for (int x = 0; x < width; ++x, target += 4, source += 3) {
        target[0] = source[2];
        target[1] = source[1];
        target[2] = source[0];
        target[3] = 0xFF;
      }
      return;
    default:
      StoreRGBARow(target, source, width);
  }
}

// Describes tightly packed rows: width 100 at depth 32 gives pitchPixel 4 and pitchLine 400.
// Callers bound the width first, as the product is a 32-bit one.
ZGLImageInfo PictureInfo(uint32_t format, uint32_t depth, int width, int height) {
  ZGLImageInfo info{};
  info.format = format;
  info.depth = depth;
  info.width = width;
  info.height = height;
  info.pitchPixel = static_cast<int32_t>(depth / 8);
  info.pitchLine = width * info.pitchPixel;
  return info;
}

// Writes rows into the selected frame; false when it does not lock.
template <class StoreRow>
bool FillFrame(ZGLImageObject* image, int height, StoreRow storeRow) {
  ZGLImageInfo locked{};
  uint8_t* pixels = image->LockBuffer(&locked, lockWrite, nullptr);
  if (pixels == nullptr) {
    return false;
  }
  // Unlocks on both normal completion and an early stop by storeRow.
  ZGLImageObject::ReleaseLock unlock(image, lockWrite);
  bool stored = true;
  for (int y = 0; y < std::min(height, locked.height) && stored; ++y) {
    stored = storeRow(pixels + int64_t{y} * locked.pitchLine, y);
  }
  return stored;
}

bool IsJPEG(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// CMYK as Adobe's files store it (inverted) to opaque working pixels.
void StoreInvertedCMYKRow(uint8_t* row, int width) {
  auto blend = [](unsigned x, unsigned y) {
    const unsigned t = x * y + 128;
    // Rounded x * y / 255 without a division: 255 and 255 give t = 65153, then (65153 + 254) >> 8
    // = 255.
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
  };
  for (int x = 0; x < width; ++x, row += 4) {
    // Copied first because the row is converted in place. Inverted, 255 means no ink, so red is c
    // scaled by k, and k = 0 gives black.
    const uint8_t c = row[0], m = row[1], y = row[2], k = row[3];
    row[0] = blend(y, k);
    row[1] = blend(m, k);
    row[2] = blend(c, k);
    row[3] = 0xFF;
  }
}

// JPEG through libjpeg-turbo, straight into the image's pixels: grey files
// as grey images, others as opaque 32-bit images.
int DecodeJPEG(ZGLImageObject* image, const std::vector<uint8_t>& bytes) {
  tjhandle handle = tjInitDecompress();
  if (handle == nullptr) {
    return 1;
  }
  // Destroys the decompressor on each return below.
  struct Closer {
    tjhandle handle;
    ~Closer() { tjDestroy(handle); }
  } closer{handle};
  int width = 0, height = 0, subsampling = 0, colourSpace = 0;
  // All of this is settled before the image's buffer is created. The size test precedes the cast
  // to unsigned long, which has 32 bits on some platforms, and the area is computed in 64 bits;
  // grey files are held to the same 4 bytes a pixel.
  if (bytes.size() > static_cast<size_t>(SSystem::kMaxExtendedImageFileBytes) ||
      tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                          &colourSpace) != 0 ||
      width <= 0 || height <= 0 || width > SSystem::kMaxImageSide || height > SSystem::kMaxImageSide ||
      int64_t{width} * height * 4 > SSystem::kMaxImageBlockBytes || !zglJPEGHoldsItsScans(bytes.data(), bytes.size())) {
    return 1;
  }
  const bool grey = colourSpace == TJCS_GRAY;
  // libjpeg-turbo gives such files out only as CMYK pixels. These take four bytes like BGRA, so
  // they are decoded into the image's own rows and converted there afterwards.
  const bool cmyk = colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK;
  const ZGLImageInfo info = PictureInfo(grey ? formatGray : formatRGB, grey ? 8 : 32, width, height);
  if (const int created = image->CreateBuffer(&info, 0, 1, 0); created != 0) {
    return created;
  }
  ZGLImageInfo locked{};
  uint8_t* pixels = image->LockBuffer(&locked, lockWrite, nullptr);
  if (pixels == nullptr || locked.pitchLine <= 0) {
    return 1;
  }
  ZGLImageObject::ReleaseLock unlock(image, lockWrite);
  const int pixelFormat = grey ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_BGRA;
  // Damaged coded data decodes what it holds (the library's warning); many
  // progressive scans over one picture are refused.
  const int decoded = tjDecompress2(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), pixels, width,
                                    locked.pitchLine, height, pixelFormat, TJFLAG_LIMITSCANS);
  // On an error the image keeps the buffer created above, so callers must go by the returned code.
  if (decoded != 0 && tjGetErrorCode(handle) != TJERR_WARNING) {
    return 1;
  }
  if (cmyk) {
    for (int y = 0; y < height; ++y) {
      StoreInvertedCMYKRow(pixels + int64_t{y} * locked.pitchLine, width);
    }
  }
  return 0;
}

int DecodePicture(ZGLImageObject* image, const std::vector<uint8_t>& bytes) {
  ZGLStbPicture picture;
  int width = 0;
  int height = 0;
  int channels = 0;
  // The order matters: the sides from Probe are tested before Decode runs. The product needs 64
  // bits, since 30000 x 30000 x 4 is already 3600000000.
  if (!ZGLStbPicture::Probe(bytes.data(), bytes.size(), SSystem::kMaxImageSide, width, height, channels) ||
      int64_t{width} * height * 4 > SSystem::kMaxImageBlockBytes ||
      !picture.Decode(bytes.data(), bytes.size(), SSystem::kMaxImageSide)) {
    return 1;
  }
  channels = picture.Channels();
  const uint32_t format = channels == 1   ? formatGray
                          : channels == 3 ? formatRGB
                                          : formatARGB | formatFlagNoProductOfAlpha;
  const ZGLImageInfo info = PictureInfo(format, channels == 1 ? 8 : 32, picture.Width(), picture.Height());
  if (const int created = image->CreateBuffer(&info, 0, 1, 0); created != 0) {
    return created;
  }
  const size_t rowBytes = size_t(picture.Width()) * channels;
  const bool filled = FillFrame(image, picture.Height(), [&](uint8_t* target, int y) {
    StorePictureRow(target, picture.Pixels() + rowBytes * y, picture.Width(), channels);
    return true;
  });
  return filled ? 0 : 1;
}

enum class GifResult { decoded, notPalette, failed };

// Decodes frames GIF frames into image: as palette indices when palette is
// set, else as 32-bit pixels.
GifResult DecodeGifFrames(ZGLImageObject* image, const std::vector<uint8_t>& bytes, unsigned frames,
                          const GifLayout& layout, const std::vector<uint32_t>* palette, int& code) {
  ZGLStbGifFrames gif;
  gif.Start(bytes.data(), bytes.size(), SSystem::kMaxImageSide);
  // Fetched before the buffer is created, because the sides are read from the decoder afterwards.
  // A null canvas leaves code as the caller set it.
  const uint8_t* canvas = gif.Next();
  if (canvas == nullptr) {
    return GifResult::failed;
  }
  const int width = gif.Width();
  const int height = gif.Height();
  int64_t duration = 0;
  for (unsigned i = 0; i < frames; ++i) {
    // In range because DecodeGif starts from the number of delays and only lowers it.
    duration += layout.delays[i];
  }
  const uint32_t format = palette == nullptr    ? formatARGB | formatFlagNoProductOfAlpha
                          : layout.transparency ? formatRGB | formatFlagPalette | formatFlagAlpha
                                                : formatRGB | formatFlagPalette;
  const ZGLImageInfo info = PictureInfo(format, palette != nullptr ? 8 : 32, width, height);
  code = image->CreateBuffer(&info, 0, frames, duration);
  if (code != 0) {
    return GifResult::failed;
  }
  std::vector<uint32_t> table;
  if (palette != nullptr) {
    table = *palette;
    // Padded with opaque black to the 256 entries handed to SetPaletteTable. The padding sorts
    // after equal colours of the file, so a black entry of the file keeps its own index.
    table.resize(256, 0xFF000000u);
  }
  GifColourIndex index(table);
  for (unsigned i = 0; i < frames; ++i) {
    if (i > 0 && (canvas = gif.Next()) == nullptr) {
      // A frame the walk found whole that still does not decode: the frames
      // before it stand, the rest stay empty.
      break;
    }
    // Must come before FillFrame, which locks whichever frame is selected.
    image->SelectFrame(i, 0);
    if (palette != nullptr) {
      image->SetPaletteTable(table.data(), 256);
    }
    bool mapped = FillFrame(image, height, [&](uint8_t* target, int y) {
      const uint8_t* row = canvas + size_t(width) * 4 * y;
      if (palette != nullptr) {
        return index.MapRow(target, row, width);
      }
      StoreRGBARow(target, row, width);
      return true;
    });
    // A single colour missing from the table gives up the whole palette attempt, even when earlier
    // frames are already stored.
    if (!mapped) {
      return GifResult::notPalette;
    }
  }
  // The loop leaves a later frame selected, so the selection goes back to the first.
  image->SelectFrame(0, 0);
  return GifResult::decoded;
}

int DecodeGif(ZGLImageObject* image, const std::vector<uint8_t>& bytes, unsigned maxFrames) {
  GifLayout layout;
  GifWalker walker(bytes.data(), bytes.size());
  if (bytes.size() < 10 || !walker.Walk(layout)) {
    return 1;
  }
  // The sides are little-endian at offsets 6 and 8: 80 02 and E0 01 mean 640 by 480, or 1228800
  // bytes a frame.
  const uint64_t canvasBytes = uint64_t(bytes[6] | bytes[7] << 8) * uint64_t(bytes[8] | bytes[9] << 8) * 4;
  uint64_t frames = layout.delays.size();
  if (maxFrames != 0) {
    frames = std::min<uint64_t>(frames, maxFrames);
  }
  // The budget counts 32-bit pixels even if indices are stored later, since the palette attempt
  // may fall back to them. A canvas larger than the whole budget gives 0 frames and is refused
  // below; the 1 prevents a division by zero for an empty canvas.
  frames = std::min<uint64_t>(
      {frames, SSystem::kMaxImageFrames, SSystem::kMaxMultiFrameImageBytes / std::max<uint64_t>(canvasBytes, 1)});
  if (frames == 0) {
    return 1;
  }
  int code = 1;
  // Indices rely on the global table alone, so a local table in any frame rules them out.
  if (!layout.palette.empty() && !layout.localTables) {
    const GifResult result =
        DecodeGifFrames(image, bytes, static_cast<unsigned>(frames), layout, &layout.palette, code);
    // Only notPalette leads on to the second decoding, which starts again at the first frame and
    // creates the buffer anew with 32 bits a pixel.
    if (result != GifResult::notPalette) {
      return result == GifResult::decoded ? 0 : code;
    }
  }
  return DecodeGifFrames(image, bytes, static_cast<unsigned>(frames), layout, nullptr, code) == GifResult::decoded
             ? 0
             : code;
}

}  // namespace

bool ZGLGdiplusImageDecoder::IsLoadableFileExtension(const char16_t* extension) {
  for (const char16_t* name : {u"png", u"jpg", u"jpeg", u"jpe", u"jfif", u"gif"}) {
    if (zglIsSameCodecName(extension, name)) {
      return true;
    }
  }
  return false;
}

bool ZGLGdiplusImageDecoder::IsLoadableMIMEType(const char16_t* mimeType) {
  for (const char16_t* name : {u"image/png", u"image/jpeg", u"image/pjpeg", u"image/gif"}) {
    if (zglIsSameCodecName(mimeType, name)) {
      return true;
    }
  }
  return false;
}

int ZGLGdiplusImageDecoder::DecodeImage(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames) {
  if (image == nullptr || file == nullptr) {
    return 1;
  }
  // Files of other kinds (tried in turn by the registry) are told apart by
  // their first bytes before the rest is read.
  std::vector<uint8_t> bytes(8);
  // An unseekable file could not be wound back after a peek, so its kind is told only once it is
  // read whole.
  if (file->IsSeekable()) {
    const uint64_t position = file->GetPosition();
    bytes.resize(file->Read(bytes.data(), 8));
    // Wound back before the kind is tested, so that a refused file stays where it was found for
    // the next decoder and an accepted one is read from its signature.
    file->Seek(static_cast<int64_t>(position), SSystem::SFileInterface::SeekBegin);
    if (!IsPNG(bytes) && !IsGif(bytes) && !IsJPEG(bytes)) {
      return 1;
    }
  }
  // Needed for unseekable files too: the vector still holds its eight initial zeros, and
  // ReadRestOfFile appends pieces after what is there.
  bytes.clear();
  if (!ReadRestOfFile(file, bytes)) {
    return 1;
  }
  if (IsGif(bytes)) {
    return DecodeGif(image, bytes, maxFrames);
  }
  // An unseekable file has not passed the signature test, so DecodePicture may receive another
  // kind of data, which it refuses when Probe or Decode fails.
  return IsJPEG(bytes) ? DecodeJPEG(image, bytes) : DecodePicture(image, bytes);
}

}  // namespace ZorvikGL
