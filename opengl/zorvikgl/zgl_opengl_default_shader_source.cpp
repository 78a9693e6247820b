// The default shader's GLSL. The headers in front of the pieces carry the
// version line and the #define switches of the variant; each switch removes
// the code it names. A piece that two stages list compiles in both.
#include "opengl/zorvikgl/zgl_opengl_default_shader_source.h"

#include "opengl/zorvikgl/zgl_opengl_effect_shaders.h"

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
// With the vertex data texture, morph targets come from the texture.
#if !defined(_DISABLE_MORPHING) && !defined(_ENABLE_EXTEND_ATTR_)
#define ZGL_MORPH_ATTRIBUTES 1
#endif
#ifdef ZGL_MORPH_ATTRIBUTES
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
uniform float u_yVertexExAttrElements;
uniform float u_xVertexExAttrStride;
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
uniform vec3 u_vMaterialMulShade;
uniform vec3 u_vMaterialAddShade;
uniform float u_fMaterialAlpha;
uniform int u_bMaterialShading;
uniform int u_bMaterialDoubleSide;
uniform int u_bMaterialVertexAlpha;
uniform int u_iMaterialTriming;
uniform int u_bMaterialNoFogEffect;
uniform int u_bEnableFog;
uniform vec3 u_rgbFogColor;
uniform float u_zFogNear;
uniform float u_zFogDistance;
// A custom program's own hooks, in its lighting piece (which the library
// links where the lighting runs: per vertex or per pixel).
#ifdef _USER_SUB_FOGGING
float zglUserFogging(float depth);
#endif
float zglFogFactor(float depth) {
#ifdef _USER_SUB_FOGGING
  return zglUserFogging(depth);
#endif
#ifdef _DISABLE_FOG
  return 0.0;
#else
  if (u_bEnableFog == 0 || u_bMaterialNoFogEffect != 0 || u_zFogDistance <= 0.0) {
    return 0.0;
  }
  return clamp((depth - u_zFogNear) * u_zFogDistance, 0.0, 1.0);
#endif
}
)GLSL";

// D: the vertex in view space: morph blend, skinning, instancing.
const char kDefaultShaderPieceD[] = R"GLSL(
#ifdef _ENABLE_EXTEND_ATTR_
// The vertex data texture: rows arrive as row / height, columns count
// texels. A block of per-vertex texels runs through rows of W texels one
// after another.
vec4 zglVertexTexel(int column, float y) {
  return textureLod(u_samplerVertex,
                    vec2((float(column) + 0.5) * u_vVertexTextureScale.x, y + 0.5 * u_vVertexTextureScale.y), 0.0);
}
int zglVertexTextureWidth() {
  return int(1.0 / u_vVertexTextureScale.x + 0.5);
}
vec4 zglVertexBlockTexel(float y, int index) {
  int width = zglVertexTextureWidth();
  return zglVertexTexel(index % width, y + float(index / width) * u_vVertexTextureScale.y);
}
// Texel k of the vertex's extended attributes (four elements a texel), for
// the programs built on these pieces that read them.
vec4 zglVertexExAttribute(int k) {
  return zglVertexBlockTexel(u_yVertexExAttrElements, gl_VertexID * int(u_xVertexExAttrStride + 0.5) + k);
}
// The instance's four morph weights and their targets: two texels an
// instance, W / 2 instances a row.
void zglVertexMorphRecord(out vec4 weights, out vec4 targets) {
  int first = int(float(gl_InstanceID) * u_xVertexMorphingInstanceStride / u_vVertexTextureScale.x + 0.5);
  weights = zglVertexBlockTexel(u_yVertexMorphingInstance, first);
  targets = zglVertexBlockTexel(u_yVertexMorphingInstance, first + 1);
}
#endif
// The vertex in the model after the morph blend and skinning; turn is the
// rotation skinning gave it, which the texture axes follow.
void zglVertexInModel(out vec3 position, out vec3 normal, out vec2 uv, out vec4 mulColor, out vec4 addColor,
                      out mat3 turn) {
  turn = mat3(1.0);
  position = a_vVertexPosition;
  normal = a_vVertexNormal;
  uv = a_vTextureCoord;
  mulColor = a_vVertexMulColor;
  addColor = a_vVertexAddColor;
#ifdef ZGL_MORPH_ATTRIBUTES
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
    // The weighted sum of the bones' transforms, one turn and one move.
    mat3 skinTurn = mat3(0.0);
    vec3 skinMove = vec3(0.0);
    for (int i = 0; i < ZGL_BONE_LIMIT; ++i) {
      if (i < u_nBoneCount) {
        skinTurn += u_mat3BoneRotation[i] * weights[i];
        skinMove += u_vBoneTranslate[i] * weights[i];
      }
    }
    position = skinTurn * position + skinMove;
    normal = skinTurn * normal;
    turn = skinTurn;
  }
#endif
#ifdef _ENABLE_EXTEND_ATTR_
  if (u_bVertexMorphing != 0) {
    // The position and normal deltas of up to four weighted targets.
    vec4 weights;
    vec4 targets;
    zglVertexMorphRecord(weights, targets);
    for (int i = 0; i < 4; ++i) {
      if (weights[i] > 0.0) {
        float block = targets[i] * u_yVertexMorphingStride;
        position += zglVertexBlockTexel(u_yVertexMorphingFirst + block, gl_VertexID).xyz * weights[i];
        normal += zglVertexBlockTexel(u_yNormalMorphingFirst + block, gl_VertexID).xyz * weights[i];
      }
    }
  }
  if (u_bVertexBoneInstance != 0) {
    vec4 weights = zglVertexBlockTexel(u_yVertexBoneWeight, gl_VertexID);
    vec4 bones = zglVertexBlockTexel(u_yVertexBoneIndex, gl_VertexID);
    float matrixRow = u_yVertexBoneMatrix + float(gl_InstanceID) * u_yVertexBoneMatrixStride;
    // Each bone is three rows of a 3 × 4 matrix: its turn and its move.
    mat3 skinTurn = mat3(0.0);
    vec3 skinMove = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
      int first = int(bones[i] + 0.5) * 3;
      vec4 r0 = zglVertexTexel(first, matrixRow);
      vec4 r1 = zglVertexTexel(first + 1, matrixRow);
      vec4 r2 = zglVertexTexel(first + 2, matrixRow);
      skinTurn += transpose(mat3(r0.xyz, r1.xyz, r2.xyz)) * weights[i];
      skinMove += vec3(r0.w, r1.w, r2.w) * weights[i];
    }
    position = skinTurn * position + skinMove;
    normal = skinTurn * normal;
    turn = skinTurn;
  }
