// The class "SpriteMouseListener": its objects' engine operations, which
// run the script handlers, and the queries of the pointer states.
#include "common/palimor/classes/pl_sprite_mouse_listener_class.h"

#include <cstring>
#include <iterator>
#include <optional>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_sprite_listener_call.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"

namespace Palimor {

// Passes engine mouse events on a sprite to the script handler of the same event and answers
// script queries about the stored pointer states. Move and leave events go through the engine base
// class first and then to the handler; the button events go straight to CallPointHandler, while
// leave and wheel build their own argument lists. All of them share the four kept values in
// m_arguments: slot 0 is x, 1 is y, 2 the flags and 3 the wheel delta. The natives below work on
// copies of the pointer states, and kMethods ties them and the handler names to the script class
// when DefineMembers runs.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSpriteMouseListener, "Palimor::PLSpriteMouseListener", PLGenericObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSpriteMouseListenerClass, "Palimor::PLSpriteMouseListenerClass", PLClass)

bool PLSpriteMouseListener::CallPointHandler(const char16_t* name, ZGLSprite* sprite, double xPos, double yPos,
                                             uint64_t nFlags) {
  // One captured address keeps the argument maker inside the function
  // object, with no allocation per event.
  const struct {
    double x, y;
    // Unsigned as the engine delivers them; they turn signed only when the script Integer is made.
    uint64_t flags;
  } point = {xPos, yPos, nFlags};
  // Creating this claims nothing yet: CallSpriteHandler enters and leaves it through the pointer
  // given as the last member. It must stay in this scope, since both that pointer and the lambda
  // refer to it.
  PLKeptHandlerArguments::Use kept(m_arguments);
  // The braces fill PLSpriteHandlerCall by position, so a member added in its middle would shift
  // these. The null is afterValue: nothing is to be done with the arguments afterwards.
  return CallSpriteHandler({m_pMachine, this, sprite, name, [&point, &kept](PLContext* context, PLObject** args) {
                              // args starts after the sprite, so args[0] is the handler's second
                              // parameter. Here argument index and kept slot happen to agree; in
                              // the leave and wheel handlers they do not.
                              args[0] = kept.Real(context, 0, point.x);
                              args[1] = kept.Real(context, 1, point.y);
                              // The cast keeps the bits: flags with the top bit set reach the
                              // script as a negative long.
                              args[2] = kept.Integer(context, 2, static_cast<int64_t>(point.flags), integerInt64);
                              // The count must equal the number of entries written above.
                              return 3;
                            }, nullptr, &kept});
}

bool PLSpriteMouseListener::OnMouseMove(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags,
                                        uint64_t nExtra) {
  // Called for its effect on the state alone; its result is dropped and the handler's answer
  // decides. Because it comes first, a handler that asks getMousePointAt sees the position of this
  // very move.
  ZGLSpriteMouseStateListener::OnMouseMove(sprite, xPos, yPos, nFlags, nExtra);
  return CallPointHandler(u"onMouseMove", sprite, xPos, yPos, nFlags);
}

void PLSpriteMouseListener::OnMouseLeave(ZGLSprite* sprite, uint64_t nFlags, uint64_t nExtra) {
  // The base updates the state before the handler runs, so queries made inside onMouseLeave
  // already reflect the leave.
  ZGLSpriteMouseStateListener::OnMouseLeave(sprite, nFlags, nExtra);
  PLKeptHandlerArguments::Use kept(m_arguments);
  CallSpriteHandler({m_pMachine, this, sprite, u"onMouseLeave", [nFlags, &kept](PLContext* context, PLObject** args) {
                       // The flags are the first argument but still use slot 2. Slots 0 and 1 hold
                       // Reals, so an Integer put there could not be written in place and would
                       // displace the kept value at each change of event.
                       args[0] = kept.Integer(context, 2, static_cast<int64_t>(nFlags), integerInt64);
                       return 1;
                     }, nullptr, &kept});
}

bool PLSpriteMouseListener::OnMouseWheel(ZGLSprite* sprite, int zDelta, double xPos, double yPos, uint64_t nFlags,
                                         uint64_t) {
  // The lambda below captures by reference, which holds because the handler runs on this thread
  // and ends before the operation returns.
  PLKeptHandlerArguments::Use kept(m_arguments);
  return CallSpriteHandler({m_pMachine, this, sprite, u"onMouseWheel", [&](PLContext* context, PLObject** args) {
                              // The delta comes first for the script but lives in slot 3, the last
                              // of kValues, so arguments 0, 1, 2, 3 use slots 3, 0, 1, 2. It stays
                              // signed: a delta of -120 arrives as -120.
                              args[0] = kept.Integer(context, 3, zDelta, integerInt32);
                              args[1] = kept.Real(context, 0, xPos);
                              args[2] = kept.Real(context, 1, yPos);
                              args[3] = kept.Integer(context, 2, static_cast<int64_t>(nFlags), integerInt64);
                              return 4;
                            }, nullptr, &kept});
}

// Defines one engine override that hands its event to CallPointHandler and returns the handler's
// truth value; the extra word is ignored. The script name must be spelled as in kMethods, for a
// name without a script body calls nothing and answers false.
#define PL_MOUSE_BUTTON_HANDLER(Operation, script)                                                              \
  bool PLSpriteMouseListener::Operation(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t) { \
    return CallPointHandler(script, sprite, xPos, yPos, nFlags);                                                \
  }
PL_MOUSE_BUTTON_HANDLER(OnLButtonDown, u"onLButtonDown")
PL_MOUSE_BUTTON_HANDLER(OnLButtonUp, u"onLButtonUp")
PL_MOUSE_BUTTON_HANDLER(OnLButtonDblClk, u"onLButtonDblClk")
PL_MOUSE_BUTTON_HANDLER(OnRButtonDown, u"onRButtonDown")
PL_MOUSE_BUTTON_HANDLER(OnRButtonUp, u"onRButtonUp")
PL_MOUSE_BUTTON_HANDLER(OnRButtonDblClk, u"onRButtonDblClk")
PL_MOUSE_BUTTON_HANDLER(OnMButtonDown, u"onMButtonDown")
PL_MOUSE_BUTTON_HANDLER(OnMButtonUp, u"onMButtonUp")
PL_MOUSE_BUTTON_HANDLER(OnMButtonDblClk, u"onMButtonDblClk")
PL_MOUSE_BUTTON_HANDLER(AfterLButtonDown, u"afterLButtonDown")
PL_MOUSE_BUTTON_HANDLER(AfterLButtonUp, u"afterLButtonUp")
PL_MOUSE_BUTTON_HANDLER(AfterLButtonDblClk, u"afterLButtonDblClk")
PL_MOUSE_BUTTON_HANDLER(AfterRButtonDown, u"afterRButtonDown")
PL_MOUSE_BUTTON_HANDLER(AfterRButtonUp, u"afterRButtonUp")
PL_MOUSE_BUTTON_HANDLER(AfterRButtonDblClk, u"afterRButtonDblClk")
PL_MOUSE_BUTTON_HANDLER(AfterMButtonDown, u"afterMButtonDown")
PL_MOUSE_BUTTON_HANDLER(AfterMButtonUp, u"afterMButtonUp")
PL_MOUSE_BUTTON_HANDLER(AfterMButtonDblClk, u"afterMButtonDblClk")
#undef PL_MOUSE_BUTTON_HANDLER

PLSpriteMouseListener* PLSpriteMouseListener::FromValue(PLObject* value) {
  // Both a null value and a reference that leads to nothing end as null here.
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  // The run-time class check turns objects of other classes into null, which ThisListener relies
  // on to raise.
  return target != nullptr ? static_cast<PLSpriteMouseListener*>(target->DynamicCast(&m_RuntimeClass)) : nullptr;
}

// The copy takes over the class only: it starts with the pointer state of a new listener and no
// kept arguments, so two listeners do not share values. Without a context it stays on this
// listener's machine.
PLGenericObject* PLSpriteMouseListener::NewEmptyCopy(PLContext* context) {
  return new PLSpriteMouseListener(m_pClass, context != nullptr ? context->GetMachine() : m_pMachine);
}

namespace SpriteMouseListenerNatives {

using State = ZorvikGL::ZGLSpriteMouseStateListener::PointerState;

#define MOUSE_LISTENER_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

// The check of `this`: its listener, or null after raising.
PLSpriteMouseListener* ThisListener(PLContext* context, PLObject* self) {
  PLSpriteMouseListener* listener = PLSpriteMouseListener::FromValue(self);
  if (listener == nullptr) {
    // Raising does not leave the function, so callers must test for null and return before they
    // use the listener.
    RaiseNative(context, u"this が SpriteMouseStateListener ではありません");
  }
  return listener;
}

// A copy of the state of the index argument (compared unsigned), or none.
std::optional<State> StateAt(PLSpriteMouseListener* listener, PLObject* const* args, int count) {
  // A negative index needs no test of its own: -1 becomes 4294967295, which lies past the end of
  // the list and gives none.
  return listener->GetPointerState(static_cast<uint32_t>(PLArguments(args, count).GetInt(0)));
}

MOUSE_LISTENER_NATIVE(GetPointerCount) {
  PLSpriteMouseListener* listener = ThisListener(context, self);
  return listener != nullptr ? context->NewInteger(listener->GetPointerCount(), integerInt32) : nullptr;
}

MOUSE_LISTENER_NATIVE(FindMouseIndexById) {
  PLSpriteMouseListener* listener = ThisListener(context, self);
  if (listener == nullptr) {
    return nullptr;
  }
  const auto id = static_cast<uint32_t>(PLArguments(args, count).GetInt(0));
  // Stays -1 when no record matches, and doubles as the loop condition, so the first match ends
  // the search. With pointer ids 7 and 9, a search for 9 gives 1.
  int32_t found = -1;
  // Read record by record: the events may change the list meanwhile.
  for (unsigned i = 0; found < 0; ++i) {
    const std::optional<State> state = listener->GetPointerState(i);
    // The end of the list shows as a missing state; a count taken beforehand could be out of date
    // by now.
    if (!state) {
      break;
    }
    if (state->idPointer == id) {
      found = static_cast<int32_t>(i);
    }
  }
  return context->NewInteger(found, integerInt32);
}

MOUSE_LISTENER_NATIVE(GetMousePointAt) {
  PLSpriteMouseListener* listener = ThisListener(context, self);
  const std::optional<State> state = listener != nullptr ? StateAt(listener, args, count) : std::nullopt;
  // Two cases meet here: a wrong this, which has raised, and an index past the end, which answers
  // a plain null.
  if (!state) {
    return nullptr;
  }
  PLObject* point = Structure2D::NewByName(context, u"Vector2D");
  Structure2D::SetRealMember(context, point, u"x", state->x);
  Structure2D::SetRealMember(context, point, u"y", state->y);
  return point;
}

// One body serves both buttons; the template argument picks the byte of the state to test.
template <uint8_t State::*pressed>
MOUSE_LISTENER_NATIVE(IsButtonDownAt) {
  PLSpriteMouseListener* listener = ThisListener(context, self);
  if (listener == nullptr) {
    return nullptr;
  }
  const std::optional<State> state = StateAt(listener, args, count);
  // An index past the end answers false, not null as getMousePointAt does.
  return context->NewBoolean(state && (*state).*pressed != 0);
}

MOUSE_LISTENER_NATIVE(EnumerateLDownPoints) {
  PLSpriteMouseListener* listener = ThisListener(context, self);
  if (listener == nullptr) {
    return nullptr;
  }
  // Coordinates lie flat as x, y, x, y, in the layout of the Vector2D array they are copied into.
  SSystem::SArray<float> points;
  for (unsigned i = 0;; ++i) {
    const std::optional<State> state = listener->GetPointerState(i);
    if (!state) {
      break;
    }
    if (state->bLeftDown != 0) {
      points.Add(static_cast<float>(state->x));
      points.Add(static_cast<float>(state->y));
    }
  }
  // Two floats make one point: three pressed pointers give length 6, total 3 and a copy of 24
  // bytes.
  const uint32_t total = points.GetLength() / 2;
  PLObject* array = context->NewStructure(u"Vector2D", total);
  // With no pointer pressed the bytes are not asked for, which also keeps &points[0] from being
  // taken on an empty array.
  uint8_t* bytes = total > 0 ? GetStructureArrayBytes(array, total, 2 * sizeof(float)) : nullptr;
  if (bytes != nullptr) {
    std::memcpy(bytes, &points[0], points.GetLength() * sizeof(float));
  }
  return array;
}

MOUSE_LISTENER_NATIVE(GetMouseID) {
  // Keeps the low 16 bits, so the result is 0 to 65535 and fits an int: flags 0x20005 give 5. It
  // is a class function and does not look at self.
  return context->NewInteger(PLArguments(args, count).GetLong(0) & 0xFFFF, integerInt32);
}

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;
constexpr PLNativeMethodKind kConst = PLNativeMethodKind::constMethod;
// Must list the parameters in the order CallPointHandler fills them, after the sprite.
constexpr const char16_t* kPointArguments = u"Sprite sprite, double xPos, double yPos, long nFlags";

#define MOUSE_BUTTON_ROW(name) {name, u"boolean", kPointArguments, &SpriteHandlerDefault, kMethod, nullptr}

// An event on a listener without a script body calls nothing, so SpriteHandlerDefault answers only
// when the method itself is called.
const PLNativeMethod kMethods[] = {
    {u"getPointerCount", u"int", u"", &GetPointerCount, kConst, nullptr},
    {u"findMouseIndexById", u"int", u"int idMouse", &FindMouseIndexById, kConst, nullptr},
    {u"getMousePointAt", u"Vector2D", u"int i", &GetMousePointAt, kConst, nullptr},
    {u"isLButtonDownAt", u"boolean", u"int i", &IsButtonDownAt<&State::bLeftDown>, kConst, nullptr},
    {u"isRButtonDownAt", u"boolean", u"int i", &IsButtonDownAt<&State::bRightDown>, kConst, nullptr},
    {u"enumerateLDownPoints", u"Vector2D", u"", &EnumerateLDownPoints, kConst, nullptr},
    MOUSE_BUTTON_ROW(u"onMouseMove"),
    {u"onMouseLeave", nullptr, u"Sprite sprite, long nFlags", &SpriteHandlerDefault, kMethod, nullptr},
    {u"onMouseWheel", u"boolean", u"Sprite sprite, int zDelta, double xPos, double yPos, long nFlags",
     &SpriteHandlerDefault, kMethod, nullptr},
    MOUSE_BUTTON_ROW(u"onLButtonDown"),
    MOUSE_BUTTON_ROW(u"onLButtonUp"),
    MOUSE_BUTTON_ROW(u"onLButtonDblClk"),
    MOUSE_BUTTON_ROW(u"onRButtonDown"),
    MOUSE_BUTTON_ROW(u"onRButtonUp"),
    MOUSE_BUTTON_ROW(u"onRButtonDblClk"),
    MOUSE_BUTTON_ROW(u"onMButtonDown"),
    MOUSE_BUTTON_ROW(u"onMButtonUp"),
    MOUSE_BUTTON_ROW(u"onMButtonDblClk"),
    MOUSE_BUTTON_ROW(u"afterLButtonDown"),
    MOUSE_BUTTON_ROW(u"afterLButtonUp"),
    MOUSE_BUTTON_ROW(u"afterLButtonDblClk"),
    MOUSE_BUTTON_ROW(u"afterRButtonDown"),
    MOUSE_BUTTON_ROW(u"afterRButtonUp"),
    MOUSE_BUTTON_ROW(u"afterRButtonDblClk"),
    MOUSE_BUTTON_ROW(u"afterMButtonDown"),
    MOUSE_BUTTON_ROW(u"afterMButtonUp"),
    MOUSE_BUTTON_ROW(u"afterMButtonDblClk"),
    {u"getMouseID", u"int", u"long nFlags", &GetMouseID, PLNativeMethodKind::classFunction, nullptr},
};
#undef MOUSE_BUTTON_ROW

}  // namespace SpriteMouseListenerNatives

void PLSpriteMouseListenerClass::DefineMembers(PLContext* context) {
  using namespace SpriteMouseListenerNatives;
  // The template is itself a listener of this class, bound to the context's machine.
  SetTemplate(new PLSpriteMouseListener(this, context->GetMachine()));
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

PLClass* MakeSpriteMouseListenerClass(PLClass* classClass, const char16_t* name) {
  // The class has no members of its own yet; DefineMembers adds them.
  return new PLSpriteMouseListenerClass(classClass, name);
}

}  // namespace Palimor
