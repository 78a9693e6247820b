// The view record: how a logical screen is fitted (and turned) into the
// client area, sub-viewports, and the projections handed to a program or
// to the fixed-function pipeline.
#include "opengl/zorvikgl/zgl_opengl_view_record.h"

#include <gtest/gtest.h>

#include "common/system/s_initialize.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/zgl_projection.h"

namespace {

using ZorvikGL::S4DMatrix;
using ZorvikGL::ZGLOpenGLViewRecord;

struct LayoutCase {
  int clientWidth, clientHeight, screenWidth, screenHeight;
  bool rotationAllowed;
  // Left, top, width and height in client pixels, compared index by index with fittedViewport.
  int fitted[4];
  bool rotated;
};

TEST(OpenGLViewRecord, TheScreenIsFittedCentredAndTurnedWhenOrientationsDiffer) {
  // The smaller of the two size ratios sets the scale, and what is left over is split between both
  // sides. For 640x480 in 1280x720 that is min(2, 1.5) = 1.5, giving 960x720 with (1280 - 960) / 2
  // = 160 on the left. Unturned, 800x480 in 480x800 scales by 0.6 to 480x288, with 256 rows above.
  // The last row has a screen without a usable size.
  const LayoutCase cases[] = {
      {1280, 720, 640, 480, false, {160, 0, 960, 720}, false},
      {480, 800, 800, 480, true, {0, 0, 480, 800}, true},
      {480, 800, 800, 480, false, {0, 256, 480, 288}, false},
      // One pixel short of the client is taken as the whole client.
      {641, 480, 640, 480, false, {0, 0, 641, 480}, false},
      {640, 481, 640, 480, false, {0, 0, 640, 481}, false},
      {800, 480, 800, 480, true, {0, 0, 800, 480}, false},
      {100, 100, 0, -5, false, {0, 0, 100, 100}, false},
  };
  for (const LayoutCase& c : cases) {
    ZGLOpenGLViewRecord view;
    view.clientWidth = c.clientWidth;
    view.clientHeight = c.clientHeight;
    view.screenWidth = c.screenWidth;
    view.screenHeight = c.screenHeight;
    view.rotationAllowed = c.rotationAllowed;
    view.UpdateLayout();
    EXPECT_EQ(view.rotated, c.rotated) << c.clientWidth << "x" << c.clientHeight;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(view.fittedViewport[i], c.fitted[i]) << c.clientWidth << "x" << c.clientHeight << " [" << i << "]";
    }
    // UpdateLayout raises a zero or negative screen size in the record itself, so the 0 and -5 of
    // the last case are at least 1 afterwards.
    EXPECT_GE(view.screenWidth, 1);
    EXPECT_GE(view.screenHeight, 1);
  }
}

TEST(OpenGLViewRecord, TheInverseLayoutUndoesTheLayout) {
  ZGLOpenGLViewRecord view;
  view.clientWidth = 480;
  view.clientHeight = 800;
  view.screenWidth = 800;
  view.screenHeight = 480;
  view.rotationAllowed = true;
  view.UpdateLayout();
  // The turn sends screen x down the client's y axis, and the offset of 480, the client's width,
  // brings the turned picture back into view.
  EXPECT_FLOAT_EQ(view.rotation.m12, 1.0f);
  EXPECT_FLOAT_EQ(view.rotation.dx, 480.0f);
  EXPECT_FLOAT_EQ(view.viewportFloats[1], 480.0f);
  EXPECT_FLOAT_EQ(view.viewportFloats[2], 800.0f);
  const auto& m = view.layout;
  const auto& i = view.layoutInverse;
  // The coordinates differ, so an inverse that swapped the axes would not pass by chance.
  const float x = 100, y = 50;
  const float cx = m.m11 * x + m.m21 * y + m.dx, cy = m.m12 * x + m.m22 * y + m.dy;
  EXPECT_NEAR(i.m11 * cx + i.m21 * cy + i.dx, x, 1e-3f);
  EXPECT_NEAR(i.m12 * cx + i.m22 * cy + i.dy, y, 1e-3f);
}

TEST(OpenGLViewRecord, ASubViewportMapsTheScreenOntoItself) {
  ZorvikTest::FakeGL gl;
  ZGLOpenGLViewRecord view;
  // Starts non-zero so that the check further down shows SetViewport clearing it.
  view.centerOffsetX = 5;
  const int32_t rect[4] = {100, 50, 320, 240};
  view.SetViewport(rect);
  EXPECT_TRUE(view.subViewportActive);
  // The floats are ordered left, right, bottom, top: 100, 100 + 320, 50 + 240, 50.
  EXPECT_FLOAT_EQ(view.viewportFloats[0], 100);
  EXPECT_FLOAT_EQ(view.viewportFloats[1], 420);
  EXPECT_FLOAT_EQ(view.viewportFloats[2], 290);
  EXPECT_FLOAT_EQ(view.viewportFloats[3], 50);
  // The scale is 640 / 320 and 480 / 240. The x offset is -100 * 2. The y offset counts from the
  // bottom edge: 480 - 50 - 240 = 190 rows lie below the rectangle, hence -190 * 2 = -380.
  EXPECT_FLOAT_EQ(view.screenToViewport.m11, 2);
  EXPECT_FLOAT_EQ(view.screenToViewport.m22, 2);
  EXPECT_FLOAT_EQ(view.screenToViewport.dx, -200);
  EXPECT_FLOAT_EQ(view.screenToViewport.dy, -380);
  EXPECT_FLOAT_EQ(view.centerOffsetX, 0);
  const int32_t whole[4] = {0, 0, 640, 480};
  view.SetViewport(whole);
  EXPECT_FALSE(view.subViewportActive);
  // Null selects the whole screen, just as the full rectangle does, and still issues its own
  // glViewport.
  view.SetViewport(nullptr);
  EXPECT_FALSE(view.subViewportActive);
  EXPECT_EQ(view.currentViewport[2], 640);
  EXPECT_EQ(gl.Calls("glViewport"), 3);
  // A rectangle without area maps as a pixel wide one, not to infinity.
  const int32_t empty[4] = {10, 10, 0, 0};
  view.SetViewport(empty);
  EXPECT_FLOAT_EQ(view.screenToViewport.m11, 640);
}

