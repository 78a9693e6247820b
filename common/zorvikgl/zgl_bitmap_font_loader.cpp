// ZorvikGL::ZGLBitmapFontLoader: bitmap font files, their page cache and the
// registration of a file in the font stock.
#include "common/zorvikgl/zgl_bitmap_font_loader.h"

#include <cmath>
#include <cstring>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_file.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_font.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBitmapFontLoader, "ZorvikGL::ZGLBitmapFontLoader", ZGLFontObject)

namespace {

using OXMIR::LoadLittleEndian32;
using SSystem::SCriticalSection;

// Highest character code that can have a glyph; it bounds the lookup table's length.
constexpr unsigned kLastTableCode = 0xFFFF;
// Only the low 20 bits of a record's code field are used as the character code.
constexpr unsigned kCodeMask = 0xFFFFF;
constexpr unsigned kBitmapBitsPerPixel = 8;

int32_t LoadSigned32(const uint8_t* bytes) { return static_cast<int32_t>(LoadLittleEndian32(bytes)); }

// Decodes ten little-endian words and copies them as a block, so the metrics structure must begin
// with ten 32-bit fields in file order.
void LoadGlyphMetrics(const uint8_t* bytes, ZGLGlyphMetrics* metrics) {
  int32_t words[10];
  for (int i = 0; i < 10; ++i) {
    words[i] = LoadSigned32(bytes + 4 * i);
  }
  std::memcpy(metrics, words, sizeof(words));
}

}  // namespace

ZGLBitmapFontLoader::~ZGLBitmapFontLoader() { Close(); }

// Returns the loader to its empty state. Open runs it first and again on failure, so it must work
// on a loader that is partly filled or was never opened.
void ZGLBitmapFontLoader::Close() {
  SCriticalSection::Scope lock(m_csCache);
  for (FontEntry* entry : m_arrayEntries) {
    delete entry;
  }
  m_arrayEntries.RemoveAll();
  for (Page* page : m_arrayPages) {
    delete page;
  }
  m_arrayPages.RemoveAll();
  // Points into the entries deleted above, so it must not outlive them; GetMetrics then fails
  // until a style is set again.
  m_pEntry = nullptr;
  m_nGlyphDataLength = 0;
  if (m_bOpen) {
    m_chunkFile.Close();
    m_bOpen = false;
  }
}

// Reads entry chunks until the glyph chunk and succeeds while still inside that chunk, which is
// where page reads later take place. Entries must therefore precede the glyph data. A file the
// chunk reader cannot open is deleted here, so the caller must not use it after that failure.
int ZGLBitmapFontLoader::Open(SSystem::SFileInterface* file) {
  Close();
  if (file == nullptr) {
    return 1;
  }
  if (m_chunkFile.Open(file, true, SSystem::modeRead, nullptr) != 0) {
    delete file;
    return 1;
  }
  m_bOpen = true;
  int found = m_chunkFile.DescendChunk(nullptr);
  for (; found == 0; found = m_chunkFile.DescendChunk(nullptr)) {
    if (m_chunkFile.IsChunkID("fontgrph")) {
      // Glyph reads stay inside this chunk.
      m_nGlyphDataLength = m_chunkFile.GetCurrentChunk()->length;
      // Can run only now, when both the entries and the length of the glyph data are known.
      if (CheckGlyphOffsets()) {
        return 0;
      }
      break;
    }
    // One bad entry rejects the whole file; chunks with other names are passed over.
    if (m_chunkFile.IsChunkID("fontentr") && ReadEntry() != 0) {
      break;
    }
    m_chunkFile.AscendChunk();
  }
  Close();
  return 1;
}

