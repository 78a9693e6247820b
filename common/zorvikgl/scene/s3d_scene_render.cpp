// The scene's rendering: projection and camera of a view, lights, shadow
// maps, fog and environment to the context, the render classes 6 to 20 in
// order, the post-process stage with layered spaces and effectors, the
// class passes of a cube capture and screen rays.
#include <cmath>
#include <utility>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "common/zorvikgl/window/zgl_secondary_view_producer.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace ZorvikGL {

// The layer array handed to effectors: the image that holds the picture so
// far, then up to seven extra render targets.
struct S3DScene::PostState {
  // Chosen by SelectPostContext. It stays the same during the post stage, while layers[0] may be
  // pointed at the post image for a time and is then put back.
  ZGLImageObject* source = nullptr;
  // The depth buffer of the context the main scene is drawn with.
  ZGLImageObject* zMain = nullptr;
  // The scene's separate post depth buffer when there is one, otherwise the same image as zMain.
  ZGLImageObject* zPost = nullptr;
  // Slot 0 is the current picture and slot i + 1 is m_renderTargets[i], the same numbering as the
  // requirement bits.
  ZGLImageObject* layers[8] = {};
  // Counts slot 0 too, so it runs from 1 to 8.
  unsigned count = 1;
  // Gathered from m_sortedA, the effectors PostProcess runs; requirementsB comes from m_sortedB,
  // which Render applies after the effect classes 1 and 2.
  uint32_t requirementsA = 0;
  uint32_t requirementsB = 0;
};

namespace {

// Root content in one of these classes is enough for Render to run the post-process stage, even
// with no effector or layered space.
constexpr uint32_t kLayeredClasses = (1u << S3DScene::classLayeredSpace) | (1u << S3DScene::classLayered1) |
                                     (1u << S3DScene::classLayered2);

uint32_t RequirementsOf(const std::vector<S3DScene::DrawLayerEffector*>& list) {
  uint32_t bits = 0;
  for (S3DScene::DrawLayerEffector* effector : list) {
    bits |= effector->GetLayerRequirements();
  }
  return bits;
}

// Every bit below the highest set one set too.
uint32_t FillBelow(uint32_t q) {
  // The doubling shifts cover all 32 bits. For 0x14 the first step gives 0x1E and the second 0x1F;
  // 0 stays 0.
  q |= q >> 1;
  q |= q >> 2;
  q |= q >> 4;
  q |= q >> 8;
  q |= q >> 16;
  return q;
}

std::vector<ZGLImageObject*> CurrentTargets(S3DRenderContextInterface* context) {
  unsigned count = 0;
  ZGLImageObject* const* images = context->GetMultiTargetImages(&count);
  // The pointers are copied out, so the list can be attached again after other targets have
  // replaced it.
  return images != nullptr ? std::vector<ZGLImageObject*>(images, images + count) : std::vector<ZGLImageObject*>();
}

void SetTargets(S3DRenderContextInterface* context, const std::vector<ZGLImageObject*>& targets) {
  // An empty list is passed as null with count 0, the same call that detaches the extra targets
  // elsewhere.
  context->AttachMultiTargetImages(targets.empty() ? nullptr : targets.data(), static_cast<unsigned>(targets.size()));
}

}  // namespace

void S3DScene::SetViewCamera(Camera* camera) {
  // Null drops the camera and the view origin but keeps the matrices and points of the last one.
  m_pRenderCamera = camera;
  if (camera == nullptr) {
    m_vViewOrigin = {0.0, 0.0, 0.0};
    return;
  }
  S3DVector target;
  S3DVector eye;
  S3DVector up;
  camera->GetGlobalLookAt(target, eye, up);
  m_matView.SetLookAt(m_vViewEye, target, eye, up);
  m_matCameraOrientation.Inverse(m_matView);
  m_vTargetPoint = target;
  m_vEyePoint = eye;
  m_vUpVector = up;
  camera->GetParentTransformation(&m_matParent, nullptr);
  m_vViewOrigin = {0.0, 0.0, 0.0};
  if (m_flagCameraRelative) {
    // The origin becomes the negated eye: for an eye at (10, 0, 5) it is (-10, 0, -5), and adding
    // it to the eye gives 0. Whatever is drawn or aimed must add the same origin, as DrawClass,
    // SetupCamera and RenderPasses do, or it lands in a different space.
    eye.Negate(m_vViewOrigin);
  }
}

void S3DScene::DrawClass(S3DRenderContextInterface* context, Space* space, int renderClass, int a, int b,
                         uint32_t stateOverrides) {
  // The combined mask lets a class with no content be skipped without touching the context.
  if ((space->m_maskCombinedClass & zglSceneClassBit(renderClass)) == 0) {
    return;
  }
  m_nCurrentClass = renderClass;
  context->PushTransformation();
  S3DMatrix identity;
  identity.SetIdentity();
  // The identity with the view origin is the root of the drawing, pushed and popped here so that
  // it does not leak into the next class.
  context->SetMatrixTransformation(identity, m_vViewOrigin, nullptr, 0);
  space->Draw(this, context, stateOverrides, renderClass, a, b);
  context->PopTransformation();
  context->Flush();
}

