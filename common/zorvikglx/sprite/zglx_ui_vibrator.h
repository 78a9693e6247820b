// ZorvikGL::UI::ZGLVibrator: a vibration pattern for scripts. No device
// drives it here: Start reports that none is available.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL::UI {

class ZORVIK_API ZGLVibrator : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLVibrator, ZGLObject)

 public:
  ZGLVibrator() = default;

  // Copies count values (none for a null values) and keeps the two integers.
  virtual void SetPattern(const int32_t* values, unsigned count, int32_t first, int32_t second);
  // 1: not available.
  virtual int Start();
  virtual void Stop();
  virtual bool IsInstalled();

  const std::vector<int32_t>& GetPattern() const { return m_pattern; }
  int32_t GetFirst() const { return m_nFirst; }
  int32_t GetSecond() const { return m_nSecond; }

 private:
  std::vector<int32_t> m_pattern;
  int32_t m_nFirst = 1;
  int32_t m_nSecond = 0;
};

}  // namespace ZorvikGL::UI
