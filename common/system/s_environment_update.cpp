// SSystem::SEnvironment: the application update check and the hardware
// requirements test.
#include <string>
#include <vector>

#include "common/script_vm/qys_jit_processor_features.h"
#include "common/system/s_environment.h"
#include "common/system/s_language_text.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_platform_services.h"
#include "common/system/zgl_version_downloader.h"
#include "linux/platform/pf_process.h"

namespace SSystem {

namespace {

// Built-in texts: English, then the default (Japanese).
const char16_t kConfirmRequiredMemory[] =
    u"\x1B[en]Not enough memory to launch.\n(recommends : %(0) MB)\nWill you launch?\0"
    u"メモリの空き容量が不足しています。\n（推奨空きメモリサイズ：%(0) MB）\n起動しますか？\0";
const char16_t kConfirmRequiredFeatures[] =
    u"\x1B[en]Not recommended processor features.\n(Will not be enough performance to run)\n"
    u"Will you launch?\0"
    u"CPU が推奨環境の条件を満たしていません。\n（実行に十分なパフォーマンスが得られない可能性があります）\n"
    u"起動しますか？\0";
const char16_t kConfirmUpdateApp[] =
    u"\x1B[en]Will you download following files;\n\n%(0)\0"
    u"以下の更新ファイルをダウンロードしますか？\n\n%(0)\0";

bool IsUpdateSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

SString UpdateNumber(int64_t value) {
  const std::string digits = std::to_string(value);
  return SString(std::u16string(digits.begin(), digits.end()).c_str());
}

// command split into its program (the quoted text when it begins with a
// quote, else its first word) and the arguments of the rest.
std::vector<SString> SplitUpdateCommand(const SString& command) {
  const std::u16string text(command.GetString(), command.GetLength());
  size_t at = 0;
  while (at < text.size() && IsUpdateSpace(text[at])) {
    ++at;
  }
  std::vector<SString> arguments;
  size_t end = at;
  if (at < text.size() && (text[at] == u'"' || text[at] == u'\'')) {
    end = text.find(text[at], at + 1);
    end = end == std::u16string::npos ? text.size() : end;
    arguments.emplace_back(text.substr(at + 1, end - at - 1).c_str());
    end = end < text.size() ? end + 1 : end;
  } else {
    while (end < text.size() && !IsUpdateSpace(text[end])) {
      ++end;
    }
    arguments.emplace_back(text.substr(at, end - at).c_str());
  }
  const SString rest(text.substr(end).c_str());
  for (const std::string& argument : ZPlatform::SplitParameterText(rest.GetMultiByte())) {
    arguments.emplace_back(argument.c_str());
  }
  return arguments;
}

}  // namespace

int SEnvironment::LaunchUpdateCommand() {
  std::vector<SString> arguments = SplitUpdateCommand(m_strUpdateCommand);
  const SString version = UpdateNumber(m_nAppVersion);
  SString::REPLACE_PAIR pairs[] = {{u"%(url)", m_strUpdateURL.GetString()}, {u"%(version)", version.GetString()}};
  SString::SortReplaceTable(pairs, 2);
  std::vector<std::string> argv;
  for (SString& argument : arguments) {
    ExpandPathVariables(argument);
    argv.emplace_back(argument.ReplaceByTable(pairs, 2).GetMultiByte());
  }
  const std::string program = ZPlatform::FindTrustedProgram(argv[0]);
  if (program.empty()) {
    Trace("update command not started: '%s' is no trusted program\n", argv[0].c_str());
    return 0;
  }
  if (IsInTransferFolder(program.c_str())) {
    Trace("update command not started: '%s' is in a folder the transfers write\n", program.c_str());
    return 0;
  }
  argv[0] = program;
  return ZPlatform::StartProgram(argv) ? 2 : 0;
}

int SEnvironment::ConfirmUpdateApp(SProgressiveUserInterface* progress) {
  if (m_strUpdateURL.IsEmpty()) {
    return 0;
  }
  ZorvikGL::ZGLVersionDownloader versions;
  if (versions.Load(m_strUpdateURL.GetString()) != 0) {
    return 0;
  }
  SPointerArray<SXMLDocument> packages;
  if (versions.SelectPackages(packages, m_nAppVersion) == 0) {
    return 0;
  }
  if (!m_bUpdateNoConfirm) {
    SString lines;
    for (unsigned i = 0; i < packages.GetLength(); ++i) {
      ZorvikGL::ZGLVersionDownloader::PACKAGE_INFO info;
      versions.ReadPackage(info, packages[i]);
      SString line;
      line.Format(u"%s (%dfiles, %dKB)\n", info.strDisplayName, static_cast<int64_t>(info.nFileCount),
                  static_cast<int64_t>(info.nTotalSize / 1024));
      lines += line;
    }
    SString text;
    GetEnvironmentText(text, u"ID_CONFIRM_UPDATE_APP", SelectLanguageText(kConfirmUpdateApp));
    SString::REPLACE_PAIR pairs[] = {{u"%(0)", lines.GetString()}, {u"\\n", u"\n"}};
    SString::SortReplaceTable(pairs, 2);
    const SString shown = text.ReplaceByTable(pairs, 2);
    SProgressiveUserInterface& user = progress != nullptr ? *progress : *this;
    if (user.MessageBox(shown.GetString(), m_strAppName.GetString(), MB_KIND_OK_CANCEL) != MB_RESULT_OK) {
      return m_bUpdateRequired ? 2 : 0;
    }
  }
  return LaunchUpdateCommand();
}

int SEnvironment::ConfirmRequirement(const char16_t* id, const char16_t* builtIn,
                                     const char16_t* argument) {
  SString text;
  GetEnvironmentText(text, id, SelectLanguageText(builtIn));
  // A document's text writes its line breaks as backslash-n pairs.
  SString::REPLACE_PAIR pairs[] = {{u"%(0)", argument}, {u"\\n", u"\n"}};
  SString::SortReplaceTable(pairs, 2);
  const SString shown = text.ReplaceByTable(pairs, 2);
  return SSystem::MessageBox(shown.GetString(), m_strAppName.GetString(), MB_KIND_OK_CANCEL,
                    static_cast<const ZorvikGL::ZGLAbstractWindow*>(nullptr)) == MB_RESULT_OK
             ? 0
             : 1;
}

int SEnvironment::CheckRequirements() {
  if (m_nRequiredMemory != 0) {
    // Physical memory: on 64 bits the virtual address space is never short.
    MEMORY_STATUS status = {};
    GetMemoryStatus(status);
    const uint64_t freeMegabytes = status.availablePhysical / 0x100000;
    if (status.availablePhysical != 0 && freeMegabytes < m_nRequiredMemory) {
      const std::string digits = std::to_string(m_nRequiredMemory);
      const SString required(std::u16string(digits.begin(), digits.end()).c_str());
      if (ConfirmRequirement(u"ID_CONFIRM_REQ_MEMORY", kConfirmRequiredMemory, required.GetString()) != 0) {
        return 1;
      }
    }
  }
  if ((m_nRequiredFeatures & ~QYSZorvik2JIT::QueryProcessorFeatures()) != 0 &&
      ConfirmRequirement(u"ID_CONFIRM_REQ_JIT_FEATURES", kConfirmRequiredFeatures, u"") != 0) {
    return 1;
  }
  return 0;
}

}  // namespace SSystem
