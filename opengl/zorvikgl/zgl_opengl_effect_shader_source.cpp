// The GLSL of the built-in effect shaders. Each stage follows the default
// shader's pieces (its uniforms, the material texel, the colour finish and
// the outputs) and replaces only the entry point.
#include <cstring>

#include "opengl/zorvikgl/zgl_opengl_default_shader_source.h"
#include "opengl/zorvikgl/zgl_opengl_effect_shaders.h"

namespace ZorvikGL {

namespace {

// What every effect's fragment stage reads from the vertex stage, or from
// the geometry stage that the Phong library pieces link in.
#define ZGL_EFFECT_INPUTS \
  "#ifdef _LINK_GEOMETRY_SHADER\n" \
  "in vec2 g_vTextureCoord;\n" \
  "in vec4 g_vMulColor;\n" \
  "in vec4 g_vAddColor;\n" \
  "#define v_vTextureCoord g_vTextureCoord\n" \
  "#define v_vMulColor g_vMulColor\n" \
  "#define v_vAddColor g_vAddColor\n" \
  "#else\n" \
  "ZGL_VARYING vec2 v_vTextureCoord;\n" \
  "ZGL_VARYING vec4 v_vMulColor;\n"     \
  "ZGL_VARYING vec4 v_vAddColor;\n"     \
  "#endif\n" \
  "vec4 zglEffectFinish(vec4 texel) {\n" \
  "  return zglFinishColor(v_vMulColor, v_vAddColor, vec3(1.0), vec3(0.0), texel, 0.0, 1.0);\n" \
  "}\n"

// The texture coordinate goes through u_mat4SamplePers as a point with z 0, and the result is
// divided by its w, so the matrix may be a projective one. With the identity it starts with, the
// depth image is read at the very coordinate the colour uses. Writing gl_FragDepth replaces the
// depth of the drawn rectangle, so the depth test and later draws see the depth image's value for
// this pixel.
const char kEffectDrawWithDepth[] = ZGL_EFFECT_INPUTS R"GLSL(
uniform sampler2D u_samplerDepth;
uniform mat4 u_mat4SamplePers;
// The image with the depth of a depth image where it lands.
void main() {
  vec4 at = u_mat4SamplePers * vec4(v_vTextureCoord, 0.0, 1.0);
  gl_FragDepth = ZGL_TEXTURE(u_samplerDepth, at.xy / at.w).r;
  zglWriteColor(zglEffectFinish(zglMaterialTexel(v_vTextureCoord)));
}
)GLSL";

// One draw blurs along one line, with 17 reads for nine weights. Weight 0 is used once and weights
// 1 to 8 twice, so the sum keeps its brightness when w0 + 2 * (w1 + ... + w8) is 1. The step is in
// units of v_vTextureCoord and is not normalised: a direction of (1, 0) reaches 8 units to either
// side at i = 8, and (2, 0) reaches 16 with gaps between the reads. A blur in both axes takes two
// draws with different directions. Colour finishing comes after the sum, so it is applied once.
const char kEffectGaussianBlur[] = ZGL_EFFECT_INPUTS R"GLSL(
uniform float u_fpGaussianWeight[9];
uniform vec2 u_vSamplingDirection;
// Nine weights along the direction, the centre once and the others on
// both sides.
void main() {
  vec4 sum = zglMaterialTexel(v_vTextureCoord) * u_fpGaussianWeight[0];
  for (int i = 1; i < 9; ++i) {
    vec2 step = u_vSamplingDirection * float(i);
    sum += (zglMaterialTexel(v_vTextureCoord + step) + zglMaterialTexel(v_vTextureCoord - step)) * u_fpGaussianWeight[i];
  }
  zglWriteColor(zglEffectFinish(sum));
}
)GLSL";

