// What the Palimor tests share: a machine with its core classes, a text sink
// for dumps, a bare script object and conversions of values to text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_stream.h"
#include "common/system/s_string.h"
#include "support/string_conversions.h"

namespace PalimorTest {

// Collects what is written, as UTF-8.
class StringSink : public SSystem::SOutputStream {
 public:
  unsigned Write(const void* data, unsigned size) override {
    text.append(static_cast<const char*>(data), size);
    return size;
  }
  std::string text;
};

// A value that supports nothing beyond the base, and counts its Assign calls.
class BareObject : public Palimor::PLObject {
 public:
  BareObject() : PLObject(nullptr, Palimor::typeOther) {}
  Palimor::PLObject* Clone(Palimor::PLContext*) override { return new BareObject; }
  Palimor::PLObject* Assign(Palimor::PLContext* context, Palimor::PLObject* value) override {
    ++assigns;
    return PLObject::Assign(context, value);
  }
  int assigns = 0;
};

// A machine registered with no library bits, and a context on it.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { SetUpMachine(0); }
  // The same with the library groups of libraryBits.
  void SetUpMachine(uint32_t libraryBits) {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(libraryBits));
    context = new Palimor::PLContext(machine);
  }
  void TearDown() override {
    delete context;
    machine->Shutdown();
    Palimor::PLObject::Release(machine);
  }

  // The text form of object (released), "<none>" for a failed conversion.
  std::string TextOf(Palimor::PLObject* object, bool release = true) {
    SSystem::SString text;
    bool converted = object != nullptr && object->ToString(text);
    if (release) {
      context->ReleaseObject(object);
    }
    return converted ? ZorvikTest::Utf8(text) : "<none>";
  }
  // The pending exception's message (cleared), empty when none.
  std::string TakeMessage() {
    Palimor::PLObject* exception = context->TakeException();
    std::string text = exception != nullptr ? TextOf(exception) : "";
    context->ClearException();
    return text;
  }
  Palimor::PLClass* ClassNamed(const char16_t* name) { return machine->FindClass(name); }
  // The function a global of that name holds, or null; the global keeps it
  // (no reference is taken for the caller).
  Palimor::PLFunctionObject* GlobalFunction(const char16_t* name) {
    Palimor::PLObject* value = machine->GetMember(context, name);
    Palimor::PLObject* target = value != nullptr ? value->Dereference() : nullptr;
    context->ReleaseObject(value);
    return target != nullptr && target->GetTypeCode() == Palimor::typeFunction
               ? static_cast<Palimor::PLFunctionObject*>(target)
               : nullptr;
  }
  // The text of what the first overload of the class function (or, with
  // self, the method) name answers for args, called without the overload
  // test (as a caller that supplies fewer arguments than the text lists).
  std::string CallDirectly(const char16_t* className, const char16_t* name, Palimor::PLObject* self,
                           std::initializer_list<Palimor::PLObject*> args) {
    Palimor::PLClass* type = machine->FindClass(className);
    Palimor::PLObject* member = self != nullptr ? Palimor::PLObject::Retain(type->FindFunction(name))
                                                : type->GetMember(context, name);
    std::string text = "<no function>";
    if (member != nullptr && member->GetTypeCode() == Palimor::typeFunction) {
      Palimor::PLFunctionPrototype* prototype = static_cast<Palimor::PLFunctionObject*>(member)->GetPrototype(0);
      Palimor::PLObject* result = context->CallPrototype(prototype, self, args.begin(), static_cast<int>(args.size()), true);
      text = result != nullptr ? TextOf(result) : "raised: " + TakeMessage();
    }
    context->ReleaseObject(member);
    for (Palimor::PLObject* argument : args) {
      context->ReleaseObject(argument);
    }
    return text;
  }

  // Calls function from threads at once, each on a context of its own, for
  // rounds Integer arguments argument(thread, round); answers, per thread,
  // the rounds whose answer's text was not expected(argument) (empty when
  // all were).
  std::vector<std::string> CallOnThreads(Palimor::PLFunctionObject* function, int threads, int rounds,
                                         const std::function<int64_t(int, int)>& argument,
                                         const std::function<std::string(int64_t)>& expected) {
    std::vector<std::string> failures(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
      running.emplace_back([&, t] {
        Palimor::PLContext own(machine);
        for (int round = 0; round < rounds; ++round) {
          const int64_t n = argument(t, round);
          Palimor::PLObject* value = own.NewInteger(n, Palimor::integerInt64);
          Palimor::PLObject* answer = own.CallFunction(function, nullptr, &value, 1, nullptr);
          SSystem::SString text;
          if (own.HasException() || answer == nullptr || !answer->ToString(text) ||
              ZorvikTest::Utf8(text) != expected(n)) {
            failures[t] += "round " + std::to_string(round) + " ";
          }
          own.ReleaseObject(answer);
          own.ReleaseObject(value);
        }
      });
    }
    for (std::thread& thread : running) {
      thread.join();
    }
    return failures;
  }

  Palimor::PLVirtualMachine* machine = nullptr;
  Palimor::PLContext* context = nullptr;
};

inline std::string U8(const char16_t* text) { return ZorvikTest::Utf8(text); }

}  // namespace PalimorTest
