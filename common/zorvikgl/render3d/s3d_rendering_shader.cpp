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

// Named, not anonymous: the folder builds as one unit.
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

// The arithmetic of one colour channel. Bytes: what the software renderer
// paints, full light 256, every product rounded down to a whole level.
// Exact: the same terms in float, full light 255 as a GL program takes it,
// nothing rounded until GL writes the pixel.
struct ByteLevels {
  using Level = int32_t;
  using Sum = int64_t;
  using Pair = S3DVertexColorPair;
  static Level Light(float x) { return Round(x); }
  static Level Saturated(Sum v) { return Saturate(v); }
  // A filter channel m (255 full) times x.
  static Level Scaled(Level m, Level x) { return (m + 1) * x >> 8; }
  // A light level (256 full) times x.
  static Sum Lit(Sum level, Level x) { return level * x >> 8; }
  // x times a weight w of 256.
  static Level Weighted(Level x, Level w) { return x * w >> 8; }
  static Level Colour(const S3DRenderingShader::LightRecord& l, int c) { return (&l.r)[c]; }
};

struct ExactLevels {
  using Level = float;
  using Sum = float;
  using Pair = S3DRenderingShader::ExactColorPair;
  static Level Light(float x) { return x; }
  static Level Saturated(Sum v) { return std::clamp(v, 0.0f, 255.0f); }
  static Level Scaled(Level m, Level x) { return m * x / 255.0f; }
  static Sum Lit(Sum level, Level x) { return level * x / 255.0f; }
  static Level Weighted(Level x, Level w) { return x * w / 256.0f; }
  static Level Colour(const S3DRenderingShader::LightRecord& l, int c) { return l.exact[c]; }
};

// A colour pair being computed: the filter and additive channels and the
// top bytes of both words, carried unchanged.
template <class L>
struct Work {
  using Level = typename L::Level;
  Level filter[3];
  Level add[3];
  uint32_t topFilter;
  uint32_t topAdd;
};

template <class L>
Work<L> Load(const S3DVertexColorPair& pair) {
  const Channels filter = Split(pair.rgbMul), add = Split(pair.rgbAdd);
  Work<L> w{};
  for (int c = 0; c < 3; ++c) {
    w.filter[c] = typename L::Level(filter.c[c]);
    w.add[c] = typename L::Level(add.c[c]);
  }
  w.topFilter = pair.rgbMul & 0xFF000000u;
  w.topAdd = pair.rgbAdd & 0xFF000000u;
  return w;
}

void Store(const Work<ByteLevels>& w, S3DVertexColorPair& out) {
  out = {Join(w.topFilter, {{w.filter[0], w.filter[1], w.filter[2]}}), Join(w.topAdd, {{w.add[0], w.add[1], w.add[2]}})};
}

void Store(const Work<ExactLevels>& w, S3DRenderingShader::ExactColorPair& out) {
  for (int c = 0; c < 3; ++c) {
    out.filter[c] = w.filter[c];
    out.additive[c] = w.add[c];
  }
  out.topFilter = w.topFilter;
  out.topAdditive = w.topAdd;
}

// Both words of a pair blended toward colour by w / 256: the filter
// darkens, the additive moves toward colour.
template <class L>
void BlendToward(Work<L>& pair, uint32_t colour, typename L::Level w) {
  const Channels target = Split(colour);
  for (int c = 0; c < 3; ++c) {
    pair.filter[c] = L::Weighted(pair.filter[c], 256 - w);
    pair.add[c] = L::Saturated(typename L::Sum(L::Weighted(pair.add[c], 256 - w)) +
                               L::Weighted(typename L::Level(target.c[c]), w));
  }
}

// Fog of strength y (1 and more: the colour alone; 0 and less, as a fog
// light's plane depth behind the eye gives, none).
template <class L>
void Fog(Work<L>& pair, uint32_t colour, float y) {
  if (!(y > 0.0f)) {
    return;
  }
  if (y < 1.0f) {
    BlendToward(pair, colour, L::Light(y * 256.0f));
    return;
  }
  const Channels target = Split(colour);
  for (int c = 0; c < 3; ++c) {
    pair.filter[c] = 0;
    pair.add[c] = typename L::Level(target.c[c]);
  }
}

