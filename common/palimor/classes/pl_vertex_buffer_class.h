// Palimor::PLVertexBufferClass: the script class "VertexBuffer", retained
// geometry: a render buffer (its base class is "RenderBuffer") that keeps
// what is recorded into it as meshes and implements "VertexVariantBuffer".
// Scripts fill it mesh by mesh (straight from arrays, or through the
// engine's primitive arrays: "allocatePrimitiveBuffer", then
// "addPrimitiveBuffer" or "freePrimitiveBuffer"), read meshes back, attach
// bone weights and morph targets, make further variant states over the same
// geometry and draw many instances. Its plain nested classes
// "VertexBuffer.MeshInfo" and "VertexBuffer.PrimitiveBuffer" carry mesh
// data between script and engine.
//
// Variant states and reference buffers that "createVariantBuffer" and
// "newReferenceVariantBuffer" make are kept by the vertex buffer and go
// with it; the script objects refer to them weakly. Mesh reads copy no
// more than the script's arrays hold. Bad arguments never raise: the
// members answer false or do nothing.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace ZorvikGL {
class S3DVertexBufferInterface;
}

namespace Palimor {

class ZORVIK_API PLVertexBufferClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLVertexBufferClass, RGenericNativeObjectClass)

 public:
  class MeshInfoClass;
  class PrimitiveBufferClass;

  PLVertexBufferClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "RenderBuffer" as base class and "VertexVariantBuffer" as interface,
  // then the class's own members.
  void Initialize(PLContext* context) override;
  // The template, the nested classes, the constants, "<init>" and the
  // methods.
  void DefineMembers(PLContext* context) override;
  // Engine vertex buffers may stand for a VertexBuffer.
  bool AcceptsEngineObject(VKLObject* object) override;

  // The check of `this`: its vertex buffer, or null after raising
  // "this が VertexBuffer ではありません".
  static ZorvikGL::S3DVertexBufferInterface* GetVertexBuffer(PLContext* context, PLObject* self);
};

class ZORVIK_API PLVertexBufferClass::MeshInfoClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(MeshInfoClass, PLClass)

 public:
  MeshInfoClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
  // The template's members in their order.
  void DefineMembers(PLContext* context) override;
};

class ZORVIK_API PLVertexBufferClass::PrimitiveBufferClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PrimitiveBufferClass, PLClass)

 public:
  PrimitiveBufferClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
  // The template's members in their order.
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeVertexBufferClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
