// Palimor::PLCompiler: emission, temporaries, scopes, operands and the
// driver that turns the code into an attached module.
#include "common/palimor/pl_compiler.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_executable_module_maker.h"
#include "common/script_vm/qys_jit_processor_features.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_memory_reference_file.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLCompiler, "Palimor::PLCompiler", VKLObject)

namespace QP = QYSZorvik2Processor;

namespace {

// How many temporaries the code compiled in this process uses at most.
int32_t g_nTemporaryPeak = 0;

void RaiseTemporaryPeak(int32_t count) {
  int32_t peak = __atomic_load_n(&g_nTemporaryPeak, __ATOMIC_RELAXED);
  while (count > peak &&
         !__atomic_compare_exchange_n(&g_nTemporaryPeak, &peak, count, true, __ATOMIC_RELEASE, __ATOMIC_RELAXED)) {
  }
}

constexpr int32_t kArgumentBase = 24;  // bp + 24: argument slot 0 (`this`)
constexpr int32_t kSinglePushes = 4;
constexpr int32_t kPushedFrameSlots = 8;  // at most: a larger frame takes add.sp

// A module of compiled code that keeps the objects whose host addresses
// its code holds and the source positions of its code. Attached modules are
// found by their machine and code handle.
class PLCompiledModule : public QYSZorvik2::ExecutableModule {
 public:
  ~PLCompiledModule() override {
    Forget();
    for (PLObject* object : m_constants) {
      UnregisterCompiledConstant(object);
      PLObject::Release(object);
    }
  }
  void Keep(std::vector<PLObject*>& constants, const QYSZorvik2::ExecutableModuleMaker& maker) {
    m_constants.swap(constants);
    for (PLObject* object : m_constants) {
      RegisterCompiledConstant(object);
    }
    m_positions.assign(maker.positions.begin(), maker.positions.end());
  }
  // Enters the module under its code handle on machine.
  void Publish(QYSZorvik2::StandardVM* machine) {
    std::lock_guard<std::mutex> lock(s_modulesMutex);
    m_pMachine = machine;
    s_modules[{machine, CodeHandle()}] = this;
  }
  uint32_t CodeHandle() const { return QYSZorvik2::ExecutableModule::SEGMENT_CODE | static_cast<uint32_t>(index); }
  // The source position of the code offset: the last record at or before it.
  static bool Find(QYSZorvik2::StandardVM* machine, uint64_t address, PLPosition& found) {
    std::lock_guard<std::mutex> lock(s_modulesMutex);
    auto module = s_modules.find({machine, static_cast<uint32_t>(address >> 32)});
    if (module == s_modules.end()) {
      return false;
    }
    const uint32_t offset = static_cast<uint32_t>(address);
    const QYSZorvik2::ExecutableModuleMaker::POSITION_RECORD* last = nullptr;
    for (const auto& record : module->second->m_positions) {
      if (record.codeOffset > offset) {
        break;
      }
      last = &record;
    }
    if (last == nullptr) {
      return false;
    }
    found.pNode = static_cast<PLCode*>(last->source);
    found.nOffset = static_cast<int32_t>(last->position);
    return true;
  }

 private:
  void Forget() {
    std::lock_guard<std::mutex> lock(s_modulesMutex);
    auto module = s_modules.find({m_pMachine, CodeHandle()});
    if (m_pMachine != nullptr && module != s_modules.end() && module->second == this) {
      s_modules.erase(module);
    }
  }