// The step between reads is the unit vector away from the centre times u_fpSamplingUnit times
// (distance * u_fpBlurScale) ^ u_fpBlurPower. With unit 1, scale 0.01 and power 2, a pixel 50 from
// the centre steps by 0.25 and one at 100 steps by 1. Power 0 gives the same step at every
// distance. The test for distance > 0 avoids 0 / 0 at the centre itself, where the step stays zero
// and all reads hit the same texel. The 1e-6 floor keeps the base of pow positive, since GLSL
// leaves pow(0, 0) undefined.
const char kEffectGaussianRadialBlur[] = ZGL_EFFECT_INPUTS R"GLSL(
uniform float u_fpGaussianWeight[9];
uniform vec2 u_vRadialCenter;
uniform float u_fpSamplingUnit;
uniform float u_fpBlurScale;
uniform float u_fpBlurPower;
// The blur runs along the line to the centre and grows with the distance
// from it (scaled, then raised to the power).
void main() {
  vec2 away = v_vTextureCoord - u_vRadialCenter;
  float distance = length(away);
  vec2 step = vec2(0.0);
  if (distance > 0.0) {
    step = away / distance * u_fpSamplingUnit * pow(max(distance * u_fpBlurScale, 1e-6), u_fpBlurPower);
  }
  vec4 sum = zglMaterialTexel(v_vTextureCoord) * u_fpGaussianWeight[0];
  for (int i = 1; i < 9; ++i) {
    vec2 offset = step * float(i);
    sum += (zglMaterialTexel(v_vTextureCoord + offset) + zglMaterialTexel(v_vTextureCoord - offset)) *
           u_fpGaussianWeight[i];
  }
  zglWriteColor(zglEffectFinish(sum));
}
)GLSL";

// The depth is read by window position, not by the image's own coordinate, so the target's pixels
// must line up with those of the depth image. Cover is 0 in focus and 1 when fully blurred: with a
// near factor of 10, a point 0.05 in front of the focus gets 0.5, and with a far factor of 0.01 a
// point 50 behind it gets 0.5 too. When ndc is almost m22 the division would blow up, so z falls
// back to the focus depth and the sharp image shows. All four channels are multiplied by cover,
// which gives a premultiplied result.
const char kEffectDepthBlender[] = ZGL_EFFECT_INPUTS R"GLSL(
uniform sampler2D u_samplerDepth;
uniform vec2 u_vDepthTextureScale;
uniform float u_fpFocusDepth;
uniform float u_fpFocusNearRange;
uniform float u_fpFocusFarRange;
uniform float u_fpPersM22;
uniform float u_fpPersM23;
// The (blurred) image covers the sharp one as far as the point lies out of
// focus: its distance from the focus times the near or far range. The
// scene's perspective has w = z, so the stored depth's ndc = m22 + m23 / z.
void main() {
  float depth = ZGL_TEXTURE(u_samplerDepth, gl_FragCoord.xy * u_vDepthTextureScale).r;
  float ndc = depth * 2.0 - 1.0;
  float denominator = ndc - u_fpPersM22;
  float z = abs(denominator) > 1e-6 ? u_fpPersM23 / denominator : u_fpFocusDepth;
  float away = z - u_fpFocusDepth;
  float cover = clamp(away < 0.0 ? -away * u_fpFocusNearRange : away * u_fpFocusFarRange, 0.0, 1.0);
  vec4 color = zglEffectFinish(zglMaterialTexel(v_vTextureCoord));
  zglWriteColor(color * cover);
}
)GLSL";