void S3DScene::DrawLayeredSpace(S3DRenderContextInterface* context, Space* space, int a, int b,
                                uint32_t stateOverrides) {
  uint32_t mask = space->m_maskLayeredClass;
  if (mask == 0) {
    return;
  }
  // Drawing starts from the owner space's global transformation, or from the identity when the
  // space has no owner, since a layered space is drawn apart from the root's own traversal.
  S3DSceneTransform base = S3DSceneTransform::Identity();
  if (Space* owner = space->GetOwnerSpace()) {
    owner->GetGlobalTransformation(&base.matrix, &base.position);
  }
  // Applies the camera-relative shift that DrawClass gives the root, so layers line up with the
  // main scene.
  base.position.Add(base.position, m_vViewOrigin);
  // Classes are drawn in ascending number, and clearing each drawn bit ends the loop early. Bits
  // outside this range draw nothing.
  for (int renderClass = classBackscape; renderClass <= classEffect3 && mask != 0; ++renderClass) {
    const uint32_t bit = zglSceneClassBit(renderClass);
    if ((mask & bit) == 0) {
      continue;
    }
    m_nCurrentClass = renderClass;
    context->PushTransformation();
    context->SetMatrixTransformation(base.matrix, base.position, nullptr, 0);
    space->Draw(this, context, stateOverrides, renderClass, a, b);
    context->PopTransformation();
    context->Flush();
    mask &= ~bit;
  }
}

void S3DScene::DrawLayeredSpaces(S3DRenderContextInterface* context, int a, int b, uint32_t stateOverrides) {
  for (Space* space : m_layeredSpaces) {
    DrawLayeredSpace(context, space, a, b, stateOverrides);
  }
}

void S3DScene::RenderPasses(S3DRenderContextInterface* context, Camera* camera, bool clear, int a, int b,
                            uint64_t mask) {
  // SetViewCamera below overwrites m_pRenderCamera, so the former camera is kept to be set again
  // at the end.
  Item* remembered = m_pRenderCamera;
  SetViewCamera(camera);
  S3DVector target;
  S3DVector eye;
  // Target and eye are both moved by the view origin, so the direction between them is unchanged.
  m_vTargetPoint.Add(target, m_vViewOrigin);
  m_vEyePoint.Add(eye, m_vViewOrigin);
  S3DMatrix view;
  S3DVector position;
  view.SetLookAt(position, target, eye, m_vUpVector);
  context->SetCamera(view, position);
  SetContextLights(context);
  context->Begin3DRenderer(0);
  if (clear) {
    context->FillClearTarget(m_rgbBackground, 0);
  }
  // Only the classes of the mask: a capture or a panorama that leaves a
  // class out must not draw it.
  for (int renderClass = 0; renderClass < classCount && mask != 0; ++renderClass) {
    // A 64-bit one is shifted because the mask is 64 bits wide and may name classes from 32 up.
    const uint64_t bit = uint64_t{1} << renderClass;
    if ((mask & bit) == 0) {
      continue;
    }
    mask &= ~bit;
    if (renderClass == classLayeredSpace) {
      DrawLayeredSpaces(context, a, b, 0);
    } else if (renderClass >= classBackscape && renderClass <= classEffect3) {
      DrawClass(context, m_pRoot.get(), renderClass, a, b, 0);
    } else {
      // Classes outside the drawing range get their preparation step and draw nothing.
      PrepareClassIfPresent(m_pRoot.get(), renderClass);
    }
  }
  context->End3DRenderer(0);
  // Drawing must be complete before the target is detached, as the caller may then attach another
  // image or cube face.
  context->Finish();
  context->DetachTargetImage();
  // Sets the view matrices and points back to those of the remembered camera. Without one, just
  // the pointer and the view origin are reset.
  SetViewCamera(remembered != nullptr ? vkl_cast<Camera>(remembered) : nullptr);
}

void S3DScene::SetContextLights(S3DRenderContextInterface* context) {
  context->SetLightEntries(m_lightEntries.empty() ? nullptr : m_lightEntries.data(),
                           static_cast<unsigned>(m_lightEntries.size()));
  for (int index : m_shadowLights) {
    // An index outside the light list is skipped, before it can be used as a subscript.
    if (index < 0 || static_cast<size_t>(index) >= m_lights.size()) {
      continue;
    }
    Light* light = m_lights[index];
    // Shadows come from the filtered image, or from the raw depth image when filtering is
    // unavailable.
    ZGLImageObject* image = m_flagFilterUnavailable ? &light->imageDepth : &light->imageFilter;
    // Each rendered slice passes its own projection; a light with no rendered slice sets no shadow
    // map.
    for (unsigned s = 0; s < light->nRenderedSlices; ++s) {
      context->SetShadowMap(index, image, &light->projections[s], nullptr);
    }
  }
}

