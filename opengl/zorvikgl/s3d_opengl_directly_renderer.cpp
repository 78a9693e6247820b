// The direct OpenGL renderer: target binding, clears, program choice, the
// paint state cache and the frame.
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

#include <vector>

#include "common/zorvikgl/render3d/s3d_render_buffer_geometry.h"
#include "common/zorvikgl/render3d/s3d_rendering_shader.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_custom_shader.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"
#include "opengl/zorvikgl/zgl_opengl_frame_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_rendering_context.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DOpenGLDirectlyRenderer, "ZorvikGL::S3DOpenGLDirectlyRenderer",
                            S3DRenderParameterContext)

namespace {

// Gives null both for a program the context does not have and for one whose GL program is 0, so
// callers need only one null test before they fall back.
ZGLOpenGLDefaultShader* DirectProgram(ZGLOpenGLContext* context, int index) {
  auto* program = vkl_cast<ZGLOpenGLDefaultShader>(context->GetDefaultShader(index));
  return program != nullptr && program->GetProgram() != 0 ? program : nullptr;
}

}  // namespace

// Selecting a program here can already issue GL calls, so a renderer must be made on a thread
// where the context is current. The flags are set first because the selection reads them.
S3DOpenGLDirectlyRenderer::S3DOpenGLDirectlyRenderer(ZGLOpenGLContext* context)
    : m_pContext(context),
      m_pFixed(std::make_unique<ZGLOpenGLRenderingContext>()),
      m_pShading(std::make_unique<S3DRenderingShader>()),
      m_pNormals(std::make_unique<S3DRenderBufferNormalGenerator>()) {
  m_ctxset.nShadingFlags = shadingTextureSmoothing;
  m_materialPlane.front.flagsShading = shadingVertexAlpha;
  SelectShaderProgram(m_ctxset.nShadingFlags);
}

// Runs on the GL thread, since it deletes GL objects. The frame buffer is unbound before it is
// released, so the context is not left pointing at one that is gone.
S3DOpenGLDirectlyRenderer::~S3DOpenGLDirectlyRenderer() {
  ReleaseCurrentMaterial();
  if (m_pFrame != nullptr) {
    m_pContext->BindFrameBuffer(nullptr);
    m_pFrame->ReleaseFrameBuffer();
  }
}

// A custom program wins whatever the flags say. Otherwise the two lit programs stand in for each
// other: Phong flags with only Gouraud built give Gouraud, and with neither built give the
// non-shading program. Null comes back when that one is missing too, and SwitchProgram takes null
// as the fixed-function path.
ZGLOpenGLDefaultShader* S3DOpenGLDirectlyRenderer::ChooseProgram(uint64_t shadingFlags) const {
  if (m_pCustom != nullptr) {
    return m_pCustom;
  }
  ZGLOpenGLDefaultShader* phong = DirectProgram(m_pContext, kProgramPhong);
  ZGLOpenGLDefaultShader* gouraud = DirectProgram(m_pContext, kProgramGouraud);
  ZGLOpenGLDefaultShader* program = nullptr;
  if ((shadingFlags & (shadingMethodPhong | shadingMethodToon)) != 0) {
    program = phong != nullptr ? phong : gouraud;
  } else if ((shadingFlags & shadingMethodGouraud) != 0) {
    program = gouraud != nullptr ? gouraud : phong;
  }
  return program != nullptr ? program : DirectProgram(m_pContext, kProgramNonShading);
}

ZGLOpenGLDefaultShader* S3DOpenGLDirectlyRenderer::SelectShaderProgram(uint64_t shadingFlags) {
  // Kept so that MatchProgramFeatures can later switch variants at a draw under the same flags.
  m_nSelectedShading = shadingFlags;
  ZGLOpenGLDefaultShader* program = ChooseProgram(shadingFlags);
  // The draws choose among a lit program's variants (MatchProgramFeatures);
  // while a variant draws, a new choice takes the same variant of its own
  // program, with the shadow maps when some are set.
  if (program != nullptr && m_pProgram != nullptr && m_pProgram->GetFeatures() != ZGLOpenGLDefaultShader::featuresAll) {
    // The features of the variant now drawing carry over to the newly chosen program, so a change
    // of shading does not fall back to the full program and switch again at the next draw. If the
    // new program has no such variant, it is used as it is.
    const uint32_t features =
        m_pProgram->GetFeatures() | (UsesShadowMaps() ? uint32_t(ZGLOpenGLDefaultShader::fragmentShadowMaps) : 0u);
    ZGLOpenGLDefaultShader* variant = program->VariantFor(features);
    program = variant != nullptr ? variant : program;
  }
  return SwitchProgram(program, shadingFlags);
}

