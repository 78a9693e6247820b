// The soak run: the paths a host that runs for days takes again and again
// (graphics started and finished, sound players opened and closed, model
// files, scene documents and forms loaded and dropped, Palimor scripts run
// on a machine that stays and on machines made and dropped, Quillasteen
// threads run to their end, menus of new command names, bursts of pooled
// work, fifty clients of the streaming server logging in and out over
// loopback), round after round for a bounded time. After a warm-up, the live
// heap bytes and the counts of threads, open files, classes and cached
// documents must stay within 5 % (and a small slack) of what they were at
// its end. ZORVIK_SOAK_SECONDS sets the time (20 s by default, the test
// command's short form); scripts/soak.sh runs it for longer on the Release
// build and prints the figures. ZORVIK_SOAK_PATHS narrows a run down to some
// of the paths, by letter: g graphics and players, d documents (model files,
// scenes and forms), h the host machine's program and its value records, o
// machines of their own, q Quillasteen, m menus, p the pool, s the server's
// clients.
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
#include "app/zgl_media_streaming_server.h"
#include "common/system/s_byte_buffer.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_object.h"
#include "common/zorvikglx/sprite/zglx_basic_form.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"
#include "common/zorvikglx/sprite/zglx_resource_manager.h"
#include "linux/zorvikgl/zgl_window_menu.h"
#include "brimsol_test_client.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"
#include "support/thread_count.h"
#include "support/wait_until.h"
#include "common/zorvikgl/render3d/model_file_test_support.h"
#include "common/zorvikgl/render3d/model_test_support.h"
#include "common/zorvikglx/sprite/sprite_test_support.h"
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
  double cachedDocuments = 0;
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
    {"cached documents", &Sample::cachedDocuments, 0, true},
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

// A scene document with an import, styles, a composition and assets, in a
// folder of its own.
const char* const kSceneLibrary = "<scene><compositions><composition id='lc'/></compositions></scene>";
const char* const kSceneDocument =
    "<scene><imports><import src='lib.xml'/></imports>"
    "<styles><item style_id='s1' a='1'/></styles>"
    "<compositions><composition id='c' screen_width='640'><space id='root'/></composition></compositions>"
    "<assets><binary id='b' src='data/b.bin' path='p'/><folder id='f' path='x'><options note='kept'/></folder>"
    "</assets></scene>";

// A form document of styled buttons over image sets, an image and a
// message sprite hosted in the form.
const char* const kFormDocument =
    "<zkt4_basic_form><image_sets><image_set id='s1'><image ref_id='red' frame_id='normal'/></image_set>"
    "<image_set id='s2'><image ref_id='green' frame_id='normal'/></image_set></image_sets>"
    "<resources><image id='red'/><image id='green'/></resources>"
    "<styles><button id='b' imgset='s1' x='50'/></styles>"
    "<forms><form id='main' width='100' height='60'>"
    "<button id='ok' style='b' imgset='s2' x='3' y='4' width='8'/><button style='b' imgset='s1'/>"
    "<message id='say' buffered='1' width='32' height='16'/>"
    "</form></forms></zkt4_basic_form>";

constexpr char kServerPassword[] = "soak password";
constexpr int kServerClients = 50;

