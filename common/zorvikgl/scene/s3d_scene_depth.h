// ZorvikGL::S3DSceneDepthGuard: counts how deep the calling thread is in
// recursive walks over the space tree (traversals, the parents' global
// transformations). The lists refuse spaces that would nest deeper than
// the limits header allows; this guard keeps any graph that slipped past
// (a space placed in two lists) from running the stack out.
#pragma once

#include "common/system/s_limits.h"

namespace ZorvikGL {

class S3DSceneDepthGuard {
 public:
  S3DSceneDepthGuard() { ++t_nDepth; }
  ~S3DSceneDepthGuard() { --t_nDepth; }
  S3DSceneDepthGuard(const S3DSceneDepthGuard&) = delete;
  S3DSceneDepthGuard& operator=(const S3DSceneDepthGuard&) = delete;

  // Whether this level is past the deepest nesting of spaces.
  bool IsTooDeep() const { return t_nDepth > SSystem::kMaxSceneSpaceDepth + 1; }

 private:
  // The library is loaded with the program, so its thread data has a fixed
  // place and needs no look-up call.
  static inline thread_local unsigned t_nDepth __attribute__((tls_model("initial-exec"))) = 0;
};

}  // namespace ZorvikGL
