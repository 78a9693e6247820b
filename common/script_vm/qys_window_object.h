// QYSZorvik2::WindowObject: the script class "ZorvikGL::Window", an engine
// window that lives in a machine's object heap.
//
// The window's notifications (paint, input, frame ticks, commands), which it
// raises on its own UI thread, become calls of script functions: a script
// attaches a script interface object per kind (its first 8 bytes address a
// table of function addresses) and the window object calls function i of
// it. The engine interfaces of the window always point at this object (or
// its callers); scripts only choose the receiving script objects. Every
// such call holds SSystem::g_mutexGlobal for its whole length and runs on
// the machine's shared callback context, so callbacks of every window run
// one at a time; a script function that fails counts as "not handled".
//
// The object records how its display or window was made and configured,
// saves that record with the machine and makes the window again from it
// after a load. The machine is the one of the first call made on the object
// (or of the load); the object lends the paint context of its window to
// scripts through a render-context wrapper that it keeps in the machine's
// shared heap.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/script_vm/qys_object.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/window/zgl_window_interfaces.h"
#include "opengl/zorvikgl/zgl_opengl_window.h"

namespace QYSZorvik2 {

class ZORVIK_API WindowObject : public Object,
                                public ZorvikGL::ZGLWindow,
                                public ZorvikGL::ZGLTimerInterface,
                                public ZorvikGL::ZGLKeyInterface,
                                public ZorvikGL::ZGLCharInputInterface,
                                public ZorvikGL::ZGLCommandInterface {
  VKL_DECLARE_RUNTIME_CLASS(WindowObject, Object, ZorvikGL::ZGLWindow)

 public:
  using Object::operator new;
  using Object::operator delete;

  // The script interfaces, in the order of their saved addresses.
  enum InterfaceKind : int {
    INTERFACE_PAINT,
    INTERFACE_DIRECT_PAINT,
    INTERFACE_TIMER,
    INTERFACE_MOUSE,
    INTERFACE_DIRECT_MOUSE,
    INTERFACE_KEY,
    INTERFACE_CHAR_INPUT,
    INTERFACE_COMMAND,
    INTERFACE_COUNT
  };
  // What was created: nothing, a display, a window.
  enum Mode : int32_t { MODE_NONE = 0, MODE_DISPLAY = 1, MODE_WINDOW = 2 };

  // How the display or window was made and configured (64 bytes saved).
  struct CreationRecord {
    int32_t mode = MODE_NONE;
    int32_t level = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t frequency = 0;
    int32_t windowFlags = 0;
    uint64_t optionalFlags = 0;
    uint32_t parent = 0;  // the parent window object's handle
    int32_t layoutFlags = 0;
    int32_t layoutX = 0;
    int32_t layoutY = 0;
    uint8_t physicalMode = 0;
    uint8_t zBuffer = 0;
  };
  // The exterior background (28 bytes saved): flags, colour and the
  // handles of the tile, left, right, upper and under images.
  struct ExteriorRecord {
    int32_t flags = 0;
    uint32_t colour = 0;
    uint32_t images[5] = {0, 0, 0, 0, 0};
  };

  class ZGLPaintCaller;
  class ZGLMouseCaller;
  class ZGLProcedureCaller;

  WindowObject();
  // Closes what is open (the wrapper is the machine's to release).
  ~WindowObject() override;
  WindowObject(const WindowObject&) = delete;
  WindowObject& operator=(const WindowObject&) = delete;

  const char* GetClassName() const override;
  // "ZorvikGL::Window".
  const char16_t* GetScriptClassName() override;
  // Closes what is open and releases the render-context wrapper.
  void OnRelease(StandardVM* machine, Context* context) override;
  // The creation record, name, stereo mode, exterior record and the eight
  // script interface addresses. Loading is outside input: texts are checked
  // against a cap and the stream before anything is allocated, and a short
  // or damaged record fails the load.
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  // Makes the recorded display or window again.
  int ResolveAfterLoad(StandardVM* machine, Context* context) override;

  // Takes the machine of the first call and makes the render-context
  // wrapper (while the calling script thread is inside a native).
  void BindMachine(StandardVM* machine);
  StandardVM* GetMachine() const { return m_pMachine; }
  uint32_t GetWrapperHandle() const { return m_hWrapper; }

  // ---- recording window operations ----
  int CreateDisplay(const char16_t* name, int level, int width, int height, int bitsPerPixel,
                    int frequency) override;
  int CloseDisplay() override;
  int CreateWindow(const char16_t* name, int width, int height, uint64_t flags,
                   ZorvikGL::ZGLAbstractWindow* parent) override;
  int CloseWindow() override;
  uint64_t SetOptionalFlags(uint64_t flags) override;
  int ChangeCooperationLevel(int level) override;
  int ChangeDisplaySize(int width, int height, int bitsPerPixel, int frequency) override;
  int EnableChangePhysicalMode(bool enable) override;
  int EnableZBuffer(bool enable) override;
  int SetStereoDisplayMode(const char16_t* method, uint64_t parameter) override;
  int SetExteriorBackgroundFrame(int flags, uint32_t rgb, ZorvikGL::ZGLImage* tile,
                                 ZorvikGL::ZGLImage* left, ZorvikGL::ZGLImage* right,
                                 ZorvikGL::ZGLImage* upper, ZorvikGL::ZGLImage* under) override;
  int SetWindowLayout(uint64_t layout, int x, int y) override;

  // Points the window's eight interfaces at the callers and this object.
  void AttachInterfaces();
  // Stores the script interface address of the kind (0 detaches) under
  // SSystem::g_mutexGlobal and returns the one it replaces; the paint and
  // mouse kinds also give their caller this object as owner.
  uint64_t AttachScriptInterface(InterfaceKind kind, uint64_t address);
  uint64_t GetScriptInterface(InterfaceKind kind) const { return m_interfaces[kind]; }
  // The window object's handle as a script value (handle in the high half).
  uint64_t ScriptValue() const { return uint64_t{handle} << 32; }

  // A block copied onto the callback context's stack for one call.
  struct PushedBlock;
  // Calls function index of the script object at object with arguments
  // (with the block's copy at its slot). The script's 64-bit result, or 0
  // when nothing ran or the call failed (reported).
  uint64_t CallScript(uint64_t object, int index, uint64_t* arguments, int count, PushedBlock* block = nullptr);

  const CreationRecord& GetCreationRecord() const { return m_record; }
  const ExteriorRecord& GetExteriorRecord() const { return m_exterior; }

  // ---- the object's own interfaces ----
  void OnTimer(ZorvikGL::ZGLAbstractWindow* window, uint32_t value1, uint32_t value2) override;
  bool OnKeyDown(ZorvikGL::ZGLAbstractWindow* window, uint32_t key, uint32_t value,
                 int64_t modifiers) override;
  bool OnKeyUp(ZorvikGL::ZGLAbstractWindow* window, uint32_t key, uint32_t value,
               int64_t modifiers) override;
  void OnSetFocus(ZorvikGL::ZGLAbstractWindow* window) override;
  void OnKillFocus(ZorvikGL::ZGLAbstractWindow* window) override;
  bool OnChar(ZorvikGL::ZGLAbstractWindow* window, char16_t unit) override;
  bool OnStartComposition(ZorvikGL::ZGLAbstractWindow* window,
                          ZorvikGL::ZGLCompositionForm* form) override;
  bool OnEndComposition(ZorvikGL::ZGLAbstractWindow* window) override;
  bool OnComposition(ZorvikGL::ZGLAbstractWindow* window,
                     const ZorvikGL::ZGLCompositionRecord* record) override;
  bool OnCommand(ZorvikGL::ZGLAbstractWindow* window, const char16_t* name, uint32_t value1,
                 uint32_t value2, int64_t value3) override;

  // Script handlers decline with 0; any other 64-bit value handles.
  using ZGLWindow::OnKeyDown;
  using ZGLWindow::OnKeyUp;
  using ZGLWindow::OnSetFocus;
  using ZGLWindow::OnKillFocus;
  using ZGLWindow::OnChar;

 private:
  // Calls function index of the stored interface of the kind with the
  // window value and extra arguments; true when the script returned non-zero.
  bool CallInterface(InterfaceKind kind, int index, const uint64_t* extra, int count,
                     PushedBlock* block = nullptr);
  // The handle of a script object behind an engine object, 0 otherwise.
  static uint32_t HandleOf(VKLObject* object);
  // Closes the display or window the record names and forgets it.
  int CloseRecorded();
  void ReleaseWrapper(StandardVM* machine, Context* context);

  SSystem::SString m_strName;
  CreationRecord m_record;
  SSystem::SString m_strStereo;
  uint32_t m_stereoParameters[2] = {0, 0};
  ExteriorRecord m_exterior;
  StandardVM* m_pMachine = nullptr;
  uint32_t m_hWrapper = 0;
  ZGLPaintCaller* m_pPaintCaller;
  ZGLPaintCaller* m_pDirectPaintCaller;
  ZGLMouseCaller* m_pMouseCaller;
  ZGLMouseCaller* m_pDirectMouseCaller;
  uint64_t m_interfaces[INTERFACE_COUNT] = {};
};

// Lends the window's render context to the script's paint object.
class ZORVIK_API WindowObject::ZGLPaintCaller : public ZorvikGL::ZGLPaintInterface {
 public:
  void Paint(ZorvikGL::ZGLAbstractWindow* window, ZorvikGL::S3DRenderContextInterface* context) override;
  void PrePaint(ZorvikGL::ZGLAbstractWindow* window) override;
  void PostPaint(ZorvikGL::ZGLAbstractWindow*) override {}

