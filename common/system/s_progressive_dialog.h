// The progress interface of long operations, and its dialog: a caption, a
// one-line message, a progress bar with a Cancel button, and message boxes
// over it.
//
// Threads: the dialog runs on a dialog thread of its own, so the thread doing
// the work (any one thread, which calls every operation) keeps running while
// the dialog stays responsive; Create waits until it shows, Close until it
// has gone. The Cancel button and the close box only raise the cancel flag,
// which the working thread reads with IsCanceled; the dialog stays until
// Close. Called on the user-interface thread itself (ZPlatform, pf_ui.h),
// Create shows the dialog there without a thread; it then repaints only while
// that thread's loop runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_string.h"
#include "common/system/s_thread.h"

namespace ZorvikGL {
class ZGLAbstractWindow;
}

namespace SSystem {

class ZORVIK_API SProgressiveUserInterface : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SProgressiveUserInterface, VKLObject)

 public:
  // 0 opened, 1 not.
  virtual int Open() = 0;
  virtual void Close() = 0;
  // 0.
  virtual int SetCaption(const char16_t* text) = 0;
  virtual int SetMessage(const char16_t* text) = 0;
  // 0, or 1 while not open.
  virtual int SetStatus(uint32_t position, uint32_t range) = 0;
  virtual bool IsCanceled() = 0;
  // As SSystem::MessageBox: style MB_KIND_... (with an icon), answer MB_RESULT_....
  virtual int MessageBox(const char16_t* text, const char16_t* caption, int style) = 0;
};

class ZORVIK_API SProgressiveDialog : public SProgressiveUserInterface, public SProcedure {
  VKL_DECLARE_RUNTIME_CLASS(SProgressiveDialog, SProgressiveUserInterface, SProcedure)

 public:
  SProgressiveDialog();
  // Closes the dialog when it is open.
  ~SProgressiveDialog() override;
  SProgressiveDialog(const SProgressiveDialog&) = delete;
  SProgressiveDialog& operator=(const SProgressiveDialog&) = delete;

  // Shows the dialog owned by window (null: the engine's main window) and
  // waits until it shows: 0; 1 when it is open already, its thread cannot
  // start or it cannot be shown (nothing changes then). Clears the cancel
  // flag.
  int Create(ZorvikGL::ZGLAbstractWindow* window);
  // Create with the owner window set below.
  int Open() override;
  // Ends the dialog and waits for its thread; nothing while it is not open.
  void Close() override;
  // Shown at once while open, else kept for the next Create (texts set while
  // open are not kept).
  int SetCaption(const char16_t* text) override;
  int SetMessage(const char16_t* text) override;
  // Both halve while the range is above 0x7FFF; the bar shows position of
  // range.
  int SetStatus(uint32_t position, uint32_t range) override;
  bool IsCanceled() override;
  // Owned by the dialog while it is open, else by the engine's main window.
  int MessageBox(const char16_t* text, const char16_t* caption, int style) override;

  // The dialog thread's body.
  void Run() override;

  bool IsOpen() const { return m_hDialog.load(std::memory_order_acquire) != 0; }
  // The stand-in's dialog (0 while not open): tests and owners that act on it.
  uint64_t GetDialogHandle() const { return m_hDialog.load(std::memory_order_acquire); }

  // The owner for Open (borrowed), null unless set.
  ZorvikGL::ZGLAbstractWindow* m_pOwnerWindow = nullptr;

 private:
  class Peer;
  friend class Peer;

  void SetShownText(int control, const SString& text);

  SThread m_thread;
  std::atomic<uint64_t> m_hDialog{0};
  void* m_hOwner = nullptr;
  std::atomic<bool> m_bCanceled{false};
  SSignalEvent m_evReady;
  SString m_strCaption;
  SString m_strMessage;
  Peer* m_pPeer = nullptr;
  bool m_bOnThread = false;  // runs on a dialog thread (not on the user-interface thread itself)
};

}  // namespace SSystem
