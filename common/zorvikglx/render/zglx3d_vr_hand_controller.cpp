// ZorvikGL::S3DVRHandController: a tracked hand as pointer and buttons.
#include "common/zorvikglx/render/zglx3d_vr_hand_controller.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_system_lock_scope.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/zgl_vr_view_producer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_common_serializer.h"
#include "common/zorvikgl/scene/s3d_vr_controller_model_serializer.h"
#include "common/zorvikglx/render/zglx3d_scene_sprite.h"

namespace ZorvikGL {

namespace {

constexpr uint32_t kCursorFlagsSet = 0x41;
constexpr uint32_t kCursorFlagsCleared = 0x10;
// Cast to int for ChangePriority this becomes -2147483647, one above the smallest int.
constexpr uint32_t kCursorPriority = 0x80000001u;
constexpr uint32_t kRowPosition = 0;
constexpr uint32_t kRowRotation = 1;

S3DVector Cross(const S3DVector& a, const S3DVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const S3DVector& a, const S3DVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
S3DVector Minus(const S3DVector& a, const S3DVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
S3DVector Along(const S3DVector& from, const S3DVector& direction, double length) {
  return {from.x + direction.x * length, from.y + direction.y * length, from.z + direction.z * length};
}
double Length(const S3DVector& v) { return std::sqrt(Dot(v, v)); }

}  // namespace

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DVRHandController, "ZorvikGL::S3DVRHandController",
                               &S3DSceneComposer::Controller::m_RuntimeClass, &S3DVRHandController::CreateObject)

S3DVRHandController::S3DVRHandController() : Controller(u"vr_hand_controller") {
  ZGLSprite::Parameter parameter = m_cursor.GetParameter();
  // Other flags are kept: 0x30 becomes 0x71 with the set bits and 0x61 after clearing 0x10.
  parameter.nFlags = (parameter.nFlags | kCursorFlagsSet) & ~kCursorFlagsCleared;
  m_cursor.SetParameter(parameter);
  m_cursor.ChangePriority(static_cast<int>(kCursorPriority));
}

S3DVRHandController::~S3DVRHandController() {
  // The cursor is a member of this controller, so a sprite it hangs on must drop it before it is
  // destroyed, or that sprite would keep a pointer to a dead child.
  if (ZGLSprite* parent = m_cursor.GetParent()) {
    parent->RemoveChild(&m_cursor);
  }
}

VKLObject* S3DVRHandController::CreateObject() { return new S3DVRHandController; }

void S3DVRHandController::SetGroup(ButtonGroup& group, const uint32_t* numbers, uint32_t count) {
  // Numbers beyond kMaxGroupButtons are dropped silently. A null list empties the group whatever
  // the count says, and the copy below then moves nothing.
  group.count = numbers != nullptr ? std::min(count, kMaxGroupButtons) : 0;
  std::copy(numbers, numbers + group.count, group.numbers);
}

void S3DVRHandController::SetPrimaryButtons(const uint32_t* numbers, uint32_t count) {
  SetGroup(m_primary, numbers, count);
}

void S3DVRHandController::SetSecondaryButtons(const uint32_t* numbers, uint32_t count) {
  SetGroup(m_secondary, numbers, count);
}

void S3DVRHandController::SetCameraOverride(S3DScene::Camera* camera) {
  // The same lock is held in Point while HitSpritePlanes reads the override and the planes.
  SSystem::SystemLockScope hold;
  m_refCameraOverride = camera;
}

// The plane starts at origin and is spanned by u and v, each covering one unit of the sprite's
// coordinates on its axis. These vectors are compared with a ray in camera space when a camera is
// in use. An entry whose sprite has died is passed over but stays until ClearSpritePlanes.
void S3DVRHandController::AddSpritePlane(ZGLSprite* sprite, const S3DVector& origin, const S3DVector& u,
                                         const S3DVector& v) {
  SSystem::SystemLockScope hold;
  m_planes.push_back(SPRITE_PLANE{SSystem::SSmartReference<ZGLSprite>(sprite), origin, u, v});
}

void S3DVRHandController::ClearSpritePlanes() {
  SSystem::SystemLockScope hold;
  m_planes.clear();
}

// Stores a copy of the event for the button, or removes the entry if the event is null. The table
// grows to the highest number used, and the places between stay null. Returns false for a number
// out of range.
bool S3DVRHandController::SetInputEvent(uint32_t button, const InputEvent* event) {
  if (button >= kMaxButtons) {
    return false;
  }
  SSystem::SCriticalSection::Scope hold(m_lock);
  if (m_inputEvents.size() <= button) {
    m_inputEvents.resize(button + 1);
  }
  m_inputEvents[button] = event != nullptr ? std::make_unique<InputEvent>(*event) : nullptr;
  return true;
}

// Copies the entry out under the lock, so the caller can use it after the table has changed.
// Returns 0 when found; with 1 the output is untouched.
uint32_t S3DVRHandController::GetInputEvent(uint32_t button, InputEvent& out) {
  if (button >= kMaxButtons) {
    return 1;
  }
  SSystem::SCriticalSection::Scope hold(m_lock);
  if (button >= m_inputEvents.size() || m_inputEvents[button] == nullptr) {
    return 1;
  }
  const InputEvent& entry = *m_inputEvents[button];
  out.device = entry.device;
  out.deviceNumber = entry.deviceNumber;
  out.code = entry.code;
  out.name = entry.name;
  return 0;
}

// Reads the hand's buttons and pose, moves the owning item with it, points if asked to and then
// sends the button changes. Without a producer nothing changes, not even the stored buttons.
void S3DVRHandController::OnUpdate(S3DScene* context, S3DSceneComposer::ItemSerializer* item, uint32_t) {
  if (m_pProducer == nullptr) {
    return;
  }
  // Kept before the new state is read: a press or release is recognised further on as a bit that
  // differs between the two.
  const uint64_t previous = m_buttons;
  S3DVRPose pose;
  // A negative device index leaves the pose unfilled, so it has to start from a reset state.
  pose.Reset();
  {
    SSystem::SCriticalSection::Scope hold(m_pProducer->GetLock());
    m_buttons = m_pProducer->GetDeviceState(m_nRoleSlot).Buttons();
    if (m_nDeviceIndex >= 0) {
      m_pProducer->GetDevicePose(pose, static_cast<unsigned>(m_nDeviceIndex));
    }
  }
  if (auto* owner = item != nullptr ? vkl_cast<S3DSceneComposer::CommonSerializer>(item) : nullptr) {
    // Rotation and position are taken separately: a hand that has lost only its position still
    // turns at the last place it was given.
    if ((pose.flagsStatus & S3DVRPose::rotationValid) != 0) {
      S3DMatrix rotation;
      pose.GetRotation(rotation);
      owner->SetMatrixParameter(kRowRotation, rotation);
    }
    if ((pose.flagsStatus & S3DVRPose::positionValid) != 0) {
      owner->SetVectorParameter(kRowPosition, {pose.position[0], pose.position[1], pose.position[2]});
    }
    // Pointing needs both, as a ray with a stale origin or direction would hit the wrong sprite.
    constexpr uint32_t tracked = S3DVRPose::rotationValid | S3DVRPose::positionValid;
    if (m_bPointing && (pose.flagsStatus & tracked) == tracked) {
      Point(context, *owner, item, previous);
    }
  }
  // Sent even without an item or a tracked pose. A button that is in a group and also in the table
  // takes part in both.
  SendTableEvents(previous);
}

// Builds a ray from the controller's tip, finds the nearest sprite among the scene's and the
// sprite planes, and passes hover, movement and button changes to it.
void S3DVRHandController::Point(S3DScene* context, S3DSceneComposer::CommonSerializer& owner, S3DSceneComposer::ItemSerializer* item,
                                uint64_t previous) {
  S3DMatrix global;
  S3DVector at;
  owner.GetItemTransformation(global, at);
  ZGLVRViewProducer::DEVICE_COMPONENTS components;
  m_pProducer->GetDeviceComponents(components, m_nRoleSlot);
  S3DMatrix tipTurn;
  tipTurn.SetIdentity();
  if ((components.tipPose.flagsStatus & S3DVRPose::rotationValid) != 0) {
    components.tipPose.GetRotation(tipTurn);
  }
  S3DVector tip{0.0, 0.0, 0.0};
  if ((components.tipPose.flagsStatus & S3DVRPose::positionValid) != 0) {
    tip = {components.tipPose.position[0], components.tipPose.position[1], components.tipPose.position[2]};
  }
  S3DMatrix turn;
  // The tip's turn applies first and the item's second, which takes m_vPointing from the tip's
  // frame through the hand's into the scene's.
  global.Multiply(turn, tipTurn);
  S3DVector direction, offset;
  turn.TransformVector(direction, m_vPointing);
  global.TransformVector(offset, tip);
  // The tip's offset is turned with the hand before it is added: for an unturned hand at (1, 1, 0)
  // a tip at (0, 0, -0.1) starts the ray at (1, 1, -0.1).
  const S3DVector origin{at.x + offset.x, at.y + offset.y, at.z + offset.z};

  ZGLSprite* hit = nullptr;
  ZGLDoublePoint point{0.0, 0.0};
  double distance = 0.0;
  const double length = Length(direction);
  auto* sceneSprite = context != nullptr ? vkl_cast<S3DSceneSprite>(context) : nullptr;
  if (sceneSprite != nullptr && length > 0.0) {
    // The direction is given unit length, as HitSpritePlanes does with its own, so that the two
    // distances can be compared. A zero direction skips the scene's test.
    const S3DVector unit{direction.x / length, direction.y / length, direction.z / length};
    hit = sceneSprite->HitTestRay(origin, unit, false, &point, &distance);
  }
  {
    SSystem::SystemLockScope hold;
    ZGLDoublePoint planePoint{0.0, 0.0};
    double planeDistance = 0.0;
    if (ZGLSprite* plane = HitSpritePlanes(context, &planePoint, &planeDistance, direction, origin)) {
      // At equal distance the scene's own hit is kept.
      if (hit == nullptr || planeDistance < distance) {
        hit = plane;
        point = planePoint;
        distance = planeDistance;
      }
    }
    if (auto* model = vkl_cast<S3DVRControllerModelSerializer>(item)) {
      const float longest = model->GetRay().length;
      // The ray ends at the hit or at its own length, whichever is shorter: with a length of 5, a
      // hit at 1.5 gives 1.5 and one at 8 gives 5.
      model->SetRayLength(hit != nullptr ? std::min(static_cast<float>(distance), longest) : longest);
    }
  }
  // Comes before the movement and the buttons: the old sprite hears that the pointer left before
  // the new one hears of a move, and SendButton sends to the sprite stored here.
  Hover(hit);
  m_cursor.SetPosition(point.x, point.y);
  if (hit != nullptr) {
    hit->OnMouseMove(point.x, point.y, GetSourceId(), 0);
  }
  for (uint32_t i = 0; i < m_primary.count; ++i) {
    SendButton(point, previous, m_primary.numbers[i], 0, 1);
  }
  for (uint32_t i = 0; i < m_secondary.count; ++i) {
    SendButton(point, previous, m_secondary.numbers[i], 1, 2);
  }
}

// A sprite that died since the last frame reads as none: it hears nothing.
void S3DVRHandController::Hover(ZGLSprite* hit) {
  ZGLSprite* old = m_refHovered.Get();
  if (hit == old) {
    return;
  }
  if (old != nullptr) {
    old->OnMouseLeave(GetSourceId(), 0);
    // Tested by the cursor's parent and not by m_bCursorOnHover, so a cursor added earlier is
    // removed even if that setting has been turned off since.
    if (m_cursor.GetParent() != nullptr) {
      old->RemoveChild(&m_cursor);
    }
  }
  if (m_bCursorOnHover && hit != nullptr) {
    hit->AddChild(&m_cursor);
  }
  m_refHovered = hit;
}

void S3DVRHandController::SendButton(const ZGLDoublePoint& hit, uint64_t previous, uint32_t button,
                                     uint32_t mouseButton, int64_t code) {
  if (button >= kMaxButtons) {
    return;
  }
  const uint64_t bit = uint64_t{1} << button;
  // Only changes are sent: buttons 0b101 after 0b001 differ in 0b100, so button 2 was pressed and
  // button 0, still held, sends nothing.
  if (((m_buttons ^ previous) & bit) == 0) {
    return;
  }
  InputEvent event;
  event.device = ZGLVirtualInput::deviceMouse;
  event.deviceNumber = 0;
  event.code = code;
  // The mouse button's number starts at bit 16, next to the source id: the primary group adds 0
  // and the secondary one 0x10000.
  const uint64_t flags = GetSourceId() | (uint64_t{mouseButton} << 16);
  ZGLSprite* hovered = m_refHovered.Get();
  if ((m_buttons & bit) != 0) {
    // The hovered sprite is asked first. The virtual input gets the event only if there is no such
    // sprite or it returned false.
    if ((hovered == nullptr || !hovered->OnButtonDown(hit.x, hit.y, flags, 0)) && m_pVirtualInput != nullptr) {
      m_pVirtualInput->PressInputEvent(event);
    }
  } else if ((hovered == nullptr || !hovered->OnButtonUp(hit.x, hit.y, flags, 0)) && m_pVirtualInput != nullptr) {
    m_pVirtualInput->ReleaseInputEvent(event);
  }
}

void S3DVRHandController::SendTableEvents(uint64_t previous) {
  size_t count = 0;
  {
    // The lock covers only the count, and GetInputEvent takes it again for each entry, so it is
    // not held while the virtual input is called. If the table changes in between, GetInputEvent
    // checks the index itself.
    SSystem::SCriticalSection::Scope hold(m_lock);
    count = m_inputEvents.size();
  }
  const uint64_t changed = m_buttons ^ previous;
  for (uint32_t i = 0; i < count && i < kMaxButtons; ++i) {
    InputEvent event;
    if (((changed >> i) & 1) == 0 || GetInputEvent(i, event) != 0 || m_pVirtualInput == nullptr) {
      continue;
    }
    if (((m_buttons >> i) & 1) != 0) {
      m_pVirtualInput->PressInputEvent(event);
    } else {
      m_pVirtualInput->ReleaseInputEvent(event);
    }
  }
}

// Returns the sprite of the nearest plane the ray meets, with the point in its local coordinates
// and the distance. Both outputs are written only on a hit, so they mean nothing when the result
// is null.
ZGLSprite* S3DVRHandController::HitSpritePlanes(S3DScene* context, ZGLDoublePoint* point, double* distance,
                                                const S3DVector& direction, const S3DVector& origin) {
  S3DScene::Camera* camera = m_refCameraOverride.Get();
  if (camera == nullptr && context != nullptr) {
    camera = context->GetCurrentCamera();
  }
  // Without any camera the ray is used as given, and the planes are then taken in the scene's own
  // space.
  S3DVector from = origin, way = direction;
  if (camera != nullptr) {
    S3DMatrix view;
    S3DVector eye;
    S3DScene::Camera::GetGlobalViewMatrix(&view, &eye, camera);
    view.TransformVector(from, origin);
    from = Minus(from, eye);
    view.TransformVector(way, direction);
  }
  const double length = Length(way);
  // A zero direction stays zero, and the parallel test below then rejects each plane.
  if (length > 0.0) {
    way = {way.x / length, way.y / length, way.z / length};
  }
  ZGLSprite* kept = nullptr;
  for (const SPRITE_PLANE& plane : m_planes) {
    ZGLSprite* sprite = plane.sprite.Get();
    S3DVector normal = Cross(plane.u, plane.v);
    const double area = Length(normal);
    if (sprite == nullptr) {
      continue;
    }
    // If u and v are parallel or zero, the normal stays a zero vector. Its facing is 0, so the
    // parallel test skips the plane before anything is divided by the area.
    if (area > 0.0) {
      normal = {normal.x / area, normal.y / area, normal.z / area};
    }
    const double facing = Dot(way, normal);
    if (std::fabs(facing) < kParallel) {
      continue;
    }
    // The distance along the unit ray: from the origin looking along +z, a plane facing z with its
    // origin at z = 5 gives 5 / 1 = 5.
    const double s = Dot(Minus(plane.origin, from), normal) / facing;
    // Planes behind the start are skipped, as are those farther than the one kept. At equal
    // distance the later plane wins. The distance is read only once a plane has been kept.
    if (s < 0.0 || (kept != nullptr && s > *distance)) {
      continue;
    }
    const S3DVector offset = Minus(Along(from, way, s), plane.origin);
    // Solves offset = a * u + b * v for a and b. With u = (2, 0, 0), v = (0, 2, 0) and offset (3,
    // 1, 0) the area is 4, giving a = 6 / 4 = 1.5 and b = 2 / 4 = 0.5.
    ZGLDoublePoint local{Dot(Cross(offset, plane.v), normal) / area, Dot(Cross(plane.u, offset), normal) / area};
    sprite->TransformToLocal(&local);
    kept = sprite;
    *point = local;
    *distance = s;
  }
  return kept;
}

}  // namespace ZorvikGL
