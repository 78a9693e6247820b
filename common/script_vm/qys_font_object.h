// QYSZorvik2::FontObject: the script class "ZorvikGL::Font", a script object
// that is itself a font facade (ZorvikGL::ZGLFont). It remembers the style it
// was given, saves it with the machine and selects it again when loaded, so
// a loaded font answers with the same font.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_object.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_font.h"

namespace QYSZorvik2 {

class ZORVIK_API FontObject : public Object, public ZorvikGL::ZGLFont {
  VKL_DECLARE_RUNTIME_CLASS(FontObject, Object, ZorvikGL::ZGLFont)

 public:
  using Object::operator new;
  using Object::operator delete;

  // No font selected, no style remembered.
  FontObject() = default;
  const char* GetClassName() const override;
  // "ZorvikGL::Font".
  const char16_t* GetScriptClassName() override;
  // Remembers the style (its face copied), then selects it.
  int SetStyle(const ZorvikGL::ZGLFontStyle* style) override;

  // u32 style-set flag, u32 style flags, u32 size, then the face as a u32
  // count of UTF-16 units and the units; loading selects the style again.
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;

  bool IsStyleSet() const { return m_bStyleSet; }
  const SSystem::SString& GetFace() const { return m_face; }

 private:
  VKLObject* ForwardTarget() const;

  bool m_bStyleSet = false;
  uint32_t m_nStyles = 0;
  int32_t m_nSize = 0;
  SSystem::SString m_face;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_Font();
// (string array out) -> acc unchanged: every face name the engine knows.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Font_EnumerateFonts(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, 16-byte style record: flags, size, face text address) -> int.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Font_SetStyle(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, glyph buffer, its size, 40-byte metrics out, character) -> int.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Font_GetMetrics(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
}
