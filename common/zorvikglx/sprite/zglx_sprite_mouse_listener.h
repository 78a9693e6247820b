// ZorvikGL::ZGLSpriteMouseListener: sees a sprite's mouse events before the
// sprite and its children (true stops the dispatch), and the button events
// that nobody took afterwards. Buttons are told apart by the pointer word's
// button field (flags & 0xFF0000: 0 left, 0x10000 right, 0x20000 middle).
#pragma once

#include <cstdint>
#include <optional>

#include "common/system/s_array.h"
#include "common/system/s_heap_memory_lock.h"
#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL {

class ZGLSprite;

// Every operation answers false here; the dispatchers call the per-button
// operation of the event's button.
class ZORVIK_API ZGLSpriteMouseListener : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteMouseListener, ZGLObject)

 public:
  virtual bool OnMouseMove(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual void OnMouseLeave(ZGLSprite* sprite, uint64_t nFlags, uint64_t nExtra);
  virtual bool OnMouseWheel(ZGLSprite* sprite, int zDelta, double xPos, double yPos, uint64_t nFlags,
                            uint64_t nExtra);
  virtual bool OnButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool OnButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool OnButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool OnLButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool OnLButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool OnLButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool OnRButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool OnRButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool OnRButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool OnMButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool OnMButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool OnMButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool AfterButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool AfterButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool AfterButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool AfterLButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool AfterLButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool AfterLButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool AfterRButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool AfterRButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool AfterRButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool AfterMButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool AfterMButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
  virtual bool AfterMButtonDblClk(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);

 protected:
  using ButtonHandler = bool (ZGLSpriteMouseListener::*)(ZGLSprite*, double, double, uint64_t, uint64_t);
  // Calls the left, right or middle handler by the button field; false for
  // any other button.
  bool DispatchButton(ButtonHandler left, ButtonHandler right, ButtonHandler middle, ZGLSprite* sprite,
                      double xPos, double yPos, uint64_t nFlags, uint64_t nExtra);
};

// Keeps per pointer the last position it saw and which buttons are down,
// in the order the pointers first appeared. The events write the records
// on the thread that dispatches the sprite's input (the UI thread, under
// the sprite's lock), while script threads read them holding no sprite
// lock: both go through the listener's own lock (one atomic instruction
// each way when free, as an event finds it), and readers get copies.
class ZORVIK_API ZGLSpriteMouseStateListener : public ZGLSpriteMouseListener {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteMouseStateListener, ZGLSpriteMouseListener)

 public:
  struct PointerState {
    double x;
    double y;
    uint32_t idPointer;  // the low 16 bits of the pointer word
    uint8_t bLeftDown;
    uint8_t bRightDown;
    uint8_t bMiddleDown;
  };

  bool OnMouseMove(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  // Forgets the pointer.
  void OnMouseLeave(ZGLSprite* sprite, uint64_t nFlags, uint64_t nExtra) override;
  bool OnButtonDown(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;
  bool OnButtonUp(ZGLSprite* sprite, double xPos, double yPos, uint64_t nFlags, uint64_t nExtra) override;

  unsigned GetPointerCount() const;
  // A copy of the record at index; none past the end.
  std::optional<PointerState> GetPointerState(unsigned index) const;

 private:
  // The pointer's record (appended when new), moved to the event's place,
  // and its button's flag set to down (0 or 1; -1 for none); false for a
  // button field of no button, whose flags stay as they were.
  bool Record(double xPos, double yPos, uint64_t nFlags, int down);
  // The pointer's record, under m_lock.
  PointerState* Track(double xPos, double yPos, uint64_t nFlags);
  // Sets or clears the button's flag; false for another button field.
  static bool MarkButton(PointerState* state, uint64_t nFlags, uint8_t down);

  mutable SSystem::SHeapMemoryLock m_lock;
  SSystem::SArray<PointerState> m_arrayPointers;
};

}  // namespace ZorvikGL
