// ZorvikGL::S3DVRHandController: the controller that turns one tracked hand
// controller into scene movement and input (tag "vr_hand_controller",
// created in code: the VR item-set space attaches one to each controller
// model). Every frame it:
// - moves its item to the device's tracked pose;
// - casts a pointer ray from the controller's tip and finds the nearest 2D
//   sprite it hits, on the scene sprite's plane items (the update context)
//   and on the flat sprite planes set here, and shortens a controller
//   model's ray to that distance;
// - drives the hit sprite like a mouse: leave and move, button down and up
//   for two groups of device buttons (primary: left, secondary: right),
//   with a cursor sprite of its own on the hovered sprite; a button no
//   sprite takes goes to the virtual input as a mouse-kind event;
// - sends each change of a device button as the press or release of its
//   entry in the input event table to the virtual input.
//
// Sprite events carry the source id 0x2000000 | pointer id, plus the mouse
// button (0 primary, 1 secondary) from bit 16 for buttons. The hovered
// sprite, the sprite planes and the camera override are held by weak
// references: a sprite destroyed meanwhile is dropped without events.
//
// Threads: the update runs in the scene's frame update; the producer is
// read under its lock, the plane test and the ray length are written under
// the engine-wide lock (as are the planes' setters), and the input event
// table is read and written under the controller's own lock, so a host may
// change it from another thread. Nothing of the system sets the producer,
// indices, virtual input, groups, switches, planes or table: the host does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_virtual_input.h"

namespace ZorvikGL {

class ZGLVRViewProducer;

class ZORVIK_API S3DVRHandController : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(S3DVRHandController, S3DSceneComposer::Controller)

 public:
  static constexpr uint32_t kSourceHand = 0x2000000;
  static constexpr unsigned kMaxGroupButtons = 4;
  static constexpr unsigned kMaxButtons = 64;
  // A plane is parallel to the ray below this |direction · normal|.
  static constexpr double kParallel = 1e-8;

  // A flat sprite the ray can hit: its origin and axes (a point of the
  // sprite's parent coordinates (a, b) lies at origin + a·u + b·v), in
  // the camera's view space.
  struct SPRITE_PLANE {
    SSystem::SSmartReference<ZGLSprite> sprite;
    S3DVector origin;
    S3DVector u;
    S3DVector v;
  };
  using InputEvent = ZGLVirtualInput::InputEvent;

  S3DVRHandController();
  ~S3DVRHandController() override;
  static VKLObject* CreateObject();

  void SetVirtualInput(ZGLVirtualInput* input) { m_pVirtualInput = input; }
  void SetProducer(ZGLVRViewProducer* producer) { m_pProducer = producer; }
  void SetDeviceIndex(int32_t index) { m_nDeviceIndex = index; }
  void SetRoleSlot(int32_t slot) { m_nRoleSlot = slot; }
  void SetPointing(bool on) { m_bPointing = on; }
  void SetCursorOnHover(bool on) { m_bCursorOnHover = on; }
  void SetPointerId(uint16_t id) { m_nPointerId = id; }
  // At most kMaxGroupButtons numbers are kept (a larger count is cut).
  void SetPrimaryButtons(const uint32_t* numbers, uint32_t count);
  void SetSecondaryButtons(const uint32_t* numbers, uint32_t count);
  void SetPointingDirection(const S3DVector& direction) { m_vPointing = direction; }
  // The camera whose view space the sprite planes are in (null: the
  // scene's current camera).
  void SetCameraOverride(S3DScene::Camera* camera);
  void AddSpritePlane(ZGLSprite* sprite, const S3DVector& origin, const S3DVector& u, const S3DVector& v);
  void ClearSpritePlanes();
  // The event button number sends (null: none); numbers from
  // kMaxButtons on are refused (false).
  bool SetInputEvent(uint32_t button, const InputEvent* event);

  ZGLSprite& GetCursorSprite() { return m_cursor; }
  ZGLImage& GetCursorImage() { return m_cursorImage; }
  ZGLSprite* GetHoveredSprite() const { return m_refHovered.Get(); }
  uint64_t GetButtonState() const { return m_buttons; }
  uint64_t GetSourceId() const { return kSourceHand | m_nPointerId; }

  // The per-frame update; context is the scene sprite showing the scene
  // when there is one.
  void OnUpdate(S3DScene* context, S3DSceneComposer::ItemSerializer* item, uint32_t elapsedMs) override;

  // out = button's table entry (kind, device number, code, first text): 0,
  // or 1 for a number past 63, outside the table or without an entry.
  uint32_t GetInputEvent(uint32_t button, InputEvent& out);
  // The last-kept sprite plane the ray (in scene space) meets nearest, its
  // point in the sprite's coordinates and its distance; null when none.
  ZGLSprite* HitSpritePlanes(S3DScene* context, ZGLDoublePoint* point, double* distance, const S3DVector& direction,
                             const S3DVector& origin);
  // One mouse-group button: when bit button changed since previous, its
  // down or up to the hovered sprite, or (not taken) the mouse-kind event
  // {1, 0, code} to the virtual input. Numbers from 64 on do nothing.
  void SendButton(const ZGLDoublePoint& hit, uint64_t previous, uint32_t button, uint32_t mouseButton, int64_t code);

 private:
  struct ButtonGroup {
    uint32_t count;
    uint32_t numbers[kMaxGroupButtons];
  };
  static void SetGroup(ButtonGroup& group, const uint32_t* numbers, uint32_t count);
  void Point(S3DScene* context, S3DSceneComposer::CommonSerializer& owner, S3DSceneComposer::ItemSerializer* item, uint64_t previous);
  void Hover(ZGLSprite* hit);
  void SendTableEvents(uint64_t previous);

  ZGLVirtualInput* m_pVirtualInput = nullptr;
  ZGLVRViewProducer* m_pProducer = nullptr;
  int32_t m_nDeviceIndex = 0;
  int32_t m_nRoleSlot = 0;
  uint64_t m_buttons = 0;
  std::vector<std::unique_ptr<InputEvent>> m_inputEvents;
  SSystem::SCriticalSection m_lock;
  bool m_bPointing = false;
  bool m_bCursorOnHover = false;
  uint16_t m_nPointerId = 1;
  ButtonGroup m_primary{1, {4}};
  ButtonGroup m_secondary{1, {5}};
  S3DVector m_vPointing{0.0, 0.0, 1.0};
  ZGLSprite m_cursor;
  ZGLImage m_cursorImage;
  SSystem::SSmartReference<ZGLSprite> m_refHovered;
  SSystem::SSmartReference<S3DScene::Camera> m_refCameraOverride;
  std::vector<SPRITE_PLANE> m_planes;
};

}  // namespace ZorvikGL
