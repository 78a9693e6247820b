// QYSZorvik2::WindowObject: the window's notifications as calls of script
// functions, and the callers of paint, mouse and posted procedures.
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_render_context_object.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/script_vm/qys_window_object.h"
#include "common/system/s_sharable_mutex.h"

namespace QYSZorvik2 {

namespace {

// Holds SSystem::g_mutexGlobal (recursive) for a scope.
class GlobalLock {
 public:
  // LockSystem answers 0 on success. The result is remembered because releasing a mutex that was
  // not obtained would upset its recursion count.
  GlobalLock() : m_held(SSystem::LockSystem(SSystem::WAIT_INFINITE) == 0) {}
  ~GlobalLock() {
    if (m_held) {
      SSystem::g_mutexGlobal->Release();
    }
  }
  GlobalLock(const GlobalLock&) = delete;
  GlobalLock& operator=(const GlobalLock&) = delete;

 private:
  bool m_held;
};

// The start-composition record as scripts see it (176 bytes): 64-bit
// flags, the start point, the area, the font's style flags and size, the
// face name's script address (always 0 here: the input method keeps its
// own fonts) and zeros.
constexpr uint32_t kCompositionFormBytes = 176;
constexpr uint32_t kCompositionFormKeptBytes = 40;
// The composition step as scripts see it: 64-bit kind, the text's script
// address, start and count (32 bits each); the text follows it.
constexpr uint32_t kCompositionRecordBytes = 24;
// Longer composition steps than any input method makes are not passed on.
constexpr int64_t kMaxCompositionUnits = 1 << 20;

// Script slots are 64 bits wide, so a negative value needs its sign carried up. -1 becomes
// 0xFFFFFFFFFFFFFFFF; converted as unsigned it would reach the script as 4294967295.
uint64_t SignExtend(int32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }

// memcpy is used because the target is a plain byte position, with no promise that it is aligned
// for a 32-bit access.
void PutWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

uint32_t GetWord(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

// data (bytes) goes onto the stack; its script address becomes the
// argument at slot. prepare fills what depends on that address; finish
// reads back what the script changed. Both see the copy in script memory.
struct WindowObject::PushedBlock {
  const void* data = nullptr;
  uint32_t bytes = 0;
  // Slots 0 and 1 hold the interface address and the window's script value, so 2 is the first free
  // one.
  int slot = 2;
  // Runs after the push and before the script function, since only then is the block's address
  // known.
  std::function<void(uint8_t* copy, uint64_t address)> prepare;
  // Runs only when the script function completed without an error, whatever value it returned.
  std::function<void(const uint8_t* copy)> finish;
};

// Calls virtual function index of the script object at object on the machine's main thread and
// returns the accumulator. Each failure also gives 0: no object, no machine, no thread, a failed
// push, an unknown function or a script error. A caller therefore cannot tell a failure from a
// script that answered 0. With a block, arguments must already have a place at block->slot, which
// is overwritten here.
uint64_t WindowObject::CallScript(uint64_t object, int index, uint64_t* arguments, int count, PushedBlock* block) {
  StandardVM* machine = m_pMachine;
  if (object == 0 || machine == nullptr) {
    return 0;
  }
  ThreadObject* thread = machine->LockMainThread();
  uint64_t result = 0;
  if (thread != nullptr) {
    ThreadObject::HostCall call(*thread);
    int slots = 0;
    uint8_t* copy = nullptr;
    if (block != nullptr) {
      if (const char16_t* error = thread->PushBytes(slots, block->data, block->bytes)) {
        machine->ReportException(thread, error);
        machine->UnlockMainThread(thread);
        return 0;
      }
      // The block was pushed last, so the stack pointer is its script address: offset in the lower
      // half, handle in the upper half.
      const uint64_t at = thread->regs[QYSZorvik2Processor::REG_SP];
      copy = static_cast<uint8_t*>(
          thread->TranslateAddress(static_cast<uint32_t>(at), static_cast<uint32_t>(at >> 32), block->bytes));
      // Replaces the placeholder that the caller put into this slot.
      arguments[block->slot] = at;
      if (block->prepare && copy != nullptr) {
        block->prepare(copy, at);
      }
    }
    uint64_t entry = 0;
    // CallFunction returns null on success, otherwise an error text. The accumulator is read only
    // after a success, so result stays 0 in all other cases.
    if (thread->FindVirtualEntry(static_cast<uint32_t>(object), static_cast<uint32_t>(object >> 32), index, entry) &&
        thread->CallFunction(entry, arguments, count) == nullptr) {
      result = thread->regs[QYSZorvik2Processor::REG_ACC];
      // Must come before ReleaseStack, because the copy lies in the stack space which that call
      // gives back.
      if (block != nullptr && block->finish && copy != nullptr) {
        block->finish(copy);
      }
    }
    // slots stays 0 when no block was pushed.
    thread->ReleaseStack(slots);
  }
  machine->UnlockMainThread(thread);
  return result;
}

// Calls function index of the attached interface with the arguments {interface, window, extra...}
// and reports whether the script answered non-zero. Without an attached interface the answer is
// false. At most 6 extra values may be passed, because the argument array has 8 places and two are
// taken. The global lock is held during the script call and is taken before the main thread's
// lock, so code that needs both must keep this order.
bool WindowObject::CallInterface(InterfaceKind kind, int index, const uint64_t* extra, int count,
                                 PushedBlock* block) {
  GlobalLock lock;
  const uint64_t object = m_interfaces[kind];
  if (object == 0) {
    return false;
  }
  uint64_t arguments[8] = {object, ScriptValue()};
  for (int i = 0; i < count && i < 6; ++i) {
    arguments[2 + i] = extra[i];
  }
  return CallScript(object, index, arguments, 2 + count, block) != 0;
}

// Stores the script address for the given kind and returns the one it replaces. An address of 0
// detaches the interface, since CallInterface and the callers treat 0 as none.
uint64_t WindowObject::AttachScriptInterface(InterfaceKind kind, uint64_t address) {
  GlobalLock lock;
  const uint64_t previous = m_interfaces[kind];
  m_interfaces[kind] = address;
  // Paint and mouse notifications reach the script through separate caller objects, each with its
  // own copy of the address, which must follow the table. For the remaining kinds both pointers
  // are null and the table entry alone is used.
  ZGLPaintCaller* paint = kind == INTERFACE_PAINT          ? m_pPaintCaller
                          : kind == INTERFACE_DIRECT_PAINT ? m_pDirectPaintCaller
                                                           : nullptr;
  ZGLMouseCaller* mouse = kind == INTERFACE_MOUSE          ? m_pMouseCaller
                          : kind == INTERFACE_DIRECT_MOUSE ? m_pDirectMouseCaller
                                                           : nullptr;
  if (paint != nullptr) {
    paint->owner = this;
    paint->address = address;
    // Builds a script address with offset 0 from the handle: handle 5 gives 0x0000000500000000.
    // Paint shifts it back to find the object.
    paint->wrapper = uint64_t{m_hWrapper} << 32;
  }
  if (mouse != nullptr) {
    mouse->owner = this;
    mouse->address = address;
  }
  return previous;
}

// ---- the object's own interfaces ----

void WindowObject::OnTimer(ZorvikGL::ZGLAbstractWindow*, uint32_t value1, uint32_t value2) {
  // Joins the halves of a 64-bit value, value1 being the lower one: value1 5 and value2 1 give
  // 4294967301.
  const uint64_t count = uint64_t{value2} << 32 | value1;
  CallInterface(INTERFACE_TIMER, 0, &count, 1);
}

bool WindowObject::OnKeyDown(ZorvikGL::ZGLAbstractWindow*, uint32_t key, uint32_t, int64_t modifiers) {
  // The index passed to CallInterface is the function's position in the script's key interface: 0
  // key down, 1 key up, 2 focus gained, 3 focus lost. The unnamed 32-bit parameter is not
  // forwarded.
  const uint64_t extra[2] = {key, static_cast<uint64_t>(modifiers)};
  return CallInterface(INTERFACE_KEY, 0, extra, 2);
}

bool WindowObject::OnKeyUp(ZorvikGL::ZGLAbstractWindow*, uint32_t key, uint32_t, int64_t modifiers) {
  const uint64_t extra[2] = {key, static_cast<uint64_t>(modifiers)};
  return CallInterface(INTERFACE_KEY, 1, extra, 2);
}

void WindowObject::OnSetFocus(ZorvikGL::ZGLAbstractWindow*) { CallInterface(INTERFACE_KEY, 2, nullptr, 0); }

void WindowObject::OnKillFocus(ZorvikGL::ZGLAbstractWindow*) { CallInterface(INTERFACE_KEY, 3, nullptr, 0); }

bool WindowObject::OnChar(ZorvikGL::ZGLAbstractWindow*, char16_t unit) {
  const uint64_t extra = static_cast<uint16_t>(unit);
  return CallInterface(INTERFACE_CHAR_INPUT, 0, &extra, 1);
}

// The form goes to the script as a copy on the callback stack and comes
// back from it.
bool WindowObject::OnStartComposition(ZorvikGL::ZGLAbstractWindow*, ZorvikGL::ZGLCompositionForm* form) {
  if (form == nullptr) {
    return false;
  }
  // Zero filling matters: the upper half of the 64-bit flags, the face address and the rest of the
  // record are never written below.
  uint8_t copy[kCompositionFormBytes] = {};
  PutWord(copy, form->flags);
  PutWord(copy + 8, static_cast<uint32_t>(form->x));
  PutWord(copy + 12, static_cast<uint32_t>(form->y));
  for (int i = 0; i < 4; ++i) {
    PutWord(copy + 16 + 4 * i, static_cast<uint32_t>(form->rect[i]));
  }
  PutWord(copy + 32, form->font.style);
  PutWord(copy + 36, static_cast<uint32_t>(form->font.size));
  PushedBlock block;
  block.data = copy;
  block.bytes = sizeof copy;
  // Capturing the raw form pointer is enough because finish runs inside CallInterface, before this
  // method returns. The form takes the script's changes even when the script answers 0. The
  // offsets must mirror those used for writing above.
  block.finish = [form](const uint8_t* back) {
    form->flags = GetWord(back);
    form->x = static_cast<int32_t>(GetWord(back + 8));
    form->y = static_cast<int32_t>(GetWord(back + 12));
    for (int i = 0; i < 4; ++i) {
      form->rect[i] = static_cast<int32_t>(GetWord(back + 16 + 4 * i));
    }
    form->font.style = GetWord(back + 32);
    form->font.size = static_cast<int32_t>(GetWord(back + 36));
    // The script's face address is not read back, since it would mean nothing as an engine
    // pointer.
    form->font.face = nullptr;
  };
  // A placeholder for argument 2. CallScript replaces it with the address of the pushed copy.
  const uint64_t slot = 0;
  return CallInterface(INTERFACE_CHAR_INPUT, 1, &slot, 1, &block);
}

bool WindowObject::OnEndComposition(ZorvikGL::ZGLAbstractWindow*) {
  return CallInterface(INTERFACE_CHAR_INPUT, 2, nullptr, 0);
}

// One block: the record, then the text it points at (zero-terminated).
bool WindowObject::OnComposition(ZorvikGL::ZGLAbstractWindow*, const ZorvikGL::ZGLCompositionRecord* record) {
  // The limit also keeps the block size well inside 32 bits: 1048576 units need 24 + 1048577 * 2 =
  // 2097178 bytes.
  if (record == nullptr || record->length < 0 || record->length > kMaxCompositionUnits) {
    return false;
  }
  const size_t units = static_cast<size_t>(record->length);
  // One unit more than the text, left at 0, is its terminator. A text of 3 units takes 24 + 4 * 2
  // = 32 bytes. With a null text and a positive length the script sees that many zero units.
  std::vector<uint8_t> bytes(kCompositionRecordBytes + (units + 1) * sizeof(char16_t), 0);
  const uint64_t kind = static_cast<uint64_t>(record->kind);
  std::memcpy(bytes.data(), &kind, sizeof kind);
  // Offset 20 is the count. The start at offset 16 keeps its 0, and the address at offset 8 is
  // filled in by prepare.
  PutWord(bytes.data() + 20, static_cast<uint32_t>(units));
  if (units > 0 && record->text != nullptr) {
    std::memcpy(bytes.data() + kCompositionRecordBytes, record->text, units * sizeof(char16_t));
  }
  PushedBlock block;
  block.data = bytes.data();
  block.bytes = static_cast<uint32_t>(bytes.size());
  // The text's address depends on where the block lands on the stack. A block at offset 0x1000 has
  // its text at 0x1018.
  block.prepare = [](uint8_t* copy, uint64_t address) {
    const uint64_t text = address + kCompositionRecordBytes;
    std::memcpy(copy + 8, &text, sizeof text);
  };
  const uint64_t slot = 0;
  return CallInterface(INTERFACE_CHAR_INPUT, 3, &slot, 1, &block);
}

bool WindowObject::OnCommand(ZorvikGL::ZGLAbstractWindow*, const char16_t* name, uint32_t value1, uint32_t value2,
                             int64_t value3) {
  std::u16string text = name != nullptr ? name : u"";
  // size() does not count the string's own terminator, so one is added to be copied with the text:
  // "Quit" becomes 5 units, 10 bytes.
  text.push_back(u'\0');
  // The leading 0 is the placeholder for the name's address. value2 forms the upper half of the
  // second value.
  const uint64_t extra[3] = {0, uint64_t{value2} << 32 | value1, static_cast<uint64_t>(value3)};
  PushedBlock block;
  block.data = text.data();
  block.bytes = static_cast<uint32_t>(text.size() * sizeof(char16_t));
  return CallInterface(INTERFACE_COMMAND, 0, extra, 3, &block);
}

// ---- paint caller ----

void WindowObject::ZGLPaintCaller::Paint(ZorvikGL::ZGLAbstractWindow*, ZorvikGL::S3DRenderContextInterface* context) {
  GlobalLock lock;
  if (owner == nullptr || address == 0) {
    return;
  }
  // The wrapper is looked up by handle for each paint, as the script may have released it. If it
  // is gone or of another class, the script is still called but no context is lent.
  Object* object = BindingCall::LookupObject(owner->GetMachine(), static_cast<uint32_t>(wrapper >> 32));
  auto* lent = object != nullptr ? vkl_cast<RenderContextObject>(object) : nullptr;
  if (lent != nullptr) {
    lent->SetRenderContext(context);
  }
  uint64_t arguments[3] = {address, owner->ScriptValue(), wrapper};
  owner->CallScript(address, 0, arguments, 3);
  // The context is lent for the paint only: a script that keeps the
  // wrapper reaches no context the window may since have dropped.
  if (lent != nullptr) {
    lent->SetRenderContext(nullptr);
  }
}

void WindowObject::ZGLPaintCaller::PrePaint(ZorvikGL::ZGLAbstractWindow*) {
  GlobalLock lock;
  if (owner == nullptr || address == 0) {
    return;
  }
  // No wrapper is passed here, because no render context is lent before the paint itself.
  uint64_t arguments[2] = {address, owner->ScriptValue()};
  owner->CallScript(address, 1, arguments, 2);
}

// ---- mouse caller ----

bool WindowObject::ZGLMouseCaller::Call(int index, std::initializer_list<uint64_t> extra) {
  // Keeps owner and address stable against AttachScriptInterface, which changes them under the
  // same lock.
  GlobalLock lock;
  if (owner == nullptr || address == 0) {
    return false;
  }
  // Two fixed arguments leave 6 places. The longest list below, the wheel's, uses 4.
  uint64_t arguments[8] = {address, owner->ScriptValue()};
  int count = 2;
  for (uint64_t value : extra) {
    arguments[count++] = value;
  }
  return owner->CallScript(address, index, arguments, count) != 0;
}

bool WindowObject::ZGLMouseCaller::OnMouseMove(ZorvikGL::ZGLAbstractWindow*, int32_t x, int32_t y, int64_t pointer) {
  // Coordinates and wheel deltas may be negative and are sign-extended. The index is the
  // function's position in the script's mouse interface, from 0 for move to 5 for double click.
  return Call(0, {SignExtend(x), SignExtend(y), static_cast<uint64_t>(pointer)});
}

void WindowObject::ZGLMouseCaller::OnMouseLeave(ZorvikGL::ZGLAbstractWindow*, int64_t pointer) {
  Call(1, {static_cast<uint64_t>(pointer)});
}

bool WindowObject::ZGLMouseCaller::OnMouseWheel(ZorvikGL::ZGLAbstractWindow*, int32_t delta, int32_t x, int32_t y,
                                                int64_t pointer) {
  return Call(2, {SignExtend(delta), SignExtend(x), SignExtend(y), static_cast<uint64_t>(pointer)});
}

bool WindowObject::ZGLMouseCaller::OnButtonDown(ZorvikGL::ZGLAbstractWindow*, int32_t x, int32_t y, int64_t pointer) {
  return Call(3, {SignExtend(x), SignExtend(y), static_cast<uint64_t>(pointer)});
}

bool WindowObject::ZGLMouseCaller::OnButtonUp(ZorvikGL::ZGLAbstractWindow*, int32_t x, int32_t y, int64_t pointer) {
  return Call(4, {SignExtend(x), SignExtend(y), static_cast<uint64_t>(pointer)});
}

bool WindowObject::ZGLMouseCaller::OnButtonDoubleClick(ZorvikGL::ZGLAbstractWindow*, int32_t x, int32_t y,
                                                       int64_t pointer) {
  return Call(5, {SignExtend(x), SignExtend(y), static_cast<uint64_t>(pointer)});
}

// ---- procedure caller ----

void WindowObject::ZGLProcedureCaller::Call(int index) {
  // A procedure receives only its own address, without the window's script value. The owner
  // pointer is not checked, so the window must outlive this caller.
  uint64_t argument = m_procedure;
  m_pOwner->CallScript(m_procedure, index, &argument, 1);
}

void WindowObject::ZGLProcedureCaller::OnEnd() {
  Call(2);
  // The caller destroys itself, so it must have been created with new and must not be touched
  // after OnEnd. The script's end function has to run first, since Call reads members.
  delete this;
}

}  // namespace QYSZorvik2
