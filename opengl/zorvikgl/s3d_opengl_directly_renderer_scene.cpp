// The direct OpenGL renderer's 3D side: the projections, the camera and
// the light block of the program, primitive lists and vertex buffers.
#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_variant_buffer.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_streams.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"
#include "opengl/zorvikgl/zgl_opengl_plane_shader.h"
#include "opengl/zorvikgl/zgl_projection.h"

namespace ZorvikGL {

namespace {

using U = ZGLDefaultShaderUniform;

// The programs work in GL's view space, the engine's turned half round its
// x axis (y up, the eye looking down -z): rows 1 and 2 of what maps into
// view space change sign, and so do columns 1 and 2 of the projection.
S4DMatrix ToProgramView(S4DMatrix m) {
  // Flipping rows 1 and 2, translation column included, is a multiplication from the left by
  // diag(1, -1, -1, 1). A view translation of (1, 2, 3) comes out as (1, -2, -3); row 3 stays 0,
  // 0, 0, 1.
  for (int row = 1; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      m.At(row, column) = -m.At(row, column);
    }
  }
  return m;
}

// The same half turn multiplied from the right. As the turn is its own inverse, FromProgramView(P)
// times ToProgramView(V) equals P times V, so a projection converted here must meet a view matrix
// converted there; converting only one of them mirrors y and z.
S4DMatrix FromProgramView(S4DMatrix m) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 1; column < 3; ++column) {
      m.At(row, column) = -m.At(row, column);
    }
  }
  return m;
}

// A light of the parameter context moved into view space (C·p − c, C·d),
// the programs' (y and z turned round) or the engine's.
S3DLightEntry DirectViewLight(const S3DLightEntry& light, const S3DMatrix& camera, const S3DVector& eye,
                              bool programView) {
  // The copy keeps the type, colour, brightness and attenuation; just the two vectors are replaced
  // below.
  S3DLightEntry view = light;
  S3DVector direction{light.vecDirection[0], light.vecDirection[1], light.vecDirection[2]};
  // A direction is only rotated. The position is rotated too, and the eye is subtracted
  // afterwards, so the eye must be given in rotated camera axes, not in world axes.
  camera.MultiplyVector(direction);
  S3DVector position{light.vecPosition[0], light.vecPosition[1], light.vecPosition[2]};
  camera.MultiplyVector(position);
  for (int i = 0; i < 3; ++i) {
    // Index 0 is x and keeps its sign in both spaces. A rotated position of (1, 2, 3) with the eye
    // at the origin becomes (1, -2, -3) for the programs and stays (1, 2, 3) for the engine's
    // view.
    const float sign = i == 0 || !programView ? 1.0f : -1.0f;
    // The components are read as an array starting at x, so x, y and z of S3DVector must stay
    // adjacent, of one type and in this order.
    view.vecDirection[i] = sign * float((&direction.x)[i]);
    view.vecPosition[i] = sign * float((&position.x)[i] - (&eye.x)[i]);
  }
  return view;
}

// An ambient entry has no place or direction: both vectors stay zero, so it never needs
// DirectViewLight. The top byte of the colour is dropped.
S3DLightEntry DirectAmbient(uint32_t type, uint32_t rgb) {
  S3DLightEntry entry{};
  entry.typeLight = type;
  entry.rgbColor = rgb & 0xFFFFFF;
  entry.fpBrightness = 1.0f;
  entry.fpAttenuationPower = 1.0f;
  return entry;
}

// The colour effect of the current level; neutral without one.
ZGLPixelPair LevelEffect(const S3DRenderParameterContext::TransformEntry* top) {
  // Multiplying by white and adding black changes nothing, so callers can use the pair without
  // asking whether a level exists.
  return top != nullptr ? ZGLPixelPair{top->effect.rgbMul, top->effect.rgbAdd} : ZGLPixelPair{0xFFFFFFFF, 0};
}

// The lists a renderer draws carry the engine's colour pairs: around its
// draws the program paints them so (an untextured list flat).
class EngineColourPairs {
 public:
  // The program is borrowed and must outlive this object, whose destructor writes to it.
  explicit EngineColourPairs(ZGLOpenGLDefaultShader* program) : m_pProgram(program) {
    m_pProgram->m_switches.colourPairs = true;
  }
  // The switch is cleared, not put back to its earlier value, so two of these objects on one
  // program must not overlap: the end of the inner one would turn the pairs off for the outer.
  ~EngineColourPairs() { m_pProgram->m_switches.colourPairs = false; }
  // A copy's destructor would clear the switch while the first object is still in force.
  EngineColourPairs(const EngineColourPairs&) = delete;
  EngineColourPairs& operator=(const EngineColourPairs&) = delete;

