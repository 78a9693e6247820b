// The stereo composition shaders and the quad they draw.
#include "opengl/zorvikgl/zgl_opengl_stereo_shaders.h"

#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_locations.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"

namespace ZorvikGL {

// Draws two eye images into one picture, either as a colour anaglyph or on alternating rows or
// columns. The base class holds the common path: GetDescription joins the quad's vertex source
// with the subclass's FragmentSource, DeclareUniforms adds the eye samplers and Compose draws. The
// provide functions hand out the shader registered in the context under a fixed name, or build and
// register one. SetLines has to come before the Compose it is meant for.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLStereoShader, "ZorvikGL::ZGLOpenGLStereoShader", ZGLOpenGLCustomShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLAnaglyphShader, "ZorvikGL::ZGLOpenGLAnaglyphShader", ZGLOpenGLStereoShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLInterleaveShader, "ZorvikGL::ZGLOpenGLInterleaveShader", ZGLOpenGLStereoShader)

namespace {

// The quad's corners in clip space with the eye images' coordinates.
const char kStereoQuadVertex[] = R"GLSL(
ZGL_VARYING vec2 v_vTextureCoord;
void main() {
  v_vTextureCoord = a_vTextureCoord;
  gl_Position = vec4(a_vVertexPosition.xy, 0.0, 1.0);
}
)GLSL";

// The red weights add up to 1, so white keeps its full strength: a white secondary eye with a
// black primary gives red 1, green 0 and blue 0.5.
const char kStereoAnaglyphFragment[] = R"GLSL(
ZGL_VARYING vec2 v_vTextureCoord;
uniform sampler2D u_samplerPrimaryEye;
uniform sampler2D u_samplerSecondaryEye;
void main() {
  vec3 primary = ZGL_TEXTURE(u_samplerPrimaryEye, v_vTextureCoord).rgb;
  vec3 secondary = ZGL_TEXTURE(u_samplerSecondaryEye, v_vTextureCoord).rgb;
  ZGL_FRAG_COLOR = vec4(secondary.r * 0.5 + secondary.g * 0.25 + secondary.b * 0.25, primary.g,
                        (primary.b + secondary.b) * 0.5, 1.0);
}
)GLSL";

// gl_FragCoord lies at pixel centres and counts from the bottom. In a target 100 rows high the top
// row has y 99.5, so line is 0.5 and index 0: even, which shows the primary eye, or the secondary
// with u_bOddLine set. The next row gives index 1 and the other eye. The parity is worked out by
// division because older GLSL versions reserve the % operator.
const char kStereoInterleaveFragment[] = R"GLSL(
ZGL_VARYING vec2 v_vTextureCoord;
uniform sampler2D u_samplerPrimaryEye;
uniform sampler2D u_samplerSecondaryEye;
uniform int u_bVertical;
uniform int u_bOddLine;
uniform float u_fpTargetHeight;
// Lines count from the target's top row (columns from its left).
void main() {
  float line = u_bVertical != 0 ? gl_FragCoord.x : u_fpTargetHeight - gl_FragCoord.y;
  int index = int(floor(line));
  bool odd = index - (index / 2) * 2 == 1;
  bool secondary = odd != (u_bOddLine != 0);
  ZGL_FRAG_COLOR = secondary ? ZGL_TEXTURE(u_samplerSecondaryEye, v_vTextureCoord)
                             : ZGL_TEXTURE(u_samplerPrimaryEye, v_vTextureCoord);
}
)GLSL";

// A name that is already registered is never built again: its shader goes through the cast,
// whatever its class. A new shader that fails to register is deleted here together with its
// program, and the caller gets null.
template <class Shader>
Shader* ProvideStereoShader(ZGLOpenGLContext* context, const char16_t* name) {
  if (S3DCustomShader* registered = context->GetCustomShaderAs(name)) {
    return vkl_cast<Shader>(registered);
  }
  auto* shader = new Shader(context);
  if (context->RegisterCustomShader(name, shader, shader->GetDescription(), nullptr) == 0) {
    return shader;
  }
  shader->DeleteProgram();
  delete shader;
  return nullptr;
}

}  // namespace

ZGLOpenGLStereoShader::ZGLOpenGLStereoShader(ZGLOpenGLContext* context) : ZGLOpenGLCustomShader(context) {}

// Calls the virtual FragmentSource, so it needs a fully constructed subclass object and would not
// work from the base constructor.
S3DRenderDevice::ShaderFeature ZGLOpenGLStereoShader::GetDescription() const {
  S3DRenderDevice::ShaderFeature description{};
  description.language = 1;
  description.variantFlags = 0x601;
  description.vertex = ShaderSourcePiece{kStereoQuadVertex, nullptr, 0};
  description.fragment = ShaderSourcePiece{FragmentSource(), nullptr, 0};
  return description;
}