// The per-material values of one ApplyLighting call.
struct MaterialTerms {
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

MaterialTerms TermsOf(const S3DSurfaceAttribute& surface) {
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
  return terms;
}

// The sums one vertex gathers from the lights.
template <class L>
struct VertexLight {
  using Level = typename L::Level;
  Vec3 n;
  Vec3 e;
  float s;
  Level diffuse[3];
  Level specular[3];

  // A light of direction l and colour (already scaled) col.
  void Accumulate(const MaterialTerms& terms, const Vec3& l, const Level col[3]) {
    const float b = Dot(l, n);
    if (!(b < 0.0f || (terms.twoSided && s >= 0.0f))) {
      return;
    }
    const float k = std::fabs(b);
    for (int c = 0; c < 3; ++c) {
      diffuse[c] += L::Light(float(col[c]) * k * terms.diffusion);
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
        specular[c] += L::Light(float(col[c]) * r2 * terms.specular);
      }
    }
  }
};

// The lights and fog of one shader, read through its public tables.
template <class L>
class Lighting {
 public:
  using Level = typename L::Level;

  explicit Lighting(const S3DRenderingShader& shader) : m_shader(shader) {}

  void Vertex(const MaterialTerms& terms, const S3DVertexPosition& normal, const S3DVertexPosition& position,
              Work<L>& pair) const {
    VertexLight<L> light{Normalised(Of(normal)), Normalised(Of(position)), 0.0f, {}, {}};
    light.s = Dot(light.n, light.e);
    std::fill(light.diffuse, light.diffuse + 3, Level(terms.ambient));
    for (const auto& l : m_shader.DirectionalLights()) {
      const Level colour[3] = {L::Colour(l, 0), L::Colour(l, 1), L::Colour(l, 2)};
      light.Accumulate(terms, {l.dx, l.dy, l.dz}, colour);
    }
    AccumulatePointLights(terms, position, light);
    const int32_t ambient[3] = {m_shader.m_ambientR, m_shader.m_ambientG, m_shader.m_ambientB};
    for (int c = 0; c < 3; ++c) {
      const typename L::Sum level = typename L::Sum(ambient[c]) + light.diffuse[c];
      pair.add[c] = L::Saturated(typename L::Sum(light.specular[c]) + L::Lit(level, pair.add[c]) +
                                 terms.shadeAdd.c[c]);
      pair.filter[c] = L::Saturated(typename L::Sum(terms.shadeMul.c[c]) + L::Lit(level, pair.filter[c]));
    }
    if (terms.fade) {
      Fade(terms, light.s, pair);
    }
    if (terms.fogLights) {
      FogLights(position, pair);
    }
    DistanceFog(position, pair);
  }

 private:
  void AccumulatePointLights(const MaterialTerms& terms, const S3DVertexPosition& position,
                             VertexLight<L>& light) const {
    const Vec3 p = Of(position);
    for (const auto& l : m_shader.PointLights()) {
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
      const Level colour[3] = {L::Light(float(l.r) * v), L::Light(float(l.g) * v), L::Light(float(l.b) * v)};
      light.Accumulate(terms, d, colour);
    }
  }

  // Transparency and depth fading: the additive colour fades out, the
  // filter toward letting everything through.
  static void Fade(const MaterialTerms& terms, float s, Work<L>& pair) {
    Level u = Level(terms.opacity);
    if (terms.nDeepness != 0) {
      const Level w = L::Light(std::fabs(s) * terms.deepness * 256.0f);
      u = std::clamp<Level>(u - w, 0, 255) + 1;
    }
    for (int c = 0; c < 3; ++c) {
      pair.add[c] = L::Weighted(pair.add[c], u);
      pair.filter[c] = 255 - L::Weighted(255 - pair.filter[c], u);
    }
  }