void S3DScene::ApplyFogAndEnvironment(S3DRenderContextInterface* context, bool noEnvironment) {
  context->EnableFog(m_flagFog);
  if (m_flagFog) {
    context->SetFog(m_rgbFog, m_dFogNear, m_dFogFar);
  }
  S3DFloatMatrix identity;
  identity.SetIdentity();
  // The captured cube takes precedence over the assigned environment image. CaptureEnvironment
  // passes noEnvironment, so the cube is not used as an environment while it is being drawn into.
  if (!noEnvironment && m_flagCubeCapture && m_pCubeImage != nullptr) {
    context->SetEnvironmentMappingMatrix(identity);
    context->SetEnvironmentMappingImage(m_pCubeImage, 2);
    // The same image is set a second time with bit 0x100, which SetEnvironmentSources uses for the
    // back setting.
    context->SetEnvironmentMappingImage(m_pCubeImage, 0x102);
  } else if (!noEnvironment && m_pEnvironmentImage != nullptr) {
    context->SetEnvironmentMappingMatrix(m_matEnvironment);
    context->SetEnvironmentMappingImage(m_pEnvironmentImage, m_flagsEnvironment);
    context->SetEnvironmentMappingImage(m_pEnvironmentImage, m_flagsEnvironment | 0x100);
  } else {
    context->SetEnvironmentMappingMatrix(identity);
    // Null is set for both, so an image left from an earlier pass is not used.
    context->SetEnvironmentMappingImage(nullptr, 0);
    context->SetEnvironmentMappingImage(nullptr, 0x100);
  }
  context->SetOffsetBorderColor(m_rgbOffsetBorder);
  context->SetOffsetBorderCoefficient(m_fpOffsetBorder[0], m_fpOffsetBorder[1]);
  context->SetShadingFlag(static_cast<uint64_t>(m_nDefaultShading) | 0x400);
}

void S3DScene::SetEnvironmentSources(S3DRenderContextInterface* context, ZGLImageObject* frame,
                                     ZGLImageObject* depth, int front, int back) {
  // The value 1 asks for the picture drawn so far as the environment. Any other value falls
  // through to the cube or the scene's image below, with the front and back decided separately.
  if (front == 1) {
    context->SetEnvironmentMappingImage(frame, 3);
  }
  if (back == 1) {
    context->SetEnvironmentMappingImage(frame, 0x103);
  }
  context->SetEnvironmentMappingImage(depth, 0x200);
  const bool cube = m_flagCubeCapture && m_pCubeImage != nullptr;
  ZGLImageObject* image = cube ? m_pCubeImage : m_pEnvironmentImage;
  const uint32_t kind = cube ? 2 : m_flagsEnvironment;
  if (front != 1) {
    // Without an image the kind is passed as 0 rather than the flags of an image that is not
    // there.
    context->SetEnvironmentMappingImage(image, image != nullptr ? kind : 0);
  }
  if (back != 1) {
    context->SetEnvironmentMappingImage(image, (image != nullptr ? kind : 0) | 0x100);
  }
}

void S3DScene::ClearContextEnvironment(S3DRenderContextInterface* context) {
  context->SetEnvironmentMappingImage(nullptr, 0);
  context->SetEnvironmentMappingImage(nullptr, 0x200);
  context->SetEnvironmentMappingImage(nullptr, 0x103);
}

void S3DScene::SelectViewRecord(int view, ViewRecord& record) {
  record.Reset();
  // Any other view number is the plain, non-stereo view and keeps the reset record.
  if (view != 0 && view != 1) {
    return;
  }
  auto* camera = m_pRenderCamera != nullptr ? vkl_cast<Camera>(m_pRenderCamera) : nullptr;
  if (camera != nullptr) {
    // The sources are tried from the most specific: the camera's record for the current secondary
    // view producer, the camera's own eyes, the scene's explicit records, then a pair computed
    // from the parallax.
    auto found = camera->m_views.find(ZGLSecondaryViewProducer::Current());
    if (found != camera->m_views.end()) {
      record = found->second[view];
      return;
    }
  }
  if (camera != nullptr && (camera->m_flagsView & Camera::viewOwnEyes) != 0) {
    record = std::as_const(camera->m_eyes)[view];
    return;
  }
  if (m_flagExplicitViews) {
    record = m_viewRecords[view];
    return;
  }
  BuildStereoViewRecord(view, m_dParallax, m_dFocusRate, m_dScreenDelta, m_screen.fpScreenZ, record);
}

void S3DScene::BuildStereoViewRecord(int view, double parallax, double focusRate, double screenDelta, double screenZ,
                                     ViewRecord& out) {
  out.Reset();
  // The two views mirror each other. With parallax 3, screenZ 500 and focusRate 2, view 0 has
  // offset (3, 0, 0) and direction (-3, 0, 1000), and view 1 has (-3, 0, 0) and (3, 0, 1000).
  const double sign = view == 1 ? -1.0 : 1.0;
  const double x = parallax * sign;
  out.vEyeOffset = {x, 0.0, 0.0};
  out.matEye.RotateToDirection({-x, 0.0, screenZ * focusRate});
  out.fpCenterX = static_cast<float>(screenDelta * sign);
}

