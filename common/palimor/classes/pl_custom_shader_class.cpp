// The class "CustomShader".
#include "common/palimor/classes/pl_custom_shader_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/pl_native_object.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"

namespace Palimor {

// Lets scripts hold references to engine shaders and name the types of their uniforms.
// NewBorrowedShader wraps a shader for a script and GetShaderArg leads from a script value back to
// the shader. AcceptsEngineObject applies the same type test as GetShaderArg, so both agree on
// what counts as a shader.
VKL_IMPLEMENT_RUNTIME_CLASS(PLCustomShaderClass, "Palimor::PLCustomShaderClass", RGenericNativeObjectClass)

namespace CustomShaderNatives {

// The values are the engine's own enumerators, so a renumbering there reaches scripts without an
// edit to this table.
const Class3D::Constant kConstants[] = {
    {u"uniformInt", ZorvikGL::uniformInt},         {u"uniformFloat", ZorvikGL::uniformFloat},
    {u"uniformVector2D", ZorvikGL::uniformVec2},   {u"uniformVector3D", ZorvikGL::uniformVec3},
    {u"uniformVector4D", ZorvikGL::uniformVec4},   {u"uniformMatrix2x2", ZorvikGL::uniformMat2},
    {u"uniformMatrix3x3", ZorvikGL::uniformMat3},  {u"uniformMatrix4x4", ZorvikGL::uniformMat4},
    {u"uniformTexture", ZorvikGL::uniformSampler},
};

}  // namespace CustomShaderNatives

void PLCustomShaderClass::DefineMembers(PLContext* context) {
  SetTemplate(new PLNativeObject(this));
  Class3D::DefineConstants(context, this, CustomShaderNatives::kConstants, std::size(CustomShaderNatives::kConstants));
}

bool PLCustomShaderClass::AcceptsEngineObject(VKLObject* object) {
  // Null is refused before the cast, so an absent engine object does not pass as a CustomShader.
  return object != nullptr && vkl_cast<ZorvikGL::S3DCustomShader>(object) != nullptr;
}

PLObject* PLCustomShaderClass::NewBorrowedShader(PLContext* context, ZorvikGL::S3DCustomShader* shader) {
  return Class3D::NewBorrowedObject(context, u"CustomShader", shader);
}

ZorvikGL::S3DCustomShader* PLCustomShaderClass::GetShaderArg(PLObject* value) {
  SSystem::SObject* engine = GetNativeEngineObject(value);
  // Null covers two cases that callers can't tell apart: a value with no engine object behind it,
  // and an engine object that is no S3DCustomShader.
  return engine != nullptr ? vkl_cast<ZorvikGL::S3DCustomShader>(engine) : nullptr;
}

PLClass* MakeCustomShaderClass(PLClass* classClass, const char16_t* name) {
  return new PLCustomShaderClass(classClass, name);
}

}  // namespace Palimor