  WindowObject* owner = nullptr;
  uint64_t address = 0;
  uint64_t wrapper = 0;  // the wrapper's handle in the high half
};

class ZORVIK_API WindowObject::ZGLMouseCaller : public ZorvikGL::ZGLMouseInterface {
 public:
  bool OnMouseMove(ZorvikGL::ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) override;
  void OnMouseLeave(ZorvikGL::ZGLAbstractWindow* window, int64_t pointer) override;
  bool OnMouseWheel(ZorvikGL::ZGLAbstractWindow* window, int32_t delta, int32_t x, int32_t y,
                    int64_t pointer) override;
  bool OnButtonDown(ZorvikGL::ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) override;
  bool OnButtonUp(ZorvikGL::ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) override;
  bool OnButtonDoubleClick(ZorvikGL::ZGLAbstractWindow* window, int32_t x, int32_t y,
                           int64_t pointer) override;
  bool OnLButtonDown(ZorvikGL::ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnLButtonUp(ZorvikGL::ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnLButtonDoubleClick(ZorvikGL::ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnRButtonDown(ZorvikGL::ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnRButtonUp(ZorvikGL::ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnRButtonDoubleClick(ZorvikGL::ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }

  WindowObject* owner = nullptr;
  uint64_t address = 0;

 private:
  bool Call(int index, std::initializer_list<uint64_t> extra);
};

// A script procedure object run once on a window's thread: its begin hook
// (function 1), Run (0) and end hook (2), each with the object alone; it
// deletes itself after the end hook. A failing function is reported and
// the next one still runs.
class ZORVIK_API WindowObject::ZGLProcedureCaller : public SSystem::SProcedure {
 public:
  ZGLProcedureCaller(WindowObject* owner, uint64_t procedure) : m_pOwner(owner), m_procedure(procedure) {}
  void Run() override { Call(0); }
  void OnBegin() override { Call(1); }
  void OnEnd() override;

 private:
  void Call(int index);

  WindowObject* m_pOwner;
  uint64_t m_procedure;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_Window();
}
