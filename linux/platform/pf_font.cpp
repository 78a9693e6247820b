// Outline fonts over FreeType, faces found through fontconfig.
#include "linux/platform/pf_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZPlatform {

namespace {

// Faces that engine texts name by default, and the faces of the system that
// stand in for them.
struct WellKnownFace {
  const char* name;
  const char* family;
};
constexpr WellKnownFace kWellKnownFaces[] = {
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "IPAPGothic"},
    {"MS PGothic", "IPAPGothic"},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "IPAGothic"},
    {"MS Gothic", "IPAGothic"},
};

// Compares bytes exactly, so letter case matters. A name not in the table comes back as the
// caller's own pointer.
const char* WellKnownFamily(const char* name) {
  for (const WellKnownFace& face : kWellKnownFaces) {
    if (std::strcmp(face.name, name) == 0) {
      return face.family;
    }
  }
  return name;
}

// The process's font configuration, loaded once; fontconfig calls on it run
// under one lock.
std::mutex g_mutexFontConfig;
FcConfig* g_pFontConfig = nullptr;

// The caller must hold g_mutexFontConfig. A failed load leaves the pointer null, so the next call
// tries again.
FcConfig* FontConfigLocked() {
  if (g_pFontConfig == nullptr) {
    g_pFontConfig = FcInitLoadConfigAndFonts();
  }
  return g_pFontConfig;
}

struct FaceFile {
  std::string path;
  // Picks the face within a file that holds several, such as a font collection.
  int index = 0;
  std::string family;
  bool bold = false;    // the face itself is bold
  bool italic = false;  // the face itself slants
};

// fontconfig answers with its closest match, so an unknown family usually still yields a face. out
// tells which family and style were really found, and Load works out from it which styles remain
// to be imitated.
bool MatchFaceFile(const char* family, bool bold, bool italic, FaceFile* out) {
  std::lock_guard<std::mutex> lock(g_mutexFontConfig);
  FcConfig* config = FontConfigLocked();
  if (config == nullptr) {
    return false;
  }
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcLangSetDestroy(langs);
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions to have been applied: the configuration's rules first,
  // then defaults for what is still unset.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) {
    return false;
  }
  FcChar8* file = nullptr;
  FcChar8* name = nullptr;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (found) {
    // The string belongs to match, so it is copied before match is destroyed below.
    out->path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &out->index);
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
      out->family = reinterpret_cast<const char*>(name);
    }
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // A demibold face already counts as bold and is not thickened again. Likewise an oblique face
    // counts as italic on the next line.
    out->bold = weight >= FC_WEIGHT_DEMIBOLD;
    out->italic = slant != FC_SLANT_ROMAN;
  }
  FcPatternDestroy(match);
  return found;
}

// Units of the face from the top of its highest glyph to the bottom of its
// lowest, with the ascent part: the Windows metrics of the OS/2 table, else
// the horizontal header's.
void FaceCellUnits(FT_Face face, long* ascent, long* cell) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF. Both Windows values count away from
  // the baseline as positive numbers, so they add up to the cell.
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    *ascent = os2->usWinAscent;
    *cell = static_cast<long>(os2->usWinAscent) + os2->usWinDescent;
    return;
  }
  *ascent = face->ascender;
  *cell = static_cast<long>(face->ascender) - face->descender;
  // The cell becomes a divisor in Load, so it must be above zero; the em square stands in when the
  // header gives no usable height.
  if (*cell <= 0) {
    *ascent = face->units_per_EM;
    *cell = face->units_per_EM;
  }
}

// Line gap beyond the cell, in units: what the horizontal header's line
// spacing adds to the cell.
long FaceLeadingUnits(FT_Face face, long cell) {
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  if (hhea == nullptr) {
    return 0;
  }
  // With ascender 880, descender -120, line gap 200 and a cell of 1100, the cell already covers
  // 100 of the gap and 100 remain. A cell that covers more than the gap gives 0.
  long gap = hhea->Line_Gap - (cell - (static_cast<long>(hhea->Ascender) - hhea->Descender));
  return std::max(0L, gap);
}

// Rounds to the nearest whole for values that are not negative: 5 * 3 / 4 is computed as (15 + 2)
// / 4 = 4. denominator must not be zero.
long ScaleRounded(long value, long numerator, long denominator) {
  return (value * numerator + denominator / 2) / denominator;
}

}  // namespace

