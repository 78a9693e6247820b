// The classes "RenderContext", "RenderContext.Light" and
// "RenderContext.ShadowMapInfo".
#include "common/palimor/classes/pl_render_context_class.h"

#include <cstddef>
#include <iterator>
#include <vector>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/classes/pl_render_device_class.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_reference.h"
#include "common/system/s_smart_object.h"
#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/zgl_color_effect.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "opengl/zorvikgl/s3d_render_device.h"

namespace Palimor {

// Lets a script drive an engine 3D render context through a table of native functions. Each table
// method goes through OnContext, which resolves `this` to the engine interface or raises an
// exception, and then runs a lambda that unpacks the arguments, makes its engine call and wraps
// the result or writes it back into the argument's bytes. The functions keep no state of their
// own; it lives in the engine object attached to `this`. Structures cross as raw bytes, so the
// field tables and size checks must agree with the engine's records. Initialize settles the base
// class and interface before DefineMembers installs the members.
VKL_IMPLEMENT_RUNTIME_CLASS(PLRenderContextClass, "Palimor::PLRenderContextClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLRenderContextClass::PLLightClass, "Palimor::PLRenderContextClass::PLLightClass",
                            PLStructuredPointerClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLRenderContextClass::PLShadowMapInfoClass,
                            "Palimor::PLRenderContextClass::PLShadowMapInfoClass", PLStructuredPointerClass)

namespace RenderContextNatives {

using namespace Class3D;
using ZorvikGL::S3DLightEntry;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DRenderContextInterface;
using ZorvikGL::S3DShadowMapInfo;
using ZorvikGL::S3DVector;
using ZorvikGL::ZGLColorEffect;
using ZorvikGL::ZGLImageObject;
using Kind = PLNativeMethodKind;

// Light and shadow map records are read straight from script memory as these engine types, so a
// size that differs from the script structure's would shift every element after the first in an
// array.
static_assert(sizeof(S3DLightEntry) == PLRenderContextClass::kLightBytes);
static_assert(sizeof(S3DShadowMapInfo) == PLRenderContextClass::kShadowMapInfoBytes);
// Four 4-byte values put vecPosition at 4 * 4 = 16; two 16-byte vectors then put fpAngle at 16 +
// 32 = 48. The two floats and two reserved ints that follow end the record at 48 + 8 + 8 = 64.
static_assert(offsetof(S3DLightEntry, vecPosition) == 16 && offsetof(S3DLightEntry, fpAngle) == 48);
// Five 16-byte vectors put fpFixErrorGap at 80, six floats put nReserved at 80 + 24 = 104, and its
// four ints end the record at 120.
static_assert(offsetof(S3DShadowMapInfo, fpFixErrorGap) == 80 && offsetof(S3DShadowMapInfo, nReserved) == 104);

// The order of the rows is the memory layout, so a row may not be moved, added or dropped without
// the same change in S3DLightEntry. The last number is an element count: 0 stands for a single
// value, while nReserved2 with 2 takes two ints.
const Field kLightFields[] = {
    {u"typeLight", u"int", 0},         {u"rgbColor", u"int", 0},
    {u"fpBrightness", u"float", 0},    {u"fpAttenuationPower", u"float", 0},
    {u"vecPosition", u"Vector3D4", 0}, {u"vecDirection", u"Vector3D4", 0},
    {u"fpAngle", u"float", 0},         {u"fpGradation", u"float", 0},
    {u"nReserved2", u"int", 2},
};
// Layout order again, this time that of S3DShadowMapInfo; the trailing count of 4 makes nReserved
// fill the last 16 bytes.
const Field kShadowMapFields[] = {
    {u"vLight", u"Vector3D4", 0},    {u"vRay", u"Vector3D4", 0},    {u"vTarget", u"Vector3D4", 0},
    {u"vAxisX", u"Vector3D4", 0},    {u"vAxisY", u"Vector3D4", 0},  {u"fpFixErrorGap", u"float", 0},
    {u"fpVarErrorGap", u"float", 0}, {u"zPersScreen", u"float", 0}, {u"zPersScale", u"float", 0},
    {u"zPersNear", u"float", 0},     {u"zPersFar", u"float", 0},    {u"nReserved", u"int", 4},
};

// Script names and engine names agree except for the stereo views, where stereoViewAuto stands for
// the engine's s3dMonoview. Taking the values from the engine's enumerators keeps the two sides
// equal when an enumerator changes.
const Constant kConstants[] = {
    {u"lightTypeAmbient", ZorvikGL::lightTypeAmbient}, {u"lightTypeVector", ZorvikGL::lightTypeVector},
    {u"lightTypePoint", ZorvikGL::lightTypePoint},     {u"lightTypeSpot", ZorvikGL::lightTypeSpot},
    {u"lightTypeFog", ZorvikGL::lightTypeFog},         {u"lightTypeAmbientMul", ZorvikGL::lightTypeAmbientMul},
    {u"lightTypeMask", ZorvikGL::lightTypeMask},       {u"lightShadowMapping", ZorvikGL::lightShadowMapping},
    {u"stereoViewAuto", ZorvikGL::s3dMonoview},        {u"stereoViewRight", ZorvikGL::s3dRightView},
    {u"stereoViewLeft", ZorvikGL::s3dLeftView},
};

constexpr const char16_t* kClassName = u"RenderContext";

// Gives a function the signature that the method and constructor tables expect. The parameter
// names are part of the macro, so bodies use context, self, args and count without declaring them,
// and those that ignore some cast them to void to avoid unused parameter warnings.
#define CONTEXT_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t userData, PLObject* self, PLObject* const* args, int count)

// `this`'s render context, or null after raising the member's null text
// (only when no exception is pending).
S3DRenderContextInterface* ThisContext(PLContext* context, PLObject* self, uintptr_t userData) {
  // An absent engine object and one of another type end in the same null, so both raise the same
  // error. The method name in the text is worked out from userData, which is why the methods are
  // registered with DefineNamedNativeMethods.
  SSystem::SObject* engine = GetNativeEngineObject(self);
  auto* render = engine != nullptr ? vkl_cast<S3DRenderContextInterface>(engine) : nullptr;
  if (render == nullptr) {
    RaiseNativeText(context, PLNativeText::thisIsNull, kClassName, NativeMethodName(userData));
  }
  return render;
}

// The argument error of members whose structure argument is unusable.
PLObject* RaiseArgument(PLContext* context, uintptr_t userData) {
  // The result is passed on so that a member can raise and leave in one return statement. The
  // engine has not been called by then, so a rejected argument changes nothing in the render
  // context.
  return RaiseNativeText(context, PLNativeText::argumentIsNull, kClassName, NativeMethodName(userData),
                         u"IllegalArgumentException");
}

// The members whose engine call needs only the context and the arguments
// read inline: `this` checked, then call.
template <class Call>
PLObject* OnContext(PLContext* context, uintptr_t userData, PLObject* self, Call call) {
  // The lambda runs before this function returns, so its captures by reference stay valid. Lambdas
  // that return both nullptr and a PLObject* must spell out their return type, since the compiler
  // can't deduce one type from the two.
  S3DRenderContextInterface* render = ThisContext(context, self, userData);
  return render != nullptr ? call(*render) : nullptr;
}

CONTEXT_NATIVE(Construct) {
  (void)userData;
  (void)args;
  (void)count;
  // A null result means that `this` can't take an engine object; nothing is allocated then, so
  // nothing can leak.
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName)) {
    // The new context is attached through its paint context interface, the same type by which
    // NewBorrowedRenderContext receives a context. ThisContext later casts from the attached
    // object to the 3D interface.
    native->AttachNativeObject(static_cast<ZorvikGL::ZGLPaintContextInterface*>(new ZorvikGL::S3DRenderContext));
  }
  return nullptr;
}

