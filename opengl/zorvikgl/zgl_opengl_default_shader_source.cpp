// The default shader's GLSL. The headers in front of the pieces carry the
// version line and the #define switches of the variant; each switch removes
// the code it names. A piece that two stages list compiles in both.
#include "opengl/zorvikgl/zgl_opengl_default_shader_source.h"

namespace ZorvikGL {

namespace {

// A: per-pixel lighting (Phong): the lighting pieces run in the fragment stage.
const char kDefaultShaderPieceA[] = R"GLSL(
#define _ZGL_PER_PIXEL_LIGHTING 1
)GLSL";

// B: the vertex stage's inputs and the bone and morph budget.
const char kDefaultShaderPieceB[] = R"GLSL(
#ifdef _GLSL_VERSION_130_LATER_
#define ZGL_ATTRIBUTE in
#define ZGL_VARYING out
#else
#define ZGL_ATTRIBUTE attribute
#define ZGL_VARYING varying
#endif
#if defined(_DISABLE_BONE_OVER_0)
#define ZGL_BONE_LIMIT 0
#elif defined(_DISABLE_BONE_OVER_4)
#define ZGL_BONE_LIMIT 4
#elif defined(_DISABLE_BONE_OVER_8)
#define ZGL_BONE_LIMIT 8
#elif defined(_DISABLE_BONE_OVER_12)
#define ZGL_BONE_LIMIT 12
#else
#define ZGL_BONE_LIMIT 16
#endif
ZGL_ATTRIBUTE vec3 a_vVertexPosition;
ZGL_ATTRIBUTE vec3 a_vVertexNormal;
ZGL_ATTRIBUTE vec2 a_vTextureCoord;
ZGL_ATTRIBUTE vec4 a_vVertexMulColor;
ZGL_ATTRIBUTE vec4 a_vVertexAddColor;
#ifndef _DISABLE_UV_AXIS_ATTRIBUTE
ZGL_ATTRIBUTE vec3 a_vVertexMappingX;
ZGL_ATTRIBUTE vec3 a_vVertexMappingY;
#endif
#ifndef _DISABLE_MORPHING
ZGL_ATTRIBUTE vec3 a_vMorphPosition;
ZGL_ATTRIBUTE vec3 a_vMorphNormal;
ZGL_ATTRIBUTE vec2 a_vMorphTextureCoord;
ZGL_ATTRIBUTE vec4 a_vMorphMulColor;
ZGL_ATTRIBUTE vec4 a_vMorphAddColor;
uniform float u_fpMorphApplication;
#endif
#if !defined(_ENABLE_EXTEND_ATTR_) && ZGL_BONE_LIMIT > 0
ZGL_ATTRIBUTE vec4 a_vVertexBoneWeight0;
#if ZGL_BONE_LIMIT > 4
ZGL_ATTRIBUTE vec4 a_vVertexBoneWeight4;
#endif
#if ZGL_BONE_LIMIT > 8
ZGL_ATTRIBUTE vec4 a_vVertexBoneWeight8;
#endif
#if ZGL_BONE_LIMIT > 12
ZGL_ATTRIBUTE vec4 a_vVertexBoneWeight12;
#endif
uniform int u_nBoneCount;
uniform mat3 u_mat3BoneRotation[ZGL_BONE_LIMIT];
uniform vec3 u_vBoneTranslate[ZGL_BONE_LIMIT];
#endif
#ifdef _ENABLE_INSTANCING
ZGL_ATTRIBUTE vec4 a_matInstancingModelView0;
ZGL_ATTRIBUTE vec4 a_matInstancingModelView1;
ZGL_ATTRIBUTE vec4 a_matInstancingModelView2;
ZGL_ATTRIBUTE vec4 a_vInstancingMulColor;
ZGL_ATTRIBUTE vec4 a_vInstancingAddColor;
#endif
#ifdef _ENABLE_EXTEND_ATTR_
uniform sampler2D u_samplerVertex;
uniform vec2 u_vVertexTextureScale;
uniform int u_bVertexMorphing;
uniform int u_bVertexBoneInstance;
uniform float u_yVertexMorphingFirst;
uniform float u_yNormalMorphingFirst;
uniform float u_yVertexMorphingStride;
uniform float u_yVertexMorphingInstance;
uniform float u_xVertexMorphingInstanceStride;
uniform float u_yVertexBoneWeight;
uniform float u_yVertexBoneIndex;
uniform float u_yVertexBoneMatrix;
uniform float u_yVertexBoneMatrixStride;
#endif
)GLSL";

