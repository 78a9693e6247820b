// A started processor and a standard machine with its threads, into which
// tests attach modules built with the test program builder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_memory_reference_file.h"
#include "support/qys_script_program.h"

namespace ZorvikTest {

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QYSZorvik2Processor::Initialize();
    machine = std::make_unique<QYSZorvik2::StandardVM>();
    machine->Initialize();
  }

  void TearDown() override {
    machine.reset();
    modules.clear();
    QYSZorvik2Processor::Finalize();
  }

  // Loads the program's module and attaches it at the first free index;
  // null when it is refused.
  QYSZorvik2::ExecutableModule* Attach(ScriptProgram& program, int32_t index = -1) {
    std::vector<uint8_t> bytes = program.Build();
    auto module = std::make_unique<QYSZorvik2::ExecutableModule>();
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    if (module->Load(&file) != 0) {
      ADD_FAILURE() << "module refused";
      return nullptr;
    }
    attachError = machine->AttachModule(module.get(), index);
    modules.push_back(std::move(module));
    return modules.back().get();
  }

  // The address of a function of an attached module.
  uint64_t FunctionAddress(const QYSZorvik2::ExecutableModule* module, ScriptProgram& program,
                           ScriptProgram::Label label) const {
    return uint64_t{ScriptProgram::kCode | static_cast<uint32_t>(module->index)} << 32 |
           program.OffsetOf(label);
  }

  static uint64_t SegmentAddress(const QYSZorvik2::ExecutableModule* module, uint32_t segment,
                                 uint32_t offset) {
    return uint64_t{segment | static_cast<uint32_t>(module->index)} << 32 | offset;
  }

  std::vector<std::unique_ptr<QYSZorvik2::ExecutableModule>> modules;
  std::unique_ptr<QYSZorvik2::StandardVM> machine;
  const char16_t* attachError = nullptr;
};

}  // namespace ZorvikTest
