// QYSZorvik2::StandardVM::ReportException: the report of a script exception
// that reached the host without a handler: the registers, a call trace with
// each frame's arguments and dumps of the objects involved go to the trace;
// the message, the first frames and the tp dump to a message box.
//
// Every read of script memory goes through the machine's translation under
// the machine lock, so a damaged stack ends the walk instead of reading
// outside a block.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_string.h"

namespace QYSZorvik2 {

// The report is built twice side by side, in full for the trace and shortened for a message box.
// Control starts in ReportException, which offers the exception to a handler first, then ends the
// context and hands the script memory work to a helper object. There the call walk turns a code
// position and a frame address into a function name, its arguments and the caller's position and
// frame, and repeats with those. The arguments of the first frame found come back to
// ReportException, which dumps the ones that name objects.
const char16_t* const StandardVM::REPORT_CAPTION = u"KeltoZKT4 - Zorvik2VM";

namespace {

using QYSZorvik2Processor::Context;

// Bounds the walk when saved frame pointers form a loop, since each frame of such a loop still
// reads well.
constexpr int kReportMaxFrames = 256;
constexpr int kReportBoxFrames = 8;
constexpr uint32_t kReportMaxArguments = 64;
constexpr int64_t kReportDecimalLimit = 1000000;
constexpr double kReportRealLimit = 1000000.0;
constexpr double kReportRealSmallest = 0.01;
constexpr uint8_t kReportOpcodeAddSP = 0x9A;
constexpr uint8_t kReportOpcodePushMany = 0xDE;
// The top byte of an address's upper half tells code from data; the 24 bits below it are the index
// of the module.
constexpr uint32_t kReportCodeIdMask = 0xFF000000;
// A return address names an add.sp of 5 bytes that may follow the call.
constexpr uint32_t kReportAddSPBytes = 5;

void AppendReport(SSystem::SString& text, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void AppendReport(SSystem::SString& text, const char* format, ...) {
  // A piece is cut after 63 characters, so only short formatted parts go through here. Names,
  // messages and class names of unknown length are appended directly.
  char buffer[64];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(buffer, sizeof(buffer), format, arguments);
  va_end(arguments);
  text.Append(buffer);
}

void TraceText(const char* format, const SSystem::SString& text) {
  // Declared out here so that converted text held in the array outlives the Trace call.
  SSystem::SArray<char> bytes;
  const char* utf8 = text.ConvertToMultiByte(bytes);
  SSystem::Trace(format, utf8 != nullptr ? utf8 : "");
}

// One frame of the walk.
struct REPORT_FRAME {
  const char16_t* name = nullptr;
  uint64_t callerFrame = 0;
  uint64_t returnAddress = 0;
  bool returns = false;  // the return address is a code address to go on with
  // Empty for a call without arguments, and also when their number or their values could not be
  // read.
  std::vector<uint64_t> arguments;
};

}  // namespace

// Everything below runs under the machine lock.
class ExceptionReport {
 public:
  ExceptionReport(StandardVM& machine, Context* context) : m_machine(machine), m_context(context) {}

  // All or nothing: the whole range is translated at once, and on false the output is left
  // untouched.
  bool Read(uint64_t address, void* out, uint32_t size) {
    const void* host = m_machine.TranslateAddress(address, size);
    if (host == nullptr) {
      return false;
    }
    std::memcpy(out, host, size);
    return true;
  }

