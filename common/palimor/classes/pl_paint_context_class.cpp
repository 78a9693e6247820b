// The classes "PaintContext" and "PaintContext.PaintParam".
#include "common/palimor/classes/pl_paint_context_class.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_affine_class.h"
#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/system/s_smart_object.h"
#include "common/zorvikgl/zgl_draw_context_interface.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_paint_context.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace Palimor {

// Exposes a ZorvikGL painter to scripts as "PaintContext", with the nested record
// "PaintContext.PaintParam". DefineMembers builds the nested class, the flag constants and the
// method tables, whose rows pair a script signature with a native callback. A callback first gets
// the painter from `this` through GetPaintContext, then converts its arguments, calls the painter
// and turns the status into a script value. Points, clips and paint records are copied into local
// storage that has to last until the painter call returns. Attached images are also kept as hidden
// members of the script object, so they live as long as the painter may use them.
VKL_IMPLEMENT_RUNTIME_CLASS(PLPaintContextClass, "Palimor::PLPaintContextClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLPaintContextClass::PaintParamClass, "Palimor::PLPaintContextClass::PaintParamClass",
                            PLClass)

namespace PaintContextNatives {

using ZorvikGL::S2DVector;
using ZorvikGL::ZGLAffine;
using ZorvikGL::ZGLDrawContextInterface;
using ZorvikGL::ZGLImageObject;
using ZorvikGL::ZGLImageRect;
using ZorvikGL::ZGLPaintContextInterface;
using ZorvikGL::ZGLPaintParam;

// Passed to the this-checks and the raised texts, so errors name the script class.
constexpr const char16_t* kClassName = u"PaintContext";
// The size of one point in a script view. Lengths are checked and whole points counted in this
// unit.
constexpr uint32_t kPointBytes = sizeof(S2DVector);
// Where a PaintContext keeps the script images attached to its painter.
constexpr char16_t kKeptTargetMember[] = u"@targetImage";
constexpr char16_t kKeptZBufferMember[] = u"@targetZBuffer";

// The member's dereferenced value handed to use (null when it is missing
// or null); an exception the look-up raises is dropped unless one was
// pending before.
template <class Use>
void WithMember(PLContext* context, PLObject* object, const char16_t* name, Use use) {
  // Taken before the look-up, because afterwards an exception raised by GetMember could not be
  // told from one that was already waiting. The earlier one has to survive for the script to see
  // it.
  const bool pending = context->HasException();
  PLObject* member = object->GetMember(context, name);
  if (!pending && context->HasException()) {
    context->ClearException();
  }
  // The value is valid only during this call, since the member is released right after it. A
  // callback that needs the data later has to copy it.
  use(member != nullptr ? member->Dereference() : nullptr);
  context->ReleaseObject(member);
}

// Keeps the low 32 bits, so signed script integers become the unsigned words the painter takes: -1
// gives 0xFFFFFFFF.
uint32_t LowWord(int64_t value) { return static_cast<uint32_t>(value); }

// count points viewed by a typed-pointer argument whose buffer has data,
// copied (script memory may lie at any address); false when the view is
// shorter. viewed receives how many whole points the view holds.
bool PointsArgument(PLObject* argument, uint64_t count, std::vector<S2DVector>& points, uint64_t* viewed = nullptr) {
  PLTypedArrayPointer* pointer = AsTypedArrayPointer(argument != nullptr ? argument->Dereference() : nullptr);
  uint64_t bytes = 0;
  // The tests run in this order because RequiredByteLength fills bytes, which the last comparison
  // needs. It also refuses a count whose byte length it cannot give, so the comparison is not made
  // with a wrapped product.
  if (pointer == nullptr || pointer->GetAddress() == nullptr ||
      !RequiredByteLength(static_cast<int64_t>(count), kPointBytes, bytes) || pointer->GetByteLength() < bytes) {
    return false;
  }
  // The division drops a trailing partial point, so a view of three and a half points holds 3.
  const uint64_t held = pointer->GetByteLength() / kPointBytes;
  if (viewed != nullptr) {
    *viewed = held;
  }
  // Copies one point beyond count when the view has it, because a strip of count segments ends on
  // that extra point. With count 3, a view of 10 points gives 4 and a view of exactly 3 gives 3.
  // Callers therefore pass on their own count and not the vector's size.
  points.resize(static_cast<size_t>(std::min(held, count + 1)));
  std::memcpy(points.data(), pointer->GetAddress(), points.size() * kPointBytes);
  return true;
}

// The first 16 bytes of a typed-pointer argument as a rectangle, or null.
const ZGLImageRect* ClipArgument(PLObject* argument, ZGLImageRect& rect) {
  const uint8_t* bytes = GetStructureArgumentBytes(argument, sizeof rect);
  if (bytes == nullptr) {
    return nullptr;
  }
  // Copied for the same reason as the points: the script's bytes may not be aligned for a
  // rectangle. The result points at the caller's rect, which must outlive its use.
  std::memcpy(&rect, bytes, sizeof rect);
  return &rect;
}

// A new Image borrowing image (it clears when the image goes), or null.
PLObject* BorrowedImage(PLContext* context, ZGLImageObject* image) {
  // The class is looked up only when there is an image to wrap, so a painter without a target
  // gives null at once.
  PLClass* imageClass = image != nullptr ? context->FindClass(u"Image") : nullptr;
  return imageClass != nullptr ? new PLNativeObject(imageClass, image) : nullptr;
}

// The engine image the painter gets for an image argument, with the script
// object the PaintContext keeps for as long as it is attached (a new
// reference in kept, or null). An image its script object owns is shared
// with that object, so disposing or dropping it leaves the painter's target
// alive; a borrowed one, which its owner may let go of at any time, is
// replaced by a reference to its pixels that the PaintContext owns. Null
// for an argument that is no image and for a borrowed image without pixels.
ZGLImageObject* AttachableImage(PLContext* context, PLObject* argument, PLObject*& kept) {
  // Cleared first, so the early return below still leaves the caller a value that KeepAttached can
  // take.
  kept = nullptr;
  ZGLImageObject* image = PLImageClass::GetImageObjectArg(argument);
  if (image == nullptr) {
    return nullptr;
  }
  // Reached only after an engine image was found in the argument, which is why the argument and
  // the cast result are used directly.
  auto* native = vkl_cast<PLNativeObject>(argument->Dereference());
  SSystem::SObject* holder = native->GetEngineReferenceTarget();
  // Ownership is decided here: a smart object as the reference target means the script object
  // shares in owning the image. Anything else, including no target, is treated as borrowed.
  if (holder != nullptr && holder->DynamicCast(&SSystem::SSmartObject::m_RuntimeClass) != nullptr) {
    // The copy is a second script object on the same engine image, so the painter can be given the
    // original pointer.
    kept = new PLNativeObject(*native);
    return image;
  }
  // From here the painter must get this reference and not the borrowed image, because only the
  // reference is held by kept.
  ZGLImageObject* reference = image->NewReference(nullptr, -1, ZorvikGL::stereoRight);
  kept = PLImageClass::NewImageObject(context, reference);
  // Without a script object to hold the reference nothing would keep it for the painter, so the
  // image then counts as absent.
  return kept != nullptr ? reference : nullptr;
}

// Puts kept (taken over; may be null) in place of what the PaintContext kept
// under name before.
void KeepAttached(PLContext* context, PLObject* self, const char16_t* name, PLObject* kept) {
  // The member belongs on the object itself and not on a pointer to it, so later calls through
  // another pointer find the same entry.
  PLObject* target = self->Dereference();
  // The old entry goes before the new one is created, so a name holds at most one image. Releasing
  // what DeleteMember returns gives up the reference, which may free the old image; callers
  // therefore change the painter's target first.
  context->ReleaseObject(target->DeleteMember(context, name));
  if (kept != nullptr) {
    PLObject::FinishNativeSet(context, target->CreateMember(context, name, kept));
  }
}

// A painter may implement the paint interface without the draw interface, so the cast can give
// null for a valid painter. Callers have to test the result.
ZGLDrawContextInterface* DrawContextOf(ZGLPaintContextInterface* painter) {
  return painter != nullptr ? vkl_cast<ZGLDrawContextInterface>(painter) : nullptr;
}

// The signature shared by the native callbacks in the tables below. Bodies use these parameter
// names directly, and the member-function templates put their template line in front of it.
#define PAINT_NATIVE(name) PLObject* name(PLContext* context, uintptr_t userData, PLObject* self, PLObject* const* args, int count)

// Attaches a new painter only when the this-check accepts the object. The painter starts without
// any script image kept for it. The null result is the same in both cases.
PAINT_NATIVE(Construct) {
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName)) {
    native->AttachNativeObject(new ZorvikGL::ZGLPaintContext);
  }
  return nullptr;
}

