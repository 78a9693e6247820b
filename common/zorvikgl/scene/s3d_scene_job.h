// ZorvikGL::S3DScene::Job: one queued piece of work on a space, with the
// wait groups it counts in. The scene's constructor and destructor own the
// job store, so they need the whole type as well as the job system does.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/scene/s3d_scene.h"

namespace ZorvikGL {

struct S3DScene::Job {
  std::vector<WaitGroup*> groups;
  Space* space = nullptr;
  JobProc procedure = nullptr;
  int32_t arguments[3] = {};
};

}  // namespace ZorvikGL
