// Palimor::PLRenderBufferClass: the script class "RenderBuffer", the script
// view of any engine target of 3D primitives (S3DRenderBufferInterface):
// its transformation stack with colour and transparency, the shading flag,
// an attached custom shader with its uniform values, optional features,
// indexed primitive lists and recorded vertex buffers. Its `this` check
// accepts every native object whose engine object is one, so vertex
// buffers, model buffers and render contexts share its members. "<init>"
// makes a vertex buffer of the default renderer kind.
//
// Nested structures: "EnvMappingParam", "OffsetBorderParam" and
// "OptionalContextSet". The engine's records hold a native image or shader
// pointer where the scripts' hold an integer (a 64-bit field, as host
// addresses are on this system): the integer names an object only when it
// is the address of a live image (shader) that "getNativePointer" handed
// to this machine's scripts, looked up and never read through; any other
// value names none. Every array a member hands to the engine is checked
// for the bytes its counts need first (see pl_3d_class_support.h).
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/pl_structured_pointer_class.h"

namespace ZorvikGL {
class S3DRenderBufferInterface;
}

namespace Palimor {

class ZORVIK_API PLRenderBufferClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLRenderBufferClass, RGenericNativeObjectClass)

 public:
  class EnvMappingParamClass;
  class OffsetBorderParamClass;
  class OptionalContextSetClass;

  // Sizes of the nested structures.
  static constexpr uint32_t kEnvMappingParamBytes = 48;
  static constexpr uint32_t kOffsetBorderParamBytes = 12;
  static constexpr uint32_t kOptionalContextSetBytes = 56;

  PLRenderBufferClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The template, the nested structures, the constants, "<init>" and the
  // methods.
  void DefineMembers(PLContext* context) override;
  // Engine render buffers (render contexts and vertex buffers among them)
  // may stand for a RenderBuffer.
  bool AcceptsEngineObject(VKLObject* object) override;

  // The check of `this`: its render buffer, or null after raising
  // "this が RenderBuffer ではありません".
  static ZorvikGL::S3DRenderBufferInterface* GetRenderBuffer(PLContext* context, PLObject* self);
};

class ZORVIK_API PLRenderBufferClass::EnvMappingParamClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(EnvMappingParamClass, PLStructuredPointerClass)

 public:
  EnvMappingParamClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}
  void DefineMembers(PLContext* context) override;
};

class ZORVIK_API PLRenderBufferClass::OffsetBorderParamClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(OffsetBorderParamClass, PLStructuredPointerClass)

 public:
  OffsetBorderParamClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}
  void DefineMembers(PLContext* context) override;
};

class ZORVIK_API PLRenderBufferClass::OptionalContextSetClass : public PLStructuredPointerClass {
  VKL_DECLARE_RUNTIME_CLASS(OptionalContextSetClass, PLStructuredPointerClass)

 public:
  // border: the "OffsetBorderParam" structure of its field opbBorder.
  OptionalContextSetClass(PLClass* classClass, const char16_t* name, PLClass* border)
      : PLStructuredPointerClass(classClass, name), m_pBorder(border) {}
  void DefineMembers(PLContext* context) override;

 private:
  PLClass* m_pBorder;  // borrowed: the outer class holds it
};

PLClass* MakeRenderBufferClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
