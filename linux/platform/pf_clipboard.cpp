// The clipboard stand-in over the X selection "CLIPBOARD".
//
// Setting: an owner thread with a connection and a hidden window of its own
// takes the selection and answers every request while the engine owns it:
// "TARGETS", "UTF8_STRING", "TEXT" (as UTF-8) and "STRING" (Latin-1, other
// characters as "?"); texts beyond kIncrThreshold go in pieces ("INCR"). The
// thread runs from the first set to ShutdownClipboard and is joined there.
//
// Getting: while the engine owns the selection, its own text; otherwise a
// connection made for the read asks the owner for "UTF8_STRING" and waits at
// most one second for each answer.
//
// Without a display both work on a store private to the process.
#include "linux/platform/pf_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/system/s_limits.h"
#include "linux/platform/pf_x11.h"

namespace ZPlatform {

namespace {

constexpr size_t kIncrThreshold = 256 * 1024;
constexpr size_t kIncrChunk = 64 * 1024;
constexpr int kAnswerTimeoutMs = 1000;
// Bytes of the owner thread's wake pipe.
constexpr char kWakeLook = 0;
constexpr char kWakeStop = 1;

using Clock = std::chrono::steady_clock;

struct ClipboardAtoms {
  Atom clipboard, targets, utf8, string, text, incr, atom, property;

  void Load(X11Connection& x) {
    clipboard = x.AtomOf("CLIPBOARD");
    targets = x.AtomOf("TARGETS");
    utf8 = x.AtomOf("UTF8_STRING");
    string = x.AtomOf("STRING");
    text = x.AtomOf("TEXT");
    incr = x.AtomOf("INCR");
    atom = x.AtomOf("ATOM");
    property = x.AtomOf("ZORVIK_CLIPBOARD");
  }
};

// UTF-8 to Latin-1; characters beyond it become "?".
std::string ToLatin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : 4;
    if (length == 2 && i + 1 < utf8.size() && lead <= 0xC3) {
      out += static_cast<char>((lead & 0x1F) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
    } else {
      out += length == 1 ? static_cast<char>(lead) : '?';
    }
    i += length;
  }
  return out;
}

// Waits for an event of type on window (any window for 0) until deadline;
// false at the deadline or when the connection fails.
bool WaitForEvent(X11Connection& x, int type, Window window, Clock::time_point deadline, XEvent& event) {
  for (;;) {
    while (x.x.Pending(x.display) > 0) {
      x.x.NextEvent(x.display, &event);
      if (event.type == type && (window == 0 || event.xany.window == window)) {
        return true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return false;
    }
    pollfd fd = {ConnectionNumber(x.display), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      return false;
    }
  }
}

// Takes window's property (deleting it); its type in type. False for none.
bool TakeProperty(X11Connection& x, Window window, Atom property, Atom& type, std::string& data) {
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* bytes = nullptr;
  if (x.x.GetWindowProperty(x.display, window, property, 0, static_cast<long>(SSystem::kMaxClipboardTextBytes / 4 + 1), True,
                            AnyPropertyType, &type, &format, &count, &after, &bytes) != Success) {
    return false;
  }
  const size_t size = format == 8 ? count : format == 16 ? count * 2 : count * sizeof(long);
  data.assign(reinterpret_cast<char*>(bytes), bytes != nullptr ? size : 0);
  if (bytes != nullptr) {
    x.x.Free(bytes);
  }
  return type != None && after == 0;
}

// Reads an "INCR" transfer's pieces until the empty one.
bool ReadPieces(X11Connection& x, Window window, const ClipboardAtoms& atoms, std::string& text) {
  text.clear();
  for (;;) {
    XEvent event;
    do {
      if (!WaitForEvent(x, PropertyNotify, window, Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs),
                        event)) {
        return false;
      }
    } while (event.xproperty.atom != atoms.property || event.xproperty.state != PropertyNewValue);
    Atom type = None;
    std::string piece;
    if (!TakeProperty(x, window, atoms.property, type, piece)) {
      return false;
    }
    if (piece.empty()) {
      return true;
    }
    if (text.size() + piece.size() > SSystem::kMaxClipboardTextBytes) {
      return false;
    }
    text += piece;
  }
}

bool ReadSelection(X11Connection& x, std::string& text) {
  ClipboardAtoms atoms;
  atoms.Load(x);
  if (x.x.GetSelectionOwner(x.display, atoms.clipboard) == None) {
    return false;
  }
  const Window window = x.x.CreateSimpleWindow(x.display, x.Root(), 0, 0, 1, 1, 0, 0, 0);
  x.x.SelectInput(x.display, window, PropertyChangeMask);
  x.x.ConvertSelection(x.display, atoms.clipboard, atoms.utf8, atoms.property, window, CurrentTime);
  x.x.Flush(x.display);
  XEvent event;
  bool read = false;
  if (WaitForEvent(x, SelectionNotify, window, Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs), event) &&
      event.xselection.property != None) {
    Atom type = None;
    std::string data;
    // Taking an "INCR" announcement deletes it, which asks for the first piece.
    read = TakeProperty(x, window, atoms.property, type, data) &&
           (type == atoms.incr ? ReadPieces(x, window, atoms, data) : true);
    if (read) {
      text = std::move(data);
    }
  }
  x.x.DestroyWindow(x.display, window);
  x.x.Flush(x.display);
  return read;
}

