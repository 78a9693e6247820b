// ZorvikGL::ZGLOpenGLDefaultShader: the draw calls: geometry in client
// memory, and the meshes of a render buffer with their level of detail,
// outline and back-side passes, drawn instanced, per instance or once.
#include <algorithm>
#include <cmath>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_streams.h"
#include "common/zorvikgl/zgl_color_effect.h"
#include "common/zorvikgl/zgl_image.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"

namespace ZorvikGL {

namespace {

// Colour words are 0xAARRGGBB: their bytes, B, G, R, A, reach GLSL as RGBA.
constexpr int kDrawColorComponents = GL_BGRA;

using A = ZGLDefaultShaderAttribute;
using U = ZGLDefaultShaderUniform;

// Indexed by the kind of a mesh or list: kinds 0 and 1 both draw points, 2 and 3 lines, 4 and 5
// triangles. The order must match kDrawVerticesPerPrimitive entry for entry.
constexpr uint32_t kDrawModes[6] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
// The entries equal to 3 mark the kinds for which DrawFittingPrimitives may generate normals.
constexpr uint32_t kDrawVerticesPerPrimitive[6] = {1, 1, 2, 2, 3, 3};

// A kind outside 0 to 5 is drawn as triangles instead of reading past the table.
// DrawFittingPrimitives does not count such a kind as triangles, so it gets no generated normals.
uint32_t DrawMode(int32_t kind) { return kind >= 0 && kind < 6 ? kDrawModes[kind] : GL_TRIANGLES; }

// The inputs of an instancing program when nothing is instanced.
struct DrawInstanceConstants {
  // Rows 0 to 2 go to the program; the fourth is the fixed 0, 0, 0, 1 of an affine matrix and has
  // no attribute of its own.
  float rows[4][4];
  uint32_t mul;
  uint32_t add;
};
const DrawInstanceConstants kDrawInstanceConstants{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
                                                   0xFFFFFFFF,
                                                   0};

// a × b of two 4 × 4 matrices of doubles (rows).
void DrawMultiply(const double* a, const double* b, double* out) {
  // The result must not overlap a or b, because entries are written while later ones still read
  // both inputs. Entry (r, c) lies at r * 4 + c, so the translation of an affine matrix sits at 3,
  // 7 and 11.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) {
        sum += a[r * 4 + k] * b[k * 4 + c];
      }
      out[r * 4 + c] = sum;
    }
  }
}

// Shift 24 takes the top byte and shift 0 the lowest: DrawByte(0x80FF4020, 8) gives 0x40.
uint8_t DrawByte(uint32_t word, int shift) { return uint8_t((word >> shift) & 0xFF); }

}  // namespace

// Returns 0 when drawn, 1 when the context's 16-bit indices cannot hold the list, and 3 for
// missing positions or an index out of range. The range check is skipped when positions are null
// or the indices too wide, and DrawFittingPrimitives then reports those two cases itself.
int ZGLOpenGLDefaultShader::DrawPrimitives(uint32_t renderFlags, int32_t kind, uint32_t indexCount,
                                           uint32_t vertexCount, const S3DVertexPosition* positions,
                                           const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                           const S3DVertexColorPair* colors, const uint32_t* indices) {
  // A context of 16-bit indices refuses wide ones first (1), then GL reads
  // the caller's arrays as they lie: an index past the vertices would read
  // beyond them.
  if (positions != nullptr && !NarrowIndicesRefused(indices, indexCount) &&
      !S3DIndicesInRange(indices, indexCount, vertexCount)) {
    return 3;
  }
  return DrawFittingPrimitives(renderFlags, kind, indexCount, vertexCount, positions, normals, textureCoordinates,
                               colors, indices);
}

// The list is scanned only on a context without 32-bit indices. An index of 65535 still passes and
// 65536 is refused; a null list, meaning a draw without indices, is not refused.
bool ZGLOpenGLDefaultShader::NarrowIndicesRefused(const uint32_t* indices, uint32_t indexCount) const {
  return indices != nullptr && !GetContext()->GetCapabilities().elementIndexUint &&
         std::any_of(indices, indices + indexCount, [](uint32_t i) { return i > 0xFFFF; });
}

