// QYSZorvik2::PaintContextObject and the natives of "ZorvikGL::PaintContext".
#include "common/script_vm/qys_paint_context_object.h"

#include <cstring>
#include <vector>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_image_object.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"

namespace QYSZorvik2 {

// Lets scripts drive a painter. A native reads its arguments from numbered slots of a BindingCall,
// slot 0 being the painter, which CallMethod resolves before running a lambda. The lambda copies
// script memory into locals, calls the painter and stores the result; the native returns null on
// success or an error string. PaintContextObject merely holds a painter pointer, while
// PaintContextOwnerObject creates its painter and deletes it. PaintIntCall, PaintAffineCall,
// PaintPoints and PaintParamArgument carry the shared steps.
S_IMPLEMENT_FORWARDING_CLASS(PaintContextObject, "QYSZorvik2::PaintContextObject",
                             QYSVolatileObject, ForwardTarget)
S_IMPLEMENT_FORWARDING_CLASS(PaintContextOwnerObject, "QYSZorvik2::PaintContextOwnerObject",
                             PaintContextObject, ForwardTarget)

PaintContextObject::PaintContextObject(ZorvikGL::ZGLPaintContextInterface* painter,
                                       const char16_t* scriptClassName)
    : m_pPainter(painter), m_scriptClassName(scriptClassName) {}

// Names the wrapper's own class, not the class of the painter it forwards to.
const char* PaintContextObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* PaintContextObject::GetScriptClassName() { return m_scriptClassName.GetString(); }

// The painter that this wrapper stands for. It becomes null once the owner's destructor has
// deleted it.
VKLObject* PaintContextObject::ForwardTarget() const { return m_pPainter; }

// The base class only stores the pointer, so the buffer made here belongs to this object and its
// destructor must delete it.
PaintContextOwnerObject::PaintContextOwnerObject()
    : PaintContextObject(new ZorvikGL::ZGLPaintBuffer, u"ZorvikGL::PaintContext") {}

PaintContextOwnerObject::~PaintContextOwnerObject() {
  delete m_pPainter;
  // The base destructors run after this one; with the pointer cleared, nothing they do can reach
  // the deleted painter through it.
  m_pPainter = nullptr;
}

// m_RuntimeClass is bound at compile time, so the inherited body would go on using the one that
// PaintContextObject sees.
const char* PaintContextOwnerObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2Processor::Context;
using ZorvikGL::S2DVector;
using ZorvikGL::ZGLAffine;
using ZorvikGL::ZGLImageObject;
using ZorvikGL::ZGLImageRect;
using ZorvikGL::ZGLPaintContextInterface;
using ZorvikGL::ZGLPaintParam;

// A typed null. A lambda without a declared return type must return the same type everywhere, and
// a bare nullptr beside an error string would not compile.
const char16_t* const kPaintNoError = nullptr;
// The layout read below: flags at 0 (8 bytes), the point at 8 and 12, transparency at 16, z order
// at 20, colour at 24, affine address at 32 and vertex address at 40 (8 bytes each), vertex count
// at 48. Bytes 28-31 and 52-55 are not read.
constexpr uint32_t kPaintParamBytes = 56;
constexpr uint32_t kPaintPointBytes = sizeof(S2DVector);

// What DrawImage and DrawMesh hand the painter: the converted parameters
// and copies of what they point at (script records may lie at any address).
struct PaintDraw {
  // After PaintParamArgument, param may point at affine and at the storage of vertices in this
  // same object. A PaintDraw must therefore stay in place, with its vertices unresized, until the
  // painter's call returns.
  ZGLPaintParam param{};
  ZGLAffine affine{};
  std::vector<S2DVector> vertices;
};

// Goes through memcpy because the record may be unaligned, where reading through a cast pointer
// would be undefined. offset is in bytes and is not checked: the caller must have validated the
// whole record.
uint32_t PaintWord(const uint8_t* record, uint32_t offset) {
  uint32_t value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

uint64_t PaintQuad(const uint8_t* record, uint32_t offset) {
  uint64_t value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

// count points at address, copied; false when they do not lie in script
// memory (a count of 0 gives none).
bool PaintPoints(const BindingCall& call, uint64_t address, uint64_t count, AddressKind kind,
                 std::vector<S2DVector>& out) {
  void* data = nullptr;
  // Divides instead of multiplying, so a huge count cannot wrap the product round to a small size
  // that would pass. Counts that get through describe at most UINT32_MAX bytes.
  if (count > UINT32_MAX / kPaintPointBytes ||
      !call.AddressOf(address, count * kPaintPointBytes, kind, data)) {
    return false;
  }
  // AddressOf can succeed and still leave data null; out is then emptied and the call succeeds. On
  // the failure path above, out is left as it was.
  out.resize(data != nullptr ? count : 0);
  if (data != nullptr) {
    std::memcpy(out.data(), data, out.size() * kPaintPointBytes);
  }
  return true;
}

// Converts the 56-byte record of slot: the low 32 flag bits; for DrawImage
// the affine and the vertices it names (null when they do not translate).
bool PaintParamArgument(const BindingCall& call, uint32_t slot, bool withShapes, PaintDraw& draw) {
  void* at = nullptr;
  // One check of all 56 bytes covers the fixed offsets read below.
  if (!call.Address(slot, kPaintParamBytes, AddressKind::required, at)) {
    return false;
  }
  const auto* record = static_cast<const uint8_t*>(at);
  ZGLPaintParam& param = draw.param;
  // The field is 8 bytes wide but the painter's flags are 32 bits: 0x100000002 arrives as 2.
  param.nFlags = static_cast<uint32_t>(PaintQuad(record, 0));
  param.ptPaint = {static_cast<int32_t>(PaintWord(record, 8)),
                   static_cast<int32_t>(PaintWord(record, 12))};
  param.nTransparency = PaintWord(record, 16);
  std::memcpy(&param.zOrder, record + 20, sizeof param.zOrder);
  param.rgbColorParam = PaintWord(record, 24);
  // DrawMesh stops here: it passes false, so pAffine, pVertices and countVertex keep their initial
  // values and the addresses in the record are never followed.
  if (!withShapes) {
    return true;
  }
  void* affine = nullptr;
  // The return value is not needed, because the pointer tells the outcome: it stays null when the
  // address does not translate, and the image is then drawn without an affine.
  call.AddressOf(PaintQuad(record, 32), sizeof(ZGLAffine), AddressKind::unchecked, affine);
  if (affine != nullptr) {
    std::memcpy(&draw.affine, affine, sizeof draw.affine);
    param.pAffine = &draw.affine;
  }
  const uint32_t count = PaintWord(record, 48);
  // The result is ignored on purpose of the unchecked kind: on failure vertices stays empty and
  // pVertices stays null, so a bad vertex address does not make the native return an error.
  PaintPoints(call, PaintQuad(record, 40), count, AddressKind::unchecked, draw.vertices);
  if (!draw.vertices.empty()) {
    param.pVertices = draw.vertices.data();
  }
  param.countVertex = count;
  return true;
}

// Runs a painter method whose int becomes the script's result. operation also receives the
// BindingCall, so it can read its own argument slots; slot 0 is already used for the painter. An
// int that reports failure still counts as a completed call, and no error string is returned for
// it.
template <class Operation>
const char16_t* PaintIntCall(Context* context, uint64_t* arguments, const char16_t* thisError,
                             Operation operation) {
  return CallMethod<ZGLPaintContextInterface>(
      context, arguments, thisError,
      [&](const BindingCall& call, ZGLPaintContextInterface& painter) {
        call.SetInt(operation(call, painter));
        return kPaintNoError;
      });
}

// Writes the affine the painter gives (24 bytes, required).
template <class Operation>
const char16_t* PaintAffineCall(Context* context, uint64_t* arguments, const char16_t* thisError,
                                const char16_t* pointerError, bool writes, Operation operation) {
  return CallMethod<ZGLPaintContextInterface>(
      context, arguments, thisError,
      [&](const BindingCall& call, ZGLPaintContextInterface& painter) {
        void* at = nullptr;
        // The affine's address is in slot 1. writes serves twice: it tells Address that the memory
        // will be written, and it decides on the copy back below. It is true for CurrentAffine and
        // false for AppendTransformation and SetTransformation.
        if (!call.Address(1, sizeof(ZGLAffine), AddressKind::required, at, writes)) {
          return pointerError;
        }
        ZGLAffine affine;
        // The painter works on an aligned local copy, not on script memory. Filling it first
        // matters for CurrentAffine too: whatever the painter leaves untouched goes back to the
        // script unchanged, not as indeterminate bytes.
        std::memcpy(&affine, at, sizeof affine);
        call.SetInt(operation(call, painter, affine));
        // The copy back does not depend on the int the painter returned.
        if (writes) {
          std::memcpy(at, &affine, sizeof affine);
        }
        return kPaintNoError;
      });
}

}  // namespace

// Makes the owning kind, so each object created here has a ZGLPaintBuffer of its own that is
// deleted with it.
QYSZorvik2::Object* qys_new_object_ZorvikGL_PaintContext() {
  return new QYSZorvik2::PaintContextOwnerObject;
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_NewContext(Context* context,
                                                               uint64_t* arguments) {
  // There is no painter to resolve yet, so this builds the BindingCall itself instead of going
  // through CallMethod. The new object is handed to RegisterResult and is not kept here.
  BindingCall(context, arguments).RegisterResult(new QYSZorvik2::PaintContextOwnerObject);
  return nullptr;
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_GetTargetImage(Context* context,
                                                                   uint64_t* arguments) {
  return CallMethod<ZGLPaintContextInterface>(
      context, arguments, QYS_INVALID_THIS("PaintContext::GetTargetImage"),
      [](const BindingCall& call, ZGLPaintContextInterface& painter) {
        // The painter returns an object pointer, not an int, which is why this native and
        // GetTargetZBuffer use CallMethod directly.
        call.SetObject(painter.GetTargetImage());
        return kPaintNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_GetTargetZBuffer(Context* context,
                                                                     uint64_t* arguments) {
  return CallMethod<ZGLPaintContextInterface>(
      context, arguments, QYS_INVALID_THIS("PaintContext::GetTargetZBuffer"),
      [](const BindingCall& call, ZGLPaintContextInterface& painter) {
        call.SetObject(painter.GetTargetZBuffer());
        return kPaintNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_GetViewPort(Context* context,
                                                                uint64_t* arguments) {
  return CallMethod<ZGLPaintContextInterface>(
      context, arguments, QYS_INVALID_THIS("PaintContext::GetViewPort"),
      [](const BindingCall& call, ZGLPaintContextInterface& painter) {
        void* at = nullptr;
        // The final true asks for writable memory, and the check comes before the painter is
        // called, so a bad address has no effect on it.
        if (!call.Address(1, sizeof(ZGLImageRect), AddressKind::required, at, true)) {
          return QYS_INVALID_POINTER_AT("PaintContext::GetViewPort");
        }
        // Zeroed first: if the painter fills in nothing, the script receives zeros. CurrentAffine
        // differs, since there the script's own bytes are the starting value.
        ZGLImageRect view{};
        call.SetInt(painter.GetViewPort(&view));
        std::memcpy(at, &view, sizeof view);
        return kPaintNoError;
      });
}

// Handles that do not resolve to an image pass null; an image script object
// learns that this painter paints into it.
const char16_t* qys_nakedcall_ZorvikGL_PaintContext_AttachTargetImage(Context* context,
                                                                      uint64_t* arguments) {
  return CallMethod<ZGLPaintContextInterface>(
      context, arguments, QYS_INVALID_THIS("PaintContext::AttachTargetImage"),
      [](const BindingCall& call, ZGLPaintContextInterface& painter) {
        ZGLImageRect rect;
        // view is null or points at rect, so rect has to outlive the call to the painter.
        const ZGLImageRect* view = call.CopyOptional(3, rect);
        call.SetInt(painter.AttachTargetImage(call.As<ZGLImageObject>(1),
                                              call.As<ZGLImageObject>(2), view));
        // Runs whatever AttachTargetImage returned. Each slot is resolved a second time, now as
        // the script object instead of the image behind it; a slot that holds no such object is
        // skipped. Slot 0 is this painter's script object.
        for (uint32_t slot : {1u, 2u}) {
          if (auto* image = call.As<QYSZorvik2::QYSImageObject>(slot)) {
            image->NoteHolder(call.ObjectAt(0));
          }
        }
        return kPaintNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_DetachTargetImage(Context* context,
                                                                      uint64_t* arguments) {
  // The painter's int is the script's result. Images told of this painter by AttachTargetImage are
  // not told of the detachment here.
  return PaintIntCall(context, arguments, QYS_INVALID_THIS("PaintContext::DetachTargetImage"),
                      [](const BindingCall&, ZGLPaintContextInterface& painter) {
                        return painter.DetachTargetImage();
                      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_AppendTransformation(Context* context,
                                                                         uint64_t* arguments) {
  return PaintAffineCall(
      context, arguments, QYS_INVALID_THIS("PaintContext::AppendTransformation"),
      QYS_INVALID_POINTER_AT("PaintContext::AppendTransformation"), false,
      [](const BindingCall& call, ZGLPaintContextInterface& painter, ZGLAffine& affine) {
        // The affine is a local copy that ends with this call, so the painter must take its values
        // and not keep the pointer. Slot 2 is passed on unchecked.
        return painter.AppendTransformation(&affine, call.Uint(2));
      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_SetTransformation(Context* context,
                                                                      uint64_t* arguments) {
  return PaintAffineCall(
      context, arguments, QYS_INVALID_THIS("PaintContext::SetTransformation"),
      QYS_INVALID_POINTER_AT("PaintContext::SetTransformation"), false,
      [](const BindingCall& call, ZGLPaintContextInterface& painter, ZGLAffine& affine) {
        // Reads the same slots as AppendTransformation; only the painter method differs, and the
        // same limit on the pointer's life applies.
        return painter.SetTransformation(&affine, call.Uint(2));
      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_CurrentAffine(Context* context,
                                                                  uint64_t* arguments) {
  return PaintAffineCall(context, arguments, QYS_INVALID_THIS("PaintContext::CurrentAffine"),
                         QYS_INVALID_POINTER_AT("PaintContext::CurrentAffine"), true,
                         [](const BindingCall&, ZGLPaintContextInterface& painter,
                            ZGLAffine& affine) { return painter.CurrentAffine(&affine); });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_CurrentTransparency(Context* context,
                                                                        uint64_t* arguments) {
  return CallMethod<ZGLPaintContextInterface>(
      context, arguments, QYS_INVALID_THIS("PaintContext::CurrentTransparency"),
      [](const BindingCall& call, ZGLPaintContextInterface& painter) {
        // Stored as an unsigned 32-bit value, so a value with its top bit set does not reach the
        // script as a negative number.
        call.SetUint(static_cast<uint32_t>(painter.CurrentTransparency()));
        return kPaintNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_PushTransformation(Context* context,
                                                                       uint64_t* arguments) {
  return PaintIntCall(context, arguments, QYS_INVALID_THIS("PaintContext::PushTransformation"),
                      [](const BindingCall&, ZGLPaintContextInterface& painter) {
                        return painter.PushTransformation();
                      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_PopTransformation(Context* context,
                                                                      uint64_t* arguments) {
  // No depth is counted here. Push, pop and reset keep their state in the painter, so a pop
  // without a push is answered by the painter's int and not by an error string.
  return PaintIntCall(context, arguments, QYS_INVALID_THIS("PaintContext::PopTransformation"),
                      [](const BindingCall&, ZGLPaintContextInterface& painter) {
                        return painter.PopTransformation();
                      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_ResetTransformation(Context* context,
                                                                        uint64_t* arguments) {
  return PaintIntCall(context, arguments, QYS_INVALID_THIS("PaintContext::ResetTransformation"),
                      [](const BindingCall&, ZGLPaintContextInterface& painter) {
                        return painter.ResetTransformation();
                      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_SetPaintFlags(Context* context,
                                                                  uint64_t* arguments) {
  return CallMethod<ZGLPaintContextInterface>(
      context, arguments, QYS_INVALID_THIS("PaintContext::SetPaintFlags"),
      [](const BindingCall& call, ZGLPaintContextInterface& painter) {
        // Passes the whole 64-bit slot, unlike the flags of a paint record, which are cut to 32
        // bits. No result is stored.
        painter.SetPaintFlags(call.Slot(1));
        return kPaintNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_GetPaintFlags(Context* context,
                                                                  uint64_t* arguments) {
  return CallMethod<ZGLPaintContextInterface>(
      context, arguments, QYS_INVALID_THIS("PaintContext::GetPaintFlags"),
      [](const BindingCall& call, ZGLPaintContextInterface& painter) {
        // Returns the flags through SetResult and not SetInt, matching the full slot that
        // SetPaintFlags takes.
        call.SetResult(painter.GetPaintFlags());
        return kPaintNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_FillClearTarget(Context* context,
                                                                    uint64_t* arguments) {
  return PaintIntCall(context, arguments, QYS_INVALID_THIS("PaintContext::FillClearTarget"),
                      [](const BindingCall& call, ZGLPaintContextInterface& painter) {
                        // Slot 1 is read as an unsigned value, while slot 2 goes through as the
                        // raw 64-bit word.
                        return painter.FillClearTarget(call.Uint(1), call.Slot(2));
                      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_FillRectangle(Context* context,
                                                                  uint64_t* arguments) {
  return PaintIntCall(context, arguments, QYS_INVALID_THIS("PaintContext::FillRectangle"),
                      [](const BindingCall& call, ZGLPaintContextInterface& painter) {
                        // Slots 1 to 4 are read as signed, so negative values stay negative. Slot
                        // 6 has to hold a double; an integer put there would be read as a
                        // different number.
                        return painter.FillRectangle(call.Int(1), call.Int(2), call.Int(3),
                                                     call.Int(4), call.Uint(5), call.Double(6),
                                                     call.Uint(7));
                      });
}

// A count of 0 takes no points whatever the address; a negative one is
// refused.
const char16_t* qys_nakedcall_ZorvikGL_PaintContext_FillPolygon(Context* context,
                                                                uint64_t* arguments) {
  return CallMethod<ZGLPaintContextInterface>(
      context, arguments, QYS_INVALID_THIS("PaintContext::FillPolygon"),
      [](const BindingCall& call, ZGLPaintContextInterface& painter) {
        const int32_t count = call.Int(2);
        std::vector<S2DVector> points;
        // The sign is tested first, so the cast to 64 bits only sees counts of 0 or more. Uncast,
        // -1 would turn into 2^64 - 1.
        if (count < 0 || !PaintPoints(call, call.Slot(1), static_cast<uint64_t>(count),
                                      AddressKind::required, points)) {
          return QYS_INVALID_POINTER_AT("PaintContext::FillPolygon");
        }
        // data() of an empty vector need not be null, so null is passed explicitly. The points are
        // a copy that lasts only for this call.
        call.SetInt(painter.FillPolygon(points.empty() ? nullptr : points.data(),
                                        static_cast<uint32_t>(count), call.Uint(3), call.Double(4),
                                        call.Uint(5)));
        return kPaintNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_PaintContext_DrawImage(Context* context,
                                                              uint64_t* arguments) {
  return CallMethod<ZGLPaintContextInterface>(
      context, arguments, QYS_INVALID_THIS("PaintContext::DrawImage"),
      [](const BindingCall& call, ZGLPaintContextInterface& painter) {
        // Declared in the lambda so that the parameters, the affine and the vertices all outlive
        // the call to DrawImage below.
        PaintDraw draw;
        // true also converts the affine and the vertices. Only a bad address for the record itself
        // gives the error; bad addresses inside it leave null pointers.
        if (!PaintParamArgument(call, 1, true, draw)) {
          return QYS_INVALID_POINTER_AT("PaintContext::DrawImage");
        }
        ZGLImageRect rect;
        // The clip in slot 3 is optional: clip is either null or points at rect.
        const ZGLImageRect* clip = call.CopyOptional(3, rect);
        call.SetInt(painter.DrawImage(&draw.param, call.As<ZGLImageObject>(2), clip));
        return kPaintNoError;
      });
}

// Each mesh holds (width + 1) x (height + 1) points, counted in 64 bits: a
// negative side, or meshes past script memory, are refused.
const char16_t* qys_nakedcall_ZorvikGL_PaintContext_DrawMesh(Context* context,
                                                             uint64_t* arguments) {
  return CallMethod<ZGLPaintContextInterface>(
      context, arguments, QYS_INVALID_THIS("PaintContext::DrawMesh"),
      [](const BindingCall& call, ZGLPaintContextInterface& painter) {
        const int32_t width = call.Int(3);
        const int32_t height = call.Int(4);
        // A mesh of 4 x 2 cells has 5 x 3 = 15 points. For sides of 0 or more the product is at
        // most 2^62 and fits. Negative sides can wrap it (-1 by -1 gives 0), so points must not be
        // used before the sign test below.
        const uint64_t points = (uint64_t{static_cast<uint32_t>(width)} + 1) *
                                (uint64_t{static_cast<uint32_t>(height)} + 1);
        std::vector<S2DVector> destination;
        std::vector<S2DVector> source;
        PaintDraw draw;
        // Evaluated left to right, so a negative side stops before any points are copied.
        // Destination and source must each hold the full number of points, and PaintPoints also
        // refuses counts whose bytes exceed 32 bits.
        if (width < 0 || height < 0 ||
            !PaintPoints(call, call.Slot(1), points, AddressKind::required, destination) ||
            !PaintPoints(call, call.Slot(2), points, AddressKind::required, source) ||
            !PaintParamArgument(call, 5, false, draw)) {
          return QYS_INVALID_POINTER_AT("PaintContext::DrawMesh");
        }
        ZGLImageRect rect;
        const ZGLImageRect* clip = call.CopyOptional(7, rect);
        // The painter receives the sides in cells, not points, and has to add 1 to each to walk
        // the arrays. The clip comes from slot 7, after the image in slot 6.
        call.SetInt(painter.DrawMesh(destination.data(), source.data(),
                                     static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                     &draw.param, call.As<ZGLImageObject>(6), clip));
        return kPaintNoError;
      });
}

// Takes nothing but the painter in slot 0 and returns its int.
const char16_t* qys_nakedcall_ZorvikGL_PaintContext_Flush(Context* context, uint64_t* arguments) {
  return PaintIntCall(
      context, arguments, QYS_INVALID_THIS("PaintContext::Flush"),
      [](const BindingCall&, ZGLPaintContextInterface& painter) { return painter.Flush(); });
}

// Differs from Flush only in the painter method called. Nothing is remembered here between the
// two, so any rule about their order is the painter's to keep.
const char16_t* qys_nakedcall_ZorvikGL_PaintContext_Finish(Context* context, uint64_t* arguments) {
  return PaintIntCall(
      context, arguments, QYS_INVALID_THIS("PaintContext::Finish"),
      [](const BindingCall&, ZGLPaintContextInterface& painter) { return painter.Finish(); });
}