// ---- targets and projection

CONTEXT_NATIVE(AttachMultiTargetImages) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    PLObject* array = PLArguments(args, count).GetObject(0);
    // A missing array is an error, but an empty one is not: it skips the loop and reaches the
    // engine with a count of 0.
    if (array == nullptr) {
      return RaiseArgument(context, userData);
    }
    std::vector<ZGLImageObject*> images;
    const int32_t elements = array->GetElementCount();
    // Each element adds exactly one entry, whatever GetImageObjectArg returns for it, so target i
    // of the engine call always matches element i of the script array.
    for (int32_t i = 0; i < elements; ++i) {
      PLObject* element = array->GetElement(context, i);
      // A failed element read must not leave an exception pending, as the loop carries on and the
      // method still returns its normal result.
      context->ClearException();
      images.push_back(PLImageClass::GetImageObjectArg(element));
      // GetElement's reference is given back only after the image pointer has been taken from the
      // element; releasing it earlier could end the element before it is read.
      context->ReleaseObject(element);
    }
    return NewStatusResult(context,
                           render.AttachMultiTargetImages(images.data(), static_cast<unsigned>(images.size())));
  });
}

CONTEXT_NATIVE(GetMultiTargetImages) {
  (void)args;
  (void)count;
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    // The class is looked up once because it serves twice: as the element type of the array and as
    // the type of the null pointers that fill slots without an image.
    PLClass* imageClass = context->FindClass(u"Image");
    PLObject* array = context->NewArray(PLArray::kUnlimited, imageClass);
    unsigned total = 0;
    ZGLImageObject* const* images = render.GetMultiTargetImages(&total);
    // A null list counts as empty even if total was set, so the script gets an array of length 0
    // and not null.
    for (unsigned i = 0; images != nullptr && i < total; ++i) {
      PLObject* image = NewBorrowedObject(context, u"Image", images[i]);
      if (image == nullptr) {
        // A slot for which no image object could be made gets a null pointer typed as Image.
        // Skipping it would leave a gap and break the match between script indexes and engine
        // targets.
        image = context->NewPointer(nullptr, imageClass);
      }
      // SetElement returns an object that must be released here. The exception is cleared after
      // each element so that one failed store doesn't stop the rest or surface in the script.
      context->ReleaseObject(array->SetElement(context, static_cast<int32_t>(i), image));
      context->ClearException();
    }
    return array;
  });
}