  std::vector<PLObject*> m_constants;
  std::vector<QYSZorvik2::ExecutableModuleMaker::POSITION_RECORD> m_positions;
  QYSZorvik2::StandardVM* m_pMachine = nullptr;
  static std::mutex s_modulesMutex;
  static std::map<std::pair<QYSZorvik2::StandardVM*, uint32_t>, PLCompiledModule*> s_modules;
};

std::mutex PLCompiledModule::s_modulesMutex;
std::map<std::pair<QYSZorvik2::StandardVM*, uint32_t>, PLCompiledModule*> PLCompiledModule::s_modules;

// One compile at a time: two threads calling a function for the first time
// compile it once.
std::mutex g_compilerFirstCallMutex;

class ModuleBytes {
 public:
  void Word(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
  }
  void Text(const SSystem::SString& text) {
    Word(text.GetLength());
    for (unsigned i = 0; i < text.GetLength(); ++i) {
      m_bytes.push_back(static_cast<uint8_t>(text[i]));
      m_bytes.push_back(static_cast<uint8_t>(text[i] >> 8));
    }
  }
  void Bytes(const std::vector<uint8_t>& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
  void Chunk(const char* id, const std::vector<uint8_t>& data) {
    char padded[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::memcpy(padded, id, std::strlen(id));
    m_bytes.insert(m_bytes.end(), padded, padded + 8);
    Word(static_cast<uint32_t>(data.size()));
    Word(0);
    Bytes(data);
  }
  std::vector<uint8_t>& Get() { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

// The maker's code as a module file: the image, one function over it and
// the system-call names with their positions. Loading it verifies it as it
// verifies every module file.
// The texts the code addresses in the module's constants (String
// literals), and the high words of those addresses, which name the module's
// own segment once it is attached.
void WriteDataImage(QYSZorvik2::ExecutableModuleMaker& maker, ModuleBytes& file) {
  const uint32_t size = maker.GetDataSize();
  if (size == 0) {
    return;
  }
  std::vector<uint8_t> data(size);
  maker.data.Seek(0, SSystem::SFileInterface::SeekBegin);
  if (maker.data.Read(data.data(), size) != size) {
    data.assign(size, 0);
  }
  file.Chunk("imgconst", data);
  ModuleBytes links;
  links.Word(0);
  links.Word(maker.data_references.GetLength());
  for (uint32_t position : maker.data_references) {
    links.Word(position + 4);  // the segment's word after the offset's
  }
  for (int empty = 0; empty < 5; ++empty) {
    links.Word(0);  // the other relocations and the three tables of imported names
  }
  file.Chunk("linkex64", links.Get());
}

std::vector<uint8_t> WriteModuleFile(QYSZorvik2::ExecutableModuleMaker& maker, uint32_t flags) {
  ModuleBytes file;
  const uint8_t signature[8] = {'K', 'e', 'l', 't', 'o', 0x1A, 0, 0};
  file.Get().assign(signature, signature + 8);
  file.Get().resize(64, 0);
  const uint32_t length = static_cast<uint32_t>(maker.code.GetLength());
  std::vector<uint8_t> image(length);
  maker.code.Seek(0, SSystem::SFileInterface::SeekBegin);
  if (length > 0 && maker.code.Read(image.data(), length) != length) {
    image.clear();
  }
  file.Chunk("image", image);
  WriteDataImage(maker, file);
  ModuleBytes functions;
  functions.Word(1);
  for (uint32_t word : {flags, 0u, length, 0u}) {
    functions.Word(word);
  }
  functions.Text(SSystem::SString(u"compiled"));
  file.Chunk("funcinfo", functions.Get());
  if (maker.syscall_names.GetLength() > 0) {
    ModuleBytes names;
    names.Word(maker.syscall_names.GetLength());
    for (unsigned i = 0; i < maker.syscall_names.GetLength(); ++i) {
      names.Text(maker.syscall_names.GetString(i));
    }
    names.Word(maker.syscall_references.GetLength());
    for (uint32_t position : maker.syscall_references) {
      names.Word(position);
    }
    ModuleBytes natives;
    natives.Chunk("nakedfnc", names.Get());
    file.Chunk("impnativ", natives.Get());
  }
  return std::move(file.Get());
}

// At most the object declarations of the body and of its groups (`var`
// keywords, and names followed by a name): each gets a slot of its own.
int32_t CountObjectDeclarations(const PLParenthesis* group) {
  int32_t count = 0;
  const unsigned length = group->m_tokens.GetLength();
  for (unsigned i = 0; i < length; ++i) {
    const PLCode* token = group->m_tokens[i];
    if (token->m_nKind == PLCode::kindGroup) {
      count += CountObjectDeclarations(static_cast<const PLParenthesis*>(token));
    } else if (token->m_nKind == PLCode::kindKeyword &&
               static_cast<const PLCodeControl*>(token)->m_nKeyword == keywordVar) {
      ++count;
    } else if (token->m_nKind == PLCode::kindSymbol && i + 1 < length &&
               group->m_tokens[i + 1]->m_nKind == PLCode::kindSymbol) {
      ++count;
    }
  }
  return count;
}

}  // namespace

PLCompiler::PLCompiler(PLContext* context, QYSZorvik2::ExecutableModuleMaker* maker, PLFunctionPrototype* prototype)
    : m_pContext(context), m_pMaker(maker), m_pPrototype(prototype) {}

PLCompiler::~PLCompiler() {
  for (Variable* variable : m_variables) {
    delete variable;
  }
  for (PLObject* object : m_constants) {
    PLObject::Release(object);
  }
}

int PLCompiler::CompilePrototype(PLContext* context, PLFunctionPrototype* prototype, uint32_t options) {
  QYSZorvik2::StandardVM* machine = context->GetMachine()->GetCompiledMachine();
  if (machine == nullptr || prototype->m_pfnNative != nullptr || prototype->m_pCode == nullptr) {
    return 1;
  }
  // The direct entry answers an integer, else a double, else an object.
  // A direct entry that answers a number is compiled again once its frame
  // is known, so that its prologue makes the frame with the pushes
  // translated code does itself.
  std::unique_ptr<QYSZorvik2::ExecutableModuleMaker> made;
  std::unique_ptr<PLCompiler> compiling;
  // It also unwinds a failure straight to the host's entry when the first
  // compile found nothing to give back on the way.
  const auto attempt = [&](int32_t kind, int32_t frame, bool unwinds) {
    made = std::make_unique<QYSZorvik2::ExecutableModuleMaker>();
    compiling = std::make_unique<PLCompiler>(context, made.get(), prototype);
    compiling->SetNumberReturn(kind);
    compiling->m_nDirectFrameHint = frame;
    compiling->m_bUnwindHint = unwinds;
    return compiling->CompileFunction();
  };
  for (int32_t kind : {valueInt64, valueReal, valueObject}) {
    if (attempt(kind, -1, false)) {
      const int32_t frame = compiling->m_nFrameSize <= 8 * kPushedFrameSlots ? compiling->m_nFrameSize : -1;
      const bool unwinds = !compiling->m_bOwnedAtDirectCall && compiling->m_nObjectSlots == 0;
      if (kind != valueObject && (frame >= 0 || unwinds) && !attempt(kind, frame, unwinds)) {
        attempt(kind, -1, false);
      }
      break;
    }
    if (!compiling->ReturnMismatch()) {
      break;
    }
  }
  QYSZorvik2::ExecutableModuleMaker& maker = *made;
  PLCompiler& compiler = *compiling;
  if (compiler.IsFailed()) {
    return 1;
  }
  const bool translate = (options & optionTranslate) != 0;
  std::vector<uint8_t> bytes = WriteModuleFile(maker, translate ? QYSZorvik2::FUNCTION_RECORD::FLAG_COMPILE : 0);
  auto* module = new PLCompiledModule;
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  if (module->Load(&file) != 0 || machine->AttachModule(module, -1) != nullptr || module->index < 0) {
    delete module;
    return 1;
  }
  if (translate) {
    module->Compile(0, QYSZorvik2JIT::QueryProcessorFeatures(), 0);
  }
  module->Keep(compiler.GetConstants(), maker);
  module->Publish(machine);
  context->GetMachine()->AdoptCompiledModule(module);
  __atomic_store_n(&prototype->m_nCompiledEntry, uint64_t{module->CodeHandle()} << 32, __ATOMIC_RELEASE);
  return 0;
}

// A refused function leaves nothing behind: the compile error the compiler
// raised goes, the position comes back, and the interpreter runs the
// function as it would have without the option.
uint64_t PLCompiler::CompileOnFirstCall(PLContext* context, PLFunctionPrototype* prototype) {
  const uint32_t options = context->GetMachine()->GetCompileOptions();
  if ((options & PLVirtualMachine::compileFunctions) == 0 || context->HasException()) {
    return PLFunctionPrototype::kNoCompiledEntry;
  }
  std::lock_guard<std::mutex> lock(g_compilerFirstCallMutex);
  const uint64_t entry = __atomic_load_n(&prototype->m_nCompiledEntry, __ATOMIC_ACQUIRE);
  if (entry != PLFunctionPrototype::kNoCompiledEntry) {
    return entry;
  }
  const PLPosition position = context->GetCurrentPosition();
  const uint32_t compileOptions = (options & PLVirtualMachine::compileTranslate) != 0 ? uint32_t{optionTranslate} : 0u;
  if (CompilePrototype(context, prototype, compileOptions) != 0) {
    context->ClearException();
    __atomic_store_n(&prototype->m_nCompiledEntry, kRefusedEntry, __ATOMIC_RELEASE);
  }
  context->SetCurrentPosition(position);
  return __atomic_load_n(&prototype->m_nCompiledEntry, __ATOMIC_ACQUIRE);
}

bool PLCompiler::FindSourcePosition(QYSZorvik2::StandardVM* machine, uint64_t address, PLPosition& position) {
  return PLCompiledModule::Find(machine, address, position);
}

void PLCompiler::ReportError(const char16_t* text) {
  if (!m_pContext->HasException()) {
    m_pContext->SetCurrentPosition(m_pNode, m_nPosition);
    m_pContext->RaiseException(text);
  }
  m_bFailed = true;
}

// --- emission

void PLCompiler::Emit(std::initializer_list<uint8_t> bytes) {
  m_pMaker->code.Write(bytes.begin(), static_cast<unsigned>(bytes.size()));
}

void PLCompiler::EmitWord(uint32_t value) {
  Emit({static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
        static_cast<uint8_t>(value >> 24)});
}

void PLCompiler::EmitMove(int32_t d, int32_t s) {
  if (d != s) {
    Emit({QP::OP_MOVE, static_cast<uint8_t>(d), static_cast<uint8_t>(s)});
  }
}

void PLCompiler::EmitBinary(uint8_t opcode, int32_t d, int32_t s) {
  Emit({opcode, static_cast<uint8_t>(d), static_cast<uint8_t>(s)});
}

void PLCompiler::EmitPush(int32_t r) { Emit({QP::OP_PUSH, static_cast<uint8_t>(r)}); }

void PLCompiler::EmitAddSP(int32_t bytes) {
  Emit({QP::OP_ADD_SP});
  EmitWord(static_cast<uint32_t>(bytes));
}

uint32_t PLCompiler::EmitJumpForward() { return m_pMaker->EmitJump(0); }

uint32_t PLCompiler::EmitJumpIfFalse(int32_t r) { return m_pMaker->EmitConditionalJump(static_cast<uint8_t>(r)); }

// "cjump" towards offset 0 (its target is relative to its end) until
// patched.
uint32_t PLCompiler::EmitJumpIfTrue(int32_t r) {
  const uint32_t position = m_pMaker->GetCodePosition();
  Emit({QP::OP_CJUMP, static_cast<uint8_t>(r)});
  EmitWord(0 - (position + 6));
  return m_pMaker->GetCodePosition();
}

void PLCompiler::EmitJumpTo(uint32_t target) { m_pMaker->EmitJump(target); }

void PLCompiler::Patch(uint32_t end, uint32_t target) {
  m_nLastJumpTarget = target > m_nLastJumpTarget ? target : m_nLastJumpTarget;
  m_pMaker->PatchJump(end, target);
}

// Three bytes (opcode, register, acc) at the end of the code.
void PLCompiler::NoteAccWrite(int32_t reg, uint8_t opcode) {
  m_nAccWriteEnd = m_pMaker->GetCodePosition();
  m_nAccWriteRegister = reg;
  m_nAccWriteOpcode = opcode;
}

uint8_t PLCompiler::TakeAccWrite(int32_t reg, bool moveOnly) {
  const uint32_t end = m_nAccWriteEnd;
  if (end == 0 || end != m_pMaker->GetCodePosition() || reg != m_nAccWriteRegister || m_nLastJumpTarget >= end ||
      (moveOnly && m_nAccWriteOpcode != QP::OP_MOVE)) {
    return 0;
  }
  m_nAccWriteEnd = 0;
  m_pMaker->SetCodePosition(end - 3);
  return m_nAccWriteOpcode;
}

void PLCompiler::EmitRuntimeCall(const char16_t* name, std::initializer_list<int32_t> args) {
  EmitRuntimeCallRegisters(name, std::vector<int32_t>(args));
}

// The temporaries stay in their registers across the call (see
// kFirstTemporary): only its arguments go on the stack.
void PLCompiler::EmitRuntimeCallRegisters(const char16_t* name, const std::vector<int32_t>& args) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    EmitPush(*it);
  }
  m_pMaker->EmitSystemCall(name);
  if (!args.empty()) {
    EmitAddSP(static_cast<int32_t>(8 * args.size()));
  }
}

// A few registers one push each (translated code pushes them itself), more
// with one push of the range.
void PLCompiler::EmitSaveTemporaries(int32_t count) {
  if (count > kSinglePushes) {
    Emit({QP::OP_PUSH_N, kFirstTemporary, static_cast<uint8_t>(count)});
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    EmitPush(kFirstTemporary + i);
  }
}

void PLCompiler::EmitRestoreTemporaries(int32_t count) {
  if (count > kSinglePushes) {
    Emit({QP::OP_POP_N, kFirstTemporary, static_cast<uint8_t>(count)});
    return;
  }
  for (int32_t i = count - 1; i >= 0; --i) {
    Emit({QP::OP_POP, static_cast<uint8_t>(kFirstTemporary + i)});
  }
}

// Each check follows a runtime call, whose native left the state in the
// register (moves, stores and pops in between change nothing).
void PLCompiler::EmitExceptionCheck() { EmitFailureReturnUnlessClear(runtime::kPendingExceptionRegister); }

// The exception a native of the run raised goes to the statement.
void PLCompiler::EmitFailureReturnUnlessClear(int32_t reg) {
  const uint32_t skip = EmitJumpIfFalse(reg);
  const int32_t node = AllocateTemporary();
  const int32_t offset = AllocateTemporary();
  if (node >= 0 && offset >= 0) {
    m_pMaker->EmitMoveInteger(static_cast<uint8_t>(node), static_cast<int64_t>(reinterpret_cast<uintptr_t>(m_pNode)));
    m_pMaker->EmitMoveInteger(static_cast<uint8_t>(offset), m_nPosition);
    EmitRuntimeCall(u"__vpz_set_exception_position", {node, offset});
  }
  FreeTemporary(offset);
  FreeTemporary(node);
  EmitMove(QP::REG_ACC, QP::REG_ZERO);
  EmitReturnSequence(true, true);
  Patch(skip, m_pMaker->GetCodePosition());
}

// Gives back what the live temporaries own (acc is kept), then leaves.
// A direct entry that answers a number gives its call back to the depth
// when it answers; failing, it leaves the depth to the host's entry, which
// restores it, and one that unwinds returns from the host's call at once.
void PLCompiler::EmitReturnSequence(bool releaseLive, bool failed) {
  if (failed && m_bSetsFailedFlag) {
    EmitMove(kFailedFlag, QP::REG_ONE);
  }
  if (releaseLive && !m_owned.empty()) {
    EmitPush(QP::REG_ACC);
    EmitOwnedReleases();
    Emit({QP::OP_POP, QP::REG_ACC});
  }
  if (failed && m_bUnwinds) {
    EmitMove(QP::REG_SP, kUnwindRegister);
    Emit({QP::OP_RET});
    return;
  }
  if (!failed && m_bSetsFailedFlag) {
    Emit({QP::OP_ADD_IMM, kDepthRegister, kDepthRegister});
    EmitWord(1);
  }
  if (!m_bFrameless) {
    EmitMove(QP::REG_SP, QP::REG_BP);
    Emit({QP::OP_POP, QP::REG_BP});
    Emit({QP::OP_POP, QP::REG_TP});
  }
  Emit({QP::OP_RET});
}

// The references the live temporaries own, given back in the order they
// were taken by one runtime call; the count is made in acc, which the
// caller saved.
void PLCompiler::EmitOwnedReleases() {
  if (m_owned.size() == 1) {
    EmitPush(m_owned.front());
    m_pMaker->EmitSystemCall(u"__vpz_release_ref");
    EmitAddSP(8);
    return;
  }
  for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it) {
    EmitPush(*it);
  }
  m_pMaker->EmitMoveInteger(QP::REG_ACC, static_cast<int64_t>(m_owned.size()));
  EmitPush(QP::REG_ACC);
  m_pMaker->EmitSystemCall(u"__vpz_release_refs");
  EmitAddSP(static_cast<int32_t>(8 * (m_owned.size() + 1)));
}

void PLCompiler::EmitPositionRecord(PLCode* token) {
  m_pNode = m_pPrototype->m_pCode;
  m_nPosition = token->m_nPosition;
  m_pMaker->AddPositionRecord(m_pMaker->GetCodePosition(), m_pNode, static_cast<uint32_t>(m_nPosition));
}

void PLCompiler::EmitLoadVariable(int32_t reg, const Variable* variable, int32_t pending) {
  if (const int32_t home = HomeOf(variable); home >= 0) {
    EmitMove(reg, home);
    return;
  }
  m_pMaker->EmitLoad(static_cast<uint8_t>(reg), QP::TYPE_64, m_bFrameless ? QP::REG_SP : QP::REG_BP,
                     variable->nOffset + (m_bFrameless ? 8 * pending : 0), -1);
}

void PLCompiler::EmitStoreVariable(int32_t reg, const Variable* variable) {
  if (const int32_t home = HomeOf(variable); home >= 0) {
    EmitMove(home, reg);
    return;
  }
  m_pMaker->EmitStore(static_cast<uint8_t>(reg), QP::TYPE_64, m_bFrameless ? QP::REG_SP : QP::REG_BP,
                      variable->nOffset);
}

// --- temporaries

int32_t PLCompiler::AllocateTemporary() {
  const int32_t n = m_nTemporaryCount;
  if (n >= kTemporaryCount) {
    ReportError(u"数式が複雑すぎます");
    return -1;
  }
  ++m_nTemporaryCount;
  RaiseTemporaryPeak(m_nTemporaryCount);
  m_temporaryMap[n / 64] |= uint64_t{1} << (n % 64);
  return n + kFirstTemporary;
}

// Code is attached to a machine only after its compile ended, so a nested
// call that runs it reads a peak that covers it (the acquire pairs with the
// compiler's release).
int32_t PLCompiler::TemporaryPeak() { return __atomic_load_n(&g_nTemporaryPeak, __ATOMIC_ACQUIRE); }

// A temporary freed below the top stays unused until those above it go.
void PLCompiler::FreeTemporary(int32_t reg) {
  const int32_t n = reg - kFirstTemporary;
  if (n < 0 || n >= kTemporaryCount) {
    return;
  }
  m_temporaryMap[n / 64] &= ~(uint64_t{1} << (n % 64));
  if (n + 1 != m_nTemporaryCount) {
    return;
  }
  int32_t top = n;
  while (top > 0 && (m_temporaryMap[(top - 1) / 64] & (uint64_t{1} << ((top - 1) % 64))) == 0) {
    --top;
  }
  m_nTemporaryCount = top;
}

// --- scopes

PLCompiler::Scope& PLCompiler::PushScope(bool breakable) {
  m_scopes.emplace_back();
  m_scopes.back().bBreakable = breakable;
  return m_scopes.back();
}

void PLCompiler::PopScope() {
  for (const auto& entry : m_scopes.back().variables) {
    if (entry.second->nType != valueObject) {
      m_nUsed -= 8;
    }
  }
  m_scopes.pop_back();
}

PLCompiler::Variable* PLCompiler::FindVariable(const SSystem::SString& name) {
  for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
    for (auto& [declared, variable] : scope->variables) {
      if (declared == name) {
        return variable;
      }
    }
    if (scope->bOpaque) {
      return nullptr;
    }
  }
  return nullptr;
}

