// The class "SpriteAction": timing, the target methods that build one cubic
// from a sprite's current value, and the curve methods that take the
// control points from a typed array.
#include "common/palimor/classes/pl_sprite_action_class.h"

#include <cstring>
#include <iterator>

#include "common/palimor/pl_typed_array_pointer.h"
#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikglx/sprite/zglx_sprite_action.h"

namespace Palimor {

// Turns script calls on a SpriteAction into timing values, cubic control points and flag bits
// stored in an engine ZGLSpriteAction. Each native method but the constructor goes through
// ThisAction, which locks the sprite recorded by SetOwner, if there is one, before it checks the
// script object. Target methods add TargetCall, which copies the target sprite's parameters before
// that lock, and let FillCubic write four points; curve methods read floats from an array view and
// let StoreCurve replace a whole curve. ActionObject finds the same recorded sprite through
// GetOwner when it lets the action go.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSpriteActionClass, "Palimor::PLSpriteActionClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSpriteActionClass::ActionObject, "Palimor::PLSpriteActionClass::ActionObject",
                            PLNativeObject)

namespace SpriteActionNatives {

using ZorvikGL::ZGLSprite;
using ZorvikGL::ZGLSpriteAction;
using Flags = ZGLSprite::Action;

constexpr const char16_t* kClassName = u"SpriteAction";
constexpr double kThird = 1.0 / 3.0;

#define SPRITE_ACTION_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t userData, PLObject* self, PLObject* const* args, int count)

// The action of `self` for the length of one method call. Once a sprite
// owns the action its frame update advances the action, and deletes it when
// it ends, under the sprite's lock: the call holds that lock too, and finds
// no action (the this-check fails) once the sprite has let go of it.
class ThisAction {
 public:
  // The lock comes before the this-check: checked first, the action could be deleted by the
  // sprite's frame update between the check and the lock, leaving a dangling pointer. An action
  // not yet given to a sprite has no recorded owner, so no lock is taken for it. A failed check
  // leaves m_pAction null, and the calling method then returns without touching anything.
  ThisAction(PLContext* context, PLObject* self) {
    ZGLSprite* owner = PLSpriteActionClass::GetOwner(self);
    if (owner != nullptr && owner->Lock(SSystem::WAIT_INFINITE) == 0) {
      m_pOwner = owner;
    }
    m_pAction = CheckNativeThis<ZGLSpriteAction>(context, self, kClassName);
  }
  ~ThisAction() {
    if (m_pOwner != nullptr) {
      m_pOwner->Unlock();
    }
  }
  // A copy would unlock the sprite a second time in its destructor, so the object stays in the
  // scope that made it.
  ThisAction(const ThisAction&) = delete;
  ThisAction& operator=(const ThisAction&) = delete;

  ZGLSpriteAction* Get() const { return m_pAction; }

