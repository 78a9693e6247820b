// The environment machine: a program started from an environment document,
// and plug-in libraries built by the tests, loaded from the application's
// folder.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/script_vm/qys_environment_vm.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_environment_interface.h"
#include "common/system/transfer_user.h"
#include "common/system/zcl_crc32.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/bitmap_font_writer.h"
#include "common/zorvikgl/render3d/zgl_opengl_settings.h"
#include "common/zorvikgl/zgl_bitmap_font_loader.h"
#include "common/zorvikgl/zgl_font.h"
#include "linux/platform/pf_ui.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "support/qys_script_program.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"

namespace {

using namespace QYSZorvik2Processor;
using QYSZorvik2::EnvironmentVM;
using ZorvikTest::At;
using ZorvikTest::ScriptProgram;

struct AppModule {
  bool withMain = true;
  bool withStatic = false;
  uint64_t staticResult = 0;
};

// main returns the first unit of its argument text plus 1000; the static
// initialiser returns staticResult.
std::vector<uint8_t> BuildAppModule(const AppModule& shape) {
  ScriptProgram program;
  const ScriptProgram::Label main = program.Function(u"main");
  program.code.Load(TYPE_64, 1, At(REG_SP, 8));
  program.code.Load(TYPE_UINT16, 2, At(1));
  program.code.MoveImmediate(REG_ACC, 1000);
  program.code.Op2(OP_ADD, REG_ACC, 2);
  program.code.Ret();
  const ScriptProgram::Label init = program.Function(u"static");
  program.code.MoveImmediate(REG_ACC, shape.staticResult);
  program.code.Ret();
  std::vector<uint8_t> bytes = program.Build();
  // The header names the entries by code offset.
  program.writer.main = shape.withMain ? program.OffsetOf(main) : 0xFFFFFFFF;
  program.writer.staticInitialize = shape.withStatic ? program.OffsetOf(init) : 0xFFFFFFFF;
  return program.Build();
}

void EnvWriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

void EnvWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::u16string EnvWide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string EnvReadLog(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class EnvironmentMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    Initialize();
    for (const char* name : {"qys_test_plugin.so", "qys_test_plugin_bare.so"}) {
      std::filesystem::copy_file(std::string(ZORVIK_TEST_PLUGIN_DIR) + "/" + name, m_folder / name);
    }
    m_log = m_folder / "plugin.log";
  }

  void TearDown() override { Finalize(); }

  // An environment document in the folder; module is written as app.qym
  // and named by "script\src" unless src is false.
  std::string Document(const std::string& body, const AppModule& shape = {}, bool src = true) {
    EnvWriteFile(m_folder / "app.qym", BuildAppModule(shape));
    const std::string head = src ? "<script src=\"" + (m_folder / "app.qym") + "\">" : "<script>";
    const std::string path = m_folder / "environment.xml";
    EnvWriteFile(path, head + body + "</script>");
    return path;
  }

  std::string PluginElements() {
    return "<module file=\"qys_test_plugin.so\" arg=\"" + m_log +
           "\"/><module file=\"qys_test_plugin_bare.so\"/>";
  }

  ZorvikTest::TempDirectory m_folder;
  std::string m_log;
};

TEST_F(EnvironmentMachine, AProgramRunsFromItsEnvironmentDocument) {
  auto machine = std::make_unique<EnvironmentVM>();
  EXPECT_EQ(machine->LoadModule(nullptr), 1) << "before the environment is open";
  ASSERT_EQ(machine->OpenEnvironmentFile(EnvWide(Document("", {.withStatic = true})).c_str()), 0);
  EXPECT_EQ(machine->GetState(), EnvironmentVM::STATE_OPEN);
  ASSERT_EQ(machine->LoadModule(nullptr), 0);
  EXPECT_EQ(machine->GetState(), EnvironmentVM::STATE_LOADED);
  EXPECT_EQ(machine->RunMain(u"x"), 1) << "main before the static initialiser";
  EXPECT_EQ(machine->StaticInitialize(), 0);
  EXPECT_EQ(machine->GetState(), EnvironmentVM::STATE_READY);
  EXPECT_EQ(machine->RunMain(u"hello"), 0);
  EXPECT_EQ(machine->GetState(), EnvironmentVM::STATE_MAIN_FINISHED);
  EXPECT_EQ(machine->GetExitValue(), 1000u + u'h');
  EXPECT_EQ(machine->UnloadModule(), 0);
  EXPECT_EQ(machine->GetState(), EnvironmentVM::STATE_OPEN);
  EXPECT_TRUE(machine->GetErrorText().IsEmpty());
}

