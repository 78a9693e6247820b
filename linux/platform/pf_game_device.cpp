// The game-device stand-in over the kernel's event devices (evdev).
#include "linux/platform/pf_game_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace ZPlatform {

// Holds the range an axis was described with and the last position known for it. The constructor
// fills these from the description and, where it answers, the kernel; Update passes queued records
// to Apply, which overwrites value; the Read methods scale it only when asked. value is kept as
// reported, so Unit, Stick and Trigger clamp it to the range first.
struct GameDevice::Axis {
  uint16_t code;
  int32_t minimum;
  int32_t maximum;
  int32_t value;
};

namespace {

// The pad button bits of the kernel's button codes.
struct PadButton {
  uint16_t code;
  uint16_t bit;
};
// The d-pad codes share bits 0x1 to 0x8 with the hat in ReadGamePad, so a pad may report its d-pad
// either way.
constexpr PadButton kPadButtons[] = {
    {BTN_DPAD_UP, 0x1},  {BTN_DPAD_DOWN, 0x2}, {BTN_DPAD_LEFT, 0x4}, {BTN_DPAD_RIGHT, 0x8},
    {BTN_START, 0x10},   {BTN_SELECT, 0x20},   {BTN_THUMBL, 0x40},   {BTN_THUMBR, 0x80},
    {BTN_TL, 0x100},     {BTN_TR, 0x200},      {BTN_SOUTH, 0x1000},  {BTN_EAST, 0x2000},
    {BTN_X, 0x4000},     {BTN_Y, 0x8000},
};

std::mutex g_testDevicesMutex;
// The descriptors are borrowed: nothing here closes them, so they must stay open while they are
// listed.
std::vector<std::pair<int, GameDeviceDescription>> g_testDevices;

// Bit n sits in byte n / 8 at position n % 8, so code 304 is bit 0 of byte 38. A code past the end
// counts as absent.
bool TestBit(const std::vector<uint8_t>& bits, unsigned bit) {
  return bit / 8 < bits.size() && (bits[bit / 8] >> (bit % 8) & 1) != 0;
}

// The kernel's description of an opened event device; false when it is no
// input device.
bool DescribeDevice(int fd, GameDeviceDescription& description) {
  std::vector<uint8_t> absBits(ABS_CNT / 8 + 1);
  std::vector<uint8_t> keyBits(KEY_CNT / 8 + 1);
  // These queries fail on a node that is not an event device, which is what rejects it. The caller
  // still owns fd then.
  if (ioctl(fd, EVIOCGBIT(EV_ABS, absBits.size()), absBits.data()) < 0 ||
      ioctl(fd, EVIOCGBIT(EV_KEY, keyBits.size()), keyBits.data()) < 0) {
    return false;
  }
  for (unsigned code = 0; code < ABS_CNT; ++code) {
    input_absinfo info = {};
    // An axis whose range cannot be read is left out, so FindAxis later reports it as missing.
    if (TestBit(absBits, code) && ioctl(fd, EVIOCGABS(code), &info) >= 0) {
      description.axes.push_back({static_cast<uint16_t>(code), info.minimum, info.maximum});
    }
  }
  // Starting at BTN_MISC leaves out the ordinary keyboard keys below it, so they use up no button
  // number in ReadJoystick.
  for (unsigned code = BTN_MISC; code < KEY_CNT; ++code) {
    if (TestBit(keyBits, code)) {
      description.keys.push_back(static_cast<uint16_t>(code));
    }
  }
  return true;
}

// Gives 12 for "event12" and -1 for a name that starts otherwise, such as "mouse0".
int EventDeviceNumber(const char* name) {
  return std::strncmp(name, "event", 5) == 0 ? std::atoi(name + 5) : -1;
}

}  // namespace

GameDevice::GameDevice(int fd, GameDeviceDescription description) : m_fd(fd), m_keys(std::move(description.keys)) {
  // IsGamePad does a binary search here and ReadJoystick numbers buttons by their position, so the
  // list must stay sorted.
  std::sort(m_keys.begin(), m_keys.end());
  for (const GameDeviceAxis& axis : description.axes) {
    // Halving before adding cannot overflow, whatever the range; 0 to 255 starts at 0 + 127 = 127.
    // This value stands when the query below fails.
    m_axes.push_back({axis.code, axis.minimum, axis.maximum, axis.minimum / 2 + axis.maximum / 2});
  }
  // A real device tells where its axes and buttons stand now.
  for (Axis& axis : m_axes) {
    input_absinfo info = {};
    if (ioctl(m_fd, EVIOCGABS(axis.code), &info) >= 0) {
      axis.value = info.value;
    }
  }
}

