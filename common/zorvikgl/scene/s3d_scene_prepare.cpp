// The scene's frame preparation: the update of one frame (animations,
// update hooks, effectors, physics time), the collection of the camera,
// lights and layered spaces, the light entries in world space with their
// shadow maps, the cube environment capture and the collision step.
#include <algorithm>
#include <cmath>

#include "common/system/s_platform_services.h"
#include "common/system/s_synchronism.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_interfaces.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"

namespace ZorvikGL {

namespace {

// Brings a scene from one frame to the next. UpdateScene advances time and animations;
// PrepareFrame then collects the space tree, turns the lights into world-space entries with shadow
// maps, captures the environment and runs the collision step. Collection may spread over worker
// jobs, so the shared lists of lights, cameras and layered spaces are changed under
// m_csLightCamera. The class masks combined during collection decide which class passes run later,
// so collection has to come first. UpdateScene and PrepareFrame share m_flagCollisionDone, so that
// a frame's collision step is not repeated by the following update.
constexpr uint32_t kVisibleFlags = S3DScene::Item::flagDraw | S3DScene::Item::flagCollide;

// An item counts when it draws or collides, and a suspended one does not count whatever its other
// flags say.
bool IsGathered(const S3DScene::Item* item) {
  return (item->m_flags & kVisibleFlags) != 0 && (item->m_flags & S3DScene::Item::flagSuspended) == 0;
}

// Adapts CollectSpace to the job signature: the visibility travels as the first integer and the
// other two are unused.
void CollectJob(S3DScene* scene, S3DScene::Space* space, int32_t visible, int32_t, int32_t) {
  scene->CollectSpace(space, visible != 0);
}

// A colour byte scaled, saturating at 255 (a wrapped byte would turn a
// bright ambient dark).
uint32_t ScaleColor(uint32_t rgb, double scale) {
  // The top byte is kept as it is and only the three lower bytes are scaled. For example
  // 0xFF804020 times 2 gives 0xFFFF8040, the 0x80 stopping at 0xFF.
  uint32_t out = rgb & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const double scaled = std::round(static_cast<double>((rgb >> shift) & 0xFF) * scale);
    const uint32_t byte = scaled >= 255.0 ? 255u : scaled <= 0.0 ? 0u : static_cast<uint32_t>(scaled);
    out |= byte << shift;
  }
  return out;
}

S3DVector ToVector(const float* v) { return {v[0], v[1], v[2]}; }

void StoreVector(float* out, const S3DVector& v) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
}

// Shadow images: layered render targets on the device (in memory for a
// renderer without one); the filtered maps hold the depth and its square
// in two 32-bit float channels.
constexpr uint64_t kShadowImageFlags = bufferTextureArray | bufferOnDeviceOnly | bufferForRenderTarget;
// Not a render target: the filter program writes this image, nothing is drawn into it.
constexpr uint64_t kShadowFilterFlags = bufferTextureArray | bufferOnDeviceOnly;
constexpr uint32_t kShadowMomentsFormat = formatFlagAlpha | 0x4002;
// What the filter's writes must reach before the lit programs read them:
// image access and texture fetches.
constexpr uint32_t kShadowFilterBarriers = 17;

// Layers are kept as frames of the image, so the frame count is compared along with the size.
bool HasSize(ZGLImage& image, int width, int height, unsigned layers) {
  const ZGLSize size = image.GetSize();
  return size.w == width && size.h == height && image.GetFrameCount() == layers;
}

}  // namespace