TEST_F(EnvironmentMachine, StartUpFailuresGiveTheirCodesAndTexts) {
  {
    // A document that does not parse: its code and text.
    EnvironmentVM machine;
    const std::string path = m_folder / "broken.xml";
    EnvWriteFile(path, "<script><vm");
    EXPECT_NE(machine.OpenEnvironmentFile(EnvWide(path).c_str()), 0);
    EXPECT_EQ(machine.GetErrorText(), SSystem::SString(u"仮想マシン環境の読み込みに失敗しました"));
    EXPECT_EQ(machine.GetState(), EnvironmentVM::STATE_CREATED);
  }
  {
    // No "script\src": the module does not load.
    EnvironmentVM machine;
    ASSERT_EQ(machine.OpenEnvironmentFile(EnvWide(Document("", {}, false)).c_str()), 0);
    EXPECT_EQ(machine.LoadModule(nullptr), 1);
    EXPECT_EQ(machine.GetErrorText(), SSystem::SString(u"モジュールの読み込みに失敗しました"));
  }
  {
    // A static initialiser that returns 5 keeps the machine from main.
    EnvironmentVM machine;
    ASSERT_EQ(machine.OpenEnvironmentFile(
                  EnvWide(Document("", {.withStatic = true, .staticResult = 5})).c_str()),
              0);
    ASSERT_EQ(machine.LoadModule(nullptr), 0);
    EXPECT_EQ(machine.StaticInitialize(), 5);
    EXPECT_EQ(machine.GetState(), EnvironmentVM::STATE_LOADED);
    EXPECT_EQ(machine.RunMain(u""), 1);
  }
  {
    // Run of a module without main: 0, finished, nothing called.
    EnvironmentVM machine;
    ASSERT_EQ(machine.OpenEnvironmentFile(EnvWide(Document("", {.withMain = false})).c_str()), 0);
    ASSERT_EQ(machine.LoadModule(nullptr), 0);
    EXPECT_EQ(machine.Run(u"a"), 0);
    EXPECT_EQ(machine.GetState(), EnvironmentVM::STATE_MAIN_FINISHED);
  }
}

// The first machine becomes the default environment; a second one neither
// takes it nor, going, clears it.
TEST_F(EnvironmentMachine, OnlyTheFirstMachineBecomesTheDefaultEnvironment) {
  SSystem::SEnvironmentInterface* before = SSystem::SEnvironmentInterface::m_pDefault.load();
  auto first = std::make_unique<EnvironmentVM>();
  first->AttachEnvironment();
  SSystem::SEnvironmentInterface* expected =
      before != nullptr ? before : static_cast<SSystem::SEnvironment*>(first.get());
  EXPECT_EQ(SSystem::SEnvironmentInterface::m_pDefault.load(), expected);
  {
    EnvironmentVM second;
    second.AttachEnvironment();
    EXPECT_EQ(SSystem::SEnvironmentInterface::m_pDefault.load(), expected);
  }
  EXPECT_EQ(SSystem::SEnvironmentInterface::m_pDefault.load(), expected);
  first.reset();
  EXPECT_EQ(SSystem::SEnvironmentInterface::m_pDefault.load(), before);
}

