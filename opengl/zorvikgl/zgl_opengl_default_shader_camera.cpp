// The default shader made current and reset, its projection, camera and
// model-view matrices, the light block and the shadow maps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"

namespace ZorvikGL {

namespace {

using U = ZGLDefaultShaderUniform;

// A shadow image of two 32-bit float channels holds the filtered depth
// and its square.
constexpr uint32_t kShadowMomentsFormat = 0x4002;
constexpr uint32_t kShadowMomentsBits = 64;

// Written row by row, m11 to m14 first. UniformMatrix4 relies on the same order when it asks GL to
// transpose.
constexpr S4DMatrix kCameraIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A light entry's direction made unit length when it has any.
void NormaliseLightDirection(S3DLightEntry& entry) {
  // The vector is edited in place through this pointer, so callers pass a copy of an entry they
  // may not change.
  float* d = entry.vecDirection;
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero direction is left as it is, since dividing by its length would fill it with NaN. A
  // direction of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
  if (length > 0.0f) {
    d[0] /= length;
    d[1] /= length;
    d[2] /= length;
  }
}

}  // namespace

// Writes without looking at the cache, then records the value so that a later CachedUniform1i can
// compare against it. The cache holds floats, which represent integers exactly up to 2^24 in
// magnitude. As with every glUniform call, this shader's program must be current.
void ZGLOpenGLDefaultShader::Uniform1i(int uniform, int32_t value) {
  g_gl.glUniform1i(m_uniformLocations[uniform], value);
  zglTraceGLError(g_defaultShaderUniformLabels[uniform]);
  m_uniformCache[uniform] = {{float(value), 0.0f, 0.0f, 0.0f}};
}

void ZGLOpenGLDefaultShader::Uniform1f(int uniform, float value) {
  g_gl.glUniform1f(m_uniformLocations[uniform], value);
  zglTraceGLError(g_defaultShaderUniformLabels[uniform]);
  m_uniformCache[uniform] = {{value, 0.0f, 0.0f, 0.0f}};
}

void ZGLOpenGLDefaultShader::Uniform2f(int uniform, float x, float y) {
  g_gl.glUniform2f(m_uniformLocations[uniform], x, y);
  zglTraceGLError(g_defaultShaderUniformLabels[uniform]);
  m_uniformCache[uniform] = {{x, y, 0.0f, 0.0f}};
}

void ZGLOpenGLDefaultShader::Uniform3f(int uniform, float x, float y, float z) {
  g_gl.glUniform3f(m_uniformLocations[uniform], x, y, z);
  zglTraceGLError(g_defaultShaderUniformLabels[uniform]);
  m_uniformCache[uniform] = {{x, y, z, 0.0f}};
}

void ZGLOpenGLDefaultShader::SetFogEnabled(bool enabled) {
  m_bFogEnabled = enabled;
  CachedUniform1i(U::u_bEnableFog, enabled ? 1 : 0);
}

// Returns true when a GL call was made and false when the cached value already matched. The cache
// knows only the writes made through the Uniform helpers, so a uniform that is also set by a
// direct glUniform call must not be trusted to it.
bool ZGLOpenGLDefaultShader::CachedUniform1i(int uniform, int32_t value) {
  if (m_uniformCache[uniform].v[0] == float(value)) {
    return false;
  }
  Uniform1i(uniform, value);
  return true;
}

// The comparison is exact, with no tolerance. A NaN never compares equal and is therefore uploaded
// on each call.
bool ZGLOpenGLDefaultShader::CachedUniform1f(int uniform, float value) {
  if (m_uniformCache[uniform].v[0] == value) {
    return false;
  }
  Uniform1f(uniform, value);
  return true;
}

bool ZGLOpenGLDefaultShader::CachedUniform2f(int uniform, float x, float y) {
  const float* cached = m_uniformCache[uniform].v;
  if (cached[0] == x && cached[1] == y) {
    return false;
  }
  Uniform2f(uniform, x, y);
  return true;
}

bool ZGLOpenGLDefaultShader::CachedUniform3f(int uniform, float x, float y, float z) {
  const float* cached = m_uniformCache[uniform].v;
  if (cached[0] == x && cached[1] == y && cached[2] == z) {
    return false;
  }
  Uniform3f(uniform, x, y, z);
  return true;
}

// S4DMatrix is stored by rows while GLSL keeps columns, hence GL_TRUE for the transpose. The value
// is not entered in the uniform cache; callers that want to skip equal matrices compare them
// themselves.
void ZGLOpenGLDefaultShader::UniformMatrix4(int uniform, const S4DMatrix& matrix) {
  g_gl.glUniformMatrix4fv(m_uniformLocations[uniform], 1, GL_TRUE, &matrix.m11);
  zglTraceGLError(g_defaultShaderUniformLabels[uniform]);
}

// Takes the upper left 3x3 part and drops the translation in the fourth column. It is not an
// inverse transpose, so a matrix with uneven scaling carries that scaling into the normals.
void ZGLOpenGLDefaultShader::UniformRotation(int uniform, const S4DMatrix& matrix) {
  // Columns of the GLSL matrix: the rows transposed.
  const float columns[9] = {matrix.m11, matrix.m21, matrix.m31, matrix.m12, matrix.m22,
                            matrix.m32, matrix.m13, matrix.m23, matrix.m33};
  g_gl.glUniformMatrix3fv(m_uniformLocations[uniform], 1, GL_FALSE, columns);
  zglTraceGLError(g_defaultShaderUniformLabels[uniform]);
}

// The parameter is a reference to the whole array, so a shorter table does not compile and all
// kShadowMapSlots entries are always written. An entry of -1 means that no light slot is assigned.
void ZGLOpenGLDefaultShader::UploadShadowTable(const int32_t (&table)[kShadowMapSlots]) {
  g_gl.glUniform1iv(m_uniformLocations[U::u_iEnableShadowmap], kShadowMapSlots, table);
  zglTraceGLError(g_defaultShaderUniformLabels[U::u_iEnableShadowmap]);
}

void ZGLOpenGLDefaultShader::ResetShadowUnits() {
  // Every shadow sampler reads a shadow unit, also where no map is set:
  // one left on unit 0 would read the material's flat texture there as a
  // layered one, which GL refuses to draw.
  std::fill(std::begin(m_shadows.unit), std::end(m_shadows.unit), 1);
  g_gl.glUniform1iv(m_uniformLocations[U::u_samplerShadowmap], kShadowMapSlots, m_shadows.unit);
  zglTraceGLError(g_defaultShaderUniformLabels[U::u_samplerShadowmap]);
}

void ZGLOpenGLDefaultShader::UnbindTextureUnit(int unit) {
  ZGLOpenGLContext* context = GetContext();
  // GL keeps one binding per target on each unit, so the target last recorded for the unit decides
  // which binding is cleared. With nothing recorded, GL_TEXTURE_2D is used.
  const uint32_t target = context->GetTextureUnitBinding(unit).target;
  // The unit stays active on return. Callers that clear unit 1 or 4 must select GL_TEXTURE0 again
  // afterwards.
  g_gl.glActiveTexture(GL_TEXTURE0 + unit);
  g_gl.glBindTexture(target != 0 ? target : GL_TEXTURE_2D, 0);
  zglTraceGLError("glBindTexture(0)");
  context->SetTextureUnitBinding(unit, 0, GL_TEXTURE_2D);
}

// Makes the program current and brings GL and the members to a known state. It returns 0 on
// success and 1 when there is no program or, without a context, when glUseProgram fails. The
// program has to come first because all the uniform uploads below act on the current one.
int ZGLOpenGLDefaultShader::BeginRendering() {
  if (GetProgram() == 0) {
    return 1;
  }
  if (GetContext() != nullptr) {
    GetContext()->UseProgram(this);
  } else {
    // Older errors are dropped first, so that the check below reports glUseProgram alone.
    zglClearGLErrors();
    g_gl.glUseProgram(GetProgram());
    if (zglCheckGLError("glUseProgram") != 0) {
      return 1;
    }
  }
  for (bool& enabled : m_attributeGroupsEnabled) {
    enabled = false;
  }
  using A = ZGLDefaultShaderAttribute;
  for (const int weights : {A::a_vVertexBoneWeight0, A::a_vVertexBoneWeight4, A::a_vVertexBoneWeight8,
                            A::a_vVertexBoneWeight12}) {
    DisableVertexAttribArray(m_attributeLocations[weights]);
  }
  // The perspective and model-view setters skip a matrix equal to their last upload. That holds
  // across calls because uniform values stay with the program object; a newly linked program needs
  // both uploaded flags false.
  SetPerspectiveMatrix(kCameraIdentity);
  SetCameraMatrix(kCameraIdentity);
  SetModelViewMatrix(kCameraIdentity, 0);
  UploadStartValues();
  ResetShadowUnits();
  ForgetTextureGroups();
  // The binding record lives in the context, so unit 0 can be cleared only when there is one. This
  // also leaves unit 0 active.
  if (GetContext() != nullptr) {
    UnbindTextureUnit(0);
  }
  return 0;
}

// Uses the unconditional helpers rather than the cached ones, so that GL and the cache agree
// afterwards whatever the cache held before.
void ZGLOpenGLDefaultShader::UploadStartValues() {
  Uniform1f(U::u_fpBorderOffset, 0.0f);
  Uniform1f(U::u_fpMorphApplication, 0.0f);
  Uniform1i(U::u_nBoneCount, 0);
  // A location of -1 means the linked program has no such active uniform, and then the two arrays
  // need not be built.
  if (m_variant.boneLimit > 0 && m_uniformLocations[U::u_mat3BoneRotation] >= 0) {
    SSystem::SArray<float> rotations;
    SSystem::SArray<float> translations;
    rotations.SetLength(m_variant.boneLimit * 9);
    translations.SetLength(m_variant.boneLimit * 3);
    for (unsigned i = 0; i < m_variant.boneLimit * 9; ++i) {
      // Ones fall on elements 0, 4 and 8 of each group of nine, giving one identity matrix per
      // bone. For i = 13, 13 % 9 is 4 and 4 % 4 is 0, so the middle of the second matrix's
      // diagonal is set.
      rotations[i] = (i % 9) % 4 == 0 ? 1.0f : 0.0f;
    }
    for (unsigned i = 0; i < m_variant.boneLimit * 3; ++i) {
      translations[i] = 0.0f;
    }
    // The count is in matrices, not floats: a limit of 2 sends 18 floats. GL_FALSE is fine here
    // because an identity equals its transpose.
    g_gl.glUniformMatrix3fv(m_uniformLocations[U::u_mat3BoneRotation], GLsizei(m_variant.boneLimit), GL_FALSE,
                            rotations.GetData());
    zglTraceGLError("glUniformMatrix3fv(u_mat3BoneRotation)");
    g_gl.glUniform3fv(m_uniformLocations[U::u_vBoneTranslate], GLsizei(m_variant.boneLimit), translations.GetData());
    zglTraceGLError("glUniform3fv(u_vBoneTranslate)");
  }
  if (m_variant.extendedAttributes) {
    Uniform1i(U::u_samplerVertex, 0);
    Uniform1i(U::u_bVertexMorphing, 0);
    Uniform1i(U::u_bVertexBoneInstance, 0);
  }
  Uniform3f(U::u_vEffectMulColor, 1, 1, 1);
  Uniform3f(U::u_vEffectAddColor, 0, 0, 0);
  Uniform1f(U::u_fpEffectAlpha, 1.0f);
  m_lights = LightBlock{};
  // The multiplying ambient colour is a product, so its neutral value is 1, whereas the added
  // ambient colour starts at 0.
  for (float& channel : m_lights.ambientMul) {
    channel = 1.0f;
  }
  Uniform3f(U::u_vLightAmbientColor, 0, 0, 0);
  Uniform3f(U::u_vLightAmbientColorMul, 1, 1, 1);
  Uniform1i(U::u_countLight, 0);
  g_gl.glUniform1iv(m_uniformLocations[U::u_typeLighting], kLightSlots, m_lights.types);
  zglTraceGLError(g_defaultShaderUniformLabels[U::u_typeLighting]);
  Uniform1i(U::u_bEnableFog, 0);
  // Slot 0 is a real light slot, so "off" has to be a negative number.
  for (int32_t& slot : m_shadows.slot) {
    slot = -1;
  }
  UploadShadowTable(m_shadows.slot);
  m_bShadowTableLive = true;
  UploadMaterialStartValues();
}

void ZGLOpenGLDefaultShader::SetPerspectiveMatrix(const S4DMatrix& matrix) {
  // The flag covers the first call, before the stored matrix matches anything in GL. The
  // comparison is by bytes, so 0.0 and -0.0 count as different and merely cost one more upload.
  if (m_bPerspectiveUploaded && std::memcmp(&matrix, &m_matPerspective, sizeof matrix) == 0) {
    return;
  }
  UniformMatrix4(U::u_mat4PerspectiveView, matrix);
  m_matPerspective = matrix;
  m_bPerspectiveUploaded = true;
}

// Only stores the values; no uniform is written here.
void ZGLOpenGLDefaultShader::SetScreenParameters(float x, float y, float z) {
  m_screenParameters[0] = x;
  m_screenParameters[1] = y;
  m_screenParameters[2] = z;
}

// Uploads the matrix, its inverse and the 3x3 part of both, so the four uniforms always describe
// the same camera. The matrix must be invertible. Unlike the perspective and model-view setters,
// this one does not skip a repeated matrix.
void ZGLOpenGLDefaultShader::SetCameraMatrix(const S4DMatrix& matrix) {
  S4DMatrix inverse;
  inverse.Inverse(matrix);
  UniformMatrix4(U::u_mat4CameraView, matrix);
  UniformRotation(U::u_mat3CameraViewForNormal, matrix);
  UniformMatrix4(U::u_mat4ICameraView, inverse);
  UniformRotation(U::u_mat3ICameraViewForNormal, inverse);
  m_matCamera = matrix;
}

void ZGLOpenGLDefaultShader::SetModelViewMatrix(const S4DMatrix& matrix, uint32_t invert) {
  if (!m_bModelViewUploaded || std::memcmp(&matrix, &m_matModelView, sizeof matrix) != 0) {
    UniformMatrix4(U::u_mat4ModelView, matrix);
    UniformRotation(U::u_mat3ModelViewForNormal, matrix);
    m_matModelView = matrix;
    m_bModelViewUploaded = true;
  }
  // Only the low byte of invert counts: 0x100 gives 1.0 and 0x101 gives -1.0. The sign is handled
  // outside the matrix test, so a change of sign alone still reaches GL.
  m_fpInverseNormal = (invert & 0xFF) != 0 ? -1.0f : 1.0f;
  CachedUniform1f(U::u_fpInverseNormal, m_fpInverseNormal);
}

// Fills one slot of the block in memory; SetLights uploads it. The slot must be below kLightSlots,
// which both loops in SetLights check. The type is stored whole, including bits outside
// lightTypeMask.
void ZGLOpenGLDefaultShader::StoreLight(int slot, const S3DLightEntry& entry) {
  LightBlock& b = m_lights;
  b.types[slot] = int32_t(entry.typeLight);
  b.colors[slot][0] = Red(entry.rgbColor);
  b.colors[slot][1] = Green(entry.rgbColor);
  b.colors[slot][2] = Blue(entry.rgbColor);
  b.brightness[slot] = entry.fpBrightness;
  b.attenuation[slot] = entry.fpAttenuationPower;
  b.angles[slot] = entry.fpAngle;
  b.gradations[slot] = entry.fpGradation;
  for (int i = 0; i < 3; ++i) {
    b.positions[slot][i] = entry.vecPosition[i];
    b.directions[slot][i] = entry.vecDirection[i];
  }
}

// Sorts the entries into ambient sums, counted lights and fog, then uploads the whole block. For
// the entries ambient, point, fog, spot, the point light gets slot 0 and the spot light slot 1,
// the count is 2, and the fog goes into slot 2. It also turns all shadows off, so SetShadowMaps
// has to follow it, not precede it.
void ZGLOpenGLDefaultShader::SetLights(const S3DLightEntry* entries, unsigned count) {
  LightBlock& b = m_lights;
  b = LightBlock{};
  for (float& channel : b.ambientMul) {
    channel = 1.0f;
  }
  // Maps an entry's index to its light slot, for SetShadowMaps to look up. In the example above it
  // ends as -1, 0, -1, 1. Entries that take no counted slot stay at -1.
  m_arrayLightSlots.SetLength(count);
  for (unsigned j = 0; j < count; ++j) {
    m_arrayLightSlots[j] = -1;
  }
  int used = 0;
  // The loop ends as soon as the last slot is filled, and entries after that point are not read by
  // it, whatever their type.
  for (unsigned j = 0; j < count && used < kLightSlots; ++j) {
    const S3DLightEntry& entry = entries[j];
    const uint32_t rgb = entry.rgbColor;
    switch (entry.typeLight & lightTypeMask) {
      case lightTypeAmbient:
        b.ambient[0] += Red(rgb);
        b.ambient[1] += Green(rgb);
        b.ambient[2] += Blue(rgb);
        break;
      case lightTypeAmbientMul:
        b.ambientMul[0] *= Red(rgb);
        b.ambientMul[1] *= Green(rgb);
        b.ambientMul[2] *= Blue(rgb);
        break;
      case lightTypeVector:
      case lightTypePoint:
      case lightTypeSpot: {
        // The entries are const and normalising works in place, hence the copy.
        S3DLightEntry copy = entry;
        NormaliseLightDirection(copy);
        StoreLight(used, copy);
        m_arrayLightSlots[j] = used++;
        break;
      }
      default:
        break;
    }
  }
  b.count = used;
  // Fog entries follow the counted lights: the GLSL finds them past the count.
  for (unsigned j = 0; j < count && used < kLightSlots; ++j) {
    if ((entries[j].typeLight & lightTypeMask) == lightTypeFog) {
      S3DLightEntry copy = entries[j];
      NormaliseLightDirection(copy);
      StoreLight(used++, copy);
    }
  }
  Uniform3f(U::u_vLightAmbientColor, b.ambient[0], b.ambient[1], b.ambient[2]);
  Uniform3f(U::u_vLightAmbientColorMul, b.ambientMul[0], b.ambientMul[1], b.ambientMul[2]);
  Uniform1i(U::u_countLight, b.count);
  const int32_t* u = m_uniformLocations;
  // All kLightSlots elements are sent, not just the used ones, so values from an earlier, longer
  // list do not stay behind in GL.
  g_gl.glUniform1iv(u[U::u_typeLighting], kLightSlots, b.types);
  g_gl.glUniform3fv(u[U::u_vLightColor], kLightSlots, &b.colors[0][0]);
  g_gl.glUniform1fv(u[U::u_fpLightBrightness], kLightSlots, b.brightness);
  g_gl.glUniform1fv(u[U::u_fpLightAttenuationPower], kLightSlots, b.attenuation);
  g_gl.glUniform3fv(u[U::u_vLightPosition], kLightSlots, &b.positions[0][0]);
  g_gl.glUniform3fv(u[U::u_vLightDirection], kLightSlots, &b.directions[0][0]);
  g_gl.glUniform1fv(u[U::u_fpLightAngle], kLightSlots, b.angles);
  g_gl.glUniform1fv(u[U::u_fpLightGradation], kLightSlots, b.gradations);
  zglTraceGLError("glUniform(u_typeLighting...u_fpLightGradation)");
  // The table names light slots, and those have just been dealt out anew, so the old assignments
  // would point at the wrong lights. With every slot at -1, GetShadowSubImage also returns null
  // until maps are set again.
  for (int32_t& slot : m_shadows.slot) {
    slot = -1;
  }
  UploadShadowTable(m_shadows.slot);
  const int units = GetContext()->GetCapabilities().textureUnits;
  if (units >= 2) {
    UnbindTextureUnit(1);
    // Unit 4 exists only when there are at least five units, as they count from 0. Units 1 and 4
    // are the two that shadow maps are bound to.
    if (units >= 5) {
      UnbindTextureUnit(4);
    }
    g_gl.glActiveTexture(GL_TEXTURE0);
  }
}

// Each entry k joins a light, by its index in the last SetLights call, to a layer of a shadow
// image. At most two images are used, on units 1 and 4, and entries that share an image must stand
// next to each other.
void ZGLOpenGLDefaultShader::SetShadowMaps(unsigned count, const S4DMatrix* matrices, const int32_t* lightIndices,
                                           const S3DShadowMapInfo* infos, ZGLImageObject* const* images,
                                           ZGLImageObject* const* subImages) {
  // Every entry of an earlier call goes first: an entry this call does not
  // fill must hold no second image, which may already have been freed.
  ShadowBlock& s = m_shadows;
  std::fill(std::begin(s.slot), std::end(s.slot), -1);
  std::fill(std::begin(s.unit), std::end(s.unit), 1);
  std::fill(std::begin(s.subImage), std::end(s.subImage), nullptr);
  ZGLOpenGLContext* context = GetContext();
  if (!zglHasEntryGroup(ZGLOpenGLEntryGroup::Multitexture) || context->GetCapabilities().textureUnits < 2) {
    return;
  }
  // This test must come before images[0] is read below. Uploading the cleared table is what turns
  // the shadows off.
  if (count == 0) {
    UploadShadowTable(s.slot);
    return;
  }
  // Entries beyond kShadowMapSlots are ignored, which keeps every index into the shadow block in
  // range.
  const int n = count < unsigned(kShadowMapSlots) ? int(count) : kShadowMapSlots;
  ZGLImageRect rect{};
  const ZGLOpenGLTextureBuffer::GLResource* first = ZGLOpenGLTextureBuffer::GetImageResource(context, images[0], &rect);
  if (first == nullptr || first->texture == 0) {
    UploadShadowTable(s.slot);
    UnbindTextureUnit(1);
    UnbindTextureUnit(4);
    g_gl.glActiveTexture(GL_TEXTURE0);
    return;
  }
  const ZGLImageObject* previous = nullptr;
  ZGLOpenGLTextureBuffer::GLResource* texture = nullptr;
  int distinct = 0;
  int unit = 0;
  int layer = 0;
  for (int k = 0; k < n; ++k) {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. The upper bound is the entry count of the last SetLights call.
    if (lightIndices[k] < 0 || unsigned(lightIndices[k]) >= m_arrayLightSlots.GetLength()) {
      continue;
    }
    // A run of equal images counts up the layers of one texture. Images A, A, B give unit 1 layers
    // 0 and 1, then unit 4 layer 0. With A, B, A the last entry is skipped, because it differs
    // from B and two images are already in use.
    if (images[k] == previous) {
      ++layer;
    } else {
      if (distinct >= 2) {
        continue;
      }
      unit = distinct == 0 ? 1 : 4;
      previous = images[k];
      // rect is refreshed together with the texture, and both serve all later entries of the same
      // run.
      texture = ZGLOpenGLTextureBuffer::GetImageResource(context, images[k], &rect);
      if (texture != nullptr && texture->texture == 0) {
        texture = nullptr;  // never committed on this context
      }
      if (texture != nullptr) {
        // BindShadowLayers binds to whichever unit is active, so the unit must be selected first.
        g_gl.glActiveTexture(GL_TEXTURE0 + unit);
        if (!BindShadowLayers(distinct, *texture)) {
          texture = nullptr;
        }
      }
      // Raised even when the image has no usable texture, so such an image still uses up one of
      // the two places. It has to stay after the bind, which takes the old value, 0 or 1, as its
      // index.
      ++distinct;
      layer = 0;
    }
    if (texture == nullptr) {
      continue;
    }
    // The looked-up slot is -1 when the index names an ambient or fog entry, and the shadow then
    // stays off although its other values are filled in.
    s.slot[k] = m_arrayLightSlots[unsigned(lightIndices[k])];
    s.unit[k] = unit;
    s.layer[k] = layer;
    s.moments[k] = (texture->storageInfo[0] & formatTypeMask) == kShadowMomentsFormat &&
                   texture->storageInfo[1] == kShadowMomentsBits;
    s.subImage[k] = subImages != nullptr ? subImages[k] : nullptr;
    ComputeShadowEntry(k, matrices[k], infos[k], *texture, rect);
  }
  const int32_t* u = m_uniformLocations;
  UploadShadowTable(s.slot);  // all of it: entries past n were enabled by an earlier call
  // From here on the first n elements are enough, because the entries after them are switched off
  // by the full table above.
  g_gl.glUniform1iv(u[U::u_iShadowmapDepthLayer], n, s.layer);
  g_gl.glUniform1iv(u[U::u_bShadowmapMoments], n, s.moments);
  g_gl.glUniform1iv(u[U::u_samplerShadowmap], n, s.unit);
  g_gl.glUniformMatrix4fv(u[U::u_mat4PerspectiveShadowmap], n, GL_TRUE, &s.perspective[0].m11);
  g_gl.glUniformMatrix4fv(u[U::u_mat4ModelViewShadowmap], n, GL_TRUE, &s.modelView[0].m11);
  g_gl.glUniform2fv(u[U::u_vShadowmapUnit], n, &s.texel[0][0]);
  g_gl.glUniform1fv(u[U::u_fpShadowmapFixErrorGap], n, s.fixGap);
  g_gl.glUniform1fv(u[U::u_fpShadowmapVarErrorGap], n, s.varGap);
  zglTraceGLError("glUniform(u_iEnableShadowmap...u_fpShadowmapVarErrorGap)");
  g_gl.glActiveTexture(GL_TEXTURE0);
}

// Binds a layered texture as it is, a flat one by way of a one-layer copy, and refuses any other
// target. Returning false makes the caller leave that image's entries off.
bool ZGLOpenGLDefaultShader::BindShadowLayers(int which, const ZGLOpenGLTextureBuffer::GLResource& texture) {
  uint32_t name = texture.texture;
  if (texture.target != GL_TEXTURE_2D_ARRAY) {
    name = texture.target == GL_TEXTURE_2D ? CopyShadowToLayers(which, texture.texture) : 0;
    if (name == 0) {
      return false;
    }
  }
  g_gl.glBindTexture(GL_TEXTURE_2D_ARRAY, name);
  // The record must name the array target, or UnbindTextureUnit would later clear the wrong
  // binding.
  GetContext()->SetTextureUnitBinding(which == 0 ? 1 : 4, name, GL_TEXTURE_2D_ARRAY);
  // Filter and wrap belong to the texture object, so a copy does not inherit them from the flat
  // texture and needs them set here.
  g_gl.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GLint(texture.filter));
  g_gl.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GLint(texture.filter));
  g_gl.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GLint(texture.wrap));
  g_gl.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GLint(texture.wrap));
  zglTraceGLError("glBindTexture(shadow map)");
  return true;
}

