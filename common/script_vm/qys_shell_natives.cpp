// The natives of the shell, window activation and the system dialogs.
#include "common/script_vm/qys_shell_natives.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_script_string.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_system_dialogs.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "linux/platform/pf_display_windows.h"

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2Processor::Context;

// The class of the engine's own windows.
constexpr char kEngineWindowClass[] = "KeltoZKT4_ZGLGenericWindow";

// A text slot: false for none (0 or untranslatable).
bool OptionalText(const BindingCall& call, uint32_t slot, SSystem::SString& text) {
  bool present = false;
  return call.Text(slot, text, &present) && present;
}

// The pointer returned belongs to text, so the caller keeps that string alive for as long as the
// pointer is in use. Null tells the system call that the argument was not given.
const char16_t* TextOrNull(const BindingCall& call, uint32_t slot, SSystem::SString& text) {
  return OptionalText(call, slot, text) ? text.GetString() : nullptr;
}

// The current text of the string record at the slot (empty for none).
SSystem::SString RecordText(const BindingCall& call, uint32_t slot) {
  SSystem::SString text;
  void* at = nullptr;
  if (!call.Address(slot, sizeof(QYSZorvik2::SCRIPT_STRING), AddressKind::unchecked, at) || at == nullptr) {
    return text;
  }
  QYSZorvik2::SCRIPT_STRING record;
  // Copied out because a script may place the record at an address that is not aligned for its
  // fields.
  std::memcpy(&record, at, sizeof record);
  void* units = nullptr;
  // The result of the call is not looked at: units starts null, and while it is null the text
  // stays empty. The byte count is formed in 64 bits, so a large length from the record cannot
  // wrap to a small one.
  call.AddressOf(record.buffer, uint64_t{record.length} * 2, AddressKind::unchecked, units);
  if (units != nullptr) {
    text = SSystem::SString(static_cast<const char16_t*>(units), record.length);
  }
  return text;
}

// The filter list at the slot: each 8-byte entry the address of a text,
// up to an entry of 0, the end of the list's block or the cap; the texts
// pair up as description and pattern, ended by a null pair.
struct FilterList {
  // Owns the strings that pointers refers to. Each string is held through a unique_ptr, so it
  // stays where it is when the vector grows and the pointers already collected remain valid. The
  // list must live until the dialog has returned.
  std::vector<std::unique_ptr<SSystem::SString>> texts;
  std::vector<const char16_t*> pointers;
};

bool ReadFilterList(const BindingCall& call, uint32_t slot, FilterList& list) {
  uint32_t available = 0;
  const auto* entries = static_cast<const uint8_t*>(call.TranslateRest(call.Slot(slot), available));
  if (entries == nullptr) {
    return false;
  }
  // Only whole entries count: 52 bytes left in the block give 6 entries, and the last 4 bytes are
  // not read. The cap is doubled because a filter takes two entries.
  const uint32_t count = std::min<uint32_t>(available / 8, SSystem::kMaxScriptBrowserFilters * 2);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t address;
    std::memcpy(&address, entries + 8 * i, sizeof address);
    if (address == 0) {
      break;
    }
    auto text = std::make_unique<SSystem::SString>();
    // A text that cannot be read becomes an empty one and keeps its place. Leaving it out would
    // shift the later entries, and descriptions would pair up with the wrong patterns.
    if (!call.TextAt(address, *text)) {
      *text = u"";
    }
    list.pointers.push_back(text->GetString());
    list.texts.push_back(std::move(text));
  }
  // Clearing the lowest bit drops a description that has no pattern: 5 pointers become 4, and 1
  // becomes 0, which counts as no list at all.
  list.pointers.resize(list.pointers.size() & ~size_t{1});
  if (list.pointers.empty()) {
    return false;
  }
  list.pointers.push_back(nullptr);
  list.pointers.push_back(nullptr);
  return true;
}

