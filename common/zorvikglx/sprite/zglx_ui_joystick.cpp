// ZorvikGL::UI::ZGLJoyStick over the platform's game devices.
#include "common/zorvikglx/sprite/zglx_ui_joystick.h"

#include <cstdlib>
#include <vector>

#include "linux/platform/pf_game_device.h"

namespace ZorvikGL::UI {

// Opens game devices into fixed slots, joysticks first and pads after them, and turns their raw
// readings into JoyStickState. BeginCapture fills the slots and sets the ready event, PollJoyStick
// reads one slot at a time, and ReleaseCapture empties them. The slots and masks are changed under
// m_mutex.
ZGL_IMPLEMENT_DYNCREATE(ZGLJoyStick, "ZorvikGL::UI::ZGLJoyStick", ZGLObject, zglNewJoyStick)

namespace {

// Bits 2 to 5, the pad slots in a device mask.
constexpr uint32_t kPadBits = 0x3C;
constexpr int64_t kReleaseWait = 1000;

float StickValue(int32_t value, int32_t deadZone) {
  // The dead zone is cut off, not rescaled: with a zone of 7849, 7848 gives 0 and 7849 jumps to
  // about 0.24. A value of -32768 gives exactly -1.
  return std::abs(value) >= deadZone ? static_cast<float>(value) / 32768.0f : 0.0f;
}

}  // namespace

ZGLJoyStick::ZGLJoyStick() { m_eventReady.Create(false); }

ZGLJoyStick::~ZGLJoyStick() { m_eventReady.Close(); }

void ZGLJoyStick::DecodeJoystick(const ZPlatform::JoystickReading& reading, JoyStickState& out) {
  out = {};
  out.x = reading.x;
  out.y = reading.y;
  out.z = reading.hasZ ? reading.z : 0.0f;
  out.r = reading.hasR ? reading.r : 0.0f;
  // Button bit 0 lands on bit 4, above the four direction bits that the hat sets below.
  const uint32_t rotated = reading.buttons << 4 | reading.buttons >> 28;
  out.buttons = rotated;
  const uint32_t hat = reading.hat;
  if (!reading.hasHat || hat == 65535) {
    return;
  }
  // The ranges overlap so that diagonals set two bits: 4500 gives up and right, while 9000 gives
  // right alone and 0 gives up alone.
  if (hat < 9000 || hat > 27000) {
    out.buttons |= 0x1;
  }
  if (hat > 9000 && hat < 27000) {
    out.buttons |= 0x2;
  }
  if (hat > 0 && hat < 18000) {
    out.buttons |= 0x8;
  }
  if (hat > 18000) {
    out.buttons |= 0x4;
  }
}

void ZGLJoyStick::DecodeGamePad(const ZPlatform::GamePadReading& reading, JoyStickState& out) {
  out = {};
  out.buttons = reading.buttons;
  if (reading.leftTrigger >= kTriggerThreshold) {
    out.buttons |= 1u << 16;
    out.extra[0] = static_cast<float>(reading.leftTrigger) / 255.0f;
  }
  if (reading.rightTrigger >= kTriggerThreshold) {
    out.buttons |= 1u << 17;
    out.extra[1] = static_cast<float>(reading.rightTrigger) / 255.0f;
  }
  // Up is negative here, positive on the pad.
  out.x = StickValue(reading.leftX, kLeftDeadZone);
  out.y = -StickValue(reading.leftY, kLeftDeadZone);
  out.z = StickValue(reading.rightX, kRightDeadZone);
  out.r = -StickValue(reading.rightY, kRightDeadZone);
}

int ZGLJoyStick::BeginCapture(void* window, uint32_t mask) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (window == nullptr || m_nCaptured != 0) {
    return 1;
  }
  m_nRequested = mask;
  m_eventReady.ResetSignal();
  for (auto& device : m_devices) {
    device.reset();
  }
  unsigned joysticks = 0;
  unsigned pads = 0;
  for (std::unique_ptr<ZPlatform::GameDevice>& opened : ZPlatform::OpenGameDevices()) {
    // Shared ownership lets a device that is both a joystick and a pad sit in one slot of each
    // kind.
    std::shared_ptr<ZPlatform::GameDevice> device(std::move(opened));
    if (device->IsJoystick() && joysticks < kJoysticks) {
      m_devices[joysticks++] = device;
    }
    if (device->IsGamePad() && pads < kPads) {
      m_devices[kJoysticks + pads++] = device;
    }
  }
  for (unsigned i = 0; i < kJoysticks; ++i) {
    if ((mask & 1u << i) != 0 && m_devices[i] != nullptr) {
      m_nCaptured |= 1u << i;
    }
  }
  m_nConnectedPads = 0;
  if ((mask & kPadBits) != 0) {
    for (unsigned pad = 0; pad < kPads; ++pad) {
      if ((mask & 1u << (kJoysticks + pad)) != 0) {
        JoyStickState ignored;
        // Polled only for its effect on m_nConnectedPads; the decoded state is dropped.
        PollPad(&ignored, pad);
      }
    }
  }
  if (m_nCaptured != 0) {
    for (JoyStickState& cached : m_cached) {
      cached = {};
    }
  }
  m_eventReady.SetSignal();
  return 0;
}

int ZGLJoyStick::WaitReadyCapture(int64_t msecTimeout) { return m_eventReady.Wait(msecTimeout) == 0 ? 0 : 4; }

int ZGLJoyStick::ReleaseCapture(void* window) {
  if (window == nullptr) {
    return 1;
  }
  // Waits before taking m_mutex, because BeginCapture holds that mutex until it has set the event.
  // The result is not looked at, so the release goes on after a timeout.
  m_eventReady.Wait(kReleaseWait);
  m_eventReady.ResetSignal();
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& device : m_devices) {
    device.reset();
  }
  m_nCaptured = 0;
  m_nConnectedPads = 0;
  return 0;
}

int ZGLJoyStick::PollPad(JoyStickState* out, unsigned pad) {
  // The caller must hold m_mutex. A failed update clears the connected bit but keeps the device in
  // its slot, so a later poll can bring it back.
  const std::shared_ptr<ZPlatform::GameDevice>& device = m_devices[kJoysticks + pad];
  if (device == nullptr || !device->Update()) {
    m_nConnectedPads &= ~(1u << pad);
    return -1;
  }
  m_nConnectedPads |= 1u << pad;
  DecodeGamePad(device->ReadGamePad(), *out);
  return 0;
}

int ZGLJoyStick::PollJoyStick(JoyStickState* out, unsigned index) {
  // The test against 32 comes first because a wider shift of a 32-bit value is undefined.
  if (index >= 32 || (m_nRequested & 1u << index) == 0) {
    return 3;
  }
  if (out == nullptr || index >= kDevices) {
    return -1;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index >= kJoysticks) {
    return PollPad(out, index - kJoysticks);
  }
  const std::shared_ptr<ZPlatform::GameDevice>& device = m_devices[index];
  if ((m_nCaptured & 1u << index) == 0 || device == nullptr || !device->Update()) {
    return -1;
  }
  DecodeJoystick(device->ReadJoystick(), *out);
  m_cached[index] = *out;
  return 0;
}

}  // namespace ZorvikGL::UI