 private:
  ZGLOpenGLDefaultShader* m_pProgram;
};

}  // namespace

// View points onto -1 to 1 in the programs' view space.
S4DMatrix S3DOpenGLDirectlyRenderer::SceneProjection() const { return FromProgramView(EngineProjection()); }

// The stored matrix of the parallax view, or the projection screen's
// (orthographic without a screen distance: z scale pixels a view unit, as
// the shadow maps of vector lights are looked up).
S4DMatrix S3DOpenGLDirectlyRenderer::ScreenProjection(bool imageRows) const {
  // A stored matrix is taken as it is, row after row: the row direction, the projection screen and
  // the clip range have no influence in this branch. A parallax view index other than 1 selects
  // matrix 0.
  if (m_flagPersMatrix != 0) {
    const float* m = m_matPers[m_iParallaxView == 1 ? 1 : 0];
    return S4DMatrix{m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14],
                     m[15]};
  }
  // Without a stored matrix, the pixel mapping carries the frame size, the row direction and any
  // display layout into the projection, so 3D content lands where 2D planes of the same frame do.
  float pixelsToClip[2][3];
  PixelsToClip(imageRows, pixelsToClip);
  ZGLScreenProjection screen;
  screen.cx = m_vScreen[0];
  screen.cy = m_vScreen[1];
  // The distance is scaled by the z scale in double and then narrowed. ApplyProjection passes the
  // same product to SetScreenParameters; the two must stay in step.
  screen.distance = float(double(m_vScreen[2]) * m_zScale);
  screen.scale = float(m_zScale);
  screen.aspect = float(m_pixelAspect);
  screen.zNear = m_zClipMin;
  screen.zFar = m_zClipMax;
  return zglScreenProjection(screen, pixelsToClip);
}

void S3DOpenGLDirectlyRenderer::ApplyProjection() {
  if (m_b3DFrame) {
    // This stored copy is built for window rows even when the target is an image. The matrix
    // handed to GL is fetched separately below, through EngineProjection or SceneProjection.
    m_matProjection = ScreenProjection(false);
    m_bProjected = true;
  }
  // The fixed path loads the engine's projection unturned, because DrawFixedPrimitives moves its
  // vertices into the engine's own view space. The programs get the turned SceneProjection
  // instead.
  if (m_pProgram == nullptr) {
    LoadFixedProjection(m_b3DFrame ? EngineProjection() : PlaneProjection());
    ApplyFrontFace();
    return;
  }
  // Uniforms go to the program in use, and a plane may have left another one current, so the
  // renderer's program is brought back before its matrices are set.
  if (m_pContext->GetCurrentProgram() != m_pProgram) {
    m_pProgram->BeginRendering();
  }
  m_pProgram->SetPerspectiveMatrix(m_b3DFrame ? SceneProjection() : PlaneProjection());
  m_pProgram->SetScreenParameters(m_vScreen[0], m_vScreen[1], float(double(m_vScreen[2]) * m_zScale));
  // The front face is state of the GL context, not of a program, which is why the fixed branch
  // above sets it as well.
  ApplyFrontFace();
}

// Seen counter-clockwise on the target is in front; an image's rows run up
// GL's frame, which turns the seen winding over.
void S3DOpenGLDirectlyRenderer::ApplyFrontFace() {
  g_gl.glFrontFace(m_bImageTarget ? GL_CW : GL_CCW);
  zglTraceGLError(m_bImageTarget ? "glFrontFace(GL_CW)" : "glFrontFace(GL_CCW)");
}

void S3DOpenGLDirectlyRenderer::ApplyCameraView() {
  // The fixed path has no camera matrix to load: its vertices are transformed on the CPU at each
  // draw.
  if (m_pProgram == nullptr) {
    return;
  }
  // The camera position is negated without being rotated, the same convention as in
  // DirectViewLight. With m_vCamera at (0, 0, -5) the engine's z translation is 5, and
  // ToProgramView turns it into -5.
  const S3DMatrix& c = m_matCamera;
  m_pProgram->SetCameraMatrix(ToProgramView(S4DMatrix{float(c.m11), float(c.m12), float(c.m13), float(-m_vCamera.x),
                                        float(c.m21), float(c.m22), float(c.m23), float(-m_vCamera.y),
                                        float(c.m31), float(c.m32), float(c.m33), float(-m_vCamera.z), 0, 0, 0, 1}));
}

