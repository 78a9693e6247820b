// A nested structure of 100,000 script values written as one binary value
// record and read back: 1,000 hash maps, each with a name String, an id
// Integer and an array of 96 Integers, in one array. The peer is Python 3's
// pickle dumps and loads of the same structure (dicts, lists, strs, ints),
// timed by bench/palimor_serialize_pickle.py; scripts/bench_palimor_serialize.sh
// runs both side by side and prints the ratio.
#include <benchmark/benchmark.h>

#include <string>

#include "allocator_scope.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_smart_buffer.h"

namespace {

constexpr int kMaps = 1000;
constexpr int kValuesPerArray = 96;

Palimor::PLObject* Integer(Palimor::PLContext& context, int64_t value) {
  return context.NewInteger(value, Palimor::integerInt64);
}

// 1 + 1,000 × (map, name, id, array and its 96 values) = 100,001 values.
Palimor::PLObject* Structure(Palimor::PLContext& context) {
  auto* list = static_cast<Palimor::PLArray*>(context.NewArray(Palimor::PLArray::kUnlimited, nullptr));
  for (int i = 0; i < kMaps; ++i) {
    auto* map = new Palimor::PLDynamicObject(context.GetBuiltins().pHashMap);
    std::u16string name = u"item";
    for (char digit : std::to_string(i)) {
      name += static_cast<char16_t>(digit);
    }
    Palimor::PLMemberTable& members = map->GetMembers();
    members.Insert(u"name", context.NewPointer(context.NewString(name.c_str()), nullptr));
    members.Insert(u"id", context.NewPointer(Integer(context, i), nullptr));
    auto* values = static_cast<Palimor::PLArray*>(context.NewArray(Palimor::PLArray::kUnlimited, nullptr));
    for (int k = 0; k < kValuesPerArray; ++k) {
      values->GetElements().Add(Integer(context, int64_t{i} * 1000 + k));
    }
    members.Insert(u"values", context.NewPointer(values, nullptr));
    list->GetElements().Add(map);
  }
  return list;
}

void PalimorSerialize(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0);
  {
    Palimor::PLContext context(machine);
    Palimor::PLObject* structure = Structure(context);
    for (auto _ : state) {
      SSystem::SSmartBuffer buffer;
      if (Palimor::PLObject::WriteValueRecord(structure, &context, &buffer) != 0) {
        state.SkipWithError("the structure did not write");
        break;
      }
      buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
      Palimor::PLObject* read = Palimor::PLObject::ReadValueRecord(&context, &buffer);
      if (read == nullptr) {
        state.SkipWithError("the structure did not read");
        break;
      }
      context.ReleaseObject(read);
    }
    context.ReleaseObject(structure);
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
}
BENCHMARK(PalimorSerialize)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace
