// Script strings: the 16-byte record in VM memory that scripts keep a text
// in ({u64 VM address of a buffer of UTF-16 units, u32 length in units
// without the terminator, u32 capacity}), and how natives fill one.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2Processor {
class Context;
}

namespace QYSZorvik2 {

class StandardVM;

struct SCRIPT_STRING {
  uint64_t buffer;
  uint32_t length;
  uint32_t capacity;
};
static_assert(sizeof(SCRIPT_STRING) == 16, "the script string record");

// Resizes the buffer of the record at the VM address to count elements of
// size bytes through the machine (Reallocate, or Allocate of kind 0 for a
// buffer address of 0), stores its address and sets length and capacity to
// count; the buffer's host address, or null when the record does not
// translate (or lies in code) or the memory cannot be had.
ZORVIK_API void* ResizeScriptString(QYSZorvik2Processor::Context* context, uint64_t record,
                                    uint32_t count, uint32_t size);
// Puts length units of text and a terminator into the script string at the
// VM address; its length becomes length. False when nothing was copied.
ZORVIK_API bool FillScriptString(QYSZorvik2Processor::Context* context, uint64_t record,
                                 const char16_t* text, uint32_t length);

}  // namespace QYSZorvik2
