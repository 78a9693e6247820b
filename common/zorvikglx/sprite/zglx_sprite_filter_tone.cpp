// ZorvikGL::ZGLSpriteFilterTone.
#include "common/zorvikglx/sprite/zglx_sprite_filter_tone.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/system/s_chunk_file.h"
#include "common/system/s_file_interface.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikgl/zgl_tone_functions.h"

namespace ZorvikGL {

// Remaps an image's blue, green, red and alpha values through four lookup tables held by the
// object. The tables and the flag word are filled together from stored data, a tone curve file,
// copied arrays or generated curves. ApplyFilter reads them, blends them towards identity when the
// strength flag allows it, and changes the locked image in place. The tables start as identity, so
// an unconfigured filter maps each value to itself.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteFilterTone, "ZorvikGL::ZGLSpriteFilterTone", ZGLSpriteFilter,
                        zglNewSpriteFilterTone)

namespace {

// The same channel order is used by m_tables, the stored data and the id list in TableOfChunk, so
// all of them must change together.
constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;
constexpr int kAlpha = 3;

using ToneTables = uint8_t[4][256];

void SetIdentity(ToneTables& tables) {
  for (auto& table : tables) {
    for (int v = 0; v < 256; ++v) {
      table[v] = static_cast<uint8_t>(v);
    }
  }
}

// What one chunk of a tone curve file fills: a table, the flag word, or
// nothing (-1 for an id that is skipped).
int TableOfChunk(const SSystem::SChunkFile& chunks) {
  static const char* const kIds[4] = {"blue", "green", "red", "alpha"};
  for (int channel = 0; channel < 4; ++channel) {
    if (chunks.IsChunkID(kIds[channel])) {
      return channel;
    }
  }
  return -1;
}

// Reads exactly size bytes of the entered chunk's data; false when the
// chunk holds fewer.
bool ReadChunkField(SSystem::SChunkFile& chunks, void* out, unsigned size) {
  // A longer chunk is accepted and its surplus stays unread; the caller's AscendChunk then leaves
  // the chunk.
  if (chunks.GetCurrentChunk()->length < size) {
    return false;
  }
  return chunks.Read(out, size) == size;
}

}  // namespace

ZGLSpriteFilterTone::ZGLSpriteFilterTone() { SetIdentity(m_tables); }

ZGLObject* ZGLSpriteFilterTone::Duplicate() { return new ZGLSpriteFilterTone(*this); }

int ZGLSpriteFilterTone::WriteObject(SSystem::SFileInterface* file) {
  ZGLRecordWriter writer;
  // The order of the writes must match the reads in ReadObject. The body accounts for 32 bytes: 32
  // + 8 + 4 * 256 = 1064.
  StoreBody(writer);
  writer.U32(m_bStrength ? 1 : 0).U32(m_nFlags);
  for (const auto& table : m_tables) {
    writer.Bytes(table, 256);
  }
  return writer.WriteTo(file) ? 0 : 1;
}

int ZGLSpriteFilterTone::ReadObject(SSystem::SFileInterface* file) {
  ZGLRecordReader reader;
  // The full record is loaded before a member is touched, which is why short data leaves the
  // filter as it was.
  if (!reader.Load(file, kStoredBytes)) {
    return 1;
  }
  LoadBody(reader);
  m_bStrength = (reader.U32() & 1) != 0;
  m_nFlags = reader.U32();
  for (auto& table : m_tables) {
    reader.Bytes(table, 256);
  }
  return 0;
}

int ZGLSpriteFilterTone::LoadToneFile(const char16_t* path) {
  if (path == nullptr) {
    return 1;
  }
  std::unique_ptr<SSystem::SFileInterface> file(
      SSystem::SFileInterface::OpenDefaultFile(path, SSystem::modeRead | SSystem::shareRead));
  if (file == nullptr) {
    return 1;
  }
  return ReadToneFile(file.get());
}

