// The video stream on a 1920x1080 test desktop (run by hand inside
// scripts/desktop-session.sh, through bench/video_stream.sh), scene by scene:
//   S0 idle: a 16x16 marker changes colour ten times a second, nothing else;
//   S1 typing: characters appear in a window, ten a second;
//   S2 scrolling: a window of text lines scrolls by 4 pixels 30 times a second;
//   S3 window drag: a patterned 400x300 window crosses the screen 60 times a
//      second;
//   S4 video: 640x360 pixels of noise, a new picture 30 times a second;
//   S5 full-screen change: the whole screen changes once a second.
// Servers: brimsol-server (the optimised build's program, its own process)
// with the test client decoding every datagram, and, where installed,
// x11vnc and TigerVNC's x0vncserver with a small RFB client (ZRLE, CopyRect
// and raw rectangles, the next update asked for as soon as one has come).
// Each run: 5 s of the scene before 30 s measured. Counters: frames a second
// that change the picture (frames with a coded block; framebuffer updates),
// bytes a second, the server process's CPU (% of one processor); for S4
// the luma PSNR of the noise area of each decoded frame against the
// picture drawn nearest it; for S0, S1 and S5 the median and 95th
// percentile of the time from a change to the first frame (update) after
// it that changes the picture; the server's peak resident memory.
// Many clients: 50 clients watch the same screen (S1) for 20 s, then leave;
// the server's resident memory when it has started, its peak, and 10 s
// after the clients left.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/brimsol_test_client.h"
#include "app/brimsol_test_video.h"

extern char** environ;

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr double kWarmUpSeconds = 5;
constexpr double kMeasureSeconds = 30;
constexpr int kNoiseWidth = 640;
constexpr int kNoiseHeight = 360;
constexpr int kNoiseLeft = 600;
constexpr int kNoiseTop = 300;
// The many-clients run: its clients, how long they watch, and how long
// after they left the memory is read.
constexpr int kManyClients = 50;
constexpr double kManyWatchSeconds = 20;
constexpr double kManySettleSeconds = 10;

enum Scene { sceneIdle = 0, sceneTyping, sceneScrolling, sceneDrag, sceneVideo, sceneFullScreen };
enum Server { serverBrimsol = 0, serverX11vnc, serverX0vnc };

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

uint32_t NoisePixel(uint32_t seed, int i) {
  uint32_t x = seed * 0x9E3779B9u ^ static_cast<uint32_t>(i) * 0x85EBCA6Bu;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x & 0xFFFFFF;
}

// Draws one scene on its own X connection until stopped; remembers when it
// drew what (the noise seeds, the full-screen changes).
class SceneAnimator {
 public:
  struct Drawn {
    int64_t ms;
    uint32_t seed;
  };

  explicit SceneAnimator(Scene scene) : m_scene(scene) {}
  ~SceneAnimator() { Stop(); }
  bool Start() {
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) {
      return false;
    }
    m_thread = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) {
      m_thread.join();
    }
    if (m_display != nullptr) {
      XCloseDisplay(m_display);
      m_display = nullptr;
    }
  }
  // What was drawn from ms on.
  std::vector<Drawn> DrawnFrom(int64_t ms) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<Drawn> out;
    for (const Drawn& d : m_drawn) {
      if (d.ms >= ms) {
        out.push_back(d);
      }
    }
    return out;
  }
  std::vector<Drawn> DrawnSince(int64_t ms) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<Drawn> out;
    for (const Drawn& d : m_drawn) {
      if (d.ms >= ms - 2000) {
        out.push_back(d);
      }
    }
    return out;
  }

 private:
  Window MakeWindow(int x, int y, int width, int height, bool overrideRedirect) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = overrideRedirect;
    attributes.background_pixel = WhitePixel(m_display, DefaultScreen(m_display));
    const Window window = XCreateWindow(m_display, DefaultRootWindow(m_display), x, y, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(m_display, window);
    XSync(m_display, False);
    return window;
  }
  void PutPixels(Window window, GC gc, std::vector<uint32_t>& pixels, int width, int height, int x, int y) {
    XImage* image = XCreateImage(m_display, DefaultVisual(m_display, DefaultScreen(m_display)), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, width * 4);
    XPutImage(m_display, window, gc, image, 0, 0, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    image->data = nullptr;
    XDestroyImage(image);
  }
  void Note(uint32_t seed) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_drawn.push_back({NowMs(), seed});
  }
  void Run();

  Scene m_scene;
  Display* m_display = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::vector<Drawn> m_drawn;
};