// C: what every stage shares: matrices, colours, material switches and fog.
const char kDefaultShaderPieceC[] = R"GLSL(
uniform mat4 u_mat4PerspectiveView;
uniform mat4 u_mat4ModelView;
uniform mat3 u_mat3ModelViewForNormal;
uniform float u_fpInverseNormal;
uniform vec3 u_vEffectMulColor;
uniform vec3 u_vEffectAddColor;
uniform float u_fpEffectAlpha;
uniform vec3 u_vMaterialMulColor;
uniform vec3 u_vMaterialAddColor;
uniform float u_fMaterialAlpha;
uniform int u_bMaterialShading;
uniform int u_bMaterialVertexAlpha;
uniform int u_iMaterialTriming;
uniform int u_bMaterialNoFogEffect;
uniform int u_bEnableFog;
uniform vec3 u_rgbFogColor;
uniform float u_zFogNear;
uniform float u_zFogDistance;
float zglFogFactor(float depth) {
  if (u_bEnableFog == 0 || u_bMaterialNoFogEffect != 0 || u_zFogDistance <= 0.0) {
    return 0.0;
  }
  return clamp((depth - u_zFogNear) / u_zFogDistance, 0.0, 1.0);
}
)GLSL";

// D: the vertex in view space: morph blend, skinning, instancing.
const char kDefaultShaderPieceD[] = R"GLSL(
#ifdef _ENABLE_EXTEND_ATTR_
vec4 zglVertexTexel(float column, float row) {
  return textureLod(u_samplerVertex, (vec2(column, row) + 0.5) * u_vVertexTextureScale, 0.0);
}
float zglVertexRow(float first, int index) {
  float width = 1.0 / u_vVertexTextureScale.x;
  return first + floor(float(index) / width);
}
float zglVertexColumn(int index) {
  float width = 1.0 / u_vVertexTextureScale.x;
  return mod(float(index), width);
}
#endif
void zglVertexInModel(out vec3 position, out vec3 normal, out vec2 uv, out vec4 mulColor, out vec4 addColor) {
  position = a_vVertexPosition;
  normal = a_vVertexNormal;
  uv = a_vTextureCoord;
  mulColor = a_vVertexMulColor;
  addColor = a_vVertexAddColor;
#ifndef _DISABLE_MORPHING
  position += (a_vMorphPosition - a_vVertexPosition) * u_fpMorphApplication;
  normal += (a_vMorphNormal - a_vVertexNormal) * u_fpMorphApplication;
  uv += (a_vMorphTextureCoord - a_vTextureCoord) * u_fpMorphApplication;
  mulColor += (a_vMorphMulColor - a_vVertexMulColor) * u_fpMorphApplication;
  addColor += (a_vMorphAddColor - a_vVertexAddColor) * u_fpMorphApplication;
#endif
#if !defined(_ENABLE_EXTEND_ATTR_) && ZGL_BONE_LIMIT > 0
  if (u_nBoneCount > 0) {
    float weights[ZGL_BONE_LIMIT];
    for (int i = 0; i < 4; ++i) {
      weights[i] = a_vVertexBoneWeight0[i];
#if ZGL_BONE_LIMIT > 4
      weights[4 + i] = a_vVertexBoneWeight4[i];
#endif
#if ZGL_BONE_LIMIT > 8
      weights[8 + i] = a_vVertexBoneWeight8[i];
#endif
#if ZGL_BONE_LIMIT > 12
      weights[12 + i] = a_vVertexBoneWeight12[i];
#endif
    }
    vec3 skinned = vec3(0.0);
    vec3 skinnedNormal = vec3(0.0);
    for (int i = 0; i < ZGL_BONE_LIMIT; ++i) {
      if (i < u_nBoneCount) {
        skinned += (u_mat3BoneRotation[i] * position + u_vBoneTranslate[i]) * weights[i];
        skinnedNormal += (u_mat3BoneRotation[i] * normal) * weights[i];
      }
    }
    position = skinned;
    normal = skinnedNormal;
  }
#endif
#ifdef _ENABLE_EXTEND_ATTR_
  if (u_bVertexBoneInstance != 0) {
    float column = zglVertexColumn(gl_VertexID);
    vec4 weights = zglVertexTexel(column, zglVertexRow(u_yVertexBoneWeight, gl_VertexID));
    vec4 bones = zglVertexTexel(column, zglVertexRow(u_yVertexBoneIndex, gl_VertexID));
    float matrixRow = u_yVertexBoneMatrix + float(gl_InstanceID) * u_yVertexBoneMatrixStride;
    vec3 skinned = vec3(0.0);
    vec3 skinnedNormal = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
      float first = bones[i] * 3.0;
      vec4 r0 = zglVertexTexel(first, matrixRow);
      vec4 r1 = zglVertexTexel(first + 1.0, matrixRow);
      vec4 r2 = zglVertexTexel(first + 2.0, matrixRow);
      vec4 p = vec4(position, 1.0);
      skinned += vec3(dot(r0, p), dot(r1, p), dot(r2, p)) * weights[i];
      skinnedNormal += vec3(dot(r0.xyz, normal), dot(r1.xyz, normal), dot(r2.xyz, normal)) * weights[i];
    }
    position = skinned;
    normal = skinnedNormal;
  }
