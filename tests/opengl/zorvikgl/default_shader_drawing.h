// Drawing through the default shader in tests and benchmarks: an
// off-screen colour and depth target, triangles handed to the shader's
// vertex attributes, and a software reference of the shader's formulas
// (lighting of the material's lit part, the colour sum, effect colour and
// premultiplied alpha) for pixel-by-pixel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/zgl_image.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace ZorvikTest {

// A surface lit as the shading references take it: all of the light
// diffused onto its white colour, black where no light reaches (a default
// surface diffuses none).
inline void LitSurface(ZorvikGL::S3DSurfaceAttribute& surface) {
  surface.nDiffusion = 256;
  surface.colorBase = {0xFFFFFF, 0};
  surface.colorShade = {0, 0};
}

// One vertex of a test mesh in view space.
struct ShaderTestVertex {
  float position[3];
  float normal[3];
  float uv[2];
  uint8_t mul[4];  // RGBA
  uint8_t add[4];
  float axisX[3];  // the steps of one texture unit along u and v
  float axisY[3];
};

// An RGBA8 colour target with a depth buffer, bound and cleared while it lives.
class ShaderTestTarget {
 public:
  ShaderTestTarget(int side, float red, float green, float blue, float alpha) : m_side(side) {
    using ZorvikGL::g_gl;
    g_gl.glGenFramebuffers(1, &m_frame);
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, m_frame);
    g_gl.glGenRenderbuffers(2, m_buffers);
    g_gl.glBindRenderbuffer(GL_RENDERBUFFER, m_buffers[0]);
    g_gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, side, side);
    g_gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_buffers[0]);
    g_gl.glBindRenderbuffer(GL_RENDERBUFFER, m_buffers[1]);
    g_gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, side, side);
    g_gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_buffers[1]);
    m_bComplete = g_gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    g_gl.glViewport(0, 0, side, side);
    g_gl.glClearColor(red, green, blue, alpha);
    g_gl.glClearDepth(1.0);
    g_gl.glDepthMask(GL_TRUE);
    g_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  ~ShaderTestTarget() {
    using ZorvikGL::g_gl;
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_gl.glDeleteRenderbuffers(2, m_buffers);
    g_gl.glDeleteFramebuffers(1, &m_frame);
  }
  ShaderTestTarget(const ShaderTestTarget&) = delete;
  ShaderTestTarget& operator=(const ShaderTestTarget&) = delete;
  bool IsComplete() const { return m_bComplete; }
  // RGBA rows from the bottom one up.
  std::vector<uint8_t> Read() const {
    std::vector<uint8_t> pixels(size_t(m_side) * m_side * 4);
    ZorvikGL::g_gl.glReadPixels(0, 0, m_side, m_side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

 private:
  int m_side;
  GLuint m_frame = 0;
  GLuint m_buffers[2] = {};
  bool m_bComplete = false;
};

// An image of width × height ARGB pixels from a function of (x, y),
// committed to the context as a texture.
class ShaderTestImage {
 public:
  template <class Pixel>
  ShaderTestImage(ZorvikGL::ZGLOpenGLContext* context, int width, int height, Pixel pixel) {
    EXPECT_EQ(image.CreateBuffer(width, height, ZorvikGL::formatARGB, 32), 0);
    ZorvikGL::ZGLImageInfo info{};
    uint8_t* bits = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t value = pixel(x, y);
        std::memcpy(bits + y * info.pitchLine + x * info.pitchPixel, &value, 4);
      }
    }
    image.UnlockBuffer(ZorvikGL::lockWrite);
    ZorvikGL::ZGLOpenGLTextureBinding binding{};
    EXPECT_TRUE(ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(context, &image, &binding));
    name = binding.name;
  }
  ZorvikGL::ZGLImage image;
  uint32_t name = 0;
};