// Where the layer-sampling effects place their samples. The sample
// perspective takes a view position (x right, y down, z ahead) to
// (column, row, stored depth) of the layers before the division by w; the
// drawn layer's texture coordinates are its columns and rows.
#define ZGL_EFFECT_SAMPLE_POINTS \
  "vec2 zglEffectLayerAt(vec2 pixel) {\n" \
  "  return pixel * u_vMaterialTextureScale + u_vMaterialTextureBase;\n" \
  "}\n" \
  "vec2 zglEffectPixelOf(vec3 view) {\n" \
  "  vec4 at = u_mat4SamplePers * vec4(view, 1.0);\n" \
  "  return at.xy / at.w;\n" \
  "}\n" \
  "// The view point stored at pixel with that depth: the three rows of the\n" \
  "// perspective, each less its share of the w row, vanish there.\n" \
  "vec3 zglEffectViewPoint(vec2 pixel, float depth) {\n" \
  "  vec3 at = vec3(pixel, depth);\n" \
  "  vec4 w = vec4(u_mat4SamplePers[0][3], u_mat4SamplePers[1][3], u_mat4SamplePers[2][3], u_mat4SamplePers[3][3]);\n" \
  "  vec4 r0 = vec4(u_mat4SamplePers[0][0], u_mat4SamplePers[1][0], u_mat4SamplePers[2][0], u_mat4SamplePers[3][0]) - at.x * w;\n" \
  "  vec4 r1 = vec4(u_mat4SamplePers[0][1], u_mat4SamplePers[1][1], u_mat4SamplePers[2][1], u_mat4SamplePers[3][1]) - at.y * w;\n" \
  "  vec4 r2 = vec4(u_mat4SamplePers[0][2], u_mat4SamplePers[1][2], u_mat4SamplePers[2][2], u_mat4SamplePers[3][2]) - at.z * w;\n" \
  "  vec3 c12 = cross(r1.xyz, r2.xyz);\n" \
  "  vec3 c20 = cross(r2.xyz, r0.xyz);\n" \
  "  vec3 c01 = cross(r0.xyz, r1.xyz);\n" \
  "  float det = dot(r0.xyz, c12);\n" \
  "  if (abs(det) < 1e-20) {\n" \
  "    return vec3(0.0);\n" \
  "  }\n" \
  "  return -(r0.w * c12 + r1.w * c20 + r2.w * c01) / det;\n" \
  "}\n"

// The sample perspective yields y down, so the rebuilt point has its y negated to match the light,
// and the stored normal has its z negated to point in the same space. Dividing the normal by its
// alpha undoes partial coverage. The low byte of the type picks the case: below 4 the light has a
// direction only, from 4 it has a position and falls off, and from 6 it also has a cone. Distances
// under 1 count as 1, so the fall-off never brightens; at distance 10 and power 2 it is 0.01. The
// air term grows with the distance from the eye and is left out of the fall-off.
const char kEffectDelayLight[] = ZGL_EFFECT_INPUTS R"GLSL(
uniform sampler2D u_samplerDepth;
uniform sampler2D u_samplerNormal;
uniform sampler2D u_samplerSpecular;
uniform mat4 u_mat4SamplePers;
uniform float u_fpDiffusion;
uniform float u_fpSpecular;
uniform float u_fpAirScattering;
uniform float u_fpAirRcpUnit;
uniform int u_typeDLighting;
uniform vec3 u_vDLPosition;
uniform vec3 u_vDLDirection;
uniform vec3 u_vDLColor;
uniform float u_fpDLBrightness;
uniform float u_fpDLAttenuationPower;
uniform float u_fpDLAngle;
uniform float u_fpDLGradation;
)GLSL" ZGL_EFFECT_SAMPLE_POINTS R"GLSL(
// One light over the stored normals and depths, given the diffuse colour
// layer to draw. The light comes in view space with y up (z ahead); the
// normals are stored with y up and z towards the eye. Where no surface
// was drawn (no coverage in the normal layer) nothing is lit.
void main() {
  vec2 uv = zglEffectLayerAt(v_vTextureCoord);
  vec4 stored = ZGL_TEXTURE(u_samplerNormal, uv);
  if (stored.a <= 0.0) {
    zglWriteColor(vec4(0.0));
    return;
  }
  vec3 seen = zglEffectViewPoint(v_vTextureCoord, ZGL_TEXTURE(u_samplerDepth, uv).r);
  vec3 point = vec3(seen.x, -seen.y, seen.z);
  vec3 n = stored.xyz / stored.a * 2.0 - 1.0;
  vec3 normal = normalize(vec3(n.x, n.y, -n.z));
  int type = u_typeDLighting - (u_typeDLighting / 256) * 256;
  vec3 toLight = -u_vDLDirection;
  float fall = 1.0;
  if (type >= 4) {
    vec3 away = u_vDLPosition - point;
    float distance = max(length(away), 1e-6);
    toLight = away / distance;
    fall = 1.0 / pow(max(distance, 1.0), u_fpDLAttenuationPower);
    if (type >= 6) {
      float cone = dot(-toLight, u_vDLDirection);
      fall *= clamp((cone - cos(u_fpDLAngle)) / max(u_fpDLGradation, 1e-6), 0.0, 1.0);
    }
  }
  vec3 diffusion = zglMaterialTexel(v_vTextureCoord).rgb;
  float diffuse = max(dot(normal, toLight), 0.0) * u_fpDiffusion;
  vec3 halfway = normalize(toLight - normalize(point));
  float shine = pow(max(dot(normal, halfway), 0.0), 16.0) * u_fpSpecular * ZGL_TEXTURE(u_samplerSpecular, uv).r;
  float air = u_fpAirScattering * length(point) * u_fpAirRcpUnit;
  vec3 light = u_vDLColor * u_fpDLBrightness * (fall * (diffuse * diffusion + shine) + air);
  zglWriteColor(vec4(light, 1.0));
}
)GLSL";

