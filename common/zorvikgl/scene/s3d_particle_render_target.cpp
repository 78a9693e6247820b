// ZorvikGL::S3DParticleRenderTarget: the run-time class record.
#include "common/zorvikgl/scene/s3d_particle_render_target.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DParticleRenderTarget, "ZorvikGL::S3DParticleSerializer::RenderTarget", SSystem::SObject)

S3DParticleRenderTarget::~S3DParticleRenderTarget() = default;

}  // namespace ZorvikGL
