// The binding convention that every native of the script host follows: how
// a call reads its argument slots, finds its objects, reaches script memory,
// writes its result and reports a bad argument.
//
// A native receives the calling context and its argument slots (8 bytes
// each; only the slots the processor counted are read, a missing one reads as
// 0). Slot 0 of a method is the object reference of "this" (the handle in
// the high 32 bits). A handle is looked up under the machine's lock, for the
// lookup alone, and the object is then cast to the class the call needs; the
// object stays valid for the rest of the call because the machine retires
// what it deletes while natives run (qys_retirement.h). Host pointers into
// script memory are translated for each call and kept only inside it.
//
// Only bad arguments are errors: the native returns a constant text (the
// forms below), the machine raises it in the calling thread and acc keeps
// its value. What the engine operation reports comes back as the result.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/system/vkl_object.h"

namespace SSystem {
class SString;
template <class T>
class SObjectArray;
}  // namespace SSystem

namespace QYSZorvik2 {

class Object;
class StandardVM;

// The error forms, as constant UTF-16 texts: Where is "Class::Method"
// ("File::Read"), Argument the argument's name in the script declaration.
#define QYS_INVALID_THIS(Where) u"invalid this pointer at " Where
#define QYS_INVALID_POINTER(Argument, Where) u"invalid pointer for " Argument " at " Where
#define QYS_INVALID_POINTER_AT(Where) u"invalid pointer for " Where
#define QYS_INVALID_OBJECT(Where) u"invalid object pointer at " Where
#define QYS_INVALID_BUFFER(Where) u"invalid buffer pointer at " Where
#define QYS_INVALID_RECORD(Argument, Function) u"invalid pointer for " Argument " of " Function

// How an address argument that does not translate is treated.
enum class AddressKind {
  optional,   // 0 gives null without error; any other untranslatable address is an error
  required,   // 0 is an error like an address that does not translate
  unchecked,  // never an error: what does not translate reaches the operation as null
};

class ZORVIK_API BindingCall {
 public:
  using Context = QYSZorvik2Processor::Context;

  BindingCall(Context* context, const uint64_t* arguments)
      : m_pContext(context), m_pArguments(arguments) {}
  BindingCall(const BindingCall&) = delete;
  BindingCall& operator=(const BindingCall&) = delete;

  Context* GetContext() const { return m_pContext; }
  StandardVM* GetMachine() const { return m_pContext->pVM; }

  // ---- slots ----
  uint64_t Slot(uint32_t index) const {
    return index < m_pContext->countArgumentSlots ? m_pArguments[index] : 0;
  }
  int32_t Int(uint32_t index) const { return static_cast<int32_t>(Slot(index)); }
  uint32_t Uint(uint32_t index) const { return static_cast<uint32_t>(Slot(index)); }
  int64_t Int64(uint32_t index) const { return static_cast<int64_t>(Slot(index)); }
  double Double(uint32_t index) const;
  bool Bool(uint32_t index) const { return Slot(index) != 0; }
  uint32_t Handle(uint32_t index) const { return static_cast<uint32_t>(Slot(index) >> 32); }

  // ---- objects ----
  // The object registered under the handle, looked up under the machine's
  // lock; null for handle 0, an empty slot or a call without machine.
  static Object* LookupObject(StandardVM* machine, uint32_t handle);
  Object* ObjectAt(uint32_t index) const { return LookupObject(GetMachine(), Handle(index)); }
  // The object of the slot cast to T (through the object's DynamicCast, so
  // a wrapper answers for the engine object it holds); null when either
  // fails.
  template <class T>
  T* As(uint32_t index) const {
    Object* object = ObjectAt(index);
    return object != nullptr ? static_cast<T*>(CastObject(object, &T::m_RuntimeClass)) : nullptr;
  }

