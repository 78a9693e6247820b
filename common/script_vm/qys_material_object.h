// QYSZorvik2::MaterialObject: the script class "ZorvikGL::Material", a
// script object that is itself an engine material, so the primitive calls of
// vertex buffers and render contexts take it as their material. Its texture
// images are borrowed from their script objects, which note the material and
// empty its slots when the script deletes them.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_holder_list.h"
#include "common/script_vm/qys_object.h"
#include "common/zorvikgl/render3d/s3d_material.h"

namespace QYSZorvik2 {

class ZORVIK_API MaterialObject : public Object, public ZorvikGL::S3DMaterial {
  VKL_DECLARE_RUNTIME_CLASS(MaterialObject, Object, ZorvikGL::S3DMaterial)

 public:
  using Object::operator new;
  using Object::operator delete;

  // The material's defaults: default surfaces, empty slots, no back surface.
  MaterialObject() = default;
  const char* GetClassName() const override;
  // "ZorvikGL::Material".
  const char16_t* GetScriptClassName() override;
  // Empties every slot (both sides) that holds image; the referencers are
  // told when one did.
  void ForgetImage(const ZorvikGL::ZGLImageObject* image);
  // A script object whose recorded lists now name this material (a vertex
  // buffer or a render context).
  void NoteHolder(Object* holder) { m_holders.Note(holder); }
  // Every holder still alive lets go of the material first.
  void OnRelease(StandardVM* machine, Context* context) override;
  // Both surfaces, the switches and every slot, its image by handle;
  // ResolveAfterLoad puts back the images once every object of the heap
  // exists (a handle that no longer names an image leaves the slot empty).
  int SaveObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                      Context* context) override;
  int LoadObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                      Context* context) override;
  int ResolveAfterLoad(StandardVM* machine, Context* context) override;

 private:
  HolderList m_holders;
  // The image handles of the slots (front, then back) between loading and
  // resolving.
  uint32_t m_loadedImages[2 * ZorvikGL::textureMaxCount] = {};
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_Material();
// (this, 128-byte surface-attribute record out): 124 bytes written, the
// last 4 left as they were.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Material_GetSurfaceAttribute(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Material_GetBackSurfaceAttribute(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, 128-byte surface-attribute record): its first 124 bytes taken.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Material_SetSurfaceAttribute(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Material_SetBackSurfaceAttribute(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this) -> bool.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Material_IsEnabledBackSurfaceAttribute(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, bool).
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Material_EnableBackSurfaceAttribute(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, slot) -> the image object of the slot, or 0.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Material_GetTexture(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Material_GetBackTexture(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, image or 0, slot 0-4, flag word, double apply, double parameter).
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Material_SetTexture(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Material_SetBackTexture(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, double).
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Material_SetSubTextureZ(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
}
