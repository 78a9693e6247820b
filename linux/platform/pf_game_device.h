// Joysticks and game pads, read from the kernel's event devices and handed
// out in the engine's units: sticks from -32768 to 32767 (up positive on a
// pad's sticks, as pads report them), triggers from 0 to 255, the pad's
// buttons as the pad button bits, a joystick's axes scaled to -1..1 and its
// buttons in ascending code order, the hat as an angle in hundredths of a
// degree (65535 when centred).
//
// Devices are opened without blocking and read without waiting: a read takes
// what the device has queued. A device that cannot be opened (no permission,
// gone) is absent; a device that goes away fails its reads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// Axis codes and their ranges as a device describes itself; a device made
// by a test gives these, a real one answers them from the kernel.
struct GameDeviceAxis {
  uint16_t code;  // the kernel's absolute-axis code
  int32_t minimum;
  int32_t maximum;
};

struct GameDeviceDescription {
  std::vector<GameDeviceAxis> axes;
  std::vector<uint16_t> keys;  // key and button codes it has
};

struct GamePadReading {
  int32_t leftX = 0;
  int32_t leftY = 0;
  int32_t rightX = 0;
  int32_t rightY = 0;
  uint8_t leftTrigger = 0;
  uint8_t rightTrigger = 0;
  uint16_t buttons = 0;  // up 0x1, down 0x2, left 0x4, right 0x8, start 0x10, back 0x20, thumbs 0x40/0x80, shoulders 0x100/0x200, A 0x1000, B 0x2000, X 0x4000, Y 0x8000
};

struct JoystickReading {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float r = 0.0f;
  bool hasZ = false;
  bool hasR = false;
  uint32_t buttons = 0;  // button i at bit i
  uint32_t hat = 65535;
  bool hasHat = false;
};

class ZORVIK_API GameDevice {
 public:
  // Takes fd (closed with the device); reads records of the kernel's
  // input_event layout from it.
  GameDevice(int fd, GameDeviceDescription description);
  GameDevice(const GameDevice&) = delete;
  GameDevice& operator=(const GameDevice&) = delete;
  ~GameDevice();

  // Both absolute X and Y.
  bool IsJoystick() const;
  // The pad's south button.
  bool IsGamePad() const;
  // Takes the events queued so far; false when the device failed (gone).
  bool Update();
  GamePadReading ReadGamePad() const;
  JoystickReading ReadJoystick() const;

 private:
  struct Axis;
  const Axis* FindAxis(uint16_t code) const;
  float Unit(uint16_t code) const;       // -1..1
  int32_t Stick(uint16_t code) const;    // -32768..32767
  uint8_t Trigger(uint16_t code) const;  // 0..255
  int HatX() const;
  int HatY() const;
  bool Pressed(uint16_t code) const;
  void Apply(uint16_t type, uint16_t code, int32_t value);

  int m_fd;
  std::vector<Axis> m_axes;
  std::vector<uint16_t> m_keys;
  std::vector<uint16_t> m_pressed;
};

// The event devices found now, in device-number order: those that open
// and describe themselves. With test devices added, those instead.
ZORVIK_API std::vector<std::unique_ptr<GameDevice>> OpenGameDevices();
// Test hook: OpenGameDevices hands out these (each fd is duplicated on
// every call); an empty list returns to the real devices.
ZORVIK_API void SetTestGameDevices(const std::vector<std::pair<int, GameDeviceDescription>>& devices);

}  // namespace ZPlatform