  void FogLights(const S3DVertexPosition& position, Work<L>& pair) const {
    const Vec3 p = Of(position);
    for (const auto& l : m_shader.FogLights()) {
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

  void DistanceFog(const S3DVertexPosition& position, Work<L>& pair) const {
    if (m_shader.m_flagFog == 0) {
      return;
    }
    const float v = (position.z - m_shader.m_zFogStart) * m_shader.m_fogScale;
    if (v > 0.0f) {
      Fog(pair, m_shader.m_rgbFog, v);
    }
  }

  const S3DRenderingShader& m_shader;
};

// Base colours of the surface, scaled by the vertex colours in when given,
// then lit. Nothing lights a shading method of 0.
template <class L>
void ColourVertices(const S3DRenderingShader& shader, typename L::Pair* out, const S3DSurfaceAttribute& surface,
                    const S3DVertexPosition* normals, const S3DVertexPosition* positions,
                    const S3DVertexColorPair* in, unsigned count) {
  const Channels mul = Split(surface.colorBase.rgbMul), shadeMul = Split(surface.colorShade.rgbMul);
  const Channels add = Split(surface.colorBase.rgbAdd), shadeAdd = Split(surface.colorShade.rgbAdd);
  Channels mulDiff, addDiff;
  for (int c = 0; c < 3; ++c) {
    mulDiff.c[c] = std::max(0, mul.c[c] - shadeMul.c[c]);
    addDiff.c[c] = std::max(0, add.c[c] - shadeAdd.c[c]);
  }
  const bool lit = (surface.flagsShading & 0xFF) != 0 && normals != nullptr && positions != nullptr;
  const MaterialTerms terms = TermsOf(surface);
  const Lighting<L> lighting(shader);
  for (unsigned i = 0; i < count; ++i) {
    Work<L> w{};
    if (in == nullptr) {
      w = Load<L>({Join(0, mulDiff), Join(0, addDiff)});
    } else {
      w = Load<L>(in[i]);
      if ((surface.flagsShading & 0xFF) == 0) {
        Store(w, out[i]);
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        const auto m = typename L::Level(mulDiff.c[c]);
        w.add[c] = L::Saturated(typename L::Sum(L::Scaled(m, w.add[c])) + addDiff.c[c]);
        w.filter[c] = L::Scaled(m, w.filter[c]);
      }
    }
    if (lit) {
      lighting.Vertex(terms, normals[i], positions[i], w);
    }
    Store(w, out[i]);
  }
}

}  // namespace shading

using namespace shading;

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
                       colour.c[0], colour.c[1], colour.c[2], {}};
    for (int c = 0; c < 3; ++c) {
      record.exact[c] = float(colour.c[c]);
    }
    if (kind == lightTypeVector) {
      for (int c = 0; c < 3; ++c) {
        record.exact[c] = std::clamp(float(colour.c[c]) * entry.fpBrightness, 0.0f, 256.0f);
      }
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
  ColourVertices<ByteLevels>(*this, out, surface, normals, positions, in, count);
  return out;
}

S3DRenderingShader::ExactColorPair* S3DRenderingShader::ComputeExactVertexColors(
    ExactColorPair* out, const S3DSurfaceAttribute& surface, const S3DVertexPosition* normals,
    const S3DVertexPosition* positions, const S3DVertexColorPair* in, unsigned count) const {
  ColourVertices<ExactLevels>(*this, out, surface, normals, positions, in, count);
  return out;
}

void S3DRenderingShader::ApplyLighting(const S3DSurfaceAttribute& surface, const S3DVertexPosition* normals,
                                       const S3DVertexPosition* positions, S3DVertexColorPair* pairs,
                                       unsigned count) {
  if ((surface.flagsShading & 0xFF) == 0 || normals == nullptr || positions == nullptr) {
    return;
  }
  const MaterialTerms terms = TermsOf(surface);
  const Lighting<ByteLevels> lighting(*this);
  for (unsigned i = 0; i < count; ++i) {
    Work<ByteLevels> w = Load<ByteLevels>(pairs[i]);
    lighting.Vertex(terms, normals[i], positions[i], w);
    Store(w, pairs[i]);
  }
}

}  // namespace ZorvikGL