// Rendered glyphs are kept per face: text repeats its characters, and a
// layout asks for each glyph's size before its levels.
struct CachedGlyph {
  SystemGlyph glyph;
  std::vector<uint8_t> levels;
};
constexpr size_t kGlyphCacheBytes = 8 << 20;

// One opened face with a FreeType library of its own. Load has to succeed before Render is called,
// as it fixes the size and the metrics. Render answers from the cache and on a miss goes through
// RenderUncached and CopyLevels, which use levels as scratch space, then keeps a copy.
struct SystemFont::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string family;
  SystemFontMetrics metrics = {};
  bool emboldened = false;
  bool slanted = false;
  std::vector<uint8_t> levels;
  std::unordered_map<uint64_t, CachedGlyph> cache;
  size_t cachedBytes = 0;

  ~Face() {
    // The face goes before the library that owns it. The null checks let the destructor clean up
    // after a Load that stopped halfway.
    if (face != nullptr) {
      FT_Done_Face(face);
    }
    if (library != nullptr) {
      FT_Done_FreeType(library);
    }
  }

  bool Load(const FaceFile& file, const SystemFontRequest& request) {
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, file.path.c_str(), file.index, &face) != 0 || !FT_IS_SCALABLE(face)) {
      return false;
    }
    long ascentUnits = 0;
    long cellUnits = 0;
    FaceCellUnits(face, &ascentUnits, &cellUnits);
    // The em size that makes the cell exactly the height asked for.
    FT_Size_RequestRec size = {};
    size.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    // Sizes are in 64ths of a pixel. For a cell 20 pixels high, 1000 units per em and a cell of
    // 1250 units, 1280 * 1000 / 1250 gives 1024, an em of 16 pixels.
    size.height = static_cast<FT_Long>(ScaleRounded(static_cast<long>(request.cellHeight) * 64, face->units_per_EM,
                                                    cellUnits));
    if (size.height <= 0 || FT_Request_Size(face, &size) != 0) {
      return false;
    }
    metrics.ascent = static_cast<int32_t>(ScaleRounded(ascentUnits, request.cellHeight, cellUnits));
    // Taken as the remainder and not scaled separately, so ascent and descent add up to cellHeight
    // whatever the rounding did.
    metrics.descent = request.cellHeight - metrics.ascent;
    metrics.leading =
        static_cast<int32_t>(ScaleRounded(FaceLeadingUnits(face, cellUnits), request.cellHeight, cellUnits));
    family = file.family;
    // Bold and slant are imitated only where the matched face lacks them.
    emboldened = request.bold && !file.bold;
    slanted = request.italic && !file.italic;
    return true;
  }

  bool Render(uint32_t codePoint, SystemGlyphMode mode, SystemGlyph* out) {
    // The lowest bit holds the mode, so both renderings of a character are cached side by side:
    // 0x41 gets key 0x83 for glyphMono and 0x82 otherwise.
    const uint64_t key = uint64_t{codePoint} << 1 | (mode == glyphMono ? 1 : 0);
    if (auto found = cache.find(key); found != cache.end()) {
      *out = found->second.glyph;
      // The pointer copied with the stored glyph still aims at the scratch buffer, so it is
      // replaced by the entry's own levels.
      out->levels = found->second.levels.data();
      return true;
    }
    if (!RenderUncached(codePoint, mode, out)) {
      return false;
    }
    if (cachedBytes + levels.size() + sizeof(CachedGlyph) > kGlyphCacheBytes) {
      // The whole cache is dropped when the new glyph would pass the limit. Level pointers handed
      // out earlier end here; until then they hold, since an unordered_map does not move its
      // elements when it grows.
      cache.clear();
      cachedBytes = 0;
    }
    CachedGlyph& entry = cache[key];
    entry.glyph = *out;
    // The count comes from the glyph's size because levels may still hold the previous glyph: for
    // a space it is 0 and nothing is copied.
    entry.levels.assign(levels.begin(), levels.begin() + static_cast<ptrdiff_t>(int64_t{out->width} * out->height));
    cachedBytes += entry.levels.size() + sizeof(CachedGlyph);
    out->levels = entry.levels.data();
    return true;
  }

  bool RenderUncached(uint32_t codePoint, SystemGlyphMode mode, SystemGlyph* out) {
    // A character the face lacks gives index 0, so its missing-glyph shape is drawn and the call
    // still succeeds.
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    // Embedded bitmaps are skipped because the slant below works on outlines only. The hinting
    // target has to suit the render mode used later.
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (mode == glyphMono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face, index, flags) != 0) {
      return false;
    }
    FT_GlyphSlot slot = face->glyph;
    if (emboldened) {
      FT_GlyphSlot_Embolden(slot);
    }
    if (slanted) {
      FT_GlyphSlot_Oblique(slot);
    }
    if (FT_Render_Glyph(slot, mode == glyphMono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) {
      return false;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    // Rounds 64ths to whole pixels: 672, which is 10.5, gives 704 >> 6 = 11. It is read after the
    // emboldening, which can widen the advance.
    out->advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    out->originX = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->width = static_cast<int32_t>(bitmap.width);
    out->height = static_cast<int32_t>(bitmap.rows);
    // A space has no bitmap but a valid advance, so this is a success with no levels.
    if (out->width == 0 || out->height == 0) {
      out->width = out->height = 0;
      out->levels = nullptr;
      return true;
    }
    CopyLevels(bitmap);
    out->levels = levels.data();
    return true;
  }

  void CopyLevels(const FT_Bitmap& bitmap) {
    const unsigned width = bitmap.width;
    levels.resize(static_cast<size_t>(width) * bitmap.rows);
    for (unsigned y = 0; y < bitmap.rows; ++y) {
      // pitch is the signed byte distance between rows, padding included, so it can differ from
      // width.
      const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      uint8_t* target = levels.data() + static_cast<size_t>(y) * width;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        for (unsigned x = 0; x < width; ++x) {
          // Eight pixels share a byte, the leftmost in the highest bit: x = 10 reads byte 1
          // shifted right by 5. The result is 0 or 1.
          target[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
      } else {
        // 256 coverage steps quantised to 65 levels.
        const unsigned grays = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
        for (unsigned x = 0; x < width; ++x) {
          // With grays at 255, coverage 0 gives 0, 128 gives 32 and 255 gives 64.
          target[x] = static_cast<uint8_t>((row[x] * 64u + grays / 2) / grays);
        }
      }
    }
  }
};

SystemFont::SystemFont() = default;

SystemFont::~SystemFont() { Close(); }

bool SystemFont::Open(const SystemFontRequest& request) {
  // The old face goes first, so a failed Open leaves the font closed. It also ends pointers from
  // GetFamily and RenderGlyph.
  Close();
  if (request.cellHeight <= 0 || request.family == nullptr) {
    return false;
  }
  FaceFile file;
  if (!MatchFaceFile(WellKnownFamily(request.family), request.bold, request.italic, &file)) {
    return false;
  }
  auto* face = new Face;
  if (!face->Load(file, request)) {
    delete face;
    return false;
  }
  // Set only after Load has succeeded, so the other methods never meet a half-loaded face.
  m_pFace = face;
  return true;
}

void SystemFont::Close() {
  delete m_pFace;
  m_pFace = nullptr;
}

bool SystemFont::IsOpen() const { return m_pFace != nullptr; }

const char* SystemFont::GetFamily() const { return m_pFace != nullptr ? m_pFace->family.c_str() : ""; }

const SystemFontMetrics& SystemFont::GetMetrics() const {
  static const SystemFontMetrics kNone = {};
  return m_pFace != nullptr ? m_pFace->metrics : kNone;
}

bool SystemFont::RenderGlyph(uint32_t codePoint, SystemGlyphMode mode, SystemGlyph* out) {
  return m_pFace != nullptr && m_pFace->Render(codePoint, mode, out);
}

void SystemFont::EnumerateFamilies(void (*add)(const char* family, void* user), void* user) {
  // The set drops the duplicates that several styles of one family bring, and sorts the names by
  // their bytes.
  std::set<std::string> families;
  {
    std::lock_guard<std::mutex> lock(g_mutexFontConfig);
    FcConfig* config = FontConfigLocked();
    if (config == nullptr) {
      return;
    }
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
      FcChar8* name = nullptr;
      // A font may carry several family names, for example one per language; each is listed.
      for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n) {
        families.insert(reinterpret_cast<const char*>(name));
      }
    }
    if (fonts != nullptr) {
      FcFontSetDestroy(fonts);
    }
  }
  // Runs after the lock is released, so add may itself open a font; with the lock held that would
  // deadlock.
  for (const std::string& family : families) {
    add(family.c_str(), user);
  }
}

}  // namespace ZPlatform
