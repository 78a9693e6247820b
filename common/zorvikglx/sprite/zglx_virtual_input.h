// ZorvikGL::ZGLVirtualInput: turns the raw input of a window (mouse
// buttons, wheel, keys, sprite commands nobody took) and of up to six
// joysticks into logical input: a queue of input events, a priority queue of
// commands, per-joystick state with press counters, and keys, commands and
// signals sent back into the sprite tree.
//
// Two assignment tables drive it, both read from "filter" documents: the
// prefilter, applied by the embedded input filter to raw window input, and
// the input map, applied when an event is pressed into or released from the
// virtual input. An event maps through a table by following assignments
// (A to B, B to C gives C) for at most 256 steps; a key with modifiers
// falls back to the plain key.
//
// Locking: tables, queues, counters and joystick state change under the
// engine-wide recursive lock, SSystem::g_mutexGlobal.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikglx/sprite/zglx_sprite_key_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_timer.h"
#include "common/zorvikglx/sprite/zglx_ui_joystick.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class ZGLSprite;
class ZGLWindowSprite;

class ZORVIK_API ZGLVirtualInput : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLVirtualInput, ZGLObject)

 public:
  enum Device : int32_t { deviceKeyboard = 0, deviceMouse = 1, deviceJoystick = 2, deviceCommand = 3, deviceSignal = 4 };
  // Joystick codes: directions, then button n at n + 4; a second stick's
  // directions at 20-23.
  static constexpr int64_t joyUp = 0;
  static constexpr int64_t joyDown = 1;
  static constexpr int64_t joyLeft = 2;
  static constexpr int64_t joyRight = 3;
  static constexpr int64_t joyButton0 = 4;
  static constexpr unsigned kJoyCodes = 36;
  static constexpr unsigned kJoySlots = 10;
  static constexpr unsigned kMapSteps = 256;
  static constexpr unsigned kDefaultQueueLimit = 16;
  static constexpr int64_t kMouseWheelBack = 38;
  static constexpr int64_t kMouseWheelForward = 40;
  static constexpr uint64_t kCounterPushing = 0x80000000u;

  struct ZORVIK_API InputEvent {
    int32_t device = deviceKeyboard;
    int64_t deviceNumber = 0;
    int64_t code = 0;
    SSystem::SString name;
    // Device, number, code, then the name by units over the shorter length,
    // then by length: <0, 0 or >0.
    static int Compare(const InputEvent& a, const InputEvent& b);
    bool operator==(const InputEvent& other) const { return Compare(*this, other) == 0; }
  };

  // A sorted table of assignments, one output per input.
  class ZORVIK_API InputMap {
   public:
    // A new input is inserted; an existing one gets the new output. False
    // when the table is full (kMaxInputMapEntries).
    bool Set(const InputEvent& input, const InputEvent& output);
    void Remove(const InputEvent& input);
    void RemoveAll() { m_entries.clear(); }
    const InputEvent* Find(const InputEvent& input) const;
    // The event the chain of assignments from event ends at (modifier
    // fallback on the first look-up, at most kMapSteps steps); false when
    // event has no assignment.
    bool Map(const InputEvent& event, InputEvent& out) const;
    unsigned GetCount() const { return static_cast<unsigned>(m_entries.size()); }

   private:
    size_t LowerBound(const InputEvent& input) const;
    std::vector<std::pair<InputEvent, InputEvent>> m_entries;
  };

  struct ZORVIK_API Command {
    SSystem::SString text;
    SSystem::SString lastComponent;  // after the last backslash
    uint64_t param = 0;
    uint64_t code = 0;
    int priority = 0;
    bool overwritable = false;
  };

  // The window's post listener: mouse buttons, the wheel, keys and
  // commands that no sprite took.
  class ZORVIK_API InputFilter {
   public:
    explicit InputFilter(ZGLVirtualInput* owner);
    InputFilter(const InputFilter&) = delete;
    InputFilter& operator=(const InputFilter&) = delete;
    ~InputFilter();

    ZGLSpriteMouseListener* GetMouseListener();
    ZGLSpriteKeyListener* GetKeyListener();
    // Keyboard, command and signal outputs of the prefilter go to target.
    void SetTarget(ZGLSprite* target);
    ZGLSprite* GetTarget() const;
    InputMap& GetPrefilter() { return m_prefilter; }
    void Detach() { m_pOwner = nullptr; }

    // A raw event: the prefilter's output when it has one (true when that
    // consumed it), else pressed or released into the owner (false).
    bool ApplyRaw(const InputEvent& event, bool press);
    bool OnWheel(int delta);
    bool OnCommand(const char16_t* text, uint64_t param, uint64_t code, int priority, bool overwritable);
    // The prefilter's output of event, delivered: true when consumed.
    bool ApplyPrefilter(const InputEvent& event, bool press);

   private:
    class MouseFilter;
    class KeyFilter;

    ZGLVirtualInput* m_pOwner;
    SSystem::SSmartReference<ZGLSprite> m_refTarget;
    InputMap m_prefilter;
    std::unique_ptr<MouseFilter> m_pMouse;
    std::unique_ptr<KeyFilter> m_pKey;
  };

  class ZORVIK_API PollingTimer : public ZGLSpriteTimer {
    VKL_DECLARE_RUNTIME_CLASS(PollingTimer, ZGLSpriteTimer)

   public:
    explicit PollingTimer(ZGLVirtualInput* input = nullptr) { m_refInput.Attach(input); }
    // Polls while the virtual input lives; asks to go once it is gone.
    bool OnTimer(ZGLSprite* sprite, int msecPast) override;

   private:
    SSystem::SSmartReference<ZGLVirtualInput> m_refInput;
  };

  ZGLVirtualInput();
  ZGLVirtualInput(const ZGLVirtualInput&) = delete;
  ZGLVirtualInput& operator=(const ZGLVirtualInput&) = delete;
  ~ZGLVirtualInput() override;

  // --- Tables.
  // Empties the table, then reads a filter document (the document node, or
  // an element taken as the filter). 1 only for a document without "filter".
  int LoadPrefilter(SSystem::SXMLDocument* document);
  int LoadPostfilter(SSystem::SXMLDocument* document);
  static int ReadFilterDocument(InputMap& table, SSystem::SXMLDocument* document);
  // One side of an assignment; false when it is invalid.
  static bool ReadInputEvent(InputEvent& event, SSystem::SXMLDocument* element);
  void AddFilter(const InputEvent& input, const InputEvent& output);
  void RemoveFilter(const InputEvent& input);
  void RemoveAllFilter();
  bool GetFilterAs(const InputEvent& input, InputEvent& out);
  void AddInputMap(const InputEvent& input, const InputEvent& output);
  void RemoveInputMap(const InputEvent& input);
  void RemoveAllInputMap();
  bool GetInputMapAs(const InputEvent& input, InputEvent& out);
  unsigned GetPrefilterCount();
  unsigned GetInputMapCount();

  // --- Window.
  // The filter becomes the window sprite's post listeners, a polling timer
  // joins its timers and the joysticks are captured.
  void AttachPostListenerToWindow(ZGLWindowSprite* window);
  void DetachPostListenerFromWindow(ZGLWindowSprite* window);
  InputFilter& GetInputFilter() { return m_filter; }

  // --- Events and commands.
  void PressInputEvent(const InputEvent& event);
  void ReleaseInputEvent(const InputEvent& event);
  // The oldest queued event; false when the queue is empty.
  bool GetInputEvent(InputEvent& out);
  void SetInputQueueLimit(unsigned limit);
  void FlushInputQueue();
  unsigned GetInputQueueCount();
  void AddCommand(const char16_t* text, uint64_t param, uint64_t code, int priority, bool overwritable);
  // The first (highest priority) command; false when there is none.
  bool GetCommand(Command& out);
  void FlushCommandQueue();
  unsigned GetCommandCount();

  // --- Joysticks.
  // 0, or 1 when the joysticks are not captured.
  virtual int PollJoyStick();
  virtual bool GetAnalogJoyPosition(float out[4], unsigned slot);
  virtual bool GetJoyStickState(UI::JoyStickState* out, unsigned slot);
  virtual bool IsJoyButtonPushing(uint64_t code, unsigned slot);
  // Presses counted since the last reset; 0 outside the table.
  uint32_t GetJoyButtonPushed(uint64_t code, unsigned slot);
  void ResetJoyButtonPushed(uint64_t code, unsigned slot);
  void ResetAllJoyButtonPushed();
  // Takes the joysticks for window (a window handle): 0 captured.
  int CaptureJoySticks(void* window);
  void ReleaseJoySticks(void* window);
  bool IsCaptured() const { return m_bCaptured; }

  // --- The engine-wide lock.
  virtual int Lock(int64_t msecTimeout);
  virtual int Unlock();

 private:
  // The joystick events of one slot's change from before to now.
  void PressJoyStickChanges(unsigned slot, const UI::JoyStickState& before, const UI::JoyStickState& now);
  void PressOrRelease(const InputEvent& event, bool press);

  InputFilter m_filter;
  InputMap m_inputMap;
  bool m_bCaptured = false;
  bool m_bCapturePending = false;
  bool m_present[kJoySlots] = {};
  UI::ZGLJoyStick m_joystick;
  UI::JoyStickState m_current[kJoySlots] = {};
  UI::JoyStickState m_previous[kJoySlots] = {};
  uint32_t m_nFoundMask = 0;
  uint64_t m_msecLastPoll = 0;
  PollingTimer* m_pTimer = nullptr;
  // The window holding the filter's listeners and the timer, detached on destruction.
  SSystem::SSmartReference<ZGLSprite> m_refWindow;
  uint32_t m_counters[kJoySlots][kJoyCodes] = {};
  std::vector<InputEvent> m_queue;
  unsigned m_nQueueLimit = kDefaultQueueLimit;
  bool m_bQueueDropTraced = false;
  std::vector<Command> m_commands;
};

}  // namespace ZorvikGL
