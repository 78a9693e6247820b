// Private to linux/platform: the PulseAudio side of the process's sound
// server connection (a threaded main loop and one context), shared by the
// record streams and the playback streams built on it. Engine code uses
// pf_audio.h, which names no PulseAudio type.
#pragma once

#include <pulse/pulseaudio.h>

#include <utility>
#include <vector>

#include "linux/platform/pf_audio.h"

namespace ZPlatform {

// The connection. Its loop thread runs every PulseAudio callback; other
// threads touch the context and its streams only under the loop's lock.
struct AudioServer {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  int holds = 0;  // guarded by the registry's lock (pf_pulse_connection.cpp)
  // Streams let go of but still playing, each with the time event that
  // disconnects it (under the loop's lock).
  std::vector<std::pair<pa_stream*, pa_time_event*>> lingering;
};

namespace PulseDetail {

// Holds the loop's lock for a scope (never on the loop's own thread).
class LoopLock {
 public:
  explicit LoopLock(AudioServer* server) : m_loop(server->loop) { pa_threaded_mainloop_lock(m_loop); }
  ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* m_loop;
};

// Under the loop's lock: a time limit of GetAudioServerTimeout for one wait,
// which wakes the loop's waiters when it passes.
class Deadline {
 public:
  explicit Deadline(AudioServer* server);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  bool HasPassed() const { return m_bPassed; }

 private:
  static void OnTime(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when,
                     void* self);

  AudioServer* m_pServer;
  pa_time_event* m_pEvent = nullptr;
  bool m_bPassed = false;
};

// Wakes the waiters of the loop given as user data (a state callback).
void SignalLoop(pa_context* context, void* loop);
void SignalLoopOnStream(pa_stream* stream, void* loop);

// Under the loop's lock: waits until the operation ends, the connection
// fails or the time limit passes; true when it completed. The operation is
// cancelled (its callbacks never run afterwards) and released either way.
bool WaitForOperation(AudioServer* server, pa_operation* operation);

// Under the loop's lock: waits until the stream is ready (true) or has
// failed, the connection failed or the time limit passed (false).
bool WaitForStreamReady(AudioServer* server, pa_stream* stream);

// Under the loop's lock: takes over the stream (its callbacks already
// cleared) and disconnects it at the time (pa_rtclock_now's clock), or
// when the connection ends, whichever comes first.
void DisconnectStreamAt(AudioServer* server, pa_stream* stream, pa_usec_t when);

// One more hold of the connection, given back with ReleaseAudioServer.
void RetainAudioServer(AudioServer* server);

}  // namespace PulseDetail
}  // namespace ZPlatform
