// Writes bitmap font files for the tests: any entries and glyph records
// placed where a test wants them, or a whole font rendered from a system
// face at several sizes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/zorvikgl/zgl_font.h"

namespace font_test {

struct BitmapGlyphRecord {
  int32_t advance;
  int32_t originX;
  int32_t originY;
  int32_t boxWidth;
  int32_t boxHeight;
  std::vector<uint8_t> bitmap;
};

struct BitmapFontEntry {
  uint32_t size = 16;
  ZorvikGL::ZGLGlyphMetrics metrics = {};
  uint32_t bitsPerPixel = 8;
  std::vector<std::pair<uint32_t, uint32_t>> index;  // code word, offset in the glyph data
  int64_t countOverride = -1;                         // a glyph count other than the index's
};

class BitmapFontWriter {
 public:
  // Places a record at offset of the glyph data (padding with zeros up to
  // it; at the end when offset is -1) and returns its offset.
  uint32_t AddGlyph(const BitmapGlyphRecord& record, int64_t offset = -1) {
    if (offset >= 0) {
      m_glyphData.resize(static_cast<size_t>(offset), 0);
    }
    const auto at = static_cast<uint32_t>(m_glyphData.size());
    for (int32_t word : {record.advance, record.originX, record.originY, record.boxWidth, record.boxHeight}) {
      Put32(m_glyphData, static_cast<uint32_t>(word));
    }
    m_glyphData.insert(m_glyphData.end(), record.bitmap.begin(), record.bitmap.end());
    return at;
  }
  void PadGlyphData(size_t size) { m_glyphData.resize(size, 0); }
  void AddEntry(const BitmapFontEntry& entry) { m_entries.push_back(entry); }
  // Chunks written before the first entry, which readers skip.
  void AddForeignChunk(const char* id, size_t length) { m_foreign.emplace_back(id, length); }

  std::vector<uint8_t> Build(bool withGlyphChunk = true) const {
    std::vector<uint8_t> file = {'K', 'e', 'l', 't', 'o', 0x1A, 0, 0};
    Put32(file, 0x464E5442);  // type id, not examined
    Put32(file, 0);
    file.resize(64, 0);       // description
    for (const auto& [id, length] : m_foreign) {
      PutChunk(file, id.c_str(), std::vector<uint8_t>(length, 0x5A));
    }
    for (const BitmapFontEntry& entry : m_entries) {
      std::vector<uint8_t> data;
      Put32(data, entry.size);
      Put32(data, 0);
      const auto* words = reinterpret_cast<const uint32_t*>(&entry.metrics);
      for (int i = 0; i < 10; ++i) {
        Put32(data, words[i]);
      }
      Put32(data, 0);
      Put32(data, entry.bitsPerPixel);
      Put32(data, entry.countOverride >= 0 ? static_cast<uint32_t>(entry.countOverride)
                                           : static_cast<uint32_t>(entry.index.size()));
      for (const auto& [code, offset] : entry.index) {
        Put32(data, code);
        Put32(data, offset);
      }
      PutChunk(file, "fontentr", data);
    }
    if (withGlyphChunk) {
      PutChunk(file, "fontgrph", m_glyphData);
    }
    return file;
  }

  // Renders each character of text from the system face at each size into
  // one entry a size.
  static BitmapFontWriter FromSystemFace(const char16_t* face, const std::vector<int>& sizes,
                                         const std::u16string& text) {
    BitmapFontWriter writer;
    for (int size : sizes) {
      ZorvikGL::ZGLFont font;
      const ZorvikGL::ZGLFontStyle style = {0, size, face};
      font.SetStyle(&style);
      BitmapFontEntry entry;
      entry.size = static_cast<uint32_t>(size);
      for (char16_t code : text) {
        BitmapGlyphRecord record = {};
        ZorvikGL::ZGLGlyphMetrics m = {};
        if (font.GetMetrics(nullptr, 0, &m, code) != 0) {
          continue;
        }
        record.bitmap.resize(static_cast<size_t>(m.boxWidth) * m.boxHeight);
        font.GetMetrics(record.bitmap.data(), static_cast<unsigned>(record.bitmap.size()), &m, code);
        entry.metrics = m;
        entry.metrics.boxWidth = entry.metrics.boxHeight = 0;
        record.advance = m.advance;
        record.originX = m.originX;
        record.originY = m.originY;
        record.boxWidth = m.boxWidth;
        record.boxHeight = m.boxHeight;
        entry.index.emplace_back(code, writer.AddGlyph(record));
      }
      writer.AddEntry(entry);
    }
    return writer;
  }

 private:
  static void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
  }
  static void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data) {
    char padded[8];
    std::memset(padded, ' ', 8);
    std::memcpy(padded, id, std::min<size_t>(8, std::strlen(id)));
    out.insert(out.end(), padded, padded + 8);
    const uint64_t length = data.size();
    for (int i = 0; i < 8; ++i) {
      out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    }
    out.insert(out.end(), data.begin(), data.end());
  }

  std::vector<uint8_t> m_glyphData;
  std::vector<BitmapFontEntry> m_entries;
  std::vector<std::pair<std::string, size_t>> m_foreign;
};

}  // namespace font_test
