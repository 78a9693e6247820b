// The light program of unlit 2D draws: its GLSL, the materials it takes,
// the white texel of fills, and its build.
#include "opengl/zorvikgl/zgl_opengl_plane_shader.h"

#include <cstring>
#include <string>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/zgl_image.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_source.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLPlaneShader, "ZorvikGL::ZGLOpenGLPlaneShader", ZGLOpenGLDefaultShader)

const char16_t* const ZGLOpenGLPlaneShader::kRegistryName = u"DEFAULT_PLANE";

namespace {

// After the default pieces of the vertex inputs and shared uniforms: the
// position goes through the same two matrices as in the default programs,
// so that both rasterise a plane onto the same pixels. The texture's
// scale and base apply here, once a vertex: the fragment stage then reads
// the texture at the interpolated coordinates as they come, which the
// software rasteriser runs on a much faster path than a read at computed
// coordinates. Both are one affine map of the vertices' coordinates: the
// texels read are the same.
const char kPlaneVertexStage[] = R"GLSL(
ZGL_VARYING vec2 v_vTextureCoord;
ZGL_VARYING vec4 v_vMulColor;
uniform vec2 u_vMaterialTextureScale;
uniform vec2 u_vMaterialTextureBase;
void main() {
  v_vTextureCoord = a_vTextureCoord * u_vMaterialTextureScale + u_vMaterialTextureBase;
  v_vMulColor = a_vVertexMulColor;
  gl_Position = u_mat4PerspectiveView * (u_mat4ModelView * vec4(a_vVertexPosition, 1.0));
}
)GLSL";

// The default programs' finishing formula where every term a material it
// takes leaves neutral is gone (shade and material colours, light,
// specular light, added colours, effect colour, fog, trimming): the same
// products in the same order, so that the bytes written are the same. It
// stays this short on purpose: on a software rasteriser every further
// term costs each pixel of every sprite.
const char kPlaneFragmentStage[] = R"GLSL(
ZGL_VARYING vec2 v_vTextureCoord;
ZGL_VARYING vec4 v_vMulColor;
uniform sampler2D u_samplerMaterialTexture;
uniform float u_fMaterialAlpha;
uniform float u_fpEffectAlpha;
void main() {
  vec4 texel = ZGL_TEXTURE(u_samplerMaterialTexture, v_vTextureCoord);
  float alpha = u_fMaterialAlpha * u_fpEffectAlpha * texel.a;
  alpha *= v_vMulColor.a;
  ZGL_FRAG_COLOR = vec4(clamp(v_vMulColor.rgb * texel.rgb, 0.0, 1.0) * alpha, alpha);
}
)GLSL";

// The surface flags whose work lies outside the fragment stage (texture
// binding and sampling, depth, culling, blend, the CPU's shadows and
// reflections), and vertex alpha, which it always applies.
constexpr uint64_t kPlaneShadingFlags =
    shadingTextureTiling | shadingTextureSmoothing | shadingTextureMapping | shadingSingleSidePlane |
    shadingNoZBuffer | shadingZBufferNoWrite | shadingHintMask | shadingNoShadowObject | shadingNoDropShadow |
    shadingNoReflectObject | shadingGlobalReflectObject | shadingNoFogEffect | shadingVertexAlpha |
    shadingHintNoZSort | shadingMakeBlendAdd | shadingNormalizedUVScale | shadingNoColorEffect;

// A draw without a main image to sample: the default programs take the
// texel as white.
bool PlaneFill(const S3DMaterial& material) {
  return material.frontTextures[0].pImage == nullptr || (material.front.flagsShading & shadingTextureMapping) == 0;
}

}  // namespace

ZGLOpenGLPlaneShader::ZGLOpenGLPlaneShader(ZGLOpenGLContext* context) : ZGLOpenGLDefaultShader(context) {}

ZGLOpenGLPlaneShader::~ZGLOpenGLPlaneShader() = default;