 private:
  // Set only after Lock has returned 0, so the destructor undoes exactly the lock that was taken.
  ZGLSprite* m_pOwner = nullptr;
  ZGLSpriteAction* m_pAction = nullptr;
};

// The four control points of one cubic from p0 to p3; the ease factors
// place the inner points along the way (1 and 1: evenly).
template <typename Point, typename Combine>
void FillCubic(SSystem::SArray<Point>& curve, const Point& p0, const Point& p3, double a0, double a1,
               Combine combine) {
  // The second inner point is measured back from p3, not forward from p0. For an angle from 0 to
  // 90, factors 1 and 1 give 0, 30, 60, 90, which is even motion. The script default of 0 and 0
  // gives 0, 0, 90, 90, where both inner points sit on the ends and the motion starts and stops
  // softly. Emptying the array first makes a repeated call replace the curve instead of extending
  // it.
  curve.SetLength(0);
  curve.Add(p0);
  curve.Add(combine(p0, p3, a0 * kThird));
  curve.Add(combine(p3, p0, a1 * kThird));
  curve.Add(p3);
}

// from + (to - from) * factor, componentwise.
ZorvikGL::S3DVector Toward3(const ZorvikGL::S3DVector& from, const ZorvikGL::S3DVector& to, double factor) {
  return {from.x + (to.x - from.x) * factor, from.y + (to.y - from.y) * factor, from.z + (to.z - from.z) * factor};
}
ZorvikGL::ZGLDoublePoint Toward2(const ZorvikGL::ZGLDoublePoint& from, const ZorvikGL::ZGLDoublePoint& to,
                                 double factor) {
  return {from.x + (to.x - from.x) * factor, from.y + (to.y - from.y) * factor};
}
double Toward1(const double& from, const double& to, double factor) { return from + (to - from) * factor; }

// The sprite argument of a target method and its parameter block, copied
// under its lock (the frame update writes the block under it) before the
// action's owner is locked, as the lock order asks.
struct TargetSprite {
  // An argument that is no sprite leaves sprite null and the block at its defaults; TargetCall
  // turns that into the script exception.
  explicit TargetSprite(PLObject* argument) : sprite(PLSpriteClass::GetSpriteArg(argument)) {
    if (sprite != nullptr) {
      block = sprite->CopyParameter();
    }
  }
  ZGLSprite* sprite;
  ZGLSprite::Parameter block{};
};

// The this-check, then the sprite argument (raising the method's null text
// when it is absent or no sprite); both null on failure.
struct TargetCall {
  // Members are built in the order they are declared, so target has finished with its sprite's
  // lock before access takes the owner's. Moving access above target would nest the two locks.
  // When the this-check fails its own error stands and the argument is not looked at. When the
  // argument is null, action is cleared too, so callers need to test action alone.
  TargetCall(PLContext* context, PLObject* self, PLObject* const* args, int count, const char16_t* method)
      : target(PLArguments(args, count).Get(0)), access(context, self), action(access.Get()), arguments(args, count) {
    if (action == nullptr) {
      return;
    }
    sprite = target.sprite;
    if (sprite == nullptr) {
      action = nullptr;
      SSystem::SString text(u"SpriteAction.");
      text += method;
      text += u" の引数が null です";
      RaiseNative(context, text.GetString());
    }
  }
  const TargetSprite target;
  // Lives as long as the TargetCall, so the owner's lock is held until the native method returns,
  // covering the writes to the curve and the flags.
  const ThisAction access;
  ZGLSpriteAction* action;
  ZGLSprite* sprite = nullptr;
  PLArguments arguments;
};

// The engine action is allocated only after the check on self has passed, so a refused constructor
// call leaves nothing to free.
SPRITE_ACTION_NATIVE(Construct) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    native->AttachNativeObject(new ZGLSpriteAction);
  }
  return nullptr;
}

SPRITE_ACTION_NATIVE(SetActionType) {
  const ThisAction access(context, self);
  if (ZGLSpriteAction* action = access.Get()) {
    action->m_type = static_cast<uint32_t>(PLArguments(args, count).GetInt(0));
  }
  return nullptr;
}

SPRITE_ACTION_NATIVE(SetDuration) {
  const ThisAction access(context, self);
  if (ZGLSpriteAction* action = access.Get()) {
    const PLArguments arguments(args, count);
    // Both values are written on each call. setDuration(500) after setDuration(500, 200) therefore
    // puts the delay back to its declared default of 0.
    action->m_msecDuration = static_cast<uint32_t>(arguments.GetInt(0));
    action->m_msecDelay = static_cast<uint32_t>(arguments.GetInt(1));
  }
  return nullptr;
}

SPRITE_ACTION_NATIVE(SetMoveTo) {
  const TargetCall call(context, self, args, count, NativeMethodName(userData));
  if (call.action == nullptr) {
    return nullptr;
  }
  const ZGLSprite::Parameter& block = call.target.block;
  // The start is the sprite's position at the time of this call. If the sprite is moved
  // afterwards, the stored points stay as they are. The end takes its z from the sprite as well,
  // so all four points share one z and the move stays in the plane.
  const ZorvikGL::S3DVector from = {block.vDst.x, block.vDst.y, block.vDst.z};
  const ZorvikGL::S3DVector to = {call.arguments.GetReal(1), call.arguments.GetReal(2), block.vDst.z};
  FillCubic(call.action->m_curveMove, from, to, call.arguments.GetReal(3), call.arguments.GetReal(4), Toward3);
  // The bit is added to those already set, so one action can carry a move, a zoom and a rotation
  // set by separate calls.
  call.action->m_flagsSet |= Flags::flagMove;
  return nullptr;
}

SPRITE_ACTION_NATIVE(SetZoomTo) {
  const TargetCall call(context, self, args, count, NativeMethodName(userData));
  if (call.action == nullptr) {
    return nullptr;
  }
  const ZorvikGL::ZGLDoublePoint to = {call.arguments.GetReal(1), call.arguments.GetReal(2)};
  FillCubic(call.action->m_curveZoom, call.target.block.vZoom, to, call.arguments.GetReal(3),
            call.arguments.GetReal(4), Toward2);
  call.action->m_flagsSet |= Flags::flagZoom;
  return nullptr;
}

