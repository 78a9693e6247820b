// ZorvikGL::S3DCanvasSerializer: the canvas rows, the frame buffer, the
// draw list and effectors, hit testing and pointer routing.
#include "common/zorvikglx/render/zglx3d_canvas_serializer.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikglx/sprite/zglx_sprite_buffer.h"

namespace ZorvikGL {

// The canvas is a scene item and a sprite at once, and its pictures come from its controllers. The
// parameter setters mostly just store values; PrepareFrame then brings the frame buffer, the pivot
// and the plane flag in line with them and posts a repaint where controllers need one. DrawForm
// and ApplyFilters walk the controllers from last to first, while hit tests and pointer events
// walk from first to last and stop at the first drawer that answers. These walks hold
// m_csControllers, and where m_csCanvas is needed too it is taken second.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCanvasSerializer, "ZorvikGL::S3DCanvasSerializer",
                               &S3DSceneItemSprite::m_RuntimeClass, &S3DCanvasSerializer::CreateObject)
VKL_IMPLEMENT_INTERFACE_CLASS(S3DCanvasSerializer::ImageDrawer, "ZorvikGL::S3DCanvasSerializer::ImageDrawer")
VKL_IMPLEMENT_INTERFACE_CLASS(S3DCanvasSerializer::ImageEffector, "ZorvikGL::S3DCanvasSerializer::ImageEffector")

namespace {

using C = S3DSceneComposer;
using Controller = S3DSceneComposer::Controller;

constexpr uint32_t kSelectorAttributes = C::attrConstant1 | C::attrStringEnumeration | C::attrUIOnlyEnumeration;

// A row's index is its place in this table plus kItemRowCount, since the table is chained behind
// the item's own rows. The accessors switch on those indexes, so a new row needs the same place
// here and in the enum.
const S3DSceneComposer::PARAMETER_DESCRIPTOR kCanvasRows[] = {
    {u"canvas_width", C::typeInteger, C::attrConstant1, u"キャンバス幅", nullptr, 0.0, 1.0},
    {u"canvas_height", C::typeInteger, C::attrConstant1, u"キャンバス高さ", nullptr, 0.0, 1.0},
    {u"canvas_framebuffer", C::typeBoolean, C::attrConstant1 | C::attrDynamicValidation, u"フレームバッファ", nullptr,
     0.0, 1.0},
    {u"canvas_back_alpha", C::typeScalar, C::attrConstant1 | C::attrUIScalarSlider, u"背景アルファ", nullptr, 0.0, 1.0},
    {u"canvas_center", C::typeVector2, C::attrConstant1, u"中心", nullptr, 0.0, 1.0},
    {u"coords_mode", C::typeSelector, kSelectorAttributes | C::attrDynamicValidation, u"表示モード", nullptr, 0.0, 1.0},
    {u"depth_mask_op", C::typeSelector, kSelectorAttributes, u"深度バッファ操作", nullptr, 0.0, 1.0},
    {u"view3d_scale", C::typeScalar, C::attrConstant1, u"3D表示スケール", nullptr, 0.0, 1.0},
    {u"view2d_angle", C::typeScalar, C::attrConstant1 | C::attrUIScalarSlider, u"2D表示画角", nullptr, 1.0, 150.0},
    {u"fit_view_angle", C::typeBoolean, C::attrConstant1 | C::attrEditorCommand, u"画角を合わせる", nullptr, 0.0, 1.0},
    {u"fit_view_pos", C::typeBoolean, C::attrConstant1 | C::attrEditorCommand, u"位置を合わせる", nullptr, 0.0, 1.0},
};
// This catches a row added on one side only. It compares counts, so two swapped rows would still
// pass.
static_assert(sizeof(kCanvasRows) / sizeof(kCanvasRows[0]) ==
              S3DCanvasSerializer::kCanvasRowCount - S3DSceneComposer::ItemCommonSerializer::kItemRowCount);

// The index returned is the value the members store, so the order of the names is the order of the
// values. A null text and an unknown one both give -1.
int32_t FindText(const char16_t* const* names, int32_t count, const char16_t* text) {
  if (text == nullptr) {
    return -1;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (SSystem::SString::Compare(names[i], text) == 0) {
      return i;
    }
  }
  return -1;
}

void ListTexts(const char16_t* const* names, int32_t count, SSystem::SObjectArray<SSystem::SString>& out) {
  for (int32_t i = 0; i < count; ++i) {
    out.Add(new SSystem::SString(names[i]));
  }
}

// The pointer word's wheel delta, as a drawer takes it.
constexpr float kWheelUnit = 256.0f;

}  // namespace