// The list is rebuilt from the parameter context's lights, not adjusted in place, because its
// vectors are relative to the camera: a moved camera makes the old list wrong. The order is
// vector, point and fog lights, then the ambient entries.
void S3DOpenGLDirectlyRenderer::BuildLightList(bool programView) {
  m_arrayLights.clear();
  for (const std::vector<Light>* list : {&m_arrayVectorLights, &m_arrayPointLights, &m_arrayFogLights}) {
    for (const Light& light : *list) {
      m_arrayLights.push_back(DirectViewLight(light, m_matCamera, m_vCamera, programView));
    }
  }
  // Neutral ambient terms are left out: black adds nothing and white multiplies by one. Only the
  // lower three bytes are compared, so 0xFF000000 counts as black.
  if ((m_rgbAmbient & 0xFFFFFF) != 0) {
    m_arrayLights.push_back(DirectAmbient(lightTypeAmbient, m_rgbAmbient));
  }
  if ((m_rgbAmbientMul & 0xFFFFFF) != 0xFFFFFF) {
    m_arrayLights.push_back(DirectAmbient(lightTypeAmbientMul, m_rgbAmbientMul));
  }
}

// An entry without a depth map does not count, and an empty list answers false.
bool S3DOpenGLDirectlyRenderer::UsesShadowMaps() const {
  return std::any_of(m_arrayShadowMaps.begin(), m_arrayShadowMaps.end(),
                     [](const ShadowMapEntry& entry) { return entry.pShadowDepth != nullptr; });
}

void S3DOpenGLDirectlyRenderer::ApplyLightingState() {
  ZGLOpenGLDefaultShader* program = m_pProgram;
  // The space of the lights must match that of the vertices: the programs' turned space when there
  // is a program, the engine's own when the CPU does the lighting.
  BuildLightList(program != nullptr);
  if (program == nullptr) {
    ApplyFixedLighting();
    return;
  }
  program->SetLights(m_arrayLights.data(), unsigned(m_arrayLights.size()));
  // These locations belong to this program, and glUniform writes to whichever program is in use,
  // so the values below reach it only while it is the current one.
  const int32_t* u = program->m_uniformLocations;
  const uint32_t fog = m_rgbFog;
  // The colour's bytes are scaled to 0 to 1, so 0x80 becomes about 0.502; the top byte is ignored.
  g_gl.glUniform3f(u[U::u_rgbFogColor], float((fog >> 16) & 0xFF) / 255.0f, float((fog >> 8) & 0xFF) / 255.0f,
                   float(fog & 0xFF) / 255.0f);
  zglTraceGLError("glUniform3f(u_rgbFogColor)");
  g_gl.glUniform1f(u[U::u_zFogNear], float(m_zFogNear));
  zglTraceGLError("glUniform1f(u_zFogNear)");
  // Despite its name, u_zFogDistance receives the reciprocal of the fog's depth: near 100 and far
  // 600 give 0.002. Equal near and far would divide by zero and send 0 instead.
  const double range = m_zFogFar - m_zFogNear;
  g_gl.glUniform1f(u[U::u_zFogDistance], range != 0 ? float(1.0 / range) : 0.0f);
  zglTraceGLError("glUniform1f(u_zFogDistance)");
  program->SetFogEnabled(m_flagFog != 0);
  ApplyShadowMaps(program);
}

int S3DOpenGLDirectlyRenderer::SetProjectionScreen(const float screen[3], double zScale, double pixelAspect) {
  // The base class stores the values first, since ApplyProjection reads them back from the
  // members. Outside a 3D frame they are only stored, as the plane projection does not depend on
  // them.
  const int result = S3DRenderParameterContext::SetProjectionScreen(screen, zScale, pixelAspect);
  if (m_b3DFrame) {
    ApplyProjection();
  }
  return result;
}

void S3DOpenGLDirectlyRenderer::SetCamera(const S3DMatrix& matrix, const S3DVector& position) {
  S3DRenderParameterContext::SetCamera(matrix, position);
  if (m_b3DFrame) {
    // Both calls are needed: the lights are held in view space, so a new camera matrix without a
    // rebuilt light list would leave them where the old camera saw them.
    ApplyCameraView();
    ApplyLightingState();
  }
}