// --- targets

template <ZGLImageObject* (ZGLPaintContextInterface::*Get)()>
PAINT_NATIVE(GetTarget) {
  // The this-check raises its own exception, so a null painter here and in the callbacks below
  // just ends the call with null.
  ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self);
  // The wrapper does not keep the painter's image alive, so a script holding it after a detach may
  // find it cleared.
  return painter != nullptr ? BorrowedImage(context, (painter->*Get)()) : nullptr;
}

PAINT_NATIVE(GetViewPort) {
  ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self);
  if (painter == nullptr) {
    return nullptr;
  }
  ZGLImageRect view{};
  // Status 0 means success. The painter is asked before the argument is looked at, so a failing
  // query gives false even when the rectangle is null, and the script's rectangle stays untouched.
  if (painter->GetViewPort(&view) != 0) {
    return context->NewBoolean(false);
  }
  PLObject* rect = PLArguments(args, count).GetObject(0);
  if (rect == nullptr) {
    return RaiseNativeText(context, PLNativeText::argumentIsNull, kClassName, u"getViewPort", u"NullPointerException");
  }
  // The four values are written as separate members, so any object given for the rectangle is
  // filled in place.
  Structure2D::SetIntegerMember(context, rect, u"x", view.x);
  Structure2D::SetIntegerMember(context, rect, u"y", view.y);
  Structure2D::SetIntegerMember(context, rect, u"w", view.w);
  Structure2D::SetIntegerMember(context, rect, u"h", view.h);
  return context->NewBoolean(true);
}

