// The VR hand controller on a controller model item, fed by the recorded
// test producer: the pose into the item, the plane test, hover, move and
// the mouse groups against sprites that log what they hear, the input
// event table into a real virtual input, and sprites destroyed while
// hovered.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/scene/s3d_vr_controller_model_serializer.h"
#include "common/zorvikglx/render/zglx3d_vr_hand_controller.h"
#include "common/zorvikglx/sprite/zglx_virtual_input.h"
#include "scene_sprite_test_support.h"
#include "support/recorded_vr_producer.h"

namespace {

using namespace ZorvikGL;
using ZorvikTest::RecordedVRProducer;
using InputEvent = ZGLVirtualInput::InputEvent;
using State = ZGLVRViewProducer::DeviceState;

// Logs every pointer event it hears, by name, into a shared log.
class LoggingSprite : public ZGLSprite {
 public:
  LoggingSprite(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
  bool OnMouseMove(double x, double y, uint64_t flags, uint64_t) override {
    Log("move", x, y, flags);
    return true;
  }
  void OnMouseLeave(uint64_t flags, uint64_t) override { Log("leave", 0, 0, flags); }
  bool OnButtonDown(double x, double y, uint64_t flags, uint64_t) override {
    Log("down", x, y, flags);
    return consumes;
  }
  bool OnButtonUp(double x, double y, uint64_t flags, uint64_t) override {
    Log("up", x, y, flags);
    return consumes;
  }
  bool consumes = true;

 private:
  void Log(const char* what, double x, double y, uint64_t flags) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %s %.3f %.3f %llx", m_name.c_str(), what, x, y,
                  static_cast<unsigned long long>(flags));
    m_log.push_back(text);
  }
  std::string m_name;
  std::vector<std::string>& m_log;
};

class HandControllerTest : public ::testing::Test {
 protected:
  HandControllerTest() { SSystem::Initialize(); }
  ~HandControllerTest() override {
    hand.reset();
    item.reset();
    sprites.clear();
    SSystem::Finalize();
  }
  void SetUp() override {
    item = std::make_unique<S3DVRControllerModelSerializer>();
    hand = std::make_unique<S3DVRHandController>();
    hand->SetProducer(&producer);
    hand->SetVirtualInput(&input);
    hand->SetPointing(true);
    hand->SetCursorOnHover(true);
    SetButtons(0);
  }
  // The device at position (x, y, 0) pointing along +z, with buttons.
  void SetButtons(uint64_t buttons, double x = 0, double y = 0) {
    S3DVRPose pose;
    pose.Reset();
    pose.flagsStatus = 3;
    pose.position[0] = static_cast<float>(x);
    pose.position[1] = static_cast<float>(y);
    producer.SetDevicePose(0, pose);
    State state{1, 0, 0, 0};
    state.SetButtons(buttons);
    producer.SetDeviceState(0, state);
  }
  void Step() { hand->OnUpdate(nullptr, static_cast<S3DSceneComposer::ItemSerializer*>(item.get()), 16); }
  // A sprite on the plane z = at, its (0, 0) at (−1, −1): the ray from
  // (x, y) meets its point (x + 1, y + 1).
  LoggingSprite* Plane(const char* name, double at) {
    sprites.push_back(std::make_unique<LoggingSprite>(name, log));
    hand->AddSpritePlane(sprites.back().get(), {-1, -1, at}, {1, 0, 0}, {0, 1, 0});
    return sprites.back().get();
  }
  std::vector<InputEvent> Queued() {
    std::vector<InputEvent> events;
    for (InputEvent event; input.GetInputEvent(event);) events.push_back(event);
    return events;
  }

  RecordedVRProducer producer;
  ZGLVirtualInput input;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<LoggingSprite>> sprites;
  std::unique_ptr<S3DVRControllerModelSerializer> item;
  std::unique_ptr<S3DVRHandController> hand;
};