void S3DScene::UpdateScene(uint32_t elapsedMs) {
  // An update hook that calls back into UpdateScene returns here, so one update is not nested in
  // another.
  if (m_flagUpdating) {
    return;
  }
  m_flagUpdating = true;
  // PrepareFrame normally ran the collision step since the last update. When no frame was prepared
  // in between, the step is made up for here, before this update's time is added.
  if (!m_flagCollisionDone) {
    CollisionStep();
  }
  m_flagCollisionDone = false;
  if (!m_flagPhysicsPaused) {
    // Milliseconds to seconds, summed until StepPhysics uses it up: 16 ms adds 0.016. While paused
    // nothing is added, so no time has to be caught up afterwards.
    m_fpPhysicsTime += static_cast<float>(elapsedMs * 0.001);
  }
  BeginUpdate();
  m_pRoot->Update(this, elapsedMs);
  for (auto& layered : m_layered) {
    if (SSystem::SObject* target = layered.GetTarget()) {
      vkl_cast<LayeredEffector>(target)->Update(this, elapsedMs);
    }
  }
  // Works on the registries and not on the sorted lists, so registered effectors advance even if
  // no frame has sorted them yet.
  for (const std::vector<DrawLayerEffector*>* registry : {&m_registryA, &m_registryB}) {
    for (DrawLayerEffector* effector : *registry) {
      if (effector != nullptr) {
        effector->AdvanceLayer(this, elapsedMs);
      }
    }
  }
  EndUpdate();
  m_flagUpdating = false;
}

void S3DScene::SortEffectors() {
  SSystem::SCriticalSection::Scope lock(m_csLightCamera);
  auto sortInto = [](const std::vector<DrawLayerEffector*>& registry, std::vector<DrawLayerEffector*>& sorted) {
    // Rebuilt from the registry, skipping its null slots, so entries added by InsertFrameEffectorA
    // or InsertFrameEffectorB for the previous frame disappear.
    sorted.clear();
    for (DrawLayerEffector* effector : registry) {
      if (effector != nullptr) {
        zglInsertByLayerOrder(sorted, effector);
      }
    }
  };
  sortInto(m_registryA, m_sortedA);
  sortInto(m_registryB, m_sortedB);
}

void S3DScene::InsertFrameEffectorA(DrawLayerEffector* effector) {
  SSystem::SCriticalSection::Scope lock(m_csLightCamera);
  // Only the sorted list gets the effector, not the registry, so it lasts until the next
  // SortEffectors.
  zglInsertByLayerOrder(m_sortedA, effector);
}

void S3DScene::InsertFrameEffectorB(DrawLayerEffector* effector) {
  SSystem::SCriticalSection::Scope lock(m_csLightCamera);
  zglInsertByLayerOrder(m_sortedB, effector);
}

void S3DScene::PrepareClassPass(int renderClass) {
  BeginUpdate();
  // Set before the walk so that code called from it can ask the scene which class is being
  // prepared.
  m_nCurrentClass = renderClass;
  m_pRoot->PrepareClass(this, renderClass);
  EndUpdate();
}

void S3DScene::PrepareClassIfPresent(Space* space, int renderClass) {
  // Saves walking the tree for a class nothing in it has. The mask comes from CollectSpace or
  // UpdateClassMasks, so one of them must have run after the tree changed.
  if ((space->m_maskCombinedClass & zglSceneClassBit(renderClass)) != 0) {
    PrepareClassPass(renderClass);
  }
}

int S3DScene::PrepareFrame(Camera* camera, int flags, void*) {
  // The old level is kept before the reset below, since collection sums the new one up from zero.
  m_dPreviousLightLevel = m_dLightLevel;
  m_pCollectedCamera = nullptr;
  m_lights.clear();
  m_dLightLevel = 0.0;
  m_layeredSpaces.clear();
  m_sortedA.clear();
  m_sortedB.clear();
  // The given camera, possibly null, is set before collection, because the lights found there are
  // measured against the render camera.
  SetViewCamera(camera);
  // Sorted before collection, so effectors inserted by hooks during collection join a list that is
  // already in order and are not wiped.
  SortEffectors();
  BeginUpdate();
  CollectSpace(m_pRoot.get(), (m_pRoot->m_flags & Space::flagHidden) == 0);
  EndUpdate();
  // A camera passed by the caller wins over the one found in the tree. With neither, the frame
  // ends with 1 before any light, capture or collision work.
  Camera* frameCamera = camera != nullptr ? camera : m_pCollectedCamera;
  if (frameCamera == nullptr) {
    return 1;
  }
  SetViewCamera(frameCamera);
  m_nPassKind = passNormal;
  PrepareClassIfPresent(m_pRoot.get(), classPrerender);
  PrepareClassIfPresent(m_pRoot.get(), classPrerender2);
  PrepareLightEntries(flags);
  // Captures every frame unless m_flagCaptureOnRequest is set; then a frame captures only after a
  // request, which is used up below.
  if (m_flagCubeCapture && m_pCubeImage != nullptr && (m_flagCaptureRequested || !m_flagCaptureOnRequest)) {
    CaptureEnvironment(m_pCubeImage, m_pCubeDepth, m_vCapturePosition, m_nCaptureA, m_nCaptureB, m_maskCaptureLow,
                       m_maskCaptureHigh);
    m_flagCaptureRequested = false;
  }
  CollisionStep();
  // BuildShadowMaps leaves the pass kind at passShadowMap, so it is set back before the next class
  // pass.
  m_nPassKind = passNormal;
  PrepareClassIfPresent(m_pRoot.get(), classPrerenderFrame);
  return 0;
}

