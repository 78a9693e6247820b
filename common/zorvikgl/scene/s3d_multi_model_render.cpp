// ZorvikGL::S3DMultiModelSerializer: frame preparation, the draw list of
// class 3 with the camera facing, drawing through the multi-renderer
// controllers, the collision of the instances and the particle hand-overs.
#include <algorithm>
#include <cmath>

#include "common/system/s_critical_section.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s3d_instancing_draw_list.h"
#include "common/zorvikgl/scene/s3d_multi_model_serializer.h"

namespace ZorvikGL {

namespace {

// Both types need the same size so that element k of a colour array lies at the same offset in
// either view; the cast below hands over whole arrays without copying them.
static_assert(sizeof(ZGLColorEffect) == sizeof(S3DVertexColorPair), "instance colours are passed as colour pairs");

// A null array stays null through the cast, which the variants-only pass relies on: it has no
// colours and DrawInstances tests the request's pointer later.
const S3DVertexColorPair* InstanceColourPairs(const ZGLColorEffect* colours) {
  return reinterpret_cast<const S3DVertexColorPair*>(colours);
}

// The ranges a request offers its renderers room for.
constexpr uint32_t kMultiModelDrawRanges = 16;

// Every bit below the category field of a collision mask. If the shift were 4, this would be 0xF;
// AddCollisionGeometry keeps these bits and replaces those above.
constexpr uint64_t kMultiModelClassBits = (uint64_t{1} << collisionClassShift) - 1;

}  // namespace

// ---- frame preparation

void S3DMultiModelSerializer::PrepareFrame(S3DScene* scene) {
  S3DDynamicModelSerializer::PrepareFrame(scene);
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  // Clearing has to come before collecting, or the instances of earlier frames would pile up.
  m_instancing.ClearCollected();
  m_instancing.CollectInstances(this);
  if (m_pModel != nullptr) {
    m_pModel->EnableMultiInstancingMode(true);
    // Empties the buffer's own instance list for the new frame. Whatever is added to it before the
    // classPrerender2 pass shows up there as a non-zero GetInstanceCount and turns m_flagVariants
    // on.
    m_pModel->ClearAllInstance();
  }
}

// Builds the rotation that turns instances towards the camera. It returns false with out untouched
// when the turn about the vertical axis has no direction. For faceRotationY, a camera with m13 = 3
// and m33 = 4 gives l = 5, c = 0.8 and s = 0.6, so the rows become (0.8, 0, 0.6), (0, 1, 0) and
// (-0.6, 0, 0.8).
bool S3DMultiModelSerializer::MakeFacingMatrix(int32_t method, const S3DMatrix& camera, S3DFloatMatrix& out) {
  if (method != faceRotationY) {
    S3DFloatMatrix::Copy(camera, out);
    out.w1 = out.w2 = out.w3 = 0.0f;
    return true;
  }
  const double l = std::sqrt(camera.m13 * camera.m13 + camera.m33 * camera.m33);
  // Written as a negation so that a NaN length is refused along with zero, before the divisions
  // below.
  if (!(l > 0.0)) {
    return false;
  }
  const auto c = static_cast<float>(camera.m33 / l);
  const auto s = static_cast<float>(camera.m13 / l);
  out.m11 = c, out.m12 = 0.0f, out.m13 = s, out.w1 = 0.0f;
  out.m21 = 0.0f, out.m22 = 1.0f, out.m23 = 0.0f, out.w2 = 0.0f;
  out.m31 = -s, out.m32 = 0.0f, out.m33 = c, out.w3 = 0.0f;
  return true;
}

// Tells whether drawing reads the prepared draw arrays or the own and collected arrays directly.
// Two of its inputs, m_flagFacing and m_flagVariants, are set by PrepareDrawList, so the answer
// reflects the last classPrerender2 pass.
bool S3DMultiModelSerializer::UsesDrawList() const {
  return m_instancing.m_nCullingMode != S3DItemInstancingSerializer::cullNone ||
         m_instancing.m_nSortingMode != S3DItemInstancingSerializer::sortNone || m_instancing.m_flagFacing ||
         m_flagVariants;
}

// Expects the holder's lock to be held and m_pModel to be non-null; PrepareClass sees to both. The
// variant and facing flags must be set before UsesDrawList is asked, because it reads them.
void S3DMultiModelSerializer::PrepareDrawList(S3DScene* scene) {
  m_flagVariants = m_pModel->GetInstanceCount() != 0;
  m_instancing.m_flagFacing = m_nFaceMethod != faceNone;
  if (m_instancing.m_flagFacing) {
    // Looking straight up or down leaves the turn about the vertical axis
    // undefined: the last facing matrix stays.
    S3DFloatMatrix facing;
    if (MakeFacingMatrix(m_nFaceMethod, scene->m_matCameraOrientation, facing)) {
      m_instancing.m_matFacing = facing;
    }
  }
  m_instancing.ResetDrawOrder();
  if (!UsesDrawList()) {
    return;
  }
  S3DMatrix matrix;
  S3DVector position;
  GetGlobalTransformation(&matrix, &position);
  S3DVector centre{0.0, 0.0, 0.0};
  const auto sphere = static_cast<float>(m_pModel->GetCircumscribedSphere(&centre));
  // The largest of the three zooms is taken so that an instance stretched along one axis still
  // fits the radius. Zooms of 1, 2 and 1.5 with a sphere of 3 and an offset of 1 give 2 * 3 * 2 +
  // 1 = 13.
  const float zoom = std::max({static_cast<float>(m_instancing.m_zoom[0]), static_cast<float>(m_instancing.m_zoom[1]),
                               static_cast<float>(m_instancing.m_zoom[2])});
  const float radius = zoom * sphere * 2.0f + static_cast<float>(m_dCullingOffset);
  m_instancing.SortAndCullInstances(scene, matrix, position, radius,
                                    static_cast<float>(m_dCullingAngleGap * 3.14159265358979323846 / 180.0));
}

// The draw list is made in the classPrerender2 pass, not in PrepareFrame, so instances that reach
// the holder between the two can still be taken into account. The base handles every class first.
void S3DMultiModelSerializer::PrepareClass(S3DScene* scene, int renderClass) {
  S3DDynamicModelSerializer::PrepareClass(scene, renderClass);
  if (renderClass != S3DScene::classPrerender2 || scene == nullptr || m_pModel == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  PrepareDrawList(scene);
}

// Tests one variant, given by its position and radius, against the view with the item's culling
// settings. Without a scene or with cullNone it answers false, meaning the variant is kept.
bool S3DMultiModelSerializer::CullsVariant(S3DScene* scene, const S3DVector& position, double radius) {
  if (scene == nullptr) {
    return false;
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  if (m_instancing.m_nCullingMode == S3DItemInstancingSerializer::cullNone) {
    return false;
  }
  S3DScene::ScreenParameter screen;
  scene->GetCurrentScreenParameter(&screen);
  S3DItemInstancingSerializer::ViewVolume volume{};
  // The screen centre is half the extent, so twice the centre times the zoom gives the size in
  // pixels: a centre of 640 at zoom 1.5 gives 1920.
  volume.width = static_cast<int32_t>(std::nearbyint(2.0 * screen.fpCenterX * screen.fpZoom));
  volume.height = static_cast<int32_t>(std::nearbyint(2.0 * screen.fpCenterY * screen.fpZoom));
  volume.centerX = screen.fpCenterX;
  volume.centerY = screen.fpCenterY;
  volume.screenDistance = screen.fpScreenZ;
  volume.zoom = screen.fpZoom;
  volume.pixelAspect = screen.fpPixelAspect;
  S3DVector view;
  // The eye is subtracted after the transformation, so m_vViewEye is taken in the axes of the
  // transformed vector, not in those of the incoming position.
  scene->m_matView.TransformVector(view, position).Subtract(view, scene->m_vViewEye);
  const float q[3] = {static_cast<float>(view.x), static_cast<float>(view.y), static_cast<float>(view.z)};
  // The planes have to be set up before IsCulled is asked. The gap, held in degrees, goes in as a
  // sine here: 30 degrees become 0.5.
  m_instancing.SetupFrustumPlanes(volume,
                                  static_cast<float>(std::sin(m_dCullingAngleGap * 3.14159265358979323846 / 180.0)));
  return m_instancing.IsCulled(static_cast<float>(radius + m_dCullingOffset), volume, q);
}

// ---- drawing

void S3DMultiModelSerializer::DrawRange(S3DRenderContextInterface* context, uint32_t flagsLow, uint32_t flagsHigh,
                                        int32_t first, int32_t end, uint32_t count, const S4DMatrix* matrices,
                                        const S3DVertexColorPair* colours) {
  // An S3DModelBuffer draws the instances itself; any other buffer goes through the general
  // RenderBufferTo with the same arguments. A count of 0 with null arrays is a valid call and is
  // how the variants-only pass arrives.
  if (S3DModelBuffer* model = GetModelBuffer()) {
    model->DrawInstances(context, flagsLow, flagsHigh, first, end, count, matrices, colours);
    return;
  }
  m_pModel->RenderBufferTo(context, flagsLow, flagsHigh, first, end, count, matrices, colours);
}

// Describes the draw in a request and offers it to the enabled multi-renderer controllers in list
// order. The first that returns 0 has taken over the draw and ends the method. The others may have
// changed the request, so the loop at the end draws from the request's fields and not from the
// parameters.
void S3DMultiModelSerializer::DrawInstances(S3DScene* scene, S3DRenderContextInterface* context, int pass,
                                            uint32_t flagsLow, uint32_t flagsHigh, int32_t first, int32_t end,
                                            uint32_t count, const S4DMatrix* matrices, const ZGLColorEffect* colours,
                                            const S3DItemInstancingSerializer::DepthKey* keys, uint32_t opaque) {
  // Starts as a single range over all instances; the other entries are zero and give a renderer
  // room to split the draw.
  S3DInstancingDrawRange ranges[kMultiModelDrawRanges] = {{0, count}};
  S3DInstancingDrawList request;
  request.buffer = m_pModel;
  request.excludeLow = flagsLow;
  request.excludeHigh = flagsHigh;
  request.first = first;
  request.end = end;
  request.instanceCount = count;
  request.matrices = matrices;
  request.colors = InstanceColourPairs(colours);
  request.depthKeys = keys;
  request.opaqueCount = opaque;
  request.rangeCount = 1;
  request.rangeLimit = kMultiModelDrawRanges;
  request.ranges = ranges;
  for (uint32_t i = 0; i < m_arrayControllers.GetLength(); ++i) {
    S3DSceneComposer::Controller* controller = m_arrayControllers[i];
    auto* renderer = controller != nullptr && controller->IsEnabled()
                         ? vkl_cast<S3DItemInstancingSerializer::MultiRenderer>(controller)
                         : nullptr;
    if (renderer != nullptr && renderer->RenderInstances(scene, context, &m_instancing, pass, &request) == 0) {
      return;
    }
  }
  // A renderer can write any rangeCount, so it is capped to the size of the local array before the
  // loop reads from it.
  const uint32_t rangeCount = std::min(request.rangeCount, kMultiModelDrawRanges);
  for (uint32_t r = 0; r < rangeCount; ++r) {
    const S3DInstancingDrawRange& range = ranges[r];
    // A range outside the instances a renderer left is not drawn.
    if ((range.count == 0 && !m_flagVariants) || uint64_t{range.start} + range.count > request.instanceCount) {
      continue;
    }
    // Without instances or matrices the range becomes a draw of 0 instances with null arrays, so
    // no offset is added to a null pointer.
    const bool some = range.count != 0 && request.matrices != nullptr;
    DrawRange(context, request.excludeLow, request.excludeHigh, request.first, request.end, some ? range.count : 0,
              some ? request.matrices + range.start : nullptr,
              some && request.colors != nullptr ? request.colors + range.start : nullptr);
  }
}

// Draws one span of meshes and relies on Render holding the holder's lock, as raw pointers into
// its arrays are passed on. With a draw list there is one pass, carrying depth keys and the opaque
// count; otherwise the own and the collected instances get a pass each, without keys.
void S3DMultiModelSerializer::DrawLists(S3DScene* scene, S3DRenderContextInterface* context, uint32_t flagsLow,
                                        uint32_t flagsHigh, int32_t first, int32_t end) {
  const S3DItemInstancingSerializer& h = m_instancing;
  if (UsesDrawList()) {
    if (const uint32_t n = h.m_arrayDrawMatrices.GetLength(); n != 0) {
      DrawInstances(scene, context, passCollected, flagsLow, flagsHigh, first, end, n, h.m_arrayDrawMatrices.GetData(),
                    h.m_arrayDrawColours.GetData(), h.m_arrayDepthKeys.GetData(), h.m_nOpaqueCount);
      return;
    }
  } else {
    const uint32_t own = h.m_flagCollectedOnly ? 0 : h.m_arrayMatrices.GetLength();
    const uint32_t collected = h.m_arrayCollectedMatrices.GetLength();
    if (own != 0) {
      DrawInstances(scene, context, passOwn, flagsLow, flagsHigh, first, end, own, h.m_arrayMatrices.GetData(),
                    h.m_arrayColours.GetData(), nullptr, 0);
    }
    if (collected != 0) {
      DrawInstances(scene, context, passCollected, flagsLow, flagsHigh, first, end, collected,
                    h.m_arrayCollectedMatrices.GetData(), h.m_arrayCollectedColours.GetData(), nullptr, 0);
    }
    if (own != 0 || collected != 0) {
      return;
    }
  }
  // m_flagVariants makes UsesDrawList true, so this draw happens when the draw list came out
  // empty, for example with every instance culled. If the list has entries, the method has already
  // returned.
  if (m_flagVariants) {
    // Without mesh masks the variants are drawn over every mesh.
    const bool whole = (m_maskMaterial[0] | m_maskMaterial[1]) == 0;
    DrawInstances(scene, context, passVariantsOnly, flagsLow, flagsHigh, whole ? 0 : first, whole ? -1 : end, 0,
                  nullptr, nullptr, nullptr, 0);
  }
}

// The 64 shading flags are matched in two 32-bit halves, and one common bit in either half is
// enough. With masks {0x1, 0x2}, flags of 0x200000000 match through the high half. Two zero masks
// would select nothing, which is why Render skips this test for them.
bool S3DMultiModelSerializer::IsMeshSelected(S3DVertexBufferInterface* model, unsigned mesh) const {
  S3DVertexBufferInterface::MeshInfo info{};
  if (model->GetMeshInfoAt(info, mesh, 0, 0, 0) != 0 || info.pMaterial == nullptr) {
    return false;
  }
  const uint64_t surface = info.pMaterial->Surface(false).flagsShading;
  return ((static_cast<uint32_t>(surface) & m_maskMaterial[0]) |
          (static_cast<uint32_t>(surface >> 32) & m_maskMaterial[1])) != 0;
}

// Joins neighbouring selected meshes so that each unbroken run costs one DrawLists call. With
// meshes 1, 2 and 4 selected out of 0 to 4, the calls cover [1, 3) and [4, 5).
void S3DMultiModelSerializer::DrawMeshRuns(S3DScene* scene, S3DRenderContextInterface* context, uint32_t flagsLow,
                                           uint32_t flagsHigh) {
  const int64_t count = m_pModel->GetMeshCount();
  const int64_t first = m_nFirstMesh < 0 ? 0 : m_nFirstMesh;
  // An end below first or not below the mesh count means up to the last mesh. With 10 meshes and
  // first 2, an end of 6 stays 6, while -1 and 12 both become 10.
  const int64_t end = m_nEndMesh >= first && m_nEndMesh < count ? m_nEndMesh : count;
  int64_t run = -1;
  // Goes one step past the last mesh on purpose: at mesh == end nothing counts as selected, which
  // draws a run still open there. The check of mesh < end comes first, so IsMeshSelected is not
  // asked about that index.
  for (int64_t mesh = first; mesh <= end; ++mesh) {
    const bool selected = mesh < end && IsMeshSelected(m_pModel, static_cast<unsigned>(mesh));
    if (selected && run < 0) {
      run = mesh;
    } else if (!selected && run >= 0) {
      DrawLists(scene, context, flagsLow, flagsHigh, static_cast<int32_t>(run), static_cast<int32_t>(mesh));
      run = -1;
    }
  }
}

// Draws the instances under the holder's lock, then lets the base item render once the lock is
// released. The base call is made on every path, also when there is no model or nothing to draw.
int S3DMultiModelSerializer::Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  if (m_pModel == nullptr || context == nullptr) {
    return S3DScene::Item::Render(scene, context, a, b);
  }
  {
    SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
    const S3DItemInstancingSerializer& h = m_instancing;
    // Mirrors the choice of arrays in DrawLists, so that no render state is set for a draw that
    // would come out empty. A change to either place has to be made in both.
    const bool empty = UsesDrawList() ? h.m_arrayDrawMatrices.GetLength() == 0
                                      : (h.m_flagCollectedOnly || h.m_arrayMatrices.GetLength() == 0) &&
                                            h.m_arrayCollectedMatrices.GetLength() == 0;
    if (!empty || m_flagVariants) {
      SetRenderState(scene, context);
      // The extra flags are added to the caller's and end up as excludeLow and excludeHigh in the
      // request offered to the renderers.
      const uint32_t flagsLow = static_cast<uint32_t>(a) | m_flagsExtraRender[0];
      const uint32_t flagsHigh = static_cast<uint32_t>(b) | m_flagsExtraRender[1];
      if ((m_maskMaterial[0] | m_maskMaterial[1]) == 0) {
        DrawLists(scene, context, flagsLow, flagsHigh, m_nFirstMesh, m_nEndMesh);
      } else {
        DrawMeshRuns(scene, context, flagsLow, flagsHigh);
      }
      // Stays in the same branch as SetRenderState, so that the two run together or not at all and
      // the transformation stack keeps its depth.
      context->PopTransformation();
    }
  }
  return S3DScene::Item::Render(scene, context, a, b);
}

// ---- collision

void S3DMultiModelSerializer::AddCollisionGeometry(S3DScene*, S3DRenderBufferInterface* collision) {
  auto* mesh = collision != nullptr ? vkl_cast<S3DCollision>(collision) : nullptr;
  if (m_nCollisionCategory == 0 || mesh == nullptr) {
    return;
  }
  // Replaces the category and keeps the bits below it. With a shift of 4, a mask of 0x35 and
  // category 2 give 0x5 | 0x20 = 0x25. The category is widened first so that its high bits survive
  // the shift.
  mesh->m_nMask = (mesh->m_nMask & kMultiModelClassBits) | (uint64_t{m_nCollisionCategory} << collisionClassShift);
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  const S3DItemInstancingSerializer& h = m_instancing;
  const uint32_t own = h.m_flagCollectedOnly ? 0 : h.m_arrayMatrices.GetLength();
  const uint32_t collected = h.m_arrayCollectedMatrices.GetLength();
  mesh->BeginBatch();
  if (m_bCollisionBuilt) {
    const auto threshold = static_cast<int64_t>(m_nCollisionAlpha);
    // One index runs over the own instances and then the collected ones: with 3 own, i = 4 is
    // collected instance 1.
    for (uint32_t i = 0; i < own + collected; ++i) {
      const bool isOwn = i < own;
      const ZGLColorEffect& colour = isOwn ? h.m_arrayColours[i] : h.m_arrayCollectedColours[i - own];
      const S4DMatrix& matrix = isOwn ? h.m_arrayMatrices[i] : h.m_arrayCollectedMatrices[i - own];
      // The top byte of rgbMul is the alpha, so 0x80FFFFFF counts as 128 and passes a threshold of
      // 128 but not 129. A skipped instance still uses up its index, so the number given to
      // AddCollider remains the position in the joined order.
      if (static_cast<int64_t>(colour.rgbMul >> 24) >= threshold) {
        mesh->AddCollider(&GetCollisionMesh(), &matrix.m11, static_cast<int32_t>(i));
      }
    }
  } else if (m_pCollisionModel != nullptr) {
    // Here the colours are passed along and the alpha threshold is not applied.
    if (own != 0) {
      m_pCollisionModel->RenderBufferTo(mesh, 0, 0, 0, -1, own, h.m_arrayMatrices.GetData(),
                                        InstanceColourPairs(h.m_arrayColours.GetData()));
    }
    if (collected != 0) {
      m_pCollisionModel->RenderBufferTo(mesh, 0, 0, 0, -1, collected, h.m_arrayCollectedMatrices.GetData(),
                                        InstanceColourPairs(h.m_arrayCollectedColours.GetData()));
    }
  }
  mesh->EndBatch();
}

// ---- S3DParticleRenderTarget

bool S3DMultiModelSerializer::GetAnimationDuration(double& seconds) {
  seconds = 0.0;
  return false;
}

int32_t S3DMultiModelSerializer::GetAnimationFrameCount() { return 1; }

bool S3DMultiModelSerializer::IsInstanceTarget() { return true; }

// Returns the inverse of the item's global transformation, with which a sender can bring global
// positions into this item's space before appending them.
void S3DMultiModelSerializer::GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) {
  S3DMatrix global;
  S3DVector origin;
  GetGlobalTransformation(&global, &origin);
  InverseTransformation(global, origin, matrix, position);
}

// Sizes the work arrays and fills in the colours, with default ones if none are given. The arrays
// grow but do not shrink: after 100 particles, a call with 40 leaves the length at 100 and returns
// 40. Callers must therefore use the returned count, and hold the lock, since the arrays are
// shared members.
uint32_t S3DMultiModelSerializer::PrepareWorkInstances(uint32_t count, const ZGLColorEffect* colours) {
  // Particles past the instance cap would be cut by the holder anyway.
  const uint32_t n = std::min(count, SSystem::kMaxComposerInstances);
  m_arrayParticleMatrices.SetLength(std::max(n, m_arrayParticleMatrices.GetLength()));
  m_arrayParticleColours.SetLength(std::max(n, m_arrayParticleColours.GetLength()));
  for (uint32_t k = 0; k < n; ++k) {
    m_arrayParticleColours[k] = colours != nullptr ? colours[k] : ZGLColorEffect{};
  }
  return n;
}

// Expects the first count matrices to have been written since PrepareWorkInstances; entries beyond
// them may be left over from an earlier call.
void S3DMultiModelSerializer::AppendWorkInstances(uint32_t count) {
  m_instancing.AppendInstances(m_arrayParticleMatrices.GetData(), m_arrayParticleColours.GetData(), count,
                               static_cast<S3DSceneComposer::ItemSerializer*>(this));
}

// Turns each particle into an instance matrix. Missing sizes count as 1, and the aspect stretches
// one of the two extents: size 2 with aspect 1.5 gives 2 and 3. Missing orientations are passed on
// as null.
void S3DMultiModelSerializer::AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t*,
                                              const ZGLColorEffect* colours, const float* sizes,
                                              const S3DParticleVector* orientations, const float* aspects) {
  if (count == 0 || positions == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  const uint32_t n = PrepareWorkInstances(count, colours);
  for (uint32_t k = 0; k < n; ++k) {
    const double s = sizes != nullptr ? sizes[k] : 1.0;
    const double stretched = aspects != nullptr ? s * aspects[k] : s;
    m_arrayParticleMatrices[k] = ParticleMatrix(positions[k], s, stretched,
                                                orientations != nullptr ? &orientations[k] : nullptr);
  }
  AppendWorkInstances(n);
}

// Here count is the number of entries, not of positions. Colours and matrices go by entry, while
// the position is looked up through nFirst, so entries with nFirst 0, 0 and 3 make three
// instances, two of them at positions[0]. No length comes with positions, so the sender has to
// keep nFirst in range.
void S3DMultiModelSerializer::AppendParticleInstances(uint32_t count, const S3DParticleVector* positions,
                                                      const S3DParticleInstanceEntry* entries, const int32_t*,
                                                      const ZGLColorEffect* colours, const S3DFloatMatrix* matrices) {
  if (count == 0 || positions == nullptr || entries == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  const uint32_t n = PrepareWorkInstances(count, colours);
  for (uint32_t k = 0; k < n; ++k) {
    m_arrayParticleMatrices[k] = EntryMatrix(positions[entries[k].nFirst], matrices != nullptr ? &matrices[k] : nullptr);
  }
  AppendWorkInstances(n);
}

}  // namespace ZorvikGL