// The place in each array is the stored value. The lengths 2 and 5 are written out again in the
// command getter, the command setter and the enumeration, and have to follow a change here.
const char16_t* const S3DCanvasSerializer::kCoordsModeNames[2] = {u"frame_3d", u"view_2d"};
const char16_t* const S3DCanvasSerializer::kDepthMaskNames[5] = {u"default", u"write", u"no_write", u"no_write_gt",
                                                                 u"no_test"};

const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DCanvasSerializer::kCanvasTable = {
    &S3DSceneComposer::ItemCommonSerializer::kItemTable, kCanvasRowCount - kItemRowCount, kCanvasRows};

S3DCanvasSerializer::S3DCanvasSerializer() : S3DSceneComposerItemJoin(u"canvas", &kCanvasTable) {
  m_flags |= flagPrepareFrame | flagUpdate;
  m_param.nSpriteFlags |= spriteFlagScenePlane;
  m_nRenderClass = kCanvasRenderClass;
  // The members derived from the width and the angle start in step with the defaults; later
  // SetIntegerParameter and SetView2DAngle keep them so.
  m_nReferenceWidth = m_nCanvasWidth;
  // Dividing by 360 instead of 180 takes half the angle in radians: 90 degrees give tan(45
  // degrees), which is 1.
  m_dScreenScale = std::tan(m_dView2DAngle * std::numbers::pi / 360.0);
}

S3DCanvasSerializer::~S3DCanvasSerializer() {
  m_imageWork.ReleaseBuffer();
  // The controllers go before the sprite part, whose lock they may reach.
  while (GetControllerCount() != 0) {
    // Removing from the end leaves the indexes of the remaining controllers as they are.
    RemoveController(GetControllerCount() - 1);
  }
}

VKLObject* S3DCanvasSerializer::CreateObject() { return static_cast<S3DScene::Item*>(new S3DCanvasSerializer); }

// The pivot is the middle of the canvas moved by the centre row: 800 x 600 with a centre of (10,
// -20) gives (410, 280).
ZGLDoublePoint S3DCanvasSerializer::GetPivot() const {
  return {m_nCanvasWidth * 0.5 + m_ptCenter.x, m_nCanvasHeight * 0.5 + m_ptCenter.y};
}

bool S3DCanvasSerializer::IsImageSizeAllowed(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > SSystem::kMaxImageSide || height > SSystem::kMaxImageSide) {
    return false;
  }
  // The byte count is taken in 64 bits, so the product cannot overflow before it is compared with
  // the cap.
  return static_cast<int64_t>(width) * height * 4 <= SSystem::kMaxImageBlockBytes;
}

// A null buffer asks for the size needed. With a buffer, a size other than that of a point copies
// nothing and returns 0.
uint32_t S3DCanvasSerializer::GetPointBinary(const ZGLDoublePoint& point, void* buffer, uint32_t bytes) {
  if (buffer == nullptr) {
    return sizeof(point);
  }
  if (bytes != sizeof(point)) {
    return 0;
  }
  std::memcpy(buffer, &point, sizeof(point));
  return sizeof(point);
}

// Unlike in the getter, null data is no size query: it returns 0 and leaves the point unchanged.
uint32_t S3DCanvasSerializer::SetPointBinary(ZGLDoublePoint& point, const void* data, uint32_t bytes) {
  if (data == nullptr || bytes != sizeof(point)) {
    return 0;
  }
  std::memcpy(&point, data, sizeof(point));
  return sizeof(point);
}

