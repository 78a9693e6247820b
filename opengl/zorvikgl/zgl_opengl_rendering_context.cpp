// ZorvikGL::ZGLOpenGLRenderingContext: lights, fog, materials, texture and
// colour arrays of the fixed-function path.
#include "opengl/zorvikgl/zgl_opengl_rendering_context.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_mesh.h"
#include "common/zorvikgl/render3d/s3d_rendering_shader.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_pixel_pair.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"

namespace ZorvikGL {

namespace {

// Draws 3D primitives through OpenGL's fixed-function pipeline. A draw enters at DrawPrimitives,
// which unpacks colour words, or directly at DrawExactPrimitives. There ApplyMaterial settles
// texture, blending, culling, depth and alpha first, because SetVertexArrays and SetColorArrays
// build their arrays from those results. Textured vertex colours with an additive part take a
// second, additive pass, and a separate back surface is drawn with the front faces culled. The
// last material, side, image and texture are remembered to skip repeated GL calls, until
// ResetRenderState forgets them.
constexpr uint32_t kFixedModes[6] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
constexpr double kFixedDegreesPerRadian = 57.29577951308232;

float FixedChannel(uint32_t rgb, int shift) { return float((rgb >> shift) & 0xFF) / 255.0f; }

// Writes three floats and leaves a fourth alone, so callers with four-float arrays keep the alpha
// they put there. The word holds red in bits 16 to 23: 0x804020 gives about 0.502, 0.251 and
// 0.125.
void FixedRGB(uint32_t rgb, float out[3]) {
  out[0] = FixedChannel(rgb, 16);
  out[1] = FixedChannel(rgb, 8);
  out[2] = FixedChannel(rgb, 0);
}

// A colour pair's words as levels.
S3DRenderingShader::ExactColorPair FixedExactPair(uint32_t rgbMul, uint32_t rgbAdd) {
  // The levels stay on the 0 to 255 scale, while the top bytes are kept in place, not shifted
  // down. For example rgbMul 0x80FF4000 gives filter 255, 64, 0 and topFilter 0x80000000;
  // ConvertColorPairs does the shift when it needs that byte.
  S3DRenderingShader::ExactColorPair pair{};
  for (int k = 0; k < 3; ++k) {
    pair.filter[k] = float((rgbMul >> (16 - 8 * k)) & 0xFF);
    pair.additive[k] = float((rgbAdd >> (16 - 8 * k)) & 0xFF);
  }
  pair.topFilter = rgbMul & 0xFF000000u;
  pair.topAdditive = rgbAdd & 0xFF000000u;
  return pair;
}

// Adds two 0x00RRGGBB words channel by channel, each saturated at 255.
uint32_t FixedSaturatedSum(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    // The cap comes before the shift, so a channel cannot carry into its neighbour: 0xF01020 plus
    // 0x201020 gives 0xFF2040, the red sum of 272 being held at 255. The top byte of both words is
    // dropped.
    out |= std::min<uint32_t>(((a >> shift) & 0xFF) + ((b >> shift) & 0xFF), 255) << shift;
  }
  return out;
}

void FixedLight(GLenum light, GLenum name, const float* values, const char* label) {
  g_gl.glLightfv(light, name, values);
  zglTraceGLError(label);
}

void FixedLightScalar(GLenum light, GLenum name, float value, const char* label) {
  g_gl.glLightf(light, name, value);
  zglTraceGLError(label);
}

// Talks to GL directly and does not tell the ZGLOpenGLContext. Callers that change a state the
// context also records, such as culling or depth, have to report it themselves, as ApplyMaterial
// does.
void FixedEnable(GLenum cap, bool on, const char* label) {
  if (on) {
    g_gl.glEnable(cap);
  } else {
    g_gl.glDisable(cap);
  }
  zglTraceGLError(label);
}

}  // namespace

// Multiplying by 1 and adding 0 is the neutral effect, so both arrays can be used in formulas even
// when no effect is set. The two flags ignore the top byte: an rgbMul of 0x00FFFFFF or 0xFFFFFFFF
// counts as no multiplication.
void ZGLOpenGLRenderingContext::SetEffectColor(const ZGLPixelPair* effect, uint32_t transparency) {
  std::fill(m_effectMul, m_effectMul + 3, 1.0f);
  std::fill(m_effectAdd, m_effectAdd + 3, 0.0f);
  m_bEffectMul = effect != nullptr && (effect->rgbMul & 0xFFFFFF) != 0xFFFFFF;
  m_bEffectAdd = effect != nullptr && (effect->rgbAdd & 0xFFFFFF) != 0;
  if (m_bEffectMul) {
    FixedRGB(effect->rgbMul, m_effectMul);
  }
  if (m_bEffectAdd) {
    FixedRGB(effect->rgbAdd, m_effectAdd);
  }
  // Transparency runs from 0 (opaque) to 256 (gone): 64 gives 0.75. Larger values give 0, since
  // the unsigned subtraction would wrap round. ApplyMaterial later multiplies the surface's own
  // transparency into the effective alpha, starting from this base.
  m_fpBaseAlpha = m_fpEffectiveAlpha = transparency <= 256 ? float(256 - transparency) / 256.0f : 0.0f;
}