CONTEXT_NATIVE(SetProjectionScreen) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    PLArguments arguments(args, count);
    // Asks for one element of kVector3DBytes at argument 0; null means that the argument can't
    // supply those bytes.
    const uint8_t* bytes = ArrayBytes(arguments, 0, 1, kVector3DBytes);
    if (bytes == nullptr) {
      return RaiseArgument(context, userData);
    }
    float screen[3];
    // Copied and not cast to float*, because script memory need not be aligned for floats. The
    // fallbacks of 1.0 on the next call repeat the defaults in this method's signature in kMethods
    // and have to change together with them.
    std::memcpy(screen, bytes, sizeof screen);
    return NewStatusResult(context,
                           render.SetProjectionScreen(screen, arguments.GetReal(1, 1.0), arguments.GetReal(2, 1.0)));
  });
}

CONTEXT_NATIVE(GetProjectionScreen) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    PLArguments arguments(args, count);
    uint8_t* screenBytes = ArrayBytes(arguments, 0, 1, kVector3DBytes);
    uint8_t* scaleBytes = ArrayBytes(arguments, 1, 1, sizeof(double));
    uint8_t* aspectBytes = ArrayBytes(arguments, 2, 1, sizeof(double));
    // All three destinations are checked before the engine call, so the method either fills all of
    // them or touches none.
    if (screenBytes == nullptr || scaleBytes == nullptr || aspectBytes == nullptr) {
      return RaiseArgument(context, userData);
    }
    float screen[3];
    // The script's present values are loaded first, so whatever the engine leaves unwritten goes
    // back unchanged. With zScale at 2.0 and an engine call that sets only the screen, the script
    // still reads 2.0 afterwards. The write back happens whatever the result code is.
    std::memcpy(screen, screenBytes, sizeof screen);
    double scale = LoadValue<double>(scaleBytes), aspect = LoadValue<double>(aspectBytes);
    const int result = render.GetProjectionScreen(screen, &scale, &aspect);
    std::memcpy(screenBytes, screen, sizeof screen);
    StoreValue(scaleBytes, scale);
    StoreValue(aspectBytes, aspect);
    return NewStatusResult(context, result);
  });
}

