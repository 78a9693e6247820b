// Screen capture with MIT-SHM (XGetImage where the server cannot share
// memory) and Composite window pixmaps; what changed, from Damage; the
// cursor's changes, from XFixes.
#include "linux/platform/pf_display_capture.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "linux/platform/pf_memory.h"
#include "linux/platform/pf_x11.h"

namespace ZPlatform {

namespace {

// The thread that reads the display's reports as they arrive (so that a
// listener hears of a change at once, not at the next capture), and the
// handle that ends it.
struct NoticeReader {
  std::thread thread;
  int wake = -1;
};

// The connection every capture object shares: opened by the first capture,
// closed with the last object. Its lock is held through each call.
struct CaptureConnection {
  ~CaptureConnection();

  std::mutex lock;
  X11Connection c;
  bool tried = false;
  int objects = 0;
  // Capture objects, for the listeners of their damage objects.
  std::vector<DisplayCapture::State*> states;
  // The notice reader of the open connection; its run, counted up when it
  // is told to end (it checks under the lock).
  NoticeReader reader;
  uint64_t readerRun = 0;
  // Damage objects the display has reported a change of since their owner
  // last took them.
  std::vector<Damage> noticed;
  // The cursor's serial from the display's last report (or from its image
  // when the watch began).
  bool cursorKnown = false;
  uint64_t cursorSerial = 0;
};

CaptureConnection& SharedCapture() {
  static CaptureConnection connection;
  return connection;
}

}  // namespace

struct DisplayCapture::State {
  X11Connection& c = SharedCapture().c;
  // Told of the watched target's changes as they are reported.
  void (*notify)(void*) = nullptr;
  void* notifyContext = nullptr;
  // The segment the server has attached for this object.
  XShmSegmentInfo segment{};
  bool attached = false;
  // Pages of the capture's own for targets in private memory.
  void* pOwnPages = nullptr;
  int nOwnId = -1;
  size_t nOwnBytes = 0;
  // The window kept off screen for its pixels.
  Window redirected = None;
  // The target whose changes are watched, its damage and the region they
  // are taken into.
  Drawable watched = None;
  Damage damage = None;
  XserverRegion region = None;
  // The screen's size as last read, and when (read again at most this often,
  // and after a failed read).
  int screenWidth = 0;
  int screenHeight = 0;
  std::chrono::steady_clock::time_point screenRead;
};

namespace {

using CaptureState = DisplayCapture::State;

constexpr auto kScreenSizeLifetime = std::chrono::milliseconds(250);

// A drawable to read: its visual and depth, and the offset of what is read.
struct CaptureSource {
  Drawable drawable;
  Visual* visual;
  int depth;
  int x;
  int y;
};

// The cursor's changes are reported from the opening on; its serial then is
// read once.
void WatchCursor(CaptureConnection& shared) {
  X11Connection& c = shared.c;
  if (!c.regions) {
    return;
  }
  c.x.FixesSelectCursorInput(c.display, c.Root(), XFixesDisplayCursorNotifyMask);
  if (XFixesCursorImage* cursor = c.x.FixesGetCursorImage(c.display)) {
    shared.cursorSerial = cursor->cursor_serial;
    shared.cursorKnown = true;
    c.x.Free(cursor);
  }
}

// The caller holds the shared connection's lock.
bool OpenCapture(CaptureState& s) {
  CaptureConnection& shared = SharedCapture();
  if (!shared.tried) {
    shared.tried = true;
    if (s.c.Open()) {
      WatchCursor(shared);
    }
  }
  return s.c.IsOpen();
}

// Tells the listener of the capture object that watches with damage.
void Notify(CaptureConnection& shared, Damage damage) {
  for (const CaptureState* s : shared.states) {
    if (s->damage == damage && s->notify != nullptr) {
      s->notify(s->notifyContext);
    }
  }
}

// Takes the events that have arrived: damage and cursor notices.
void ReadNotices(CaptureConnection& shared) {
  X11Connection& c = shared.c;
  while (c.x.EventsQueued(c.display, QueuedAfterReading) > 0) {
    XEvent event;
    c.x.NextEvent(c.display, &event);
    if (c.damage && event.type == c.damageEvents + XDamageNotify) {
      const Damage damage = reinterpret_cast<const XDamageNotifyEvent&>(event).damage;
      if (std::find(shared.noticed.begin(), shared.noticed.end(), damage) == shared.noticed.end()) {
        shared.noticed.push_back(damage);
        Notify(shared, damage);
      }
    } else if (c.regions && event.type == c.fixesEvents + XFixesCursorNotify) {
      shared.cursorSerial = reinterpret_cast<const XFixesCursorNotifyEvent&>(event).cursor_serial;
      shared.cursorKnown = true;
    }
  }
}

// Reports that came in while a reply was awaited wait in the connection's
// queue, where the notice reader does not see them: they are read now.
void TakeQueuedNotices(CaptureConnection& shared) {
  if (shared.c.IsOpen() && shared.c.x.EventsQueued(shared.c.display, QueuedAlready) > 0) {
    ReadNotices(shared);
  }
}

// The notice reader: wakes when the display has sent something and reads
// it, until it is told to end (or the connection breaks).
void ReadNoticesAsTheyCome(CaptureConnection* shared, uint64_t run, int display, int wake) {
  pollfd waits[2] = {{wake, POLLIN, 0}, {display, POLLIN, 0}};
  for (;;) {
    if (poll(waits, 2, -1) < 0 && errno != EINTR) {
      return;
    }
    if ((waits[0].revents & POLLIN) != 0 || (waits[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      return;
    }
    std::lock_guard<std::mutex> guard(shared->lock);
    if (shared->readerRun != run) {
      return;
    }
    ReadNotices(*shared);
  }
}

// Starts the notice reader of the open connection, unless it runs.
void StartNoticeReader(CaptureConnection& shared) {
  if (shared.reader.thread.joinable()) {
    return;
  }
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    return;
  }
  shared.reader.wake = wake;
  shared.reader.thread =
      std::thread(ReadNoticesAsTheyCome, &shared, shared.readerRun, ConnectionNumber(shared.c.display), wake);
}

// Tells the notice reader to end (under the lock); the caller waits for it
// with EndNoticeReader once the lock is left.
NoticeReader StopNoticeReader(CaptureConnection& shared) {
  ++shared.readerRun;
  NoticeReader reader = std::move(shared.reader);
  shared.reader = NoticeReader{};
  if (reader.wake >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(reader.wake, &one, sizeof one);
  }
  return reader;
}

void EndNoticeReader(NoticeReader& reader) {
  if (reader.thread.joinable()) {
    reader.thread.join();
  }
  if (reader.wake >= 0) {
    close(reader.wake);
  }
  reader = NoticeReader{};
}

// The caller holds the lock and ends the returned reader after leaving it.
NoticeReader CloseCapture(CaptureConnection& shared) {
  NoticeReader reader = StopNoticeReader(shared);
  shared.c.Close();
  shared.tried = false;
  shared.noticed.clear();
  shared.cursorKnown = false;
  return reader;
}

CaptureConnection::~CaptureConnection() {
  NoticeReader ending;
  {
    std::lock_guard<std::mutex> guard(lock);
    ending = StopNoticeReader(*this);
  }
  EndNoticeReader(ending);
}

// Whether the display reported a change of damage; forgets it.
bool TakeNotice(CaptureConnection& shared, Damage damage) {
  const auto found = std::find(shared.noticed.begin(), shared.noticed.end(), damage);
  if (found == shared.noticed.end()) {
    return false;
  }
  shared.noticed.erase(found);
  return true;
}

void StopWatching(CaptureState& s) {
  if (s.damage != None) {
    // Gone with its window, perhaps: the error is trapped.
    XErrorTrap trap(s.c);
    s.c.x.DamageDestroy(s.c.display, s.damage);
    TakeNotice(SharedCapture(), s.damage);
  }
  s.damage = None;
  s.watched = None;
}

// The rows [first, first + count) of target (count -1: to the end); false
// when they are not all inside it.
bool RowsOf(const DisplayCaptureTarget& target, int32_t first, int32_t count, DisplayCaptureTarget& rows) {
  if (count < 0) {
    count = target.height - first;
  }
  if (first < 0 || count < 0 || int64_t{first} + count > target.height) {
    return false;
  }
  rows = target;
  rows.pixels = target.pixels + first * target.pitch;
  rows.height = count;
  return true;
}

// Whether pixels of depth are 32-bit words of 8-bit red, green, blue (and
// alpha) in the byte order the target takes.
bool IsWordPixel(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
         image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
}

void DetachSegment(CaptureState& s) {
  if (s.attached) {
    XErrorTrap trap(s.c);
    s.c.x.ShmDetach(s.c.display, &s.segment);
    s.attached = false;
  }
}

// Has the server attach the segment id (at base in this process); false when
// it cannot (another machine, or no shared memory there).
bool AttachSegment(CaptureState& s, int id, const void* base) {
  if (s.attached && s.segment.shmid == id && s.segment.shmaddr == base) {
    return true;
  }
  DetachSegment(s);
  s.segment = XShmSegmentInfo{};
  s.segment.shmid = id;
  s.segment.shmaddr = static_cast<char*>(const_cast<void*>(base));
  s.segment.readOnly = False;
  XErrorTrap trap(s.c);
  s.attached = s.c.x.ShmAttach(s.c.display, &s.segment) && !trap.Failed();
  if (!s.attached) {
    // Never again on this connection: the pixels come through the socket.
    s.c.shm = false;
  }
  return s.attached;
}

// Pages of the capture's own that hold bytes, attached by the server.
uint8_t* OwnPages(CaptureState& s, size_t bytes) {
  if (s.nOwnBytes < bytes) {
    if (s.attached && s.segment.shmid == s.nOwnId) {
      DetachSegment(s);
    }
    FreeSharedPages(s.pOwnPages);
    s.pOwnPages = AllocateSharedPages(bytes, s.nOwnId);
    s.nOwnBytes = s.pOwnPages != nullptr ? bytes : 0;
    if (s.pOwnPages == nullptr) {
      s.c.shm = false;
      return nullptr;
    }
  }
  return AttachSegment(s, s.nOwnId, s.pOwnPages) ? static_cast<uint8_t*>(s.pOwnPages) : nullptr;
}

void CopyRows(const uint8_t* from, int64_t fromPitch, uint8_t* to, int64_t toPitch, int width, int height) {
  for (int y = 0; y < height; ++y) {
    std::memcpy(to + y * toPitch, from + y * fromPitch, static_cast<size_t>(width) * 4);
  }
}

// Reads width × height pixels of the source into the shared memory at data
// (rows of width × 4 bytes): false when the server refused.
DisplayCaptureResult ReadShared(CaptureState& s, const CaptureSource& from, uint8_t* data, int width, int height) {
  XImage* image = s.c.x.ShmCreateImage(s.c.display, from.visual, static_cast<unsigned>(from.depth), ZPixmap,
                                       reinterpret_cast<char*>(data), &s.segment, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height));
  if (image == nullptr) {
    return displayCaptureFailed;
  }
  DisplayCaptureResult result = displayCaptureUnavailable;
  if (IsWordPixel(image) && image->bytes_per_line == width * 4) {
    XErrorTrap trap(s.c);
    const bool read = s.c.x.ShmGetImage(s.c.display, from.drawable, image, from.x, from.y, AllPlanes);
    result = read && !trap.FailedByReply() ? displayCaptured : displayCaptureFailed;
  }
  // The pixels are not Xlib's to free.
  image->data = nullptr;
  image->obdata = nullptr;
  XDestroyImage(image);
  return result;
}

// Reads width × height pixels of the source through the socket into target
// rows.
DisplayCaptureResult ReadThroughSocket(CaptureState& s, const CaptureSource& from, int width, int height, uint8_t* to,
                                       int64_t pitch) {
  XErrorTrap trap(s.c);
  XImage* image = s.c.x.GetImage(s.c.display, from.drawable, from.x, from.y, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr || trap.FailedByReply()) {
    if (image != nullptr) {
      XDestroyImage(image);
    }
    return displayCaptureFailed;
  }
  DisplayCaptureResult result = displayCaptureUnavailable;
  if (IsWordPixel(image)) {
    CopyRows(reinterpret_cast<uint8_t*>(image->data), image->bytes_per_line, to, pitch, width, height);
    result = displayCaptured;
  }
  XDestroyImage(image);
  return result;
}

// How width × height pixels reach (toX, toY) of a target: straight into its
// shared pages, through the capture's own pages, or through the socket.
struct ReadPlan {
  int width;
  int height;
  uint8_t* to;
  int64_t pitch;
  uint8_t* pages;  // the shared pages the server writes into; null: the socket
  bool copy;       // the pages are the capture's own: copy them to the target
};

// Makes the server attach the pages the read needs before anything is read,
// so that no attachment's check stands between a request and its read.
ReadPlan PlanRead(CaptureState& s, int width, int height, const DisplayCaptureTarget& target, int toX, int toY) {
  ReadPlan plan{width, height, target.pixels + toY * target.pitch + int64_t{toX} * 4, target.pitch, nullptr, false};
  const bool whole = toX == 0 && toY == 0 && width == target.width && height == target.height;
  if (s.c.shm && whole && target.sharedId >= 0 && target.pitch == int64_t{width} * 4 &&
      AttachSegment(s, target.sharedId, target.sharedBase)) {
    plan.pages = plan.to;
  } else if (s.c.shm) {
    plan.pages = OwnPages(s, static_cast<size_t>(width) * height * 4);
    plan.copy = plan.pages != nullptr;
  }
  return plan;
}

DisplayCaptureResult Read(CaptureState& s, const CaptureSource& from, const ReadPlan& plan) {
  if (plan.pages == nullptr) {
    return ReadThroughSocket(s, from, plan.width, plan.height, plan.to, plan.pitch);
  }
  const DisplayCaptureResult result = ReadShared(s, from, plan.pages, plan.width, plan.height);
  if (result == displayCaptured && plan.copy) {
    CopyRows(plan.pages, int64_t{plan.width} * 4, plan.to, plan.pitch, plan.width, plan.height);
  }
  return result;
}

// Reads width × height pixels of the source to (toX, toY) of the target.
DisplayCaptureResult ReadInto(CaptureState& s, const CaptureSource& from, int width, int height,
                              const DisplayCaptureTarget& target, int toX, int toY) {
  return Read(s, from, PlanRead(s, width, height, target, toX, toY));
}

void FillBlack(const DisplayCaptureTarget& target) {
  for (int y = 0; y < target.height; ++y) {
    std::memset(target.pixels + y * target.pitch, 0, static_cast<size_t>(target.width) * 4);
  }
}

bool IsEmpty(const DisplayCaptureTarget& target) {
  return target.pixels == nullptr || target.width <= 0 || target.height <= 0 ||
         target.pitch < int64_t{target.width} * 4;
}

void Unredirect(CaptureState& s) {
  if (s.redirected != None) {
    // The window may be gone by now: the error is trapped.
    XErrorTrap trap(s.c);
    s.c.x.CompositeUnredirectWindow(s.c.display, s.redirected, CompositeRedirectAutomatic);
    s.redirected = None;
  }
}

bool Redirect(CaptureState& s, Window window) {
  if (s.redirected == window) {
    return true;
  }
  Unredirect(s);
  XErrorTrap trap(s.c);
  s.c.x.CompositeRedirectWindow(s.c.display, window, CompositeRedirectAutomatic);
  if (trap.Failed()) {
    return false;
  }
  s.redirected = window;
  return true;
}

// Reads the screen's size when the last reading is too old, or always.
bool ReadScreenSize(CaptureState& s, bool always) {
  const auto now = std::chrono::steady_clock::now();
  if (!always && s.screenWidth > 0 && now - s.screenRead < kScreenSizeLifetime) {
    return true;
  }
  Window root = None;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (s.c.x.GetGeometry(s.c.display, s.c.Root(), &root, &x, &y, &width, &height, &border, &depth) == 0) {
    return false;
  }
  s.screenWidth = static_cast<int>(width);
  s.screenHeight = static_cast<int>(height);
  s.screenRead = now;
  return true;
}

DisplayCaptureResult CaptureScreenPart(CaptureState& s, int32_t x, int32_t y, const DisplayCaptureTarget& target) {
  const int64_t width = s.screenWidth, height = s.screenHeight;
  // The part of the area on the screen, in 64 bits: areas come from clients.
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t{x} + target.width, width);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + target.height, height);
  const CaptureSource from{s.c.Root(), DefaultVisual(s.c.display, DefaultScreen(s.c.display)),
                           DefaultDepth(s.c.display, DefaultScreen(s.c.display)), static_cast<int>(left),
                           static_cast<int>(top)};
  if (left == x && top == y && right - left == target.width && bottom - top == target.height) {
    return ReadInto(s, from, target.width, target.height, target, 0, 0);
  }
  FillBlack(target);
  if (right <= left || bottom <= top) {
    return displayCaptured;
  }
  return ReadInto(s, from, static_cast<int>(right - left), static_cast<int>(bottom - top), target,
                  static_cast<int>(left - x), static_cast<int>(top - y));
}

}  // namespace

