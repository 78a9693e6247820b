// The class "WindowSprite", its update record and its stereo method names.
#include "common/palimor/classes/pl_window_sprite_class.h"

#include <cstring>
#include <iterator>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/classes/pl_thread.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_reference.h"
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/window/zgl_update_parameter.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLWindowSpriteClass, "Palimor::PLWindowSpriteClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLWindowSpriteClass::UpdateParameterClass,
                            "Palimor::PLWindowSpriteClass::UpdateParameterClass", PLStructuredPointerClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLWindowSpriteClass::Stereo3DClass, "Palimor::PLWindowSpriteClass::Stereo3DClass",
                            PLClass)

namespace WindowSpriteNatives {

using ZorvikGL::ZGLWindowSprite;

constexpr const char16_t* kClassName = u"WindowSprite";
constexpr uint32_t kPointBytes = 8;
constexpr uint32_t kRectBytes = 16;
constexpr uint32_t kUpdateBytes = 32;
static_assert(sizeof(ZorvikGL::ZGLUpdateParameter) == kUpdateBytes);

#define WINDOW_SPRITE_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

ZGLWindowSprite* GetWindow(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZGLWindowSprite>(context, self, kClassName);
}

WINDOW_SPRITE_NATIVE(Construct) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    native->AttachNativeObject(static_cast<ZorvikGL::ZGLSprite*>(new ZGLWindowSprite));
  }
  return nullptr;
}

// --- argument conversions

// The text of argument index (empty without one), kept for the call.
struct TextArgument {
  TextArgument(const PLArguments& arguments, int index) : text(arguments.GetString(index)) {}
  const char16_t* Get() const { return text.GetString(); }
  SSystem::SString text;
};

// Integer records read from and written back to a structure argument of
// size bytes; absent when the argument is too short.
template <int N>
struct IntRecord {
  IntRecord(PLObject* argument, uint32_t size) : bytes(GetStructureArgumentBytes(argument, size)) {
    for (int i = 0; bytes != nullptr && i < N; ++i) {
      values[i] = Structure2D::LoadInt32(bytes + 4 * i);
    }
  }
  void Store() {
    for (int i = 0; bytes != nullptr && i < N; ++i) {
      Structure2D::StoreInt32(bytes + 4 * i, values[i]);
    }
  }
  uint8_t* bytes;
  int32_t values[N] = {};
};

ZorvikGL::ZGLImage* ImageArgument(const PLArguments& arguments, int index) {
  ZorvikGL::ZGLImageObject* image = PLImageClass::GetImageObjectArg(arguments.Get(index));
  return image != nullptr ? vkl_cast<ZorvikGL::ZGLImage>(image) : nullptr;
}

PLObject* Status(PLContext* context, int status) { return NewStatusResult(context, status); }

// --- display and window

WINDOW_SPRITE_NATIVE(CreateDisplay) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  const TextArgument name(arguments, 0);
  return Status(context, window->CreateDisplay(name.Get(), arguments.GetInt(1), arguments.GetInt(2),
                                               arguments.GetInt(3), arguments.GetInt(4), arguments.GetInt(5)));
}

WINDOW_SPRITE_NATIVE(CloseDisplay) {
  ZGLWindowSprite* window = GetWindow(context, self);
  return window != nullptr ? Status(context, window->CloseDisplay()) : nullptr;
}

WINDOW_SPRITE_NATIVE(GetOptionalFlags) {
  ZGLWindowSprite* window = GetWindow(context, self);
  return window != nullptr ? context->NewInteger(static_cast<int64_t>(window->GetOptionalFlags()), integerInt64)
                           : nullptr;
}

WINDOW_SPRITE_NATIVE(SetOptionalFlags) {
  if (ZGLWindowSprite* window = GetWindow(context, self)) {
    window->SetOptionalFlags(static_cast<uint64_t>(PLArguments(args, count).GetLong(0)));
  }
  return nullptr;
}

