// The soak run: the paths a host that runs for days takes again and again
// (graphics started and finished, sound players opened and closed, Palimor
// scripts run on a machine that stays and on machines made and dropped,
// Quillasteen threads run to their end, menus of new command names, bursts
// of pooled work as clients come and go), round after round for a bounded
// time. After a warm-up, the live heap bytes and the counts of threads, open
// files and classes must stay within 5 % (and a small slack) of what they
// were at its end. ZORVIK_SOAK_SECONDS sets the time (20 s by default, the
// test command's short form); scripts/soak.sh runs it for longer on the
// Release build and prints the figures. ZORVIK_SOAK_PATHS narrows a run
// down to some of the paths, by letter: g graphics and players, h the host
// machine's program and its value records, o machines of their own, q
// Quillasteen, m menus, p the pool.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_prepared_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_heap_memory.h"
#include "common/system/s_initialize.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/zgl_audio_decoding_player.h"
#include "common/zorvikgl/zgl_audio_player_interface.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_object.h"
#include "linux/zorvikgl/zgl_window_menu.h"
#include "support/string_conversions.h"
#include "support/test_sound.h"
#include "support/thread_count.h"
#include "support/wait_until.h"
#include "qgl_test_support.h"

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

// What one round leaves behind.
struct Sample {
  double liveBytes = 0;
  double residentBytes = 0;
  double threads = 0;
  double openFiles = 0;
  double classes = 0;
  double commandNames = 0;
};

struct Measure {
  const char* name;
  double Sample::*field;
  double slack;  // allowed beyond 5 %, for what a round has in flight
  bool bounded;  // resident memory only where ZORVIK_SOAK_RESIDENT is set (scripts/soak.sh)
};

const Measure kMeasures[] = {
    {"live heap bytes", &Sample::liveBytes, 256 * 1024, true},
    {"resident bytes", &Sample::residentBytes, 1 << 20, false},
    {"threads", &Sample::threads, 2, true},
    {"open files", &Sample::openFiles, 2, true},
    {"classes", &Sample::classes, 0, true},
    {"menu command names", &Sample::commandNames, 0, true},
};

double LiveHeapBytes() {
  double bytes = 0;
  if (__sanitizer_get_current_allocated_bytes != nullptr) {
    bytes = static_cast<double>(__sanitizer_get_current_allocated_bytes());
  } else {
    const struct mallinfo2 info = mallinfo2();
    bytes = static_cast<double>(info.uordblks + info.hblkhd);
  }
  if (SSystem::SHeapMemory* heap = SSystem::SHeapMemory::GetEngineHeap()) {
    SSystem::SHeapMemory::Statistics stats;
    heap->Validate(&stats);
    bytes += static_cast<double>(stats.nUsedBytes);
  }
  return bytes;
}

double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0;
}

double OpenFiles() {
  std::error_code error;
  double count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); ++it) {
    ++count;
  }
  return count;
}

// A host's machine: it stays for the whole run and runs script after script.
class HostMachine {
 public:
  HostMachine() {
    m_pMachine = new Palimor::PLVirtualMachine;
    m_pMachine->RegisterBuiltinClasses(0);
    m_pContext = new Palimor::PLContext(m_pMachine);
  }
  ~HostMachine() {
    delete m_pContext;
    m_pMachine->Shutdown();
    Palimor::PLObject::Release(m_pMachine);
  }
  HostMachine(const HostMachine&) = delete;
  HostMachine& operator=(const HostMachine&) = delete;

  // Runs source (its single quotes stand for the double quotes of Palimor
  // strings) and answers the text of its `result`, or "!" and the message.
  std::string Run(std::string source) {
    std::replace(source.begin(), source.end(), '\'', '"');
    const SSystem::SString text = ZorvikTest::Utf16(source);
    m_pMachine->RunScriptText(m_pContext, text.GetString(), u"soak.txt");
    return Answer();
  }

 private:
  std::string Answer() {
    if (m_pContext->HasException()) {
      Palimor::PLObject* exception = m_pContext->TakeException();
      SSystem::SString message;
      const bool told = exception != nullptr && exception->ToString(message);
      m_pContext->ReleaseObject(exception);
      m_pContext->ClearException();
      return "!" + (told ? ZorvikTest::Utf8(message) : std::string());
    }
    Palimor::PLObject* value = m_pMachine->GetMember(m_pContext, u"result");
    SSystem::SString answer;
    const bool converted = value != nullptr && value->ToString(answer);
    m_pContext->ReleaseObject(value);
    return converted ? ZorvikTest::Utf8(answer) : "<no result>";
  }