// Maps are set and taken away between draws, and a scene sets its lights
// (which takes every map away) just before it sets the maps again: only a
// draw moves between a lit program's variants, to the one that has what
// the draw needs of shadow maps, lights and its material, and no more.
void S3DOpenGLDirectlyRenderer::MatchProgramFeatures(const S3DMaterial* material) {
  using S = ZGLOpenGLDefaultShader;
  ZGLOpenGLDefaultShader* current = m_pProgram;
  // Neither the fixed-function path nor a custom program is exchanged for a variant here.
  if (current == nullptr || m_pCustom != nullptr) {
    return;
  }
  // The exact set this draw needs, built from the shadow maps, the state the current program holds
  // and the material. A variant with more features than this is left as well as one with fewer,
  // because the test below is for equality.
  const uint32_t wanted =
      (UsesShadowMaps() ? uint32_t(S::fragmentShadowMaps) : 0u) | current->StateFeatures() | S::MaterialFeatures(material);
  if (wanted == current->GetFeatures()) {
    return;
  }
  ZGLOpenGLDefaultShader* program = current->VariantFor(wanted);
  // Without an exact match the variant with all features is tried, which covers any wanted set. If
  // that is missing too, the current program goes on drawing.
  program = program != nullptr ? program : current->VariantFor(S::featuresAll);
  if (program != nullptr && program != current) {
    SwitchProgram(program, m_nSelectedShading);
  }
}

// Makes the given program current and brings its state up to date. Null selects the fixed-function
// path. Every choice of program, by flags, by custom shader or by a draw, ends here.
ZGLOpenGLDefaultShader* S3DOpenGLDirectlyRenderer::SwitchProgram(ZGLOpenGLDefaultShader* program,
                                                                 uint64_t shadingFlags) {
  if (program == nullptr) {
    // GL's own lighting and fog, and texture smoothing, of the
    // fixed-function path.
    m_pFixed->m_bLighting = (shadingFlags & 0x80) != 0;
    m_pFixed->m_bSmoothing = (shadingFlags & shadingTextureSmoothing) != 0;
  }
  // The context's current program is compared as well as this renderer's own, because another
  // renderer on the same context may have put a different one in use since. In that case
  // BeginRendering must run again although m_pProgram has not changed.
  if (program != m_pProgram || m_pContext->GetCurrentProgram() != program) {
    // State is copied from the outgoing twin, so this has to happen before m_pProgram is
    // overwritten.
    if (program != nullptr && m_pProgram != nullptr && program->IsTwinOf(*m_pProgram)) {
      program->CopyRendererState(*m_pProgram);
    }
    m_pProgram = program;
    if (program != nullptr) {
      program->BeginRendering();
    } else {
      m_pContext->UseProgram(nullptr);
    }
    ApplyProjection();
    // Outside a 3D frame the scene state is left out, as Begin3DRenderer applies it when the frame
    // opens.
    if (m_b3DFrame) {
      ApplySceneState();
    }
  }
  // Set on each call, not only after a switch: two sets of flags can choose the same program and
  // differ only in, say, toon or smoothing.
  if (m_pProgram != nullptr) {
    ZGLOpenGLDefaultShader::RenderSwitches& switches = m_pProgram->m_switches;
    switches.textureSmoothing = (shadingFlags & shadingTextureSmoothing) != 0;
    switches.depthNoWrite = (shadingFlags & shadingZBufferNoWrite) != 0;
    switches.toon = (shadingFlags & shadingMethodToon) != 0;
    switches.offsetBorder = (shadingFlags & shadingDrawOffsetBorder) != 0;
    switches.noOffsetBorder = (shadingFlags & shadingNoDrawOffsetBorder) != 0;
    switches.meshSurfaceOffset = (shadingFlags & shadingMeshSurfaceOffset) != 0;
    switches.emissiveTarget = (shadingFlags & shadingEmisiveTarget) != 0;
  }
  return m_pProgram;
}

