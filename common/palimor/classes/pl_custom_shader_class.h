// Palimor::PLCustomShaderClass: the script class "CustomShader", the script
// view of a shader that a render device keeps by name. Its objects only
// refer to the shader (they read as no shader once the device's registry
// drops it); it has no constructor and no methods, and carries the
// uniform-type constants of "RenderBuffer.setCustomShaderUniform".
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/classes/pl_handed_out_addresses.h"

namespace ZorvikGL {
class S3DCustomShader;
}

namespace Palimor {

class ZORVIK_API PLCustomShaderClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLCustomShaderClass, RGenericNativeObjectClass)

 public:
  PLCustomShaderClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The template and the constants.
  void DefineMembers(PLContext* context) override;
  // Engine shaders may stand for a CustomShader.
  bool AcceptsEngineObject(VKLObject* object) override;

  // A new CustomShader referring to shader, or null.
  static PLObject* NewBorrowedShader(PLContext* context, ZorvikGL::S3DCustomShader* shader);
  // The shader a script value stands for, or null; nothing is raised.
  static ZorvikGL::S3DCustomShader* GetShaderArg(PLObject* value);

  // The shaders whose addresses this machine's scripts were given.
  PLHandedOutAddresses& GetHandedOutShaders() { return m_handedOut; }

 private:
  PLHandedOutAddresses m_handedOut;
};

PLClass* MakeCustomShaderClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