TEST_F(EnvironmentMachine, WithoutPlugInsABreakStaysUnserved) {
  EnvironmentVM machine;
  Context context(0);
  EXPECT_EQ(machine.OnBreak(&context, FLAG_BREAK), FLAG_BREAK);
}

class PlugInBoxes : public ZPlatform::UserInterfaceSink {
 public:
  PlugInBoxes() { m_previous = ZPlatform::SetUserInterfaceSink(this); }
  ~PlugInBoxes() override { ZPlatform::SetUserInterfaceSink(m_previous); }
  int MessageBox(const char*, const char*, int, void*) override {
    ++count;
    return ZPlatform::kAnswerOK;
  }
  int count = 0;

 private:
  ZPlatform::UserInterfaceSink* m_previous = nullptr;
};

// The plug-in sees its entry point, its "arg", modules and threads coming
// and going, breaks and unhandled exceptions, in order; it is released before
// its library closes. Its native is bound before the engine's own, and a
// library without entry point still lends its exports.
TEST_F(EnvironmentMachine, PlugInsHookIntoTheMachineAndLendTheirExports) {
  auto machine = std::make_unique<EnvironmentVM>();
  ASSERT_EQ(machine->OpenEnvironmentFile(EnvWide(Document(PluginElements())).c_str()), 0);
  ASSERT_EQ(machine->GetPluginCount(), 2u);
  EXPECT_NE(machine->GetPlugin(0)->GetRecord(), nullptr);
  EXPECT_EQ(machine->GetPlugin(1)->GetRecord(), nullptr);
  ASSERT_EQ(machine->LoadModule(nullptr), 0);
  const int32_t index = machine->GetModule().index;

  void* answer = machine->FindExport(u"qys_nakedcall_TestBare_Answer");
  ASSERT_NE(answer, nullptr);
  Context context(0);
  reinterpret_cast<SysCallFunction>(answer)(&context, nullptr);
  EXPECT_EQ(context.regs[REG_ACC], 77u);
  const auto bound = machine->FindNative(u"SSystem::Environment::IsEnabledZorvik2JITCompiler");
  ASSERT_NE(bound, nullptr);
  bound(&context, nullptr);
  EXPECT_EQ(context.regs[REG_ACC], 0x5151u) << "the plug-in's native comes first";

  EXPECT_EQ(machine->OnBreak(&context, FLAG_BREAK | 0x8), 0x8u);
  PlugInBoxes boxes;
  machine->ReportException(machine->main_thread, u"boom");
  EXPECT_EQ(boxes.count, 0) << "the plug-in handled the report";

  ASSERT_EQ(machine->Run(u"z"), 0);
  machine.reset();
  const std::string log = EnvReadLog(m_log);
  const std::string index16 = std::to_string(index);
  const std::vector<std::string> order = {"initialize\n",
                                          "attach thread\n",
                                          "attach module " + index16 + "\n",
                                          "break\n",
                                          "exception boom\n",
                                          "detach module " + index16 + "\n",
                                          "detach thread\n",
                                          "release\n"};
  size_t at = 0;
  for (const std::string& line : order) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "in\n" << log;
    at = found + line.size();
  }
  EXPECT_EQ(log.rfind("release\n"), log.size() - 8) << "released last";
}

// Plug-ins load by plain file name from the application's folder only.
TEST_F(EnvironmentMachine, PlugInsOutsideTheApplicationsFolderAreRefused) {
  const std::string outside = std::string(ZORVIK_TEST_PLUGIN_DIR) + "/qys_test_plugin_bare.so";
  const std::vector<std::string> refused = {
      outside, "../qys_test_plugin_bare.so", "sub/qys_test_plugin_bare.so",
      "file://" + outside, "http://127.0.0.1/qys_test_plugin_bare.so", "C:qys_test_plugin_bare.so",
      "sub\\qys_test_plugin_bare.so", "..", "."};
  std::string body;
  for (const std::string& name : refused) {
    body += "<module file=\"" + name + "\"/>";
  }
  ZorvikTest::TraceCapture trace;
  EnvironmentVM machine;
  ASSERT_EQ(machine.OpenEnvironmentFile(EnvWide(Document(body)).c_str()), 0);
  EXPECT_EQ(machine.GetPluginCount(), 0u);
  for (const std::string& name : refused) {
    EXPECT_TRUE(trace.Contains("plug-in '" + name + "' refused")) << name;
  }
  EXPECT_EQ(machine.FindExport(u"qys_nakedcall_TestBare_Answer"), nullptr);
}