// With alpha multiplying, a colour of 0.8 at alpha 0.5 over 0.2 gives 0.8 * 0.5 + 0.2 * 0.5 = 0.5.
// A premultiplied colour arrives as 0.4 and must be weighted by GL_ONE to reach the same 0.5;
// GL_SRC_ALPHA would apply the alpha twice.
void S3DOpenGLDirectlyRenderer::BlendFactors(uint64_t paintFlags, bool premultiplied, uint32_t& source,
                                             uint32_t& destination) {
  const uint32_t apply = uint32_t(paintFlags) & paintMaskApply;
  const uint32_t function = uint32_t(paintFlags) & paintMaskFunction;
  source = apply == paintApplyAlphaMul && !premultiplied ? GL_SRC_ALPHA : GL_ONE;
  destination = GL_ONE_MINUS_SRC_ALPHA;
  // Add replaces only the destination factor, so the source keeps the alpha weighting chosen
  // above. Mul and move replace both: mul yields destination times source colour, move yields the
  // source alone.
  if (function == paintFunctionAdd) {
    destination = GL_ONE;
  } else if (function == paintFunctionMul) {
    source = GL_ZERO;
    destination = GL_SRC_COLOR;
  } else if (function == paintFunctionMove) {
    source = GL_ONE;
    destination = GL_ZERO;
  }
}

void S3DOpenGLDirectlyRenderer::ApplyPaintState(uint64_t paintFlags) {
  uint32_t source = 0, destination = 0;
  // The programs' colour leaves premultiplied by its alpha.
  BlendFactors(paintFlags, m_pProgram != nullptr, source, destination);
  if (m_pContext->SetBlendFunction(source, destination)) {
    g_gl.glEnable(GL_BLEND);
    zglTraceGLError("glEnable(GL_BLEND)");
  }
  // The context remembers that culling is off, which saves the GL call on later draws. Code that
  // enables culling has to update that record, or this test will skip a disable that is needed.
  if (!m_pContext->IsCullingDisabled()) {
    g_gl.glDisable(GL_CULL_FACE);
    zglTraceGLError("glDisable(GL_CULL_FACE)");
    m_pContext->SetCullingDisabled(true);
  }
  // The no-write flag is looked at only when paintWithZOrder is set; without it depth is off
  // altogether.
  if ((paintFlags & paintWithZOrder) == 0) {
    ApplyDepthMode(ZGLOpenGLContext::kDepthOff);
  } else {
    ApplyDepthMode((paintFlags & paintWithZOrderNoWrite) != 0 ? ZGLOpenGLContext::kDepthTestNoWrite
                                                              : ZGLOpenGLContext::kDepthTestWrite);
  }
}

// Relies on the context's record matching GL: when the mode is the recorded one, nothing is sent.
// Any code that changes depth state directly must therefore call SetDepthMode too, as
// FillClearTarget does.
void S3DOpenGLDirectlyRenderer::ApplyDepthMode(uint32_t mode) {
  if (m_pContext->GetDepthMode() == mode) {
    return;
  }
  if (mode == ZGLOpenGLContext::kDepthOff) {
    g_gl.glDisable(GL_DEPTH_TEST);
    zglTraceGLError("glDisable(GL_DEPTH_TEST)");
  } else {
    g_gl.glEnable(GL_DEPTH_TEST);
    zglTraceGLError("glEnable(GL_DEPTH_TEST)");
    // Equal depth passes, so something drawn later at the same depth, 0.5 over 0.5, covers what
    // was there.
    g_gl.glDepthFunc(GL_LEQUAL);
    zglTraceGLError("glDepthFunc(GL_LEQUAL)");
  }
  // Writing is on in test-and-write mode only. glClear obeys this mask as well, which is why a
  // depth clear has to turn it on first.
  g_gl.glDepthMask(mode == ZGLOpenGLContext::kDepthTestWrite ? GL_TRUE : GL_FALSE);
  zglTraceGLError("glDepthMask");
  m_pContext->SetDepthMode(mode);
}