  // The attached module whose code the address names, with its code bytes
  // (the pristine copy when the translator rewrote the image) and length.
  ExecutableModule* CodeModule(uint64_t address, const uint8_t*& code, uint32_t& size) {
    const uint32_t high = static_cast<uint32_t>(address >> 32);
    // On the early null returns code and size are not set, so a caller may look at them only after
    // a module came back.
    if ((high & kReportCodeIdMask) != StandardVM::SEGMENT_CODE ||
        static_cast<uint32_t>(address) == 0xFFFFFFFF) {
      return nullptr;
    }
    const uint32_t index = high & ~kReportCodeIdMask;
    // The index comes from a possibly damaged address, so it can lie past the array or name an
    // empty slot.
    if (index >= m_machine.modules.GetLength() || m_machine.modules[index] == nullptr) {
      return nullptr;
    }
    ExecutableModule* module = m_machine.modules[index];
    const DualBufferObject* image = module->image;
    code = image->shadow1 != nullptr ? image->shadow1 : image->data;
    size = code != nullptr ? image->length : 0;
    return code != nullptr ? module : nullptr;
  }

  // The plain layout is the caller's bp at frame, the return address at frame + 8 and the
  // arguments from frame + 16. False means that no frame could be made out; out may then be partly
  // filled. Unreadable arguments alone do not fail the frame.
  bool WalkFrame(uint64_t position, uint64_t frame, REPORT_FRAME& out) {
    const uint8_t* code;
    uint32_t size;
    ExecutableModule* module = CodeModule(position, code, size);
    if (module == nullptr) {
      return false;
    }
    FUNCTION_RECORD record;
    out.name = module->FindFunctionAt(static_cast<uint32_t>(position), record);
    uint64_t slots[2];
    if (out.name == nullptr || record.codeOffset >= size || !Read(frame, slots, sizeof(slots))) {
      return false;
    }
    out.callerFrame = slots[0];
    out.returnAddress = slots[1];
    // A function that saves bp among other registers with push-n keeps its
    // return address after them.
    uint64_t argumentsAt = frame + 16;
    // The three bytes looked at are the opcode, the first register and the count. With a count of
    // 4 the return address is at frame + 32 and the arguments start at frame + 40. The caller's bp
    // is still the first slot, so callerFrame stands. The sum is made in 64 bits so that a large
    // offset cannot wrap past the size test.
    if (uint64_t{record.codeOffset} + 3 <= size && code[record.codeOffset] == kReportOpcodePushMany &&
        code[record.codeOffset + 1] == QYSZorvik2Processor::REG_BP) {
      const uint64_t at = frame + uint64_t{code[record.codeOffset + 2]} * 8;
      if (!Read(at, &out.returnAddress, 8)) {
        return false;
      }
      argumentsAt = at + 8;
    }
    const uint8_t* returnCode;
    uint32_t returnSize;
    const uint32_t returnOffset = static_cast<uint32_t>(out.returnAddress);
    // Asking for five bytes here lets the opcode and its four-byte operand be read below without
    // another check.
    out.returns = CodeModule(out.returnAddress, returnCode, returnSize) != nullptr &&
                  uint64_t{returnOffset} + kReportAddSPBytes <= returnSize;
    if (out.returns && returnCode[returnOffset] == kReportOpcodeAddSP) {
      int32_t released;
      std::memcpy(&released, returnCode + returnOffset + 1, 4);
      // The caller drops its arguments after the call, so the operand gives their number: 24
      // released bytes are 3 arguments. Zero or a negative operand gives none, and 4096 bytes
      // would give 512, cut to 64.
      const uint32_t count =
          released > 0 ? std::min<uint32_t>(static_cast<uint32_t>(released) / 8, kReportMaxArguments)
                       : 0;
      out.arguments.resize(count);
      if (count != 0 && !Read(argumentsAt, out.arguments.data(), count * 8)) {
        // Without this the zeros from resize would be shown as real arguments.
        out.arguments.clear();
      }
    }
    return true;
  }