// text with its single quotes made double.
std::string Quoted(std::string text) {
  std::replace(text.begin(), text.end(), '\'', '"');
  return text;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A standard model file of one textured mesh under a material, a second
// material without textures, a marker, a pose and the documents.
std::vector<uint8_t> MakeModelFile() {
  ZorvikGL::S3DModelBuffer model;
  ZorvikGL::ZGLImageObject* wood = model_file_test::AddTexture(model, u"wood", 0xFF102030);
  auto* paint = new ZorvikGL::S3DMaterial;
  paint->frontTextures[0] = {wood, SSystem::SString(u"wood"), ZorvikGL::textureDiffusion, 0.5f, 2.0f};
  model.m_libMaterial.AddMaterial(u"paint", paint);
  model.m_libMaterial.AddMaterial(u"plain", new ZorvikGL::S3DMaterial);
  EXPECT_EQ(0, model_test::AddRow(model, 40, paint));
  model_file_test::AddMarkerPoseAndDocuments(model);
  return model_file_test::Save(model);
}

class SoakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    SSystem::SThread::SetStockThreadIdleEnd(200);
    m_pcm = ZorvikTest::WaveFileImage(22050, std::string(22050 * 4, '\x11'), 22050 * 4);
    WriteFile(m_dir / "lib.xml", Quoted(kSceneLibrary));
    WriteFile(m_dir / "data/b.bin", "bee");
    WriteFile(m_dir / "doc.xml", Quoted(kSceneDocument));
    m_manager = std::make_unique<ZorvikGL::S3DCompositionManager>();
    m_manager->SetWritableFolder(SSystem::SString((m_dir / "writable").c_str()).GetString());
  }
  void TearDown() override {
    if (m_server) {
      m_server->Close();
      m_server.reset();
    }
    m_manager.reset();
    SSystem::SThread::SetStockThreadIdleEnd(20000);
    SSystem::Finalize();
  }

  void Round(HostMachine& host, int round) {
    const char* only = std::getenv("ZORVIK_SOAK_PATHS");
    auto on = [only](char path) { return only == nullptr || std::strchr(only, path) != nullptr; };
    if (on('g')) {
      GraphicsRound(round);
    }
    if (on('d')) {
      DocumentsRound();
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
    if (on('s')) {
      ServerRound();
    }
  }

  // Documents a host loads and drops, on graphics started for them: a model
  // file, a scene document and a form document.
  void DocumentsRound() {
    ZorvikGL::Initialize();
    sprite_test::WarmFontConfig();
    ModelFileRound();
    SceneRound();
    FormRound();
    ZorvikGL::Finalize();
  }

  void ModelFileRound() {
    if (m_modelFile.empty()) {
      m_modelFile = MakeModelFile();
    }
    ZorvikGL::S3DModelBuffer model;
    ASSERT_EQ(0, model_file_test::Load(model, m_modelFile));
    ASSERT_EQ(1u, model.GetMeshEntryCount());
    ASSERT_NE(nullptr, model.m_libTexture.GetTexture(u"wood", true));
    EXPECT_EQ(m_modelFile, model_file_test::Save(model));
  }

  // The document loaded (its import through the manager's cache), written
  // back and dropped.
  void SceneRound() {
    ZorvikGL::S3DSceneComposer document(m_manager.get());
    ASSERT_EQ(0, document.Load(SSystem::SString((m_dir / "doc.xml").c_str()).GetString()));
    ASSERT_NE(nullptr, document.FindComposition(u"lc", true));
    ASSERT_NE(nullptr, document.GetAssets().GetBinary(u"b"));
    SSystem::SXMLDocument written;
    ASSERT_EQ(0, document.WriteDocument(written, SSystem::SString(m_dir.Path().c_str()).GetString(), nullptr));
  }

  // The form document read, its form built and drawn, all dropped.
  static void FormRound() {
    ZorvikGL::ZGLResourceManager parent;
    parent.SetResource(u"red", sprite_test::MakeImage(8, 8, 0xFFFF0000).release());
    parent.SetResource(u"green", sprite_test::MakeImage(8, 8, 0xFF00FF00).release());
    const std::string text = Quoted(kFormDocument);
    SSystem::SXMLDocument source;
    ASSERT_EQ(0, source.ReadDocument(text.data(), text.size(), nullptr));
    ZorvikGL::ZGLBasicFormParser parser;
    parser.SetParentProducer(&parent);
    ASSERT_EQ(0, parser.ReadDocument(&source));
    std::unique_ptr<ZorvikGL::ZGLBasicForm> form(parser.CreateForm(u"main", nullptr));
    ASSERT_NE(nullptr, form);
    ASSERT_EQ(3u, form->GetItemCount());
    form->FrameUpdate(16);
    ZorvikGL::ZGLDrawImageParamList list;
    form->DrawTo(&list);
    EXPECT_GE(list.GetCount(), 2u);
  }

  // Fifty clients of the streaming server: each connects and logs in with
  // the test client (one at a time, as the server holds few logins waiting),
  // all fifty stay, then all leave at once.
  void ServerRound() {
    if (!m_server) {
      m_server = std::make_unique<ZorvikGL::ZGLMediaStreamingServer>();
      m_server->m_strPassword = kServerPassword;
      m_server->m_nMaxConnection = kServerClients;
      ASSERT_EQ(0, m_server->Open(0, 0));
    }
    const auto port = static_cast<uint16_t>(m_server->GetTCPPort());
    {
      std::vector<std::unique_ptr<BrimsolTest::TestClient>> clients;
      for (int i = 0; i < kServerClients; ++i) {
        clients.push_back(std::make_unique<BrimsolTest::TestClient>());
        ASSERT_TRUE(clients.back()->Connect(port)) << i;
        ASSERT_EQ("100 connected TCP.", clients.back()->LogIn(kServerPassword)) << i;
      }
      ASSERT_EQ(unsigned{kServerClients}, m_server->GetClientCount());
    }
    ASSERT_TRUE(ZorvikTest::WaitUntil([this] { return m_server->GetClientCount() == 0; }));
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
    sample.cachedDocuments = m_manager->GetCachedCount();
    return sample;
  }

  int m_fewestThreads = 1 << 20;
  ZorvikTest::TempDirectory m_dir;
  std::unique_ptr<ZorvikGL::S3DCompositionManager> m_manager;
  std::unique_ptr<ZorvikGL::ZGLMediaStreamingServer> m_server;
  std::vector<uint8_t> m_modelFile;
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
