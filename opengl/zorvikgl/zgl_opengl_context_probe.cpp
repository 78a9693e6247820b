// The OpenGL device's capability probe, its default GL state and state
// cache, and the frame statistics.
#include <cctype>
#include <cstring>
#include <initializer_list>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/zgl_opengl_settings.h"
#include "opengl/zorvikgl/s3d_shader_binary_library.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"
#include "opengl/zorvikgl/zgl_opengl_shader_program.h"

namespace ZorvikGL {
namespace {

// Enumerants the desktop headers keep under other names or leave out.
constexpr GLenum kGLTextureFreeMemoryATI = 0x87FC;
// The GL_NVX_gpu_memory_info extension reports both of these values in kilobytes.
constexpr GLenum kGLDedicatedVideoMemoryNVX = 0x9047;
constexpr GLenum kGLAvailableVideoMemoryNVX = 0x9049;

// One argument pair for glBlendFunc.
struct GLBlendPair {
  GLenum source;
  GLenum destination;
};
// The position in this table is the blend mode number that m_nBlendMode holds, so reordering rows
// changes the meaning of every stored mode. SetDefaultState counts on row 2 being (GL_ONE,
// GL_ONE_MINUS_SRC_ALPHA).
constexpr GLBlendPair kGLBlendModes[] = {{GL_ONE, GL_ONE},
                                         {GL_ONE, GL_ZERO},
                                         {GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
                                         {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                         {GL_ZERO, GL_SRC_COLOR},
                                         {GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                         {GL_SRC_ALPHA, GL_ONE},
                                         {GL_SRC_ALPHA, GL_ZERO}};
constexpr int kGLBlendModeCount = int(sizeof(kGLBlendModes) / sizeof(kGLBlendModes[0]));

// glGetIntegerv(name) into values, checked under label; false (values
// unchanged) when the query failed.
bool QueryGLIntegers(GLenum name, const char* label, GLint* values, int count) {
  // The values land in this local array first, which keeps the caller's values intact when the
  // query fails. It has four slots, so count must not exceed 4.
  GLint read[4] = {};
  if (g_gl.glGetIntegerv == nullptr) {
    return false;
  }
  // Errors left by earlier calls are dropped here; otherwise the check below would blame this
  // query for them and reject a good result.
  zglClearGLErrors();
  g_gl.glGetIntegerv(name, read);
  if (zglCheckGLError(label) != 0) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    values[i] = read[i];
  }
  return true;
}

// Single-value form of QueryGLIntegers. A failed query leaves value as it was, so callers preset
// it with their fallback and may ignore the result.
bool QueryGLInteger(GLenum name, const char* label, int32_t& value) {
  GLint read = value;
  if (!QueryGLIntegers(name, label, &read, 1)) {
    return false;
  }
  value = read;
  return true;
}

// Returns null both when the entry point is missing and when GL itself answers null, as it does
// for an enumerant it rejects. The text belongs to GL and must not be freed.
const char* GLText(GLenum name) {
  const GLubyte* text = g_gl.glGetString != nullptr ? g_gl.glGetString(name) : nullptr;
  return reinterpret_cast<const char*>(text);
}

bool IsGLTokenSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

// The lengths must agree before any character is compared, so an extension name never matches a
// longer one that merely starts with it: "GL_ARB_multisample" does not match
// "GL_ARB_multisample_x".
bool EqualsASCII(const SSystem::SString& text, const char* name) {
  const size_t length = std::strlen(name);
  if (text.GetLength() != length) {
    return false;
  }
  for (size_t i = 0; i < length; ++i) {
    // The cast through unsigned char keeps a byte above 127 from being sign-extended.
    // ReadExtensions widens its bytes the same way when it splits the text.
    if (text[unsigned(i)] != char16_t(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

// Adds one finished frame to the running maxima and sums. For frames with 10, 30 and 20 draw
// calls, the maximum ends at 30 and the total at 60. A counter added to ZGLFrameCounters needs its
// own fold line here, or its maximum and total stay at zero.
void FoldFrameCounters(ZGLFrameCounters& maxima, ZGLFrameCounters& totals, const ZGLFrameCounters& frame) {
  // The parameters are auto so that the same lambda serves integer counts and the fractional
  // times.
  auto fold = [](auto& maximum, auto& total, auto value) {
    if (value > maximum) {
      maximum = value;
    }
    total += value;
  };
  fold(maxima.drawCalls, totals.drawCalls, frame.drawCalls);
  fold(maxima.instances, totals.instances, frame.instances);
  fold(maxima.elements, totals.elements, frame.elements);
  fold(maxima.vertices, totals.vertices, frame.vertices);
  fold(maxima.texels, totals.texels, frame.texels);
  fold(maxima.cpuShapes, totals.cpuShapes, frame.cpuShapes);
  fold(maxima.cpuShapeTime, totals.cpuShapeTime, frame.cpuShapeTime);
  fold(maxima.frameTime, totals.frameTime, frame.frameTime);
  fold(maxima.renderContextSwitches, totals.renderContextSwitches, frame.renderContextSwitches);
  fold(maxima.shaderSwitches, totals.shaderSwitches, frame.shaderSwitches);
  fold(maxima.materialSwitches, totals.materialSwitches, frame.materialSwitches);
}

// Clamps instead of wrapping. 5368709120 bytes (5 GiB) becomes 4294967295, where a plain cast
// would give 1073741824 and look like a much smaller load.
uint32_t SaturatedBytes(uint64_t bytes) { return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes); }

}  // namespace

// Reads the first "major.minor" found in a version text. "OpenGL ES 3.2 build" skips to the 3 and
// gives 3 and 2; "4.6.0" stops at the second dot and gives 4 and 6. Null text gives 1.0, while
// text without a digit gives 0.0.
void ZGLOpenGLContext::ParseGLVersion(const char* text, int& major, int& minor) {
  major = 1;
  minor = 0;
  if (text == nullptr) {
    return;
  }
  while (*text != '\0' && !std::isdigit(static_cast<unsigned char>(*text))) {
    ++text;
  }
  major = 0;
  // Digits are accumulated through this pointer, which moves from major to minor at the first dot.
  // Any other character, or a second dot, ends the parse.
  int* part = &major;
  for (; *text != '\0'; ++text) {
    if (std::isdigit(static_cast<unsigned char>(*text))) {
      *part = *part * 10 + (*text - '0');
      // Stops on an absurdly long number before the next multiplication by ten could overflow the
      // int.
      if (*part > 100000) {
        return;
      }
    } else if (*text == '.' && part == &major) {
      part = &minor;
    } else {
      return;
    }
  }
}

// Linear search through the names gathered by ReadExtensions, so it finds nothing until that has
// run. The comparison is exact and case-sensitive.
bool ZGLOpenGLContext::HasExtension(const char* name) const {
  for (unsigned i = 0; i < m_arrayExtensions.GetLength(); ++i) {
    if (EqualsASCII(*m_arrayExtensions[i], name)) {
      return true;
    }
  }
  return false;
}

// True as soon as one name is present; an empty list gives false. It serves features that
// different drivers announce under different extension names.
bool ZGLOpenGLContext::HasExtensionAnyOf(std::initializer_list<const char*> names) const {
  for (const char* name : names) {
    if (HasExtension(name)) {
      return true;
    }
  }
  return false;
}

// Splits GL's extension text into its tokens. A core-profile context has no
// such text (its query is an error): the list is then read name by name.
void ZGLOpenGLContext::ReadExtensions() {
  // Starts from an empty list, so a repeated probe does not pile up duplicates.
  m_arrayExtensions.RemoveAll();
  // Stores a copy of the token and empties the original for the next name. Empty tokens are
  // skipped, so runs of spaces or a trailing space add no entries.
  auto add = [this](SSystem::SString& token) {
    if (!token.IsEmpty()) {
      g_pfnDetailTrace("   + %s\n", token.GetMultiByte());
      m_arrayExtensions.Add(new SSystem::SString(token));
      token.Empty();
    }
  };
  const char* text = GLText(GL_EXTENSIONS);
  // In a core profile the query above raises an error; checking here takes it off GL's queue
  // before the indexed path starts.
  zglCheckGLError("glGetString(GL_EXTENSIONS)");
  SSystem::SString token;
  if (text != nullptr) {
    for (const char* p = text; *p != '\0'; ++p) {
      const char16_t unit = char16_t(static_cast<unsigned char>(*p));
      if (IsGLTokenSpace(unit)) {
        add(token);
      } else {
        token.Append(unit);
      }
    }
    // The last name may have no space after it, so it is still in token when the loop ends.
    add(token);
    return;
  }
  int32_t count = 0;
  // The indexed query needs both glGetStringi and a readable count. Without them the list stays
  // empty, and features that depend on an extension name alone are later decided as absent.
  if (g_gl.glGetStringi == nullptr || !QueryGLInteger(GL_NUM_EXTENSIONS, "glGetIntegerv(GL_NUM_EXTENSIONS)", count)) {
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    zglClearGLErrors();
    const GLubyte* name = g_gl.glGetStringi(GL_EXTENSIONS, GLuint(i));
    // A name that cannot be read is skipped, and the rest of the list is still collected.
    if (zglCheckGLError("glGetStringi(GL_EXTENSIONS)") == 0 && name != nullptr) {
      token.FromMultiByte(reinterpret_cast<const char*>(name));
      add(token);
    }
  }
}

// Prefers the integer version queries, which exist from OpenGL 3.0 on. On an older context they
// fail and the version text is parsed instead. The vendor, renderer and version strings kept here
// also identify the device to the program cache.
void ZGLOpenGLContext::ReadVersion() {
  int32_t major = 0, minor = 0;
  const bool hasMajor = QueryGLInteger(GL_MAJOR_VERSION, "glGetIntegerv(GL_MAJOR_VERSION)", major);
  const bool hasMinor = QueryGLInteger(GL_MINOR_VERSION, "glGetIntegerv(GL_MINOR_VERSION)", minor);
  // Both halves must come from the same source; one successful query alone is discarded in favour
  // of the text.
  if (hasMajor && hasMinor) {
    m_nVersionMajor = major;
    m_nVersionMinor = minor;
  } else {
    ParseGLVersion(GLText(GL_VERSION), m_nVersionMajor, m_nVersionMinor);
  }
  m_strVendor.FromMultiByte(GLText(GL_VENDOR));
  m_strRenderer.FromMultiByte(GLText(GL_RENDERER));
  m_strVersion.FromMultiByte(GLText(GL_VERSION));
  SSystem::Trace("identified OpenGL version: %d.%d\n", m_nVersionMajor, m_nVersionMinor);
}

// Fills the numeric half of m_caps. Unless a fallback is set explicitly, a limit whose query fails
// keeps the value it already had, and the trace prints that value.
void ZGLOpenGLContext::ReadLimits() {
  Capabilities& c = m_caps;
  if (zglHasEntryGroup(ZGLOpenGLEntryGroup::Multitexture)) {
    QueryGLInteger(GL_MAX_TEXTURE_UNITS, "glGetIntegerv(GL_MAX_TEXTURE_UNITS)", c.textureUnits);
    // The fixed-function unit count stands in when the shader image unit query is not known to the
    // context.
    if (!QueryGLInteger(GL_MAX_TEXTURE_IMAGE_UNITS, "glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS)",
                        c.textureImageUnits)) {
      c.textureImageUnits = c.textureUnits;
    }
    if (!QueryGLInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, "glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS)",
                        c.vertexTextureImageUnits)) {
      // Zero means that vertex shaders cannot sample textures, which also rules out multi variant
      // draw in DecideFeatures.
      c.vertexTextureImageUnits = 0;
    }
    QueryGLInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, "glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS)",
                   c.combinedTextureImageUnits);
    SSystem::Trace("max multi texture units: %d\n", c.textureUnits);
    SSystem::Trace("max texture images: %d\n", c.textureImageUnits);
    SSystem::Trace("max vertex shader texture images: %d\n", c.vertexTextureImageUnits);
    SSystem::Trace("max combined texture images: %d\n", c.combinedTextureImageUnits);
  }
  QueryGLInteger(GL_MAX_TEXTURE_SIZE, "glGetIntegerv(GL_MAX_TEXTURE_SIZE)", c.textureSize);
  QueryGLInteger(GL_MAX_3D_TEXTURE_SIZE, "glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE)", c.texture3DSize);
  QueryGLInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE, "glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE)", c.cubeMapTextureSize);
  SSystem::Trace("max texture size: %d\n", c.textureSize);
  SSystem::Trace("max 3D texture size: %d\n", c.texture3DSize);
  SSystem::Trace("max Cubemap texture size: %d\n", c.cubeMapTextureSize);
  QueryGLInteger(GL_MAX_VERTEX_ATTRIBS, "glGetIntegerv(GL_MAX_VERTEX_ATTRIBS)", c.vertexAttributes);
  SSystem::Trace("max vertex attributes: %d\n", c.vertexAttributes);
  QueryGLInteger(GL_MAX_VARYING_VECTORS, "glGetIntegerv(GL_MAX_VARYING_VECTORS)", c.varyingVectors);
  SSystem::Trace("max varying vectors: %d\n", c.varyingVectors);
  QueryGLInteger(GL_MAX_VERTEX_UNIFORM_VECTORS, "glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS)",
                 c.vertexUniformVectors);
  QueryGLInteger(GL_MAX_FRAGMENT_UNIFORM_VECTORS, "glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_VECTORS)",
                 c.fragmentUniformVectors);
  SSystem::Trace("max vertex uniform vectors: %d\n", c.vertexUniformVectors);
  SSystem::Trace("max fragment uniform vectors: %d\n", c.fragmentUniformVectors);
  QueryGLInteger(GL_MAX_DRAW_BUFFERS, "glGetIntegerv(GL_MAX_DRAW_BUFFERS)", c.drawBuffers);
  QueryGLInteger(GL_MAX_COLOR_ATTACHMENTS, "glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS)", c.colorAttachments);
  SSystem::Trace("max draw buffers: %d\n", c.drawBuffers);
  SSystem::Trace("max color attachments: %d\n", c.colorAttachments);
}

// Turns the extension list, version, limits and settings into feature flags, so ReadExtensions,
// ReadVersion and ReadLimits must all have run. The order inside matters too: multiVariantDraw
// reads floatTexture, which is decided just above it.
void ZGLOpenGLContext::DecideFeatures() {
  Capabilities& c = m_caps;
  const ZGLOpenGLSettings& settings = GetOpenGLSettings();
  // One draw buffer is ordinary rendering; only two or more count as multiple targets.
  c.multipleRenderTargets = zglHasEntryGroup(ZGLOpenGLEntryGroup::ShaderObject) && c.drawBuffers >= 2;
  // Geometry shaders are core from OpenGL 3.2. Version 3.1 therefore needs the extension, while
  // 3.2, 3.3 and 4.0 pass on the version alone.
  c.geometryShader = HasExtension("GL_EXT_geometry_shader") || m_nVersionMajor > 3 ||
                     (m_nVersionMajor == 3 && m_nVersionMinor >= 2);
  c.vertexArrayObject = zglHasEntryGroup(ZGLOpenGLEntryGroup::VertexArrayObject) &&
                        HasExtensionAnyOf({"GL_ARB_vertex_array_object", "GL_OES_vertex_array_object"});
  // Both memory queries only feed the trace and set no capability. The array starts at zero, so a
  // failed query prints zeros.
  if (HasExtension("GL_ATI_meminfo")) {
    GLint memory[4] = {};
    QueryGLIntegers(kGLTextureFreeMemoryATI, "glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI)", memory, 4);
    SSystem::Trace("ATI texture free memory; total:%d, available:%d, auxiliary:%d, %d\n", memory[0], memory[1],
                   memory[2], memory[3]);
  }
  if (HasExtension("GL_NVX_gpu_memory_info")) {
    int32_t total = 0, available = 0;
    QueryGLInteger(kGLDedicatedVideoMemoryNVX, "glGetIntegerv(GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX)", total);
    QueryGLInteger(kGLAvailableVideoMemoryNVX, "glGetIntegerv(GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX)",
                   available);
    SSystem::Trace("NVIDIA texture free memory; total:%d, available:%d\n", total, available);
  }
  c.nonPowerOf2 = !settings.disableNonPowerOf2 && HasExtension("GL_ARB_texture_non_power_of_two");
  c.depthTexture = HasExtensionAnyOf({"GL_ARB_depth_texture", "GL_OES_depth_texture", "GL_SGIX_depth_texture"});
  c.multisample = HasExtensionAnyOf(
      {"GL_ARB_multisample", "GL_ARB_texture_multisample", "GL_ARB_texture_storage_multisample"});
  // A maximum size of 16 or more is taken as proof of cube map support; below that, an extension
  // name has to confirm it.
  c.cubeMap = c.cubeMapTextureSize > 15 || HasExtensionAnyOf({"GL_EXT_texture_cube_map", "GL_ARB_texture_cube_map"});
  c.s3tc = HasExtension("GL_EXT_texture_compression_s3tc");
  c.elementIndexUint = !settings.disableElementIndexUint;
  // Second chance for contexts that do not list the extension: non-power-of-two textures are core
  // from OpenGL 2.0. The setting still wins, so a 2.1 context with disableNonPowerOf2 stays at
  // false.
  if (!settings.disableNonPowerOf2 && !c.nonPowerOf2) {
    c.nonPowerOf2 = m_nVersionMajor >= 2;
  }
  c.floatTexture = HasExtensionAnyOf({"GL_ARB_texture_float", "GL_OES_texture_float"});
  c.colorBufferFloat = HasExtension("GL_ARB_color_buffer_float");
  // All conditions must hold together: instanced drawing, four fragment image units, float
  // textures, one vertex image unit and ten vertex attributes. A device with 16 image units but
  // only 8 attributes is refused.
  c.multiVariantDraw = zglHasEntryGroup(ZGLOpenGLEntryGroup::Instancing) && c.textureImageUnits >= 4 &&
                       c.floatTexture && c.vertexTextureImageUnits >= 1 && c.vertexAttributes >= 10;
  if (c.multiVariantDraw) {
    // The atomic flag is only ever raised here, never cleared.
    m_bMultiVariantDraw.store(true);
    SSystem::Trace("multi variant draw: enabled.\n");
  }
  GLboolean stereo = GL_FALSE;
  if (g_gl.glGetBooleanv != nullptr) {
    zglClearGLErrors();
    g_gl.glGetBooleanv(GL_STEREO, &stereo);
  }
  // A missing glGetBooleanv leaves stereo at GL_FALSE, so the feature comes out as false whatever
  // the error check returns.
  c.quadBufferStereo = zglCheckGLError("glGetBooleanv(GL_STEREO)") == 0 && stereo != GL_FALSE;
  if (c.quadBufferStereo) {
    SSystem::Trace("OpenGL supports Quad Buffer.\n");
  }
  int32_t formats = 0;
  QueryGLInteger(GL_NUM_PROGRAM_BINARY_FORMATS, "glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS)", formats);
  // The number of formats decides, not an extension name. A failed query leaves zero, which means
  // no program binaries.
  c.programBinary = formats > 0;
  if (c.programBinary) {
    SSystem::Trace("OpenGL supports %d program binary formats.\n", formats);
  }
}

// Runs the whole probe in dependency order: features need the extensions, version and limits, and
// the program cache needs the strings from ReadVersion. The default shaders are built once the
// capabilities are settled, and the default state is set last, so it overrides whatever the shader
// build left in the states it covers.
void ZGLOpenGLContext::ProbeCapabilities() {
  ReadExtensions();
  ReadVersion();
  ReadLimits();
  DecideFeatures();
  AlignProgramCache();
  // The flag depends on the entry points and the setting; the version test below affects only the
  // trace line.
  m_caps.computeShader =
      zglHasEntryGroup(ZGLOpenGLEntryGroup::ComputeShader) && !GetOpenGLSettings().disableComputeShader;
  if (m_caps.computeShader && (m_nVersionMajor > 4 || (m_nVersionMajor == 4 && m_nVersionMinor >= 3))) {
    SSystem::Trace("OpenGL supports compute shader.\n");
  }
  if (g_openGLDeviceHooks.pfnBuildDefaultShaders != nullptr) {
    g_openGLDeviceHooks.pfnBuildDefaultShaders(this);
  }
  SetDefaultState();
}

// Copies the probe's results into the caller's record and returns 0, or returns 1 for a null
// record. The answer is meaningful only after ProbeCapabilities.
int ZGLOpenGLContext::GetDeviceCapability(DeviceCapability* capability) {
  if (capability == nullptr) {
    return 1;
  }
  const Capabilities& c = m_caps;
  using D = DeviceCapability;
  *capability = DeviceCapability{};
  // Instancing and shader objects have no field in m_caps, so their bits are taken straight from
  // the loaded entry groups.
  capability->flags = (c.nonPowerOf2 ? D::kNonPowerOf2 : 0) | (c.depthTexture ? D::kDepthTexture : 0) |
                      (c.cubeMap ? D::kCubeMap : 0) | (c.multisample ? D::kMultisample : 0) |
                      (c.s3tc ? D::kS3TC : 0) | (c.programBinary ? D::kProgramBinary : 0) |
                      (c.multipleRenderTargets ? D::kMultipleRenderTargets : 0) |
                      (c.geometryShader ? D::kGeometryShader : 0) | (c.floatTexture ? D::kFloatTexture : 0) |
                      (c.colorBufferFloat ? D::kColorBufferFloat : 0) |
                      (zglHasEntryGroup(ZGLOpenGLEntryGroup::Instancing) ? D::kInstancing : 0) |
                      (c.multiVariantDraw ? D::kMultiVariantDraw : 0) |
                      (zglHasEntryGroup(ZGLOpenGLEntryGroup::ShaderObject) ? D::kShaderObject : 0) |
                      (c.computeShader ? D::kComputeShader : 0);
  capability->textureSize = c.textureSize;
  capability->texture3DSize = c.texture3DSize;
  capability->cubeMapTextureSize = c.cubeMapTextureSize;
  capability->textureImageUnits = c.textureImageUnits;
  capability->vertexTextureImageUnits = c.vertexTextureImageUnits;
  capability->combinedTextureImageUnits = c.combinedTextureImageUnits;
  capability->vertexAttributes = c.vertexAttributes;
  capability->varyingVectors = c.varyingVectors;
  capability->vertexUniformVectors = c.vertexUniformVectors;
  capability->fragmentUniformVectors = c.fragmentUniformVectors;
  capability->drawBuffers = c.drawBuffers;
  return 0;
}

// Puts GL into a known state and writes the matching cache fields beside each call. Cache and GL
// must change together, because later setters skip calls whose cached value already matches.
// Without glEnable nothing is touched, the cache included.
void ZGLOpenGLContext::SetDefaultState() {
  if (g_gl.glEnable == nullptr) {
    return;
  }
  g_gl.glEnable(GL_BLEND);
  zglCheckGLError("glEnable(GL_BLEND)");
  // Called directly rather than through SetBlendMode, which would skip the GL call if the cache
  // already held mode 2.
  g_gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  zglCheckGLError("glBlendFunc(GL_ONE,GL_ONE_MINUS_SRC_ALPHA)");
  m_nBlendMode = 2;
  g_gl.glDisable(GL_ALPHA_TEST);
  zglCheckGLError("glDisable(GL_ALPHA_TEST)");
  m_bAlphaTest = false;
  g_gl.glEnable(GL_CULL_FACE);
  zglCheckGLError("glEnable(GL_CULL_FACE)");
  g_gl.glCullFace(GL_BACK);
  zglCheckGLError("glCullFace(GL_BACK)");
  m_bCullingDisabled = false;
  m_bCullBack = true;
  g_gl.glDisable(GL_DEPTH_TEST);
  zglCheckGLError("glDisable(GL_DEPTH_TEST)");
  g_gl.glDepthMask(GL_FALSE);
  zglCheckGLError("glDepthMask(GL_FALSE)");
  m_nDepthMode = kDepthOff;
  if (zglHasEntryGroup(ZGLOpenGLEntryGroup::Multitexture)) {
    g_gl.glDisable(GL_MULTISAMPLE);
    zglCheckGLError("glDisable(GL_MULTISAMPLE)");
  }
  m_bMultisample = false;
  if (zglHasEntryGroup(ZGLOpenGLEntryGroup::BufferObject)) {
    g_gl.glActiveTexture(GL_TEXTURE0);
    zglCheckGLError("glActiveTexture(GL_TEXTURE0)");
  }
}

// Selects a row of kGLBlendModes. An index outside 0 to 7 is ignored, and so is the current mode.
// That shortcut holds only while blend function changes keep m_nBlendMode up to date.
void ZGLOpenGLContext::SetBlendMode(int index) {
  if (index < 0 || index >= kGLBlendModeCount || index == m_nBlendMode) {
    return;
  }
  g_gl.glBlendFunc(kGLBlendModes[index].source, kGLBlendModes[index].destination);
  zglCheckGLError("glBlendFunc");
  m_nBlendMode = index;
}

// Finds the mode for a raw factor pair and reports whether the state changed. With mode 2 current,
// (GL_SRC_ALPHA, GL_ONE) finds row 6 and returns true; the same call again returns false. A pair
// missing from the table also returns false and leaves blending alone.
bool ZGLOpenGLContext::SetBlendFunction(uint32_t source, uint32_t destination) {
  for (int index = 0; index < kGLBlendModeCount; ++index) {
    if (kGLBlendModes[index].source == source && kGLBlendModes[index].destination == destination) {
      const bool change = index != m_nBlendMode;
      SetBlendMode(index);
      return change;
    }
  }
  return false;
}

void ZGLOpenGLContext::SetCurrentView(ZGLOpenGLViewRecord* view) { m_pCurrentView = view; }

// Null selects the default frame buffer. The binding is issued each time, without comparing
// against the current buffer, and the pointer is recorded even when frame buffer objects are not
// available.
void ZGLOpenGLContext::BindFrameBuffer(ZGLOpenGLFrameBuffer* buffer) {
  if (zglHasEntryGroup(ZGLOpenGLEntryGroup::FrameBufferObject)) {
    if (buffer != nullptr) {
      // These defaults apply when no hook is installed to supply the buffer's target and name.
      uint32_t target = GL_FRAMEBUFFER, name = 0;
      if (g_openGLDeviceHooks.pfnGetFrameBufferBinding != nullptr) {
        g_openGLDeviceHooks.pfnGetFrameBufferBinding(buffer, &target, &name);
      }
      g_gl.glBindFramebuffer(target, name);
      zglCheckGLError("glBindFramebuffer()");
    } else {
      g_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
      zglCheckGLError("glBindFramebuffer(GL_FRAMEBUFFER,0)");
    }
  }
  m_pCurrentFrameBuffer = buffer;
}

// Switches programs and tells both about it. The old one gets EndUse while it is still GL's
// current program, and the new one gets BeginUse after glUseProgram. Selecting the same program
// again repeats the GL call but sends neither notice. Null unbinds.
void ZGLOpenGLContext::UseProgram(ZGLOpenGLShaderProgram* program) {
  ZGLOpenGLShaderProgram* previous = m_pCurrentProgram;
  if (zglHasEntryGroup(ZGLOpenGLEntryGroup::ShaderObject)) {
    if (previous != nullptr && previous != program) {
      previous->EndUse();
    }
    if (program != nullptr) {
      g_gl.glUseProgram(program->GetProgram());
      zglCheckGLError("glUseProgram");
      // The current program before BeginUse, so that its uploads run at once.
      m_pCurrentProgram = program;
      if (program != previous) {
        program->BeginUse();
      }
    } else {
      g_gl.glUseProgram(0);
      zglCheckGLError("glUseProgram(0)");
    }
  }
  // Covers the null program and contexts without shader objects, where the block above has not
  // recorded it.
  m_pCurrentProgram = program;
}

// Clears the counters of a single frame and starts its stopwatch. The maxima and totals of the
// period are kept until ResetPeriod.
void ZGLOpenGLContext::BeginFrameLog() {
  m_frame = ZGLFrameCounters{};
  m_swFrame.Start();
}

// The time must be stored before folding, or the frame would enter the statistics with a frame
// time of zero.
void ZGLOpenGLContext::EndFrameLog() {
  m_frame.frameTime = m_swFrame.GetMilliSecReal();
  FoldFrameCounters(m_maxima, m_totals, m_frame);
  ++m_nFrames;
}

void ZGLOpenGLContext::TraceFrameLog() {
  // Turns totals into averages per frame: 60 draw calls over 3 frames print as 20.0. With no
  // frames the factor is 1.0, which avoids a division by zero.
  const double scale = m_nFrames != 0 ? 1.0 / m_nFrames : 1.0;
  const ZGLFrameCounters& t = m_totals;
  const ZGLFrameCounters& m = m_maxima;
  SSystem::Trace(
      "OpenGL log during %d frames;\n"
      "  draw call:              %.1f (max %d) [count/frame]\n"
      "  instance count:         %.1f (max %d) [count/frame]\n"
      "  transmit vertex:        %.1f (max %d) [count/frame]\n"
      "  switch render context:  %.1f (max %d) [count/frame]\n"
      "  switch shader:          %.1f (max %d) [count/frame]\n"
      "  switch material:        %.1f (max %d) [count/frame]\n"
      "  shape processed by CPU: %.1f (max %d) [count/frame]\n"
      "  shape processed time:   %.1f (max %f) [ms]\n",
      int(m_nFrames), t.drawCalls * scale, int(m.drawCalls), t.instances * scale, int(m.instances),
      t.vertices * scale, int(m.vertices), t.renderContextSwitches * scale, int(m.renderContextSwitches),
      t.shaderSwitches * scale, int(m.shaderSwitches), t.materialSwitches * scale, int(m.materialSwitches),
      t.cpuShapes * scale, int(m.cpuShapes), t.cpuShapeTime * scale, m.cpuShapeTime);
}

// Starts a new measuring period. The memory byte counts are not part of it, since they describe
// what is allocated now rather than per frame.
void ZGLOpenGLContext::ResetPeriod() {
  m_maxima = ZGLFrameCounters{};
  m_totals = ZGLFrameCounters{};
  m_nFrames = 0;
  m_swPeriod.Start();
}

// Ends the period either way: the numbers go to the caller's record if there is one, otherwise to
// the trace. The reset must come last, because it wipes what both paths read.
void ZGLOpenGLContext::FlushFrameLog(ZGLFrameStatistics* statistics) {
  if (statistics != nullptr) {
    statistics->frames = m_nFrames;
    // The stopwatch counts milliseconds; the record wants seconds.
    statistics->periodSeconds = m_swPeriod.GetMilliSecReal() / 1000.0;
    statistics->maxima = m_maxima;
    statistics->totals = m_totals;
    statistics->textureBytes = SaturatedBytes(m_nTextureBytes);
    statistics->textureBytesPeak = SaturatedBytes(m_nTextureBytesPeak);
    statistics->bufferBytes = SaturatedBytes(m_nBufferBytes);
    statistics->bufferBytesPeak = SaturatedBytes(m_nBufferBytesPeak);
  } else {
    TraceFrameLog();
  }
  ResetPeriod();
}

// Gives the cache the identity of the current driver, since program binaries are only good for the
// driver that made them. Without a cache it does nothing.
void ZGLOpenGLContext::AlignProgramCache() {
  if (S3DShaderBinaryLibrary* cache = S3DShaderBinaryLibrary::GetCache()) {
    cache->AlignDevice(m_strVendor, m_strRenderer, m_strVersion);
  }
}

void ZGLOpenGLContext::SaveProgramCache() { zglSaveProgramCache(); }

}  // namespace ZorvikGL
