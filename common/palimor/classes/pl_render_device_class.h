// Palimor::PLRenderDeviceClass: the script class "RenderDevice", a native
// object that refers (weakly) to an engine object through whose run-time
// cast a render device (ZorvikGL::S3DRenderDevice) is reached: a window's
// OpenGL device, or the device a render context names. Scripts run
// procedures on the device's rendering thread, make renderers, commit and
// release device copies of images and vertex buffers, and look up, build
// and remove the custom shaders the device keeps by name. Nested in it:
// "ShaderDesc" (a parsed shader description document), "DefaultShaderId"
// (the names of the default shaders) and "BuildShaderException".
//
// The class is registered with the window classes, whose "getRenderDevice"
// names it, but its members take classes of the 3D group ("RenderContext",
// "VertexBuffer", "CustomShader"): its methods are defined once those are
// registered, when the 3D group completes it (DefineMembers runs again).
//
// A procedure posted to the device holds its machine, its script thread
// and its runnable until it has run or the device drops it; an exception
// its "run" leaves is traced in one line and dropped on the rendering
// thread.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace ZorvikGL {
class S3DRenderDevice;
}

namespace Palimor {

class ZORVIK_API PLRenderDeviceClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLRenderDeviceClass, RGenericNativeObjectClass)

 public:
  class ShaderDescClass;
  class DefaultShaderIdClass;

  PLRenderDeviceClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The first time: the template, the nested classes and the constants.
  // The methods once the 3D classes they name are registered; a later run
  // adds nothing twice.
  void DefineMembers(PLContext* context) override;
  // Engine objects that are (or cast to) render devices may stand for one.
  bool AcceptsEngineObject(VKLObject* object) override;

  // The device a script value stands for, or null; nothing is raised.
  static ZorvikGL::S3DRenderDevice* GetDeviceArg(PLObject* value);
  // A new RenderDevice referring to the engine object (weakly), or null.
  static PLObject* NewBorrowedDevice(PLContext* context, SSystem::SObject* device);

 private:
  bool m_bStructureDefined = false;
  bool m_bMethodsDefined = false;
};

// "RenderDevice.ShaderDesc": owns an S3DRenderDevice::ShaderDescriptor read
// from a document named by path (where the machine's policy lets scripts
// read it) or from bytes.
class ZORVIK_API PLRenderDeviceClass::ShaderDescClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(ShaderDescClass, RGenericNativeObjectClass)

 public:
  ShaderDescClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}
  void DefineMembers(PLContext* context) override;
};

// "RenderDevice.DefaultShaderId": the registry names of the default
// shaders as String constants.
class ZORVIK_API PLRenderDeviceClass::DefaultShaderIdClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(DefaultShaderIdClass, PLClass)

 public:
  DefaultShaderIdClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeRenderDeviceClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
