// Joysticks and pads decoded from event streams the test writes into pipes
// that stand in for event devices (with the ranges a device would report),
// and the capture and poll results.
#include "common/zorvikglx/sprite/zglx_ui_joystick.h"

#include <dirent.h>
#include <linux/input.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/zorvikglx/sprite/sprite_test_support.h"
#include "common/zorvikglx/sprite/zglx_ui_posture_sensor.h"
#include "common/zorvikglx/sprite/zglx_ui_vibrator.h"
#include "linux/platform/pf_game_device.h"
#include "support/fake_game_device.h"

namespace {

using ZorvikGL::UI::JoyStickState;
using ZorvikGL::UI::ZGLJoyStick;

using FakeDevice = ZorvikTest::FakeGameDevice;

ZPlatform::GameDeviceDescription Joystick() {
  return {{{ABS_X, 0, 1023}, {ABS_Y, 0, 1023}, {ABS_HAT0X, -1, 1}, {ABS_HAT0Y, -1, 1}},
          {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2}};
}

ZPlatform::GameDeviceDescription Pad() {
  return {{{ABS_X, -32768, 32767},
           {ABS_Y, -32768, 32767},
           {ABS_RX, -32768, 32767},
           {ABS_RY, -32768, 32767},
           {ABS_Z, 0, 255},
           {ABS_RZ, 0, 1023},
           {ABS_HAT0X, -1, 1},
           {ABS_HAT0Y, -1, 1}},
          {BTN_SOUTH, BTN_EAST, BTN_X, BTN_Y, BTN_TL, BTN_TR, BTN_SELECT, BTN_START, BTN_THUMBL, BTN_THUMBR}};
}

int g_window;  // stands for a window handle

class JoyStickTest : public sprite_test::SpriteFixture {
 protected:
  void TearDown() override {
    ZPlatform::SetTestGameDevices({});
    SpriteFixture::TearDown();
  }
};

TEST_F(JoyStickTest, HatAnglesBecomeDirectionBits) {
  struct Case {
    uint32_t hat;
    uint64_t bits;
  } cases[] = {{0, 0x1}, {4500, 0x9}, {9000, 0x8}, {13500, 0xA}, {18000, 0x2},
               {22500, 0x6}, {27000, 0x4}, {31500, 0x5}, {65535, 0}};
  for (const Case& c : cases) {
    ZPlatform::JoystickReading reading;
    reading.hasHat = true;
    reading.hat = c.hat;
    JoyStickState state;
    ZGLJoyStick::DecodeJoystick(reading, state);
    EXPECT_EQ(state.buttons, c.bits) << c.hat;
  }
  ZPlatform::JoystickReading buttons;
  buttons.buttons = 0x80000001;  // button 0 and button 31 rotate into bits 4 and 3
  JoyStickState state;
  ZGLJoyStick::DecodeJoystick(buttons, state);
  EXPECT_EQ(state.buttons, 0x18u);
}

TEST_F(JoyStickTest, PadDeadZonesAndTriggers) {
  struct Case {
    int32_t lx, ry;
    uint8_t trigger;
    float x, r;
    uint64_t bits;
    float extra;
  } cases[] = {
      {7848, 8688, 29, 0.0f, 0.0f, 0, 0.0f},
      {7849, 8689, 30, 7849.0f / 32768, -8689.0f / 32768, 1u << 16, 30.0f / 255},
      {-32768, -32768, 255, -1.0f, 1.0f, 1u << 16, 1.0f},
  };
  for (const Case& c : cases) {
    ZPlatform::GamePadReading reading;
    reading.leftX = c.lx;
    reading.rightY = c.ry;
    reading.leftTrigger = c.trigger;
    JoyStickState state;
    ZGLJoyStick::DecodeGamePad(reading, state);
    EXPECT_FLOAT_EQ(state.x, c.x) << c.lx;
    EXPECT_FLOAT_EQ(state.r, c.r) << c.ry;
    EXPECT_EQ(state.buttons, c.bits) << int(c.trigger);
    EXPECT_FLOAT_EQ(state.extra[0], c.extra) << int(c.trigger);
  }
  EXPECT_NEAR(7849.0f / 32768, 0.24f, 0.005f);
}

// Streams through the whole path: pipe, event records, ranges, decoding.
TEST_F(JoyStickTest, EventStreamsThroughCaptureAndPoll) {
  FakeDevice joystick(Joystick());
  FakeDevice pad(Pad());
  ZPlatform::SetTestGameDevices({joystick.Entry(), pad.Entry()});
  ZGLJoyStick stick;
  ASSERT_EQ(stick.BeginCapture(&g_window, 0x3F), 0);
  EXPECT_EQ(stick.WaitReadyCapture(0), 0);
  // The pad also has X and Y: it is the second joystick as well.
  EXPECT_EQ(stick.GetCapturedMask(), 0x3u);
  EXPECT_EQ(stick.GetConnectedPads(), 0x1u);
  EXPECT_EQ(stick.BeginCapture(&g_window, 0x3F), 1);  // a joystick capture is active

  joystick.Send(EV_ABS, ABS_HAT0X, 1);
  joystick.Send(EV_ABS, ABS_HAT0Y, -1);
  joystick.Send(EV_ABS, ABS_X, 1023);
  joystick.Send(EV_KEY, BTN_THUMB, 1);
  JoyStickState state = {};
  ASSERT_EQ(stick.PollJoyStick(&state, 0), 0);
  EXPECT_EQ(state.buttons, 0x9u | 0x20u);  // up-right, button 1 at bit 5
  EXPECT_FLOAT_EQ(state.x, 1.0f);
  joystick.Send(EV_ABS, ABS_HAT0X, 0);
  joystick.Send(EV_ABS, ABS_HAT0Y, 1);
  joystick.Send(EV_KEY, BTN_THUMB, 0);
  ASSERT_EQ(stick.PollJoyStick(&state, 0), 0);
  EXPECT_EQ(state.buttons, 0x2u);

  struct Step {
    uint16_t type, code;
    int32_t value;
  } steps[] = {{EV_ABS, ABS_X, 7848},  {EV_ABS, ABS_Z, 29},  {EV_ABS, ABS_X, 7849}, {EV_ABS, ABS_Z, 30},
               {EV_ABS, ABS_RZ, 1023}, {EV_ABS, ABS_Y, -32768}, {EV_KEY, BTN_SOUTH, 1}, {EV_KEY, BTN_Y, 1},
               {EV_ABS, ABS_HAT0X, -1}};
  for (const Step& s : steps) {
    pad.Send(s.type, s.code, s.value);
  }
  ASSERT_EQ(stick.PollJoyStick(&state, 2), 0);
  EXPECT_NEAR(state.x, 0.2395f, 0.001f);
  EXPECT_NEAR(state.y, -1.0f, 0.001f);  // stick pushed up reads negative
  EXPECT_EQ(state.buttons, 0x1000u | 0x8000u | 0x4u | 1u << 16 | 1u << 17);
  EXPECT_FLOAT_EQ(state.extra[0], 30.0f / 255);
  EXPECT_FLOAT_EQ(state.extra[1], 1.0f);

  ASSERT_EQ(stick.ReleaseCapture(&g_window), 0);
  EXPECT_EQ(stick.GetCapturedMask(), 0u);
  EXPECT_EQ(stick.PollJoyStick(&state, 0), -1);
}

TEST_F(JoyStickTest, PollResults) {
  FakeDevice pad(Pad());
  ZPlatform::SetTestGameDevices({pad.Entry()});
  ZGLJoyStick stick;
  EXPECT_EQ(stick.BeginCapture(nullptr, 0x3), 1);
  EXPECT_EQ(stick.ReleaseCapture(nullptr), 1);
  // Only pads asked for: no joystick capture, so a second capture runs again.
  ASSERT_EQ(stick.BeginCapture(&g_window, 0x3C), 0);
  EXPECT_EQ(stick.GetCapturedMask(), 0u);
  ASSERT_EQ(stick.BeginCapture(&g_window, 0x3D), 0);
  JoyStickState state = {};
  EXPECT_EQ(stick.PollJoyStick(&state, 1), 3);   // outside the mask
  EXPECT_EQ(stick.PollJoyStick(&state, 0), 0);   // the pad as a joystick
  EXPECT_EQ(stick.PollJoyStick(&state, 2), 0);
  EXPECT_EQ(stick.PollJoyStick(&state, 3), -1);  // no second pad
  state.x = 5.0f;
  EXPECT_EQ(stick.PollJoyStick(&state, 3), -1);
  EXPECT_FLOAT_EQ(state.x, 5.0f);                // untouched on failure
  EXPECT_EQ(stick.PollJoyStick(&state, 40), 3);
  ASSERT_EQ(stick.ReleaseCapture(&g_window), 0);
  // A joystick asked for that no device gives: its polls fail.
  ZPlatform::SetTestGameDevices({});
  FakeDevice onlyPad(ZPlatform::GameDeviceDescription{{}, {BTN_SOUTH}});
  ZPlatform::SetTestGameDevices({onlyPad.Entry()});
  ASSERT_EQ(stick.BeginCapture(&g_window, 0x1), 0);
  EXPECT_EQ(stick.PollJoyStick(&state, 0), -1);
  stick.ReleaseCapture(&g_window);
}

// The kernel's devices, where this machine has any: capture and poll
// must not block on them, whatever they are.
TEST_F(JoyStickTest, RealDevicesWhereThereAreAny) {
  DIR* folder = opendir("/dev/input");
  if (folder == nullptr) {
    GTEST_SKIP() << "no /dev/input here";
  }
  closedir(folder);
  ZGLJoyStick stick;
  ASSERT_EQ(stick.BeginCapture(&g_window, 0x3F), 0);
  JoyStickState state;
  for (unsigned i = 0; i < ZGLJoyStick::kDevices; ++i) {
    const int result = stick.PollJoyStick(&state, i);
    EXPECT_TRUE(result == 0 || result == -1) << i;
  }
  EXPECT_EQ(stick.ReleaseCapture(&g_window), 0);
}

}  // namespace

