// The three interface objects through which a window drives the sprite tree
// it shows: ZGLSpriteWindowPaintInterface (the frame tick and the painting
// of the tree), ZGLSpriteWindowMouseInterface (mouse and touch input, with
// the table that turns pointer ids into small pointer indexes) and
// ZGLSpriteWindowKeyInterface (keys, characters, composition and commands).
//
// Each object has a borrowed target sprite; without one it answers every
// event with false, draws nothing and its timer does nothing. The window
// calls them on its UI thread with the window lock held, which is the
// target's sprite lock too: they take no lock of their own.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_reference.h"
#include "common/system/s_stopwatch.h"
#include "common/zorvikgl/window/zgl_window_interfaces.h"
#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL {

class ZGLSprite;
class ZGLSpriteKeyListener;
class ZGLSpriteMouseListener;

class ZORVIK_API ZGLSpriteWindowPaintInterface : public ZGLObject,
                                                 public ZGLPaintInterface,
                                                 public ZGLTimerInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteWindowPaintInterface, ZGLObject)

 public:
  ZGLSpriteWindowPaintInterface() = default;
  // Starts the tick stopwatch.
  explicit ZGLSpriteWindowPaintInterface(ZGLSprite* target);

  void SetTarget(ZGLSprite* target);
  ZGLSprite* GetTarget() const { return m_pTarget; }
  // The time since the last tick; tests set it to feed a known elapsed time.
  SSystem::SStopwatch& GetTickStopwatch() { return m_swTick; }

  // Clears the window (when the target's fill-back is on) and draws the
  // target through a facade over the window's render context.
  void Paint(ZGLAbstractWindow* window, S3DRenderContextInterface* context) override;
  void PrePaint(ZGLAbstractWindow* window) override;
  void PostPaint(ZGLAbstractWindow* window) override;
  // One frame update of the target with the milliseconds since the last
  // tick, at most 1000 (a stall never feeds more than a second into the
  // animations); nothing when less than 1 ms passed.
  void OnTimer(ZGLAbstractWindow* window, uint32_t value1, uint32_t value2) override;

  // The drawing steps shared by both layers of a window sprite: sprite drawn
  // into context with the parallax view and values of its projection;
  // clear: fill the target first with the sprite's fill-back colour when
  // the sprite asks for it.
  static void PaintSprite(ZGLSprite* sprite, S3DRenderContextInterface* context, bool clear);

 private:
  ZGLSprite* m_pTarget = nullptr;
  SSystem::SStopwatch m_swTick;
};

