// The abstract window: the engine-wide list, the interface setters, the
// defaults of the abstract operations and the mouse dispatch, and the window
// lock over the engine-wide mutex.
#include "common/zorvikgl/window/zgl_abstract_window.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"
#include "linux/platform/pf_ui.h"
#include "support/bare_window.h"

namespace {

using ZorvikGL::ZGLAbstractWindow;

using ZorvikTest::BareWindow;

// A window that overrides only the display size change.
class DisplaySizeWindow : public BareWindow {
 public:
  int ChangeDisplaySize(int width, int height, int bits, int frequency) override {
    args[0] = width, args[1] = height, args[2] = bits, args[3] = frequency;
    // A value unlike the 1 that the abstract operations return, so the test can tell that this
    // override's result was passed on.
    return 7;
  }
  // Starts at -1 so that a 0 found later must have been passed in as an argument.
  int args[4] = {-1, -1, -1, -1};
};

// Copies the engine-wide list in link order while holding the global critical section. The cast is
// needed to reach Next() and holds only while every registered window is a BareWindow, as in these
// tests.
std::vector<ZGLAbstractWindow*> ListedWindows() {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  std::vector<ZGLAbstractWindow*> list;
  for (ZGLAbstractWindow* w = ZGLAbstractWindow::m_pFirstWindow; w != nullptr;) {
    list.push_back(w);
    w = static_cast<BareWindow*>(w)->Next();
  }
  return list;
}

class AbstractWindowTest : public ::testing::Test {
 protected:
  // Windows are locals of the test bodies, so their destructors run before TearDown calls
  // Finalize.
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

TEST_F(AbstractWindowTest, RegisteringTwiceKeepsOneEntryAndTheListKeepsItsOrder) {
  BareWindow a, b, c;
  a.RegisterWindow();
  b.RegisterWindow();
  // Registering again neither adds a second entry nor moves the window to the end: a stays ahead
  // of b in the list expected below.
  a.RegisterWindow();
  b.RegisterWindow();
  c.RegisterWindow();
  EXPECT_EQ(ListedWindows(), (std::vector<ZGLAbstractWindow*>{&a, &b, &c}));
  // Unregistering a window that was never registered must leave the other entries alone.
  BareWindow stranger;
  stranger.UnregisterWindow();
  b.UnregisterWindow();
  EXPECT_EQ(ListedWindows(), (std::vector<ZGLAbstractWindow*>{&a, &c}));
  {
    BareWindow d;
    d.RegisterWindow();
    EXPECT_EQ(ListedWindows().size(), 3u);
  }
  // The destructor unregisters.
  EXPECT_EQ(ListedWindows(), (std::vector<ZGLAbstractWindow*>{&a, &c}));
  a.UnregisterWindow();
  c.UnregisterWindow();
  EXPECT_TRUE(ListedWindows().empty());
}

class OwnerSink : public ZPlatform::UserInterfaceSink {
 public:
  // Records the owner and answers at once, so no real box waits for a user.
  int MessageBox(const char*, const char*, int, void* owner) override {
    owners.push_back(owner);
    return ZPlatform::kAnswerOK;
  }
  std::vector<void*> owners;
};

// Four boxes are shown: with no window, with both, with only the newer, and with none again. The
// int addresses given to the windows come back as the owners, which gives null, &first, &second,
// null.
TEST_F(AbstractWindowTest, MessageBoxesTakeTheOldestLiveWindowAsOwner) {
  OwnerSink sink;
  ZPlatform::UserInterfaceSink* previous = ZPlatform::SetUserInterfaceSink(&sink);
  int first = 0, second = 0;
  SSystem::MessageBox(u"a", u"b", SSystem::MB_KIND_OK);
  {
    BareWindow older(&first), newer(&second);
    older.RegisterWindow();
    newer.RegisterWindow();
    SSystem::MessageBox(u"a", u"b", SSystem::MB_KIND_OK);
    older.UnregisterWindow();
    // With the older window off the list, the next one in it becomes the owner.
    SSystem::MessageBox(u"a", u"b", SSystem::MB_KIND_OK);
  }
  // The newer window was never unregistered by hand; its destructor did that at the end of the
  // block, so the owner is null again.
  SSystem::MessageBox(u"a", u"b", SSystem::MB_KIND_OK);
  // The sink is a local, so the previous one is put back before it goes out of scope.
  ZPlatform::SetUserInterfaceSink(previous);
  EXPECT_EQ(sink.owners, (std::vector<void*>{nullptr, &first, &second, nullptr}));
}

// Adds nothing to the interface; the test compares only the addresses of these objects.
struct CountingTimer : ZorvikGL::ZGLTimerInterface {};
struct CountingKey : ZorvikGL::ZGLKeyInterface {};

TEST_F(AbstractWindowTest, SettersReturnThePreviousInterfaceAlsoWhenBothAreNull) {
  BareWindow window;
  CountingTimer timer;
  CountingKey key;
  EXPECT_EQ(window.SetTimerInterface(nullptr), nullptr);
  EXPECT_EQ(window.SetTimerInterface(&timer), nullptr);
  EXPECT_EQ(window.SetTimerInterface(nullptr), &timer);
  EXPECT_EQ(window.SetKeyInterface(&key), nullptr);
  // Setting the interface that is already in place returns that same interface.
  EXPECT_EQ(window.SetKeyInterface(&key), &key);
  EXPECT_EQ(window.SetPaintInterface(nullptr), nullptr);
  EXPECT_EQ(window.SetDirectPaintInterface(nullptr), nullptr);
  EXPECT_EQ(window.SetMouseInterface(nullptr), nullptr);
  EXPECT_EQ(window.SetDirectMouseInterface(nullptr), nullptr);
  EXPECT_EQ(window.SetCharInputInterface(nullptr), nullptr);
  EXPECT_EQ(window.SetCommandInterface(nullptr), nullptr);
  // The setter's lock is left again.
  EXPECT_EQ(window.GetLockCount(), 0);
}

// The int operations that a bare window does not override return 1, the monitor frequency is 0 and
// the window is not active. ScreenPositionFromClient hands back the pointer it was given with both
// coordinates unchanged.
TEST_F(AbstractWindowTest, AbstractOperationsFailHarmlessly) {
  BareWindow window;
  int32_t rect[4] = {1, 2, 3, 4};
  double point[2] = {1.5, -2.5};
  EXPECT_EQ(window.CreateDisplay(u"x", 0, 640, 480, 32, 60), 1);
  EXPECT_EQ(window.CreateWindow(u"x", 640, 480, 0, nullptr), 1);
  EXPECT_EQ(window.CloseWindow(), 1);
  EXPECT_EQ(window.GetWindowClientRect(rect), 1);
  EXPECT_EQ(window.ScreenPositionFromClient(point), point);
  EXPECT_EQ(point[0], 1.5);
  EXPECT_EQ(point[1], -2.5);
  EXPECT_EQ(window.PostUpdate(nullptr), 1);
  EXPECT_EQ(window.PostUIThread(nullptr), 1);
  EXPECT_EQ(window.GetMonitorFrequency(), 0);
  EXPECT_FALSE(window.IsWindowActive());
  EXPECT_EQ(window.GetOptionalFlags(), 0u);
  EXPECT_TRUE(window.IsKindOf(&SSystem::SObject::m_RuntimeClass));
  EXPECT_EQ(vkl_cast<ZGLAbstractWindow>(&window), &window);
  // A cast to an unrelated run-time class gives null, while the casts to the window's own base
  // classes above succeed.
  EXPECT_EQ(window.DynamicCast(&SSystem::SMutex::m_RuntimeClass), nullptr);
}

TEST_F(AbstractWindowTest, ChangeWindowSizeKeepsBitsAndFrequency) {
  DisplaySizeWindow window;
  // The call ends up in the ChangeDisplaySize override: 800 and 600 arrive as the size, 0 and 0 as
  // bits and frequency, and its 7 comes back.
  EXPECT_EQ(window.ChangeWindowSize(800, 600), 7);
  EXPECT_EQ(std::vector<int>(window.args, window.args + 4), (std::vector<int>{800, 600, 0, 0}));
}

// Overrides only the left and right operations.
struct LeftRightMouse : ZorvikGL::ZGLMouseInterface {
  // The comma operator logs the call first and then returns true, which marks the event as
  // handled.
  bool OnLButtonDown(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return calls.push_back("L"), true; }
  bool OnRButtonUp(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return calls.push_back("r"), true; }
  bool OnRButtonDoubleClick(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override {
    return calls.push_back("R2"), true;
  }
  std::vector<std::string> calls;
};

// The button is the byte in bits 16 to 23 of the pointer value: 0 is left, 1 is right. So 0x10005
// gives 1 whatever its low 16 bits hold, and 0x1010000 also gives 1, the bits above the byte being
// ignored. That last case is a right press, which LeftRightMouse does not override, so it reports
// false, as do the presses and releases with button 2.
TEST_F(AbstractWindowTest, GenericButtonsDispatchByTheButtonByte) {
  LeftRightMouse mouse;
  BareWindow window;
  struct Case {
    int kind;  // 0 down, 1 up, 2 double click
    int64_t pointer;
    bool handled;
  } cases[] = {
      {0, 0, true},           {0, 0x1234, true},        {1, 0x10000, true},   {2, 0x10005, true},
      {0, 0x20000, false},    {1, 0x20000, false},      {0, 0x1000000, true}, {0, 0x1010000, false},
      {1, 0, false},          {2, 0, false},
  };
  for (const Case& c : cases) {
    bool handled = c.kind == 0   ? mouse.OnButtonDown(&window, 1, 2, c.pointer)
                   : c.kind == 1 ? mouse.OnButtonUp(&window, 1, 2, c.pointer)
                                 : mouse.OnButtonDoubleClick(&window, 1, 2, c.pointer);
    EXPECT_EQ(handled, c.handled) << c.kind << " " << std::hex << c.pointer;
  }
  // A touch contact with the left button byte (0) is a left button.
  EXPECT_EQ(mouse.calls, (std::vector<std::string>{"L", "L", "r", "R2", "L"}));
}

TEST_F(AbstractWindowTest, LockIsTheEngineMutexAndUnlockAllGivesBackTheDepth) {
  BareWindow window;
  // With nothing locked the depth is 0, and relocking to depth 0 takes no lock.
  EXPECT_EQ(window.UnlockAll(), 0);
  EXPECT_EQ(window.Relock(0), 0);
  EXPECT_EQ(window.GetLockCount(), 0);
  ASSERT_EQ(window.Lock(-1), 0);
  // The same thread may lock again; both overloads count on the one engine-wide mutex, which
  // therefore reports 2.
  ASSERT_EQ(window.Lock(__FILE__, __LINE__, 100), 0);
  EXPECT_EQ(SSystem::g_mutexGlobal->GetLockCount(), 2);
  int taken = -1;
  // This thread holds the mutex, so the other one must time out. The join comes before taken is
  // read, so the two threads never touch it at once.
  std::thread other([&] { taken = window.Lock(10); });
  other.join();
  EXPECT_EQ(taken, ZorvikGL::ZGL_LOCK_TIMEOUT);
  const int depth = window.UnlockAll();
  EXPECT_EQ(depth, 2);
  // Both levels were given up at once, so another thread can now get the lock. It unlocks in the
  // same thread that locked, before Relock below needs the mutex.
  std::thread free([&] {
    taken = window.Lock(1000);
    window.Unlock();
  });
  free.join();
  EXPECT_EQ(taken, 0);
  // Restores the saved depth of 2 in one call, which is why two Unlock calls are needed to get
  // back to 0.
  EXPECT_EQ(window.Relock(depth), 0);
  EXPECT_EQ(window.GetLockCount(), 2);
  window.Unlock();
  window.Unlock();
  EXPECT_EQ(window.GetLockCount(), 0);
}

}  // namespace