PLCompiler::Variable* PLCompiler::DeclareVariable(const SSystem::SString& name, int32_t type) {
  Scope& scope = m_scopes.back();
  for (auto& [declared, variable] : scope.variables) {
    if (declared == name) {
      SSystem::SString message(name);
      message += u" は二重定義です";
      ReportError(message.GetString());
      break;
    }
  }
  int32_t offset = 0;
  if (type == valueObject) {
    offset = -8 * ++m_nObjectSlotsUsed;
  } else {
    m_nUsed += 8;
    if (m_nUsed > m_nFrameSize) {
      m_nFrameSize = m_nUsed;
    }
    offset = -m_nUsed;
  }
  auto* variable = new Variable{offset, type};
  m_variables.push_back(variable);
  scope.variables.emplace_back(name, variable);
  return variable;
}

PLCompiler::Variable* PLCompiler::DeclareObjectVariable(const SSystem::SString& name) {
  if (m_nObjectSlotsUsed >= m_nObjectSlots) {
    GiveUp();
    return nullptr;
  }
  return DeclareVariable(name, valueObject);
}

int32_t PLCompiler::TypeOfClass(PLClass* type) {
  if (type == nullptr) {
    return -2;
  }
  const SSystem::SString& name = type->GetName();
  if (name == u"int") {
    return valueInt32;
  }
  if (name == u"byte") {
    return valueInt8;
  }
  if (name == u"short") {
    return valueInt16;
  }
  if (name == u"char") {
    return valueUint16;
  }
  if (name == u"long") {
    return valueInt64;
  }
  if (name == u"double" || name == u"float") {
    return valueReal;
  }
  return -2;
}