int S3DOpenGLDirectlyRenderer::AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer,
                                                 const ZGLImageRect* view) {
  // The base class stores the target and the view first, because ApplyViewRect below reads them
  // from the members.
  S3DRenderParameterContext::AttachTargetImage(target, zBuffer, view);
  ZGLImageRect region{};
  ZGLOpenGLTextureBuffer* colour =
      target != nullptr ? ZGLOpenGLTextureBuffer::GetImageTexture(m_pContext, target, &region) : nullptr;
  // Reached for a null target and also for an image that yields no texture; both draw into the
  // window's frame buffer.
  if (colour == nullptr) {
    m_pContext->BindFrameBuffer(nullptr);
    m_bImageTarget = false;
  } else {
    ZGLOpenGLTextureBuffer* depth =
        zBuffer != nullptr ? ZGLOpenGLTextureBuffer::GetImageTexture(m_pContext, zBuffer, &region) : nullptr;
    // Made at the first image target and kept for later ones, which are bound into the same
    // object.
    if (m_pFrame == nullptr) {
      m_pFrame = std::make_unique<ZGLOpenGLFrameBuffer>();
    }
    const int made = m_pFrame->CreateFrameBuffer();
    if (made != 0) {
      return made;
    }
    m_pFrame->BindTarget(colour, depth);
    m_bImageTarget = true;
  }
  ApplyViewRect();
  SelectShaderProgram(m_ctxset.nShadingFlags);
  // SelectShaderProgram applies the projection only when it switches programs. This call covers
  // the case where the program stays and only the target or its size has changed.
  ApplyProjection();
  return 0;
}

// An image is drawn in a frame of its whole size, the view rectangle a
// scissor box on it: 2D and 3D coordinates count from the image's corner
// and only the rectangle changes, as the software painters clip to it. A
// window target is drawn in a frame over the view.
void S3DOpenGLDirectlyRenderer::ApplyViewRect() {
  // For a 640 x 480 image with the view {10, 20, 100, 50}, the viewport is 0, 0, 640, 480 and the
  // scissor box is the view. A view of the whole image turns the scissor off. If the image size
  // cannot be had, the view itself becomes the frame, as for a window.
  int32_t width = 0, height = 0;
  const bool image = m_bImageTarget && ImageSize(m_pTargetImage, width, height);
  m_rectFrame = image ? ZGLImageRect{0, 0, width, height} : m_rectViewPort;
  g_gl.glViewport(m_rectFrame.x, m_rectFrame.y, m_rectFrame.w, m_rectFrame.h);
  zglTraceGLError("glViewport");
  const ZGLImageRect& view = m_rectViewPort;
  const bool clip = image && (view.x != 0 || view.y != 0 || view.w != width || view.h != height);
  SetScissor(clip);
}

// Rows of the box count from the image's first row, which is row 0 of
// GL's frame.
void S3DOpenGLDirectlyRenderer::SetScissor(bool on) {
  // Remembered so that DetachTargetImage knows whether there is a box to take away.
  m_bScissor = on;
  if (!on) {
    g_gl.glDisable(GL_SCISSOR_TEST);
    zglTraceGLError("glDisable(GL_SCISSOR_TEST)");
    return;
  }
  g_gl.glEnable(GL_SCISSOR_TEST);
  g_gl.glScissor(m_rectViewPort.x, m_rectViewPort.y, m_rectViewPort.w, m_rectViewPort.h);
  zglTraceGLError("glScissor");
}

int S3DOpenGLDirectlyRenderer::DetachTargetImage() {
  // Ends the drawing while the target is still bound. The scissor then goes off, since a box meant
  // for this image would clip whatever the context draws next.
  Finish();
  if (m_bScissor) {
    SetScissor(false);
  }
  if (m_bImageTarget) {
    m_pContext->BindFrameBuffer(nullptr);
    m_bImageTarget = false;
  }
  return S3DRenderParameterContext::DetachTargetImage();
}