CONTEXT_NATIVE(GetPerspectiveMatrix) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    uint8_t* bytes = ArrayBytes(PLArguments(args, count), 0, 1, kMatrix4DBytes);
    if (bytes == nullptr) {
      return RaiseArgument(context, userData);
    }
    float matrix[16];
    // The 16 floats start as the script's own matrix, so when no matrix is produced and the engine
    // leaves the buffer alone, the copy back restores what was there. The script should go by the
    // boolean and not by the contents.
    std::memcpy(matrix, bytes, sizeof matrix);
    const bool produced = render.GetPerspectiveMatrix(matrix);
    std::memcpy(bytes, matrix, sizeof matrix);
    return context->NewBoolean(produced);
  });
}

CONTEXT_NATIVE(SetPerspectiveMatrix) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    PLArguments arguments(args, count);
    // The matrix is argument 1 here, since argument 0 is the stereo view index;
    // getPerspectiveMatrix has it at argument 0.
    const uint8_t* bytes = ArrayBytes(arguments, 1, 1, kMatrix4DBytes);
    if (bytes == nullptr) {
      return RaiseArgument(context, userData);
    }
    float matrix[16];
    std::memcpy(matrix, bytes, sizeof matrix);
    render.SetPerspectiveMatrix(arguments.GetInt(0), matrix, arguments.GetTruth(2, true));
    return nullptr;
  });
}

CONTEXT_NATIVE(EnablePerspectiveMatrix) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    render.EnablePerspectiveMatrix(PLArguments(args, count).GetTruth(0, true));
    return nullptr;
  });
}

// ---- camera and view

// The matrix and position arguments of the camera members, or false after
// raising the argument error.
bool CameraArguments(PLContext* context, uintptr_t userData, const PLArguments& arguments, uint8_t*& matrix,
                     uint8_t*& position) {
  // Both pointers are written even on failure, and one may then be valid while the other is null.
  // Callers must go by the returned bool and leave at once with nullptr, because the exception is
  // already pending.
  matrix = ArrayBytes(arguments, 0, 1, kMatrix3DBytes);
  position = ArrayBytes(arguments, 1, 1, kVector3DBytes);
  if (matrix == nullptr || position == nullptr) {
    RaiseArgument(context, userData);
    return false;
  }
  return true;
}

CONTEXT_NATIVE(SetCamera) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    uint8_t *matrixBytes = nullptr, *positionBytes = nullptr;
    if (!CameraArguments(context, userData, PLArguments(args, count), matrixBytes, positionBytes)) {
      return nullptr;
    }
    // The engine gets copies made on the stack, so the pointers into script memory are needed only
    // until both loads are done.
    S3DMatrix matrix;
    S3DVector position;
    LoadMatrix(matrixBytes, matrix);
    LoadVector(positionBytes, position);
    render.SetCamera(matrix, position);
    return nullptr;
  });
}

CONTEXT_NATIVE(GetCamera) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    uint8_t *matrixBytes = nullptr, *positionBytes = nullptr;
    if (!CameraArguments(context, userData, PLArguments(args, count), matrixBytes, positionBytes)) {
      return nullptr;
    }
    // Zeroed before the call, so anything the engine doesn't fill in reaches the script as 0. This
    // differs from getProjectionScreen, which starts from the script's own values.
    S3DMatrix matrix{};
    S3DVector position{};
    render.GetCamera(&matrix, &position);
    StoreMatrix(matrixBytes, matrix);
    StoreVector(positionBytes, position);
    return nullptr;
  });
}