// A null controller, a disabled one and one that draws nothing all come back as null, so the walks
// over the list need a single test.
S3DCanvasSerializer::ImageDrawer* S3DCanvasSerializer::AsDrawer(Controller* controller) {
  return controller != nullptr && controller->IsEnabled() ? vkl_cast<ImageDrawer>(controller) : nullptr;
}

// This tells just that the controller is an enabled effector. Whether it has an effect at the
// moment is asked separately with IsEffective.
S3DCanvasSerializer::ImageEffector* S3DCanvasSerializer::AsEffector(Controller* controller) {
  return controller != nullptr && controller->IsEnabled() ? vkl_cast<ImageEffector>(controller) : nullptr;
}

// ---- parameters

double S3DCanvasSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    // The alpha is kept as a byte, so it may read back slightly changed: 0.5 is stored as 128 and
    // returned as about 0.502.
    case rowBackAlpha: return m_nBackAlpha / 255.0;
    case rowView3DScale: return m_dView3DScale;
    case rowView2DAngle: return m_dView2DAngle;
    default: return ItemCommonSerializer::GetScalarParameter(index);
  }
}

int32_t S3DCanvasSerializer::GetIntegerParameter(uint32_t index) {
  switch (index) {
    case rowCanvasWidth: return m_nCanvasWidth;
    case rowCanvasHeight: return m_nCanvasHeight;
    default: return ItemCommonSerializer::GetIntegerParameter(index);
  }
}

bool S3DCanvasSerializer::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowFrameBuffer: return m_flagFrameBuffer;
    // The two fit rows are commands without a state of their own, so they read as false.
    case rowFitViewAngle:
    case rowFitViewPosition: return false;
    default: return ItemCommonSerializer::GetBooleanParameter(index);
  }
}

const char16_t* S3DCanvasSerializer::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowCoordsMode: return m_nMode >= 0 && m_nMode < 2 ? kCoordsModeNames[m_nMode] : nullptr;
    case rowDepthMaskOp:
      return m_nExtraDrawFeature >= 0 && m_nExtraDrawFeature < 5 ? kDepthMaskNames[m_nExtraDrawFeature] : nullptr;
    default: return ItemCommonSerializer::GetCommandParameter(index);
  }
}

uint32_t S3DCanvasSerializer::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  return index == rowCenter ? GetPointBinary(m_ptCenter, buffer, bytes)
                            : ItemCommonSerializer::GetBinaryParameter(buffer, bytes, index);
}

void S3DCanvasSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowBackAlpha: SetBackAlpha(value); return;
    case rowView3DScale:
      m_dView3DScale = value;
      // The stored matrix contains the scale, so it has to be built again when the scale changes.
      ApplyRotationZoom();
      return;
    case rowView2DAngle: SetView2DAngle(value); return;
    default: ItemCommonSerializer::SetScalarParameter(index, value); return;
  }
}

void S3DCanvasSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  switch (index) {
    // The reference width follows the canvas width. The buffer is not touched here:
    // UpdateFrameBuffer finds the new size at the next PrepareFrame.
    case rowCanvasWidth:
      m_nCanvasWidth = value;
      m_nReferenceWidth = value;
      return;
    case rowCanvasHeight: m_nCanvasHeight = value; return;
    default: ItemCommonSerializer::SetIntegerParameter(index, value); return;
  }
}

void S3DCanvasSerializer::SetBooleanParameter(uint32_t index, bool value) {
  switch (index) {
    case rowFrameBuffer: m_flagFrameBuffer = value; return;
    // Writing the row runs the command whatever the value is, false included.
    case rowFitViewAngle: FitViewAngle(); return;
    case rowFitViewPosition: FitViewPosition(); return;
    default: ItemCommonSerializer::SetBooleanParameter(index, value); return;
  }
}

