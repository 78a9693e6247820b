// What the sound decoder targets check of every portion a decoder hands out.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/zorvikgl/zgl_audio_decoder_interface.h"

namespace AudioFuzz {

inline void Check(bool condition) {
  if (!condition) {
    abort();
  }
}

// Decodes at most portions portions; each must fit what ReadDecodedBuffer
// gives, to the byte.
inline void DecodePortions(ZorvikGL::ZGLAudioDecoderInterface& decoder, unsigned portions) {
  std::vector<uint8_t> buffer;
  for (unsigned i = 0; i < portions; ++i) {
    unsigned size = decoder.DecodeNext();
    if (size == 0) {
      return;
    }
    buffer.resize(size + 1);
    Check(decoder.ReadDecodedBuffer(buffer.data(), size + 1, 0) == size);
    Check(decoder.ReadDecodedBuffer(buffer.data(), 1, size) == 0);
  }
}

}  // namespace AudioFuzz
