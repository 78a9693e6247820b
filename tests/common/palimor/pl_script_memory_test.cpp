// Script memory through scripts: array buffers ("ArrayBuffer", memset,
// memmove, sizing and its refusals), reference numbers of every element
// kind, and the typed pointer classes (views, element access, arithmetic,
// assignment, alignment).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "common/palimor/classes/pl_byte_view.h"
#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "pl_script_support.h"

namespace {

// Adds nothing to the shared script fixture but a name for this group of tests. In the rows and in
// Run's answers, an expected text starting with "!" is the message of a raised error, and other
// texts are the value left in result.
class PLScriptMemoryTest : public PalimorTest::ScriptTest {};

TEST_F(PLScriptMemoryTest, ArrayBuffers) {
  // Lengths are refused with two messages: -1 and 0x1000000000 get the "negative or too large"
  // one, while 0x7FFFFFFF passes that check and fails on the upper limit. Counts beyond the end
  // are cut rather than refused: memset of 100 bytes from offset 8 of 16 fills bytes 8 to 15, each
  // with 0xFF, the low byte of 0x1FF. The first overlapping memmove likewise moves just the six
  // bytes that fit behind p + 2, so 1 and 2 stay in front of the copied 1 to 6.
  const Row rows[] = {
      {"var b = new ArrayBuffer(16); result = b.length();", "16"},
      {"var b = new ArrayBuffer(); result = b.length();", "0"},
      {"var b = new ArrayBuffer(4); var p = new Uint8Pointer(b); result = p[0] + p[1] + p[2] + p[3];", "0"},
      {"new ArrayBuffer(-1);", "!ArrayBuffer の長さが負数か大きすぎます"},
      {"new ArrayBuffer(0x7FFFFFFF);", "!ArrayBuffer の長さが上限を超えています"},
      {"new ArrayBuffer(0x1000000000);", "!ArrayBuffer の長さが負数か大きすぎます"},
      {"var b = new ArrayBuffer(16); var p = new Uint8Pointer(b, 8);"
       "ArrayBuffer.memset(p, 0x1FF, 100); var q = new Uint8Pointer(b);"
       "result = '' + q[7] + ',' + q[8] + ',' + q[15] + ',' + q.length();",
       "0,255,255,16"},
      {"ArrayBuffer.memset(null, 1, 1);", "!ArrayBuffer.memset 関数の引数が null です"},
      {"var b = new ArrayBuffer(4); ArrayBuffer.memmove(new Uint8Pointer(b), null, 4);",
       "!ArrayBuffer.memmove 関数の引数が null です"},
      // Overlapping moves behave as a copy through a temporary, both ways.
      {"var b = new ArrayBuffer(8); var p = new Uint8Pointer(b); for (var i = 0; i < 8; i++) p[i] = i + 1;"
       "ArrayBuffer.memmove(p + 2, p, 100); var t = ''; for (var i = 0; i < 8; i++) t += p[i]; result = t;",
       "12123456"},
      {"var b = new ArrayBuffer(8); var p = new Uint8Pointer(b); for (var i = 0; i < 8; i++) p[i] = i + 1;"
       "ArrayBuffer.memmove(p, p + 2, 100); var t = ''; for (var i = 0; i < 8; i++) t += p[i]; result = t;",
       "34567878"},
      {"var b = new ArrayBuffer(8); var p = new Uint8Pointer(b); p[0] = 9;"
       "ArrayBuffer.memmove(p + 4, p, 2); result = '' + p[4] + p[5];",
       "90"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLScriptMemoryTest, ReferenceNumbersOfEveryKind) {
  // p[0] yields a reference to the element, so storing narrows to the element's kind: 200 as int8
  // reads back as 200 - 256 = -56, and 3.7 as int32 as 4. An expression's own value is not
  // narrowed, which is why ++p[0] on a uint8 of 255 answers 256 while the element wraps to 0.
  // Shift and remainder work on whole numbers even for floats: 2.5 << 1 is 2 << 1 = 4, and 7 % 2.5
  // is 7 % 2 = 1. Division by zero raises for integer elements but gives an infinite value for
  // floats.
  const Row rows[] = {
      {"var p = new Int8Pointer(1); p[0] = -1; result = '' + p[0] + ',' + (p[0] * 1.0);", "-1,-1."},
      {"var p = new Int8Pointer(1); p[0] = 200; result = p[0];", "-56"},
      {"var p = new Uint8Pointer(1); p[0] = 255; var r = p[0]++; result = '' + r + ',' + p[0];", "255,0"},
      {"var p = new Uint8Pointer(1); p[0] = 255; result = '' + (++p[0]) + ',' + p[0];", "256,0"},
      {"var p = new Uint16Pointer(1); p[0] = -1; result = p[0];", "65535"},
      {"var p = new Int16Pointer(1); p[0] = 40000; result = p[0];", "-25536"},
      {"var p = new Uint32Pointer(1); p[0] = -1; result = p[0];", "4294967295"},
      {"var p = new Int32Pointer(1); p[0] = 3.7; result = p[0];", "4"},
      {"var p = new Int64Pointer(1); p[0] = 0x7FFFFFFFFFFFFFFF; p[0]++; result = p[0];", "-9223372036854775808"},
      {"var p = new Float32Pointer(1); p[0] = 3.7; result = p[0];", "3.700000048"},
      {"var p = new Float32Pointer(1); p[0] = 2.5; result = '' + (p[0] << 1) + ',' + -p[0];", "4,-2.5"},
      {"var p = new Float64Pointer(1); p[0] = 2.5; result = '' + (7 % p[0]) + ',' + (p[0] % 2);", "1,0"},
      {"var p = new Float64Pointer(1); result = 7 / p[0] > 1.0e300;", "true"},
      {"var p = new Float64Pointer(1); p[0] = 7.5; result = p[0] / 2;", "3.75"},
      {"var p = new Int32Pointer(1); p[0] = 7; result = '' + (p[0] / 2) + ',' + (p[0] / 2.0);", "3,3.5"},
      {"var p = new Int32Pointer(1); p[0] = 7; result = p[0] / 0;", "!零除算エラー"},
      {"var p = new Int32Pointer(1); p[0] = 7; result = p[0] % 0;", "!零除算エラー"},
      {"var p = new Int32Pointer(2); p[0] = 6; p[1] = 3;"
       "result = '' + (p[0] & p[1]) + (p[0] | p[1]) + (p[0] ^ p[1]) + (p[0] >> 1) + ~p[1];",
       "2753-4"},
      {"var p = new Int32Pointer(1); p[0] = 5; result = '' + (p[0] == 5) + (p[0] < 5.5) + (p[0] >= 6);",
       "truetruefalse"},
      {"var p = new Int32Pointer(1); p[0] = new ArrayBuffer(1);", "!バッファへ書き込めないオブジェクトです"},
      {"var p = new Float32Pointer(1); p[0] = new ArrayBuffer(1);", "!バッファへ書き込めないオブジェクトです"},
      {"var p = new Int32Pointer(1); p[0] = 5; p[0] += 3; p[0] *= 2; result = p[0];", "16"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLScriptMemoryTest, TypedPointerViews) {
  // Lengths count whole elements: ten bytes seen as int32 make 10 / 4 = 2 elements, so index 2
  // already raises. An offset beyond the buffer (12 of 10) gives an empty view at offset 0 that
  // still has its buffer. Assigning an Int32Pointer to a Uint8Pointer variable is accepted and
  // keeps the int32 view, hence length 2 and not 8, while an Int16Pointer variable refuses it. Two
  // pointers are equal when buffer, offset and element type agree, not the address alone.
  const Row rows[] = {
      {"var p = new Uint8Pointer(new ArrayBuffer(10), 4); result = p.getBytes();", "6"},
      {"var p = new Uint8Pointer(new ArrayBuffer(10), 12); result = '' + p.getOffset() + p.getBytes() + (p.getBuffer() != null);",
       "00true"},
      {"var p = new Uint8Pointer(new ArrayBuffer(10), 2, 3); result = p.length();", "3"},
      {"var p = new Int32Pointer(new ArrayBuffer(10)); result = p.length();", "2"},
      {"var p = new Int32Pointer(new ArrayBuffer(10)); p[2] = 1;", "!指標が範囲外です"},
      {"var p = new Int32Pointer(new ArrayBuffer(10)); result = p[-1];", "!指標が範囲外です"},
      {"new Int32Pointer(0x7FFFFFFF);", "!ポインタの要素数が負数か大きすぎます"},
      {"new Int32Pointer(-1);", "!ポインタの要素数が負数か大きすぎます"},
      {"var p = new Int32Pointer(3); result = '' + p.length() + ',' + p.getBytes();", "3,12"},
      {"var p = new Int32Pointer(3); var q = new Int16Pointer(p); result = '' + q.length() + ',' + q.getBytes();",
       "6,12"},
      // The third constructor allows a misaligned view; the factory does not.
      {"var p = new Int32Pointer(new ArrayBuffer(10), 2); result = p.getOffset();", "2"},
      {"var p = new Int32Pointer(new ArrayBuffer(10), 2); var q = p + 0;", "!アライメントエラー"},
      {"var u = new Uint8Pointer(new ArrayBuffer(10), 2); var p = new Int32Pointer(2); p = u; result = p.getOffset();",
       "2"},
      {"var p = new Int32Pointer(new ArrayBuffer(12)); var u = new Uint8Pointer(p) + 2; Uint8Pointer v = u; "
       "v = new Int32Pointer(new ArrayBuffer(12), 2);",
       "!アライメントエラー"},
      {"Uint8Pointer u = new Uint8Pointer(4); u = new Int32Pointer(2); result = u.length();", "2"},
      {"Int16Pointer s = new Int16Pointer(4); s = new Int32Pointer(2);", "!ポインタ型が一致しません"},
      {"Int16Pointer s = new Int16Pointer(4); s = 'text';", "!ポインタに変換できません"},
      {"Int16Pointer s = new Int16Pointer(4); s = new ArrayBuffer(6); result = s.length();", "3"},
      {"Int16Pointer s = new Int16Pointer(4); s = null; result = s;", "null"},
      // Increments stop at the end; decrements at the start.
      {"var p = new Int16Pointer(2); p++; p++; result = '' + p.getOffset() + ',' + p.getBytes(); p++;"
       "result += ',' + p.getOffset() + ',' + p.getBytes();",
       "4,0,4,0"},
      {"var p = new Int16Pointer(new ArrayBuffer(8), 1); --p; result = '' + p.getOffset() + ',' + p.getBytes();",
       "0,8"},
      {"var p = new Int16Pointer(4); var q = p + 2; result = '' + q.getOffset() + ',' + q.length() + ',' + ((q - 2) == p);",
       "4,2,true"},
      {"var p = new Int16Pointer(4); result = '' + (p + 4).getBytes();", "0"},
      {"var b = new ArrayBuffer(8); result = '' + (new Int32Pointer(b) == new Int32Pointer(b)) +"
       " (new Int32Pointer(b) == new Int16Pointer(b)) + (new Int32Pointer(b, 4) != new Int32Pointer(b));",
       "truefalsetrue"},
      {"Int32Pointer p; result = '' + (p == null) + p;", "truenull"},
      {"var p = new Uint8Pointer(new ArrayBuffer(16), 4); var t = '' + p; "
       "result = t.substring(t.indexOf(',offset'));",
       ",offset:4,length:12,type:uint8}"},
      {"var t = '' + new Float64Pointer(1); result = t.substring(0, 9) + t.substring(t.indexOf('bytes}'));",
       "pointer:{bytes},offset:0,length:8,type:float64}"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLScriptMemoryTest, BufferTextAndClones) {
  // Compares the two ends of the text, the nine characters "buffer:{#" and everything from the
  // first comma on; what stands between them is left out of the check.
  EXPECT_EQ(Run("var b = new ArrayBuffer(3); var t = '' + b; result = t.substring(0, 9) + t.substring(t.indexOf(','));"),
            "buffer:{#,3bytes}");
  // The buffers below work directly on this array, without a copy, so it has to outlive every
  // access through them.
  uint8_t outside[4] = {1, 2, 3, 4};
  auto* memory = new Palimor::PLExternalMemory(outside, sizeof outside);
  Palimor::PLArrayBuffer* buffer = Palimor::NewExternalArrayBuffer(context, memory);
  auto* clone = static_cast<Palimor::PLArrayBuffer*>(buffer->Clone(context));
  // A clone of a buffer over external memory shares that memory, shown by the equal address. This
  // is what lets one Detach empty the original and the clone together.
  EXPECT_EQ(clone->GetData(), outside);
  EXPECT_EQ(clone->GetSize(), 4u);
  // The view takes over the clone's reference, so the clone is not released separately below. It
  // starts at byte 2 and, with length -1, runs to the end, which leaves one uint16 element.
  Palimor::PLObject* view = context->NewTypedArrayPointer(clone, Palimor::elementUint16, 2, -1);
  Palimor::PLObject* element = view->GetElement(context, 0);
  // Bytes 3 and 4 read with the low byte first: 3 + 4 * 256 = 1027.
  EXPECT_EQ(TextOf(element, false), "1027");
  // The owner lets go of the memory: every buffer, clone and element reads
  // as empty, and writing through the element raises instead of writing.
  memory->Detach();
  // The test gives up its own hold before the checks, so the sizes below are read through buffers
  // that have outlived it.
  memory->Release();
  EXPECT_EQ(buffer->GetSize(), 0u);
  EXPECT_EQ(view->GetElementCount(), 0);
  int64_t value = 0;
  EXPECT_FALSE(element->GetInteger(value));
  Palimor::PLObject* seven = context->NewInteger(7, Palimor::integerInt64);
  // A failed Assign answers null and leaves its exception in the context, where TakeMessage picks
  // it up.
  EXPECT_EQ(element->Assign(context, seven), nullptr);
  EXPECT_EQ(TakeMessage(), "ヌルポインタへの代入です");
  // Byte 2 is the element's low byte; a write that got through would have left 7 here.
  EXPECT_EQ(outside[2], 3);
  context->ReleaseObject(seven);
  context->ReleaseObject(element);
  context->ReleaseObject(view);
  context->ReleaseObject(buffer);
}

// + and - answer null (no exception) for every count that would leave the
// buffer, negative ones and INT_MIN included; what they answer otherwise
// lies inside it.
TEST_F(PLScriptMemoryTest, ArithmeticNeverLeavesTheBuffer) {
  // The count is 64 bits wide so that values beyond the 32-bit range can be passed as well.
  struct Case {
    int64_t count;
    bool add;
    const char* expected;  // "offset,bytes" or "null"
  };
  // The view covers bytes 4 to 12 in steps of two. Adding 4 reaches its end (offset 12, no bytes),
  // and adding 5 is refused although byte 14 is still in the buffer. Subtracting may go before the
  // view's start, down to the buffer's: 2 gives offset 0 with 12 bytes, 3 would be offset -2.
  // Counts act through their low 32 bits, so 0x100000002 moves by 2 and 0x80000001 is negative.
  // INT32_MIN matters because its negation does not fit in 32 bits.
  const Case cases[] = {
      {0, true, "4,8"},           {2, true, "8,4"},         {4, true, "12,0"},       {5, true, "null"},
      {-1, true, "null"},         {INT32_MIN, true, "null"}, {INT32_MAX, true, "null"}, {0x100000002, true, "8,4"},
      {2, false, "0,12"},         {3, false, "null"},       {-1, false, "null"},     {INT32_MIN, false, "null"},
      {0x80000001, false, "null"},
  };
  Palimor::PLArrayBuffer* buffer = Palimor::NewArrayBuffer(context, "0123456789abcdef", 16);
  // Offset and length are in bytes, so 4 and 8 make four int16 elements. The pointer takes over
  // the buffer's reference, and releasing the pointer at the end is enough for both.
  Palimor::PLObject* pointer = context->NewTypedArrayPointer(buffer, Palimor::elementInt16, 4, 8);
  for (const Case& c : cases) {
    Palimor::PLObject* count = context->NewInteger(c.count, Palimor::integerInt64);
    Palimor::PLObject* moved = c.add ? pointer->Add(context, count) : pointer->Subtract(context, count);
    std::string text = "null";
    // A refused move gives no view, and the text then stays "null".
    if (auto* view = Palimor::AsTypedArrayPointer(moved)) {
      text = std::to_string(view->GetByteOffset()) + "," + std::to_string(view->GetByteLength());
    }
    EXPECT_EQ(text, c.expected) << c.count << (c.add ? " added" : " subtracted");
    EXPECT_FALSE(context->HasException());
    context->ReleaseObject(moved);
    context->ReleaseObject(count);
  }
  context->ReleaseObject(pointer);
}

// Sizing a buffer through its constructor while another thread has it
// pinned for a blocking read raises and changes nothing; once unpinned the
// same call grows it. The race is run many times for the sanitizers.
TEST_F(PLScriptMemoryTest, PinnedBuffersRefuseResizing) {
  Palimor::PLArrayBuffer* buffer = Palimor::NewArrayBuffer(context, "abcd", 4);
  Palimor::PLClass* type = ClassNamed(u"ArrayBuffer");
  // Runs the script constructor on the existing buffer instead of a new object, which makes it a
  // resize. Answers the raised message, or an empty text when the call went through.
  auto construct = [&](int64_t length) {
    Palimor::PLObject* argument = context->NewInteger(length, Palimor::integerInt64);
    context->ReleaseObject(context->CallOverloadedFunction(type->GetConstructor(), buffer, &argument, 1, false, nullptr));
    context->ReleaseObject(argument);
    return TakeMessage();
  };
  // Hands the turn between the threads: 1 says the reader holds its pin, 2 says the refused resize
  // has been checked. Without the first wait the constructor could run before the pin exists and
  // succeed.
  std::atomic<int> stage{0};
  std::thread reader([&] {
    Palimor::PLArrayBuffer::PinScope pin(buffer);
    stage = 1;
    while (stage.load() != 2) {
      std::this_thread::yield();
    }
    // Still under the pin, after the refused resize: the bytes must be unchanged.
    EXPECT_EQ(std::memcmp(buffer->GetData(), "abcd", 4), 0);
  });
  while (stage.load() != 1) {
    std::this_thread::yield();
  }
  EXPECT_EQ(construct(64), "使用中の ArrayBuffer の大きさは変えられません");
  EXPECT_EQ(buffer->GetSize(), 4u);
  stage = 2;
  reader.join();
  EXPECT_EQ(construct(64), "");
  EXPECT_EQ(buffer->GetSize(), 64u);
  // Growing keeps the four old bytes and fills with zeros behind them; the first two new bytes are
  // compared.
  EXPECT_EQ(std::memcmp(buffer->GetData(), "abcd\0\0", 6), 0);

  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      // Address and size are both read under one pin, so they belong to the same storage while
      // memset runs.
      Palimor::PLArrayBuffer::PinScope pin(buffer);
      std::memset(buffer->GetData(), i & 0xFF, buffer->GetSize());
    }
    done = true;
  });
  uint32_t length = 64;
  for (uint32_t step = 0; !done.load(); ++step) {
    // Sizes run from 64 to 319. Only a resize that was done updates length, since one that meets
    // the writer's pin leaves the size as it was; the final comparison relies on this.
    if (buffer->Resize(64 + step % 256) == Palimor::PLArrayBuffer::resizeDone) {
      length = 64 + step % 256;
    }
  }
  writer.join();
  EXPECT_EQ(buffer->GetSize(), length);
  context->ReleaseObject(buffer);
}

// Replacing, detaching or resetting the storage of a buffer that a holder
// has pinned (a native call's view of a typed pointer, or a bare pin) is
// refused: the holder's bytes stay where they are and keep their contents,
// and the same call goes through once the holder is gone.
TEST_F(PLScriptMemoryTest, PinnedBuffersKeepTheirStorage) {
  uint8_t outside[2] = {7, 8};
  auto* memory = new Palimor::PLExternalMemory(outside, sizeof outside);
  using Change = std::function<Palimor::PLArrayBuffer::ResizeResult(Palimor::PLArrayBuffer*)>;
  // Each change is tried twice per holder, once while pinned and once after; sizeAfter is the
  // buffer's size after the second try.
  const struct {
    const char* name;
    Change change;
    uint32_t sizeAfter;
  } changes[] = {
      {"SetOwnedBytes", [](Palimor::PLArrayBuffer* b) { return b->SetOwnedBytes("xyz", 3); }, 3},
      {"SetExternal", [&](Palimor::PLArrayBuffer* b) { return b->SetExternal(memory); }, 2},
      {"Detach", [](Palimor::PLArrayBuffer* b) { return b->Detach(); }, 0},
      {"Reset",
       [&](Palimor::PLArrayBuffer* b) {
         b->Reset(context);
         // Reset's outcome is read from the size: 16 bytes still there means refused. This holds
         // only because the buffers below start with 16 bytes.
         return b->GetSize() == 16 ? Palimor::PLArrayBuffer::resizePinned : Palimor::PLArrayBuffer::resizeDone;
       },
       0},
  };
  // The array has 17 bytes with its terminator, so 16 is passed explicitly as the size.
  const char kBytes[] = "0123456789abcdef";
  for (const auto& c : changes) {
    for (bool byView : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (byView ? " under a native view" : " under a pin"));
      Palimor::PLArrayBuffer* buffer = Palimor::NewArrayBuffer(context, kBytes, 16);
      Palimor::PLObject* pointer = context->NewTypedArrayPointer(buffer, Palimor::elementUint8, 0, -1);
      uint8_t* before = buffer->GetData();
      {
        // Optionals let either kind of holder live until the closing brace, whichever branch made
        // it. The change repeated after the block depends on the holder being gone by then.
        std::optional<Palimor::PLByteView> view;
        std::optional<Palimor::PLArrayBuffer::PinScope> pin;
        uint8_t* held = before;
        if (byView) {
          view.emplace(pointer, 16);
          ASSERT_TRUE(view->IsUsable());
          held = view->GetAddress();
        } else {
          pin.emplace(buffer);
        }
        EXPECT_EQ(c.change(buffer), Palimor::PLArrayBuffer::resizePinned);
        EXPECT_EQ(buffer->GetData(), before);
        EXPECT_EQ(buffer->GetSize(), 16u);
        EXPECT_FALSE(buffer->IsExternal());
        EXPECT_EQ(std::memcmp(held, kBytes, 16), 0);
        // Writes through the held address after the refused change, so that storage released too
        // early shows under the sanitizers.
        held[0] = 'Z';
      }
      EXPECT_EQ(c.change(buffer), Palimor::PLArrayBuffer::resizeDone);
      EXPECT_EQ(buffer->GetSize(), c.sizeAfter);
      context->ReleaseObject(pointer);  // the buffer's reference with it
    }
  }
  // Released after the loop because the SetExternal case uses the same memory in both of its
  // rounds.
  memory->Release();
}

// A thread writing through pins while another replaces the storage again and
// again: every write lands in storage that is still the buffer's. Run under
// the sanitizers, a replacement under a pin shows as a write after release.
TEST_F(PLScriptMemoryTest, ReplacingRacesPins) {
  Palimor::PLArrayBuffer* buffer = Palimor::NewArrayBuffer(context, "abcd", 4);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      Palimor::PLArrayBuffer::PinScope pin(buffer);
      // A Detach between two pins leaves the buffer without storage, so the address is checked
      // under the same pin that covers the write.
      if (buffer->GetData() != nullptr) {
        std::memset(buffer->GetData(), i & 0xFF, buffer->GetSize());
      }
    }
    done = true;
  });
  // Longer than the largest size used below, 256, so SetOwnedBytes does not read past its source.
  const std::string bytes(300, 'q');
  uint32_t length = 4;
  for (uint32_t step = 0; !done.load(); ++step) {
    const uint32_t size = 1 + step % 256;
    // Every seventh step, the first included, drops the storage; the others replace it with 1 to
    // 256 bytes.
    if (step % 7 == 0) {
      if (buffer->Detach() == Palimor::PLArrayBuffer::resizeDone) {
        length = 0;
      }
    } else if (buffer->SetOwnedBytes(bytes.data(), size) == Palimor::PLArrayBuffer::resizeDone) {
      length = size;
    }
  }
  writer.join();
  // The size must match the last change that was accepted, or the initial 4 if none was.
  EXPECT_EQ(buffer->GetSize(), length);
  context->ReleaseObject(buffer);
}

}  // namespace
