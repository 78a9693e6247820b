// A machine for the script host's natives: natives called from a module of
// the test writer (forwarders, as scripts call them) or directly with slots
// the test fills, script blocks, string records and the error texts that
// calls raise.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/script_vm/qys_context_shell.h"
#include "common/script_vm/qys_object.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_script_string.h"
#include "common/system/s_string.h"
#include "qys_machine_fixture.h"

namespace ZorvikTest {

// The texts of the script exceptions that natives raised, in order.
class RaisedTexts : public QYSZorvik2::ExceptionHandler {
 public:
  bool OnException(QYSZorvik2::StandardVM*, QYSZorvik2Processor::Context*,
                   const char16_t* message) override {
    texts.emplace_back(message);
    return true;
  }
  std::vector<std::u16string> texts;
};

class HostTest : public ForwardingTest {
 protected:
  using Native = const char16_t* (*)(QYSZorvik2Processor::Context*, uint64_t*);
  // What acc holds before a direct call: a call that fails leaves it.
  static constexpr uint64_t kUntouched = 0x5EED5EED5EED5EEDull;
  // Above the machine's small-block limit: a block of its own.
  static constexpr uint32_t kOwnBufferBytes = 4096;

  void SetUp() override {
    ForwardingTest::SetUp();
    machine->exception_handler = &raised;
  }
  void TearDown() override {
    if (machine) {
      machine->exception_handler = nullptr;
    }
    ForwardingTest::TearDown();
  }

  // The native called with exactly these slots on a context of the machine
  // (the main thread's by default), acc preset to kUntouched; its text.
  const char16_t* Invoke(Native native, std::initializer_list<uint64_t> slots,
                         QYSZorvik2Processor::Context* context = nullptr) {
    QYSZorvik2Processor::Context* on = context != nullptr ? context : machine->main_thread;
    m_slots.assign(slots.begin(), slots.end());
    m_slots.push_back(0);  // never read: natives read only the counted slots
    on->countArgumentSlots = static_cast<uint32_t>(slots.size());
    on->regs[QYSZorvik2Processor::REG_ACC] = kUntouched;
    return native(on, m_slots.data());
  }
  uint64_t Acc(QYSZorvik2Processor::Context* context = nullptr) const {
    return (context != nullptr ? context : machine->main_thread)
        ->regs[QYSZorvik2Processor::REG_ACC];
  }
  static std::string Utf8(const char16_t* text) {
    return text != nullptr ? SSystem::SString(text).GetMultiByte() : std::string("(none)");
  }

  // A zero-filled block of script memory.
  uint64_t Block(uint32_t size) {
    const uint64_t block = machine->Allocate(size, 0);
    EXPECT_NE(block, 0u);
    std::memset(Host(block, size), 0, size);
    return block;
  }
  // size bytes of zeros that end where their block ends (a buffer object
  // of its own, so one byte more lies outside it).
  uint64_t BlockAtEnd(uint32_t size) {
    const uint32_t whole = size > kOwnBufferBytes ? size : kOwnBufferBytes;
    const uint64_t block = Block(whole);
    return block + (whole - size);
  }
  // A string record (16 bytes) with no memory yet.
  uint64_t StringRecord() { return Block(sizeof(QYSZorvik2::SCRIPT_STRING)); }
  QYSZorvik2::SCRIPT_STRING RecordAt(uint64_t record) {
    QYSZorvik2::SCRIPT_STRING value;
    std::memcpy(&value, Host(record, sizeof value), sizeof value);
    return value;
  }
  // The text of a string record (its length in units).
  std::u16string StringAt(uint64_t record) {
    const QYSZorvik2::SCRIPT_STRING value = RecordAt(record);
    return value.buffer != 0 ? HostText(value.buffer, value.length) : std::u16string();
  }

  uint64_t Register(QYSZorvik2::Object* object) {
    QYSZorvik2Processor::AssertLock();
    const uint64_t reference =
        machine->RegisterObject(object, QYSZorvik2::StandardVM::KIND_DEFAULT);
    QYSZorvik2Processor::AssertUnlock();
    return reference;
  }
  template <class T>
  T* ObjectAt(uint64_t reference) {
    return vkl_cast<T>(machine->GetObject(static_cast<uint32_t>(reference >> 32)));
  }

  RaisedTexts raised;

 private:
  std::vector<uint64_t> m_slots;
};

}  // namespace ZorvikTest
