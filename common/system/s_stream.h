// The two byte-stream interfaces every source and sink of the engine implements.
#pragma once

#include "common/system/vkl_object.h"

namespace SSystem {

class ZORVIK_API SInputStream : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SInputStream, VKLObject)

 public:
  // Stores up to size bytes into buffer and returns how many it stored:
  // fewer at the end of the source, 0 at the end or on failure.
  virtual unsigned Read(void* buffer, unsigned size) = 0;
};

class ZORVIK_API SOutputStream : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SOutputStream, VKLObject)

 public:
  // Returns the number of bytes accepted; fewer than size (or 0) on failure.
  virtual unsigned Write(const void* data, unsigned size) = 0;
};

}  // namespace SSystem