void S3DScene::CollectSpace(Space* space, bool visible) {
  WaitGroup* group = AllocWaitGroup();
  space->m_arrayEffectors.RemoveAll();
  // No removal queue runs beside the frame here: what waited is deleted now.
  space->ReleaseDelayedRemovals();
  for (unsigned i = 0; i < space->GetChildSpaceCount(); ++i) {
    Space* child = space->GetChildSpace(i);
    // A suspended child is not walked at all, whereas a hidden one is walked with visible false,
    // so its cameras can still be found.
    if (child == nullptr || (child->m_flags & Space::flagSuspended) != 0) {
      continue;
    }
    const bool childVisible = visible && (child->m_flags & Space::flagHidden) == 0;
    bool queue = false;
    if (IsParallelUpdate()) {
      SSystem::SCriticalSection::Scope lock(m_csJobs);
      // Past the worker limit the child is collected on this thread, which keeps the queue short
      // while deep trees still make progress.
      queue = m_queue.size() < m_nWorkerLimit;
    }
    if (queue) {
      QueueJob(child, &CollectJob, childVisible ? 1 : 0, 0, 0, group);
    } else {
      CollectSpace(child, childVisible);
    }
  }
  uint32_t flags = 0;
  uint32_t classes = 0;
  // Runs while the queued children are being collected; its results go into locals, so the jobs
  // don't touch them.
  CollectItems(space, visible, flags, classes);
  // The children's combined masks are read below, so their jobs have to be finished first.
  WaitAndFreeGroup(group);
  for (unsigned i = 0; i < space->GetChildSpaceCount(); ++i) {
    Space* child = space->GetChildSpace(i);
    // The same test as in the first loop: a suspended child was not collected, so its masks are
    // from an earlier frame.
    if (child != nullptr && (child->m_flags & Space::flagSuspended) == 0) {
      classes |= child->m_maskCombinedClass;
      // The bits 0x1E00 of a child stay with it and are not passed up to the parent.
      flags |= child->m_flagsCombined & ~0x1E00u;
    }
  }
  space->m_flagsCombined = flags | space->m_flags;
  // The classes in m_maskLayeredClass are taken out, so parents and the class passes don't see
  // them in this space.
  space->m_maskCombinedClass = (classes | space->m_maskClass) & ~space->m_maskLayeredClass;
  if ((space->m_flags & Item::flagPrepareFrame) != 0) {
    space->PrepareFrame(this);
  }
  if ((space->m_maskClass & zglSceneClassBit(classLayeredSpace)) != 0) {
    SSystem::SCriticalSection::Scope lock(m_csLightCamera);
    const int order = space->m_nLayerOrder;
    // Keeps the list in descending layer order, with equal orders in order of arrival: a new 3 put
    // into 5, 3, 1 goes behind the old 3.
    auto place = std::find_if(m_layeredSpaces.begin(), m_layeredSpaces.end(),
                              [order](const Space* other) { return other->m_nLayerOrder < order; });
    m_layeredSpaces.insert(place, space);
  }
}