void S3DCanvasSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowCoordsMode) {
    const int32_t mode = FindText(kCoordsModeNames, 2, text);
    if (mode >= 0) {
      m_nMode = mode;
    }
    // The division by the 3D scale applies in one mode and not in the other, so the matrix is
    // built again after a switch. An unknown name keeps the old mode.
    ApplyRotationZoom();
    return;
  }
  if (index == rowDepthMaskOp) {
    const int32_t operation = FindText(kDepthMaskNames, 5, text);
    if (operation >= 0) {
      m_nExtraDrawFeature = operation;
    }
    return;
  }
  ItemCommonSerializer::SetCommandParameter(index, text);
}

uint32_t S3DCanvasSerializer::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  return index == rowCenter ? SetPointBinary(m_ptCenter, data, bytes)
                            : ItemCommonSerializer::SetBinaryParameter(index, data, bytes);
}

bool S3DCanvasSerializer::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowCoordsMode) {
    ListTexts(kCoordsModeNames, 2, names);
    return true;
  }
  if (index == rowDepthMaskOp) {
    ListTexts(kDepthMaskNames, 5, names);
    return true;
  }
  return ItemCommonSerializer::GetParameterEnumeration(index, names);
}

bool S3DCanvasSerializer::IsParameterValidation(uint32_t index) {
  const bool scene = m_nMode == modeScene;
  // The first group are inherited rows that the canvas turns off. The depth operation applies in
  // scene mode without a frame buffer, the 3D scale in scene mode, and the 2D angle with its fit
  // command outside it. The remaining rows are valid up to kCanvasRowCount, without asking the
  // base.
  switch (index) {
    case rowForceToon:
    case rowForceBorder:
    case rowFreeToon:
    case rowFreeBorder:
    case rowUseCollision:
    case rowHideNear:
    case rowHideFar: return false;
    case rowDepthMaskOp: return !m_flagFrameBuffer && scene;
    case rowView3DScale: return scene;
    case rowView2DAngle:
    case rowFitViewAngle: return !scene;
    default: return index < kCanvasRowCount;
  }
}

const char16_t* S3DCanvasSerializer::GetCategoryName(uint32_t category) {
  return category == 1 ? u"キャンバス" : ItemCommonSerializer::GetCategoryName(category);
}

void S3DCanvasSerializer::SetBackAlpha(double value) {
  const double scaled = std::nearbyint(value * 255.0);
  // The limits are tested before the cast: 1.2 gives 306 and becomes 255, -0.3 becomes 0, and a
  // value that is not a number fails both tests and becomes 0 as well.
  m_nBackAlpha = static_cast<uint8_t>(scaled >= 255.0 ? 255 : (scaled > 0.0 ? static_cast<int>(scaled) : 0));
  // The alpha goes into the top byte over black: 128 gives 0x80000000. A picture already in the
  // buffer has the old background in it, hence the repaint after this.
  SetFillBackColor(static_cast<uint32_t>(m_nBackAlpha) << 24, true);
  PostUpdateRect(nullptr);
}

// The angle and m_dScreenScale belong together, so changes of the angle, FitViewAngle's too, go
// through here.
void S3DCanvasSerializer::SetView2DAngle(double degrees) {
  m_dView2DAngle = degrees;
  m_dScreenScale = std::tan(degrees * std::numbers::pi / 360.0);
}

// ---- the local matrix

void S3DCanvasSerializer::SetLocalMatrix(const S3DMatrix& matrix) {
  CommonSerializer::SetLocalMatrix(matrix);
  if (m_nMode != modeScene) {
    return;
  }
  // In scene mode the record holds the matrix divided by the 3D scale: an identity at a scale of
  // 20 is stored with 0.05 on its diagonal. Code that reads the record gets the divided matrix,
  // not the one passed in.
  S3DMatrix& stored = GetWritableTransformRecord().matRotation;
  // The loop counts on the nine elements lying one after another from m11 on.
  for (int i = 0; i < 9; ++i) {
    (&stored.m11)[i] /= m_dView3DScale;
  }
}