void S3DScene::SetupProjection(S3DRenderContextInterface* context, const ViewRecord& record) {
  // A copy is changed, so a camera's own angle does not alter the scene's settings.
  ScreenParameter screen = m_screen;
  auto* camera = m_pRenderCamera != nullptr ? vkl_cast<Camera>(m_pRenderCamera) : nullptr;
  if (camera != nullptr && (camera->m_flagsView & Camera::viewOwnAngle) != 0) {
    // Picks the screen distance at which the viewport width spans the angle: width 1920 at 90
    // degrees gives 960 / tan(45 degrees) = 960. It reads m_rectLastView, so BeginRenderContext
    // must have run for this view.
    screen.fpScreenZ = static_cast<float>(m_rectLastView.w * 0.5 / std::tan(camera->m_dViewAngle * M_PI / 360.0));
    screen.fpZoom = 1.0f;
  }
  // The record shifts the centre and the screen distance; zoom, aspect and clip range pass
  // through. PostProcess, ProjectPoint and GetScreenRay read this combined result.
  m_screenCurrent = {screen.fpCenterX + record.fpCenterX, screen.fpCenterY + record.fpCenterY,
                     screen.fpScreenZ + record.fpScreenZ, screen.fpZoom, screen.fpPixelAspect, screen.fpNear,
                     screen.fpFar};
  const float values[3] = {m_screenCurrent.fpCenterX, m_screenCurrent.fpCenterY, m_screenCurrent.fpScreenZ};
  context->SetProjectionScreen(values, m_screenCurrent.fpZoom, m_screenCurrent.fpPixelAspect);
  context->SetZClipRange(m_screenCurrent.fpNear, m_screenCurrent.fpFar);
  context->SetRenderingBufferSize(m_nBufferSizeFlags);
  // Read after the settings above, so that the matrix matches this view.
  context->GetPerspectiveMatrix(m_perspective);
}

void S3DScene::SetupCamera(S3DRenderContextInterface* context, int view, const ViewRecord& record) {
  S3DVector eye;
  S3DVector target;
  m_vEyePoint.Add(eye, m_vViewOrigin);
  m_vTargetPoint.Add(target, m_vViewOrigin);
  S3DVector position;
  // The plain view lets the context build the camera and reads the matrix back.
  if (view != 0 && view != 1) {
    context->SetCameraLookAt(target, eye, m_vUpVector);
    context->GetCamera(&m_matView, &position);
  } else {
    S3DMatrix lookAt;
    S3DVector m;
    lookAt.SetLookAt(m, target, eye, m_vUpVector);
    S3DMatrix eyeInverse;
    // An eye is the look-at camera turned by the inverse of its own rotation and then moved by its
    // offset. The position must go through the same rotation before the offset is added, because
    // the offset is in the eye's axes.
    eyeInverse.Inverse(record.matEye);
    eyeInverse.Multiply(m_matView, lookAt);
    eyeInverse.TransformVector(position, m).Add(position, record.vEyeOffset);
    context->SetCamera(m_matView, position);
  }
  // Kept with m_matView, so that PostProcess can give its context exactly the same camera.
  m_vViewEye = position;
  m_matCameraOrientation.Inverse(m_matView);
}

uint32_t S3DScene::CollectRequirements() {
  uint32_t q = m_requirementBits | RequirementsOf(m_sortedA) | RequirementsOf(m_sortedB);
  for (Space* space : m_layeredSpaces) {
    q |= space->GetLayerRequirements();
  }
  // Needing one layer brings in those below it. A combined 0x4 becomes 0x7, and Render then
  // attaches the extra targets 0 and 1 from bits 1 and 2.
  return FillBelow(q);
}

S3DRenderContextInterface* S3DScene::BeginRenderContext(S3DRenderContextInterface* context, int& view) {
  ZGLImageRect viewport{};
  if (context != nullptr) {
    // A caller's context keeps its own target and is used without taking the render lock.
    context->GetViewPort(&viewport);
  } else {
    // Held past the return: Render unlocks it after detaching the target, so a new early exit
    // between the two would have to unlock as well.
    m_csRender.Lock();
    context = m_pContext;
    if (view == 1 && m_pSecondTarget != nullptr) {
      context->AttachTargetImage(m_pSecondTarget, m_pZBuffer, &m_rectTarget);
    } else {
      context->AttachTargetImage(m_pTarget, m_pZBuffer, &m_rectTarget);
      // Without a second target, view 1 is drawn as view 0; view is a reference so that Render
      // sees the change.
      view = view == 1 ? 0 : view;
    }
    viewport = m_rectTarget;
  }
  m_rectLastView = viewport;
  return context;
}