WINDOW_SPRITE_NATIVE(ChangeCooperationLevel) {
  ZGLWindowSprite* window = GetWindow(context, self);
  return window != nullptr ? Status(context, window->ChangeCooperationLevel(PLArguments(args, count).GetInt(0)))
                           : nullptr;
}

WINDOW_SPRITE_NATIVE(ChangeDisplaySize) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  return Status(context, window->ChangeDisplaySize(arguments.GetInt(0), arguments.GetInt(1), arguments.GetInt(2),
                                                   arguments.GetInt(3)));
}

// A query that fills a record of N 32-bit values the script passed.
template <int N, uint32_t size, auto query>
WINDOW_SPRITE_NATIVE(RecordQuery) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  IntRecord<N> record(PLArguments(args, count).Get(0), size);
  if (record.bytes == nullptr) {
    return context->NewBoolean(false);
  }
  const int status = (window->*query)(record.values);
  record.Store();
  return Status(context, status);
}

template <auto operation>
WINDOW_SPRITE_NATIVE(TruthOperation) {
  ZGLWindowSprite* window = GetWindow(context, self);
  return window != nullptr ? Status(context, (window->*operation)(PLArguments(args, count).GetTruth(0))) : nullptr;
}

WINDOW_SPRITE_NATIVE(SetStereoDisplayMode) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  const TextArgument method(arguments, 0);
  return Status(context, window->SetStereoDisplayMode(method.Get(), static_cast<uint64_t>(arguments.GetLong(1))));
}

WINDOW_SPRITE_NATIVE(IsSupportedStereoDisplayMode) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const TextArgument method(PLArguments(args, count), 0);
  return context->NewBoolean(window->IsSupportedStereoDisplayMode(method.Get()));
}

WINDOW_SPRITE_NATIVE(InitWindowPosition) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  IntRecord<2> size(arguments.Get(2), kPointBytes);
  return Status(context, window->InitWindowPosition(arguments.GetInt(0), arguments.GetInt(1),
                                                    size.bytes != nullptr ? size.values : nullptr));
}

WINDOW_SPRITE_NATIVE(GetNormalWindowPosition) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  IntRecord<2> point(arguments.Get(0), kPointBytes);
  if (point.bytes == nullptr) {
    return context->NewBoolean(false);
  }
  IntRecord<2> size(arguments.Get(1), kPointBytes);
  const int status = window->GetNormalWindowPosition(point.values, size.bytes != nullptr ? size.values : nullptr);
  point.Store();
  size.Store();
  return Status(context, status);
}

WINDOW_SPRITE_NATIVE(GetInternalDisplayPosition) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  IntRecord<4> render(arguments.Get(0), kRectBytes);
  IntRecord<4> display(arguments.Get(1), kRectBytes);
  if (render.bytes == nullptr || display.bytes == nullptr) {
    return context->NewBoolean(false);
  }
  const int status = window->GetInternalDisplayPosition(render.values, display.values);
  render.Store();
  display.Store();
  return Status(context, status);
}

WINDOW_SPRITE_NATIVE(SetExteriorBackgroundFrame) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  return Status(context, window->SetExteriorBackgroundFrame(
                             arguments.GetInt(0), static_cast<uint32_t>(arguments.GetInt(1)),
                             ImageArgument(arguments, 2), ImageArgument(arguments, 3), ImageArgument(arguments, 4),
                             ImageArgument(arguments, 5), ImageArgument(arguments, 6)));
}

// The parent's window part: the new window is made on the parent's UI
// thread.
WINDOW_SPRITE_NATIVE(CreateWindow) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  const TextArgument name(arguments, 0);
  ZGLWindowSprite* parent = PLWindowSpriteClass::GetWindowSpriteArg(arguments.Get(4));
  return Status(context, window->CreateWindow(name.Get(), arguments.GetInt(1), arguments.GetInt(2),
                                              static_cast<uint64_t>(static_cast<uint32_t>(arguments.GetInt(3))),
                                              parent != nullptr ? static_cast<ZorvikGL::ZGLWindow*>(parent) : nullptr));
}