DisplayCapture::DisplayCapture() : m_pState(new State) {
  CaptureConnection& shared = SharedCapture();
  std::lock_guard<std::mutex> guard(shared.lock);
  ++shared.objects;
  shared.states.push_back(m_pState);
}

DisplayCapture::~DisplayCapture() {
  CaptureConnection& shared = SharedCapture();
  NoticeReader ending;
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    GiveBack();
    shared.states.erase(std::remove(shared.states.begin(), shared.states.end(), m_pState), shared.states.end());
    if (--shared.objects == 0) {
      ending = CloseCapture(shared);
    }
  }
  EndNoticeReader(ending);
  delete m_pState;
}

void DisplayCapture::GiveBack() {
  State& s = *m_pState;
  if (s.c.IsOpen()) {
    Unredirect(s);
    DetachSegment(s);
    StopWatching(s);
    if (s.region != None) {
      s.c.x.FixesDestroyRegion(s.c.display, s.region);
    }
  }
  s.region = None;
  s.damage = None;
  s.watched = None;
  FreeSharedPages(s.pOwnPages);
  s.pOwnPages = nullptr;
  s.nOwnId = -1;
  s.nOwnBytes = 0;
  s.attached = false;
}

void DisplayCapture::Close() {
  CaptureConnection& shared = SharedCapture();
  NoticeReader ending;
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    GiveBack();
    // The last object's close lets the next capture open a new connection.
    if (shared.objects == 1) {
      ending = CloseCapture(shared);
    }
  }
  EndNoticeReader(ending);
}

