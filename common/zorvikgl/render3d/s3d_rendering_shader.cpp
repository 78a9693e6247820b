// ZorvikGL::S3DRenderingShader: base colours, lights, fading and fog per
// vertex. The float expressions keep one fixed order of operations (dot
// products as (x·x + y·y) + z·z, rounding half away from zero) so that the
// reference in the tests gives the same bytes.
#include "common/zorvikgl/render3d/s3d_rendering_shader.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderingShader, "ZorvikGL::S3DRenderingShader", VKLObject)

// Not anonymous: the shader's nested records hold these types.
namespace shading {

struct Vec3 {
  float x, y, z;
};

Vec3 Of(const S3DVertexPosition& p) { return {p.x, p.y, p.z}; }
float Dot(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
float Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
// The vector divided by its length; unchanged when the length is 0.
Vec3 Normalised(const Vec3& a) {
  const float length = Length(a);
  return length > 0.0f ? Vec3{a.x / length, a.y / length, a.z / length} : a;
}
int32_t Round(float x) { return int32_t(std::lround(x)); }

// Colour channels R, G, B of a 0x??RRGGBB word, and back (top byte kept).
struct Channels {
  int32_t c[3];
};
Channels Split(uint32_t word) {
  return {{int32_t((word >> 16) & 0xFF), int32_t((word >> 8) & 0xFF), int32_t(word & 0xFF)}};
}
uint32_t Join(uint32_t top, const Channels& ch) {
  return (top & 0xFF000000u) | uint32_t(ch.c[0]) << 16 | uint32_t(ch.c[1]) << 8 | uint32_t(ch.c[2]);
}
int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, 255)); }

// Both words of a pair blended toward colour by w / 256: the filter
// darkens, the additive moves toward colour.
void BlendToward(S3DVertexColorPair& pair, uint32_t colour, int32_t w) {
  Channels filter = Split(pair.rgbMul);
  Channels add = Split(pair.rgbAdd);
  const Channels target = Split(colour);
  for (int c = 0; c < 3; ++c) {
    filter.c[c] = filter.c[c] * (256 - w) >> 8;
    add.c[c] = Saturate((add.c[c] * (256 - w) >> 8) + (target.c[c] * w >> 8));
  }
  pair = {Join(pair.rgbMul, filter), Join(pair.rgbAdd, add)};
}

// Fog of strength y (1 and more: the colour alone; 0 and less, as a fog
// light's plane depth behind the eye gives, none).
void Fog(S3DVertexColorPair& pair, uint32_t colour, float y) {
  if (!(y > 0.0f)) {
    return;
  }
  if (y < 1.0f) {
    BlendToward(pair, colour, Round(y * 256.0f));
    return;
  }
  pair = {pair.rgbMul & 0xFF000000u, (pair.rgbAdd & 0xFF000000u) | (colour & 0xFFFFFF)};
}

}  // namespace shading

using namespace shading;

// The per-material values of one ApplyLighting call.
struct S3DRenderingShader::MaterialTerms {
  float diffusion;
  float specular;
  float deepness;
  int32_t nDeepness;
  int32_t opacity;
  bool twoSided;
  bool fade;
  bool fogLights;
  int32_t ambient;
  Channels shadeMul;
  Channels shadeAdd;
};

// The sums one vertex gathers from the lights.
struct S3DRenderingShader::VertexLight {
  Vec3 n;
  Vec3 e;
  float s;
  int32_t diffuse[3];
  int32_t specular[3];

  // A light of direction l and colour (already scaled) col.
  void Accumulate(const MaterialTerms& terms, const Vec3& l, const int32_t col[3]) {
    const float b = Dot(l, n);
    if (!(b < 0.0f || (terms.twoSided && s >= 0.0f))) {
      return;
    }
    const float k = std::fabs(b);
    for (int c = 0; c < 3; ++c) {
      diffuse[c] += Round(float(col[c]) * k * terms.diffusion);
    }
    if (terms.specular == 0.0f) {
      return;
    }
    const float twice = 2.0f * b;
    const Vec3 reflected{l.x - twice * n.x, l.y - twice * n.y, l.z - twice * n.z};
    const float r = Dot(reflected, e);
    if (r < 0.0f) {
      const float r2 = r * r;
      for (int c = 0; c < 3; ++c) {
        specular[c] += Round(float(col[c]) * r2 * terms.specular);
      }
    }
  }
};