// Expects indices that already lie within vertexCount: only DrawPrimitives checks that. It sets up
// every stream from client memory, draws once, and switches the arrays off again before returning.
int ZGLOpenGLDefaultShader::DrawFittingPrimitives(uint32_t renderFlags, int32_t kind, uint32_t indexCount,
                                                  uint32_t vertexCount, const S3DVertexPosition* positions,
                                                  const S3DVertexPosition* normals,
                                                  const S2DVector* textureCoordinates,
                                                  const S3DVertexColorPair* colors, const uint32_t* indices) {
  if (positions == nullptr) {
    return 3;
  }
  // This must come before GetShortIndices below, since an index above 65535 has no 16-bit form and
  // would name another vertex.
  if (NarrowIndicesRefused(indices, indexCount)) {
    SSystem::Trace("default shader: indices above 65535 on a context of 16-bit indices; not drawn\n");
    return 1;
  }
  ZGLOpenGLContext* context = GetContext();
  // While a buffer is bound, GL takes attribute pointers as offsets into it, so the addresses of
  // the caller's arrays would be misread. The arrays enabled for the old buffer go off first.
  if (context->BoundVertexBuffer().buffer != nullptr) {
    DisableAttributeGroups();
    UnbindVertexBuffer();
  }
  // A mesh drawn earlier with the same program may have left morphing or bones on; these streams
  // carry neither, so both are set to zero.
  CachedUniform1f(U::u_fpMorphApplication, 0.0f);
  CachedUniform1i(U::u_nBoneCount, 0);
  const int32_t* loc = m_attributeLocations;
  const uintptr_t p = reinterpret_cast<uintptr_t>(positions);
  // Positions lie 16 bytes apart although three floats, 12 bytes, are read from each.
  SetVertexAttribPointer(loc[A::a_vVertexPosition], 3, GL_FLOAT, false, 16, p, 0);
  const bool triangles = kind >= 0 && kind < 6 && kDrawVerticesPerPrimitive[kind] == 3;
  // Generated normals live in a member array, so their memory is still there when GL reads it at
  // the draw call. Points and lines get none and fall through to the positions below.
  if (normals == nullptr && triangles &&
      S3DMakeVertexNormals(m_arrayGeneratedNormals, kind, indexCount / 3, vertexCount, positions, indices)) {
    normals = m_arrayGeneratedNormals.GetData();
  }
  // The normal array is enabled with its group whether or not there are normals, so it needs
  // readable memory of the right length; the positions serve as filler.
  SetVertexAttribPointer(loc[A::a_vVertexNormal], 3, GL_FLOAT, true, 16,
                         reinterpret_cast<uintptr_t>(normals != nullptr ? normals : positions), 0);
  if (textureCoordinates != nullptr) {
    SetVertexAttribPointer(loc[A::a_vTextureCoord], 2, GL_FLOAT, false, 8,
                           reinterpret_cast<uintptr_t>(textureCoordinates), 0);
  } else {
    // As filler for missing texture coordinates, x and y of each position are read, hence the
    // stride of 16 instead of 8.
    SetVertexAttribPointer(loc[A::a_vTextureCoord], 2, GL_FLOAT, false, 16, p, 0);
  }
  // Decided before a null colors is replaced below; afterwards the default colours would pass for
  // pairs given by the caller.
  CachedUniform1i(U::u_bFlatColorPairs, m_switches.colourPairs && colors != nullptr ? 1 : 0);
  if (colors == nullptr) {
    colors = GetDefaultColors(vertexCount);
  }
  // Each colour pair takes 8 bytes, the multiplying word first and the adding word 4 bytes later.
  // GL accepts GL_BGRA as a component count only for normalised data, so the true in both calls is
  // required.
  const uintptr_t c = reinterpret_cast<uintptr_t>(colors);
  SetVertexAttribPointer(loc[A::a_vVertexMulColor], kDrawColorComponents, GL_UNSIGNED_BYTE, true, 8, c, 0);
  SetVertexAttribPointer(loc[A::a_vVertexAddColor], kDrawColorComponents, GL_UNSIGNED_BYTE, true, 8, c + 4, 0);
  // Declared outside the block that fills them because GL reads client arrays at the draw call,
  // not when the pointer is set; in an inner scope they would be gone by then.
  SSystem::SArray<S3DVertexPosition> axisX, axisY;
  bool axes = false;
  // The axes are computed only when the caller asks for them, there are texture coordinates to
  // derive them from, and the linked program has both attributes; a location of -1 means the
  // program lacks one.
  if ((renderFlags & renderAutoTexAxis) != 0 && textureCoordinates != nullptr && loc[A::a_vVertexMappingX] >= 0 &&
      loc[A::a_vVertexMappingY] >= 0 &&
      S3DMakeTextureAxes(axisX, axisY, kind, indexCount / 3, vertexCount, positions, textureCoordinates, indices)) {
    SetVertexAttribPointer(loc[A::a_vVertexMappingX], 3, GL_FLOAT, false, 16,
                           reinterpret_cast<uintptr_t>(axisX.GetData()), 0);
    SetVertexAttribPointer(loc[A::a_vVertexMappingY], 3, GL_FLOAT, false, 16,
                           reinterpret_cast<uintptr_t>(axisY.GetData()), 0);
    axes = true;
  }
  const int vertexGroup[5] = {A::a_vVertexPosition, A::a_vVertexNormal, A::a_vTextureCoord, A::a_vVertexMulColor,
                              A::a_vVertexAddColor};
  SetAttributeGroup(0, vertexGroup, 5);
  // The two axis arrays are outside the group of five, so they are enabled here and must be
  // disabled by hand after the draw.
  if (axes) {
    EnableVertexAttribArray(loc[A::a_vVertexMappingX]);
    EnableVertexAttribArray(loc[A::a_vVertexMappingY]);
  }
  // No morph target and one instance at the identity: the morph inputs
  // are left to GL's constants (the program weighs them by 0) and the
  // instance inputs given as constants, so that GL fetches five arrays a
  // vertex, not fifteen; on a software rasteriser each array costs every
  // vertex of every list.
  if (m_variant.instancing) {
    SetInstanceConstants();
  }
  const uint32_t mode = DrawMode(kind);
  const void* data = indices;
  uint32_t type = GL_UNSIGNED_INT;
  // Narrowing to 16 bits loses nothing here, as wider values were refused at the top of the
  // method.
  if (indices != nullptr && !context->GetCapabilities().elementIndexUint) {
    data = GetShortIndices(indices, indexCount);
    type = GL_UNSIGNED_SHORT;
  }
  if (indices != nullptr) {
    g_gl.glDrawElements(mode, GLsizei(indexCount), type, data);
  } else {
    g_gl.glDrawArrays(mode, 0, GLsizei(vertexCount));
  }
  zglTraceGLError(indices != nullptr ? "glDrawElements" : "glDrawArrays");
  ZGLFrameCounters& frame = context->FrameCounters();
  frame.drawCalls += 1;
  frame.instances += 1;
  // Both counters take the vertices, not the indices: a quad of 4 vertices and 6 indices adds 4 to
  // each.
  frame.elements += vertexCount;
  frame.vertices += vertexCount;
  // The pointers lead into memory owned by the caller or by this call. Left enabled, they would
  // make a later draw read arrays that may no longer exist.
  DisableAttributeGroups();
  if (axes) {
    DisableVertexAttribArray(loc[A::a_vVertexMappingX]);
    DisableVertexAttribArray(loc[A::a_vVertexMappingY]);
  }
  return 0;
}