GameDevice::~GameDevice() {
  if (m_fd >= 0) {
    close(m_fd);
  }
}

const GameDevice::Axis* GameDevice::FindAxis(uint16_t code) const {
  for (const Axis& axis : m_axes) {
    if (axis.code == code) {
      return &axis;
    }
  }
  return nullptr;
}

bool GameDevice::IsJoystick() const { return FindAxis(ABS_X) != nullptr && FindAxis(ABS_Y) != nullptr; }

bool GameDevice::IsGamePad() const { return std::binary_search(m_keys.begin(), m_keys.end(), uint16_t{BTN_SOUTH}); }

bool GameDevice::Pressed(uint16_t code) const { return std::find(m_pressed.begin(), m_pressed.end(), code) != m_pressed.end(); }

void GameDevice::Apply(uint16_t type, uint16_t code, int32_t value) {
  if (type == EV_ABS) {
    for (Axis& axis : m_axes) {
      if (axis.code == code) {
        axis.value = value;
      }
    }
    return;
  }
  if (type != EV_KEY) {
    return;
  }
  // m_pressed holds a code at most once: a repeat record (value 2) for a held key finds it there
  // and adds nothing, so a single release clears it.
  const auto at = std::find(m_pressed.begin(), m_pressed.end(), code);
  if (value != 0 && at == m_pressed.end()) {
    m_pressed.push_back(code);
  } else if (value == 0 && at != m_pressed.end()) {
    m_pressed.erase(at);
  }
}

bool GameDevice::Update() {
  input_event events[64];
  for (;;) {
    const ssize_t got = read(m_fd, events, sizeof events);
    if (got < 0) {
      // An empty queue or an interrupting signal is no failure; other errors, such as ENODEV after
      // unplugging, are.
      return errno == EAGAIN || errno == EINTR;
    }
    if (got == 0) {
      return true;
    }
    for (size_t i = 0; i < static_cast<size_t>(got) / sizeof(input_event); ++i) {
      Apply(events[i].type, events[i].code, events[i].value);
    }
    // A partly filled buffer means the queue was drained. A full one, 64 records, may have left
    // more behind, so the loop reads again.
    if (static_cast<size_t>(got) < sizeof events) {
      return true;
    }
  }
}

float GameDevice::Unit(uint16_t code) const {
  const Axis* axis = FindAxis(code);
  // An empty or reversed range would divide by zero or flip the sign below, so it reads as
  // centred.
  if (axis == nullptr || axis->maximum <= axis->minimum) {
    return 0.0f;
  }
  const double span = static_cast<double>(axis->maximum) - axis->minimum;
  const double v = std::clamp<double>(axis->value, axis->minimum, axis->maximum);
  // With a range of 0 to 1000, 250 gives 2 * 250 / 1000 - 1 = -0.5.
  return static_cast<float>(2.0 * (v - axis->minimum) / span - 1.0);
}

int32_t GameDevice::Stick(uint16_t code) const {
  const Axis* axis = FindAxis(code);
  if (axis == nullptr || axis->maximum <= axis->minimum) {
    return 0;
  }
  const int64_t span = int64_t{axis->maximum} - axis->minimum;
  const int64_t v = std::clamp<int64_t>(axis->value, axis->minimum, axis->maximum);
  // The 64-bit product holds even for a full 32-bit range. With 0 to 255, 0 gives -32768, 128
  // gives 32896 - 32768 = 128 and 255 gives 32767.
  return static_cast<int32_t>((v - axis->minimum) * 65535 / span - 32768);
}

uint8_t GameDevice::Trigger(uint16_t code) const {
  const Axis* axis = FindAxis(code);
  if (axis == nullptr || axis->maximum <= axis->minimum) {
    return 0;
  }
  const int64_t span = int64_t{axis->maximum} - axis->minimum;
  const int64_t v = std::clamp<int64_t>(axis->value, axis->minimum, axis->maximum);
  // Rounds down, so only the maximum gives 255: with 0 to 1023, 512 gives 130560 / 1023 = 127.
  return static_cast<uint8_t>((v - axis->minimum) * 255 / span);
}

int GameDevice::HatX() const {
  const Axis* axis = FindAxis(ABS_HAT0X);
  // Only the sign counts, so the result is -1, 0 or 1 whatever range the hat reports.
  return axis == nullptr ? 0 : (axis->value > 0) - (axis->value < 0);
}

int GameDevice::HatY() const {
  const Axis* axis = FindAxis(ABS_HAT0Y);
  return axis == nullptr ? 0 : (axis->value > 0) - (axis->value < 0);
}