// Fills GL light slots 0 to 7 in the order of the entries. Ambient entries take no slot of their
// own but are summed, and the sum goes into one further slot if one is left. GL transforms
// positions and spot directions by the modelview matrix in force at the call, so that matrix must
// be set before this runs.
void ZGLOpenGLRenderingContext::SetLights(const S3DLightEntry* entries, unsigned count) {
  if (!m_bLighting) {
    FixedEnable(GL_LIGHTING, false, "glDisable(GL_LIGHTING)");
    return;
  }
  uint32_t ambient = 0;
  int used = 0;
  for (unsigned i = 0; i < count && used < 8; ++i) {
    const S3DLightEntry& e = entries[i];
    const uint32_t type = e.typeLight & lightTypeMask;
    if (type == lightTypeAmbient) {
      ambient = FixedSaturatedSum(ambient, e.rgbColor);
      continue;
    }
    if (type != lightTypeVector && type != lightTypePoint && type != lightTypeSpot) {
      continue;
    }
    const GLenum light = GL_LIGHT0 + GLenum(used);
    FixedEnable(light, true, "glEnable(GL_LIGHT0+x)");
    float c[4] = {0, 0, 0, 1};
    FixedRGB(e.rgbColor, c);
    if (type == lightTypeVector) {
      // GL attenuates no directional light: the brightness scales the
      // colour, as the CPU lighting scales it (at most 256 / 255).
      for (int i = 0; i < 3; ++i) {
        c[i] = std::min(c[i] * e.fpBrightness, 256.0f / 255.0f);
      }
    }
    // Only the ambient sum lights every surface alike (see below): the
    // material's ambient reflection would take this light's colour too.
    const float black[4] = {0, 0, 0, 1};
    FixedLight(light, GL_AMBIENT, black, "glLightfv(GL_AMBIENT)");
    FixedLight(light, GL_DIFFUSE, c, "glLightfv(GL_DIFFUSE)");
    FixedLight(light, GL_SPECULAR, c, "glLightfv(GL_SPECULAR)");
    if (type == lightTypeVector) {
      // GL wants the direction towards the light, while the entry holds the direction in which it
      // shines, hence the negation. The zero in the fourth place makes the light directional.
      const float position[4] = {-e.vecDirection[0], -e.vecDirection[1], -e.vecDirection[2], 0.0f};
      FixedLight(light, GL_POSITION, position, "glLightfv(GL_POSITION)");
      FixedLightScalar(light, GL_CONSTANT_ATTENUATION, e.fpBrightness, "glLightf(GL_CONSTANT_ATTENUATION)");
      FixedLightScalar(light, GL_LINEAR_ATTENUATION, 0.0f, "glLightf(GL_LINEAR_ATTENUATION)");
    } else {
      const float position[4] = {e.vecPosition[0], e.vecPosition[1], e.vecPosition[2], 1.0f};
      FixedLight(light, GL_POSITION, position, "glLightfv(GL_POSITION)");
      // 180 degrees is GL's value for a light that shines all round, so a point light needs it
      // even if its slot held a spot before.
      float cutoff = 180.0f;
      if (type == lightTypeSpot) {
        FixedLight(light, GL_SPOT_DIRECTION, e.vecDirection, "glLightfv(GL_SPOT_DIRECTION)");
        // The entry's fpAngle is used as a cosine: 0.5 becomes 60 degrees. GL accepts 0 to 90
        // degrees here, besides 180, so the cosine has to lie between 0 and 1.
        cutoff = float(std::acos(double(e.fpAngle)) * kFixedDegreesPerRadian);
      }
      FixedLightScalar(light, GL_SPOT_CUTOFF, cutoff, "glLightf(GL_SPOT_CUTOFF)");
      // With the other two terms at 0, GL divides the light by brightness times distance. So this
      // value works as a falloff: at 0.01 the factor is 1 at distance 100 and 0.5 at distance 200.
      FixedLightScalar(light, GL_LINEAR_ATTENUATION, e.fpBrightness, "glLightf(GL_LINEAR_ATTENUATION)");
      FixedLightScalar(light, GL_CONSTANT_ATTENUATION, 0.0f, "glLightf(GL_CONSTANT_ATTENUATION)");
    }
    FixedLightScalar(light, GL_QUADRATIC_ATTENUATION, 0.0f, "glLightf(GL_QUADRATIC_ATTENUATION)");
    ++used;
  }
  // The summed ambient light becomes a light with black diffuse and specular colours, so its
  // position at the origin adds no shading. Constant attenuation 1 with the other terms 0 keeps
  // its strength the same at every distance.
  if (ambient != 0 && used < 8) {
    const GLenum light = GL_LIGHT0 + GLenum(used);
    FixedEnable(light, true, "glEnable(GL_LIGHT0+x)");
    float a[4] = {0, 0, 0, 1};
    FixedRGB(ambient, a);
    const float black[4] = {0, 0, 0, 1};
    const float origin[4] = {0, 0, 0, 1};
    FixedLight(light, GL_AMBIENT, a, "glLightfv(GL_AMBIENT)");
    FixedLight(light, GL_DIFFUSE, black, "glLightfv(GL_DIFFUSE)");
    FixedLight(light, GL_SPECULAR, black, "glLightfv(GL_SPECULAR)");
    FixedLight(light, GL_POSITION, origin, "glLightfv(GL_POSITION)");
    FixedLightScalar(light, GL_CONSTANT_ATTENUATION, 1.0f, "glLightf(GL_CONSTANT_ATTENUATION)");
    FixedLightScalar(light, GL_LINEAR_ATTENUATION, 0.0f, "glLightf(GL_LINEAR_ATTENUATION)");
    FixedLightScalar(light, GL_QUADRATIC_ATTENUATION, 0.0f, "glLightf(GL_QUADRATIC_ATTENUATION)");
    ++used;
  }
  // Slots beyond those filled now may still be on from an earlier call with more lights, and would
  // go on lighting the scene.
  for (int i = used; i < 8; ++i) {
    FixedEnable(GL_LIGHT0 + GLenum(i), false, "glDisable(GL_LIGHT0+x)");
  }
  // GL's own scene ambient (0.2 unless changed) is no light of the scene.
  const float none[4] = {0, 0, 0, 1};
  g_gl.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  zglTraceGLError("glLightModelfv(GL_LIGHT_MODEL_AMBIENT)");
  FixedEnable(GL_LIGHTING, used > 0, used > 0 ? "glEnable(GL_LIGHTING)" : "glDisable(GL_LIGHTING)");
}