PAINT_NATIVE(AttachTargetImage) {
  ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self);
  if (painter == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  PLObject* viewObject = arguments.GetObject(2);
  // The zero rectangle only fills the variable when no view was given. The attach call below then
  // passes null, which keeps "no view" distinct from an empty one.
  const ZGLImageRect view = viewObject != nullptr ? PLImageClass::ReadRectMembers(context, viewObject) : ZGLImageRect{};
  PLObject* keptTarget = nullptr;
  PLObject* keptZBuffer = nullptr;
  // Both images are resolved before the painter is touched. An argument that gives no image leaves
  // both the engine pointer and the kept object null, so the painter is told there is none.
  ZGLImageObject* target = AttachableImage(context, arguments.Get(0), keptTarget);
  ZGLImageObject* zBuffer = AttachableImage(context, arguments.Get(1), keptZBuffer);
  const int status = painter->AttachTargetImage(target, zBuffer, viewObject != nullptr ? &view : nullptr);
  // What was kept for the images attached before goes once they are detached.
  KeepAttached(context, self, kKeptTargetMember, keptTarget);
  KeepAttached(context, self, kKeptZBufferMember, keptZBuffer);
  return NewStatusResult(context, status);
}

PAINT_NATIVE(DetachTargetImage) {
  ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self);
  if (painter == nullptr) {
    return nullptr;
  }
  // The painter lets go of its images before the kept objects are released; the other order could
  // free an image that is still attached.
  const int status = painter->DetachTargetImage();
  KeepAttached(context, self, kKeptTargetMember, nullptr);
  KeepAttached(context, self, kKeptZBufferMember, nullptr);
  return NewStatusResult(context, status);
}

// --- transformations

// appendTransformation and setTransformation (named by their row).
template <int (ZGLPaintContextInterface::*Apply)(const ZGLAffine*, unsigned)>
PAINT_NATIVE(ApplyTransformation) {
  ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self);
  if (painter == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  PLObject* source = arguments.GetObject(0);
  if (source == nullptr) {
    // Two table rows share this template, so the method name for the text comes from userData.
    // That is why these rows are registered with DefineNamedNativeMethods.
    return RaiseNativeText(context, PLNativeText::argumentIsNull, kClassName, NativeMethodName(userData),
                           u"NullPointerException");
  }
  ZGLAffine affine;
  PLAffineClass::ReadAffine(context, source, affine);
  // The painter gets the address of a local matrix, filled from the script object just before and
  // gone when this call returns.
  return NewStatusResult(context, (painter->*Apply)(&affine, LowWord(arguments.GetInt(1))));
}

PAINT_NATIVE(CurrentAffine) {
  ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self);
  if (painter == nullptr) {
    return nullptr;
  }
  ZGLAffine affine = ZorvikGL::kIdentityAffine;
  // As with the view port, a failing status gives false before the null check and leaves the
  // script's matrix as it was.
  if (painter->CurrentAffine(&affine) != 0) {
    return context->NewBoolean(false);
  }
  PLObject* out = PLArguments(args, count).GetObject(0);
  if (out == nullptr) {
    return RaiseNativeText(context, PLNativeText::argumentIsNull, kClassName, u"currentAffine",
                           u"NullPointerException");
  }
  PLAffineClass::WriteAffine(context, out, affine);
  return context->NewBoolean(true);
}

PAINT_NATIVE(CurrentTransparency) {
  ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self);
  // Returned as a 64-bit integer, although the row declares an int result.
  return painter != nullptr ? context->NewInteger(painter->CurrentTransparency(), integerInt64) : nullptr;
}

// The operations without arguments whose status is the result.
template <int (ZGLPaintContextInterface::*Operation)()>
PAINT_NATIVE(StatusCall) {
  // Serves pushTransformation, popTransformation, resetTransformation, flush and finish. The
  // template argument selects the operation, and script arguments are ignored.
  ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self);
  return painter != nullptr ? NewStatusResult(context, (painter->*Operation)()) : nullptr;
}

// --- flags and fills

PAINT_NATIVE(SetPaintFlags) {
  if (ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self)) {
    // Read as a long because the paint flags are a 64-bit word; GetInt would lose the upper half.
    painter->SetPaintFlags(static_cast<uint64_t>(PLArguments(args, count).GetLong(0)));
  }
  return nullptr;
}

PAINT_NATIVE(GetPaintFlags) {
  ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self);
  return painter != nullptr ? context->NewInteger(static_cast<int64_t>(painter->GetPaintFlags()), integerInt64)
                            : nullptr;
}

PAINT_NATIVE(FillClearTarget) {
  ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self);
  if (painter == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  constexpr uint32_t kOpaqueBlack = 0xFF000000;
  // GetInt takes a signed default, so opaque black goes in as -16777216 and LowWord turns it back
  // into 0xFF000000. The second argument is a full 64-bit flag word and is not narrowed.
  return NewStatusResult(context, painter->FillClearTarget(LowWord(arguments.GetInt(0, static_cast<int32_t>(kOpaqueBlack))),
                                                           static_cast<uint64_t>(arguments.GetLong(1))));
}