// The instance inputs of one instance at the identity, white, nothing
// added (their arrays stay off).
void ZGLOpenGLDefaultShader::SetInstanceConstants() {
  const int32_t* loc = m_attributeLocations;
  const DrawInstanceConstants& k = kDrawInstanceConstants;
  const int rows[3] = {A::a_matInstancingModelView0, A::a_matInstancingModelView1, A::a_matInstancingModelView2};
  for (int row = 0; row < 3; ++row) {
    // A program may lack any of these inputs; its location is then -1, which as an unsigned index
    // would be far out of GL's range.
    if (loc[rows[row]] >= 0) {
      g_gl.glVertexAttrib4fv(GLuint(loc[rows[row]]), k.rows[row]);
    }
  }
  if (loc[A::a_vInstancingMulColor] >= 0) {
    g_gl.glVertexAttrib4f(GLuint(loc[A::a_vInstancingMulColor]), 1.0f, 1.0f, 1.0f, 1.0f);
  }
  if (loc[A::a_vInstancingAddColor] >= 0) {
    g_gl.glVertexAttrib4f(GLuint(loc[A::a_vInstancingAddColor]), 0.0f, 0.0f, 0.0f, 0.0f);
  }
  zglTraceGLError("glVertexAttrib4f(instance constants)");
}

