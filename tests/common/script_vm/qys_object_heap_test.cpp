// Object heaps: handles and slot reuse, the heap record with its three
// passes, damaged records, and the reference objects saved with them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_object_heap.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_reference_object.h"
#include "common/system/s_limits.h"
#include "common/system/s_smart_buffer.h"
#include "support/allocation_meter.h"
#include "support/qys_test_machine.h"

namespace {

using QYSZorvik2::BufferObject;
using QYSZorvik2::Object;
using QYSZorvik2::ObjectHeap;
using QYSZorvik2::ReferenceObject;
using ZorvikTest::ScriptTestMachine;

std::vector<uint8_t> HeapWords(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : words) {
    for (int i = 0; i < 4; ++i) {
      bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
  }
  return bytes;
}

std::unique_ptr<SSystem::SSmartBuffer> HeapRecordFile(const std::vector<uint8_t>& bytes) {
  auto file = std::make_unique<SSystem::SSmartBuffer>();
  file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file->Seek(0, SSystem::SFileInterface::SeekBegin);
  return file;
}

// Records the order of releases.
class ReleaseRecorder : public Object {
 public:
  ReleaseRecorder(std::vector<int>* log, int name) : m_log(log), m_name(name) {}
  ~ReleaseRecorder() override { m_log->push_back(-m_name); }
  const char16_t* GetScriptClassName() override { return u"ZorvikTest::ReleaseRecorder"; }
  void OnRelease(QYSZorvik2::StandardVM*, Context*) override { m_log->push_back(m_name); }

 private:
  std::vector<int>* m_log;
  int m_name;
};

TEST(ScriptObjectHeap, HandlesGrowthAndSlotReuse) {
  ObjectHeap heap(7);
  auto* first = new BufferObject;
  ASSERT_EQ(heap.Register(first), 0u);
  EXPECT_EQ(heap.GetLength(), 16u);
  EXPECT_EQ(first->handle, 0x07000000u);
  for (int i = 1; i < 12; ++i) {
    ASSERT_EQ(heap.Register(new BufferObject), static_cast<uint32_t>(i));
  }
  EXPECT_EQ(heap.GetLength(), 16u);
  auto* thirteenth = new BufferObject;
  EXPECT_EQ(heap.Register(thirteenth), 12u);  // 12 of 16 taken: doubles first
  EXPECT_EQ(heap.GetLength(), 32u);
  EXPECT_EQ(thirteenth->handle, 0x0700000Cu);
  EXPECT_EQ(heap.count, 13u);

  ObjectHeap reuse(9);
  for (int i = 0; i < 10; ++i) {
    reuse.Register(new BufferObject);
  }
  ASSERT_EQ(reuse.hint, 10u);
  delete reuse.Remove(3);
  EXPECT_EQ(reuse.count, 9u);
  EXPECT_EQ(reuse.hint, 3u);
  auto* again = new BufferObject;
  EXPECT_EQ(reuse.Register(again), 3u);
  EXPECT_EQ(again->handle, 0x09000003u);
  EXPECT_EQ(reuse.Remove(40), nullptr);
}

TEST(ScriptObjectHeap, RegisterAtKeepsCountAndRefusesSlotsBeyondTheHandleRange) {
  ObjectHeap heap(8);
  auto* object = new BufferObject;
  EXPECT_EQ(heap.RegisterAt(20, object), 20u);
  EXPECT_EQ(heap.GetLength(), 21u);
  EXPECT_EQ(object->handle, 0x08000014u);
  EXPECT_EQ(heap.count, 0u);
  EXPECT_EQ(heap.RegisterAt(20, object), 20u);  // already there
  auto* other = new BufferObject;
  const uint32_t slot = heap.RegisterAt(20, other);  // taken: any free slot
  EXPECT_NE(slot, 20u);
  EXPECT_EQ(other->handle, 0x08000000u | slot);
  BufferObject outside;
  EXPECT_EQ(heap.RegisterAt(SSystem::kMaxScriptHeapSlots, &outside), ObjectHeap::NO_SLOT);
  EXPECT_EQ(outside.handle, 0u);
}

TEST(ScriptObjectHeap, ClearReleasesInSlotOrderThenDeletes) {
  std::vector<int> log;
  ObjectHeap heap(7);
  heap.RegisterAt(2, new ReleaseRecorder(&log, 3));
  heap.RegisterAt(0, new ReleaseRecorder(&log, 1));
  heap.RegisterAt(1, new ReleaseRecorder(&log, 2));
  heap.Clear(nullptr, nullptr);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3, -1, -2, -3}));
  EXPECT_EQ(heap.GetLength(), 0u);
  EXPECT_EQ(heap.count, 0u);
  EXPECT_EQ(heap.hint, 0u);
}