// --- the function

bool PLCompiler::CompileFunction() {
  if ((m_pPrototype->m_nFlags & PLFunctionPrototype::flagVariadic) != 0) {
    GiveUp();
    return false;
  }
  Emit({QP::OP_PUSH_N, QP::REG_BP, 2});
  EmitMove(QP::REG_BP, QP::REG_SP);
  Emit({QP::OP_ADD_SP});
  m_nFramePatch = m_pMaker->GetCodePosition();
  EmitWord(0);
  int32_t untyped = 0;
  for (int32_t i = 0; i < m_pPrototype->GetParameterCount(); ++i) {
    untyped += m_pPrototype->m_paramTypes[i] == nullptr || IsPointerParameter(i) ? 1 : 0;
  }
  m_nObjectSlots = AllowsObjects() ? CountObjectDeclarations(m_pPrototype->m_pCode) + untyped : 0;
  m_nUsed = m_nFrameSize = 8 * m_nObjectSlots;
  for (int32_t k = 1; k <= m_nObjectSlots; ++k) {
    m_pMaker->EmitStore(QP::REG_ZERO, QP::TYPE_64, QP::REG_BP, -8 * k);
  }
  PushScope(false);
  std::vector<Variable*> parameters;
  for (int32_t i = 0; i < m_pPrototype->GetParameterCount() && !m_bFailed; ++i) {
    if (m_pPrototype->m_paramTypes[i] == nullptr) {
      DeclareObjectParameter(i);
      parameters.push_back(nullptr);
      continue;
    }
    if (IsPointerParameter(i)) {
      DeclarePointerParameter(i);
      parameters.push_back(nullptr);
      continue;
    }
    const int32_t type = TypeOfClass(m_pPrototype->m_paramTypes[i]);
    if (type < 0) {
      GiveUp();
      break;
    }
    Variable* variable = DeclareVariable(*m_pPrototype->m_paramNames[i], type);
    parameters.push_back(variable);
    const int32_t t = AllocateTemporary();
    m_pMaker->EmitLoad(static_cast<uint8_t>(t), QP::TYPE_64, QP::REG_BP, kArgumentBase + 8 * (i + 1), -1);
    EmitRealize(t, type, m_pPrototype->m_paramTypes[i]);
    EmitMove(t, QP::REG_ACC);
    EmitExceptionCheck();
    EmitReduce(t, type);
    m_pMaker->EmitStore(static_cast<uint8_t>(t), QP::TYPE_64, QP::REG_BP, variable->nOffset);
    FreeTemporary(t);
  }
  if (!m_bFailed && m_nNumberReturn != valueObject) {
    if (!AllowsDirectEntry(parameters)) {
      RefuseNumberReturn();
      return false;
    }
    EmitNumberReturnHost(parameters);
  }
  if (!m_bFailed) {
    EmitDirectEntry(parameters);
  }
  PLCodeStream body(m_pPrototype->m_pCode);
  bool endsWithReturn = false;
  while (!m_bFailed && body.Peek() != nullptr) {
    const PLCode* first = body.Peek();
    endsWithReturn = first->m_nKind == PLCode::kindKeyword &&
                     static_cast<const PLCodeControl*>(first)->m_nKeyword == keywordReturn;
    CompileStatement(body);
  }
  if (!m_bFailed && m_nNumberReturn != valueObject && !endsWithReturn) {
    RefuseNumberReturn();
  }
  m_nTemporaryCount = 0;
  m_temporaryMap[0] = m_temporaryMap[1] = 0;
  m_owned.clear();
  if (m_bFailed || (m_nNumberReturn == valueObject && !EmitEmptyReturn())) {
    return false;
  }
  if (m_nDirectFrameHint >= 0 && m_nDirectFrameHint != m_nFrameSize) {
    GiveUp();
    return false;
  }
  const uint32_t end = m_pMaker->GetCodePosition();
  const int32_t hostFrame = m_nHostFrameSize >= 0 ? m_nHostFrameSize : m_nFrameSize;
  for (auto [patch, size] : {std::pair{m_nFramePatch, hostFrame}, std::pair{m_nDirectFramePatch, m_nFrameSize}}) {
    if (patch != 0) {
      m_pMaker->SetCodePosition(patch);
      EmitWord(static_cast<uint32_t>(-size));
    }
  }
  m_pMaker->SetCodePosition(end);
  return true;
}