int S3DOpenGLDirectlyRenderer::SetZClipRange(double zMin, double zMax) {
  const int result = S3DRenderParameterContext::SetZClipRange(zMin, zMax);
  // The clip range enters the GL state through the projection alone, so neither camera nor lights
  // need applying again.
  if (m_b3DFrame) {
    ApplyProjection();
  }
  return result;
}

int S3DOpenGLDirectlyRenderer::SetLightEntries(const Light* lights, unsigned count) {
  const int result = S3DRenderParameterContext::SetLightEntries(lights, count);
  if (m_b3DFrame) {
    ApplyLightingState();
  }
  return result;
}

void S3DOpenGLDirectlyRenderer::SetFog(uint32_t rgb, double zNear, double zFar) {
  S3DRenderParameterContext::SetFog(rgb, zNear, zFar);
  // While fog is off, a new colour or range is just stored; EnableFog sends the stored values
  // along when it turns fog on within a 3D frame.
  if (m_b3DFrame && m_flagFog != 0) {
    ApplyLightingState();
  }
}

void S3DOpenGLDirectlyRenderer::EnableFog(bool enable) {
  S3DRenderParameterContext::EnableFog(enable);
  // There is no test of the fog flag here, because switching fog off has to reach the GL state
  // too.
  if (m_b3DFrame) {
    ApplyLightingState();
  }
}

const ZGLPixelPair* S3DOpenGLDirectlyRenderer::MaterialEffect(const S3DMaterial& material, ZGLPixelPair& effect,
                                                              unsigned& transparency) {
  // A material that refuses colour effects also escapes the level's transparency. The null result
  // means no effect, and the caller's pair is then left untouched.
  if ((material.front.flagsShading & shadingNoColorEffect) != 0) {
    transparency = 0;
    return nullptr;
  }
  effect = LevelEffect(GetTransformTop());
  transparency = unsigned(CurrentTransparency());
  // The result points at the caller's own pair, which must live until the effect has been set.
  return &effect;
}

S4DMatrix S3DOpenGLDirectlyRenderer::ViewMatrix() {
  S3DMatrix m;
  S3DVector t{0, 0, 0};
  GetViewTransformation(&m, &t);
  // This is the transformation DrawFixedPrimitives applies on the CPU, turned half round for the
  // programs. The 3x3 part and the translation are turned together; turning one alone would
  // misplace the model.
  return ToProgramView(S4DMatrix{float(m.m11), float(m.m12), float(m.m13), float(t.x), float(m.m21),
                                 float(m.m22), float(m.m23), float(t.y), float(m.m31), float(m.m32), float(m.m33),
                                 float(t.z), 0, 0, 0, 1});
}

int S3DOpenGLDirectlyRenderer::AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                                       unsigned indexCount, unsigned vertexCount,
                                                       const S3DVertexPosition* positions,
                                                       const S3DVertexPosition* normals,
                                                       const S2DVector* textureCoordinates,
                                                       const S3DVertexColorPair* colors, const uint32_t* indices) {
  // Both paths hand the caller's arrays to GL as they lie: a list that
  // would read past its vertices is refused before anything is drawn.
  if (!S3DIndicesInRange(indices, indexCount, vertexCount)) {
    // The code 3 marks refused arguments, as in the other entry points of this renderer; no GL
    // state has been touched yet.
    return 3;
  }
  return AddRecordedPrimitiveList(material, renderFlags, type, indexCount, vertexCount, positions, normals,
                                  textureCoordinates, colors, indices);
}

