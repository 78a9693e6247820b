// The process's connection to the sound server: one PulseAudio context on
// one threaded main loop, made on first use and ended by the last release.
#include "linux/platform/pf_pulse_connection.h"

#include <pulse/rtclock.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace ZPlatform {

namespace {

std::atomic<int64_t> g_nAudioServerTimeout{5000};

// The connection that new holders get; null when there is none or it failed.
// Guards every connection's hold count.
std::mutex g_audioServerLock;
AudioServer* g_pCurrentAudioServer = nullptr;

bool IsPulseContextGood(pa_context* context) {
  return PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
}

void DisconnectPulseStream(pa_stream* stream) {
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
}

void DisconnectLingeringStream(pa_mainloop_api* api, pa_time_event* event, const struct timeval* /*when*/,
                               void* self) {
  auto& lingering = static_cast<AudioServer*>(self)->lingering;
  api->time_free(event);
  for (auto it = lingering.begin(); it != lingering.end(); ++it) {
    if (it->second == event) {
      DisconnectPulseStream(it->first);
      lingering.erase(it);
      return;
    }
  }
}

// Ends the connection: no callback runs once it returns. Never under the
// loop's lock or on its thread.
void DestroyAudioServer(AudioServer* server) {
  if (server->context != nullptr) {
    pa_threaded_mainloop_lock(server->loop);
    for (const auto& [stream, event] : server->lingering) {
      pa_threaded_mainloop_get_api(server->loop)->time_free(event);
      DisconnectPulseStream(stream);
    }
    server->lingering.clear();
    pa_context_set_state_callback(server->context, nullptr, nullptr);
    pa_context_disconnect(server->context);
    pa_context_unref(server->context);
    pa_threaded_mainloop_unlock(server->loop);
  }
  // Stopping joins the loop's thread.
  pa_threaded_mainloop_stop(server->loop);
  pa_threaded_mainloop_free(server->loop);
  delete server;
}

pa_context* NewPulseContext(pa_mainloop_api* api) {
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, program_invocation_short_name);
  pa_context* context = pa_context_new_with_proplist(api, program_invocation_short_name, properties);
  pa_proplist_free(properties);
  return context;
}

// Waits, under the loop's lock, until the context is ready: true, or false
// when it failed or the time limit passed.
bool WaitForContextReady(AudioServer* server) {
  PulseDetail::Deadline deadline(server);
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(server->context);
    if (state == PA_CONTEXT_READY) {
      return true;
    }
    if (!PA_CONTEXT_IS_GOOD(state) || deadline.HasPassed()) {
      return false;
    }
    pa_threaded_mainloop_wait(server->loop);
  }
}

// A new connection, or null when the server does not answer in time.
AudioServer* ConnectAudioServer() {
  auto* server = new AudioServer;
  server->loop = pa_threaded_mainloop_new();
  if (server->loop == nullptr) {
    delete server;
    return nullptr;
  }
  pa_threaded_mainloop_set_name(server->loop, "sound server");
  server->context = NewPulseContext(pa_threaded_mainloop_get_api(server->loop));
  bool ready = false;
  if (server->context != nullptr) {
    pa_context_set_state_callback(server->context, PulseDetail::SignalLoop, server->loop);
    // A server is never started on demand: a program serving a desktop
    // must not leave a sound daemon of its own behind.
    if (pa_context_connect(server->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
        pa_threaded_mainloop_start(server->loop) >= 0) {
      PulseDetail::LoopLock lock(server);
      ready = WaitForContextReady(server);
    }
  }
  if (!ready) {
    DestroyAudioServer(server);
    return nullptr;
  }
  server->holds = 1;
  return server;
}

}  // namespace

int64_t GetAudioServerTimeout() { return g_nAudioServerTimeout.load(std::memory_order_relaxed); }