#endif
}
uniform float u_fpBorderOffset;
// The vertex in view space; toView turns the model's directions (the
// texture axes) as the vertex was turned.
void zglVertexInView(out vec4 position, out vec3 normal, out vec2 uv, out vec4 mulColor, out vec4 addColor,
                     out mat3 toView) {
  vec3 model;
  vec3 modelNormal;
  mat3 turn;
  zglVertexInModel(model, modelNormal, uv, mulColor, addColor, turn);
#ifdef _ENABLE_INSTANCING
  // Each instance is placed inside the model-view.
  vec4 p = vec4(model, 1.0);
  vec4 placed = vec4(dot(a_matInstancingModelView0, p), dot(a_matInstancingModelView1, p),
                     dot(a_matInstancingModelView2, p), 1.0);
  position = u_mat4ModelView * placed;
  vec4 r0 = a_matInstancingModelView0;
  vec4 r1 = a_matInstancingModelView1;
  vec4 r2 = a_matInstancingModelView2;
  mat3 view = u_mat3ModelViewForNormal *
              mat3(vec3(r0.x, r1.x, r2.x), vec3(r0.y, r1.y, r2.y), vec3(r0.z, r1.z, r2.z));
  mulColor *= a_vInstancingMulColor;
  addColor += a_vInstancingAddColor;
#else
  position = u_mat4ModelView * vec4(model, 1.0);
  mat3 view = u_mat3ModelViewForNormal;
#endif
  normal = view * modelNormal;
  toView = view * turn;
  normal *= u_fpInverseNormal;
#ifndef _DISABLE_BORDER_OFFSET
  // The outline pass pushes the surface out along its (turned) normal.
  if (u_fpBorderOffset != 0.0) {
    position.xyz += normalize(normal) * u_fpBorderOffset;
  }
#endif
}
)GLSL";

// E: the Phong vertex stage: view-space position and normal for the fragments.
const char kDefaultShaderPieceE[] = "\n" ZGL_PHONG_VARYINGS R"GLSL(void main() {
  vec4 position;
  mat3 toView;
  zglVertexInView(position, v_vViewNormal, v_vTextureCoord, v_vMulColor, v_vAddColor, toView);
  v_vViewPosition = position.xyz;
#ifndef _DISABLE_UV_AXIS_ATTRIBUTE
  // The model-space steps of one texture unit along u and v.
  v_vViewMappingX = toView * a_vVertexMappingX;
  v_vViewMappingY = toView * a_vVertexMappingY;
#else
  v_vViewMappingX = vec3(1.0, 0.0, 0.0);
  v_vViewMappingY = vec3(0.0, 1.0, 0.0);
#endif
  gl_Position = u_mat4PerspectiveView * position;
}
)GLSL";

// F: the fragment stage's precision (the oldest language has no default),
// inputs and colour output.
const char kDefaultShaderPieceF[] = R"GLSL(
#ifdef GL_ES
precision highp float;
precision highp int;
#endif
#ifdef _GLSL_VERSION_130_LATER_
#define ZGL_VARYING in
#define ZGL_TEXTURE texture
#define ZGL_TEXTURE_CUBE texture
#else
#define ZGL_VARYING varying
#define ZGL_TEXTURE texture2D
#define ZGL_TEXTURE_CUBE textureCube
#endif
#if defined(_MULTIPLE_RENDER_TARGET)
#define ZGL_FRAG_COLOR fr_FragData[0]
#elif defined(_GLSL_VERSION_130_LATER_)
out vec4 zgl_FragColor;
#define ZGL_FRAG_COLOR zgl_FragColor
#else
#define ZGL_FRAG_COLOR gl_FragColor
#endif
#ifdef _ENABLE_COMPUTE_DEPTH_
// A fragment stage that computes its depth gives it (0 near to 1 far) to
// zglSetDepth; a fragment that gives none keeps the rasterised one.
float zgl_fpComputedDepth = -1.0;
void zglSetDepth(float depth) { zgl_fpComputedDepth = clamp(depth, 0.0, 1.0); }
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
in vec3 v_vViewMappingX[];
in vec3 v_vViewMappingY[];
out vec3 g_vViewPosition;
out vec3 g_vViewNormal;
out vec2 g_vTextureCoord;
out vec4 g_vMulColor;
out vec4 g_vAddColor;
out vec3 g_vViewMappingX;
out vec3 g_vViewMappingY;
// Without the texture-axis attributes the triangle gives its axes: the
// view-space directions in which u and v grow across it.
void zglTriangleAxes(out vec3 axisX, out vec3 axisY) {
  vec3 e1 = v_vViewPosition[1] - v_vViewPosition[0];
  vec3 e2 = v_vViewPosition[2] - v_vViewPosition[0];
  vec2 d1 = v_vTextureCoord[1] - v_vTextureCoord[0];
  vec2 d2 = v_vTextureCoord[2] - v_vTextureCoord[0];
  float area = d1.x * d2.y - d2.x * d1.y;
  if (abs(area) < 1e-12) {
    axisX = v_vViewMappingX[0];
    axisY = v_vViewMappingY[0];
    return;
  }
  axisX = (e1 * d2.y - e2 * d1.y) / area;
  axisY = (e2 * d1.x - e1 * d2.x) / area;
}
void main() {
  vec3 axisX;
  vec3 axisY;
  zglTriangleAxes(axisX, axisY);
  for (int i = 0; i < 3; ++i) {
    gl_Position = gl_in[i].gl_Position;
    g_vViewPosition = v_vViewPosition[i];
    g_vViewNormal = v_vViewNormal[i];
    g_vTextureCoord = v_vTextureCoord[i];
    g_vMulColor = v_vMulColor[i];
    g_vAddColor = v_vAddColor[i];
    g_vViewMappingX = axisX;
    g_vViewMappingY = axisY;
    EmitVertex();
  }
  EndPrimitive();
}
)GLSL";

// H: the material texture and the final colour of a fragment: vertex,
// material and effect colours, trimming and fog.
const char kDefaultShaderPieceH[] = R"GLSL(
uniform int u_bMaterialTexture;
// The vertex colours are the engine's colour pairs (filter, additive).
uniform int u_bFlatColorPairs;
// The material texture is flat, or with _ENABLE_MATERIAL_TEXTURE_3D a
// volume, or with _ENABLE_MATERIAL_TEXTURE_ARRAY as well a stack of
// layers; the third coordinate comes from the material's sub-texture z
// (u_fpMaterialTextureZ: the place across the volume, 0 to 1, or the
// layer). The oldest language has neither and samples flat.
#if defined(_ENABLE_MATERIAL_TEXTURE_ARRAY) && !defined(GL_ES) && \
    (defined(_GLSL_VERSION_130_LATER_) || defined(GL_EXT_texture_array))
