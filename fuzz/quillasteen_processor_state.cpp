// Reads arbitrary bytes as the saved state of the message-script variables
// and message processors, the way a saved game and the shared flags of an
// earlier run are restored: a "variables" element read into the game flags,
// "read" elements whose "name" and "bits" (any text, usually Base64) become
// read table members, a "message" element (masks, texts, window id, an open
// choice and its items) loaded and applied to a window, a "threads" element
// whose saved threads (local storage of waiting lines and choices included)
// resume, and a "marks" element read as a voice mark file. The kernel then
// runs a few turns of a module with flag, line, skip and choice commands
// while the reader's modes and clicks follow the input, the input marks
// lines read, and the marks must survive being written back and read again.
//
//   scripts/fuzz.sh quillasteen_processor_state -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/quillasteen/qgl_epic_core_processor.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_message_processor.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/quillasteen/qgl_variables_processor.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "palimor_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

const char kModule[] =
    "<qglx_script><code>"
    "<label id=\"top\"/><add_deed var=\"seen\"/><init_sflag var=\"a\" expr=\"1\"/><add_sflag var=\"a\" expr=\"2\"/>"
    "<set_sflag var=\"b\" expr=\"'text'\"/><add_sflag var=\"b\" expr=\"b\"/>"
    "<scene_skip jump=\"end\"/><keep_skip flags=\"message\"/><disable_skip click=\"effect\" button=\"auto\"/>"
    "<msg index=\"1\" char_idx=\"1\" name=\"n%(1+1)\" face=\"f\" voices=\"v|w\" text=\"line\" timeout=\"1\"/>"
    "<msg_pause index=\"2\" fadeout=\"5\"/><msg_window_id id=\"side\"/><msg_show_window show=\"0\"/>"
    "<msg_set_face face=\"g\"/><msg_clear_face/><msg_sync timeout=\"1\"/><msg_window_id/>"
    "<begin_selector result_target=\"x\" timeout=\"1\"/><add_menu_item text=\"a\" jump=\"top\" msg_index=\"3\"/>"
    "<add_menu_item text=\"b\" cond=\"1\" jump=\"end\"/><end_selector/><voice_sync id=\"m\"/><voice_stop/>"
    "<enable_skip button=\"all\"/><msg_clear/><label id=\"end\"/>"
    "</code></qglx_script>";

using QuillasteenGL::QGLMessageProcessor;

// A selector and a window that keep what they are told and answer from it;
// the reader's choice and modes come from the input.
class FuzzSelector : public QGLMessageProcessor::UISelector {
  VKL_DECLARE_RUNTIME_CLASS(FuzzSelector, QGLMessageProcessor::UISelector)

 public:
  void Begin() override { items = 0; }
  void AddItem(const char16_t*, int32_t, bool, SSystem::SXMLDocument*) override { ++items; }
  void Open() override {}
  void Close() override {}
  void Update() override {}
  bool IsBusy() override { return false; }
  void UpdateTimeout(int64_t, int64_t) override {}
  bool GetSelected(int32_t& value) override {
    value = choice;
    return choice >= -1;
  }
  int items = 0;
  int32_t choice = -2;
};

class FuzzWindow : public QGLMessageProcessor::UIMessage {
  VKL_DECLARE_RUNTIME_CLASS(FuzzWindow, QGLMessageProcessor::UIMessage)

 public:
  void Update() override {}
  bool IsVisible() override { return visible; }
  void Show(bool show, int) override { visible = show; }
  bool IsTransiting() override { return false; }
  void FinishTransition() override {}
  void SetCharacter(const QGLMessageProcessor::CharacterDefinition*, bool) override {}
  void DisplayFace(const char16_t*) override {}
  void SetName(const char16_t*) override {}
  void AddText(const char16_t* text) override { shown += text; }
  bool IsTextRunning() override { return false; }
  int GetAutoWaitTime() override { return 0; }
  void FinishText() override {}
  SSystem::SString GetText() override { return shown; }
  void ClearFace() override {}
  void ClearName() override {}
  void ClearText(int) override { shown = SSystem::SString(); }
  bool IsTextErasing() override { return false; }
  void SetWaitMark(int kind) override { mark = kind; }
  int GetWaitMark() override { return mark; }
  bool IsModeOn(int mode) override { return (modes >> (mode & 7) & 1) != 0; }
  void SetModeOn(int mode, bool on) override {
    modes = on ? modes | 1u << (mode & 7) : modes & ~(1u << (mode & 7));
  }
  void EnableMode(int, bool) override {}
  QGLMessageProcessor::UISelector* CreateSelector() override { return &selector; }
  void ReleaseSelector(QGLMessageProcessor::UISelector*) override {}

  bool visible = false;
  int mark = 0;
  uint32_t modes = 0;
  SSystem::SString shown;
  FuzzSelector selector;
};

class FuzzMessageProcessor : public QGLMessageProcessor {
  VKL_DECLARE_RUNTIME_CLASS(FuzzMessageProcessor, QGLMessageProcessor)

 public:
  UIMessage* GetMessageWindow(const char16_t* id) override {
    return id != nullptr && id[0] != 0 ? &side : &main;
  }
  bool IsClicked(int source) override { return source == 0 && clicked; }
  void ResetClick(int) override { clicked = false; }

  FuzzWindow main;
  FuzzWindow side;
  bool clicked = false;
};

VKL_IMPLEMENT_RUNTIME_CLASS(FuzzSelector, "FuzzSelector", QGLMessageProcessor::UISelector)
VKL_IMPLEMENT_RUNTIME_CLASS(FuzzWindow, "FuzzWindow", QGLMessageProcessor::UIMessage)
ZGL_IMPLEMENT_DYNCREATE(FuzzMessageProcessor, "FuzzMessageProcessor", QGLMessageProcessor, NewFuzzMessageProcessor)