void S3DScene::CollectItems(Space* space, bool visible, uint32_t& flags, uint32_t& classes) {
  for (unsigned i = 0; i < space->GetItemCount(); ++i) {
    Item* item = space->GetItem(i);
    if (item == nullptr) {
      continue;
    }
    // Taken once here; the hooks called below may change the item's flags, which the last block
    // checks again.
    const bool shown = visible && IsGathered(item);
    if (shown) {
      flags |= item->m_flags & kVisibleFlags;
      classes |= zglSceneClassBit(item->m_nRenderClass) | item->m_maskExtraClass;
    }
    if (item->m_nRenderClass == classLight && shown) {
      {
        // The lock covers both the list and the summed light level, as several jobs may find
        // lights at once.
        SSystem::SCriticalSection::Scope lock(m_csLightCamera);
        if (auto* light = vkl_cast<Light>(item)) {
          m_lights.push_back(light);
          S3DSceneTransform global;
          light->GetGlobalTransformation(&global.matrix, &global.position);
          UpdateLightLevel(light, global.matrix, global.position, light->m_entry);
        }
      }
      // Called after the lock is released, so the item's own code does not run inside it.
      item->PrepareClass(this, classLight);
    }
    if (item->m_nRenderClass == classCamera) {
      if (shown) {
        item->PrepareClass(this, classCamera);
      }
      SSystem::SCriticalSection::Scope lock(m_csLightCamera);
      // The first camera reached is kept, even a hidden one; being shown only decides whether it
      // is prepared. With parallel jobs, which one is first depends on their timing.
      if (m_pCollectedCamera == nullptr) {
        m_pCollectedCamera = vkl_cast<Camera>(item);
      }
    }
    if ((item->m_flags & Item::flagPrepareFrame) != 0) {
      item->PrepareFrame(this);
      // PrepareFrame may have made the item visible or changed its class, so its bits are gathered
      // again. Bits are only added: those gathered before the hook remain.
      if (visible && IsGathered(item)) {
        flags |= item->m_flags & kVisibleFlags;
        classes |= zglSceneClassBit(item->m_nRenderClass) | item->m_maskExtraClass;
      }
    }
  }
}

void S3DScene::UpdateLightLevel(Light*, const S3DMatrix& matrix, const S3DVector& position,
                                const S3DLightEntry& entry) {
  // Without a render camera the level is measured at the origin.
  S3DVector camera{0.0, 0.0, 0.0};
  if (m_pRenderCamera != nullptr) {
    m_pRenderCamera->GetGlobalTransformation(nullptr, &camera);
  }
  S3DVector lightPosition;
  matrix.TransformVector(lightPosition, ToVector(entry.vecPosition)).Add(lightPosition, position);
  const double brightness = entry.fpBrightness;
  const double exponent = entry.fpAttenuationPower;
  switch (entry.typeLight & lightTypeMask) {
    case lightTypeVector:
      // A directional light has no position to measure from, so it adds its full brightness.
      m_dLightLevel += brightness;
      return;
    case lightTypePoint: {
      S3DVector v;
      camera.Subtract(v, lightPosition);
      // Brightness falls with distance to the power of the exponent: brightness 8 at distance 2
      // with exponent 2 adds 2. The floor of 1e-8 keeps pow from giving infinity at distance zero,
      // and an exponent of zero or less means no falloff.
      m_dLightLevel += exponent > 0.0 ? std::pow(std::max(v.Length(), 1e-8), -exponent) * brightness : brightness;
      return;
    }
    case lightTypeSpot: {
      S3DVector direction;
      matrix.TransformVector(direction, ToVector(entry.vecDirection));
      direction.Normalize();
      S3DVector v;
      camera.Subtract(v, lightPosition);
      const double r = v.Length();
      // At the light's own position there is no direction to compare, and the division below would
      // be by zero.
      if (r <= 1e-8) {
        return;
      }
      // The cosine of the angle between the light's axis and the line to the camera; fpAngle and
      // fpGradation are compared on the same scale.
      const double l = v.DotProduct(direction) / r;
      const double full = entry.fpAngle;
      const double edge = entry.fpGradation;
      if (!(l > full + edge)) {
        return;
      }
      // Fades across the edge of the cone, for which the gradation is negative. With full 0.9 and
      // edge -0.1, a cosine of 0.85 gives 0.5 and values down to 0.8 fade to zero. With edge 0 the
      // test above lets only l > full through, so the division is not reached.
      const double factor = l < full ? (full - l) / edge + 1.0 : 1.0;
      m_dLightLevel += std::pow(std::max(r, 1e-8), -exponent) * brightness * factor;
      return;
    }
    default:
      return;
  }
}