void SetAudioServerTimeout(int64_t milliseconds) {
  g_nAudioServerTimeout.store(milliseconds > 0 ? milliseconds : 1, std::memory_order_relaxed);
}

AudioServer* AcquireAudioServer() {
  std::lock_guard<std::mutex> guard(g_audioServerLock);
  if (g_pCurrentAudioServer != nullptr && !IsAudioServerConnected(g_pCurrentAudioServer)) {
    // Its holders release it; new holders get a new connection.
    g_pCurrentAudioServer = nullptr;
  }
  if (g_pCurrentAudioServer != nullptr) {
    ++g_pCurrentAudioServer->holds;
    return g_pCurrentAudioServer;
  }
  g_pCurrentAudioServer = ConnectAudioServer();
  return g_pCurrentAudioServer;
}

void ReleaseAudioServer(AudioServer* server) {
  if (server == nullptr) {
    return;
  }
  {
    std::lock_guard<std::mutex> guard(g_audioServerLock);
    if (--server->holds > 0) {
      return;
    }
    if (g_pCurrentAudioServer == server) {
      g_pCurrentAudioServer = nullptr;
    }
  }
  DestroyAudioServer(server);
}

bool IsAudioServerConnected(AudioServer* server) {
  PulseDetail::LoopLock lock(server);
  return IsPulseContextGood(server->context);
}

namespace PulseDetail {

Deadline::Deadline(AudioServer* server) : m_pServer(server) {
  const pa_usec_t limit = static_cast<pa_usec_t>(GetAudioServerTimeout()) * PA_USEC_PER_MSEC;
  m_pEvent = pa_context_rttime_new(server->context, pa_rtclock_now() + limit, OnTime, this);
  // Without a timer the wait could last for ever: it ends at once instead.
  m_bPassed = m_pEvent == nullptr;
}

Deadline::~Deadline() {
  if (m_pEvent != nullptr) {
    pa_threaded_mainloop_get_api(m_pServer->loop)->time_free(m_pEvent);
  }
}

void Deadline::OnTime(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when,
                      void* self) {
  auto* deadline = static_cast<Deadline*>(self);
  deadline->m_bPassed = true;
  pa_threaded_mainloop_signal(deadline->m_pServer->loop, 0);
}

void SignalLoop(pa_context* context, void* loop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

void SignalLoopOnStream(pa_stream* stream, void* loop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

namespace {
void SignalLoopOnOperation(pa_operation* operation, void* loop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}
}  // namespace

bool WaitForOperation(AudioServer* server, pa_operation* operation) {
  if (operation == nullptr) {
    return false;
  }
  pa_operation_set_state_callback(operation, SignalLoopOnOperation, server->loop);
  Deadline deadline(server);
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
         IsPulseContextGood(server->context) && !deadline.HasPassed()) {
    pa_threaded_mainloop_wait(server->loop);
  }
  const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
  if (!done) {
    pa_operation_cancel(operation);
  }
  pa_operation_set_state_callback(operation, nullptr, nullptr);
  pa_operation_unref(operation);
  return done;
}

bool WaitForStreamReady(AudioServer* server, pa_stream* stream) {
  Deadline deadline(server);
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
      return true;
    }
    if (!PA_STREAM_IS_GOOD(state) || !IsPulseContextGood(server->context) || deadline.HasPassed()) {
      return false;
    }
    pa_threaded_mainloop_wait(server->loop);
  }
}

void DisconnectStreamAt(AudioServer* server, pa_stream* stream, pa_usec_t when) {
  pa_time_event* event = pa_context_rttime_new(server->context, when, DisconnectLingeringStream, server);
  if (event == nullptr) {
    DisconnectPulseStream(stream);
    return;
  }
  server->lingering.emplace_back(stream, event);
}

void RetainAudioServer(AudioServer* server) {
  std::lock_guard<std::mutex> guard(g_audioServerLock);
  ++server->holds;
}

}  // namespace PulseDetail
}  // namespace ZPlatform