int S3DOpenGLDirectlyRenderer::FillClearTarget(uint32_t argb, uint64_t clearFlags) {
  // Zero flags mean both colour and depth. The scissor box applies to glClear too, so with a view
  // smaller than the image only the view is cleared.
  const uint64_t flags = clearFlags == 0 ? (clearTargetColor | clearTargetZBuffer) : clearFlags;
  GLbitfield mask = 0;
  if ((flags & clearTargetColor) != 0) {
    // The colour is unpacked from ARGB into GL's order of red, green, blue, alpha: 0x80FF0000
    // becomes 1, 0, 0 and 128 / 255, about 0.5.
    g_gl.glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                      float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & clearTargetZBuffer) != 0) {
    // Depth clears need writing on; the cache then holds test-and-write.
    g_gl.glDepthMask(GL_TRUE);
    g_gl.glEnable(GL_DEPTH_TEST);
    g_gl.glDepthFunc(GL_LEQUAL);
    // If the record still said kDepthOff, a later ApplyDepthMode(kDepthOff) would return early and
    // leave the test enabled above switched on.
    m_pContext->SetDepthMode(ZGLOpenGLContext::kDepthTestWrite);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (mask == 0) {
    return 0;
  }
  // Errors left by earlier calls are dropped, so the check after glClear reports that call alone.
  zglClearGLErrors();
  g_gl.glClear(mask);
  if (zglCheckGLError("glClear") != 0) {
    return 1;
  }
  if (m_pProgram == nullptr) {
    m_pFixed->ResetRenderState();
  }
  m_bDrawn = true;
  return 0;
}

int S3DOpenGLDirectlyRenderer::Flush() {
  g_gl.glFlush();
  m_nUnflushedVertices = 0;
  return 0;
}

// Like Flush it calls glFlush, so it does not wait for GL to complete the drawing. What it adds is
// to let go of the applied material, or reset the fixed-function state, and to mark the target as
// not drawn.
int S3DOpenGLDirectlyRenderer::Finish() {
  if (m_pProgram == nullptr) {
    m_pFixed->ResetRenderState();
  } else {
    ReleaseCurrentMaterial();
  }
  g_gl.glFlush();
  m_nUnflushedVertices = 0;
  m_bDrawn = false;
  return 0;
}

int S3DOpenGLDirectlyRenderer::PopTransformation() {
  // Copied before the base class call, which may replace m_ctxset with the set from the stack; the
  // copy is what ApplyRestoredSet compares against.
  const OptionalContextSet before = m_ctxset;
  const int result = S3DRenderParameterContext::PopTransformation();
  ApplyRestoredSet(before);
  return result;
}

int S3DOpenGLDirectlyRenderer::ResetTransformation() {
  const OptionalContextSet before = m_ctxset;
  const int result = S3DRenderParameterContext::ResetTransformation();
  ApplyRestoredSet(before);
  return result;
}

// The stack keeps only the stored set; what was made of it (the program,
// the custom program, the overrides in GL) follows through the same path a
// whole context set takes, so a replay that reads the stored set back
// finds it true.
void S3DOpenGLDirectlyRenderer::ApplyRestoredSet(const OptionalContextSet& before) {
  if (IsEquivalentContextSet(before, m_ctxset)) {
    return;
  }
  // A copy is passed, with the mask set to take every field, so the stored set is neither changed
  // by the mask nor handed in as its own source. The call is virtual: a derived renderer's
  // handling of featureContextSet runs too.
  OptionalContextSet restored = m_ctxset;
  restored.nOptionMask = optionContextAll;
  SetOptionalFeature(featureContextSet, 0, &restored, sizeof restored);
}

uint64_t S3DOpenGLDirectlyRenderer::SetShadingFlag(uint64_t flags) {
  S3DRenderParameterContext::SetShadingFlag(flags);
  SelectShaderProgram(flags);
  return flags;
}

int S3DOpenGLDirectlyRenderer::AttachCustomShader(S3DCustomShader* shader) {
  S3DRenderParameterContext::AttachCustomShader(shader);
  // A shader of another class gives null here, and ChooseProgram then goes back to the default
  // programs.
  m_pCustom = vkl_cast<ZGLOpenGLCustomShader>(shader);
  SelectShaderProgram(m_ctxset.nShadingFlags);
  return 0;
}

int S3DOpenGLDirectlyRenderer::SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data,
                                                      uint32_t count) {
  // Returns 1 when no custom program is attached.
  return m_pCustom != nullptr ? m_pCustom->SetUniformByName(id, type, data, count) : 1;
}

