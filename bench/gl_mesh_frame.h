// What the GL mesh-frame benchmarks share: 1,000 textured meshes (8 × 8
// grids, 98 triangles each) into a 256 × 256 image with depth, the raw
// peer's own frame buffer of that size, the raw frame (per mesh a
// model-view matrix and one indexed draw from the client arrays, with a
// linked default program), and the guard that puts back the GL state a raw
// frame changes behind the engine's state cache.
#pragma once

#include <malloc.h>

#include <cstring>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "gl_program_uniforms.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_locations.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace ZorvikBench {

using namespace ZorvikGL;

constexpr int kFrameMeshes = 1000;
constexpr int kFrameGrid = 8;  // vertices per side
constexpr int kFrameSide = 256;

struct FrameMesh {
  std::vector<S3DVertexPosition> positions;
  std::vector<S3DVertexPosition> normals;
  std::vector<S2DVector> coordinates;
  std::vector<S3DVertexColorPair> colors;
};

inline void MakeFrameImage(ZGLImage& image, uint32_t format, int32_t side) {
  ZGLImageInfo info{};
  info.format = format;
  info.depth = 32;
  info.width = side;
  info.height = side;
  image.CreateBuffer(&info, 0, 1, 0);
}

struct MeshFrame {
  MeshFrame() {
    // Mesa takes some 30 MB from the main heap during a frame's draws and
    // gives it back at the end; by default the heap is trimmed then and the
    // next frame faults every page in again, or not, depending on what else
    // happens to sit at the top of the heap (the raw case's allocations did),
    // which made the engine's frame 5 times slower run alone. A trim
    // threshold above a frame's worth keeps both cases on a settled heap.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    MakeFrameImage(target, formatABGR, kFrameSide);
    MakeFrameImage(depth, formatDepth, kFrameSide);
    MakeFrameImage(texture, formatABGR, 64);
    ZGLImageBuffer* buffer = texture.GetImageBuffer();
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const uint8_t v = ((x / 8 + y / 8) & 1) != 0 ? 0xFF : 0x40;
        const uint8_t texel[4] = {v, uint8_t(x * 4), uint8_t(y * 4), 0xFF};
        std::memcpy(buffer->pPixels + int64_t(y) * buffer->pitchLine + x * 4, texel, 4);
      }
    }
    material.frontTextures[0].pImage = &texture;
    material.frontTextures[0].flagsTexture = textureMain;
    material.front.flagsShading |= shadingTextureMapping;
    for (int y = 0; y + 1 < kFrameGrid; ++y) {
      for (int x = 0; x + 1 < kFrameGrid; ++x) {
        const uint32_t a = uint32_t(y * kFrameGrid + x), b = a + 1, c = a + kFrameGrid, d = c + 1;
        // Turned towards the eye, as the engine sees a front face.
        indices.insert(indices.end(), {a, d, b, a, c, d});
      }
    }
    meshes.resize(kFrameMeshes);
    for (int m = 0; m < kFrameMeshes; ++m) {
      const float cx = float(m % 40) * 10.0f - 195.0f, cy = float(m / 40) * 10.0f - 120.0f;
      const float z = 300.0f + float(m % 7) * 10.0f;
      FrameMesh& mesh = meshes[size_t(m)];
      for (int y = 0; y < kFrameGrid; ++y) {
        for (int x = 0; x < kFrameGrid; ++x) {
          mesh.positions.push_back({cx + float(x) * 1.2f, cy + float(y) * 1.2f, z, 1});
          mesh.normals.push_back({0, 0, -1, 0});
          mesh.coordinates.push_back({float(x) * 9.0f, float(y) * 9.0f});
          mesh.colors.push_back({0xFFFFFFFFu, 0});
        }
      }
    }
  }
  ~MeshFrame() {
    if (frame != 0) {
      g_gl.glDeleteFramebuffers(1, &frame);
      g_gl.glDeleteTextures(1, &colour);
      g_gl.glDeleteRenderbuffers(1, &depthBuffer);
    }
  }
  MeshFrame(const MeshFrame&) = delete;
  MeshFrame& operator=(const MeshFrame&) = delete;

  // Every mesh as one triangle list of the material.
  void AddMeshes(S3DRenderContextInterface& renderer) {
    for (FrameMesh& mesh : meshes) {
      renderer.AddIndexedTriangleList(&material, 0, unsigned(indices.size() / 3), unsigned(mesh.positions.size()),
                                      mesh.positions.data(), mesh.normals.data(), mesh.coordinates.data(),
                                      mesh.colors.data(), indices.data());
    }
  }

  // Without arrays an attribute reads its constant: an instancing program
  // left with the default (0, 0, 0, 1) would scale every vertex to the
  // origin and draw nothing.
  static void SetInstanceConstants(const int32_t* a) {
    using A = ZGLDefaultShaderAttribute;
    const int rows[3] = {A::a_matInstancingModelView0, A::a_matInstancingModelView1, A::a_matInstancingModelView2};
    for (int row = 0; row < 3; ++row) {
      if (a[rows[row]] >= 0) {
        g_gl.glDisableVertexAttribArray(GLuint(a[rows[row]]));
        g_gl.glVertexAttrib4f(GLuint(a[rows[row]]), row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f,
                              row == 2 ? 1.0f : 0.0f, 0.0f);
      }
    }
    const int colours[2] = {A::a_vInstancingMulColor, A::a_vInstancingAddColor};
    for (int colour = 0; colour < 2; ++colour) {
      if (a[colours[colour]] >= 0) {
        const float value = colour == 0 ? 1.0f : 0.0f;
        g_gl.glDisableVertexAttribArray(GLuint(a[colours[colour]]));
        g_gl.glVertexAttrib4f(GLuint(a[colours[colour]]), value, value, value, value);
      }
    }
  }

  // The raw side's own frame buffer of the same size, colour and depth.
  void MakeRawTarget() {
    g_gl.glGenTextures(1, &colour);
    g_gl.glBindTexture(GL_TEXTURE_2D, colour);
    g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kFrameSide, kFrameSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g_gl.glGenRenderbuffers(1, &depthBuffer);
    g_gl.glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    g_gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kFrameSide, kFrameSide);
    g_gl.glGenFramebuffers(1, &frame);
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, frame);
    g_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    g_gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  }

  // One raw frame with the program's uniforms set once to the values the
  // engine's draws had, the texture bound once and an instancing program's
  // per-instance inputs given once as constants (the identity and plain
  // colours); per mesh the model-view (GL's column order) and its normal
  // matrix, the arrays and the draw.
  void DrawRaw(const ZGLOpenGLDefaultShader& shader, const ZGLOpenGLTextureBinding& binding,
               const ProgramUniforms& uniforms, const float modelView[16], const float normal[9]) {
    using A = ZGLDefaultShaderAttribute;
    using U = ZGLDefaultShaderUniform;
    const int32_t* a = shader.m_attributeLocations;
    const int32_t* u = shader.m_uniformLocations;
    const GLsizei count = GLsizei(indices.size());
    if (frame == 0) {
      MakeRawTarget();
    }
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, frame);
    g_gl.glViewport(0, 0, kFrameSide, kFrameSide);
    g_gl.glEnable(GL_DEPTH_TEST);
    g_gl.glDepthMask(GL_TRUE);
    g_gl.glClearColor(0, 0, 0, 1);
    g_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g_gl.glUseProgram(shader.GetProgram());
    g_gl.glActiveTexture(GL_TEXTURE0);
    g_gl.glBindTexture(binding.target, binding.name);
    uniforms.Apply();
    for (int attribute : {A::a_vVertexPosition, A::a_vVertexNormal, A::a_vTextureCoord, A::a_vVertexMulColor,
                          A::a_vVertexAddColor}) {
      if (a[attribute] >= 0) {
        g_gl.glEnableVertexAttribArray(GLuint(a[attribute]));
      }
    }
    SetInstanceConstants(a);
    for (const FrameMesh& mesh : meshes) {
      g_gl.glUniformMatrix4fv(u[U::u_mat4ModelView], 1, GL_FALSE, modelView);
      g_gl.glUniformMatrix3fv(u[U::u_mat3ModelViewForNormal], 1, GL_FALSE, normal);
      g_gl.glVertexAttribPointer(GLuint(a[A::a_vVertexPosition]), 3, GL_FLOAT, GL_FALSE, 16, mesh.positions.data());
      if (a[A::a_vVertexNormal] >= 0) {
        g_gl.glVertexAttribPointer(GLuint(a[A::a_vVertexNormal]), 3, GL_FLOAT, GL_TRUE, 16, mesh.normals.data());
      }
      if (a[A::a_vTextureCoord] >= 0) {
        g_gl.glVertexAttribPointer(GLuint(a[A::a_vTextureCoord]), 2, GL_FLOAT, GL_FALSE, 8,
                                   mesh.coordinates.data());
      }
      const auto* colours = reinterpret_cast<const uint8_t*>(mesh.colors.data());
      if (a[A::a_vVertexMulColor] >= 0) {
        g_gl.glVertexAttribPointer(GLuint(a[A::a_vVertexMulColor]), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 8, colours);
      }
      if (a[A::a_vVertexAddColor] >= 0) {
        g_gl.glVertexAttribPointer(GLuint(a[A::a_vVertexAddColor]), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 8,
                                   colours + 4);
      }
      g_gl.glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, indices.data());
    }
    g_gl.glFinish();
  }

  // The raw frame buffer's pixels, 0xRRGGBB, bottom row first as GL
  // reads a texture.
  std::vector<uint32_t> ReadRaw() const {
    std::vector<uint8_t> rgba(size_t(kFrameSide) * kFrameSide * 4);
    g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, frame);
    g_gl.glReadPixels(0, 0, kFrameSide, kFrameSide, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> texels(size_t(kFrameSide) * kFrameSide);
    for (size_t i = 0; i < texels.size(); ++i) {
      texels[i] = uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
    }
    return texels;
  }

  ZGLImage target;
  ZGLImage depth;
  ZGLImage texture;
  S3DMaterial material;
  std::vector<uint32_t> indices;
  std::vector<FrameMesh> meshes;
  GLuint frame = 0, colour = 0, depthBuffer = 0;
};

