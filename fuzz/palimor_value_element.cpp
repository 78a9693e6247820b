// Reads arbitrary XML as value elements, the way "System.restoreFromXML" and
// saved states read them: member lists, pointers with declared classes,
// typed maps named by "class", tags of native classes and of classes that do
// not exist, nesting past the cap. A native object is never made; a value
// that reads writes itself again, and from its second copy on every copy
// reads to the same text (a String's element text ends at a 0 unit).
//
//   scripts/fuzz.sh palimor_value_element -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/system/s_xml_document.h"
#include "palimor_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

// The value written as an element and read back, or null.
Palimor::PLObject* ElementCopy(Palimor::PLContext& context, Palimor::PLObject* value) {
  SSystem::SXMLDocument written;
  if (Palimor::PLObject::WriteValueElement(value, &context, &written) != 0) {
    return nullptr;
  }
  return Palimor::PLObject::ReadValueElement(&context, written.m_arrayChildren[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size > 1 << 16) {
    return 0;
  }
  Palimor::PLContext context(PalimorFuzz::RecordMachine());
  SSystem::SXMLDocument document;
  document.ReadDocument(data, size, nullptr);
  for (SSystem::SXMLDocument* child : document.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement) {
      continue;
    }
    Palimor::PLObject* value = Palimor::PLObject::ReadValueElement(&context, child);
    FUZZ_CHECK(value == nullptr || value->GetTypeCode() != Palimor::typeOther);
    Palimor::PLObject* copy = value != nullptr ? ElementCopy(context, value) : nullptr;
    if (copy != nullptr) {
      Palimor::PLObject* again = ElementCopy(context, copy);
      FUZZ_CHECK(again != nullptr && PalimorFuzz::ValueText(again) == PalimorFuzz::ValueText(copy));
      context.ReleaseObject(again);
    }
    context.ReleaseObject(copy);
    context.ReleaseObject(value);
    FUZZ_CHECK(!context.HasException());
  }
  return 0;
}