SSystem::SXMLDocument* ChildOf(SSystem::SXMLDocument& document, const char16_t* tag) {
  int index = document.FindChild(SSystem::SXMLDocument::nodeElement, tag);
  return index >= 0 ? document.m_arrayChildren[static_cast<unsigned>(index)] : nullptr;
}

class FixedModule : public QuillasteenGL::QGLModuleManager {
 public:
  SSystem::SFileInterface* OpenModuleFile(const char16_t* path) override {
    if (SSystem::SString(path) != u"main") {
      return nullptr;
    }
    auto* file = new SSystem::SSmartBuffer;
    file->Write(kModule, static_cast<unsigned>(std::strlen(kModule)));
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    return file;
  }
};

Palimor::PLVirtualMachine* Machine() {
  static auto* machine = [] {
    auto* made = new Palimor::PLVirtualMachine;
    FUZZ_CHECK(made->RegisterBuiltinClasses(0) == 0);
    return made;
  }();
  return machine;
}

// The "read" elements of root as members of table.
void FillReadTable(Palimor::PLContext& context, Palimor::PLObject* table, SSystem::SXMLDocument* root) {
  for (SSystem::SXMLDocument* child : root->m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement || child->m_strTag != u"read") {
      continue;
    }
    SSystem::SString name = child->GetAttrString(u"name", u"");
    SSystem::SString bits = child->GetAttrString(u"bits", u"");
    context.ReleaseObject(table->SetMember(&context, name.GetString(), context.NewString(bits.GetString())));
    context.ClearException();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size > 1 << 16) {
    return 0;
  }
  Palimor::PLVirtualMachine* machine = Machine();
  Palimor::PLContext context(machine);
  SSystem::SXMLDocument document;
  document.ReadDocument(data, size, nullptr);
  Palimor::PLObject* shared = context.NewInstanceByName(u"HashMap");
  Palimor::PLObject* table = context.NewInstanceByName(u"HashMap");
  FUZZ_CHECK(shared != nullptr && table != nullptr);
  FillReadTable(context, table, &document);
  context.ReleaseObject(shared->SetMember(&context, u".read", table));
  FixedModule manager;
  {
    QuillasteenGL::QGLKernel kernel;
    kernel.Attach(machine, nullptr, &manager);
    FUZZ_CHECK(kernel.AddProcessor(u"QuillasteenGL::QGLEpicCoreProcessor") != nullptr);
    auto* variables =
        static_cast<QuillasteenGL::QGLVariablesProcessor*>(kernel.AddProcessor(u"QuillasteenGL::QGLVariablesProcessor"));
    FUZZ_CHECK(variables != nullptr);
    auto* own = new Palimor::PLContext(machine);
    variables->SetContext(own);
    variables->SetGameFlags(own->NewArray(0x7FFFFFFF, nullptr));
    variables->SetSharedFlags(Palimor::PLObject::Retain(shared));
    variables->BindSharedRead();
    variables->BindSharedDeed();
    auto* message = static_cast<FuzzMessageProcessor*>(kernel.AddProcessor(u"FuzzMessageProcessor"));
    FUZZ_CHECK(message != nullptr);
    kernel.InitializeProcessors();
    if (SSystem::SXMLDocument* state = ChildOf(document, u"variables")) {
      FUZZ_CHECK(variables->LoadState(state, &kernel) == 0);
    }
    if (ChildOf(document, u"threads") != nullptr || ChildOf(document, u"message") != nullptr) {
      kernel.SetProcessorsOnly(ChildOf(document, u"threads") == nullptr);
      FUZZ_CHECK(kernel.LoadState(&document, &kernel) == 0);
      FUZZ_CHECK(kernel.ApplyState(&kernel) == 0);
      kernel.SetProcessorsOnly(false);
    }
    if (SSystem::SXMLDocument* marks = ChildOf(document, u"marks")) {
      QGLMessageProcessor::VoiceMarkTable table;
      QGLMessageProcessor::ReadVoiceMarks(table, marks);
      table.Find(u"m");
    }
    kernel.CreateThread(u"main", nullptr, nullptr, u"main");
    for (size_t turn = 0; turn < 8; ++turn) {
      uint8_t steer = turn < size ? data[size - 1 - turn] : 0;
      message->main.modes = steer & 0x1F;
      message->clicked = (steer & 0x20) != 0;
      message->main.selector.choice = (steer & 0x40) != 0 ? static_cast<int32_t>(steer & 3) - 1 : -2;
      kernel.ExecuteThreads();
      kernel.OnFrame();
    }
    SSystem::SXMLDocument kernelState;
    FUZZ_CHECK(kernel.SaveState(&kernelState, &kernel) == 0);
    // Marks at indexes the input picks, kept across a write-back and reload.
    for (size_t i = 0; i + 1 < size && i < 32; i += 2) {
      uint32_t bit = static_cast<uint32_t>(data[i] | data[i + 1] << 8) & 0xFFF;
      variables->MarkRead(u"m", bit);
      FUZZ_CHECK(variables->IsRead(u"m", bit));
    }
    SSystem::SXMLDocument saved;
    FUZZ_CHECK(variables->SaveState(&saved, &kernel) == 0);
    variables->LoadReadRecords();
    for (size_t i = 0; i + 1 < size && i < 32; i += 2) {
      FUZZ_CHECK(variables->IsRead(u"m", static_cast<uint32_t>(data[i] | data[i + 1] << 8) & 0xFFF));
    }
  }
  context.ReleaseObject(shared);
  return 0;
}