// The "opengl" section: exact switch texts, decimal limits and a program
// cache that must open and be shorter than 4 MiB.
TEST_F(EnvironmentMachine, TheOpenGLSectionSetsTheDeviceSettings) {
  ZorvikGL::ResetOpenGLSettings();
  EnvWriteFile(m_folder / "big.cache", std::string(0x400000, 'p'));
  EnvWriteFile(m_folder / "small.cache", std::string(0x3FFFFF, 'p'));
  ZorvikTest::TraceCapture trace;
  {
    EnvironmentVM machine;
    ASSERT_EQ(machine.OpenEnvironmentFile(
                  EnvWide(Document("<opengl any_thread=\"disabled\" gl2_0=\"Disabled\" "
                                "std_phong_shader=\"enabled\" normal_mapping=\"enabled\" "
                                "limit_bone=\"20\" limit_light=\"x\" program_cache=\"" +
                                (m_folder / "big.cache") + "\" program_ver=\"3\"/>"))
                      .c_str()),
              0);
  }
  const ZorvikGL::ZGLOpenGLSettings& settings = ZorvikGL::GetOpenGLSettings();
  EXPECT_EQ(settings.disableAnyThread, 1);
  EXPECT_EQ(settings.disableGL2_0, 0) << "another case leaves the switch";
  EXPECT_EQ(settings.disableStdPhongShader, 0);
  EXPECT_EQ(settings.disableStdGouraudShader, 1);
  // The device's switches are the same ones.
  EXPECT_EQ(ZorvikGL::ZGLOpenGLContext::m_disable_create_std_phong_shader, 0);
  EXPECT_EQ(ZorvikGL::ZGLOpenGLContext::m_disable_create_std_gouraud_shader, 1);
  EXPECT_EQ(settings.defaultShader.normalTexturesOff, 0);
  EXPECT_EQ(settings.defaultShader.limitBone, 20);
  EXPECT_EQ(settings.defaultShader.limitLight, 2) << "not a number";
  EXPECT_EQ(settings.defaultShader.limitShadowMap, 6);
  EXPECT_TRUE(settings.programCachePath.empty());
  EXPECT_TRUE(trace.Contains("failed to open OpenGL program chache '" + (m_folder / "big.cache") + "'."));
  {
    EnvironmentVM machine;
    ASSERT_EQ(machine.OpenEnvironmentFile(
                  EnvWide(Document("<opengl program_cache=\"" + (m_folder / "small.cache") +
                                "\" program_ver=\"3\"/>"))
                      .c_str()),
              0);
  }
  EXPECT_EQ(settings.programCachePath, EnvWide(m_folder / "small.cache"));
  EXPECT_EQ(settings.programCacheVersion, 3);
  ZorvikGL::ResetOpenGLSettings();
}

