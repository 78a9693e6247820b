// The natives of "ZorvikGL::Window".
#include "common/script_vm/qys_window_natives.h"

#include <cstring>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_render_context_object.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_window_object.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/window/zgl_update_parameter.h"
#include "common/zorvikgl/zgl_image.h"
#include "linux/zorvikgl/zgl_window_menu.h"

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2::WindowObject;
using QYSZorvik2Processor::Context;
using ZorvikGL::ZGLAbstractWindow;

// Null is the success value of a native here; a non-null return is the error text. The constant
// also fixes a type: a lambda that returned a bare nullptr would deduce std::nullptr_t, which
// clashes with a branch returning an error text.
const char16_t* const kWindowNoError = nullptr;

// The record of bytes at the slot, copied in and (when the call succeeds)
// back out; a required record that does not translate gives error.
class WindowRecord {
 public:
  // Takes a private copy of the script's bytes, so the window method works on memory of known
  // alignment and never holds the script address itself. bytes may be at most 32, the size of
  // m_copy; the fixed sizes used by the natives are 8 (two int32_t) and 16 (four int32_t or two
  // doubles).
  WindowRecord(const BindingCall& call, uint32_t slot, uint32_t bytes, AddressKind kind) : m_bytes(bytes) {
    m_valid = call.Address(slot, bytes, kind, m_at, true);
    // The test is on the pointer and not on m_valid, since an address can be absent without that
    // being an error. With no address there is nothing to copy, and m_copy keeps its zeros.
    if (m_at != nullptr) {
      std::memcpy(m_copy, m_at, bytes);
    }
  }
  // The write-back happens at scope exit, whatever number the window method returned. Until then
  // the script's memory still holds the old bytes. Under WindowIntCall that is before the result
  // is stored; in natives that call SetInt themselves it is after, but in both cases before the
  // native returns.
  ~WindowRecord() {
    if (m_at != nullptr) {
      std::memcpy(m_at, m_copy, m_bytes);
    }
  }
  // A second record over the same address would write back a second time, and the later destructor
  // would overwrite the results of the earlier one.
  WindowRecord(const WindowRecord&) = delete;
  WindowRecord& operator=(const WindowRecord&) = delete;
  bool IsValid() const { return m_valid; }
  // Null stands for "no record". Natives with a required record turn it into their pointer error,
  // those with an optional one pass it on to the window as a null argument. The pointer leads into
  // m_copy, so it is good only as long as the record lives.
  template <class T>
  T* As() {
    return m_at != nullptr ? reinterpret_cast<T*>(m_copy) : nullptr;
  }

 private:
  // Starts as null so that a translation that sets no address leaves the record empty: no copy in,
  // null from As and no write-back.
  void* m_at = nullptr;
  bool m_valid = false;
  uint32_t m_bytes;
  // Aligned for the widest element read through As, a double, because the script's own address
  // need not be a multiple of 8.
  alignas(8) uint8_t m_copy[32] = {};
};

// "this" cast to the embedded window; the window object learns its machine.
template <class Operation>
const char16_t* WindowCall(Context* context, uint64_t* arguments, const char16_t* thisError, Operation operation) {
  // The cast goes to the engine's window interface, so this helper serves natives that need
  // nothing but the engine's methods. Natives that need members of WindowObject go through
  // WindowObjectCall instead.
  return CallMethod<ZGLAbstractWindow>(context, arguments, thisError,
                                       [&](const BindingCall& call, ZGLAbstractWindow& window) {
                                         // Binding comes before the operation, so the object
                                         // already knows its machine while the window method runs.
                                         // A window that is no WindowObject skips the binding and
                                         // still gets its call.
                                         if (auto* object = vkl_cast<WindowObject>(&window)) {
                                           object->BindMachine(call.GetMachine());
                                         }
                                         return operation(call, window);
                                       });
}

// For natives whose whole answer is one number. The operation's return value becomes the script's
// result, so it has no way to report an error text; natives that must reject a pointer use
// WindowCall and call SetInt themselves.
template <class Operation>
const char16_t* WindowIntCall(Context* context, uint64_t* arguments, const char16_t* thisError, Operation operation) {
  return WindowCall(context, arguments, thisError, [&](const BindingCall& call, ZGLAbstractWindow& window) {
    call.SetInt(operation(call, window));
    return kWindowNoError;
  });
}