// --- operands

bool PLCompiler::Materialize(Operand& o) {
  if (o.nKind == Operand::kindRegister) {
    return true;
  }
  if (o.nKind == Operand::kindMemory) {
    return LoadMapped(o);
  }
  const int32_t t = AllocateTemporary();
  if (t < 0) {
    return false;
  }
  if (o.nKind == Operand::kindVariable) {
    EmitLoadVariable(t, o.pVariable);
    if (IsNarrowInteger(o.nType)) {
      o.nIntegerClass = o.nType;
      o.nType = valueInt64;
    }
  } else if (o.nKind == Operand::kindConstant) {
    if (o.nType == valueReal) {
      m_pMaker->EmitMoveReal(static_cast<uint8_t>(t), o.dReal);
    } else if (o.nType == valueObject) {
      m_pMaker->EmitMoveInteger(static_cast<uint8_t>(t), o.nInteger);
    } else {
      m_pMaker->EmitMoveInteger(static_cast<uint8_t>(t), o.nInteger);
    }
  } else {
    FreeTemporary(t);
    GiveUp();
    return false;
  }
  o.nKind = Operand::kindRegister;
  o.nRegister = t;
  o.pVariable = nullptr;
  return true;
}

void PLCompiler::ForgetOwned(int32_t reg) {
  for (auto it = m_owned.begin(); it != m_owned.end(); ++it) {
    if (*it == reg) {
      m_owned.erase(it);
      return;
    }
  }
}