// Reads one font size: a fixed header with the size at byte 0, metrics from byte 8, bits per pixel
// at 52 and the record count at 56, followed by the glyph records. The entry joins the array only
// when complete, so a failure leaves nothing behind.
int ZGLBitmapFontLoader::ReadEntry() {
  uint8_t header[kEntryHeaderSize];
  if (m_chunkFile.Read(header, kEntryHeaderSize) != kEntryHeaderSize) {
    return 1;
  }
  const uint32_t size = LoadLittleEndian32(header);
  const uint32_t bitsPerPixel = LoadLittleEndian32(header + 52);
  const uint32_t count = LoadLittleEndian32(header + 56);
  const uint64_t room = m_chunkFile.GetCurrentChunk()->length - kEntryHeaderSize;
  // A size of 0 would later be a divisor in FindNearestEntry. The product is taken in 64 bits
  // because 0x20000000 records of 8 bytes would wrap to 0 in 32, and the test comes before memory
  // is sized from count.
  if (size == 0 || bitsPerPixel != kBitmapBitsPerPixel || uint64_t{count} * sizeof(GlyphIndex) > room) {
    return 1;
  }
  auto* entry = new FontEntry;
  entry->size = size;
  LoadGlyphMetrics(header + 8, &entry->metrics);
  entry->bitsPerPixel = bitsPerPixel;
  entry->index.SetLength(count);
  const unsigned bytes = count * static_cast<unsigned>(sizeof(GlyphIndex));
  if (m_chunkFile.Read(entry->index.GetData(), bytes) != bytes) {
    delete entry;
    return 1;
  }
  // One past the highest usable code, hence the table length: codes 65 and 90 give 91, and no
  // usable code gives 0.
  uint32_t highest = 0;
  for (GlyphIndex& record : entry->index) {
    // The records were read as raw file bytes, so each is converted in place from little-endian.
    const auto* raw = reinterpret_cast<const uint8_t*>(&record);
    record = {LoadLittleEndian32(raw), LoadLittleEndian32(raw + 4)};
    if ((record.code & kCodeMask) <= kLastTableCode && (record.code & kCodeMask) >= highest) {
      highest = (record.code & kCodeMask) + 1;
    }
  }
  // Codes above 0xFFFF are never looked up, so the table ends there; a
  // later record of a code replaces an earlier one.
  entry->table.SetLength(highest);
  for (unsigned i = 0; i < count; ++i) {
    const uint32_t code = entry->index[i].code & kCodeMask;
    if (code <= kLastTableCode) {
      // Stores the record's position plus one, which leaves 0 to mean a code without a glyph;
      // ReadGlyph subtracts the one again.
      entry->table[code] = i + 1;
    }
  }
  m_arrayEntries.Add(entry);
  return 0;
}

bool ZGLBitmapFontLoader::CheckGlyphOffsets() const {
  for (const FontEntry* entry : m_arrayEntries) {
    for (const GlyphIndex& record : entry->index) {
      // Covers the glyph header alone, as the bitmap's size is not known until ReadGlyph has read
      // the box. The 64-bit sum cannot wrap for offsets near the 32-bit limit.
      if (uint64_t{record.offset} + kGlyphHeaderSize > m_nGlyphDataLength) {
        return false;
      }
    }
  }
  return true;
}

unsigned ZGLBitmapFontLoader::GetCachedPageCount() {
  SCriticalSection::Scope lock(m_csCache);
  return m_arrayPages.GetLength();
}

// Moves the chunk file's shared position, so it must run under m_csCache, as it does from PinPage.
void ZGLBitmapFontLoader::LoadPage(Page* page, uint32_t number) {
  page->number = number;
  m_chunkFile.Seek(static_cast<int64_t>(number) * kPageSize, SSystem::SFileInterface::SeekBegin);
  const unsigned got = m_chunkFile.Read(page->data, kPageSize);
  // The chunk's end falls inside its last page: the rest reads as zeros.
  std::memset(page->data + got, 0, kPageSize - got);
}