// A float texture standing for the vertex data texture: side × side RGBA
// texels, sampled at their nearest, bound to unit while it lives.
class ShaderTestVertexTexture {
 public:
  ShaderTestVertexTexture(int side, int unit, const std::vector<float>& texels) {
    using ZorvikGL::g_gl;
    g_gl.glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    g_gl.glGenTextures(1, &m_name);
    g_gl.glBindTexture(GL_TEXTURE_2D, m_name);
    g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, side, side, 0, GL_RGBA, GL_FLOAT, texels.data());
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g_gl.glActiveTexture(GL_TEXTURE0);
  }
  ~ShaderTestVertexTexture() { ZorvikGL::g_gl.glDeleteTextures(1, &m_name); }
  ShaderTestVertexTexture(const ShaderTestVertexTexture&) = delete;
  ShaderTestVertexTexture& operator=(const ShaderTestVertexTexture&) = delete;

 private:
  GLuint m_name = 0;
};

// The vertices in one buffer (and a morph target's in a second), with the
// constant per-instance inputs an instancing program reads when nothing is
// instanced.
class ShaderTestMesh {
 public:
  ShaderTestMesh(const ZorvikGL::ZGLOpenGLDefaultShader& shader, const std::vector<ShaderTestVertex>& vertices,
                 const std::vector<ShaderTestVertex>* morphTarget = nullptr)
      : m_count(GLsizei(vertices.size())) {
    using ZorvikGL::g_gl;
    using A = ZorvikGL::ZGLDefaultShaderAttribute;
    const int32_t* a = shader.m_attributeLocations;
    if (morphTarget != nullptr) {
      Point(*morphTarget, a,
            {A::a_vMorphPosition, A::a_vMorphNormal, A::a_vMorphTextureCoord, A::a_vMorphMulColor,
             A::a_vMorphAddColor, A::a_vMorphMappingX, A::a_vMorphMappingY});
    }
    Point(vertices, a,
          {A::a_vVertexPosition, A::a_vVertexNormal, A::a_vTextureCoord, A::a_vVertexMulColor, A::a_vVertexAddColor,
           A::a_vVertexMappingX, A::a_vVertexMappingY});
    const float rows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const int rowAttributes[3] = {A::a_matInstancingModelView0, A::a_matInstancingModelView1,
                                  A::a_matInstancingModelView2};
    for (int row = 0; row < 3; ++row) {
      if (a[rowAttributes[row]] >= 0) {
        g_gl.glVertexAttrib4fv(GLuint(a[rowAttributes[row]]), rows[row]);
      }
    }
    if (a[A::a_vInstancingMulColor] >= 0) {
      g_gl.glVertexAttrib4f(GLuint(a[A::a_vInstancingMulColor]), 1, 1, 1, 1);
      g_gl.glVertexAttrib4f(GLuint(a[A::a_vInstancingAddColor]), 0, 0, 0, 0);
    }
  }
  ~ShaderTestMesh() {
    using ZorvikGL::g_gl;
    for (const GLuint index : m_enabled) {
      g_gl.glDisableVertexAttribArray(index);
    }
    g_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    g_gl.glDeleteBuffers(GLsizei(m_buffers.size()), m_buffers.data());
  }
  ShaderTestMesh(const ShaderTestMesh&) = delete;
  ShaderTestMesh& operator=(const ShaderTestMesh&) = delete;
  void Draw() const { ZorvikGL::g_gl.glDrawArrays(GL_TRIANGLES, 0, m_count); }