// This stage stays in y-down view space, so it flips the normal's y, where the delayed light flips
// the point instead. Each probe direction has unit length because rise² + spread² = 1; with 8
// samples the first has rise 0.97 at 0.30 of the reach, the last rise 0.25 at 0.95. A gap below 2%
// of the reach is ignored so a surface does not shade itself, and one above twice the reach is
// ignored as an unrelated object in front. Indirect light uses the first u_nGISamplingCount of the
// same probes. Result: light in rgb, occlusion in alpha, as the composer expects.
const char kEffectSSGISampler[] = ZGL_EFFECT_INPUTS R"GLSL(
uniform sampler2D u_samplerDepth;
uniform sampler2D u_samplerNormal;
uniform sampler2D u_samplerEmission;
uniform sampler2D u_samplerDiffusion;
uniform sampler2D u_samplerSpecular;
uniform mat4 u_mat4SamplePers;
uniform float u_fpReachAO;
uniform float u_fpReachAObyZ;
uniform int u_nAOSamplingCount;
uniform int u_nGISamplingCount;
uniform float u_fpDiffusionLuminousness;
uniform int u_bWith3WayMapping;
uniform sampler2D u_sampler3WayComposed;
uniform sampler2D u_sampler3WayDepth;
uniform sampler2D u_sampler3WayEmission;
uniform mat4 u_mat4Sample3WayPers;
)GLSL" ZGL_EFFECT_SAMPLE_POINTS R"GLSL(
// Occlusion: the share of the samples, spread over the half sphere of the
// reach above the point, that lie behind what the layers show there;
// indirect light: the emission and diffusion seen where the samples land.
void main() {
  vec2 uv = zglEffectLayerAt(v_vTextureCoord);
  vec4 stored = ZGL_TEXTURE(u_samplerNormal, uv);
  float depth = ZGL_TEXTURE(u_samplerDepth, uv).r;
  if (stored.a <= 0.0 || depth >= 1.0) {
    zglWriteColor(vec4(0.0));
    return;
  }
  vec3 point = zglEffectViewPoint(v_vTextureCoord, depth);
  vec3 n = stored.xyz / stored.a * 2.0 - 1.0;
  vec3 normal = normalize(vec3(n.x, -n.y, -n.z));
  vec3 side = normalize(abs(normal.x) < 0.9 ? cross(normal, vec3(1.0, 0.0, 0.0)) : cross(normal, vec3(0.0, 1.0, 0.0)));
  vec3 other = cross(normal, side);
  // The reach counts pixels at the screen's distance (where a view unit is
  // as many pixels as the first element of the perspective says).
  float reach = u_fpReachAO * u_fpReachAObyZ / max(abs(u_mat4SamplePers[0][0]), 1e-6);
  float occluded = 0.0;
  vec3 indirect = vec3(0.0);
  int count = max(u_nAOSamplingCount, 1);
  for (int i = 0; i < 200; ++i) {
    if (i >= count) {
      break;
    }
    float t = (float(i) + 0.5) / float(count);
    float angle = 2.3999632 * float(i);
    float rise = sqrt(1.0 - t);
    float spread = sqrt(t);
    vec3 probe = point + (side * cos(angle) * spread + other * sin(angle) * spread + normal * rise) * reach * (0.25 + 0.75 * t);
    vec2 pixel = zglEffectPixelOf(probe);
    vec2 at = zglEffectLayerAt(pixel);
    vec3 shown = zglEffectViewPoint(pixel, ZGL_TEXTURE(u_samplerDepth, at).r);
    float gap = probe.z - shown.z;
    occluded += gap > 0.02 * reach && gap < reach * 2.0 ? 1.0 : 0.0;
    if (i < u_nGISamplingCount) {
      indirect += ZGL_TEXTURE(u_samplerEmission, at).rgb +
                  ZGL_TEXTURE(u_samplerDiffusion, at).rgb * u_fpDiffusionLuminousness;
    }
  }
  if (u_bWith3WayMapping != 0) {
    vec4 far = u_mat4Sample3WayPers * vec4(point, 1.0);
    indirect += ZGL_TEXTURE(u_sampler3WayEmission, far.xy / far.w * 0.5 + 0.5).rgb;
  }
  indirect /= float(max(u_nGISamplingCount, 1));
  zglWriteColor(vec4(indirect, occluded / float(count)));
}
)GLSL";