// Returns the name of a one-layer array texture holding the flat texture's level 0, or 0 on
// failure. The contents are copied on every call, while the storage is kept per index and reused.
// It works through the active unit's bindings.
uint32_t ZGLOpenGLDefaultShader::CopyShadowToLayers(int which, uint32_t flat) {
  if (g_gl.glCopyImageSubData == nullptr || g_gl.glTexImage3D == nullptr) {
    return 0;
  }
  GLint format = 0, width = 0, height = 0, depthBits = 0, stencilBits = 0;
  g_gl.glBindTexture(GL_TEXTURE_2D, flat);
  g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &depthBits);
  g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_STENCIL_SIZE, &stencilBits);
  // The flat texture was bound only for the queries, and the shadow unit is meant to carry the
  // array binding.
  g_gl.glBindTexture(GL_TEXTURE_2D, 0);
  if (width <= 0 || height <= 0) {
    return 0;
  }
  ShadowLayerCopy& copy = m_shadowLayerCopies[which];
  // New storage is needed only when the format or size changes. Going from 1024x1024 to 2048x2048
  // respecifies it under the same texture name.
  if (copy.texture == 0 || copy.format != format || copy.width != width || copy.height != height) {
    if (copy.texture == 0) {
      g_gl.glGenTextures(1, &copy.texture);
    }
    // The pixel format only names what no pixels would be: the storage
    // takes the flat texture's own format, so that the copy is exact.
    const GLenum pixels = stencilBits > 0 ? GL_DEPTH_STENCIL : depthBits > 0 ? GL_DEPTH_COMPONENT : GL_RGBA;
    // GL accepts GL_UNSIGNED_INT_24_8 only with GL_DEPTH_STENCIL, so this choice must follow the
    // same stencil test as the pixel format. A 24-bit depth, 8-bit stencil texture takes that
    // pair; a plain depth or colour texture takes GL_FLOAT.
    const GLenum type = stencilBits > 0 ? GL_UNSIGNED_INT_24_8 : GL_FLOAT;
    g_gl.glBindTexture(GL_TEXTURE_2D_ARRAY, copy.texture);
    g_gl.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, format, width, height, 1, 0, pixels, type, nullptr);
    // One level: complete (a copy needs that) without mipmaps.
    g_gl.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g_gl.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    copy = {copy.texture, format, width, height};
  }
  // Clears older errors so that the check after the copy judges the copy alone; any error there
  // becomes a return of 0.
  zglClearGLErrors();
  g_gl.glCopyImageSubData(flat, GL_TEXTURE_2D, 0, 0, 0, 0, copy.texture, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, width,
                          height, 1);
  return zglCheckGLError("glCopyImageSubData(shadow map)") == 0 ? copy.texture : 0;
}

