// QuillasteenGL::QGLEpicCoreProcessor: the processor "core" with the control
// commands of message scripts (qgl_core_commands.cpp): blocks, loops, jumps,
// calls, threads, waits, timers, evaluation and trace. It keeps no state of
// its own; waiting commands keep theirs in the thread's local storage.
#pragma once

#include "common/quillasteen/qgl_epic_processor.h"

namespace QuillasteenGL {

// The list the core commands register on.
extern EPIC_FUNC_ENTRY* g_pCoreEpicFuncs;

class ZORVIK_API QGLEpicCoreProcessor : public QGLEpicFuncProcessor {
  VKL_DECLARE_RUNTIME_CLASS(QGLEpicCoreProcessor, QGLEpicFuncProcessor)

 public:
  QGLEpicCoreProcessor();

  int SaveState(SSystem::SXMLDocument*, QGLKernel*) override { return 0; }
  int LoadState(SSystem::SXMLDocument*, QGLKernel*) override { return 0; }
  int ApplyState(QGLKernel*) override { return 0; }
};

}  // namespace QuillasteenGL