int ZGLSpriteFilterTone::ReadToneFile(SSystem::SFileInterface* file) {
  SSystem::SChunkFile chunks;
  if (file == nullptr || chunks.Open(file, false, 0, nullptr) != 0) {
    return 1;
  }
  // Chunks are read into local tables so that a failure part way leaves the members alone. A
  // channel without a chunk ends up as identity rather than keeping its present table, and a file
  // without an info chunk gives flag word 0.
  ToneTables tables;
  SetIdentity(tables);
  uint32_t flags = 0;
  bool whole = true;
  while (whole && chunks.DescendChunk(nullptr) == 0) {
    const int channel = TableOfChunk(chunks);
    if (channel >= 0) {
      whole = ReadChunkField(chunks, tables[channel], 256);
    } else if (chunks.IsChunkID("info")) {
      uint8_t word[4];
      whole = ReadChunkField(chunks, word, 4);
      // The word is little-endian whatever the host: bytes 0A 00 00 00 give 10, which is
      // toneMultiplyAlpha plus toneGray.
      flags = uint32_t{word[0]} | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 | uint32_t{word[3]} << 24;
    }
    chunks.AscendChunk();
  }
  chunks.Close();
  if (!whole) {
    return 1;
  }
  std::memcpy(m_tables, tables, sizeof(m_tables));
  m_nFlags = flags;
  return 0;
}

void ZGLSpriteFilterTone::SetToneTables(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                                        const uint8_t* alpha, uint32_t flags) {
  // The parameters come red first but storage is blue first; this array does the reordering. Each
  // pointer that is not null must give 256 readable bytes.
  const uint8_t* given[4] = {blue, green, red, alpha};
  for (int channel = 0; channel < 4; ++channel) {
    if (given[channel] != nullptr) {
      std::memcpy(m_tables[channel], given[channel], 256);
    }
  }
  m_nFlags = flags;
}

void ZGLSpriteFilterTone::MakeToneTables(int red, int green, int blue, int alpha, int kind, uint32_t flags) {
  zglMakeToneFilter(m_tables[kRed], red, kind);
  zglMakeToneFilter(m_tables[kGreen], green, kind);
  zglMakeToneFilter(m_tables[kBlue], blue, kind);
  zglMakeToneFilter(m_tables[kAlpha], alpha, kind);
  m_nFlags = flags;
  // The flag acts only here. ApplyFilter does not look at it, so setting it through SetToneTables
  // or a file leaves entry 0 as given.
  if ((flags & toneZeroBlack) != 0) {
    for (auto& table : m_tables) {
      table[0] = 0;
    }
  }
}

void ZGLSpriteFilterTone::ResetToneTables() {
  SetIdentity(m_tables);
  m_nFlags = 0;
}

void ZGLSpriteFilterTone::ApplyFilter(ZGLPaintContextInterface* context, ZGLImageObject* image) {
  if (image == nullptr) {
    return;
  }
  ToneTables faded;
  const ToneTables* tables = &m_tables;
  const int effect = m_nParam1;
  // Below 256 each entry is a weighted mix of table value and input value. With effect 128, entry
  // 100 holding 200 becomes (200 * 128 + 100 * 128) >> 8 = 150. Zero or less gives identity. From
  // 256 up, or with strength off, the members are used unblended.
  if (m_bStrength && effect < 256) {
    const int s = std::max(effect, 0);
    for (int channel = 0; channel < 4; ++channel) {
      for (int v = 0; v < 256; ++v) {
        faded[channel][v] = static_cast<uint8_t>((m_tables[channel][v] * s + v * (256 - s)) >> 8);
      }
    }
    tables = &faded;
  }
  ZGLSpriteFilterLock locked(image, lockReadWrite);
  if (!locked.ok()) {
    return;
  }
  ZGLImageBuffer* record = locked.record();
  const auto& t = *tables;
  // Greying is not scaled by the parameter: colours turn grey even when the blended tables are
  // identity.
  if ((m_nFlags & toneGray) != 0) {
    zglMakeGrayImageFromRGB(record);
    zglApplyToneImageFilter(record, nullptr, t[kRed], t[kGreen], t[kBlue], t[kAlpha]);
  } else if ((m_nFlags & toneYUV) != 0) {
    ZGLImageBuffer yuv;
    yuv.CopyFrom(*record);
    yuv.format = (record->format & ~formatTypeMask) | formatYUV;
    zglConvertImageBuffer(&yuv, record, 0, 0, nullptr);
    zglApplyToneImageFilter(record, nullptr, t[kRed], t[kGreen], t[kBlue], t[kAlpha]);
    zglConvertImageBuffer(record, &yuv, 0, 0, nullptr);
  } else {
    zglApplyToneImageFilter(record, nullptr, t[kRed], t[kGreen], t[kBlue], t[kAlpha]);
  }
  if ((m_nFlags & toneMultiplyAlpha) != 0) {
    zglMultiplyImageRGBAlpha(record);
  }
}

}  // namespace ZorvikGL