class ScriptHeapRecord : public ::testing::Test {
 protected:
  ScriptHeapRecord() { machine.AttachHeap(7, &loaded); }

  // Saves heap through the machine's passes and loads the record into
  // loaded.
  int SaveAndLoad(ObjectHeap& heap) {
    file = std::make_unique<SSystem::SSmartBuffer>();
    EXPECT_EQ(heap.PrepareSave(&machine, nullptr), 0);
    EXPECT_EQ(heap.SaveHeap(file.get(), &machine, nullptr), 0);
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    const int result = loaded.LoadHeap(file.get(), &machine, nullptr);
    EXPECT_EQ(loaded.ResolveAfterLoad(&machine, nullptr), 0);
    EXPECT_EQ(loaded.NotifyAfterLoad(&machine, nullptr), 0);
    return result;
  }
  int Load(const std::vector<uint8_t>& bytes) {
    file = HeapRecordFile(bytes);
    return loaded.LoadHeap(file.get(), &machine, nullptr);
  }

  ScriptTestMachine machine;
  ObjectHeap loaded{7};
  std::unique_ptr<SSystem::SSmartBuffer> file;
};

TEST_F(ScriptHeapRecord, EmptySlotsAndHandlesSurviveSaveAndLoad) {
  ObjectHeap heap(7);
  for (int i = 0; i < 6; ++i) {
    auto* buffer = new BufferObject;
    ASSERT_EQ(buffer->Allocate(4 + i, 0), 0);
    std::memset(buffer->data, 0x10 + i, 4 + i);
    heap.Register(buffer);
  }
  auto* reference = new ReferenceObject;
  reference->SetTargetObject(heap[4]);
  heap.Register(reference);
  delete heap.Remove(1);
  delete heap.Remove(3);

  ASSERT_EQ(SaveAndLoad(heap), 0);
  EXPECT_EQ(loaded.GetLength(), heap.GetLength());
  EXPECT_EQ(loaded.count, 5u);
  EXPECT_EQ(loaded.hint, heap.hint);
  for (uint32_t slot = 0; slot < heap.GetLength(); ++slot) {
    ASSERT_EQ(loaded[slot] == nullptr, heap[slot] == nullptr) << slot;
    if (heap[slot]) {
      EXPECT_EQ(loaded[slot]->handle, heap[slot]->handle);
    }
  }
  auto* buffer = vkl_cast<BufferObject>(loaded[4]);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->length, 8u);
  EXPECT_EQ(buffer->data[7], 0x14);
  auto* loadedReference = vkl_cast<ReferenceObject>(loaded[reference->handle & 0xFFFFFF]);
  ASSERT_NE(loadedReference, nullptr);
  EXPECT_EQ(loadedReference->GetTargetObject(), loaded[4]);
}

TEST_F(ScriptHeapRecord, ALargerHeaderIsSkipped) {
  machine.AddConstructorName(u"SSystem::Buffer");
  ASSERT_EQ(Load(HeapWords({16, 1, 1, 1, 0xEEEEEEEE, 0, 2, 0x55, 0x55})), 0);
  ASSERT_EQ(loaded.GetLength(), 1u);
  auto* buffer = vkl_cast<BufferObject>(loaded[0]);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->length, 2u);
  EXPECT_EQ(buffer->handle, 0x07000000u);
}

