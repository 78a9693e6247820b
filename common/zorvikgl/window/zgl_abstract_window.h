// The engine's platform-neutral window: a window or full-screen display that
// lives on a UI thread of its own, takes work posted from other threads,
// paints frames through the callback interfaces and guards its state with the
// window lock.
//
// Everything above the window (sprites, scripts, scenes) reaches it only
// through this class. Operations return 0 for success and a nonzero code (as
// a rule 1) for failure; what the abstract class leaves to an implementation
// fails harmlessly here (status 1, queries 0, false or their argument
// unchanged). Rectangles are {x, y, width, height}, sizes {width, height},
// points of the conversions {x, y} doubles.
//
// The window lock is SSystem::g_mutexGlobal unless an implementation keeps
// another; it is held during every callback into the interfaces.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"
#include "common/zorvikgl/window/zgl_window_interfaces.h"

namespace SSystem {
class SProcedure;
}

namespace ZorvikGL {

class ZGLImage;
class ZGLWindowMenu;
struct ZGLUpdateParameter;

// Result of a lock that timed out.
constexpr int ZGL_LOCK_TIMEOUT = 4;

class ZORVIK_API ZGLAbstractWindow : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAbstractWindow, SSystem::SObject)

 public:
  ZGLAbstractWindow() = default;
  // Unregisters the window from the engine-wide list.
  ~ZGLAbstractWindow() override;
  ZGLAbstractWindow(const ZGLAbstractWindow&) = delete;
  ZGLAbstractWindow& operator=(const ZGLAbstractWindow&) = delete;

  virtual int CreateDisplay(const char16_t* name, int level, int width, int height, int bitsPerPixel,
                            int frequency);
  virtual int CloseDisplay();
  virtual uint64_t GetOptionalFlags();
  virtual uint64_t SetOptionalFlags(uint64_t flags);
  virtual int ChangeCooperationLevel(int level);
  virtual int GetCooperationLevel();
  virtual int ChangeDisplaySize(int width, int height, int bitsPerPixel, int frequency);
  virtual int GetDisplaySize(int32_t size[2]);
  virtual int EnableChangePhysicalMode(bool enable);
  virtual int EnableZBuffer(bool enable);
  virtual int SetStereoDisplayMode(const char16_t* method, uint64_t parameter);
  virtual bool IsSupportedStereoDisplayMode(const char16_t* method);
  virtual int InitWindowPosition(int x, int y, const int32_t* exteriorSize);
  virtual int GetNormalWindowPosition(int32_t point[2], int32_t* size);
  virtual int GetInternalDisplayPosition(int32_t renderRect[4], int32_t displayRect[4]);
  virtual int SetExteriorBackgroundFrame(int flags, uint32_t rgb, ZGLImage* tile, ZGLImage* left, ZGLImage* right,
                                         ZGLImage* upper, ZGLImage* under);
  virtual int CreateWindow(const char16_t* name, int width, int height, uint64_t flags, ZGLAbstractWindow* parent);
  virtual int CloseWindow();
  virtual int SetWindowLayout(uint64_t layout, int x, int y);
  // ChangeDisplaySize(width, height, 0, 0).
  virtual int ChangeWindowSize(int width, int height);
  // GetInternalDisplayPosition(rect, a zeroed scratch rectangle).
  virtual int GetWindowClientRect(int32_t rect[4]);
  virtual double* ScreenPositionFromClient(double point[2]);
  virtual double* ClientPositionFromScreen(double point[2]);
  virtual int PostUpdate(const int32_t* rect);
  virtual int UpdateWindow(ZGLUpdateParameter* parameter);
  virtual int ProcessUserInput(int64_t timeout);
  virtual int PostRenderingThread(SSystem::SProcedure* procedure, int type);
  virtual int PostUIThread(SSystem::SProcedure* procedure);
  virtual bool IsWindowActive();
  virtual int SetWindowCaption(const char16_t* text);
  virtual int ShowCursor(bool show);
  virtual bool IsShowCursor();
  virtual int SetCursor(const char16_t* name);
  virtual int MoveCursorPosition(int x, int y, int64_t pointer);
  virtual int GetCursorPosition(int32_t point[2], int64_t pointer);
  virtual int GetMonitorFrequency();
  virtual int AttachMenu(ZGLWindowMenu* menu);
  // The setters take the window lock, swap the pointer and return the one
  // they replace; they never call the interfaces.
  virtual ZGLPaintInterface* SetPaintInterface(ZGLPaintInterface* paint);
  virtual ZGLPaintInterface* SetDirectPaintInterface(ZGLPaintInterface* paint);
  virtual ZGLTimerInterface* SetTimerInterface(ZGLTimerInterface* timer);
  virtual ZGLMouseInterface* SetMouseInterface(ZGLMouseInterface* mouse);
  virtual ZGLMouseInterface* SetDirectMouseInterface(ZGLMouseInterface* mouse);
  virtual int CaptureMouse() = 0;
  virtual int ReleaseMouse() = 0;
  virtual ZGLKeyInterface* SetKeyInterface(ZGLKeyInterface* key);
  virtual ZGLCharInputInterface* SetCharInputInterface(ZGLCharInputInterface* input);
  virtual ZGLCommandInterface* SetCommandInterface(ZGLCommandInterface* command);
  virtual S3DRenderContextInterface* GetRenderContext(void* argument) = 0;
  virtual void ReleaseRenderContext(S3DRenderContextInterface* context) = 0;
  virtual VKLObject* GetViewProducer() = 0;
  // The window lock: 0 held, ZGL_LOCK_TIMEOUT on time-out, 1 on failure; a
  // time-out of -1 waits forever. file and line name the caller in
  // diagnostics only.
  virtual int Lock(int64_t timeout);
  virtual int Lock(const char* file, int line, int64_t timeout);
  virtual int Unlock();
  // Releases every level the caller holds and returns how many (0 when the
  // caller holds none); Relock takes that many again.
  virtual int UnlockAll();
  virtual int Relock(int depth);
  virtual int GetLockCount();
  // The platform window, or null while there is none.
  virtual void* GetWindowHandle() const = 0;

  // Appends the window to the engine-wide list unless it is in it already;
  // UnregisterWindow unlinks it. Both take SSystem::g_csmutexGlobal.
  void RegisterWindow();
  void UnregisterWindow();

  // Head of the engine's window list; the first window is the main window
  // (the owner of the system's message boxes). Read and changed under
  // SSystem::g_csmutexGlobal. Null while no window exists.
  static ZGLAbstractWindow* m_pFirstWindow;
  // The next window of the list (under SSystem::g_csmutexGlobal), or null.
  ZGLAbstractWindow* GetNextWindow() const { return m_pNextWindow; }

 protected:
  // Interfaces are borrowed; null means none. Changed under the window lock.
  ZGLPaintInterface* m_pPaint = nullptr;
  ZGLPaintInterface* m_pDirectPaint = nullptr;
  ZGLTimerInterface* m_pTimer = nullptr;
  ZGLMouseInterface* m_pMouse = nullptr;        // display coordinates
  ZGLMouseInterface* m_pDirectMouse = nullptr;  // client pixels, asked first
  ZGLKeyInterface* m_pKey = nullptr;
  ZGLCharInputInterface* m_pCharInput = nullptr;
  ZGLCommandInterface* m_pCommand = nullptr;
  // Link of the engine-wide list.
  ZGLAbstractWindow* m_pNextWindow = nullptr;

 private:
  template <class Interface>
  Interface* SwapInterface(Interface*& slot, Interface* replacement);
};

}  // namespace ZorvikGL
