// The callback interfaces through which a window reaches what it shows:
// timer, paint, mouse, keys, characters, commands and the render monitor.
//
// Each interface is a table of operations called with the window as first
// argument, always with the window lock held (the sprite tree and the scripts
// rely on that). The defaults are what an implementer gets for an operation
// it does not override: nothing, or false ("not handled").
//
// Pointer ids (64-bit): bits 16-23 name the button, 0 left, 0x10000 right,
// 0x20000 middle; touch contacts are 0x1000000 plus the contact slot.
// Key modifier bits (64-bit): 0x10000 Caps Lock toggled on, 0x100000 Shift,
// 0x200000 Ctrl, 0x400000 Alt.
#pragma once

#include <cstdint>

#include "common/system/vkl_object.h"

namespace SSystem {
class SSignalEvent;
}

namespace ZorvikGL {

class ZGLAbstractWindow;
class S3DRenderContextInterface;

constexpr int64_t ZGL_POINTER_LEFT = 0;
constexpr int64_t ZGL_POINTER_RIGHT = 0x10000;
constexpr int64_t ZGL_POINTER_MIDDLE = 0x20000;
constexpr int64_t ZGL_POINTER_BUTTON_MASK = 0xFF0000;
constexpr int64_t ZGL_POINTER_TOUCH = 0x1000000;

constexpr int64_t ZGL_MODIFIER_CAPS_LOCK = 0x10000;
constexpr int64_t ZGL_MODIFIER_SHIFT = 0x100000;
constexpr int64_t ZGL_MODIFIER_CTRL = 0x200000;
constexpr int64_t ZGL_MODIFIER_ALT = 0x400000;

class ZORVIK_API ZGLTimerInterface {
 public:
  virtual ~ZGLTimerInterface() = default;
  // One frame tick; the window passes (1, 0).
  virtual void OnTimer(ZGLAbstractWindow* window, uint32_t value1, uint32_t value2);
};

class ZORVIK_API ZGLPaintInterface {
 public:
  virtual ~ZGLPaintInterface() = default;
  virtual void Paint(ZGLAbstractWindow* window, S3DRenderContextInterface* context);
  virtual void PrePaint(ZGLAbstractWindow* window);
  virtual void PostPaint(ZGLAbstractWindow* window);
};

// The generic button operations dispatch by the button byte of the pointer id
// to the left and right variants; the middle button and touch contacts reach
// only an implementer that overrides the generic three.
class ZORVIK_API ZGLMouseInterface {
 public:
  virtual ~ZGLMouseInterface() = default;
  virtual bool OnMouseMove(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer);
  virtual void OnMouseLeave(ZGLAbstractWindow* window, int64_t pointer);
  virtual bool OnMouseWheel(ZGLAbstractWindow* window, int32_t delta, int32_t x, int32_t y, int64_t pointer);
  virtual bool OnButtonDown(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer);
  virtual bool OnButtonUp(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer);
  virtual bool OnButtonDoubleClick(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer);
  virtual bool OnLButtonDown(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer);
  virtual bool OnLButtonUp(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer);
  virtual bool OnLButtonDoubleClick(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer);
  virtual bool OnRButtonDown(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer);
  virtual bool OnRButtonUp(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer);
  virtual bool OnRButtonDoubleClick(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer);
};

// Key operations take the virtual-key code, a value the window passes as 0
// and the modifier bits.
class ZORVIK_API ZGLKeyInterface {
 public:
  virtual ~ZGLKeyInterface() = default;
  virtual bool OnKeyDown(ZGLAbstractWindow* window, uint32_t key, uint32_t value, int64_t modifiers);
  virtual bool OnKeyUp(ZGLAbstractWindow* window, uint32_t key, uint32_t value, int64_t modifiers);
  virtual void OnSetFocus(ZGLAbstractWindow* window);
  virtual void OnKillFocus(ZGLAbstractWindow* window);
};

// A font style: bit 0 of style italic, bit 1 bold; size in display pixels;
// the face (a borrowed name record of the font services).
struct ZGLFontStyleRecord {
  uint32_t style;
  int32_t size;
  const void* face;
};

// Where the input method shows its composition, filled by OnStartComposition.
// flags: 1 use the position, 2 use the rectangle, 4 use the font; positions
// are display coordinates.
struct ZGLCompositionForm {
  uint32_t flags;
  int32_t x;
  int32_t y;
  int32_t rect[4];  // x, y, width, height
  ZGLFontStyleRecord font;
};
constexpr uint32_t ZGL_COMPOSITION_POSITION = 1;
constexpr uint32_t ZGL_COMPOSITION_RECT = 2;
constexpr uint32_t ZGL_COMPOSITION_FONT = 4;

// One step of a composition: kind 1 a result, 0 the text being composed;
// text is UTF-16, zero-terminated, length in units.
struct ZGLCompositionRecord {
  int64_t kind;
  const char16_t* text;
  int64_t length;
};

// Characters arrive one UTF-16 unit at a time (a surrogate pair is two calls).
class ZORVIK_API ZGLCharInputInterface {
 public:
  virtual ~ZGLCharInputInterface() = default;
  virtual bool OnChar(ZGLAbstractWindow* window, char16_t unit);
  // True when the form is to be applied.
  virtual bool OnStartComposition(ZGLAbstractWindow* window, ZGLCompositionForm* form);
  virtual bool OnEndComposition(ZGLAbstractWindow* window);
  // True consumes a result.
  virtual bool OnComposition(ZGLAbstractWindow* window, const ZGLCompositionRecord* record);
};

// Window commands: "ID_WINDOW_SIZE_CHANGED" (client width and height),
// "ID_WINDOW_ACTIVE", "ID_WINDOW_INACTIVE", "ID_APP_EXIT" and the names of
// menu items.
class ZORVIK_API ZGLCommandInterface {
 public:
  virtual ~ZGLCommandInterface() = default;
  virtual bool OnCommand(ZGLAbstractWindow* window, const char16_t* name, uint32_t value1, uint32_t value2,
                         int64_t value3);
};

// Watches the render passes of a window (the window sprite implements it).
class ZORVIK_API ZGLWindowMonitorInterface : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWindowMonitorInterface)

 public:
  // event (borrowed) is signalled when the next render pass ends.
  virtual void PostMonitorEvent(SSystem::SSignalEvent* event) = 0;
  // Whether a pass runs; milliseconds (may be null) receives the time since
  // the current or last pass began.
  virtual bool IsRenderingBusy(double* milliseconds) = 0;
};

}  // namespace ZorvikGL
