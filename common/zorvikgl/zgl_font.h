// ZorvikGL::ZGLFont: the font every user creates. Each style change picks the
// real font: a stocked font (bitmap fonts registered under a face name) when
// the face is in the stock, else a system font of the face after the font
// remap table.
//
// The stock and the remap table are process-wide, ordered by exact UTF-16
// comparison and guarded by SSystem::g_csmutexGlobal; the graphics library's
// shut-down deletes them with everything they hold.
#pragma once

#include "common/system/s_array.h"
#include "common/system/s_str_sort_array.h"
#include "common/zorvikgl/zgl_font_object.h"

namespace ZorvikGL {

class ZORVIK_API ZGLFont : public ZGLFontObject {
 public:
  ZORVIK_API static const VKLRuntimeClass m_RuntimeClass;
  static void* VKLCastFrom(ZGLFont* object, const VKLRuntimeClass* pClass) {
    return VKLClassChain<ZGLFont, ZGLFontObject>::Cast(object, pClass);
  }
  const VKLRuntimeClass* GetRuntimeClass() const override;
  // Answer for the facade's own classes, then ask the inner font.
  bool IsKindOf(const VKLRuntimeClass* pClass) const override;
  void* DynamicCast(const VKLRuntimeClass* pClass) override;

  ZGLFont() = default;
  ZGLFont(const ZGLFont&) = delete;
  ZGLFont& operator=(const ZGLFont&) = delete;
  ~ZGLFont() override;

  // 0 when a stocked font supplied the font, else what the system font's
  // SetStyle answers.
  int SetStyle(const ZGLFontStyle* style) override;
  // The inner font's answer; 1 without one.
  int GetMetrics(uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* metrics, unsigned code) override;

  ZGLFontObject* GetInnerFont() const { return m_pFont; }

  // Fills names with the system's font families, then the remap table's
  // keys, then the stock's, each list in its own order.
  static void EnumerateFonts(SSystem::SObjectArray<SSystem::SString>& names);
  // Maps face to replacement, replacing an earlier mapping of face.
  static void AddFontRemap(const char16_t* face, const char16_t* replacement);
  // Follows the mappings from face until a name without mapping, or one met
  // before on the way (a cycle), and returns that name.
  static SSystem::SString ResolveFontRemap(const char16_t* face);
  // Stocks font under face (owned), deleting a font stocked before under
  // the same face. The caller holds SSystem::g_csmutexGlobal and the stock
  // exists (CreateFontStock).
  static void RegisterStockFont(const char16_t* face, ZGLFontObject* font);
  // Creates the stock when absent. The caller holds SSystem::g_csmutexGlobal.
  static void CreateFontStock();
  // Deletes both tables and what they hold.
  static void DeleteFontTables();

  static SSystem::SStrSortObjectArray<ZGLFontObject>* m_pFontStock;
  static SSystem::SStrSortObjectArray<SSystem::SString>* m_pFontRemap;

 private:
  void ReleaseFont();

  ZGLFontObject* m_pFont = nullptr;
  bool m_bOwnFont = false;
};

}  // namespace ZorvikGL
