// Actions: the Bezier curves against an independent reference
// (sprite_curve_reference.py), the timing of once, loop and turn actions
// with their delays, the ways groups are applied, the linear action, the
// camera action, and the stored form of both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_bezier_curve.h"
#include "common/zorvikglx/sprite/zglx_sprite_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_camera_action.h"
#include "sprite_test_support.h"
#include "support/python_script.h"

namespace sprite_action_test {

using namespace ZorvikGL;

class SpriteActionTest : public sprite_test::SpriteFixture {};

std::vector<double> ReadHexes(std::istringstream& in, size_t count) {
  std::vector<double> values;
  std::string word;
  while (values.size() < count && in >> word) {
    values.push_back(std::strtod(word.c_str(), nullptr));
  }
  return values;
}

void ExpectClose(double got, double expected, double tolerance, const std::string& where) {
  EXPECT_LE(std::fabs(got - expected), tolerance * std::max(1.0, std::fabs(expected))) << where;
}

struct GroupCase {
  uint32_t flags;
  int dims;
};

GroupCase GroupOf(const std::string& group) {
  if (group == "move") return {ZGLSprite::Action::flagMove, 3};
  if (group == "center") return {ZGLSprite::Action::flagCenter, 2};
  if (group == "zoom") return {ZGLSprite::Action::flagZoom, 2};
  if (group == "angle") return {ZGLSprite::Action::flagAngle, 1};
  if (group == "transparency") return {ZGLSprite::Action::flagTransparency, 1};
  return {ZGLSprite::Action::flagFilter, 1};
}

void SetCurve(ZGLSpriteAction& action, const std::string& group, const std::vector<double>& flat) {
  if (group == "move") {
    action.m_curveMove.SetLength(static_cast<unsigned>(flat.size() / 3));
    std::memcpy(action.m_curveMove.GetData(), flat.data(), flat.size() * sizeof(double));
  } else if (group == "center" || group == "zoom") {
    auto& curve = group == "center" ? action.m_curveCenter : action.m_curveZoom;
    curve.SetLength(static_cast<unsigned>(flat.size() / 2));
    std::memcpy(curve.GetData(), flat.data(), flat.size() * sizeof(double));
  } else {
    auto& curve = group == "angle" ? action.m_curveAngle
                  : group == "transparency" ? action.m_curveTransparency
                                            : action.m_curveFilter;
    curve.SetLength(static_cast<unsigned>(flat.size()));
    std::memcpy(curve.GetData(), flat.data(), flat.size() * sizeof(double));
  }
}

std::vector<double> ValuesOf(const ZGLSprite::Parameter& p, const std::string& group) {
  if (group == "move") return {p.vDst.x, p.vDst.y, p.vDst.z};
  if (group == "center") return {p.vCenter.x, p.vCenter.y};
  if (group == "zoom") return {p.vZoom.x, p.vZoom.y};
  if (group == "angle") return {p.zAngle};
  if (group == "transparency") return {static_cast<double>(p.nTransparency)};
  return {static_cast<double>(p.paramFilter)};
}

TEST_F(SpriteActionTest, CurvesAndActionsMatchTheReference) {
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikglx/sprite/sprite_curve_reference.py"), {}, output),
            0)
      << output;
  std::istringstream lines(output);
  std::string line;
  int curves = 0, actions = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string kind, colon;
    in >> kind;
    if (kind == "V") {
      int dims;
      size_t count;
      in >> dims >> count;
      const std::vector<double> points = ReadHexes(in, count * dims);
      const double t = ReadHexes(in, 1)[0];
      in >> colon;
      const std::vector<double> expected = ReadHexes(in, dims);
      double got[3] = {0, 0, 0};
      const uint32_t n = static_cast<uint32_t>(count);
      if (dims == 1) {
        got[0] = zglBezierCurveValue(points.data(), n, t);
      } else if (dims == 2) {
        zglBezierCurveValue2D(points.data(), n, t, got);
      } else {
        S3DVector value;
        zglBezierCurveValue3D(reinterpret_cast<const S3DVector*>(points.data()), n, t, &value);
        got[0] = value.x;
        got[1] = value.y;
        got[2] = value.z;
      }
      for (int c = 0; c < dims; ++c) {
        ExpectClose(got[c], expected[c], 1e-12, line);
      }
      ++curves;
    } else if (kind == "A") {
      std::string group;
      uint32_t duration, type;
      size_t count;
      in >> group >> duration >> type >> count;
      const GroupCase g = GroupOf(group);
      const std::vector<double> points = ReadHexes(in, count * g.dims);
      std::vector<uint32_t> steps;
      std::string word;
      while (in >> word && word != ":") {
        steps.push_back(static_cast<uint32_t>(std::stoul(word)));
      }
      const std::vector<double> expected = ReadHexes(in, 1000);
      ZGLSprite sprite;
      auto* action = new ZGLSpriteAction;
      action->m_type = type;
      action->m_msecDuration = duration;
      action->m_flagsSet = g.flags;
      SetCurve(*action, group, points);
      sprite.AddAction(action);
      std::vector<double> got;
      for (uint32_t step : steps) {
        if (!sprite.IsAction()) {
          break;
        }
        sprite.FrameUpdate(step);
        const std::vector<double> values = ValuesOf(sprite.GetParameter(), group);
        got.insert(got.end(), values.begin(), values.end());
      }
      ASSERT_EQ(got.size(), expected.size()) << line;
      for (size_t i = 0; i < got.size(); ++i) {
        ExpectClose(got[i], expected[i], g.dims > 1 ? 1e-6 : 1e-9, line + " value " + std::to_string(i));
      }
      ++actions;
    }
  }
  EXPECT_GE(curves, 70);
  EXPECT_EQ(actions, 6);
}

