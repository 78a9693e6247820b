// ZorvikGL::S3DItemInstancingSerializer: particles that other items push to
// an instancing item, as collected instances.
#include <algorithm>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"

namespace ZorvikGL {

namespace {

// The push arrays sized for count instances (held to the cap), their
// colours given or neutral; the count.
uint32_t PreparePush(SSystem::SArray<S4DMatrix>& matrices, SSystem::SArray<ZGLColorEffect>& pushed, uint32_t count,
                     const ZGLColorEffect* colours) {
  // Clipping comes before the arrays are sized, so a huge count cannot demand more memory than the
  // cap allows; the particles past it are dropped from the end.
  const uint32_t n = std::min(count, SSystem::kMaxComposerInstances);
  matrices.SetLength(n);
  pushed.SetLength(n);
  for (uint32_t k = 0; k < n; ++k) {
    pushed[k] = colours != nullptr ? colours[k] : ZGLColorEffect{};
  }
  return n;
}

}  // namespace

// Turns each particle into one instance matrix and hands the batch to AppendInstances, which clips
// it again to the room left and works in the group transform. The push arrays are members that the
// next push overwrites, so pointers into them must not be kept.
void S3DItemInstancingSerializer::AppendParticles(uint32_t count, const S3DParticleVector* positions,
                                                  const ZGLColorEffect* colours, const float* sizes,
                                                  const S3DParticleVector* orientations, const float* aspects,
                                                  void* source) {
  if (positions == nullptr) {
    return;
  }
  const uint32_t n = PreparePush(m_arrayPushMatrices, m_arrayPushColours, count, colours);
  for (uint32_t k = 0; k < n; ++k) {
    const double s = sizes != nullptr ? sizes[k] : 1.0;
    // The aspect scales only one of the two extents: size 2 with aspect 1.5 passes 2 and 3, and
    // without aspects both are the size.
    const double stretched = aspects != nullptr ? s * aspects[k] : s;
    const S3DParticleVector* direction = orientations != nullptr ? &orientations[k] : nullptr;
    m_arrayPushMatrices[k] = S3DParticleRenderTarget::ParticleMatrix(positions[k], s, stretched, direction);
  }
  AppendInstances(m_arrayPushMatrices.GetData(), m_arrayPushColours.GetData(), n, source);
}

void S3DItemInstancingSerializer::AppendParticleEntries(uint32_t count, const S3DParticleVector* positions,
                                                        const S3DParticleInstanceEntry* entries,
                                                        const ZGLColorEffect* colours, const S3DFloatMatrix* bases,
                                                        void* source) {
  if (positions == nullptr || entries == nullptr) {
    return;
  }
  const uint32_t n = PreparePush(m_arrayPushMatrices, m_arrayPushColours, count, colours);
  for (uint32_t k = 0; k < n; ++k) {
    // nFirst picks the position, so several entries can share one, while colours and bases go by
    // the entry's own number k.
    m_arrayPushMatrices[k] =
        S3DParticleRenderTarget::EntryMatrix(positions[entries[k].nFirst], bases != nullptr ? &bases[k] : nullptr);
  }
  AppendInstances(m_arrayPushMatrices.GetData(), m_arrayPushColours.GetData(), n, source);
}

}  // namespace ZorvikGL
