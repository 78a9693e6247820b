// QYSZorvik2::BindingCall.
#include "common/script_vm/qys_binding.h"

#include <cstring>

#include "common/script_vm/qys_object.h"
#include "common/script_vm/qys_script_string.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_string.h"

namespace QYSZorvik2 {

// Moves values between a native's argument slots, script memory and acc. Arguments leave Slot as
// raw 64-bit patterns; addresses among them pass through AddressOf, TranslateRest or TextAt to
// become host pointers or copied text, and handles become objects through LookupObject and
// CastObject. Results return through SetResult, or land in script records by way of
// FillScriptString and ResizeScriptString. Failure comes back as false or null, and the calling
// native picks the error text.
double BindingCall::Double(uint32_t index) const {
  const uint64_t bits = Slot(index);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The bits are copied, not converted: 1.0 reaches acc as 0x3FF0000000000000, where a cast to an
// integer would store 1.
void BindingCall::SetDouble(double value) const {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  SetResult(bits);
}

Object* BindingCall::LookupObject(StandardVM* machine, uint32_t handle) {
  if (machine == nullptr || handle == 0) {
    return nullptr;
  }
  SSystem::SCriticalSection::Scope guard(machine->machine_lock);
  return machine->GetObject(handle);
}

void* BindingCall::CastObject(Object* object, const VKLRuntimeClass* pClass) {
  // The result must already point at the pClass part of the object, because As turns this void
  // pointer into T* without any adjustment.
  return object->DynamicCast(pClass);
}

bool BindingCall::AddressOf(uint64_t address, uint64_t count, AddressKind kind, void*& out,
                            bool writable) const {
  out = nullptr;
  if (count == 0) {
    return true;
  }
  if (address == 0) {
    return kind != AddressKind::required;
  }
  const uint32_t high = static_cast<uint32_t>(address >> 32);
  // The high half names the block and the low half the place in it: 0x0000000500000010 is offset
  // 0x10 in block 5. A refused write to a code block leaves out null and is judged by the last
  // line like a failed translation.
  if (count <= UINT32_MAX && !(writable && QYSZorvik2Processor::IsCodeBlockId(high))) {
    out = m_pContext->TranslateAddress(static_cast<uint32_t>(address), high,
                                       static_cast<uint32_t>(count));
  }
  // Address 0 has returned above, so an optional argument that is null here had a real address and
  // fails like a required one.
  return out != nullptr || kind == AddressKind::unchecked;
}

bool BindingCall::Address(uint32_t index, uint64_t count, AddressKind kind, void*& out,
                          bool writable) const {
  return AddressOf(Slot(index), count, kind, out, writable);
}

void* BindingCall::TranslateRest(uint64_t address, uint32_t& available) const {
  available = 0;
  QYSZorvik2Processor::MEMORY_BLOCK block{};
  const uint32_t low = static_cast<uint32_t>(address);
  const uint32_t high = static_cast<uint32_t>(address >> 32);
  if (address == 0 || m_pContext->procLookupBlockDirect == nullptr ||
      m_pContext->procLookupBlockDirect(m_pContext, block, low, high) == 0 ||
      block.ptrData == nullptr) {
    return nullptr;
  }
  // With offsetBase 0x1000, sizeBlock 0x40 and low 0x1010 the offset is 0x10 and 0x30 bytes
  // remain. A low half beneath the base wraps to a value that is negative when signed, which the
  // next test rejects.
  const uint32_t offset = low - block.offsetBase;
  if (static_cast<int32_t>(offset) < 0 || offset >= block.sizeBlock) {
    return nullptr;
  }
  available = block.sizeBlock - offset;
  return block.ptrData + offset;
}

SSystem::SString BindingCall::TextOrEmpty(uint32_t index) const {
  SSystem::SString text;
  if (!Text(index, text)) {
    text = u"";
  }
  return text;
}

bool BindingCall::TextAt(uint64_t address, SSystem::SString& out, bool* present) const {
  if (present != nullptr) {
    *present = address != 0;
  }
  out.Empty();
  if (address == 0) {
    return true;
  }
  uint32_t available = 0;
  const auto* bytes = static_cast<const uint8_t*>(TranslateRest(address, available));
  // An address that does not translate leaves available at 0, so the loop never touches the null
  // pointer and the call returns false. An odd last byte is ignored: 7 bytes give 3 units.
  const uint32_t units = available / 2;
  for (uint32_t i = 0; i < units; ++i) {
    // Comparing single bytes lets the text start at an odd address.
    if (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0) {
      char16_t* text = out.GetBuffer(i);
      std::memcpy(text, bytes, size_t{i} * 2);
      out.ReleaseBuffer(static_cast<int>(i));
      return true;
    }
  }
  return false;
}

bool BindingCall::StringRecord(uint32_t index) const {
  void* record = nullptr;
  // Only a test: the pointer is dropped, and WriteString starts again from the address in the
  // slot.
  return Address(index, sizeof(SCRIPT_STRING), AddressKind::optional, record, true);
}

void BindingCall::SetObject(VKLObject* object) const {
  auto* scriptObject = vkl_cast<Object>(object);
  // Handle 7 becomes 0x0000000700000000, the form that Handle reads back.
  SetResult(scriptObject != nullptr ? uint64_t{scriptObject->handle} << 32 : 0);
}

bool BindingCall::WriteString(uint32_t index, const SSystem::SString& text) const {
  const uint64_t record = Slot(index);
  return record == 0 || FillScriptString(m_pContext, record, text.GetString(), text.GetLength());
}

// The element array is translated again for each element: a new record's
// allocation may move the block that holds it.
bool BindingCall::WriteStringArray(uint32_t index,
                                   const SSystem::SObjectArray<SSystem::SString>& names) const {
  const uint64_t record = Slot(index);
  StandardVM* machine = GetMachine();
  if (record == 0) {
    return true;
  }
  void* head = nullptr;
  if (machine == nullptr ||
      !AddressOf(record, sizeof(SCRIPT_STRING), AddressKind::required, head, true)) {
    return false;
  }
  SCRIPT_STRING array;
  if (names.GetLength() == 0) {
    // The record passes through a local copy since its address need not be aligned; only length
    // changes, so the buffer address survives.
    std::memcpy(&array, head, sizeof array);
    array.length = 0;
    std::memcpy(head, &array, sizeof array);
    return true;
  }
  if (ResizeScriptString(m_pContext, record, names.GetLength(), sizeof(uint64_t)) == nullptr) {
    return false;
  }
  for (unsigned i = 0; i < names.GetLength(); ++i) {
    uint64_t element = 0;
    if (const SSystem::SString* name = names[i]) {
      element = machine->Allocate(sizeof(SCRIPT_STRING), StandardVM::KIND_DEFAULT);
      void* fresh =
          element != 0 ? machine->TranslateAddress(element, sizeof(SCRIPT_STRING)) : nullptr;
      if (fresh == nullptr) {
        return false;
      }
      // Clears the record first, so that FillScriptString meets an empty one and not leftover
      // bytes as a buffer address.
      std::memset(fresh, 0, sizeof(SCRIPT_STRING));
      if (!FillScriptString(m_pContext, element, name->GetString(), name->GetLength())) {
        return false;
      }
    }
    void* slot = nullptr;
    if (!AddressOf(record, sizeof(SCRIPT_STRING), AddressKind::required, head, true)) {
      return false;
    }
    std::memcpy(&array, head, sizeof array);
    // Element 3 lies 24 bytes into the buffer. Its address is stored last, after the text is
    // filled in, so the array never points at a half-made string.
    if (!AddressOf(array.buffer + uint64_t{i} * sizeof(uint64_t), sizeof(uint64_t),
                   AddressKind::required, slot, true)) {
      return false;
    }
    std::memcpy(slot, &element, sizeof element);
  }
  return true;
}

bool BindingCall::CheckNetwork(const char* operation) const {
  StandardVM* machine = GetMachine();
  // Without a machine there is no policy to ask, and the call is allowed.
  return machine == nullptr || machine->GetScriptPolicy()->CheckNetwork(operation);
}

void BindingCall::RegisterResult(Object* object) const {
  StandardVM* machine = GetMachine();
  if (object == nullptr || machine == nullptr) {
    // The call owns object from the start, so each path that does not register it deletes it.
    delete object;
    SetResult(0);
    return;
  }
  // Nothing may return between this call and AssertUnlock, or the script threads would stay
  // stopped.
  QYSZorvik2Processor::AssertLock();
  const uint64_t reference = machine->RegisterObject(object, StandardVM::KIND_DEFAULT);
  QYSZorvik2Processor::AssertUnlock();
  if (reference == 0) {
    delete object;
  }
  SetResult(reference);
}

}  // namespace QYSZorvik2
