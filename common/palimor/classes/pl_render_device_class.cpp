// The classes "RenderDevice", "RenderDevice.ShaderDesc" and
// "RenderDevice.DefaultShaderId".
#include "common/palimor/classes/pl_render_device_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_custom_shader_class.h"
#include "common/palimor/classes/pl_exception_class.h"
#include "common/palimor/classes/pl_thread.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/s3d_shader_descriptor.h"

namespace Palimor {

// Gives scripts the engine's render device: running procedures on it, creating renderers, moving
// images and vertex buffers, and managing shaders. Device methods look up the engine device behind
// `this` and quietly return false, null or nothing when there is none, while the shader
// descriptor's methods raise an exception. A script can fill a descriptor from XML and pass it to
// buildCustomShader, where a failed build raises its log as a nested exception class.
// DefineMembers may run several times: the structure is defined at the first call, the methods
// once the classes they name exist.
VKL_IMPLEMENT_RUNTIME_CLASS(PLRenderDeviceClass, "Palimor::PLRenderDeviceClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLRenderDeviceClass::ShaderDescClass, "Palimor::PLRenderDeviceClass::ShaderDescClass",
                            RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLRenderDeviceClass::DefaultShaderIdClass,
                            "Palimor::PLRenderDeviceClass::DefaultShaderIdClass", PLClass)

namespace RenderDeviceNatives {

using ZorvikGL::S3DCustomShader;
using ZorvikGL::S3DRenderDevice;
using ZorvikGL::S3DVertexBufferInterface;
using ZorvikGL::ZGLImageObject;
using ShaderDescriptor = ZorvikGL::S3DRenderDevice::ShaderDescriptor;
using Kind = PLNativeMethodKind;

const Class3D::Constant kConstants[] = {
    {u"procedureAsync", ZorvikGL::procedureAsync},       {u"procedureSync", ZorvikGL::procedureSync},
    {u"procedureDelayable", ZorvikGL::procedureDelayable}, {u"procedureLater", ZorvikGL::procedureLater},
    {u"procedureNoRender", ZorvikGL::procedureNoRender},
};

constexpr const char16_t* kBuildException = u"RenderDevice.BuildShaderException";
// The texts of the nested descriptor class name it as its own texts do.
constexpr const char16_t* kShaderDescName = u"RenderDeivce.ShaderDesc";

// Null when `this` holds no device, and no exception is raised, so each caller has to choose its
// own quiet result.
S3DRenderDevice* ThisDevice(PLObject* self) { return PLRenderDeviceClass::GetDeviceArg(self); }

PLObject* IsOnRenderThread(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  S3DRenderDevice* device = ThisDevice(self);
  return context->NewBoolean(device != nullptr && device->IsOnRenderThread());
}

// The procedure holds the machine, the calling script thread and the
// runnable until it has run (it then deletes itself) or the device drops
// it; one the device refuses is deleted here.
PLObject* Procedure(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DRenderDevice* device = ThisDevice(self);
  if (device == nullptr) {
    return context->NewBoolean(false);
  }
  PLArguments arguments(args, count);
  auto* procedure =
      new PLThread::RunnableProcedure(context->GetMachine(), context->GetThreadObject(), arguments.GetObject(0));
  // Set before posting, because once the device has the procedure it may run on another thread at
  // any moment.
  procedure->m_bTraceException = true;
  // After a successful post the procedure may already have run and deleted itself, so only the
  // returned code may be used from here on.
  const int posted = device->PostProcedure(procedure, arguments.GetInt(1));
  // A nonzero code means that the device did not take the procedure, which leaves it owned here.
  // Deleting it in the success case would free it twice.
  if (posted != 0) {
    delete procedure;
  }
  return NewStatusResult(context, posted);
}

PLObject* WaitUntilAsync(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DRenderDevice* device = ThisDevice(self);
  // Blocks the calling script for as long as the engine call takes; the timeout is passed on as
  // given, 0 when the script leaves it out.
  return device != nullptr ? NewStatusResult(context, device->WaitUntilAsyncAllProcedures(PLArguments(args, count).GetLong(0)))
                           : context->NewBoolean(false);
}

PLObject* NewRenderer(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  S3DRenderDevice* device = ThisDevice(self);
  // The class is looked up before the renderer is created, so a missing RenderContext class
  // returns null with no renderer left to clean up.
  PLClass* type = device != nullptr ? context->FindClass(u"RenderContext") : nullptr;
  if (type == nullptr) {
    return nullptr;
  }
  ZorvikGL::S3DOpenGLBufferedRenderer* renderer = device->CreateBufferedRenderer();
  if (renderer == nullptr) {
    return nullptr;
  }
  auto* native = new PLNativeObject(type);
  // Attached through the paint context interface, just as the RenderContext constructor does it,
  // so the methods of that class work on this object without knowing where it came from.
  native->AttachNativeObject(static_cast<ZorvikGL::ZGLPaintContextInterface*>(renderer));
  return native;
}

// Used as a template argument, so each of the four methods is an instantiation of its own with the
// operation fixed at compile time.
enum class DeviceCopy { commitImage, commitVertexBuffer, releaseImage, releaseVertexBuffer };

// The four device-copy members: false without calling the device when the
// argument holds no image (vertex buffer).
template <DeviceCopy Copy>
PLObject* DeviceCopyMember(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DRenderDevice* device = ThisDevice(self);
  PLArguments arguments(args, count);
  // At most one of picture and buffer is looked up, and the other stays null. The test for both
  // being null therefore means that the wanted one is missing: commitDeviceImage called with a
  // vertex buffer finds no picture and returns false.
  const bool image = Copy == DeviceCopy::commitImage || Copy == DeviceCopy::releaseImage;
  ZGLImageObject* picture = image ? Class3D::ImageArgument(arguments, 0) : nullptr;
  auto* buffer = image ? nullptr : Class3D::EngineArgument<S3DVertexBufferInterface>(arguments, 0);
  if (device == nullptr || (picture == nullptr && buffer == nullptr)) {
    return context->NewBoolean(false);
  }
  const int64_t timeout = arguments.GetLong(1);
  // The four cases cover the whole enumeration, so the return after the switch only satisfies the
  // compiler.
  switch (Copy) {
    case DeviceCopy::commitImage:
      return NewStatusResult(context, device->CommitDeviceImage(picture, timeout));
    case DeviceCopy::commitVertexBuffer:
      return NewStatusResult(context, device->CommitDeviceVertexBuffer(buffer, timeout));
    case DeviceCopy::releaseImage:
      return NewStatusResult(context, device->ReleaseDeviceImage(picture));
    case DeviceCopy::releaseVertexBuffer:
      return NewStatusResult(context, device->ReleaseDeviceVertexBuffer(buffer));
  }
  return nullptr;
}

// The registered shader, else the built-in one of that name, built on the
// device's rendering thread (which the device's GL work needs).
PLObject* GetCustomShaderAs(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DRenderDevice* device = ThisDevice(self);
  if (device == nullptr) {
    return nullptr;
  }
  // Kept in a local because the character pointer is used by two calls, the lookup and the build.
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  S3DCustomShader* shader = device->GetCustomShaderAs(id.GetString());
  if (shader == nullptr) {
    // No descriptor and no log are passed, so a failure here gives no exception and no text,
    // unlike buildCustomShader.
    shader = device->BuildCustomShader(id.GetString(), nullptr, nullptr, nullptr);
  }
  return PLCustomShaderClass::NewBorrowedShader(context, shader);
}

// Serves for `this` as well as for arguments. Null covers a missing value, one without an engine
// object and one whose engine object is of another type.
ShaderDescriptor* DescriptorOf(PLObject* value) {
  SSystem::SObject* engine = GetNativeEngineObject(value);
  return engine != nullptr ? vkl_cast<ShaderDescriptor>(engine) : nullptr;
}

// A failed build raises its log with the nested exception class.
PLObject* RaiseBuildFailure(PLContext* context, const SSystem::SString& log) {
  // An exception that is already pending is the earlier cause and is kept; the log is dropped
  // then.
  if (context->HasException()) {
    return nullptr;
  }
  // If the nested class can't be found, the log is raised as a general native exception so that
  // the text still reaches the script.
  PLClass* type = context->FindClass(kBuildException);
  if (type == nullptr) {
    return RaiseNative(context, log.GetString());
  }
  context->SetPendingException(context->NewExceptionOfClass(log.GetString(), type));
  return nullptr;
}

PLObject* BuildCustomShader(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DRenderDevice* device = ThisDevice(self);
  if (device == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const SSystem::SString id = arguments.GetString(0);
  SSystem::SString log;
  // An argument that is no descriptor turns into null and is passed on without an error, which
  // makes the same kind of build request as the one in GetCustomShaderAs. Here the log is
  // collected, and it is read only when no shader comes back.
  S3DCustomShader* shader = device->BuildCustomShader(id.GetString(), DescriptorOf(arguments.Get(1)), &log, nullptr);
  if (shader == nullptr) {
    return RaiseBuildFailure(context, log);
  }
  return PLCustomShaderClass::NewBorrowedShader(context, shader);
}

PLObject* RemoveCustomShaderAs(PLContext*, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (S3DRenderDevice* device = ThisDevice(self)) {
    device->RemoveCustomShaderAs(PLArguments(args, count).GetString(0).GetString());
  }
  return nullptr;
}

const PLNativeMethod kThreadMethod = {u"isOnRenderThread", u"boolean", u"", &IsOnRenderThread, Kind::constMethod,
                                      nullptr};
// Without the thread classes a procedure takes any object with "run".
const PLNativeMethod kProcedureMethods[] = {
    {u"procedure", u"boolean", u"Runnable proc, int priority = 0", &Procedure, Kind::method, nullptr},
    {u"procedure", u"boolean", u"Object proc, int priority = 0", &Procedure, Kind::method, nullptr},
};
const PLNativeMethod kMethods[] = {
    {u"waitUntilAsyncAllProcedures", u"boolean", u"long timeout = 0", &WaitUntilAsync, Kind::constMethod, nullptr},
    {u"newRenderer", u"RenderContext", u"", &NewRenderer, Kind::method, nullptr},
    {u"commitDeviceImage", u"boolean", u"Image img, long timeout = 0", &DeviceCopyMember<DeviceCopy::commitImage>,
     Kind::method, nullptr},
    {u"commitDeviceVertexBuffer", u"boolean", u"VertexBuffer vb, long timeout = 0",
     &DeviceCopyMember<DeviceCopy::commitVertexBuffer>, Kind::method, nullptr},
    {u"releaseDeviceImage", u"boolean", u"Image img, long timeout = 0", &DeviceCopyMember<DeviceCopy::releaseImage>,
     Kind::method, nullptr},
    {u"releaseDeviceVertexBuffer", u"boolean", u"VertexBuffer vb, long timeout = 0",
     &DeviceCopyMember<DeviceCopy::releaseVertexBuffer>, Kind::method, nullptr},
    {u"getCustomShaderAs", u"CustomShader", u"String idShader", &GetCustomShaderAs, Kind::method, nullptr},
    {u"buildCustomShader", u"CustomShader", u"String idShader, RenderDevice.ShaderDesc shddsc", &BuildCustomShader,
     Kind::method, nullptr},
    {u"removeCustomShaderAs", nullptr, u"String idShader", &RemoveCustomShaderAs, Kind::method, nullptr},
};

// ---- "RenderDevice.ShaderDesc"

ShaderDescriptor* ThisDescriptor(PLContext* context, PLObject* self, const char16_t* method) {
  // Raises when `this` holds no descriptor, so callers return nullptr at once. The method name is
  // passed as text because these methods are registered without the naming that the RenderContext
  // methods use.
  ShaderDescriptor* descriptor = DescriptorOf(self);
  if (descriptor == nullptr) {
    RaiseNativeText(context, PLNativeText::thisIsNull, kShaderDescName, method);
  }
  return descriptor;
}

PLObject* ConstructDescriptor(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  // The class of `this` is not compared, only whether it is an object that can hold an engine
  // object. An exception that is already pending is not replaced.
  PLNativeObject* native = self != nullptr ? vkl_cast<PLNativeObject>(self) : nullptr;
  if (native == nullptr) {
    if (!context->HasException()) {
      RaiseNative(context, u"RenderDeivce.ShaderDesc.<init> の this が ShaderDesc ではありません");
    }
    return nullptr;
  }
  native->AttachNativeObject(new ShaderDescriptor);
  return nullptr;
}

// The descriptor read from document's first "shader" element: false when
// the document has none.
bool ReadShaderElement(ShaderDescriptor& descriptor, const SSystem::SXMLDocument& document) {
  // A negative index means that there is no such element. It is tested before the cast to
  // unsigned, which would turn -1 into an index far beyond the children. Further shader elements
  // are ignored.
  const int index = document.FindChild(SSystem::SXMLDocument::nodeElement, u"shader");
  return index >= 0 && descriptor.ReadDescriptor(document.m_arrayChildren[unsigned(index)]) == 0;
}

PLObject* LoadDescriptor(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ShaderDescriptor* descriptor = ThisDescriptor(context, self, u"loadDescriptor");
  if (descriptor == nullptr) {
    return nullptr;
  }
  const SSystem::SString path = PLArguments(args, count).GetString(0);
  // The order matters: an empty path ends the test before the permission check, and the permission
  // check comes before the file is opened. Both refusals return false.
  if (path.GetLength() == 0 ||
      !IsNativePathAllowed(context, path.GetString(), false, "RenderDevice.ShaderDesc.loadDescriptor")) {
    return context->NewBoolean(false);
  }
  SSystem::SXMLDocument document;
  // The descriptor is touched only after the whole file has been read as XML, so an unreadable or
  // malformed file leaves it as it was.
  return context->NewBoolean(document.ReadFile(path.GetString(), nullptr) == 0 &&
                             ReadShaderElement(*descriptor, document));
}

PLObject* ParseDescriptor(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ShaderDescriptor* descriptor = ThisDescriptor(context, self, u"parseDescriptor");
  if (descriptor == nullptr) {
    return nullptr;
  }
  PLObject* argument = PLArguments(args, count).GetObject(0);
  PLTypedArrayPointer* pointer = AsTypedArrayPointer(argument);
  // An argument that is no typed array, including the default null, gives a null address and a
  // length of 0, and the method returns false without parsing.
  const uint8_t* bytes = pointer != nullptr ? pointer->GetAddress() : nullptr;
  const uint32_t length = pointer != nullptr ? pointer->GetByteLength() : 0;
  if (bytes == nullptr || length == 0) {
    return context->NewBoolean(false);
  }
  // The document is read from a copy: another script thread may change or
  // resize the buffer meanwhile.
  const std::vector<uint8_t> copy(bytes, bytes + length);
  SSystem::SXMLDocument document;
  return context->NewBoolean(document.ReadDocument(copy.data(), copy.size(), nullptr) == 0 &&
                             ReadShaderElement(*descriptor, document));
}

const PLNativeMethod kDescriptorMethods[] = {
    {u"loadDescriptor", u"boolean", u"String strDescFile", &LoadDescriptor, Kind::method, nullptr},
    {u"parseDescriptor", u"boolean", u"Uint8Pointer ptrDescXml = null", &ParseDescriptor, Kind::method, nullptr},
};

}  // namespace RenderDeviceNatives

void PLRenderDeviceClass::DefineMembers(PLContext* context) {
  using namespace RenderDeviceNatives;
  // Guards the part that depends on no other script class. A repeated call would otherwise replace
  // the template and add the nested classes again.
  if (!m_bStructureDefined) {
    SetTemplate(new PLNativeObject(this));
    PLClass* classClass = context->GetBuiltins().pClass;
    Class3D::AddNestedClass(context, this, new ShaderDescClass(classClass, u"ShaderDesc"));
    Class3D::AddNestedClass(context, this, new DefaultShaderIdClass(classClass, u"DefaultShaderId"));
    auto* exception = new PLExceptionClass(classClass, u"BuildShaderException");
    // The base class is set before the nested class is published, so scripts that catch the
    // built-in exception class also catch build failures. RaiseBuildFailure finds this class later
    // by its full nested name.
    exception->SetBaseClass(context, context->GetBuiltins().pException);
    Class3D::AddNestedClass(context, this, exception);
    Class3D::DefineConstants(context, this, kConstants, std::size(kConstants));
    m_bStructureDefined = true;
  }
  // Method signatures name these three classes. If CustomShader is still missing at the first
  // call, only the structure is defined; a later call, made when all three exist, skips the
  // structure and adds the methods.
  const bool ready = context->FindClass(u"RenderContext") != nullptr && context->FindClass(u"VertexBuffer") != nullptr &&
                     context->FindClass(u"CustomShader") != nullptr;
  if (m_bMethodsDefined || !ready) {
    return;
  }
  DefineNativeMethods(context, this, &kThreadMethod, 1);
  // Exactly one of the two rows is registered: row 0 with the Runnable parameter when that class
  // exists, otherwise row 1 with Object. The choice is final, as the flag below prevents a second
  // registration.
  DefineNativeMethods(context, this, &kProcedureMethods[context->FindClass(u"Runnable") != nullptr ? 0 : 1], 1);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
  // Set last, so an early return above leaves the methods open for a later call.
  m_bMethodsDefined = true;
}

bool PLRenderDeviceClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DRenderDevice>(object) != nullptr;
}

// Accepts an arbitrary script value and returns null unless its engine object is a render device.
// ThisDevice relies on this for `this` itself.
ZorvikGL::S3DRenderDevice* PLRenderDeviceClass::GetDeviceArg(PLObject* value) {
  SSystem::SObject* engine = GetNativeEngineObject(value);
  return engine != nullptr ? vkl_cast<ZorvikGL::S3DRenderDevice>(engine) : nullptr;
}

PLObject* PLRenderDeviceClass::NewBorrowedDevice(PLContext* context, SSystem::SObject* device) {
  return Class3D::NewBorrowedObject(context, u"RenderDevice", device);
}

void PLRenderDeviceClass::ShaderDescClass::DefineMembers(PLContext* context) {
  using namespace RenderDeviceNatives;
  SetTemplate(new PLNativeObject(this));
  static const PLNativeConstructor kConstructors[] = {{u"", &ConstructDescriptor}};
  // Makes ShaderDesc constructible by scripts; each construction attaches a fresh engine
  // descriptor, which the load and parse methods then fill.
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kDescriptorMethods, std::size(kDescriptorMethods));
}

void PLRenderDeviceClass::DefaultShaderIdClass::DefineMembers(PLContext* context) {
  // A plain generic object is enough here, as the class holds only constant strings and never an
  // engine object.
  SetTemplate(new PLGenericObject(this, typeGenericObject));
  DefineStringMember(context, u"NonShading", u"DEFAULT_NON_SHADING", modifierConst);
  DefineStringMember(context, u"Gouraud", u"DEFAULT_GOURAUD", modifierConst);
  DefineStringMember(context, u"Phong", u"DEFAULT_PHONG", modifierConst);
}

PLClass* MakeRenderDeviceClass(PLClass* classClass, const char16_t* name) {
  return new PLRenderDeviceClass(classClass, name);
}

}  // namespace Palimor