// Two pictures of 0xRRGGBB pixels within 2 of each other in every channel:
// the raw frame must draw what the engine's did, or the ratio means nothing.
inline bool SamePicture(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF);
      if (d > 2 || d < -2) {
        return false;
      }
    }
  }
  return true;
}

// The GL state the raw frame changes behind the engine's state cache, put
// back afterwards so the engine's frames measure the same alone or after it.
class RawStateGuard {
 public:
  // Saves every uniform of program too: the raw frame sets them.
  RawStateGuard(GLuint program, const int32_t* attributes) : m_uniforms(program) {
    g_gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_drawFrame);
    g_gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_readFrame);
    g_gl.glGetIntegerv(GL_VIEWPORT, m_viewport);
    m_depthTest = g_gl.glIsEnabled(GL_DEPTH_TEST);
    g_gl.glGetBooleanv(GL_DEPTH_WRITEMASK, &m_depthMask);
    g_gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, m_clearColour);
    g_gl.glGetIntegerv(GL_CURRENT_PROGRAM, &m_usedProgram);
    g_gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &m_activeTexture);
    g_gl.glActiveTexture(GL_TEXTURE0);
    g_gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_texture2D);
    g_gl.glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &m_textureRectangle);
    g_gl.glGetIntegerv(GL_RENDERBUFFER_BINDING, &m_renderBuffer);
    g_gl.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_vertexArray);
    g_gl.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &m_arrayBuffer);
    g_gl.glBindVertexArray(0);
    g_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    g_gl.glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &m_elementBuffer);
    g_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (int attribute : kAttributes) {
      m_arrays.push_back(SaveArray(attributes[attribute]));
    }
  }
  ~RawStateGuard() {
    g_gl.glUseProgram(m_uniforms.GetProgram());
    m_uniforms.Apply();
    g_gl.glUseProgram(GLuint(m_usedProgram));
    for (const Array& array : m_arrays) {
      RestoreArray(array);
    }
    g_gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_arrayBuffer));
    g_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(m_elementBuffer));
    g_gl.glBindVertexArray(GLuint(m_vertexArray));
    g_gl.glActiveTexture(GL_TEXTURE0);
    g_gl.glBindTexture(GL_TEXTURE_2D, GLuint(m_texture2D));
    g_gl.glBindTexture(GL_TEXTURE_RECTANGLE, GLuint(m_textureRectangle));
    g_gl.glBindRenderbuffer(GL_RENDERBUFFER, GLuint(m_renderBuffer));
    g_gl.glActiveTexture(GLenum(m_activeTexture));
    g_gl.glClearColor(m_clearColour[0], m_clearColour[1], m_clearColour[2], m_clearColour[3]);
    g_gl.glDepthMask(m_depthMask);
    (m_depthTest != 0 ? g_gl.glEnable : g_gl.glDisable)(GL_DEPTH_TEST);
    g_gl.glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    g_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_drawFrame));
    g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(m_readFrame));
  }
  RawStateGuard(const RawStateGuard&) = delete;
  RawStateGuard& operator=(const RawStateGuard&) = delete;

 private:
  using A = ZGLDefaultShaderAttribute;
  static constexpr int kAttributes[] = {A::a_vVertexPosition,          A::a_vVertexNormal,
                                        A::a_vTextureCoord,            A::a_vVertexMulColor,
                                        A::a_vVertexAddColor,          A::a_matInstancingModelView0,
                                        A::a_matInstancingModelView1,  A::a_matInstancingModelView2,
                                        A::a_vInstancingMulColor,      A::a_vInstancingAddColor};
  struct Array {
    GLint location, enabled, size, type, normalized, stride, buffer;
    void* pointer;
    GLfloat constant[4];
  };
  static Array SaveArray(GLint location) {
    Array array{location, 0, 0, 0, 0, 0, 0, nullptr, {0, 0, 0, 1}};
    if (location < 0) {
      return array;
    }
    const GLuint index = GLuint(location);
    g_gl.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &array.enabled);
    g_gl.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &array.size);
    g_gl.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &array.type);
    g_gl.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &array.normalized);
    g_gl.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &array.stride);
    g_gl.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &array.buffer);
    g_gl.glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &array.pointer);
    g_gl.glGetVertexAttribfv(index, GL_CURRENT_VERTEX_ATTRIB, array.constant);
    return array;
  }
  static void RestoreArray(const Array& array) {
    if (array.location < 0) {
      return;
    }
    const GLuint index = GLuint(array.location);
    g_gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(array.buffer));
    g_gl.glVertexAttribPointer(index, array.size, GLenum(array.type), GLboolean(array.normalized), array.stride,
                               array.pointer);
    (array.enabled != 0 ? g_gl.glEnableVertexAttribArray : g_gl.glDisableVertexAttribArray)(index);
    g_gl.glVertexAttrib4fv(index, array.constant);
  }

  ProgramUniforms m_uniforms;
  GLint m_drawFrame = 0, m_readFrame = 0, m_viewport[4] = {}, m_usedProgram = 0, m_activeTexture = 0;
  GLint m_texture2D = 0, m_textureRectangle = 0, m_renderBuffer = 0, m_vertexArray = 0, m_arrayBuffer = 0, m_elementBuffer = 0;
  GLboolean m_depthTest = 0, m_depthMask = 0;
  GLfloat m_clearColour[4] = {};
  std::vector<Array> m_arrays;
};

}  // namespace ZorvikBench