void S3DScene::PrepareLightEntries(int flags) {
  // Stays zero without a context or when the capacity can't be read, which turns shadow maps off.
  // BuildShadowMaps therefore runs only with a context set.
  unsigned limit = 0;
  S3DRenderContextInterface::RenderingCapacity capacity{};
  if (m_pContext != nullptr && m_pContext->GetRenderingCapacity(&capacity) == 0) {
    limit = capacity.nMaxShadowMaps;
  }
  // Entry i belongs to m_lights[i]; m_shadowLights stores these same indices.
  m_lightEntries.resize(m_lights.size());
  m_shadowLights.clear();
  unsigned used = 0;
  for (size_t i = 0; i < m_lights.size(); ++i) {
    Light* light = m_lights[i];
    S3DLightEntry& entry = m_lightEntries[i];
    // Works on a copy, so the scaling and transforming below don't pile up in the light from frame
    // to frame.
    entry = light->m_entry;
    const uint32_t type = entry.typeLight & lightTypeMask;
    if (type != lightTypeFog) {
      entry.fpBrightness = static_cast<float>(entry.fpBrightness * m_dLightScale);
    }
    S3DSceneTransform global;
    light->GetGlobalTransformation(&global.matrix, &global.position);
    // The view origin is added to the positions here and to the target and eye points in
    // BuildShadowMaps, so both are in the same space.
    global.position.Add(global.position, m_vViewOrigin);
    // A directional light only turns, a point light only moves, spot and fog do both, and an
    // ambient light keeps its vectors.
    const bool moves = type == lightTypePoint || type == lightTypeSpot || type == lightTypeFog;
    const bool turns = type == lightTypeVector || type == lightTypeSpot || type == lightTypeFog;
    if (type == lightTypeAmbient && std::fabs(m_dAmbientScale - 1.0) > 0.001) {
      entry.rgbColor = ScaleColor(entry.rgbColor, m_dAmbientScale);
    }
    if (turns) {
      S3DVector direction;
      // Directions go through the matrix alone; adding the position would bend them.
      StoreVector(entry.vecDirection, global.matrix.TransformVector(direction, ToVector(entry.vecDirection)));
    }
    if (moves) {
      S3DVector position;
      global.matrix.TransformVector(position, ToVector(entry.vecPosition)).Add(position, global.position);
      StoreVector(entry.vecPosition, position);
    }
    // Shadow slices are handed out in light order until the device's limit is reached, and bit 0x1
    // of flags turns them off for the frame. With a limit of 6, a light that renders 4 slices
    // leaves 2 for those after it.
    if ((entry.typeLight & lightShadowMapping) != 0 && used < limit && (flags & 0x1) == 0) {
      const unsigned n = BuildShadowMaps(light, entry, limit - used);
      used += n;
      if (n > 0) {
        m_shadowLights.push_back(static_cast<int>(i));
      }
    }
  }
}