// The sampling scale leads from a pixel of the drawn image to one of the layers: with a scale of
// 2, pixel 100 reads pixel 200 of the composed colour. With occlusion 1, a blend of 0.5 and a
// black shade colour, shade is 0.5 and half of the ambient share is taken away. A white shade
// colour makes shade 1 whatever the occlusion, so nothing darkens. Only the ambient share is
// reduced, so direct light and emission keep their strength. The vertex multiply and add colours
// play no part, and alpha comes from the composed image.
const char kEffectSSGIComposer[] = ZGL_EFFECT_INPUTS R"GLSL(
uniform sampler2D u_samplerComposed;
uniform sampler2D u_samplerAmbient;
uniform vec2 u_vSamplingScale;
uniform float u_fpBlendAO;
uniform float u_fpBlendGI;
uniform vec3 u_rgbAOShadeColor;
// The drawn image is the sampling result (indirect light, occlusion in
// alpha), its pixels the layers' pixels shrunk by the sampling scale. The
// occlusion turns the share of the composed colour that the ambient light
// gave towards the shade colour; the indirect light is added.
void main() {
  vec4 sampled = zglMaterialTexel(v_vTextureCoord);
  vec2 uv = v_vTextureCoord * u_vSamplingScale * u_vMaterialTextureScale + u_vMaterialTextureBase;
  vec4 composed = ZGL_TEXTURE(u_samplerComposed, uv);
  vec3 ambient = ZGL_TEXTURE(u_samplerAmbient, uv).rgb;
  vec3 shade = mix(vec3(1.0), u_rgbAOShadeColor, clamp(sampled.a * u_fpBlendAO, 0.0, 1.0));
  vec3 color = composed.rgb - ambient * (vec3(1.0) - shade) + sampled.rgb * u_fpBlendGI;
  zglWriteColor(vec4(color, composed.a));
}
)GLSL";