 private:
  // The vertices in a buffer of their own, pointed to by the attributes
  // (position, normal, texture coordinates, two colours, two axes) that
  // the program has.
  void Point(const std::vector<ShaderTestVertex>& vertices, const int32_t* a, const std::vector<int>& attributes) {
    using ZorvikGL::g_gl;
    GLuint buffer = 0;
    g_gl.glGenBuffers(1, &buffer);
    m_buffers.push_back(buffer);
    g_gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    g_gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(ShaderTestVertex)), vertices.data(),
                      GL_STATIC_DRAW);
    struct Input {
      int attribute;
      GLint size;
      GLenum type;
      GLboolean normalised;
      size_t offset;
    };
    const Input inputs[] = {{attributes[0], 3, GL_FLOAT, GL_FALSE, offsetof(ShaderTestVertex, position)},
                            {attributes[1], 3, GL_FLOAT, GL_FALSE, offsetof(ShaderTestVertex, normal)},
                            {attributes[2], 2, GL_FLOAT, GL_FALSE, offsetof(ShaderTestVertex, uv)},
                            {attributes[3], 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(ShaderTestVertex, mul)},
                            {attributes[4], 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(ShaderTestVertex, add)},
                            {attributes[5], 3, GL_FLOAT, GL_FALSE, offsetof(ShaderTestVertex, axisX)},
                            {attributes[6], 3, GL_FLOAT, GL_FALSE, offsetof(ShaderTestVertex, axisY)}};
    for (const Input& input : inputs) {
      if (a[input.attribute] >= 0) {
        g_gl.glVertexAttribPointer(GLuint(a[input.attribute]), input.size, input.type, input.normalised,
                                   sizeof(ShaderTestVertex), reinterpret_cast<void*>(input.offset));
        g_gl.glEnableVertexAttribArray(GLuint(a[input.attribute]));
        m_enabled.push_back(GLuint(a[input.attribute]));
      }
    }
  }

  std::vector<GLuint> m_buffers;
  GLsizei m_count;
  std::vector<GLuint> m_enabled;
};

// A rectangle in the plane z, facing +z (counter-clockwise seen from +z),
// white, texture coordinates u0..u1 and v0..v1 from its lower left; reversed
// winding when back is set.
inline std::vector<ShaderTestVertex> ShaderTestQuad(float x0, float y0, float x1, float y1, float z, float u1 = 1,
                                                    float v1 = 1, bool back = false) {
  const float stepU = (x1 - x0) / u1, stepV = (y1 - y0) / v1;
  auto vertex = [&](float x, float y, float u, float v) {
    return ShaderTestVertex{{x, y, z}, {0, 0, 1}, {u, v}, {255, 255, 255, 255}, {0, 0, 0, 0}, {stepU, 0, 0},
                            {0, stepV, 0}};
  };
  const ShaderTestVertex a = vertex(x0, y0, 0, 0), b = vertex(x1, y0, u1, 0), c = vertex(x1, y1, u1, v1),
                         d = vertex(x0, y1, 0, v1);
  if (back) {
    return {a, c, b, a, d, c};
  }
  return {a, b, c, a, c, d};
}

// The software reference: what the shader computes for one point.
struct ShaderReference {
  struct Vec3 {
    double x, y, z;
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    Vec3 operator*(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    double Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 Unit() const {
      const double l = std::sqrt(Dot(*this));
      return l > 1e-12 ? *this * (1.0 / l) : *this;
    }
  };

  std::vector<ZorvikGL::S3DLightEntry> lights;  // counted lights, in slot order
  Vec3 ambient{0, 0, 0};
  double materialAmbient = 0;
  double diffusion = 1;
  double specular = 0;
  double specularPower = 1;
  double alpha = 1;
  double deepness = 0;
  double deepnessPower = 1;
  double backDiffusion = 0;
  // Toon steps: the cosine stretched by (x, y) to x × cosine - y, then 1
  // from the threshold up, else the brightness.
  bool toon = false;
  double toonCoefficient[2] = {1, 0};
  double toonThreshold = 0.5;
  double toonBrightness = 0.5;
  Vec3 backLightMul{0, 0, 0};
  Vec3 backLightAdd{0, 0, 0};
  double rim = 0;
  double rimDeepness = 0.1;
  Vec3 rimColor{1, 1, 1};