#define ZGL_MATERIAL_TEXTURE_LAYERS 1
uniform sampler2DArray u_samplerMaterialTexture;
#elif defined(_ENABLE_MATERIAL_TEXTURE_3D) && !defined(_ENABLE_MATERIAL_TEXTURE_ARRAY) && !defined(GL_ES)
#define ZGL_MATERIAL_TEXTURE_VOLUME 1
uniform sampler3D u_samplerMaterialTexture;
#else
uniform sampler2D u_samplerMaterialTexture;
#endif
#if defined(ZGL_MATERIAL_TEXTURE_LAYERS) || defined(ZGL_MATERIAL_TEXTURE_VOLUME)
uniform float u_fpMaterialTextureZ;
#endif
uniform vec2 u_vMaterialTextureScale;
uniform vec2 u_vMaterialTextureBase;
vec4 zglMaterialTextureAt(vec2 st) {
#if defined(ZGL_MATERIAL_TEXTURE_LAYERS) && defined(_GLSL_VERSION_130_LATER_)
  return texture(u_samplerMaterialTexture, vec3(st, u_fpMaterialTextureZ));
#elif defined(ZGL_MATERIAL_TEXTURE_LAYERS)
  return texture2DArray(u_samplerMaterialTexture, vec3(st, u_fpMaterialTextureZ));
#elif defined(ZGL_MATERIAL_TEXTURE_VOLUME) && defined(_GLSL_VERSION_130_LATER_)
  return texture(u_samplerMaterialTexture, vec3(st, u_fpMaterialTextureZ));
#elif defined(ZGL_MATERIAL_TEXTURE_VOLUME)
  return texture3D(u_samplerMaterialTexture, vec3(st, u_fpMaterialTextureZ));
#else
  return ZGL_TEXTURE(u_samplerMaterialTexture, st);
#endif
}
#if defined(_USER_SUB_DIFFUSION) && defined(_ZGL_PER_PIXEL_LIGHTING)
vec4 zglUserDiffusion(vec2 uv);
#endif
#if defined(_USER_SUB_SHADING) && defined(_ZGL_PER_PIXEL_LIGHTING)
vec4 zglUserShading(vec4 color);
#endif
vec4 zglMaterialTexel(vec2 uv) {
#if defined(_USER_SUB_DIFFUSION) && defined(_ZGL_PER_PIXEL_LIGHTING)
  return zglUserDiffusion(uv);
#elif defined(_DISABLE_MATERIAL_TEXTURE)
  return vec4(1.0);
#endif
  if (u_bMaterialTexture == 0) {
    return vec4(1.0);
  }
  return zglMaterialTextureAt(uv * u_vMaterialTextureScale + u_vMaterialTextureBase);
}
uniform float u_fMaterialDeepness;
uniform float u_fMaterialDeepnessPow;
uniform float u_fMaterialEmission;
// Deepness: a surface turned towards the eye lets more through (facing
// is |normal · eye|), as glass is clearest seen face on.
float zglMaterialOpacity(float facing) {
#ifdef _DISABLE_DEEPNESS
  return u_fMaterialAlpha;
#endif
  if (u_fMaterialDeepness == 0.0) {
    return u_fMaterialAlpha;
  }
  return clamp(u_fMaterialAlpha - u_fMaterialDeepness * pow(max(facing, 1e-6), u_fMaterialDeepnessPow), 0.0, 1.0);
}
// Colour pairs without a main texture to sample paint flat: the additive
// colour over what lies behind, which shows through in proportion to the
// brightness of the filter colour (as the software rasteriser and the
// fixed-function path paint them). Other vertex colours take the place of
// a white texel.
bool zglFlatSurface() {
#if defined(_USER_SUB_DIFFUSION) && defined(_ZGL_PER_PIXEL_LIGHTING)
  return false;
#else
  return u_bMaterialTexture == 0 && u_bFlatColorPairs != 0;
#endif
}
// What one unit of light gives the lit part of a point: of the texel
// times the filter colour, or (zglLitShare) of a flat surface's additive
// colour.
vec3 zglLitColor(vec4 mulColor, vec4 texel) {
  return mulColor.rgb * texel.rgb * u_vMaterialMulShade + u_vMaterialAddShade;
}
vec3 zglLitShare(vec4 mulColor, vec4 addColor, vec4 texel) {
  if (zglFlatSurface()) {
    return addColor.rgb * u_vMaterialMulShade + u_vMaterialAddShade;
  }
  return zglLitColor(mulColor, texel);
}
// The colour of a point: the base colour (material colour minus its lit
// part) plus the lit part times the light, the vertex colours and the
// texture, then what the surface emits, the effect colour and fog. A flat
// surface's filter and additive colour are lit alike (the shade colour
// plus the light times the rest) and its filter gives its coverage.
vec4 zglFinishSurface(vec4 mulColor, vec4 addColor, vec3 emitted, vec3 light, vec3 specular, vec4 texel, float fog,
                      float facing) {
  bool flatSurface = zglFlatSurface();
  vec3 rgb;
  if (flatSurface) {
    rgb = zglLitShare(mulColor, addColor, texel) * light + u_vMaterialAddColor + specular + emitted;
  } else {
    rgb = mulColor.rgb * texel.rgb * u_vMaterialMulColor + zglLitColor(mulColor, texel) * light;
    rgb += addColor.rgb + emitted + u_vMaterialAddColor + specular;
  }
  rgb = rgb * u_vEffectMulColor + u_vEffectAddColor;
  rgb = mix(rgb, u_rgbFogColor, fog);
  float opacity = zglMaterialOpacity(facing) * u_fpEffectAlpha;
  float alpha = opacity * texel.a;
  if (flatSurface) {
    // With vertex alpha the filter's alpha fades the pair as a whole (a
    // merged list carries its level's transparency there).
    if (u_bMaterialVertexAlpha != 0) {
      opacity *= mulColor.a;
    }
    vec3 passed = clamp(u_vMaterialMulColor + mulColor.rgb * u_vMaterialMulShade * light, 0.0, 1.0);
    alpha = opacity * (1.0 - dot(passed, vec3(0.25, 0.5, 0.25)) * (1.0 - fog));
  } else if (u_bMaterialVertexAlpha != 0) {
    alpha *= mulColor.a;
  }
#ifndef _DISABLE_TRIMMING
  if (u_iMaterialTriming != 0 && alpha < 0.5) {
    discard;
  }
#endif
  // Premultiplied: the materials blend with (1, 1 - source alpha). A flat
  // surface's colour is added as it is, only faded by its opacity.
  vec4 color = vec4(clamp(rgb, 0.0, 1.0) * (flatSurface ? opacity : alpha), alpha);
#if defined(_USER_SUB_SHADING) && defined(_ZGL_PER_PIXEL_LIGHTING)
  return zglUserShading(color);
#else
  return color;
#endif
}
vec4 zglFinishColor(vec4 mulColor, vec4 addColor, vec3 light, vec3 specular, vec4 texel, float fog, float facing) {
  return zglFinishSurface(mulColor, addColor, vec3(0.0), light, specular, texel, fog, facing);
}
// The fragment's outputs: the colour and, with several render targets,
// the share of it the material emits on the emission target (1).
void zglWriteColor(vec4 color) {
  ZGL_FRAG_COLOR = color;
#ifdef _ENABLE_COMPUTE_DEPTH_
  gl_FragDepth = zgl_fpComputedDepth >= 0.0 ? zgl_fpComputedDepth : gl_FragCoord.z;
#endif
#ifdef _MULTIPLE_RENDER_TARGET
  fr_FragData[1] = vec4(color.rgb * clamp(u_fMaterialEmission, 0.0, 1.0), color.a);
#endif
}
// The further targets, as many as there are: 2 the normal the point shows
// (view space, 0.5 + 0.5 n), 3 its diffusion (what one unit of light gives
// it by diffusion), 4 the part of its colour the ambient light gave, 5 its
// specular reflectance. The surface's shares pass the effect colour and
// are premultiplied by its own alpha; every target takes the coverage of
// the final colour as its alpha, so all blend as the colour does.
void zglWriteSurface(float coverage, float alpha, vec3 normal, vec3 diffusion, vec3 ambient, vec3 specular) {
#if defined(_MULTIPLE_RENDER_TARGET) && _MULTIPLE_RENDER_TARGET > 2
  fr_FragData[2] = vec4((normal * 0.5 + 0.5) * coverage, coverage);
#if _MULTIPLE_RENDER_TARGET > 3
  fr_FragData[3] = vec4(clamp(diffusion * u_vEffectMulColor, 0.0, 1.0) * alpha, coverage);
#endif
#if _MULTIPLE_RENDER_TARGET > 4
  fr_FragData[4] = vec4(clamp(ambient * u_vEffectMulColor, 0.0, 1.0) * alpha, coverage);
#endif
#if _MULTIPLE_RENDER_TARGET > 5
  fr_FragData[5] = vec4(clamp(specular * u_vEffectMulColor, 0.0, 1.0) * alpha, coverage);
#endif
#endif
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
uniform float u_fMaterialAmbient;
uniform float u_fMaterialDiffusion;
uniform float u_fMaterialSpecular;
uniform vec3 u_vMaterialSpecularColor;
// The light every point receives alike: the ambient sum and the material's own.
vec3 zglAmbientLight() {
  return u_vLightAmbientColor * u_vLightAmbientColorMul + vec3(u_fMaterialAmbient);
}
// Without a limit of its own a program reads as many shadow maps as the
// renderers hand over, twelve.
#ifdef _LIMIT_SHADOWMAP_COUNT
#define ZGL_SHADOW_MAPS _LIMIT_SHADOWMAP_COUNT
#else
#define ZGL_SHADOW_MAPS 12
#endif
#if defined(_GLSL_VERSION_130_LATER_) && ZGL_SHADOW_MAPS > 0 && !defined(_DISABLE_SHADOWMAPPING)
uniform mat4 u_mat4ICameraView;
uniform int u_iEnableShadowmap[ZGL_SHADOW_MAPS];
uniform mat4 u_mat4PerspectiveShadowmap[ZGL_SHADOW_MAPS];
uniform mat4 u_mat4ModelViewShadowmap[ZGL_SHADOW_MAPS];
uniform sampler2DArray u_samplerShadowmap[ZGL_SHADOW_MAPS];
uniform int u_iShadowmapDepthLayer[ZGL_SHADOW_MAPS];
uniform int u_bShadowmapMoments[ZGL_SHADOW_MAPS];
uniform float u_fpShadowmapFixErrorGap[ZGL_SHADOW_MAPS];
uniform float u_fpShadowmapVarErrorGap[ZGL_SHADOW_MAPS];
uniform vec2 u_vShadowmapUnit[ZGL_SHADOW_MAPS];
// The share of map k of light slot that sees the point unshaded (the
// least of all maps of the light); each map is a layer of a layered image.
// A map prepared on the device holds the depth and its square smoothed
// over 5 × 5 texels (a grey image with alpha, read as grey and alpha): how
// far the point lies behind the mean depth, against the spread of the
// depths there, bounds the share of the texels around it that see the
// point (the lowest fifth of that bound counts as shade, so that light
// does not bleed through where two casters overlap). A raw map is read
// once at the point where maps arrive prepared, else by four samples half
// a texel apart.
#define ZGL_SHADOW_AT(k, q, dx, dy)                                                              \
  textureLod(u_samplerShadowmap[k],                                                              \
             vec3(q.xy + vec2(dx, dy) * u_vShadowmapUnit[k], float(u_iShadowmapDepthLayer[k])), 0.0)
#ifdef _PREPARED_SHADOW_DEPTH_BUFFER
float zglShadowMoments(vec2 moments, float depth) {
  if (depth <= moments.x) {
    return 1.0;
  }
  float spread = max(moments.y - moments.x * moments.x, 1.0e-6);
  float behind = depth - moments.x;
  return clamp((spread / (spread + behind * behind) - 0.2) * 1.25, 0.0, 1.0);
}
float zglShadowPrepared(vec4 texel, int moments, float depth) {
  return moments != 0 ? zglShadowMoments(texel.ra, depth) : (depth > texel.r ? 0.0 : 1.0);
}
#define ZGL_SHADOW_SEEN(k, q, depth) zglShadowPrepared(ZGL_SHADOW_AT(k, q, 0.0, 0.0), u_bShadowmapMoments[k], depth)
#else
#define ZGL_SHADOW_TAP(k, q, depth, dx, dy) (depth > ZGL_SHADOW_AT(k, q, dx, dy).r ? 0.0 : 0.25)
#define ZGL_SHADOW_SEEN(k, q, depth)                                                       \
  (ZGL_SHADOW_TAP(k, q, depth, -0.5, -0.5) + ZGL_SHADOW_TAP(k, q, depth, 0.5, -0.5) +    \
   ZGL_SHADOW_TAP(k, q, depth, -0.5, 0.5) + ZGL_SHADOW_TAP(k, q, depth, 0.5, 0.5))
#endif
#define ZGL_SHADOW_TEST(k)                                                                     \
  if (u_iEnableShadowmap[k] == slot) {                                                         \
    vec4 p = u_mat4PerspectiveShadowmap[k] * (u_mat4ModelViewShadowmap[k] * world);           \
    vec3 q = p.xyz / p.w * 0.5 + 0.5;                                                           \
    if (all(greaterThanEqual(q, vec3(0.0))) && all(lessThanEqual(q, vec3(1.0)))) {            \
      float depth = q.z * u_fpShadowmapFixErrorGap[k] - u_fpShadowmapVarErrorGap[k];           \
      lit = min(lit, ZGL_SHADOW_SEEN(k, q, depth));                                              \
    }                                                                                            \
  }
float zglShadow(int slot, vec3 position) {
  vec4 world = u_mat4ICameraView * vec4(position, 1.0);
  float lit = 1.0;
#if ZGL_SHADOW_MAPS > 0
  ZGL_SHADOW_TEST(0)
#endif
#if ZGL_SHADOW_MAPS > 1
  ZGL_SHADOW_TEST(1)
#endif
#if ZGL_SHADOW_MAPS > 2
  ZGL_SHADOW_TEST(2)
#endif
#if ZGL_SHADOW_MAPS > 3
  ZGL_SHADOW_TEST(3)
#endif
#if ZGL_SHADOW_MAPS > 4
  ZGL_SHADOW_TEST(4)
#endif
#if ZGL_SHADOW_MAPS > 5
  ZGL_SHADOW_TEST(5)
#endif
#if ZGL_SHADOW_MAPS > 6
  ZGL_SHADOW_TEST(6)
#endif
#if ZGL_SHADOW_MAPS > 7
  ZGL_SHADOW_TEST(7)
#endif
#if ZGL_SHADOW_MAPS > 8
  ZGL_SHADOW_TEST(8)
#endif
#if ZGL_SHADOW_MAPS > 9
  ZGL_SHADOW_TEST(9)
#endif
#if ZGL_SHADOW_MAPS > 10
  ZGL_SHADOW_TEST(10)
#endif
#if ZGL_SHADOW_MAPS > 11
  ZGL_SHADOW_TEST(11)
#endif
  return lit;
}
#else
float zglShadow(int slot, vec3 position) { return 1.0; }
#endif
)GLSL";