void S3DCanvasSerializer::ApplyRotationZoom() {
  // The division below relies on this call having written the rotation anew. Applied to a matrix
  // already divided, it would shrink the canvas a little more each time.
  ItemCommonSerializer::ApplyRotationZoom();
  if (m_nMode != modeScene) {
    return;
  }
  S3DMatrix& stored = GetWritableTransformRecord().matRotation;
  for (int i = 0; i < 9; ++i) {
    (&stored.m11)[i] /= m_dView3DScale;
  }
}

void S3DCanvasSerializer::FitViewAngle() {
  S3DSceneComposer::Composition* composition = GetComposition();
  S3DSceneComposer::CompositionInfo* info = composition != nullptr ? composition->GetInfo() : nullptr;
  if (info == nullptr) {
    return;
  }
  const S3DScene::ScreenParameter& screen = info->m_screen;
  // Half the screen's width over its distance is the tangent of half the angle, so a centre of 960
  // at a distance of 960 gives 90 degrees.
  SetView2DAngle(2.0 * std::atan(static_cast<double>(screen.fpCenterX) / screen.fpScreenZ) * 180.0 / std::numbers::pi);
}

// The scene's current camera comes first; the default camera named in the composition's info is
// the fallback. An item of that name that is no camera gives null. The composition itself must not
// be null.
S3DScene::Camera* S3DCanvasSerializer::FindFitCamera(S3DSceneComposer::Composition* composition) {
  if (S3DScene* scene = composition->GetScene()) {
    if (S3DScene::Camera* camera = scene->GetCurrentCamera()) {
      return camera;
    }
  }
  S3DSceneComposer::CompositionInfo* info = composition->GetInfo();
  if (info == nullptr || info->m_strDefaultCamera.GetLength() == 0) {
    return nullptr;
  }
  S3DSceneComposer::ItemSerializer* item = composition->FindItem(info->m_strDefaultCamera.GetString());
  return item != nullptr ? vkl_cast<S3DScene::Camera>(item) : nullptr;
}

void S3DCanvasSerializer::FitViewPosition() {
  if (m_nMode != modeScreen) {
    return;
  }
  S3DSceneComposer::Composition* composition = GetComposition();
  S3DSceneComposer::CompositionInfo* info = composition != nullptr ? composition->GetInfo() : nullptr;
  // A non-null info implies a non-null composition, which FindFitCamera needs.
  S3DScene::Camera* camera = info != nullptr ? FindFitCamera(composition) : nullptr;
  if (camera == nullptr) {
    return;
  }
  const S3DScene::ScreenParameter& screen = info->m_screen;
  const double screenZ = screen.fpScreenZ;
  // This is the distance at which the canvas fills the 2D angle. With a canvas of 960 on a screen
  // of 1920, a centre and screen distance of 960 and an angle of 90 degrees, it is 0.5 * 960 / (1
  // / 1) = 480. If the 2D angle equals the camera's, the divisor is 1 and the width ratio alone
  // decides. The cast keeps the ratio from being an integer division.
  const double distance = (static_cast<double>(m_nCanvasWidth) / info->m_nScreenWidth) * screenZ /
                          (std::tan(m_dView2DAngle * std::numbers::pi / 360.0) / (screen.fpCenterX / screenZ));
  S3DMatrix view;
  S3DVector eye;
  S3DScene::Camera::GetGlobalViewMatrix(&view, &eye, camera);
  S3DMatrix inverse;
  inverse.Inverse(view);
  // The view-space point (−w / 2, −h / 2, D) in the world: the camera's eye
  // plus the view axes' turn of that point.
  const S3DVector offset{eye.x - m_nCanvasWidth / 2, eye.y - m_nCanvasHeight / 2, eye.z + distance};
  S3DVector position;
  inverse.TransformVector(position, offset);
  S3DScene::TransformRecord& record = GetWritableTransformRecord();
  record.vPosition = position;
  // The inverse goes in without the division by the 3D scale, since this code runs outside scene
  // mode. TakeApart gets the same matrix, so the item's parts describe the rotation stored here.
  record.matRotation = inverse;
  record.flagsChanged |= setMatrix | setPosition;
  TakeApart(inverse);
}