TEST_F(SpriteActionTest, SegmentBoundariesAndShortCurves) {
  const double line[] = {0, 0, 1, 1};
  EXPECT_EQ(zglBezierCurveValue(line, 4, 0.5), 0.5);
  // t = 0.5 on a two-segment curve is the end of the first one.
  const double two[] = {0, 0, 0, 7, 100, 100, 100};
  EXPECT_EQ(zglBezierCurveValue(two, 7, 0.5), 7);
  double t = 0.5;
  EXPECT_EQ(zglBezierCurveSegment(7, &t), 0);
  EXPECT_EQ(t, 1.0);
  EXPECT_EQ(zglBezierCurveValue(line, 3, 0.5), 0.0);
  double pair[2] = {9, 9};
  zglBezierCurveValue2D(line, 1, 0.5, pair);
  EXPECT_EQ(pair[0], 0.0);
  EXPECT_EQ(pair[1], 0.0);
}

// Records the normalised time of each application.
class TimedAction : public ZGLSprite::Action {
 public:
  TimedAction(uint32_t type, uint32_t duration, uint32_t delay = 0, bool delayFlag = false) {
    m_type = type;
    m_msecDuration = duration;
    m_msecDelay = delay;
    m_bDelay = delayFlag;
  }
  void Apply(ZGLSprite::Parameter& block, double t) override { times.push_back(t); }
  std::vector<double> times;
};

TEST_F(SpriteActionTest, OnceLoopTurnAndDelayTiming) {
  struct Case {
    const char* title;
    uint32_t type, duration, delay;
    bool delayFlag;
    std::vector<uint32_t> steps;
    std::vector<double> times;
    bool finished;
  } cases[] = {
      {"once", 0, 1000, 0, false, {400, 400, 400}, {0.4, 0.8, 1.0}, true},
      {"loop", 1, 1000, 0, false, {2500}, {0.5}, false},
      {"turn back", 2, 1000, 0, false, {1500}, {0.5}, false},
      {"turn forward again", 2, 1000, 0, false, {1500, 600}, {0.5, 0.1}, false},
      {"delay counted", 0, 1000, 300, true, {200, 200}, {0.1}, false},
      {"delay not counted without its flag", 0, 1000, 300, false, {200}, {0.2}, false},
      {"delay longer than the pass", 0, 100, 300, true, {350, 100}, {0.5, 1.0}, true},
  };
  for (const Case& c : cases) {
    ZGLSprite::Parameter block;
    TimedAction action(c.type, c.duration, c.delay, c.delayFlag);
    bool finished = false;
    for (uint32_t step : c.steps) {
      finished = action.Advance(block, step);
    }
    EXPECT_EQ(action.times, c.times) << c.title;
    EXPECT_EQ(finished, c.finished) << c.title;
  }
}

