// What a particle drawing target in the composer benchmarks keeps of one
// hand-over: copies of every array, so the timed work includes reading them.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/scene/s3d_particle_render_target.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace particle_hand_over {

struct CopiedParticles {
  std::vector<ZorvikGL::S3DParticleVector> positions;
  std::vector<int32_t> frames;
  std::vector<ZorvikGL::ZGLColorEffect> colours;
  std::vector<float> sizes;
  void Take(uint32_t count, const ZorvikGL::S3DParticleVector* p, const int32_t* f, const ZorvikGL::ZGLColorEffect* c,
            const float* s) {
    positions.assign(p, p + count);
    frames.assign(f, f + count);
    colours.assign(c, c + count);
    sizes.assign(s, s + count);
  }
};

}  // namespace particle_hand_over