WINDOW_SPRITE_NATIVE(CloseWindow) {
  ZGLWindowSprite* window = GetWindow(context, self);
  return window != nullptr ? Status(context, window->CloseWindow()) : nullptr;
}

WINDOW_SPRITE_NATIVE(SetWindowLayout) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  return Status(context, window->SetWindowLayout(static_cast<uint64_t>(static_cast<uint32_t>(arguments.GetInt(0))),
                                                 arguments.GetInt(1), arguments.GetInt(2)));
}

WINDOW_SPRITE_NATIVE(ChangeWindowSize) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  return Status(context, window->ChangeWindowSize(arguments.GetInt(0), arguments.GetInt(1)));
}

// The Vector2D converted in place (floats widened and narrowed back); the
// argument itself is the result.
template <bool toScreen>
WINDOW_SPRITE_NATIVE(ConvertPosition) {
  ZGLWindowSprite* window = GetWindow(context, self);
  PLObject* vector = PLArguments(args, count).GetObject(0);
  uint8_t* bytes = window != nullptr ? GetStructureArgumentBytes(vector, kPointBytes) : nullptr;
  if (bytes == nullptr) {
    return nullptr;
  }
  double point[2] = {Structure2D::LoadFloat(bytes), Structure2D::LoadFloat(bytes + 4)};
  if (toScreen) {
    window->ScreenPositionFromClient(point);
  } else {
    window->ClientPositionFromScreen(point);
  }
  Structure2D::StoreFloat(bytes, static_cast<float>(point[0]));
  Structure2D::StoreFloat(bytes + 4, static_cast<float>(point[1]));
  return PLObject::Retain(vector);
}

// A Rect {x, y, w, h} asks for its inclusive edges {x, y, x + w - 1,
// y + h - 1}; none, for the whole sprite.
WINDOW_SPRITE_NATIVE(PostUpdate) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  IntRecord<4> rect(PLArguments(args, count).Get(0), kRectBytes);
  if (rect.bytes == nullptr) {
    window->PostUpdateRect(nullptr);
    return nullptr;
  }
  const int32_t* v = rect.values;
  const ZorvikGL::ZGLRect edges{v[0], v[1], static_cast<int32_t>(int64_t{v[0]} + v[2] - 1),
                                static_cast<int32_t>(int64_t{v[1]} + v[3] - 1)};
  window->PostUpdateRect(&edges);
  return nullptr;
}

// The record is copied out of the script's bytes and back: the pacing
// writes its fields, and the script buffer need not be aligned.
WINDOW_SPRITE_NATIVE(UpdateWindow) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  uint8_t* bytes = GetStructureArgumentBytes(PLArguments(args, count).Get(0), kUpdateBytes);
  if (bytes == nullptr) {
    return Status(context, window->UpdateWindow(nullptr));
  }
  ZorvikGL::ZGLUpdateParameter parameter;
  std::memcpy(&parameter, bytes, kUpdateBytes);
  const int status = window->UpdateWindow(&parameter);
  std::memcpy(bytes, &parameter, kUpdateBytes);
  return Status(context, status);
}

WINDOW_SPRITE_NATIVE(ProcessUserInput) {
  ZGLWindowSprite* window = GetWindow(context, self);
  return window != nullptr ? Status(context, window->ProcessUserInput(PLArguments(args, count).GetLong(0, 1)))
                           : nullptr;
}

// --- posting script code

// A Runnable posted to a window. A close runs what is still queued (so no
// poster waits forever); a procedure that finds its window gone or going
// lets go of its script objects there instead of running script code
// against that window.
class PostedRunnable : public PLThread::RunnableProcedure {
 public:
  PostedRunnable(PLVirtualMachine* machine, PLObject* runnable, ZGLWindowSprite* window)
      : RunnableProcedure(machine, nullptr, runnable), m_refWindow(static_cast<ZorvikGL::ZGLWindow*>(window)) {}

