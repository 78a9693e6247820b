// Script buffers: capacities, the size cap, the saved records of plain, dual
// and heap buffers, and the buffer-carrying objects' class answers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_heap_arena.h"
#include "common/script_vm/qys_processor.h"
#include "common/system/s_limits.h"
#include "common/system/s_smart_buffer.h"
#include "support/allocation_meter.h"

namespace {

using QYSZorvik2::Buffer;
using QYSZorvik2::BufferObject;
using QYSZorvik2::DualBuffer;
using QYSZorvik2::DualBufferObject;
using QYSZorvik2::HeapBuffer;
using QYSZorvik2::HeapBufferObject;

// A memory file holding exactly the given bytes, at position 0.
class BufferRecordFile : public SSystem::SSmartBuffer {
 public:
  BufferRecordFile() = default;
  // The rewind matters: the write leaves the position at the end, and a record read from there
  // would find no bytes. An empty vector gives an empty file.
  explicit BufferRecordFile(const std::vector<uint8_t>& bytes) {
    Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    Seek(0, SeekBegin);
  }
  // Reads the whole file from byte 0, then puts the position back, so a test can look at the bytes
  // without disturbing a read or write in progress.
  std::vector<uint8_t> Bytes() {
    std::vector<uint8_t> bytes(static_cast<size_t>(GetLength()));
    const uint64_t position = GetPosition();
    Seek(0, SeekBegin);
    Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    Seek(static_cast<int64_t>(position), SeekBegin);
    return bytes;
  }
};

// Lowest byte first, whatever the host's own order: 0x40 becomes 40 00 00 00. The expected records
// are built from these words rather than from the code under test.
std::vector<uint8_t> BufferRecordWord(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

std::vector<uint8_t> JoinBufferRecord(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> joined;
  for (const auto& part : parts) {
    joined.insert(joined.end(), part.begin(), part.end());
  }
  return joined;
}

// The sum wraps at 256. Since 7 is odd, values repeat only after 256 bytes, so a copy shifted by a
// few bytes shows up. Seeds 1 and 2 start 1, 8, 15 and 2, 9, 16, which keeps neighbouring areas of
// a record apart.
void FillBufferPattern(uint8_t* bytes, uint32_t length, uint8_t seed) {
  for (uint32_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<uint8_t>(seed + i * 7);
  }
}

TEST(ScriptBuffer, CapacityFollowsLengthAndSetCapacityInSixteens) {
  Buffer buffer;
  ASSERT_EQ(buffer.Allocate(1, 0), 0);
  EXPECT_EQ(buffer.capacity, 16u);
  struct Step {
    uint32_t bytes;
    uint32_t capacity;
  };
  // Below the length nothing happens; otherwise rounded up to 16, shrinking
  // down to the length.
  for (const Step& step : {Step{0, 16}, Step{40, 48}, Step{1, 16}, Step{17, 32}}) {
    // The steps share one buffer, so each starts from the capacity the last one left: 16 stays for
    // a request of 0, then 48, back down to 16, then 32. The request of 0 lies below the length of
    // 1 and still reports success.
    EXPECT_EQ(buffer.SetCapacity(step.bytes), 0);
    EXPECT_EQ(buffer.capacity, step.capacity) << step.bytes;
    EXPECT_EQ(buffer.length, 1u);
    ASSERT_NE(buffer.data, nullptr);
  }
}

TEST(ScriptBuffer, ResizeKeepsContentsAndGrowsOnlyPastTheCapacity) {
  Buffer buffer;
  ASSERT_EQ(buffer.Allocate(20, 0x100), 0);
  FillBufferPattern(buffer.data, 20, 3);
  // Kept to show that a resize within the capacity leaves the block where it is. Pointers into the
  // buffer survive only that case; growth may move the data.
  uint8_t* before = buffer.data;
  EXPECT_EQ(buffer.Resize(30, 0x200), 0);  // within the 32 bytes
  EXPECT_EQ(buffer.data, before);
  EXPECT_EQ(buffer.base, 0x200u);
  // 1000 rounds up to 63 * 16 = 1008. The first 20 bytes must come across into the larger block,
  // and the base is again taken from the call.
  EXPECT_EQ(buffer.Resize(1000, 0), 0);
  EXPECT_EQ(buffer.capacity, 1008u);
  std::vector<uint8_t> expected(20);
  FillBufferPattern(expected.data(), 20, 3);
  EXPECT_EQ(std::memcmp(buffer.data, expected.data(), 20), 0);
}

TEST(ScriptBuffer, LengthsNearTwoToThe32AreRefusedBeforeAnythingIsAllocated) {
  // Rounded in 32 bits, each would wrap to a tiny block written in full.
  AllocationMeter meter;
  // 0xFFFFFFF1 is the smallest length that wraps: adding 15 gives 0x100000000, which is 0 in 32
  // bits. The last value, one past the cap, tests the cap itself.
  for (uint32_t length :
       {0xFFFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFF1u, SSystem::kMaxScriptBufferBytes + 1}) {
    Buffer buffer;
    EXPECT_EQ(buffer.Allocate(length, 0), 1) << length;
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0u);
    EXPECT_EQ(buffer.length, length);  // recorded, as a failed allocation leaves it

    Buffer grown;
    ASSERT_EQ(grown.Allocate(16, 0), 0);
    // A refused Resize gives up the old block as well: data is null and the capacity 0 afterwards,
    // so a caller can't go on with the earlier contents.
    EXPECT_EQ(grown.Resize(length, 0), 1);
    EXPECT_EQ(grown.data, nullptr);
    EXPECT_EQ(grown.capacity, 0u);

    Buffer kept;
    ASSERT_EQ(kept.Allocate(16, 0), 0);
    // SetCapacity differs from Resize here: when it refuses, the block and its capacity of 16 stay
    // as they were.
    EXPECT_EQ(kept.SetCapacity(length), 1);
    EXPECT_NE(kept.data, nullptr);
    EXPECT_EQ(kept.capacity, 16u);
  }
  // The bound leaves room for the 16-byte buffers made above, but not for a block of a refused
  // size.
  EXPECT_LE(meter.Largest(), 64u);
}

TEST(ScriptBuffer, AFailedAllocationAddressesNothing) {
  BufferObject object;
  // The refused length stays recorded in the buffer, so the memory block can't simply repeat it:
  // that would describe 0xFFFFFFF0 bytes behind a null pointer. The call below still succeeds,
  // with a size of 0.
  object.Allocate(0xFFFFFFF0u, 0);
  QYSZorvik2Processor::MEMORY_BLOCK block{};
  ASSERT_TRUE(object.GetMemoryBlock(block));
  EXPECT_EQ(block.sizeBlock, 0u);
  EXPECT_EQ(block.ptrData, nullptr);
}

TEST(ScriptBufferRecord, AnEmptyBufferWritesItsHeaderAndReadsNothingMore) {
  Buffer empty;
  empty.base = 0x40;
  BufferRecordFile file;
  ASSERT_EQ(empty.Write(&file), 0);
  EXPECT_EQ(file.Bytes(), JoinBufferRecord({BufferRecordWord(0), BufferRecordWord(0x40)}));

  // The extra word after the header shows an overread: the position must be 8, and would be 12 if
  // the word were taken too.
  BufferRecordFile stream(JoinBufferRecord(
      {BufferRecordWord(0), BufferRecordWord(0x40), BufferRecordWord(0xDEADBEEF)}));
  Buffer read;
  // Length 3 and base 7 differ from the stored 0 and 0x40, so the checks below can tell an
  // untouched buffer from one that took over the header.
  ASSERT_EQ(read.Allocate(3, 7), 0);
  ASSERT_EQ(read.Read(&stream), 0);
  EXPECT_EQ(stream.GetPosition(), 8u);
  EXPECT_EQ(read.length, 3u);  // a stored length of 0 leaves the buffer as it is
  EXPECT_EQ(read.base, 7u);
}

TEST(ScriptBufferRecord, RoundTripsLengthBaseAndBytes) {
  Buffer buffer;
  // 21 is no multiple of 16, which shows that the record holds the length and not the capacity: 8
  // header bytes and 21 data bytes make 29, where the capacity of 32 would make 40.
  ASSERT_EQ(buffer.Allocate(21, 0xFF000000u), 0);
  FillBufferPattern(buffer.data, 21, 9);
  BufferRecordFile file;
  ASSERT_EQ(buffer.Write(&file), 0);
  EXPECT_EQ(file.GetLength(), 8u + 21u);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  Buffer read;
  ASSERT_EQ(read.Read(&file), 0);
  EXPECT_EQ(read.length, 21u);
  EXPECT_EQ(read.base, 0xFF000000u);
  EXPECT_EQ(std::memcmp(read.data, buffer.data, 21), 0);
}

TEST(ScriptBufferRecord, LengthsTheStreamCannotHoldFailBeforeAllocating) {
  struct Case {
    const char* why;
    std::vector<uint8_t> bytes;
  };
  // The second case is short by a single byte, 99 of 100. The last one passes the cap, so only the
  // comparison with what is left in the stream can refuse it.
  const Case cases[] = {
      {"header cut", {1, 0, 0}},
      {"length beyond the stream",
       JoinBufferRecord({BufferRecordWord(100), BufferRecordWord(0), std::vector<uint8_t>(99, 1)})},
      {"length beyond the cap", JoinBufferRecord({BufferRecordWord(0xFFFFFFF8u),
                                                  BufferRecordWord(0), std::vector<uint8_t>(16)})},
      {"length at the cap, stream short",
       JoinBufferRecord({BufferRecordWord(SSystem::kMaxScriptBufferBytes), BufferRecordWord(0)})},
  };
  for (const Case& c : cases) {
    BufferRecordFile file(c.bytes);
    // Made after the file, so that the file's own storage doesn't count against the bound.
    AllocationMeter meter;
    Buffer buffer;
    EXPECT_EQ(buffer.Read(&file), 1) << c.why;
    EXPECT_LE(meter.Largest(), 128u) << c.why;
  }
}

TEST(ScriptDualBuffer, ShadowsFollowTheCapacity) {
  DualBuffer buffer;
  ASSERT_EQ(buffer.Allocate(10, 0), 0);
  // Shadows are sized by the capacity of 16, not the length of 10, which is why index 15 may be
  // touched below.
  ASSERT_EQ(buffer.AllocateShadows(), 0);
  ASSERT_NE(buffer.shadow0, nullptr);
  ASSERT_NE(buffer.shadow1, nullptr);
  EXPECT_EQ(buffer.shadow0[15], 0);  // made cleared
  buffer.shadow1[9] = 0x5A;
  // The capacity goes from 16 to 304, and both shadows must grow with it. The byte set at
  // shadow1[9] has to survive, just as the data does.
  ASSERT_EQ(buffer.Resize(300, 0), 0);
  EXPECT_EQ(buffer.capacity, 304u);
  buffer.shadow0[303] = 1;  // the sanitizers see a shadow shorter than the capacity
  buffer.shadow1[303] = 1;
  EXPECT_EQ(buffer.shadow1[9], 0x5A);
  ASSERT_EQ(buffer.SetCapacity(400), 0);
  buffer.shadow0[399] = 2;
  buffer.shadow1[399] = 2;
  buffer.Free();
  EXPECT_EQ(buffer.shadow0, nullptr);
  EXPECT_EQ(buffer.shadow1, nullptr);
  EXPECT_EQ(buffer.AllocateShadows(), 0);  // no data: nothing to do
  EXPECT_EQ(buffer.shadow0, nullptr);
}

TEST(ScriptDualBuffer, RecordsWithAndWithoutShadows) {
  for (bool shadows : {true, false}) {
    DualBuffer buffer;
    ASSERT_EQ(buffer.Allocate(5, 0), 0);
    FillBufferPattern(buffer.data, 5, 1);
    if (shadows) {
      ASSERT_EQ(buffer.AllocateShadows(), 0);
      FillBufferPattern(buffer.shadow0, 5, 2);
      FillBufferPattern(buffer.shadow1, 5, 3);
    }
    BufferRecordFile file;
    ASSERT_EQ(buffer.Write(&file), 0);
    // After the 5 data bytes comes a word that is written in both cases, then 5 bytes for each
    // shadow, by length and not capacity. That makes 27 bytes with shadows and 17 without.
    EXPECT_EQ(file.GetLength(), shadows ? 8u + 5 + 4 + 5 + 5 : 8u + 5 + 4);
    file.Seek(0, SSystem::SFileInterface::SeekBegin);

    DualBuffer read;
    // Starts larger than the record and with shadows, so the read has to bring the capacity down
    // from 64 to 16 and, for a record without shadows, drop the old ones instead of leaving them
    // behind.
    ASSERT_EQ(read.Allocate(64, 0), 0);
    ASSERT_EQ(read.AllocateShadows(), 0);  // replaced by what the record says
    ASSERT_EQ(read.Read(&file), 0) << shadows;
    EXPECT_EQ(file.GetPosition(), file.GetLength());
    EXPECT_EQ(read.capacity, 16u);
    EXPECT_EQ(std::memcmp(read.data, buffer.data, 5), 0);
    if (shadows) {
      ASSERT_NE(read.shadow0, nullptr);
      ASSERT_NE(read.shadow1, nullptr);
      EXPECT_EQ(std::memcmp(read.shadow0, buffer.shadow0, 5), 0);
      EXPECT_EQ(std::memcmp(read.shadow1, buffer.shadow1, 5), 0);
      read.shadow1[15] = 0;  // of the full capacity
    } else {
      EXPECT_EQ(read.shadow0, nullptr);
      EXPECT_EQ(read.shadow1, nullptr);
    }
  }
}

TEST(ScriptDualBuffer, AShadow1WithoutShadow0IsReadSoTheNextRecordStaysInPlace) {
  // The word after the data says which shadows follow: 2 announces shadow1 alone, 3 both. Were the
  // two shadow bytes left unread, the next word would come out as 0xCAFE4433 instead of 0xCAFE.
  const std::vector<uint8_t> bytes = JoinBufferRecord({BufferRecordWord(2),
                                                       BufferRecordWord(0),
                                                       {0x11, 0x22},
                                                       BufferRecordWord(2),
                                                       {0x33, 0x44},
                                                       BufferRecordWord(0xCAFE)});
  BufferRecordFile file(bytes);
  DualBuffer read;
  ASSERT_EQ(read.Read(&file), 0);
  ASSERT_NE(read.shadow1, nullptr);
  EXPECT_EQ(read.shadow1[1], 0x44);
  uint32_t next = 0;
  ASSERT_EQ(file.Read(&next, 4), 4u);
  EXPECT_EQ(next, 0xCAFEu);
}

TEST(ScriptDualBuffer, ShadowBytesTheStreamCannotHoldFail) {
  // Two shadows of 64 bytes are announced, 128 in total, but only 64 bytes follow. The read must
  // fail rather than return a buffer with one shadow filled.
  BufferRecordFile file(
      JoinBufferRecord({BufferRecordWord(64), BufferRecordWord(0), std::vector<uint8_t>(64),
                        BufferRecordWord(3), std::vector<uint8_t>(64)}));
  DualBuffer read;
  EXPECT_EQ(read.Read(&file), 1);
}

TEST(ScriptHeapBuffer, AFiveByteHeapBufferIsOneFreeBlockIn32Bytes) {
  HeapBuffer heap;
  // The request of 5 is raised to the 32-byte minimum, and the length reports the arena, not the
  // request. The first block's bytes start at offset 8, which leaves 32 - 8 = 24 to hand out.
  ASSERT_EQ(heap.Allocate(5, 0), 0);
  EXPECT_EQ(heap.length, 32u);
  EXPECT_EQ(heap.size, 32u);
  EXPECT_EQ(heap.capacity, 32u);
  EXPECT_EQ(heap.free_list, 8u);
  uint32_t header;
  std::memcpy(&header, heap.data, 4);
  EXPECT_EQ(header, 0xF0000003u);
  EXPECT_TRUE(heap.IsEmpty());
  uint32_t offset = 0;
  // One byte more than the 24 available. The failed attempt must leave the arena able to serve the
  // full 24 right after.
  EXPECT_FALSE(heap.AllocateBlock(offset, 25));
  ASSERT_TRUE(heap.AllocateBlock(offset, 24));
  EXPECT_EQ(offset, 8u);
  EXPECT_EQ(heap.GetBlockSize(8), 24u);
  EXPECT_FALSE(heap.IsEmpty());
  std::memcpy(&header, heap.data, 4);
  // Bit 0x80000000 was set in the free block's header, 0xF0000003, and must be clear once the
  // block is handed out, while 0x10000000 stays set.
  EXPECT_EQ(header & 0x90000000u, 0x10000000u);
  EXPECT_EQ(header & 0x40000000u, 0x40000000u);  // the last block
  heap.FreeBlock(8);
  EXPECT_TRUE(heap.IsEmpty());
}

TEST(ScriptHeapBuffer, ArenaSizesRoundToEightAndAtLeast32) {
  struct Case {
    uint32_t length;
    uint32_t arena;
  };
  for (const Case& c :
       {Case{0, 32}, Case{32, 32}, Case{33, 40}, Case{1000, 1000}, Case{61440, 61440}}) {
    HeapBuffer heap;
    ASSERT_EQ(heap.Allocate(c.length, 0), 0);
    EXPECT_EQ(heap.length, c.arena) << c.length;
    EXPECT_EQ(heap.size, c.arena) << c.length;
  }
  HeapBuffer huge;
  // Rounding this length up to eight in 32 bits would wrap to 0, and the minimum would then turn
  // it into a 32-byte arena. It has to be refused instead.
  EXPECT_EQ(huge.Allocate(0xFFFFFFFCu, 0), 1);
  EXPECT_EQ(huge.data, nullptr);
}

TEST(ScriptHeapBuffer, RecordKeepsBlocksAndTheFreeListHead) {
  HeapBuffer heap;
  ASSERT_EQ(heap.Allocate(256, 0), 0);
  uint32_t a = 0;
  uint32_t b = 0;
  ASSERT_TRUE(heap.AllocateBlock(a, 40));
  ASSERT_TRUE(heap.AllocateBlock(b, 16));
  std::memset(heap.data + b, 0x77, 16);
  // Freeing the first block while the second stays in use makes the list head matter: the loaded
  // heap can reuse the 40 bytes at a only if the record carries the head along.
  heap.FreeBlock(a);
  BufferRecordFile file;
  ASSERT_EQ(heap.Write(&file), 0);
  // Header, the full 256-byte arena, then 8 more bytes, the first four of which hold the free list
  // head.
  EXPECT_EQ(file.GetLength(), 8u + 256 + 8);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);