// Runs a dialog on the string record of slot 0: its answer is written only
// when the user confirmed; a record that does not translate is refused.
template <class Dialog>
const char16_t* ShellDialogCall(Context* context, uint64_t* arguments, const char16_t* recordError, Dialog dialog) {
  const BindingCall call(context, arguments);
  // Tested before the dialog opens, so the user is not asked for an answer that could not be
  // stored. The error text goes back as the native's return value and no result is set.
  if (!call.StringRecord(0)) {
    return recordError;
  }
  // The record's present text goes in as the dialog's initial answer, and the dialog puts the
  // user's answer into the same string.
  SSystem::SString answer = RecordText(call, 0);
  const int result = dialog(call, answer);
  // Any result other than 0 leaves the script's string as it was. When slot 0 is 0 there is no
  // record to fill, and the script gets the result alone.
  if (result == 0 && call.Slot(0) != 0) {
    call.WriteString(0, answer);
  }
  call.SetInt(result);
  return nullptr;
}

// The common part of the open and save dialogs: caption in slot 1, folder in slot 2, filters in
// slot 3 and owner window in slot 5; slot 4 is not read. The strings and the filter list are
// locals of the lambda, so the pointers passed to browse stay valid until it returns.
template <class Browse>
const char16_t* BrowseFileCall(Context* context, uint64_t* arguments, const char16_t* recordError, Browse browse) {
  return ShellDialogCall(context, arguments, recordError, [&](const BindingCall& call, SSystem::SString& answer) {
    SSystem::SString caption;
    SSystem::SString folder;
    FilterList filters;
    const bool hasFilters = ReadFilterList(call, 3, filters);
    return browse(answer, TextOrNull(call, 1, caption), TextOrNull(call, 2, folder),
                  hasFilters ? filters.pointers.data() : nullptr, call.As<ZorvikGL::ZGLAbstractWindow>(5));
  });
}

// The top-level windows and their titles; their classes are read after the
// list, outside the display's lock that the listing holds.
struct ListedWindow {
  uint64_t window;
  std::string title;
};

// Called by ListDisplayWindows for a window; context is the vector given there. The title is
// copied by its length, since the entry is used after the listing has ended.
void CollectWindow(uint64_t window, const char* title, size_t length, void* context) {
  static_cast<std::vector<ListedWindow>*>(context)->push_back({window, std::string(title, length)});
}

uint64_t FindTopLevelWindow(const std::string& className, const std::string* caption) {
  std::vector<ListedWindow> windows;
  ZPlatform::ListDisplayWindows(CollectWindow, &windows);
  // The first match in listing order wins. A null caption accepts any title; otherwise title and
  // class must both be equal to what is wanted, byte for byte. The title is compared first, so the
  // class is asked from the display only for windows that can still match.
  for (const ListedWindow& listed : windows) {
    std::string listedClass;
    if ((caption == nullptr || listed.title == *caption) &&
        ZPlatform::ReadDisplayWindowClass(listed.window, listedClass) && listedClass == className) {
      return listed.window;
    }
  }
  return 0;
}

}  // namespace