PAINT_NATIVE(FillRectangle) {
  ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self);
  if (painter == nullptr) {
    return nullptr;
  }
  PLArguments a(args, count);
  // Arguments 0 to 3 are the shape, 4 the colour, 5 the depth and 6 the flags, in the order of the
  // signature in the method table.
  return NewStatusResult(context, painter->FillRectangle(a.GetInt(0), a.GetInt(1), a.GetInt(2), a.GetInt(3),
                                                         LowWord(a.GetInt(4)), a.GetReal(5), LowWord(a.GetInt(6))));
}

// fillPolygon, drawBezier and drawThinLines: the points of the first
// argument for the count of the second, or the method's null text. The
// last two need a draw context and give null, raising nothing, without one.
struct PointListCall {
  ZGLPaintContextInterface* painter = nullptr;
  ZGLDrawContextInterface* draw = nullptr;
  // Holds up to count + 1 points, so its size is not the number to draw.
  std::vector<S2DVector> points;
  uint32_t count = 0;
  // Whole points in the script's view, which may be far more than were copied. It lets a caller
  // tell whether the extra point exists.
  uint64_t viewed = 0;
  uint32_t argb = 0;
  double z = 0.0;
  unsigned flags = 0;
};
template <class Draw>
PLObject* DrawPointList(PLContext* context, PLObject* self, PLObject* const* args, int count, const char16_t* method,
                        bool needsDraw, Draw draw) {
  PointListCall call;
  call.painter = PLPaintContextClass::GetPaintContext(context, self);
  call.draw = DrawContextOf(call.painter);
  // Tested before any argument is read, so a painter without the draw interface gives null even
  // when the point list is bad too.
  if (call.painter == nullptr || (needsDraw && call.draw == nullptr)) {
    return nullptr;
  }
  PLArguments a(args, count);
  // A negative count turns into a huge one, -1 into 4294967295. The view is then too short for it
  // and the call raises the null text instead of reading.
  call.count = LowWord(a.GetInt(1));
  if (!PointsArgument(a.Get(0), call.count, call.points, &call.viewed)) {
    return RaiseNativeText(context, PLNativeText::argumentIsNull, kClassName, method, u"NullPointerException");
  }
  call.argb = LowWord(a.GetInt(2));
  call.z = a.GetReal(3);
  call.flags = LowWord(a.GetInt(4));
  // The points live in call, so draw has to finish with them before it returns.
  return NewStatusResult(context, draw(call));
}

PAINT_NATIVE(FillPolygon) {
  return DrawPointList(context, self, args, count, u"fillPolygon", false, [](const PointListCall& call) {
    // Passes the script's count, because the vector may hold one point more and the polygon would
    // gain a corner.
    return call.painter->FillPolygon(call.points.data(), call.count, call.argb, call.z, call.flags);
  });
}

// --- the draw interface

// The draw context of `this`: null, with nothing raised, when the painter
// is not one (the this-check raises as usual).
ZGLDrawContextInterface* DrawContextOfThis(PLContext* context, PLObject* self) {
  return DrawContextOf(PLPaintContextClass::GetPaintContext(context, self));
}

PAINT_NATIVE(DrawThinLine) {
  ZGLDrawContextInterface* draw = DrawContextOfThis(context, self);
  // Covers both a failed this-check, which has raised, and a painter that cannot draw lines, which
  // has not.
  if (draw == nullptr) {
    return nullptr;
  }
  PLArguments a(args, count);
  return NewStatusResult(context, draw->DrawThinLine(a.GetInt(0), a.GetInt(1), a.GetInt(2), a.GetInt(3),
                                                     LowWord(a.GetInt(4)), a.GetReal(5), LowWord(a.GetInt(6))));
}

// A strip of nLines segments reads nLines + 1 points; a view of exactly
// nLines points draws the nLines - 1 segments it holds.
PAINT_NATIVE(DrawThinLines) {
  return DrawPointList(context, self, args, count, u"drawThinLines", true, [](const PointListCall& call) {
    // For nLines 4, a view of 10 points draws 4 segments from the 5 copied points, while a view of
    // exactly 4 points draws 3. A count of 0 is kept as it is, since subtracting 1 would wrap to
    // 4294967295.
    const uint32_t lines = call.viewed > call.count || call.count == 0 ? call.count : call.count - 1;
    return call.draw->DrawThinLines(call.points.data(), lines, call.argb, call.z, call.flags);
  });
}

PAINT_NATIVE(DrawBezier) {
  return DrawPointList(context, self, args, count, u"drawBezier", true, [](const PointListCall& call) {
    // Takes count as the number of points, unlike drawThinLines, so a surplus copied point is not
    // used.
    return call.draw->DrawBezier(call.points.data(), call.count, call.argb, call.z, call.flags);
  });
}

