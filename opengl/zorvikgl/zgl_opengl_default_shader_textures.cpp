// The default shader's ten texture groups: which unit each image goes to,
// its binding kept across materials while image and unit stay, the scale
// and base uniforms of its place in the texture, and its sampler state.
#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"

namespace ZorvikGL {

namespace {

using U = ZGLDefaultShaderUniform;

// Whether the active unit still holds a flat texture: an upload between
// two draws binds the texture it fills on the upload unit and unbinds it
// afterwards, which the groups' records do not see. Other targets are
// taken as recorded.
bool TextureStillBound(uint32_t target, uint32_t name) {
  if (target != GL_TEXTURE_2D) {
    return true;
  }
  // The query reads whichever unit is active, so the caller must select the group's unit first. It
  // is made for flat textures only, because it asks the driver for state.
  GLint bound = 0;
  g_gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  return GLuint(bound) == name;
}

}  // namespace

// What sets one group apart from the common form.
struct ZGLOpenGLDefaultShader::GroupBinding {
  int sampler = -1;  // uniform given the unit on a new binding, or -1
  int scale = -1;    // u_v...TextureScale, or -1
  int base = -1;     // u_v...TextureBase, or -1
  // When set, BindGroup treats a unit at or past the fixed function's textureUnits as having no
  // image, which releases the group instead of binding it.
  bool checkUnit = true;
  bool keepUnit = false;     // leaves its unit active
  bool environment = false;  // no repeat; smoothing also by the argument
  // Permits mipmap filtering; it takes effect only if the texture's mipmaps have been made.
  bool mipmaps = true;
  // Read only when environment is set; the other groups take smoothing from the material's flags.
  bool smoothing = true;
  // flags is tested against the shading constants directly, while flags2 is tested against masks
  // passed through ShadingHighWord. Mixing the two words would test unrelated bits.
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  // Added to the image's position in the texture, in texels, before BindGroup divides by the
  // texture size.
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  // Out: the binding changed (per-binding uniforms to upload).
  mutable bool changed = false;
};

namespace {

// A material texture group's binding: its sampler, scale and base uniforms
// and the material's flags.
ZGLOpenGLDefaultShader::GroupBinding MaterialGroupBinding(int sampler, int scale, int base, uint32_t flags,
                                                          uint32_t flags2) {
  ZGLOpenGLDefaultShader::GroupBinding b;
  b.sampler = sampler;
  b.scale = scale;
  b.base = base;
  b.flags = flags;
  b.flags2 = flags2;
  return b;
}

// Texture targets are switched on and off only on the units of the fixed
// function (GL refuses it past them): arrays never, as the fixed function
// has none.
bool TextureTargetSwitches(const ZGLOpenGLContext* context, int unit, uint32_t target) {
  // With 8 fixed-function units, a flat texture on unit 7 is switched and one on unit 8 is only
  // bound.
  return target != GL_TEXTURE_2D_ARRAY && unit < context->GetCapabilities().textureUnits;
}

}  // namespace

// Clears the records without touching GL. The next BindGroup then finds no match for the group's
// texture and binds from scratch, uploading the per-binding uniforms again. ReleaseTextureGroup
// also skips unbinding the old unit, since the image is null.
void ZGLOpenGLDefaultShader::ForgetTextureGroups() {
  for (TextureGroup& group : m_groups) {
    group.image = nullptr;
    group.texture = nullptr;
  }
}

bool ZGLOpenGLDefaultShader::ReleaseTextureGroup(TextureGroup& group, int unit) {
  ZGLOpenGLContext* context = GetContext();
  bool changed = false;
  // ApplyMaterialTextures hands out units in ascending order, so a group moving to a higher unit
  // may find its old one already taken by an earlier group. Moving from unit 2 to 3 therefore
  // leaves unit 2 alone, while moving from 3 to 2 clears unit 3.
  if (group.image != nullptr && unit <= group.unit) {
    g_gl.glActiveTexture(GL_TEXTURE0 + group.unit);
    g_gl.glBindTexture(group.target, 0);
    if (TextureTargetSwitches(context, group.unit, group.target)) {
      g_gl.glDisable(group.target);
    }
    zglTraceGLError("glBindTexture(group,0)");
    // Bindings are recorded in the context for units 0 to 31 only; higher units are bound without
    // a record.
    if (group.unit <= 31) {
      context->SetTextureUnitBinding(group.unit, 0, GL_TEXTURE_2D);
    }
    changed = true;
  }
  // The new unit may still hold another group's texture of a different target. GL keeps one
  // binding per target on a unit, so binding the new texture would not displace it; it has to be
  // unbound and its target switched off explicitly.
  if (unit <= 31) {
    const ZGLOpenGLContext::TextureUnitBinding bound = context->GetTextureUnitBinding(unit);
    if (bound.name != 0 && bound.target != group.target) {
      g_gl.glActiveTexture(GL_TEXTURE0 + unit);
      g_gl.glBindTexture(bound.target, 0);
      if (TextureTargetSwitches(context, unit, bound.target)) {
        g_gl.glDisable(bound.target);
      }
      zglTraceGLError("glBindTexture(unit,0)");
      context->SetTextureUnitBinding(unit, 0, GL_TEXTURE_2D);
      changed = true;
    }
  }
  // The records are cleared even when nothing was unbound, so the old binding can't be taken for a
  // kept one later.
  group.image = nullptr;
  group.texture = nullptr;
  return changed;
}

// These parameters are stored in the texture bound to target on the active unit, so the caller
// must have that unit selected and the texture bound.
void ZGLOpenGLDefaultShader::SetSamplerParameters(bool smooth, bool mipmapped, bool repeat, uint32_t target) {
  // A mipmap filter on a texture without its mipmap levels would make it incomplete, so smoothing
  // without mipmaps falls back to GL_LINEAR. Without smoothing the filter is GL_NEAREST, whether
  // or not mipmaps exist.
  const GLint minFilter = smooth && mipmapped ? GL_LINEAR_MIPMAP_LINEAR : smooth ? GL_LINEAR : GL_NEAREST;
  g_gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
  g_gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
  g_gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  g_gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  // The third wrap direction is set for volumes only; an array's layer is selected by index and
  // doesn't wrap.
  if (target == GL_TEXTURE_3D) {
    g_gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  }
  zglTraceGLError("glTexParameteri(sampler)");
}

// Returns the group's texture, or null when nothing is bound. A kept binding skips the bind and
// the sampler and scale uploads, but its position, filters and wrapping are still brought up to
// date, since materials sharing a texture can differ in them.
ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLDefaultShader::BindGroup(TextureGroup& group, int unit,
                                                                      ZGLImageObject* image, bool enabled,
                                                                      const GroupBinding& b) {
  ZGLOpenGLContext* context = GetContext();
  // Reset first, so that the paths that bind nothing report no change through this mutable field
  // of the const argument.
  b.changed = false;
  // Clearing the image here sends the call to the release branch below, so a group pushed past the
  // last unit also lets go of its earlier binding.
  if (b.checkUnit && unit >= context->GetCapabilities().textureUnits) {
    image = nullptr;
    enabled = false;
  }
  ZGLOpenGLTextureBuffer::GLResource* texture = nullptr;
  if (enabled && image != nullptr) {
    // A group whose texture and unit stay keeps its binding, whichever
    // image object leads to it: references of one image (sprites showing
    // one shared picture) draw from one texture, and binding it again for
    // each would hand the driver new texture state for every draw. The
    // image's texture is asked for each time: it may have been made anew.
    ZGLImageRect rect{};
    ZGLOpenGLTextureBuffer::GLResource* current = ZGLOpenGLTextureBuffer::GetImageResource(context, image, &rect);
    // Selected after the resource lookup, so that TextureStillBound queries this group's unit
    // whatever was active before.
    g_gl.glActiveTexture(GL_TEXTURE0 + unit);
    // The GL name is compared as well as the resource pointer, because the same resource can carry
    // a newly made texture. The driver query stands last, so it runs only when the cheaper tests
    // already match.
    const bool kept = current != nullptr && current == group.texture && current->texture == group.name &&
                      group.unit == unit && TextureStillBound(group.target, group.name);
    bool changed = kept ? false : ReleaseTextureGroup(group, unit);
    // ReleaseTextureGroup may have left the group's old unit active, so the new one is selected
    // again before binding.
    g_gl.glActiveTexture(GL_TEXTURE0 + unit);
    context->SetUploadTextureUnit(unit);
    texture = current;
    // Updated even for a kept binding: another image in the same texture brings its own rectangle,
    // and the base uniform below is worked out from it.
    group.rect = rect;
    group.image = image;
    if (!kept) {
      group.texture = texture;
      group.name = texture != nullptr ? texture->texture : 0;
      changed = true;
    }
    group.unit = unit;
    if (texture != nullptr && texture->texture != 0) {
      // Set only after the release above, which needs the old target to unbind the previous
      // texture.
      group.target = texture->target;
      const float width = float(texture->storageInfo[2]), height = float(texture->storageInfo[3]);
      // Everything in this block depends on the texture and unit alone, so it is skipped for a
      // kept binding.
      if (changed) {
        if (TextureTargetSwitches(context, unit, group.target)) {
          g_gl.glEnable(group.target);
        }
        g_gl.glBindTexture(group.target, texture->texture);
        zglTraceGLError("glBindTexture(texture group)");
        if (unit <= 31) {
          context->SetTextureUnitBinding(unit, texture->texture, group.target);
        }
        if (b.sampler >= 0) {
          Uniform1i(b.sampler, unit);
        }
        if (b.scale >= 0) {
          // Coordinates in texels are scaled by the inverse size: a 256 by 128 texture gives 1/256
          // and 1/128. Coordinates already normalised keep a scale of 1.
          const bool normalised = (b.flags2 & ShadingHighWord(shadingNormalizedUVScale)) != 0;
          Uniform2f(b.scale, normalised ? 1.0f : 1.0f / width, normalised ? 1.0f : 1.0f / height);
        }
      }
      // A layer's rows lie below the layers before it in the image: its
      // place in the texture is in its own layer.
      const bool layered = group.target == GL_TEXTURE_3D || group.target == GL_TEXTURE_2D_ARRAY;
      // With layers 64 high, a rectangle at y 130 lies in layer 2 and starts at row 130 % 64 = 2
      // of it. The test on height avoids a modulo by zero.
      const int32_t layerY = layered && height > 0 ? group.rect.y % int32_t(height) : group.rect.y;
      const int32_t x = group.rect.x + b.offsetX, y = layerY + b.offsetY;
      // Position is compared in texels, but the uniform is a fraction of the texture size, so a
      // new binding uploads it even when the texels are equal. At x 32 with offset 8 in a texture
      // 256 wide, the base is 40/256 = 0.15625.
      if (b.base >= 0 && (changed || x != group.baseX || y != group.baseY)) {
        Uniform2f(b.base, float(x) / width, float(y) / height);
        group.baseX = x;
        group.baseY = y;
      }
      // Smoothing needs the shader's switch and the texture's own setting to agree; the last say
      // is the caller's argument for environment groups and the material's flag for the others.
      const bool smooth = m_switches.textureSmoothing && texture->smooth &&
                          (b.environment ? b.smoothing : (b.flags & shadingTextureSmoothing) != 0);
      // Tiling can be asked for by the material or by the texture itself, but environment groups
      // clamp in either case.
      const bool repeat = !b.environment && ((b.flags & shadingTextureTiling) != 0 || texture->tiling);
      // Set on each call, kept binding or not, because the state lives in the texture and the
      // previous material may have used it with other flags.
      SetSamplerParameters(smooth, b.mipmaps && texture->mipmapsMade, repeat, group.target);
      b.changed = changed;
    } else {
      // No texture for this context: the group stays released.
      group.image = nullptr;
      group.texture = nullptr;
      texture = nullptr;
    }
  } else if (group.image != nullptr) {
    // The group was bound before but is now switched off or without an image.
    ReleaseTextureGroup(group, unit);
  } else {
    // Nothing is bound and nothing wanted, so the call leaves without touching the active unit.
    return nullptr;
  }
  if (!b.keepUnit) {
    // Unit 0 is left active for the code that follows, unless the group asked to keep its own.
    g_gl.glActiveTexture(GL_TEXTURE0);
  }
  return texture;
}

void ZGLOpenGLDefaultShader::SetMaterialBlend(uint32_t flags2) {
  // When the renderer controls blending, the context's mode is left as it is.
  if (m_switches.rendererBlend) {
    return;
  }
  // Blend override → the context's blend index.
  static constexpr int kBlendIndex[7] = {2, 2, 0, 3, 1, 5, 4};
  // An override outside 0 to 6 falls back to index 2; an override of 4, for example, selects index
  // 1.
  int index = m_blendMode >= 0 && m_blendMode < 7 ? kBlendIndex[m_blendMode] : 2;
  // The material's additive flag counts only under the default mode, so an explicit override takes
  // precedence over it.
  if (m_blendMode == blendDefault && (flags2 & ShadingHighWord(shadingMakeBlendAdd)) != 0) {
    index = 0;
  }
  GetContext()->SetBlendMode(index);
}

ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLDefaultShader::BindMaterialTexture(ZGLImageObject* image,
                                                                                const int32_t* offset,
                                                                                uint32_t flags, uint32_t flags2) {
  TextureGroup& group = m_groups[groupMaterial];
  // Noted before BindGroup, which clears the group's image on release. It tells a texture just
  // lost from one that was never there.
  const bool had = group.image != nullptr;
  GroupBinding b;
  b.sampler = U::u_samplerMaterialTexture;
  b.scale = U::u_vMaterialTextureScale;
  b.base = U::u_vMaterialTextureBase;
  // GetMaterialTextureUnit may choose a unit past the fixed function's, which the usual check
  // would reject.
  b.checkUnit = false;
  b.keepUnit = true;
  b.flags = flags;
  b.flags2 = flags2;
  // A null offset means no shift.
  b.offsetX = offset != nullptr ? offset[0] : 0;
  b.offsetY = offset != nullptr ? offset[1] : 0;
  const bool enabled = (flags & shadingTextureMapping) != 0;
  ZGLOpenGLTextureBuffer::GLResource* texture = BindGroup(group, GetMaterialTextureUnit(), image, enabled, b);
  if (texture != nullptr) {
    // A texture of another kind than the lookup's would read as black: the
    // surface is drawn untextured instead.
    CachedUniform1i(U::u_bMaterialTexture, texture->target == m_materialLookup.target ? 1 : 0);
  } else if (had || !enabled || image == nullptr) {
    CachedUniform1i(U::u_bMaterialTexture, 0);
  }
  // Set on each call, with or without a texture, because blending depends on the material's flags.
  SetMaterialBlend(flags2);
  return texture;
}

ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLDefaultShader::BindLuminousTexture(int unit, ZGLImageObject* image,
                                                                                int, uint32_t flags,
                                                                                uint32_t flags2, float application) {
  TextureGroup& group = m_groups[groupLuminous];
  // Read before the bind, so the strength is reset to zero only on the call that takes the
  // luminous texture away.
  const bool had = group.image != nullptr;
  const GroupBinding b = MaterialGroupBinding(U::u_samplerLuminousTexture, U::u_vLuminousTextureScale, U::u_vLuminousTextureBase, flags, flags2);
  ZGLOpenGLTextureBuffer::GLResource* texture =
      BindGroup(group, unit, image, (flags & shadingLuminousTexture) != 0, b);
  if (texture != nullptr) {
    const float cached = m_uniformCache[U::u_fpLuminousTexture].v[0];
    // Changes below 0.01 are not uploaded: against a cached 0.50, a strength of 0.505 is ignored
    // and 0.52 is sent.
    if (application - cached >= 0.01f || cached - application >= 0.01f) {
      Uniform1f(U::u_fpLuminousTexture, application);
    }
  } else if (had) {
    CachedUniform1f(U::u_fpLuminousTexture, 0.0f);
  }
  return texture;
}

namespace {

// Whether a 3 × 4 matrix differs from the cache; the cache takes it.
bool EnvironmentMatrixChanged(const float (*matrix)[4], float (&cache)[3][4]) {
  bool changed = false;
  // The loops don't stop at the first difference, so the cache ends up a complete copy of the
  // matrix.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (cache[r][c] != matrix[r][c]) {
        cache[r][c] = matrix[r][c];
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace

void ZGLOpenGLDefaultShader::PointEnvironmentSamplers(bool cube, int sampler, int unit) {
  // GL refuses to draw while samplers of two types name one unit: the cube
  // sampler waits on the last unit, which no flat texture takes, and the
  // flat environment samplers wait on unit 0 beside the main texture.
  const int parking = GetContext()->GetCapabilities().textureUnits - 1;
  // With 8 units, an idle cube sampler waits on unit 7. The inner test keeps the index from going
  // negative when there are no units at all.
  CachedUniform1i(U::u_samplerEnvironmentCube, cube ? unit : parking > 0 ? parking : 0);
  for (const int flat : {U::u_samplerEnvironmentMapping, U::u_samplerViewportMapping}) {
    // At most one flat sampler gets the unit. A cube texture, or a sampler of -1, sends both of
    // them back to unit 0.
    CachedUniform1i(flat, !cube && flat == sampler ? unit : 0);
  }
}

void ZGLOpenGLDefaultShader::UploadEnvironmentMatrix(const float (*matrix)[4]) {
  // The null test comes first, so the comparison can read the matrix. The cache is updated by the
  // comparison itself, so the upload must follow whenever it reports a change.
  if (matrix == nullptr || !EnvironmentMatrixChanged(matrix, m_matEnvironmentCache)) {
    return;
  }
  // The upper-left 3 × 3, rows to rows of the GLSL matrix.
  const float columns[9] = {matrix[0][0], matrix[1][0], matrix[2][0], matrix[0][1], matrix[1][1],
                            matrix[2][1], matrix[0][2], matrix[1][2], matrix[2][2]};
  // GL reads the nine values column by column without transposing, so the first three, taken from
  // the matrix's first column, form the GLSL matrix's first column. The call writes to the program
  // in use, so this shader must be current.
  g_gl.glUniformMatrix3fv(m_uniformLocations[U::u_mat3EnvironmentMapping], 1, GL_FALSE, columns);
  zglTraceGLError(g_defaultShaderUniformLabels[U::u_mat3EnvironmentMapping]);
}

ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLDefaultShader::BindEnvironmentTexture(int unit, ZGLImageObject* image,
                                                                                   int mode, bool smoothing,
                                                                                   const float (*matrix)[4]) {
  TextureGroup& group = m_groups[groupEnvironment];
  const bool had = group.image != nullptr;
  GroupBinding b;
  // Sampler and scale stay at -1 because they depend on whether the texture is a cube, which is
  // known only after BindGroup; they are uploaded below on a new binding.
  b.base = U::u_vEnvMapingTextureBase;
  b.keepUnit = true;
  b.environment = true;
  b.smoothing = smoothing;
  ZGLOpenGLTextureBuffer::GLResource* texture = BindGroup(group, unit, image, image != nullptr && mode != 0, b);
  if (texture != nullptr) {
    const bool cube = texture->target == GL_TEXTURE_CUBE_MAP || texture->target == GL_TEXTURE_CUBE_MAP_NEGATIVE_X;
    if (b.changed) {
      PointEnvironmentSamplers(cube, cube ? U::u_samplerEnvironmentCube : U::u_samplerEnvironmentMapping, unit);
      // A cube texture sets type 3 whatever mode the caller passed.
      Uniform1i(U::u_typeEnvironmentMapping, cube ? 3 : mode);
      if (!cube) {
        // The scale is the part of the texture that the image covers: an image 128 wide in a
        // texture 512 wide gives 0.25. Cube textures are looked up by direction and need none.
        Uniform2f(U::u_vEnvMapingTextureScale, float(group.rect.w) / float(texture->storageInfo[2]),
                  float(group.rect.h) / float(texture->storageInfo[3]));
      }
    }
    // Runs for a kept binding too, since the matrix can change while the texture stays; its own
    // cache prevents repeated uploads.
    UploadEnvironmentMatrix(matrix);
  } else if (had) {
    // Type 0 turns the mapping off, and the samplers go back to their waiting units so that none
    // still names a unit handed to another group.
    CachedUniform1i(U::u_typeEnvironmentMapping, 0);
    PointEnvironmentSamplers(false, -1, 0);
  }
  return texture;
}

ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLDefaultShader::BindRefractionTexture(int unit, ZGLImageObject* image,
                                                                                  int mode, bool smoothing,
                                                                                  const float (*matrix)[4],
                                                                                  float ratio) {
  TextureGroup& group = m_groups[groupRefraction];
  const bool had = group.image != nullptr;
  GroupBinding b;
  b.base = U::u_vEnvMapingTextureBase;
  b.environment = true;
  b.smoothing = smoothing;
  // Minification uses plain linear filtering here, even if the texture has mipmaps.
  b.mipmaps = false;
  ZGLOpenGLTextureBuffer::GLResource* texture = BindGroup(group, unit, image, image != nullptr && mode != 0, b);
  if (texture != nullptr) {
    const bool cube = texture->target == GL_TEXTURE_CUBE_MAP || texture->target == GL_TEXTURE_CUBE_MAP_NEGATIVE_X;
    if (b.changed) {
      // Mode 4 reads the viewport map through its own flat sampler; the other flat modes share the
      // environment sampler.
      PointEnvironmentSamplers(cube,
                               cube        ? U::u_samplerEnvironmentCube
                               : mode == 4 ? U::u_samplerViewportMapping
                                           : U::u_samplerEnvironmentMapping,
                               unit);
      // The viewport map of mode 4 takes no image scale.
      if (!cube && mode != 4) {
        Uniform2f(U::u_vEnvMapingTextureScale, float(group.rect.w) / float(texture->storageInfo[2]),
                  float(group.rect.h) / float(texture->storageInfo[3]));
      }
      Uniform1i(U::u_typeEnvironmentRefraction, mode);
    }
    UploadEnvironmentMatrix(matrix);
    // The ratio and viewport parameter can change from one material to the next on the same
    // texture, so they go through the uniform cache on each call.
    CachedUniform1f(U::u_fpRefractionRatio, ratio);
    CachedUniform1f(U::u_fpRefractionParam, m_fpViewportParameter);
  } else if (had) {
    CachedUniform1i(U::u_typeEnvironmentRefraction, 0);
    PointEnvironmentSamplers(false, -1, 0);
  }
  return texture;
}

ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLDefaultShader::BindViewportDepthTexture(int unit, ZGLImageObject* image,
                                                                                     bool smoothing) {
  TextureGroup& group = m_groups[groupViewportDepth];
  const bool had = group.image != nullptr;
  GroupBinding b;
  b.checkUnit = false;
  b.environment = true;
  b.smoothing = smoothing;
  b.mipmaps = false;
  ZGLOpenGLTextureBuffer::GLResource* texture = BindGroup(group, unit, image, image != nullptr, b);
  // On a new binding the shader receives the size of one texel: a depth texture of 1024 by 512
  // gives 1/1024 and 1/512.
  if (texture != nullptr && b.changed) {
    Uniform1i(U::u_samplerViewportDepth, unit);
    Uniform2f(U::u_vViewportUnit, 1.0f / float(texture->storageInfo[2]), 1.0f / float(texture->storageInfo[3]));
  } else if (texture == nullptr && had) {
    // A zero unit tells the GLSL that no depth lies behind the viewport map.
    Uniform2f(U::u_vViewportUnit, 0.0f, 0.0f);
  }
  return texture;
}

ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLDefaultShader::BindNormalTexture(int unit, ZGLImageObject* image, int,
                                                                              uint32_t flags, uint32_t flags2,
                                                                              float application) {
  // The unnamed int parameter of this method is not used; the flags alone decide enabling,
  // filtering and tiling.
  const GroupBinding b = MaterialGroupBinding(U::u_samplerNormalTexture, U::u_vNormalTextureScale, U::u_vNormalTextureBase, flags, flags2);
  ZGLOpenGLTextureBuffer::GLResource* texture =
      BindGroup(m_groups[groupNormal], unit, image, (flags & shadingNormalTexture) != 0, b);
  if (texture != nullptr) {
    const float cached = m_uniformCache[U::u_fpNormalTexture].v[0];
    if (application - cached >= 0.01f || cached - application >= 0.01f) {
      Uniform1f(U::u_fpNormalTexture, application);
    }
  } else if (image == nullptr) {
    CachedUniform1f(U::u_fpNormalTexture, 0.0f);
  }
  return texture;
}

ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLDefaultShader::BindHeightTexture(int unit, ZGLImageObject* image, int,
                                                                              uint32_t flags, uint32_t flags2,
                                                                              float height) {
  const GroupBinding b = MaterialGroupBinding(U::u_samplerHeightTexture, U::u_vHeightTextureScale, U::u_vHeightTextureBase, flags, flags2);
  ZGLOpenGLTextureBuffer::GLResource* texture =
      BindGroup(m_groups[groupHeight], unit, image, (flags & shadingHeightTexture) != 0, b);
  if (texture != nullptr) {
    // The height reaches the shader as given; the caller has already combined the texture's two
    // factors.
    CachedUniform1f(U::u_fpBumpHeight, height);
  } else if (image == nullptr) {
    CachedUniform1f(U::u_fpBumpHeight, 0.0f);
  }
  return texture;
}

ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLDefaultShader::BindAlphaTexture(int unit, ZGLImageObject* image, int,
                                                                             uint32_t flags, uint32_t flags2,
                                                                             float coefficient, float base) {
  const GroupBinding b = MaterialGroupBinding(U::u_samplerAlphaMapping, U::u_vAlphaMapingTextureScale, U::u_vAlphaMapingTextureBase, flags, flags2);
  ZGLOpenGLTextureBuffer::GLResource* texture =
      BindGroup(m_groups[groupAlpha], unit, image, (flags & shadingAlphaTexture) != 0, b);
  if (texture != nullptr) {
    // Coefficient and base are sent only while a texture is bound, since the flag set here tells
    // the shader to use it.
    CachedUniform1i(U::u_bMaterialAlphaTexture, 1);
    CachedUniform1f(U::u_fpAlphaCoefficient, coefficient);
    CachedUniform1f(U::u_fpAlphaBase, base);
  } else if (image == nullptr) {
    CachedUniform1i(U::u_bMaterialAlphaTexture, 0);
  }
  return texture;
}

ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLDefaultShader::BindSpecularTexture(int unit, ZGLImageObject* image,
                                                                                uint32_t enabling, uint32_t flags,
                                                                                uint32_t flags2) {
  const GroupBinding b = MaterialGroupBinding(U::u_samplerSpecularTexture, U::u_vSpecularTextureScale, U::u_vSpecularTextureBase, flags, flags2);
  // The enabling bits come as a separate argument, so a caller can decide the mapping
  // independently of flags2, which still controls the UV scale.
  ZGLOpenGLTextureBuffer::GLResource* texture =
      BindGroup(m_groups[groupSpecular], unit, image, (enabling & ShadingHighWord(shadingSpecularMapping)) != 0, b);
  if (texture != nullptr) {
    CachedUniform1i(U::u_bMaterialSpecularTexture, 1);
  } else if (image == nullptr) {
    CachedUniform1i(U::u_bMaterialSpecularTexture, 0);
  }
  return texture;
}

ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLDefaultShader::BindGlobalAOTexture(int unit, ZGLImageObject* image,
                                                                                uint32_t flags, uint32_t flags2) {
  // With scale and base at -1, BindGroup uploads no coordinate transform for this group, only its
  // sampler.
  const GroupBinding b = MaterialGroupBinding(U::u_samplerGlobalAOTexture, -1, -1, flags, flags2);
  ZGLOpenGLTextureBuffer::GLResource* texture =
      BindGroup(m_groups[groupGlobalAO], unit, image, (flags2 & ShadingHighWord(shadingGlobalAOLightmap)) != 0, b);
  if (texture != nullptr) {
    CachedUniform1i(U::u_bMaterialGlobalAOTexture, 1);
  } else if (image == nullptr) {
    CachedUniform1i(U::u_bMaterialGlobalAOTexture, 0);
  }
  return texture;
}

// Binds the groups in a fixed order, with n as a running index into the unit list. Only a group
// that got a texture advances it, so the units stay packed: if the environment binds and the
// refraction and depth don't, the luminous texture takes the very next index.
void ZGLOpenGLDefaultShader::ApplyMaterialTextures(const S3DMaterial& material, bool backSide, uint32_t flags,
                                                   uint32_t flags2) {
  auto slot = [&](uint32_t kind) { return material.FindTexture(backSide, kind); };
  auto image = [&](uint32_t kind, bool wanted) -> ZGLImageObject* {
    // An unwanted texture yields a null image, which makes the Bind method release the group if it
    // was bound.
    const S3DMaterial::Texture* found = wanted ? slot(kind) : nullptr;
    return found != nullptr ? found->pImage : nullptr;
  };
  auto application = [&](uint32_t kind, float none) {
    const S3DMaterial::Texture* found = slot(kind);
    return found != nullptr ? found->fpApply : none;
  };
  uint32_t n = GetTextureUnitCount();
  auto unit = [&]() { return int(GetTextureUnit(n)); };
  // The Bind call in the argument runs first, with the current index, and only then is n advanced
  // by its result.
  auto next = [&](const void* bound) { n += bound != nullptr ? 1 : 0; };

  // The main texture takes its unit from GetMaterialTextureUnit, not from the running index.
  BindMaterialTexture(image(textureMain, (flags & shadingTextureMapping) != 0), nullptr, flags, flags2);
  // Must follow the main binding, because the depth coordinate is worked out from the texture that
  // group now holds.
  UploadMaterialTextureZ(material);
  // One index is skipped here, so the groups after it start one unit further on.
  if (m_variant.extendedAttributes) {
    ++n;
  }
  ZGLImageObject* environment = nullptr;
  int mode = 2;
  // The global environment takes precedence: when its flag is set, the material's own environment
  // texture is not looked at, even if the global one is null.
  if ((flags & shadingGEnvironmentMapping) != 0) {
    environment = m_pGlobalEnvironment;
    mode = m_nGlobalEnvironmentMode;
  } else if ((flags & shadingEnvironmentMapping) != 0) {
    environment = image(textureEnvironment, true);
  }
  next(BindEnvironmentTexture(unit(), environment, mode, true, m_matEnvironment));
  // If one condition fails, a null image is passed below and the refraction group is released.
  const bool refract = (flags2 & ShadingHighWord(shadingRefractEnvMapping)) != 0 && m_pViewport != nullptr && m_nViewportMode != 0;
  const float ratio = m_pAppliedSurface != nullptr ? m_pAppliedSurface->fpRefraction : 0.0f;
  next(BindRefractionTexture(unit(), refract ? m_pViewport : nullptr, refract ? m_nViewportMode : 2, true,
                             m_matEnvironment, ratio));
  // Depth accompanies the viewport map in mode 4 only.
  next(BindViewportDepthTexture(unit(), refract && m_nViewportMode == 4 ? m_pViewportDepth : nullptr, true));
  next(BindLuminousTexture(unit(), image(textureLuminous, (flags & shadingLuminousTexture) != 0), 0, flags, flags2,
                           application(textureLuminous, 0.0f)));
  const S3DMaterial::Texture* alpha = slot(textureAlpha);
  // Without an alpha entry the image is null too, so the stand-by values 1 and 0 are not uploaded.
  next(BindAlphaTexture(unit(), image(textureAlpha, (flags & shadingAlphaTexture) != 0), 0, flags, flags2,
                        alpha != nullptr ? alpha->fpApply : 1.0f, alpha != nullptr ? alpha->fpParam1 : 0.0f));
  next(BindNormalTexture(unit(), image(textureNormal, (flags & shadingNormalTexture) != 0), 0, flags, flags2,
                         application(textureNormal, 0.0f)));
  const S3DMaterial::Texture* height = slot(textureHeight);
  // The bump height is the product of two fields of the texture entry: 0.5 and 4 give 2.
  next(BindHeightTexture(unit(), image(textureHeight, (flags & shadingHeightTexture) != 0), 0, flags, flags2,
                         height != nullptr ? height->fpApply * height->fpParam1 : 0.0f));
  next(BindSpecularTexture(unit(), image(textureSpecular, (flags2 & ShadingHighWord(shadingSpecularMapping)) != 0),
                           flags2 & ShadingHighWord(shadingSpecularMapping), flags, flags2));
  next(BindGlobalAOTexture(unit(), image(textureGlobalAO, (flags2 & ShadingHighWord(shadingGlobalAOLightmap)) != 0), flags, flags2));
  // Later uploads are pointed at the index after the last one counted, so that filling a texture
  // doesn't displace one of the groups just bound from the running index.
  GetContext()->SetUploadTextureUnit(unit());
}

int ZGLOpenGLDefaultShader::GetMaterialTextureUnit() const {
  // A flat main texture shares unit 0 with the waiting flat environment samplers, which have the
  // same type.
  if (m_materialLookup.target == GL_TEXTURE_2D) {
    return 0;
  }
  // The material groups stop below the fixed function's units, and the
  // cube sampler waits on the last of those.
  const ZGLOpenGLContext::Capabilities& caps = GetContext()->GetCapabilities();
  // With 32 image units and 8 fixed-function units the main texture goes to unit 31, clear of the
  // other groups.
  if (caps.textureImageUnits > caps.textureUnits) {
    return caps.textureImageUnits - 1;
  }
  // With 8 units of both kinds the result is 6, leaving 7 to the waiting cube sampler; with two
  // units or fewer only 0 is left.
  return caps.textureUnits > 2 ? caps.textureUnits - 2 : 0;
}

void ZGLOpenGLDefaultShader::UploadMaterialTextureZ(const S3DMaterial& material) {
  // A negative location means that the lookup has no such uniform.
  if (m_materialLookup.zLocation < 0) {
    return;
  }
  // An infinite or NaN value becomes 0. NaN would also never equal the cached value and would be
  // uploaded on each call.
  float z = std::isfinite(material.fpSubTextureZ) ? material.fpSubTextureZ : 0.0f;
  const ZGLOpenGLTextureBuffer::GLResource* texture = m_groups[groupMaterial].texture;
  if (texture != nullptr && texture->target == GL_TEXTURE_3D) {
    // Slice s is sampled at its centre.
    z = (z + 0.5f) / float(std::max(texture->layers, 1u));
  }
  // The final value is compared, not the material's field, so the same slice is sent again when a
  // volume with another layer count is bound.
  if (z == m_fpMaterialTextureZ) {
    return;
  }
  g_gl.glUniform1f(m_materialLookup.zLocation, z);
  zglTraceGLError("glUniform(u_fpMaterialTextureZ)");
  m_fpMaterialTextureZ = z;
}

}  // namespace ZorvikGL