// J: the luminous texture, added after lighting, and the lit surface's
// shares on the further targets.
const char kDefaultShaderPieceJ[] = R"GLSL(
// A material that takes no light has no share of it.
void zglWriteShares(float coverage, float alpha, vec3 normal, vec3 lit, vec3 occlusion, vec3 specularMap, float fog) {
  float shaded = u_bMaterialShading != 0 ? 1.0 : 0.0;
  zglWriteSurface(coverage, alpha, normal, lit * (u_fMaterialDiffusion * shaded),
                  lit * zglAmbientLight() * occlusion * (shaded * (1.0 - fog)),
                  u_vMaterialSpecularColor * specularMap * (u_fMaterialSpecular * shaded));
}
uniform float u_fpLuminousTexture;
uniform sampler2D u_samplerLuminousTexture;
uniform vec2 u_vLuminousTextureScale;
uniform vec2 u_vLuminousTextureBase;
#if defined(_USER_SUB_EMISSION) && defined(_ZGL_PER_PIXEL_LIGHTING)
vec3 zglUserEmission(vec2 uv);
#endif
vec3 zglLuminous(vec2 uv) {
#if defined(_USER_SUB_EMISSION) && defined(_ZGL_PER_PIXEL_LIGHTING)
  return zglUserEmission(uv);
#elif defined(_DISABLE_LUMINOUS_TEXTURE)
  return vec3(0.0);
#endif
  if (u_fpLuminousTexture == 0.0) {
    return vec3(0.0);
  }
  return ZGL_TEXTURE(u_samplerLuminousTexture, uv * u_vLuminousTextureScale + u_vLuminousTextureBase).rgb *
         u_fpLuminousTexture;
}
)GLSL";

