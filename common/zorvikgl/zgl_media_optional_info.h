// ZorvikGL::ZGLMediaOptionalInfo: what a media file tells besides its
// samples and frames: loop points and four descriptive texts, each present
// when its flag is set.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/system/vkl_object.h"

namespace ZorvikGL {

class ZORVIK_API ZGLMediaOptionalInfo : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLMediaOptionalInfo, VKLObject)

 public:
  enum Flags : uint64_t {
    flagLoopStart = 1,
    flagLoopEnd = 2,
    flagTitle = 4,
    flagVocalPlayer = 8,
    flagComposer = 16,
    flagArranger = 32,
  };

  uint64_t m_nFlags = 0;
  int64_t m_nLoopStart = 0;
  int64_t m_nLoopEnd = 0;
  SSystem::SString m_strTitle;
  SSystem::SString m_strPlayer;
  SSystem::SString m_strComposer;
  SSystem::SString m_strArranger;
};

}  // namespace ZorvikGL