bool PLCompiler::NewRegisterOperand(Operand& o, int32_t type) {
  o.nKind = Operand::kindRegister;
  o.nType = type;
  o.nRegister = AllocateTemporary();
  return o.nRegister >= 0;
}

void PLCompiler::Drop(Operand& o) {
  if (o.nKind == Operand::kindMemory) {
    ReleaseMapping(o);
    o.nKind = Operand::kindRegister;
  }
  if (o.nKind != Operand::kindRegister) {
    o.nKind = Operand::kindNone;
    return;
  }
  if (o.bOwnsReference) {
    EmitRuntimeCall(u"__vpz_release_ref", {o.nRegister});
    ForgetOwned(o.nRegister);
    o.bOwnsReference = false;
  }
  FreeTemporary(o.nRegister);
  o.nKind = Operand::kindNone;
  o.nRegister = -1;
}

void PLCompiler::DropOperands(const std::vector<Operand*>& operands) {
  std::vector<int32_t> owned;
  for (const Operand* o : operands) {
    if (o->nKind == Operand::kindRegister && o->bOwnsReference) {
      owned.push_back(o->nRegister);
    }
  }
  if (!owned.empty()) {
    m_nReleasesStart = m_pMaker->GetCodePosition();
    m_nReleasesReferences = m_pMaker->syscall_references.GetLength();
    EmitReleases(owned);
    m_nReleasesEnd = m_pMaker->GetCodePosition();
    m_released = owned;
    for (Operand* o : operands) {
      if (o->nKind == Operand::kindRegister && o->bOwnsReference) {
        ForgetOwned(o->nRegister);
        o->bOwnsReference = false;
      }
    }
  }
  for (Operand* o : operands) {
    Drop(*o);
  }
}