SPRITE_ACTION_NATIVE(SetRotationTo) {
  const TargetCall call(context, self, args, count, NativeMethodName(userData));
  if (call.action == nullptr) {
    return nullptr;
  }
  // A rotation has one target value where move and zoom have two, so the ease factors are
  // arguments 2 and 3 here, not 3 and 4.
  FillCubic(call.action->m_curveAngle, call.target.block.zAngle, call.arguments.GetReal(1),
            call.arguments.GetReal(2), call.arguments.GetReal(3), Toward1);
  call.action->m_flagsSet |= Flags::flagAngle;
  return nullptr;
}

// setTransparencyTo, setFilterTo and setFilter2To: a straight curve from the
// sprite's integer value to the integer argument.
struct ScalarTarget {
  // Used in the text of the null exception, in place of the name the other target methods take
  // from userData.
  const char16_t* name;
  // Pointers to members let one function body serve three pairs of parameter and curve; the
  // int32_t value is widened to double when the curve is filled.
  int32_t ZGLSprite::Parameter::*field;
  SSystem::SArray<double> ZGLSpriteAction::*curve;
  uint32_t flag;
};
// SetScalarTo<index> picks its row by position, so a change of order here must be made in kMethods
// too.
constexpr ScalarTarget kScalarTargets[] = {
    {u"setTransparencyTo", &ZGLSprite::Parameter::nTransparency, &ZGLSpriteAction::m_curveTransparency,
     Flags::flagTransparency},
    {u"setFilterTo", &ZGLSprite::Parameter::paramFilter, &ZGLSpriteAction::m_curveFilter, Flags::flagFilter},
    {u"setFilter2To", &ZGLSprite::Parameter::paramFilter2, &ZGLSpriteAction::m_curveFilter2, Flags::flagFilter2},
};

// The index is a template argument so that each instance is an ordinary function with the native
// signature, whose address fits in the method table.
template <int index>
SPRITE_ACTION_NATIVE(SetScalarTo) {
  const ScalarTarget& target = kScalarTargets[index];
  const TargetCall call(context, self, args, count, target.name);
  if (call.action == nullptr) {
    return nullptr;
  }
  const double from = call.target.block.*target.field;
  // Both factors are fixed at 1, which spaces the points evenly: from 100 to 400 the curve is 100,
  // 200, 300, 400.
  FillCubic(call.action->*target.curve, from, static_cast<double>(call.arguments.GetInt(1)), 1.0, 1.0, Toward1);
  call.action->m_flagsSet |= target.flag;
  return nullptr;
}

// The floats of a curve argument: a typed array or structure view, read as
// consecutive floats (as many as its byte length holds whole groups of
// width); empty for anything else.
SSystem::SArray<float> ReadCurveFloats(PLObject* argument, unsigned width) {
  SSystem::SArray<float> floats;
  PLObject* target = argument != nullptr ? argument->Dereference() : nullptr;
  const int type = target != nullptr ? target->GetTypeCode() : 0;
  if (type != typeTypedArrayPointer && type != typeStructuredPointer) {
    return floats;
  }
  // The division drops an incomplete last group. A view of 20 bytes read with width 2 has 20 / 8 =
  // 2 groups, so four floats are copied and the last four bytes are left out; with width 1 all
  // five floats are read. A view shorter than one group gives 0 and an empty result.
  const uint32_t groups = static_cast<PLTypedArrayPointer*>(target)->GetByteLength() / (width * sizeof(float));
  const uint8_t* bytes = groups > 0 ? GetStructureArrayBytes(target, groups, width * sizeof(float)) : nullptr;
  if (bytes == nullptr) {
    return floats;
  }
  floats.SetLength(groups * width);
  // Copying bytes asks no float alignment of the script's memory. At this point groups is at least
  // 1, so floats[0] exists.
  std::memcpy(&floats[0], bytes, static_cast<size_t>(groups) * width * sizeof(float));
  return floats;
}

// Which curve a curve method replaces, its width in floats and its bits.
enum class Curve { move, center, zoom, angle, transparency, filter, filter2 };
struct CurveRow {
  Curve curve;
  unsigned width;
  uint32_t flags;
};
// SetCurve<index> picks its row by position, so the order must stay in step with the SetCurve
// entries of kMethods. The width says how many floats form one control point.
constexpr CurveRow kCurveRows[] = {
    {Curve::move, 2, Flags::flagMove},         {Curve::center, 2, Flags::flagCenter},
    {Curve::zoom, 2, Flags::flagZoom},         {Curve::angle, 1, Flags::flagAngle},
    {Curve::transparency, 1, Flags::flagTransparency}, {Curve::filter, 1, Flags::flagFilter},
    {Curve::filter2, 1, Flags::flagFilter2},
};