void ZGLOpenGLStereoShader::DeclareUniforms() {
  AddUniform(u"u_samplerPrimaryEye", uniformSampler, 1);
  AddUniform(u"u_samplerSecondaryEye", uniformSampler, 1);
}

int ZGLOpenGLStereoShader::Compose(ZGLImageObject* primary, ZGLImageObject* secondary, int32_t targetHeight) {
  ZGLOpenGLContext* context = GetContext();
  if (GetProgram() == 0 || context == nullptr) {
    return 1;
  }
  // Both images are committed before the samplers are set, because the sampler upload binds only
  // an image that already has a GL texture.
  context->CommitDeviceImage(primary, 0);
  context->CommitDeviceImage(secondary, 0);
  // Made current first, so that the SetUniform calls below can reach GL at once instead of waiting
  // for the next use.
  context->UseProgram(this);
  SetUniform(FindUniform(u"u_samplerPrimaryEye"), uniformSampler, &primary, 1);
  SetUniform(FindUniform(u"u_samplerSecondaryEye"), uniformSampler, &secondary, 1);
  const float height = float(targetHeight);
  // Only the interleave shader declares this uniform. For the anaglyph the look-up finds nothing,
  // and the 1 that SetUniform returns is ignored.
  SetUniform(FindUniform(u"u_fpTargetHeight"), uniformFloat, &height, 1);
  g_gl.glDisable(GL_DEPTH_TEST);
  g_gl.glDisable(GL_BLEND);
  g_gl.glDisable(GL_CULL_FACE);
  context->SetDepthMode(ZGLOpenGLContext::kDepthOff);
  context->SetCullingDisabled(true);
  // x, y, u, v of the four corners (the images' first row at the top).
  const float corners[16] = {-1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0, -1, 1, 0, 0};
  GLuint buffer = 0;
  g_gl.glGenBuffers(1, &buffer);
  g_gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  g_gl.glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STREAM_DRAW);
  const int32_t position = m_attributeLocations[ZGLDefaultShaderAttribute::a_vVertexPosition];
  const int32_t coordinate = m_attributeLocations[ZGLDefaultShaderAttribute::a_vTextureCoord];
  // Each corner is four floats, 16 bytes: the position starts at byte 0 and the texture
  // coordinates at byte 8.
  SetVertexAttribPointer(position, 2, GL_FLOAT, false, 16, 0, 0);
  SetVertexAttribPointer(coordinate, 2, GL_FLOAT, false, 16, 8, 0);
  EnableVertexAttribArray(position);
  EnableVertexAttribArray(coordinate);
  g_gl.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  zglTraceGLError("glDrawArrays(GL_TRIANGLE_FAN) - stereo");
  DisableVertexAttribArray(position);
  DisableVertexAttribArray(coordinate);
  g_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  g_gl.glDeleteBuffers(1, &buffer);
  context->UseProgram(nullptr);
  return 0;
}

ZGLOpenGLAnaglyphShader::ZGLOpenGLAnaglyphShader(ZGLOpenGLContext* context) : ZGLOpenGLStereoShader(context) {}

const char* ZGLOpenGLAnaglyphShader::FragmentSource() const { return kStereoAnaglyphFragment; }

ZGLOpenGLInterleaveShader::ZGLOpenGLInterleaveShader(ZGLOpenGLContext* context) : ZGLOpenGLStereoShader(context) {}

const char* ZGLOpenGLInterleaveShader::FragmentSource() const { return kStereoInterleaveFragment; }

void ZGLOpenGLInterleaveShader::DeclareUniforms() {
  // The base call adds the two eye samplers; without it Compose would have no uniforms to put the
  // images in.
  ZGLOpenGLStereoShader::DeclareUniforms();
  AddUniform(u"u_bVertical", uniformInt, 1);
  AddUniform(u"u_bOddLine", uniformInt, 1);
  AddUniform(u"u_fpTargetHeight", uniformFloat, 1);
}

// The values are stored in the program and stay until they are set again, so one call can serve
// many pictures.
void ZGLOpenGLInterleaveShader::SetLines(bool vertical, bool oddLine) {
  const int32_t values[2] = {vertical ? 1 : 0, oddLine ? 1 : 0};
  SetUniform(FindUniform(u"u_bVertical"), uniformInt, &values[0], 1);
  SetUniform(FindUniform(u"u_bOddLine"), uniformInt, &values[1], 1);
}

ZGLOpenGLAnaglyphShader* zglProvideAnaglyphShader(ZGLOpenGLContext* context) {
  return ProvideStereoShader<ZGLOpenGLAnaglyphShader>(context, u"ANAGLYPH");
}

ZGLOpenGLInterleaveShader* zglProvideInterleaveShader(ZGLOpenGLContext* context) {
  return ProvideStereoShader<ZGLOpenGLInterleaveShader>(context, u"INTERLEAVE");
}

}  // namespace ZorvikGL