  HeapBuffer read;
  ASSERT_EQ(read.Read(&file), 0);
  EXPECT_EQ(read.free_list, heap.free_list);
  EXPECT_EQ(read.GetBlockSize(b), 16u);
  EXPECT_EQ(read.data[b + 15], 0x77);
  uint32_t again = 0;
  ASSERT_TRUE(read.AllocateBlock(again, 40));
  EXPECT_EQ(again, a);  // the freed block is found through the loaded list
  read.FreeBlock(again);
  read.FreeBlock(b);
  EXPECT_TRUE(read.IsEmpty());
}

TEST(ScriptHeapBuffer, AFreeListHeadThatCannotStartABlockFailsTheLoad) {
  // 0 and 4 lie before the first possible block start at 8, and 12 is off the 8-byte grid.
  // 0x7FFFFFF8 and 32 are aligned but outside: 32 is the very end of the arena.
  for (uint32_t head : {0u, 4u, 12u, 0x7FFFFFF8u, 32u}) {
    BufferRecordFile file(
        JoinBufferRecord({BufferRecordWord(32), BufferRecordWord(0), std::vector<uint8_t>(32),
                          BufferRecordWord(head), BufferRecordWord(0)}));
    HeapBuffer read;
    EXPECT_EQ(read.Read(&file), 1) << head;
  }
  // An empty free list is stored as 0xFFFFFFFF but held as 0 in memory. A stored 0 is therefore an
  // error, as the loop above expects, and not another way to say empty.
  BufferRecordFile none(
      JoinBufferRecord({BufferRecordWord(32), BufferRecordWord(0), std::vector<uint8_t>(32),
                        BufferRecordWord(0xFFFFFFFF), BufferRecordWord(0)}));
  HeapBuffer read;
  ASSERT_EQ(read.Read(&none), 0);
  EXPECT_EQ(read.free_list, 0u);
  uint32_t offset;
  EXPECT_FALSE(read.AllocateBlock(offset, 8));
}