// Draws meshes first up to, but not including, end; a negative end means up to the last mesh. A
// null effect means white with nothing added, and an instanceCount of 0 a plain single draw.
// Returns 1 if the buffer is not of the expected kind or cannot be committed, otherwise 0, even
// when single meshes were skipped.
int ZGLOpenGLDefaultShader::DrawRenderBuffer(const double* modelView, const ZGLPixelPair* effect,
                                             uint32_t transparency, S3DVertexBufferInterface* buffer, unsigned first,
                                             int end, uint32_t instanceCount, const S4DMatrix* instanceMatrices,
                                             const ZGLPixelPair* instanceColors,
                                             S3DVertexVariantBuffer* const* variants) {
  ZGLOpenGLContext* context = GetContext();
  ZGLOpenGLVertexBuffer* device = ZGLOpenGLVertexBuffer::GetDeviceBuffer(buffer);
  auto* render = vkl_cast<S3DRenderBuffer>(buffer);
  if (device == nullptr || render == nullptr) {
    return 1;
  }
  const unsigned count = render->GetMeshCount();
  ZGLOpenGLContext::VertexBufferBinding& bound = context->BoundVertexBuffer();
  // Changes since the last draw go up even while the buffer stays bound
  // (a commit with nothing to do costs one look under the buffer's lock),
  // and a record made again after the buffer was cleared replaces the old.
  bool uploaded = false;
  ZGLOpenGLVertexBuffer::GLResource* committed = device->CommitDeviceBuffer(context, &uploaded);
  if (committed == nullptr) {
    return 1;
  }
  // Any of the three makes the current binding stale: another buffer, a new record for the same
  // buffer, or contents just uploaded. The attribute mesh goes to -1 because no mesh's pointers
  // can be taken over from the old binding.
  if (bound.buffer != device || bound.record != committed || uploaded) {
    DisableAttributeGroups();
    committed->BindBuffers();
    bound.buffer = device;
    bound.record = committed;
    bound.indexType = committed->indexType;
    bound.attributeMesh = -1;
  }
  ZGLOpenGLVertexBuffer::GLResource* record = committed;
  const ZGLPixelPair pair = effect != nullptr ? *effect : ZGLPixelPair{0xFFFFFFFF, 0};
  const unsigned e = end < 0 ? count : unsigned(end);
  const S3DMaterial* last = nullptr;
  DrawState state{};
  for (unsigned i = first; i < e; ++i) {
    // Meshes can outnumber the layouts when some have not been laid out yet, so a flush is asked
    // for first. A mesh that still has no layout is passed over, as is an index from an end that
    // lies too high.
    if (render->GetMeshCount() > device->GetLayoutCount()) {
      render->Flush();
    }
    if (i >= device->GetLayoutCount()) {
      continue;
    }
    const ZGLOpenGLVertexBuffer::MeshLayout& layout = device->GetLayout(i);
    S3DRenderMesh* mesh = layout.mesh;
    if (!mesh->visible) {
      continue;
    }
    // Only this mesh is left out; the others in the range are still drawn.
    if (record->HasWideIndices(i)) {
      SSystem::Trace("default shader: mesh %u has indices above 65535 on a context of 16-bit indices; not drawn\n",
                     i);
      continue;
    }
    const uint32_t mode = DrawMode(mesh->kind);
    uint32_t offset = layout.indexOffset;
    uint32_t indexCount = mesh->indexCount;
    const S3DMaterial* material = mesh->material;
    ZGLPixelPair p = pair;
    uint32_t t = transparency;
    double x[16];
    if (mesh->transform != nullptr) {
      const S3DMeshTransform& local = *mesh->transform;
      // The 3 by 3 rotation and the translation are laid out as rows of a 4 by 4 matrix.
      // Multiplied on the right of modelView, the mesh's own transform acts first and the buffer's
      // after it.
      const double m[16] = {local.rotation[0], local.rotation[1], local.rotation[2], local.translation[0],
                            local.rotation[3], local.rotation[4], local.rotation[5], local.translation[1],
                            local.rotation[6], local.rotation[7], local.rotation[8], local.translation[2],
                            0,                 0,                 0,                 1};
      DrawMultiply(modelView, m, x);
      // Starts from pair, the effect of the whole buffer, and not from the p of the mesh before,
      // so effects do not pile up along the loop.
      const ZGLColorEffect combined =
          ZGLColorEffect{pair.rgbMul, pair.rgbAdd}.Combine(ZGLColorEffect{local.effect.rgbMul, local.effect.rgbAdd});
      p = {combined.rgbMul, combined.rgbAdd};
      // The opacities are multiplied, not the transparencies added: 128 with 128 gives 256 - ((128
      // * 128) >> 8) = 192. Both values must be at most 256, as the subtraction is unsigned.
      t = 256 - (((256 - uint32_t(local.transparency)) * (256 - transparency)) >> 8);
    } else {
      std::copy(modelView, modelView + 16, x);
    }
    S4DMatrix matrix;
    for (int k = 0; k < 16; ++k) {
      (&matrix.m11)[k] = float(x[k]);
    }
    SetModelViewMatrix(matrix, 0);
    // This drops the colours of the buffer and of the mesh alike, but the transparency in t still
    // applies.
    if (material != nullptr && (material->front.flagsShading & shadingNoColorEffect) != 0) {
      p = {0xFFFFFFFF, 0};
    }
    // The depth of the mesh's origin in view space. One value serves the whole mesh, so its
    // outline has the same width at all its vertices.
    const float z = matrix.At(2, 3);
    // Level 0 is the full index list and 1 to 4 are the extra lists. A fixed detail of 0 therefore
    // picks level 1; a negative detail, or one from kAutomaticDetail up, lets the depth decide.
    int32_t level = 0;
    if (mesh->detail >= 0 && mesh->detail < S3DRenderMesh::kAutomaticDetail) {
      level = mesh->detail + 1;
    } else {
      const S4DMatrix& camera = m_matCamera;
      float c2 = 0.0f, c3 = 0.0f;
      for (int k = 0; k < 4; ++k) {
        // The third and fourth components of the mesh's origin after the camera matrix; their
        // quotient below is a depth.
        c2 += camera.At(2, k) * matrix.At(k, 3);
        c3 += camera.At(3, k) * matrix.At(k, 3);
      }
      const float q = c2 / (m_screenParameters[2] * mesh->detailScale * c3);
      // With a depth of 500, a screen distance of 100 and a scale of 2, q is 2.5 and the level 2.
      // A zero divisor makes q infinite or NaN, which has no integer value, so -1 keeps the full
      // list.
      level = std::isfinite(q) ? int32_t(std::floor(q)) : -1;
    }
    if (level >= 1) {
      // Walks from the wanted level towards finer ones until a list exists, offset 0 meaning that
      // there is none. If level 3 is wanted and only level 1 is present, level 1 is drawn; with no
      // extra list the full one stays.
      for (int k = std::min(level, 4); k >= 1; --k) {
        if (layout.extraIndexOffsets[k - 1] != 0) {
          offset = layout.extraIndexOffsets[k - 1];
          indexCount = mesh->extraIndexCounts[k - 1];
          break;
        }
      }
    }
    // Fills state, by which DrawEntry and the clean-up at the end of the loop go, so it must come
    // before the first pass of the mesh.
    PrepareVertexStreams(state, render, device, i, count, record, layout, mesh, instanceCount, instanceMatrices,
                         instanceColors, variants);
    // The noOffsetBorder switch wins over both the offsetBorder switch and the material's own
    // flag.
    if (material != nullptr && !m_switches.noOffsetBorder &&
        (m_switches.offsetBorder || (material->front.flagsShading & shadingDrawOffsetBorder) != 0)) {
      // The outline's width grows with the depth ahead of the eye, the
      // programs' view z turned round.
      SetOffsetBorderPass(-z, true, p, material->front);
      // Asking for the back side makes default culling drop front faces, so of the pushed-out
      // shape only the far side remains, seen around the mesh drawn afterwards.
      ApplyMaterial(material, true, 0xFF, 0, 0x10200, 0);
      DrawEntry(state, mode, indexCount, offset);
      // This resets the normals and the offset but not the effect colour, which the pass set to
      // the border's. SetEffectColor just below puts the mesh's own colour back, so it has to stay
      // after this block.
      SetOffsetBorderPass(0.0f, false, p, material->front);
      // The outline applied another surface and other flags, so the material must be applied again
      // for the main pass.
      last = nullptr;
    }
    SetEffectColor(&p, t);
    // Skipped when a renderer forces the culling, since ApplyCulling would then treat this pass
    // and the main one alike. The normals are turned so that the inner faces are lit as seen from
    // their own side.
    if (material != nullptr && material->m_flagBackSurface != 0 && m_faceCulling == faceCullingDefault) {
      m_fpInverseNormal = -1.0f;
      CachedUniform1f(U::u_fpInverseNormal, -1.0f);
      ApplyMaterial(material, true, 0, 0, 0, 0);
      DrawEntry(state, mode, indexCount, offset);
      m_fpInverseNormal = 1.0f;
      CachedUniform1f(U::u_fpInverseNormal, 1.0f);
      last = nullptr;
    }
    // A null last can mean that nothing was applied yet or that the mesh before had no material. A
    // null material is therefore applied every time.
    if (last != material || material == nullptr) {
      ApplyMaterial(material, false, 0, 0, 0, 0);
      last = material;
    }
    // The offset must return to 0 after the draw, or it would carry over to the back-side pass of
    // the next mesh.
    if (m_switches.meshSurfaceOffset) {
      Uniform1f(U::u_fpBorderOffset, z * m_fpBorderCoefficientA + m_fpBorderCoefficientB);
    }
    DrawEntry(state, mode, indexCount, offset);
    if (m_switches.meshSurfaceOffset) {
      Uniform1f(U::u_fpBorderOffset, 0.0f);
    }
    if (state.vertexTextureUsed) {
      ReleaseVertexTexture();
    }
    // Later attribute calls would otherwise be recorded in this mesh's vertex array object.
    if (state.vertexArrayBound) {
      g_gl.glBindVertexArray(0);
      zglTraceGLError("glBindVertexArray(0)");
    }
  }
  return 0;
}