int S3DScene::Render(S3DRenderContextInterface* context, int view) {
  // Remembered now, since context is replaced below and the end of the method must know whether to
  // detach and unlock.
  const bool own = context == nullptr;
  if (own && m_pContext == nullptr) {
    return 1;
  }
  m_nCurrentView = view;
  // Preparation runs before the render lock is taken, and the matching end-of-frame step after it
  // is released.
  PrepareClassIfPresent(m_pRoot.get(), classBeginFrame);
  context = BeginRenderContext(context, view);
  // Set again because BeginRenderContext may have turned view 1 into view 0.
  m_nCurrentView = view;
  ViewRecord record;
  SelectViewRecord(view, record);
  S3DMatrix identity;
  identity.SetIdentity();
  context->SetMatrixTransformation(identity, {0.0, 0.0, 0.0}, nullptr, 0);
  SetupProjection(context, record);
  SetupCamera(context, view, record);
  SetContextLights(context);
  m_maskRequirements = CollectRequirements();
  std::vector<ZGLImageObject*> extra(m_extraTargets.size(), nullptr);
  // The limit of 31 keeps the shift by i + 1 below the width of the 32-bit mask. Targets that are
  // not required stay null, which keeps the others in their slots.
  for (size_t i = 0; i < extra.size() && i < 31; ++i) {
    if ((m_maskRequirements >> (i + 1)) & 1) {
      extra[i] = m_extraTargets[i];
    }
  }
  // The targets, shading flag and shader are saved because the context may be the caller's; all
  // three are put back after drawing.
  const std::vector<ZGLImageObject*> saved = CurrentTargets(context);
  SetTargets(context, extra);
  const uint64_t shading = context->GetShadingFlag();
  S3DCustomShader* shader = context->GetCustomShader();
  ApplyFogAndEnvironment(context, false);
  context->AttachCustomShader(nullptr);
  context->Begin3DRenderer(0);
  if (m_flagClearWithBackground) {
    context->FillClearTarget(m_rgbBackground, 0);
  } else {
    context->FillClearTarget(0, 2);
  }
  for (int renderClass = classBackscape; renderClass <= classEffectItem; ++renderClass) {
    DrawClass(context, m_pRoot.get(), renderClass, 0, 0, 0);
  }
  PostState state;
  state.requirementsA = RequirementsOf(m_sortedA);
  state.requirementsB = RequirementsOf(m_sortedB);
  // The post stage runs for effectors of the first list, layered spaces or root content in a
  // layered class. Otherwise its copies are avoided.
  const bool layered = !m_sortedA.empty() || !m_layeredSpaces.empty() ||
                       (m_pRoot->m_maskCombinedClass & kLayeredClasses) != 0;
  if (m_pPostImage != nullptr && m_pPostContext != nullptr && layered) {
    PostProcess(context, state);
    // PostProcess detaches the extra targets from this context, so the classes that follow need
    // them attached again.
    SetTargets(context, extra);
  }
  DrawClass(context, m_pRoot.get(), classEffect1, 0, 0, 0);
  DrawClass(context, m_pRoot.get(), classEffect2, 0, 0, 0);
  // This second list runs after effects 1 and 2, so their drawing is part of the picture it
  // processes, and effect 3 is drawn on top of the result.
  if (!m_sortedB.empty() && m_pPostContext != nullptr) {
    // Called again even after PostProcess, because the picture has changed since; the call
    // rebuilds the layer array from slot 0.
    S3DRenderContextInterface* post = SelectPostContext(state, context);
    post->AttachTargetImage(m_pPostImage, nullptr, &m_rectLastView);
    context->AttachMultiTargetImages(nullptr, 0);
    post->AttachMultiTargetImages(nullptr, 0);
    ApplyEffectors(context, post, m_sortedB, state, state.requirementsB);
    post->DetachTargetImage();
    SetTargets(context, extra);
  }
  DrawClass(context, m_pRoot.get(), classEffect3, 0, 0, 0);
  context->End3DRenderer(0);
  // Drawn before the state below is put back, but not waited for: who
  // reads the frame back finishes it (detaching the scene's own context
  // below does), and a recording renderer meanwhile goes on drawing what
  // was recorded while its caller goes on with other work.
  context->Flush();
  context->SetShadingFlag(shading);
  context->AttachCustomShader(shader);
  SetTargets(context, saved);
  // Undoes SetContextLights, so later drawing with this context does not refer to this scene's
  // shadow images.
  for (int index : m_shadowLights) {
    context->SetShadowMap(index, nullptr, nullptr, nullptr);
  }
  ClearContextEnvironment(context);
  context->SetEnvironmentMappingImage(nullptr, 0x100);
  context->SetLightEntries(nullptr, 0);
  if (own) {
    context->DetachTargetImage();
    m_csRender.Unlock();
  }
  PrepareClassIfPresent(m_pRoot.get(), classEndFrame);
  // Outside a render no view is current.
  m_nCurrentView = -1;
  // Drops the view's own shifts, so ProjectPoint and GetScreenRay called between frames use the
  // scene's screen settings.
  m_screenCurrent = m_screen;
  return 0;
}

