// The event loop over GLib, with the exit signals as loop sources.
#include "app/brimsol_event_loop.h"

#include <glib-unix.h>
#include <glib.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

struct SBrimsolEventLoop::Loop {
  GMainLoop* loop;
  guint sources[3];
  struct Watch {
    SBrimsolEventLoop* owner;
    int signal;
  } watches[3];
};

namespace {

constexpr int kExitSignals[3] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

SBrimsolEventLoop::SBrimsolEventLoop() : m_pLoop(new Loop) {
  m_pLoop->loop = g_main_loop_new(nullptr, FALSE);
  for (int i = 0; i < 3; ++i) {
    m_pLoop->watches[i] = {this, kExitSignals[i]};
    m_pLoop->sources[i] = g_unix_signal_add(
        kExitSignals[i],
        [](gpointer data) -> gboolean {
          auto* watch = static_cast<Loop::Watch*>(data);
          return OnSignal(watch->owner, watch->signal);
        },
        &m_pLoop->watches[i]);
  }
}

SBrimsolEventLoop::~SBrimsolEventLoop() {
  for (guint source : m_pLoop->sources) {
    g_source_remove(source);
  }
  g_main_loop_unref(m_pLoop->loop);
  delete m_pLoop;
}

int SBrimsolEventLoop::OnSignal(void* data, int signal) {
  auto* self = static_cast<SBrimsolEventLoop*>(data);
  self->m_nSignal = signal;
  if (self->m_pfnExit != nullptr) {
    self->m_pfnExit(self->m_pExitData);
  }
  self->Quit();
  return G_SOURCE_CONTINUE;
}

int SBrimsolEventLoop::Run() {
  // A signal handled in a dialog's own loop before this one ran has already
  // asked to quit.
  if (m_nSignal == 0 && !__atomic_load_n(&m_bStopped, __ATOMIC_ACQUIRE)) {
    g_main_loop_run(m_pLoop->loop);
  }
  return m_nSignal;
}

void SBrimsolEventLoop::Quit() { g_main_loop_quit(m_pLoop->loop); }

void SBrimsolEventLoop::Stop() {
  __atomic_store_n(&m_bStopped, true, __ATOMIC_RELEASE);
  // A run that began before the flag was seen ends now; one that begins
  // after it reads the flag.
  Quit();
}

bool SBrimsolEventLoop::WaitForLine(int descriptor) {
  struct Waiting {
    SBrimsolEventLoop* loop;
    bool ended;
  } waiting = {this, false};
  const guint source = g_unix_fd_add(
      descriptor, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](gint ready, GIOCondition, gpointer data) -> gboolean {
        auto* state = static_cast<Waiting*>(data);
        char buffer[256];
        const ssize_t count = read(ready, buffer, sizeof(buffer));
        if ((count < 0 && errno == EINTR) ||
            (count > 0 && std::memchr(buffer, '\n', static_cast<size_t>(count)) == nullptr)) {
          return G_SOURCE_CONTINUE;
        }
        state->ended = true;
        state->loop->Quit();
        return G_SOURCE_REMOVE;
      },
      &waiting);
  Run();
  if (!waiting.ended) {
    g_source_remove(source);
  }
  return waiting.ended && m_nSignal == 0;
}