// The fonts section: remaps with both faces, bitmap fonts stocked under
// their names with the glyph cache of "cache_kb" (64 KB pages, at least 2;
// 4096 KB by default); fonts that do not open or load are traced and
// skipped; other children are ignored.
TEST_F(EnvironmentMachine, TheFontsSectionRemapsFacesAndStocksBitmapFonts) {
  font_test::BitmapFontWriter writer;
  font_test::BitmapFontEntry entry;
  entry.index = {{'a', writer.AddGlyph({5, 1, 2, 4, 3, std::vector<uint8_t>(12, 0x80)})}};
  writer.AddEntry(entry);
  const std::string font = m_folder / "pixel.bin";
  EnvWriteFile(font, writer.Build());
  const std::string text = m_folder / "text.txt";
  EnvWriteFile(text, std::string("not a font"));
  const std::string missing = m_folder / "none.bin";
  ZorvikTest::TraceCapture trace;
  {
    EnvironmentVM machine;
    ASSERT_EQ(machine.OpenEnvironmentFile(
                  EnvWide(Document("<fonts><filter in=\"Old Face\" out=\"New Face\"/>"
                                   "<filter in=\"Half Face\"/><other in=\"Other\" out=\"x\"/>"
                                   "<file name=\"Env Small\" path=\"" + font + "\" cache_kb=\"100\"/>"
                                   "<file name=\"Env Default\" path=\"" + font + "\"/>"
                                   "<file name=\"Env Large\" path=\"" + font + "\" cache_kb=\"1000\"/>"
                                   "<file name=\"Env Missing\" path=\"" + missing + "\"/>"
                                   "<file name=\"Env Text\" path=\"" + text + "\"/>"
                                   "<file path=\"" + font + "\"/></fonts>"))
                      .c_str()),
              0);
  }
  EXPECT_EQ(ZorvikGL::ZGLFont::ResolveFontRemap(u"Old Face"), SSystem::SString(u"New Face"));
  EXPECT_EQ(ZorvikGL::ZGLFont::ResolveFontRemap(u"Half Face"), SSystem::SString(u"Half Face"));
  EXPECT_EQ(ZorvikGL::ZGLFont::ResolveFontRemap(u"Other"), SSystem::SString(u"Other"));
  {
    SSystem::SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    ASSERT_NE(ZorvikGL::ZGLFont::m_pFontStock, nullptr);
    const struct {
      const char16_t* name;
      unsigned pages;
    } kStocked[] = {{u"Env Small", 2}, {u"Env Default", 64}, {u"Env Large", 15}};
    for (const auto& stocked : kStocked) {
      auto* loader = vkl_cast<ZorvikGL::ZGLBitmapFontLoader>(ZorvikGL::ZGLFont::m_pFontStock->GetAs(stocked.name));
      ASSERT_NE(loader, nullptr);
      EXPECT_EQ(loader->GetPageLimit(), stocked.pages);
    }
    EXPECT_EQ(ZorvikGL::ZGLFont::m_pFontStock->GetAs(u"Env Missing"), nullptr);
    EXPECT_EQ(ZorvikGL::ZGLFont::m_pFontStock->GetAs(u"Env Text"), nullptr);
    EXPECT_EQ(ZorvikGL::ZGLFont::m_pFontStock->GetLength(), 3u);
  }
  EXPECT_TRUE(trace.Contains("failed to open bitmap font '" + missing + "'\n"));
  EXPECT_TRUE(trace.Contains("failed to load bitmap font '" + text + "'\n"));
  ZorvikGL::ZGLFont::DeleteFontTables();
}