// Replaces one curve with the floats given, widened to double. Move points get z 0, so 1, 2, 3, 4
// becomes (1, 2, 0) and (3, 4, 0). The number of points is not fixed at four here; an empty input
// leaves the curve empty.
void StoreCurve(ZGLSpriteAction* action, Curve curve, const SSystem::SArray<float>& floats) {
  SSystem::SArray<double>* values = nullptr;
  switch (curve) {
    case Curve::move:
      action->m_curveMove.SetLength(0);
      // Testing i + 1 against the length, rather than i against the length minus 1, keeps the
      // unsigned arithmetic from wrapping when there are no floats.
      for (unsigned i = 0; i + 1 < floats.GetLength(); i += 2) {
        action->m_curveMove.Add({floats[i], floats[i + 1], 0.0});
      }
      return;
    case Curve::center:
    case Curve::zoom: {
      auto& points = curve == Curve::center ? action->m_curveCenter : action->m_curveZoom;
      points.SetLength(0);
      for (unsigned i = 0; i + 1 < floats.GetLength(); i += 2) {
        points.Add({floats[i], floats[i + 1]});
      }
      return;
    }
    case Curve::angle:
      values = &action->m_curveAngle;
      break;
    case Curve::transparency:
      values = &action->m_curveTransparency;
      break;
    case Curve::filter:
      values = &action->m_curveFilter;
      break;
    case Curve::filter2:
      values = &action->m_curveFilter2;
      break;
  }
  // The cases that fill points have returned by now, and each remaining case has set values, so
  // the pointer is not null here.
  values->SetLength(0);
  for (unsigned i = 0; i < floats.GetLength(); ++i) {
    values->Add(floats[i]);
  }
}

template <int index>
SPRITE_ACTION_NATIVE(SetCurve) {
  const ThisAction access(context, self);
  ZGLSpriteAction* action = access.Get();
  if (action == nullptr) {
    return nullptr;
  }
  const CurveRow& row = kCurveRows[index];
  const PLArguments arguments(args, count);
  StoreCurve(action, row.curve, ReadCurveFloats(arguments.Get(0), row.width));
  // fOffset decides which of the action's two flag sets receives the curve's bits; a missing or
  // null argument counts as false and selects m_flagsSet.
  PLObject* offset = arguments.GetObject(1);
  (offset != nullptr && offset->IsTrue() ? action->m_flagsAdd : action->m_flagsSet) |= row.flags;
  return nullptr;
}

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;

// Each row gives the script name, the result type (null for these setters), the parameter list
// with its defaults, and the function. The defaults in the text are what a script gets when it
// leaves an argument out.
const PLNativeMethod kMethods[] = {
    {u"setActionType", nullptr, u"int type = 0", &SetActionType, kMethod, nullptr},
    {u"setDuration", nullptr, u"int msecDuration = 0, int msecDelay = 0", &SetDuration, kMethod, nullptr},
    {u"setMoveTo", nullptr, u"Sprite sprite, double x, double y, double a0 = 0.0, double a1 = 0.0", &SetMoveTo,
     kMethod, nullptr},
    {u"setZoomTo", nullptr, u"Sprite sprite, double x, double y, double a0 = 0.0, double a1 = 0.0", &SetZoomTo,
     kMethod, nullptr},
    {u"setRotationTo", nullptr, u"Sprite sprite, double z, double a0 = 0.0, double a1 = 0.0", &SetRotationTo,
     kMethod, nullptr},
    {u"setTransparencyTo", nullptr, u"Sprite sprite, int nTransparency = 0", &SetScalarTo<0>, kMethod, nullptr},
    {u"setFilterTo", nullptr, u"Sprite sprite, int paramFilter = 0", &SetScalarTo<1>, kMethod, nullptr},
    {u"setFilter2To", nullptr, u"Sprite sprite, int paramFilter = 0", &SetScalarTo<2>, kMethod, nullptr},
    {u"setBezierCurve", nullptr, u"Vector2D bzCurve, boolean fOffset = false", &SetCurve<0>, kMethod, nullptr},
    {u"setCenterCurve", nullptr, u"Vector2D bzCurve, boolean fOffset = false", &SetCurve<1>, kMethod, nullptr},
    {u"setZoomCurve", nullptr, u"Vector2D bzCurve, boolean fOffset = false", &SetCurve<2>, kMethod, nullptr},
    {u"setAngleCurve", nullptr, u"Float32Pointer bzCurve, boolean fOffset = false", &SetCurve<3>, kMethod, nullptr},
    {u"setTransparencyCurve", nullptr, u"Float32Pointer bzCurve, boolean fOffset = false", &SetCurve<4>, kMethod,
     nullptr},
    {u"setFilterParamCurve", nullptr, u"Float32Pointer bzCurve, boolean fOffset = false", &SetCurve<5>, kMethod,
     nullptr},
    {u"setFilter2ParamCurve", nullptr, u"Float32Pointer bzCurve, boolean fOffset = false", &SetCurve<6>, kMethod,
     nullptr},
};

}  // namespace SpriteActionNatives