// Script reals are doubles and the curve calls take floats, so coordinates and angles lose
// precision here.
float FloatArgument(const PLArguments& a, int index) { return static_cast<float>(a.GetReal(index)); }

// drawEllipse and fillEllipse.
template <int (ZGLDrawContextInterface::*Ellipse)(float, float, float, float, uint32_t, double, unsigned)>
PAINT_NATIVE(EllipseCall) {
  ZGLDrawContextInterface* draw = DrawContextOfThis(context, self);
  if (draw == nullptr) {
    return nullptr;
  }
  PLArguments a(args, count);
  return NewStatusResult(context, (draw->*Ellipse)(FloatArgument(a, 0), FloatArgument(a, 1), FloatArgument(a, 2),
                                                   FloatArgument(a, 3), LowWord(a.GetInt(4)), a.GetReal(5),
                                                   LowWord(a.GetInt(6))));
}

// drawArc and fillArc.
template <int (ZGLDrawContextInterface::*Arc)(float, float, float, float, float, float, uint32_t, double, unsigned)>
PAINT_NATIVE(ArcCall) {
  ZGLDrawContextInterface* draw = DrawContextOfThis(context, self);
  if (draw == nullptr) {
    return nullptr;
  }
  PLArguments a(args, count);
  // The two angles take positions 4 and 5, so colour, depth and flags sit two places later than
  // for an ellipse.
  return NewStatusResult(context, (draw->*Arc)(FloatArgument(a, 0), FloatArgument(a, 1), FloatArgument(a, 2),
                                               FloatArgument(a, 3), FloatArgument(a, 4), FloatArgument(a, 5),
                                               LowWord(a.GetInt(6)), a.GetReal(7), LowWord(a.GetInt(8))));
}

// --- images

// drawImage and drawMesh: the PaintParam argument at index (the method's
// null text without one) converted, the image and clip arguments after it,
// handed to draw; false when the record is unusable.
struct ImageDraw {
  // After ReadPaintParam this may point into affine and vertices below, and clip may point into
  // rect. A copied or moved record could still refer to the old one, so it is filled in place and
  // handed on by reference.
  ZGLPaintParam param;
  ZGLAffine affine;
  std::vector<S2DVector> vertices;
  ZGLImageObject* image = nullptr;
  ZGLImageRect rect{};
  const ZGLImageRect* clip = nullptr;
};
template <class Draw>
PLObject* DrawWithParam(PLContext* context, const PLArguments& a, int index, const char16_t* method, Draw draw) {
  // The index is where the paint record stands in the script call: 0 for drawImage and 4 for
  // drawMesh, after the two meshes and their sides.
  PLObject* paintObject = a.GetObject(index);
  if (paintObject == nullptr) {
    return RaiseNativeText(context, PLNativeText::argumentIsNull, kClassName, method, u"NullPointerException");
  }
  ImageDraw record;
  // A record that asks for more vertices than its view holds gives false here, without an
  // exception and before the painter is called.
  if (!PLPaintContextClass::ReadPaintParam(context, record.param, record.affine, record.vertices, paintObject)) {
    return context->NewBoolean(false);
  }
  // A missing image or clip is passed on as null; only the paint record is required at this point.
  record.image = PLImageClass::GetImageObjectArg(a.Get(index + 1));
  record.clip = ClipArgument(a.Get(index + 2), record.rect);
  return NewStatusResult(context, draw(record));
}

PAINT_NATIVE(DrawImage) {
  ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self);
  if (painter == nullptr) {
    return nullptr;
  }
  return DrawWithParam(context, PLArguments(args, count), 0, u"drawImage", [painter](const ImageDraw& record) {
    return painter->DrawImage(&record.param, record.image, record.clip);
  });
}

// A grid of (widthMesh + 1) x (heightMesh + 1) points counted in 64 bits;
// a negative side or a grid no view could hold gives false before anything
// is read, a destination view shorter than the grid null (no mesh).
PAINT_NATIVE(DrawMesh) {
  ZGLPaintContextInterface* painter = PLPaintContextClass::GetPaintContext(context, self);
  if (painter == nullptr) {
    return nullptr;
  }
  PLArguments a(args, count);
  const int32_t width = a.GetInt(2);
  const int32_t height = a.GetInt(3);
  uint64_t bytes = 0;
  // The sides are widened before 1 is added, because 2147483647 + 1 does not fit in 32 bits. Even
  // two such sides give 2 to the power 62, which fits in 64. A mesh of 2 by 3 cells needs 3 * 4 =
  // 12 points.
  const int64_t points = (int64_t{width} + 1) * (int64_t{height} + 1);
  // The signs are tested separately because the product can hide them: sides of -2 and -2 give -1
  // * -1 = 1 point. The grid's byte length must also fit in 32 bits.
  if (width < 0 || height < 0 || !RequiredByteLength(points, kPointBytes, bytes) || bytes > UINT32_MAX) {
    return context->NewBoolean(false);
  }
  std::vector<S2DVector> destination;
  std::vector<S2DVector> source;
  if (!PointsArgument(a.Get(0), static_cast<uint64_t>(points), destination)) {
    return nullptr;
  }
  // The source mesh is optional: a null or too short view is no error and reaches the painter as
  // null.
  const bool hasSource = PointsArgument(a.Get(1), static_cast<uint64_t>(points), source);
  // The lambda captures by reference, which holds because DrawWithParam calls it before returning,
  // while both meshes still exist.
  return DrawWithParam(context, a, 4, u"drawMesh", [&](const ImageDraw& record) {
    // The painter gets the number of cells per side, not of points; the arrays were checked for
    // one more point in each direction.
    return painter->DrawMesh(destination.data(), hasSource ? source.data() : nullptr, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), &record.param, record.image, record.clip);
  });
}