// Returns the page with its use count raised, and each call needs a matching UnpinPage. The array
// is kept in order of use, oldest first, so a hit moves its page to the end.
ZGLBitmapFontLoader::Page* ZGLBitmapFontLoader::PinPage(uint32_t number) {
  SCriticalSection::Scope lock(m_csCache);
  const unsigned count = m_arrayPages.GetLength();
  for (unsigned i = count; i-- > 0;) {
    Page* page = m_arrayPages[i];
    if (page->number == number) {
      m_arrayPages.RemoveBetween(i, 1);
      m_arrayPages.Add(page);
      ++page->useCount;
      return page;
    }
  }
  Page* page = nullptr;
  // At the limit, the least recently used page that nobody has pinned is taken over. If all are
  // pinned, a new page is made and the cache grows past the limit.
  for (unsigned i = 0; count >= m_nPageLimit && i < count; ++i) {
    if (m_arrayPages[i]->useCount == 0) {
      page = m_arrayPages[i];
      m_arrayPages.RemoveBetween(i, 1);
      break;
    }
  }
  if (page == nullptr) {
    page = new Page;
    page->useCount = 0;
  }
  // Loading happens under the lock and before the page is listed, so no other thread can find it
  // half filled.
  LoadPage(page, number);
  m_arrayPages.Add(page);
  ++page->useCount;
  return page;
}

// The page stays cached at a use count of 0; it merely becomes available for reuse.
void ZGLBitmapFontLoader::UnpinPage(Page* page) {
  SCriticalSection::Scope lock(m_csCache);
  --page->useCount;
}

// Copies a range that may cross pages, pinning one page at a time. A run of 25 bytes that starts
// 10 bytes before a page's end is copied as 10 and then 15.
void ZGLBitmapFontLoader::CopyGlyphBytes(uint64_t offset, uint8_t* out, unsigned count) {
  while (count > 0) {
    Page* page = PinPage(static_cast<uint32_t>(offset / kPageSize));
    const unsigned within = static_cast<unsigned>(offset % kPageSize);
    const unsigned n = count < kPageSize - within ? count : kPageSize - within;
    // Runs outside the lock; the pin is what stops PinPage from refilling this page during the
    // copy.
    std::memcpy(out, page->data + within, n);
    UnpinPage(page);
    out += n;
    offset += n;
    count -= n;
  }
}

int ZGLBitmapFontLoader::ReadGlyph(FontEntry* entry, uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics,
                                   unsigned code) {
  // The table length is tested before the table is read, since it ends at the highest code this
  // size has.
  if (entry == nullptr || metrics == nullptr || code > kLastTableCode || code >= entry->table.GetLength() ||
      entry->table[code] == 0) {
    return 1;
  }
  const GlyphIndex& record = entry->index[entry->table[code] - 1];
  const unsigned within = record.offset % kPageSize;
  // The header is read from a single page, so a glyph whose header would cross a page boundary is
  // refused.
  if (within > kPageSize - kGlyphHeaderSize) {
    return 1;
  }
  int32_t fields[5];
  Page* page = PinPage(record.offset / kPageSize);
  for (int i = 0; i < 5; ++i) {
    fields[i] = LoadSigned32(page->data + within + 4 * i);
  }
  UnpinPage(page);
  const int32_t boxWidth = fields[3];
  const int32_t boxHeight = fields[4];
  // Bounding both sides first keeps the size computed next small and free of negative values.
  if (boxWidth < 0 || boxWidth > kMaxGlyphBox || boxHeight < 0 || boxHeight > kMaxGlyphBox) {
    return 1;
  }
  // At 8 bits per pixel a box of 12 by 16 takes 192 bytes.
  const uint64_t bytes = uint64_t{entry->bitsPerPixel} * static_cast<uint64_t>(boxWidth) * boxHeight / 8;
  const uint64_t start = uint64_t{record.offset} + kGlyphHeaderSize;
  if (start + bytes > m_nGlyphDataLength) {
    return 1;
  }
  *metrics = entry->metrics;
  // The glyph's own five values replace those just copied from the entry; the other metrics stay
  // common to the size. Until this point a failure leaves the caller's metrics untouched.
  metrics->advance = fields[0];
  metrics->originX = fields[1];
  metrics->originY = fields[2];
  metrics->boxWidth = boxWidth;
  metrics->boxHeight = boxHeight;
  // A null bitmap asks for metrics alone. A buffer that is too small gets the first size bytes,
  // and the call still succeeds.
  if (bitmap != nullptr) {
    CopyGlyphBytes(start, bitmap, static_cast<unsigned>(bytes < size ? bytes : size));
  }
  return 0;
}