// With instances at 0 it issues a plain draw, otherwise an instanced one. It leaves the frame
// counters alone, so each caller counts its own draws.
void ZGLOpenGLDefaultShader::IssueDraw(const DrawState& state, uint32_t mode, uint32_t indexCount,
                                       uint32_t indexOffset, uint32_t instances) {
  const S3DRenderMesh& mesh = *state.mesh;
  const uint32_t type = GetContext()->BoundVertexBuffer().indexType;
  // Short indices sit at the byte offsets laid out for 32-bit ones.
  const void* at = reinterpret_cast<const void*>(uintptr_t(indexOffset));
  if (mesh.indexed != 0) {
    if (instances > 0) {
      g_gl.glDrawElementsInstanced(mode, GLsizei(indexCount), type, at, GLsizei(instances));
    } else {
      g_gl.glDrawElements(mode, GLsizei(indexCount), type, at);
    }
    zglTraceGLError("glDrawElements");
    return;
  }
  // Without indices the whole vertex range is drawn, so the level of detail chosen by the caller
  // has no effect here.
  if (instances > 0) {
    g_gl.glDrawArraysInstanced(mode, 0, GLsizei(mesh.vertexCount), GLsizei(instances));
  } else {
    g_gl.glDrawArrays(mode, 0, GLsizei(mesh.vertexCount));
  }
  zglTraceGLError("glDrawArrays");
}