// The releases' call is taken back and made again with o's register after
// the others only while nothing came after it: no instruction, no jump
// landing inside it or at its end, no source position recorded in it.
void PLCompiler::DropJoiningReleases(Operand& o) {
  const uint32_t start = m_nReleasesStart;
  const uint32_t end = m_nReleasesEnd;
  const uint32_t records = m_pMaker->positions.GetLength();
  const bool joins = o.nKind == Operand::kindRegister && o.bOwnsReference && end != 0 &&
                     end == m_pMaker->GetCodePosition() && m_nLastJumpTarget <= start &&
                     (records == 0 || m_pMaker->positions[records - 1].codeOffset <= start) &&
                     m_pMaker->syscall_references.GetLength() == m_nReleasesReferences + 1;
  m_nReleasesEnd = 0;
  if (!joins) {
    Drop(o);
    return;
  }
  m_pMaker->SetCodePosition(start);
  m_pMaker->syscall_references.SetLength(m_nReleasesReferences);
  if (m_nAccWriteEnd > start) {
    m_nAccWriteEnd = 0;
  }
  std::vector<int32_t> registers = m_released;
  registers.push_back(o.nRegister);
  EmitReleases(registers);
  // Fewer temporaries to save can make the call shorter than the one it
  // replaces: no byte of that one stays behind.
  while (m_pMaker->GetCodePosition() < end) {
    Emit({QP::OP_NOP});
  }
  ForgetOwned(o.nRegister);
  o.bOwnsReference = false;
  Drop(o);
}

void PLCompiler::EmitReleases(const std::vector<int32_t>& registers) {
  if (registers.size() == 1) {
    EmitRuntimeCall(u"__vpz_release_ref", {registers.front()});
    return;
  }
  if (registers.empty()) {
    return;
  }
  const int32_t count = AllocateTemporary();
  if (count < 0) {
    return;
  }
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(count), static_cast<int64_t>(registers.size()));
  std::vector<int32_t> slots{count};
  slots.insert(slots.end(), registers.begin(), registers.end());
  EmitRuntimeCallRegisters(u"__vpz_release_refs", slots);
  FreeTemporary(count);
}

// An object operand gets its own boxed value (one owned reference).
bool PLCompiler::Box(Operand& o) {
  if (o.nKind == Operand::kindMemory) {
    return BoxMapped(o);
  }
  if (o.nType == valueObject) {
    return Materialize(o);
  }
  if (o.nType == valueBoolean) {
    return BoxBoolean(o);
  }
  if (!Materialize(o)) {
    return false;
  }
  if (o.nType != valueReal && !BoxInteger(o)) {
    return false;
  }
  if (o.nType == valueReal) {
    EmitRuntimeCall(u"__vpz_new_real_number", {o.nRegister});
  }
  EmitMove(o.nRegister, QP::REG_ACC);
  o.nType = valueObject;
  o.bOwnsReference = true;
  m_owned.push_back(o.nRegister);
  return true;
}

// An integer's Integer in acc: a plain 64-bit one, or one of the class
// "int" for an `int` variable's value. What a direct call answered cannot
// be boxed (its class is known only at the return): the function compiles
// with boxed answers.
bool PLCompiler::BoxInteger(Operand& o) {
  if (o.nIntegerClass == kIntegerOfCall) {
    RefuseNumberReturn();
    return false;
  }
  if (IsNarrowInteger(o.nIntegerClass)) {
    EmitIntegerBox(o.nRegister, o.nIntegerClass);
  } else {
    EmitRuntimeCall(u"__vpz_new_integer", {o.nRegister});
  }
  o.nIntegerClass = kPlainInteger;
  return true;
}

PLClass* PLCompiler::IntegerClassOf(int32_t kind) const {
  const int32_t primitive = kind == valueInt8    ? PLBuiltinClasses::primitiveByte
                            : kind == valueInt16  ? PLBuiltinClasses::primitiveShort
                            : kind == valueUint16 ? PLBuiltinClasses::primitiveChar
                            : kind == valueInt64  ? PLBuiltinClasses::primitiveLong
                                                  : PLBuiltinClasses::primitiveInt;
  return m_pContext->GetBuiltins().primitives[primitive];
}

void PLCompiler::EmitIntegerBox(int32_t reg, int32_t kind) {
  const int32_t t = EmitObjectConstant(IntegerClassOf(kind));
  if (t < 0) {
    return;
  }
  EmitRuntimeCall(u"__vpz_new_integer_of", {reg, t});
  FreeTemporary(t);
}

void PLCompiler::EmitReduce(int32_t reg, int32_t type) {
  switch (type) {
    case valueInt32: EmitBinary(QP::OP_SX_DQ, reg, reg); break;
    case valueInt16: EmitBinary(QP::OP_SX_WQ, reg, reg); break;
    case valueInt8: EmitBinary(QP::OP_SX_BQ, reg, reg); break;
    case valueUint16: EmitBinary(QP::OP_AND, reg, QP::REG_FFFF); break;
    default: break;
  }
}

