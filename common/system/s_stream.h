// The two byte-stream interfaces every source and sink of the engine implements.
#pragma once

#include "common/system/vkl_object.h"

namespace SSystem {

class SString;

class ZORVIK_API SInputStream : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SInputStream, VKLObject)

 public:
  // Longest string ReadString accepts, in UTF-16 units.
  static constexpr unsigned MAX_STRING_UNITS = 0x7FFFFFFF;

  // Stores up to size bytes into buffer and returns how many it stored:
  // fewer at the end of the source, 0 at the end or on failure.
  virtual unsigned Read(void* buffer, unsigned size) = 0;

  // Reads a length-prefixed string: a little-endian u32 count of UTF-16
  // units (0xFFFFFFFF for an empty string), then the units, little-endian.
  // 0 on success. 1 when the stream ends early: out is then empty, or
  // untouched when even the count was short. Memory grows with the units
  // that really arrive, so a forged count cannot reserve more than the
  // stream holds; counts above MAX_STRING_UNITS fail at once.
  int ReadString(SString& out);
};

class ZORVIK_API SOutputStream : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SOutputStream, VKLObject)

 public:
  // Returns the number of bytes accepted; fewer than size (or 0) on failure.
  virtual unsigned Write(const void* data, unsigned size) = 0;

  // Encodes text (length -1: up to its first 0) in charset (an
  // SString::CHARSET_... code) and writes the bytes in one Write; returns
  // what that Write accepted.
  unsigned WriteText(const char16_t* text, int length, int charset);
};

}  // namespace SSystem
