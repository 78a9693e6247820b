// The user-interface thread: its start and end, the tasks handed to it, and
// modal waits.
//
// The loop's state lives under one mutex and one condition variable, which
// every waiter watches: tasks and outcomes pass through them and never
// through GLib, so the sanitizers see every hand-over.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "linux/platform/pf_thread.h"
#include "linux/platform/pf_trace.h"
#include "linux/platform/pf_ui.h"
#include "linux/platform/pf_ui_internal.h"

namespace ZPlatform {
namespace {

struct UiTask {
  void (*fn)(void*);
  void* data;
  bool finished = false;
  bool ran = false;
};

struct UiOutcome {
  bool finished = false;
  int result = 0;
  std::string text;
};

enum class UiState {
  kStopped,   // no thread: the next use starts one
  kStarting,  // a thread of our own is choosing its back end
  kRunning,   // a thread of our own serves
  kAttached,  // the program's thread serves
  kStopping,  // the thread is ending (declining what is open first)
  kLost,      // the display went away: nothing serves again
};

struct UiLoop {
  std::mutex mutex;
  std::condition_variable changed;
  UiState state = UiState::kStopped;
  int backend = kInterfaceNone;
  bool forcedHeadless = false;
  std::thread thread;
  std::deque<UiTask*> tasks;
  std::map<uint64_t, UiOutcome> outcomes;
  uint64_t nextModal = 1;
  // The thread's own, touched on it alone.
  std::vector<UiInternal::OpenWindow*> open;
  bool leaving = false;  // its loops end: stopping, or the display went away
  std::atomic<bool> lostDisplay{false};
};

thread_local bool t_bUserInterfaceThread = false;

void PrepareInterfaceFork();
void ResumeInterfaceParent();
void ResetInterfaceChild();

// Never destroyed: a thread may still be ending while the process exits.
UiLoop& TheLoop() {
  static UiLoop* loop = [] {
    pthread_atfork(PrepareInterfaceFork, ResumeInterfaceParent, ResetInterfaceChild);
    return new UiLoop;
  }();
  return *loop;
}

// A forked child has no user-interface thread: its state is taken at a
// quiet moment, and the child starts afresh (headless; a GTK of the parent's
// connection is not the child's to use).
void PrepareInterfaceFork() { TheLoop().mutex.lock(); }

void ResumeInterfaceParent() { TheLoop().mutex.unlock(); }

void ResetInterfaceChild() {
  UiLoop& loop = TheLoop();
  const bool hadGtk = loop.backend == kInterfaceGtk || loop.lostDisplay;
  // The parent's thread object names a thread this process does not have,
  // and its waiters are not here either.
  new (&loop.thread) std::thread();
  new (&loop.changed) std::condition_variable();
  loop.tasks.clear();
  loop.outcomes.clear();
  loop.open.clear();
  loop.backend = kInterfaceNone;
  loop.leaving = false;
  loop.state = UiState::kStopped;
  loop.forcedHeadless = loop.forcedHeadless || hadGtk;
  t_bUserInterfaceThread = false;
  loop.mutex.unlock();
}

bool IsInterfaceServing(UiState state) { return state == UiState::kRunning || state == UiState::kAttached; }

// Waiters give up once no thread will ever finish their outcome.
bool IsInterfaceGone(UiState state) { return state == UiState::kStopped || state == UiState::kLost; }

bool IsHeadlessInterfaceAskedFor() {
  const char* value = std::getenv("ZORVIK_HEADLESS");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// Tasks that will not run: their callers are told so.
void FailInterfaceTasks(UiLoop& loop) {
  for (UiTask* task : loop.tasks) {
    task->finished = true;
  }
  loop.tasks.clear();
  loop.changed.notify_all();
}

// Runs the oldest task; the lock is released meanwhile. False when none.
bool RunInterfaceTask(UiLoop& loop, std::unique_lock<std::mutex>& lock) {
  if (loop.tasks.empty()) {
    return false;
  }
  UiTask* task = loop.tasks.front();
  loop.tasks.pop_front();
  // The task's caller is released also when the thread ends inside it (its
  // display went away).
  struct Release {
    ~Release() {
      if (!lock.owns_lock()) {
        lock.lock();
      }
      task->finished = true;
      loop.changed.notify_all();
    }
    UiLoop& loop;
    UiTask* task;
    std::unique_lock<std::mutex>& lock;
  } release{loop, task, lock};
  lock.unlock();
  task->fn(task->data);
  lock.lock();
  task->ran = true;
  return true;
}

// One loop of the headless thread: tasks until its loops are to end.
void RunHeadlessLoop(UiLoop& loop, const UiOutcome* until) {
  std::unique_lock<std::mutex> lock(loop.mutex);
  while (!loop.leaving && (until == nullptr || !until->finished)) {
    if (!RunInterfaceTask(loop, lock)) {
      loop.changed.wait(lock);
    }
  }
}

void DeclineAllOpen(UiLoop& loop) {
  // Declining removes the window from the list, and may open nothing new.
  while (!loop.open.empty()) {
    UiInternal::OpenWindow* window = loop.open.back();
    window->Decline();
    if (!loop.open.empty() && loop.open.back() == window) {
      loop.open.pop_back();
    }
  }
}

// The thread's last word: nothing serves from now on, and every waiter is
// released.
void EndInterfaceThread(UiLoop& loop) {
  loop.open.clear();
  std::lock_guard<std::mutex> lock(loop.mutex);
  loop.state = loop.lostDisplay ? UiState::kLost : UiState::kStopped;
  loop.backend = kInterfaceNone;
  loop.leaving = false;
  FailInterfaceTasks(loop);
}

void RunInterfaceThread(bool headless) {
  UiLoop& loop = TheLoop();
  t_bUserInterfaceThread = true;
  SetCurrentThreadName("zorvik-ui");
  const int backend = !headless && UiGtk::Initialize(true) ? kInterfaceGtk : kInterfaceHeadless;
  {
    std::lock_guard<std::mutex> lock(loop.mutex);
    loop.backend = backend;
    loop.state = UiState::kRunning;
    loop.changed.notify_all();
  }
  // The display may go away inside GTK, which cannot go on: the thread then
  // ends there (UiGtk), unwinding, and its windows stay with the process.
  struct EndOnUnwind {
    ~EndOnUnwind() {
      if (!returned) {
        EndInterfaceThread(loop);
      }
    }
    UiLoop& loop;
    bool returned;
  } unwinding{loop, false};
  if (backend == kInterfaceGtk) {
    UiGtk::RunLoop();
  } else {
    RunHeadlessLoop(loop, nullptr);
  }
  unwinding.returned = true;
  if (!loop.lostDisplay) {
    DeclineAllOpen(loop);
  }
  // A display that went away leaves its windows to the process's end: GTK
  // can no longer destroy them, and no waiter refers to them.
  EndInterfaceThread(loop);
}

// Asks the thread's loops to end (any thread); the thread then declines what
// is open and ends.
void LeaveInterfaceLoops(UiLoop& loop, std::unique_lock<std::mutex>& lock) {
  loop.leaving = true;
  loop.changed.notify_all();
  if (loop.backend != kInterfaceGtk) {
    return;
  }
  if (t_bUserInterfaceThread) {
    lock.unlock();
    UiGtk::QuitLoops();
    lock.lock();
  } else {
    // Its queued-task source sees the request and ends the loops.
    UiGtk::Wake();
  }
}

// A thread that has ended is joined before another starts.
void JoinEndedInterfaceThread(UiLoop& loop) {
  if (loop.thread.joinable() && loop.thread.get_id() != std::this_thread::get_id()) {
    loop.thread.join();
  }
}

}  // namespace

namespace UiInternal {

uint64_t NewModal() {
  UiLoop& loop = TheLoop();
  std::lock_guard<std::mutex> lock(loop.mutex);
  const uint64_t id = loop.nextModal++;
  loop.outcomes[id];
  return id;
}

void FinishModal(uint64_t id, int result, const std::string* text) {
  UiLoop& loop = TheLoop();
  {
    std::lock_guard<std::mutex> lock(loop.mutex);
    auto found = loop.outcomes.find(id);
    if (found == loop.outcomes.end() || found->second.finished) {
      return;
    }
    found->second.finished = true;
    found->second.result = result;
    if (text != nullptr) {
      found->second.text = *text;
    }
    loop.changed.notify_all();
  }
  // A nested loop waiting for it on this thread looks again.
  if (t_bUserInterfaceThread && loop.backend == kInterfaceGtk) {
    UiGtk::QuitNestedLoops();
  }
}

void DropModal(uint64_t id) {
  UiLoop& loop = TheLoop();
  std::lock_guard<std::mutex> lock(loop.mutex);
  loop.outcomes.erase(id);
}

bool WaitModal(uint64_t id, int& result, std::string* text) {
  UiLoop& loop = TheLoop();
  std::unique_lock<std::mutex> lock(loop.mutex);
  auto found = loop.outcomes.find(id);
  if (found == loop.outcomes.end()) {
    return false;
  }
  UiOutcome& outcome = found->second;
  if (t_bUserInterfaceThread) {
    while (!outcome.finished && !loop.leaving) {
      if (loop.backend == kInterfaceGtk) {
        lock.unlock();
        UiGtk::RunNestedLoop();
        lock.lock();
      } else {
        lock.unlock();
        RunHeadlessLoop(loop, &outcome);
        lock.lock();
      }
    }
  } else {
    loop.changed.wait(lock, [&] { return outcome.finished || IsInterfaceGone(loop.state); });
  }
  const bool finished = outcome.finished;
  if (finished) {
    result = outcome.result;
    if (text != nullptr) {
      *text = std::move(outcome.text);
    }
  }
  loop.outcomes.erase(id);
  return finished;
}

void AddOpenWindow(OpenWindow* window) { TheLoop().open.push_back(window); }

void RemoveOpenWindow(OpenWindow* window) {
  std::vector<OpenWindow*>& open = TheLoop().open;
  for (auto it = open.begin(); it != open.end(); ++it) {
    if (*it == window) {
      open.erase(it);
      return;
    }
  }
}

int Backend() { return TheLoop().backend; }

bool IsDisplayLost() { return TheLoop().lostDisplay.load(std::memory_order_acquire); }

void ReportDisplayLost() {
  UiLoop& loop = TheLoop();
  if (loop.lostDisplay.exchange(true)) {
    return;
  }
  WriteTrace("user interface: the display went away; dialogs answer as cancelled from now on\n");
  std::unique_lock<std::mutex> lock(loop.mutex);
  LeaveInterfaceLoops(loop, lock);
}

}  // namespace UiInternal

int StartUserInterface() {
  UiLoop& loop = TheLoop();
  if (t_bUserInterfaceThread) {
    // Nothing more is shown on a display that went away.
    return loop.lostDisplay ? kInterfaceNone : loop.backend;
  }
  std::unique_lock<std::mutex> lock(loop.mutex);
  loop.changed.wait(lock, [&] {
    return loop.state != UiState::kStopping && loop.state != UiState::kStarting;
  });
  if (IsInterfaceServing(loop.state)) {
    return loop.backend;
  }
  if (loop.state == UiState::kLost) {
    return kInterfaceNone;
  }
  JoinEndedInterfaceThread(loop);
  const bool headless = loop.forcedHeadless || IsHeadlessInterfaceAskedFor();
  loop.state = UiState::kStarting;
  try {
    loop.thread = std::thread(RunInterfaceThread, headless);
  } catch (const std::system_error&) {
    loop.state = UiState::kStopped;
    loop.changed.notify_all();
    WriteTrace("user interface: no thread for the dialogs\n");
    return kInterfaceNone;
  }
  loop.changed.wait(lock, [&] { return loop.state != UiState::kStarting; });
  return IsInterfaceServing(loop.state) ? loop.backend : kInterfaceNone;
}

int GetUserInterfaceBackend() {
  UiLoop& loop = TheLoop();
  std::lock_guard<std::mutex> lock(loop.mutex);
  return IsInterfaceServing(loop.state) ? loop.backend : kInterfaceNone;
}

bool IsUserInterfaceThread() { return t_bUserInterfaceThread; }

bool CallOnUserInterfaceThread(void (*fn)(void*), void* data, bool start) {
  if (t_bUserInterfaceThread) {
    if (TheLoop().lostDisplay) {
      return false;
    }
    fn(data);
    return true;
  }
  if (start && StartUserInterface() == kInterfaceNone) {
    return false;
  }
  UiLoop& loop = TheLoop();
  UiTask task{fn, data};
  std::unique_lock<std::mutex> lock(loop.mutex);
  if (!IsInterfaceServing(loop.state)) {
    return false;
  }
  loop.tasks.push_back(&task);
  if (loop.backend == kInterfaceGtk) {
    UiGtk::Wake();
  } else {
    loop.changed.notify_all();
  }
  loop.changed.wait(lock, [&] { return task.finished; });
  return task.ran;
}

namespace UiInternal {

// The idle source of Wake, on the GTK thread: one queued task, or the end of
// the loops when they are to end.
void RunQueuedTask() {
  UiLoop& loop = TheLoop();
  std::unique_lock<std::mutex> lock(loop.mutex);
  if (loop.leaving) {
    lock.unlock();
    UiGtk::QuitLoops();
    return;
  }
  RunInterfaceTask(loop, lock);
}

}  // namespace UiInternal

void AttachUserInterfaceThread() {
  UiLoop& loop = TheLoop();
  // A thread of the stand-in's own that a box started before (headless)
  // makes way.
  ShutdownUserInterface();
  std::unique_lock<std::mutex> lock(loop.mutex);
  if (loop.state != UiState::kStopped) {
    WriteTrace("user interface: a thread serves already; the program's is not attached\n");
    return;
  }
  JoinEndedInterfaceThread(loop);
  lock.unlock();
  if (!UiGtk::Initialize(false)) {
    return;
  }
  lock.lock();
  t_bUserInterfaceThread = true;
  loop.backend = kInterfaceGtk;
  loop.leaving = false;
  loop.state = UiState::kAttached;
  loop.changed.notify_all();
}

void DetachUserInterfaceThread() {
  UiLoop& loop = TheLoop();
  if (!t_bUserInterfaceThread || loop.state != UiState::kAttached) {
    return;
  }
  DeclineAllOpen(loop);
  std::lock_guard<std::mutex> lock(loop.mutex);
  t_bUserInterfaceThread = false;
  loop.state = UiState::kStopped;
  loop.backend = kInterfaceNone;
  FailInterfaceTasks(loop);
}

void SetHeadlessUserInterface(bool headless) {
  UiLoop& loop = TheLoop();
  std::lock_guard<std::mutex> lock(loop.mutex);
  loop.forcedHeadless = headless;
}

void DeclineOpenDialogs() {
  UiLoop& loop = TheLoop();
  if (t_bUserInterfaceThread) {
    DeclineAllOpen(loop);
    return;
  }
  auto decline = [&loop] { DeclineAllOpen(loop); };
  CallOnUserInterfaceThread(decline, false);
}

void ShutdownUserInterface() {
  UiLoop& loop = TheLoop();
  std::unique_lock<std::mutex> lock(loop.mutex);
  if (loop.state == UiState::kAttached) {
    lock.unlock();
    if (t_bUserInterfaceThread) {
      DetachUserInterfaceThread();
    } else {
      DeclineOpenDialogs();
    }
    return;
  }
  if (t_bUserInterfaceThread) {
    // Ended from one of its own callbacks: its loops end, and the next start
    // joins it.
    LeaveInterfaceLoops(loop, lock);
    return;
  }
  if (loop.state == UiState::kRunning) {
    // New calls are refused from now on; the thread declines what is open on
    // its way out.
    loop.state = UiState::kStopping;
    FailInterfaceTasks(loop);
    LeaveInterfaceLoops(loop, lock);
  }
  lock.unlock();
  JoinEndedInterfaceThread(loop);
  lock.lock();
  loop.changed.notify_all();
}

}  // namespace ZPlatform