class ZORVIK_API ZGLSpriteWindowMouseInterface : public ZGLObject, public ZGLMouseInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteWindowMouseInterface, ZGLObject)

 public:
  // The table holds at most this many pointer ids: the sprite tree keeps
  // per-pointer state by the low 8 bits of the index.
  static constexpr unsigned kMaxPointers = 256;

  ZGLSpriteWindowMouseInterface() = default;
  explicit ZGLSpriteWindowMouseInterface(ZGLSprite* target) : m_pTarget(target) {}

  void SetTarget(ZGLSprite* target) { m_pTarget = target; }
  ZGLSprite* GetTarget() const { return m_pTarget; }
  // Asked after the target for every event the target did not take
  // (with the window's own coordinates); null removes it.
  void SetListener(ZGLSpriteMouseListener* listener);
  ZGLSpriteMouseListener* GetListener() const;

  bool OnMouseMove(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) override;
  void OnMouseLeave(ZGLAbstractWindow* window, int64_t pointer) override;
  bool OnMouseWheel(ZGLAbstractWindow* window, int32_t delta, int32_t x, int32_t y, int64_t pointer) override;
  bool OnButtonDown(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) override;
  bool OnButtonUp(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) override;
  bool OnButtonDoubleClick(ZGLAbstractWindow* window, int32_t x, int32_t y, int64_t pointer) override;
  // The per-button operations are never used: the generic ones take all.
  bool OnLButtonDown(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnLButtonUp(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnLButtonDoubleClick(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnRButtonDown(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnRButtonUp(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }
  bool OnRButtonDoubleClick(ZGLAbstractWindow*, int32_t, int32_t, int64_t) override { return false; }

  // The pointer word with its low 16 bits (the pointer id) replaced by the
  // id's index in the table: the mouse (id 0) is always index 0, a touch
  // contact takes the lowest free index from 1. A new id arriving while the
  // table holds kMaxPointers ids empties the table first (traced), so an
  // older pointer's index may come again.
  uint64_t MapPointerID(uint64_t pointer);
  // Frees the id's index; the table shrinks when it was the last one in use.
  void ReleasePointerID(uint32_t id);
  unsigned GetPointerTableLength() const { return m_arrayPointerIDs.GetLength(); }

 private:
  using SpriteButton = bool (ZGLSprite::*)(double, double, uint64_t, uint64_t);
  using ListenerButton = bool (ZGLSpriteMouseListener::*)(ZGLSprite*, double, double, uint64_t, uint64_t);
  bool RouteButton(SpriteButton own, ListenerButton listener, int32_t x, int32_t y, int64_t pointer);

  ZGLSprite* m_pTarget = nullptr;
  SSystem::SArray<uint32_t> m_arrayPointerIDs;
  SSystem::SSmartReference<ZGLSpriteMouseListener> m_refListener;
};

class ZORVIK_API ZGLSpriteWindowKeyInterface : public ZGLObject,
                                               public ZGLKeyInterface,
                                               public ZGLCharInputInterface,
                                               public ZGLCommandInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteWindowKeyInterface, ZGLObject)

 public:
  // Priorities of window commands in the sprite tree.
  static constexpr int commandNormal = 0;
  static constexpr int commandHigh = 5;

  ZGLSpriteWindowKeyInterface() = default;
  explicit ZGLSpriteWindowKeyInterface(ZGLSprite* target) : m_pTarget(target) {}

  void SetTarget(ZGLSprite* target) { m_pTarget = target; }
  ZGLSprite* GetTarget() const { return m_pTarget; }
  // Asked after the target for every key, character, composition and
  // command the target did not take; null removes it.
  void SetListener(ZGLSpriteKeyListener* listener);
  ZGLSpriteKeyListener* GetListener() const;

  // The sprite's key is the virtual key in the low half and the value in
  // the high half; its flags are the modifiers.
  bool OnKeyDown(ZGLAbstractWindow* window, uint32_t key, uint32_t value, int64_t modifiers) override;
  bool OnKeyUp(ZGLAbstractWindow* window, uint32_t key, uint32_t value, int64_t modifiers) override;
  void OnSetFocus(ZGLAbstractWindow* window) override;
  void OnKillFocus(ZGLAbstractWindow* window) override;
  bool OnChar(ZGLAbstractWindow* window, char16_t unit) override;
  // The sprite's placement request is copied back into form.
  bool OnStartComposition(ZGLAbstractWindow* window, ZGLCompositionForm* form) override;
  bool OnEndComposition(ZGLAbstractWindow* window) override;
  bool OnComposition(ZGLAbstractWindow* window, const ZGLCompositionRecord* record) override;
  // "ID_APP_EXIT", "ID_APP_BACK" and "ID_APP_SUSPEND" enter the tree with
  // commandHigh, every other command with commandNormal; the parameter is
  // value1 in the low and value2 in the high half, the code value3.
  bool OnCommand(ZGLAbstractWindow* window, const char16_t* name, uint32_t value1, uint32_t value2,
                 int64_t value3) override;
  static int CommandPriority(const char16_t* name);

 private:
  ZGLSprite* m_pTarget = nullptr;
  SSystem::SSmartReference<ZGLSpriteKeyListener> m_refListener;
};

}  // namespace ZorvikGL