void PLSpriteActionClass::DefineMembers(PLContext* context) {
  using namespace SpriteActionNatives;
  // The template is an ActionObject rather than a plain PLNativeObject, so that copies made
  // through NewEmptyCopy also let their action go under the owner's lock.
  SetTemplate(new ActionObject(this));
  DefineIntegerMember(context, u"actionOnce", Flags::typeOnce, modifierConst);
  DefineIntegerMember(context, u"actionLoop", Flags::typeLoop, modifierConst);
  DefineIntegerMember(context, u"actionTurn", Flags::typeTurn, modifierConst);
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  // The target methods ask NativeMethodName(userData) for their name in error text, which is why
  // the table is registered through the naming variant.
  DefineNamedNativeMethods(context, this, kMethods, std::size(kMethods));
}

void PLSpriteActionClass::SetOwner(PLContext* context, PLObject* action, ZorvikGL::ZGLSprite* sprite) {
  PLObject* target = action != nullptr ? action->Dereference() : nullptr;
  auto* native = target != nullptr ? vkl_cast<PLNativeObject>(target) : nullptr;
  PLObject* borrowed = native != nullptr ? PLSpriteClass::NewBorrowedSprite(context, sprite) : nullptr;
  if (borrowed != nullptr) {
    // The action's list of referenced objects is where GetOwner later looks. The list takes its
    // own reference, so the one from creation is released right after. A null sprite or an object
    // that is not native records nothing.
    native->AddReferencedObject(borrowed);
    context->ReleaseObject(borrowed);
  }
}

ZorvikGL::ZGLSprite* PLSpriteActionClass::GetOwner(PLObject* action) {
  PLObject* target = action != nullptr ? action->Dereference() : nullptr;
  auto* native = target != nullptr ? vkl_cast<PLNativeObject>(target) : nullptr;
  const int32_t count = native != nullptr ? native->GetReferencedObjectCount() : 0;
  // Takes the first entry that still yields a sprite; entries that yield none are skipped, so
  // other referenced objects do no harm.
  for (int32_t i = 0; i < count; ++i) {
    if (ZorvikGL::ZGLSprite* sprite = PLSpriteClass::GetSpriteArg(native->GetReferencedObject(i))) {
      return sprite;
    }
  }
  return nullptr;
}

// The release is done here because the base destructor would let the action go without the
// sprite's lock, and GetOwner needs the referenced objects, which are still present at this point.
PLSpriteActionClass::ActionObject::~ActionObject() { ReleaseUnderOwner(); }

void PLSpriteActionClass::ActionObject::Reset(PLContext* context) {
  // Comes before the base reset for the same reason: afterwards the release would no longer be
  // covered by the lock.
  ReleaseUnderOwner();
  PLNativeObject::Reset(context);
}

PLGenericObject* PLSpriteActionClass::ActionObject::NewEmptyCopy(PLContext*) { return new ActionObject(*this); }

// Does nothing when no owner is recorded, as for an action that was never added to a sprite;
// letting go is then left to PLNativeObject.
void PLSpriteActionClass::ActionObject::ReleaseUnderOwner() {
  ZorvikGL::ZGLSprite* owner = GetOwner(this);
  if (owner != nullptr && owner->Lock(SSystem::WAIT_INFINITE) == 0) {
    ReleaseNativeObject();
    owner->Unlock();
  }
}

bool PLSpriteActionClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLSpriteAction::m_RuntimeClass) != nullptr;
}

PLClass* MakeSpriteActionClass(PLClass* classClass, const char16_t* name) {
  return new PLSpriteActionClass(classClass, name);
}

}  // namespace Palimor