  static Vec3 Color(uint32_t rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
  }
  // The light that multiplies the lit colour and the light added to it at a
  // view-space point with a unit normal.
  // onStep, when given, is set where a toon step passes within a hair of
  // the point (either side may be drawn).
  void Lighting(const Vec3& position, const Vec3& normal, Vec3& light, Vec3& added, bool* onStep = nullptr) const {
    light = ambient + Vec3{materialAmbient, materialAmbient, materialAmbient};
    added = {0, 0, 0};
    const Vec3 eye = (position * -1.0).Unit();
    for (const ZorvikGL::S3DLightEntry& l : lights) {
      const Vec3 direction = Vec3{l.vecDirection[0], l.vecDirection[1], l.vecDirection[2]}.Unit();
      double strength = l.fpBrightness;
      Vec3 toLight{};
      if ((l.typeLight & 0xFF) == ZorvikGL::lightTypeVector) {
        toLight = direction * -1.0;
      } else {
        const Vec3 offset = Vec3{l.vecPosition[0], l.vecPosition[1], l.vecPosition[2]} - position;
        const double distance = std::sqrt(offset.Dot(offset));
        toLight = offset * (1.0 / std::max(distance, 1e-6));
        strength /= std::max(std::pow(distance, double(l.fpAttenuationPower)), 1e-6);
        if ((l.typeLight & 0xFF) == ZorvikGL::lightTypeSpot) {
          const double cosine = (toLight * -1.0).Dot(direction);
          strength *= std::clamp((cosine - std::cos(double(l.fpAngle))) / std::max(double(l.fpGradation), 1e-6),
                                 0.0, 1.0);
        }
      }
      const double cosine = normal.Dot(toLight);
      const Vec3 colour = Color(l.rgbColor);
      double lambert = std::max(cosine, 0.0);
      if (toon) {
        const double stretched = std::clamp(lambert * toonCoefficient[0] - toonCoefficient[1], 0.0, 1.0);
        if (onStep != nullptr && std::abs(stretched - toonThreshold) < 0.01) {
          *onStep = true;
        }
        lambert = stretched >= toonThreshold ? 1.0 : toonBrightness;
      }
      light = light + colour * (strength * (lambert * diffusion + std::max(-cosine, 0.0) * backDiffusion));
      if (cosine > 0 && specular > 0) {
        const double highlight = std::pow(std::max(normal.Dot((toLight + eye).Unit()), 0.0), specularPower);
        added = added + colour * (strength * highlight * specular);
      }
      const double behind = std::max((eye * -1.0).Dot(toLight), 0.0) * (1 - std::abs(normal.Dot(eye)));
      light = light + colour * backLightMul * (strength * behind);
      added = added + colour * backLightAdd * (strength * behind);
    }
    if (rim > 0) {
      const double edge = 1 - std::max(normal.Dot(eye), 0.0);
      added = added + rimColor * (rim * std::pow(edge, 1 / std::max(rimDeepness, 1e-3)));
    }
  }
  // The coverage of a point whose normal makes |normal · eye| = facing.
  double Opacity(double facing) const {
    if (deepness == 0) {
      return alpha;
    }
    return std::clamp(alpha - deepness * std::pow(std::max(facing, 1e-6), deepnessPower), 0.0, 1.0);
  }
  // The pixel (RGBA, premultiplied) of a white vertex colour with a white
  // material, from the light and what it adds, with alpha.
  static void Finish(const Vec3& light, const Vec3& added, double alpha, uint8_t out[4]) {
    const double rgb[3] = {light.x + added.x, light.y + added.y, light.z + added.z};
    for (int i = 0; i < 3; ++i) {
      out[i] = uint8_t(std::lround(std::clamp(rgb[i], 0.0, 1.0) * alpha * 255.0));
    }
    out[3] = uint8_t(std::lround(alpha * 255.0));
  }
};

}  // namespace ZorvikTest