#endif
}
void zglVertexInView(out vec4 position, out vec3 normal, out vec2 uv, out vec4 mulColor, out vec4 addColor) {
  vec3 model;
  vec3 modelNormal;
  zglVertexInModel(model, modelNormal, uv, mulColor, addColor);
#ifdef _ENABLE_INSTANCING
  vec4 p = vec4(model, 1.0);
  position = vec4(dot(a_matInstancingModelView0, p), dot(a_matInstancingModelView1, p),
                  dot(a_matInstancingModelView2, p), 1.0);
  normal = vec3(dot(a_matInstancingModelView0.xyz, modelNormal), dot(a_matInstancingModelView1.xyz, modelNormal),
                dot(a_matInstancingModelView2.xyz, modelNormal));
  mulColor *= a_vInstancingMulColor;
  addColor += a_vInstancingAddColor;
#else
  position = u_mat4ModelView * vec4(model, 1.0);
  normal = u_mat3ModelViewForNormal * modelNormal;
#endif
  normal *= u_fpInverseNormal;
}
)GLSL";

// E: the Phong vertex stage: view-space position and normal for the fragments.
const char kDefaultShaderPieceE[] = R"GLSL(
ZGL_VARYING vec3 v_vViewPosition;
ZGL_VARYING vec3 v_vViewNormal;
ZGL_VARYING vec2 v_vTextureCoord;
ZGL_VARYING vec4 v_vMulColor;
ZGL_VARYING vec4 v_vAddColor;
void main() {
  vec4 position;
  zglVertexInView(position, v_vViewNormal, v_vTextureCoord, v_vMulColor, v_vAddColor);
  v_vViewPosition = position.xyz;
  gl_Position = u_mat4PerspectiveView * position;
}
)GLSL";

// F: the fragment stage's inputs and its colour output.
const char kDefaultShaderPieceF[] = R"GLSL(
#ifdef _GLSL_VERSION_130_LATER_
#define ZGL_VARYING in
#define ZGL_TEXTURE texture
#else
#define ZGL_VARYING varying
#define ZGL_TEXTURE texture2D
#endif
#if defined(_MULTIPLE_RENDER_TARGET)
#define ZGL_FRAG_COLOR fr_FragData[0]
#elif defined(_GLSL_VERSION_130_LATER_)
out vec4 zgl_FragColor;
#define ZGL_FRAG_COLOR zgl_FragColor
#else
#define ZGL_FRAG_COLOR gl_FragColor
#endif
)GLSL";

// G: the geometry stage: triangles passed through with their varyings.
const char kDefaultShaderPieceG[] = R"GLSL(
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in vec3 v_vViewPosition[];
in vec3 v_vViewNormal[];
in vec2 v_vTextureCoord[];
in vec4 v_vMulColor[];
in vec4 v_vAddColor[];
out vec3 g_vViewPosition;
out vec3 g_vViewNormal;
out vec2 g_vTextureCoord;
out vec4 g_vMulColor;
out vec4 g_vAddColor;
void main() {
  for (int i = 0; i < 3; ++i) {
    gl_Position = gl_in[i].gl_Position;
    g_vViewPosition = v_vViewPosition[i];
    g_vViewNormal = v_vViewNormal[i];
    g_vTextureCoord = v_vTextureCoord[i];
    g_vMulColor = v_vMulColor[i];
    g_vAddColor = v_vAddColor[i];
    EmitVertex();
  }
  EndPrimitive();
}
)GLSL";