TEST_F(SpriteActionTest, GroupsAreSetOrAddedAndRounded) {
  ZGLSprite sprite;
  sprite.SetPosition(100, 40);
  sprite.SetTransparency(10);
  auto* action = new ZGLSpriteAction;
  action->m_msecDuration = 1000;
  action->m_type = ZGLSprite::Action::typeLoop;
  // An add-mode move of +10 in x (set bits of the group are ignored).
  action->m_curveMove.SetLength(4);
  for (unsigned i = 0; i < 4; ++i) {
    action->m_curveMove[i] = {10.0 * i / 3.0, 5.0, 0.0};
  }
  action->m_flagsAdd = ZGLSprite::Action::flagMoveX;
  action->m_flagsSet = ZGLSprite::Action::flagMoveY | ZGLSprite::Action::flagTransparency;
  // A transparency curve that stays at 127.5 rounds to 128.
  action->m_curveTransparency.SetLength(4);
  for (double& value : action->m_curveTransparency) {
    value = 127.5;
  }
  sprite.AddAction(action);
  for (int frame = 0; frame < 3; ++frame) {
    sprite.FrameUpdate(999);
    // The base x is 100 on every frame: the offset is not accumulated.
    const double t = ((frame + 1) * 999 % 1000) / 1000.0;
    EXPECT_NEAR(sprite.GetParameter().vDst.x, 100 + 10 * t, 1e-5) << frame;
    EXPECT_EQ(sprite.GetParameter().vDst.y, 40);  // the group is added, so y is left alone
    EXPECT_EQ(sprite.GetParameter().nTransparency, 128);
  }
  for (double& value : action->m_curveTransparency) {
    value = 126.5;
  }
  sprite.FrameUpdate(1);
  EXPECT_EQ(sprite.GetParameter().nTransparency, 126);
  // An empty curve with its set bit stores 0.
  action->m_curveTransparency.SetLength(0);
  sprite.FrameUpdate(1);
  EXPECT_EQ(sprite.GetParameter().nTransparency, 0);
  // Stored curves are outside input: a value that is not a number gives 0,
  // one past the range of whole numbers its end, and an added one stops at
  // the end of the range.
  action->m_curveTransparency.SetLength(4);
  for (double& value : action->m_curveTransparency) {
    value = std::nan("");
  }
  sprite.FrameUpdate(1);
  EXPECT_EQ(sprite.GetParameter().nTransparency, 0);
  for (double& value : action->m_curveTransparency) {
    value = 1e300;
  }
  sprite.FrameUpdate(1);
  EXPECT_EQ(sprite.GetParameter().nTransparency, INT32_MAX);
  action->m_flagsAdd |= ZGLSprite::Action::flagTransparency;
  sprite.FrameUpdate(1);  // 10 (the base) + INT32_MAX
  EXPECT_EQ(sprite.GetParameter().nTransparency, INT32_MAX);
}

TEST_F(SpriteActionTest, TheLinearActionRunsFromTheCurrentPlace) {
  ZGLSprite sprite;
  sprite.SetPosition(10, 20);
  sprite.SetTransparency(200);
  const ZGLDoublePoint to = {110, 70};
  const ZGLDoublePoint zoom = {2, 3};
  ZGLSprite::Action* action = sprite.SetActionLinearTo(1000, 0, &to, &zoom, 1.0, 1.0);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->m_flagsSet, ZGLSprite::Action::flagMove | ZGLSprite::Action::flagZoom |
                                    ZGLSprite::Action::flagTransparency);
  sprite.FrameUpdate(500);
  const ZGLSprite::Parameter& p = sprite.GetParameter();
  EXPECT_DOUBLE_EQ(p.vDst.x, 60);  // ease 1, 1: even speed
  EXPECT_DOUBLE_EQ(p.vDst.y, 45);
  EXPECT_DOUBLE_EQ(p.vZoom.x, 1.5);
  EXPECT_DOUBLE_EQ(p.vZoom.y, 2);
  EXPECT_EQ(p.nTransparency, 100);
  sprite.FrameUpdate(600);
  EXPECT_FALSE(sprite.IsAction());
  EXPECT_EQ(sprite.GetParameter().vDst.x, 110);
  // Ease 0, 0 starts slowly.
  sprite.SetActionLinearTo(1000, 0, &to, nullptr, 0, 0);
  sprite.FlushAction();
  const ZGLDoublePoint back = {10, 70};
  sprite.SetActionLinearTo(1000, 0, &back, nullptr, 0, 0);
  sprite.FrameUpdate(100);
  EXPECT_GT(sprite.GetParameter().vDst.x, 100);  // less than a tenth of the way
}

