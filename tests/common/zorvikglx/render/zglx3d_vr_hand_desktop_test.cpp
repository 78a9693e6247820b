// A VR hand pointing at a canvas in an OpenGL window of the test desktop
// (Mesa's software renderer): the scene's camera follows a head-mounted
// display through the record-driven test producer, the VR item-set space
// rides on it with its two hands, and a "frame_3d" canvas stands in the
// scene. A recorded hand pose aims hand 0 at the canvas's test drawer and
// recorded button presses (both groups) reach it as button down and up at
// the canvas pixels the ray meets, the input event table's entry reaches
// the virtual input, the ray drawn in the window ends at the hit, and
// aiming away leaves the drawer. Its own desktop (OwnDesktop*): the window
// takes the focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "canvas_test_support.h"
#include "common/system/s_system_lock_scope.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_hmd_position.h"
#include "common/zorvikgl/scene/plugins/s3d_dynamic_camera.h"
#include "common/zorvikglx/render/zglx3d_vr_item_set_space.h"
#include "common/zorvikglx/sprite/zglx_virtual_input.h"
#include "scene_sprite_desktop_support.h"
#include "support/recorded_vr_producer.h"

namespace {

using scene_sprite_desktop_test::Channel;
using namespace canvas_test;
using namespace ZorvikGL;
using ZorvikTest::RecordedVRProducer;
using InputEvent = ZGLVirtualInput::InputEvent;

// A test drawer whose events, heard on the window's frame thread, the test
// reads under a lock.
class HandDrawer : public TestDrawer {
 public:
  struct Event {
    std::string what;
    float x, y;
    int button;
  };
  bool OnMouseMove(float x, float y) override { return Note("move", x, y, -1); }
  void OnMouseLeave() override { Note("leave", 0, 0, -1); }
  bool OnButtonDown(float x, float y, int button) override { return Note("down", x, y, button); }
  bool OnButtonUp(float x, float y, int button) override { return Note("up", x, y, button); }
  std::vector<Event> Heard() {
    std::lock_guard<std::mutex> lock(mutex);
    return heard;
  }
  size_t Count(const char* what) {
    std::lock_guard<std::mutex> lock(mutex);
    return size_t(std::count_if(heard.begin(), heard.end(), [&](const Event& event) { return event.what == what; }));
  }

 private:
  bool Note(const char* what, float x, float y, int button) {
    std::lock_guard<std::mutex> lock(mutex);
    heard.push_back({what, x, y, button});
    return true;
  }
  std::mutex mutex;
  std::vector<Event> heard;
};

class HandDocument : public CanvasDocument {
 public:
  Controller* CreateController(const char16_t* tag) override {
    return std::u16string(tag != nullptr ? tag : u"") == u"hand_drawer" ? new HandDrawer
                                                                        : CanvasDocument::CreateController(tag);
  }
};

// The camera stands at (10, 0, 0) looking along +z (y down) before the
// head's pose, which is the identity: its view space is the scene's moved
// by −10 in x. The window's screen has its centre at (100, 75) and screen
// z 1000, so a view point (x, y, z) shows at (100 + 1000 x / z, 75 + 1000 y
// / z). The canvas (100 × 50, one pixel a scene unit at depth 1000) covers
// the screen from (0, 0): canvas pixel (cx, cy) lies at view (cx − 100,
// cy − 75, 1000). Its drawer covers canvas (60, 10) to (80, 30). The canvas
// draws in "effect1", before the hands' rays: neither writes depth, and in
// its own class ("effect3", after the rays) it would paint over the ray's
// end where it is opaque.
constexpr double kCameraX = 10.0;
constexpr double kHitX = 70.0, kHitY = 20.0;
// The hand in the item-set space (at the camera's authored pose, so in
// view coordinates): off the line of sight, so that its ray shows as a
// line, at screen (60, 115).
constexpr double kHand[3] = {-20.0, 20.0, 500.0};
constexpr double kHandScreen[2] = {60.0, 115.0};
constexpr uint32_t kRayColor = 0xFFFF00FF;
// The primary group's button (the left button) and the secondary's (the
// right one).
constexpr uint32_t kTrigger = 4;
constexpr uint32_t kGrip = 5;
// The table's button: the virtual input's joystick 0, button 3.
constexpr uint32_t kTableButton = 1;
constexpr int64_t kTableCode = ZGLVirtualInput::joyButton0 + 3;

std::string HandComposition() {
  return "<composition><space><children>" +
         CanvasElement("plane",
                       Value("canvas_width", "100") + Value("canvas_height", "50") +
                           Value("canvas_framebuffer", "false") + Value("view3d_scale", "1") +
                           Value("item_class", "effect1") +
                           Value("position", std::to_string(kCameraX - 50.0) + " -50 1000"),
                       "<hand_drawer id='probe'>" + Value("position", "60 10 0") + "</hand_drawer>") +
         "</children></space></composition>";
}

S3DVector Normalized(const S3DVector& v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / length, v.y / length, v.z / length};
}