CONTEXT_NATIVE(SetInverseCameraTransformation) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    PLArguments arguments(args, count);
    ZGLColorEffect effect;
    const uint8_t* bytes = ArrayBytes(arguments, 0, 1, kColor3DBytes);
    // The colour is optional, so a missing one is no error: the engine then receives a null
    // effect. When present, its first 4 bytes are rgbMul and the next 4 are rgbAdd.
    if (bytes != nullptr) {
      effect.rgbMul = LoadValue<uint32_t>(bytes);
      effect.rgbAdd = LoadValue<uint32_t>(bytes + 4);
    }
    // The effect lives on the stack and is valid only during this call. The transparency is
    // converted to unsigned without a range check, so -1 from a script arrives as 4294967295.
    render.SetInverseCameraTransformation(bytes != nullptr ? &effect : nullptr,
                                          static_cast<unsigned>(arguments.GetInt(1)));
    return nullptr;
  });
}

CONTEXT_NATIVE(IsSphereIntoView) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    PLArguments arguments(args, count);
    const uint8_t* bytes = ArrayBytes(arguments, 0, 1, kVector3DBytes);
    if (bytes == nullptr) {
      return RaiseArgument(context, userData);
    }
    S3DVector centre;
    LoadVector(bytes, centre);
    return context->NewBoolean(render.IsSphereIntoView(centre, arguments.GetReal(1)));
  });
}

CONTEXT_NATIVE(GetProjectedPosition) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    PLArguments arguments(args, count);
    // The destination comes first in the argument list and the source second. The source is loaded
    // completely before the destination is written.
    uint8_t* projected = ArrayBytes(arguments, 0, 1, kVector2DBytes);
    const uint8_t* local = ArrayBytes(arguments, 1, 1, kVector3DBytes);
    if (projected == nullptr || local == nullptr) {
      return RaiseArgument(context, userData);
    }
    S3DVector point;
    LoadVector(local, point);
    // The engine works in doubles while the script's Vector2D holds two floats, so the result goes
    // through this buffer and is narrowed into bytes 0 to 3 and 4 to 7. It is stored even when the
    // point is out of view; only the returned boolean tells the two cases apart.
    double out[2] = {0.0, 0.0};
    const bool inView = render.GetProjectedPosition(out, point, arguments.GetReal(2, 100000.0));
    StoreValue(projected, static_cast<float>(out[0]));
    StoreValue(projected + 4, static_cast<float>(out[1]));
    return context->NewBoolean(inView);
  });
}

CONTEXT_NATIVE(SetParallax) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    PLArguments arguments(args, count);
    render.SetParallax(arguments.GetReal(0), arguments.GetReal(1), arguments.GetReal(2));
    return nullptr;
  });
}

CONTEXT_NATIVE(GetParallax) {
  (void)args;
  (void)count;
  return OnContext(context, userData, self,
                   [&](S3DRenderContextInterface& render) { return context->NewReal(render.GetParallax()); });
}

CONTEXT_NATIVE(SetZClipRange) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    PLArguments arguments(args, count);
    render.SetZClipRange(arguments.GetReal(0), arguments.GetReal(1));
    return nullptr;
  });
}

// ---- lights, shadows and fog