// The plane test: nearest ahead, the later at equal distances, never a
// plane edge-on or behind; the point in the sprite's coordinates.
TEST_F(HandControllerTest, SpritePlanes) {
  struct PlaneAt {
    const char* name;
    double z;
    bool edgeOn;
  };
  struct Case {
    const char* name;
    std::vector<PlaneAt> planes;
    const char* winner;
    double distance;
  };
  const Case cases[] = {
      {"one ahead", {{"a", 2, false}}, "a", 2},
      {"the nearer of two", {{"far", 3, false}, {"near", 1.5, false}}, "near", 1.5},
      {"equal distances: the later", {{"first", 2, false}, {"second", 2, false}}, "second", 2},
      {"edge-on", {{"edge", 2, true}}, "", 0},
      {"behind", {{"behind", -2, false}}, "", 0},
      {"behind and ahead", {{"behind", -1, false}, {"ahead", 4, false}}, "ahead", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hand->ClearSpritePlanes();
    sprites.clear();
    std::vector<std::pair<std::string, ZGLSprite*>> named;
    for (const PlaneAt& p : c.planes) {
      sprites.push_back(std::make_unique<LoggingSprite>(p.name, log));
      const S3DVector u = p.edgeOn ? S3DVector{0, 0, 1} : S3DVector{1, 0, 0};
      hand->AddSpritePlane(sprites.back().get(), {-1, -1, p.z}, u, {0, 1, 0});
      named.emplace_back(p.name, sprites.back().get());
    }
    ZGLDoublePoint point{-9, -9};
    double distance = -9;
    ZGLSprite* hit = hand->HitSpritePlanes(nullptr, &point, &distance, {0, 0, 2}, {0.25, 0.5, 0});
    std::string name;
    for (auto& [text, sprite] : named) name = sprite == hit ? text : name;
    EXPECT_EQ(name, c.winner);
    if (hit != nullptr) {
      EXPECT_NEAR(distance, c.distance, 1e-12);
      EXPECT_NEAR(point.x, 1.25, 1e-12);
      EXPECT_NEAR(point.y, 1.5, 1e-12);
    }
  }
}

// The pose moves the item; the ray length follows the hit; hover and move
// reach the sprite with the source id, the cursor rides on it.
TEST_F(HandControllerTest, PoseRayLengthHoverAndMove) {
  LoggingSprite* a = Plane("a", 2);
  SetButtons(0, 0.5, 0.25);
  Step();
  EXPECT_EQ(item->GetVectorParameter(0).x, 0.5);
  EXPECT_EQ(item->GetVectorParameter(0).y, 0.25);
  EXPECT_EQ(hand->GetHoveredSprite(), a);
  EXPECT_EQ(hand->GetCursorSprite().GetParent(), a);
  EXPECT_EQ(item->GetRayLength(), 2.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"a move 1.500 1.250 2000001"}));
  hand->ClearSpritePlanes();
  log.clear();
  Step();
  EXPECT_EQ(item->GetRayLength(), 5.0f) << "no hit: the maximum";
  EXPECT_EQ(hand->GetHoveredSprite(), nullptr);
  EXPECT_EQ(hand->GetCursorSprite().GetParent(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"a leave 0.000 0.000 2000001"}));
  // Farther than the ray reaches: the maximum.
  Plane("far", 8);
  Step();
  EXPECT_EQ(item->GetRayLength(), 5.0f);
}

// Moving from sprite A to sprite B in one frame: A hears the leave before
// B hears the move.
TEST_F(HandControllerTest, LeaveBeforeMove) {
  Plane("a", 2);
  Step();
  hand->ClearSpritePlanes();
  Plane("b", 3);
  log.clear();
  Step();
  EXPECT_EQ(log, (std::vector<std::string>{"a leave 0.000 0.000 2000001", "b move 1.000 1.000 2000001"}));
}