const char16_t* qys_nakedcall_SSystem_OpenShellFile(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  QYSZorvik2::StandardVM* machine = call.GetMachine();
  // The script policy is asked before any argument is read. A refusal is no script error: the
  // script gets result 1, the same as for a path that is not given.
  if (machine != nullptr && !machine->GetScriptPolicy()->CheckPrograms("OpenShellFile")) {
    call.SetInt(1);
    return nullptr;
  }
  SSystem::SString path;
  SSystem::SString parameters;
  SSystem::SString directory;
  const char16_t* file = TextOrNull(call, 0, path);
  const char16_t* given = TextOrNull(call, 2, parameters);
  const char16_t* folder = TextOrNull(call, 3, directory);
  // With parameters the path is the program they are given to.
  const bool program = given != nullptr && given[0] != 0;
  // Parameters change the roles of the arguments. Path "viewer" with parameters "a.txt" calls
  // OpenShellFile("a.txt", "viewer", folder); with empty or absent parameters the call is
  // OpenShellFile("viewer", nullptr, folder).
  call.SetInt(file == nullptr ? 1
              : program       ? SSystem::OpenShellFile(given, file, folder)
                              : SSystem::OpenShellFile(file, nullptr, folder));
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_ActivateWindow(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  SSystem::SString caption;
  SSystem::SString className;
  // An absent or empty class name in slot 1 keeps this default, so the search then covers the
  // engine's own windows only.
  std::string wantedClass = kEngineWindowClass;
  if (OptionalText(call, 1, className) && !className.IsEmpty()) {
    wantedClass = className.GetMultiByte();
  }
  // Unlike the class, the caption is not tested for being empty: an absent one accepts any title,
  // while an empty one that is given matches only a window with an empty title. Both are turned
  // into multi-byte text because the display's titles and classes are held as byte strings.
  const bool withCaption = OptionalText(call, 0, caption);
  const std::string wantedCaption = withCaption ? caption.GetMultiByte() : "";
  const uint64_t found = FindTopLevelWindow(wantedClass, withCaption ? &wantedCaption : nullptr);
  // The result is 0 only when a window was found and its activation succeeded; 1 covers both
  // failures. Activation is not tried without a window.
  call.SetUint(found != 0 && ZPlatform::ActivateDisplayWindow(found) ? 0 : 1);
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_BrowseDirectoryDialog(Context* context, uint64_t* arguments) {
  return ShellDialogCall(context, arguments,
                    QYS_INVALID_POINTER("strInitEdit", "SSystem::BrowseDirectoryDialog"),
                    [](const BindingCall& call, SSystem::SString& answer) {
                      // Declared here rather than inside a helper because TextOrNull returns
                      // pointers into them, which the dialog uses until it returns. Slot 3 is not
                      // read; the owner window is in slot 4.
                      SSystem::SString caption;
                      SSystem::SString folder;
                      return SSystem::BrowseDirectoryDialog(answer, TextOrNull(call, 1, caption),
                                                            TextOrNull(call, 2, folder),
                                                            call.As<ZorvikGL::ZGLAbstractWindow>(4));
                    });
}

// Shares its whole argument handling with the save dialog through BrowseFileCall; only the error
// text and the dialog called differ.
const char16_t* qys_nakedcall_SSystem_BrowseOpenFileDialog(Context* context, uint64_t* arguments) {
  return BrowseFileCall(context, arguments, QYS_INVALID_POINTER("strInitEdit", "SSystem::BrowseOpenFileDialog"),
                        [](SSystem::SString& answer, const char16_t* caption, const char16_t* folder,
                           SSystem::FileFilterList filters, ZorvikGL::ZGLAbstractWindow* owner) {
                          return SSystem::BrowseOpenFileDialog(answer, caption, folder, filters, owner);
                        });
}

const char16_t* qys_nakedcall_SSystem_BrowseSaveFileDialog(Context* context, uint64_t* arguments) {
  return BrowseFileCall(context, arguments, QYS_INVALID_POINTER("strInitEdit", "SSystem::BrowseSaveFileDialog"),
                        [](SSystem::SString& answer, const char16_t* caption, const char16_t* folder,
                           SSystem::FileFilterList filters, ZorvikGL::ZGLAbstractWindow* owner) {
                          return SSystem::BrowseSaveFileDialog(answer, caption, folder, filters, owner);
                        });
}

const char16_t* qys_nakedcall_SSystem_MessageEditBox(Context* context, uint64_t* arguments) {
  return ShellDialogCall(context, arguments, QYS_INVALID_POINTER("strInitEdit", "SSystem::MessageEditBox"),
                    [](const BindingCall& call, SSystem::SString& answer) {
                      SSystem::SString prompt;
                      SSystem::SString caption;
                      // Slot 3 is handed to the dialog as a plain unsigned value, without a check
                      // here. The edited text replaces the script's string only when the dialog
                      // returns 0.
                      return SSystem::MessageEditBox(answer, TextOrNull(call, 1, prompt), TextOrNull(call, 2, caption),
                                                     call.Uint(3), call.As<ZorvikGL::ZGLAbstractWindow>(4));
                    });
}