// One transfer in pieces to one requestor.
struct Transfer {
  Window requestor;
  Atom property;
  Atom type;
  std::string data;
  size_t offset;
};

class ClipboardOwner {
 public:
  // Takes the selection with text; false without a display or when the
  // server gave it to nobody.
  bool Take(const std::string& text);
  // The engine's text while it owns the selection; with verify, the server
  // is asked first (another program may have just taken it).
  bool GetOwnText(std::string& text, bool verify);
  void Stop();

 private:
  bool Start();
  void Run();
  void Answer(const XSelectionRequestEvent& request);
  void Continue(const XPropertyEvent& event);
  bool Send(Window requestor, Atom property, Atom type, const std::string& data);

  std::mutex m_mutex;  // m_text, m_bOwned; Xlib locks the connection itself
  X11Connection m_x;
  ClipboardAtoms m_atoms{};
  Window m_window = 0;
  std::thread m_thread;
  int m_wake[2] = {-1, -1};
  std::string m_text;
  bool m_bOwned = false;
  std::vector<Transfer> m_transfers;  // the owner thread's alone
};

bool ClipboardOwner::Start() {
  if (m_thread.joinable()) {
    return true;
  }
  if (!m_x.Open()) {
    return false;
  }
  if (pipe2(m_wake, O_CLOEXEC) != 0) {
    m_x.Close();
    return false;
  }
  m_atoms.Load(m_x);
  m_window = m_x.x.CreateSimpleWindow(m_x.display, m_x.Root(), 0, 0, 1, 1, 0, 0, 0);
  m_x.x.Flush(m_x.display);
  m_thread = std::thread([this] { Run(); });
  return true;
}

bool ClipboardOwner::Take(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!Start()) {
    return false;
  }
  m_text = text;
  m_x.x.SetSelectionOwner(m_x.display, m_atoms.clipboard, m_window, CurrentTime);
  m_bOwned = m_x.x.GetSelectionOwner(m_x.display, m_atoms.clipboard) == m_window;
  // That round trip may have queued requests the owner thread's poll will
  // not see: it looks again.
  const char look = kWakeLook;
  (void)!write(m_wake[1], &look, 1);
  return m_bOwned;
}

bool ClipboardOwner::GetOwnText(std::string& text, bool verify) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bOwned && verify) {
    m_bOwned = m_x.x.GetSelectionOwner(m_x.display, m_atoms.clipboard) == m_window;
    const char look = kWakeLook;
    (void)!write(m_wake[1], &look, 1);
  }
  if (!m_bOwned) {
    return false;
  }
  text = m_text;
  return true;
}

void ClipboardOwner::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable()) {
      return;
    }
    const char stop = kWakeStop;
    (void)!write(m_wake[1], &stop, 1);
  }
  m_thread.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_x.x.DestroyWindow(m_x.display, m_window);
  m_x.Close();
  close(m_wake[0]);
  close(m_wake[1]);
  m_wake[0] = m_wake[1] = -1;
  m_bOwned = false;
  m_transfers.clear();
}

void ClipboardOwner::Run() {
  for (;;) {
    while (m_x.x.Pending(m_x.display) > 0) {
      XEvent event;
      m_x.x.NextEvent(m_x.display, &event);
      if (event.type == SelectionRequest) {
        Answer(event.xselectionrequest);
      } else if (event.type == SelectionClear) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bOwned = false;
      } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
        Continue(event.xproperty);
      }
    }
    pollfd fds[2] = {{ConnectionNumber(m_x.display), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if ((poll(fds, 2, -1) < 0 && errno != EINTR) || (fds[0].revents & (POLLERR | POLLHUP)) != 0) {
      return;
    }
    char wake = kWakeLook;
    if ((fds[1].revents & POLLIN) != 0 && read(m_wake[0], &wake, 1) == 1 && wake == kWakeStop) {
      return;
    }
  }
}

