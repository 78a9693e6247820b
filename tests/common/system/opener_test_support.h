// Helpers of the opener tests: an opener that records every path operation it
// is asked (into a log that outlives it, since scheme tables delete their
// openers) and either forwards it or answers by itself, and a scope that
// moves the working directory.
#pragma once

#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/system/s_file_opener.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_string.h"

namespace OpenerTest {

inline std::string Utf8(const char16_t* text) {
  return text != nullptr ? SSystem::SString(text).GetMultiByte() : "(null)";
}

// Openers may be called from several threads at once.
struct CallLog {
  void Add(std::string call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(std::move(call));
  }
  std::mutex lock;
  std::vector<std::string> calls;
  std::string Last() const { return calls.empty() ? "" : calls.back(); }
  size_t Count(const std::string& call) const {
    size_t n = 0;
    for (const std::string& c : calls) {
      n += c == call ? 1 : 0;
    }
    return n;
  }
};

// Logs "<name> <operation> <path>". Without a forward opener it opens a
// memory file for every path when succeed is set, and fails otherwise.
class RecordingOpener : public SSystem::SFileOpener {
 public:
  RecordingOpener(std::string name, CallLog* log, SSystem::SFileOpener* forward = nullptr,
                  bool succeed = true)
      : m_name(std::move(name)), m_log(log), m_forward(forward), m_succeed(succeed) {}

  SSystem::SFileInterface* OpenFile(const char16_t* path, unsigned flags) override {
    Log("open", path);
    if (m_forward != nullptr) {
      return m_forward->OpenFile(path, flags);
    }
    return m_succeed ? new SSystem::SMemoryReferenceFile : nullptr;
  }
  bool IsExistingFile(const char16_t* path) override {
    Log("exists", path);
    return m_forward != nullptr ? m_forward->IsExistingFile(path) : m_succeed;
  }
  int QueryFileState(const char16_t* path, SSystem::FILE_STATE* state) override {
    Log("state", path);
    return m_forward != nullptr ? m_forward->QueryFileState(path, state) : m_succeed ? 0 : 1;
  }
  void ListFiles(SSystem::SObjectArray<SSystem::SString>& names, const char16_t* path) override {
    Log("files", path);
    if (m_forward != nullptr) {
      m_forward->ListFiles(names, path);
    }
  }
  void ListDirectories(SSystem::SObjectArray<SSystem::SString>& names,
                       const char16_t* path) override {
    Log("directories", path);
    if (m_forward != nullptr) {
      m_forward->ListDirectories(names, path);
    }
  }
  int RemoveFile(const char16_t* path) override {
    Log("remove", path);
    return m_forward != nullptr ? m_forward->RemoveFile(path) : m_succeed ? 0 : 1;
  }
  int CreateDirectory(const char16_t* path, unsigned flags) override {
    Log("mkdir", path);
    return m_forward != nullptr ? m_forward->CreateDirectory(path, flags) : m_succeed ? 0 : 1;
  }
  int RemoveDirectory(const char16_t* path) override {
    Log("rmdir", path);
    return m_forward != nullptr ? m_forward->RemoveDirectory(path) : m_succeed ? 0 : 1;
  }
  int RenameFile(const char16_t* oldPath, const char16_t* newPath) override {
    m_log->Add(m_name + " rename " + Utf8(oldPath) + " " + Utf8(newPath));
    return m_forward != nullptr ? m_forward->RenameFile(oldPath, newPath) : m_succeed ? 0 : 1;
  }
  int GetFullPath(SSystem::SString& out, const char16_t* path) override {
    Log("full", path);
    if (m_forward != nullptr) {
      return m_forward->GetFullPath(out, path);
    }
    out = (u"<" + std::u16string(path) + u">").c_str();
    return 0;
  }

 private:
  void Log(const char* operation, const char16_t* path) {
    m_log->Add(m_name + " " + operation + " " + Utf8(path));
  }

  std::string m_name;
  CallLog* m_log;
  SSystem::SFileOpener* m_forward;
  bool m_succeed;
};

// Makes directory the working directory for the scope.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& directory) {
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer)) != nullptr) {
      m_previous = buffer;
    }
    m_changed = chdir(directory.c_str()) == 0;
  }
  ~ScopedWorkingDirectory() {
    if (m_changed && !m_previous.empty()) {
      (void)chdir(m_previous.c_str());
    }
  }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;
  bool Changed() const { return m_changed; }

 private:
  std::string m_previous;
  bool m_changed = false;
};

}  // namespace OpenerTest