// Indices are not checked here, so a caller that comes in directly must already know that they
// stay below vertexCount. AddIndexedPrimitiveList is the checked way in.
int S3DOpenGLDirectlyRenderer::AddRecordedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                                        unsigned indexCount, unsigned vertexCount,
                                                        const S3DVertexPosition* positions,
                                                        const S3DVertexPosition* normals,
                                                        const S2DVector* textureCoordinates,
                                                        const S3DVertexColorPair* colors, const uint32_t* indices) {
  if (material == nullptr || positions == nullptr || vertexCount == 0) {
    return 3;
  }
  // The flush comes before the list that follows a full count, not after the one that filled it.
  // With a limit of 1000, lists of 600 and 5000 vertices bring the count to 600 and then 1600, and
  // the third list flushes first.
  if (m_nUnflushedVertices >= kFlushVertices) {
    // glFlush sends the queued commands on their way without waiting for them to finish.
    g_gl.glFlush();
    m_nUnflushedVertices = 0;
  }
  // Capping the addend keeps the counter below twice the limit, so a huge list cannot make it wrap
  // round.
  m_nUnflushedVertices += std::min(vertexCount, kFlushVertices);
  // This has to come before m_pProgram is read, since it settles which program variant suits the
  // material; a pointer taken earlier could be the wrong one.
  MatchProgramFeatures(material);
  if (m_pProgram == nullptr) {
    return DrawFixedPrimitives(material, type, indexCount, vertexCount, positions, normals, textureCoordinates, colors,
                               indices);
  }
  // A null result is no failure: it sends the list on to the full program below.
  if (ZGLOpenGLPlaneShader* plane = ListPlaneProgram(*material, colors, vertexCount)) {
    return DrawPlaneList(plane, *material, {renderFlags, type, indexCount, vertexCount, positions, normals,
                                            textureCoordinates, colors, indices});
  }
  ZGLOpenGLDefaultShader* program = m_pProgram;
  if (m_pContext->GetCurrentProgram() != program) {
    program->BeginRendering();
  }
  // The projection is set for every list because DrawPlane may have left the plane projection in
  // this same program.
  program->SetPerspectiveMatrix(m_b3DFrame ? SceneProjection() : PlaneProjection());
  // A changed override makes the next material apply its state again.
  program->m_depthMask = m_ctxset.depthMask;
  // The list only borrows the caller's arrays and serves up to three passes: outline, back and
  // front.
  const PrimitiveList list{renderFlags, type, indexCount, vertexCount, positions, normals, textureCoordinates,
                           colors, indices};
  const S4DMatrix view = ViewMatrix();
  const ZGLOpenGLDefaultShader::RenderSwitches& switches = program->m_switches;
  // noOffsetBorder wins over both the program's switch and the material's own flag.
  if (!switches.noOffsetBorder &&
      (switches.offsetBorder || (material->front.flagsShading & shadingDrawOffsetBorder) != 0)) {
    // The outline: the back faces pushed out along their normals, in the
    // border colour, unlit and trimmed; its width grows with the model's
    // depth (the programs' view z turned round).
    program->m_faceCulling = ZGLOpenGLDefaultShader::faceCullingDefault;
    program->SetModelViewMatrix(view, 1);
    // The view's z is negative in front of the eye, so a model 10 units away has m34 of -10 and
    // passes a depth of 10. The level's effect goes in directly, so shadingNoColorEffect does not
    // spare the outline.
    program->SetOffsetBorderPass(-view.m34, true, LevelEffect(GetTransformTop()), material->front);
    program->ApplyMaterial(material, true, 0xFF, 0, uint32_t(shadingSingleSidePlane | shadingTextureTriming), 0);
    DrawPrimitivePass(program, list, 0);
    // The outline state is switched off before the next passes; left on, they would also be drawn
    // pushed out and in the border colour.
    program->SetOffsetBorderPass(0.0f, false, ZGLPixelPair{0xFFFFFFFF, 0}, material->front);
  }
  ZGLPixelPair pair{};
  unsigned transparency = 0;
  const ZGLPixelPair* chosen = MaterialEffect(*material, pair, transparency);
  program->SetEffectColor(chosen, transparency);
  // The back surface is drawn before the front one. Like the outline, it uses the default culling,
  // so the context's culling override affects the front pass alone.
  if (material->UsesBack(true)) {
    program->m_faceCulling = ZGLOpenGLDefaultShader::faceCullingDefault;
    program->SetModelViewMatrix(view, 1);
    program->ApplyMaterial(material, true, 0, 0, 0, 0);
    DrawPrimitivePass(program, list, AutoTextureAxes(material->Surface(true)));
  }
  // The override is set ahead of ApplyMaterial, because it is the next applied material that puts
  // it into effect.
  program->m_faceCulling = m_ctxset.faceCulling;
  program->SetModelViewMatrix(view, 0);
  program->ApplyMaterial(material, false, 0, 0, 0, 0);
  return DrawPrimitivePass(program, list, AutoTextureAxes(material->front));
}

