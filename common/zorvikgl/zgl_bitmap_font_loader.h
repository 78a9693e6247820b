// ZorvikGL::ZGLBitmapFontLoader: prerendered bitmap fonts read from a chunk
// file. The file holds one or more "fontentr" chunks, each the font made for
// one pixel size, and one "fontgrph" chunk with the glyph records:
//
//   "fontentr": u32 pixel size, u32 reserved, the default ZGLGlyphMetrics
//     (ten 32-bit words), u32 reserved, u32 bits per pixel (8), u32 glyph
//     count n, then n index records {u32 code word (code in the low 20
//     bits), u32 offset of the glyph record in "fontgrph"}.
//   glyph record: i32 advance, originX, originY, boxWidth, boxHeight, then
//     the coverage bitmap, rows top first, packed. Its 20-byte header lies
//     within one 65,536-byte page of the chunk data.
//
// Entries are kept in memory; glyph data is read on demand through a cache
// of 64 KiB pages, least recently used first out, pages in use pinned. A
// loader is stocked under a face name (ZGLFont's stock): fonts made of it are
// ZGLReferenceFonts that pick the entry nearest the size asked for and scale
// its glyphs bilinearly. Any number of threads may read through one loader.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_chunk_file.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/zgl_font_object.h"

namespace SSystem {
class SFileInterface;
}

namespace ZorvikGL {

class ZORVIK_API ZGLBitmapFontLoader : public ZGLFontObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLBitmapFontLoader, ZGLFontObject)

 public:
  static constexpr unsigned kPageSize = 0x10000;
  static constexpr unsigned kGlyphHeaderSize = 20;
  static constexpr unsigned kEntryHeaderSize = 60;
  static constexpr int32_t kMaxGlyphBox = 1024;
  static constexpr unsigned kDefaultPageLimit = 64;

  struct GlyphIndex {
    uint32_t code;
    uint32_t offset;
  };

  // One font of the file, made for one pixel size. Read-only after Open.
  struct FontEntry {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
    uint32_t size;
    ZGLGlyphMetrics metrics;  // the defaults of every glyph
    uint32_t bitsPerPixel;
    SSystem::SArray<GlyphIndex> index;
    // Index of each code's record + 1 (0: none), for codes 0 to 0xFFFF.
    SSystem::SArray<uint32_t> table;
  };

  class ZGLReferenceFont;

  ZGLBitmapFontLoader() = default;
  ZGLBitmapFontLoader(const ZGLBitmapFontLoader&) = delete;
  ZGLBitmapFontLoader& operator=(const ZGLBitmapFontLoader&) = delete;
  ~ZGLBitmapFontLoader() override;

  // A new ZGLReferenceFont on this loader given the style (whatever its
  // SetStyle answered).
  ZGLFontObject* NewFont(const ZGLFontStyle* style) override;
  // Selects the entry nearest the style's size; 1 without entries or for a
  // size that is not positive.
  int SetStyle(const ZGLFontStyle* style) override;
  // The selected entry's glyph, unscaled; 1 without a selected entry.
  int GetMetrics(uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics, unsigned code) override;
  // Deletes the entries, frees the cached pages and closes the file.
  virtual void Close();

  // Reads the entries of a bitmap font file, taking file over (it is
  // deleted at Close, or at once when it is refused). 0, or 1 when the file
  // is no bitmap font: no chunk header, no "fontgrph" chunk, a short or
  // implausible entry (size 0, bits per pixel other than 8, an index
  // larger than its chunk, a glyph header past the glyph data's end).
  int Open(SSystem::SFileInterface* file);
  // The entry whose size s is nearest: |size / s - 1| smallest, the first
  // of equals. Null without entries or for a size that is not positive.
  FontEntry* FindNearestEntry(const ZGLFontStyle* style);
  // The glyph of code in entry: metrics from the entry's defaults and the
  // glyph record, and with a bitmap up to size bytes of its coverage. 1 for
  // a code the entry lacks (codes above 0xFFFF included), a record header
  // crossing a page end, a box outside 0-1024 or a bitmap past the glyph
  // data's end.
  int ReadGlyph(FontEntry* entry, uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics, unsigned code);

  // Pages kept while unused: at least 2.
  void SetPageLimit(unsigned limit) { m_nPageLimit = limit < 2 ? 2 : limit; }
  unsigned GetPageLimit() const { return m_nPageLimit; }
  unsigned GetCachedPageCount();
  unsigned GetEntryCount() const { return m_arrayEntries.GetLength(); }

  // Opens the file at path for shared reading and stocks a loader of it
  // under name, with a page limit of cacheKb / 64 (16 bits, at least 2).
  // 0, or 1 (traced) when the file does not open or is no bitmap font.
  static int RegisterFontFile(const char16_t* name, const char16_t* path, unsigned cacheKb);
  // Stocks a loader of the opened file (which it takes) under name with the
  // page limit (at least 2); 1, traced with path, when it is no bitmap font.
  static int RegisterOpenedFontFile(const char16_t* name, SSystem::SFileInterface* file,
                                    const char16_t* path, unsigned pageLimit);

 private:
  struct Page {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
    uint32_t number;
    int32_t useCount;
    uint8_t data[kPageSize];
  };

  int ReadEntry();
  bool CheckGlyphOffsets() const;
  // The page holding byte offset of the glyph data, its use count raised;
  // Unpin lowers it.
  Page* PinPage(uint32_t number);
  void UnpinPage(Page* page);
  void LoadPage(Page* page, uint32_t number);
  void CopyGlyphBytes(uint64_t offset, uint8_t* out, unsigned count);

  SSystem::SCriticalSection m_csCache;
  SSystem::SChunkFile m_chunkFile;
  bool m_bOpen = false;
  uint64_t m_nGlyphDataLength = 0;
  SSystem::SPointerArray<FontEntry> m_arrayEntries;
  unsigned m_nPageLimit = kDefaultPageLimit;
  SSystem::SPointerArray<Page> m_arrayPages;  // least recently used first
  ZGLFontStyle m_style = {};
  FontEntry* m_pEntry = nullptr;
};

// A font made of a stocked loader. It holds the loader weakly: once the
// loader is gone (replaced in the stock, or the library shut down) it
// answers 1.
class ZORVIK_API ZGLBitmapFontLoader::ZGLReferenceFont : public ZGLFontObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLReferenceFont, ZGLFontObject)

 public:
  explicit ZGLReferenceFont(ZGLBitmapFontLoader* loader) : m_refLoader(loader) {}

  // Another reference font on the loader while it lives, else a ZGLFont
  // facade given the style.
  ZGLFontObject* NewFont(const ZGLFontStyle* style) override;
  int SetStyle(const ZGLFontStyle* style) override;
  // The glyph at the size asked for: the entry's own when the sizes are
  // equal, else scaled bilinearly (fading out over one source pixel at
  // every edge).
  int GetMetrics(uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics, unsigned code) override;

 private:
  int ScaleGlyph(ZGLBitmapFontLoader* loader, uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics,
                 unsigned code);

  SSystem::SSmartReference<ZGLBitmapFontLoader> m_refLoader;
  FontEntry* m_pEntry = nullptr;
  ZGLFontStyle m_style = {};
  SSystem::SArray<uint8_t> m_arrayWork;
};

}  // namespace ZorvikGL
