// Reads arbitrary bytes as the binary record, or as the XML element, of a
// Number, Integer, boolean or String value. A read that fails leaves the
// value as it was; one that succeeds gives a value whose own record reads
// back to an equal value. No large allocation comes from a count in the
// input.
//
//   scripts/fuzz.sh palimor_value_records -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "palimor_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

// A value of the kind selected by the low two bits of selector.
Palimor::PLObject* NewValue(Palimor::PLContext& context, uint8_t selector) {
  switch (selector & 3) {
    case 0: return context.NewReal(1.5);
    case 1: return context.NewInteger(-3, Palimor::integerInt16);
    case 2: return context.NewBoolean(true);
    default: return context.NewString(u"keep");
  }
}

SSystem::SString TextOf(Palimor::PLObject* value) {
  SSystem::SString text;
  value->ToString(text);
  return text;
}

// value's binary record read into a fresh value of its kind gives an equal
// value.
void CheckBinaryRoundTrip(Palimor::PLContext& context, Palimor::PLObject* value, uint8_t selector) {
  SSystem::SSmartBuffer buffer;
  FUZZ_CHECK(value->WriteBinary(&context, &buffer) == 0);
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  Palimor::PLObject* copy = NewValue(context, selector);
  FUZZ_CHECK(copy->ReadBinary(&context, &buffer) == 0);
  FUZZ_CHECK(TextOf(copy) == TextOf(value));
  context.ReleaseObject(copy);
}

void ReadBinary(Palimor::PLContext& context, uint8_t selector, const uint8_t* data, size_t size) {
  Palimor::PLObject* value = NewValue(context, selector);
  SSystem::SString before = TextOf(value);
  SSystem::SSmartBuffer buffer;
  buffer.Write(data, static_cast<unsigned>(size));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  if (value->ReadBinary(&context, &buffer) != 0) {
    FUZZ_CHECK(TextOf(value) == before);
  } else {
    CheckBinaryRoundTrip(context, value, selector);
  }
  context.ReleaseObject(value);
}

void ReadXml(Palimor::PLContext& context, uint8_t selector, const uint8_t* data, size_t size) {
  SSystem::SXMLDocument document;
  document.ReadDocument(data, size, nullptr);
  SSystem::SXMLDocument* node = &document;
  for (SSystem::SXMLDocument* child : document.m_arrayChildren) {
    if (child != nullptr && child->m_nKind == SSystem::SXMLDocument::nodeElement) {
      node = child;
      break;
    }
  }
  Palimor::PLObject* value = NewValue(context, selector);
  SSystem::SString before = TextOf(value);
  if (value->ReadXml(&context, node) != 0) {
    FUZZ_CHECK(TextOf(value) == before);
  } else {
    SSystem::SXMLDocument written;
    FUZZ_CHECK(value->WriteXml(&context, &written) == 0);
    Palimor::PLObject* copy = NewValue(context, selector);
    FUZZ_CHECK(copy->ReadXml(&context, &written) == 0);
    // An element's text ends at a 0 unit.
    SSystem::SString text = TextOf(value);
    FUZZ_CHECK(TextOf(copy) == SSystem::SString(text.GetString(), static_cast<int>(Palimor::TextUpToZero(text))));
    context.ReleaseObject(copy);
  }
  context.ReleaseObject(value);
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
  if ((data[0] & 4) != 0) {
    ReadXml(context, data[0], data + 1, size - 1);
  } else {
    ReadBinary(context, data[0], data + 1, size - 1);
  }
  FUZZ_CHECK(!context.HasException());
  return 0;
}
