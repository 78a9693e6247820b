// The class "VirtualInput", its event and command classes and their
// conversions.
#include "common/palimor/classes/pl_virtual_input_class.h"

#include <cstring>
#include <iterator>

#include "common/palimor/classes/pl_input_stream_class.h"
#include "common/palimor/classes/pl_lettering_classes.h"
#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/classes/pl_widget_class_support.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikglx/sprite/zglx_virtual_input.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"

namespace Palimor {

// The two nested classes derive straight from PLClass because their instances are plain generic
// objects with members. VirtualInput itself wraps an engine object, so it needs the native-object
// base.
VKL_IMPLEMENT_RUNTIME_CLASS(PLVirtualInputClass, "Palimor::PLVirtualInputClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLVirtualInputClass::InputEventClass, "Palimor::PLVirtualInputClass::InputEventClass",
                            PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLVirtualInputClass::CommandClass, "Palimor::PLVirtualInputClass::CommandClass", PLClass)

namespace VirtualInputNatives {

using ZorvikGL::ZGLVirtualInput;
using Event = ZGLVirtualInput::InputEvent;

// CheckNativeThis, CheckNativeConstructorThis and the null-argument text are given this name.
constexpr const char16_t* kClassName = u"VirtualInput";
// The qualified name FindEntry looks the class up by. It has to agree with the nested name
// "InputEvent" given in DefineMembers, or getFilterAs and getInputMapAs would find no class to
// instantiate.
constexpr const char16_t* kEventClassName = u"VirtualInput.InputEvent";

// The signature shared by the natives in kMethods and by Construct. Bodies rely on these exact
// parameter names, and the macro is undefined after the last native.
#define VIRTUAL_INPUT_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t userData, PLObject* self, PLObject* const* args, int count)

// --- conversions

int64_t IntegerMember(PLContext* context, PLObject* object, const char16_t* name) {
  // MemberOf hands over a reference, which is released below once the number has been copied out.
  // A missing member reads as 0.
  PLObject* member = Lettering::MemberOf(context, object, name);
  int64_t value = 0;
  // A member that is no integer also reads as 0. The reset discards whatever the failed conversion
  // may have left in value.
  if (member != nullptr && !member->Dereference()->GetInteger(value)) {
    value = 0;
  }
  context->ReleaseObject(member);
  return value;
}

// The text counterpart of IntegerMember: a missing member, or one that does not convert to text,
// gives an empty string, and the member's reference is released before returning.
SSystem::SString TextMember(PLContext* context, PLObject* object, const char16_t* name) {
  PLObject* member = Lettering::MemberOf(context, object, name);
  SSystem::SString text;
  if (member != nullptr && !member->Dereference()->ToString(text)) {
    text.Empty();
  }
  context->ReleaseObject(member);
  return text;
}

// Sets a member to value (consumed); an exception the setter raises is
// dropped, one pending before stays.
void SetMemberQuietly(PLContext* context, PLObject* object, const char16_t* name, PLObject* value) {
  // Noted before the setter runs, since afterwards an older exception could not be told from one
  // the setter raised.
  const bool pending = context->HasException();
  // SetMember returns an object of its own, which is released here because nobody uses it.
  context->ReleaseObject(object->SetMember(context, name, value));
  if (!pending && context->HasException()) {
    context->ClearException();
  }
}

// Engine device numbers, codes and parameters can be 64 bits wide, so the integers written back to
// script objects are made as int64.
PLObject* NewLong(PLContext* context, int64_t value) { return context->NewInteger(value, integerInt64); }

// Copies the four members into an engine event and does not itself check the object's class.
// Absent members become 0 or empty text: an object with nothing but codeKey = 13 gives device 0,
// device number 0, code 13 and an empty name.
Event ReadEvent(PLContext* context, PLObject* object) {
  Event event;
  // The engine's device type is 32 bits wide, so the upper half of a larger script integer is
  // dropped: 0x100000001 becomes 1.
  event.device = static_cast<int32_t>(IntegerMember(context, object, u"typeDevice"));
  event.deviceNumber = IntegerMember(context, object, u"numDevice");
  event.code = IntegerMember(context, object, u"codeKey");
  event.name = TextMember(context, object, u"strCommand");
  return event;
}

// The reverse of ReadEvent, using the same four member names. Each new value is handed to
// SetMemberQuietly, which takes over its reference, so nothing is released here. A setter that
// raises does not stop the remaining members from being written.
void WriteEvent(PLContext* context, PLObject* object, const Event& event) {
  SetMemberQuietly(context, object, u"typeDevice", NewLong(context, event.device));
  SetMemberQuietly(context, object, u"numDevice", NewLong(context, event.deviceNumber));
  SetMemberQuietly(context, object, u"codeKey", NewLong(context, event.code));
  SetMemberQuietly(context, object, u"strCommand", context->NewString(event.name.GetString()));
}

// The whole command text goes to strFullID and its last component to strID, so a script can
// compare either one.
void WriteCommand(PLContext* context, PLObject* object, const ZGLVirtualInput::Command& command) {
  SetMemberQuietly(context, object, u"strFullID", context->NewString(command.text.GetString()));
  SetMemberQuietly(context, object, u"strID", context->NewString(command.lastComponent.GetString()));
  // The engine keeps param and code unsigned, and the cast restores the sign. A parameter of -1
  // added by script is stored as 0xFFFFFFFFFFFFFFFF and reads back as -1.
  SetMemberQuietly(context, object, u"nParam", NewLong(context, static_cast<int64_t>(command.param)));
  SetMemberQuietly(context, object, u"nCode", NewLong(context, static_cast<int64_t>(command.code)));
  SetMemberQuietly(context, object, u"nPriority", NewLong(context, command.priority));
  SetMemberQuietly(context, object, u"fOverwritable", context->NewBoolean(command.overwritable));
}

// --- checks

ZGLVirtualInput* GetInput(PLContext* context, PLObject* self) {
  // Null means the check failed and has already raised, so callers return at once without raising
  // a second exception.
  return CheckNativeThis<ZGLVirtualInput>(context, self, kClassName);
}

// The object arguments at index 0 .. needed - 1 (dereferenced), or false
// after raising the method's null-argument text when one is null.
bool ObjectArguments(PLContext* context, uintptr_t userData, PLObject* const* args, int count, PLObject** out,
                     int needed) {
  // The caller's out array must hold at least needed entries. Checking stops at the first null
  // argument, so after a false result the later entries have not been set and must not be read.
  const PLArguments arguments(args, count);
  for (int i = 0; i < needed; ++i) {
    out[i] = arguments.GetObject(i);
    if (out[i] == nullptr) {
      // The method's name comes from userData, which is why the natives that take objects pass
      // userData down to this check.
      RaiseNativeText(context, PLNativeText::argumentIsNull, kClassName, NativeMethodName(userData),
                      u"NullPointerException");
      return false;
    }
  }
  return true;
}

// `this` and the one event argument as an engine event; false (raised) when
// either is missing.
bool ThisAndEvent(PLContext* context, uintptr_t userData, PLObject* self, PLObject* const* args, int count,
                  ZGLVirtualInput*& input, Event& event) {
  // `this` is checked first, and the || below skips the argument check when it failed. One call
  // therefore raises for one cause, and event stays at its defaults on failure.
  input = GetInput(context, self);
  PLObject* object = nullptr;
  if (input == nullptr || !ObjectArguments(context, userData, args, count, &object, 1)) {
    return false;
  }
  event = ReadEvent(context, object);
  return true;
}

// A joystick counter's indices: (code, slot) from (joyButton, joyStick).
struct Counter {
  // Identifies one button of one joystick for the pushed and pushing queries. The fields have the
  // widths the engine calls expect.
  uint64_t code;
  unsigned slot;
};

Counter CounterOf(PLObject* const* args, int count) {
  const PLArguments arguments(args, count);
  // The casts go through uint32_t so that a negative code is not sign-extended to 64 bits:
  // joyButton -1 becomes 4294967295, not 2^64 - 1.
  return {static_cast<uint32_t>(arguments.GetInt(0)), static_cast<uint32_t>(arguments.GetInt(1))};
}

// --- construction and joysticks

VIRTUAL_INPUT_NATIVE(Construct) {
  // A null result means `this` is not an object this constructor can set up. The engine input is
  // then not created, so nothing is left without an owner.
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    native->AttachNativeObject(new ZGLVirtualInput);
  }
  return nullptr;
}

// A sprite that is not a window fails the cast and gives null. Both callers hand the result to the
// engine as it is, without raising an exception.
ZorvikGL::ZGLWindowSprite* WindowArgument(PLObject* const* args, int count) {
  return vkl_cast<ZorvikGL::ZGLWindowSprite>(PLSpriteClass::GetSpriteArg(PLArguments(args, count).Get(0)));
}

VIRTUAL_INPUT_NATIVE(AttachToWindow) {
  if (ZGLVirtualInput* input = GetInput(context, self)) {
    input->AttachPostListenerToWindow(WindowArgument(args, count));
  }
  return nullptr;
}

// Scripts call this as detachPostListenerToWindow; that spelling in kMethods is the public name,
// so it must stay even though it differs from this function's.
VIRTUAL_INPUT_NATIVE(DetachFromWindow) {
  if (ZGLVirtualInput* input = GetInput(context, self)) {
    input->DetachPostListenerFromWindow(WindowArgument(args, count));
  }
  return nullptr;
}

VIRTUAL_INPUT_NATIVE(PollJoyStick) {
  ZGLVirtualInput* input = GetInput(context, self);
  // PollJoyStick returns an engine status, which NewStatusResult turns into the boolean the method
  // table declares.
  return input != nullptr ? NewStatusResult(context, input->PollJoyStick()) : nullptr;
}

// True when no position is available.
VIRTUAL_INPUT_NATIVE(GetAnalogJoyPosition) {
  ZGLVirtualInput* input = GetInput(context, self);
  if (input == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  // The vector is four floats, so the argument must offer at least 16 writable bytes. A shorter or
  // unsuitable structure gives null and raises before the engine is asked.
  uint8_t* bytes = GetStructureArgumentBytes(arguments.Get(0), 4 * sizeof(float));
  if (bytes == nullptr) {
    return RaiseNative(context, u"Vector4D 引数の有効配列長が不足しています");
  }
  // Zeroed first because the vector is written back whether or not a position was found. If the
  // engine leaves the array alone, the script sees four zeros instead of stack contents.
  float position[4] = {};
  const bool present = input->GetAnalogJoyPosition(position, static_cast<uint32_t>(arguments.GetInt(1)));
  // Copied as bytes, so the script's buffer needs no particular float alignment.
  std::memcpy(bytes, position, sizeof position);
  // Inverted on purpose of the script contract: a position that was read answers false, one that
  // was not answers true.
  return context->NewBoolean(!present);
}

VIRTUAL_INPUT_NATIVE(IsJoyButtonPushing) {
  ZGLVirtualInput* input = GetInput(context, self);
  if (input == nullptr) {
    return nullptr;
  }
  // The same (code, slot) pair is built by CounterOf for the query, the count and the reset, so
  // all three address the same counter for the same arguments.
  const Counter counter = CounterOf(args, count);
  return context->NewBoolean(input->IsJoyButtonPushing(counter.code, counter.slot));
}

VIRTUAL_INPUT_NATIVE(GetJoyButtonPushed) {
  ZGLVirtualInput* input = GetInput(context, self);
  if (input == nullptr) {
    return nullptr;
  }
  // Reading the count does not clear it here; a script that wants to start again from zero calls
  // resetJoyButtonPushed with the same arguments.
  const Counter counter = CounterOf(args, count);
  return NewLong(context, input->GetJoyButtonPushed(counter.code, counter.slot));
}

VIRTUAL_INPUT_NATIVE(ResetJoyButtonPushed) {
  if (ZGLVirtualInput* input = GetInput(context, self)) {
    const Counter counter = CounterOf(args, count);
    input->ResetJoyButtonPushed(counter.code, counter.slot);
  }
  return nullptr;
}

VIRTUAL_INPUT_NATIVE(ResetAllJoyButtonPushed) {
  if (ZGLVirtualInput* input = GetInput(context, self)) {
    input->ResetAllJoyButtonPushed();
  }
  return nullptr;
}

// --- events and commands

// The members that hand one event to an engine operation.
PLObject* WithEvent(PLContext* context, uintptr_t userData, PLObject* self, PLObject* const* args, int count,
                    void (ZGLVirtualInput::*operation)(const Event&)) {
  // Shared by pressInputEvent, releaseInputEvent, removeFilter and removeInputMap, which differ
  // just in the member function passed. The event is a local copy, so the engine never holds the
  // script object, and on a failed check the operation is not called.
  ZGLVirtualInput* input = nullptr;
  Event event;
  if (ThisAndEvent(context, userData, self, args, count, input, event)) {
    (input->*operation)(event);
  }
  return nullptr;
}

VIRTUAL_INPUT_NATIVE(PressInputEvent) {
  return WithEvent(context, userData, self, args, count, &ZGLVirtualInput::PressInputEvent);
}

VIRTUAL_INPUT_NATIVE(ReleaseInputEvent) {
  return WithEvent(context, userData, self, args, count, &ZGLVirtualInput::ReleaseInputEvent);
}

// The target is checked before the queue is touched: a null target leaves
// the oldest event queued. It is filled after the engine let go of its lock.
VIRTUAL_INPUT_NATIVE(GetInputEvent) {
  ZGLVirtualInput* input = GetInput(context, self);
  PLObject* target = nullptr;
  if (input == nullptr || !ObjectArguments(context, userData, args, count, &target, 1)) {
    return nullptr;
  }
  // The engine fills this local first and the script object is written afterwards. When the queue
  // is empty the method answers false and the target's members keep their old values.
  Event event;
  if (!input->GetInputEvent(event)) {
    return context->NewBoolean(false);
  }
  WriteEvent(context, target, event);
  return context->NewBoolean(true);
}

VIRTUAL_INPUT_NATIVE(SetInputQueueLimit) {
  ZGLVirtualInput* input = GetInput(context, self);
  // The conversion is unsigned, so a negative limit becomes a very large one: -1 gives 4294967295.
  const auto limit = static_cast<uint32_t>(PLArguments(args, count).GetInt(0));
  // A limit of 0, which is also the declared default, leaves the current limit unchanged, so
  // calling the method without an argument has no effect.
  if (input != nullptr && limit != 0) {
    input->SetInputQueueLimit(limit);
  }
  return nullptr;
}

VIRTUAL_INPUT_NATIVE(FlushInputQueue) {
  if (ZGLVirtualInput* input = GetInput(context, self)) {
    input->FlushInputQueue();
  }
  return nullptr;
}

VIRTUAL_INPUT_NATIVE(AddCommand) {
  if (ZGLVirtualInput* input = GetInput(context, self)) {
    const PLArguments arguments(args, count);
    // Kept in a local so that the character pointer passed to the engine stays valid for the whole
    // call.
    const SSystem::SString text = arguments.GetString(0);
    // Each int is widened with its sign before it becomes unsigned, so -1 is stored as 64 one
    // bits. WriteCommand's cast back to int64_t depends on this to return the original number.
    input->AddCommand(text.GetString(), static_cast<uint64_t>(int64_t{arguments.GetInt(1)}),
                      static_cast<uint64_t>(int64_t{arguments.GetInt(2)}), arguments.GetInt(3),
                      arguments.GetTruth(4));
  }
  return nullptr;
}

VIRTUAL_INPUT_NATIVE(GetCommand) {
  ZGLVirtualInput* input = GetInput(context, self);
  // As in getInputEvent, the target is checked before a command is taken, so a null target does
  // not cost the script a queued command.
  PLObject* target = nullptr;
  if (input == nullptr || !ObjectArguments(context, userData, args, count, &target, 1)) {
    return nullptr;
  }
  ZGLVirtualInput::Command command;
  if (!input->GetCommand(command)) {
    return context->NewBoolean(false);
  }
  WriteCommand(context, target, command);
  return context->NewBoolean(true);
}

VIRTUAL_INPUT_NATIVE(FlushCommandQueue) {
  if (ZGLVirtualInput* input = GetInput(context, self)) {
    input->FlushCommandQueue();
  }
  return nullptr;
}

// --- the two tables, one row of operations each

// The filter table's entry for event: its own, else (when the code carries
// context bits) the plain key's. One step: the filter is applied to raw
// input once, so its look-up follows no chain.
bool FindFilter(ZGLVirtualInput* input, const Event& event, Event& out) {
  // Bits 16 to 23 carry the context (Capital, Shift, Control, Menu) and bits 0 to 15 the key. The
  // values must match vkeyContextMask and vkeyCodeMask in kConstants.
  constexpr uint64_t kContextMask = 0xFF0000;
  constexpr uint64_t kCodeMask = 0xFFFF;
  // Held across both look-ups and the copy, because found points into the engine's table and
  // another thread could change that table once the lock is gone.
  input->Lock(-1);
  const ZGLVirtualInput::InputMap& table = input->GetInputFilter().GetPrefilter();
  const Event* found = table.Find(event);
  // An exact entry wins over the plain key. Control+Return is 0x20000D: it is looked up as such
  // first, and if that fails and context bits are set, as 0x0D. A code without context bits gets
  // no second look-up.
  if (found == nullptr && (static_cast<uint64_t>(event.code) & kContextMask) != 0) {
    // Device, device number and name are copied unchanged, so the fallback still matches entries
    // for the same device.
    Event plain = event;
    plain.code = static_cast<int64_t>(static_cast<uint64_t>(event.code) & kCodeMask);
    found = table.Find(plain);
  }
  if (found != nullptr) {
    // Copied while the lock is held. After Unlock the pointer is compared with null but no longer
    // followed.
    out = *found;
  }
  input->Unlock();
  return found != nullptr;
}

// Wraps the engine's own look-up in a plain function so that it has the same signature as
// FindFilter and fits Table::find.
bool MapInputEvent(ZGLVirtualInput* input, const Event& event, Event& out) { return input->GetInputMapAs(event, out); }

// What the generic entry functions need to work on either the filter or the input map. Entries are
// member pointers, apart from find, which is a free function because the filter look-up is written
// here and not in the engine.
struct Table {
  void (ZGLVirtualInput::*add)(const Event&, const Event&);
  void (ZGLVirtualInput::*remove)(const Event&);
  void (ZGLVirtualInput::*removeAll)();
  bool (*find)(ZGLVirtualInput*, const Event&, Event&);
  int (ZGLVirtualInput::*load)(SSystem::SXMLDocument*);
  // The operation name given to the path check, so each table's file loading is identified under
  // its own script method.
  const char* loadOperation;
};

// The initializers are positional and several members have the same type, so a swapped add or
// remove would not always fail to compile. Keep them in the order of Table's fields.
constexpr Table kFilter = {&ZGLVirtualInput::AddFilter,       &ZGLVirtualInput::RemoveFilter,
                           &ZGLVirtualInput::RemoveAllFilter, &FindFilter,
                           &ZGLVirtualInput::LoadPrefilter,   "VirtualInput.loadPrefilter"};
// The script's "postfilter" documents load into this table: loadPostfilter and addInputMap work on
// the same input map.
constexpr Table kInputMap = {&ZGLVirtualInput::AddInputMap,       &ZGLVirtualInput::RemoveInputMap,
                             &ZGLVirtualInput::RemoveAllInputMap, &MapInputEvent,
                             &ZGLVirtualInput::LoadPostfilter,    "VirtualInput.loadPostfilter"};

// No entry maps an event to itself.
PLObject* AddEntry(PLContext* context, uintptr_t userData, PLObject* self, PLObject* const* args, int count,
                   const Table& table) {
  ZGLVirtualInput* input = GetInput(context, self);
  PLObject* objects[2] = {};
  if (input == nullptr || !ObjectArguments(context, userData, args, count, objects, 2)) {
    return nullptr;
  }
  // Both events are copied out of their script objects before the engine is called, so passing the
  // same object twice simply produces two equal events.
  const Event from = ReadEvent(context, objects[0]);
  const Event to = ReadEvent(context, objects[1]);
  // Equal events are skipped silently, without an exception or a status, and an entry already
  // present for that event is left as it is.
  if (!(from == to)) {
    (input->*table.add)(from, to);
  }
  return nullptr;
}

// Takes no event, so it needs neither userData nor the argument check; a failed `this` check has
// already raised.
PLObject* RemoveAllEntries(PLContext* context, PLObject* self, const Table& table) {
  if (ZGLVirtualInput* input = GetInput(context, self)) {
    (input->*table.removeAll)();
  }
  return nullptr;
}

// A new InputEvent holding the mapped event, or null for no entry.
PLObject* FindEntry(PLContext* context, uintptr_t userData, PLObject* self, PLObject* const* args, int count,
                    const Table& table) {
  ZGLVirtualInput* input = nullptr;
  Event event;
  Event mapped;
  // Null is returned both for a failed check, which has raised, and for no entry, which has not.
  // The || keeps find from running with a null input.
  if (!ThisAndEvent(context, userData, self, args, count, input, event) || !table.find(input, event, mapped)) {
    return nullptr;
  }
  PLClass* type = context->FindClass(kEventClassName);
  // An instance is made after a match has been found, so a look-up without a result allocates
  // nothing. Its members start from the template and are then overwritten by WriteEvent.
  PLObject* result = type != nullptr ? context->NewInstance(type) : nullptr;
  if (result == nullptr) {
    return RaiseNativeText(context, PLNativeText::instanceNotMade, kEventClassName);
  }
  WriteEvent(context, result, mapped);
  return result;
}

// A document that does not read leaves the table as it was.
PLObject* LoadDocument(PLContext* context, PLObject* self, PLObject* const* args, int count, const Table& table) {
  ZGLVirtualInput* input = GetInput(context, self);
  if (input == nullptr) {
    return nullptr;
  }
  const SSystem::SString path = PLArguments(args, count).GetString(0);
  // The path is checked before the file is opened. An empty or refused path answers false, like a
  // document that cannot be read.
  if (path.IsEmpty() || !IsNativePathAllowed(context, path.GetString(), false, table.loadOperation)) {
    return context->NewBoolean(false);
  }
  SSystem::SXMLDocument document;
  // ReadFile reports success as 0. The document is parsed completely into a local before the
  // engine's load function sees it, which is what keeps the table intact on a read error.
  if (document.ReadFile(path.GetString(), nullptr) != 0) {
    return context->NewBoolean(false);
  }
  // From here on the answer depends on the engine's status for the parsed document, not on the
  // file.
  return NewStatusResult(context, (input->*table.load)(&document));
}

PLObject* ReadDocument(PLContext* context, PLObject* self, PLObject* const* args, int count, const Table& table) {
  ZGLVirtualInput* input = GetInput(context, self);
  if (input == nullptr) {
    return nullptr;
  }
  // An argument that provides no file interface gives null, which ends as false and not as an
  // exception.
  SSystem::SFileInterface* file = PLInputStreamClass::GetFileInterface(PLArguments(args, count).Get(0));
  SSystem::SXMLDocument document;
  // The null test has to stay first, since the second half calls through file.
  if (file == nullptr || document.ReadDocument(file->GetInputStream(), nullptr) != 0) {
    return context->NewBoolean(false);
  }
  return NewStatusResult(context, (input->*table.load)(&document));
}

// These twelve natives bind a generic function to one row of Table. The two remove methods go
// through WithEvent, because removing takes one event and returns nothing, which is exactly the
// shape it handles.
VIRTUAL_INPUT_NATIVE(AddFilter) { return AddEntry(context, userData, self, args, count, kFilter); }
VIRTUAL_INPUT_NATIVE(RemoveFilter) { return WithEvent(context, userData, self, args, count, kFilter.remove); }
VIRTUAL_INPUT_NATIVE(RemoveAllFilter) { return RemoveAllEntries(context, self, kFilter); }
VIRTUAL_INPUT_NATIVE(GetFilterAs) { return FindEntry(context, userData, self, args, count, kFilter); }
VIRTUAL_INPUT_NATIVE(AddInputMap) { return AddEntry(context, userData, self, args, count, kInputMap); }
VIRTUAL_INPUT_NATIVE(RemoveInputMap) { return WithEvent(context, userData, self, args, count, kInputMap.remove); }
VIRTUAL_INPUT_NATIVE(RemoveAllInputMap) { return RemoveAllEntries(context, self, kInputMap); }
VIRTUAL_INPUT_NATIVE(GetInputMapAs) { return FindEntry(context, userData, self, args, count, kInputMap); }
VIRTUAL_INPUT_NATIVE(LoadPrefilter) { return LoadDocument(context, self, args, count, kFilter); }
VIRTUAL_INPUT_NATIVE(ReadPrefilter) { return ReadDocument(context, self, args, count, kFilter); }
VIRTUAL_INPUT_NATIVE(LoadPostfilter) { return LoadDocument(context, self, args, count, kInputMap); }
VIRTUAL_INPUT_NATIVE(ReadPostfilter) { return ReadDocument(context, self, args, count, kInputMap); }

#undef VIRTUAL_INPUT_NATIVE

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;
// Used for getFilterAs and getInputMapAs, which look an entry up without changing the object.
constexpr PLNativeMethodKind kConst = PLNativeMethodKind::constMethod;
constexpr const char16_t* kBoolean = u"boolean";
// Parameter lists are script source text. The class name in them must stay equal to the qualified
// name of the nested class.
constexpr const char16_t* kEventArgument = u"VirtualInput.InputEvent evIn";
constexpr const char16_t* kEventPair = u"VirtualInput.InputEvent evIn, VirtualInput.InputEvent evOut";
// The declared default lets scripts leave out joyStick and address slot 0; CounterOf then reads it
// as the second argument.
constexpr const char16_t* kCounterArguments = u"int joyButton, int joyStick = 0";

// Registered with their names as user data, which the null-argument texts
// name.
const PLNativeMethod kMethods[] = {
    {u"attachPostListenerToWindow", nullptr, u"WindowSprite window", &AttachToWindow, kMethod, nullptr},
    {u"detachPostListenerToWindow", nullptr, u"WindowSprite window", &DetachFromWindow, kMethod, nullptr},
    {u"pollJoyStick", kBoolean, u"", &PollJoyStick, kMethod, nullptr},
    // Untyped: the 3D structures come in a later group than this class.
    {u"getAnalogJoyPosition", kBoolean, u"vPos, int joyStick = 0", &GetAnalogJoyPosition, kMethod, nullptr},
    {u"isJoyButtonPushing", kBoolean, kCounterArguments, &IsJoyButtonPushing, kMethod, nullptr},
    {u"getJoyButtonPushed", u"int", kCounterArguments, &GetJoyButtonPushed, kMethod, nullptr},
    {u"resetJoyButtonPushed", nullptr, kCounterArguments, &ResetJoyButtonPushed, kMethod, nullptr},
    {u"resetAllJoyButtonPushed", nullptr, u"", &ResetAllJoyButtonPushed, kMethod, nullptr},
    {u"pressInputEvent", nullptr, kEventArgument, &PressInputEvent, kMethod, nullptr},
    {u"releaseInputEvent", nullptr, kEventArgument, &ReleaseInputEvent, kMethod, nullptr},
    {u"getInputEvent", kBoolean, u"VirtualInput.InputEvent ev", &GetInputEvent, kMethod, nullptr},
    {u"setInputQueueLimit", nullptr, u"int nLimit = 0", &SetInputQueueLimit, kMethod, nullptr},
    {u"flushInputQueue", nullptr, u"", &FlushInputQueue, kMethod, nullptr},
    {u"addCommand", nullptr,
     u"String strCmd, int nParam = 0, int nCode = 0, int nPriority = Sprite.commandNormal, "
     u"boolean fOverwritable = false",
     &AddCommand, kMethod, nullptr},
    {u"getCommand", kBoolean, u"VirtualInput.Command cmd", &GetCommand, kMethod, nullptr},
    {u"flushCommandQueue", nullptr, u"", &FlushCommandQueue, kMethod, nullptr},
    {u"addFilter", nullptr, kEventPair, &AddFilter, kMethod, nullptr},
    {u"removeFilter", nullptr, kEventArgument, &RemoveFilter, kMethod, nullptr},
    {u"removeAllFilter", nullptr, u"", &RemoveAllFilter, kMethod, nullptr},
    {u"getFilterAs", kEventClassName, kEventArgument, &GetFilterAs, kConst, nullptr},
    {u"addInputMap", nullptr, kEventPair, &AddInputMap, kMethod, nullptr},
    {u"removeInputMap", nullptr, kEventArgument, &RemoveInputMap, kMethod, nullptr},
    {u"removeAllInputMap", nullptr, u"", &RemoveAllInputMap, kMethod, nullptr},
    {u"getInputMapAs", kEventClassName, kEventArgument, &GetInputMapAs, kConst, nullptr},
    {u"loadPrefilter", kBoolean, u"String sFilterFile", &LoadPrefilter, kMethod, nullptr},
    {u"readPrefilter", kBoolean, u"InputStream isFilter", &ReadPrefilter, kMethod, nullptr},
    {u"loadPostfilter", kBoolean, u"String sFilterFile", &LoadPostfilter, kMethod, nullptr},
    {u"readPostfilter", kBoolean, u"InputStream isFilter", &ReadPostfilter, kMethod, nullptr},
};

// Names may share a value, since a code has meaning only together with its device: joyButton1,
// xinputStart and androidButtonA are all 4.
struct Constant {
  const char16_t* name;
  int64_t value;
};

// Key codes are the Windows virtual-key numbers the engine uses; joystick
// codes of the pads are the bit numbers of the XInput button mask.
const Constant kConstants[] = {
    {u"vkeyMouseLeft", 1}, {u"vkeyMouseRight", 2}, {u"vkeyMouseMiddle", 4}, {u"vkeyBack", 8}, {u"vkeyTab", 9},
    {u"vkeyReturn", 13}, {u"vkeyShift", 16}, {u"vkeyControl", 17}, {u"vkeyMenu", 18}, {u"vkeyPause", 19},
    {u"vkeyCapital", 20}, {u"vkeyEscape", 27}, {u"vkeySpace", 32}, {u"vkeyPageUp", 33}, {u"vkeyPageDown", 34},
    {u"vkeyEnd", 35}, {u"vkeyHome", 36}, {u"vkeyLeft", 37}, {u"vkeyUp", 38}, {u"vkeyRight", 39},
    {u"vkeyDown", 40}, {u"vkeyInsert", 45}, {u"vkeyDelete", 46}, {u"vkeyHelp", 47},
    {u"vkeyNumPad0", 96}, {u"vkeyNumPad1", 97}, {u"vkeyNumPad2", 98}, {u"vkeyNumPad3", 99},
    {u"vkeyNumPad4", 100}, {u"vkeyNumPad5", 101}, {u"vkeyNumPad6", 102}, {u"vkeyNumPad7", 103},
    {u"vkeyNumPad8", 104}, {u"vkeyNumPad9", 105}, {u"vkeyNumPadMultiply", 106}, {u"vkeyNumPadAdd", 107},
    {u"vkeyNumPadSeparator", 108}, {u"vkeyNumPadSubtract", 109}, {u"vkeyNumPadDecimal", 110},
    {u"vkeyNumPadDivide", 111}, {u"vkeyFunction1", 112}, {u"vkeyFunction2", 113}, {u"vkeyFunction3", 114},
    {u"vkeyFunction4", 115}, {u"vkeyFunction5", 116}, {u"vkeyFunction6", 117}, {u"vkeyFunction7", 118},
    {u"vkeyFunction8", 119}, {u"vkeyFunction9", 120}, {u"vkeyFunction10", 121}, {u"vkeyFunction11", 122},
    {u"vkeyFunction12", 123}, {u"vkeyNumLock", 144}, {u"vkeyScroll", 145}, {u"vkeyPlay", 250},
    {u"vkeyCodeMask", 0xFFFF}, {u"vkeyContextCapital", 0x10000}, {u"vkeyContextShift", 0x100000},
    {u"vkeyContextControl", 0x200000}, {u"vkeyContextMenu", 0x400000}, {u"vkeyContextMask", 0xFF0000},
    {u"deviceKeyboard", ZGLVirtualInput::deviceKeyboard}, {u"deviceMouse", ZGLVirtualInput::deviceMouse},
    {u"deviceJoyStick", ZGLVirtualInput::deviceJoystick}, {u"deviceCommand", ZGLVirtualInput::deviceCommand},
    {u"deviceSignal", ZGLVirtualInput::deviceSignal},
    {u"joyStickId1", 0}, {u"joyStickId2", 1}, {u"joyStickXInput1", 2}, {u"joyStickXInput2", 3},
    {u"joyStickXInput3", 4}, {u"joyStickXInput4", 5}, {u"joyStickUser1", 6}, {u"joyStickUser2", 7},
    {u"joyStickUser3", 8}, {u"joyStickUser4", 9},
    {u"joyUp", ZGLVirtualInput::joyUp}, {u"joyDown", ZGLVirtualInput::joyDown},
    {u"joyLeft", ZGLVirtualInput::joyLeft}, {u"joyRight", ZGLVirtualInput::joyRight},
    {u"joyButton1", 4}, {u"joyButton2", 5}, {u"joyButton3", 6}, {u"joyButton4", 7}, {u"joyButton5", 8},
    {u"joyButton6", 9}, {u"joyButton7", 10}, {u"joyButton8", 11},
    {u"xinputDPadUp", 0}, {u"xinputDPadDown", 1}, {u"xinputDPadLeft", 2}, {u"xinputDPadRight", 3},
    {u"xinputStart", 4}, {u"xinputBack", 5}, {u"xinputLeftThumb", 6}, {u"xinputRightThumb", 7},
    {u"xinputLeftShoulder", 8}, {u"xinputRightShoulder", 9}, {u"xinputButtonA", 12}, {u"xinputButtonB", 13},
    {u"xinputButtonX", 14}, {u"xinputButtonY", 15}, {u"xinputLeftTrigger", 16}, {u"xinputRightTrigger", 17},
    {u"androidPadUp", 0}, {u"androidPadDown", 1}, {u"androidPadLeft", 2}, {u"androidPadRight", 3},
    {u"androidButtonA", 4}, {u"androidButtonB", 5}, {u"androidButtonC", 6}, {u"androidButtonX", 7},
    {u"androidButtonY", 8}, {u"androidButtonZ", 9}, {u"androidButtonL1", 10}, {u"androidButtonR1", 11},
    {u"androidButtonL2", 12}, {u"androidButtonR2", 13}, {u"androidButtonStart", 14},
    {u"androidButtonSelect", 15},
};
// Catches an entry lost or added by accident; adding a constant means raising this number too.
static_assert(std::size(kConstants) == 120);

// Kept apart from Constant because these values are strings. They become members of the Command
// class, not of VirtualInput.
struct CommandConstant {
  const char16_t* name;
  const char16_t* text;
};

// The command IDs the engine window posts.
const CommandConstant kCommandConstants[] = {
    {u"AppExit", u"ID_APP_EXIT"},
    {u"AppBack", u"ID_APP_BACK"},
    {u"AppSuspend", u"ID_APP_SUSPEND"},
    {u"AppResume", u"ID_APP_RESUME"},
    {u"AppDestroy", u"ID_APP_DESTROY"},
    {u"WindowActive", u"ID_WINDOW_ACTIVE"},
    {u"WindowInactive", u"ID_WINDOW_INACTIVE"},
    {u"WindowSizeChanged", u"ID_WINDOW_SIZE_CHANGED"},
};

}  // namespace VirtualInputNatives

void PLVirtualInputClass::InputEventClass::DefineMembers(PLContext* context) {
  auto* instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  // These names and strCommand are the ones ReadEvent and WriteEvent use. Renaming one here alone
  // would break the exchange quietly, because reading a missing member gives 0 or empty text. They
  // are not const, so scripts and WriteEvent can set them.
  for (const char16_t* name : {u"typeDevice", u"numDevice", u"codeKey"}) {
    instanceTemplate->DefineIntegerMember(context, name, 0, 0);
  }
  instanceTemplate->DefineStringMember(context, u"strCommand", u"", 0);
}

void PLVirtualInputClass::CommandClass::DefineMembers(PLContext* context) {
  auto* instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  // The member names are the ones WriteCommand fills. A new Command starts with empty texts, zeros
  // and false until getCommand writes to it.
  instanceTemplate->DefineStringMember(context, u"strFullID", u"", 0);
  instanceTemplate->DefineStringMember(context, u"strID", u"", 0);
  for (const char16_t* name : {u"nParam", u"nCode", u"nPriority"}) {
    instanceTemplate->DefineIntegerMember(context, name, 0, 0);
  }
  // CreateMember returns a reference, unlike the Define calls around it, so it is released here.
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"fOverwritable", context->NewBoolean(false)));
  for (const auto& constant : VirtualInputNatives::kCommandConstants) {
    // Defined on the class, not on the template, so scripts read VirtualInput.Command.AppExit and
    // instances do not each carry a copy.
    DefineStringMember(context, constant.name, constant.text, modifierConst);
  }
}

void PLVirtualInputClass::DefineMembers(PLContext* context) {
  using namespace VirtualInputNatives;
  // The template is a native object with no engine input attached; Construct attaches one for each
  // object a script creates.
  SetTemplate(new PLNativeObject(this));
  // The names given here, qualified by the outer class, are those used in the kMethods signatures
  // and in kEventClassName.
  DefineNestedClass<InputEventClass>(context, this, u"InputEvent");
  DefineNestedClass<CommandClass>(context, this, u"Command");
  for (const Constant& constant : kConstants) {
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
  // Static, so the table outlives this call along with kMethods. The empty parameter list declares
  // a constructor without arguments.
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNamedNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLVirtualInputClass::AcceptsEngineObject(VKLObject* object) {
  // Null is tested first because the cast is a member call. Anything that casts to ZGLVirtualInput
  // is accepted, including objects of derived engine classes.
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLVirtualInput::m_RuntimeClass) != nullptr;
}

PLClass* MakeVirtualInputClass(PLClass* classClass, const char16_t* name) {
  // Creates the class object without its members; those are added when DefineMembers runs.
  return new PLVirtualInputClass(classClass, name);
}

}  // namespace Palimor
