// Reads arbitrary bytes as an AVI file: the reader opens or refuses them,
// delivers frames and sound and seeks both, and the AVI image decoder makes
// an image of them; no access outside the input or the buffers, no
// allocation beyond the caps, no endless loop.
// The same bytes also steer the making of a well-formed file (streams,
// formats, chunks of any length, an index or none, palette changes, a cut
// tail) that goes the same way: the demuxer underneath is not instrumented,
// so raw bytes alone seldom get past it to the frame and sound paths.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <algorithm>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_avi_image_decoder.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_windows_avi_reader.h"
#include "image_fuzz_support.h"

namespace {

// The largest picture any "strf" of the input could declare; pictures up to
// the image caps are served by tests of their own, and a run that clears
// gigabytes spends its time there.
int64_t LargestDeclaredPicture(const uint8_t* data, size_t size) {
  int64_t largest = 0;
  for (size_t i = 0; i + 20 <= size; ++i) {
    if (std::memcmp(data + i, "strf", 4) == 0) {
      auto word = [data](size_t at) {
        return int64_t(int32_t(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24));
      };
      largest = std::max(largest, std::abs(word(i + 12)) * std::abs(word(i + 16)));
    }
  }
  return largest;
}

// Writes a RIFF file whose chunk sizes are patched when each chunk ends.
class RiffWriter {
 public:
  void Bytes(const void* bytes, size_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    m_bytes.insert(m_bytes.end(), p, p + count);
  }
  void Id(const char* id) { Bytes(id, 4); }
  void Word(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Bytes(b, 4);
  }
  void Half(uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Bytes(b, 2);
  }
  void Begin(const char* id, const char* type = nullptr) {
    Id(id);
    m_open.push_back(m_bytes.size());
    Word(0);
    if (type != nullptr) {
      Id(type);
    }
  }
  void End() {
    const size_t at = m_open.back();
    m_open.pop_back();
    const uint32_t size = static_cast<uint32_t>(m_bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) {
      m_bytes[at + i] = uint8_t(size >> 8 * i);
    }
    if (size & 1) {
      m_bytes.push_back(0);
    }
  }
  size_t Size() const { return m_bytes.size(); }
  std::vector<uint8_t>& Result() { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
  std::vector<size_t> m_open;
};

struct VideoShape {
  int32_t width = 0;
  int32_t height = 0;  // negative: rows top down
  uint16_t bits = 0;
  uint32_t compression = 0;
  uint32_t paletteEntries = 0;
};

struct AudioShape {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  uint16_t blockAlign = 0;
  uint32_t subformat = 0;  // extensible formats only
  bool fixedSize = false;  // the header's sample size set
};

VideoShape PickVideo(image_fuzz::FuzzBytes& in) {
  static const uint16_t kBits[] = {8, 16, 24, 32, 4, 1};
  static const char* const kCodecs[] = {"MJPG", "CRAM", "RLE8", "mrle", "xxxx"};
  VideoShape v;
  v.width = 1 + in.Byte() % 24;
  const uint8_t h = in.Byte();
  v.height = (1 + h % 24) * (h & 0x80 ? -1 : 1);
  const uint8_t b = in.Byte();
  v.bits = kBits[b % std::size(kBits)];
  if (b & 0x80) {
    const char* codec = kCodecs[(b >> 3) % std::size(kCodecs)];
    std::memcpy(&v.compression, codec, 4);
  }
  v.paletteEntries = v.bits <= 8 ? in.Byte() : 0;
  return v;
}

AudioShape PickAudio(image_fuzz::FuzzBytes& in) {
  static const uint16_t kTags[] = {1, 3, 0xFFFE, 2, 0x11, 6, 7, 0x55, 0x50, 0x2000};
  static const uint32_t kRates[] = {8000, 11025, 22050, 44100, 48000, 1};
  static const uint16_t kBits[] = {16, 8, 24, 32, 4, 0};
  AudioShape a;
  const uint8_t t = in.Byte();
  a.tag = kTags[t % std::size(kTags)];
  a.subformat = (t >> 4) % 4;  // 1 PCM, 3 float, others unknown
  a.channels = 1 + in.Byte() % 3;
  const uint8_t r = in.Byte();
  a.rate = kRates[r % std::size(kRates)];
  a.bits = kBits[(r >> 3) % std::size(kBits)];
  a.fixedSize = (r & 0x80) == 0;
  const uint8_t align = in.Byte();
  a.blockAlign = align & 0x80 ? uint16_t(align * 4) : uint16_t(std::max(1, a.channels * a.bits / 8));
  return a;
}

void WriteVideoList(RiffWriter& w, const VideoShape& v, uint32_t frames, image_fuzz::FuzzBytes& in) {
  w.Begin("LIST", "strl");
  w.Begin("strh");
  w.Id("vids");
  w.Bytes(v.compression != 0 ? &v.compression : static_cast<const void*>("DIB "), 4);
  for (uint32_t word : {0u, 0u, 0u, 1u, 25u, 0u, frames, 0u, 0xFFFFFFFFu, 0u, 0u, 0u}) {
    w.Word(word);
  }
  w.End();
  w.Begin("strf");
  for (uint32_t word : {40u, uint32_t(v.width), uint32_t(v.height)}) {
    w.Word(word);
  }
  w.Half(1);
  w.Half(v.bits);
  for (uint32_t word : {v.compression, 0u, 0u, 0u, v.paletteEntries, 0u}) {
    w.Word(word);
  }
  for (uint32_t i = 0; i < v.paletteEntries; ++i) {
    w.Word(in.Word());
  }
  w.End();
  w.End();
}

void WriteAudioList(RiffWriter& w, const AudioShape& a, uint32_t blocks) {
  const uint32_t bytesPerSecond = a.rate * a.blockAlign;
  w.Begin("LIST", "strl");
  w.Begin("strh");
  w.Id("auds");
  w.Word(0);
  for (uint32_t word : {0u, 0u, 0u, uint32_t(a.blockAlign), bytesPerSecond, 0u, blocks, 0u, 0xFFFFFFFFu,
                        a.fixedSize ? uint32_t(a.blockAlign) : 0u, 0u, 0u}) {
    w.Word(word);
  }
  w.End();
  w.Begin("strf");
  w.Half(a.tag);
  w.Half(a.channels);
  w.Word(a.rate);
  w.Word(bytesPerSecond);
  w.Half(a.blockAlign);
  w.Half(a.bits);
  if (a.tag == 0xFFFE) {
    static const uint8_t kTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    w.Half(22);
    w.Half(a.bits);
    w.Word(a.channels == 1 ? 4 : 3);
    w.Word(a.subformat);
    w.Bytes(kTail, sizeof kTail);
  } else if (a.tag != 1) {
    // Compressed formats: the extra bytes hold the samples per block.
    w.Half(2);
    w.Half(uint16_t((a.blockAlign - 4 * a.channels) * 8 / std::max<uint16_t>(a.bits, 1) / a.channels + 1));
  }
  w.End();
  w.End();
}

struct IndexEntry {
  char id[4];
  uint32_t flags;
  uint32_t offset;
  uint32_t size;
};

// One chunk of the movie list, its bytes from the input (zeros when it runs
// out), its length the whole block or any other.
void WriteMovieChunk(RiffWriter& w, const char* id, uint32_t whole, image_fuzz::FuzzBytes& in,
                     std::vector<IndexEntry>& index, size_t moviStart) {
  const uint8_t choice = in.Byte();
  const uint32_t size = choice < 192 ? whole : choice < 224 ? uint32_t(in.Byte()) : whole + in.Byte();
  IndexEntry entry{};
  std::memcpy(entry.id, id, 4);
  entry.flags = choice & 1 ? 0x10 : 0;
  entry.offset = static_cast<uint32_t>(w.Size() - moviStart);
  entry.size = size;
  index.push_back(entry);
  w.Begin(id);
  for (uint32_t i = 0; i < size; ++i) {
    const uint8_t b = in.Byte();
    w.Bytes(&b, 1);
  }
  w.End();
}

// A whole AVI file after the shape the input's bytes pick.
std::vector<uint8_t> AssembleFile(const uint8_t* data, size_t size) {
  image_fuzz::FuzzBytes in(data, size);
  const uint8_t flags = in.Byte();
  const bool hasVideo = (flags & 1) != 0 || (flags & 2) == 0;
  const bool hasAudio = (flags & 2) != 0;
  const bool audioFirst = (flags & 8) != 0;
  const uint32_t frames = 1 + in.Byte() % 12;
  const VideoShape video = hasVideo ? PickVideo(in) : VideoShape{};
  const AudioShape audio = hasAudio ? PickAudio(in) : AudioShape{};
  const uint32_t frameBytes =
      ((uint32_t(video.width) * video.bits + 31) / 8 & ~3u) * uint32_t(std::abs(video.height));
  const char* videoId = audioFirst ? "01db" : "00db";
  const char* audioId = audioFirst || !hasVideo ? "00wb" : "01wb";
  const char* paletteId = audioFirst ? "01pc" : "00pc";
  RiffWriter w;
  w.Begin("RIFF", "AVI ");
  w.Begin("LIST", "hdrl");
  w.Begin("avih");
  for (uint32_t word : {40000u, 0u, 0u, 0x10u, frames, 0u, uint32_t(hasVideo + hasAudio), 0u,
                        uint32_t(video.width), uint32_t(std::abs(video.height)), 0u, 0u, 0u, 0u}) {
    w.Word(word);
  }
  w.End();
  if (hasAudio && audioFirst) {
    WriteAudioList(w, audio, frames);
  }
  if (hasVideo) {
    WriteVideoList(w, video, frames, in);
  }
  if (hasAudio && !audioFirst) {
    WriteAudioList(w, audio, frames);
  }
  w.End();
  std::vector<IndexEntry> index;
  w.Begin("LIST", "movi");
  const size_t moviStart = w.Size() - 4;
  for (uint32_t k = 0; k < frames; ++k) {
    const uint8_t extra = in.Byte();
    if (hasVideo && (extra & 3) == 3) {
      WriteMovieChunk(w, paletteId, 4 + 4 * (extra >> 4), in, index, moviStart);
    }
    if (hasVideo) {
      WriteMovieChunk(w, videoId, frameBytes, in, index, moviStart);
    }
    if (hasAudio) {
      WriteMovieChunk(w, audioId, audio.blockAlign * (1u + (extra >> 2) % 4), in, index, moviStart);
    }
  }
  w.End();
  if ((flags & 4) != 0) {
    w.Begin("idx1");
    for (const IndexEntry& entry : index) {
      w.Bytes(entry.id, 4);
      w.Word(entry.flags);
      w.Word(entry.offset);
      w.Word(entry.size);
    }
    w.End();
  }
  w.End();
  std::vector<uint8_t>& file = w.Result();
  if ((flags & 16) != 0) {
    file.resize(file.size() - std::min<size_t>(file.size() / 2, in.Byte() * 4u));
  }
  return std::move(file);
}

void ReadEverything(ZorvikGL::ZGLWindowsAVIReader& reader, const uint8_t* data, size_t size) {
  ZorvikGL::ZGLImageInfo info{};
  if (reader.GetImageFormat(&info) == 0) {
    // Frames in the reader's own format and in 32 bits (as the movie track
    // reads them), each into a buffer of exactly its rows, in an order the
    // input picks.
    ZorvikGL::ZGLImageInfo wide = info;
    wide.format = ZorvikGL::formatRGB;
    wide.depth = 32;
    wide.pitchPixel = 4;
    wide.pitchLine = info.width * 4;
    std::vector<uint8_t> pixels(size_t(info.pitchLine) * size_t(info.height));
    std::vector<uint8_t> widePixels(size_t(wide.pitchLine) * size_t(wide.height));
    const uint8_t order = size > 2 ? data[size - 3] : 0;
    const auto read = [&](int k) {
      return (order >> (k % 8) & 1) != 0 ? reader.ReadFrame(&wide, widePixels.data())
                                         : reader.ReadFrame(&info, pixels.data());
    };
    for (int k = 0; k < 12 && read(k) == 0; ++k) {
    }
    const int64_t target = size > 1 ? data[size - 2] % 40 : 0;
    if (reader.SeekFrame(target) == 0) {
      read(target);
    }
  }
  ZorvikGL::ZGLSoundFormat format{};
  if (reader.GetAudioFormat(&format) == 0 && format.GetBlockAlign() != 0) {
    std::vector<uint8_t> sound(size_t{4096} * format.GetBlockAlign());
    for (int k = 0; k < 8 && reader.ReadAudio(sound.data(), 4096) != 0; ++k) {
    }
    if (reader.SeekAudio(size > 0 ? data[size - 1] * 97 : 0) == 0) {
      reader.ReadAudio(sound.data(), 4096);
    }
  }
  reader.GetVideoDuration();
  reader.GetAudioLength();
}

// Opens the bytes as a file, reads what the reader offers and decodes an
// image of them.
void ReadFile(uint8_t* data, size_t size) {
  SSystem::SMemoryReferenceFile file(data, static_cast<unsigned>(size));
  ZorvikGL::ZGLWindowsAVIReader reader;
  if (reader.Open(&file, false) == 0) {
    ReadEverything(reader, data, size);
  }
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZorvikGL::ZGLImage image;
  ZorvikGL::ZGLAVIImageDecoder().DecodeImage(&image, &file, 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x40000) {
    return 0;
  }
  image_fuzz::ImageBlockBalance balance;
  if (LargestDeclaredPicture(data, size) <= (1 << 20)) {
    ReadFile(const_cast<uint8_t*>(data), size);
  }
  std::vector<uint8_t> assembled = AssembleFile(data, size);
  ReadFile(assembled.data(), assembled.size());
  balance.Check();
  return 0;
}
