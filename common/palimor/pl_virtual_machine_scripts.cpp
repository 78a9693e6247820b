// Palimor::PLVirtualMachine: script files and their resolution under the
// machine's policy, running script text, the loaded-script table, the error
// list and the named native entries.
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_global_lock.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_source_parser.h"
#include "common/palimor/pl_statements.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_script_policy.h"

namespace Palimor {

namespace {

// Used for the host's openers and for default files alike.
constexpr unsigned kScriptOpenFlags = SSystem::modeRead | SSystem::shareRead;

// The list LoadNativeEntries reads; changed under the engine-wide lock.
PLNativeEntryRecord* g_pNativeEntryList = nullptr;

// A native entry name with its dots: "a.b" stays, "_A__B_C" is "A.B_C",
// "x_y" is "x.y".
SSystem::SString DottedNativeName(const char16_t* name) {
  SSystem::SString text(name);
  // A name that already has a dot is taken whole, underscores included: "a_b.c" stays "a_b.c".
  if (text.Find(u'.') >= 0) {
    return text;
  }
  SSystem::SString dotted;
  unsigned length = text.GetLength();
  const char16_t* units = text.GetString();
  if (length > 0 && units[0] == u'_') {
    for (unsigned i = 1; i < length; ++i) {
      // Pairs are taken from the left, so "_A___B" becomes "A._B". The bound test leaves a lone
      // underscore at the end as it is: "_A_" gives "A_".
      if (units[i] == u'_' && i + 1 < length && units[i + 1] == u'_') {
        dotted += u'.';
        ++i;
      } else {
        dotted += units[i];
      }
    }
    return dotted;
  }
  // Without a leading underscore each one becomes a dot, so "x__y" gives "x..y".
  for (unsigned i = 0; i < length; ++i) {
    dotted += units[i] == u'_' ? u'.' : units[i];
  }
  return dotted;
}

}  // namespace

// The folder is dropped, so files of the same name in different folders share a key:
// "Lib\Tools/Main.TXT" and "main.txt" both give "main.txt". Letters outside A to Z keep their
// case.
SSystem::SString PLVirtualMachine::ScriptKeyFromPath(const char16_t* path) {
  SSystem::SString key;
  if (path == nullptr) {
    return key;
  }
  const char16_t* start = path;
  for (const char16_t* at = path; *at != 0; ++at) {
    if (*at == u'/' || *at == u'\\') {
      start = at + 1;
    }
  }
  for (const char16_t* at = start; *at != 0; ++at) {
    char16_t unit = *at;
    key += unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
  }
  return key;
}

// The default policy is made on first request. Callers get a shared pointer to a const object, so
// one they hold stays valid and unchanged after SetPolicy puts another in its place.
std::shared_ptr<const SSystem::SScriptPolicy> PLVirtualMachine::GetPolicy() {
  PLGlobalLock lock;
  if (m_pPolicy == nullptr) {
    m_pPolicy = std::make_shared<const SSystem::SScriptPolicy>();
  }
  return m_pPolicy;
}

void PLVirtualMachine::SetPolicy(const SSystem::SScriptPolicy& policy) {
  auto replacement = std::make_shared<const SSystem::SScriptPolicy>(policy);
  PLGlobalLock lock;
  m_pPolicy = std::move(replacement);
}

// Narrows a copy and installs it through SetPolicy; the policy object that others may hold is not
// touched.
void PLVirtualMachine::Narrow(const SSystem::SScriptPolicy& policy) {
  SSystem::SScriptPolicy narrowed = *GetPolicy();
  narrowed.Narrow(policy);
  SetPolicy(narrowed);
}

void PLVirtualMachine::AddIncludeDirectory(const char16_t* folder) {
  m_includeDirectories.Add(new SSystem::SString(folder));
}

// The host's openers first (a document's folder or archive); then the
// default environment, the URL opener and the disk, for the path itself
// and joined to each include directory, each only where the policy lets
// scripts read.
SSystem::SFileInterface* PLVirtualMachine::OpenScriptFile(const char16_t* path, SSystem::SString* opened) {
  if (path == nullptr || *path == 0) {
    return nullptr;
  }
  // Openers are asked in the order they were pushed, and the first that opens the path ends the
  // search.
  for (SSystem::SFileInterface* opener : m_openers) {
    if (SSystem::SFileInterface* file = opener->OpenFile(path, kScriptOpenFlags)) {
      // A non-zero result of GetFullPath means there is no full path to report, so the path as
      // requested is given instead.
      if (opened != nullptr && opener->GetFullPath(*opened, path) != 0) {
        *opened = path;
      }
      return file;
    }
  }
  std::shared_ptr<const SSystem::SScriptPolicy> policy = GetPolicy();
  SSystem::SString candidate(path);
  // Each pass tries the candidate before the bound test, so the plain path is tried even without
  // include directories. With two directories there are up to three tries: the path, then each
  // directory in the order added. A candidate the policy refuses is skipped, and the search goes
  // on.
  for (unsigned i = 0;; ++i) {
    if (policy->IsUnrestricted() || policy->CheckPath(candidate.GetString(), false, "Palimor::OpenScriptFile")) {
      if (SSystem::SFileInterface* file = SSystem::SFileInterface::OpenDefaultFile(candidate.GetString(), kScriptOpenFlags)) {
        if (opened != nullptr) {
          *opened = candidate;
        }
        return file;
      }
    }
    if (i >= m_includeDirectories.GetLength()) {
      return nullptr;
    }
    candidate = m_includeDirectories[i]->CombinePath(path, u'\\');
  }
}

PLScript* PLVirtualMachine::LoadScriptFile(PLContext* context, const char16_t* path) {
  SSystem::SString opened;
  SSystem::SFileInterface* file = OpenScriptFile(path, &opened);
  PLSourceParser parser;
  // A file that could not be opened counts as a failed read, so both cases end in the same error
  // record. The opened file belongs to this method, and the delete also covers null.
  int read = file != nullptr ? parser.ReadTextFile(file, -1) : 1;
  delete file;
  if (read != 0) {
    SSystem::SString message(u"'");
    message += path != nullptr ? path : u"";
    message += u"' を開けませんでした";
    SSystem::SString sourceName;
    SSystem::SString lineText;
    int32_t offset = 0;
    int32_t line = 0;
    if (context == nullptr || context->FormatCurrentPosition(sourceName, lineText, offset, line) != 0) {
      AddError(message.GetString(), nullptr, nullptr, 0, 0);
    } else {
      AddError(message.GetString(), sourceName.GetString(), lineText.GetString(), line, 0);
    }
    return nullptr;
  }
  // The script is named by the path as requested, not by the one it was found under, and its key
  // follows from that name.
  return RunScriptText(context, parser.GetText(), path);
}

PLScript* PLVirtualMachine::RunScriptText(PLContext* context, const char16_t* text, const char16_t* name) {
  auto* script = new PLScript;
  script->m_bStatementMarker = m_bStatementMarker;
  script->m_strSourceName = name != nullptr ? name : u"";
  SSystem::SParserErrorLogger logger;
  {
    SSystem::SCriticalSection::Scope lock(m_csMachine);
    // The caller's context serves for tokenizing just while the machine has no preprocessor
    // context.
    PLContext* tokenizer = m_pPreprocessorContext != nullptr ? m_pPreprocessorContext : context;
    script->TokenizeText(tokenizer, text != nullptr ? text : u"", &logger);
  }
  // Errors are recorded but do not stop the work: the script is still entered in the table and
  // run.
  CollectParserErrors(logger, script->m_strSourceName.GetString());
  SSystem::SString key = ScriptKeyFromPath(name);
  SSystem::SString replacedName;
  bool replaced = false;
  {
    // The machine lock was released with its own scope above, so the statements further down run
    // without it.
    PLGlobalLock lock;
    int at = m_scripts.Find(key.GetString());
    if (at >= 0) {
      PLScript*& slot = m_scripts.GetValueAt(static_cast<unsigned>(at));
      replacedName = slot->m_strSourceName;
      replaced = true;
      // The old script moves to the retired list before its slot is overwritten, which keeps it
      // owned.
      m_retiredScripts.Add(slot);
      slot = script;
    } else {
      m_scripts.Insert(key.GetString(), script);
    }
  }
  // Loading the same name again is silent. The warning is for different names with one key, such
  // as "a/x.txt" after "b/x.txt".
  if (replaced && SSystem::SString::Compare(replacedName.GetString(), script->m_strSourceName.GetString()) != 0) {
    SSystem::SString warning(u"'");
    warning += script->m_strSourceName;
    warning += u"' は読み込み済みの '";
    warning += replacedName;
    warning += u"' と同じ名前です";
    AddError(warning.GetString(), script->m_strSourceName.GetString(), nullptr, 0, 0);
  }
  // Without a context the script is tokenized and stored but not run. The frame is handed a
  // reference of its own to the machine.
  if (context != nullptr) {
    context->PushFrame(nullptr, Retain(this), accessPrivate, true, nullptr);
    PLCodeStream code(script);
    ExecuteStatements(context, code, nullptr);
    context->PopFrame();
  }
  return script;
}

// Compares keys, so folder and ASCII case do not matter. The result stays owned by the machine.
PLScript* PLVirtualMachine::FindLoadedScript(const char16_t* name) {
  SSystem::SString key = ScriptKeyFromPath(name);
  PLGlobalLock lock;
  int at = m_scripts.Find(key.GetString());
  return at >= 0 ? m_scripts.GetValueAt(static_cast<unsigned>(at)) : nullptr;
}

void PLVirtualMachine::CollectParserErrors(const SSystem::SParserErrorLogger& logger, const char16_t* sourceName) {
  for (const SSystem::SParserErrorLogger::ErrorRecord* record : logger.m_arrayErrors) {
    // The line without its line break.
    const SSystem::SString& line = record->m_strLineText;
    unsigned length = line.GetLength();
    // Strips every trailing break unit: "x = 1\r\n" goes from 7 units to 5. Cutting at the end
    // leaves the reported column valid.
    while (length > 0 && (line.GetString()[length - 1] == u'\n' || line.GetString()[length - 1] == u'\r')) {
      --length;
    }
    SSystem::SString lineText;
    lineText.Assign(line.GetString(), static_cast<int>(length));
    AddError(record->m_strMessage.GetString(), sourceName, lineText.GetString(), record->m_nLine, record->m_nColumn);
  }
}

// The name must be in the dotted form that LoadNativeEntries enters. When it returns 1, callback
// and userData are left as they were.
int PLVirtualMachine::LookupNativeEntry(const char16_t* name, PLFunctionPrototype::NativeCallback& callback,
                                        uintptr_t& userData) {
  PLGlobalLock lock;
  int at = m_nativeEntries.Find(name);
  if (at < 0) {
    return 1;
  }
  const NativeEntry& entry = m_nativeEntries.GetValueAt(static_cast<unsigned>(at));
  callback = entry.pfnCallback;
  userData = entry.nUserData;
  return 0;
}

// The record itself becomes the list node, so it must outlive the list's use and be linked once; a
// second link would close the list into a ring that LoadNativeEntries never leaves.
void PLVirtualMachine::RegisterNativeEntry(PLNativeEntryRecord* record) {
  PLGlobalLock lock;
  record->pNext = g_pNativeEntryList;
  g_pNativeEntryList = record;
}

void PLVirtualMachine::LoadNativeEntries() {
  PLGlobalLock lock;
  for (PLNativeEntryRecord* record = g_pNativeEntryList; record != nullptr; record = record->pNext) {
    SSystem::SString name = DottedNativeName(record->pszName);
    int at = m_nativeEntries.Find(name.GetString());
    // Names that differ in the record can meet here: "a_b" and "a.b" are one entry. The record
    // walked last wins, which is the one registered first, because new records go to the head. The
    // entry's user data stays.
    if (at >= 0) {
      m_nativeEntries.GetValueAt(static_cast<unsigned>(at)).pfnCallback = record->pfnCallback;
    } else {
      m_nativeEntries.Insert(name.GetString(), NativeEntry{record->pfnCallback, 0});
    }
  }
}

}  // namespace Palimor