DisplayCaptureResult DisplayCapture::CaptureArea(int32_t x, int32_t y, const DisplayCaptureTarget& target,
                                                 int32_t firstRow, int32_t rowCount) {
  DisplayCaptureTarget rows;
  if (!RowsOf(target, firstRow, rowCount, rows)) {
    return displayCaptureFailed;
  }
  CaptureConnection& shared = SharedCapture();
  std::lock_guard<std::mutex> guard(shared.lock);
  const DisplayCaptureResult result = CaptureAreaLocked(x, static_cast<int32_t>(int64_t{y} + firstRow), rows);
  TakeQueuedNotices(shared);
  return result;
}

DisplayCaptureResult DisplayCapture::CaptureAreaLocked(int32_t x, int32_t y, const DisplayCaptureTarget& target) {
  State& s = *m_pState;
  if (IsEmpty(target)) {
    return displayCaptureFailed;
  }
  if (!OpenCapture(s)) {
    return displayCaptureUnavailable;
  }
  if (!ReadScreenSize(s, false)) {
    return displayCaptureFailed;
  }
  DisplayCaptureResult result = CaptureScreenPart(s, x, y, target);
  // The screen may have changed its size since it was read.
  if (result == displayCaptureFailed && ReadScreenSize(s, true)) {
    result = CaptureScreenPart(s, x, y, target);
  }
  return result;
}