ZGLBitmapFontLoader::FontEntry* ZGLBitmapFontLoader::FindNearestEntry(const ZGLFontStyle* style) {
  if (style == nullptr || style->nSize <= 0) {
    return nullptr;
  }
  FontEntry* nearest = nullptr;
  double best = 10000000.0;
  for (FontEntry* entry : m_arrayEntries) {
    // Compares by ratio, not by difference: for a wanted size of 18, an entry of 16 is off by
    // 0.125 and one of 24 by 0.25, so 16 wins. On a tie the earlier entry stays.
    const double distance = std::fabs(static_cast<double>(style->nSize) / entry->size - 1.0);
    if (distance < best) {
      best = distance;
      nearest = entry;
    }
  }
  return nearest;
}

// The new font refers to this loader, so the entries and the page cache are shared instead of
// being loaded again.
ZGLFontObject* ZGLBitmapFontLoader::NewFont(const ZGLFontStyle* style) {
  auto* font = new ZGLReferenceFont(this);
  font->SetStyle(style);
  return font;
}

// Selects the entry that later GetMetrics calls read. A null style, a size of 0 or less, or a file
// without entries leaves none selected and returns 1.
int ZGLBitmapFontLoader::SetStyle(const ZGLFontStyle* style) {
  m_style = style != nullptr ? *style : ZGLFontStyle{};
  m_pEntry = FindNearestEntry(style);
  return m_pEntry != nullptr ? 0 : 1;
}

int ZGLBitmapFontLoader::GetMetrics(uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics, unsigned code) {
  return m_pEntry != nullptr ? ReadGlyph(m_pEntry, bitmap, size, metrics, code) : 1;
}

int ZGLBitmapFontLoader::RegisterFontFile(const char16_t* name, const char16_t* path, unsigned cacheKb) {
  SSystem::SFile* file = SSystem::SFile::NewOpenFile(path, SSystem::modeRead | SSystem::shareRead);
  if (file == nullptr) {
    SSystem::Trace("failed to open bitmap font '%s'\n", SSystem::SString(path).GetMultiByte());
    return 1;
  }
  // The cache size becomes a page count at 64 KB a page, kept to 16 bits: 1024 gives 16 pages, and
  // less than 64 gives 0, with which PinPage reuses any unpinned page.
  return RegisterOpenedFontFile(name, file, path, (cacheKb / 64) & 0xFFFF);
}

int ZGLBitmapFontLoader::RegisterOpenedFontFile(const char16_t* name, SSystem::SFileInterface* file,
                                                const char16_t* path, unsigned pageLimit) {
  auto* loader = new ZGLBitmapFontLoader;
  // The limit is set before the loader is shared, and Open takes over the file, so the failure
  // path deletes the loader alone.
  loader->SetPageLimit(pageLimit);
  if (loader->Open(file) != 0) {
    SSystem::Trace("failed to load bitmap font '%s'\n", SSystem::SString(path).GetMultiByte());
    delete loader;
    return 1;
  }
  // Taken after the slow file reading is done, and held across both calls so that creating the
  // stock and adding to it form one step for other holders of this lock.
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  ZGLFont::CreateFontStock();
  ZGLFont::RegisterStockFont(name, loader);
  return 0;
}

}  // namespace ZorvikGL