const char kEffectMosaic[] = ZGL_EFFECT_INPUTS R"GLSL(
uniform vec2 u_vMosaicSize;
// Each cell shows the texel at its centre.
void main() {
  vec2 cell = max(u_vMosaicSize, vec2(1e-6));
  vec2 uv = (floor(v_vTextureCoord / cell) + 0.5) * cell;
  zglWriteColor(zglEffectFinish(zglMaterialTexel(uv)));
}
)GLSL";

// The wire frames' fragment and geometry stages.
const char kEffectWireFragment[] = R"GLSL(
in vec4 g_vWireColor;
void main() {
  zglWriteColor(clamp(g_vWireColor, 0.0, 1.0));
}
)GLSL";

// The vertices go out in the order 0, 1, 2, 0, so the last segment closes the triangle;
// max_vertices must stay at the loop's 4. The positions are already in clip space and pass through
// unchanged. The multiply and add colours are summed here, and since that sum can pass 1, the wire
// fragment stage clamps it. That fragment stage reads g_vWireColor, so it can only be linked
// together with this one.
const char kEffectWireGeometry[] = R"GLSL(
layout(triangles) in;
layout(line_strip, max_vertices = 4) out;
in vec4 v_vMulColor[];
in vec4 v_vAddColor[];
out vec4 g_vWireColor;
// The three edges of each triangle as one closed strip.
void main() {
  for (int i = 0; i < 4; ++i) {
    int k = i == 3 ? 0 : i;
    gl_Position = gl_in[k].gl_Position;
    g_vWireColor = v_vMulColor[k] + v_vAddColor[k];
    EmitVertex();
  }
  EndPrimitive();
}
)GLSL";

// The UV wire frame lays each vertex where its texture coordinates lie.
const char kEffectUVWireVertex[] = R"GLSL(
ZGL_VARYING vec4 v_vMulColor;
ZGL_VARYING vec4 v_vAddColor;
void main() {
  v_vMulColor = a_vVertexMulColor;
  v_vAddColor = a_vVertexAddColor;
  gl_Position = vec4(a_vTextureCoord * 2.0 - 1.0, 0.0, 1.0);
}
)GLSL";

// Height and slope come from the same phase: the slope is the derivative of the sine, amplitude *
// frequency * cos(phase) along the wave's direction, so the lighting follows the shape.
// u_fpAmplitude scales the height and u_fpNormalAmp the tilt, independently. Ahead of the eye
// position.z is negative; at -150 with a far z of 300 and a cascade amplitude of 0.5, fade is
// 0.75. The displacement must come before v_vViewPosition and gl_Position are written, or lighting
// and outline would use the flat plane. The two mapping axes are handed on for the fragment
// stage's bump waves.
const char kEffectWaterVertex[] = R"GLSL(
uniform float u_fpAmplitude;
uniform float u_fpNormalAmp;
uniform vec4 u_vAmplitude;
uniform vec4 u_vFrequency;
uniform vec4 u_vTime;
uniform vec2 u_vDirection[4];
uniform vec3 u_vWaterAxisX;
uniform vec3 u_vWaterAxisY;
uniform float u_fpCascadeFarZ;
uniform float u_fpCascadeAmplitude1;
)GLSL" ZGL_PHONG_VARYINGS R"GLSL(// Four sine waves over the water plane raise the surface along its normal
// (fading towards the far cascade) and tilt the normal by their slope.
void main() {
  vec4 position;
  mat3 toView;
  zglVertexInView(position, v_vViewNormal, v_vTextureCoord, v_vMulColor, v_vAddColor, toView);
  vec2 plane = vec2(dot(a_vVertexPosition, u_vWaterAxisX), dot(a_vVertexPosition, u_vWaterAxisY));
  float height = 0.0;
  vec2 slope = vec2(0.0);
  for (int i = 0; i < 4; ++i) {
    float phase = dot(u_vDirection[i], plane) * u_vFrequency[i] + u_vTime[i];
    height += u_vAmplitude[i] * sin(phase);
    slope += u_vAmplitude[i] * u_vFrequency[i] * cos(phase) * u_vDirection[i];
  }
  float far = clamp(-position.z / max(u_fpCascadeFarZ, 1e-6), 0.0, 1.0);
  float fade = mix(1.0, u_fpCascadeAmplitude1, far);
  vec3 up = normalize(cross(u_vWaterAxisY, u_vWaterAxisX));
  position.xyz += toView * up * (height * u_fpAmplitude * fade);
  vec3 tilt = u_vWaterAxisX * slope.x + u_vWaterAxisY * slope.y;
  v_vViewNormal = normalize(v_vViewNormal - toView * tilt * (u_fpNormalAmp * fade));
  v_vViewPosition = position.xyz;
  v_vViewMappingX = toView * u_vWaterAxisX;
  v_vViewMappingY = toView * u_vWaterAxisY;
  gl_Position = u_mat4PerspectiveView * position;
}
)GLSL";

