// Reads arbitrary bytes as value records, the way saved states and
// "System.restoreObject" read them: counts beyond the bytes left in their
// record, nesting past the cap, class names of native classes and of classes
// that do not exist end the read (as null, or as a value without the bad
// part) without a large allocation and without making a native object. A
// value that reads writes itself again, and that record reads back to the
// same text and writes the same bytes: the first record written is the form
// that stays.
//
//   scripts/fuzz.sh palimor_value_record -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "palimor_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

// No object of a native class was made from the record.
void CheckNoNative(Palimor::PLObject* value) {
  FUZZ_CHECK(value == nullptr || value->GetTypeCode() != Palimor::typeOther);
}

// value's record read back gives the same text, and writes the same bytes.
void CheckRoundTrip(Palimor::PLContext& context, Palimor::PLObject* value) {
  SSystem::SSmartBuffer buffer;
  if (value == nullptr || Palimor::PLObject::WriteValueRecord(value, &context, &buffer) != 0) {
    return;
  }
  const std::vector<uint8_t> first = ZorvikFuzz::BytesOf(buffer);
  Palimor::PLObject* copy = Palimor::PLObject::ReadValueRecord(&context, &buffer);
  FUZZ_CHECK(copy != nullptr && PalimorFuzz::ValueText(copy) == PalimorFuzz::ValueText(value));
  FUZZ_CHECK(buffer.GetPosition() == buffer.GetLength());
  SSystem::SSmartBuffer again;
  FUZZ_CHECK(Palimor::PLObject::WriteValueRecord(copy, &context, &again) == 0);
  FUZZ_CHECK_SAME_BYTES(first, ZorvikFuzz::BytesOf(again));
  context.ReleaseObject(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size > 1 << 16) {
    return 0;
  }
  Palimor::PLContext context(PalimorFuzz::RecordMachine());
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  // Records one after another, as in a saved state.
  for (int i = 0; i < 4 && file.GetPosition() < size; ++i) {
    Palimor::PLObject* value = Palimor::PLObject::ReadValueRecord(&context, &file);
    CheckNoNative(value);
    CheckRoundTrip(context, value);
    context.ReleaseObject(value);
    FUZZ_CHECK(!context.HasException());
  }
  return 0;
}