#undef PAINT_NATIVE

using Kind = PLNativeMethodKind;

// Appends the tail common to the shape methods by joining adjacent string literals. The callbacks
// read colour, depth and flags right after the head's parameters, so a change to a head moves
// those indexes.
#define PAINT_SHAPE(head) head u", int argb, double z = 0.0, int flags = 0"

// A row gives the script name, result type, parameter text, callback and kind. The callbacks read
// arguments by position, so the parameter text and the indexes in the callback have to change
// together.
const PLNativeMethod kTargetMethods[] = {
    {u"getTargetImage", u"Image", u"", &GetTarget<&ZGLPaintContextInterface::GetTargetImage>, Kind::constMethod,
     nullptr},
    {u"getTargetZBuffer", u"Image", u"", &GetTarget<&ZGLPaintContextInterface::GetTargetZBuffer>, Kind::constMethod,
     nullptr},
    {u"getViewPort", u"boolean", u"Rect rctView", &GetViewPort, Kind::constMethod, nullptr},
    {u"attachTargetImage", u"boolean", u"Image pImage, Image pZBuffer, Rect pView = null", &AttachTargetImage,
     Kind::method, nullptr},
    {u"detachTargetImage", u"boolean", u"", &DetachTargetImage, Kind::method, nullptr},
};

// Their callbacks name the member in their texts.
const PLNativeMethod kTransformationMethods[] = {
    {u"appendTransformation", u"boolean", u"Affine af, int nTransparency",
     &ApplyTransformation<&ZGLPaintContextInterface::AppendTransformation>, Kind::method, nullptr},
    {u"setTransformation", u"boolean", u"Affine af, int nTransparency",
     &ApplyTransformation<&ZGLPaintContextInterface::SetTransformation>, Kind::method, nullptr},
};

// Registered without the method name in userData, so callbacks here that raise a text pass their
// own name as a literal. A null result type marks a method without a result.
const PLNativeMethod kMethods[] = {
    {u"currentAffine", u"boolean", u"Affine af", &CurrentAffine, Kind::constMethod, nullptr},
    {u"currentTransparency", u"int", u"", &CurrentTransparency, Kind::constMethod, nullptr},
    {u"pushTransformation", u"boolean", u"", &StatusCall<&ZGLPaintContextInterface::PushTransformation>,
     Kind::method, nullptr},
    {u"popTransformation", u"boolean", u"", &StatusCall<&ZGLPaintContextInterface::PopTransformation>, Kind::method,
     nullptr},
    {u"resetTransformation", u"boolean", u"", &StatusCall<&ZGLPaintContextInterface::ResetTransformation>,
     Kind::method, nullptr},
    {u"setPaintFlags", nullptr, u"long nFlags = 0", &SetPaintFlags, Kind::method, nullptr},
    {u"getPaintFlags", u"long", u"", &GetPaintFlags, Kind::method, nullptr},
    {u"fillClearTarget", u"boolean", u"int argb = 0xFF000000, long flags = 0", &FillClearTarget, Kind::method,
     nullptr},
    {u"drawThinLine", u"boolean", PAINT_SHAPE(u"int x0, int y0, int x1, int y1"), &DrawThinLine, Kind::method,
     nullptr},
    {u"drawThinLines", u"boolean", PAINT_SHAPE(u"Vector2D pLines, int nLines"), &DrawThinLines, Kind::method,
     nullptr},
    {u"drawEllipse", u"boolean", PAINT_SHAPE(u"double xCenter, double yCenter, double rWidth, double rHeight"),
     &EllipseCall<&ZGLDrawContextInterface::DrawEllipse>, Kind::method, nullptr},
    {u"drawArc", u"boolean",
     PAINT_SHAPE(u"double xCenter, double yCenter, double rWidth, double rHeight, double radFirst, double radEnd"),
     &ArcCall<&ZGLDrawContextInterface::DrawArc>, Kind::method, nullptr},
    {u"drawBezier", u"boolean", PAINT_SHAPE(u"Vector2D pPoints, int nPoints"), &DrawBezier, Kind::method, nullptr},
    {u"fillRectangle", u"boolean", PAINT_SHAPE(u"int x, int y, int width, int height"), &FillRectangle,
     Kind::method, nullptr},
    {u"fillPolygon", u"boolean", PAINT_SHAPE(u"Vector2D vertices, int count"), &FillPolygon, Kind::method, nullptr},
    {u"fillEllipse", u"boolean", PAINT_SHAPE(u"double xCenter, double yCenter, double rWidth, double rHeight"),
     &EllipseCall<&ZGLDrawContextInterface::FillEllipse>, Kind::method, nullptr},
    {u"fillArc", u"boolean",
     PAINT_SHAPE(u"double xCenter, double yCenter, double rWidth, double rHeight, double radFirst, double radEnd"),
     &ArcCall<&ZGLDrawContextInterface::FillArc>, Kind::method, nullptr},
    {u"drawImage", u"boolean", u"PaintContext.PaintParam ppPaint, Image pSrcImage, Rect pSrcClip = null",
     &DrawImage, Kind::method, nullptr},
    {u"drawMesh", u"boolean",
     u"Vector2D pDstMesh, Vector2D pSrcMesh, int widthMesh, int heightMesh, PaintContext.PaintParam ppPaint, "
     u"Image pSrcImage, Rect pSrcClip = null",
     &DrawMesh, Kind::method, nullptr},
    {u"flush", u"boolean", u"", &StatusCall<&ZGLPaintContextInterface::Flush>, Kind::method, nullptr},
    {u"finish", u"boolean", u"", &StatusCall<&ZGLPaintContextInterface::Finish>, Kind::method, nullptr},
};