void S3DRenderingShader::SetLights(const S3DLightEntry* entries, unsigned count) {
  m_ambientR = m_ambientG = m_ambientB = 0;
  m_arrayVector.clear();
  m_arrayPoint.clear();
  m_arrayFog.clear();
  for (unsigned i = 0; entries != nullptr && i < count; ++i) {
    const S3DLightEntry& entry = entries[i];
    const uint32_t kind = entry.typeLight & lightTypeMask;
    const Channels colour = Split(entry.rgbColor);
    if (kind == lightTypeAmbient) {
      m_ambientR += colour.c[0];
      m_ambientG += colour.c[1];
      m_ambientB += colour.c[2];
      continue;
    }
    const Vec3 direction =
        Normalised({entry.vecDirection[0], entry.vecDirection[1], entry.vecDirection[2]});
    LightRecord record{entry.vecPosition[0], entry.vecPosition[1], entry.vecPosition[2],
                       direction.x, direction.y, direction.z, kind, entry.fpBrightness,
                       entry.fpAttenuationPower, entry.fpAngle, entry.fpGradation,
                       colour.c[0], colour.c[1], colour.c[2]};
    if (kind == lightTypeVector) {
      record.r = std::clamp(Round(float(colour.c[0]) * entry.fpBrightness), 0, 256);
      record.g = std::clamp(Round(float(colour.c[1]) * entry.fpBrightness), 0, 256);
      record.b = std::clamp(Round(float(colour.c[2]) * entry.fpBrightness), 0, 256);
      m_arrayVector.push_back(record);
    } else if (kind == lightTypePoint || kind == lightTypeSpot) {
      m_arrayPoint.push_back(record);
    } else if (kind == lightTypeFog) {
      record.fpBrightness = 1.0f / entry.fpBrightness;
      m_arrayFog.push_back(record);
    }
  }
}

bool S3DRenderingShader::ChangesColors(const S3DSurfaceAttribute& surface) {
  return (surface.colorBase.rgbMul & 0xFFFFFF) != 0xFFFFFF || (surface.colorBase.rgbAdd & 0xFFFFFF) != 0 ||
         uint32_t(surface.flagsShading) != 0;
}

S3DVertexColorPair* S3DRenderingShader::ComputeVertexColors(S3DVertexColorPair* out,
                                                            const S3DSurfaceAttribute& surface,
                                                            const S3DVertexPosition* normals,
                                                            const S3DVertexPosition* positions,
                                                            const S3DVertexColorPair* in, unsigned count) {
  const Channels mul = Split(surface.colorBase.rgbMul), shadeMul = Split(surface.colorShade.rgbMul);
  const Channels add = Split(surface.colorBase.rgbAdd), shadeAdd = Split(surface.colorShade.rgbAdd);
  Channels mulDiff, addDiff;
  for (int c = 0; c < 3; ++c) {
    mulDiff.c[c] = std::max(0, mul.c[c] - shadeMul.c[c]);
    addDiff.c[c] = std::max(0, add.c[c] - shadeAdd.c[c]);
  }
  if (in == nullptr) {
    std::fill(out, out + count, S3DVertexColorPair{Join(0, mulDiff), Join(0, addDiff)});
  } else if ((surface.flagsShading & 0xFF) == 0) {
    std::copy(in, in + count, out);
    return out;
  } else {
    for (unsigned i = 0; i < count; ++i) {
      Channels filter = Split(in[i].rgbMul), additive = Split(in[i].rgbAdd);
      for (int c = 0; c < 3; ++c) {
        additive.c[c] = Saturate(((mulDiff.c[c] + 1) * additive.c[c] >> 8) + addDiff.c[c]);
        filter.c[c] = (mulDiff.c[c] + 1) * filter.c[c] >> 8;
      }
      out[i] = {Join(in[i].rgbMul, filter), Join(in[i].rgbAdd, additive)};
    }
  }
  ApplyLighting(surface, normals, positions, out, count);
  return out;
}

void S3DRenderingShader::ApplyLighting(const S3DSurfaceAttribute& surface, const S3DVertexPosition* normals,
                                       const S3DVertexPosition* positions, S3DVertexColorPair* pairs,
                                       unsigned count) {
  if ((surface.flagsShading & 0xFF) == 0 || normals == nullptr || positions == nullptr) {
    return;
  }
  MaterialTerms terms{};
  terms.diffusion = float(surface.nDiffusion) / 256.0f;
  terms.specular = float(surface.nSpecular) / 256.0f;
  terms.deepness = float(surface.nDeepness) / 256.0f;
  terms.nDeepness = surface.nDeepness;
  terms.opacity = std::clamp(256 - surface.nTransparency, 0, 256);
  terms.twoSided = (surface.flagsShading & shadingSingleSidePlane) == 0;
  terms.fade = surface.nDeepness != 0 ||
               ((surface.flagsShading & shadingTextureMapping) == 0 && surface.nTransparency != 0);
  terms.fogLights = (surface.flagsShading & shadingNoFogEffect) == 0;
  terms.ambient = surface.nAmbient;
  terms.shadeMul = Split(surface.colorShade.rgbMul);
  terms.shadeAdd = Split(surface.colorShade.rgbAdd);
  for (unsigned i = 0; i < count; ++i) {
    LightVertex(terms, normals[i], positions[i], pairs[i]);
  }
}