S3DRenderContextInterface* S3DScene::SelectPostContext(PostState& state, S3DRenderContextInterface* context) {
  state.count = 1;
  // The second view uses its own post image when there is one; otherwise the general post source
  // is taken, and failing that the image the context draws to.
  ZGLImageObject* source = m_nCurrentView == 1 && m_pSecondPostImage != nullptr ? m_pSecondPostImage
                           : m_pPostSource != nullptr                           ? m_pPostSource
                                                                               : context->GetTargetImage();
  state.source = source;
  state.zMain = context->GetTargetZBuffer();
  state.zPost = m_pPostZBuffer != nullptr ? m_pPostZBuffer : state.zMain;
  const std::vector<ZGLImageObject*> current = CurrentTargets(context);
  bool colorDiffers = context->GetTargetImage() != source;
  // Seven extra targets at most, since slot 0 of the eight is the picture.
  for (size_t i = 0; i < m_renderTargets.size() && i < 7; ++i) {
    state.layers[state.count++] = m_renderTargets[i];
    const ZGLImageObject* own = i < current.size() ? current[i] : nullptr;
    // A target that differs forces a copy when its requirement bit is set; one nobody asked for is
    // listed but does not cost a copy.
    if (((m_maskRequirements >> (i + 1)) & 1) != 0 && own != m_renderTargets[i]) {
      colorDiffers = true;
    }
  }
  state.layers[0] = source;
  // The scene must be complete in its images before they are copied or read as layers.
  context->Finish();
  const bool depthDiffers = state.zPost != state.zMain;
  // The context already draws into the very images the post stage reads, so nothing has to be
  // copied.
  if (!colorDiffers && !depthDiffers) {
    return m_pPostContext;
  }
  m_pPostContext->AttachTargetImage(source, state.zPost, &m_rectLastView);
  if (colorDiffers) {
    SetTargets(m_pPostContext, m_renderTargets);
  }
  // Bit 1 copies colour and bit 2 depth, so 3 copies both; what the two sides share is left out.
  m_pPostContext->CopyBuffer(context, (colorDiffers ? 1u : 0u) | (depthDiffers ? 2u : 0u), 0, 0, nullptr);
  return m_pPostContext;
}

void S3DScene::BringIntoPostImage(S3DRenderContextInterface* post, PostState& state) {
  // There is nothing to copy when the post image is already the current layer, or when it is the
  // work buffer itself and so already holds the drawing. layers[0] then stays as it is.
  if (m_pPostImage == state.layers[0] || m_pPostImage == m_pWorkBuffer2 || m_pCopyContext == nullptr) {
    return;
  }
  m_pCopyContext->AttachTargetImage(m_pPostImage, nullptr, &m_rectLastView);
  // Takes what the post context has drawn, not the main picture, into the post image.
  m_pCopyContext->CopyBuffer(post, 1, 0, 0, nullptr);
  m_pCopyContext->DetachTargetImage();
  state.layers[0] = m_pPostImage;
}

void S3DScene::ApplyEffectors(S3DRenderContextInterface* context, S3DRenderContextInterface* post,
                              const std::vector<DrawLayerEffector*>& list, PostState& state, uint32_t requirements) {
  ZGLImageObject* current = state.layers[0];
  // Requirement bit 0x1 asks for the picture in the post image instead of the image it is in now.
  if ((requirements & 0x1) != 0 && m_pPostImage != state.layers[0]) {
    // With one image in both roles the post context already has it as its target, so the source is
    // painted into it and no copy context is needed.
    if (m_pPostImage == m_pWorkBuffer2) {
      post->FillClearTarget(0, 1);
      ZGLPaintParam param{};
      post->DrawImage(&param, state.source, nullptr);
      post->Finish();
    } else if (m_pCopyContext != nullptr) {
      m_pCopyContext->AttachTargetImage(m_pPostImage, nullptr, &m_rectLastView);
      m_pCopyContext->CopyBuffer(context, 1, 0, 0, nullptr);
      m_pCopyContext->DetachTargetImage();
    }
    state.layers[0] = m_pPostImage;
  }
  for (DrawLayerEffector* effector : list) {
    // The effectors run in list order and share one layer array, drawing through the main context.
    effector->ApplyLayer(this, context, state.layers, state.count, state.zPost);
  }
  // The substitution lasts for this list alone; the next step starts from the former picture
  // again.
  state.layers[0] = current;
}

