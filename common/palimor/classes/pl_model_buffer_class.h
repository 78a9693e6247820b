// Palimor::PLModelBufferClass: the script class "ModelBuffer", a loaded 3D
// model (S3DModelBuffer): a "VertexBuffer" (its base class) whose meshes
// come from a model file, with the model's texture, material and pose
// libraries. Models are loaded and saved by path (where the machine's
// policy lets scripts read or write it) or through stream and file
// objects, the file kind chosen by MIME type or by the path's extension.
// The library getters refer to the libraries weakly: the model owns them
// (an instance's are those of the model it was made from).
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace Palimor {

class ZORVIK_API PLModelBufferClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLModelBufferClass, RGenericNativeObjectClass)

 public:
  PLModelBufferClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "VertexBuffer" as base class, then the class's own members.
  void Initialize(PLContext* context) override;
  // The template, "<init>" and the methods.
  void DefineMembers(PLContext* context) override;
  // Engine models may stand for a ModelBuffer.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeModelBufferClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