  void Run() override {
    ZorvikGL::ZGLGenericWindow* window = m_refWindow.Get();
    if (window == nullptr || !window->IsTakingPostedWork()) {
      ReleaseWithoutRunning();
      return;
    }
    RunnableProcedure::Run();
  }

 private:
  SSystem::SSmartReference<ZorvikGL::ZGLGenericWindow> m_refWindow;
};

// The procedure for the runnable argument, or null when there is none.
PostedRunnable* NewPostedRunnable(PLContext* context, ZGLWindowSprite* window, const PLArguments& arguments) {
  PLObject* runnable = arguments.GetObject(0);
  return runnable != nullptr ? new PostedRunnable(context->GetMachine(), runnable, window) : nullptr;
}

// A procedure the window refused never ran: its objects are released in a
// context of their machine before it goes. A window that is closed or
// closing is refused up front: the window alone would still run a procedure
// at once while it is marked active, and the procedure would then find its
// window gone and let go of its script objects unrun, so a post reported as
// accepted would never run.
PLObject* PostResult(PLContext* context, PostedRunnable* procedure, int status) {
  if (status != 0) {
    procedure->ReleaseWithoutRunning();
    delete procedure;
  }
  return Status(context, status);
}

WINDOW_SPRITE_NATIVE(PostRenderingThread) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  PostedRunnable* procedure = NewPostedRunnable(context, window, arguments);
  if (procedure == nullptr) {
    return context->NewBoolean(false);
  }
  const int status = window->IsTakingPostedWork() ? window->PostRenderingThread(procedure, arguments.GetInt(1)) : 1;
  return PostResult(context, procedure, status);
}

WINDOW_SPRITE_NATIVE(PostUIThread) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  PostedRunnable* procedure = NewPostedRunnable(context, window, PLArguments(args, count));
  if (procedure == nullptr) {
    return context->NewBoolean(false);
  }
  return PostResult(context, procedure, window->IsTakingPostedWork() ? window->PostUIThread(procedure) : 1);
}

// --- state, caption and cursor

template <auto query>
WINDOW_SPRITE_NATIVE(TruthQuery) {
  ZGLWindowSprite* window = GetWindow(context, self);
  return window != nullptr ? context->NewBoolean((window->*query)()) : nullptr;
}

template <auto operation>
WINDOW_SPRITE_NATIVE(TextOperation) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const TextArgument text(PLArguments(args, count), 0);
  return Status(context, (window->*operation)(text.Get()));
}

WINDOW_SPRITE_NATIVE(MoveCursorPosition) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  return Status(context, window->MoveCursorPosition(arguments.GetInt(0), arguments.GetInt(1), arguments.GetInt(2)));
}