void S3DScene::PostProcess(S3DRenderContextInterface* context, PostState& state) {
  S3DRenderContextInterface* post = SelectPostContext(state, context);
  // The scene's depth is copied before any layer is drawn, because SetEnvironmentSources hands
  // this image to the layers as their depth source.
  if (m_pPostDepth != nullptr && m_pPostDepth != state.zPost) {
    post->AttachTargetImage(m_pPostImage, m_pPostDepth, &m_rectLastView);
    post->CopyBuffer(context, 2, 0, 0, nullptr);
  }
  // When Render uses the scene's own context, this thread already holds m_csRender, so the lock
  // has to be re-entrant.
  SSystem::SCriticalSection::Scope lock(m_csRender);
  context->AttachMultiTargetImages(nullptr, 0);
  post->SetRenderingBufferSize(m_nBufferSizeFlags);
  // Layers are drawn into the work buffer against the main scene's depth buffer.
  post->AttachTargetImage(m_pWorkBuffer2, state.zMain, &m_rectLastView);
  post->ResetTransformation();
  // The projection and camera are those SetupProjection and SetupCamera left for this view, so
  // layers fall on the same pixels as the scene. This stage therefore has to run after both.
  const float values[3] = {m_screenCurrent.fpCenterX, m_screenCurrent.fpCenterY, m_screenCurrent.fpScreenZ};
  post->SetProjectionScreen(values, m_screenCurrent.fpZoom, m_screenCurrent.fpPixelAspect);
  post->SetZClipRange(m_screenCurrent.fpNear, m_screenCurrent.fpFar);
  post->SetCamera(m_matView, m_vViewEye);
  SetContextLights(post);
  ApplyFogAndEnvironment(post, false);
  post->Begin3DRenderer(0);
  if (!m_layeredSpaces.empty()) {
    SetEnvironmentSources(post, state.source, m_pPostDepth, m_frontEnvironment[classLayeredSpace],
                          m_backEnvironment[classLayeredSpace]);
    for (Space* space : m_layeredSpaces) {
      if ((space->m_flags & Space::flagHidden) != 0) {
        continue;
      }
      post->AttachMultiTargetImages(nullptr, 0);
      // The work buffer is cleared for each visible space, so the colours of one layer do not show
      // up in the next.
      post->FillClearTarget(0, 1);
      post->Finish();
      // A space's own non-zero setting wins over the one for the layered class; 0 means that the
      // space has none.
      const int front = space->m_nFrontEnvironment != 0 ? space->m_nFrontEnvironment
                                                         : m_frontEnvironment[classLayeredSpace];
      const int back = space->m_nBackEnvironment != 0 ? space->m_nBackEnvironment : m_backEnvironment[classLayeredSpace];
      SetEnvironmentSources(post, state.source, m_pPostDepth, front, back);
      DrawLayeredSpace(post, space, 0, 0, 0);
      // The layer must be finished before its image is read by the effectors or the copy.
      post->Finish();
      ZGLImageObject* current = state.layers[0];
      if (space->m_arrayEffectors.GetLength() != 0) {
        std::vector<DrawLayerEffector*> effectors(space->m_arrayEffectors.begin(), space->m_arrayEffectors.end());
        ApplyEffectors(context, post, effectors, state, state.requirementsA);
      } else {
        // Without effectors the drawn layer is simply moved to the post image, and ApplyLayer then
        // puts it into the picture.
        BringIntoPostImage(post, state);
      }
      space->ApplyLayer(this, context, state.layers, state.count, state.zPost);
      // Each space begins with the original picture in slot 0, whatever the last one put there.
      state.layers[0] = current;
    }
  }
  // The scene-wide effectors follow the layered spaces and so come before the root's two layered
  // classes.
  if (!m_sortedA.empty()) {
    post->AttachMultiTargetImages(nullptr, 0);
    ApplyEffectors(context, post, m_sortedA, state, state.requirementsA);
  }
  DrawLayeredClass(context, post, state, classLayered1);
  DrawLayeredClass(context, post, state, classLayered2);
  post->End3DRenderer(0);
  ClearContextEnvironment(post);
  // The post context is left without target, extra targets, environment or lights, so that it
  // keeps no hold on this view's images.
  post->DetachTargetImage();
  post->AttachMultiTargetImages(nullptr, 0);
  post->SetLightEntries(nullptr, 0);
}

void S3DScene::DrawLayeredClass(S3DRenderContextInterface* context, S3DRenderContextInterface* post, PostState& state,
                                int renderClass) {
  // An empty class returns before the clear and the copies.
  if ((m_pRoot->m_maskCombinedClass & zglSceneClassBit(renderClass)) == 0) {
    return;
  }
  post->AttachMultiTargetImages(nullptr, 0);
  post->FillClearTarget(0, 1);
  post->Finish();
  SetEnvironmentSources(post, state.source, m_pPostDepth, m_frontEnvironment[renderClass],
                        m_backEnvironment[renderClass]);
  DrawClass(post, m_pRoot.get(), renderClass, 0, 0, 0);
  post->Finish();
  ZGLImageObject* current = state.layers[0];
  BringIntoPostImage(post, state);
  // The slots are numbered from classLayered1, so that class uses slot 0.
  if (SSystem::SObject* target = m_layered[renderClass - classLayered1].GetTarget()) {
    vkl_cast<LayeredEffector>(target)->Apply(this, context, state.layers, state.count, state.zPost);
  } else {
    ZGLPaintParam param{};
    // With no effector set, the layer is drawn onto the picture unchanged.
    context->DrawImage(&param, m_pPostImage, nullptr);
  }
  // The next layered class draws into the same post image, so this use of it must be complete
  // first.
  context->Finish();
  state.layers[0] = current;
}

