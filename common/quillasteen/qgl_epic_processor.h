// QuillasteenGL::QGLEpicProcessor: a command processor of the message-script
// kernel: it finds the functions of its commands by tag and takes part in
// the kernel's broadcasts (initialise, stop, clear, skip requests, wait
// times, per-frame work, detach).
//
// QuillasteenGL::QGLEpicFuncProcessor keeps its commands in a list of static
// records (EPIC_FUNC_ENTRY), one per command, that static initialisers push
// before the program's entry; lookups go through a table sorted by name. It
// also gives commands the evaluation helpers they read their attributes
// with, all with the thread's instance (or the kernel's default object) as
// `this`.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/quillasteen/qgl_code.h"
#include "common/quillasteen/qgl_object.h"
#include "common/system/s_sorted_string_table.h"
#include "common/system/s_string.h"

namespace Palimor {
class PLObject;
class PLContext;
}

namespace ZorvikGL {
class ZGLAudioPlayer;
}

namespace QuillasteenGL {

enum : int { QGL_RESULT_NEXT = 1, QGL_RESULT_JUMPED = 2, QGL_RESULT_WAIT = 3 };

// Wait kinds, shared by waiting commands and the skip answers of processors.
enum : int { QGL_WAIT_TIME = 0, QGL_WAIT_MESSAGE = 1, QGL_WAIT_EFFECT = 2, QGL_WAIT_EVENT = 3 };

struct EPIC_FUNC_ENTRY {
  const char16_t* name;
  QGL_EPIC_FUNC function;
  EPIC_FUNC_ENTRY* next;
};

// Pushes entry on the list at head (before the program's entry) and returns
// it.
inline EPIC_FUNC_ENTRY* qglRegisterEpicFunc(EPIC_FUNC_ENTRY*& head, EPIC_FUNC_ENTRY* entry) {
  entry->next = head;
  head = entry;
  return entry;
}

class QGLThread;

class ZORVIK_API QGLEpicProcessor : public QGLObject {
  VKL_DECLARE_RUNTIME_CLASS(QGLEpicProcessor, QGLObject)

 public:
  QGLKernel* GetKernel() override { return m_pKernel; }

  virtual const char16_t* GetProcessorName() = 0;
  virtual void Configure(SSystem::SXMLDocument* config) = 0;
  virtual QGL_EPIC_FUNC FindFunction(const char16_t* name) = 0;
  virtual void OnFrame() = 0;
  virtual void Initialize() {}
  virtual void Stop(int fade) {}
  virtual void Clear() {}
  virtual bool IsSkipRequested(int kind) { return false; }
  virtual void NotifySkipped(int kind) {}
  virtual int AdjustWaitTime(int time, int kind) { return time; }
  virtual void SetKernel(QGLKernel* kernel) { m_pKernel = kernel; }
  virtual void Detach() {}

 protected:
  // A player made over the file the kernel's module manager opens for path
  // (Create in mode, the file handed over), or null when the file does not
  // open or no player takes it.
  std::unique_ptr<ZorvikGL::ZGLAudioPlayer> OpenModuleAudio(const char16_t* path, int64_t mode);

  QGLKernel* m_pKernel = nullptr;
};

class ZORVIK_API QGLEpicFuncProcessor : public QGLEpicProcessor {
  VKL_DECLARE_RUNTIME_CLASS(QGLEpicFuncProcessor, QGLEpicProcessor)

 public:
  QGLEpicFuncProcessor(EPIC_FUNC_ENTRY* head, const char16_t* name);

  const char16_t* GetProcessorName() override { return m_strName.GetString(); }
  void Configure(SSystem::SXMLDocument*) override {}
  // The function of exactly that name (case-sensitive), or null.
  QGL_EPIC_FUNC FindFunction(const char16_t* name) override;
  void OnFrame() override {}

  // The expression's integer, or the default (no kernel, no value, no
  // integer form).
  int64_t EvaluateInteger(QGLThread* thread, const char16_t* text, int64_t defaultValue);
  bool EvaluateBoolean(QGLThread* thread, const char16_t* text, bool defaultValue);
  // The truth of text parsed once per element and kept on it.
  bool EvaluateCondition(QGLThread* thread, QGLCode* code, const char16_t* text, bool defaultValue);
  // A new reference or null; release it through the kernel's context.
  Palimor::PLObject* EvaluateExpression(QGLThread* thread, const char16_t* text);
  SSystem::SString ExpandText(QGLThread* thread, const char16_t* text);

  // The attribute's text, or null when it is missing.
  static const char16_t* Attribute(const QGLCode* code, const char16_t* name);
  // Guard of the commands that take one: no "cond", or a true one.
  bool PassesGuard(QGLThread* thread, QGLCode* code);

 private:
  SSystem::SSortedStringTable m_names;
  std::vector<EPIC_FUNC_ENTRY*> m_entries;
  SSystem::SString m_strName;
};

}  // namespace QuillasteenGL