GamePadReading GameDevice::ReadGamePad() const {
  GamePadReading reading;
  // Pads report up as positive; the kernel as negative.
  auto flip = [](int32_t v) { return static_cast<int32_t>(std::min<int64_t>(-int64_t{v}, 32767)); };
  reading.leftX = Stick(ABS_X);
  // Full up is -32768 in Stick's units and would negate to 32768, so flip caps it at 32767; full
  // down gives -32767.
  reading.leftY = flip(Stick(ABS_Y));
  reading.rightX = Stick(ABS_RX);
  reading.rightY = flip(Stick(ABS_RY));
  reading.leftTrigger = Trigger(ABS_Z);
  reading.rightTrigger = Trigger(ABS_RZ);
  for (const PadButton& button : kPadButtons) {
    if (Pressed(button.code)) {
      reading.buttons |= button.bit;
    }
  }
  const int hx = HatX();
  const int hy = HatY();
  // Or-ing keeps bits already set by d-pad buttons. The hat is negative for up and left, so hx = 1
  // with hy = -1 adds 0x8 and 0x1.
  reading.buttons |= (hy < 0 ? 0x1 : 0) | (hy > 0 ? 0x2 : 0) | (hx < 0 ? 0x4 : 0) | (hx > 0 ? 0x8 : 0);
  return reading;
}

JoystickReading GameDevice::ReadJoystick() const {
  JoystickReading reading;
  reading.x = Unit(ABS_X);
  reading.y = Unit(ABS_Y);
  reading.hasZ = FindAxis(ABS_Z) != nullptr;
  reading.z = Unit(ABS_Z);
  // ABS_RZ wins when both exist. With neither, hasR is false and r is 0.
  const uint16_t rudder = FindAxis(ABS_RZ) != nullptr ? ABS_RZ : ABS_RUDDER;
  reading.hasR = FindAxis(rudder) != nullptr;
  reading.r = Unit(rudder);
  // The bit is the button's position in m_keys, not its code: of codes 288, 289 and 291, the last
  // is bit 2. Buttons past the 32nd have no bit and are dropped.
  for (size_t i = 0; i < m_keys.size() && i < 32; ++i) {
    if (Pressed(m_keys[i])) {
      reading.buttons |= 1u << i;
    }
  }
  reading.hasHat = FindAxis(ABS_HAT0X) != nullptr || FindAxis(ABS_HAT0Y) != nullptr;
  // Angles clockwise from up, in hundredths of a degree.
  static constexpr uint32_t kHatAngles[3][3] = {
      {31500, 27000, 22500},  // left: up, centre, down
      {0, 65535, 18000},      // centre
      {4500, 9000, 13500},    // right
  };
  // The + 1 turns -1..1 into an index: right and up is [2][0], 4500, and a missing or centred hat
  // is [1][1], 65535.
  reading.hat = kHatAngles[HatX() + 1][HatY() + 1];
  return reading;
}

std::vector<std::unique_ptr<GameDevice>> OpenGameDevices() {
  std::vector<std::unique_ptr<GameDevice>> devices;
  {
    std::lock_guard<std::mutex> lock(g_testDevicesMutex);
    if (!g_testDevices.empty()) {
      for (const auto& [fd, description] : g_testDevices) {
        // The device closes its descriptor, so it gets a copy and the listed one survives. Both
        // share one queue: what one reads, the other no longer sees.
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy >= 0) {
          devices.push_back(std::make_unique<GameDevice>(copy, description));
        }
      }
      return devices;
    }
  }
  DIR* folder = opendir("/dev/input");
  if (folder == nullptr) {
    return devices;
  }
  std::vector<int> numbers;
  while (const dirent* entry = readdir(folder)) {
    if (const int number = EventDeviceNumber(entry->d_name); number >= 0) {
      numbers.push_back(number);
    }
  }
  closedir(folder);
  // readdir gives no useful order; sorting the numbers rather than the names puts event2 before
  // event10.
  std::sort(numbers.begin(), numbers.end());
  for (const int number : numbers) {
    const std::string path = "/dev/input/event" + std::to_string(number);
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      continue;  // no permission or gone: absent
    }
    GameDeviceDescription description;
    if (!DescribeDevice(fd, description)) {
      // No GameDevice owns fd yet, so it must be closed here.
      close(fd);
      continue;
    }
    devices.push_back(std::make_unique<GameDevice>(fd, std::move(description)));
  }
  return devices;
}

void SetTestGameDevices(const std::vector<std::pair<int, GameDeviceDescription>>& devices) {
  std::lock_guard<std::mutex> lock(g_testDevicesMutex);
  g_testDevices = devices;
}

}  // namespace ZPlatform
