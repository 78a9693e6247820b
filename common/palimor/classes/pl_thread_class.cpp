// The classes "Runnable" and "Thread".
#include "common/palimor/classes/pl_thread_class.h"

#include <chrono>
#include <iterator>
#include <string>
#include <thread>

#include "common/palimor/classes/pl_thread.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_stopwatch.h"
#include "common/system/s_stream.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLRunnableClass, "Palimor::PLRunnableClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLThreadClass, "Palimor::PLThreadClass", PLClass)

namespace thread_natives {

// "sleep" looks at the stop request at least this often.
constexpr int64_t kSleepStepMillis = 10;

PLThread* AsThread(PLObject* self) {
  return static_cast<PLThread*>(self != nullptr ? self->DynamicCast(&PLThread::m_RuntimeClass) : nullptr);
}

// "Thread." method " の this が Thread ではありません".
PLObject* RaiseNotThread(PLContext* context, const char16_t* method) {
  if (context->HasException()) {
    return nullptr;
  }
  return RaiseNative(context, (SSystem::SString(u"Thread.") + method + u" の this が Thread ではありません").GetString());
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLThread* thread = AsThread(self);
  if (thread == nullptr) {
    return RaiseNativeText(context, PLNativeText::constructorThisIsNot, u"Thread");
  }
  thread->SetTarget(context, PLArguments(args, count).GetObject(0));
  return nullptr;
}

PLObject* Start(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLThread* thread = AsThread(self);
  if (thread == nullptr) {
    return RaiseNotThread(context, u"start");
  }
  switch (thread->Start()) {
    case PLThread::startTooMany: {
      SSystem::SString message;
      return RaiseNative(context, message.Format(u"Thread.start: 実行中のスレッド数が上限 (%d) に達しています",
                                                 SSystem::kMaxScriptThreads));
    }
    case PLThread::startFailed:
      return RaiseNative(context, u"Thread.start: スレッドを開始できません");
    default:
      return nullptr;
  }
}

PLObject* RunTarget(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLThread* thread = AsThread(self);
  PLObject* target = thread != nullptr ? thread->RetainTarget() : nullptr;
  if (target != nullptr) {
    context->ReleaseObject(context->CallMethod(target, u"run", nullptr, 0, true, nullptr));
    context->ReleaseObject(target);
  }
  return nullptr;
}

PLObject* Join(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLThread* thread = AsThread(self);
  if (thread == nullptr) {
    return RaiseNotThread(context, u"join");
  }
  thread->Join(context, PLArguments(args, count).GetLong(0));
  return nullptr;
}

PLObject* CurrentThread(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  return PLObject::Retain(context->GetThreadObject());
}

PLObject* Sleep(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  int64_t millis = PLArguments(args, count).GetLong(0);
  SSystem::SStopwatch stopwatch;
  while (context->GetControlState() == controlNone) {
    int64_t remaining = millis - stopwatch.GetMilliSec();
    if (remaining <= 0) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(remaining < kSleepStepMillis ? remaining : kSleepStepMillis));
  }
  return nullptr;
}

// Collects what the context writes about its frames.
class TextCollector : public SSystem::SOutputStream {
 public:
  unsigned Write(const void* data, unsigned size) override {
    text.append(static_cast<const char*>(data), size);
    return size;
  }
  std::string text;
};

PLObject* DumpStack(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  TextCollector collector;
  context->DumpFrames(collector);
  size_t start = 0;
  while (start < collector.text.size()) {
    size_t end = collector.text.find('\n', start);
    if (end == std::string::npos) {
      end = collector.text.size();
    }
    std::string line = collector.text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    SSystem::Trace("%s", line.c_str());
    start = end + 1;
  }
  SSystem::Trace("\n");
  return nullptr;
}

using Kind = PLNativeMethodKind;

const PLNativeConstructor kConstructors[] = {{u"Runnable target", &Construct}};

const PLNativeMethod kThreadMethods[] = {
    {u"start", nullptr, nullptr, &Start, Kind::method, nullptr},
    {u"run", nullptr, nullptr, &RunTarget, Kind::method, nullptr},
    {u"join", nullptr, nullptr, &Join, Kind::method, nullptr},
    {u"join", nullptr, u"long millis", &Join, Kind::method, nullptr},
    {u"currentThread", u"Thread", nullptr, &CurrentThread, Kind::classFunction, nullptr},
    {u"sleep", nullptr, u"long millis = 0", &Sleep, Kind::classFunction, nullptr},
    {u"dumpStack", nullptr, nullptr, &DumpStack, Kind::classFunction, nullptr},
};

const PLNativeMethod kRunnableMethods[] = {
    {u"run", nullptr, nullptr, nullptr, Kind::method, nullptr},
};

}  // namespace thread_natives

void PLRunnableClass::DefineMembers(PLContext* context) {
  DefineNativeMethods(context, this, thread_natives::kRunnableMethods, std::size(thread_natives::kRunnableMethods));
}

void PLThreadClass::DefineMembers(PLContext* context) {
  SetTemplate(new PLThread(context->GetMachine(), nullptr, this));
  DefineNativeConstructors(context, this, thread_natives::kConstructors, std::size(thread_natives::kConstructors),
                           false);
  DefineNativeMethods(context, this, thread_natives::kThreadMethods, std::size(thread_natives::kThreadMethods));
}

PLClass* MakeRunnableClass(PLClass* classClass, const char16_t* name) { return new PLRunnableClass(classClass, name); }

PLClass* MakeThreadClass(PLClass* classClass, const char16_t* name) { return new PLThreadClass(classClass, name); }

}  // namespace Palimor