  // ---- script memory ----
  // A host pointer for count bytes at the address of the slot. A count of 0
  // gives null and succeeds whatever the address; a count that does not fit
  // 32 bits never translates. writable refuses the code blocks, which
  // scripts may only read. False only when the kind makes it an error.
  bool Address(uint32_t index, uint64_t count, AddressKind kind, void*& out,
               bool writable = false) const;
  bool AddressOf(uint64_t address, uint64_t count, AddressKind kind, void*& out,
                 bool writable = false) const;
  // The host pointer of the address and the bytes from there to the end of
  // its block; null when the address lies in no block.
  void* TranslateRest(uint64_t address, uint32_t& available) const;
  // The zero-terminated UTF-16 text at the address of the slot, copied:
  // address 0 gives an empty text and a null pointer in present; otherwise
  // false when it does not translate or does not end inside its block.
  bool Text(uint32_t index, SSystem::SString& out, bool* present = nullptr) const {
    return TextAt(Slot(index), out, present);
  }
  // The same for a text whose address lies in a record.
  bool TextAt(uint64_t address, SSystem::SString& out, bool* present = nullptr) const;
  // The text of the slot for calls that raise no error for a text: empty
  // when the address is 0 or does not translate.
  SSystem::SString TextOrEmpty(uint32_t index) const;
  // A copy of the record at the slot (records may lie at any address), or
  // null when the slot is 0 or the record does not translate whole.
  template <class T>
  const T* CopyOptional(uint32_t index, T& out) const {
    void* at = nullptr;
    Address(index, sizeof(T), AddressKind::unchecked, at);
    if (at == nullptr) {
      return nullptr;
    }
    std::memcpy(&out, at, sizeof(T));
    return &out;
  }
  // A string result record (16 bytes, writable) at the slot: true for
  // address 0 (no result wanted) and for a record that translates.
  bool StringRecord(uint32_t index) const;

  // ---- results ----
  void SetResult(uint64_t value) const { m_pContext->regs[QYSZorvik2Processor::REG_ACC] = value; }
  void SetInt(int32_t value) const {
    SetResult(static_cast<uint64_t>(static_cast<int64_t>(value)));
  }
  void SetUint(uint32_t value) const { SetResult(value); }
  void SetInt64(int64_t value) const { SetResult(static_cast<uint64_t>(value)); }
  void SetBool(bool value) const { SetResult(value ? ~uint64_t{0} : 0); }
  void SetDouble(double value) const;
  // The object's reference when it is a script object registered in a heap,
  // else 0.
  void SetObject(VKLObject* object) const;
  // Writes the text into the string record at the slot (nothing for address
  // 0). False, the record unchanged, when script memory cannot be had.
  bool WriteString(uint32_t index, const SSystem::SString& text) const;
  // Gives the array record at the slot one element per name, each the
  // address of a string record allocated in script memory (0 for a null
  // name); no names leave the record's memory with length 0; nothing for
  // address 0. False when script memory runs out on the way (the elements
  // written so far stay).
  bool WriteStringArray(uint32_t index, const SSystem::SObjectArray<SSystem::SString>& names) const;

  // ---- the script policy ----
  // Whether the calling machine's scripts may use the network; a refusal is
  // traced with the operation's name.
  bool CheckNetwork(const char* operation) const;

  // ---- objects made by a call ----
  // Registers a new script object (with the default kind) while every
  // script thread is stopped, and puts its reference into acc. A null
  // object, or one the heap has no room for (then deleted), gives 0.
  void RegisterResult(Object* object) const;

 private:
  static void* CastObject(Object* object, const VKLRuntimeClass* pClass);

  Context* m_pContext;
  const uint64_t* m_pArguments;
};

// The shape of every method native: "this" cast to T (else the call's
// thisError), then operation(call, object), which writes the result and
// returns null or an argument's error text.
template <class T, class Operation>
const char16_t* CallMethod(QYSZorvik2Processor::Context* context, const uint64_t* arguments,
                           const char16_t* thisError, Operation operation) {
  const BindingCall call(context, arguments);
  T* object = call.As<T>(0);
  if (object == nullptr) {
    return thisError;
  }
  return operation(call, *object);
}

}  // namespace QYSZorvik2