// The hand's direction from kHand to the view point at depth 1000 that
// shows at screen (x, y), in view coordinates.
S3DVector Aim(double x = kHitX, double y = kHitY) {
  return {x - 100.0 - kHand[0], y - 75.0 - kHand[1], 1000.0 - kHand[2]};
}

// A tracked pose at kHand whose +z points along aim (+x stays level).
S3DVRPose HandPose(const S3DVector& aim) {
  const S3DVector z = Normalized(aim);
  const S3DVector y = Normalized({-z.y * z.x, 1.0 - z.y * z.y, -z.y * z.z});
  const S3DVector x{y.y * z.z - y.z * z.y, y.z * z.x - y.x * z.z, y.x * z.y - y.y * z.x};
  S3DVRPose pose;
  pose.Reset();
  pose.flagsStatus = S3DVRPose::rotationValid | S3DVRPose::positionValid;
  const S3DVector columns[3] = {x, y, z};
  for (int column = 0; column < 3; ++column) {
    pose.rotation[0][column] = static_cast<float>(columns[column].x);
    pose.rotation[1][column] = static_cast<float>(columns[column].y);
    pose.rotation[2][column] = static_cast<float>(columns[column].z);
  }
  for (int i = 0; i < 3; ++i) {
    pose.position[i] = static_cast<float>(kHand[i]);
  }
  return pose;
}

RecordedVRProducer::Frame HandFrame(uint64_t buttons, const S3DVector& aim = Aim()) {
  RecordedVRProducer::Frame frame;
  frame.head.flagsStatus = S3DVRPose::rotationValid | S3DVRPose::positionValid;
  frame.devices.push_back({0, HandPose(aim)});
  ZGLVRViewProducer::DeviceState state{ZGLVRViewProducer::DeviceState::connected, 0, 0, 0};
  state.SetButtons(buttons);
  frame.states.push_back({0, state});
  return frame;
}

bool IsRay(uint32_t pixel) {
  return Channel(pixel, 16) > 0xC0 && Channel(pixel, 8) < 0x60 && Channel(pixel, 0) > 0xC0;
}