#undef PAINT_SHAPE

struct Constant {
  const char16_t* name;
  // 64 bits wide, so an unsigned flag word with its top bit set stays positive: 0x80000000 is
  // stored as 2147483648. Cast to int32_t first it would be -2147483648. LowWord turns both into
  // the same word.
  int64_t value;
};

// Flag words as the painter reads them (unsigned), except the one the
// scripts have always read sign-extended.
const Constant kConstants[] = {
    {u"paintApplyColorAdd", ZorvikGL::paintApplyColorAdd},
    {u"paintApplyColorMul", ZorvikGL::paintApplyColorMul},
    {u"paintApplyAlphaMul", ZorvikGL::paintApplyAlphaMul},
    {u"paintApplyColorMask", ZorvikGL::paintApplyColorMask},
    {u"paintMaskApply", ZorvikGL::paintMaskApply},
    {u"paintApplyShifter", ZorvikGL::paintApplyShifter},
    {u"paintFunctionAdd", ZorvikGL::paintFunctionAdd},
    {u"paintFunctionSub", ZorvikGL::paintFunctionSub},
    {u"paintFunctionMul", ZorvikGL::paintFunctionMul},
    {u"paintFunctionDiv", ZorvikGL::paintFunctionDiv},
    {u"paintFunctionMax", ZorvikGL::paintFunctionMax},
    {u"paintFunctionMin", ZorvikGL::paintFunctionMin},
    {u"paintFunctionMove", ZorvikGL::paintFunctionMove},
    {u"paintMultipleByAlpha", ZorvikGL::paintMultipleByAlpha},
    {u"paintDstAlphaMask", ZorvikGL::paintDstAlphaMask},
    {u"paintMaskFunction", ZorvikGL::paintMaskFunction},
    {u"paintFunctionShifter", ZorvikGL::paintFunctionShifter},
    {u"paintNoBlendAlpha", static_cast<int32_t>(ZorvikGL::paintNoBlendAlpha)},
    {u"paintNoProductOfAlpha", ZorvikGL::paintNoProductOfAlpha},
    {u"paintWithZOrder", ZorvikGL::paintWithZOrder},
    {u"paintWithZOrderNoWrite", ZorvikGL::paintWithZOrderNoWrite},
    {u"paintSmoothStretch", ZorvikGL::paintSmoothStretch},
    {u"paintUnsmoothStretch", ZorvikGL::paintUnsmoothStretch},
    {u"paintFixedPosition", ZorvikGL::paintFixedPosition},
    {u"paintPolygonShaped", ZorvikGL::paintPolygonShaped},
    {u"paintDelayable", ZorvikGL::paintDelayable},
    {u"paintOrderNoCare", ZorvikGL::paintOrderNoCare},
    {u"clearTargetColor", static_cast<int64_t>(ZorvikGL::clearTargetColor)},
    {u"clearTargetZBuffer", static_cast<int64_t>(ZorvikGL::clearTargetZBuffer)},
};
// Stops the build when a row is added or dropped without changing this number, since the constants
// are part of what scripts can see.
static_assert(std::size(kConstants) == 29);

}  // namespace PaintContextNatives

// The names defined here are the ones ReadPaintParam looks up, so both have to change together. A
// record left at these defaults has no matrix and no vertices, and is usable.
void PLPaintContextClass::PaintParamClass::DefineMembers(PLContext* context) {
  auto* instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  instanceTemplate->DefineIntegerMember(context, u"nFlags", 0, 0);
  // CreateMember hands back a reference that is not needed here, so it is released at once, as for
  // the other pointer members.
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"ptPaint", context->NewObjectPointer(u"Point")));
  instanceTemplate->DefineIntegerMember(context, u"nTransparency", 0, 0);
  instanceTemplate->DefineRealMember(context, u"zOrder", 0, 0.0);
  instanceTemplate->DefineIntegerMember(context, u"rgbColorParam", 0, 0);
  context->ReleaseObject(
      instanceTemplate->CreateMember(context, u"pAffine", context->NewPointer(nullptr, context->FindClass(u"Affine"))));
  // The view starts without data, which ReadPaintParam takes as "no vertices" and not as an error.
  context->ReleaseObject(instanceTemplate->CreateMember(
      context, u"pVertices", context->NewTypedArrayPointer(nullptr, elementFloat32, 0, -1)));
  instanceTemplate->DefineIntegerMember(context, u"countVertex", 0, 0);
}