// An unlit list of one side, without an outline, an effect colour or added
// vertex colours, that the plane program takes comes to the same bytes
// through it as through the full program (the plane program's own rule):
// a recorded 2D image is such a list, and on a software rasteriser the
// full program's further terms cost every pixel of it.
ZGLOpenGLPlaneShader* S3DOpenGLDirectlyRenderer::ListPlaneProgram(const S3DMaterial& material,
                                                                  const S3DVertexColorPair* colors, unsigned count) {
  const uint64_t flags = material.front.flagsShading;
  const ZGLOpenGLDefaultShader::RenderSwitches& switches = m_pProgram->m_switches;
  // Colour pairs of an untextured list paint flat (their additive colours
  // over what lies behind), which the plane program does not.
  const bool flat = (flags & shadingTextureMapping) == 0 || material.frontTextures[0].pImage == nullptr;
  // The cheap tests come first and the walk over the vertex colours last, so most of the refusals
  // cost nothing per vertex.
  if (!m_bPlaneProgram || m_pCustom != nullptr || m_flagFog != 0 || !m_arrayMultiTargets.empty() ||
      (flags & shadingMethodMask) != 0 || material.UsesBack(true) || switches.offsetBorder ||
      (flat && colors != nullptr) || !ZGLOpenGLPlaneShader::Takes(material, *m_pProgram)) {
    return nullptr;
  }
  // A level's effect rules the plane program out only if the material would take it. Just the
  // lower three bytes count: a multiplier of 0x00FFFFFF is neutral, 0xFF80FFFF is not.
  // Transparency is no obstacle, as DrawPlaneList passes it on.
  if ((flags & shadingNoColorEffect) == 0) {
    const ZGLPixelPair effect = LevelEffect(GetTransformTop());
    if ((effect.rgbMul & 0xFFFFFF) != 0xFFFFFF || (effect.rgbAdd & 0xFFFFFF) != 0) {
      return nullptr;
    }
  }
  // Multiplying colours are accepted for a textured list; a single vertex with an added colour
  // sends the whole list to the full program.
  if (colors != nullptr && std::any_of(colors, colors + count, [](const S3DVertexColorPair& pair) {
        return (pair.rgbAdd & 0xFFFFFF) != 0;
      })) {
    return nullptr;
  }
  // The plane program is fetched only once a list qualifies. If that fails, null is returned and
  // m_bPlaneProgram is cleared, so later lists stop at the first test instead of trying again.
  return EnsurePlaneProgram();
}

int S3DOpenGLDirectlyRenderer::DrawPlaneList(ZGLOpenGLPlaneShader* plane, const S3DMaterial& material,
                                             PrimitiveList list) {
  // The selected program's switches (smoothing, depth writing, blend)
  // hold for its planes.
  plane->m_switches = m_pProgram->m_switches;
  if (m_pContext->GetCurrentProgram() != plane) {
    plane->BeginRendering();
  }
  // The plane program keeps its own matrices and overrides, so what the full program received for
  // earlier lists has to be given to it here as well.
  plane->SetPerspectiveMatrix(m_b3DFrame ? SceneProjection() : PlaneProjection());
  plane->m_depthMask = m_ctxset.depthMask;
  plane->m_faceCulling = m_ctxset.faceCulling;
  ZGLPixelPair pair{};
  unsigned transparency = 0;
  // Only the transparency is used. ListPlaneProgram has let through nothing but neutral effects or
  // materials that refuse them, so the effect colour can be null.
  MaterialEffect(material, pair, transparency);
  plane->SetEffectColor(nullptr, transparency);
  plane->SetModelViewMatrix(ViewMatrix(), 0);
  plane->ApplyMaterial(plane->DrawnMaterial(material), false, 0, 0, 0, 0);
  // The list came by value, so its coordinates can be replaced without changing the caller's.
  // Material and coordinates are both derived from the same source material and must stay a pair.
  list.textureCoordinates = plane->DrawnCoordinates(material, list.textureCoordinates, list.vertexCount);
  return DrawPrimitivePass(plane, list, 0);
}

// A surface with a normal map needs the texture's axes at each vertex.
uint32_t S3DOpenGLDirectlyRenderer::AutoTextureAxes(const S3DSurfaceAttribute& surface) {
  return (surface.flagsShading & shadingNormalTexture) != 0 ? renderAutoTexAxis : 0;
}

