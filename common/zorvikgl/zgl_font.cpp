// ZorvikGL::ZGLFontObject's own operations, ZGLFontStyle's system font
// description, the ZGLFont facade, its stock and remap tables and the font
// aliases of the graphics library's start-up.
#include "common/zorvikgl/zgl_font.h"

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "linux/platform/pf_font.h"
#include "linux/zorvikgl/zgl_windows_font.h"

namespace ZorvikGL {

// Chooses and owns the real font behind each ZGLFont and keeps the process-wide stock and remap
// tables. SetStyle looks the face up in the stock and otherwise creates a system font; GetMetrics
// forwards to whichever was chosen, and RenderGlyphImage builds a coloured image from such
// metrics. ToLogFont passes the face through the remap table. The tables are shared under
// g_csmutexGlobal, which RegisterStockFont and CreateFontStock expect their caller to hold.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLFontObject, "ZorvikGL::ZGLFontObject", SSystem::SObject)
S_IMPLEMENT_FORWARDING_CLASS(ZGLFont, "ZorvikGL::ZGLFont", ZGLFontObject, GetInnerFont)

SSystem::SStrSortObjectArray<ZGLFontObject>* ZGLFont::m_pFontStock = nullptr;
SSystem::SStrSortObjectArray<SSystem::SString>* ZGLFont::m_pFontRemap = nullptr;

namespace {

using SSystem::SCriticalSection;
using SSystem::SString;

// The faces that "Default" and "FixedDefault" stand for.
void RegisterDefaultFontAliases() {
  ZGLFont::AddFontRemap(u"Default", u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF");
  ZGLFont::AddFontRemap(u"FixedDefault", u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF");
}

// The flag exists for its initializer, which registers the alias set-up and the table deletion
// before the library's start-up runs them.
[[maybe_unused]] const bool g_bFontPhaseSet = [] {
  SetStartupPhase(startupFontAliases, &RegisterDefaultFontAliases, &ZGLFont::DeleteFontTables);
  return true;
}();

void AppendFamily(const char* family, void* user) {
  auto& names = *static_cast<SSystem::SObjectArray<SString>*>(user);
  SString* name = new SString(family);
  // A family reported more than once is kept once; the keys AppendKeys adds later are not
  // compared.
  for (const SString* known : names) {
    if (*known == *name) {
      delete name;
      return;
    }
  }
  names.Add(name);
}

template <class T>
void AppendKeys(SSystem::SObjectArray<SString>& names, const SSystem::SStrSortArray<T, true>* table) {
  for (unsigned i = 0; table != nullptr && i < table->GetLength(); ++i) {
    names.Add(new SString(table->GetKeyAt(i)));
  }
}

}  // namespace

void ZGLFontStyle::ToLogFont(const ZGLFontStyle* style, ZGLLogFont* out) {
  out->lfHeight = style->nSize;
  out->lfWidth = 0;
  out->lfWeight = (style->nStyles & styleBold) != 0 ? 700 : 0;
  out->lfItalic = (style->nStyles & styleItalic) != 0;
  out->strFace = ZGLFont::ResolveFontRemap(style->strFace != nullptr ? style->strFace : u"");
}

// The caller owns the result. A stocked font needs a NewFont of its own: with this one, SetStyle
// would find the same stocked font again and recurse without end.
ZGLFontObject* ZGLFontObject::NewFont(const ZGLFontStyle* style) {
  auto* font = new ZGLFont;
  font->SetStyle(style);
  return font;
}

int ZGLFontObject::RenderGlyphImage(ZGLImageObject* image, ZGLGlyphMetrics* metrics, unsigned code, uint32_t argb) {
  // The first call passes no bitmap and only learns the box size; the second fills a coverage
  // buffer of that size, one byte a pixel.
  if (const int result = GetMetrics(nullptr, 0, metrics, code); result != 0) {
    return result;
  }
  const unsigned size = static_cast<unsigned>(metrics->boxWidth * metrics->boxHeight);
  SSystem::SArray<uint8_t> coverage;
  coverage.SetLength(size);
  if (const int result = GetMetrics(coverage.GetData(), size, metrics, code); result != 0) {
    return result;
  }
  if (const int created = image->CreateBuffer(metrics->boxWidth, metrics->boxHeight, formatARGB, 32); created != 0) {
    return created;
  }
  ZGLImageInfo info{};
  uint8_t* pixels = image->LockBuffer(&info, lockWrite, nullptr);
  if (pixels == nullptr) {
    return 0;
  }
  for (int32_t y = 0; y < info.height; ++y) {
    uint8_t* row = pixels + static_cast<int64_t>(y) * info.pitchLine;
    for (int32_t x = 0; x < info.width; ++x) {
      // Adding 1 lets the shift by 8 stand in for a division by 255: coverage 255 gives weight 256
      // and keeps a channel of 200 at 200, coverage 127 gives 128 and 100, coverage 0 gives 0.
      // Alpha is scaled like the colours.
      const unsigned weight = coverage[static_cast<unsigned>(y * metrics->boxWidth + x)] + 1u;
      for (int byte = 0; byte < 4; ++byte) {
        row[x * 4 + byte] = static_cast<uint8_t>((((argb >> (8 * byte)) & 0xFF) * weight) >> 8);
      }
    }
  }
  image->UnlockBuffer(lockWrite);
  return 0;
}

ZGLFont::~ZGLFont() { ReleaseFont(); }

void ZGLFont::ReleaseFont() {
  if (m_bOwnFont) {
    delete m_pFont;
  }
  m_pFont = nullptr;
  m_bOwnFont = false;
}

int ZGLFont::SetStyle(const ZGLFontStyle* style) {
  // The old inner font goes first, so a pointer taken from GetInnerFont earlier is invalid after
  // any style change.
  ReleaseFont();
  ZGLFontObject* stocked = nullptr;
  if (style != nullptr && style->strFace != nullptr) {
    SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    if (m_pFontStock != nullptr) {
      stocked = m_pFontStock->GetAs(style->strFace);
    }
  }
  // A stocked font may be replaced meanwhile: its owner makes fonts that
  // hold it only weakly, so the call outside the lock is what it expects.
  if (stocked != nullptr) {
    // A stocked font that answers null is passed over, and the system font below is used instead.
    if (ZGLFontObject* font = stocked->NewFont(style)) {
      m_pFont = font;
      m_bOwnFont = true;
      return 0;
    }
  }
  auto* font = new ZGLWindowsFont;
  m_pFont = font;
  m_bOwnFont = true;
  // The system font stays as the inner font even when its SetStyle reports an error.
  return font->SetStyle(style);
}

int ZGLFont::GetMetrics(uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics, unsigned code) {
  return m_pFont != nullptr ? m_pFont->GetMetrics(bitmap, size, metrics, code) : 1;
}

void ZGLFont::EnumerateFonts(SSystem::SObjectArray<SString>& names) {
  names.RemoveAll();
  // The system is queried before the lock is taken; the lock covers only the two shared tables.
  ZPlatform::SystemFont::EnumerateFamilies(&AppendFamily, &names);
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  AppendKeys(names, m_pFontRemap);
  AppendKeys(names, m_pFontStock);
}

void ZGLFont::AddFontRemap(const char16_t* face, const char16_t* replacement) {
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  if (m_pFontRemap == nullptr) {
    m_pFontRemap = new SSystem::SStrSortObjectArray<SString>;
  }
  const int index = m_pFontRemap->Find(face);
  if (index >= 0) {
    *m_pFontRemap->GetValueAt(static_cast<unsigned>(index)) = replacement;
    return;
  }
  m_pFontRemap->Insert(face, new SString(replacement));
}

SString ZGLFont::ResolveFontRemap(const char16_t* face) {
  SString name(face);
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  if (m_pFontRemap == nullptr) {
    return name;
  }
  // A cycle ends at its first repeated name.
  SSystem::SArray<bool> visited;
  // One mark per table entry; the indices stay valid because the lock is held for the whole walk.
  visited.SetLength(m_pFontRemap->GetLength());
  for (;;) {
    const int index = m_pFontRemap->Find(name);
    // With A mapped to B and B to C, A resolves to C, which has no entry. With A mapped to B and B
    // back to A, the walk marks both, meets A again and returns A.
    if (index < 0 || visited[static_cast<unsigned>(index)]) {
      return name;
    }
    visited[static_cast<unsigned>(index)] = true;
    name = *m_pFontRemap->GetValueAt(static_cast<unsigned>(index));
  }
}

void ZGLFont::CreateFontStock() {
  if (m_pFontStock == nullptr) {
    m_pFontStock = new SSystem::SStrSortObjectArray<ZGLFontObject>;
  }
}

void ZGLFont::RegisterStockFont(const char16_t* face, ZGLFontObject* font) {
  const int index = m_pFontStock->Find(face);
  if (index < 0) {
    m_pFontStock->Insert(face, font);
    return;
  }
  ZGLFontObject*& entry = m_pFontStock->GetValueAt(static_cast<unsigned>(index));
  ZGLFontObject* previous = entry;
  entry = font;
  // Registering the same font again must not delete it. For a different one the entry already
  // holds the new pointer, so the table does not refer to the deleted font.
  if (previous != font) {
    delete previous;
  }
}

// Under the lock: fonts made of a stocked font read it under the lock.
void ZGLFont::DeleteFontTables() {
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  delete m_pFontStock;
  delete m_pFontRemap;
  // Cleared pointers make later lookups act as if no table existed, and let AddFontRemap or
  // CreateFontStock build a new one.
  m_pFontStock = nullptr;
  m_pFontRemap = nullptr;
}

}  // namespace ZorvikGL