// The water's fragment stage: the Phong stage with the bump waves' slope
// added to the normal.
const char kEffectWaterFragment[] = R"GLSL(
uniform vec4 u_vBumpAmplitude;
uniform vec4 u_vBumpFrequency;
uniform vec4 u_vBumpTime;
uniform vec2 u_vBumpDirection[4];
)GLSL" ZGL_PHONG_FRAGMENT_INPUTS R"GLSL(void main() {
  vec3 eye = normalize(-v_vViewPosition);
  vec2 slope = vec2(0.0);
  for (int i = 0; i < 4; ++i) {
    float phase = dot(u_vBumpDirection[i], v_vTextureCoord) * u_vBumpFrequency[i] + u_vBumpTime[i];
    slope += u_vBumpAmplitude[i] * u_vBumpFrequency[i] * cos(phase) * u_vBumpDirection[i];
  }
  vec3 normal = normalize(v_vViewNormal - normalize(v_vViewMappingX) * slope.x - normalize(v_vViewMappingY) * slope.y);
  vec3 light = vec3(1.0);
  vec3 specular = vec3(0.0);
  if (u_bMaterialShading != 0) {
    zglLighting(v_vViewPosition, normal, light, specular);
  }
  vec4 texel = zglMaterialTexel(v_vTextureCoord);
  vec4 color = zglFinishColor(v_vMulColor, v_vAddColor, light, specular, texel, zglFogFactor(-v_vViewPosition.z),
                              abs(dot(normal, eye)));
  zglWriteColor(zglEnvironmentColor(color, eye, normal));
}
)GLSL";

// The 5 × 5 filter of each layer of a depth image, clamped at its edges:
// the filtered depth and the filtered square of the depth, the two moments
// a lit program turns into the share of light at an edge. A one-channel
// output keeps the depth alone (the image's format takes what it holds).
const char kEffectShadowmapFilter[] = R"GLSL(
uniform sampler2DArray u_imageInput;
writeonly uniform image2DArray u_imageOutput;
uniform float u_filterKernel[25];
uniform int u_nImageWidth;
uniform int u_nImageHeight;
uniform int u_nImageLayers;
void main() {
  ivec3 at = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(at, imageSize(u_imageOutput))) || at.z >= u_nImageLayers) {
    return;
  }
  ivec2 last = ivec2(u_nImageWidth - 1, u_nImageHeight - 1);
  vec2 sum = vec2(0.0);
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 5; ++i) {
      ivec2 from = clamp(at.xy + ivec2(i - 2, j - 2), ivec2(0), last);
      float depth = texelFetch(u_imageInput, ivec3(from, at.z), 0).r;
      sum += u_filterKernel[j * 5 + i] * vec2(depth, depth * depth);
    }
  }
  imageStore(u_imageOutput, at, vec4(sum, 0.0, 1.0));
}
)GLSL";

