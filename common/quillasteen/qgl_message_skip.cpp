// How the message processor answers the kernel's skip questions from the
// reader's mode switches and clicks, the masks scripts set to shape the
// answers, and the scene skip.
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_message_processor.h"
#include "common/quillasteen/qgl_thread.h"

namespace QuillasteenGL {

namespace {

// Answers whether a wait of some kind may be cut short, and cleans up once it was. A question
// passes the script's masks, the window's mode switches and last the reader's click. Bit n of a
// wait mask stands for wait kind n, and bit n of the button mask for Mode n. The commands change
// these masks or the scene skip's target, and the next question simply reads the new state.
const SSystem::SXMLDocument::NAMED_VALUE kWaitKindNames[] = {
    {u"all", 0xF}, {u"time", 0x1}, {u"message", 0x2}, {u"effect", 0x4}, {u"event", 0x8},
    {u"0", 0},     {u"no", 0},     {nullptr, 0}};

// "all" is 0x17, which leaves out 0x8, the bit of modeSceneSkip: that button follows
// m_bEnableSceneSkip instead.
const SSystem::SXMLDocument::NAMED_VALUE kModeNames[] = {
    {u"all", 0x17}, {u"auto", 0x1}, {u"skip", 0x2}, {u"fast_skip", 0x4}, {u"key_skip", 0x10}, {nullptr, 0}};

// The flag bit with which a skip mode passes a wait kind (kinds 0-3), else 0.
uint32_t PassBit(int kind, uint32_t firstBit) { return kind >= 0 && kind <= 3 ? firstBit << kind : 0; }

}  // namespace

bool QGLMessageProcessor::IsModeUsable(int mode) {
  UIMessage* window = m_window.Get();
  return window != nullptr && (m_nDisableButton & (1u << mode)) == 0 && window->IsModeOn(mode);
}

// The "sys" mask overrules everything, key skip included, while the "click" mask blocks just the
// click at the end. Without a window the click alone decides.
bool QGLMessageProcessor::IsSkipRequested(int kind) {
  uint32_t mask = 1u << (kind & 31);
  if ((m_nDisableSkip & mask) != 0) {
    return false;
  }
  if (m_window.Get() != nullptr) {
    uint32_t flags = GetMessageFlags();
    if (IsModeUsable(modeKeySkip)) {
      return true;
    }
    // Fast skip and skip pass a kind if its flag is set: kind 2 needs 0x800 for fast skip and 0x8
    // for skip. Key skip above needs no flag.
    if (IsModeUsable(modeFastSkip) && (flags & PassBit(kind, 0x200)) != 0) {
      return true;
    }
    if (IsModeUsable(modeSkip) && (flags & PassBit(kind, 0x2)) != 0) {
      return true;
    }
  }
  if ((m_nDisableClickSkip & mask) != 0) {
    return false;
  }
  return IsClicked(0);
}

void QGLMessageProcessor::NotifySkipped(int kind) {
  UIMessage* window = m_window.Get();
  // The click has to be read before ResetClick below; a skip that came from a mode leaves the
  // switches on.
  if (IsClicked(0) && window != nullptr) {
    uint32_t flags = GetMessageFlags();
    if ((flags & flagClickCancelAuto) != 0) {
      window->SetModeOn(modeAuto, false);
    }
    if ((flags & flagClickCancelSkip) != 0) {
      window->SetModeOn(modeSkip, false);
    }
    if ((flags & flagClickCancelFastSkip) != 0) {
      window->SetModeOn(modeFastSkip, false);
    }
  }
  // A kind named by keep_skip keeps the click pending, so the same click can pass the next wait
  // too.
  if ((m_nKeepClickSkip & (1u << (kind & 31))) == 0) {
    ResetClick(0);
  }
}

int QGLMessageProcessor::AdjustWaitTime(int time, int) {
  if (!IsSkipping()) {
    return time;
  }
  if (IsModeUsable(modeFastSkip) || IsModeUsable(modeKeySkip)) {
    return 0;
  }
  // The speed is a percentage of the time: 500 at speed 40 gives 200, and the default speed 0
  // gives 0.
  return static_cast<int>(static_cast<uint32_t>(time) * static_cast<uint32_t>(m_nSkipEffectSpeed) / 100u);
}

bool QGLMessageProcessor::IsSkipping() {
  return IsModeUsable(modeSkip) || IsModeUsable(modeFastSkip) || IsModeUsable(modeKeySkip);
}

void QGLMessageProcessor::UpdateModeButtons() {
  UIMessage* window = m_window.Get();
  if (window == nullptr) {
    return;
  }
  for (int mode = modeAuto; mode <= modeKeySkip; ++mode) {
    window->EnableMode(mode, (m_nDisableButton & (1u << mode)) == 0);
  }
  // Must follow the loop, which also touches modeSceneSkip (3) by its mask bit.
  window->EnableMode(modeSceneSkip, m_bEnableSceneSkip);
}

// Bits that an attribute doesn't name stay as they are: with a mask of 0x6, naming 0x2 leaves 0x4
// on enable and 0x6 on disable.
void QGLMessageProcessor::SetMask(QGLCode* code, bool set) {
  auto apply = [set](uint32_t& mask, uint64_t bits) {
    mask = set ? mask | static_cast<uint32_t>(bits) : mask & ~static_cast<uint32_t>(bits);
  };
  apply(m_nDisableSkip, code->GetAttrFlags(u"sys", kWaitKindNames, 0));
  apply(m_nDisableClickSkip, code->GetAttrFlags(u"click", kWaitKindNames, 0));
  apply(m_nDisableButton, code->GetAttrFlags(u"button", kModeNames, 0));
  UpdateModeButtons();
}

int QGLMessageProcessor::CmdEnableSkip(QGLEpicProcessor* processor, QGLThread*, QGLCode* code) {
  Of(processor)->SetMask(code, false);
  return QGL_RESULT_NEXT;
}

int QGLMessageProcessor::CmdDisableSkip(QGLEpicProcessor* processor, QGLThread*, QGLCode* code) {
  Of(processor)->SetMask(code, true);
  return QGL_RESULT_NEXT;
}

int QGLMessageProcessor::CmdKeepSkip(QGLEpicProcessor* processor, QGLThread*, QGLCode* code) {
  QGLMessageProcessor* message = Of(processor);
  // Replaces the whole mask, unlike SetMask; at 0 a click kept so far is dropped.
  message->m_nKeepClickSkip = static_cast<uint32_t>(code->GetAttrFlags(u"flags", kWaitKindNames, 0));
  if (message->m_nKeepClickSkip == 0) {
    message->ResetClick(0);
  }
  return QGL_RESULT_NEXT;
}

int QGLMessageProcessor::CmdSceneSkip(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLMessageProcessor* message = Of(processor);
  const char16_t* jump = Attribute(code, u"jump");
  if (jump != nullptr && jump[0] != 0) {
    message->m_bEnableSceneSkip = true;
    message->m_strJumpSceneSkip = jump;
    message->m_nSceneSkipThread = thread->GetId();
  } else {
    message->m_bEnableSceneSkip = false;
    message->m_strJumpSceneSkip = SSystem::SString();
  }
  if (UIMessage* window = message->GetWindow()) {
    window->SetModeOn(modeSceneSkip, false);
    window->EnableMode(modeSceneSkip, message->m_bEnableSceneSkip);
  }
  return QGL_RESULT_NEXT;
}

}  // namespace QuillasteenGL