// The sound section: each value that is missing or not a number takes its
// default; a document with one starts as any other.
TEST_F(EnvironmentMachine, TheSoundSectionGivesTheOutputFormat) {
  const struct {
    const char* element;
    uint32_t frequency;
    uint32_t channels;
    uint32_t bits;
  } kCases[] = {
      {"<sound channels=\"x\"/>", 44100, 2, 16},
      {"<sound/>", 44100, 2, 16},
      {"<sound frequency=\"22050\" channels=\"1\" bits_per_sample=\"8\"/>", 22050, 1, 8},
      {"<sound frequency=\"48000x\" bits_per_sample=\"24\"/>", 44100, 2, 24},
  };
  for (const auto& c : kCases) {
    SSystem::SXMLDocument document;
    const std::string text = c.element;
    ASSERT_EQ(document.ReadDocument(text.data(), text.size(), nullptr), 0) << c.element;
    SSystem::SXMLDocument* element = document.m_arrayChildren[0];
    const ZorvikGL::ZGLSoundFormat format = EnvironmentVM::SoundFormatOf(*element);
    EXPECT_EQ(format.format, ZorvikGL::formatSoundLinearPCM) << c.element;
    EXPECT_EQ(format.frequency, c.frequency) << c.element;
    EXPECT_EQ(format.channels, c.channels) << c.element;
    EXPECT_EQ(format.bitsPerSample, c.bits) << c.element;
  }
  EnvironmentVM machine;
  ASSERT_EQ(machine.OpenEnvironmentFile(EnvWide(Document("<sound frequency=\"22050\"/>")).c_str()), 0);
  ASSERT_EQ(machine.LoadModule(nullptr), 0);
  EXPECT_EQ(machine.Run(u"s"), 0);
  EXPECT_EQ(machine.GetExitValue(), 1000u + u's');
}

// The environment reads its own sections of the document (the save
// directory is made) and hands the machine what it does not know, from the
// dynamic document too.
TEST_F(EnvironmentMachine, TheEnvironmentReadsItsSectionsAndHandsOverTheRest) {
  ZorvikGL::ResetOpenGLSettings();
  const std::string dynamic = m_folder / "dynamic.xml";
  EnvWriteFile(dynamic, "<veldrin><opengl limit_bone=\"7\"/></veldrin>");
  const std::string saves = m_folder / "saves";
  {
    EnvironmentVM machine;
    const std::string body = "<save_dir path=\"" + saves + "\"/><opengl limit_light=\"5\"/>";
    std::string path = Document(body);
    // The root names the dynamic document.
    std::string text = EnvReadLog(path);
    text.replace(text.find("<script "), 8, "<script dynamic_env=\"" + dynamic + "\" ");
    EnvWriteFile(path, text);
    ASSERT_EQ(machine.OpenEnvironmentFile(EnvWide(path).c_str()), 0);
    ASSERT_EQ(machine.LoadModule(nullptr), 0);
    EXPECT_EQ(machine.Run(u"a"), 0);
    EXPECT_EQ(machine.GetExitValue(), 1000u + u'a');
  }
  EXPECT_TRUE(std::filesystem::is_directory(saves));
  const ZorvikGL::ZGLOpenGLSettings& settings = ZorvikGL::GetOpenGLSettings();
  EXPECT_EQ(settings.defaultShader.limitLight, 5);
  EXPECT_EQ(settings.defaultShader.limitBone, 7) << "from the dynamic document";
  ZorvikGL::ResetOpenGLSettings();
}

