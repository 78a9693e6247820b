// Waitable objects: manual-reset events, recursive owned mutexes and thread
// handles, all waited on with one call and a millisecond time-out measured on
// the monotonic clock.
//
// An object is reference counted: Close drops the caller's reference, and a
// running thread keeps its own handle alive until its routine has returned, so
// a handle may be closed while its thread still runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

struct WaitableObject;

// Results of WaitForObject, the engine's own wait codes.
constexpr int kWaitAcquired = 0;
constexpr int kWaitFailed = 1;
constexpr int kWaitTimeout = 4;

// A manual-reset event in the given state. Never null.
ZORVIK_API WaitableObject* CreateEventObject(bool signaled);
ZORVIK_API void SetEventObject(WaitableObject* object);
ZORVIK_API void ResetEventObject(WaitableObject* object);

// A recursive mutex owned by no thread. Waiting on it takes one level.
ZORVIK_API WaitableObject* CreateMutexObject();
// Leaves one level. False (and nothing changes) when the caller does not own it.
ZORVIK_API bool ReleaseMutexObject(WaitableObject* object);

// Starts routine(argument) on a new detached thread, with a stack of
// stackBytes (0: the system's default). The returned handle is signalled once
// the routine has returned. Null when no thread can be created.
ZORVIK_API WaitableObject* StartThreadObject(void (*routine)(void*), void* argument, size_t stackBytes = 0);
// The kernel id of the handle's thread; waits the moment it takes the new
// thread to publish it. 0 for objects that are not threads.
ZORVIK_API uint32_t ThreadObjectId(WaitableObject* object);
// While refused, StartThreadObject fails as when the system is out of threads
// (lets tests reach the failure paths).
ZORVIK_API void SetThreadCreationRefused(bool refused);

// Waits until the object is signalled (event, ended thread) or taken (mutex).
// milliseconds < 0 waits without limit. Returns kWaitAcquired, kWaitTimeout, or
// kWaitFailed for a null object.
ZORVIK_API int WaitForObject(WaitableObject* object, int64_t milliseconds);

// Drops one reference; the object is freed with the last one.
ZORVIK_API void CloseObject(WaitableObject* object);

}  // namespace ZPlatform
