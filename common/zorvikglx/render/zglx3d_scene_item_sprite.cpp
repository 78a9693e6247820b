// ZorvikGL::S3DSceneItemSprite: transformations to and from the screen,
// the frame hook and the drawing in both modes.
#include "common/zorvikglx/render/zglx3d_scene_item_sprite.h"

#include <cmath>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikglx/render/zglx3d_scene_sprite.h"

namespace ZorvikGL {

// Converts points between a sprite's own coordinates and the scene's screen, and draws the sprite
// either as meshes standing in the scene or as a flat 2D layer. Both conversions and the drawing
// branch on m_nMode, and in screen mode all three take scale and centre from GetScreenLayer, so
// the pointer agrees with the picture. PrepareFrame comes before drawing and picking: it renders
// the sprite's buffer and registers the sprite with the scene sprite, whose picking goes through
// those registrations. The destructor withdraws the registration.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneItemSprite, "ZorvikGL::S3DSceneItemSprite", ZGLSpriteFormed)

namespace {

// The optional feature the extra draw feature is handed as.
constexpr int32_t kItemSpriteDrawFeature = 4;

S3DVector Column(const S3DMatrix& m, int column) { return {m.At(0, column), m.At(1, column), m.At(2, column)}; }

// Runs of consecutive entries that lie in the same root image, each added
// to buffer as one mesh.
void DrawListRuns(ZGLDrawImageParamList& list, S3DRenderBufferInterface* buffer, int view) {
  // Entries are not sorted, so the drawing order is kept: roots A, A, B, A give runs of 2, 1 and 1
  // entries, not one run of three A.
  const unsigned count = list.GetCount();
  unsigned first = 0;
  while (first < count) {
    ZGLImageRect region{};
    ZGLImageObject* image = list.GetImages()[first];
    ZGLImageObject* root = image != nullptr ? image->GetReferenceRegion(&region, -1) : nullptr;
    unsigned end = first + 1;
    while (end < count) {
      ZGLImageObject* next = list.GetImages()[end];
      // A null image also ends the run, and testing it first keeps GetReferenceRegion from being
      // called on it.
      if (next == nullptr || next->GetReferenceRegion(&region, -1) != root) {
        break;
      }
      ++end;
    }
    // Parameters, images and source rectangles are parallel arrays, so all three pointers advance
    // by the same first.
    const ZGLDrawImageParamList::MeshRun run = {buffer, 0, 0, view, end - first, list.GetParams() + first,
                                                list.GetImages() + first, list.GetSourceRects() + first};
    list.DrawRunAsMesh(run);
    first = end;
  }
}

}  // namespace

S3DSceneItemSprite::S3DSceneItemSprite() { m_flags |= flagPrepareFrame; }

S3DSceneItemSprite::~S3DSceneItemSprite() {
  S3DScene::Space* space = GetOwnerSpace();
  if (space == nullptr) {
    return;
  }
  if (auto* sceneSprite = vkl_cast<S3DSceneSprite>(space->GetScene())) {
    sceneSprite->ClearRegistration(this);
  }
  space->RemoveItem(this);
}

void S3DSceneItemSprite::PostUpdateRect(const ZGLRect*) {
  AutoLock lock(this, __LINE__);
  // updateAll also marks that the parent has been told: while the state stays so, further requests
  // end here and do not climb the tree again. Test and change happen under one lock.
  if (m_nUpdateState == updateAll) {
    return;
  }
  m_nUpdateState = updateAll;
  if (ZGLSprite* parent = GetParent()) {
    parent->PostUpdateRect(nullptr);
  }
}

int S3DSceneItemSprite::InvokeCommand(SSystem::SXMLDocument* element) {
  const int result = ZGLSpriteFormed::InvokeCommand(element);
  // 0 counts as handled. Otherwise the parent's answer replaces this one, which is returned only
  // when there is no parent.
  if (result == 0) {
    return 0;
  }
  ZGLSprite* parent = GetParent();
  return parent != nullptr ? parent->InvokeCommand(element) : result;
}

// The cast succeeds only for a scene that is itself a sprite, as S3DSceneSprite is. In another
// scene the item sprite has no parent, and its redraw requests and commands stop here.
ZGLSprite* S3DSceneItemSprite::GetParent() {
  S3DScene* scene = GetScene();
  return scene != nullptr ? vkl_cast<ZGLSprite>(scene) : nullptr;
}

S3DScene::Camera* S3DSceneItemSprite::GetViewingCamera(S3DScene* scene) const {
  if (auto* render = scene->GetRenderCamera() != nullptr ? vkl_cast<S3DScene::Camera>(scene->GetRenderCamera())
                                                         : nullptr) {
    return render;
  }
  return scene->GetCurrentCamera();
}

bool S3DSceneItemSprite::GetScreenLayer(double* g, ZGLDoublePoint* centre) {
  S3DScene* scene = GetScene();
  if (scene == nullptr || m_nReferenceWidth == 0) {
    return false;
  }
  S3DScene::ScreenParameter screen;
  scene->GetCurrentScreenParameter(&screen);
  // With m_dScreenScale 0.5, screen z 1280, zoom 1 and reference width 1280, g = 0.5 × 1280 × 2 ×
  // 1 / 1280 = 1. The width is the divisor, which is why 0 is refused above.
  const double scale = m_dScreenScale * screen.fpScreenZ * 2.0 * screen.fpZoom / m_nReferenceWidth;
  // g² above 1e-8 means |g| above 1e-4, whatever its sign; TransformToLocal divides by g. Written
  // as a negated test, it refuses NaN as well.
  if (!(scale * scale > kDegenerateScale)) {
    return false;
  }
  *g = scale;
  *centre = {screen.fpCenterX, screen.fpCenterY};
  return true;
}

// The outputs are written only on success, which ScreenToScene relies on when it passes its own
// point as local. Example: a ray from (0, 0, 0) along (0, 0, 1), position (-4, 0, 5), u = (2, 0,
// 0), v = (0, 1, 0) give the normal (0, 0, 2), t = 10 / 2 = 5, the offset (4, 0, 0) and local (8 ×
// 1 / 4, 0) = (2, 0). t may be negative; OfferPlaneHit rejects that itself.
bool S3DSceneItemSprite::HitPlane(const S3DVector& origin, const S3DVector& direction, const S3DMatrix& matrix,
                                  const S3DVector& position, double* distance, ZGLDoublePoint* local) {
  const S3DVector u = Column(matrix, 0);
  const S3DVector v = Column(matrix, 1);
  S3DVector normal;
  u.CrossProduct(normal, v);
  const double area = normal.Length();
  if (!(area > 0.0)) {
    return false;
  }
  // Dividing by area leaves the true cosine for a unit direction, so the parallel limit does not
  // depend on the sprite's size.
  const double cosine = direction.DotProduct(normal) / area;
  if (!(std::fabs(cosine) >= kParallelLimit)) {
    return false;
  }
  S3DVector toPlane;
  position.Subtract(toPlane, origin);
  // The normal is not of unit length, but its length cancels in this quotient.
  const double t = toPlane.DotProduct(normal) / direction.DotProduct(normal);
  S3DVector along;
  direction.Multiply(t, along);
  S3DVector hit;
  origin.Add(hit, along);
  S3DVector offset;
  hit.Subtract(offset, position);
  // The offset in the (possibly skewed) axes: the 2 × 2 Gram system.
  const double uu = u.DotProduct(u), uv = u.DotProduct(v), vv = v.DotProduct(v);
  const double ou = offset.DotProduct(u), ov = offset.DotProduct(v);
  // det equals area squared, so the area test above also guards this division. Skewed example: u =
  // (1, 0, 0), v = (1, 1, 0), offset (3, 2, 0) give uu 1, uv 1, vv 2, ou 3, ov 5, det 1 and the
  // point (6 - 5, 5 - 3) = (1, 2).
  const double det = uu * vv - uv * uv;
  *distance = t;
  *local = {(ou * vv - ov * uv) / det, (ov * uu - ou * uv) / det};
  return true;
}

bool S3DSceneItemSprite::SceneToScreen(S3DScene* scene, ZGLDoublePoint* point) {
  S3DScene::Camera* camera = GetViewingCamera(scene);
  // Without a camera the point stays as it is and the call still succeeds; ScreenToScene does the
  // same, so the two remain inverses.
  if (camera == nullptr) {
    return true;
  }
  S3DMatrix matrix;
  S3DVector position;
  GetGlobalTransformation(&matrix, &position);
  S3DVector world;
  matrix.TransformVector(world, {point->x, point->y, 0.0}).Add(world, position);
  S3DMatrix view;
  S3DVector eye;
  S3DScene::Camera::GetGlobalViewMatrix(&view, &eye, camera);
  S3DVector seen;
  // eye is subtracted after the view matrix is applied, so it is an offset in the camera's axes,
  // not a position in the world.
  view.TransformVector(seen, world).Subtract(seen, eye);
  S3DScene::ScreenParameter screen;
  scene->GetCurrentScreenParameter(&screen);
  // A screen z of 0 selects a parallel projection: depth plays no part, so a point behind the
  // camera is not refused here.
  if (screen.fpScreenZ == 0.0f) {
    point->x = screen.fpZoom / screen.fpPixelAspect * seen.x + screen.fpCenterX;
    point->y = screen.fpZoom * seen.y + screen.fpCenterY;
    return true;
  }
  if (!(seen.z > 0.0)) {
    return false;
  }
  // The depth test must come first, as f divides by seen.z. Screen z 1000, zoom 1 and depth 2000
  // give f = 0.5, so at pixel aspect 1 a point at x = 100 lands 50 from the centre.
  const double f = static_cast<double>(screen.fpScreenZ) * screen.fpZoom / seen.z;
  point->x = f / screen.fpPixelAspect * seen.x + screen.fpCenterX;
  point->y = f * seen.y + screen.fpCenterY;
  return true;
}

bool S3DSceneItemSprite::TransformToScreen(ZGLDoublePoint* point) {
  // All steps work on a copy, so a failed call leaves the caller's point unchanged.
  ZGLDoublePoint work = *point;
  if (!ZGLSprite::TransformToParent(&work)) {
    return false;
  }
  S3DScene* scene = GetScene();
  if (scene == nullptr) {
    *point = work;
    return true;
  }
  if (m_nMode == modeScreen) {
    double g = 0.0;
    ZGLDoublePoint centre{};
    if (!GetScreenLayer(&g, &centre)) {
      return false;
    }
    *point = {work.x * g + centre.x, work.y * g + centre.y};
    return true;
  }
  if (!SceneToScreen(scene, &work)) {
    return false;
  }
  *point = work;
  return true;
}

bool S3DSceneItemSprite::ScreenToScene(S3DScene* scene, ZGLDoublePoint* point) {
  S3DScene::Camera* camera = GetViewingCamera(scene);
  if (camera == nullptr) {
    return true;
  }
  S3DVector direction;
  S3DVector origin;
  const double xy[2] = {point->x, point->y};
  scene->GetScreenRay(&direction, &origin, xy, camera);
  S3DMatrix matrix;
  S3DVector position;
  GetGlobalTransformation(&matrix, &position);
  double distance = 0.0;
  // The distance is dropped here; where depth decides between sprites, OfferPlaneHit calls
  // HitPlane itself.
  return HitPlane(origin, direction, matrix, position, &distance, point);
}

// Takes the steps of TransformToScreen in reverse: the screen layer or the item's plane first,
// then the sprite's own placement through the base class. Without a scene only the base step is
// left.
bool S3DSceneItemSprite::TransformToLocal(ZGLDoublePoint* point) {
  ZGLDoublePoint work = *point;
  if (S3DScene* scene = GetScene()) {
    if (m_nMode == modeScreen) {
      double g = 0.0;
      ZGLDoublePoint centre{};
      if (!GetScreenLayer(&g, &centre)) {
        return false;
      }
      work = {(work.x - centre.x) / g, (work.y - centre.y) / g};
    } else if (!ScreenToScene(scene, &work)) {
      return false;
    }
  }
  if (!ZGLSprite::TransformToLocal(&work)) {
    return false;
  }
  *point = work;
  return true;
}

void S3DSceneItemSprite::PrepareFrame(S3DScene* scene) {
  PrepareRender();
  const int view = scene->GetCurrentView();
  const bool single = view == viewRight || view == viewLeft;
  Buffer* buffer = GetBuffer();
  // Both eyes are rendered only when the scene is not on a single eye's view; otherwise one
  // picture is enough. AfterDraw closes one UpdateBuffer before the next begins.
  if (!single && buffer != nullptr && buffer->GetLeftImage() != nullptr) {
    UpdateBuffer(viewRight);
    AfterDraw(viewRight);
    UpdateBuffer(viewLeft);
    AfterDraw(viewLeft);
  } else {
    UpdateBuffer(single ? view : viewMono);
    AfterDraw(single ? view : viewMono);
  }
  // AddRegistration appends without looking for duplicates. S3DSceneSprite::PrepareFrame empties
  // the list beforehand, so one call per preparation leaves one record.
  if (auto* sceneSprite = vkl_cast<S3DSceneSprite>(scene)) {
    sceneSprite->AddRegistration(this);
  }
}

void S3DSceneItemSprite::Draw(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  // Runs even for a hidden sprite or one without flagDraw; the test below skips only the sprite's
  // own picture and the listener.
  Item::Draw(scene, context, a, b);
  if (!IsVisible() || (m_flags & flagDraw) == 0) {
    return;
  }
  const int current = scene != nullptr ? scene->GetCurrentView() : viewMono;
  const int view = current == viewRight || current == viewLeft ? current : viewMono;
  // Pushed after the early return, so push and pop stay balanced. The listener is called inside
  // the pair, and a transformation it changes is undone together with the sprite's.
  context->PushTransformation();
  context->SetOptionalFeature(featureRenderPriority, m_nRenderPriority, nullptr, 0);
  if (m_pListener != nullptr) {
    m_pListener->OnBeforeDraw(scene, context, a, b);
  }
  if (m_nMode == modeScreen) {
    DrawOnScreen(context, view);
  } else {
    DrawInScene(scene, context, view, a, b);
  }
  if (m_pListener != nullptr) {
    m_pListener->OnAfterDraw(scene, context, a, b);
  }
  context->PopTransformation();
}

void S3DSceneItemSprite::DrawInScene(S3DScene*, S3DRenderContextInterface* context, int view, int, int) {
  const ZGLColorEffect effect = zglSceneDrawEffect(m_transform);
  const unsigned transparency = zglSceneBufferTransparency(m_transform.nTransparency);
  // An absolute item replaces the transformation in force, another is combined with it; the pop in
  // Draw restores the old one in both cases.
  if ((m_flags & flagAbsolute) != 0) {
    context->SetMatrixTransformation(m_transform.matRotation, m_transform.vPosition, &effect, transparency);
  } else {
    context->AddMatrixTransformation(m_transform.matRotation, m_transform.vPosition, &effect, transparency);
  }
  if (m_nExtraDrawFeature != 0) {
    context->SetOptionalFeature(kItemSpriteDrawFeature, m_nExtraDrawFeature, nullptr, 0);
  }
  DrawListIn3D(context, view);
}

// The sprite's image (its buffer's, for a buffered sprite), its children
// and its form's items, in its parent's coordinates at z = 0.
void S3DSceneItemSprite::DrawListIn3D(S3DRenderContextInterface* context, int view) {
  ZGLDrawImageParamList list;
  DrawToImageList(&list, nullptr, view);
  DrawListRuns(list, context, view);
}

void S3DSceneItemSprite::DrawOnScreen(S3DRenderContextInterface* context, int view) {
  double g = 0.0;
  ZGLDoublePoint centre{};
  if (!GetScreenLayer(&g, &centre)) {
    return;
  }
  // The same mapping as in TransformToScreen: g = 2 and centre (640, 360) put (10, 20) at (660,
  // 400). Change both together, or hits drift away from the picture.
  const ZGLAffine layer = {static_cast<float>(g), 0.0f, 0.0f, static_cast<float>(g), static_cast<float>(centre.x),
                           static_cast<float>(centre.y)};
  context->PushTransformation();
  context->AppendTransformation(&layer, zglSceneBufferTransparency(m_transform.nTransparency));
  // The qualified call runs ZGLSprite's own 2D drawing within the layer, not an override of it.
  ZGLSprite::Draw(context, nullptr, view);
  context->PopTransformation();
}

}  // namespace ZorvikGL