unsigned S3DScene::BuildShadowMaps(Light* light, const S3DLightEntry& entry, unsigned slicesLeft) {
  S3DRenderContextInterface* context = m_pContext;
  S3DSceneShadowMapBuffer& buffer = *light;
  // One base slice plus one per cascade, cut to what is left of the device's limit and to the
  // fixed size of the projections.
  const unsigned n = std::min({slicesLeft, static_cast<unsigned>(buffer.nCascadeCount) + 1,
                               S3DSceneShadowMapBuffer::kMaxSlices});
  if (m_pShadowFilter == nullptr && !m_flagFilterUnavailable) {
    m_pShadowFilter = FindShadowFilter(context);
    // A failed search is remembered, so it is not repeated for each light and frame.
    m_flagFilterUnavailable = m_pShadowFilter == nullptr;
  }
  MakeShadowImages(buffer, n, context->GetRenderDevice(0, 0) != nullptr);
  // Reset first, so if no slice can be set up the buffer does not report those of an earlier
  // frame.
  buffer.nRenderedSlices = 0;
  unsigned rendered = 0;
  const int size[2] = {buffer.nWidth, buffer.nHeight};
  S3DVector target;
  S3DVector eye;
  m_vTargetPoint.Add(target, m_vViewOrigin);
  m_vEyePoint.Add(eye, m_vViewOrigin);
  for (unsigned s = 0; s < n; ++s) {
    // Selects the layer that this slice draws into; colour and depth have to be on the same one.
    buffer.imageColor.SelectFrame(s, 0);
    buffer.imageDepth.SelectFrame(s, 0);
    context->SetRenderingBufferSize(m_nBufferSizeFlags);
    context->AttachTargetImage(&buffer.imageColor, &buffer.imageDepth, nullptr);
    context->AttachMultiTargetImages(nullptr, 0);
    context->SetShadingFlag(0x400);
    // Zero means the view was set up. Otherwise the slice is skipped, but its target is still
    // detached below.
    if (SetupShadowSlice(context, buffer.projections[s], buffer, entry, s, size, target, eye) == 0) {
      // Tells the drawing code that this is a shadow pass; PrepareFrame puts the normal kind back
      // later.
      m_nPassKind = passShadowMap;
      // The light entries are cleared, as the pass draws for depth and not for lighting.
      context->SetLightEntries(nullptr, 0);
      context->Begin3DRenderer(0);
      context->FillClearTarget(0, 2);
      PrepareClassIfPresent(m_pRoot.get(), classBeginFrame);
      // Walks the class numbers from classField to classEffectItem inclusive, so their numeric
      // order is the drawing order.
      for (int renderClass = classField; renderClass <= classEffectItem; ++renderClass) {
        DrawClass(context, m_pRoot.get(), renderClass, 0x1060000, 0, 0x10);
      }
      DrawLayeredSpaces(context, 0x1060000, 0, 0x10);
      DrawClass(context, m_pRoot.get(), classLayered1, 0x1060000, 0, 0x10);
      DrawClass(context, m_pRoot.get(), classLayered2, 0x1060000, 0, 0x10);
      PrepareClassIfPresent(m_pRoot.get(), classEndFrame);
      context->End3DRenderer(0);
      context->Finish();
      ++rendered;
      // Holds the last drawn slice plus one, so it also covers a skipped slice before it, while
      // rendered counts drawn slices only.
      buffer.nRenderedSlices = s + 1;
    }
    context->DetachTargetImage();
  }
  // Both images go back to layer 0, so later users don't start on the last slice.
  buffer.imageColor.SelectFrame(0, 0);
  buffer.imageDepth.SelectFrame(0, 0);
  if (rendered > 0) {
    FilterShadowMaps(context, buffer);
  }
  return rendered;
}

void S3DScene::MakeShadowImages(S3DSceneShadowMapBuffer& buffer, unsigned layers, bool onDevice) {
  // Layered images, one layer a slice: the lit programs read the layer of
  // each cascade. On a device they live there alone; the software
  // renderer draws into memory.
  const uint64_t flags = onDevice ? kShadowImageFlags : kShadowImageFlags & ~uint64_t{bufferOnDeviceOnly};
  const int w = buffer.nWidth, h = buffer.nHeight;
  // The colour image stands for the depth image too, as the two are made together. A light given
  // fewer slices than in the last frame has another layer count and gets new images.
  if (!HasSize(buffer.imageColor, w, h, layers)) {
    buffer.imageColor.CreateBuffer(w, h, formatARGB, 32, flags, layers);
    buffer.imageColor.SetBufferName(u"shadow map color");
    buffer.imageDepth.CreateBuffer(w, h, formatDepth, 32, flags, layers);
    buffer.imageDepth.SetBufferName(u"shadow map depth");
  }
  // Checked separately, because the filter image is needed only when a filter program was found.
  if (!m_flagFilterUnavailable && !HasSize(buffer.imageFilter, w, h, layers)) {
    buffer.imageFilter.CreateBuffer(w, h, kShadowMomentsFormat, 64, kShadowFilterFlags, layers);
    buffer.imageFilter.SetBufferName(u"shadow map filtering buffer");
  }
}