class OwnDesktopVRHandTest : public scene_sprite_desktop_test::SceneSpriteDesktopTest {
 protected:
  void SetUp() override {
    SceneSpriteDesktopTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    camera.SetEyePosition({kCameraX, 0, 0});
    camera.SetTargetPoint({kCameraX, 0, 1});
    camera.SetUpVector({0, -1, 0});
    auto* hmd = new S3DCameraHMDPosition;
    hmd->SetProducer(&producer);
    camera.AddController(hmd);
    UseWindowScreen(scene, camera);

    composition.reset(document.Instantiate(HandComposition()));
    ASSERT_NE(composition, nullptr);
    composition->ResolveAllReferences(composition.get());
    ASSERT_EQ(scene.GetRootSpace().AddChildSpace(composition.get()), 0);
    canvas = vkl_cast<S3DCanvasSerializer>(composition->FindItem(u"plane"));
    ASSERT_NE(canvas, nullptr);
    canvas->NotifyControllers(&scene, 0, nullptr);
    drawer = dynamic_cast<HandDrawer*>(canvas->GetControllerByID(u"probe"));
    ASSERT_NE(drawer, nullptr);
    drawer->width = drawer->height = 20;
    drawer->argb = 0xFF20C040;
    drawer->hitLeft = 60.0;
    drawer->hitTop = 10.0;

    hands.SetProducer(&producer);
    hands.SetReferenceCamera(&camera, u"camera", true);
    S3DVRControllerModelSerializer& model = hands.GetControllerModel(0);
    model.SetProducer(&producer);
    model.SetDrawRay(true);
    S3DVRControllerModelSerializer::POINTER_RAY ray = model.GetRay();
    ray.width = 16.0f;
    ray.length = 2000.0f;
    ray.color = kRayColor;
    model.SetRay(ray);
    S3DVRHandController& hand = hands.GetHandController(0);
    hand.SetProducer(&producer);
    hand.SetVirtualInput(&input);
    hand.SetPointing(true);
    InputEvent entry;
    entry.device = ZGLVirtualInput::deviceJoystick;
    entry.deviceNumber = 0;
    entry.code = kTableCode;
    ASSERT_TRUE(hand.SetInputEvent(kTableButton, &entry));
    ASSERT_EQ(scene.GetRootSpace().AddChildSpace(&hands), 0);

    // Hover, the trigger with the table's button, the grip, then aiming
    // beside the canvas.
    producer.Record(HandFrame(0));
    producer.Record(HandFrame(uint64_t{1} << kTrigger | uint64_t{1} << kTableButton));
    producer.Record(HandFrame(0));
    producer.Record(HandFrame(uint64_t{1} << kGrip));
    producer.Record(HandFrame(0));
    producer.Record(HandFrame(0, Aim(150, 120)));
    ASSERT_TRUE(producer.NextFrame());
  }
  void TearDown() override {
    if (m_window != nullptr) {
      // A failed check leaves the scene shown: the window stops drawing it
      // before its spaces go.
      if (scene.GetParent() == m_window.get()) {
        HideScene(scene);
      }
      scene.GetRootSpace().RemoveChildSpace(&hands);
      if (composition != nullptr) {
        scene.GetRootSpace().RemoveChildSpace(composition.get());
      }
      composition.reset();
      scene.GetRootSpace().DetachAllItems();
    }
    SceneSpriteDesktopTest::TearDown();
  }
  // Hand 0's ray length, which the hand writes under the engine-wide lock
  // in the scene's update.
  float RayLength() {
    SSystem::SystemLockScope hold;
    return hands.GetControllerModel(0).GetRayLength();
  }
  // The window as shown, 0xRRGGBB by (x, y).
  std::vector<uint32_t> Screen() {
    int area[4] = {};
    if (!m_x.WindowArea(m_xid, area)) {
      return {};
    }
    return m_x.ScreenPixels(area[0], area[1], kWidth, kHeight);
  }

  RecordedVRProducer producer;
  ZGLVirtualInput input;
  S3DSceneSprite scene;
  S3DDynamicCamera camera;
  S3DVRItemSetSpace hands;
  HandDocument document;
  std::unique_ptr<S3DSceneComposer::Composition> composition;
  S3DCanvasSerializer* canvas = nullptr;
  HandDrawer* drawer = nullptr;
};