bool ClipboardOwner::Send(Window requestor, Atom property, Atom type, const std::string& data) {
  XErrorTrap trap(m_x);
  m_x.x.ChangeProperty(m_x.display, requestor, property, type, 8, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  return !trap.Failed();
}

void ClipboardOwner::Answer(const XSelectionRequestEvent& request) {
  XEvent reply = {};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = request.display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  // Requestors of old name no property: the target's name serves.
  const Atom property = request.property != None ? request.property : request.target;
  reply.xselection.property = None;
  std::string text;
  const bool owned = GetOwnText(text, false);
  if (owned && request.selection == m_atoms.clipboard) {
    XErrorTrap trap(m_x);
    if (request.target == m_atoms.targets) {
      const Atom targets[] = {m_atoms.targets, m_atoms.utf8, m_atoms.string, m_atoms.text};
      m_x.x.ChangeProperty(m_x.display, request.requestor, property, m_atoms.atom, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(targets), 4);
      reply.xselection.property = property;
    } else if (request.target == m_atoms.utf8 || request.target == m_atoms.text || request.target == m_atoms.string) {
      const Atom type = request.target == m_atoms.string ? m_atoms.string : m_atoms.utf8;
      std::string data = request.target == m_atoms.string ? ToLatin1(text) : std::move(text);
      if (data.size() > kIncrThreshold) {
        m_x.x.SelectInput(m_x.display, request.requestor, PropertyChangeMask);
        const long size = static_cast<long>(data.size());
        m_x.x.ChangeProperty(m_x.display, request.requestor, property, m_atoms.incr, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(&size), 1);
        m_transfers.push_back({request.requestor, property, type, std::move(data), 0});
      } else {
        m_x.x.ChangeProperty(m_x.display, request.requestor, property, type, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
      }
      reply.xselection.property = property;
    }
    if (trap.Failed()) {
      reply.xselection.property = None;  // the requestor went away
    }
  }
  XErrorTrap trap(m_x);
  m_x.x.SendEvent(m_x.display, request.requestor, False, 0, &reply);
  m_x.x.Flush(m_x.display);
}

// The requestor took a piece: the next one, and after the last an empty one
// that ends the transfer.
void ClipboardOwner::Continue(const XPropertyEvent& event) {
  for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
    if (it->requestor != event.window || it->property != event.atom) {
      continue;
    }
    const size_t length = std::min(kIncrChunk, it->data.size() - it->offset);
    const bool sent = Send(it->requestor, it->property, it->type, it->data.substr(it->offset, length));
    it->offset += length;
    if (length == 0 || !sent) {
      m_transfers.erase(it);
    }
    m_x.x.Flush(m_x.display);
    return;
  }
}

struct LocalClipboard {
  std::mutex mutex;
  std::string text;
  bool filled = false;
};

LocalClipboard& GetLocalClipboard() {
  static LocalClipboard* clipboard = new LocalClipboard;  // outlives every static user
  return *clipboard;
}

ClipboardOwner& GetOwner() {
  static ClipboardOwner* owner = new ClipboardOwner;  // stopped by ShutdownClipboard
  return *owner;
}

bool HasDisplayName() {
  const char* name = getenv("DISPLAY");
  return name != nullptr && name[0] != '\0';
}

}  // namespace

bool GetClipboardText(std::string& text) {
  if (GetOwner().GetOwnText(text, true)) {
    return true;
  }
  if (HasDisplayName()) {
    X11Connection x;
    if (x.Open()) {
      return ReadSelection(x, text);
    }
  }
  LocalClipboard& clipboard = GetLocalClipboard();
  std::lock_guard<std::mutex> lock(clipboard.mutex);
  if (!clipboard.filled) {
    return false;
  }
  text = clipboard.text;
  return true;
}

bool SetClipboardText(const std::string& text) {
  if (HasDisplayName() && GetOwner().Take(text)) {
    return true;
  }
  LocalClipboard& clipboard = GetLocalClipboard();
  std::lock_guard<std::mutex> lock(clipboard.mutex);
  clipboard.text = text;
  clipboard.filled = true;
  return true;
}

bool HasClipboardText() {
  std::string text;
  return GetClipboardText(text);
}

void ShutdownClipboard() { GetOwner().Stop(); }

}  // namespace ZPlatform