WINDOW_SPRITE_NATIVE(GetCursorPosition) {
  ZGLWindowSprite* window = GetWindow(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  IntRecord<2> point(arguments.Get(0), kPointBytes);
  if (point.bytes == nullptr) {
    return context->NewBoolean(false);
  }
  const int status = window->GetCursorPosition(point.values, arguments.GetInt(1));
  point.Store();
  return Status(context, status);
}

WINDOW_SPRITE_NATIVE(GetMonitorFrequency) {
  ZGLWindowSprite* window = GetWindow(context, self);
  return window != nullptr ? context->NewInteger(window->GetMonitorFrequency(), integerInt64) : nullptr;
}

// --- the lock: the window sprite's, or the engine-wide mutex for any other
// `this` (after the this-check raised)

WINDOW_SPRITE_NATIVE(Lock) {
  if (ZGLWindowSprite* window = GetWindow(context, self)) {
    window->Lock(SSystem::WAIT_INFINITE);
  } else if (SSystem::g_mutexGlobal != nullptr) {
    SSystem::g_mutexGlobal->Lock(SSystem::WAIT_INFINITE);
  }
  return nullptr;
}

WINDOW_SPRITE_NATIVE(Unlock) {
  if (ZGLWindowSprite* window = GetWindow(context, self)) {
    window->Unlock();
  } else if (SSystem::g_mutexGlobal != nullptr) {
    SSystem::g_mutexGlobal->Release();
  }
  return nullptr;
}

WINDOW_SPRITE_NATIVE(TestLocked) {
  int depth = 0;
  if (ZGLWindowSprite* window = GetWindow(context, self)) {
    depth = window->GetLockCount();
  } else if (SSystem::g_mutexGlobal != nullptr) {
    depth = SSystem::g_mutexGlobal->GetLockCount();
  }
  return context->NewInteger(depth, integerInt64);
}

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;
constexpr PLNativeMethodKind kConst = PLNativeMethodKind::constMethod;

const PLNativeMethod kMethods[] = {
    {u"createDisplay", u"boolean", u"String name, int mode, int width, int height, int bpp = 0, int frequency = 0",
     &CreateDisplay, kMethod, nullptr},
    {u"closeDisplay", u"boolean", u"", &CloseDisplay, kMethod, nullptr},
    {u"getOptionalFlags", u"long", u"", &GetOptionalFlags, kConst, nullptr},
    {u"setOptionalFlags", nullptr, u"long nFlags", &SetOptionalFlags, kMethod, nullptr},
    {u"changeCooperationLevel", u"boolean", u"int mode", &ChangeCooperationLevel, kMethod, nullptr},
    {u"changeDisplaySize", u"boolean", u"int width, int height, int bpp = 0, int frequency = 0", &ChangeDisplaySize,
     kMethod, nullptr},
    {u"getDisplaySize", u"boolean", u"Size sizeDisplay = null", &RecordQuery<2, kPointBytes, &ZGLWindowSprite::GetDisplaySize>,
     kMethod, nullptr},
    {u"enableChangePhysicalMode", u"boolean", u"boolean flagEnable = false",
     &TruthOperation<&ZGLWindowSprite::EnableChangePhysicalMode>, kMethod, nullptr},
    {u"enableZBuffer", u"boolean", u"boolean flagZBuffer = false", &TruthOperation<&ZGLWindowSprite::EnableZBuffer>, kMethod,
     nullptr},
    {u"setStereoDisplayMode", u"boolean", u"String sMethodID, long nParam = 0", &SetStereoDisplayMode, kMethod,
     nullptr},
    {u"isSupportedStereoDisplayMode", u"boolean", u"String sMethodID", &IsSupportedStereoDisplayMode, kMethod,
     nullptr},
    {u"initWindowPosition", u"boolean", u"int xPos, int yPos, Size pInitExSize = null", &InitWindowPosition, kMethod,
     nullptr},
    {u"getNormalWindowPosition", u"boolean", u"Point ptWindow = null, Size sizeWindow = null", &GetNormalWindowPosition,
     kMethod, nullptr},
    {u"getInternalDisplayPosition", u"boolean", u"Rect rectRender, Rect rectDisplay", &GetInternalDisplayPosition,
     kMethod, nullptr},
    {u"setExteriorBackgroundFrame", u"boolean",
     u"int nFlags, int rgbColor, Image pTile, Image pLeft = null, Image pRight = null,"
     u"Image pUpper = null, Image pUnder = null",
     &SetExteriorBackgroundFrame, kMethod, nullptr},
    {u"createWindow", u"boolean", u"String name, int width, int height, int flags, WindowSprite parent = null",
     &CreateWindow, kMethod, nullptr},
    {u"closeWindow", u"boolean", u"", &CloseWindow, kMethod, nullptr},
    {u"setWindowLayout", u"boolean", u"int nFlags, int xPos = 0, int yPos = 0", &SetWindowLayout, kMethod, nullptr},
    {u"changeWindowSize", u"boolean", u"int width, int height", &ChangeWindowSize, kMethod, nullptr},
    {u"getWindowClientRect", u"boolean", u"Rect rectClient = null",
     &RecordQuery<4, kRectBytes, &ZGLWindowSprite::GetWindowClientRect>, kMethod, nullptr},
    {u"screenPositionFromClient", u"Vector2D", u"Vector2D vClient", &ConvertPosition<true>, kMethod, nullptr},
    {u"clientPositionFromScreen", u"Vector2D", u"Vector2D vScreen", &ConvertPosition<false>, kMethod, nullptr},
    {u"postUpdate", nullptr, u"Rect pUpdate = null", &PostUpdate, kMethod, nullptr},
    {u"updateWindow", u"boolean", u"WindowSprite.UpdateParameter pUpdate = null", &UpdateWindow, kMethod, nullptr},
    {u"processUserInput", u"boolean", u"long msecTimeout = 1", &ProcessUserInput, kMethod, nullptr},
    {u"postRenderingThread", u"boolean", u"Runnable proc = null, int postType = 0", &PostRenderingThread, kMethod, nullptr},
    {u"postUIThread", u"boolean", u"Runnable proc = null", &PostUIThread, kMethod, nullptr},
    {u"isWindowActive", u"boolean", u"", &TruthQuery<&ZGLWindowSprite::IsWindowActive>, kMethod, nullptr},
    {u"setWindowCaption", u"boolean", u"String name", &TextOperation<&ZGLWindowSprite::SetWindowCaption>, kMethod,
     nullptr},
    {u"showCursor", u"boolean", u"boolean fShow = false", &TruthOperation<&ZGLWindowSprite::ShowCursor>, kMethod, nullptr},
    {u"isShowCursor", u"boolean", u"", &TruthQuery<&ZGLWindowSprite::IsShowCursor>, kMethod, nullptr},
    {u"setCursor", u"boolean", u"String sCursorID", &TextOperation<&ZGLWindowSprite::SetCursor>, kMethod, nullptr},
    {u"moveCursorPosition", u"boolean", u"int xPos, int yPos, int idMouse = 0", &MoveCursorPosition, kMethod,
     nullptr},
    {u"getCursorPosition", u"boolean", u"Point ptCursor = null, int idMouse = 0", &GetCursorPosition, kMethod, nullptr},
    {u"getMonitorFrequency", u"int", u"", &GetMonitorFrequency, kMethod, nullptr},
    {u"lock", nullptr, u"", &Lock, kMethod, nullptr},
    {u"unlock", nullptr, u"", &Unlock, kMethod, nullptr},
    {u"testLocked", u"long", u"", &TestLocked, kMethod, nullptr},
};

struct Constant {
  const char16_t* name;
  int64_t value;
};

const Constant kConstants[] = {
    {u"modeWindow", 0},
    {u"modeNormal", 1},
    {u"modeFullScreen", 3},
    {u"modeExclusive", 7},
    {u"flagUseDblClick", 1},
    {u"flagAllowClose", 2},
    {u"flagBlackBack", 4},
    {u"flagEnableIME", 8},
    {u"flagAllowMinimize", 16},
    {u"flagGrantScreenSave", 32},
    {u"flagGrantMonitorSave", 64},
    {u"flagGrantPowerSuspend", 128},
    {u"flagVariableWindowSize", 256},
    {u"flagAllowMaximize", 512},
    {u"flagChildWindow", 4096},
    {u"flagPopupWindow", 8192},
    {u"flagInvisibleWindow", 16384},
    {u"flagOpenIME", 65536},
    {u"flagDoMinimize", 131072},
    {u"flagDoMaximize", 262144},
    {u"flagDoNormalize", 524288},
    {u"flagLayeredWindow", 1},
    {u"layoutNothing", 0},
    {u"layoutOffsetClient", 1},
    {u"layoutDockingLeft", 2},
    {u"layoutDockingRight", 3},
    {u"layoutDockingUpper", 4},
    {u"layoutDockingUnder", 5},
    {u"layoutDockingMask", 15},
    {u"layoutAlignLeft", 0},
    {u"layoutAlignTop", 0},
    {u"layoutAlignCenter", 16},
    {u"layoutAlignRight", 32},
    {u"layoutAlignBottom", 32},
    {u"layoutAlignAccording", 48},
    {u"layoutAlignMask", 48},
    {u"layoutTypeClient", 0},
    {u"layoutTypeWindow", 64},
    {u"exteriorFillColor", 1},
    {u"exteriorStretch", 2},
    {u"updateVSync", 1},
    {u"updateWaitFrames", 2},
    {u"postNormal", 0},
    {u"postDelay", 1},
    {u"postAsyncNoRender", 2},
};
static_assert(std::size(kConstants) == 45);

struct StereoName {
  const char16_t* name;
  const char16_t* value;
};

const StereoName kStereoNames[] = {
    {u"AnaglyphView", u"AnaglyphView"},       {u"DDStereoscopic", u"DDStereoscopic"},
    {u"OpenGLQuadBuffer", u"OpenGLQuadBuffer"}, {u"NVStereoBLT", u"NVStereoBLT"},
    {u"InterleavedView", u"InterleavedView"}, {u"MonoView", u""},
};

// Makes a nested class, initialised and complete, a member of outer.
void AddNestedClass(PLContext* context, PLClass* outer, PLClass* nested, const char16_t* name) {
  nested->SetOuterClass(outer);
  nested->Initialize(context);
  nested->CompleteDefinition(context);
  context->ReleaseObject(outer->CreateMember(context, name, nested));
}

}  // namespace WindowSpriteNatives

