// ZorvikGL::ZGLAudioOptionalInfo: what a sound decoder reports besides its
// samples: loop points and four descriptive texts.
#pragma once

#include <cstdint>

namespace ZorvikGL {

// The flag bits are those of ZGLMediaOptionalInfo (flagLoopStart ...
// flagArranger). Only flagged items are meaningful; a decoder that fills the
// record clears both flag words first. The texts belong to the decoder and
// stay valid until it is closed, reopened or destroyed.
struct ZGLAudioOptionalInfo {
  uint32_t dwFlags = 0;
  uint32_t dwReserved = 0;
  int64_t nLoopStart = -1;
  int64_t nLoopEnd = -1;
  const char16_t* pwszTitle = nullptr;
  const char16_t* pwszVocalPlayer = nullptr;
  const char16_t* pwszComposer = nullptr;
  const char16_t* pwszArranger = nullptr;
};

}  // namespace ZorvikGL