 public:
  // The value named name written as a value record and read back.
  bool RoundTrip(const char16_t* name) {
    Palimor::PLObject* value = m_pMachine->GetMember(m_pContext, name);
    SSystem::SSmartBuffer buffer;
    const bool written = Palimor::PLObject::WriteValueRecord(value, m_pContext, &buffer) == 0;
    m_pContext->ReleaseObject(value);
    buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
    Palimor::PLObject* read = Palimor::PLObject::ReadValueRecord(m_pContext, &buffer);
    const bool ok = written && read != nullptr;
    m_pContext->ReleaseObject(read);
    return ok;
  }
  int32_t ClassCount() { return m_pMachine->GetRegistry().GetCount(); }
  // Runs a program prepared once, as a host runs its program again and
  // again; the text of `result` after it, or "!" and the message.
  std::string RunPrepared(Palimor::PLPreparedScript& program) {
    program.GetCode().SetCursor(0);
    m_pContext->RunCode(program.GetCode(), nullptr);
    return Answer();
  }
  Palimor::PLVirtualMachine* GetMachine() const { return m_pMachine; }

 private:
  Palimor::PLVirtualMachine* m_pMachine;
  Palimor::PLContext* m_pContext;
};

// What the host's machine declares once, then runs round after round:
// recursion, arrays, maps and strings that a document's script makes and
// drops.
const char* const kHostDeclarations =
    "var result; var map;"
    "function fib(n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }"
    "function deep(n) { if (n > 0) { return deep(n - 1) + 1; } return 0; }"
    "function add(a, b) { return a + b; }"
    "function build() { var saved = []; var i = 0; while (i < 200) { saved[i] = 'item ' + i; i = i + 1; }"
    "  var m = {}; m.items = saved; m.total = saved.length(); return m; }";
const char* const kHostScript =
    "map = build(); result = \"\" + fib(14) + \",\" + deep(60) + \",\" + add(2, 3) + \",\" + map.total;";

class SoakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    SSystem::SThread::SetStockThreadIdleEnd(200);
    m_pcm = ZorvikTest::WaveFileImage(22050, std::string(22050 * 4, '\x11'), 22050 * 4);
  }
  void TearDown() override {
    SSystem::SThread::SetStockThreadIdleEnd(20000);
    SSystem::Finalize();
  }

  void Round(HostMachine& host, int round) {
    const char* only = std::getenv("ZORVIK_SOAK_PATHS");
    auto on = [only](char path) { return only == nullptr || std::strchr(only, path) != nullptr; };
    if (on('g')) {
      GraphicsRound(round);
    }
    if (on('h')) {
      ASSERT_EQ("377,60,5,200", host.RunPrepared(m_program));
      ASSERT_TRUE(host.RoundTrip(u"map"));
    }
    if (on('o')) {
      OwnMachineRound();
    }
    if (on('q')) {
      QuillasteenRound();
    }
    if (on('m')) {
      MenuRound(round);
    }
    if (on('p')) {
      PoolRound();
    }
  }

  // Graphics started and finished, with sound players opened and closed on
  // what it started.
  void GraphicsRound(int round) {
    ZorvikGL::Initialize();
    const int64_t modes[] = {ZorvikGL::ZGLAudioPlayerInterface::modeOpenStatic,
                             ZorvikGL::ZGLAudioPlayerInterface::modeOpenDynamicOnMemory};
    for (int64_t mode : modes) {
      ZorvikGL::ZGLAudioDecodingPlayer player;
      auto* file = new SSystem::SMemoryReferenceFile(m_pcm.data(), static_cast<unsigned>(m_pcm.size()));
      ASSERT_EQ(0, player.Create(file, true, mode)) << round;
      player.Close();
      // A file no decoder takes, handed over.
      auto* garbage = new SSystem::SMemoryReferenceFile(m_garbage, sizeof m_garbage);
      EXPECT_EQ(1, player.Create(garbage, true, mode));
    }
    ZorvikGL::Finalize();
  }

  // A machine made for one document and dropped with it.
  static void OwnMachineRound() {
    HostMachine own;
    ASSERT_EQ("60", own.Run("var result; function deep(n) { if (n > 0) { return deep(n - 1) + 1; } return 0; } "
                            "result = deep(60);"));
  }

  static void QuillasteenRound() {
    auto* machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0));
    {
      QuillasteenTest::MemoryModuleManager manager;
      QuillasteenTest::Listener listener;
      QuillasteenGL::QGLKernel kernel;
      kernel.Attach(machine, nullptr, &manager);
      ASSERT_NE(nullptr, kernel.AddProcessor(u"QuillasteenGL::QGLEpicCoreProcessor"));
      kernel.SetErrorListener(&listener);
      Palimor::PLContext* context = kernel.GetContext();
      context->ReleaseObject(machine->CreateMember(context, u"n", context->NewNumber(0)));
      manager.files["main"] = QuillasteenTest::Module(
          "<eval src=\"n = 0\"/><while cond=\"n &lt; 50\"><eval src=\"n = n + 1\"/></while>"
          "<trace text=\"n=%(n)\"/>");
      ASSERT_NE(nullptr, kernel.CreateThread(u"main", nullptr, nullptr, u"main"));
      for (int turn = 0; turn < 200 && kernel.GetThreadCount() > 0; ++turn) {
        kernel.ExecuteThreads();
      }
      EXPECT_EQ(0u, kernel.GetThreadCount());
      ASSERT_EQ(1u, listener.warnings.size());
      EXPECT_EQ("n=50", listener.warnings[0]);
    }
    machine->Shutdown();
    Palimor::PLObject::Release(machine);
  }

  // A menu of a command name no earlier round used, built and dropped.
  static void MenuRound(int round) {
    const SSystem::SString name = ZorvikTest::Utf16("SOAK_COMMAND_" + std::to_string(round));
    const ZorvikGL::ZGLWindowMenuRow rows[] = {
        {0, 1, u"Open", u"SOAK_OPEN", nullptr, 0, 0, 0},
        {0, 2, u"Once", name.GetString(), nullptr, 0, 0, 0},
    };
    ZorvikGL::ZGLWindowMenu menu;
    menu.AddMenuItems(menu.m_arrayItems, rows, 2);
    menu.m_hMenu = menu.BuildMenuHandle(menu.m_arrayItems, true);
    menu.DeleteMenu();
  }

  // Fifty clients' worth of pooled work at once, then quiet.
  static void PoolRound() {
    constexpr int kClients = 50;
    struct Burst {
      std::atomic<int> arrived{0};
      SSystem::SSignalEvent go;
    } burst;
    burst.go.Create(true);
    for (int i = 0; i < kClients; ++i) {
      ASSERT_NE(nullptr, SSystem::SThread::BeginStockThread(
                             [](void* data) {
                               auto* b = static_cast<Burst*>(data);
                               b->arrived.fetch_add(1);
                               b->go.Wait(10000);
                             },
                             &burst));
    }
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return burst.arrived == kClients; }));
    burst.go.SetSignal();
    ASSERT_TRUE(ZorvikTest::WaitUntil(
        [] { return __atomic_load_n(&SSystem::SThread::m_countRunningStockThread, __ATOMIC_ACQUIRE) == 0; }));
  }

  Sample Take(HostMachine& host) {
    // The pool's parked threads end after their quiet time; threads that
    // have finished their work (players', the pool's) take a moment to be
    // gone from the process.
    ZorvikTest::WaitUntil([] {
      SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
      return SSystem::SThread::m_countStockedThread == 0;
    });
    ZorvikTest::WaitUntil([this] { return ZorvikTest::CountProcessThreads() <= m_fewestThreads; },
                          std::chrono::seconds(2));
    m_fewestThreads = std::min(m_fewestThreads, ZorvikTest::CountProcessThreads());
    Sample sample;
    sample.liveBytes = LiveHeapBytes();
    sample.residentBytes = ResidentBytes();
    sample.threads = ZorvikTest::CountProcessThreads();
    sample.openFiles = OpenFiles();
    sample.classes = host.ClassCount() + ZorvikGL::ZGLObject::m_mapNewObjectFunc->GetLength();
    sample.commandNames = ZorvikGL::ZGLWindowMenu::GetHeldCommandNameCount();
    return sample;
  }

  int m_fewestThreads = 1 << 20;
  Palimor::PLPreparedScript m_program;
  std::string m_pcm;
  char m_garbage[512] = {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'};
};