// Class answers of the three buffer objects: the object chain gives the
// object, the buffer chain the buffer part, and the buffer part's class
// operations are the object's.
template <class Object, class Part>
void ExpectBufferObjectCasts(const char* name, const char16_t* scriptName) {
  Object* object = new Object;
  Part* part = object;
  EXPECT_STREQ(object->GetClassName(), name);
  // Asked through the Buffer part, the name and runtime class must still be those of the complete
  // object, so that code holding only a Buffer pointer learns the real class.
  EXPECT_STREQ(static_cast<QYSZorvik2::Buffer*>(part)->GetClassName(), name);
  EXPECT_EQ(static_cast<QYSZorvik2::Buffer*>(part)->GetRuntimeClass(), &Object::m_RuntimeClass);
  EXPECT_EQ(object->DynamicCast(&QYSZorvik2::Object::m_RuntimeClass),
            static_cast<QYSZorvik2::Object*>(object));
  EXPECT_EQ(object->DynamicCast(&SSystem::SObject::m_RuntimeClass),
            static_cast<SSystem::SObject*>(object));
  // The expected address is reached through Object, so the cast has to answer with the VKLObject
  // of that chain.
  EXPECT_EQ(object->DynamicCast(&VKLObject::m_RuntimeClass),
            static_cast<VKLObject*>(static_cast<QYSZorvik2::Object*>(object)));
  EXPECT_EQ(object->DynamicCast(&QYSZorvik2::Buffer::m_RuntimeClass),
            static_cast<QYSZorvik2::Buffer*>(object));
  EXPECT_EQ(object->DynamicCast(&Part::m_RuntimeClass), part);
  EXPECT_TRUE(
      static_cast<QYSZorvik2::Buffer*>(part)->IsKindOf(&QYSZorvik2::Object::m_RuntimeClass));
  EXPECT_FALSE(object->IsKindOf(&SSystem::SReference::m_RuntimeClass));
  EXPECT_EQ(std::u16string(object->GetScriptClassName()), scriptName);
  // Deleting through the Buffer part relies on its virtual destructor. The object is gone
  // afterwards, so this has to stay the last step.
  delete static_cast<QYSZorvik2::Buffer*>(part);  // deletes the whole object
}