// What a program was given.
struct ProgramLog {
  S4DMatrix perspective{};
  S4DMatrix modelView{};
  float screen[3] = {};
  // Counts the calls, so a test can also show that no program was given a matrix.
  int perspectives = 0;
};
ProgramLog g_programLog;

void LogPerspective(ZorvikGL::ZGLOpenGLShaderProgram*, const S4DMatrix& m) {
  g_programLog.perspective = m;
  ++g_programLog.perspectives;
}
void LogScreen(ZorvikGL::ZGLOpenGLShaderProgram*, float a, float b, float c) {
  g_programLog.screen[0] = a;
  g_programLog.screen[1] = b;
  g_programLog.screen[2] = c;
}
void LogModelView(ZorvikGL::ZGLOpenGLShaderProgram*, const S4DMatrix& m) { g_programLog.modelView = m; }

class OpenGLViewProjectionTest : public ::testing::Test {
 protected:
  // Constructed before SetUp replaces the hooks and destroyed after the test body, so it spans
  // every change made to them.
  ZorvikTest::DeviceHooksGuard m_hooks;
  void SetUp() override {
    // The log is global because the hooks are free functions, so it would otherwise carry values
    // from one test into the next.
    g_programLog = ProgramLog{};
    auto& hooks = ZorvikGL::g_openGLDeviceHooks;
    hooks.pfnSetProgramPerspectiveMatrix = LogPerspective;
    hooks.pfnSetProgramScreenParameters = LogScreen;
    hooks.pfnSetProgramModelViewMatrix = LogModelView;
  }

  // Only a non-null token: it points at an int and must never be dereferenced. That works because
  // the logging hooks ignore their program argument.
  ZorvikGL::ZGLOpenGLShaderProgram* Program() { return reinterpret_cast<ZorvikGL::ZGLOpenGLShaderProgram*>(&m_program); }

  ZorvikTest::FakeGL m_gl;
  int m_program = 0;
};

TEST_F(OpenGLViewProjectionTest, PerspectiveOfTheWholeScreenAndOfASubViewport) {
  ZGLOpenGLViewRecord view;
  view.projectionKind = 1;
  view.zNear = 1;
  view.zFar = 101;
  view.SetPerspective(Program(), 400, 1.0f, 320, 240);
  S4DMatrix expected;
  zglMakePerspectiveMatrix(1, nullptr, 320, 240, 400, 640, 480, 1, 101, 0, 0, 0, 0, &expected);
  EXPECT_FALSE(g_programLog.perspective.IsDifferent(expected));
  EXPECT_FLOAT_EQ(g_programLog.screen[2], 400);
  EXPECT_TRUE(view.projectionValid);
  EXPECT_FALSE(view.screenProjection);
  // The depth terms are kept from the same matrix that the program receives.
  EXPECT_FLOAT_EQ(view.depthTerms[0], expected.m33);
  EXPECT_FLOAT_EQ(view.depthTerms[1], expected.m34);

  const int32_t rect[4] = {100, 50, 320, 240};
  view.SetViewport(rect);
  view.SetPerspective(Program(), 400, 1.0f, 320, 240);
  // The centre goes through the mapping, then the mapping's matrix follows.
  zglMakePerspectiveMatrix(1, nullptr, 2 * 320 - 200, 2 * 240 - 380, 400, 640, 480, 1, 101, 0, 0, 0, 0, &expected);
  // The centre passed above is already mapped to (440, 100), so this matrix carries only the scale
  // of 2 and no offset.
  expected.Multiply(S4DMatrix{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  EXPECT_FALSE(g_programLog.perspective.IsDifferent(expected));
  // The program's screen parameters keep the caller's centre of 320, not the mapped 440.
  EXPECT_FLOAT_EQ(g_programLog.screen[0], 320);
}

TEST_F(OpenGLViewProjectionTest, WithoutAProgramTheFixedFunctionMatricesAreSet) {
  ZGLOpenGLViewRecord view;
  const S4DMatrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  view.SetProjectionMatrix(nullptr, identity);
  EXPECT_TRUE(view.screenProjection);
  EXPECT_EQ(m_gl.Calls("glMatrixMode"), 1);
  EXPECT_EQ(m_gl.Calls("glMultMatrixf"), 1);
  EXPECT_EQ(g_programLog.perspectives, 0);
  // Mirroring the y axis reverses the winding of triangles, so the front face is set along with
  // the scale.
  view.ResetModelView(nullptr, true);
  EXPECT_EQ(m_gl.Calls("glScalef"), 1);
  EXPECT_EQ(m_gl.Calls("glFrontFace"), 1);
  // With a program the same flip arrives as a matrix with m22 = -1 instead of fixed-function
  // calls.
  view.ResetModelView(Program(), true);
  EXPECT_FLOAT_EQ(g_programLog.modelView.m22, -1.0f);
  EXPECT_FLOAT_EQ(g_programLog.modelView.m11, 1.0f);
  // Supplying screen parameters with the matrix clears the screenProjection flag that
  // SetProjectionMatrix set above.
  view.SetProjectionAndScreen(Program(), identity, 1, 2, 3);
  EXPECT_FALSE(view.screenProjection);
  EXPECT_FLOAT_EQ(g_programLog.screen[1], 2);
}

}  // namespace