DisplayCaptureResult DisplayCapture::CaptureWindow(uint64_t window, const DisplayCaptureTarget& target,
                                                   int32_t firstRow, int32_t rowCount) {
  CaptureConnection& shared = SharedCapture();
  std::lock_guard<std::mutex> guard(shared.lock);
  const DisplayCaptureResult result = CaptureWindowLocked(window, target, firstRow, rowCount);
  TakeQueuedNotices(shared);
  return result;
}

DisplayCaptureResult DisplayCapture::CaptureWindowLocked(uint64_t window, const DisplayCaptureTarget& target,
                                                         int32_t firstRow, int32_t rowCount) {
  State& s = *m_pState;
  DisplayCaptureTarget rows;
  if (IsEmpty(target) || window == 0 || !RowsOf(target, firstRow, rowCount, rows)) {
    return displayCaptureFailed;
  }
  if (!OpenCapture(s)) {
    return displayCaptureUnavailable;
  }
  const Window w = static_cast<Window>(window);
  XWindowAttributes attributes;
  {
    XErrorTrap trap(s.c);
    if (s.c.x.GetWindowAttributes(s.c.display, w, &attributes) == 0 || trap.FailedByReply()) {
      return displayWindowGone;
    }
  }
  if (attributes.map_state != IsViewable || attributes.width != target.width || attributes.height != target.height) {
    return displayCaptureFailed;
  }
  if (!s.c.composite) {
    Window child = None;
    int x = 0, y = 0;
    XErrorTrap trap(s.c);
    if (!s.c.x.TranslateCoordinates(s.c.display, w, s.c.Root(), 0, 0, &x, &y, &child) || trap.FailedByReply()) {
      return displayWindowGone;
    }
    return CaptureAreaLocked(x, y + firstRow, rows);
  }
  if (!Redirect(s, w)) {
    return displayCaptureFailed;
  }
  const ReadPlan plan = PlanRead(s, rows.width, rows.height, rows, 0, 0);
  // The name's failure (the window gone meanwhile) shows in the read that
  // follows, which waits for its reply anyway.
  const Pixmap pixmap = s.c.x.CompositeNameWindowPixmap(s.c.display, w);
  // The window's pixmap holds its border too.
  const CaptureSource from{pixmap, attributes.visual, attributes.depth, attributes.border_width,
                           attributes.border_width + firstRow};
  const DisplayCaptureResult result = Read(s, from, plan);
  if (result == displayCaptured) {
    s.c.x.FreePixmap(s.c.display, pixmap);
    return result;
  }
  XErrorTrap trap(s.c);
  s.c.x.FreePixmap(s.c.display, pixmap);
  return trap.Failed() ? displayWindowGone : result;
}

