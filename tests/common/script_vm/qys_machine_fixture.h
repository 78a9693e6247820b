// A started processor and a standard machine with its threads, into which
// tests attach modules built with the test program builder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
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

// Calls natives from a module of the test writer: each forwarder is a
// function that pushes its arguments in order and makes the call by name.
class ForwardingTest : public MachineTest {
 protected:
  // A function that pushes its count arguments in order and makes the call.
  void Forward(const std::string& name, uint32_t count) {
    const std::u16string name16(name.begin(), name.end());
    m_labels.emplace_back(name, m_program.Function(u"call " + name16));
    for (uint32_t i = 0; i < count; ++i) {
      m_program.code.Load(0, 1, At(QYSZorvik2Processor::REG_SP, static_cast<int32_t>(8 * count)));
      m_program.code.Push(1);
    }
    m_program.CallNative(name16);
    m_program.code.AddSP(static_cast<int32_t>(8 * count));
    m_program.code.Ret();
  }

  void Load() {
    m_module = Attach(m_program);
    ASSERT_NE(m_module, nullptr);
  }

  uint64_t Call(const std::string& name, std::initializer_list<uint64_t> arguments) {
    for (const auto& [labelName, label] : m_labels) {
      if (labelName == name) {
        return machine->CallFunction(FunctionAddress(m_module, m_program, label), arguments.begin(),
                                     static_cast<int>(arguments.size()));
      }
    }
    ADD_FAILURE() << "no forwarder for " << name;
    return 0;
  }

  uint64_t CodeAddress() {
    return FunctionAddress(m_module, m_program, m_labels.front().second);
  }

  uint8_t* Host(uint64_t address, uint32_t size) {
    return static_cast<uint8_t*>(machine->main_thread->TranslateAddress(
        static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), size));
  }

  // A new script block of size bytes holding the text (with its terminator).
  uint64_t ScriptText(const std::u16string& text, uint32_t size = 0) {
    const uint32_t bytes = static_cast<uint32_t>((text.size() + 1) * 2);
    const uint64_t block = machine->Allocate(size > bytes ? size : bytes, 0);
    EXPECT_NE(block, 0u);
    std::memcpy(Host(block, bytes), text.c_str(), bytes);
    return block;
  }

  std::u16string HostText(uint64_t address, uint32_t units) {
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), Host(address, units * 2), units * 2);
    return text;
  }

  ScriptProgram m_program;
  std::vector<std::pair<std::string, ScriptProgram::Label>> m_labels;
  QYSZorvik2::ExecutableModule* m_module = nullptr;
};

}  // namespace ZorvikTest