// The mouse groups, one press and release each.
TEST_F(HandControllerTest, MouseGroups) {
  struct Case {
    const char* name;
    bool sprite, consumes, pointing;
    uint64_t bit;
    std::vector<std::string> heard;
    size_t queued;  // mouse-kind presses at the virtual input
    int64_t code;
  };
  const Case cases[] = {
      {"button 4 over a consuming sprite", true, true, true, 1u << 4,
       {"s down 1.000 1.000 2000001", "s up 1.000 1.000 2000001"}, 0, 0},
      {"button 4 over a sprite that passes it on", true, false, true, 1u << 4,
       {"s down 1.000 1.000 2000001", "s up 1.000 1.000 2000001"}, 1, 1},
      {"button 4 hitting nothing", false, true, true, 1u << 4, {}, 1, 1},
      {"button 5, the secondary group", true, true, true, 1u << 5,
       {"s down 1.000 1.000 2010001", "s up 1.000 1.000 2010001"}, 0, 0},
      {"button 5 hitting nothing", false, true, true, 1u << 5, {}, 1, 2},
      {"pointing off: the groups send nothing", true, false, false, 1u << 4, {}, 0, 0},
      {"a button in no group", true, false, true, 1u << 6, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    hand->ClearSpritePlanes();
    sprites.clear();
    Queued();
    if (c.sprite) {
      Plane("s", 2)->consumes = c.consumes;
    }
    hand->SetPointing(c.pointing);
    Step();
    log.clear();
    SetButtons(c.bit);
    Step();
    SetButtons(0);
    Step();
    std::vector<std::string> heard;
    for (const std::string& line : log) {
      if (line.find(" move ") == std::string::npos) heard.push_back(line);
    }
    EXPECT_EQ(heard, c.heard);
    const std::vector<InputEvent> queued = Queued();
    ASSERT_EQ(queued.size(), c.queued);
    for (const InputEvent& event : queued) {
      EXPECT_EQ(event.device, ZGLVirtualInput::deviceMouse);
      EXPECT_EQ(event.deviceNumber, 0);
      EXPECT_EQ(event.code, c.code);
    }
  }
}

// Group counts past 4 are cut; numbers of 64 and more never shift nor
// index anything; role slots and device indices outside the producer's
// tables read as not connected.
TEST_F(HandControllerTest, OutOfRangeNumbers) {
  Plane("s", 2)->consumes = false;
  const uint32_t six[] = {0, 1, 2, 3, 7, 8};
  hand->SetPrimaryButtons(six, 6);
  Step();
  SetButtons(1u << 7);
  Step();
  EXPECT_TRUE(Queued().empty()) << "the fifth number is not in the group";
  SetButtons(1u << 3);
  Step();
  EXPECT_EQ(Queued().size(), 1u);

  const uint32_t high[] = {64, 200, 0xFFFFFFFF};
  hand->SetPrimaryButtons(high, 3);
  hand->SetSecondaryButtons(nullptr, 0);
  InputEvent event;
  event.device = ZGLVirtualInput::deviceKeyboard;
  event.code = 65;
  EXPECT_FALSE(hand->SetInputEvent(64, &event));
  EXPECT_EQ(hand->GetInputEvent(64, event), 1u);
  EXPECT_EQ(hand->GetInputEvent(0xFFFFFFFF, event), 1u);
  EXPECT_EQ(hand->GetInputEvent(3, event), 1u) << "inside, but no entry";
  SetButtons(~uint64_t{0});
  Step();
  for (uint32_t n : high) hand->SendButton({0, 0}, 0, n, 0, 1);
  EXPECT_TRUE(Queued().empty());

  log.clear();
  SetButtons(1u << 3);
  hand->SetRoleSlot(9);
  Step();
  EXPECT_EQ(hand->GetButtonState(), 0u) << "a slot past the table has no buttons";
  hand->SetRoleSlot(-1);
  Step();
  EXPECT_EQ(hand->GetButtonState(), 0u);
  hand->SetRoleSlot(0);
  SetButtons(0, 3, 3);
  for (int32_t index : {5, -4}) {
    hand->SetDeviceIndex(index);
    log.clear();
    Step();
    EXPECT_TRUE(log.empty()) << index << ": an untracked device points at nothing";
    EXPECT_EQ(item->GetVectorParameter(0).x, 0.0) << index << ": nor moves its item";
  }
}

// Every change of a button with a table entry reaches the virtual input
// as that entry's press or release, whatever the pointing; a mouse-group
// button with an entry that no sprite takes arrives twice.
TEST_F(HandControllerTest, InputEventTable) {
  InputEvent joystick;
  joystick.device = ZGLVirtualInput::deviceJoystick;
  joystick.deviceNumber = 0;
  joystick.code = ZGLVirtualInput::joyButton0 + 2;
  ASSERT_TRUE(hand->SetInputEvent(9, &joystick));
  InputEvent key;
  key.device = ZGLVirtualInput::deviceKeyboard;
  key.code = 'K';
  ASSERT_TRUE(hand->SetInputEvent(4, &key));
  hand->SetPointing(false);
  Step();
  SetButtons(uint64_t{1} << 9);
  Step();
  EXPECT_TRUE(input.IsJoyButtonPushing(ZGLVirtualInput::joyButton0 + 2, 0));
  SetButtons(0);
  Step();
  EXPECT_FALSE(input.IsJoyButtonPushing(ZGLVirtualInput::joyButton0 + 2, 0));
  Queued();

  hand->SetPointing(true);
  SetButtons(1u << 4);
  Step();
  const std::vector<InputEvent> twice = Queued();
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_EQ(twice[0].device, ZGLVirtualInput::deviceMouse);
  EXPECT_EQ(twice[1].device, ZGLVirtualInput::deviceKeyboard);
  EXPECT_EQ(twice[1].code, 'K');
  ASSERT_TRUE(hand->SetInputEvent(4, nullptr));
  EXPECT_EQ(hand->GetInputEvent(4, key), 1u);
}

// A sprite destroyed while hovered hears nothing afterwards: no leave and
// no cursor removal reach freed memory (the sanitizers watch), and the
// next sprite is hovered as usual.
TEST_F(HandControllerTest, HoveredSpriteDestroyed) {
  Plane("a", 2);
  LoggingSprite* b = Plane("b", 3);
  Step();
  EXPECT_EQ(hand->GetHoveredSprite(), sprites[0].get());
  sprites[0].reset();
  log.clear();
  EXPECT_EQ(hand->GetHoveredSprite(), nullptr);
  EXPECT_EQ(hand->GetCursorSprite().GetParent(), nullptr);
  Step();
  EXPECT_EQ(log, (std::vector<std::string>{"b move 1.000 1.000 2000001"}));
  EXPECT_EQ(hand->GetHoveredSprite(), b);
  EXPECT_EQ(hand->GetCursorSprite().GetParent(), b);
  // The camera override dying leaves the planes in scene space.
  S3DScene::Camera* camera = new S3DScene::Camera;
  hand->SetCameraOverride(camera);
  delete camera;
  Step();
  EXPECT_EQ(hand->GetHoveredSprite(), b);
}

// The frame thread updates while another thread rewrites the input event
// table; every event read is one whole entry.
TEST_F(HandControllerTest, TableChangedFromAnotherThread) {
  std::atomic<bool> stop{false};
  std::thread host([&] {
    InputEvent event;
    event.device = ZGLVirtualInput::deviceKeyboard;
    for (int i = 0; !stop.load(); ++i) {
      event.code = 'A' + i % 26;
      event.name = (i % 2) != 0 ? u"odd" : u"even";
      hand->SetInputEvent(static_cast<uint32_t>(i % 8), (i % 5) != 0 ? &event : nullptr);
    }
  });
  input.SetInputQueueLimit(100000);
  for (int frame = 0; frame < 2000; ++frame) {
    SetButtons(frame % 2 != 0 ? 0xFFu : 0u);
    Step();
    InputEvent read;
    if (hand->GetInputEvent(static_cast<uint32_t>(frame % 8), read) == 0) {
      EXPECT_EQ(read.device, ZGLVirtualInput::deviceKeyboard);
    }
  }
  stop = true;
  host.join();
  EXPECT_GT(Queued().size(), 0u);
}

// The scene sprite's plane items are hit too, nearer than a sprite plane.
TEST(HandControllerSceneTest, SceneSpriteItemsAndPlanesCompete) {
  scene_sprite_test::SceneSpriteFixture f;
  f.camera.SetTargetPoint({0, 0, 1});
  f.camera.SetUpVector({0, -1, 0});
  S3DSceneItemSprite* onScene = f.Add(64, 64, 0xFFFF0000, {0, 0, 3}, S3DSceneItemSprite::modeScene);
  ASSERT_EQ(f.scene->PrepareFrame(&f.camera, 0, nullptr), 0);
  RecordedVRProducer producer;
  S3DVRPose pose;
  pose.Reset();
  pose.flagsStatus = 3;
  pose.position[0] = 2;
  pose.position[1] = 2;
  producer.SetDevicePose(0, pose);
  producer.SetDeviceState(0, State{1, 0, 0, 0});
  S3DVRControllerModelSerializer item;
  S3DVRHandController hand;
  hand.SetProducer(&producer);
  hand.SetPointing(true);
  hand.OnUpdate(f.scene.get(), &item, 16);
  EXPECT_EQ(hand.GetHoveredSprite(), static_cast<ZGLSprite*>(onScene));
  EXPECT_EQ(item.GetRayLength(), 3.0f);
  std::vector<std::string> log;
  LoggingSprite nearer("n", log);
  // The camera at the origin looking along +z with y down: its view space
  // is the scene's.
  hand.AddSpritePlane(&nearer, {-1, -1, 1}, {1, 0, 0}, {0, 1, 0});
  hand.OnUpdate(f.scene.get(), &item, 16);
  EXPECT_EQ(hand.GetHoveredSprite(), &nearer);
  EXPECT_EQ(item.GetRayLength(), 1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"n move 3.000 3.000 2000001"}));
  hand.ClearSpritePlanes();
}

}  // namespace
