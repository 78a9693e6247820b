// ZorvikGL::S3DParticleRenderTarget: the run-time class record and the
// instance matrices that instance targets make of particles.
#include "common/zorvikgl/scene/s3d_particle_render_target.h"

#include <cmath>

#include "common/zorvikgl/render3d/s3d_float_vector.h"

namespace ZorvikGL {

// Builds the matrices that place particles and hand-over entries as instances, and the inverse
// placement that takes scene points into a target's space. The helpers are static and keep no
// state, so targets can call them in any order.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DParticleRenderTarget, "ZorvikGL::S3DParticleSerializer::RenderTarget", SSystem::SObject)

S3DParticleRenderTarget::~S3DParticleRenderTarget() = default;

namespace {

// Columns a and b of basis (rows of three floats) mixed: a ← c·a + d·b,
// b ← c·b − d·a (products in double precision).
void TurnParticleBasis(double basis[3][3], int a, int b, double c, double d) {
  for (int row = 0; row < 3; ++row) {
    // Both old values are read first, because each new column needs the two of them.
    const double x = basis[row][a];
    const double y = basis[row][b];
    basis[row][a] = static_cast<float>(c * x + d * y);
    basis[row][b] = static_cast<float>(c * y - d * x);
  }
}

}  // namespace

S4DMatrix S3DParticleRenderTarget::ParticleMatrix(const S3DParticleVector& p, double s, double stretched, const S3DParticleVector* direction) {
  double basis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (direction != nullptr) {
    const double x = direction->x, y = direction->y, z = direction->z;
    const double h = std::sqrt(x * x + z * z);
    // A vertical direction has no heading, so that turn is skipped and the elevation alone tips z
    // upright. For (1, 0, 0), c = 0 and d = -1 make column 2 (1, 0, 0), the direction itself.
    if (h > 1e-10) {
      TurnParticleBasis(basis, 0, 2, z / h, -x / h);
    }
    const double l = std::sqrt(x * x + y * y + z * z);
    if (l > 1e-10) {
      TurnParticleBasis(basis, 1, 2, h / l, -y / l);
    }
    // Comes last and mixes columns 0 and 1 only, so the roll leaves local z on the direction.
    TurnParticleBasis(basis, 0, 1, std::cos(direction->w), std::sin(direction->w));
  }
  const double scale[3] = {stretched, s, s};
  S4DMatrix m{};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      m.At(row, column) = static_cast<float>(basis[row][column] * scale[column]);
    }
  }
  m.m14 = p.x, m.m24 = p.y, m.m34 = p.z;
  m.m44 = 1.0f;
  return m;
}


S4DMatrix S3DParticleRenderTarget::EntryMatrix(const S3DParticleVector& p, const S3DFloatMatrix* basis) {
  S3DFloatMatrix rotation;
  if (basis != nullptr) {
    rotation = *basis;
  } else {
    rotation.SetIdentity();
  }
  return S4DMatrix{}.SetTransform(rotation, S3DFloatVector{p.x, p.y, p.z});
}

void S3DParticleRenderTarget::InverseTransformation(const S3DMatrix& global, const S3DVector& origin,
                                                    S3DMatrix& matrix, S3DVector& position) {
  matrix.Inverse(global);
  matrix.TransformVector(position, origin);
  // Since R⁻¹(x − o) = R⁻¹x − R⁻¹o, the offset is the negated product. With a scale of 2 and
  // origin (4, 0, 0) it is (-2, 0, 0), and the point (6, 0, 0) maps to 3 − 2 = 1.
  position = {-position.x, -position.y, -position.z};
}

}  // namespace ZorvikGL