void PLWindowSpriteClass::UpdateParameterClass::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  PLClass* const* primitives = context->GetBuiltins().primitives;
  PLClass* longClass = primitives[PLBuiltinClasses::primitiveLong];
  PLClass* intClass = primitives[PLBuiltinClasses::primitiveInt];
  const std::pair<const char16_t*, PLClass*> fields[] = {
      {u"flagsUpdate", longClass},    {u"framesPerSec", intClass},  {u"framesPast", intClass},
      {u"msecLastUpdate", longClass}, {u"msecRendering", intClass}, {u"msecFrameError", intClass},
  };
  for (const auto& [name, type] : fields) {
    DefineMember(context, name, type, 0, 0, nullptr, nullptr);
  }
}

void PLWindowSpriteClass::Stereo3DClass::DefineMembers(PLContext* context) {
  PLClass::DefineMembers(context);
  for (const auto& stereo : WindowSpriteNatives::kStereoNames) {
    DefineStringMember(context, stereo.name, stereo.value, modifierConst);
  }
}

void PLWindowSpriteClass::Initialize(PLContext* context) {
  if (m_pBaseClass == nullptr) {
    if (PLClass* sprite = context->FindClass(u"Sprite")) {
      SetBaseClass(context, sprite);
    }
  }
  if (PLClass* window = context->FindClass(u"Window")) {
    AddInterface(context, window);
  }
  DefineMembers(context);
  m_bDefined = 1;
}

void PLWindowSpriteClass::DefineMembers(PLContext* context) {
  using namespace WindowSpriteNatives;
  SetTemplate(new PLNativeObject(this));
  PLClass* classClass = context->GetBuiltins().pClass;
  AddNestedClass(context, this, new UpdateParameterClass(classClass, u"UpdateParameter"), u"UpdateParameter");
  AddNestedClass(context, this, new Stereo3DClass(classClass, u"Stereo3D"), u"Stereo3D");
  for (const Constant& constant : kConstants) {
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLWindowSpriteClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLWindowSprite::m_RuntimeClass) != nullptr;
}

ZorvikGL::ZGLWindowSprite* PLWindowSpriteClass::GetWindowSpriteArg(PLObject* value) {
  SSystem::SObject* engine = GetNativeEngineObject(value);
  return engine != nullptr ? vkl_cast<ZorvikGL::ZGLWindowSprite>(engine) : nullptr;
}

PLClass* MakeWindowSpriteClass(PLClass* classClass, const char16_t* name) {
  return new PLWindowSpriteClass(classClass, name);
}

}  // namespace Palimor
