// The render-context natives. Records are copied between script memory and
// the engine's own structures (scripts may pass them at any address); a
// required record that is 0 or does not translate whole never reaches the
// engine.
#include "common/script_vm/qys_render_context_natives.h"

#include <cstring>
#include <initializer_list>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_image_object.h"
#include "common/script_vm/qys_render_buffer_calls.h"
#include "common/script_vm/qys_render_context_owner_object.h"
#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/s4d_matrix.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2::ScriptArrays;
using QYSZorvik2Processor::Context;
using ZorvikGL::S3DRenderBufferInterface;
using ZorvikGL::S3DRenderContextInterface;

using RenderContext = S3DRenderContextInterface;
// Exposes render contexts to scripts: factories that make the owning object, and natives that each
// forward one call to the engine. Apart from the factories and NewContext, a native runs a lambda
// through OnContext; the lambda takes its arguments from slot 1 on, copies or translates script
// memory, calls the context and returns null or an error text. Transformations and primitive lists
// are left to the helpers shared with vertex buffers. Images, materials and vertex buffers handed
// to a context are noted with their holder, and a wrapper also remembers the shadow maps and
// environment image it was given.
const char16_t* const kRenderContextNoError = nullptr;
constexpr uint64_t kScreenBytes = 12;
constexpr uint64_t kPerspectiveBytes = 64;
constexpr uint64_t kEnvironmentMatrixBytes = 48;
constexpr uint64_t kRayTracingBytes = 20;
// ReadRecord copies sizeof(T) bytes for these two records, so a structure that changed size would
// read another span of script memory than scripts fill.
static_assert(sizeof(RenderContext::RayTracingParameter) == kRayTracingBytes, "scripts pass five words");
static_assert(sizeof(ZorvikGL::S3DFloatMatrix) == kEnvironmentMatrixBytes, "scripts pass rows of four floats");

// The method name is turned into text and joined to the prefix, so SetCamera reports as
// RenderContext::SetCamera. The name given must match the native by hand; nothing checks it.
#define QYS_RC_THIS(Name) QYS_INVALID_THIS("RenderContext::" #Name)
#define QYS_RC_POINTER(Name) QYS_INVALID_POINTER_AT("RenderContext::" #Name)
#define QYS_RC_OBJECT(Name) QYS_INVALID_OBJECT("RenderContext::" #Name)

// Fixes the class that CallMethod works with, so that a native adds just its error text and the
// lambda that does the work.
template <class Operation>
const char16_t* OnContext(Context* context, uint64_t* arguments, const char16_t* thisError, Operation operation) {
  return CallMethod<RenderContext>(context, arguments, thisError, operation);
}

// The upcast lets the shared helpers take a context, and calls made through the result look their
// names up in the base interface.
S3DRenderBufferInterface& BufferSide(RenderContext& context) { return context; }

// The script images at the slots learn that the wrapper (this) holds them;
// the wrapper, which keeps what they were set as, or null when this is no
// wrapper.
QYSZorvik2::RenderContextObject* NoteHeldImages(const BindingCall& call, std::initializer_list<uint32_t> slots) {
  auto* wrapper = vkl_cast<QYSZorvik2::RenderContextObject>(call.ObjectAt(0));
  if (wrapper == nullptr) {
    return nullptr;
  }
  for (uint32_t slot : slots) {
    // A slot that is empty or holds something other than a script image is skipped, so callers can
    // list optional slots such as {2, 4}.
    if (auto* image = call.As<QYSZorvik2::QYSImageObject>(slot)) {
      image->NoteHolder(wrapper);
    }
  }
  return wrapper;
}

// A copy of the required record at the slot; false when it is 0 or does
// not translate whole.
template <class T>
bool ReadRecord(const BindingCall& call, uint32_t slot, T& out, uint64_t bytes = sizeof(T)) {
  void* at = nullptr;
  if (!call.Address(slot, bytes, AddressKind::required, at)) {
    return false;
  }
  std::memcpy(&out, at, bytes);
  return true;
}