void PLPaintContextClass::DefineMembers(PLContext* context) {
  using namespace PaintContextNatives;
  SetTemplate(new PLNativeObject(this));
  // Built, initialized and completed before the method tables are registered, because the
  // drawImage and drawMesh signatures name this type.
  auto* paramClass = new PaintParamClass(context->GetBuiltins().pClass, u"PaintParam");
  paramClass->SetOuterClass(this);
  paramClass->Initialize(context);
  paramClass->CompleteDefinition(context);
  context->ReleaseObject(CreateMember(context, u"PaintParam", paramClass));
  // Defined as const members of the class, so scripts can combine them into flag arguments but are
  // not meant to assign them.
  for (const Constant& constant : kConstants) {
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kTargetMethods, std::size(kTargetMethods));
  // Kept apart from the other two tables because ApplyTransformation needs its row's name at run
  // time.
  DefineNamedNativeMethods(context, this, kTransformationMethods, std::size(kTransformationMethods));
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLPaintContextClass::AcceptsEngineObject(VKLObject* object) {
  // Accepts any engine object with the paint interface, not just the class Construct creates. This
  // is why the draw callbacks have to check for the draw interface themselves.
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLPaintContextInterface::m_RuntimeClass) != nullptr;
}

ZorvikGL::ZGLPaintContextInterface* PLPaintContextClass::GetPaintContext(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZorvikGL::ZGLPaintContextInterface>(context, self, PaintContextNatives::kClassName);
}

bool PLPaintContextClass::ReadPaintParam(PLContext* context, ZorvikGL::ZGLPaintParam& param,
                                         ZorvikGL::ZGLAffine& affine, std::vector<ZorvikGL::S2DVector>& vertices,
                                         PLObject* paintParam) {
  using namespace PaintContextNatives;
  // The three outputs are reset first, so a caller may reuse them and members the script leaves
  // unset fall back to the defaults.
  param = ZGLPaintParam{};
  affine = ZorvikGL::kIdentityAffine;
  vertices.clear();
  PLObject* object = paintParam->Dereference();
  param.nFlags = LowWord(Structure2D::GetIntegerMember(context, object, u"nFlags"));
  // With no point set, ptPaint keeps its default from the reset above.
  WithMember(context, object, u"ptPaint", [&](PLObject* point) {
    if (point != nullptr) {
      param.ptPaint = {static_cast<int32_t>(Structure2D::GetIntegerMember(context, point, u"x")),
                       static_cast<int32_t>(Structure2D::GetIntegerMember(context, point, u"y"))};
    }
  });
  param.nTransparency = LowWord(Structure2D::GetIntegerMember(context, object, u"nTransparency"));
  param.zOrder = static_cast<float>(Structure2D::GetRealMember(context, object, u"zOrder"));
  param.rgbColorParam = LowWord(Structure2D::GetIntegerMember(context, object, u"rgbColorParam"));
  // param.pAffine is set only when the script gave a matrix, so the painter can tell "none" from
  // an identity matrix. It points at the caller's affine, which must outlive param.
  WithMember(context, object, u"pAffine", [&](PLObject* source) {
    if (source != nullptr) {
      PLAffineClass::ReadAffine(context, source, affine);
      param.pAffine = &affine;
    }
  });
  // Read before the vertex list, because the callback below needs the count to check the view.
  param.countVertex = LowWord(Structure2D::GetIntegerMember(context, object, u"countVertex"));
  bool usable = true;
  WithMember(context, object, u"pVertices", [&](PLObject* list) {
    PLTypedArrayPointer* pointer = AsTypedArrayPointer(list);
    // No vertices wanted, or no data to take them from, leaves usable true and param.pVertices as
    // it was reset.
    if (param.countVertex == 0 || pointer == nullptr || pointer->GetAddress() == nullptr) {
      return;
    }
    // More vertices than the view holds are refused before any is read.
    usable = PointsArgument(pointer, param.countVertex, vertices);
    // PointsArgument may have copied one point too many: for countVertex 3 and a view of 5 points
    // it copies 4, and the resize cuts that to 3. The address is taken after the resize and holds
    // only until the caller changes the vector.
    if (usable) {
      vertices.resize(param.countVertex);
      param.pVertices = vertices.data();
    }
  });
  // False only when a view with data was too short for countVertex. The other members are filled
  // in by then, but the caller should not draw with the record.
  return usable;
}

PLClass* MakePaintContextClass(PLClass* classClass, const char16_t* name) {
  return new PLPaintContextClass(classClass, name);
}

}  // namespace Palimor