// Sets up linear fog, where the share of fog grows evenly from start to end: with 100 and 300, a
// fragment at distance 200 is half fog colour. GL reads the density only in its exponential modes.
// The GL_FOG switch itself is not touched here.
void ZGLOpenGLRenderingContext::SetFog(double start, double end, uint32_t color) {
  if (!m_bLighting) {
    return;
  }
  g_gl.glFogi(GL_FOG_MODE, GL_LINEAR);
  zglTraceGLError("glFogx(GL_FOG_MODE,GL_LINEAR)");
  g_gl.glHint(GL_FOG_HINT, GL_DONT_CARE);
  zglTraceGLError("glHint(GL_FOG_HINT,GL_DONT_CARE)");
  float c[4] = {0, 0, 0, 1};
  FixedRGB(color & 0xFFFFFF, c);
  g_gl.glFogfv(GL_FOG_COLOR, c);
  zglTraceGLError("glFogfv(GL_FOG_COLOR)");
  g_gl.glFogf(GL_FOG_DENSITY, 1.0f);
  zglTraceGLError("glFogf(GL_FOG_DENSITY)");
  g_gl.glFogf(GL_FOG_START, float(start));
  zglTraceGLError("glFogf(GL_FOG_START)");
  g_gl.glFogf(GL_FOG_END, float(end));
  zglTraceGLError("glFogf(GL_FOG_END)");
}

// Brings GL, the context's records and this object's memory back to one known state together. If
// one of them were left out, a later draw could skip a GL call it needs because the state seems to
// be set already.
void ZGLOpenGLRenderingContext::ResetRenderState() {
  FixedEnable(GL_LIGHTING, false, "glDisable(GL_LIGHTING)");
  FixedEnable(GL_FOG, false, "glDisable(GL_FOG)");
  ZGLOpenGLContext* context = ZGLOpenGLContext::GetCurrentContext();
  // Unit 0 may hold a texture of another target than GL_TEXTURE_2D. Binding 0 to the wrong target
  // would leave that texture bound, so the recorded target is used when there is one.
  uint32_t target = GL_TEXTURE_2D;
  if (context != nullptr && context->GetTextureUnitBinding(0).name != 0) {
    target = context->GetTextureUnitBinding(0).target;
  }
  g_gl.glBindTexture(target, 0);
  zglTraceGLError("glBindTexture(0)");
  if (context != nullptr) {
    context->SetTextureUnitBinding(0, 0, GL_TEXTURE_2D);
  }
  FixedEnable(GL_TEXTURE_2D, false, "glDisable(GL_TEXTURE_2D)");
  FixedEnable(GL_DEPTH_TEST, false, "glDisable(GL_DEPTH_TEST)");
  // Depth off as the context's cache knows it: test and writing.
  g_gl.glDepthMask(GL_FALSE);
  zglTraceGLError("glDepthMask(GL_FALSE)");
  if (context != nullptr) {
    context->SetDepthMode(ZGLOpenGLContext::kDepthOff);
  }
  // Without a remembered material the next ApplyMaterial with a material runs in full. The image
  // and texture are forgotten too, as the texture was just unbound and BindTexture would otherwise
  // return early.
  m_pLastMaterial = nullptr;
  m_nLastSide = 0;
  m_bAlphaBlend = m_bReplaceBlend = false;
  m_pCurrentSurface = nullptr;
  m_pLastImage = nullptr;
  m_pLastTexture = nullptr;
}