#undef ZGL_EFFECT_INPUTS

// Ties the name of an effect to the texts it supplies. All pointers refer to string constants of
// static storage, so entries can be copied freely and nothing has to be released.
struct EffectSourceEntry {
  // Key of the lookup, as UTF-16. A caller must use this exact spelling.
  const char16_t* name;
  // Filled by position in the order vertex, fragment, geometry, compute. A null marks a stage for
  // which the effect brings no text of its own.
  ZGLEffectShaderSources sources;
};

// Names must be unique, since the lookup takes the first match. Each row supplies at least one
// stage, which keeps a found effect distinct from the all-null answer for an unknown name. The two
// wire frames share their fragment and geometry texts and differ in the vertex stage alone. A new
// effect needs nothing but a row here to be both found and counted in the digest.
const EffectSourceEntry kEffectSourceTable[] = {
    {u"DRAW_WITH_DEPTH", {nullptr, kEffectDrawWithDepth, nullptr, nullptr}},
    {u"DELAY_LIGHT", {nullptr, kEffectDelayLight, nullptr, nullptr}},
    {u"DEFAULT_SSGI_SAMPPLER", {nullptr, kEffectSSGISampler, nullptr, nullptr}},
    {u"DEFAULT_SSGI_COMPOSER", {nullptr, kEffectSSGIComposer, nullptr, nullptr}},
    {u"GAUSSIAN_BLUR_1X9", {nullptr, kEffectGaussianBlur, nullptr, nullptr}},
    {u"GAUSSIAN_RADIAL_BLUR_X9", {nullptr, kEffectGaussianRadialBlur, nullptr, nullptr}},
    {u"DEPTH_BLENDER", {nullptr, kEffectDepthBlender, nullptr, nullptr}},
    {u"SIMPLE_MOSAIC", {nullptr, kEffectMosaic, nullptr, nullptr}},
    {u"SIMPLE_WATER", {kEffectWaterVertex, kEffectWaterFragment, nullptr, nullptr}},
    {u"SHADOWMAP_FILTER_5X5", {nullptr, nullptr, nullptr, kEffectShadowmapFilter}},
    {u"SIMPLE_WIRE_FRAME", {nullptr, kEffectWireFragment, kEffectWireGeometry, nullptr}},
    {u"SIMPLE_UV_WIRE_FRAME", {kEffectUVWireVertex, kEffectWireFragment, kEffectWireGeometry, nullptr}},
};

}  // namespace

// Walks the table from the top and returns a copy of the matching row's four pointers. For
// SIMPLE_MOSAIC that is a fragment text and three nulls; for SHADOWMAP_FILTER_5X5 it is a compute
// text alone.
ZGLEffectShaderSources zglEffectShaderSources(const char16_t* name) {
  for (const EffectSourceEntry& entry : kEffectSourceTable) {
    // A result of 0 means that the names are equal.
    if (SSystem::SString::Compare(entry.name, name) == 0) {
      return entry.sources;
    }
  }
  // An unknown name is not an error here; the caller recognises it by all four pointers being
  // null.
  return {nullptr, nullptr, nullptr, nullptr};
}

// Folds the texts of all effects into a running hash, so an edit to one of these shaders can
// change the result. The caller's hash is the seed, which lets several groups of texts be chained.
// The effect names are not part of it.
uint64_t zglDigestEffectShaderTexts(uint64_t hash) {
  for (const EffectSourceEntry& entry : kEffectSourceTable) {
    // The stage order is fixed, as is the table order. Absent stages are passed on as null
    // pointers, so zglDigestShaderText has to accept null.
    for (const char* text : {entry.sources.vertex, entry.sources.fragment, entry.sources.geometry,
                             entry.sources.compute}) {
      // The result is the seed of the next call, so each text is digested on top of the ones
      // before it.
      hash = zglDigestShaderText(hash, text);
    }
  }
  return hash;
}

}  // namespace ZorvikGL
