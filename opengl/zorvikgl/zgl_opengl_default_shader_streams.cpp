// ZorvikGL::ZGLOpenGLDefaultShader: the vertex streams of a mesh's draw:
// attribute groups over a render buffer's GL record, the choice between
// deforming on the GPU (morph pair, bones, vertex data texture) and on the
// CPU, and the per-draw rows of the vertex data texture.
#include <algorithm>
#include <cstring>

#include "common/system/s_platform_services.h"
#include "common/system/s_stopwatch.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/zgl_image.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"

namespace ZorvikGL {

namespace {

// Colour words are 0xAARRGGBB: their bytes, B, G, R, A, reach GLSL as RGBA.
constexpr int kStreamColorComponents = GL_BGRA;

using A = ZGLDefaultShaderAttribute;
using U = ZGLDefaultShaderUniform;
using StreamRecord = ZGLOpenGLVertexBuffer::GLResource;
using StreamLayout = ZGLOpenGLVertexBuffer::MeshLayout;

// The four bone weight attributes take one slot each, 2 to 5, written as groupBones + j. The
// instancing group therefore starts at 6, and a fifth weight attribute would run into it.
enum : int { groupVertex = 0, groupMorph = 1, groupBones = 2, groupInstancing = 6 };

// Slot k means the same stream here, in kStreamMorphGroup and in the StreamPointer arrays that
// SetVertexAttributes fills: 0 position, 1 normal, 2 and 3 the axes, 4 coordinates, 5 and 6 the
// colours. The three must be reordered together, or a stream lands on the wrong attribute.
constexpr int kStreamVertexGroup[7] = {A::a_vVertexPosition, A::a_vVertexNormal,   A::a_vVertexMappingX,
                                       A::a_vVertexMappingY, A::a_vTextureCoord,    A::a_vVertexMulColor,
                                       A::a_vVertexAddColor};
constexpr int kStreamMorphGroup[7] = {A::a_vMorphPosition, A::a_vMorphNormal,   A::a_vMorphMappingX,
                                      A::a_vMorphMappingY, A::a_vMorphTextureCoord, A::a_vMorphMulColor,
                                      A::a_vMorphAddColor};
// Each of these attributes carries the weights of four consecutive bones, so the four together
// reach 16 bones.
constexpr int kStreamBoneWeights[4] = {A::a_vVertexBoneWeight0, A::a_vVertexBoneWeight4, A::a_vVertexBoneWeight8,
                                       A::a_vVertexBoneWeight12};
constexpr int kStreamInstancing[5] = {A::a_matInstancingModelView0, A::a_matInstancingModelView1,
                                      A::a_matInstancingModelView2, A::a_vInstancingMulColor,
                                      A::a_vInstancingAddColor};

// One attribute pointer: components, type, normalised, stride, offset.
struct StreamPointer {
  // For colours this holds GL_BGRA instead of a count, which GL accepts only with normalised
  // unsigned bytes here.
  int size;
  uint32_t type;
  bool normalised;
  int stride;
  uintptr_t offset;
  // False for a stream the mesh lacks; its attribute array is then switched off and the other
  // fields are not read.
  bool set;
};

}  // namespace

// Rounds down to a multiple of four, because weights are stored and bound four bones at a time: a
// count of 5 gives 4, 8 still gives 4, 9 gives 8, and 0 to 4 give 0. The weight pointers, the bone
// matrices and the bone count all start from this number, so they must keep using the same
// function.
uint32_t ZGLOpenGLDefaultShader::SkippedBones(const S3DRenderMesh& mesh) {
  const uint32_t c = mesh.fullWeightBoneCount;
  return c >= 2 ? (c - 1) & ~3u : 0;
}

void ZGLOpenGLDefaultShader::SetAttributeGroup(int group, const int* attributes, int count) {
  for (int i = 0; i < count; ++i) {
    EnableVertexAttribArray(m_attributeLocations[attributes[i]]);
  }
  m_attributeGroupsEnabled[group] = true;
}

// Only groups flagged as enabled cost GL calls, so the flags have to match the attribute arrays
// really switched on. That is why PrepareVertexStreams rewrites them even when it reuses a
// finished vertex array object.
void ZGLOpenGLDefaultShader::DisableAttributeGroups() {
  auto disable = [&](int group, const int* attributes, int count) {
    if (!m_attributeGroupsEnabled[group]) {
      return;
    }
    for (int i = 0; i < count; ++i) {
      DisableVertexAttribArray(m_attributeLocations[attributes[i]]);
    }
    m_attributeGroupsEnabled[group] = false;
  };
  disable(groupVertex, kStreamVertexGroup, 7);
  disable(groupMorph, kStreamMorphGroup, 7);
  for (int j = 0; j < 4; ++j) {
    disable(groupBones + j, &kStreamBoneWeights[j], 1);
  }
  disable(groupInstancing, kStreamInstancing, 5);
}

void ZGLOpenGLDefaultShader::UnbindVertexBuffer() {
  ZGLOpenGLContext* context = GetContext();
  if (context == nullptr || context->BoundVertexBuffer().buffer == nullptr) {
    return;
  }
  ZGLOpenGLVertexBuffer::UnbindBuffers();
  context->BoundVertexBuffer() = {};
}

// Forgets the remembered surface and flags, so nothing applied before this use counts as still
// current. Attribute groups are disabled before the vertex buffer they read from is unbound.
void ZGLOpenGLDefaultShader::BeginUse() {
  m_pAppliedSurface = nullptr;
  m_nAppliedFlags = 0;
  m_nAppliedFlags2 = 0;
  DisableAttributeGroups();
  UnbindVertexBuffer();
  UpdateUniforms();
}

void ZGLOpenGLDefaultShader::ReleaseMaterial() {
  DisableAttributeGroups();
  UnbindVertexBuffer();
  ApplyMaterial(nullptr, false, 0, 0, 0, 0);
}

// The array only grows, and only its new entries are filled: going from 100 to 250 vertices writes
// entries 100 to 249. Each entry multiplies by opaque white and adds zero, which leaves a colour
// unchanged. A later call that grows the array may move it, so the pointer is for immediate use.
const S3DVertexColorPair* ZGLOpenGLDefaultShader::GetDefaultColors(uint32_t count) {
  const unsigned old = m_arrayDefaultColors.GetLength();
  if (old < count) {
    m_arrayDefaultColors.SetLength(count);
    for (unsigned i = old; i < count; ++i) {
      m_arrayDefaultColors[i] = {0xFFFFFFFF, 0};
    }
  }
  return m_arrayDefaultColors.GetData();
}

// The indices must be below 65536, since the cast keeps just the low 16 bits. Capacity is rounded
// up to a multiple of 256, so 300 indices reserve 512 and slightly larger meshes reuse the
// storage. The next call overwrites the result.
const uint16_t* ZGLOpenGLDefaultShader::GetShortIndices(const uint32_t* indices, uint32_t count) {
  if (m_arrayShortIndices.GetLength() < count) {
    m_arrayShortIndices.RemoveAll();
    m_arrayShortIndices.SetLength((count + 255) & ~255u);
  }
  for (uint32_t i = 0; i < count; ++i) {
    m_arrayShortIndices[i] = uint16_t(indices[i]);
  }
  return m_arrayShortIndices.GetData();
}

// ---- attributes over a GL record

void ZGLOpenGLDefaultShader::SetVertexAttributes(const StreamRecord& record, const StreamLayout& layout,
                                                 const S3DRenderMesh& mesh, int32_t targetA, int32_t targetB,
                                                 uint32_t bones) {
  // Kept in pointer width so that products such as 80 * v * target are not computed in 32 bits.
  const uintptr_t v = mesh.vertexCount;
  const uintptr_t o = layout.vertexOffset;
  const uintptr_t m = layout.morphOffset;
  // Positions, normals, axis X, axis Y, coordinates, multiply and add colours.
  StreamPointer base[7] = {};
  auto put = [&](int k, int size, uint32_t type, bool normalised, int stride, uintptr_t offset) {
    base[k] = {size, type, normalised, stride, offset, true};
  };
  // Sets the pointers into one morph target's block, which takes 80 bytes a vertex with its
  // streams one after another. With 100 vertices, normals start at 1600, coordinates at 3200,
  // colour pairs at 4000 and the axes at 4800 and 6400; target 2 itself starts 16000 bytes past
  // the morph offset. Without an X axis, the Y axis moves up to 4800.
  auto target = [&](StreamPointer* to, uintptr_t q) {
    to[0] = {3, GL_FLOAT, false, 16, q, true};
    to[1] = {3, GL_FLOAT, false, 16, q + 16 * v, true};
    to[4] = {2, GL_FLOAT, false, 8, q + 32 * v, true};
    to[5] = {kStreamColorComponents, GL_UNSIGNED_BYTE, true, 8, q + 40 * v, true};
    to[6] = {kStreamColorComponents, GL_UNSIGNED_BYTE, true, 8, q + 40 * v + 4, true};
    uintptr_t p = q + 48 * v;
    if (mesh.axisX != nullptr) {
      to[2] = {3, GL_FLOAT, false, 16, p, true};
      p += 16 * v;
    }
    if (mesh.axisY != nullptr) {
      to[3] = {3, GL_FLOAT, false, 16, p, true};
    }
  };
  // A negative target stands for the mesh's own streams; from 0 upwards the base attributes read a
  // morph target's block.
  if (targetA >= 0) {
    target(base, m + 80 * v * uintptr_t(targetA));
  } else {
    uintptr_t p = o;
    // An interleaved vertex is 40 bytes: position at 0, normal at 12, coordinates at 24, multiply
    // colour at 32 and add colour at 36. The axes are never interleaved and follow after all
    // vertices, at 40 * v.
    if (record.interleaved && mesh.positions != nullptr && mesh.normals != nullptr && mesh.colors != nullptr) {
      put(0, 3, GL_FLOAT, false, 40, o);
      put(1, 3, GL_FLOAT, false, 40, o + 12);
      put(4, 2, GL_FLOAT, false, 40, o + 24);
      put(5, kStreamColorComponents, GL_UNSIGNED_BYTE, true, 40, o + 32);
      put(6, kStreamColorComponents, GL_UNSIGNED_BYTE, true, 40, o + 36);
      p = o + 40 * v;
    } else {
      // Separate streams are packed without gaps: p moves on only past streams the mesh has. This
      // order must match the one the buffer was filled in, as each offset depends on which earlier
      // streams exist.
      put(0, 3, GL_FLOAT, false, 16, o);
      p = o + 16 * v;
      if (mesh.normals != nullptr) {
        put(1, 3, GL_FLOAT, false, 16, p);
        p += 16 * v;
      }
      if (mesh.textureCoordinates != nullptr) {
        put(4, 2, GL_FLOAT, false, 8, p);
        p += 8 * v;
      } else {
        // A mesh without coordinates uses the x and y of its positions in their place, and p stays
        // put because no bytes were stored for them.
        put(4, 2, GL_FLOAT, false, 16, o);
      }
      if (mesh.colors != nullptr) {
        put(5, kStreamColorComponents, GL_UNSIGNED_BYTE, true, 8, p);
        put(6, kStreamColorComponents, GL_UNSIGNED_BYTE, true, 8, p + 4);
        p += 8 * v;
      }
    }
    if (mesh.axisX != nullptr) {
      put(2, 3, GL_FLOAT, false, 16, p);
      p += 16 * v;
    }
    if (mesh.axisY != nullptr) {
      put(3, 3, GL_FLOAT, false, 16, p);
    }
  }
  auto apply = [&](const int* attributes, const StreamPointer* pointers) {
    for (int k = 0; k < 7; ++k) {
      const int location = m_attributeLocations[attributes[k]];
      if (!pointers[k].set) {
        // Switching the array off keeps the attribute from reading through a pointer left by an
        // earlier mesh; GL then supplies the attribute's constant value for every vertex.
        DisableVertexAttribArray(location);
        continue;
      }
      SetVertexAttribPointer(location, pointers[k].size, pointers[k].type, pointers[k].normalised, pointers[k].stride,
                             pointers[k].offset, 0);
      EnableVertexAttribArray(location);
    }
  };
  apply(kStreamVertexGroup, base);
  m_attributeGroupsEnabled[groupVertex] = true;
  if (m_variant.morphing) {
    StreamPointer morph[7] = {};
    // With no distinct second target the morph attributes repeat the base pointers, so both ends
    // of the blend are equal and the blend weight has no effect.
    if (targetB >= 0 && targetB != targetA) {
      target(morph, m + 80 * v * uintptr_t(targetB));
    } else {
      std::copy(base, base + 7, morph);
    }
    apply(kStreamMorphGroup, morph);
    m_attributeGroupsEnabled[groupMorph] = true;
  }
  if (bones == 0 || bones > m_variant.boneLimit || layout.boneOffset == 0) {
    return;
  }
  const uint32_t f = SkippedBones(mesh);
  // Also protects the unsigned subtraction below, which would wrap round if no bone were left.
  if (f >= mesh.boneCount) {
    return;
  }
  // Rounds the remaining bones up to groups of four. With 10 bones and a skip of 4, six remain and
  // need two groups. The skip moves the start by 4 * f * v bytes, here 16 * v, exactly one group
  // of four float weights a vertex.
  const uint32_t groups = ((mesh.boneCount - f - 1) >> 2) + 1;
  for (uint32_t j = 0; j < groups && j < 4; ++j) {
    const int location = m_attributeLocations[kStreamBoneWeights[j]];
    SetVertexAttribPointer(location, 4, GL_FLOAT, false, 16, layout.boneOffset + 4 * f * v + j * 16 * v, 0);
    EnableVertexAttribArray(location);
    m_attributeGroupsEnabled[groupBones + j] = true;
  }
}

void ZGLOpenGLDefaultShader::SetInstanceAttributes(StreamRecord& record) {
  // Has to come before the pointer calls, because GL ties each attribute pointer to the array
  // buffer bound at that moment. A record starts with three four-float matrix rows at 0, 16 and
  // 32, followed by the two colour words at 48 and 52.
  record.BindInstanceBuffer();
  const int32_t* a = m_attributeLocations;
  constexpr int stride = int(ZGLOpenGLVertexBuffer::kInstanceStride);
  SetVertexAttribPointer(a[A::a_matInstancingModelView0], 4, GL_FLOAT, false, stride, 0, 1);
  SetVertexAttribPointer(a[A::a_matInstancingModelView1], 4, GL_FLOAT, false, stride, 16, 1);
  SetVertexAttribPointer(a[A::a_matInstancingModelView2], 4, GL_FLOAT, false, stride, 32, 1);
  SetVertexAttribPointer(a[A::a_vInstancingMulColor], kStreamColorComponents, GL_UNSIGNED_BYTE, true, stride, 48, 1);
  SetVertexAttribPointer(a[A::a_vInstancingAddColor], kStreamColorComponents, GL_UNSIGNED_BYTE, true, stride, 52, 1);
  SetAttributeGroup(groupInstancing, kStreamInstancing, 5);
}

// Starts at the same skipped bone as the weight attributes, so matrix j in the uniform array
// belongs to weight j in the vertex data. Bones past kMaxBones are not sent.
void ZGLOpenGLDefaultShader::SetBoneMatrices(const S3DRenderMesh& mesh) {
  const uint32_t f = SkippedBones(mesh);
  const uint32_t k = f < mesh.boneCount ? std::min<uint32_t>(mesh.boneCount - f, ZGLDefaultShaderVariant::kMaxBones) : 0;
  m_arrayBoneRotations.SetLength(k * 9);
  m_arrayBoneTranslations.SetLength(k * 3);
  for (uint32_t j = 0; j < k; ++j) {
    const float* r = mesh.boneMatrices[f + j];
    float* out = &m_arrayBoneRotations[j * 9];
    // Column after column, so that GLSL sees the rows.
    const float columns[9] = {r[0], r[4], r[8], r[1], r[5], r[9], r[2], r[6], r[10]};
    std::copy(columns, columns + 9, out);
    std::copy(mesh.boneTranslations[f + j], mesh.boneTranslations[f + j] + 3, &m_arrayBoneTranslations[j * 3]);
  }
  Uniform1i(U::u_nBoneCount, int32_t(k));
  if (k == 0) {
    return;
  }
  g_gl.glUniformMatrix3fv(m_uniformLocations[U::u_mat3BoneRotation], GLsizei(k), GL_FALSE,
                          m_arrayBoneRotations.GetData());
  zglTraceGLError("glUniformMatrix3fv(u_mat3BoneRotation)");
  g_gl.glUniform3fv(m_uniformLocations[U::u_vBoneTranslate], GLsizei(k), m_arrayBoneTranslations.GetData());
  zglTraceGLError("glUniform3fv(u_vBoneTranslate)");
}

// ---- the vertex data texture

void ZGLOpenGLDefaultShader::BindVertexTexture(const StreamLayout& layout, ZGLImageObject* image, bool instanced) {
  ZGLOpenGLContext* context = GetContext();
  // Takes the unit numbered one past the shader's own texture units, so the vertex data does not
  // displace a material texture. The unit is remembered for ReleaseVertexTexture.
  const int u = int(GetTextureUnit(GetTextureUnitCount()));
  m_pVertexTexture = image;
  m_nVertexTextureUnit = u;
  g_gl.glActiveTexture(GL_TEXTURE0 + u);
  zglTraceGLError("glActiveTexture(GL_TEXTUREx)");
  // Binding to one target leaves the unit's other targets as they were, so the old texture is
  // first removed from the target it was bound to. Units from kTextureUnitCount upwards have no
  // entry in the context's record and are neither looked up nor noted.
  if (u < ZGLOpenGLContext::kTextureUnitCount && context->GetTextureUnitBinding(u).name != 0) {
    g_gl.glBindTexture(context->GetTextureUnitBinding(u).target, 0);
    zglTraceGLError("glBindTexture(0)");
  }
  ZGLImageRect region{};
  ZGLOpenGLTextureBuffer::GLResource* texture = ZGLOpenGLTextureBuffer::GetImageResource(context, image, &region);
  // Without a GL texture the unit is recorded as empty and unit 0 becomes active again. The vertex
  // sampling uniforms are not touched on this path.
  if (texture == nullptr || texture->texture == 0) {
    if (u < ZGLOpenGLContext::kTextureUnitCount) {
      context->SetTextureUnitBinding(u, 0, GL_TEXTURE_2D);
    }
    g_gl.glActiveTexture(GL_TEXTURE0);
    return;
  }
  g_gl.glBindTexture(texture->target, texture->texture);
  zglTraceGLError("glBindTexture(vertex texture)");
  if (u < ZGLOpenGLContext::kTextureUnitCount) {
    context->SetTextureUnitBinding(u, texture->texture, texture->target);
  }
  // The texels are plain numbers such as weights and matrix rows, so filtering between neighbours
  // or wrapping at an edge would mix unrelated values.
  g_gl.glTexParameteri(texture->target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  g_gl.glTexParameteri(texture->target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  g_gl.glTexParameteri(texture->target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g_gl.glTexParameteri(texture->target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  zglTraceGLError("glTexParameteri(vertex texture)");
  const ZGLOpenGLVertexBuffer::VertexTextureLayout& t = layout.texture;
  // Texture coordinates are fractions of the stored size, so a non-zero storage size wins over the
  // layout's own. With a height of 64, row 5 becomes 5 / 64 = 0.078125.
  const float wt = float(texture->storageInfo[2] != 0 ? texture->storageInfo[2] : t.width);
  const float ht = float(texture->storageInfo[3] != 0 ? texture->storageInfo[3] : t.height);
  const float y = 1.0f / ht;
  Uniform1i(U::u_samplerVertex, u);
  Uniform2f(U::u_vVertexTextureScale, 1.0f / wt, y);
  const S3DRenderMesh& mesh = *layout.mesh;
  if (mesh.morphTargetCount > 0) {
    Uniform1i(U::u_bVertexMorphing, 1);
    Uniform1f(U::u_yVertexMorphingFirst, float(t.morphPositionRow) * y);
    Uniform1f(U::u_yNormalMorphingFirst, float(t.morphNormalRow) * y);
    Uniform1f(U::u_yVertexMorphingStride, float(t.rowsPerBlock) * y);
    Uniform1f(U::u_yVertexMorphingInstance, float(t.morphInstanceRow) * y);
    // An instance's morph record is eight floats, two texels, hence the step of 2 / wt. A step of
    // 0 makes the whole draw read record 0, where the buffer's own weights are written.
    Uniform1f(U::u_xVertexMorphingInstanceStride, instanced ? 2.0f / wt : 0.0f);
  } else {
    Uniform1i(U::u_bVertexMorphing, 0);
  }
  if (mesh.weightMapCount > 0) {
    Uniform1i(U::u_bVertexBoneInstance, 1);
    Uniform1f(U::u_yVertexBoneWeight, float(t.boneWeightRow) * y);
    Uniform1f(U::u_yVertexBoneIndex, float(t.boneIndexRow) * y);
    Uniform1f(U::u_yVertexBoneMatrix, float(t.boneMatrixRow) * y);
    // Each instance has its bone matrices in a row of its own, so the step is one row; without
    // instancing it is 0 and the first row serves all vertices.
    Uniform1f(U::u_yVertexBoneMatrixStride, instanced ? y : 0.0f);
  } else {
    Uniform1i(U::u_bVertexBoneInstance, 0);
  }
  const bool extended = mesh.extendedCount > 0;
  Uniform1f(U::u_yVertexExAttrElements, extended ? float(t.extendedRow) * y : 0.0f);
  Uniform1f(U::u_xVertexExAttrStride, extended ? float(t.extendedTexels) : 0.0f);
  g_gl.glActiveTexture(GL_TEXTURE0);
  zglTraceGLError("glActiveTexture(GL_TEXTURE0)");
}

// The remembered image marks that something was bound, so repeated calls do nothing. Besides
// freeing the unit it clears both uniforms that make the shader sample the vertex texture.
void ZGLOpenGLDefaultShader::ReleaseVertexTexture() {
  if (m_pVertexTexture == nullptr) {
    return;
  }
  ZGLOpenGLContext* context = GetContext();
  const int u = m_nVertexTextureUnit;
  if (u >= 0 && u < ZGLOpenGLContext::kTextureUnitCount && context->GetTextureUnitBinding(u).name != 0) {
    UnbindTextureUnit(u);
    g_gl.glActiveTexture(GL_TEXTURE0);
  }
  m_pVertexTexture = nullptr;
  m_nVertexTextureUnit = -1;
  Uniform1i(U::u_bVertexMorphing, 0);
  Uniform1i(U::u_bVertexBoneInstance, 0);
}

// Writes one record of eight floats an instance: four weights, then the four target numbers they
// belong to. Records start as zeros, so a null variant or an unused slot has weight 0 and
// contributes nothing. Instances beyond the texture's capacity are left out.
void ZGLOpenGLDefaultShader::UploadMorphWeights(ZGLImageObject* image, unsigned meshIndex, const StreamLayout& layout,
                                                S3DVertexVariantBuffer* const* variants, uint32_t count) {
  const ZGLOpenGLVertexBuffer::VertexTextureLayout& t = layout.texture;
  const uint32_t perRow = t.width / 2;
  const uint32_t c = std::min(count, t.instanceCapacity);
  if (c == 0 || perRow == 0 || layout.mesh->morphTargetCount == 0) {
    return;
  }
  m_arrayMorphRecords.SetLength(c * 8);
  float* records = m_arrayMorphRecords.GetData();
  std::fill(records, records + c * 8, 0.0f);
  for (uint32_t j = 0; j < c; ++j) {
    S3DVertexVariantBuffer* variant = variants != nullptr ? variants[j] : nullptr;
    if (variant == nullptr) {
      continue;
    }
    float* weights = records + j * 8;
    float* targets = weights + 4;
    int32_t target = 0;
    float weight = 0.0f;
    // The four largest weights of targets, falling; equal ones in reading order.
    for (unsigned k = 0; variant->GetMorphingApplication(meshIndex, &target, &weight, k) == 0; ++k) {
      // A negative number names no morph target in the texture, so its weight is not recorded.
      if (target < 0) {
        continue;
      }
      // An insertion into a sorted list of four. Reading target 1 at 0.2, target 4 at 0.5 and
      // target 2 at 0.5 ends as weights 0.5, 0.5, 0.2, 0 with targets 4, 2, 1, 0. The strict
      // comparison keeps the earlier of two equals in front and never admits a weight of 0 or
      // less; whatever is pushed past the fourth slot is dropped.
      for (int slot = 0; slot < 4; ++slot) {
        if (weight > weights[slot]) {
          for (int move = 3; move > slot; --move) {
            weights[move] = weights[move - 1];
            targets[move] = targets[move - 1];
          }
          weights[slot] = weight;
          targets[slot] = float(target);
          break;
        }
      }
    }
  }
  // Rounds up to whole rows. At a width of 128 texels a row holds 64 records, so 100 instances
  // need two rows, and instance 70 lies in the second row at byte 6 * 32 = 192.
  const uint32_t rows = (c + perRow - 1) / perRow;
  ZGLImageInfo info{};
  const ZGLImageRect area{0, int32_t(t.morphInstanceRow), int32_t(t.width), int32_t(rows)};
  uint8_t* pixels = image->LockBuffer(&info, lockWrite, &area);
  if (pixels == nullptr) {
    return;
  }
  for (uint32_t j = 0; j < c; ++j) {
    std::memcpy(pixels + int64_t(j / perRow) * info.pitchLine + (j % perRow) * 32, records + j * 8, 32);
  }
  image->UnlockBuffer(lockWrite);
}

void ZGLOpenGLDefaultShader::UploadBoneInstances(ZGLImageObject* image, unsigned meshIndex,
                                                 const StreamLayout& layout, S3DVertexVariantBuffer* const* variants,
                                                 uint32_t count) {
  const ZGLOpenGLVertexBuffer::VertexTextureLayout& t = layout.texture;
  // A row holds three texels a bone: bones beyond its width are left out.
  const uint32_t fit = t.width / 3;
  // Borrows the arrays SetBoneMatrices uses, but with 12 floats a bone instead of 9. Both methods
  // set the length before writing, so neither may count on contents from an earlier call.
  m_arrayBoneRotations.SetLength(fit * 12);
  m_arrayBoneTranslations.SetLength(fit * 3);
  const uint32_t k = std::min(count, t.instanceCapacity);
  if (k == 0 || layout.mesh->weightMapCount == 0) {
    return;
  }
  ZGLImageInfo info{};
  const ZGLImageRect area{0, int32_t(t.boneMatrixRow), int32_t(t.width), int32_t(k)};
  uint8_t* pixels = image->LockBuffer(&info, lockWrite, &area);
  if (pixels == nullptr) {
    return;
  }
  // The matrices are read back as 12 consecutive floats and the vectors as 3, so the casts below
  // hold only while S3DFloatMatrix and S3DFloatVector have exactly that layout.
  auto* matrices = reinterpret_cast<float(*)[12]>(m_arrayBoneRotations.GetData());
  auto* translations = reinterpret_cast<float(*)[3]>(m_arrayBoneTranslations.GetData());
  for (uint32_t j = 0; j < k; ++j) {
    S3DVertexVariantBuffer* variant = variants != nullptr ? variants[j] : nullptr;
    if (variant == nullptr) {
      continue;
    }
    // Asking for zero matrices with null arrays just returns the number of bones; the second call
    // then fetches no more than fit in a row.
    const unsigned c = variant->GetBoneMatrix(meshIndex, 0, nullptr, nullptr);
    const unsigned n = std::min(fit, c);
    if (n != 0) {
      variant->GetBoneMatrix(meshIndex, n, reinterpret_cast<S3DFloatMatrix*>(matrices),
                             reinterpret_cast<S3DFloatVector*>(translations));
    }
    auto* row = reinterpret_cast<float*>(pixels + int64_t(j) * info.pitchLine);
    for (unsigned b = 0; b < n; ++b) {
      const float* r = matrices[b];
      // Each texel takes three rotation values and, as its fourth, the translation for the same
      // axis, so three texels form the rows of a 3 by 4 matrix.
      const float values[12] = {r[0], r[1], r[2], translations[b][0], r[4], r[5], r[6], translations[b][1],
                                r[8], r[9], r[10], translations[b][2]};
      std::copy(values, values + 12, row + b * 12);
    }
  }
  image->UnlockBuffer(lockWrite);
}

// ---- the streams of one mesh's draw

void ZGLOpenGLDefaultShader::DeformOnCPU(S3DRenderBuffer* buffer, StreamRecord* record, const StreamLayout& layout,
                                         S3DRenderMesh* mesh, bool morph) {
  SSystem::SStopwatch watch;
  watch.Start();
  if (morph) {
    buffer->ApplyMorphing(mesh);
    if (mesh->boneCount > 0) {
      mesh->bonesChanged = true;
      buffer->ApplySkinning(mesh);
    }
  } else {
    buffer->ApplySkinning(mesh);
  }
  record->BindBuffers();
  const S2DVector* coordinates = mesh->deformedTextureCoordinates;
  const S3DVertexColorPair* colors = mesh->deformedColors;
  // An interleaved vertex holds coordinates and colours among its other bytes, so the mesh's own
  // arrays stand in for any that were not deformed. With separate streams a missing deformed array
  // is passed on as null.
  if (record->interleaved) {
    coordinates = coordinates != nullptr ? coordinates : mesh->textureCoordinates;
    colors = colors != nullptr ? colors : mesh->colors;
  }
  record->UploadStreams(layout.vertexOffset,
                        mesh->deformedPositions != nullptr ? mesh->deformedPositions : mesh->positions,
                        mesh->deformedNormals != nullptr ? mesh->deformedNormals : mesh->normals, coordinates, colors,
                        mesh->vertexCount, mesh->textureCoordinates != nullptr);
  // Records that the vertex buffer now holds a deformed shape. PrepareVertexStreams uses this to
  // restore the original streams before GPU morphing and to avoid applying bones twice.
  record->engineDeformed = true;
  ZGLFrameCounters& frame = GetContext()->FrameCounters();
  frame.vertices += mesh->vertexCount;
  frame.cpuShapes += 1;
  frame.cpuShapeTime += watch.GetMilliSecReal();
}

void ZGLOpenGLDefaultShader::PrepareVertexStreams(DrawState& state, S3DRenderBuffer* buffer,
                                                  ZGLOpenGLVertexBuffer* device, unsigned meshIndex,
                                                  unsigned meshCount, StreamRecord* record, const StreamLayout& layout,
                                                  S3DRenderMesh* mesh, uint32_t instanceCount,
                                                  const S4DMatrix* matrices, const ZGLPixelPair* colors,
                                                  S3DVertexVariantBuffer* const* variants) {
  ZGLOpenGLContext* context = GetContext();
  const uint32_t v = mesh->vertexCount;
  CachedUniform1i(U::u_bFlatColorPairs, m_switches.colourPairs && mesh->colors != nullptr ? 1 : 0);
  state = DrawState{false, false, false, record, &layout, mesh, nullptr, meshIndex, instanceCount,
                    matrices,  colors, variants};
  // -1 means the mesh's own streams, for either end of the blend; w is the share of b.
  int32_t a = -1, b = -1;
  float w = 0.0f;
  uint32_t bones = mesh->boneCount;
  const bool changed = mesh->morphChanged || mesh->bonesChanged;
  if (m_variant.extendedAttributes) {
    if (layout.vertexTexture) {
      ZGLImage* image = device->GetVertexTexture(meshIndex);
      state.vertexTexture = image;
      if (image != nullptr) {
        state.instancedTexture = instanceCount > 0 && variants != nullptr;
        // Without per-instance variants the buffer's own weights and bones go into the first
        // record and row. The image is committed after both writes and before it is bound, so the
        // draw sees them.
        if (!state.instancedTexture) {
          S3DVertexVariantBuffer* own[1] = {buffer};
          UploadMorphWeights(image, meshIndex, layout, own, 1);
          UploadBoneInstances(image, meshIndex, layout, own, 1);
          context->CommitDeviceImage(image, 0);
        }
        BindVertexTexture(layout, image, state.instancedTexture);
        state.vertexTextureUsed = true;
      }
    } else if (layout.engineDeformed) {
      if (mesh->morphTargetCount > 0 && changed) {
        DeformOnCPU(buffer, record, layout, mesh, true);
      } else if (mesh->boneCount > 0 && mesh->bonesChanged) {
        DeformOnCPU(buffer, record, layout, mesh, false);
      }
    }
    if (!state.vertexTextureUsed) {
      ReleaseVertexTexture();
    }
    // This kind of shader takes its bones from the vertex texture or from vertices already
    // deformed, so no weight attributes are set up.
    bones = 0;
  } else {
    // Leading full-weight bones are taken off before the limit is checked, so a mesh can still
    // fit: with a limit of 16, 18 bones of which 5 have full weight count as 14.
    if (bones != 0 && mesh->fullWeightBoneCount > 1) {
      bones -= SkippedBones(*mesh);
    }
    const bool gpu = !layout.engineDeformed && bones <= m_variant.boneLimit && !(bones != 0 && mesh->engineBoneData != 0);
    if (mesh->morphTargetCount > 0) {
      if (m_variant.morphing && mesh->activeCount <= 2 && gpu && layout.morphOffset != 0) {
        if (mesh->activeCount == 2) {
          a = mesh->activeTargets[0];
          b = mesh->activeTargets[1];
          w = mesh->activeWeights[1];
          // Puts the mesh's own streams first, so that b is the real target and w its weight.
          // Targets 3 and -1 with weights 0.25 and 0.75 become a = -1, b = 3 and w = 0.25.
          if (b < 0 && a >= 0) {
            std::swap(a, b);
            w = mesh->activeWeights[0];
          }
          // A second target with no weight adds nothing, so it is folded into a and its pointers
          // need not be set up.
          if (w == 0.0f) {
            b = a;
          }
        } else if (mesh->activeCount == 1) {
          a = b = mesh->activeTargets[0];
        }
        // The GPU blends from the original vertices, so a shape left by an earlier CPU deform is
        // overwritten first. Marking the morph as changed makes a later draw on the CPU path
        // deform again, since its result is gone from the buffer.
        if (record->engineDeformed) {
          record->BindBuffers();
          record->UploadStreams(layout.vertexOffset, mesh->positions, mesh->normals, mesh->textureCoordinates,
                                mesh->colors, v, mesh->textureCoordinates != nullptr);
          record->engineDeformed = false;
          context->FrameCounters().vertices += v;
          mesh->morphChanged = true;
        }
      } else if (!changed) {
        // The buffer still holds a shape with its bones applied; leaving bones set would have the
        // shader skin it a second time.
        if (record->engineDeformed) {
          bones = 0;
        }
      } else {
        DeformOnCPU(buffer, record, layout, mesh, true);
        bones = 0;
      }
    } else if (!gpu && mesh->bonesChanged) {
      DeformOnCPU(buffer, record, layout, mesh, false);
      bones = 0;
    }
    if (m_variant.morphing) {
      CachedUniform1f(U::u_fpMorphApplication, w);
    }
    // The gpu test matters for a mesh skinned on the CPU whose bones did not change: it reaches
    // this point with bones above 0, yet the shader must be told 0.
    if (bones > 0 && gpu) {
      SetBoneMatrices(*mesh);
    } else {
      CachedUniform1i(U::u_nBoneCount, 0);
    }
  }
  if (m_variant.instancing) {
    static const S4DMatrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const ZGLPixelPair kWhite{0xFFFFFFFF, 0};
    // An instancing shader reads its matrix and colours from the instance buffer even in a plain
    // draw, so one identity matrix with white and zero colours is supplied.
    if (instanceCount > 0 && !state.instancedTexture) {
      record->UploadInstances(matrices, colors, instanceCount);
    } else {
      record->UploadInstances(&kIdentity, &kWhite, 1);
    }
  }
  // The targets and the bone count decide which pointers are set, so together they tell whether a
  // stored vertex array object still fits this draw. A target of -1 is kept as 0xFFFFFFFF.
  const uint32_t words[3] = {uint32_t(a), uint32_t(b), bones};
  ZGLOpenGLContext::VertexBufferBinding& bound = context->BoundVertexBuffer();
  if (context->GetCapabilities().vertexArrayObject) {
    // Entries are looked up by shader as well as by mesh, since attribute locations belong to one
    // program.
    ZGLOpenGLVertexBuffer::VertexArrayEntry* entry = record->GetVertexArrayEntry(this, meshIndex, meshCount);
    if (entry == nullptr) {
      return;
    }
    if (entry->name == 0) {
      g_gl.glGenVertexArrays(1, &entry->name);
      zglTraceGLError("glGenVertexArrays(1)");
      entry->needsSetup = 1;
    }
    g_gl.glBindVertexArray(entry->name);
    zglTraceGLError("glBindVertexArray");
    state.vertexArrayBound = true;
    if (entry->needsSetup == 0 && std::equal(words, words + 3, entry->words)) {
      // The bound object already holds the pointers and enabled arrays, so only the flags are
      // brought in line with it. The bone group count repeats the sum in SetVertexAttributes and
      // has to change along with it.
      m_attributeGroupsEnabled[groupVertex] = true;
      m_attributeGroupsEnabled[groupMorph] = m_variant.morphing;
      const uint32_t f = SkippedBones(*mesh);
      const uint32_t groups = bones > 0 && bones <= m_variant.boneLimit && f < mesh->boneCount
                                  ? ((mesh->boneCount - f - 1) >> 2) + 1
                                  : 0;
      for (uint32_t j = 0; j < 4; ++j) {
        m_attributeGroupsEnabled[groupBones + j] = j < groups;
      }
      m_attributeGroupsEnabled[groupInstancing] = m_variant.instancing;
    } else {
      // The vertex buffer must be bound while the vertex pointers are set. The instance attributes
      // come last because they bind a different buffer.
      record->BindBuffers();
      SetVertexAttributes(*record, layout, *mesh, a, b, bones);
      if (m_variant.instancing) {
        SetInstanceAttributes(*record);
      }
      std::copy(words, words + 3, entry->words);
      entry->needsSetup = 0;
    }
    // The pointers now live in the vertex array object, so the record of directly set attributes
    // must not match any mesh later.
    bound.attributeMesh = -1;
    return;
  }
  // Without vertex array objects, a repeated draw of the same mesh and targets keeps the pointers
  // already set. Instancing shaders always set theirs again.
  if (!m_variant.instancing && bound.attributeMesh == int32_t(meshIndex) && bound.attributeTargetA == a &&
      bound.attributeTargetB == b) {
    return;
  }
  record->BindBuffers();
  SetVertexAttributes(*record, layout, *mesh, a, b, bones);
  if (m_variant.instancing) {
    SetInstanceAttributes(*record);
  }
  bound.attributeMesh = int32_t(meshIndex);
  bound.attributeTargetA = a;
  bound.attributeTargetB = b;
}

}  // namespace ZorvikGL
