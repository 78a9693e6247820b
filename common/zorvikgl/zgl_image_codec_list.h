// The walk of the image codec registries: under the global lock, the count
// read once, skipping entries that went or are null.
#pragma once

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"

namespace ZorvikGL {

// The first codec of the list for which predicate holds, or null.
template <class Codec, class Predicate>
Codec* zglFindCodec(SSystem::SObjectArray<Codec>* const& codecs, Predicate predicate) {
  SSystem::SCriticalSection::Scope guard(*SSystem::g_csmutexGlobal);
  if (codecs == nullptr) {
    return nullptr;
  }
  const unsigned count = codecs->GetLength();
  for (unsigned i = 0; i < count && i < codecs->GetLength(); ++i) {
    Codec* codec = (*codecs)[i];
    if (codec != nullptr && predicate(codec)) {
      return codec;
    }
  }
  return nullptr;
}

}  // namespace ZorvikGL