void S3DRenderingShader::LightVertex(const MaterialTerms& terms, const S3DVertexPosition& normal,
                                     const S3DVertexPosition& position, S3DVertexColorPair& pair) const {
  VertexLight light{Normalised(Of(normal)), Normalised(Of(position)), 0.0f, {}, {}};
  light.s = Dot(light.n, light.e);
  std::fill(light.diffuse, light.diffuse + 3, terms.ambient);
  for (const LightRecord& l : m_arrayVector) {
    const int32_t colour[3] = {l.r, l.g, l.b};
    light.Accumulate(terms, {l.dx, l.dy, l.dz}, colour);
  }
  const Vec3 p = Of(position);
  for (const LightRecord& l : m_arrayPoint) {
    Vec3 d{p.x - l.x, p.y - l.y, p.z - l.z};
    const float distance = Length(d);
    if (distance < 0.00001f) {
      continue;
    }
    d = {d.x / distance, d.y / distance, d.z / distance};
    float v = std::pow(1.0f / distance, l.fpExponent) * l.fpBrightness;
    if (l.kind == lightTypeSpot) {
      const float x = Dot(d, {l.dx, l.dy, l.dz});
      if (l.fpCutOff >= x) {
        continue;
      }
      v = std::min(v, 1.0f);
      if (l.fpSoftWidth >= x - l.fpCutOff) {
        v *= (x - l.fpCutOff) / l.fpSoftWidth;
      }
    } else if (v > 1.0f) {
      v = std::min(std::sqrt(v), 2.0f);
    }
    const int32_t colour[3] = {Round(float(l.r) * v), Round(float(l.g) * v), Round(float(l.b) * v)};
    light.Accumulate(terms, d, colour);
  }

  const int32_t ambient[3] = {m_ambientR, m_ambientG, m_ambientB};
  Channels filter = Split(pair.rgbMul), add = Split(pair.rgbAdd);
  for (int c = 0; c < 3; ++c) {
    const int64_t level = int64_t(ambient[c]) + light.diffuse[c];
    add.c[c] = Saturate(light.specular[c] + (level * add.c[c] >> 8) + terms.shadeAdd.c[c]);
    filter.c[c] = Saturate(terms.shadeMul.c[c] + (filter.c[c] * level >> 8));
  }
  if (terms.fade) {
    int32_t u = terms.opacity;
    if (terms.nDeepness != 0) {
      const int32_t w = Round(std::fabs(light.s) * terms.deepness * 256.0f);
      u = std::clamp(u - w, 0, 255) + 1;
    }
    for (int c = 0; c < 3; ++c) {
      add.c[c] = add.c[c] * u >> 8;
      filter.c[c] = 255 - ((255 - filter.c[c]) * u >> 8);
    }
  }
  pair = {Join(pair.rgbMul, filter), Join(pair.rgbAdd, add)};
  if (terms.fogLights) {
    ApplyFogLights(position, pair);
  }
  ApplyDistanceFog(position, pair);
}

void S3DRenderingShader::ApplyFogLights(const S3DVertexPosition& position, S3DVertexColorPair& pair) const {
  const Vec3 p = Of(position);
  for (const LightRecord& l : m_arrayFog) {
    const Vec3 direction{l.dx, l.dy, l.dz};
    const Vec3 u = Normalised({p.x - l.x, p.y - l.y, p.z - l.z});
    float y = Dot(u, direction);
    if (!(y > 0.0f)) {
      continue;
    }
    if (Dot({l.x, l.y, l.z}, direction) < 0.0f) {
      y = p.z;
    }
    y *= l.fpBrightness;
    Fog(pair, uint32_t(l.r) << 16 | uint32_t(l.g) << 8 | uint32_t(l.b), y);
  }
}

void S3DRenderingShader::ApplyDistanceFog(const S3DVertexPosition& position, S3DVertexColorPair& pair) const {
  if (m_flagFog == 0) {
    return;
  }
  const float v = (position.z - m_zFogStart) * m_fogScale;
  if (v > 0.0f) {
    Fog(pair, m_rgbFog, v);
  }
}

}  // namespace ZorvikGL