// ---- materials and texture

ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLRenderingContext::BindTexture(ZGLImageObject* image) {
  // An image that gave no texture is remembered with a null record, so asking for it again returns
  // null at once, without another lookup, until a different image or a reset comes between.
  if (image == m_pLastImage && (image != nullptr || m_pLastTexture == nullptr)) {
    return m_pLastTexture;
  }
  if (image == nullptr) {
    FixedEnable(GL_TEXTURE_2D, false, "glDisable(GL_TEXTURE_2D)");
    m_bAlphaBlend = m_bReplaceBlend = false;
    m_pLastImage = nullptr;
    m_pLastTexture = nullptr;
    return nullptr;
  }
  ZGLOpenGLContext* context = ZGLOpenGLContext::GetCurrentContext();
  ZGLImageRect region{};
  ZGLOpenGLTextureBuffer::GLResource* record = ZGLOpenGLTextureBuffer::GetImageResource(context, image, &region);
  if (record != nullptr && record == m_pLastTexture) {
    return record;
  }
  if (record != nullptr && record->texture != 0) {
    FixedEnable(GL_TEXTURE_2D, true, "glEnable(GL_TEXTURE_2D)");
    g_gl.glBindTexture(GL_TEXTURE_2D, record->texture);
    zglTraceGLError("glBindTexture(GL_TEXTURE_2D)");
    if (context != nullptr) {
      context->SetTextureUnitBinding(0, record->texture, GL_TEXTURE_2D);
    }
    const float width = float(record->storageInfo[2]), height = float(record->storageInfo[3]);
    // Texture coordinates arrive in pixels of the image, which may be a region of a larger
    // storage. The scale is one over the storage size and the offset is the region's corner: in a
    // storage 256 wide with the region at x 64, u 32 becomes 32/256 + 64/256 = 0.375.
    m_texTransform[0] = 1.0f / width;
    m_texTransform[3] = 1.0f / height;
    m_texTransform[1] = m_texTransform[2] = 0.0f;
    m_texTransform[4] = float(region.x) / width;
    m_texTransform[5] = float(region.y) / height;
    const uint32_t format = record->storageInfo[0];
    // These two flags choose the blending in ApplyBlend: colours not multiplied by alpha need it
    // applied while blending, and a format without alpha replaces what lies behind. Premultiplied
    // alpha is the case left when neither is set.
    m_bAlphaBlend = (format & formatFlagNoProductOfAlpha) != 0;
    m_bReplaceBlend = (format & formatFlagAlpha) == 0;
  } else {
    FixedEnable(GL_TEXTURE_2D, false, "glDisable(GL_TEXTURE_2D)");
    m_bAlphaBlend = m_bReplaceBlend = false;
    record = nullptr;
  }
  m_pLastImage = image;
  m_pLastTexture = record;
  return record;
}

// The parameters belong to the texture object bound at the time, so BindTexture must come first.
// Neither filter reads mipmaps, so a texture with a single level is enough.
void ZGLOpenGLRenderingContext::SetTextureFilter(bool smooth) {
  const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
  g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  zglTraceGLError("glTexParameteri(GL_TEXTURE_2D,GL_TEXTURE_MIN_FILTER)");
}

void ZGLOpenGLRenderingContext::SetTextureWrap(bool repeat) {
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  zglTraceGLError("glTexParameteri(GL_TEXTURE_2D,GL_TEXTURE_WRAP_S)");
}

// Straight alpha (3) wins over replace (1), and premultiplied (2) is the default, also for
// untextured draws, whose colours ConvertLevels has already multiplied by the fade. The context
// sets the mode when there is one; the table below serves the case without it.
void ZGLOpenGLRenderingContext::ApplyBlend(ZGLOpenGLContext* context) {
  const int mode = m_bAlphaBlend ? 3 : m_bReplaceBlend ? 1 : 2;
  if (context != nullptr) {
    context->SetBlendMode(mode);
    return;
  }
  static const GLenum kFixedBlends[4][2] = {
      {GL_ONE, GL_ONE}, {GL_ONE, GL_ZERO}, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}};
  g_gl.glBlendFunc(kFixedBlends[mode][0], kFixedBlends[mode][1]);
  zglTraceGLError("glBlendFunc");
}

