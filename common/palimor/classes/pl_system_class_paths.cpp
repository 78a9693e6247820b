// The class "System": the file access paths of the default application
// environment, each checked against the machine's policy before anything
// changes.
#include "common/codec/oxmir_archive_file.h"
#include "common/palimor/classes/pl_system_natives.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/system/s_environment.h"
#include "common/system/s_script_policy.h"

namespace Palimor {
namespace SystemNatives {

const char16_t kEvalDescription[] =
    u"\u3000現在の名前空間で式を評価します。\n"
    u"\u3000コンパイルされた関数のローカル変数は参照できませんが、with 文は反映されます。";
const char16_t kAddReadableFilePathDescription[] =
    u"<desc>\u3000ディレクトリを指定せずにファイルを読み込むときに検索するパスを追加します。<br/>"
    u"\u3000パスには $(CURRENT)、$(APPDATA)、$(DOCUMENTS) のパス変数を含められます"
    u"（getEnvironmentVariables の環境変数は使えません）。<br/>"
    u"\u3000palimor コマンドは $(SCRIPT_DIR) をスクリプトファイルのディレクトリに設定します。</desc>"
    u"<param name=\"path\">追加するパス</param>"
    u"<param name=\"id\">後で removeReadableFilePath で取り除くための識別子（省略可）</param>";
const char16_t kAddReadableStorageFileDescription[] =
    u"<desc>\u3000ファイルを読み込めるアーカイブを追加します。<br/>"
    u"\u3000パスにパス変数は使えませんが、追加済みの読み込みパスにあるアーカイブはディレクトリを省略できます。</desc>"
    u"<param name=\"path\">アーカイブのパス</param>"
    u"<param name=\"id\">後で removeReadableFilePath で取り除くための識別子（省略可）</param>";
const char16_t kRemoveReadableFilePathDescription[] =
    u"<desc>\u3000addReadableFilePath または addReadableStorageFile で追加したものを取り除きます。</desc>"
    u"<param name=\"id\">追加したときの識別子</param>";
const char16_t kSetWritableFilePathDescription[] =
    u"<desc>\u3000書き込みのできるディレクトリを一つ設定します。<br/>"
    u"\u3000以後、書き込むファイルはこのディレクトリの中に限られます。パス変数を含められます。</desc>"
    u"<param name=\"path\">書き込みのできるディレクトリ</param>";
const char16_t kEnableToWriteAllFilePathDescription[] =
    u"\u3000書き込みのできるディレクトリの外への書き込みを許すかどうかを設定します。\n"
    u"\u3000palimor コマンドは既定で許しますが、ほかのホストは禁止することがあります。";

namespace {

// Calls change with the default environment when it is the concrete one
// (held for the call) and answers its truth; false without one.
template <class Change>
PLObject* WithEnvironment(PLContext* context, Change change) {
  SSystem::SEnvironmentInterface::DefaultLease lease;
  SSystem::SEnvironmentInterface* current = lease.Get();
  auto* environment = current != nullptr ? vkl_cast<SSystem::SEnvironment>(current) : nullptr;
  return context->NewBoolean(environment != nullptr && change(*environment));
}

// The id argument: absent or empty is no identifier.
const char16_t* OptionalId(const SSystem::SString& id) { return id.IsEmpty() ? nullptr : id.GetString(); }

}  // namespace

PLObject* AddReadableFilePath(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  return WithEnvironment(context, [&](SSystem::SEnvironment& environment) {
    PLArguments arguments(args, count);
    SSystem::SString path = arguments.GetString(0);
    environment.ExpandPathVariables(path);
    if (!PolicyOf(context)->CheckPath(path.GetString(), false, "System.addReadableFilePath")) {
      return false;
    }
    SSystem::SFileOpener* opener = environment.CreateOffsetOpener(path.GetString(), false);
    if (opener != nullptr) {
      environment.AddOpener(opener, OptionalId(arguments.GetString(1)), nullptr);
    }
    return opener != nullptr;
  });
}

PLObject* AddReadableStorageFile(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  return WithEnvironment(context, [&](SSystem::SEnvironment& environment) {
    PLArguments arguments(args, count);
    SSystem::SString path = arguments.GetString(0);
    if (!PolicyOf(context)->CheckPath(path.GetString(), false, "System.addReadableStorageFile")) {
      return false;
    }
    OXMIR::ZGLArchiveFile* archive = environment.OpenArchive(path.GetString(), nullptr, false, -1, false);
    if (archive != nullptr) {
      environment.AddOpener(archive, OptionalId(arguments.GetString(1)), nullptr);
    }
    return archive != nullptr;
  });
}

// Removing only narrows what scripts reach: no policy question.
PLObject* RemoveReadableFilePath(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  return WithEnvironment(context, [&](SSystem::SEnvironment& environment) {
    environment.RemoveOpener(PLArguments(args, count).GetString(0).GetString());
    return true;
  });
}

PLObject* SetWritableFilePath(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  return WithEnvironment(context, [&](SSystem::SEnvironment& environment) {
    SSystem::SString path = PLArguments(args, count).GetString(0);
    environment.ExpandPathVariables(path);
    if (!PolicyOf(context)->CheckPath(path.GetString(), true, "System.setWritableFilePath")) {
      return false;
    }
    environment.SetCurrentOpener(environment.CreateOffsetOpener(path.GetString(), false));
    environment.AcceptAllFileForWriting(false);
    return true;
  });
}

// Switching writing everywhere off always narrows; switching it on needs the
// policy's permission.
PLObject* EnableToWriteAllFilePath(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  return WithEnvironment(context, [&](SSystem::SEnvironment& environment) {
    bool enable = PLArguments(args, count).GetTruth(0);
    if (enable && !PolicyOf(context)->CheckWriteEverywhere("System.enableToWriteAllFilePath")) {
      return false;
    }
    environment.AcceptAllFileForWriting(enable);
    return true;
  });
}

}  // namespace SystemNatives
}  // namespace Palimor