void SceneAnimator::Run() {
  const int screen = DefaultScreen(m_display);
  const unsigned long black = BlackPixel(m_display, screen);
  std::vector<uint32_t> pixels;
  Window window = None;
  switch (m_scene) {
    case sceneIdle:
      window = MakeWindow(kScreenWidth - 40, 20, 16, 16, true);
      break;
    case sceneTyping:
    case sceneScrolling:
      window = MakeWindow(200, 150, 900, 600, false);
      break;
    case sceneDrag:
      window = MakeWindow(0, 200, 400, 300, true);
      pixels.resize(400 * 300);
      for (int i = 0; i < 400 * 300; ++i) {
        pixels[static_cast<size_t>(i)] = static_cast<uint32_t>((i % 400) * 0x010203 ^ (i / 400) * 0x030201) & 0xFFFFFF;
      }
      break;
    case sceneVideo:
      window = MakeWindow(kNoiseLeft, kNoiseTop, kNoiseWidth, kNoiseHeight, true);
      pixels.resize(kNoiseWidth * kNoiseHeight);
      break;
    case sceneFullScreen:
      window = MakeWindow(0, 0, kScreenWidth, kScreenHeight, true);
      pixels.resize(static_cast<size_t>(kScreenWidth) * kScreenHeight);
      break;
  }
  GC gc = XCreateGC(m_display, window, 0, nullptr);
  XSetForeground(m_display, gc, black);
  static const char kText[] =
      "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. 0123456789 ";
  int typed = 0, line = 0, position = 0;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t step = 0; !m_stop; ++step) {
    std::chrono::milliseconds period(33);
    switch (m_scene) {
      case sceneIdle:
        period = std::chrono::milliseconds(100);
        XSetWindowBackground(m_display, window, step % 2 == 0 ? 0x3060C0 : 0xC06030);
        XClearWindow(m_display, window);
        XSync(m_display, False);
        Note(step);
        break;
      case sceneTyping: {
        period = std::chrono::milliseconds(100);
        const int column = typed % 100, row = (typed / 100) % 35;
        if (column == 0 && row == 0) {
          XClearWindow(m_display, window);
        }
        const char letter = kText[typed % (sizeof(kText) - 1)];
        XDrawString(m_display, window, gc, 10 + 8 * column, 20 + 16 * row, &letter, 1);
        XSync(m_display, False);
        // A space draws no pixel: no frame can show it, so it is no change
        // to wait for (counted, its latency was the next letter's 100 ms).
        if (letter != ' ') {
          Note(step);
        }
        ++typed;
        break;
      }
      case sceneScrolling: {
        XCopyArea(m_display, window, window, gc, 0, 4, 900, 596, 0, 0);
        XClearArea(m_display, window, 0, 596, 900, 4, False);
        if ((position += 4) >= 16) {
          position = 0;
          const std::string text = std::to_string(line++) + ": " + kText;
          XDrawString(m_display, window, gc, 10, 596, text.c_str(), static_cast<int>(text.size()));
        }
        break;
      }
      case sceneDrag: {
        period = std::chrono::milliseconds(16);
        const int x = static_cast<int>(step * 8 % (2 * (kScreenWidth - 400)));
        XMoveWindow(m_display, window, x < kScreenWidth - 400 ? x : 2 * (kScreenWidth - 400) - x, 200 + (step % 100));
        PutPixels(window, gc, pixels, 400, 300, 0, 0);
        break;
      }
      case sceneVideo:
        for (int i = 0; i < kNoiseWidth * kNoiseHeight; ++i) {
          pixels[static_cast<size_t>(i)] = NoisePixel(step, i);
        }
        PutPixels(window, gc, pixels, kNoiseWidth, kNoiseHeight, 0, 0);
        XSync(m_display, False);
        Note(step);
        break;
      case sceneFullScreen:
        period = std::chrono::milliseconds(1000);
        for (int y = 0; y < kScreenHeight; ++y) {
          for (int x = 0; x < kScreenWidth; ++x) {
            pixels[static_cast<size_t>(y) * kScreenWidth + x] =
                static_cast<uint32_t>(((x + step * 97) / 7) * 0x010101 ^ ((y * (step % 5 + 1)) / 5) << 8) & 0xFFFFFF;
          }
        }
        PutPixels(window, gc, pixels, kScreenWidth, kScreenHeight, 0, 0);
        XSync(m_display, False);
        Note(step);
        break;
    }
    XFlush(m_display);
    std::this_thread::sleep_until(start + period * (step + 1));
  }
  XFreeGC(m_display, gc);
  XDestroyWindow(m_display, window);
  XSync(m_display, False);
}

double ProcessCPUSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) {
    return 0;
  }
  std::vector<std::string> fields;
  std::string field;
  for (char c : text.substr(close + 2)) {
    if (c == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // utime and stime are fields 14 and 15 of the line (11 and 12 after the name).
  return fields.size() > 12 ? (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK))
                            : 0;
}

// Kibibytes of a field of /proc/PID/status (VmRSS); 0 when missing.
double StatusKiB(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      return std::stod(line.substr(field.size() + 1));
    }
  }
  return 0;
}

// The server's peak resident memory so far in MiB: the kernel's own peak
// (VmHWM, which it brings up to date only now and then) or the resident
// memory now, whichever is larger.
double PeakResidentMiB(pid_t pid) {
  return std::max(StatusKiB(pid, "VmHWM"), StatusKiB(pid, "VmRSS")) / 1024;
}

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<std::string> environment(extraEnvironment);
  for (char** e = environ; *e != nullptr; ++e) {
    environment.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (const std::string& e : environment) {
    envp.push_back(const_cast<char*>(e.c_str()));
  }
  envp.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Asks the server to end; one still running 5 s later (x11vnc can hang in
// its exit) is killed.
void Stop(pid_t pid) {
  if (pid <= 0) {
    return;
  }
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

// What one run measured.
struct StreamFigures {
  double frames = 0;
  double bytes = 0;
  double cpu = 0;
  // The server's peak resident memory over the run, MiB (read as it runs).
  double peakMiB = 0;
  std::vector<double> psnr;
  std::vector<double> latencies;
};

// The value below which the fraction of values lies (the nearest rank).
double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

double Median(std::vector<double> values) { return Percentile(std::move(values), 0.5); }

// Whether the latency of a scene's changes is measured: those whose
// changes are noted and come seldom enough to tell one from the next.
bool MeasuresLatency(Scene scene) { return scene == sceneIdle || scene == sceneTyping || scene == sceneFullScreen; }

// The change times against the arrival of the first frame (update) after
// each that changes the picture.
void MatchLatencies(const std::vector<SceneAnimator::Drawn>& changes, const std::vector<int64_t>& arrivals,
                    StreamFigures& figures) {
  for (const SceneAnimator::Drawn& change : changes) {
    const auto after = std::lower_bound(arrivals.begin(), arrivals.end(), change.ms);
    if (after != arrivals.end()) {
      figures.latencies.push_back(static_cast<double>(*after - change.ms));
    }
  }
}

// --- brimsol-server with the test client -------------------------------

bool StreamBrimsol(Scene scene, StreamFigures& figures, std::string& error) {
  const std::filesystem::path home = std::filesystem::temp_directory_path() / ("brimsol-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home / "config");
  std::filesystem::create_directories(home / "runtime");
  const uint16_t port = BrimsolTest::FindFreePortPair();
  const std::string server = std::filesystem::path(BENCH_BINARY_DIR) / "brimsol-server";
  const pid_t pid = Spawn({server, "--headless", "--set", "password=video bench", "--set",
                           "tcp_port=" + std::to_string(port), "--set", "udp_port=" + std::to_string(port)},
                          {"XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_RUNTIME_DIR=" + (home / "runtime").string()});
  BrimsolTest::TestClient tcp;
  BrimsolTest::TestDatagramSocket udp;
  bool ok = pid > 0;
  for (int i = 0; ok && i < 100 && !tcp.Connect(port); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ok = ok && tcp.IsConnected() && tcp.LogIn("video bench") == "100 connected TCP." && udp.Bind() &&
       udp.Send(port, BrimsolTest::LoginDatagram(tcp.GetToken()));
  std::string reply;
  ok = ok && udp.Receive(reply) && tcp.SendLine("begin_video") && tcp.ReadLine(reply);
  SceneAnimator animator(scene);
  if (!ok || !animator.Start()) {
    error = "brimsol-server did not start or take the client";
    Stop(pid);
    return false;
  }
  BrimsolTest::TestVideoReceiver receiver(udp);
  const auto deadline = [](double seconds) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
  };
  BrimsolTest::VideoFrame frame;
  for (const auto end = deadline(kWarmUpSeconds); std::chrono::steady_clock::now() < end;) {
    receiver.NextFrame(frame, 100);
  }
  const int64_t startMs = NowMs();
  const double cpuBefore = ProcessCPUSeconds(pid);
  const size_t arrivalsBefore = receiver.arrivals.size();
  std::vector<int64_t> changing;
  for (const auto end = deadline(kMeasureSeconds); std::chrono::steady_clock::now() < end;) {
    figures.peakMiB = std::max(figures.peakMiB, PeakResidentMiB(pid));
    if (!receiver.NextFrame(frame, 100)) {
      continue;
    }
    const bool changes = std::any_of(frame.modes.begin(), frame.modes.end(),
                                     [](BrimsolTest::VideoBlockMode m) { return m != BrimsolTest::videoSkip; });
    if (!changes) {
      continue;
    }
    figures.frames += 1;
    changing.push_back(frame.arrival);
    if (scene == sceneVideo && static_cast<int>(figures.frames) % 10 == 0) {
      // The noise picture drawn nearest before this frame (every tenth
      // frame: the search is the client's heaviest work).
      const std::vector<uint32_t> picture = receiver.Decoder().Picture();
      std::vector<uint32_t> shown;
      for (int y = 0; y < kNoiseHeight; ++y) {
        for (int x = 0; x < kNoiseWidth; ++x) {
          shown.push_back(picture[static_cast<size_t>(kNoiseTop + y) * kScreenWidth + kNoiseLeft + x]);
        }
      }
      double best = 0;
      for (const SceneAnimator::Drawn& drawn : animator.DrawnSince(frame.arrival)) {
        if (drawn.ms > frame.arrival || drawn.ms < frame.arrival - 300) {
          continue;
        }
        std::vector<uint32_t> noise(shown.size());
        for (size_t i = 0; i < noise.size(); ++i) {
          noise[i] = NoisePixel(drawn.seed, static_cast<int>(i));
        }
        best = std::max(best, BrimsolTest::LumaPSNR(shown, noise));
      }
      figures.psnr.push_back(best);
    }
  }
  figures.cpu = (ProcessCPUSeconds(pid) - cpuBefore) / kMeasureSeconds * 100;
  for (size_t i = arrivalsBefore; i < receiver.arrivals.size(); ++i) {
    figures.bytes += static_cast<double>(receiver.arrivals[i].bytes);
  }
  if (MeasuresLatency(scene)) {
    // The first datagram of each changing frame reached the socket about
    // when its last did: the frame leaves in one burst once coded.
    MatchLatencies(animator.DrawnFrom(startMs), changing, figures);
  }
  animator.Stop();
  tcp.Close();
  Stop(pid);
  std::filesystem::remove_all(home);
  return true;
}

// --- an RFB server with a small client ---------------------------------

class RFBClient {
 public:
  ~RFBClient() {
    if (m_socket >= 0) {
      close(m_socket);
    }
  }
  bool Connect(uint16_t port) {
    for (int i = 0; i < 100; ++i) {
      m_socket = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const int one = 1;
        setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        return Handshake();
      }
      close(m_socket);
      m_socket = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Reads one server message; updates (with at least one rectangle) are
  // counted and answered with the next request. False on an error.
  bool ReadMessage(bool& update) {
    update = false;
    uint8_t type = 0;
    if (!Read(&type, 1)) {
      return false;
    }
    if (type == 0) {
      uint8_t head[3];
      if (!Read(head, 3)) {
        return false;
      }
      const unsigned rects = head[1] << 8 | head[2];
      for (unsigned r = 0; r < rects; ++r) {
        uint8_t rect[12];
        if (!Read(rect, 12)) {
          return false;
        }
        const uint32_t width = rect[4] << 8 | rect[5], height = rect[6] << 8 | rect[7];
        const int32_t encoding = static_cast<int32_t>(rect[8] << 24 | rect[9] << 16 | rect[10] << 8 | rect[11]);
        size_t skip = 0;
        if (encoding == 0) {
          skip = size_t{width} * height * 4;
        } else if (encoding == 1) {
          skip = 4;
        } else if (encoding == 16) {
          uint8_t length[4];
          if (!Read(length, 4)) {
            return false;
          }
          skip = static_cast<size_t>(length[0]) << 24 | length[1] << 16 | length[2] << 8 | length[3];
        } else {
          return false;
        }
        if (!Skip(skip)) {
          return false;
        }
      }
      update = rects != 0;
      return Request(true);
    }
    if (type == 2) {
      return true;
    }
    if (type == 3) {
      uint8_t head[7];
      return Read(head, 7) && Skip(static_cast<size_t>(head[3]) << 24 | head[4] << 16 | head[5] << 8 | head[6]);
    }
    if (type == 1) {
      uint8_t head[5];
      return Read(head, 5) && Skip(size_t{static_cast<unsigned>(head[3] << 8 | head[4])} * 6);
    }
    return false;
  }
  bool Readable(int timeoutMs) {
    pollfd entry{m_socket, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) == 1;
  }
  uint64_t bytes = 0;
  int64_t lastReadMs = 0;

 private:
  bool Read(void* data, size_t size) {
    auto* at = static_cast<uint8_t*>(data);
    while (size > 0) {
      const ssize_t got = recv(m_socket, at, size, 0);
      if (got <= 0) {
        return false;
      }
      bytes += static_cast<uint64_t>(got);
      lastReadMs = NowMs();
      at += got;
      size -= static_cast<size_t>(got);
    }
    return true;
  }
  bool Skip(size_t size) {
    std::vector<uint8_t> buffer(std::min<size_t>(size, 1 << 20));
    while (size > 0) {
      const size_t take = std::min(size, buffer.size());
      if (!Read(buffer.data(), take)) {
        return false;
      }
      size -= take;
    }
    return true;
  }
  bool Write(const void* data, size_t size) { return send(m_socket, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size); }
  bool Request(bool incremental) {
    const uint8_t request[10] = {3, static_cast<uint8_t>(incremental), 0, 0, 0, 0, kScreenWidth >> 8, kScreenWidth & 0xFF,
                                 kScreenHeight >> 8, kScreenHeight & 0xFF};
    return Write(request, sizeof(request));
  }
  bool Handshake() {
    char version[12];
    uint8_t count = 0;
    if (!Read(version, 12) || !Write("RFB 003.008\n", 12) || !Read(&count, 1) || count == 0) {
      return false;
    }
    std::vector<uint8_t> types(count);
    const uint8_t none = 1;
    uint8_t result[4], init[24];
    if (!Read(types.data(), count) || std::find(types.begin(), types.end(), none) == types.end() || !Write(&none, 1) ||
        !Read(result, 4) || result[3] != 0) {
      return false;
    }
    const uint8_t shared = 1;
    if (!Write(&shared, 1) || !Read(init, 24)) {
      return false;
    }
    const uint32_t nameLength = init[20] << 24 | init[21] << 16 | init[22] << 8 | init[23];
    if (!Skip(nameLength)) {
      return false;
    }
    // 32-bit true colour, then ZRLE, CopyRect and raw rectangles.
    const uint8_t format[20] = {0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
    const uint8_t encodings[16] = {2, 0, 0, 3, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0};
    return Write(format, sizeof(format)) && Write(encodings, sizeof(encodings)) && Request(false);
  }

  int m_socket = -1;
};

bool StreamRFB(Scene scene, Server kind, StreamFigures& figures, std::string& error) {
  // x0vncserver is a wrapper script that runs X0tigervnc as a child: the
  // program itself, so that its CPU is what is measured.
  const char* program = kind == serverX11vnc ? "/usr/bin/x11vnc" : "/usr/bin/X0tigervnc";
  if (access(program, X_OK) != 0) {
    error = std::string(program) + " is not installed";
    return false;
  }
  const uint16_t port = BrimsolTest::FindFreePortPair();
  const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : ":0";
  const std::vector<std::string> arguments =
      kind == serverX11vnc
          ? std::vector<std::string>{program, "-display", display, "-rfbport", std::to_string(port), "-nopw", "-forever",
                                     "-shared", "-quiet", "-localhost"}
          : std::vector<std::string>{program, "-display", display, "-rfbport", std::to_string(port), "-SecurityTypes",
                                     "None", "-localhost"};
  const pid_t pid = Spawn(arguments, {});
  RFBClient client;
  SceneAnimator animator(scene);
  if (pid <= 0 || !client.Connect(port) || !animator.Start()) {
    error = std::string(program) + " did not take the client";
    Stop(pid);
    return false;
  }
  const auto run = [&](double seconds, std::vector<int64_t>* updates) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
      figures.peakMiB = std::max(figures.peakMiB, PeakResidentMiB(pid));
      bool update = false;
      if (client.Readable(100) && !client.ReadMessage(update)) {
        return false;
      }
      if (update && updates != nullptr) {
        updates->push_back(client.lastReadMs);
      }
    }
    return true;
  };
  std::vector<int64_t> updates;
  bool ok = run(kWarmUpSeconds, nullptr);
  const uint64_t bytesBefore = client.bytes;
  const double cpuBefore = ProcessCPUSeconds(pid);
  const int64_t startMs = NowMs();
  ok = ok && run(kMeasureSeconds, &updates);
  figures.cpu = (ProcessCPUSeconds(pid) - cpuBefore) / kMeasureSeconds * 100;
  figures.bytes = static_cast<double>(client.bytes - bytesBefore);
  figures.frames = static_cast<double>(updates.size());
  if (MeasuresLatency(scene)) {
    MatchLatencies(animator.DrawnFrom(startMs), updates, figures);
  }
  animator.Stop();
  Stop(pid);
  if (!ok) {
    error = "the RFB stream broke off";
  }
  return ok;
}

// --- many clients watching one screen ------------------------------------

void SleepSeconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
}

// Resident memory of one many-clients run, in MiB.
struct MemoryFigures {
  double start = 0;
  double peak = 0;
  double final = 0;
};

// After the server has started and settled: the clients connect, watch the
// typing scene while serve() keeps them going, then leave (when clients is
// cleared); the resident memory before, at the peak and after.
template <class Clients, class Connect, class Serve>
bool WatchWithManyClients(pid_t pid, Clients& clients, Connect connect, Serve serve, MemoryFigures& figures,
                          std::string& error) {
  SleepSeconds(2);
  figures.start = StatusKiB(pid, "VmRSS") / 1024;
  SceneAnimator animator(sceneTyping);
  if (!animator.Start()) {
    error = "no display for the scene";
    return false;
  }
  for (int i = 0; i < kManyClients; ++i) {
    if (!connect()) {
      error = "client " + std::to_string(i) + " was not taken";
      return false;
    }
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(kManyWatchSeconds * 1000));
  // The kernel's own peak (VmHWM) is brought up to date only now and then:
  // the resident memory is read as the clients watch.
  while (std::chrono::steady_clock::now() < end) {
    serve();
    figures.peak = std::max(figures.peak, StatusKiB(pid, "VmRSS") / 1024);
  }
  clients.clear();
  animator.Stop();
  SleepSeconds(kManySettleSeconds);
  figures.final = StatusKiB(pid, "VmRSS") / 1024;
  return true;
}

bool ManyBrimsolClients(MemoryFigures& figures, std::string& error) {
  const std::filesystem::path home = std::filesystem::temp_directory_path() / ("brimsol-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home / "config");
  std::filesystem::create_directories(home / "runtime");
  const uint16_t port = BrimsolTest::FindFreePortPair();
  const std::string server = std::filesystem::path(BENCH_BINARY_DIR) / "brimsol-server";
  const pid_t pid = Spawn({server, "--headless", "--set", "password=video bench", "--set",
                           "tcp_port=" + std::to_string(port), "--set", "udp_port=" + std::to_string(port), "--set",
                           "max_connection=" + std::to_string(kManyClients)},
                          {"XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_RUNTIME_DIR=" + (home / "runtime").string()});
  struct Client {
    BrimsolTest::TestClient tcp;
    BrimsolTest::TestDatagramSocket udp;
  };
  std::vector<std::unique_ptr<Client>> clients;
  const auto connect = [&] {
    auto client = std::make_unique<Client>();
    for (int i = 0; i < 100 && !client->tcp.Connect(port); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string reply;
    const bool ok = client->tcp.IsConnected() && client->tcp.LogIn("video bench") == "100 connected TCP." &&
                    client->udp.Bind() && client->udp.Send(port, BrimsolTest::LoginDatagram(client->tcp.GetToken())) &&
                    client->udp.Receive(reply) && client->tcp.SendLine("begin_video") && client->tcp.ReadLine(reply);
    clients.push_back(std::move(client));
    return ok;
  };
  // Each client takes what reached it, as a viewer would.
  const auto serve = [&] {
    std::string datagram;
    for (auto& client : clients) {
      while (client->udp.Receive(datagram, 0)) {
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  const bool ok = pid > 0 && WatchWithManyClients(pid, clients, connect, serve, figures, error);
  Stop(pid);
  std::filesystem::remove_all(home);
  return ok;
}

bool ManyRFBClients(Server kind, MemoryFigures& figures, std::string& error) {
  const char* program = kind == serverX11vnc ? "/usr/bin/x11vnc" : "/usr/bin/X0tigervnc";
  if (access(program, X_OK) != 0) {
    error = std::string(program) + " is not installed";
    return false;
  }
  const uint16_t port = BrimsolTest::FindFreePortPair();
  const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : ":0";
  const std::vector<std::string> arguments =
      kind == serverX11vnc
          ? std::vector<std::string>{program, "-display", display, "-rfbport", std::to_string(port), "-nopw", "-forever",
                                     "-shared", "-quiet", "-localhost"}
          : std::vector<std::string>{program, "-display", display, "-rfbport", std::to_string(port), "-SecurityTypes",
                                     "None", "-localhost"};
  const pid_t pid = Spawn(arguments, {});
  std::vector<std::unique_ptr<RFBClient>> clients;
  const auto connect = [&] {
    clients.push_back(std::make_unique<RFBClient>());
    return clients.back()->Connect(port);
  };
  bool broken = false;
  const auto serve = [&] {
    for (auto& client : clients) {
      bool update = false;
      while (!broken && client->Readable(0)) {
        broken = !client->ReadMessage(update);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  bool ok = pid > 0 && WatchWithManyClients(pid, clients, connect, serve, figures, error);
  if (ok && broken) {
    error = "an RFB stream broke off";
    ok = false;
  }
  Stop(pid);
  return ok;
}

void BM_ManyClients(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display: run inside scripts/desktop-session.sh (bench/video_stream.sh)");
    return;
  }
  const auto kind = static_cast<Server>(state.range(0));
  MemoryFigures figures;
  std::string error;
  for (auto _ : state) {
    const bool ok = kind == serverBrimsol ? ManyBrimsolClients(figures, error) : ManyRFBClients(kind, figures, error);
    if (!ok) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["rss_start_mib"] = figures.start;
  state.counters["rss_peak_mib"] = figures.peak;
  state.counters["rss_final_mib"] = figures.final;
  state.counters["peak_per_client_mib"] = (figures.peak - figures.start) / kManyClients;
}

BENCHMARK(BM_ManyClients)
    ->Arg(serverBrimsol)
    ->Arg(serverX11vnc)
    ->Arg(serverX0vnc)
    ->ArgName("server")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_Stream(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display: run inside scripts/desktop-session.sh (bench/video_stream.sh)");
    return;
  }
  const auto scene = static_cast<Scene>(state.range(0));
  const auto kind = static_cast<Server>(state.range(1));
  StreamFigures figures;
  std::string error;
  for (auto _ : state) {
    const bool ok = kind == serverBrimsol ? StreamBrimsol(scene, figures, error) : StreamRFB(scene, kind, figures, error);
    if (!ok) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["fps"] = figures.frames / kMeasureSeconds;
  state.counters["bytes_per_s"] = figures.bytes / kMeasureSeconds;
  state.counters["cpu_percent"] = figures.cpu;
  state.counters["rss_peak_mib"] = figures.peakMiB;
  if (!figures.psnr.empty()) {
    state.counters["psnr"] = Median(figures.psnr);
  }
  if (!figures.latencies.empty()) {
    state.counters["latency_ms"] = Median(figures.latencies);
    state.counters["latency_p95_ms"] = Percentile(figures.latencies, 0.95);
  }
}

BENCHMARK(BM_Stream)
    ->ArgsProduct({{sceneIdle, sceneTyping, sceneScrolling, sceneDrag, sceneVideo, sceneFullScreen},
                   {serverBrimsol, serverX11vnc, serverX0vnc}})
    ->ArgNames({"scene", "server"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