// Returns 0 when the surface may be drawn and 3 when there is no back surface to draw. A null
// material leaves GL as it stands and still allows the front pass.
int ZGLOpenGLRenderingContext::ApplyMaterial(ZGLOpenGLContext* context, const S3DMaterial* material, bool back) {
  const uint8_t side = back ? 1 : 0;
  // The match is by pointer and side, not by content, so changes made inside a material take
  // effect here only after another material, the other side or a reset has come between.
  if (material == m_pLastMaterial && side == m_nLastSide && material != nullptr) {
    return 0;
  }
  if (material == nullptr) {
    return back ? 3 : 0;
  }
  // A back surface gets its own pass only if the front is single-sided. A front drawn without
  // culling already covers both sides.
  if (back && (material->m_flagBackSurface == 0 || (material->front.flagsShading & shadingSingleSidePlane) == 0)) {
    return 3;
  }
  const S3DSurfaceAttribute& surface = back ? material->back : material->front;
  m_pLastMaterial = material;
  m_nLastSide = side;
  m_pCurrentSurface = &surface;
  const uint32_t flags = ShadingLowWord(surface.flagsShading);
  ZGLImageObject* image = (flags & shadingTextureMapping) != 0 ? material->Textures(side != 0)[0].pImage : nullptr;
  ZGLOpenGLTextureBuffer::GLResource* texture = BindTexture(image);
  if (texture != nullptr) {
    SetTextureFilter((flags & shadingTextureSmoothing) != 0 && m_bSmoothing);
    SetTextureWrap((flags & shadingTextureTiling) != 0);
  }
  FixedEnable(GL_BLEND, true, "glEnable(GL_BLEND)");
  ApplyBlend(context);
  // The back pass culls front faces, so it fills just the places the single-sided front pass left
  // out. A front surface without the single-side flag is drawn with no culling.
  if ((flags & shadingSingleSidePlane) != 0 || back) {
    FixedEnable(GL_CULL_FACE, true, "glEnable(GL_CULL_FACE)");
    g_gl.glCullFace(back ? GL_FRONT : GL_BACK);
    zglTraceGLError("glCullFace");
  } else {
    FixedEnable(GL_CULL_FACE, false, "glDisable(GL_CULL_FACE)");
  }
  if (context != nullptr) {
    context->SetCullingDisabled((flags & shadingSingleSidePlane) == 0 && !back);
    context->SetCullBack(!back);
  }
  uint32_t depth = 0;
  if ((flags & shadingNoZBuffer) != 0) {
    FixedEnable(GL_DEPTH_TEST, false, "glDisable(GL_DEPTH_TEST)");
    g_gl.glDepthMask(GL_FALSE);
    depth = ZGLOpenGLContext::kDepthOff;
  } else {
    FixedEnable(GL_DEPTH_TEST, true, "glEnable(GL_DEPTH_TEST)");
    // Equal depth has to pass: the additive pass draws the same triangles again at the depth the
    // first pass may have written, and GL_LESS would reject all of them.
    g_gl.glDepthFunc(GL_LEQUAL);
    const bool noWrite = (flags & shadingZBufferNoWrite) != 0;
    g_gl.glDepthMask(noWrite ? GL_FALSE : GL_TRUE);
    depth = noWrite ? ZGLOpenGLContext::kDepthTestNoWrite : ZGLOpenGLContext::kDepthTestWrite;
  }
  zglTraceGLError("glDepthMask");
  if (context != nullptr) {
    context->SetDepthMode(depth);
  }
  const int32_t t = surface.nTransparency;
  m_fpEffectiveAlpha = m_fpBaseAlpha;
  // The surface's transparency counts only for textured or lit surfaces. With a base alpha of 0.5,
  // a value of 64 gives 0.5 * 192 / 256 = 0.375; zero or less leaves the base alpha, and 256 or
  // more gives 0.
  if (t > 0 && (texture != nullptr || m_bLighting)) {
    m_fpEffectiveAlpha = t < 256 ? m_fpBaseAlpha * float(256 - t) / 256.0f : 0.0f;
  }
  if (!m_bLighting) {
    g_gl.glColor4f(1, 1, 1, 1);
    zglTraceGLError("glColor4f");
    return 0;
  }
  ApplyLitMaterial(surface, texture != nullptr);
  return 0;
}

