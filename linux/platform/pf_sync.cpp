// Waitable objects over one pthread mutex and one monotonic condition
// variable each.
#include "linux/platform/pf_sync.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "linux/platform/pf_thread.h"

namespace ZPlatform {

struct WaitableObject {
  enum class Kind { Event, Mutex, Thread };

  explicit WaitableObject(Kind k) : kind(k) {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&changed, &attributes);
    pthread_condattr_destroy(&attributes);
    pthread_mutex_init(&lock, nullptr);
  }
  ~WaitableObject() {
    pthread_cond_destroy(&changed);
    pthread_mutex_destroy(&lock);
  }

  // Whether a wait by the calling thread would succeed now (lock held).
  bool IsReady(uint32_t caller) const {
    if (kind == Kind::Mutex) {
      return owner == 0 || owner == caller;
    }
    return signaled;
  }

  const Kind kind;
  pthread_mutex_t lock;
  pthread_cond_t changed;
  bool signaled = false;   // events and threads
  uint32_t owner = 0;      // mutexes: owning thread, 0 when free
  unsigned levels = 0;     // mutexes: recursion depth
  uint32_t threadId = 0;   // threads: published by the thread itself
  std::atomic<int> references{1};
};

namespace {

std::atomic<bool> g_threadCreationRefused{false};

class Guard {
 public:
  explicit Guard(WaitableObject* object) : m_object(object) { pthread_mutex_lock(&m_object->lock); }
  ~Guard() { pthread_mutex_unlock(&m_object->lock); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  WaitableObject* m_object;
};

void Signal(WaitableObject* object, bool signaled) {
  Guard guard(object);
  object->signaled = signaled;
  if (signaled) {
    pthread_cond_broadcast(&object->changed);
  }
}

timespec DeadlineAfter(int64_t milliseconds) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t nanoseconds = now.tv_nsec + (milliseconds % 1000) * 1000000;
  timespec deadline;
  deadline.tv_sec = now.tv_sec + static_cast<time_t>(milliseconds / 1000 + nanoseconds / 1000000000);
  deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  return deadline;
}

struct ThreadStart {
  WaitableObject* object;
  void (*routine)(void*);
  void* argument;
};

void* ThreadEntry(void* raw) {
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  {
    Guard guard(start.object);
    start.object->threadId = CurrentThreadId();
    pthread_cond_broadcast(&start.object->changed);
  }
  start.routine(start.argument);
  Signal(start.object, true);
  CloseObject(start.object);
  return nullptr;
}

}  // namespace

WaitableObject* CreateEventObject(bool signaled) {
  auto* object = new WaitableObject(WaitableObject::Kind::Event);
  object->signaled = signaled;
  return object;
}

void SetEventObject(WaitableObject* object) { Signal(object, true); }

void ResetEventObject(WaitableObject* object) { Signal(object, false); }

WaitableObject* CreateMutexObject() { return new WaitableObject(WaitableObject::Kind::Mutex); }

bool ReleaseMutexObject(WaitableObject* object) {
  Guard guard(object);
  if (object->kind != WaitableObject::Kind::Mutex || object->owner != CurrentThreadId()) {
    return false;
  }
  if (--object->levels == 0) {
    object->owner = 0;
    // Every waiter re-checks; a single wake-up could be lost to a waiter that
    // timed out at the same moment.
    pthread_cond_broadcast(&object->changed);
  }
  return true;
}

WaitableObject* StartThreadObject(void (*routine)(void*), void* argument, size_t stackBytes) {
  if (g_threadCreationRefused.load(std::memory_order_relaxed)) {
    return nullptr;
  }
  auto* object = new WaitableObject(WaitableObject::Kind::Thread);
  object->references.store(2, std::memory_order_relaxed);  // the caller's and the thread's
  auto* start = new ThreadStart{object, routine, argument};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackBytes != 0 && pthread_attr_setstacksize(&attributes, stackBytes) != 0) {
    pthread_attr_destroy(&attributes);
    delete start;
    delete object;
    return nullptr;
  }
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, &ThreadEntry, start);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete start;
    delete object;
    return nullptr;
  }
  return object;
}

uint32_t ThreadObjectId(WaitableObject* object) {
  if (object == nullptr || object->kind != WaitableObject::Kind::Thread) {
    return 0;
  }
  Guard guard(object);
  while (object->threadId == 0) {
    pthread_cond_wait(&object->changed, &object->lock);
  }
  return object->threadId;
}

void SetThreadCreationRefused(bool refused) {
  g_threadCreationRefused.store(refused, std::memory_order_relaxed);
}

int WaitForObject(WaitableObject* object, int64_t milliseconds) {
  if (object == nullptr) {
    return kWaitFailed;
  }
  const uint32_t caller = CurrentThreadId();
  const bool forever = milliseconds < 0;
  timespec deadline{};
  if (!forever && milliseconds > 0) {
    deadline = DeadlineAfter(milliseconds);
  }
  Guard guard(object);
  while (!object->IsReady(caller)) {
    if (milliseconds == 0) {
      return kWaitTimeout;
    }
    if (forever) {
      pthread_cond_wait(&object->changed, &object->lock);
    } else if (pthread_cond_timedwait(&object->changed, &object->lock, &deadline) == ETIMEDOUT &&
               !object->IsReady(caller)) {
      return kWaitTimeout;
    }
  }
  if (object->kind == WaitableObject::Kind::Mutex) {
    object->owner = caller;
    ++object->levels;
  }
  return kWaitAcquired;
}

void CloseObject(WaitableObject* object) {
  if (object != nullptr && object->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete object;
  }
}

}  // namespace ZPlatform