// H: the material texture and the final colour of a fragment: vertex,
// material and effect colours, trimming and fog.
const char kDefaultShaderPieceH[] = R"GLSL(
uniform int u_bMaterialTexture;
uniform sampler2D u_samplerMaterialTexture;
uniform vec2 u_vMaterialTextureScale;
uniform vec2 u_vMaterialTextureBase;
vec4 zglMaterialTexel(vec2 uv) {
  if (u_bMaterialTexture == 0) {
    return vec4(1.0);
  }
  return ZGL_TEXTURE(u_samplerMaterialTexture, uv * u_vMaterialTextureScale + u_vMaterialTextureBase);
}
vec4 zglFinishColor(vec4 lit, vec4 addColor, vec4 texel, float fog) {
  vec3 rgb = lit.rgb * texel.rgb + addColor.rgb;
  rgb = rgb * u_vMaterialMulColor + u_vMaterialAddColor;
  rgb = rgb * u_vEffectMulColor + u_vEffectAddColor;
  rgb = mix(rgb, u_rgbFogColor, fog);
  float alpha = u_fMaterialAlpha * u_fpEffectAlpha * texel.a;
  if (u_bMaterialVertexAlpha != 0) {
    alpha *= lit.a;
  }
  if (u_iMaterialTriming != 0 && alpha < 0.5) {
    discard;
  }
  return vec4(clamp(rgb, 0.0, 1.0), alpha);
}
)GLSL";

// I: the light block: ambient sums and eight light slots.
const char kDefaultShaderPieceI[] = R"GLSL(
uniform vec3 u_vLightAmbientColor;
uniform vec3 u_vLightAmbientColorMul;
uniform int u_countLight;
uniform int u_typeLighting[8];
uniform vec3 u_vLightColor[8];
uniform float u_fpLightBrightness[8];
uniform float u_fpLightAttenuationPower[8];
uniform vec3 u_vLightPosition[8];
uniform vec3 u_vLightDirection[8];
uniform float u_fpLightAngle[8];
uniform float u_fpLightGradation[8];
)GLSL";

// J: the luminous texture, added after lighting.
const char kDefaultShaderPieceJ[] = R"GLSL(
uniform float u_fpLuminousTexture;
uniform sampler2D u_samplerLuminousTexture;
uniform vec2 u_vLuminousTextureScale;
uniform vec2 u_vLuminousTextureBase;
vec3 zglLuminous(vec2 uv) {
  if (u_fpLuminousTexture == 0.0) {
    return vec3(0.0);
  }
  return ZGL_TEXTURE(u_samplerLuminousTexture, uv * u_vLuminousTextureScale + u_vLuminousTextureBase).rgb *
         u_fpLuminousTexture;
}
)GLSL";

// K: the lighting of a point: the ambient sum and up to eight lights of
// their types (vector 2, point 4, spot 6; fog entries follow the counted
// lights and add no light).
const char kDefaultShaderPieceK[] = R"GLSL(
uniform float u_fMaterialAmbient;
uniform float u_fMaterialDiffusion;
uniform float u_fMaterialSpecular;
uniform float u_fMaterialSpecularPow;
uniform vec3 u_vMaterialSpecularColor;
// The light falling on a point of view-space position and unit normal:
// diffuse in rgb of the first result, specular in the second.
void zglLighting(vec3 position, vec3 normal, out vec3 diffuse, out vec3 specular) {
  diffuse = u_vLightAmbientColor * u_vLightAmbientColorMul;
  specular = vec3(0.0);
  vec3 eye = normalize(-position);
  for (int i = 0; i < 8; ++i) {
    if (i >= u_countLight) {
      break;
    }
    vec3 toLight;
    float strength = u_fpLightBrightness[i];
    if (u_typeLighting[i] == 2) {
      toLight = -normalize(u_vLightDirection[i]);
    } else if (u_typeLighting[i] == 4 || u_typeLighting[i] == 6) {
      vec3 offset = u_vLightPosition[i] - position;
      float distance = length(offset);
      toLight = offset / max(distance, 1e-6);
      strength /= max(pow(distance, u_fpLightAttenuationPower[i]), 1e-6);
      if (u_typeLighting[i] == 6) {
        float cosine = dot(-toLight, normalize(u_vLightDirection[i]));
        float edge = cos(u_fpLightAngle[i]);
        strength *= clamp((cosine - edge) / max(u_fpLightGradation[i], 1e-6), 0.0, 1.0);
      }
    } else {
      continue;
    }
    float lambert = max(dot(normal, toLight), 0.0);
    diffuse += u_vLightColor[i] * (strength * lambert * u_fMaterialDiffusion);
    if (lambert > 0.0 && u_fMaterialSpecular > 0.0) {
      float highlight = pow(max(dot(normal, normalize(toLight + eye)), 0.0), u_fMaterialSpecularPow);
      specular += u_vLightColor[i] * u_vMaterialSpecularColor * (strength * highlight * u_fMaterialSpecular);
    }
  }
}
)GLSL";