// Expresses the surface in GL's lighting formula. The shade colour goes into the emission, so it
// remains where no light falls, and the lights add parts of the difference between colour and
// shade.
void ZGLOpenGLRenderingContext::ApplyLitMaterial(const S3DSurfaceAttribute& surface, bool textured) {
  // Without a shading method the surface must not react to lights: the black reflections take
  // nothing from them, and the white emission alone gives full brightness.
  if ((surface.flagsShading & shadingMethodMask) == 0) {
    const float black[4] = {0, 0, 0, 1};
    const float white[4] = {1, 1, 1, 1};
    g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
    g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, white);
    zglTraceGLError("glMaterialfv(GL_EMISSION)");
    return;
  }
  float base[4] = {0, 0, 0, 1};
  float shade[4] = {0, 0, 0, 1};
  // With a texture the multiplying colour is taken, as the texture supplies the rest. Without one
  // the pair's additive colour is the visible paint, already faded, and base also receives the
  // alpha.
  if (textured) {
    FixedRGB(surface.colorBase.rgbMul, base);
    FixedRGB(surface.colorShade.rgbMul, shade);
  } else {
    ConvertColorPair(surface.colorBase, m_fpEffectiveAlpha, false, base);
    ConvertColorPair(surface.colorShade, m_fpEffectiveAlpha, false, shade);
  }
  const float d[3] = {base[0] - shade[0], base[1] - shade[1], base[2] - shade[2]};
  // Factors are in 1/256. With colour 0.8, shade 0.2 and a diffusion of 128, the diffuse value is
  // 0.6 * 0.5 = 0.3; an nAmbient of 64 gives an emission of 0.15, and adding the shade makes it
  // 0.35.
  auto scaled = [&](int32_t factor, float out[4]) {
    for (int i = 0; i < 3; ++i) {
      out[i] = d[i] * float(factor) / 256.0f;
    }
    // In lit drawing GL takes the vertex alpha from the diffuse material colour, so the base
    // colour's alpha has to be carried over unscaled.
    out[3] = base[3];
  };
  float ambient[4], diffuse[4], specular[4], emission[4];
  // The ambient light brings the rest of the colour as the CPU lighting
  // adds it: the whole of colour minus shade, whatever the diffusion.
  scaled(256, ambient);
  scaled(surface.nDiffusion, diffuse);
  scaled(surface.nSpecular, specular);
  scaled(surface.nAmbient, emission);
  for (int i = 0; i < 3; ++i) {
    emission[i] += shade[i];
  }
  g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  zglTraceGLError("glMaterialfv(GL_AMBIENT)");
  g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  zglTraceGLError("glMaterialfv(GL_DIFFUSE)");
  g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  zglTraceGLError("glMaterialfv(GL_SPECULAR)");
  // GL accepts a shininess from 0 to 128, so halving allows sizes from 0 to 256: a size of 40
  // becomes 20.
  g_gl.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, float(surface.nSpecularSize) * 0.5f);
  zglTraceGLError("glMaterialf(GL_SHININESS)");
  g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
  zglTraceGLError("glMaterialfv(GL_EMISSION)");
  g_gl.glShadeModel(GL_SMOOTH);
  zglTraceGLError("glShadeModel(GL_SMOOTH)");
}

// ---- colours

// Untextured, a pair paints its additive colour over what lies behind,
// which shows through in proportion to the brightness of the filter (red,
// twice green and blue, as the software rasteriser weighs it); faded by e,
// and with the level's colour effect on the additive colour when asked.
void ZGLOpenGLRenderingContext::ConvertColorPair(const ZGLPixelPair& pair, float e, bool effect, float out[4]) const {
  ConvertLevels(FixedExactPair(pair.rgbMul, pair.rgbAdd), e, effect, out);
}

// The colour comes out multiplied by e, as premultiplied blending expects. The weights 1, 2 and 1
// over levels up to 255 sum to 1020: a white filter gives alpha 0 and lets everything behind show,
// a black one gives alpha e, and a pure red one gives 0.75 * e.
void ZGLOpenGLRenderingContext::ConvertLevels(const ExactColorPair& pair, float e, bool effect, float out[4]) const {
  for (int k = 0; k < 3; ++k) {
    const float additive = pair.additive[k] / 255.0f;
    out[k] = effect ? (additive * m_effectMul[k] + m_effectAdd[k]) * e : additive * e;
  }
  const float brightness = ((pair.filter[0] + 2.0f * pair.filter[1]) + pair.filter[2]) / 1020.0f;
  out[3] = (1.0f - brightness) * e;
}

// With vertex alpha the filter's alpha fades a vertex's pair as a whole (a
// merged list carries its level's transparency there).
void ZGLOpenGLRenderingContext::ConvertColorPairs(const ExactColorPair* colors, uint32_t count, float* out) const {
  const bool vertexAlpha = m_pCurrentSurface != nullptr && (m_pCurrentSurface->flagsShading & shadingVertexAlpha) != 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The pair's top byte becomes a factor from 0 to 1: 0x80 gives about 0.502. It multiplies the
    // effective alpha, so colour and alpha fade together.
    const float fade = vertexAlpha ? float(colors[i].topFilter >> 24) / 255.0f : 1.0f;
    ConvertLevels(colors[i], m_fpEffectiveAlpha * fade, true, out + i * 4);
  }
}

// The colours here tint a texture, so only the filter part is used; the additive part goes into
// the separate array that SetColorArrays fills. A filter level of 128 at alpha 0.5 gives about
// 0.251.
void ZGLOpenGLRenderingContext::ConvertMulColors(const ExactColorPair* colors, uint32_t count, float* out) const {
  const float e = m_fpEffectiveAlpha;
  for (uint32_t i = 0; i < count; ++i) {
    float* c = out + i * 4;
    for (int k = 0; k < 3; ++k) {
      c[k] = colors[i].filter[k] / 255.0f * e * (m_bEffectMul ? m_effectMul[k] : 1.0f);
    }
    c[3] = e;
  }
}