// K: the lighting of a point: the ambient sum and up to eight lights of
// their types (vector 2, point 4, spot 6; fog entries follow the counted
// lights and add no light). A program for vector lights only is built
// with _DISABLE_POINT_LIGHTS, one for materials without back light with
// _DISABLE_BACK_LIGHT; likewise _DISABLE_SPECULAR_LIGHT, _DISABLE_RIM_LIGHT
// and _DISABLE_TOON_SHADING leave out what no draw of theirs asks for, and
// _LIMIT_LIGHT_COUNT the light slots past its count (the loop is unrolled,
// and every pass runs whatever the count of lights says).
const char kDefaultShaderPieceK[] = R"GLSL(
uniform float u_fMaterialBackDiffusion;
uniform float u_fMaterialSpecularPow;
uniform int u_bMaterialToon;
uniform vec2 u_cosShadeCoefficient;
uniform float u_fpToonShadeThreshold;
uniform float u_fpToonShadeBrightness;
uniform vec3 u_vMaterialBackLightMul;
uniform vec3 u_vMaterialBackLightAdd;
uniform float u_fMaterialRimLight;
uniform float u_fMaterialRimDeepness;
uniform vec3 u_vMaterialRimColor;
// Toon shading: the cosine stretched past its threshold, then two steps.
float zglToon(float lambert) {
  float stretched = clamp(lambert * u_cosShadeCoefficient.x - u_cosShadeCoefficient.y, 0.0, 1.0);
  return stretched >= u_fpToonShadeThreshold ? 1.0 : u_fpToonShadeBrightness;
}
// The light falling on a point of view-space position and unit normal:
// what multiplies the lit colour in the first result, what adds to it
// (specular highlights, back light and rim light) in the second.
#ifdef _USER_SUB_LIGHTING
void zglUserLighting(vec3 position, vec3 normal, out vec3 diffuse, out vec3 specular);
#endif
void zglLighting(vec3 position, vec3 normal, out vec3 diffuse, out vec3 specular) {
#ifdef _USER_SUB_LIGHTING
  zglUserLighting(position, normal, diffuse, specular);
  return;
#endif
  diffuse = zglAmbientLight();
  specular = vec3(0.0);
  vec3 eye = normalize(-position);
#ifdef _LIMIT_LIGHT_COUNT
  const int slots = _LIMIT_LIGHT_COUNT;
#else
  const int slots = 8;
#endif
  for (int i = 0; i < slots; ++i) {
    if (i >= u_countLight) {
      break;
    }
    // The type is the low byte; the shadow-casting bit rides above it.
#ifdef _GLSL_VERSION_130_LATER_
    int type = u_typeLighting[i] & 255;
#else
    int type = int(mod(float(u_typeLighting[i]), 256.0));
#endif
    vec3 toLight;
    float strength = u_fpLightBrightness[i];
    if (type == 2) {
      toLight = -normalize(u_vLightDirection[i]);
    }
#ifndef _DISABLE_POINT_LIGHTS
    else if (type == 4 || type == 6) {
      vec3 offset = u_vLightPosition[i] - position;
      float distance = length(offset);
      toLight = offset / max(distance, 1e-6);
      strength /= max(pow(distance, u_fpLightAttenuationPower[i]), 1e-6);
      if (type == 6) {
        float cosine = dot(-toLight, normalize(u_vLightDirection[i]));
        float edge = cos(u_fpLightAngle[i]);
        strength *= clamp((cosine - edge) / max(u_fpLightGradation[i], 1e-6), 0.0, 1.0);
      }
    }
#endif
    else {
      continue;
    }
    strength *= zglShadow(i, position);
    float cosine = dot(normal, toLight);
    float lambert = max(cosine, 0.0);
#ifndef _DISABLE_TOON_SHADING
    if (u_bMaterialToon != 0) {
      lambert = zglToon(lambert);
    }
#endif
    diffuse += u_vLightColor[i] * (strength * (lambert * u_fMaterialDiffusion + max(-cosine, 0.0) *
                                               u_fMaterialBackDiffusion));
#ifndef _DISABLE_SPECULAR_LIGHT
    if (cosine > 0.0 && u_fMaterialSpecular > 0.0) {
      float highlight = pow(max(dot(normal, normalize(toLight + eye)), 0.0), u_fMaterialSpecularPow);
      specular += u_vLightColor[i] * u_vMaterialSpecularColor * (strength * highlight * u_fMaterialSpecular);
    }
#endif
#ifndef _DISABLE_BACK_LIGHT
    // Back light: a light behind the point, seen through its edge.
    float behind = max(dot(-eye, toLight), 0.0) * (1.0 - abs(dot(normal, eye)));
    diffuse += u_vLightColor[i] * u_vMaterialBackLightMul * (strength * behind);
    specular += u_vLightColor[i] * u_vMaterialBackLightAdd * (strength * behind);
#endif
  }
#ifndef _DISABLE_RIM_LIGHT
  if (u_fMaterialRimLight > 0.0) {
    float edge = 1.0 - max(dot(normal, eye), 0.0);
    specular += u_vMaterialRimColor * (u_fMaterialRimLight * pow(edge, 1.0 / max(u_fMaterialRimDeepness, 1e-3)));
  }
#endif
}
)GLSL";

