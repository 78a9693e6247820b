// The GLSL program's uniforms: declaration, lazy uploads, sampler and image
// units, and what EndUse lets go.
#include <cstring>

#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"
#include "opengl/zorvikgl/zgl_opengl_shader_program.h"

namespace ZorvikGL {

namespace {

// Keeps the values of a GLSL program's uniforms and sends them to GL late. AddUniform ties a name
// to its location and hands out texture and image units. SetUniform stores a value and sends it at
// once if the program is current on the GL thread; otherwise the value stays flagged until
// BeginUse runs UpdateUniforms. UploadUniform chooses the GL calls by type. Samplers and images
// are stored as plain image pointers, which EndUse zeroes while it unbinds their units, so they
// have to be set again for the next use.
ZGLImageObject* ProgramUniformImage(const ZGLOpenGLShaderProgram::UniformBinding* binding, uint32_t element) {
  ZGLImageObject* image;
  std::memcpy(&image, static_cast<const uint8_t*>(binding->GetData()) + element * sizeof image, sizeof image);
  return image;
}

// False means there is nothing to bind: no image, no hook installed, or a hook that gave no
// texture. Both upload methods then skip the element and go on with the next one.
bool ProgramImageTexture(ZGLOpenGLContext* context, ZGLImageObject* image, ZGLOpenGLTextureBinding& texture) {
  return image != nullptr && g_openGLDeviceHooks.pfnGetImageTexture != nullptr &&
         g_openGLDeviceHooks.pfnGetImageTexture(context, image, &texture);
}

}  // namespace

// The program must be linked already, because the location is asked here. A name that already
// holds a value is left alone, so declaring it twice neither loses the value nor uses up more
// units.
void ZGLOpenGLShaderProgram::AddUniform(const char16_t* name, uint32_t type, uint32_t count) {
  const int found = m_mapUniforms.Find(name);
  if (found >= 0 && m_mapUniforms.GetValueAt(static_cast<unsigned>(found))->HasValue()) {
    return;
  }
  SSystem::SArray<char> text;
  SSystem::SString(name).ToMultiByteString(text);
  const GLint location = text.GetLength() != 0 ? g_gl.glGetUniformLocation(m_nProgram, text.GetData()) : -1;
  zglTraceGLError("glGetUniformLocation");
  // GL answers -1 for a name that is no active uniform, which includes one the GLSL compiler
  // dropped as unused. Such a name gets no entry, and setting it later just returns 1.
  if (location < 0 || type >= uniformTypeCount) {
    return;
  }
  auto* binding = new UniformBinding;
  binding->location = location;
  binding->Allocate(type, count);
  // Units are handed out in runs, one for each array element. From a counter of 0, a single
  // sampler takes index 0 and a following array of 3 takes 1 to 3, which leaves the counter at 4.
  // Images have a counter of their own, as GL numbers image units apart from texture units.
  if (type == uniformSampler) {
    binding->textureUnitIndex = m_nTextureUnitCount;
    m_nTextureUnitCount += count;
  } else if (UniformValue::IsResourceType(type)) {
    binding->imageUnit = m_nImageUnitCount;
    m_nImageUnitCount += count;
    binding->imageAccess = type == uniformImageRead ? GL_READ_ONLY : type == uniformImageWrite ? GL_WRITE_ONLY
                                                                                               : GL_READ_WRITE;
  }
  // Only an entry without a value gets this far. It is removed before the insert, so that the name
  // does not end up with two entries.
  if (found >= 0) {
    m_mapUniforms.RemoveAt(static_cast<unsigned>(found));
  }
  m_mapUniforms.Insert(name, binding);
  m_bUniformsChanged = true;
}

int ZGLOpenGLShaderProgram::FindUniform(const char16_t* name) const { return m_mapUniforms.Find(name); }

int ZGLOpenGLShaderProgram::SetUniformByName(const char16_t* name, uint32_t type, const void* data,
                                             uint32_t count) {
  // One lock covers both the look-up and the store: an index holds only while the map stays as it
  // is, and AddUniform can remove and insert entries. SetUniform takes no lock of its own.
  SSystem::SCriticalSection::Scope scope(m_lockShader);
  return SetUniform(FindUniform(name), type, data, count);
}

// Returns 1 for an index out of range, an entry without a value or a type that does not fit. A
// negative index is refused here, so callers can pass on the result of FindUniform unchecked.
int ZGLOpenGLShaderProgram::SetUniform(int index, uint32_t type, const void* data, uint32_t count) {
  if (index < 0 || static_cast<unsigned>(index) >= m_mapUniforms.GetLength()) {
    return 1;
  }
  UniformBinding* binding = m_mapUniforms.GetValueAt(static_cast<unsigned>(index));
  if (binding == nullptr || !binding->HasValue() || type >= uniformTypeCount) {
    return 1;
  }
  const uint32_t held = binding->GetType();
  const bool resource = UniformValue::IsResourceType(type);
  // The type must be the declared one, with one exception: uniformSampler is also accepted for the
  // types between it and uniformTypeCount, the image types, since both kinds store image pointers.
  if (type != held && !(type == uniformSampler && held > uniformSampler && held < uniformTypeCount)) {
    return 1;
  }
  // Remembered before this call raises the flag. If the value is sent at once, the old state comes
  // back: still true when another uniform is waiting. Clearing the flag instead would make
  // UpdateUniforms skip that other one.
  const bool previous = m_bUniformsChanged;
  const bool changed = binding->UpdateValue(type, data, count);
  if (resource) {
    // The same image may hold new pixels: a resource is bound again.
    binding->SetChanged(true);
    m_bUniformsChanged = true;
  } else if (changed) {
    m_bUniformsChanged = true;
  }
  // The glUniform calls act on the program in use and belong to the GL thread. In any other case
  // the value stays stored and flagged, which also counts as success.
  if (m_pContext == nullptr || m_pContext->GetCurrentProgram() != this || !m_pContext->IsOnRenderThread()) {
    return 0;
  }
  const int result = UploadUniform(binding);
  if (result == 0) {
    m_bUniformsChanged = previous;
  }
  return result;
}

void ZGLOpenGLShaderProgram::BeginUse() { UpdateUniforms(); }

void ZGLOpenGLShaderProgram::UpdateUniforms() {
  // Leaves before taking the lock when nothing has changed, which keeps repeated use of a program
  // cheap.
  if (!m_bUniformsChanged) {
    return;
  }
  SSystem::SCriticalSection::Scope scope(m_lockShader);
  for (unsigned i = 0; i < m_mapUniforms.GetLength(); ++i) {
    UniformBinding* binding = m_mapUniforms.GetValueAt(i);
    if (binding->IsChanged()) {
      UploadUniform(binding);
    }
  }
  m_bUniformsChanged = false;
}

// The program must be current. GL errors are only traced, so the changed mark is cleared even
// after one; an unknown type returns 1 and keeps its mark.
int ZGLOpenGLShaderProgram::UploadUniform(UniformBinding* binding) {
  const GLint location = binding->location;
  const auto count = static_cast<GLsizei>(binding->GetCount());
  // GL counts elements, not floats: an array of two vec3 values is six floats in a row, passed
  // with a count of 2.
  const auto* f = static_cast<const GLfloat*>(binding->GetData());
  switch (binding->GetType()) {
    case uniformInt: {
      const auto* i = static_cast<const GLint*>(binding->GetData());
      count == 1 ? g_gl.glUniform1i(location, i[0]) : g_gl.glUniform1iv(location, count, i);
      zglTraceGLError("glUniform1i");
      break;
    }
    case uniformFloat:
      count == 1 ? g_gl.glUniform1f(location, f[0]) : g_gl.glUniform1fv(location, count, f);
      zglTraceGLError("glUniform1f");
      break;
    case uniformVec2:
      count == 1 ? g_gl.glUniform2f(location, f[0], f[1]) : g_gl.glUniform2fv(location, count, f);
      zglTraceGLError("glUniform2f");
      break;
    case uniformVec3:
      count == 1 ? g_gl.glUniform3f(location, f[0], f[1], f[2]) : g_gl.glUniform3fv(location, count, f);
      zglTraceGLError("glUniform3f");
      break;
    case uniformVec4:
      count == 1 ? g_gl.glUniform4f(location, f[0], f[1], f[2], f[3]) : g_gl.glUniform4fv(location, count, f);
      zglTraceGLError("glUniform4f");
      break;
    case uniformMat2:
    case uniformMat3:
    case uniformMat4:
      UploadMatrices(binding);
      break;
    case uniformSampler:
      UploadSamplers(binding);
      break;
    case uniformImageRead:
    case uniformImageWrite:
    case uniformImageReadWrite:
      UploadImages(binding);
      break;
    default:
      return 1;
  }
  binding->SetChanged(false);
  return 0;
}

void ZGLOpenGLShaderProgram::UploadMatrices(UniformBinding* binding) {
  const uint32_t type = binding->GetType();
  const unsigned n = type == uniformMat2 ? 2 : type == uniformMat3 ? 3 : 4;
  const unsigned count = binding->GetCount();
  // Room for all elements at once, as they go to GL in a single call: two 3 × 3 matrices need 18
  // floats.
  m_arrayMatrixScratch.SetLength(count * n * n);
  const auto* rows = static_cast<const float*>(binding->GetData());
  float* columns = m_arrayMatrixScratch.GetData();
  // The engine stores its (column-vector) matrices row after row; GL reads
  // them column after column, so each is transposed.
  for (unsigned m = 0; m < count; ++m) {
    for (unsigned r = 0; r < n; ++r) {
      for (unsigned c = 0; c < n; ++c) {
        // A 2 × 2 matrix stored as 1, 2, 3, 4 is written as 1, 3, 2, 4. Because the swap is done
        // here, the calls below pass GL_FALSE for the transpose argument.
        columns[m * n * n + r * n + c] = rows[m * n * n + c * n + r];
      }
    }
  }
  const GLint location = binding->location;
  const auto matrices = static_cast<GLsizei>(count);
  if (n == 2) {
    g_gl.glUniformMatrix2fv(location, matrices, GL_FALSE, columns);
    zglTraceGLError("glUniformMatrix2fv");
  } else if (n == 3) {
    g_gl.glUniformMatrix3fv(location, matrices, GL_FALSE, columns);
    zglTraceGLError("glUniformMatrix3fv");
  } else {
    g_gl.glUniformMatrix4fv(location, matrices, GL_FALSE, columns);
    zglTraceGLError("glUniformMatrix4fv");
  }
}

void ZGLOpenGLShaderProgram::UploadSamplers(UniformBinding* binding) {
  const unsigned count = binding->GetCount();
  SSystem::SArray<GLint> units;
  for (unsigned i = 0; i < count; ++i) {
    const uint32_t unit = GetTextureUnit(binding->textureUnitIndex + i);
    units.Add(static_cast<GLint>(unit));
    g_gl.glActiveTexture(GL_TEXTURE0 + unit);
    zglTraceGLError("glActiveTexture(GL_TEXTUREx)");
    // A single sampler is set here; an array is set after the loop in one call, once all its units
    // are known.
    if (count == 1) {
      g_gl.glUniform1i(binding->location, static_cast<GLint>(unit));
      zglTraceGLError("glUniform1i");
    }
    // An element without a texture keeps its unit.
    ZGLOpenGLTextureBinding texture{};
    if (!ProgramImageTexture(m_pContext, ProgramUniformImage(binding, i), texture)) {
      continue;
    }
    // An array texture is left out because GL_TEXTURE_2D_ARRAY is not a target that glEnable
    // accepts.
    if (texture.target != GL_TEXTURE_2D_ARRAY) {
      g_gl.glEnable(texture.target);
      // Core contexts have no texture enables: the error is only traced.
      zglTraceGLError("glEnable(GL_TEXTURE_2D)");
    }
    g_gl.glBindTexture(texture.target, texture.name);
    zglTraceGLError("glBindTexture(GL_TEXTURE_2D)");
    // A mipmap filter on a texture without its levels makes the texture incomplete, so it is
    // chosen only when the levels exist. Magnification has no mipmap modes and takes the plain
    // filter.
    const GLenum minFilter = texture.mipmaps && texture.smooth ? GL_LINEAR_MIPMAP_LINEAR : texture.filter;
    g_gl.glTexParameteri(texture.target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    zglTraceGLError("glTexParameteri(GL_TEXTURE_2D,GL_TEXTURE_MIN_FILTER)");
    g_gl.glTexParameteri(texture.target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(texture.filter));
    zglTraceGLError("glTexParameteri(GL_TEXTURE_2D,GL_TEXTURE_MAG_FILTER)");
    g_gl.glTexParameteri(texture.target, GL_TEXTURE_WRAP_S, static_cast<GLint>(texture.wrap));
    zglTraceGLError("glTexParameteri(GL_TEXTURE_2D,GL_TEXTURE_WRAP_S)");
    g_gl.glTexParameteri(texture.target, GL_TEXTURE_WRAP_T, static_cast<GLint>(texture.wrap));
    zglTraceGLError("glTexParameteri(GL_TEXTURE_2D,GL_TEXTURE_WRAP_T)");
    // EndUse reads this record to learn what to unbind and on which target. A unit beyond the
    // table is bound but not recorded.
    if (m_pContext != nullptr && unit < ZGLOpenGLContext::kTextureUnitCount) {
      m_pContext->SetTextureUnitBinding(static_cast<int>(unit), texture.name, texture.target);
    }
  }
  if (count > 1) {
    g_gl.glUniform1iv(binding->location, static_cast<GLsizei>(count), units.GetData());
    zglTraceGLError("glUniform1iv");
  }
  // Back to unit 0, so that a later bind that selects no unit does not replace a sampler's
  // texture.
  g_gl.glActiveTexture(GL_TEXTURE0);
  zglTraceGLError("glActiveTexture(GL_TEXTURE0)");
}

void ZGLOpenGLShaderProgram::UploadImages(UniformBinding* binding) {
  if (!zglHasEntryGroup(ZGLOpenGLEntryGroup::ComputeShader)) {
    return;
  }
  // Each element reads its own unit: without the unit values every image
  // uniform of a program would share unit 0.
  SSystem::SArray<GLint> units;
  for (unsigned i = 0; i < binding->GetCount(); ++i) {
    units.Add(static_cast<GLint>(binding->imageUnit + i));
  }
  g_gl.glUniform1iv(binding->location, static_cast<GLsizei>(units.GetLength()), units.GetData());
  zglTraceGLError("glUniform1iv");
  for (unsigned i = 0; i < binding->GetCount(); ++i) {
    ZGLImageObject* image = ProgramUniformImage(binding, i);
    ZGLOpenGLTextureBinding texture{};
    if (!ProgramImageTexture(m_pContext, image, texture)) {
      continue;
    }
    binding->imageFormat = ImageUnitFormat(image);
    const bool layered = (image->GetBufferFlags() & 0x3000) != 0;
    // Binds level 0. With layered set, the shader can address all layers and GL ignores the layer
    // argument; otherwise it sees layer 0 only.
    g_gl.glBindImageTexture(binding->imageUnit + i, texture.name, 0, layered ? GL_TRUE : GL_FALSE, 0,
                            binding->imageAccess, binding->imageFormat);
    zglTraceGLError("glBindImageTexture");
  }
}

// Chooses by type code and depth together: gray at 8 bits gives GL_R8, gray with alpha at 16 bits
// GL_RG8. An image without info, or a pair not listed here, falls back to GL_RGBA8.
uint32_t ZGLOpenGLShaderProgram::ImageUnitFormat(ZGLImageObject* image) {
  ZGLImageInfo info{};
  if (image == nullptr || image->GetImageInfo(&info) != 0) {
    return GL_RGBA8;
  }
  const uint32_t code = info.format & formatTypeMask;
  const bool alpha = (info.format & formatFlagAlpha) != 0;
  if (code == formatGray && info.depth == 8) {
    return GL_R8;
  }
  if (code == formatGray && alpha && info.depth == 16) {
    return GL_RG8;
  }
  if ((code == formatZ || code == 0x4002) && info.depth == 32) {
    return GL_R32F;
  }
  if (code == 0x4002 && alpha && info.depth == 64) {
    return GL_RG32F;
  }
  return code == 0x4003 ? GL_RGBA32F : GL_RGBA8;
}

// Marks the binding changed only if it held something, so one that is already empty causes no new
// upload. The pointers are just forgotten, nothing is released, and m_bUniformsChanged is left as
// it was.
void ZGLOpenGLShaderProgram::ZeroResourceValue(UniformBinding* binding) {
  auto* data = static_cast<uint8_t*>(binding->GetData());
  const auto bytes = static_cast<size_t>(binding->GetByteSize());
  for (size_t i = 0; i < bytes; ++i) {
    if (data[i] != 0) {
      binding->SetChanged(true);
      break;
    }
  }
  std::memset(data, 0, bytes);
}

// Undoes what the uploads bound. The stored pointers are zeroed as well, so that the program does
// not keep the address of an image that may be gone before its next use.
void ZGLOpenGLShaderProgram::EndUse() {
  ReleaseMaterial();
  if (m_nTextureUnitCount != 0) {
    SSystem::SCriticalSection::Scope scope(m_lockShader);
    for (unsigned i = 0; i < m_mapUniforms.GetLength(); ++i) {
      UniformBinding* binding = m_mapUniforms.GetValueAt(i);
      if (binding->GetType() == uniformSampler) {
        ZeroResourceValue(binding);
      }
    }
    for (uint32_t i = 0; i < m_nTextureUnitCount; ++i) {
      const uint32_t unit = GetTextureUnit(i);
      g_gl.glActiveTexture(GL_TEXTURE0 + unit);
      zglTraceGLError("glActiveTexture(GL_TEXTUREx)");
      if (m_pContext == nullptr || unit >= ZGLOpenGLContext::kTextureUnitCount) {
        continue;
      }
      const ZGLOpenGLContext::TextureUnitBinding bound = m_pContext->GetTextureUnitBinding(static_cast<int>(unit));
      // GL keeps one binding per target on each unit, so the recorded target has to be used:
      // binding 0 to another target would leave the texture in place.
      if (bound.name != 0) {
        g_gl.glBindTexture(bound.target, 0);
        zglTraceGLError("glBindTexture(GL_TEXTURE_2D,0)");
        m_pContext->SetTextureUnitBinding(static_cast<int>(unit), 0, GL_TEXTURE_2D);
      }
    }
    g_gl.glActiveTexture(GL_TEXTURE0);
    zglTraceGLError("glActiveTexture(GL_TEXTURE0)");
  }
  if (zglHasEntryGroup(ZGLOpenGLEntryGroup::ComputeShader) && m_nImageUnitCount != 0) {
    SSystem::SCriticalSection::Scope scope(m_lockShader);
    for (unsigned i = 0; i < m_mapUniforms.GetLength(); ++i) {
      UniformBinding* binding = m_mapUniforms.GetValueAt(i);
      const uint32_t type = binding->GetType();
      // Keeps only the image types, which lie between uniformSampler and uniformTypeCount; the
      // samplers were handled above.
      if (type <= uniformSampler || type >= uniformTypeCount) {
        continue;
      }
      for (uint32_t e = 0; e < binding->GetCount(); ++e) {
        g_gl.glBindImageTexture(binding->imageUnit + e, 0, 0, GL_FALSE, 0, binding->imageAccess,
                                binding->imageFormat);
        zglTraceGLError("glBindImageTexture");
      }
      ZeroResourceValue(binding);
    }
  }
}

}  // namespace ZorvikGL