// The engine keeps copies of the entries, so the script's array may change
// afterwards.
CONTEXT_NATIVE(SetLightEntries) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    PLArguments arguments(args, count);
    const int32_t lights = arguments.GetInt(1);
    // The length is the script's explicit count, not the array's own size: 3 lights ask for 3 * 64
    // = 192 bytes from argument 0.
    const ArrayIn<S3DLightEntry> entries(arguments, 0, lights);
    // A count of 0 sets an empty list, with or without an array, and 0 is also the default when
    // the script leaves the count out. A negative count, or a positive one without usable entries,
    // raises the argument error and leaves the current lights as they are. The sign is tested
    // before the cast because -1 would otherwise become a huge unsigned count.
    if (entries.Get() != nullptr && lights >= 0) {
      render.SetLightEntries(entries.Get(), static_cast<unsigned>(lights));
    } else if (lights == 0) {
      render.SetLightEntries(nullptr, 0);
    } else {
      RaiseArgument(context, userData);
    }
    return nullptr;
  });
}

CONTEXT_NATIVE(SetShadowMap) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    PLArguments arguments(args, count);
    const uint8_t* bytes = ArrayBytes(arguments, 2, 1, PLRenderContextClass::kShadowMapInfoBytes);
    if (bytes == nullptr) {
      return RaiseArgument(context, userData);
    }
    // The record is copied to the stack, which gives the engine an aligned structure; the address
    // passed below is valid only until SetShadowMap returns. Only the record is checked here,
    // while the image goes to the engine as ImageArgument returns it.
    const auto info = LoadValue<S3DShadowMapInfo>(bytes);
    render.SetShadowMap(arguments.GetInt(0), ImageArgument(arguments, 1), &info, nullptr);
    return nullptr;
  });
}

CONTEXT_NATIVE(SetFog) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    PLArguments arguments(args, count);
    // Script ints are signed, so an opaque colour such as 0xFF000000 arrives as -16777216; the
    // cast restores the same 32 bits.
    render.SetFog(static_cast<uint32_t>(arguments.GetInt(0)), arguments.GetReal(1), arguments.GetReal(2));
    return nullptr;
  });
}

CONTEXT_NATIVE(EnableFog) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    render.EnableFog(PLArguments(args, count).GetTruth(0, false));
    return nullptr;
  });
}

// ---- views, frames, device and temporary objects

CONTEXT_NATIVE(CurrentParallaxView) {
  (void)args;
  (void)count;
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) {
    return context->NewInteger(render.CurrentParallaxView(), integerInt64);
  });
}

CONTEXT_NATIVE(SelectParallaxView) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) {
    return NewStatusResult(context, render.SelectParallaxView(PLArguments(args, count).GetInt(0)));
  });
}

// One body serves both begin3DRenderer and end3DRenderer, so their flag handling and result can't
// drift apart. Begin is fixed for each instantiation, and the conditional calls just one of the
// two engine functions.
template <bool Begin>
CONTEXT_NATIVE(FrameBracket) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) {
    const auto flags = static_cast<uint64_t>(PLArguments(args, count).GetLong(0));
    // The begin result is widened to int64_t so that both branches have the same type; the braces
    // would reject a narrowing conversion. A result of 0 is success and becomes true.
    return context->NewBoolean((Begin ? int64_t{render.Begin3DRenderer(flags)} : render.End3DRenderer(flags)) == 0);
  });
}

CONTEXT_NATIVE(GetRenderDevice) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) {
    // The script passes a long but only its low 32 bits are kept: 0x100000001 arrives as 1.
    const auto flags = static_cast<uint32_t>(PLArguments(args, count).GetLong(0));
    return PLRenderDeviceClass::NewBorrowedDevice(context, render.GetRenderDevice(flags, 0));
  });
}