// Rounds up to a multiple of 256 and does not shrink, so draws of similar size reuse the memory: a
// need for 300 floats sets the length to 512. Growing may move the data, so pointers are taken
// after this call and GL must not still hold an older one for a coming draw.
void ZGLOpenGLRenderingContext::GrowScratch(SSystem::SArray<float>& scratch, uint32_t floats) {
  if (scratch.GetLength() < floats) {
    scratch.SetLength((floats + 255) & ~255u);
  }
}

// Returns true when a second, additive pass must follow. It reads the texture, surface and alpha
// that ApplyMaterial left, so it has to run after it.
bool ZGLOpenGLRenderingContext::SetColorArrays(const ExactColorPair* colors, uint32_t vertexCount) {
  const float e = m_fpEffectiveAlpha;
  if (colors == nullptr) {
    g_gl.glDisableClientState(GL_COLOR_ARRAY);
    float c[4] = {e, e, e, e};
    if (m_pCurrentSurface != nullptr && ShadingLowWord(m_pCurrentSurface->flagsShading) != 0) {
      if (m_pLastTexture != nullptr) {
        // Only red, green and blue are replaced; the fourth value keeps e from the initialiser, so
        // the tint stays premultiplied.
        FixedRGB(m_pCurrentSurface->colorBase.rgbMul, c);
        for (int k = 0; k < 3; ++k) {
          c[k] *= e * (m_bEffectMul ? m_effectMul[k] : 1.0f);
        }
      } else {
        ConvertColorPair(m_pCurrentSurface->colorBase, e, true, c);
      }
    }
    g_gl.glColor4f(c[0], c[1], c[2], c[3]);
    zglTraceGLError("glColor4f");
    return false;
  }
  GrowScratch(m_arrayMainColors, vertexCount * 4);
  bool add = false;
  if (m_pLastTexture != nullptr) {
    GrowScratch(m_arrayAddColors, vertexCount * 4);
    // The additive pass costs a second draw of the whole mesh. It is skipped when every additive
    // level is zero and the effect adds nothing.
    bool any = false;
    for (uint32_t i = 0; i < vertexCount; ++i) {
      float* c = &m_arrayAddColors[i * 4];
      for (int k = 0; k < 3; ++k) {
        any = any || colors[i].additive[k] != 0.0f;
        c[k] = colors[i].additive[k] / 255.0f * e;
        if (m_bEffectMul || m_bEffectAdd) {
          c[k] = c[k] * m_effectMul[k] + m_effectAdd[k];
        }
      }
      c[3] = 1.0f;
    }
    ConvertMulColors(colors, vertexCount, m_arrayMainColors.GetData());
    add = m_bEffectAdd || any;
  } else {
    ConvertColorPairs(colors, vertexCount, m_arrayMainColors.GetData());
  }
  g_gl.glEnableClientState(GL_COLOR_ARRAY);
  // GL stores just the address and reads the floats at the draw call, so the array must neither
  // grow nor change until the passes are done.
  g_gl.glColorPointer(4, GL_FLOAT, 0, m_arrayMainColors.GetData());
  zglTraceGLError("glColorPointer");
  return add;
}

// The additive array is filled only for textured vertex colours, so this is for draws where
// SetColorArrays returned true. The pointer stays on that array until somebody sets it back.
void ZGLOpenGLRenderingContext::UseAddColorArray() {
  g_gl.glColorPointer(4, GL_FLOAT, 0, m_arrayAddColors.GetData());
  zglTraceGLError("glColorPointer");
}

// The texture is switched off so that the additive colours land unmodified on top of the first
// pass. Mode 0 told to the context is the same GL_ONE, GL_ONE pair as entry 0 of ApplyBlend's
// table; EndAddPass restores both blending and texture.
void ZGLOpenGLRenderingContext::BeginAddPass(ZGLOpenGLContext* context) {
  g_gl.glBlendFunc(GL_ONE, GL_ONE);
  zglTraceGLError("glBlendFunc(GL_ONE,GL_ONE)");
  FixedEnable(GL_TEXTURE_2D, false, "glDisable(GL_TEXTURE_2D)");
  if (context != nullptr) {
    context->SetBlendMode(-1);
    context->SetBlendMode(0);
  }
}

void ZGLOpenGLRenderingContext::EndAddPass(ZGLOpenGLContext* context) {
  ApplyBlend(context);
  if (m_pLastTexture != nullptr) {
    FixedEnable(GL_TEXTURE_2D, true, "glEnable(GL_TEXTURE_2D)");
  }
}

// ---- drawing