// Before the machine starts, the update check runs when the document asks
// for one, and the archives it names are fetched, after asking unless
// "online\no_confirm" is exactly "true"; a start they stop leaves no error
// text and no machine.
TEST_F(EnvironmentMachine, TheUpdateCheckAndTheDownloadComeBeforeTheStart) {
  EnvWriteFile(m_folder / "app.qym", BuildAppModule({}));
  const std::string src = "src=\"" + (m_folder / "app.qym") + "\"";
  const std::string versions = m_folder / "versions.xml";
  EnvWriteFile(versions, std::string("<versions><package condition='true' display_name='Always'>"
                                     "<file size='4096'/></package></versions>"));
  const std::string update = "<update version='100' url='" + versions +
                             "' must_update='true' cmd='/bin/true %(url)'";
  std::vector<uint8_t> bytes(5000);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(i * 13);
  }
  const std::string source = m_folder / "source.bin";
  EnvWriteFile(source, bytes);
  ZorvikCL::CRC32Context crc;
  crc.UpdateCRC32(bytes.data(), static_cast<unsigned>(bytes.size()));
  char crcText[16];
  std::snprintf(crcText, sizeof crcText, "%08X", crc.GetCRC32());
  const std::string save = m_folder / "save";
  const std::string files = "<save_dir path='" + save + "'/><file path='" + save + "/data'><file path='" +
                            source + "' crc='" + crcText + "' size='5000'/></file>";
  const struct {
    const char* what;
    std::string document;
    int result;
    size_t boxes;
    bool copied;
  } kCases[] = {
      {"a required update declined", "<script " + src + ">" + update + " auto_check='true'/></script>", 2, 1,
       false},
      {"no automatic check", "<script " + src + ">" + update + "/></script>", 0, 0, false},
      {"download declined", "<script " + src + ">" + files + "<online no_confirm='True'/></script>", 2, 1,
       false},
      {"download without asking", "<script " + src + ">" + files + "<online no_confirm='true'/></script>", 0, 0,
       true},
      {"download without asking, older name",
       "<veldrin " + src + ">" + files + "<online no_confirm='true'/></veldrin>", 0, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(save);
    std::string text = c.document;
    SSystem::SMemoryReferenceFile file(text.data(), static_cast<unsigned>(text.size()));
    ZorvikTest::TransferUser user;
    user.answers = {SSystem::MB_RESULT_CANCEL};
    EnvironmentVM machine;
    EXPECT_EQ(machine.OpenEnvironment(&file, &user), c.result);
    EXPECT_EQ(user.boxes.size(), c.boxes);
    EXPECT_EQ(machine.GetErrorText().GetLength(), 0u);
    EXPECT_EQ(std::filesystem::exists(save + "/data/source.bin"), c.copied);
    if (c.result != 0) {
      EXPECT_EQ(machine.GetState(), EnvironmentVM::STATE_CREATED);
      continue;
    }
    ASSERT_EQ(machine.GetState(), EnvironmentVM::STATE_OPEN);
    ASSERT_EQ(machine.LoadModule(nullptr), 0);
    EXPECT_EQ(machine.Run(u"u"), 0);
    EXPECT_EQ(machine.GetExitValue(), 1000u + u'u');
  }
}

// Answers every box with the given result.
class EnvRequirementAnswer : public ZPlatform::UserInterfaceSink {
 public:
  explicit EnvRequirementAnswer(int answer) : m_answer(answer) {
    m_previous = ZPlatform::SetUserInterfaceSink(this);
  }
  ~EnvRequirementAnswer() override { ZPlatform::SetUserInterfaceSink(m_previous); }
  int MessageBox(const char*, const char*, int, void*) override {
    ++asked;
    return m_answer;
  }
  int asked = 0;

 private:
  int m_answer;
  ZPlatform::UserInterfaceSink* m_previous = nullptr;
};

// More memory than any machine has free: the user is asked, and Cancel
// keeps the application from starting (no error text), OK starts it.
TEST_F(EnvironmentMachine, TheUserMayDeclineToLaunchShortOfRequirements) {
  const std::u16string path = EnvWide(Document("<requirement memory=\"2147483647\"/>"));
  {
    EnvRequirementAnswer cancel(SSystem::MB_RESULT_CANCEL);
    EnvironmentVM machine;
    EXPECT_NE(machine.OpenEnvironmentFile(path.c_str()), 0);
    EXPECT_EQ(cancel.asked, 1);
    EXPECT_TRUE(machine.GetErrorText().IsEmpty());
    EXPECT_NE(machine.GetState(), EnvironmentVM::STATE_OPEN);
    EXPECT_EQ(machine.LoadModule(nullptr), 1);
  }
  EnvRequirementAnswer ok(SSystem::MB_RESULT_OK);
  EnvironmentVM machine;
  ASSERT_EQ(machine.OpenEnvironmentFile(path.c_str()), 0);
  EXPECT_EQ(ok.asked, 1);
  ASSERT_EQ(machine.LoadModule(nullptr), 0);
  EXPECT_EQ(machine.Run(u"b"), 0);
  EXPECT_EQ(machine.GetExitValue(), 1000u + u'b');
}

}  // namespace