// The render context is given a reference to the holder the script object
// shares with its copies: the engine object then lives until the frame's
// temporary objects go and every script object has let go of it, whichever
// comes later; nothing is taken away from the script. An object the script
// only refers to (borrowed from its owner) is not taken, nor is a paint or
// render context: two contexts could hold each other (or one itself) and
// never go.
CONTEXT_NATIVE(AddTemporaryObject) {
  return OnContext(context, userData, self, [&](S3DRenderContextInterface& render) -> PLObject* {
    PLObject* argument = PLArguments(args, count).GetObject(0);
    // The argument may be a pointer to the object, so it is dereferenced first. Holder is null
    // whenever native is, so the tests below may use native once holder has passed.
    auto* native = argument != nullptr ? vkl_cast<PLNativeObject>(argument->Dereference()) : nullptr;
    SSystem::SObject* holder = native != nullptr ? native->GetEngineReferenceTarget() : nullptr;
    // An object that fails one of these tests is ignored without an exception, so the script can't
    // tell from the call whether its object was taken.
    if (holder == nullptr || holder->DynamicCast(&SSystem::SSmartObject::m_RuntimeClass) == nullptr ||
        native->GetEngineObject() == nullptr ||
        vkl_cast<ZorvikGL::ZGLPaintContextInterface>(native->GetEngineObject()) != nullptr) {
      return nullptr;
    }
    // The reference itself is allocated on the heap and handed to the render context, which keeps
    // it past the end of this call.
    render.AddTemporaryObject(new SSystem::SSyncReference(holder));
    return nullptr;
  });
}

// A null return type marks a method that returns no value. Defaults in the parameter text are
// repeated as fallbacks in the functions, for instance 100000.0 in GetProjectedPosition, so both
// places must change together.
const PLNativeMethod kMethods[] = {
    {u"attachMultiTargetImages", u"boolean", u"Image[] targets", &AttachMultiTargetImages, Kind::method, nullptr},
    {u"getMultiTargetImages", u"Image[]", u"", &GetMultiTargetImages, Kind::constMethod, nullptr},
    {u"setProjectionScreen", u"boolean", u"Vector3D vScreen, double zScale = 1.0, double pixelAspect = 1.0",
     &SetProjectionScreen, Kind::method, nullptr},
    {u"getProjectionScreen", u"boolean", u"Vector3D vScreen, Float64Pointer zScale, Float64Pointer pixelAspect",
     &GetProjectionScreen, Kind::constMethod, nullptr},
    {u"getPerspectiveMatrix", u"boolean", u"Matrix4D matPers", &GetPerspectiveMatrix, Kind::constMethod, nullptr},
    {u"setPerspectiveMatrix", nullptr, u"int stereoViewIndex, Matrix4D matPers, boolean flagPersMatrix = true",
     &SetPerspectiveMatrix, Kind::method, nullptr},
    {u"enablePerspectiveMatrix", nullptr, u"boolean flagPersMatrix = true", &EnablePerspectiveMatrix, Kind::method,
     nullptr},
    {u"setCamera", nullptr, u"Matrix3D matCamera, Vector3D vCamera", &SetCamera, Kind::method, nullptr},
    {u"getCamera", nullptr, u"Matrix3D matCamera, Vector3D vCamera", &GetCamera, Kind::constMethod, nullptr},
    {u"setInverseCameraTransformation", nullptr, u"Color3D color = null, int transparency = 0",
     &SetInverseCameraTransformation, Kind::method, nullptr},
    {u"isSphereIntoView", u"boolean", u"Vector3D vLocalPos, double radius", &IsSphereIntoView, Kind::constMethod,
     nullptr},
    {u"getProjectedPosition", u"boolean", u"Vector2D vProjPos, Vector3D vLocalPos, double fpLimit = 100000.0",
     &GetProjectedPosition, Kind::constMethod, nullptr},
    {u"setParallax", nullptr, u"double xParallax, double zFocusRate, double xScreenDelta", &SetParallax, Kind::method,
     nullptr},
    {u"getParallax", u"double", u"", &GetParallax, Kind::constMethod, nullptr},
    {u"setZClipRange", nullptr, u"double zMin, double zMax", &SetZClipRange, Kind::method, nullptr},
    {u"setLightEntries", nullptr, u"RenderContext.Light pLights, int countLights = 0", &SetLightEntries, Kind::method,
     nullptr},
    {u"setShadowMap", nullptr, u"int idLight, Image pShadowDepth, RenderContext.ShadowMapInfo infShadowMap",
     &SetShadowMap, Kind::method, nullptr},
    {u"setFog", nullptr, u"int rgbFog, double zFogNear, double zFogFar", &SetFog, Kind::method, nullptr},
    {u"enableFog", nullptr, u"boolean flagEnable = false", &EnableFog, Kind::method, nullptr},
    {u"currentParallaxView", u"int", u"", &CurrentParallaxView, Kind::constMethod, nullptr},
    {u"selectParallaxView", u"boolean", u"int stereoViewIndex = 0", &SelectParallaxView, Kind::method, nullptr},
    {u"begin3DRenderer", u"boolean", u"long flags = 0", &FrameBracket<true>, Kind::method, nullptr},
    {u"end3DRenderer", u"boolean", u"long flags = 0", &FrameBracket<false>, Kind::method, nullptr},
    {u"getRenderDevice", u"RenderDevice", u"long flags = 0", &GetRenderDevice, Kind::method, nullptr},
    {u"addTemporaryObject", nullptr, u"NativeObject obj = null", &AddTemporaryObject, Kind::method, nullptr},
};
// Stops the build when a row is added or lost by accident; a deliberate change has to update the
// number too.
static_assert(std::size(kMethods) == 25);

}  // namespace RenderContextNatives

