// Reads arbitrary bytes as one value record, or as one value element, the
// way saved arrays are read back: element counts beyond what the record
// holds, nesting past the cap and unknown classes end the read without a
// large allocation. A value that reads writes itself again, and that form
// reads back to the same text (an element's first copy may drop what follows
// a 0 unit in a String; its copies are then all the same).
//
//   scripts/fuzz.sh palimor_array_records -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "palimor_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

SSystem::SString TextOf(Palimor::PLObject* value) {
  SSystem::SString text;
  if (value != nullptr) {
    value->ToString(text);
  }
  return text;
}

// The value written as an element and read back, or null.
Palimor::PLObject* ElementCopy(Palimor::PLContext& context, Palimor::PLObject* value) {
  SSystem::SXMLDocument written;
  if (Palimor::PLObject::WriteValueElement(value, &context, &written) != 0) {
    return nullptr;
  }
  return Palimor::PLObject::ReadValueElement(&context, written.m_arrayChildren[0]);
}

void ReadRecord(Palimor::PLContext& context, const uint8_t* data, size_t size) {
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  Palimor::PLObject* value = Palimor::PLObject::ReadValueRecord(&context, &file);
  SSystem::SSmartBuffer buffer;
  if (value != nullptr && Palimor::PLObject::WriteValueRecord(value, &context, &buffer) == 0) {
    buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
    Palimor::PLObject* copy = Palimor::PLObject::ReadValueRecord(&context, &buffer);
    FUZZ_CHECK(copy != nullptr && TextOf(copy) == TextOf(value));
    context.ReleaseObject(copy);
  }
  context.ReleaseObject(value);
}

void ReadElement(Palimor::PLContext& context, const uint8_t* data, size_t size) {
  SSystem::SXMLDocument document;
  document.ReadDocument(data, size, nullptr);
  for (SSystem::SXMLDocument* child : document.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement) {
      continue;
    }
    Palimor::PLObject* value = Palimor::PLObject::ReadValueElement(&context, child);
    // A String's element text ends at its first 0 unit: the first copy may
    // be shorter, every later one is the same.
    Palimor::PLObject* copy = value != nullptr ? ElementCopy(context, value) : nullptr;
    if (copy != nullptr) {
      Palimor::PLObject* again = ElementCopy(context, copy);
      FUZZ_CHECK(again != nullptr && TextOf(again) == TextOf(copy));
      context.ReleaseObject(again);
    }
    context.ReleaseObject(copy);
    context.ReleaseObject(value);
    return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size == 0 || size > 1 << 16) {
    return 0;
  }
  static auto* machine = [] {
    auto* made = new Palimor::PLVirtualMachine;
    made->RegisterBuiltinClasses(0);
    return made;
  }();
  Palimor::PLContext context(machine);
  if ((data[0] & 1) != 0) {
    ReadElement(context, data + 1, size - 1);
  } else {
    ReadRecord(context, data + 1, size - 1);
  }
  FUZZ_CHECK(!context.HasException());
  return 0;
}