void S3DScene::CaptureEnvironment(ZGLImageObject* cube, ZGLImageObject* depth, const S3DVector& position, int a,
                                  int b, uint32_t maskLow, uint32_t maskHigh) {
  S3DRenderContextInterface* context = m_pContext;
  if (context == nullptr || cube == nullptr) {
    return;
  }
  // One row for each cube face, in frame order, with an up vector in the table below at right
  // angles to it; the two tables must be changed together.
  static constexpr double kDirections[6][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
  static constexpr double kUps[6][3] = {{0, -1, 0}, {0, 0, 1}, {0, -1, 0}, {0, -1, 0}, {0, 0, -1}, {0, -1, 0}};
  const ZGLSize size = cube->GetSize();
  const double half = size.w * 0.5;
  context->ResetTransformation();
  // A screen distance of half the width gives each face 90 degrees. For a face of 256 pixels the
  // centre is 128 and the distance 128, so the edge lies at 45 degrees.
  const float screen[3] = {static_cast<float>(half), static_cast<float>(size.h * 0.5), static_cast<float>(half)};
  context->SetProjectionScreen(screen, 1.0, 1.0);
  context->SetZClipRange(m_screen.fpNear, m_screen.fpFar);
  context->SetRenderingBufferSize(m_nBufferSizeFlags);
  ApplyFogAndEnvironment(context, true);
  m_nPassKind = passCubeCapture;
  auto camera = std::make_unique<Camera>();
  // The temporary camera joins the root so that its global look-at can be resolved like any other
  // item's. It must be removed before the pointer goes out of scope, or the root would keep a dead
  // item.
  m_pRoot->AddItem(camera.get());
  // The loop changes the cube's selected frame, so the caller's choice is kept and put back at the
  // end.
  const int selected = cube->GetSelectedFrame(nullptr);
  // Classes 0 to 31 come from the low word and those from 32 up from the high word.
  const uint64_t mask = (uint64_t{maskHigh} << 32) | maskLow;
  for (unsigned face = 0; face < 6; ++face) {
    cube->SelectFrame(face, 0);
    // Attached anew for each face because RenderPasses detaches the target when it ends.
    context->AttachTargetImage(cube, depth, nullptr);
    context->AttachMultiTargetImages(nullptr, 0);
    camera->m_transform.vPosition = position;
    // For a position of (10, 0, 0) and half 128, face 0 looks at (-118, 0, 0). The direction alone
    // matters; the length just keeps the target away from the eye.
    camera->m_vTarget = {position.x + half * kDirections[face][0], position.y + half * kDirections[face][1],
                         position.z + half * kDirections[face][2]};
    camera->m_vUp = {kUps[face][0], kUps[face][1], kUps[face][2]};
    RenderPasses(context, camera.get(), m_flagClearWithBackground, a, b, mask);
  }
  m_pRoot->RemoveItem(camera.get());
  cube->SelectFrame(selected, 0);
}

void S3DScene::ProjectPoint(double outScreen[2], double outScale[2], const S3DVector& viewPoint) const {
  const ScreenParameter& screen = m_screenCurrent;
  // A screen distance of 0 means a parallel projection, where the scale is the zoom at any depth.
  // Otherwise, with zoom 1 and distance 500, a point at z 1000 has scale 0.5, and its x of 100
  // lands 50 right of the centre.
  const double k = screen.fpScreenZ != 0.0f ? static_cast<double>(screen.fpZoom) * screen.fpScreenZ / viewPoint.z
                                            : static_cast<double>(screen.fpZoom);
  outScale[0] = k / screen.fpPixelAspect;
  outScale[1] = k;
  outScreen[0] = viewPoint.x * outScale[0] + screen.fpCenterX;
  outScreen[1] = viewPoint.y * k + screen.fpCenterY;
}

void S3DScene::GetScreenRay(S3DVector* outDirection, S3DVector* outOrigin, const double* screenXY, Camera* camera) {
  S3DMatrix view;
  // With no camera the ray stays in view space and starts at the origin.
  view.SetIdentity();
  *outOrigin = {0.0, 0.0, 0.0};
  if (camera != nullptr) {
    S3DVector target;
    S3DVector up;
    S3DVector seen;
    // The eye is returned in global coordinates, without the camera-relative shift used for
    // drawing.
    camera->GetGlobalLookAt(target, *outOrigin, up);
    view.SetLookAt(seen, target, *outOrigin, up);
  }
  const ScreenParameter& screen = m_screenCurrent;
  // Reverses ProjectPoint: the aspect it divided by is multiplied back. A point 50 right of the
  // centre at distance 500 gives (50, 0, 500), the direction of the point (100, 0, 1000).
  S3DVector d{(screenXY[0] - screen.fpCenterX) * screen.fpPixelAspect, screenXY[1] - screen.fpCenterY,
              static_cast<double>(screen.fpZoom) * screen.fpScreenZ};
  d.Normalize();
  S3DMatrix inverse;
  // The view matrix turns global directions into view ones, so its inverse takes the ray back.
  inverse.Inverse(view);
  inverse.TransformVector(*outDirection, d);
}

}  // namespace ZorvikGL