// A truth becomes a fresh Boolean, as the interpreter makes one for every
// comparison: the code holds a true and a false one, picks one by the
// truth (all ones or 0) and clones it.
bool PLCompiler::BoxBoolean(Operand& o) {
  if (!Materialize(o)) {
    return false;
  }
  PLObject* no = m_pContext->NewBoolean(false);
  PLObject* yes = m_pContext->NewBoolean(true);
  m_constants.push_back(no);
  m_constants.push_back(yes);
  const int32_t pick = AllocateTemporary();
  const int32_t other = AllocateTemporary();
  if (pick < 0 || other < 0) {
    return false;
  }
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(pick), static_cast<int64_t>(reinterpret_cast<uintptr_t>(no)));
  m_pMaker->EmitMoveInteger(static_cast<uint8_t>(other), static_cast<int64_t>(reinterpret_cast<uintptr_t>(yes)));
  Emit({QP::OP_MASKMOVE, static_cast<uint8_t>(pick), static_cast<uint8_t>(other), static_cast<uint8_t>(o.nRegister)});
  EmitRuntimeCall(u"__vpz_clone_object", {pick});
  FreeTemporary(other);
  FreeTemporary(pick);
  EmitMove(o.nRegister, QP::REG_ACC);
  o.nType = valueObject;
  o.bOwnsReference = true;
  m_owned.push_back(o.nRegister);
  EmitExceptionCheck();
  return true;
}

// The number or truth of the type a runtime call answered in acc, in place
// of o (after the call's exception check).
bool PLCompiler::TakeNumberResult(Operand& o, int32_t type) {
  const int32_t result = AllocateTemporary();
  if (result < 0) {
    return false;
  }
  EmitMove(result, QP::REG_ACC);
  EmitExceptionCheck();
  Drop(o);
  o.nKind = Operand::kindRegister;
  o.nRegister = result;
  o.nType = type;
  o.nIntegerClass = kPlainInteger;
  o.bOwnsReference = false;
  return true;
}

void PLCompiler::EmitRealize(int32_t reg, int32_t type, PLClass* into) {
  const int32_t t = EmitObjectConstant(into);
  if (t < 0) {
    return;
  }
  EmitRuntimeCall(type == valueReal ? u"__vpz_realize_real_number" : u"__vpz_realize_integer", {reg, t});
  FreeTemporary(t);
}

bool PLCompiler::Realize(Operand& o, int32_t type, PLClass* into) {
  if (!Materialize(o)) {
    return false;
  }
  EmitRealize(o.nRegister, type, into);
  return TakeNumberResult(o, type);
}

bool PLCompiler::Convert(Operand& o, int32_t type) {
  if (IsNarrowInteger(type)) {
    type = valueInt64;
  }
  const int32_t from = IsNarrowInteger(o.nType) ? valueInt64 : o.nType;
  if (from == type) {
    return Materialize(o);
  }
  if (type == valueObject) {
    return Box(o);
  }
  if (from == valueBoolean || type == valueBoolean) {
    GiveUp();
    return false;
  }
  if (!Materialize(o)) {
    return false;
  }
  // An object's number is refused as the variable it goes into refuses
  // it (StoreInto names the class); integers become doubles only: the
  // other way is an explicit cast.
  if (from == valueObject || type != valueReal) {
    GiveUp();
    return false;
  }
  Emit({QP::OP_CVT_I2F, static_cast<uint8_t>(o.nRegister), static_cast<uint8_t>(o.nRegister)});
  o.nType = valueReal;
  o.nIntegerClass = kPlainInteger;
  return true;
}

// The register holds 0 or all ones.
bool PLCompiler::Condition(Operand& o) {
  if (o.nType == valueBoolean) {
    return Materialize(o);
  }
  if (!Materialize(o)) {
    return false;
  }
  if (o.nType == valueObject) {
    EmitRuntimeCall(u"__vpz_operator_boolean", {o.nRegister});
    const int32_t result = AllocateTemporary();
    if (result < 0) {
      return false;
    }
    EmitMove(result, QP::REG_ACC);
    Drop(o);
    o.nKind = Operand::kindRegister;
    o.nRegister = result;
  } else {
    EmitBinary(o.nType == valueReal ? QP::OP_FCMP_NE : QP::OP_CMP_NE, o.nRegister, QP::REG_ZERO);
  }
  o.nType = valueBoolean;
  return true;
}

// A double variable that takes an integer keeps it as an integer in the
// interpreter (cut to 32 bits): such stores stay interpreted.
bool PLCompiler::StoreInto(Variable* variable, Operand& value) {
  if (variable->nType == valueReal && value.nType != valueReal) {
    GiveUp();
    return false;
  }
  if (value.nType == valueObject && IsIntegerKind(variable->nType) &&
      !Realize(value, valueInt64, IntegerClassOf(variable->nType))) {
    return false;
  }
  if (!Convert(value, variable->nType)) {
    return false;
  }
  EmitReduce(value.nRegister, variable->nType);
  EmitStoreVariable(value.nRegister, variable);
  value.nIntegerClass = IsNarrowInteger(variable->nType) ? variable->nType : kPlainInteger;
  value.nType = IsNarrowInteger(variable->nType) ? valueInt64 : variable->nType;
  return true;
}

int32_t PLCompiler::CommonType(const Operand& a, const Operand& b) const {
  if (a.nType == valueObject || b.nType == valueObject) {
    return valueObject;
  }
  if (a.nType == valueReal || b.nType == valueReal) {
    return valueReal;
  }
  if (a.nType == valueBoolean || b.nType == valueBoolean) {
    return a.nType == b.nType ? valueBoolean : -2;
  }
  return valueInt64;
}

}  // namespace Palimor