int S3DOpenGLDirectlyRenderer::SetCustomShaderUniformAt(int index, const char16_t* id, uint32_t type,
                                                        const void* data, uint32_t count) {
  // A negative index means the uniform is looked up by name. With an index of 0 or more the name
  // is not used.
  if (index < 0) {
    return SetCustomShaderUniform(id, type, data, count);
  }
  return m_pCustom != nullptr ? m_pCustom->SetUniform(index, type, data, count) : 1;
}

int S3DOpenGLDirectlyRenderer::SelectParallaxView(int view) {
  // With stereo targets each eye has its own images, so the drawing for the old view is finished
  // before the view changes. Binding the new eye's images is left to the override in
  // EyeDirectRenderer.
  if (m_flagStereoTargets != 0) {
    if (view != m_iParallaxView) {
      Finish();
    }
    return S3DRenderParameterContext::SelectParallaxView(view);
  }
  const int result = S3DRenderParameterContext::SelectParallaxView(view);
  if (view == 1) {
    g_gl.glDrawBuffer(GL_BACK_LEFT);
    zglTraceGLError("glDrawBuffer(GL_BACK_LEFT)");
  } else if (view == 0) {
    g_gl.glDrawBuffer(GL_BACK_RIGHT);
    // GL_BACK names a buffer of the window, so it is not selected while an image is the target.
    zglTraceGLError("glDrawBuffer(GL_BACK_RIGHT)");
  } else if (!m_bImageTarget) {
    g_gl.glDrawBuffer(GL_BACK);
    zglTraceGLError("glDrawBuffer(GL_BACK)");
  }
  return result;
}

int S3DOpenGLDirectlyRenderer::Begin3DRenderer(uint64_t) {
  // Raised before the program is selected, so that a switch made there already applies the scene
  // state. The two calls after it serve the case where the program stays the same.
  m_b3DFrame = true;
  SelectShaderProgram(m_ctxset.nShadingFlags);
  ApplyProjection();
  ApplySceneState();
  return 0;
}

int64_t S3DOpenGLDirectlyRenderer::End3DRenderer(uint64_t) {
  const int result = Flush();
  // Lowered before the projection is applied again, so that it is applied for drawing outside a
  // frame. From here on a program switch leaves the scene state alone.
  m_b3DFrame = false;
  ApplyProjection();
  return result;
}

S3DRenderDevice* S3DOpenGLDirectlyRenderer::GetRenderDevice(uint32_t, uint32_t) {
  return ZGLOpenGLContext::GetCurrentContext();
}

int S3DOpenGLDirectlyRenderer::GetRenderingCapacity(RenderingCapacity* capacity) {
  if (capacity == nullptr) {
    return 3;
  }
  *capacity = RenderingCapacity{};
  capacity->nShading = 1;
  capacity->nPrecision = 256;
  ZGLOpenGLContext* context = ZGLOpenGLContext::GetCurrentContext();
  // With no context current on this thread, the first one in the chain answers from its stored
  // capabilities. With none at all, the defaults set above are returned as a success.
  if (context == nullptr) {
    context = ZGLOpenGLContext::m_pChainFirst;
  }
  if (context == nullptr) {
    return 0;
  }
  const ZGLOpenGLContext::Capabilities& caps = context->GetCapabilities();
  const bool programs = zglHasEntryGroup(ZGLOpenGLEntryGroup::ShaderObject);
  const bool units = caps.textureUnits >= 2;
  capacity->nMaxTextureSize = uint32_t(caps.textureSize);
  capacity->nTextureUnits = uint32_t(caps.textureUnits);
  capacity->nMaxLights = 8;
  // A context with depth textures, programs, textures of any size and at least two units gets 0x1
  // + 0x2 + 0x4 + 0x8 = 0xF.
  capacity->nFeatures = (caps.depthTexture && programs ? 0x1u : 0u) | (caps.nonPowerOf2 ? 0x2u : 0u) |
                        (units ? 0x4u : 0u) | (programs ? 0x8u : 0u);
  if (!programs) {
    return 0;
  }
  // Once programs are available, shading is counted afresh from the lit ones that exist, so it
  // stays 0 while none has been built.
  capacity->nShading = 0;
  const ZGLOpenGLDefaultShader* shaded[2] = {DirectProgram(context, kProgramGouraud),
                                             DirectProgram(context, kProgramPhong)};
  // Bit 0 stands for Gouraud and bit 1 for Phong: both together give 3, or 0x103 when shadow maps
  // can be used. The light and shadow map limits come from the last program found, so Phong's
  // replace Gouraud's.
  for (int k = 0; k < 2; ++k) {
    if (shaded[k] == nullptr) {
      continue;
    }
    capacity->nShading |= 1u << k;
    capacity->nMaxLights = shaded[k]->GetVariant().lightLimit;
    if (caps.depthTexture && units) {
      capacity->nShading |= 0x100;
      capacity->nMaxShadowMaps = shaded[k]->GetVariant().shadowMapLimit;
    }
  }
  if (shaded[1] != nullptr) {
    capacity->nFeatures |= 0x100;
  }
  if (caps.multipleRenderTargets) {
    capacity->nFeatures |= 0x200;
  }
  return 0;
}