TEST_F(ScriptHeapRecord, DamagedRecordsFailCleanly) {
  machine.AddConstructorName(u"SSystem::Buffer");
  struct Case {
    const char* why;
    std::vector<uint8_t> bytes;
    uint32_t slotsKept;
  };
  const Case cases[] = {
      {"header cut", HeapWords({12, 0, 0}), 0},
      {"header size below 12", HeapWords({8, 0, 0, 0}), 0},
      {"header size beyond the stream", HeapWords({0x7FFFFFFF, 0, 0, 0}), 0},
      {"slot count beyond the stream", HeapWords({12, 0, 0, 1000, 0xFFFFFFFF}), 0},
      {"slot count beyond the handle range", HeapWords({12, 0, 0, 0x1000001}), 0},
      {"stream ends inside the slot list", HeapWords({12, 1, 0, 2, 0, 0, 0}), 1},
      {"object record cut", HeapWords({12, 1, 0, 1, 0, 100, 0}), 1},
  };
  for (const Case& c : cases) {
    file = HeapRecordFile(c.bytes);
    AllocationMeter meter;
    EXPECT_EQ(loaded.LoadHeap(file.get(), &machine, nullptr), 1) << c.why;
    EXPECT_LE(meter.Largest(), 4096u) << c.why;
    EXPECT_EQ(loaded.GetLength(), c.slotsKept) << c.why;
    EXPECT_EQ(loaded.ResolveAfterLoad(&machine, nullptr), 0);
  }
}

TEST_F(ScriptHeapRecord, AClassThatYieldsNoObjectLeavesItsSlotEmptyAndGoesOn) {
  machine.AddConstructorName(u"SSystem::Buffer");
  machine.AddConstructorName(u"Unknown::Class");
  // Slot 0 an unknown class with an empty record, slot 1 an index beyond
  // the table, slot 2 a buffer.
  EXPECT_EQ(Load(HeapWords({12, 3, 0, 3, 1, 77, 0, 0, 0, 0})), 1);
  ASSERT_EQ(loaded.GetLength(), 3u);
  EXPECT_EQ(loaded[0], nullptr);
  EXPECT_EQ(loaded[1], nullptr);
  ASSERT_NE(loaded[2], nullptr);
  EXPECT_EQ(loaded.count, 1u);
}

TEST(ScriptReferenceObject, ForwardsClassQuestionsAndMemoryToItsTarget) {
  BufferObject target;
  ASSERT_EQ(target.Allocate(24, 0x100), 0);
  ReferenceObject reference;
  EXPECT_FALSE(reference.IsKindOf(&QYSZorvik2::Buffer::m_RuntimeClass));
  QYSZorvik2Processor::MEMORY_BLOCK block{};
  EXPECT_FALSE(reference.GetMemoryBlock(block));
  reference.SetTargetObject(&target);
  EXPECT_TRUE(reference.IsKindOf(&QYSZorvik2::Buffer::m_RuntimeClass));
  EXPECT_EQ(reference.DynamicCast(&QYSZorvik2::Buffer::m_RuntimeClass),
            static_cast<QYSZorvik2::Buffer*>(&target));
  EXPECT_EQ(reference.DynamicCast(&Object::m_RuntimeClass), static_cast<Object*>(&reference));
  EXPECT_EQ(reference.DynamicCast(&SSystem::SSyncReference::m_RuntimeClass),
            static_cast<SSystem::SSyncReference*>(&reference));
  EXPECT_EQ(reference.DynamicCast(&SSystem::SReference::m_RuntimeClass),
            static_cast<SSystem::SReference*>(&reference));
  ASSERT_TRUE(reference.GetMemoryBlock(block));
  EXPECT_EQ(block.ptrData, target.data);
  EXPECT_EQ(block.offsetBase, 0x100u);
  EXPECT_STREQ(reference.GetClassName(), "QYSZorvik2::ReferenceObject");
  EXPECT_EQ(std::u16string(reference.GetScriptClassName()), u"SSystem::Reference");
}