int S3DOpenGLDirectlyRenderer::DrawPrimitivePass(ZGLOpenGLDefaultShader* program, const PrimitiveList& list,
                                                 uint32_t addedFlags) {
  m_bDrawn = true;
  // A failing draw is reported by the program; the list still counts.
  const EngineColourPairs pairs(program);
  // The list's indices were checked when it came in.
  program->DrawFittingPrimitives(list.renderFlags | addedFlags, list.type, list.indexCount, list.vertexCount,
                                 list.positions, list.normals, list.textureCoordinates, list.colors, list.indices);
  // The result is 0 whatever GL reported, so a caller sees a non-zero code only for refused
  // arguments.
  return 0;
}

int S3DOpenGLDirectlyRenderer::AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags,
                                                      unsigned triangleCount, unsigned vertexCount,
                                                      const S3DVertexPosition* positions,
                                                      const S3DVertexPosition* normals,
                                                      const S2DVector* textureCoordinates,
                                                      const S3DVertexColorPair* colors, const uint32_t* indices) {
  return AddIndexedPrimitiveList(material, renderFlags, primitiveTriangle, 3 * triangleCount, vertexCount,
                                 positions, normals, textureCoordinates, colors, indices);
}

int S3DOpenGLDirectlyRenderer::AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                                const S3DVertexPosition* positions,
                                                const S3DVertexPosition* normals,
                                                const S2DVector* textureCoordinates,
                                                const S3DVertexColorPair* colors) {
  // A strip of n triangles takes n + 2 vertices, so 4 triangles use 6. There is no index array:
  // the vertices are used in the order they lie, which is why both counts are equal.
  return AddIndexedPrimitiveList(material, renderFlags, primitiveTriangleStrip, triangleCount + 2,
                                 triangleCount + 2, positions, normals, textureCoordinates, colors, nullptr);
}

// Crosses the buffer's own variants with the caller's instances: 3 variants in 2 instances give 6
// entries, where entry 4 is variant 1 of instance 1. The three member arrays must be filled to the
// same length beforehand and remain parallel.
void S3DOpenGLDirectlyRenderer::PlaceVariantsInInstances(unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                                         const S3DVertexColorPair* instanceColors) {
  const size_t variants = m_arrayInstanceVariants.size();
  std::vector<S3DVertexVariantBuffer*> placedVariants;
  std::vector<S4DMatrix> placedMatrices;
  std::vector<ZGLPixelPair> placedColors;
  placedVariants.reserve(variants * instanceCount);
  placedMatrices.reserve(variants * instanceCount);
  placedColors.reserve(variants * instanceCount);
  for (unsigned j = 0; j < instanceCount; ++j) {
    const ZGLColorEffect outer = instanceColors != nullptr
                                     ? ZGLColorEffect{instanceColors[j].rgbMul, instanceColors[j].rgbAdd}
                                     : ZGLColorEffect{0xFFFFFFFF, 0};
    for (size_t i = 0; i < variants; ++i) {
      placedVariants.push_back(m_arrayInstanceVariants[i]);
      // The variant's own placement acts first and the instance's on top of it; swapping the
      // factors would move variants about the wrong origin. The colours are combined in the same
      // nesting, instance outside variant.
      placedMatrices.push_back(instanceMatrices[j] * m_arrayInstanceMatrices[i]);
      const ZGLColorEffect c =
          outer.Combine(ZGLColorEffect{m_arrayInstanceColors[i].rgbMul, m_arrayInstanceColors[i].rgbAdd});
      placedColors.push_back({c.rgbMul, c.rgbAdd});
    }
  }
  // The members are replaced only now, because the loops above still read them.
  m_arrayInstanceVariants.swap(placedVariants);
  m_arrayInstanceMatrices.swap(placedMatrices);
  m_arrayInstanceColors.swap(placedColors);
}