void S3DOpenGLDirectlyRenderer::ApplyPointAndLineSize(bool point, bool line) {
  if (point) {
    // GL rejects a size or width of 0 or less, so such a stored value is drawn as 1.
    g_gl.glPointSize(m_ctxset.pointSize > 0 ? m_ctxset.pointSize : 1.0f);
    zglTraceGLError("glPointSize");
  }
  if (line) {
    g_gl.glLineWidth(m_ctxset.lineWidth > 0 ? m_ctxset.lineWidth : 1.0f);
    zglTraceGLError("glLineWidth");
  }
}

int S3DOpenGLDirectlyRenderer::SetOptionalFeature(int32_t feature, int32_t param1, const void* data,
                                                  uint32_t size) {
  const int stored = S3DRenderParameterContext::SetOptionalFeature(feature, param1, data, size);
  // A feature the base class refuses leaves GL and the program untouched, and its code is passed
  // on.
  if (stored != 0) {
    return stored;
  }
  switch (feature) {
    case featureSRGB:
      if (param1 != 0) {
        g_gl.glEnable(GL_FRAMEBUFFER_SRGB);
        zglTraceGLError("glEnable(GL_FRAMEBUFFER_SRGB)");
      } else {
        g_gl.glDisable(GL_FRAMEBUFFER_SRGB);
        zglTraceGLError("glDisable(GL_FRAMEBUFFER_SRGB)");
      }
      break;
    case featureEnvMap:
      // Outside a 3D frame only the stored value changes.
      if (m_b3DFrame) {
        ApplyEnvironmentMapping();
      }
      break;
    case featureOffsetBorder:
      ApplyOffsetBorder();
      break;
    case featureFaceCulling:
    case featureDepthMask:
    case featureBlendOp:
      if (m_pProgram != nullptr) {
        // The reference picks the one field of the current program that this feature overrides, so
        // the store below serves all three cases.
        int32_t& remembered = feature == featureFaceCulling ? m_pProgram->m_faceCulling
                              : feature == featureDepthMask ? m_pProgram->m_depthMask
                                                            : m_pProgram->m_blendMode;
        remembered = param1;
        // The next material applies its state again under the new value.
        m_pProgram->ApplyMaterial(nullptr, false, 0, 0, 0, 0);
      }
      break;
    case featureContextSet:
      // Everything here is read from the stored set, not from data, so the program follows what
      // the base class actually kept.
      m_pCustom = vkl_cast<ZGLOpenGLCustomShader>(m_ctxset.pShader);
      SelectShaderProgram(m_ctxset.nShadingFlags);
      ApplyOffsetBorder();
      if (m_pProgram != nullptr) {
        // Comes after SelectShaderProgram, which may have changed m_pProgram: the overrides have
        // to land in the program that will draw.
        m_pProgram->m_faceCulling = m_ctxset.faceCulling;
        m_pProgram->m_depthMask = m_ctxset.depthMask;
        m_pProgram->m_blendMode = m_ctxset.blendOp;
        m_pProgram->ApplyMaterial(nullptr, false, 0, 0, 0, 0);
      }
      ApplyPointAndLineSize(true, true);
      break;
    case featurePointSize:
    case featureLineWidth:
      ApplyPointAndLineSize(feature == featurePointSize, feature == featureLineWidth);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace ZorvikGL
