// A plug-in library of the environment machine tests. Every call it gets is
// appended as a line to the file its "arg" names, so the test reads them
// after the library has gone. Its native shares its name with one of the
// engine's, so the test sees which one the machine binds.
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/script_vm/qys_plugin_interface.h"

#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_logPath;

void TestPluginLog(const std::string& line) {
  if (g_logPath.empty()) {
    return;
  }
  if (FILE* file = std::fopen(g_logPath.c_str(), "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

std::string TestPluginNarrow(const char16_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) {
    out += static_cast<char>(*text < 0x80 ? *text : '?');
  }
  return out;
}

void TestPluginInitialize(QYSZorvik2::EnvironmentVM*, const char16_t* argument) {
  g_logPath = TestPluginNarrow(argument);
  TestPluginLog("initialize");
}

void TestPluginRelease() { TestPluginLog("release"); }

void TestPluginAttachModule(QYSZorvik2::EnvironmentVM*, int32_t index, QYSZorvik2::ExecutableModule*) {
  TestPluginLog("attach module " + std::to_string(index));
}

void TestPluginDetachModule(QYSZorvik2::EnvironmentVM*, int32_t index, QYSZorvik2::ExecutableModule*) {
  TestPluginLog("detach module " + std::to_string(index));
}

void TestPluginAttachThread(QYSZorvik2::EnvironmentVM*, QYSZorvik2::ThreadObject*) {
  TestPluginLog("attach thread");
}

void TestPluginDetachThread(QYSZorvik2::EnvironmentVM*, QYSZorvik2::ThreadObject*) {
  TestPluginLog("detach thread");
}

uint32_t TestPluginBreak(QYSZorvik2::EnvironmentVM*, QYSZorvik2Processor::Context*, uint32_t flags) {
  TestPluginLog("break");
  return flags & ~0x40000000u;
}

uint8_t TestPluginException(QYSZorvik2::EnvironmentVM*, QYSZorvik2Processor::Context*,
                            const char16_t* message) {
  TestPluginLog("exception " + TestPluginNarrow(message));
  return 1;
}

ZVM_PLUGIN_INTERFACE g_testPluginRecord = {
    TestPluginInitialize,   TestPluginRelease,      TestPluginAttachModule, TestPluginDetachModule,
    TestPluginAttachThread, TestPluginDetachThread, TestPluginBreak,        TestPluginException,
};

}  // namespace

TEST_PLUGIN_EXPORT ZVM_PLUGIN_INTERFACE* ZVM_PLUGIN_ENTRYPOINT(uint32_t version) {
  // The log is not known yet: the version comes back through the record's
  // use (a wrong one gets no record).
  return version == ZVM_PLUGIN_VERSION ? &g_testPluginRecord : nullptr;
}

// Register 0 (acc) is the first word of a context.
TEST_PLUGIN_EXPORT const char16_t* qys_nakedcall_SSystem_Environment_IsEnabledZorvik2JITCompiler(
    QYSZorvik2Processor::Context* context, uint64_t*) {
  reinterpret_cast<uint64_t*>(context)[0] = 0x5151;
  return nullptr;
}