TEST(ScriptReferenceObject, ChainsAndCyclesOfReferencesEnd) {
  ReferenceObject a;
  ReferenceObject b;
  a.SetTargetObject(&b);
  b.SetTargetObject(&a);
  QYSZorvik2Processor::MEMORY_BLOCK block{};
  EXPECT_FALSE(a.IsKindOf(&QYSZorvik2::Buffer::m_RuntimeClass));
  EXPECT_EQ(a.DynamicCast(&QYSZorvik2::Buffer::m_RuntimeClass), nullptr);
  EXPECT_FALSE(a.GetMemoryBlock(block));
  EXPECT_EQ(a.GetSubBuffer(0), nullptr);
  ScriptTestMachine machine;
  EXPECT_EQ(a.PrepareSave(&machine, nullptr), 0);

  ReferenceObject self;
  self.SetTargetObject(&self);
  EXPECT_FALSE(self.IsKindOf(&QYSZorvik2::Buffer::m_RuntimeClass));

  // A short chain to a buffer still answers.
  BufferObject target;
  ASSERT_EQ(target.Allocate(8, 0), 0);
  std::vector<std::unique_ptr<ReferenceObject>> chain(4);
  Object* next = &target;
  for (auto& link : chain) {
    link = std::make_unique<ReferenceObject>();
    link->SetTargetObject(next);
    next = link.get();
  }
  EXPECT_TRUE(chain.back()->GetMemoryBlock(block));
  EXPECT_EQ(block.ptrData, target.data);
}

TEST(ScriptReferenceObject, SavesTheTargetHandleOrZero) {
  ScriptTestMachine machine;
  auto save = [&machine](ReferenceObject& reference, std::vector<uint8_t>& out) {
    SSystem::SSmartBuffer file;
    const int result = reference.SaveObject(&file, &machine, nullptr);
    out.resize(static_cast<size_t>(file.GetLength()));
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    file.Read(out.data(), static_cast<unsigned>(out.size()));
    return result;
  };
  std::vector<uint8_t> bytes;
  ReferenceObject reference;
  EXPECT_EQ(save(reference, bytes), 0);
  EXPECT_EQ(bytes, HeapWords({0}));

  auto* target = new BufferObject;
  reference.SetTargetObject(target);
  EXPECT_EQ(save(reference, bytes), 1);  // a target without handle
  EXPECT_TRUE(bytes.empty());
  target->handle = 0x07000005;
  EXPECT_EQ(reference.PrepareSave(&machine, nullptr), 0);
  EXPECT_NE(machine.FindConstructorName(u"SSystem::Buffer"), QYSZorvik2::StandardVM::NAME_NOT_FOUND);
  EXPECT_EQ(save(reference, bytes), 0);
  EXPECT_EQ(bytes, HeapWords({0x07000005}));

  delete target;  // the reference is cleared and saves 0
  EXPECT_EQ(reference.GetTargetObject(), nullptr);
  EXPECT_EQ(save(reference, bytes), 0);
  EXPECT_EQ(bytes, HeapWords({0}));

  auto file = HeapRecordFile(bytes);
  ReferenceObject loaded;
  ASSERT_EQ(loaded.LoadObject(file.get(), &machine, nullptr), 0);
  EXPECT_EQ(loaded.ResolveAfterLoad(&machine, nullptr), 0);
  EXPECT_EQ(loaded.GetTargetObject(), nullptr);
  auto cut = HeapRecordFile({1, 2});
  EXPECT_EQ(loaded.LoadObject(cut.get(), &machine, nullptr), 1);
}

}  // namespace