void ZGLOpenGLRenderingContext::SetVertexArrays(const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                                const S2DVector* textureCoordinates, uint32_t vertexCount) {
  g_gl.glEnableClientState(GL_VERTEX_ARRAY);
  // Three floats are read for each vertex, but vertices lie 16 bytes apart, so a fourth float is
  // passed over. The normals use the same layout.
  g_gl.glVertexPointer(3, GL_FLOAT, 16, positions);
  zglTraceGLError("glVertexPointer");
  if (normals != nullptr) {
    // GL transforms normals by the modelview matrix, and any scale in it would change their length
    // and with it the brightness. Normalising afterwards undoes that.
    FixedEnable(GL_NORMALIZE, true, "glEnable(GL_NORMALIZE)");
    g_gl.glEnableClientState(GL_NORMAL_ARRAY);
    g_gl.glNormalPointer(GL_FLOAT, 16, normals);
    zglTraceGLError("glNormalPointer");
  } else {
    g_gl.glDisableClientState(GL_NORMAL_ARRAY);
  }
  // Coordinates are of use only with a bound texture, whose m_texTransform the loop below applies.
  // This is why the material comes before the arrays.
  if (textureCoordinates == nullptr || m_pLastTexture == nullptr) {
    g_gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    return;
  }
  GrowScratch(m_arrayTexCoords, ((vertexCount + 255) & ~255u) * 2);
  const float* m = m_texTransform;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const float u = textureCoordinates[i].x, v = textureCoordinates[i].y;
    m_arrayTexCoords[i * 2] = u * m[0] + v * m[2] + m[4];
    m_arrayTexCoords[i * 2 + 1] = v * m[3] + u * m[1] + m[5];
  }
  g_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  g_gl.glTexCoordPointer(2, GL_FLOAT, 0, m_arrayTexCoords.GetData());
  zglTraceGLError("glTexCoordPointer");
}

// The arrays point into memory of the caller and of this object. Left enabled, they would be read
// by the next draw that does not set its own.
void ZGLOpenGLRenderingContext::DisableArrays() {
  FixedEnable(GL_NORMALIZE, false, "glDisable(GL_NORMALIZE)");
  g_gl.glDisableClientState(GL_VERTEX_ARRAY);
  g_gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  g_gl.glDisableClientState(GL_NORMAL_ARRAY);
  g_gl.glDisableClientState(GL_COLOR_ARRAY);
  zglTraceGLError("glDisableClientState");
}

void ZGLOpenGLRenderingContext::Draw(uint32_t mode, uint32_t indexCount, uint32_t vertexCount,
                                     const uint32_t* indices) {
  // Without indices the vertices are taken in order from the first and indexCount is ignored; with
  // them vertexCount is ignored.
  if (indices != nullptr) {
    g_gl.glDrawElements(mode, GLsizei(indexCount), GL_UNSIGNED_INT, indices);
    zglTraceGLError("glDrawElements");
  } else {
    g_gl.glDrawArrays(mode, 0, GLsizei(vertexCount));
    zglTraceGLError("glDrawArrays");
  }
}

int ZGLOpenGLRenderingContext::DrawPrimitives(const S3DMaterial* material, const void*, int32_t kind,
                                              uint32_t indexCount, uint32_t vertexCount,
                                              const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                              const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                              const uint32_t* indices) {
  if (colors != nullptr) {
    // The unpacked colours live in a member, so they outlast the call below and the memory is
    // reused by later draws. Null colours are passed on as null, which selects the single colour
    // in SetColorArrays.
    m_arrayExactColors.resize(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
      m_arrayExactColors[i] = FixedExactPair(colors[i].rgbMul, colors[i].rgbAdd);
    }
  }
  return DrawExactPrimitives(material, kind, indexCount, vertexCount, positions, normals, textureCoordinates,
                             colors != nullptr ? m_arrayExactColors.data() : nullptr, indices);
}

int ZGLOpenGLRenderingContext::DrawExactPrimitives(const S3DMaterial* material, int32_t kind, uint32_t indexCount,
                                                   uint32_t vertexCount, const S3DVertexPosition* positions,
                                                   const S3DVertexPosition* normals,
                                                   const S2DVector* textureCoordinates,
                                                   const ExactColorPair* colors, const uint32_t* indices) {
  ZGLOpenGLContext* context = ZGLOpenGLContext::GetCurrentContext();
  ApplyMaterial(context, material, false);
  SetVertexArrays(positions, normals, textureCoordinates, vertexCount);
  const bool add = SetColorArrays(colors, vertexCount);
  // Kinds 0 and 1 both draw points, and a kind outside 0 to 5 falls back to separate triangles.
  const uint32_t mode = kind >= 0 && kind < 6 ? kFixedModes[kind] : GL_TRIANGLES;
  auto pass = [&] {
    Draw(mode, indexCount, vertexCount, indices);
    if (add) {
      UseAddColorArray();
      BeginAddPass(context);
      Draw(mode, indexCount, vertexCount, indices);
      EndAddPass(context);
    }
  };
  pass();
  // A result of 3 means there is no back surface and the front pass was the whole draw. Otherwise
  // the vertex and colour arrays built above serve the back pass as well.
  if (ApplyMaterial(context, material, true) == 0) {
    if (add) {
      // The front pass ended with the colour pointer on the additive array. The back pass begins
      // with the main colours again, so the pointer has to be set back.
      g_gl.glColorPointer(4, GL_FLOAT, 0, m_arrayMainColors.GetData());
    }
    pass();
  }
  DisableArrays();
  return 0;
}

}  // namespace ZorvikGL
