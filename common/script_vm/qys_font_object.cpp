// QYSZorvik2::FontObject and the natives of "ZorvikGL::Font".
#include "common/script_vm/qys_font_object.h"

#include <cstring>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_record_stream.h"
#include "common/system/s_limits.h"

namespace QYSZorvik2 {

// The font's own classes, then the selected font's (a font has two
// VKLObject bases, so the shared forwarding definition cannot compare it
// with the font it holds).
const VKLRuntimeClass FontObject::m_RuntimeClass = {"QYSZorvik2::FontObject",
                                                    &Object::m_RuntimeClass, nullptr};

const VKLRuntimeClass* FontObject::GetRuntimeClass() const { return &m_RuntimeClass; }

bool FontObject::IsKindOf(const VKLRuntimeClass* pClass) const {
  return const_cast<FontObject*>(this)->DynamicCast(pClass) != nullptr;
}

void* FontObject::DynamicCast(const VKLRuntimeClass* pClass) {
  if (void* own = VKLCastFrom(this, pClass)) {
    return own;
  }
  VKLObject* inner = ForwardTarget();
  return inner != nullptr ? inner->DynamicCast(pClass) : nullptr;
}

const char* FontObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* FontObject::GetScriptClassName() { return u"ZorvikGL::Font"; }

VKLObject* FontObject::ForwardTarget() const { return GetInnerFont(); }

int FontObject::SetStyle(const ZorvikGL::ZGLFontStyle* style) {
  if (style == nullptr) {
    return 1;
  }
  m_bStyleSet = true;
  m_nStyles = style->nStyles;
  m_nSize = style->nSize;
  m_face = style->strFace != nullptr ? style->strFace : u"";
  const ZorvikGL::ZGLFontStyle remembered = {m_nStyles, m_nSize, m_face.GetString()};
  return ZGLFont::SetStyle(&remembered);
}

int FontObject::SaveObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  const bool written =
      WriteRecordWord(file, m_bStyleSet ? 1 : 0) && WriteRecordWord(file, m_nStyles) &&
      WriteRecordWord(file, static_cast<uint32_t>(m_nSize)) && WriteRecordText(file, m_face);
  return written ? 0 : 1;
}

int FontObject::LoadObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  uint32_t set;
  uint32_t styles;
  uint32_t size;
  SSystem::SString face;
  if (!ReadRecordWord(file, set) || !ReadRecordWord(file, styles) || !ReadRecordWord(file, size) ||
      !ReadRecordText(file, face)) {
    return 1;
  }
  if ((set & 1) != 0) {
    const ZorvikGL::ZGLFontStyle style = {styles, static_cast<int32_t>(size), face.GetString()};
    SetStyle(&style);
  }
  return 0;
}

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2::FontObject;
using QYSZorvik2Processor::Context;

const char16_t* const kFontNoError = nullptr;
constexpr uint32_t kFontStyleBytes = 16;

}  // namespace

QYSZorvik2::Object* qys_new_object_ZorvikGL_Font() { return new FontObject; }

const char16_t* qys_nakedcall_ZorvikGL_Font_EnumerateFonts(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  if (!call.StringRecord(0)) {
    return QYS_INVALID_POINTER("listFonts", "Font::EnumerateFonts");
  }
  SSystem::SObjectArray<SSystem::SString> names;
  ZorvikGL::ZGLFont::EnumerateFonts(names);
  if (names.GetLength() > SSystem::kMaxFontListNames) {
    names.RemoveBetween(SSystem::kMaxFontListNames, names.GetLength() - SSystem::kMaxFontListNames);
  }
  call.WriteStringArray(0, names);
  return nullptr;
}

// The face name is a text whose address lies in the record; one that does
// not translate is an empty name.
const char16_t* qys_nakedcall_ZorvikGL_Font_SetStyle(Context* context, uint64_t* arguments) {
  return CallMethod<FontObject>(
      context, arguments, QYS_INVALID_THIS("Font::SetStyle"),
      [](const BindingCall& call, FontObject& font) {
        void* at = nullptr;
        if (!call.Address(1, kFontStyleBytes, AddressKind::required, at)) {
          return QYS_INVALID_POINTER("style", "Font::SetStyle");
        }
        uint8_t record[kFontStyleBytes];
        std::memcpy(record, at, sizeof record);
        ZorvikGL::ZGLFontStyle style{};
        std::memcpy(&style.nStyles, record, 4);
        std::memcpy(&style.nSize, record + 4, 4);
        uint64_t faceAddress;
        std::memcpy(&faceAddress, record + 8, 8);
        SSystem::SString face;
        if (!call.TextAt(faceAddress, face)) {
          face.Empty();
        }
        style.strFace = face.GetString();
        call.SetInt(font.SetStyle(&style));
        return kFontNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_Font_GetMetrics(Context* context, uint64_t* arguments) {
  return CallMethod<ZorvikGL::ZGLFont>(
      context, arguments, QYS_INVALID_THIS("Font::GetMetrics"),
      [](const BindingCall& call, ZorvikGL::ZGLFont& font) {
        void* metrics = nullptr;
        if (!call.Address(3, sizeof(ZorvikGL::ZGLGlyphMetrics), AddressKind::required, metrics,
                          true)) {
          return QYS_INVALID_POINTER("metrics", "Font::GetMetrics");
        }
        const uint32_t size = call.Uint(2);
        void* glyph = nullptr;
        call.Address(1, size, AddressKind::unchecked, glyph, true);
        ZorvikGL::ZGLGlyphMetrics filled{};
        const int result =
            font.GetMetrics(static_cast<uint8_t*>(glyph), glyph != nullptr ? size : 0, &filled,
                            call.Uint(4) & 0xFFFF);
        if (result == 0) {
          std::memcpy(metrics, &filled, sizeof filled);
        }
        call.SetInt(result);
        return kFontNoError;
      });
}