// ---- the frame work

void S3DCanvasSerializer::UpdateFrameBuffer() {
  // Switching the row off gives the buffer back at the next frame.
  if (!m_flagFrameBuffer) {
    if (IsBuffered()) {
      ReleaseBuffer();
    }
    return;
  }
  if (Buffer* buffer = GetBuffer()) {
    const ZGLSize size = buffer->GetFinalImage(viewMono)->GetSize();
    const bool stereo = buffer->GetLeftImage() != nullptr;
    // A buffer of another size or another stereo state is released, and the code below then makes
    // a new one. One that fits is kept together with its picture.
    if (size.w != m_nCanvasWidth || size.h != m_nCanvasHeight || stereo != m_flagStereo) {
      ReleaseBuffer();
    }
  }
  if (IsBuffered()) {
    return;
  }
  if (!IsImageSizeAllowed(m_nCanvasWidth, m_nCanvasHeight)) {
    // A refused size is tried again each frame, so the size last traced is remembered and one bad
    // size writes one line. By now a buffer of the old size is already released, so the canvas
    // goes on without one.
    if (m_nTracedWidth != m_nCanvasWidth || m_nTracedHeight != m_nCanvasHeight) {
      SSystem::Trace("S3DCanvasSerializer: a %d x %d canvas gets no frame buffer\n", m_nCanvasWidth, m_nCanvasHeight);
      m_nTracedWidth = m_nCanvasWidth;
      m_nTracedHeight = m_nCanvasHeight;
    }
    return;
  }
  CreateBuffer(m_nCanvasWidth, m_nCanvasHeight, 0, 32, kCanvasImageFlags, false, m_flagStereo, 1);
  // A new buffer has neither the background colour nor a picture yet, so both are asked for at
  // once.
  SetFillBackColor(static_cast<uint32_t>(m_nBackAlpha) << 24, true);
  PostUpdateRect(nullptr);
}

void S3DCanvasSerializer::KeepPivot() {
  const ZGLDoublePoint pivot = GetPivot();
  // The exact comparison is enough: the same width, height and centre give the same pivot, and
  // SetCenterPosition runs just when one of them has changed it.
  if (m_param.vCenter.x == pivot.x && m_param.vCenter.y == pivot.y) {
    return;
  }
  SetCenterPosition(pivot.x, pivot.y);
}

bool S3DCanvasSerializer::HasRepaintingController() {
  // The list changes under the controller lock: held here too, before the
  // canvas lock as everywhere.
  SSystem::SCriticalSection::Scope controllers(m_csControllers);
  SSystem::SCriticalSection::Scope canvas(m_csCanvas);
  const uint32_t count = m_arrayControllers.GetLength();
  for (uint32_t i = 0; i < count; ++i) {
    Controller* controller = m_arrayControllers[i];
    // A drawer counts even if its picture is unchanged, because it is not asked. One enabled
    // drawer thus has a buffered canvas repainted every frame, while an effector counts only while
    // it is effective.
    if (AsDrawer(controller) != nullptr) {
      return true;
    }
    ImageEffector* effector = AsEffector(controller);
    if (effector != nullptr && effector->IsEffective()) {
      return true;
    }
  }
  return false;
}

void S3DCanvasSerializer::PrepareFrame(S3DScene* scene) {
  // The buffer, the pivot and the plane flag are settled and the repaint is posted before the
  // sprite's own PrepareFrame at the end, which therefore works with this frame's values.
  UpdateFrameBuffer();
  KeepPivot();
  if (m_nMode == modeScene) {
    m_param.nSpriteFlags |= spriteFlagScenePlane;
  } else {
    m_param.nSpriteFlags &= ~spriteFlagScenePlane;
  }
  if (m_flagFrameBuffer && HasRepaintingController()) {
    PostUpdateRect(nullptr);
  }
  S3DSceneItemSprite::PrepareFrame(scene);
}