// L: the Phong fragment stage.
const char kDefaultShaderPieceL[] = R"GLSL(
#ifdef _LINK_GEOMETRY_SHADER
in vec3 g_vViewPosition;
in vec3 g_vViewNormal;
in vec2 g_vTextureCoord;
in vec4 g_vMulColor;
in vec4 g_vAddColor;
#define v_vViewPosition g_vViewPosition
#define v_vViewNormal g_vViewNormal
#define v_vTextureCoord g_vTextureCoord
#define v_vMulColor g_vMulColor
#define v_vAddColor g_vAddColor
#else
ZGL_VARYING vec3 v_vViewPosition;
ZGL_VARYING vec3 v_vViewNormal;
ZGL_VARYING vec2 v_vTextureCoord;
ZGL_VARYING vec4 v_vMulColor;
ZGL_VARYING vec4 v_vAddColor;
#endif
void main() {
  vec4 lit = v_vMulColor;
  vec4 addColor = v_vAddColor;
  if (u_bMaterialShading != 0) {
    vec3 diffuse;
    vec3 specular;
    zglLighting(v_vViewPosition, normalize(v_vViewNormal), diffuse, specular);
    lit.rgb *= diffuse;
    addColor.rgb += specular;
  }
  addColor.rgb += zglLuminous(v_vTextureCoord);
  ZGL_FRAG_COLOR = zglFinishColor(lit, addColor, zglMaterialTexel(v_vTextureCoord), zglFogFactor(-v_vViewPosition.z));
}
)GLSL";

// M: the Gouraud and non-shading vertex stage.
const char kDefaultShaderPieceM[] = R"GLSL(
ZGL_VARYING vec4 v_vLitColor;
ZGL_VARYING vec4 v_vAddColor;
ZGL_VARYING vec2 v_vTextureCoord;
ZGL_VARYING float v_fFog;
void main() {
  vec4 position;
  vec3 normal;
  zglVertexInView(position, normal, v_vTextureCoord, v_vLitColor, v_vAddColor);
#ifndef _DISABLE_SHADING
  if (u_bMaterialShading != 0) {
    vec3 diffuse;
    vec3 specular;
    zglLighting(position.xyz, normalize(normal), diffuse, specular);
    v_vLitColor.rgb *= diffuse;
    v_vAddColor.rgb += specular;
  }
#endif
  v_fFog = zglFogFactor(-position.z);
  gl_Position = u_mat4PerspectiveView * position;
}
)GLSL";

// N: the Gouraud and non-shading fragment stage.
const char kDefaultShaderPieceN[] = R"GLSL(
ZGL_VARYING vec4 v_vLitColor;
ZGL_VARYING vec4 v_vAddColor;
ZGL_VARYING vec2 v_vTextureCoord;
ZGL_VARYING float v_fFog;
void main() {
  vec4 addColor = v_vAddColor;
#ifndef _DISABLE_SHADING
  addColor.rgb += zglLuminous(v_vTextureCoord);
#endif
  ZGL_FRAG_COLOR = zglFinishColor(v_vLitColor, addColor, zglMaterialTexel(v_vTextureCoord), v_fFog);
}
)GLSL";

const char* const kDefaultShaderPieces[] = {
    kDefaultShaderPieceA, kDefaultShaderPieceB, kDefaultShaderPieceC, kDefaultShaderPieceD, kDefaultShaderPieceE,
    kDefaultShaderPieceF, kDefaultShaderPieceG, kDefaultShaderPieceH, kDefaultShaderPieceI, kDefaultShaderPieceJ,
    kDefaultShaderPieceK, kDefaultShaderPieceL, kDefaultShaderPieceM, kDefaultShaderPieceN,
};

}  // namespace

const char* zglDefaultShaderPieceText(char letter) {
  if (letter < 'A' || letter > 'N') {
    return nullptr;
  }
  return kDefaultShaderPieces[letter - 'A'];
}

}  // namespace ZorvikGL