bool DisplayCapture::TakeChanges(uint64_t window, int32_t x, int32_t y, int32_t width, int32_t height,
                                 std::vector<DisplayRect>& changes) {
  CaptureConnection& shared = SharedCapture();
  std::lock_guard<std::mutex> guard(shared.lock);
  State& s = *m_pState;
  if (!OpenCapture(s) || !s.c.damage) {
    return false;
  }
  const Drawable drawable = window != 0 ? static_cast<Drawable>(window) : s.c.Root();
  if (s.damage == None || s.watched != drawable) {
    StopWatching(s);
    XErrorTrap trap(s.c);
    if (s.region == None) {
      s.region = s.c.x.FixesCreateRegion(s.c.display, nullptr, 0);
    }
    s.damage = s.c.x.DamageCreate(s.c.display, drawable, XDamageReportNonEmpty);
    if (trap.Failed()) {
      s.damage = None;
      return false;
    }
    s.watched = drawable;
    StartNoticeReader(shared);
    return false;
  }
  ReadNotices(shared);
  if (!TakeNotice(shared, s.damage)) {
    return true;
  }
  XErrorTrap trap(s.c);
  s.c.x.DamageSubtract(s.c.display, s.damage, None, s.region);
  int count = 0;
  XRectangle* parts = s.c.x.FixesFetchRegion(s.c.display, s.region, &count);
  if (trap.FailedByReply() || (parts == nullptr && count != 0)) {
    if (parts != nullptr) {
      s.c.x.Free(parts);
    }
    return false;
  }
  // Parts of the screen move into the area's coordinates; a window's are
  // its own already.
  const int64_t dx = window != 0 ? 0 : x, dy = window != 0 ? 0 : y;
  for (int i = 0; i < count; ++i) {
    const int64_t left = std::max<int64_t>(parts[i].x - dx, 0), top = std::max<int64_t>(parts[i].y - dy, 0);
    const int64_t right = std::min<int64_t>(parts[i].x - dx + parts[i].width, width);
    const int64_t bottom = std::min<int64_t>(parts[i].y - dy + parts[i].height, height);
    if (right > left && bottom > top) {
      changes.push_back({static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                         static_cast<int32_t>(bottom - top)});
    }
  }
  if (parts != nullptr) {
    s.c.x.Free(parts);
  }
  return true;
}

DisplayChangeState DisplayCapture::ReadChangeState() {
  CaptureConnection& shared = SharedCapture();
  std::lock_guard<std::mutex> guard(shared.lock);
  const State& s = *m_pState;
  if (!s.c.IsOpen() || s.damage == None) {
    return displayChangesUnknown;
  }
  ReadNotices(shared);
  return std::find(shared.noticed.begin(), shared.noticed.end(), s.damage) != shared.noticed.end() ? displayChanged
                                                                                                   : displayUnchanged;
}

void DisplayCapture::SetChangeListener(void (*notify)(void*), void* context) {
  std::lock_guard<std::mutex> guard(SharedCapture().lock);
  m_pState->notify = notify;
  m_pState->notifyContext = context;
}

bool ReadCapturedCursorSerial(uint64_t& serial) {
  CaptureConnection& shared = SharedCapture();
  std::lock_guard<std::mutex> guard(shared.lock);
  if (!shared.c.IsOpen() || !shared.c.regions) {
    return false;
  }
  ReadNotices(shared);
  serial = shared.cursorSerial;
  return shared.cursorKnown;
}

void SetCaptureDamageLibrary(const char* file) { SetX11LibraryName(x11Damage, file); }

}  // namespace ZPlatform