void S3DCanvasSerializer::NotifyControllers(S3DScene* scene, uint64_t view, ZGLSecondaryViewProducer* producer) {
  if (scene != nullptr) {
    if (SSystem::SSharableMutex* mutex = scene->GetSharedMutex()) {
      // The scene's mutex is put in place before the base notifies the controllers, so that it is
      // there when they want to lock. Without a scene or a mutex, the lock set earlier stays.
      m_pLock = mutex;
    }
  }
  ItemCommonSerializer::NotifyControllers(scene, view, producer);
}

// The three scene lock functions are passed to the sprite side, so the item and the sprite share
// one lock. The qualified names call exactly that class's functions.
int S3DCanvasSerializer::LockScene(int64_t milliseconds) { return ZGLSprite::Lock(milliseconds); }

int S3DCanvasSerializer::UnlockScene() { return ZGLSprite::Unlock(); }

int S3DCanvasSerializer::GetSceneLockCount() { return ZGLSprite::GetLockCount(); }

// ---- the sprite side

void S3DCanvasSerializer::DrawForm(ZGLDrawImageParamList* list) {
  SSystem::SCriticalSection::Scope controllers(m_csControllers);
  SSystem::SCriticalSection::Scope canvas(m_csCanvas);
  // With three controllers the order is 2, 1, 0, the reverse of the hit test's, so the one
  // appended last is the first to be asked about the pointer. Testing before the decrement keeps
  // the unsigned index from wrapping on an empty list.
  for (uint32_t i = m_arrayControllers.GetLength(); i-- > 0;) {
    if (ImageDrawer* drawer = AsDrawer(m_arrayControllers[i])) {
      drawer->AppendDrawing(list);
    }
  }
}

ZGLImageObject* S3DCanvasSerializer::ApplyFilters(ZGLPaintContextInterface* context, ZGLImageObject* target,
                                                  ZGLImageObject* source) {
  // The picture passes from effector to effector, and no effector is given its own input as
  // output. The first writes to target, the second from target to the work image, the third back
  // to target. The result is therefore source without effectors, target after one or three and
  // m_imageWork after two, if each returns its output. The caller has to use the returned image
  // and not assume target.
  ZGLImageObject* current = source;
  SSystem::SCriticalSection::Scope controllers(m_csControllers);
  for (uint32_t i = m_arrayControllers.GetLength(); i-- > 0;) {
    ImageEffector* effector = AsEffector(m_arrayControllers[i]);
    if (effector == nullptr || !effector->IsEffective()) {
      continue;
    }
    ZGLImageObject* output = target;
    // The work image is needed just when the current picture is in target, so a single effector
    // never has it created. It is then kept for later frames until the canvas size changes.
    if (current == target) {
      if (m_imageWork.GetWidth() != m_nCanvasWidth || m_imageWork.GetHeight() != m_nCanvasHeight) {
        // The work image lives where the buffer does (on the device for
        // the buffers the canvas makes).
        Buffer* buffer = GetBuffer();
        // Of the buffer's flags only the device bit is taken over.
        const uint64_t flags = buffer != nullptr ? buffer->GetBufferFlags() & bufferOnDeviceOnly : kCanvasImageFlags;
        m_imageWork.ReleaseBuffer();
        m_imageWork.CreateBuffer(m_nCanvasWidth, m_nCanvasHeight, 0, 32, flags);
      }
      output = &m_imageWork;
    }
    current = effector->ApplyEffect(context, output, current);
  }
  return current;
}

ZGLSprite* S3DCanvasSerializer::GetHitSpriteAt(ZGLDoublePoint* point) {
  if (ZGLSprite* child = ZGLSpriteFormed::GetHitSpriteAt(point)) {
    return child;
  }
  // Child sprites come before the drawers. A drawer is not a sprite itself, so a hit on one is
  // reported as a hit on the canvas.
  return HitTestDrawers(*point) ? this : nullptr;
}