TEST_F(SpriteActionTest, TheCameraActionMovesTheViewThenIdles) {
  ZGLSprite sprite;
  ZGLSpriteCameraAction camera;
  camera.m_msecDuration = 100;
  camera.m_curveEye.SetLength(4);
  for (unsigned i = 0; i < 4; ++i) {
    camera.m_curveEye[i] = {30.0 * i, 0.0, 0.0};
  }
  sprite.AddTimer(&camera);
  sprite.FrameUpdate(50);  // without projection settings: nothing
  EXPECT_EQ(sprite.GetProjection(), nullptr);
  sprite.SetViewPoint({0, 0, 0}, {1, 2, 3});
  sprite.FrameUpdate(50);
  ASSERT_NE(sprite.GetProjection(), nullptr);
  EXPECT_DOUBLE_EQ(sprite.GetProjection()->vEye.x, 45);
  EXPECT_EQ(sprite.GetProjection()->vTarget.z, 3);  // no target curve: kept
  sprite.FrameUpdate(80);  // past the end: the last point, then idle
  EXPECT_DOUBLE_EQ(sprite.GetProjection()->vEye.x, 90);
  EXPECT_EQ(camera.m_msecDuration, 0u);
  EXPECT_EQ(camera.m_curveEye.GetLength(), 0u);
  EXPECT_EQ(sprite.GetTimers().GetLength(), 1u);  // it stays attached
}

TEST_F(SpriteActionTest, StoredActionsReadBackWithoutTheSecondFilterCurve) {
  ZGLSpriteAction action;
  action.m_type = ZGLSprite::Action::typeTurn;
  action.m_bDelay = true;
  action.m_msecTime = 5;
  action.m_msecDelay = 6;
  action.m_msecDuration = 7;
  action.m_flagsSet = 0x1234;
  action.m_flagsAdd = 0x8001;
  action.m_curveMove.SetLength(4);
  action.m_curveMove[3] = {1, 2, 3};
  action.m_curveCenter.SetLength(1);
  action.m_curveCenter[0] = {4, 5};
  action.m_curveFilter.SetLength(2);
  action.m_curveFilter[1] = 9;
  action.m_curveFilter2.SetLength(4);
  SSystem::SSmartBuffer file;
  ASSERT_EQ(ZGLObject::WriteObjectToStream(&action, &file), 0);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  std::unique_ptr<ZGLObject> read(ZGLObject::ReadObjectFromStream(&file));
  auto* copy = vkl_cast<ZGLSpriteAction>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_type, ZGLSprite::Action::typeTurn);
  EXPECT_TRUE(copy->m_bDelay);
  EXPECT_EQ(copy->m_msecTime + copy->m_msecDelay + copy->m_msecDuration, 18u);
  EXPECT_EQ(copy->m_flagsSet, 0x1234u);
  EXPECT_EQ(copy->m_flagsAdd, 0x8001u);
  ASSERT_EQ(copy->m_curveMove.GetLength(), 4u);
  EXPECT_EQ(copy->m_curveMove[3].z, 3);
  EXPECT_EQ(copy->m_curveCenter[0].y, 5);
  EXPECT_EQ(copy->m_curveFilter[1], 9);
  EXPECT_EQ(copy->m_curveFilter2.GetLength(), 0u);
  // Every truncation fails the read.
  const uint64_t length = file.GetLength();
  for (uint64_t cut = 0; cut < length; ++cut) {
    SSystem::SSmartBuffer shorter;
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    std::vector<uint8_t> bytes(cut);
    file.Read(bytes.data(), static_cast<unsigned>(cut));
    shorter.Write(bytes.data(), static_cast<unsigned>(cut));
    shorter.Seek(0, SSystem::SFileInterface::SeekBegin);
    EXPECT_EQ(ZGLObject::ReadObjectFromStream(&shorter), nullptr) << cut;
  }

  ZGLSpriteCameraAction camera;
  camera.m_msecDuration = 40;
  camera.m_msecTime = 4;
  camera.m_curveTarget.SetLength(2);
  camera.m_curveTarget[1] = {7, 8, 9};
  SSystem::SSmartBuffer cameraFile;
  ASSERT_EQ(ZGLObject::WriteObjectToStream(&camera, &cameraFile), 0);
  cameraFile.Seek(0, SSystem::SFileInterface::SeekBegin);
  std::unique_ptr<ZGLObject> readCamera(ZGLObject::ReadObjectFromStream(&cameraFile));
  auto* cameraCopy = vkl_cast<ZGLSpriteCameraAction>(readCamera.get());
  ASSERT_NE(cameraCopy, nullptr);
  EXPECT_EQ(cameraCopy->m_msecDuration, 40u);
  EXPECT_EQ(cameraCopy->m_msecTime, 4u);
  EXPECT_EQ(cameraCopy->m_curveTarget[1].y, 8);
  EXPECT_EQ(cameraCopy->m_curveEye.GetLength(), 0u);
}

}  // namespace sprite_action_test