void S3DScene::FilterShadowMaps(S3DRenderContextInterface* context, S3DSceneShadowMapBuffer& buffer) {
  S3DRenderDevice* device = context->GetRenderDevice(0, 0);
  auto* filter = vkl_cast<S3DShadowmapDepthFilter5x5Interface>(m_pShadowFilter);
  // Without a device there is nothing to dispatch on, and the slices stay unfiltered.
  if (device == nullptr || filter == nullptr) {
    return;
  }
  // The commit may rebuild the image's record on the device's thread, and
  // the dispatch reads the image's size on this one: it waits for the
  // commit, as the dispatch itself waits for the device.
  device->CommitDeviceImage(&buffer.imageFilter, SSystem::WAIT_INFINITE);
  filter->SetInputImage(&buffer.imageDepth);
  filter->SetOutputImage(&buffer.imageFilter);
  // The weights are set from this light's own value each time, as all lights share the one filter
  // program.
  filter->ComputeWeights(buffer.fpFilterGauss);
  filter->Execute(device, kShadowFilterBarriers);
  // The program keeps no image past its dispatch.
  filter->SetInputImage(nullptr);
  filter->SetOutputImage(nullptr);
}

int S3DScene::SetupShadowSlice(S3DRenderContextInterface* context, S3DShadowMapInfo& projection,
                               S3DSceneShadowMapBuffer& buffer, const S3DLightEntry& entry, unsigned slice,
                               const int size[2], const S3DVector& target, const S3DVector& eye) {
  // Half the map width over the divisor, then multiplied by the density for the height: width
  // 1024, divisor 4 and density 2 give k = 128 and h = 256.
  double k = buffer.nWidth * 0.5 / buffer.fpExtentDivisor;
  double h = buffer.fpPixelDensity * k;
  double q = buffer.fpPixelDensity;
  double zNear = buffer.fpNear;
  double zFar = buffer.fpFar;
  double pitch = 0.0;
  double yaw = 0.0;
  S3DVector centre = target;
  const uint32_t type = entry.typeLight & lightTypeMask;
  if (type == lightTypeVector) {
    if ((buffer.flagsMode & S3DSceneShadowMapSettings::modeSet) != 0) {
      // With modeSet the height is the stored distance instead of the derived one.
      h = buffer.fpDistance;
    }
    S3DVector view;
    target.Subtract(view, eye);
    double u = 1.0;
    if ((buffer.flagsMode & S3DSceneShadowMapSettings::modeAdjustByCamera) != 0) {
      // The square root softens the effect of the camera distance: four times the standard
      // distance only doubles the sizes. All lengths take the same factor, so their proportions
      // hold.
      u = std::sqrt(view.Length() / buffer.fpCameraStdDistance);
      k *= u;
      h *= u;
      q *= u;
      zNear *= u;
      zFar *= u;
    }
    if (slice > 0) {
      const double s = slice;
      // Each cascade widens by a power of the ratio: with ratio 2, slice 2 covers four times the
      // base density value. Height, near and far grow by their own ratio below.
      q *= std::pow(buffer.fpCascadeRatio, s);
      const double depth = std::pow(buffer.fpCascadeDepth, s);
      h *= depth;
      zNear *= depth;
      zFar *= depth;
      S3DVector step;
      // Moves the centre on along the line from eye to target, in proportion to its length and the
      // slice number, so later cascades cover ground farther away.
      view.Multiply(s * buffer.fpCascadeLength, step);
      centre.Add(centre, step);
      S3DVector unit = view;
      unit.Normalize();
      // A second shift along the same line, of a length that does not depend on how far the target
      // is, except through u.
      unit.Multiply(buffer.fpCascadeLengthOffset * u * s, unit);
      centre.Add(centre, unit);
      // Added after the scaling above, so this distance grows linearly with the slice and not by
      // the depth power.
      h = s * buffer.fpCascadeDistance + h;
    }
  } else if (type == lightTypePoint || type == lightTypeSpot) {
    // Pitch and yaw in degrees, one direction a slice: slice 0 looks ahead, 1 and 2 to the sides,
    // 3 and 4 up and down, 5 back. A light with fewer slices covers only the first of these.
    static constexpr double kTurns[6][2] = {{0, 0}, {0, 90}, {0, -90}, {90, 0}, {-90, 0}, {0, 180}};
    pitch = kTurns[slice % 6][0];
    yaw = kTurns[slice % 6][1];
  }
  return projection.SetupShadowMapView(context, entry, centre, size, k, h, q, zNear, zFar,
                                       buffer.fpErrorPrecision, buffer.fpErrorSubPrecision, pitch, yaw);
}