// Like WindowCall, but "this" has to be a WindowObject, because attaching script interfaces and
// wrapping script procedures are done through that class. The cast has already settled the type,
// so the machine is bound without a further test.
template <class Operation>
const char16_t* WindowObjectCall(Context* context, uint64_t* arguments, const char16_t* thisError,
                                 Operation operation) {
  return CallMethod<WindowObject>(context, arguments, thisError, [&](const BindingCall& call, WindowObject& object) {
    object.BindMachine(call.GetMachine());
    return operation(call, object);
  });
}

// Shared by the Set...Interface natives, which differ just in kind. The script's value is passed
// on as the raw slot, and what AttachScriptInterface returns goes back to the script unchanged.
const char16_t* AttachCall(Context* context, uint64_t* arguments, const char16_t* thisError,
                           WindowObject::InterfaceKind kind) {
  return WindowObjectCall(context, arguments, thisError, [kind](const BindingCall& call, WindowObject& object) {
    call.SetResult(object.AttachScriptInterface(kind, call.Slot(1)));
    return kWindowNoError;
  });
}

// Wraps the script's procedure and hands it to post; a refused caller is
// deleted without running.
template <class Post>
const char16_t* PostCall(Context* context, uint64_t* arguments, const char16_t* thisError, Post post) {
  return WindowObjectCall(context, arguments, thisError, [&](const BindingCall& call, WindowObject& object) {
    // Ownership hangs on the result of post. With 0 the caller belongs to the side that accepted
    // it, and nothing here may touch it again; with another value, say 1, it is still ours, is
    // deleted below, and the script gets that 1. A post function must therefore return 0 exactly
    // when it has kept the caller.
    auto* caller = new WindowObject::ZGLProcedureCaller(&object, call.Slot(1));
    const int result = post(call, object, caller);
    if (result != 0) {
      delete caller;
    }
    call.SetInt(result);
    return kWindowNoError;
  });
}

// Converts a point of two doubles in place. The window changes the record's copy, and the record's
// destructor puts the new coordinates back at the script's address.
const char16_t* ConvertPosition(Context* context, uint64_t* arguments, const char16_t* thisError,
                                const char16_t* pointerError, bool toScreen) {
  return WindowCall(context, arguments, thisError, [&](const BindingCall& call, ZGLAbstractWindow& window) {
    WindowRecord vector(call, 1, 16, AddressKind::required);
    // On this path no result is set and no script memory is written, because the record holds no
    // address to write to.
    if (vector.As<double>() == nullptr) {
      return pointerError;
    }
    if (toScreen) {
      window.ScreenPositionFromClient(vector.As<double>());
    } else {
      window.ClientPositionFromScreen(vector.As<double>());
    }
    // The result is the script address that was passed in, not a host pointer, so a script can use
    // the converted point directly as the value of the call. The write-back follows when vector
    // leaves scope, before the script goes on.
    call.SetResult(call.Slot(1));
    return kWindowNoError;
  });
}

}  // namespace

// Builds the method name for the error text from the token: CreateDisplay gives "Window::"
// "CreateDisplay", which the compiler joins to "Window::CreateDisplay".
#define QYS_WINDOW_THIS(Name) QYS_INVALID_THIS("Window::" #Name)