const S3DMaterial* ZGLOpenGLPlaneShader::DrawnMaterial(const S3DMaterial& material) {
  if (!PlaneFill(material)) {
    return &material;
  }
  if (m_pWhite == nullptr) {
    m_pWhite = std::make_unique<ZGLImage>();
    m_pWhite->CreateBuffer(1, 1, formatARGB, 32);
    ZGLImageInfo info{};
    if (uint8_t* bits = m_pWhite->LockBuffer(&info, lockWrite, nullptr)) {
      const uint32_t white = 0xFFFFFFFFu;
      std::memcpy(bits, &white, sizeof white);
      m_pWhite->UnlockBuffer(lockWrite);
    }
    m_pFill = std::make_unique<S3DMaterial>();
  }
  // Read at its nearest, at its centre: the one texel exactly.
  m_pFill->front = material.front;
  m_pFill->front.flagsShading = (material.front.flagsShading & ~(shadingTextureSmoothing | shadingTextureTiling)) |
                                shadingTextureMapping;
  m_pFill->frontTextures[0].pImage = m_pWhite.get();
  m_pFill->frontTextures[0].flagsTexture = textureMain;
  return m_pFill.get();
}

const S2DVector* ZGLOpenGLPlaneShader::DrawnCoordinates(const S3DMaterial& material, const S2DVector* coordinates,
                                                       unsigned count) {
  if (!PlaneFill(material)) {
    return coordinates;
  }
  // The centre in texels and, for a material of normalised coordinates,
  // in fractions of the image alike.
  m_arrayFillCoordinates.assign(count, S2DVector{0.5f, 0.5f});
  return m_arrayFillCoordinates.data();
}

int ZGLOpenGLPlaneShader::CreatePlaneProgram(S3DShaderBuildListener* listener) {
  if (!zglHasEntryGroup(ZGLOpenGLEntryGroup::Multitexture) || !zglHasEntryGroup(ZGLOpenGLEntryGroup::BufferObject) ||
      !zglHasEntryGroup(ZGLOpenGLEntryGroup::ShaderObject)) {
    return -1;
  }
  ZGLDefaultShaderVariant& variant = ChangeVariant();
  ZGLDefaultShaderHeaders& headers = ChangeHeaders();
  headers = ZGLDefaultShaderHeaders{};
  variant.Assemble(ZGLDefaultShaderVariant::shadingNone, ZGLDefaultShaderTarget::Of(*GetContext()),
                   GetOpenGLSettings().defaultShader, headers);
  // Nothing is morphed, skinned or instanced: the draws set no such inputs.
  variant.morphing = false;
  variant.instancing = false;
  variant.boneLimit = 0;
  const std::string vertexHeader = headers.VertexHeader().GetMultiByte();
  const std::string fragmentHeader = headers.FragmentHeader().GetMultiByte();
  const ShaderSourcePiece vertex[4] = {{vertexHeader.c_str(), nullptr, 0},
                                       {zglDefaultShaderPieceText('B'), nullptr, 0},
                                       {zglDefaultShaderPieceText('C'), nullptr, 0},
                                       {kPlaneVertexStage, nullptr, 0}};
  const ShaderSourcePiece fragment[3] = {{fragmentHeader.c_str(), nullptr, 0},
                                         {zglDefaultShaderPieceText('F'), nullptr, 0},
                                         {kPlaneFragmentStage, nullptr, 0}};
  const int result = CompileProgram(vertex, 4, nullptr, 0, fragment, 3, listener);
  if (result != 0) {
    return result;
  }
  GetLocations();
  return 0;
}

bool ZGLOpenGLPlaneShader::Takes(const S3DMaterial& material, const ZGLOpenGLDefaultShader& program) {
  const S3DSurfaceAttribute& surface = material.front;
  const uint64_t flags = surface.flagsShading;
  return (flags & ~kPlaneShadingFlags) == 0 && (flags & shadingVertexAlpha) != 0 &&
         (surface.colorBase.rgbMul & 0xFFFFFF) == 0xFFFFFF &&
         (surface.colorBase.rgbAdd & 0xFFFFFF) == 0 && (surface.colorShade.rgbMul & 0xFFFFFF) == 0 &&
         (surface.colorShade.rgbAdd & 0xFFFFFF) == 0 && surface.nDeepness == 0 &&
         program.GetMaterialTextureTarget() == GL_TEXTURE_2D;
}

ZGLOpenGLPlaneShader* ZGLOpenGLPlaneShader::ForContext(ZGLOpenGLContext* context) {
  auto* shader = vkl_cast<ZGLOpenGLPlaneShader>(context->GetCustomShaderAs(kRegistryName));
  if (shader == nullptr) {
    shader = new ZGLOpenGLPlaneShader(context);
    if (shader->CreatePlaneProgram(context->GetShaderBuildListener()) != 0) {
      // Kept without a program: the context does not try again.
      shader->DeleteProgram();
    }
    context->AddCustomShader(kRegistryName, shader);
  }
  return shader->GetProgram() != 0 ? shader : nullptr;
}

}  // namespace ZorvikGL