bool S3DCanvasSerializer::IsHitSprite(double x, double y) {
  return ZGLSpriteFormed::IsHitSprite(x, y) || HitTestDrawers({x, y});
}

bool S3DCanvasSerializer::HitTestDrawers(const ZGLDoublePoint& point) {
  return RouteToDrawers([&](ImageDrawer* drawer) { return drawer->HitTest(point); });
}

template <class Handler>
bool S3DCanvasSerializer::RouteToDrawers(Handler&& handler) {
  // The handler runs while the controller lock is held, so the list cannot change under it. Its
  // first true ends the walk and becomes the result; a handler that returns false throughout
  // reaches every enabled drawer.
  SSystem::SCriticalSection::Scope controllers(m_csControllers);
  const uint32_t count = m_arrayControllers.GetLength();
  for (uint32_t i = 0; i < count; ++i) {
    ImageDrawer* drawer = AsDrawer(m_arrayControllers[i]);
    if (drawer != nullptr && handler(drawer)) {
      return true;
    }
  }
  return false;
}

int S3DCanvasSerializer::ButtonOf(uint64_t flags) {
  // The button number is in bits 16 to 23: 0x20000 gives 2. Numbers other than 1 and 2 become 0,
  // so 0x30000 gives 0.
  const int button = static_cast<int>((flags >> 16) & 0xFF);
  return button == 1 || button == 2 ? button : 0;
}

bool S3DCanvasSerializer::OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  // The drawers take float coordinates. An event none of them takes goes on to the base with the
  // original doubles, and one that is taken does not reach the base.
  if (RouteToDrawers([&](ImageDrawer* drawer) { return drawer->OnMouseMove(fx, fy); })) {
    return true;
  }
  return ZGLSpriteFormed::OnMouseMove(x, y, flags, extra);
}

void S3DCanvasSerializer::OnMouseLeave(uint64_t flags, uint64_t extra) {
  // Returning false keeps the walk going, so that every enabled drawer learns that the pointer has
  // left, and the base is told as well.
  RouteToDrawers([](ImageDrawer* drawer) {
    drawer->OnMouseLeave();
    return false;
  });
  ZGLSpriteFormed::OnMouseLeave(flags, extra);
}

bool S3DCanvasSerializer::OnMouseWheel(int delta, double x, double y, uint64_t flags, uint64_t extra) {
  // A delta of 256 reaches the drawers as 1.0 and one of -128 as -0.5. The base gets the undivided
  // delta.
  const float fx = static_cast<float>(x), fy = static_cast<float>(y), d = static_cast<float>(delta) / kWheelUnit;
  if (RouteToDrawers([&](ImageDrawer* drawer) { return drawer->OnMouseWheel(fx, fy, d); })) {
    return true;
  }
  return ZGLSpriteFormed::OnMouseWheel(delta, x, y, flags, extra);
}

bool S3DCanvasSerializer::OnButtonDown(double x, double y, uint64_t flags, uint64_t extra) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const int button = ButtonOf(flags);
  if (RouteToDrawers([&](ImageDrawer* drawer) { return drawer->OnButtonDown(fx, fy, button); })) {
    return true;
  }
  return ZGLSpriteFormed::OnButtonDown(x, y, flags, extra);
}

bool S3DCanvasSerializer::OnButtonUp(double x, double y, uint64_t flags, uint64_t extra) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const int button = ButtonOf(flags);
  // No record is kept of who took the press. The release goes to the first drawer that accepts it,
  // which may be another one than took the button down.
  if (RouteToDrawers([&](ImageDrawer* drawer) { return drawer->OnButtonUp(fx, fy, button); })) {
    return true;
  }
  return ZGLSpriteFormed::OnButtonUp(x, y, flags, extra);
}

}  // namespace ZorvikGL