const char16_t* qys_nakedcall_ZorvikGL_Window_CreateDisplay(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(CreateDisplay),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         // GetString stays inside the call expression on purpose: should
                         // TextOrEmpty return a temporary, it lives just until the end of that
                         // expression. A pointer stored in a variable first could outlive its
                         // text. The same holds for the other natives that pass text.
                         return window.CreateDisplay(call.TextOrEmpty(1).GetString(), call.Int(2), call.Int(3),
                                                     call.Int(4), call.Int(5), call.Int(6));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_CloseDisplay(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(CloseDisplay),
                       [](const BindingCall&, ZGLAbstractWindow& window) { return window.CloseDisplay(); });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_GetOptionalFlags(Context* context, uint64_t* arguments) {
  return WindowCall(context, arguments, QYS_WINDOW_THIS(GetOptionalFlags),
                    [](const BindingCall& call, ZGLAbstractWindow& window) {
                      // The flags travel through SetResult and Slot, the whole 64-bit slot, rather
                      // than through the int accessors that the numeric natives use.
                      call.SetResult(window.GetOptionalFlags());
                      return kWindowNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetOptionalFlags(Context* context, uint64_t* arguments) {
  return WindowCall(context, arguments, QYS_WINDOW_THIS(SetOptionalFlags),
                    [](const BindingCall& call, ZGLAbstractWindow& window) {
                      // Sets no result for the script, unlike the natives that go through
                      // WindowIntCall.
                      window.SetOptionalFlags(call.Slot(1));
                      return kWindowNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_ChangeCooperationLevel(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(ChangeCooperationLevel),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         return window.ChangeCooperationLevel(call.Int(1));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_GetCooperationLevel(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(GetCooperationLevel),
                       [](const BindingCall&, ZGLAbstractWindow& window) { return window.GetCooperationLevel(); });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_ChangeDisplaySize(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(ChangeDisplaySize),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         return window.ChangeDisplaySize(call.Int(1), call.Int(2), call.Int(3), call.Int(4));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_GetDisplaySize(Context* context, uint64_t* arguments) {
  return WindowCall(context, arguments, QYS_WINDOW_THIS(GetDisplaySize),
                    [](const BindingCall& call, ZGLAbstractWindow& window) {
                      // Two int32_t. The record is also copied in, so if the window method leaves
                      // it untouched, the script gets its own bytes back: a record of 640 and 480
                      // stays 640 and 480, and just the returned number tells how the call went.
                      WindowRecord size(call, 1, 8, AddressKind::required);
                      if (size.As<int32_t>() == nullptr) {
                        return QYS_INVALID_POINTER("sizeDisplay", "Window::GetDisplaySize");
                      }
                      call.SetInt(window.GetDisplaySize(size.As<int32_t>()));
                      return kWindowNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_EnableChangePhysicalMode(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(EnableChangePhysicalMode),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         return window.EnableChangePhysicalMode(call.Bool(1));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_EnableZBuffer(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(EnableZBuffer),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         return window.EnableZBuffer(call.Bool(1));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetStereoDisplayMode(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(SetStereoDisplayMode),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         // The second argument is handed over as the raw 64-bit slot, without
                         // narrowing to an int.
                         return window.SetStereoDisplayMode(call.TextOrEmpty(1).GetString(), call.Slot(2));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_IsSupportedStereoDisplayMode(Context* context, uint64_t* arguments) {
  return WindowCall(context, arguments, QYS_WINDOW_THIS(IsSupportedStereoDisplayMode),
                    [](const BindingCall& call, ZGLAbstractWindow& window) {
                      // A yes or no answer is stored with SetBool, which is why this native and
                      // the other Is... queries use WindowCall and not WindowIntCall.
                      call.SetBool(window.IsSupportedStereoDisplayMode(call.TextOrEmpty(1).GetString()));
                      return kWindowNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_InitWindowPosition(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(InitWindowPosition),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         // The size is optional: without an address the window gets a null pointer
                         // and has to choose for itself. With one, the 8 bytes are written back
                         // after the call, so a value adjusted by the window would reach the
                         // script.
                         WindowRecord size(call, 3, 8, AddressKind::unchecked);
                         return window.InitWindowPosition(call.Int(1), call.Int(2), size.As<int32_t>());
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_GetNormalWindowPosition(Context* context, uint64_t* arguments) {
  return WindowCall(context, arguments, QYS_WINDOW_THIS(GetNormalWindowPosition),
                    [](const BindingCall& call, ZGLAbstractWindow& window) {
                      // The point is required and tested before the optional size is looked at.
                      // Locals are destroyed in reverse order, so the size is written back first
                      // and the point last; if a script names the same address for both, the
                      // point's bytes remain.
                      WindowRecord point(call, 1, 8, AddressKind::required);
                      if (point.As<int32_t>() == nullptr) {
                        return QYS_INVALID_POINTER("ptWindow", "Window::GetNormalWindowPosition");
                      }
                      WindowRecord size(call, 2, 8, AddressKind::unchecked);
                      call.SetInt(window.GetNormalWindowPosition(point.As<int32_t>(), size.As<int32_t>()));
                      return kWindowNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_GetInternalDisplayPosition(Context* context, uint64_t* arguments) {
  return WindowCall(context, arguments, QYS_WINDOW_THIS(GetInternalDisplayPosition),
                    [](const BindingCall& call, ZGLAbstractWindow& window) {
                      WindowRecord render(call, 1, 16, AddressKind::required);
                      if (render.As<int32_t>() == nullptr) {
                        return QYS_INVALID_POINTER("rctRender", "Window::GetInternalDisplayPosition");
                      }
                      // If this second rectangle is missing, the early return still runs the
                      // destructor of render, which writes back the 16 bytes it read, unchanged.
                      // The window method is not called unless both rectangles are there.
                      WindowRecord display(call, 2, 16, AddressKind::required);
                      if (display.As<int32_t>() == nullptr) {
                        return QYS_INVALID_POINTER("rctDisplay", "Window::GetInternalDisplayPosition");
                      }
                      call.SetInt(window.GetInternalDisplayPosition(render.As<int32_t>(), display.As<int32_t>()));
                      return kWindowNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetExteriorBackgroundFrame(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(SetExteriorBackgroundFrame),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         using ZorvikGL::ZGLImage;
                         // Slots 3 to 7 are five image objects, each cast to the engine's image
                         // class; the order of the slots is the order of the engine's parameters.
                         return window.SetExteriorBackgroundFrame(call.Int(1), call.Uint(2), call.As<ZGLImage>(3),
                                                                  call.As<ZGLImage>(4), call.As<ZGLImage>(5),
                                                                  call.As<ZGLImage>(6), call.As<ZGLImage>(7));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_CreateWindow(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(CreateWindow),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         // Slot 5 names another window object. It is cast to the engine interface,
                         // as "this" is, so the engine receives its own type and not the script
                         // wrapper.
                         return window.CreateWindow(call.TextOrEmpty(1).GetString(), call.Int(2), call.Int(3),
                                                    call.Uint(4), call.As<ZGLAbstractWindow>(5));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_CloseWindow(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(CloseWindow),
                       [](const BindingCall&, ZGLAbstractWindow& window) { return window.CloseWindow(); });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetWindowLayout(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(SetWindowLayout),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         return window.SetWindowLayout(call.Uint(1), call.Int(2), call.Int(3));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_ScreenPositionFromClient(Context* context, uint64_t* arguments) {
  return ConvertPosition(context, arguments, QYS_WINDOW_THIS(ScreenPositionFromClient),
                         QYS_INVALID_POINTER("vClient", "Window::ScreenPositionFromClient"), true);
}

const char16_t* qys_nakedcall_ZorvikGL_Window_ClientPositionFromScreen(Context* context, uint64_t* arguments) {
  return ConvertPosition(context, arguments, QYS_WINDOW_THIS(ClientPositionFromScreen),
                         QYS_INVALID_POINTER("vScreen", "Window::ClientPositionFromScreen"), false);
}

const char16_t* qys_nakedcall_ZorvikGL_Window_PostUpdate(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(PostUpdate),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         // The rectangle of four int32_t is optional, and null is passed on when
                         // the script gives none. The copy dies when this lambda returns, so the
                         // pointer is good only while PostUpdate itself runs.
                         WindowRecord rect(call, 1, 16, AddressKind::unchecked);
                         return window.PostUpdate(rect.As<int32_t>());
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_UpdateWindow(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(UpdateWindow),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         // The bytes are copied as they are, so the script must lay out its record
                         // exactly as the engine's struct. The struct also has to fit m_copy: if
                         // it grows past 32 bytes, m_copy must grow with it.
                         WindowRecord parameter(call, 1, sizeof(ZorvikGL::ZGLUpdateParameter),
                                                AddressKind::unchecked);
                         return window.UpdateWindow(parameter.As<ZorvikGL::ZGLUpdateParameter>());
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_ProcessUserInput(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(ProcessUserInput),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         // Read as a 64-bit integer, where most numeric arguments in these natives
                         // are plain ints.
                         return window.ProcessUserInput(call.Int64(1));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_PostRenderingThread(Context* context, uint64_t* arguments) {
  return PostCall(context, arguments, QYS_WINDOW_THIS(PostRenderingThread),
                  [](const BindingCall& call, WindowObject& object, SSystem::SProcedure* caller) {
                    // A nonzero result makes PostCall delete the caller, so the engine's answer is
                    // returned as it is. Mapping it to another value here would change who owns
                    // the caller.
                    return object.PostRenderingThread(caller, call.Int(2));
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_PostUIThread(Context* context, uint64_t* arguments) {
  return PostCall(context, arguments, QYS_WINDOW_THIS(PostUIThread),
                  [](const BindingCall&, WindowObject& object, SSystem::SProcedure* caller) {
                    return object.PostUIThread(caller);
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_IsWindowActive(Context* context, uint64_t* arguments) {
  return WindowCall(context, arguments, QYS_WINDOW_THIS(IsWindowActive),
                    [](const BindingCall& call, ZGLAbstractWindow& window) {
                      call.SetBool(window.IsWindowActive());
                      return kWindowNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetWindowCaption(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(SetWindowCaption),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         return window.SetWindowCaption(call.TextOrEmpty(1).GetString());
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_ShowCursor(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(ShowCursor),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         return window.ShowCursor(call.Bool(1));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_IsShowCursor(Context* context, uint64_t* arguments) {
  return WindowCall(context, arguments, QYS_WINDOW_THIS(IsShowCursor),
                    [](const BindingCall& call, ZGLAbstractWindow& window) {
                      call.SetBool(window.IsShowCursor());
                      return kWindowNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetCursor(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(SetCursor),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         return window.SetCursor(call.TextOrEmpty(1).GetString());
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_MoveCursorPosition(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(MoveCursorPosition),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         return window.MoveCursorPosition(call.Int(1), call.Int(2), call.Int(3));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_GetCursorPosition(Context* context, uint64_t* arguments) {
  return WindowCall(context, arguments, QYS_WINDOW_THIS(GetCursorPosition),
                    [](const BindingCall& call, ZGLAbstractWindow& window) {
                      WindowRecord point(call, 1, 8, AddressKind::required);
                      if (point.As<int32_t>() == nullptr) {
                        return QYS_INVALID_POINTER("ptCursor", "Window::GetCursorPosition");
                      }
                      call.SetInt(window.GetCursorPosition(point.As<int32_t>(), call.Int(2)));
                      return kWindowNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_GetMonitorFrequency(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(GetMonitorFrequency),
                       [](const BindingCall&, ZGLAbstractWindow& window) { return window.GetMonitorFrequency(); });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_AttachMenu(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(AttachMenu),
                       [](const BindingCall& call, ZGLAbstractWindow& window) {
                         // A script menu is a WindowMenuObject, which derives from ZGLWindowMenu;
                         // the cast yields that base, the part the engine can attach.
                         return window.AttachMenu(call.As<ZorvikGL::ZGLWindowMenu>(1));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetPaintInterface(Context* context, uint64_t* arguments) {
  // The kind is all that separates this native from the other interface setters; pairing a native
  // with the wrong kind would still compile and would attach the script's object in another role.
  return AttachCall(context, arguments, QYS_WINDOW_THIS(SetPaintInterface), WindowObject::INTERFACE_PAINT);
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetDirectPaintInterface(Context* context, uint64_t* arguments) {
  return AttachCall(context, arguments, QYS_WINDOW_THIS(SetDirectPaintInterface),
                    WindowObject::INTERFACE_DIRECT_PAINT);
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetTimerInterface(Context* context, uint64_t* arguments) {
  return AttachCall(context, arguments, QYS_WINDOW_THIS(SetTimerInterface), WindowObject::INTERFACE_TIMER);
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetMouseInterface(Context* context, uint64_t* arguments) {
  return AttachCall(context, arguments, QYS_WINDOW_THIS(SetMouseInterface), WindowObject::INTERFACE_MOUSE);
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetDirectMouseInterface(Context* context, uint64_t* arguments) {
  return AttachCall(context, arguments, QYS_WINDOW_THIS(SetDirectMouseInterface),
                    WindowObject::INTERFACE_DIRECT_MOUSE);
}

const char16_t* qys_nakedcall_ZorvikGL_Window_CaptureMouse(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(CaptureMouse),
                       [](const BindingCall&, ZGLAbstractWindow& window) { return window.CaptureMouse(); });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_ReleaseMouse(Context* context, uint64_t* arguments) {
  return WindowIntCall(context, arguments, QYS_WINDOW_THIS(ReleaseMouse),
                       [](const BindingCall&, ZGLAbstractWindow& window) { return window.ReleaseMouse(); });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetKeyInterface(Context* context, uint64_t* arguments) {
  return AttachCall(context, arguments, QYS_WINDOW_THIS(SetKeyInterface), WindowObject::INTERFACE_KEY);
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetCharInputInterface(Context* context, uint64_t* arguments) {
  return AttachCall(context, arguments, QYS_WINDOW_THIS(SetCharInputInterface), WindowObject::INTERFACE_CHAR_INPUT);
}

const char16_t* qys_nakedcall_ZorvikGL_Window_SetCommandInterface(Context* context, uint64_t* arguments) {
  return AttachCall(context, arguments, QYS_WINDOW_THIS(SetCommandInterface), WindowObject::INTERFACE_COMMAND);
}

// The context is the window's, lent to a new wrapper until
// ReleaseRenderContext.
const char16_t* qys_nakedcall_ZorvikGL_Window_GetRenderContext(Context* context, uint64_t* arguments) {
  return WindowCall(context, arguments, QYS_WINDOW_THIS(GetRenderContext),
                    [](const BindingCall& call, ZGLAbstractWindow& window) {
                      // The window receives the address of this local and may change the flags,
                      // but the changed value stays here: the script sees just the context.
                      uint32_t flags = call.Uint(1);
                      ZorvikGL::S3DRenderContextInterface* lent = window.GetRenderContext(&flags);
                      // Without a context no wrapper is made, so the script gets 0 and has nothing
                      // to release.
                      if (lent == nullptr) {
                        call.SetResult(0);
                        return kWindowNoError;
                      }
                      // Each successful call makes a new wrapper around the lent context. It is
                      // registered with the machine as the result, so from then on the script
                      // reaches the context through this object.
                      call.RegisterResult(
                          new QYSZorvik2::RenderContextObject(lent, u"ZorvikGL::Window::RenderContext"));
                      return kWindowNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_Window_ReleaseRenderContext(Context* context, uint64_t* arguments) {
  return WindowCall(context, arguments, QYS_WINDOW_THIS(ReleaseRenderContext),
                    [](const BindingCall& call, ZGLAbstractWindow& window) {
                      // The window takes its context back first, while the wrapper still exists;
                      // As needs the wrapper to find the context, so deleting it earlier would
                      // leave nothing to hand to the window.
                      window.ReleaseRenderContext(call.As<ZorvikGL::S3DRenderContextInterface>(1));
                      // Only a wrapper goes: a script that names another
                      // object here by mistake keeps it.
                      if (vkl_cast<QYSZorvik2::RenderContextObject>(call.ObjectAt(1)) != nullptr) {
                        // The mask clears the low 32 bits and leaves the part that names the
                        // object: 0x0000000500000010 becomes 0x0000000500000000, so an address
                        // inside the wrapper deletes the same object as its start. After this the
                        // script's value no longer names a wrapper, and a new one comes from
                        // GetRenderContext.
                        call.GetMachine()->DeleteObject(call.Slot(1) & 0xFFFFFFFF00000000ull, call.GetContext());
                      }
                      return kWindowNoError;
                    });
}
