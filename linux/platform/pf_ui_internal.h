// Inside the user-interface stand-in: the thread's modal waits, the registry
// of what is open, and the GTK back end's entry points. Not for engine code.
//
// Every box and dialog has a modal id. Its waiter (any thread) registers the
// id, the user-interface thread finishes it with a result (and a text), and
// the waiter takes the outcome. The objects behind an open box or dialog
// belong to the user-interface thread alone; a waiter never touches them, so
// a waiter released because the thread died leaves nothing dangling.
#pragma once

#include <cstdint>
#include <string>

namespace ZPlatform {

struct BrowseSpec;

namespace UiInternal {

// A new modal id with a registered, unfinished outcome.
uint64_t NewModal();
// Records the outcome of id (any thread; ignored once finished or when its
// waiter has gone) and wakes its waiter.
void FinishModal(uint64_t id, int result, const std::string* text = nullptr);
// Waits for the outcome of id and forgets it: true with its result and text,
// false when the user-interface thread died first. On that thread it runs
// the thread's loop meanwhile.
bool WaitModal(uint64_t id, int& result, std::string* text = nullptr);
// Forgets an outcome that nobody will wait for.
void DropModal(uint64_t id);

// Something open on the user-interface thread that the exit path can end.
class OpenWindow {
 public:
  // Ends it with its declining answer.
  virtual void Decline() = 0;

 protected:
  ~OpenWindow() = default;
};
// User-interface thread only.
void AddOpenWindow(OpenWindow* window);
void RemoveOpenWindow(OpenWindow* window);

// The back end of the running thread (kInterface...).
int Backend();

// Called by the GTK back end on its thread when its display went away: every
// loop of the thread ends, and waiters are released once it has left them.
// From then on nothing touches GTK: the thread's loops, calls and dialog
// windows are gone for it.
void ReportDisplayLost();
bool IsDisplayLost();
// The source that Wake schedules: runs one queued task (or ends the loops
// when they are to end).
void RunQueuedTask();

}  // namespace UiInternal

// The GTK back end; everything but Wake runs on the user-interface thread.
namespace UiGtk {

// Initialises GTK on the calling thread (own: the stand-in's own thread, which
// also takes over the display's loss). False without a display.
bool Initialize(bool own);
// Runs the thread's top-level loop until QuitLoops.
void RunLoop();
// Runs one nested loop (a modal wait) until QuitNestedLoops or QuitLoops.
void RunNestedLoop();
void QuitNestedLoops();
// Ends every running loop.
void QuitLoops();
// Schedules UiInternal::RunQueuedTask on the thread (any thread).
void Wake();
// The box, answered through FinishModal(id).
void OpenMessageBox(uint64_t id, const char* text, const char* caption, int kind, void* owner);
// The chooser, answered through FinishModal(id) with the path as text.
void OpenChooser(uint64_t id, const BrowseSpec& spec);
// The text with any byte that is not UTF-8 replaced (GTK takes UTF-8 only).
std::string ValidText(const std::string& text);
// Keeps a GtkWindow above its owner (a window of the program's GTK, or one
// of the window stand-in's) and centred over it, else centred on the screen.
void PlaceOverOwner(void* gtkWindow, void* owner);

}  // namespace UiGtk
}  // namespace ZPlatform