void PLRenderContextClass::PLLightClass::DefineMembers(PLContext* context) {
  using namespace RenderContextNatives;
  // The inherited pointer members come first, then the record's own fields are added to this
  // class.
  PLStructuredPointerClass::DefineMembers(context);
  DefineFields(context, this, kLightFields, std::size(kLightFields));
}

void PLRenderContextClass::PLShadowMapInfoClass::DefineMembers(PLContext* context) {
  using namespace RenderContextNatives;
  PLStructuredPointerClass::DefineMembers(context);
  DefineFields(context, this, kShadowMapFields, std::size(kShadowMapFields));
}

void PLRenderContextClass::Initialize(PLContext* context) {
  // A base class that is already set is kept. When PaintContext or RenderBuffer can't be found,
  // that step is skipped and the class is still defined, without the inherited part.
  if (m_pBaseClass == nullptr) {
    if (PLClass* base = context->FindClass(u"PaintContext")) {
      SetBaseClass(context, base);
    }
  }
  if (PLClass* buffer = context->FindClass(u"RenderBuffer")) {
    AddInterface(context, buffer);
  }
  // Runs after the base class and interface are in place and before the class is marked as
  // defined.
  DefineMembers(context);
  m_bDefined = 1;
}

void PLRenderContextClass::DefineMembers(PLContext* context) {
  using namespace RenderContextNatives;
  // The template is a PLNativeObject because the constructor needs an object to which an engine
  // object can be attached.
  SetTemplate(new PLNativeObject(this));
  PLClass* classClass = context->GetBuiltins().pClass;
  // The nested structures are added before the methods, whose signatures refer to
  // RenderContext.Light and RenderContext.ShadowMapInfo.
  AddNestedClass(context, this, new PLLightClass(classClass, u"Light"));
  AddNestedClass(context, this, new PLShadowMapInfoClass(classClass, u"ShadowMapInfo"));
  DefineConstants(context, this, kConstants, std::size(kConstants));
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNamedNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLRenderContextClass::AcceptsEngineObject(VKLObject* object) {
  // The same cast as in ThisContext, so an object accepted here also passes the check that the
  // methods make on `this`.
  return object != nullptr && vkl_cast<ZorvikGL::S3DRenderContextInterface>(object) != nullptr;
}

PLObject* PLRenderContextClass::NewBorrowedRenderContext(PLContext* context,
                                                         ZorvikGL::ZGLPaintContextInterface* render) {
  return Class3D::NewBorrowedObject(context, u"RenderContext", render);
}

PLClass* MakeRenderContextClass(PLClass* classClass, const char16_t* name) {
  return new PLRenderContextClass(classClass, name);
}

}  // namespace Palimor