int S3DOpenGLDirectlyRenderer::AddVertexBuffer(S3DMaterial*, uint32_t, S3DVertexBufferInterface* source, int first,
                                               int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                               const S3DVertexColorPair* instanceColors) {
  if (source == nullptr) {
    return 3;
  }
  // A source may wrap another buffer. The variant buffer is looked for in the inner one if there
  // is one, otherwise in the source itself; variant stays null for a plain buffer.
  S3DVertexBufferInterface* inner = source->GetRenderBuffer();
  auto* variant = vkl_cast<S3DRenderVariantBuffer>(inner != nullptr ? inner : source);
  S3DRenderBuffer* render = S3DRenderBufferOf(source);
  MatchProgramFeatures(nullptr);
  ZGLOpenGLDefaultShader* program = m_pProgram;
  if (render == nullptr) {
    // Without a device copy the buffer plays its lists in.
    return source->RenderBufferTo(this, 0, 0, first, end, instanceCount, instanceMatrices, instanceColors);
  }
  if (program == nullptr) {
    // The fixed-function path draws the lists themselves (a vertex
    // buffer's own RenderBufferTo would hand this buffer back).
    if (variant != nullptr) {
      // The variant's vertices must be in the render buffer before its lists are played, or the
      // lists would show the shape left from before.
      render->UpdateVertexVariant(variant->GetVariantBuffer(), first, end);
    }
    return render->RenderListsTo(this, 0, 0, first, end, instanceCount, instanceMatrices, instanceColors);
  }
  // The array is a member reused between calls, and whether it is empty decides below between one
  // draw and a draw for each variant, so leftovers must go.
  m_arrayInstanceVariants.clear();
  if (variant != nullptr && variant->IsMultiInstancingMode()) {
    const unsigned count = variant->GetInstanceCount();
    std::vector<S3DVertexColorPair> colours(count);
    m_arrayInstanceVariants.resize(count);
    m_arrayInstanceMatrices.resize(count);
    m_arrayInstanceColors.resize(count);
    // If fewer or more instances arrive than were announced, the variants are dropped and the
    // buffer is drawn the plain way.
    if (variant->GetInstances(m_arrayInstanceVariants.data(), m_arrayInstanceMatrices.data(), colours.data(), 0,
                              count) != count) {
      m_arrayInstanceVariants.clear();
    }
    for (unsigned i = 0; i < count; ++i) {
      m_arrayInstanceColors[i] = {colours[i].rgbMul, colours[i].rgbAdd};
    }
    // The caller's instances multiply the buffer's own: 3 variants and 4 instances end in 12
    // draws.
    if (instanceCount != 0 && instanceMatrices != nullptr) {
      PlaceVariantsInInstances(instanceCount, instanceMatrices, instanceColors);
    }
  }
  if (variant != nullptr) {
    render->UpdateVertexVariant(variant->GetVariantBuffer(), first, end);
  }
  if (m_pContext->GetCurrentProgram() != program) {
    program->BeginRendering();
  }
  program->SetPerspectiveMatrix(m_b3DFrame ? SceneProjection() : PlaneProjection());
  const S4DMatrix view = ViewMatrix();
  double modelView[16];
  for (int i = 0; i < 16; ++i) {
    // The matrix is read as sixteen consecutive values from m11 on, row after row, so the member
    // order of S4DMatrix matters here.
    modelView[i] = double((&view.m11)[i]);
  }
  const ZGLPixelPair pair = LevelEffect(GetTransformTop());
  const uint32_t transparency = unsigned(CurrentTransparency());
  m_bDrawn = true;
  // A negative first mesh counts as 0 for the draw, while UpdateVertexVariant receives the value
  // as it came.
  const unsigned firstMesh = first > 0 ? unsigned(first) : 0u;
  // Declared ahead of both branches so that the switch holds for all draws below and is cleared on
  // either return.
  const EngineColourPairs pairs(program);
  if (m_arrayInstanceVariants.empty()) {
    // The converted colours live outside the if so that they last through the draw call. Without
    // instance colours a null pointer is passed, not an empty array's.
    std::vector<ZGLPixelPair> colours;
    if (instanceColors != nullptr) {
      colours.reserve(instanceCount);
      for (unsigned i = 0; i < instanceCount; ++i) {
        colours.push_back({instanceColors[i].rgbMul, instanceColors[i].rgbAdd});
      }
    }
    return program->DrawRenderBuffer(modelView, &pair, transparency, render, firstMesh, end, instanceCount,
                                     instanceMatrices, instanceColors != nullptr ? colours.data() : nullptr, nullptr);
  }
  int result = 0;
  for (size_t i = 0; i < m_arrayInstanceVariants.size(); ++i) {
    // All variants share the one render buffer, so each is written and drawn before the next
    // replaces it; they cannot be joined into one instanced draw. The last variant stays in the
    // buffer afterwards, and the last draw's result is returned.
    render->UpdateVertexVariant(m_arrayInstanceVariants[i], first, end);
    result = program->DrawRenderBuffer(modelView, &pair, transparency, render, firstMesh, end, 1,
                                       &m_arrayInstanceMatrices[i], &m_arrayInstanceColors[i], nullptr);
  }
  return result;
}

}  // namespace ZorvikGL
