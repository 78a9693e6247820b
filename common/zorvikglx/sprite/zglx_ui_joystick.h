// ZorvikGL::UI::ZGLJoyStick: two joysticks and four game pads for the
// virtual input and scripts. Device indices 0 and 1 are the first two
// devices with an X and a Y axis, 2 to 5 the first four with the pads' face
// buttons; a device mask has bit i for device i.
//
// A capture opens the devices of the requested mask; polls read what each
// device has queued without waiting. Captures and polls may come from any
// thread; one lock keeps the device list whole while a poll reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "common/system/s_signal_event.h"
#include "common/zorvikgl/zgl_object.h"

namespace ZPlatform {
class GameDevice;
struct GamePadReading;
struct JoystickReading;
}  // namespace ZPlatform

namespace ZorvikGL::UI {

// The state of one device (56 bytes, shared with the virtual input): axes
// in -1..1 (up negative), the button word (bits 0-3 up, down, left, right
// from the hat or the pad, then buttons), the pads' triggers in 0..1 in the
// first two extra values.
struct JoyStickState {
  float x;
  float y;
  float z;
  float r;
  uint64_t buttons;
  float extra[8];
};
static_assert(sizeof(JoyStickState) == 56);

class ZORVIK_API ZGLJoyStick : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLJoyStick, ZGLObject)

 public:
  static constexpr unsigned kJoysticks = 2;
  static constexpr unsigned kPads = 4;
  static constexpr unsigned kDevices = kJoysticks + kPads;
  // Pad sticks inside these magnitudes read 0; triggers below kTriggerThreshold
  // set nothing.
  static constexpr int32_t kLeftDeadZone = 7849;
  static constexpr int32_t kRightDeadZone = 8689;
  static constexpr uint8_t kTriggerThreshold = 30;

  ZGLJoyStick();
  ZGLJoyStick(const ZGLJoyStick&) = delete;
  ZGLJoyStick& operator=(const ZGLJoyStick&) = delete;
  ~ZGLJoyStick() override;

  // window is the capturing window's handle (ZGLAbstractWindow::
  // GetWindowHandle). Opens the requested devices. 1 for a null window or
  // while a joystick capture is active; else 0 (the ready event is set).
  virtual int BeginCapture(void* window, uint32_t mask);
  // 0 when the capture is ready, 4 after timeout milliseconds.
  virtual int WaitReadyCapture(int64_t msecTimeout);
  // Closes the devices; 1 for a null window, else 0.
  virtual int ReleaseCapture(void* window);
  // 0 with out filled; 3 for a device outside the requested mask; -1 for an
  // absent or failed device or an index beyond 5 (out untouched).
  virtual int PollJoyStick(JoyStickState* out, unsigned index);

  uint32_t GetCapturedMask() const { return m_nCaptured; }
  uint32_t GetConnectedPads() const { return m_nConnectedPads; }

  // The decoding of one reading (exposed for tests).
  static void DecodeJoystick(const ZPlatform::JoystickReading& reading, JoyStickState& out);
  static void DecodeGamePad(const ZPlatform::GamePadReading& reading, JoyStickState& out);

 private:
  int PollPad(JoyStickState* out, unsigned pad);

  std::mutex m_mutex;
  SSystem::SSignalEvent m_eventReady;
  uint32_t m_nRequested = 0;
  uint32_t m_nCaptured = 0;
  uint32_t m_nConnectedPads = 0;
  std::shared_ptr<ZPlatform::GameDevice> m_devices[kDevices];
  JoyStickState m_cached[kJoysticks] = {};
};

}  // namespace ZorvikGL::UI