// L: the Phong fragment stage.
const char kDefaultShaderPieceL[] = "\n" ZGL_PHONG_FRAGMENT_INPUTS R"GLSL(void main() {
  vec3 eye = normalize(-v_vViewPosition);
  vec3 normal = normalize(v_vViewNormal);
  if (u_bMaterialDoubleSide != 0 && !gl_FrontFacing) {
    normal = -normal;
  }
  vec2 uv = zglParallax(v_vTextureCoord, eye, v_vViewMappingX, v_vViewMappingY);
  normal = zglNormalMap(uv, normal, v_vViewMappingX, v_vViewMappingY);
  vec3 light = vec3(1.0);
  vec3 specular = vec3(0.0);
  if (u_bMaterialShading != 0) {
    zglLighting(v_vViewPosition, normal, light, specular);
  }
  vec3 occlusion = zglAmbientOcclusion(uv);
  vec3 specularMap = zglSpecularMap(uv);
  light *= occlusion;
  specular *= specularMap;
  vec4 texel = zglMaterialTexel(uv);
  texel.a *= zglAlphaMap(uv);
  float fog = zglFogFactor(-v_vViewPosition.z);
  vec4 surface = zglFinishSurface(v_vMulColor, v_vAddColor, zglLuminous(uv), light, specular, texel, fog,
                                  abs(dot(normal, eye)));
  vec4 color = zglEnvironmentColor(surface, eye, normal);
  zglWriteColor(color);
  zglWriteShares(color.a, surface.a, normal, zglLitShare(v_vMulColor, v_vAddColor, texel), occlusion, specularMap,
                 fog);
}
)GLSL";

// M: the Gouraud and non-shading vertex stage.
const char kDefaultShaderPieceM[] = R"GLSL(
ZGL_VARYING vec4 v_vMulColor;
ZGL_VARYING vec4 v_vAddColor;
ZGL_VARYING vec3 v_vLight;
ZGL_VARYING vec3 v_vSpecular;
ZGL_VARYING vec2 v_vTextureCoord;
ZGL_VARYING float v_fFog;
ZGL_VARYING float v_fFacing;
#if defined(_MULTIPLE_RENDER_TARGET) && _MULTIPLE_RENDER_TARGET > 2
ZGL_VARYING vec3 v_vViewNormal;
#endif
void main() {
  vec4 position;
  vec3 normal;
  mat3 toView;
  zglVertexInView(position, normal, v_vTextureCoord, v_vMulColor, v_vAddColor, toView);
#if defined(_MULTIPLE_RENDER_TARGET) && _MULTIPLE_RENDER_TARGET > 2
  v_vViewNormal = normal;
#endif
  v_vLight = vec3(1.0);
  v_vSpecular = vec3(0.0);
#ifndef _DISABLE_SHADING
  if (u_bMaterialShading != 0) {
    zglLighting(position.xyz, normalize(normal), v_vLight, v_vSpecular);
  }
#endif
  v_fFog = zglFogFactor(-position.z);
  v_fFacing = abs(dot(normalize(normal), normalize(-position.xyz)));
  gl_Position = u_mat4PerspectiveView * position;
}
)GLSL";

// N: the Gouraud and non-shading fragment stage.
const char kDefaultShaderPieceN[] = R"GLSL(
ZGL_VARYING vec4 v_vMulColor;
ZGL_VARYING vec4 v_vAddColor;
ZGL_VARYING vec3 v_vLight;
ZGL_VARYING vec3 v_vSpecular;
ZGL_VARYING vec2 v_vTextureCoord;
ZGL_VARYING float v_fFog;
ZGL_VARYING float v_fFacing;
#if defined(_MULTIPLE_RENDER_TARGET) && _MULTIPLE_RENDER_TARGET > 2
ZGL_VARYING vec3 v_vViewNormal;
#endif
void main() {
  vec3 emitted = vec3(0.0);
#ifndef _DISABLE_SHADING
  emitted = zglLuminous(v_vTextureCoord);
#endif
  vec4 texel = zglMaterialTexel(v_vTextureCoord);
  texel.a *= zglAlphaMap(v_vTextureCoord);
  vec3 occlusion = zglAmbientOcclusion(v_vTextureCoord);
  vec3 specularMap = zglSpecularMap(v_vTextureCoord);
  vec4 color = zglFinishSurface(v_vMulColor, v_vAddColor, emitted, v_vLight * occlusion, v_vSpecular * specularMap,
                                texel, v_fFog, v_fFacing);
  zglWriteColor(color);
#if defined(_MULTIPLE_RENDER_TARGET) && _MULTIPLE_RENDER_TARGET > 2
  vec3 normal = normalize(v_vViewNormal);
  if (u_bMaterialDoubleSide != 0 && !gl_FrontFacing) {
    normal = -normal;
  }
#ifdef _DISABLE_SHADING
  zglWriteSurface(color.a, color.a, normal, vec3(0.0), vec3(0.0), vec3(0.0));
#else
  zglWriteShares(color.a, color.a, normal, zglLitShare(v_vMulColor, v_vAddColor, texel), occlusion, specularMap,
                 v_fFog);
#endif
#endif
}
)GLSL";