void S3DScene::CollisionStep() {
  m_physics.GetCollision().ClearBuffer();
  // The step can also run from UpdateScene, without a collection before it, so the masks tested
  // below are brought up to date here.
  m_pRoot->UpdateClassMasks((m_pRoot->m_flags & Space::flagHidden) == 0);
  // Static geometry is kept between steps and built again only after a change marks it dirty.
  if (m_flagStaticDirty) {
    m_collisionStatic.ClearBuffer();
    m_collisionStatic.ResetTransformation();
    if ((m_pRoot->m_maskCombinedClass & kStaticClasses) != 0) {
      // Set before the build so that code called from it can see which group of classes is being
      // gathered.
      m_maskCollisionClass = kStaticClasses;
      m_collisionStatic.BeginBatch();
      m_pRoot->BuildCollision(this, &m_collisionStatic, kStaticClasses);
      m_collisionStatic.EndBatch();
    }
    // Cleared even when the tree has no static classes, since the emptied mesh is then the right
    // result.
    m_flagStaticDirty = false;
  }
  // Moving geometry is emptied and gathered anew at each step.
  m_collisionDynamic.ClearBuffer();
  if ((m_pRoot->m_maskCombinedClass & kDynamicClasses) != 0) {
    m_maskCollisionClass = kDynamicClasses;
    m_collisionDynamic.BeginBatch();
    m_pRoot->BuildCollision(this, &m_collisionDynamic, kDynamicClasses);
    m_collisionDynamic.EndBatch();
  }
  // Comes last, as both collision sets must be complete for the physics.
  StepPhysics();
  m_flagCollisionDone = true;
}

void S3DScene::StepPhysics() {
  // Time of 1 ms or less is left to add up: one update of 1 ms waits, a second one brings it to 2
  // ms and the step runs. Written as a negated comparison, it also returns for NaN.
  if (!(m_fpPhysicsTime > 0.001f)) {
    return;
  }
  m_swPhysics.Start();
  if (m_fpPhysicsTime > 1e-5f) {
    // Keeps the number between 1 and 32: an unknown count of 0 becomes 1, and 64 becomes 32.
    const unsigned workers = std::min(std::max(SSystem::g_cpuLogicalCount, 1u), 32u);
    m_physics.Step(*this, m_fpPhysicsParams[0], m_fpPhysicsParams[1], m_fpPhysicsTime, workers);
  }
  // The whole time gathered goes into one step, so nothing is carried over.
  m_fpPhysicsTime = 0.0f;
  const double elapsed = m_swPhysics.GetMilliSecReal();
  ++m_nPhysicsSteps;
  m_dTotalStepMs += elapsed;
  m_dLongestStepMs = std::max(m_dLongestStepMs, elapsed);
}

}  // namespace ZorvikGL