  void AppendValue(SSystem::SString& text, uint64_t value) {
    // The word carries no type, so its form is guessed by range and the order of the tests
    // matters. 25 prints as 25, the bits 0x3FF80000:00000000 as 1.5, 0x12345678 in short
    // hexadecimal and -2000000 as -0x1E8480.
    const int64_t number = static_cast<int64_t>(value);
    const uint32_t high = static_cast<uint32_t>(value >> 32);
    const uint32_t low = static_cast<uint32_t>(value);
    double real;
    std::memcpy(&real, &value, sizeof(real));
    if (number >= -kReportDecimalLimit && number <= kReportDecimalLimit) {
      // A NaN fails these comparisons and falls through to hexadecimal. A word whose upper half is
      // the id of a live object is not taken for a real, so object addresses keep their address
      // form.
      AppendReport(text, "%" PRId64, number);
    } else if ((high & 0xFFF00000) != 0 && real >= -kReportRealLimit && real <= kReportRealLimit &&
               (real >= kReportRealSmallest || real <= -kReportRealSmallest) &&
               m_machine.GetObject(high) == nullptr) {
      AppendReport(text, "%g", real);
    } else if (high == 0) {
      AppendReport(text, "0x%X", low);
    } else if (high == 0xFFFFFFFF && static_cast<int32_t>(low) < 0) {
      // Unsigned subtraction gives the magnitude without signed overflow.
      AppendReport(text, "-0x%" PRIX64, uint64_t{0} - value);
    } else {
      AppendReport(text, "0x%08X:%08X", high, low);
    }
  }

  // Empty when the address names no object.
  SSystem::SString DumpObject(const char* label, uint64_t address) {
    SSystem::SString dump;
    const uint32_t high = static_cast<uint32_t>(address >> 32);
    const uint32_t low = static_cast<uint32_t>(address);
    Object* object = m_machine.GetObject(high);
    if (object == nullptr) {
      return dump;
    }
    AppendReport(dump, "%s=%08X:%08X\nObject #%08X : ", label, high, low, high);
    dump.Append(object->GetScriptClassName());
    QYSZorvik2Processor::MEMORY_BLOCK block{};
    block.idBlock = high;
    // An object without a memory block is reported by its class name alone.
    if (object->GetMemoryBlock(block)) {
      AppendReport(dump, "; %08X-%08X", block.offsetBase, block.offsetBase + block.sizeBlock);
      // The 64 bytes start at the address itself, not at the block's start. The number after the
      // label counts lines, so "+01" begins 16 bytes on.
      for (uint32_t line = 0; line < 4; ++line) {
        AppendReport(dump, "\n%s+%02X : ", label, line);
        for (uint32_t i = 0; i < 16; ++i) {
          uint8_t byte;
          if (i != 0) {
            dump.Append(u' ');
          }
          if (Read(address + line * 16 + i, &byte, 1)) {
            AppendReport(dump, "%02X", byte);
          } else {
            dump.Append(u"??");
          }
        }
      }
    }
    dump.Append(u'\n');
    return dump;
  }

  // The call trace into the trace and, its first lines, into the box; the
  // innermost frame's arguments are kept for their dumps.
  void TraceCalls(SSystem::SString& box, std::vector<uint64_t>& innermost) {
    uint64_t position = m_context->ip;
    uint64_t frame = m_context->regs[QYSZorvik2Processor::REG_BP];
    bool fellBack = false;
    int lines = 0;
    for (int n = 0; n < kReportMaxFrames; ++n) {
      REPORT_FRAME walked;
      if (!WalkFrame(position, frame, walked)) {
        // Outside every function (a return to the host, say): the caller
        // is found from the stack top, once.
        if (lines != 0 || fellBack ||
            !Read(m_context->regs[QYSZorvik2Processor::REG_SP], &position, 8)) {
          break;
        }
        fellBack = true;
        continue;
      }
      SSystem::SString line(walked.name);
      line.Append(u"( ");
      for (size_t i = 0; i < walked.arguments.size(); ++i) {
        if (i != 0) {
          line.Append(u", ");
        }
        AppendValue(line, walked.arguments[i]);
      }
      AppendReport(line, " ) at %08X:%08X", static_cast<uint32_t>(position >> 32),
                   static_cast<uint32_t>(position));
      TraceText("%s\n", line);
      // With 12 frames the box gets 8 lines and one "...", while the trace gets all 12.
      if (lines < kReportBoxFrames) {
        box.Append(line);
        box.Append(u'\n');
      } else if (lines == kReportBoxFrames) {
        box.Append(u"...");
      }
      if (lines == 0) {
        innermost = walked.arguments;
      }
      ++lines;
      if (!walked.returns) {
        break;
      }
      // From the second line on, the printed position is therefore the return address, just after
      // the call, not the call itself.
      position = walked.returnAddress;
      frame = walked.callerFrame;
    }
  }