// The writable place of the required record at the slot, or null.
void* RecordOut(const BindingCall& call, uint32_t slot, uint64_t bytes) {
  void* at = nullptr;
  // The trailing true asks for a writable translation. Callers test the returned pointer, so the
  // result of Address itself is not needed.
  call.Address(slot, bytes, AddressKind::required, at, true);
  return at;
}

}  // namespace

QYSZorvik2::Object* qys_new_object_ZorvikGL_RenderContext() {
  // The second argument is the hybrid mark; this factory and the next differ in nothing else, and
  // both start from the default renderer kind.
  return new QYSZorvik2::RenderContextOwnerObject(ZorvikGL::s3dRendererDefault, false);
}

QYSZorvik2::Object* qys_new_object_ZorvikGL_HybridRenderContext() {
  return new QYSZorvik2::RenderContextOwnerObject(ZorvikGL::s3dRendererDefault, true);
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_NewContext(Context* context, uint64_t* arguments) {
  // There is no context yet, so this native does without OnContext, and slot 0 carries the
  // renderer kind where other natives have their object.
  const BindingCall call(context, arguments);
  const int32_t kind = call.Int(0);
  // The hybrid mark is derived from the kind, so the two cannot disagree here. Kinds other than
  // s3dRendererHybrid go through unchanged with the mark false.
  call.RegisterResult(new QYSZorvik2::RenderContextOwnerObject(kind, kind == ZorvikGL::s3dRendererHybrid));
  return kRenderContextNoError;
}

// ---- the transformation stack

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_AppendMatrixTransformation(Context* context,
                                                                                uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(AppendMatrixTransformation),
                   [](const BindingCall& call, RenderContext& rc) {
                     // With true the helper calls AddMatrixTransformation, which adds to the
                     // stack; the Set native below passes false.
                     return QYSZorvik2::PutTransformation(call, BufferSide(rc), true,
                                                          QYS_RC_POINTER(AppendMatrixTransformation));
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetMatrixTransformation(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetMatrixTransformation),
                   [](const BindingCall& call, RenderContext& rc) {
                     // False selects SetMatrixTransformation in the helper; argument slots and
                     // checks are the same as for appending.
                     return QYSZorvik2::PutTransformation(call, BufferSide(rc), false,
                                                          QYS_RC_POINTER(SetMatrixTransformation));
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_GetMatrixTransformation(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(GetMatrixTransformation),
                   [](const BindingCall& call, RenderContext& rc) {
                     // The matrix and vector places are required here, while the colour effect and
                     // transparency places may be 0.
                     return QYSZorvik2::ReadTransformation(call, BufferSide(rc),
                                                           QYS_RC_POINTER(GetMatrixTransformation));
                   });
}

// ---- projection and camera

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetProjectionScreen(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetProjectionScreen),
                   [](const BindingCall& call, RenderContext& rc) {
                     float screen[3];
                     // The three floats are copied to a local before the engine is called, so a
                     // bad address leaves the projection as it was.
                     if (!ReadRecord(call, 1, screen)) {
                       return QYS_RC_POINTER(SetProjectionScreen);
                     }
                     call.SetInt(rc.SetProjectionScreen(screen, call.Double(2), call.Double(3)));
                     // A typed null constant rather than a bare nullptr: the lambda's return type
                     // is deduced, and both of its returns must have the same type.
                     return kRenderContextNoError;
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_GetProjectionScreen(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(GetProjectionScreen),
                   [](const BindingCall& call, RenderContext& rc) {
                     // The three places are resolved before the engine is asked, so a bad address
                     // in slot 3 means that nothing is written to slots 1 and 2 either.
                     void* screenAt = RecordOut(call, 1, kScreenBytes);
                     void* zScaleAt = RecordOut(call, 2, sizeof(double));
                     void* aspectAt = RecordOut(call, 3, sizeof(double));
                     if (screenAt == nullptr || zScaleAt == nullptr || aspectAt == nullptr) {
                       return QYS_RC_POINTER(GetProjectionScreen);
                     }
                     // Start values for whatever the engine leaves unset, since the locals are
                     // copied out without looking at its result.
                     float screen[3] = {};
                     double zScale = 0;
                     double aspect = 0;
                     call.SetInt(rc.GetProjectionScreen(screen, &zScale, &aspect));
                     std::memcpy(screenAt, screen, sizeof screen);
                     std::memcpy(zScaleAt, &zScale, sizeof zScale);
                     std::memcpy(aspectAt, &aspect, sizeof aspect);
                     return kRenderContextNoError;
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_GetPerspectiveMatrix(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(GetPerspectiveMatrix),
                   [](const BindingCall& call, RenderContext& rc) {
                     void* at = RecordOut(call, 1, kPerspectiveBytes);
                     if (at == nullptr) {
                       return QYS_RC_POINTER(GetPerspectiveMatrix);
                     }
                     float matrix[16] = {};
                     const bool has = rc.GetPerspectiveMatrix(matrix);
                     // The script's 64 bytes are overwritten even when has is false; in that case
                     // they hold zeros unless the engine put something there. Scripts tell the
                     // cases apart by the boolean result.
                     std::memcpy(at, matrix, sizeof matrix);
                     call.SetBool(has);
                     return kRenderContextNoError;
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetPerspectiveMatrix(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetPerspectiveMatrix),
                   [](const BindingCall& call, RenderContext& rc) {
                     float matrix[16];
                     // The matrix sits in slot 2, between the integer of slot 1 and the flag of
                     // slot 3. It is checked first, so that a bad address changes nothing in the
                     // context.
                     if (!ReadRecord(call, 2, matrix)) {
                       return QYS_RC_POINTER(SetPerspectiveMatrix);
                     }
                     rc.SetPerspectiveMatrix(call.Int(1), matrix, call.Bool(3));
                     return kRenderContextNoError;
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_EnablePerspectiveMatrix(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(EnablePerspectiveMatrix),
                   [](const BindingCall& call, RenderContext& rc) {
                     rc.EnablePerspectiveMatrix(call.Bool(1));
                     return kRenderContextNoError;
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetCamera(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetCamera), [](const BindingCall& call, RenderContext& rc) {
    ZorvikGL::S3DMatrix matrix;
    ZorvikGL::S3DVector position;
    // Both records must arrive before SetCamera runs; a good matrix with a bad position leaves the
    // camera alone.
    if (!ReadRecord(call, 1, matrix) || !ReadRecord(call, 2, position)) {
      return QYS_RC_POINTER(SetCamera);
    }
    rc.SetCamera(matrix, position);
    return kRenderContextNoError;
  });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_GetCamera(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(GetCamera), [](const BindingCall& call, RenderContext& rc) {
    // The engine fills aligned locals and the script's places receive copies, because a script
    // address need not suit the doubles inside. Both places are checked before the engine is
    // asked.
    void* matrixAt = RecordOut(call, 1, sizeof(ZorvikGL::S3DMatrix));
    void* positionAt = RecordOut(call, 2, sizeof(ZorvikGL::S3DVector));
    if (matrixAt == nullptr || positionAt == nullptr) {
      return QYS_RC_POINTER(GetCamera);
    }
    ZorvikGL::S3DMatrix matrix{};
    ZorvikGL::S3DVector position{0, 0, 0};
    rc.GetCamera(&matrix, &position);
    std::memcpy(matrixAt, &matrix, sizeof matrix);
    std::memcpy(positionAt, &position, sizeof position);
    return kRenderContextNoError;
  });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetParallax(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetParallax), [](const BindingCall& call, RenderContext& rc) {
    rc.SetParallax(call.Double(1), call.Double(2), call.Double(3));
    return kRenderContextNoError;
  });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_GetParallax(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(GetParallax), [](const BindingCall& call, RenderContext& rc) {
    // The value goes back as a double, so a script has to read the result slot as one and not as
    // an integer.
    call.SetDouble(rc.GetParallax());
    return kRenderContextNoError;
  });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetZClipRange(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetZClipRange), [](const BindingCall& call, RenderContext& rc) {
    rc.SetZClipRange(call.Double(1), call.Double(2));
    return kRenderContextNoError;
  });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_CurrentParallaxView(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(CurrentParallaxView),
                   [](const BindingCall& call, RenderContext& rc) {
                     call.SetInt(rc.CurrentParallaxView());
                     return kRenderContextNoError;
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SelectParallaxView(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SelectParallaxView),
                   [](const BindingCall& call, RenderContext& rc) {
                     // The engine's own return value is passed on, so it is the engine that
                     // decides how a view it does not accept is reported.
                     call.SetInt(rc.SelectParallaxView(call.Int(1)));
                     return kRenderContextNoError;
                   });
}

// ---- lights, shadows, fog and shading

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetLightEntries(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetLightEntries), [](const BindingCall& call, RenderContext& rc) {
    const uint32_t count = call.Uint(2);
    ScriptArrays arrays(call);
    bool ok = false;
    // The count is widened before the multiplication, so a large one cannot wrap to a small size
    // and let the engine read past the translated bytes.
    const void* lights = arrays.In(1, uint64_t{count} * sizeof(RenderContext::Light), AddressKind::required, &ok);
    // Tests ok and not the pointer, because In also returns null for 0 bytes.
    if (!ok) {
      return QYS_RC_POINTER(SetLightEntries);
    }
    // lights points either straight into script memory, if that is 4-aligned, or into a copy that
    // arrays owns, so the pointer must not be used after the lambda returns.
    rc.SetLightEntries(static_cast<const RenderContext::Light*>(lights), count);
    return kRenderContextNoError;
  });
}

// Without a depth image the light's shadow maps go and the record is not
// read; with one the record is required.
const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetShadowMap(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetShadowMap), [](const BindingCall& call, RenderContext& rc) {
    auto* depth = call.As<ZorvikGL::ZGLImageObject>(2);
    RenderContext::ShadowMapInfo info{};
    void* at = nullptr;
    // The optional kind lets an address of 0 pass, but a non-zero one that does not translate is
    // an error, with or without a depth image. The next test adds that a depth image needs a
    // record.
    const bool translated = call.Address(3, sizeof info, AddressKind::optional, at);
    if (!translated || (depth != nullptr && at == nullptr)) {
      return QYS_RC_POINTER(SetShadowMap);
    }
    // A record that was given is copied and handed on even when there is no depth image.
    if (at != nullptr) {
      std::memcpy(&info, at, sizeof info);
    }
    auto* second = call.As<ZorvikGL::ZGLImageObject>(4);
    // Points at the local info, so it holds until the lambda returns and no longer; null tells the
    // engine that the script gave no record.
    const ZorvikGL::S3DShadowMapInfo* given = at != nullptr ? &info : nullptr;
    // The holder notes are made before the engine is called and stay if it refuses. The wrapper
    // remembers the shadow map itself only after a result of 0, so its record matches what the
    // context took.
    auto* wrapper = NoteHeldImages(call, {2, 4});
    if (rc.SetShadowMap(call.Int(1), depth, given, second) == 0 && wrapper != nullptr) {
      wrapper->NoteShadowMap(call.Int(1), depth, given, second);
    }
    return kRenderContextNoError;
  });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetFog(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetFog), [](const BindingCall& call, RenderContext& rc) {
    rc.SetFog(call.Uint(1), call.Double(2), call.Double(3));
    return kRenderContextNoError;
  });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_EnableFog(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(EnableFog), [](const BindingCall& call, RenderContext& rc) {
    rc.EnableFog(call.Bool(1));
    return kRenderContextNoError;
  });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetRayTracingParameter(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetRayTracingParameter),
                   [](const BindingCall& call, RenderContext& rc) {
                     RenderContext::RayTracingParameter parameter;
                     // Copies the 20 bytes whole, so the engine works on values that a script
                     // thread cannot change during the call.
                     if (!ReadRecord(call, 1, parameter)) {
                       return QYS_RC_POINTER(SetRayTracingParameter);
                     }
                     rc.SetRayTracingParameter(parameter);
                     return kRenderContextNoError;
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetEnvironmentMappingImage(Context* context,
                                                                                uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetEnvironmentMappingImage),
                   [](const BindingCall& call, RenderContext& rc) {
                     // A slot that holds no image gives null, which is passed on and noted without
                     // an error.
                     auto* image = call.As<ZorvikGL::ZGLImageObject>(1);
                     rc.SetEnvironmentMappingImage(image, call.Uint(2));
                     // Unlike the shadow map, the environment image is noted without looking at a
                     // result; when the context is no wrapper the call has still taken effect, and
                     // there is just nothing to note it in.
                     if (auto* wrapper = NoteHeldImages(call, {1})) {
                       wrapper->NoteEnvironmentImage(image, call.Uint(2));
                     }
                     return kRenderContextNoError;
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetEnvironmentMappingMatrix(Context* context,
                                                                                 uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetEnvironmentMappingMatrix),
                   [](const BindingCall& call, RenderContext& rc) {
                     ZorvikGL::S3DFloatMatrix matrix;
                     // Expects 48 bytes, twelve floats. A record that does not translate whole
                     // leaves the earlier matrix in place.
                     if (!ReadRecord(call, 1, matrix)) {
                       return QYS_RC_POINTER(SetEnvironmentMappingMatrix);
                     }
                     rc.SetEnvironmentMappingMatrix(matrix);
                     return kRenderContextNoError;
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetShadingFlag(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetShadingFlag), [](const BindingCall& call, RenderContext& rc) {
    // Takes the whole 64-bit slot, because Uint would cut the flags to 32 bits.
    BufferSide(rc).SetShadingFlag(call.Slot(1));
    return kRenderContextNoError;
  });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_GetShadingFlag(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(GetShadingFlag), [](const BindingCall& call, RenderContext& rc) {
    // Goes back through SetResult rather than SetInt, matching the full slot that SetShadingFlag
    // takes.
    call.SetResult(BufferSide(rc).GetShadingFlag());
    return kRenderContextNoError;
  });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetOffsetBorderColor(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetOffsetBorderColor),
                   [](const BindingCall& call, RenderContext& rc) {
                     BufferSide(rc).SetOffsetBorderColor(call.Uint(1));
                     return kRenderContextNoError;
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetOffsetBorderCoefficient(Context* context,
                                                                                uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetOffsetBorderCoefficient),
                   [](const BindingCall& call, RenderContext& rc) {
                     // Scripts pass doubles and the engine takes floats, so precision beyond a
                     // float is dropped here.
                     BufferSide(rc).SetOffsetBorderCoefficient(static_cast<float>(call.Double(1)),
                                                               static_cast<float>(call.Double(2)));
                     return kRenderContextNoError;
                   });
}

// The record is read only when given, for the size given; one that does
// not translate reaches the renderer as null.
const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetOptionalFeature(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetOptionalFeature),
                   [](const BindingCall& call, RenderContext& rc) {
                     const uint32_t size = call.Uint(4);
                     ScriptArrays arrays(call);
                     // Asks for a private copy, so that the engine sees the same bytes throughout
                     // even if a script thread writes to the record meanwhile. A size of 0 gives
                     // null as well.
                     const void* record = arrays.In(3, size, AddressKind::unchecked, nullptr, true);
                     // The size is passed on as the script gave it, so with an address that does
                     // not translate the engine gets null together with, say, 16.
                     call.SetInt(BufferSide(rc).SetOptionalFeature(call.Int(1), call.Int(2), record, size));
                     return kRenderContextNoError;
                   });
}

// ---- rendering control and primitives

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_GetRenderingCapacity(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(GetRenderingCapacity),
                   [](const BindingCall& call, RenderContext& rc) {
                     void* at = RecordOut(call, 1, sizeof(RenderContext::RenderingCapacity));
                     if (at == nullptr) {
                       return QYS_RC_POINTER(GetRenderingCapacity);
                     }
                     // Zeroed first, so a field the engine does not fill reaches the script as 0
                     // and not as leftover stack bytes.
                     RenderContext::RenderingCapacity capacity{};
                     rc.GetRenderingCapacity(&capacity);
                     std::memcpy(at, &capacity, sizeof capacity);
                     return kRenderContextNoError;
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_SetRenderingBufferSize(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(SetRenderingBufferSize),
                   [](const BindingCall& call, RenderContext& rc) {
                     call.SetInt(rc.SetRenderingBufferSize(call.Uint(1)));
                     return kRenderContextNoError;
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_Begin3DRenderer(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(Begin3DRenderer), [](const BindingCall& call, RenderContext& rc) {
    // The flags are the full 64-bit slot; the engine's status goes back to the script as an
    // integer.
    call.SetInt(rc.Begin3DRenderer(call.Slot(1)));
    return kRenderContextNoError;
  });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_End3DRenderer(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(End3DRenderer), [](const BindingCall& call, RenderContext& rc) {
    // The cast makes the engine's result the 32-bit integer that scripts read, in line with
    // Begin3DRenderer.
    call.SetInt(static_cast<int32_t>(rc.End3DRenderer(call.Slot(1))));
    return kRenderContextNoError;
  });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_AddIndexedTriangleList(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(AddIndexedTriangleList),
                   [](const BindingCall& call, RenderContext& rc) {
                     // The helper reports a missing material with the object error passed here;
                     // vertex streams that do not translate are no error and reach the engine as
                     // null.
                     return QYSZorvik2::PutIndexedTriangleList(call, BufferSide(rc),
                                                               QYS_RC_OBJECT(AddIndexedTriangleList));
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_AddTriangleStrip(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(AddTriangleStrip), [](const BindingCall& call, RenderContext& rc) {
    // No vertex count is among the arguments: the helper derives it from the triangle count as
    // triangles + 2.
    return QYSZorvik2::PutTriangleStrip(call, BufferSide(rc), QYS_RC_OBJECT(AddTriangleStrip));
  });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_AddIndexedPrimitiveList(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(AddIndexedPrimitiveList),
                   [](const BindingCall& call, RenderContext& rc) {
                     // Has one argument more than the triangle list, the primitive type in slot 3,
                     // which moves the counts and streams up by a slot.
                     return QYSZorvik2::PutIndexedPrimitiveList(call, BufferSide(rc),
                                                                QYS_RC_OBJECT(AddIndexedPrimitiveList));
                   });
}

const char16_t* qys_nakedcall_ZorvikGL_RenderContext_AddVertexBuffer(Context* context, uint64_t* arguments) {
  return OnContext(context, arguments, QYS_RC_THIS(AddVertexBuffer), [](const BindingCall& call, RenderContext& rc) {
    auto* material = call.As<ZorvikGL::S3DMaterial>(1);
    auto* source = call.As<ZorvikGL::S3DVertexBufferInterface>(3);
    // An object of the wrong class counts as missing, since As gives null for it. Both are needed
    // before anything is noted or read.
    if (material == nullptr || source == nullptr) {
      return QYS_RC_OBJECT(AddVertexBuffer);
    }
    // The holder slot is left at its default of 0, the context, so deleting the material or the
    // source buffer later makes this context let go first. The notes stay even if the arrays below
    // are refused.
    QYSZorvik2::NoteListObject(call, 1);
    QYSZorvik2::NoteListObject(call, 3);
    const uint32_t instances = call.Uint(6);
    ScriptArrays arrays(call);
    bool matricesOk = false;
    bool colorsOk = false;
    // Sized by the instance count, widened to 64 bits first: 10 instances take 80 bytes of colour
    // pairs, plus ten whole S4DMatrix records.
    const void* matrices =
        arrays.In(7, uint64_t{instances} * sizeof(ZorvikGL::S4DMatrix), AddressKind::optional, &matricesOk);
    const void* colors =
        arrays.In(8, uint64_t{instances} * QYSZorvik2::kScriptPairBytes, AddressKind::optional, &colorsOk);
    // An address of 0 is allowed for either array and arrives as null; an address that was given
    // but does not translate for the full size is an error.
    if (!matricesOk || !colorsOk) {
      return QYS_RC_POINTER(AddVertexBuffer);
    }
    // Slot 4 is read as unsigned and then cast, whereas slot 5 is read as signed. Both array
    // pointers belong to arrays or to script memory and end with this call.
    call.SetInt(BufferSide(rc).AddVertexBuffer(material, call.Uint(2), source, static_cast<int>(call.Uint(4)),
                                               call.Int(5), instances,
                                               static_cast<const ZorvikGL::S4DMatrix*>(matrices),
                                               static_cast<const ZorvikGL::S3DVertexColorPair*>(colors)));
    return kRenderContextNoError;
  });
}

#undef QYS_RC_THIS
#undef QYS_RC_POINTER
#undef QYS_RC_OBJECT
