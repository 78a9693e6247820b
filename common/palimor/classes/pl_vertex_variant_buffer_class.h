// Palimor::PLVertexVariantBufferClass: the script class
// "VertexVariantBuffer", the deformation state of a vertex buffer's meshes
// (S3DVertexVariantBuffer): bone matrices, morph-target weights, which
// meshes are drawn and with which material. It has no constructor: its
// objects are vertex buffers themselves (which implement it) or states a
// vertex buffer made and keeps, referred to weakly. Bad arguments never
// raise: the members answer false or do nothing.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace ZorvikGL {
class S3DVertexVariantBuffer;
}

namespace Palimor {

class ZORVIK_API PLVertexVariantBufferClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLVertexVariantBufferClass, RGenericNativeObjectClass)

 public:
  PLVertexVariantBufferClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The template and the methods.
  void DefineMembers(PLContext* context) override;
  // Engine variant states (vertex buffers among them) may stand for one.
  bool AcceptsEngineObject(VKLObject* object) override;

  // The variant state a script value stands for, or null; nothing raised.
  static ZorvikGL::S3DVertexVariantBuffer* GetVariantArg(PLObject* value);
  // A new VertexVariantBuffer referring to variant (weakly), or null.
  static PLObject* NewBorrowedVariant(PLContext* context, ZorvikGL::S3DVertexVariantBuffer* variant);
};

PLClass* MakeVertexVariantBufferClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