TEST(ScriptBufferObjects, ClassAnswers) {
  ExpectBufferObjectCasts<BufferObject, QYSZorvik2::Buffer>("QYSZorvik2::BufferObject",
                                                            u"SSystem::Buffer");
  ExpectBufferObjectCasts<DualBufferObject, DualBuffer>("QYSZorvik2::DualBufferObject",
                                                        u"SSystem::DualBuffer");
  // The heap classes answer without the namespace prefix that the plain and dual ones carry, while
  // the script names share one form.
  ExpectBufferObjectCasts<HeapBufferObject, HeapBuffer>("HeapBufferObject", u"SSystem::HeapBuffer");
  EXPECT_STREQ(QYSZorvik2::Buffer::m_RuntimeClass.m_pszClassName, "QYSZorvik2::Buffer");
  EXPECT_STREQ(DualBuffer::m_RuntimeClass.m_pszClassName, "QYSZorvik2::DualBuffer");
  EXPECT_STREQ(HeapBuffer::m_RuntimeClass.m_pszClassName, "HeapBuffer");
}

TEST(ScriptBufferObjects, MemoryBlocksAndSubBuffers) {
  DualBufferObject dual;
  ASSERT_EQ(dual.Allocate(40, 0x10), 0);
  ASSERT_EQ(dual.AllocateShadows(), 0);
  QYSZorvik2Processor::MEMORY_BLOCK block{};
  ASSERT_TRUE(dual.GetMemoryBlock(block));
  EXPECT_EQ(block.offsetBase, 0x10u);
  // The length, not the capacity of 48: scripts can address just the 40 bytes asked for.
  EXPECT_EQ(block.sizeBlock, 40u);
  EXPECT_EQ(block.ptrData, dual.data);
  EXPECT_EQ(dual.GetSubBuffer(0), dual.shadow0);
  EXPECT_EQ(dual.GetSubBuffer(1), dual.shadow1);
  EXPECT_EQ(dual.GetSubBuffer(2), nullptr);

  HeapBufferObject heap;
  ASSERT_EQ(heap.Allocate(100, 0), 0);
  ASSERT_TRUE(heap.GetMemoryBlock(block));
  // 100 rounds up to 104, and a heap's length is its arena size.
  EXPECT_EQ(block.sizeBlock, 104u);  // the whole arena
}

TEST(ScriptBufferObjects, ConstructorsMakeEmptyObjectsOutsideAnyHeap) {
  using Constructor = QYSZorvik2::Object* (*)();
  for (Constructor make : {qys_new_object_SSystem_Buffer, qys_new_object_SSystem_DualBuffer,
                           qys_new_object_SSystem_HeapBuffer}) {
    QYSZorvik2::Object* object = make();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->handle, 0u);
    // Crosses from the object chain to the buffer chain of the same instance. A null result would
    // mean the constructor made something that is no buffer.
    QYSZorvik2::Buffer* buffer = vkl_cast<QYSZorvik2::Buffer>(object);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->data, nullptr);
    EXPECT_EQ(buffer->length, 0u);
    // Deletes through the Object side, where the class answers test deletes through the Buffer
    // side; both ways must release the whole instance.
    delete object;
  }
}

}  // namespace