TEST_F(OwnDesktopVRHandTest, RecordedPressesReachTheCanvasWhereTheDrawnRayEnds) {
  ShowScene(scene);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return drawer->Count("move") > 0; })) << "the hand's ray hovers the drawer";
  ASSERT_TRUE(producer.NextFrame());
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return drawer->Count("down") == 1; }));
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return input.IsJoyButtonPushing(kTableCode, 0); }));
  ASSERT_TRUE(producer.NextFrame());
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return drawer->Count("up") == 1; }));
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return !input.IsJoyButtonPushing(kTableCode, 0); }));
  ASSERT_TRUE(producer.NextFrame());
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return drawer->Count("down") == 2; }));
  ASSERT_TRUE(producer.NextFrame());
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return drawer->Count("up") == 2; }));

  std::vector<HandDrawer::Event> presses;
  for (const HandDrawer::Event& event : drawer->Heard()) {
    if (event.what == "move") {
      EXPECT_NEAR(event.x, kHitX, 1.0);
      EXPECT_NEAR(event.y, kHitY, 1.0);
    } else {
      presses.push_back(event);
    }
  }
  ASSERT_EQ(presses.size(), 4u) << "down and up twice, no leave";
  for (size_t i = 0; i < presses.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(presses[i].what, i % 2 == 0 ? "down" : "up");
    EXPECT_NEAR(presses[i].x, kHitX, 1.0);
    EXPECT_NEAR(presses[i].y, kHitY, 1.0);
    EXPECT_EQ(presses[i].button, i < 2 ? 0 : 1) << "the trigger the left button, the grip the right";
  }
  InputEvent queued;
  ASSERT_TRUE(input.GetInputEvent(queued)) << "the table's press, and nothing for the drawer's buttons";
  EXPECT_EQ(queued.device, ZGLVirtualInput::deviceJoystick);
  EXPECT_EQ(queued.code, kTableCode);
  EXPECT_FALSE(input.GetInputEvent(queued));
  EXPECT_EQ(input.GetJoyButtonPushed(kTableCode, 0), 1u);
  const S3DVector aim = Aim();
  EXPECT_NEAR(RayLength(), std::sqrt(aim.x * aim.x + aim.y * aim.y + aim.z * aim.z), 1e-2) << "cut at the canvas";

  // The ray on screen: from the hand to the hit, narrowing to its point;
  // nothing of it beyond, where the unshortened ray would go on.
  ASSERT_TRUE(RedrawnScene(scene));
  const std::vector<uint32_t> screen = Screen();
  ASSERT_EQ(screen.size(), size_t(kWidth * kHeight));
  const auto at = [&](int x, int y) { return screen[size_t(y) * kWidth + x] & 0xFFFFFF; };
  const double ax = kHitX - kHandScreen[0], ay = kHitY - kHandScreen[1];
  const double span = std::sqrt(ax * ax + ay * ay);
  double farthest = -1.0;
  int rayPixels = 0, tipX = -1, tipY = -1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (IsRay(at(x, y))) {
        ++rayPixels;
        const double along = ((x + 0.5 - kHandScreen[0]) * ax + (y + 0.5 - kHandScreen[1]) * ay) / span;
        if (along > farthest) {
          farthest = along;
          tipX = x;
          tipY = y;
        }
      }
    }
  }
  EXPECT_GT(rayPixels, 100);
  EXPECT_GT(farthest, span - 6.0) << "the ray reaches the hit";
  EXPECT_LT(farthest, span + 1.5) << "and ends there";
  EXPECT_LT(std::hypot(tipX + 0.5 - kHitX, tipY + 0.5 - kHitY), 6.0) << tipX << ", " << tipY;
  for (double f : {0.1, 0.3, 0.5, 0.7}) {
    const int x = int(kHandScreen[0] + ax * f), y = int(kHandScreen[1] + ay * f);
    EXPECT_TRUE(IsRay(at(x, y))) << f << ": " << std::hex << at(x, y);
  }
  EXPECT_EQ(at(int(kHitX) - 5, int(kHitY)), 0x20C040u) << "the drawer beside the ray's point";

  // Aimed beside the canvas: the drawer hears the leave, and the ray is
  // drawn at its full length again.
  ASSERT_TRUE(producer.NextFrame());
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return drawer->Count("leave") == 1; }));
  EXPECT_EQ(drawer->Heard().back().what, "leave");
  EXPECT_EQ(RayLength(), 2000.0f);
  HideScene(scene);
}

}  // namespace