TEST_F(SoakTest, LongRunningPathsStayFlat) {
  const char* configured = std::getenv("ZORVIK_SOAK_SECONDS");
  const double seconds = configured != nullptr ? std::max(2.0, std::atof(configured)) : 20.0;
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  HostMachine host;
  ASSERT_EQ("null", host.Run(kHostDeclarations));
  ASSERT_EQ(0, m_program.Prepare(host.GetMachine(), ZorvikTest::Utf16(kHostScript).GetString()));
  Sample low;
  Sample high;
  int round = 0;
  // The warm-up: a quarter of the time, and at least three rounds.
  Sample warm;
  int warmRounds = 0;
  while (elapsed() < seconds || round < 6) {
    Round(host, round);
    if (HasFatalFailure()) {
      return;
    }
    const Sample sample = Take(host);
    ++round;
    if (warmRounds != 0) {
      for (const Measure& measure : kMeasures) {
        low.*measure.field = std::min(low.*measure.field, sample.*measure.field);
        high.*measure.field = std::max(high.*measure.field, sample.*measure.field);
      }
    } else if (round >= 3 && elapsed() >= seconds / 4) {
      warmRounds = round;
      warm = low = high = sample;
    }
  }
  ASSERT_GT(warmRounds, 0);
  ASSERT_GT(round, warmRounds);
  std::printf("soak: %d rounds in %.1f s, warm after %d\n", round, elapsed(), warmRounds);
  for (const Measure& measure : kMeasures) {
    const double bound = warm.*measure.field * 1.05 + measure.slack;
    std::printf("soak: %-20s warm %.0f, after %.0f to %.0f (bound %.0f)\n", measure.name, warm.*measure.field,
                low.*measure.field, high.*measure.field, bound);
    if (measure.bounded || std::getenv("ZORVIK_SOAK_RESIDENT") != nullptr) {
      EXPECT_LE(high.*measure.field, bound) << measure.name;
    }
  }
}

}  // namespace