// O: the fragment stage's material textures beside the main one: alpha,
// specular and ambient-occlusion maps, and with per-pixel lighting the
// normal and height maps, environment reflection and refraction.
const char kDefaultShaderPieceO[] = R"GLSL(
uniform int u_bMaterialAlphaTexture;
uniform sampler2D u_samplerAlphaMapping;
uniform vec2 u_vAlphaMapingTextureScale;
uniform vec2 u_vAlphaMapingTextureBase;
uniform float u_fpAlphaCoefficient;
uniform float u_fpAlphaBase;
// The alpha map's grey level, scaled and offset.
float zglAlphaMap(vec2 uv) {
#ifdef _DISABLE_ALPHA_MAPPING
  return 1.0;
#endif
  if (u_bMaterialAlphaTexture == 0) {
    return 1.0;
  }
  float grey = ZGL_TEXTURE(u_samplerAlphaMapping, uv * u_vAlphaMapingTextureScale + u_vAlphaMapingTextureBase).r;
  return clamp(grey * u_fpAlphaCoefficient + u_fpAlphaBase, 0.0, 1.0);
}
#ifndef _DISABLE_SPECULAR_TEXTURE
uniform int u_bMaterialSpecularTexture;
uniform sampler2D u_samplerSpecularTexture;
uniform vec2 u_vSpecularTextureScale;
uniform vec2 u_vSpecularTextureBase;
#endif
vec3 zglSpecularMap(vec2 uv) {
#ifndef _DISABLE_SPECULAR_TEXTURE
  if (u_bMaterialSpecularTexture != 0) {
    return ZGL_TEXTURE(u_samplerSpecularTexture, uv * u_vSpecularTextureScale + u_vSpecularTextureBase).rgb;
  }
#endif
  return vec3(1.0);
}
#ifndef _DISABLE_LIGHTMAP_AO_TEXTURE
uniform int u_bMaterialGlobalAOTexture;
uniform sampler2D u_samplerGlobalAOTexture;
#endif
// The light map: the texture as it lies over the texture coordinates.
vec3 zglAmbientOcclusion(vec2 uv) {
#ifndef _DISABLE_LIGHTMAP_AO_TEXTURE
  if (u_bMaterialGlobalAOTexture != 0) {
    return ZGL_TEXTURE(u_samplerGlobalAOTexture, uv).rgb;
  }
#endif
  return vec3(1.0);
}
#ifdef _ZGL_PER_PIXEL_LIGHTING
// The texture axes come from the attributes or, without them, from the
// geometry stage.
#if !defined(_DISABLE_UV_AXIS_ATTRIBUTE) || defined(_LINK_GEOMETRY_SHADER)
#define ZGL_TEXTURE_AXES 1
#endif
#if !defined(_DISABLE_NORMAL_TEXTURE) && defined(ZGL_TEXTURE_AXES)
uniform float u_fpNormalTexture;
uniform sampler2D u_samplerNormalTexture;
uniform vec2 u_vNormalTextureScale;
uniform vec2 u_vNormalTextureBase;
#define ZGL_NORMAL_TEXTURE 1
#endif
#if !defined(_DISABLE_HEIGHT_TEXTURE) && defined(ZGL_TEXTURE_AXES)
uniform float u_fpBumpHeight;
uniform sampler2D u_samplerHeightTexture;
uniform vec2 u_vHeightTextureScale;
uniform vec2 u_vHeightTextureBase;
#define ZGL_HEIGHT_TEXTURE 1
#endif
// Texture coordinates moved towards the eye by the height map (parallax):
// a point raised by h × the bump height (view-space units) shows the
// texture that far along the view, turned into texture coordinates by
// the axes (the view-space step of one coordinate unit).
vec2 zglParallax(vec2 uv, vec3 eye, vec3 axisX, vec3 axisY) {
#ifdef ZGL_HEIGHT_TEXTURE
  if (u_fpBumpHeight != 0.0) {
    float h = ZGL_TEXTURE(u_samplerHeightTexture, uv * u_vHeightTextureScale + u_vHeightTextureBase).r - 0.5;
    vec2 along = vec2(dot(eye, axisX) / max(dot(axisX, axisX), 1e-12), dot(eye, axisY) / max(dot(axisY, axisY), 1e-12));
    return uv + h * u_fpBumpHeight * along;
  }
#endif
  return uv;
}
// The normal tilted by the normal map along the texture's axes.
#ifdef _USER_SUB_NORMAL
vec3 zglUserNormal(vec2 uv, vec3 normal);
#endif
vec3 zglNormalMap(vec2 uv, vec3 normal, vec3 axisX, vec3 axisY) {
#ifdef _USER_SUB_NORMAL
  return zglUserNormal(uv, normal);
#endif
#ifdef ZGL_NORMAL_TEXTURE
  if (u_fpNormalTexture != 0.0) {
    vec3 t = ZGL_TEXTURE(u_samplerNormalTexture, uv * u_vNormalTextureScale + u_vNormalTextureBase).xyz * 2.0 - 1.0;
    vec3 tilted = normalize(axisX) * t.x + normalize(axisY) * t.y + normal * t.z;
    return normalize(mix(normal, tilted, u_fpNormalTexture));
  }
#endif
  return normal;
}
// Environment mapping off takes every kind of it along; the viewport's
// kind needs the texture's size, which GLSL asks from 1.30 on only.
#ifdef _DISABLE_ENVIRONMENT_MAPPING
#ifndef _DISABLE_ENVIRONMENT_CUBMAP
#define _DISABLE_ENVIRONMENT_CUBMAP 1
#endif
#ifndef _DISABLE_ENVIRONMENT_VIEWPORT
#define _DISABLE_ENVIRONMENT_VIEWPORT 1
#endif
#ifndef _DISABLE_REFRACTION_MAPPING
#define _DISABLE_REFRACTION_MAPPING 1
#endif
#endif
#if !defined(_GLSL_VERSION_130_LATER_) && !defined(_DISABLE_ENVIRONMENT_VIEWPORT)
#define _DISABLE_ENVIRONMENT_VIEWPORT 1
#endif
uniform float u_fMaterialReflection;
uniform float u_fpRefractionRatio;
uniform float u_fpRefractionParam;
uniform int u_typeEnvironmentMapping;
uniform int u_typeEnvironmentRefraction;
uniform mat3 u_mat3EnvironmentMapping;
uniform mat3 u_mat3ICameraViewForNormal;
uniform vec2 u_vEnvMapingTextureScale;
uniform vec2 u_vEnvMapingTextureBase;
#ifndef _DISABLE_ENVIRONMENT_MAPPING
uniform sampler2D u_samplerEnvironmentMapping;
#endif
#ifndef _DISABLE_ENVIRONMENT_CUBMAP
uniform samplerCube u_samplerEnvironmentCube;
#endif
#ifndef _DISABLE_ENVIRONMENT_VIEWPORT
uniform sampler2D u_samplerViewportMapping;
uniform sampler2D u_samplerViewportDepth;
uniform vec2 u_vViewportUnit;
// What lies behind the surface in the viewport, seen through it bent by
// the normal (by the renderer's scale, which grows with the projection's
// distance to the screen); where the viewport's depth shows something in
// front of the surface at the bent place, the view goes straight through
// instead.
vec3 zglViewportBehind(vec3 normal) {
  vec2 size = vec2(textureSize(u_samplerViewportMapping, 0));
  vec2 straight = gl_FragCoord.xy / size;
  vec2 bent = straight + normal.xy * u_fpRefractionRatio * u_fpRefractionParam * 0.05;
  if (u_vViewportUnit.x > 0.0 && ZGL_TEXTURE(u_samplerViewportDepth, bent).r < gl_FragCoord.z) {
    bent = straight;
  }
  return ZGL_TEXTURE(u_samplerViewportMapping, bent).rgb;
}
#endif
// What the environment shows in a view-space direction (type: 1
// hemisphere, 2 sphere, 3 cube map). The environment stays put in the
// world: the direction turns back by the camera's rotation, then by the
// environment's own.
vec3 zglEnvironment(int type, vec3 direction) {
  vec3 d = normalize(u_mat3EnvironmentMapping * (u_mat3ICameraViewForNormal * direction));
#ifndef _DISABLE_ENVIRONMENT_CUBMAP
  if (type == 3) {
    return ZGL_TEXTURE_CUBE(u_samplerEnvironmentCube, d).rgb;
  }
#endif
#ifndef _DISABLE_ENVIRONMENT_MAPPING
  vec2 uv = d.xy * 0.5 + 0.5;
#ifndef _DISABLE_ENVIRONMENT_SPHERE
  if (type == 2) {
    uv = d.xy / (2.0 * sqrt(d.x * d.x + d.y * d.y + (d.z + 1.0) * (d.z + 1.0))) + 0.5;
  }
#endif
  return ZGL_TEXTURE(u_samplerEnvironmentMapping, uv * u_vEnvMapingTextureScale + u_vEnvMapingTextureBase).rgb;
#else
  return vec3(0.0);
#endif
}
// The colour with the environment reflected in it and, for refraction,
// what lies behind seen through it; alpha then becomes opaque.
vec4 zglEnvironmentColor(vec4 color, vec3 eye, vec3 normal) {
#ifndef _DISABLE_REFRACTION_MAPPING
  if (u_typeEnvironmentRefraction != 0) {
    vec3 behind;
#ifndef _DISABLE_ENVIRONMENT_VIEWPORT
    if (u_typeEnvironmentRefraction == 4) {
      behind = zglViewportBehind(normal);
    } else
#endif
    {
      behind = zglEnvironment(u_typeEnvironmentRefraction, refract(-eye, normal, u_fpRefractionRatio));
    }
    color = vec4(behind * (1.0 - color.a) + color.rgb, 1.0);
  }
#endif
#ifndef _DISABLE_ENVIRONMENT_MAPPING
  if (u_typeEnvironmentMapping != 0 && u_fMaterialReflection > 0.0) {
    color.rgb = mix(color.rgb, zglEnvironment(u_typeEnvironmentMapping, reflect(-eye, normal)), u_fMaterialReflection);
  }
#endif
  return color;
}
#endif
)GLSL";