 private:
  StandardVM& m_machine;
  Context* m_context;
};

void StandardVM::ReportException(Context* context, const char16_t* message) {
  if (context == nullptr) {
    return;
  }
  if (message == nullptr) {
    message = u"";
  }
  // A handler that returns true ends the report before the context is touched, so its run state
  // stays as it was.
  if (exception_handler != nullptr && exception_handler->OnException(this, context, message)) {
    return;
  }
  // The state is stored before the flag is raised, so that whoever reacts to the flag finds the
  // ended state.
  __atomic_store_n(&context->stateRunning, QYSZorvik2Processor::STATE_ENDED, __ATOMIC_SEQ_CST);
  context->RaiseFlags(QYSZorvik2Processor::FLAG_RUN_STATE_CHANGED);
  SSystem::Trace("unhandle exception error\n");
  TraceText("%s\n\n", SSystem::SString(message));
  SSystem::Trace("ip=%08X:%08X\n", context->IpHigh(), context->IpLow());
  for (int r = 0; r < 256; r += 4) {
    const uint64_t* regs = context->regs + r;
    SSystem::Trace("r%d=%08X:%08X r%d=%08X:%08X r%d=%08X:%08X r%d=%08X:%08X\n", r,
                   static_cast<uint32_t>(regs[0] >> 32), static_cast<uint32_t>(regs[0]), r + 1,
                   static_cast<uint32_t>(regs[1] >> 32), static_cast<uint32_t>(regs[1]), r + 2,
                   static_cast<uint32_t>(regs[2] >> 32), static_cast<uint32_t>(regs[2]), r + 3,
                   static_cast<uint32_t>(regs[3] >> 32), static_cast<uint32_t>(regs[3]));
  }
  SSystem::SString box(u"例外エラーが発生しました (");
  AppendReport(box, "%08X:%08X)\n", context->IpHigh(), context->IpLow());
  box.Append(message);
  box.Append(u"\n\n");
  {
    // Held for the walk and the dumps, and released before the message box, so that other threads
    // need not wait on the lock until the user answers.
    SSystem::SCriticalSection::Scope guard(machine_lock);
    ExceptionReport report(*this, context);
    SSystem::Trace("\ncall trace;\n");
    box.Append(u"call trace;\n");
    std::vector<uint64_t> innermost;
    report.TraceCalls(box, innermost);
    SSystem::Trace("\n");
    const uint64_t tp = context->regs[QYSZorvik2Processor::REG_TP];
    const SSystem::SString tpDump = report.DumpObject("tp", tp);
    if (!tpDump.IsEmpty()) {
      box.Append(u'\n');
      box.Append(tpDump);
      box.Append(u'\n');
      TraceText("%s", tpDump);
    }
    for (size_t i = 0; i < innermost.size(); ++i) {
      // The object at tp was dumped above, so an argument equal to it is not dumped again.
      if (innermost[i] == tp) {
        continue;
      }
      char label[32];
      snprintf(label, sizeof(label), "arg[%zu]", i);
      // Plain numbers among the arguments mostly name no object and give an empty dump. These
      // dumps go to the trace only, which keeps the box short.
      const SSystem::SString dump = report.DumpObject(label, innermost[i]);
      if (!dump.IsEmpty()) {
        TraceText("\n%s\n", dump);
      }
    }
  }
  SSystem::MessageBox(box, REPORT_CAPTION, SSystem::MB_KIND_OK);
}

}  // namespace QYSZorvik2