namespace {

// The vibrator keeps its pattern and has no device; the posture sensor is
// never filled. All three device classes are made by name.
TEST_F(JoyStickTest, VibratorAndPostureSensor) {
  for (const char* name : {"ZorvikGL::UI::ZGLJoyStick", "ZorvikGL::UI::ZGLVibrator", "ZorvikGL::UI::ZGLPostureSensor"}) {
    const ZorvikGL::NewObjectFunc create = ZorvikGL::ZGLObject::FindNewObjectFunc(SSystem::SString(name));
    ASSERT_NE(create, nullptr) << name;
    std::unique_ptr<VKLObject> object(create());
    EXPECT_STREQ(object->GetRuntimeClass()->m_pszClassName, name);
  }
  ZorvikGL::UI::ZGLVibrator vibrator;
  EXPECT_EQ(vibrator.GetFirst(), 1);
  const int32_t pattern[] = {100, 50, 100};
  vibrator.SetPattern(pattern, 3, 7, 8);
  EXPECT_EQ(vibrator.GetPattern(), (std::vector<int32_t>{100, 50, 100}));
  EXPECT_EQ(vibrator.GetSecond(), 8);
  EXPECT_EQ(vibrator.Start(), 1);
  EXPECT_FALSE(vibrator.IsInstalled());
  vibrator.SetPattern(nullptr, 5, 0, 0);
  EXPECT_TRUE(vibrator.GetPattern().empty());
  ZorvikGL::UI::ZGLPostureSensor sensor;
  for (unsigned m = 0; m < 3; ++m) {
    for (unsigned i = 0; i < 9; ++i) {
      EXPECT_EQ(sensor.GetMatrix(m)[i], i % 4 == 0 ? 1.0 : 0.0);
    }
  }
  EXPECT_DOUBLE_EQ(sensor.GetGravity(), 9.80665);
}

}  // namespace