const char* const kDefaultShaderPieces[] = {
    kDefaultShaderPieceA, kDefaultShaderPieceB, kDefaultShaderPieceC, kDefaultShaderPieceD, kDefaultShaderPieceE,
    kDefaultShaderPieceF, kDefaultShaderPieceG, kDefaultShaderPieceH, kDefaultShaderPieceI, kDefaultShaderPieceJ,
    kDefaultShaderPieceK, kDefaultShaderPieceL, kDefaultShaderPieceM, kDefaultShaderPieceN, kDefaultShaderPieceO,
};

}  // namespace

// The result points at a constant array that lives as long as the program, so callers neither free
// it nor need to copy it. A piece is not a shader by itself. B and F both define ZGL_VARYING, from
// GLSL 1.30 on in opposite directions (out and in), so one stage can take only one of them. E, G,
// L, M and N each bring a main, again one to a stage. A has to stand in front of H, J and O,
// because their #if lines look for _ZGL_PER_PIXEL_LIGHTING at the point where they are compiled.
const char* zglDefaultShaderPieceText(char letter) {
  // The bounds are tied to the array by hand: fifteen entries, 'A' to 'O'. A new piece goes at the
  // end of the array and moves the upper bound to 'P' in the same change. With the bound raised
  // alone, 'P' would read index 15, past the last entry; with the array grown alone, the new piece
  // could not be fetched and would be left out of the digest as well. Lower-case letters lie above
  // 'O' in ASCII, so 'a' is refused. A char outside ASCII is refused whether char is signed (below
  // 'A') or unsigned (above 'O').
  if (letter < 'A' || letter > 'O') {
    // Null is also the end mark for zglBuiltInShaderTextsDigest, which walks the letters until it
    // gets one. An empty string here would not stop that loop. zglDigestShaderText takes null for
    // an empty text, so a caller that must tell an unknown letter from an empty piece has to test
    // the pointer before digesting it.
    return nullptr;
  }
  // 'A' gives index 0, 'H' gives 7 and 'O' gives 14; this counts on the capital letters having
  // consecutive codes, as they do in ASCII. For E and L the text returned already contains
  // ZGL_PHONG_VARYINGS and ZGL_PHONG_FRAGMENT_INPUTS, since the compiler joins neighbouring string
  // literals into one. The #if lines inside the pieces are still unresolved, however: the GLSL
  // compiler settles them from the #define switches put in front.
  return kDefaultShaderPieces[letter - 'A'];
}

// This is one run of the 64-bit FNV-1a hash, with the starting value left to the caller. Passing
// the result of one call as the hash of the next digests several texts as one sequence, and the
// order of the calls then counts. The closing zero byte is hashed too, so the result equals FNV-1a
// over the text plus one zero byte, and differs from what a standard tool prints for the bare
// text. No memory is allocated and the text is only read, up to its first zero byte.
uint64_t zglDigestShaderText(uint64_t hash, const char* text) {
  // The loop has no condition because the end of the text is found inside it, after the zero byte
  // has been hashed. A condition such as *at != 0 here would leave that byte out. A null text is
  // replaced by an empty string, so the pointer can be read in the first round, and null and ""
  // give the same result.
  for (const char* at = text != nullptr ? text : "";; ++at) {
    // The xor comes before the multiplication, which is what makes this FNV-1a and not FNV-1;
    // swapping them changes every digest. The xor touches only the lowest byte: a hash ending in
    // 0x25 met by 'A' (0x41) ends in 0x64 before it is multiplied. The factor is 2^40 + 435, so
    // one round carries that byte into the upper bits as well. The product wraps at 64 bits, which
    // is well defined for unsigned numbers. The cast to uint8_t keeps bytes above 127, as in the ×
    // signs of the GLSL comments, from being sign-extended where char is signed, which would flip
    // the upper 56 bits too.
    hash = (hash ^ uint8_t(*at)) * 1099511628211ull;
    // The test follows the hashing so that the zero byte marks where a text ends. Without it, "ab"
    // then "c" and "a" then "bc" would both feed the bytes a, b, c and come out alike. With it the
    // first pair feeds a, b, 0, c, 0 and the second a, 0, b, c, 0. Code moved from the end of one
    // piece to the start of the next therefore shows in the digest.
    if (*at == 0) {
      // An empty text arrives here in its first round and returns the hash times the factor, so
      // even an empty piece leaves its mark on a non-zero hash. This is the only way out of the
      // function; the text must end in a zero byte, as string literals do.
      return hash;
    }
  }
}

// One number stands for the wording of the built-in shaders, so two builds can be compared without
// comparing the texts. For the pieces it takes in each character, including blanks and the
// comments inside the GLSL, so rewording a GLSL comment changes it, while the C++ comments above
// the pieces do not count. The version line and the #define switches of a variant are not part of
// the pieces, so whoever needs to tell variants apart has to add them separately. Different
// digests prove different texts; equal ones make equal texts very likely, not certain.
uint64_t zglBuiltInShaderTextsDigest() {
  // The lambda runs on the first call only, and later calls read the stored number. Initialising a
  // local static is guarded by the language since C++11, so threads that call at the same moment
  // wait for one computation and see the finished value. The work suits being kept because its
  // input for the pieces is constant while the program runs. The piece table holds only addresses
  // of constant arrays and needs no run-time set-up, so it is ready even if the first call comes
  // from another static's initialiser.
  static const uint64_t digest = [] {
    // This is the standard starting value of 64-bit FNV-1a. It matters that it is not zero: from
    // zero, a zero byte would give (0 ^ 0) times the factor, which is zero again, and an empty
    // text at the start would leave no trace. Changing the value changes the digest although no
    // shader text has changed, so digests from before and after could not be compared.
    uint64_t hash = 14695981039346656037ull;
    // The condition declares text and tests it at once, so the body runs only with a real piece.
    // The letters go from 'A' to 'O' in fifteen rounds; 'P' then gets null and the loop ends. The
    // end is not written down here, so a piece added to the table and to the bound in
    // zglDefaultShaderPieceText is digested without a change in this loop. It also means the
    // letters must have no gap: a null entry in the middle of the table would end the walk there
    // and drop every later piece.
    for (char letter = 'A'; const char* text = zglDefaultShaderPieceText(letter); ++letter) {
      // The result goes back into hash, which chains the pieces: the value after 'A' is the start
      // for 'B', and so on. Assigning it anywhere else would make each piece start from the same
      // value and keep no trace of the ones before. Because of the chain, exchanging the contents
      // of two different pieces alters the digest even though the same texts are present. The
      // pieces are taken as stored, in the order of their letters, not in the order in which a
      // stage joins them.
      hash = zglDigestShaderText(hash, text);
    }
    // The hash of all the pieces is handed on as the starting value, and what comes back is the
    // final digest, with nothing mixed in after it. The effect texts are thus digested after the
    // default shader's pieces; turning the two steps round would give another number for the same
    // texts. Returning hash here without this call would leave the digest blind to changes in the
    // effect shaders.
    return zglDigestEffectShaderTexts(hash);
  }();
  // The caller gets a copy of the number, and each call in the same run returns the same one. The
  // value is not refreshed, which is right for texts compiled into the program; a text that could
  // change at run time would not show up here once the first call has been made, and would need a
  // digest of its own through zglDigestShaderText.
  return digest;
}

}  // namespace ZorvikGL