// The context that owns the textures must be current. Each record is reset, so a second call does
// nothing and the next copy generates a new name.
void ZGLOpenGLDefaultShader::DeleteShadowLayerCopies() {
  for (ShadowLayerCopy& copy : m_shadowLayerCopies) {
    if (copy.texture != 0) {
      g_gl.glDeleteTextures(1, &copy.texture);
    }
    copy = {};
  }
}

// Gives null for an index out of range, for an entry that is off, and when no second images were
// passed. The pointer is the one handed to SetShadowMaps and is not owned here.
ZGLImageObject* ZGLOpenGLDefaultShader::GetShadowSubImage(int k) const {
  if (k < 0 || k >= kShadowMapSlots || m_shadows.slot[k] < 0) {
    return nullptr;
  }
  return m_shadows.subImage[k];
}

void ZGLOpenGLDefaultShader::ComputeShadowEntry(int k, const S4DMatrix& matrix, const S3DShadowMapInfo& info,
                                                const ZGLOpenGLTextureBuffer::GLResource& texture,
                                                const ZGLImageRect& rect) {
  ShadowBlock& s = m_shadows;
  const float w = float(rect.w), h = float(rect.h);
  const float S = info.zPersScreen, sc = info.zPersScale, zn = info.zPersNear, zf = info.zPersFar;
  if (S != 0.0f) {
    // Perspective case: the last row copies z into w. With near 1 and far 3 the depth terms are 2
    // and -3, so z = 1 gives -1 / 1 = -1 and z = 3 gives 3 / 3 = 1, the ends of GL's clip range.
    // Near and far must differ.
    s.perspective[k] = S4DMatrix{S * sc / (w / 2), 0, 0, 0, 0, -S * sc / (h / 2), 0, 0, 0, 0, (zf + zn) / (zf - zn),
                                 -2 * zf * zn / (zf - zn), 0, 0, 1, 0};
  } else {
    // Parallel case: w stays 1. With near 1 and far 3 the depth terms are 1 and -2, so z = 1 gives
    // -1 and z = 3 gives 1. With a scale of 1 and a width of 1024, x = 512 lands on 1.
    s.perspective[k] = S4DMatrix{2 * sc / w, 0, 0, 0, 0, -2 * sc / h, 0, 0, 0, 0, 2 / (zf - zn), (zn + zf) / (zn - zf),
                                 0, 0, 0, 1};
  }
  // Rows that take a world point into the shadow view.
  S3DMatrix r;
  info.GetViewRows(r);
  S4DMatrix view{};
  for (int i = 0; i < 3; ++i) {
    // The translation is the negated product of the rows and the light's position, which puts the
    // light at the origin of the view. With identity rows and a light at z = -5, m34 is 5 and the
    // light lands on 0.
    const double dot = r.At(i, 0) * info.vLight[0] + r.At(i, 1) * info.vLight[1] + r.At(i, 2) * info.vLight[2];
    view.At(i, 0) = float(r.At(i, 0));
    view.At(i, 1) = float(r.At(i, 1));
    view.At(i, 2) = float(r.At(i, 2));
    view.At(i, 3) = float(-dot);
  }
  view.m44 = 1.0f;
  view.Multiply(matrix);
  // The whole second row changes sign, translation included, which flips y. Both projections above
  // carry a negative y scale, so the two flips cancel; changing one without the other would turn
  // the shadow upside down.
  view.m21 = -view.m21;
  view.m22 = -view.m22;
  view.m23 = -view.m23;
  view.m24 = -view.m24;
  s.modelView[k] = view;
  const float textureWidth = float(texture.storageInfo[2]), textureHeight = float(texture.storageInfo[3]);
  // The step of one texel comes from the size of the whole texture, whereas the projections use
  // the image's rectangle. A width of 1024 gives 1/1024.
  s.texel[k][0] = 1.0f / textureWidth;
  s.texel[k][1] = 1.0f / textureHeight;
  // Stored as a factor just below 1 for a small gap: 0.01 becomes 0.99. The other gap is passed on
  // unchanged.
  s.fixGap[k] = 1.0f - info.fpFixErrorGap;
  s.varGap[k] = info.fpVarErrorGap;
}

}  // namespace ZorvikGL