// Draws the instances in batches as large as the mesh's vertex texture can hold: 100 instances
// with a capacity of 32 go out as 32, 32, 32 and 4.
void ZGLOpenGLDefaultShader::DrawThroughVertexTexture(DrawState& state, uint32_t mode, uint32_t indexCount,
                                                      uint32_t indexOffset) {
  const ZGLOpenGLVertexBuffer::MeshLayout& layout = *state.layout;
  const uint32_t capacity = layout.texture.instanceCapacity;
  // A capacity of 0 would make every batch empty, and the loop below would not end.
  if (capacity == 0) {
    SSystem::Trace("default shader: mesh %u's vertex texture holds no instance; not drawn\n", state.meshIndex);
    return;
  }
  ZGLFrameCounters& frame = GetContext()->FrameCounters();
  uint32_t left = state.instanceCount;
  const S4DMatrix* matrices = state.instanceMatrices;
  const ZGLPixelPair* colors = state.instanceColors;
  S3DVertexVariantBuffer* const* variants = state.variants;
  while (left > 0) {
    const uint32_t k = std::min(left, capacity);
    // The same instance buffer and texture are refilled for each batch. Its data must be written,
    // committed and bound before the draw, and the draw issued before the next batch overwrites
    // them.
    state.record->UploadInstances(matrices, colors, k);
    UploadMorphWeights(state.vertexTexture, state.meshIndex, layout, variants, k);
    UploadBoneInstances(state.vertexTexture, state.meshIndex, layout, variants, k);
    GetContext()->CommitDeviceImage(state.vertexTexture, 0);
    BindVertexTexture(layout, state.vertexTexture, true);
    IssueDraw(state, mode, indexCount, indexOffset, k);
    frame.drawCalls += 1;
    frame.instances += k;
    frame.elements += k * state.mesh->vertexCount;
    // The three lists advance together, so an instance keeps its own matrix, colours and variant
    // in whichever batch it falls.
    matrices += k;
    colors += k;
    variants += k;
    left -= k;
  }
}

// For programs without instance inputs: the CPU merges each instance's matrix and colours into the
// ordinary uniforms and issues one plain draw for each.
void ZGLOpenGLDefaultShader::DrawEachInstance(DrawState& state, uint32_t mode, uint32_t indexCount,
                                              uint32_t indexOffset) {
  const ZGLPixelPair effect{m_rgbEffectMul, m_rgbEffectAdd};
  const uint32_t t0 = m_nEffectTransparency;
  const S4DMatrix modelView = m_matModelView;
  // The back-side and outline passes turn the normals. That has to be passed on with every matrix
  // set here.
  const uint32_t invert = m_fpInverseNormal < 0.0f ? 1 : 0;
  const uint32_t n = state.instanceCount;
  for (uint32_t j = 0; j < n; ++j) {
    // Copied anew from the saved matrix each time, so instances do not build on one another.
    S4DMatrix m = modelView;
    m.Multiply(state.instanceMatrices[j]);
    const ZGLPixelPair& own = state.instanceColors[j];
    const uint32_t adder = ZGLColorEffect{effect.rgbMul, effect.rgbAdd}.Apply(own.rgbAdd);
    uint32_t multiplier = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      // Adding 1 lets a full byte act as exactly one: 0xFF with an own value of 0x80 gives (256 *
      // 128) >> 8 = 128.
      multiplier |= uint32_t(((DrawByte(effect.rgbMul, shift) + 1) * DrawByte(own.rgbMul, shift)) >> 8) << shift;
    }
    // The top byte of the instance's colour is its opacity. With 127 there and t0 at 64 the result
    // is 256 - ((128 * 192) >> 8) = 160; with 255 and t0 at 0 it is 0.
    const uint32_t transparency = 256 - (((DrawByte(own.rgbMul, 24) + 1) * (256 - t0)) >> 8);
    SetModelViewMatrix(m, invert);
    const ZGLPixelPair pair{multiplier, adder};
    SetEffectColor(&pair, transparency);
    IssueDraw(state, mode, indexCount, indexOffset, 0);
  }
  // DrawEntry may run again for another pass of the same mesh, which must find the mesh's own
  // matrix and effect, not those of the last instance.
  SetModelViewMatrix(modelView, invert);
  SetEffectColor(&effect, t0);
  ZGLFrameCounters& frame = GetContext()->FrameCounters();
  frame.drawCalls += n;
  frame.instances += n;
  frame.elements += n * state.mesh->vertexCount;
}

// Picks the way to draw from what the program and the mesh offer: batches through the vertex
// texture, one instanced call, one call per instance, or a single plain call. The first and third
// helpers count their own draws, hence the early returns.
void ZGLOpenGLDefaultShader::DrawEntry(DrawState& state, uint32_t mode, uint32_t indexCount, uint32_t indexOffset) {
  ZGLFrameCounters& frame = GetContext()->FrameCounters();
  const uint32_t v = state.mesh->vertexCount;
  if (m_variant.extendedAttributes && state.layout->vertexTexture && state.instancedTexture) {
    DrawThroughVertexTexture(state, mode, indexCount, indexOffset);
    return;
  }
  if (m_variant.instancing) {
    // An instancing program takes its instance inputs even when the caller gave no instances, so
    // at least one is drawn.
    const uint32_t n = std::max<uint32_t>(state.instanceCount, 1);
    IssueDraw(state, mode, indexCount, indexOffset, n);
    frame.drawCalls += 1;
    frame.instances += n;
    frame.elements += n * v;
    return;
  }
  if (state.instanceCount > 0) {
    DrawEachInstance(state, mode, indexCount, indexOffset);
    return;
  }
  IssueDraw(state, mode, indexCount, indexOffset, 0);
  frame.drawCalls += 1;
  frame.instances += 1;
  frame.elements += v;
}

}  // namespace ZorvikGL
