// The class "Dialog" and its nested class "Dialog.ElementInfo".
#include "common/palimor/classes/pl_dialog_class.h"

#include <iterator>
#include <vector>

#include "common/palimor/classes/pl_dialog_window.h"
#include "common/palimor/classes/pl_window_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_reference.h"
#include "common/system/s_system_dialogs.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLDialogClass, "Palimor::PLDialogClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLDialogClass::ElementInfoClass,
                            "Palimor::PLDialogClass::ElementInfoClass", PLClass)

namespace DialogNatives {

using Kind = PLNativeMethodKind;
using SSystem::SCustomDialog;
using SSystem::SString;

constexpr const char16_t *kClassName = u"Dialog";
constexpr const char16_t *kElementInfoName = u"Dialog.ElementInfo";

// --- element records

// The nine members of an element record, in the order of its constructor.
enum ElementMember {
  strID,
  type,
  nFlags,
  optFlags,
  nMinWidth,
  strText,
  nValue,
  minRange,
  maxRange,
  kMemberCount
};
constexpr const char16_t *kMemberNames[kMemberCount] = {
    u"strID",   u"type",   u"nFlags",   u"optFlags", u"nMinWidth",
    u"strText", u"nValue", u"minRange", u"maxRange"};

bool IsTextMember(int member) { return member == strID || member == strText; }

// The member's text (empty when absent or null).
SString MemberText(PLContext *context, PLObject *object, const char16_t *name) {
  PLObject *member = object->GetMember(context, name);
  PLObject *value = member != nullptr ? member->Dereference() : nullptr;
  SString text;
  if (value != nullptr && !value->ToString(text)) {
    text.Empty();
  }
  context->ReleaseObject(member);
  return text;
}

// The member's integer value (0 when absent or not a number).
int32_t MemberInteger(PLContext *context, PLObject *object,
                      const char16_t *name) {
  PLObject *member = object->GetMember(context, name);
  PLObject *value = member != nullptr ? member->Dereference() : nullptr;
  int64_t number = 0;
  if (value == nullptr || !(value->IsInteger() || value->IsNumber()) || !value->GetInteger(number)) {
    number = 0;
  }
  context->ReleaseObject(member);
  return static_cast<int32_t>(number);
}

// One engine item read from an element record; the texts go to name and
// text, which the item points at. False when a text is longer than the cap.
bool ReadElement(PLContext *context, PLObject *element,
                 SCustomDialog::ItemDesc &item, SString &name, SString &text) {
  item = SCustomDialog::ItemDesc{};
  if (element != nullptr) {
    name = MemberText(context, element, kMemberNames[strID]);
    text = MemberText(context, element, kMemberNames[strText]);
    item.type = MemberInteger(context, element, kMemberNames[type]);
    item.flags = static_cast<uint32_t>(
        MemberInteger(context, element, kMemberNames[nFlags]));
    item.editStyle = static_cast<uint32_t>(
        MemberInteger(context, element, kMemberNames[optFlags]));
    item.minWidth = MemberInteger(context, element, kMemberNames[nMinWidth]);
    item.value = MemberInteger(context, element, kMemberNames[nValue]);
    item.minimum = MemberInteger(context, element, kMemberNames[minRange]);
    item.maximum = MemberInteger(context, element, kMemberNames[maxRange]);
  }
  item.name = name.GetString();
  item.text = text.GetString();
  return name.GetLength() <= SSystem::kMaxPalimorDialogTextLength &&
         text.GetLength() <= SSystem::kMaxPalimorDialogTextLength;
}

// --- `this`

PLDialogWindow *This(PLContext *context, PLObject *self) {
  return CheckNativeThis<PLDialogWindow>(context, self, kClassName);
}

// The id argument's text (empty when absent).
SString IdArgument(PLObject *const *args, int count) {
  return PLArguments(args, count).GetString(0);
}

// A text argument, or null when absent or without text.
const char16_t *OptionalText(PLObject *const *args, int count, int index,
                             SString &storage) {
  return PLArguments(args, count).GetText(index, storage) ? storage.GetString()
                                                          : nullptr;
}

ZorvikGL::ZGLAbstractWindow *OwnerArgument(PLObject *const *args, int count,
                                           int index) {
  return PLWindowClass::LookUpWindow(PLArguments(args, count).Get(index));
}

// --- instance members

PLObject *Construct(PLContext *context, uintptr_t, PLObject *self,
                    PLObject *const *, int) {
  PLNativeObject *native =
      CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    auto *window = new PLDialogWindow(context->GetMachine(), native);
    native->AttachNativeObject(
        static_cast<ZorvikGL::ZGLAbstractWindow *>(window));
  }
  return nullptr;
}

PLObject *SetCustomItems(PLContext *context, uintptr_t, PLObject *self,
                         PLObject *const *args, int count) {
  PLDialogWindow *window = This(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  PLObject *elements = PLArguments(args, count).GetObject(0);
  const int32_t total = elements != nullptr ? elements->GetElementCount() : 0;
  if (total < 0 ||
      static_cast<uint32_t>(total) > SSystem::kMaxPalimorDialogItems) {
    return RaiseNativeText(context, PLNativeText::argumentInvalid, kClassName,
                           u"setCustomItems");
  }
  std::vector<SCustomDialog::ItemDesc> items(static_cast<size_t>(total));
  std::vector<SString> texts(static_cast<size_t>(total) * 2);
  for (int32_t i = 0; i < total; ++i) {
    PLObject *element = elements->GetElement(context, i);
    PLObject *record = element != nullptr ? element->Dereference() : nullptr;
    const bool fits =
        ReadElement(context, record, items[i], texts[i * 2], texts[i * 2 + 1]);
    context->ReleaseObject(element);
    if (!fits) {
      return RaiseNativeText(context, PLNativeText::argumentInvalid, kClassName,
                             u"setCustomItems");
    }
  }
  // Refused while the dialog runs: its controls and callbacks use the items.
  if (window->SetItems(items.data(), static_cast<unsigned>(total)) != 0) {
    return RaiseNativeText(context, PLNativeText::argumentInvalid, kClassName,
                           u"setCustomItems");
  }
  return nullptr;
}

PLObject *SetCaption(PLContext *context, uintptr_t, PLObject *self,
                     PLObject *const *args, int count) {
  PLDialogWindow *window = This(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  window->GetDialog().SetCaption(
      PLArguments(args, count).GetString(0).GetString());
  return context->NewBoolean(true);
}

PLObject *DoModal(PLContext *context, uintptr_t, PLObject *self,
                  PLObject *const *args, int count) {
  PLDialogWindow *window = This(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  // The holder stays referenced for the run: a script object deleted or
  // disposed of meanwhile ends the dialog, and the window goes after it.
  SSystem::SSyncReference keep;
  if (auto *native = vkl_cast<PLNativeObject>(self->Dereference())) {
    keep.Attach(native->GetEngineReferenceTarget());
  }
  const int result = window->DoModal(OwnerArgument(args, count, 1));
  return context->NewInteger(result, integerInt64);
}

PLObject *GetInputIntegerAs(PLContext *context, uintptr_t, PLObject *self,
                            PLObject *const *args, int count) {
  PLDialogWindow *window = This(context, self);
  return window != nullptr
             ? context->NewInteger(window->GetDialog().GetItemInteger(
                                       IdArgument(args, count).GetString()),
                                   integerInt64)
             : nullptr;
}

PLObject *GetInputStringAs(PLContext *context, uintptr_t, PLObject *self,
                           PLObject *const *args, int count) {
  PLDialogWindow *window = This(context, self);
  if (window == nullptr) {
    return nullptr;
  }
  const char16_t *text =
      window->GetDialog().GetItemText(IdArgument(args, count).GetString());
  return context->NewString(text != nullptr ? text : u"");
}

PLObject *SetItemIntegerAs(PLContext *context, uintptr_t, PLObject *self,
                           PLObject *const *args, int count) {
  if (PLDialogWindow *window = This(context, self)) {
    window->GetDialog().SetItemInteger(IdArgument(args, count).GetString(),
                                       PLArguments(args, count).GetInt(1));
  }
  return nullptr;
}

PLObject *SetItemStringAs(PLContext *context, uintptr_t, PLObject *self,
                          PLObject *const *args, int count) {
  if (PLDialogWindow *window = This(context, self)) {
    window->GetDialog().SetItemText(
        IdArgument(args, count).GetString(),
        PLArguments(args, count).GetString(1).GetString());
  }
  return nullptr;
}

PLObject *EnableItemAs(PLContext *context, uintptr_t, PLObject *self,
                       PLObject *const *args, int count) {
  if (PLDialogWindow *window = This(context, self)) {
    window->GetDialog().EnableItem(IdArgument(args, count).GetString(),
                                   PLArguments(args, count).GetTruth(1));
  }
  return nullptr;
}

PLObject *EndDialog(PLContext *context, uintptr_t, PLObject *self,
                    PLObject *const *args, int count) {
  if (PLDialogWindow *window = This(context, self)) {
    window->GetDialog().EndModal(PLArguments(args, count).GetInt(0));
  }
  return nullptr;
}

PLObject *DefaultInitDialog(PLContext *, uintptr_t, PLObject *,
                            PLObject *const *, int) {
  return nullptr;
}

PLObject *DefaultDeclines(PLContext *context, uintptr_t, PLObject *,
                          PLObject *const *, int) {
  return context->NewBoolean(false);
}

// --- class functions

PLObject *MessageBox(PLContext *context, uintptr_t, PLObject *,
                     PLObject *const *args, int count) {
  PLArguments arguments(args, count);
  SString caption;
  int styles = arguments.GetInt(2, SSystem::MB_KIND_OK);
  if (styles < SSystem::MB_KIND_OK ||
      styles > SSystem::MB_KIND_ABORT_RETRY_IGNORE) {
    styles = SSystem::MB_KIND_OK;
  }
  const int answer = SSystem::MessageBox(arguments.GetString(0).GetString(),
                                         OptionalText(args, count, 1, caption),
                                         styles, OwnerArgument(args, count, 3));
  return context->NewInteger(answer, integerInt64);
}

// The chooser's path written into the first argument when it is a String
// that is not const (empty when nothing was chosen); 0 when a path was
// chosen, else 1.
PLObject *BrowseResult(PLContext *context, PLObject *const *args, int count,
                       int status, const SString &path) {
  const PLArguments arguments(args, count);
  PLObject *argument = arguments.Get(0);
  PLObject *target = arguments.GetObject(0);
  if (target != nullptr && target->GetTypeCode() == typeString &&
      !argument->IsConst() && !target->IsConst()) {
    target->SetString(status == 0 ? path.GetString() : u"");
  }
  return context->NewInteger(status == 0 ? 0 : 1, integerInt64);
}

PLObject *BrowseDirectory(PLContext *context, uintptr_t, PLObject *,
                          PLObject *const *args, int count) {
  SString caption;
  SString folder;
  SString path;
  const int status = SSystem::BrowseDirectoryDialog(
      path, OptionalText(args, count, 1, caption),
      OptionalText(args, count, 2, folder), OwnerArgument(args, count, 4));
  return BrowseResult(context, args, count, status, path);
}

using FileChooser = int (*)(SString &, const char16_t *, const char16_t *,
                            SSystem::FileFilterList,
                            ZorvikGL::ZGLAbstractWindow *);

// browseOpenFile and browseSaveFile: the texts of the filter array in
// order, then two null entries (elements without text left out).
template <FileChooser Choose, const char16_t *Method>
PLObject *BrowseFile(PLContext *context, uintptr_t, PLObject *,
                     PLObject *const *args, int count) {
  PLObject *filters = PLArguments(args, count).GetObject(3);
  const int32_t total = filters != nullptr ? filters->GetElementCount() : 0;
  if (total < 0 ||
      static_cast<uint32_t>(total) > SSystem::kMaxPalimorDialogFilterEntries) {
    return RaiseNativeText(context, PLNativeText::argumentInvalid, kClassName,
                           Method);
  }
  std::vector<SString> texts;
  for (int32_t i = 0; i < total; ++i) {
    PLObject *element = filters->GetElement(context, i);
    PLObject *value = element != nullptr ? element->Dereference() : nullptr;
    SString text;
    if (value != nullptr && value->ToString(text)) {
      texts.push_back(text);
    }
    context->ReleaseObject(element);
  }
  std::vector<const char16_t *> list;
  for (const SString &text : texts) {
    list.push_back(text.GetString());
  }
  list.push_back(nullptr);
  list.push_back(nullptr);
  SString caption;
  SString folder;
  SString path;
  const int status = Choose(path, OptionalText(args, count, 1, caption),
                            OptionalText(args, count, 2, folder),
                            filters != nullptr ? list.data() : nullptr,
                            OwnerArgument(args, count, 5));
  return BrowseResult(context, args, count, status, path);
}

constexpr char16_t kBrowseOpenFile[] = u"browseOpenFile";
constexpr char16_t kBrowseSaveFile[] = u"browseSaveFile";
constexpr const char16_t *kFileArguments =
    u"String strFilePath, String strCaption = null, String strInitDir = null, "
    u"String[] strFileFilters = null, "
    u"int nFlags = 0, Window wndParent = null";

const PLNativeConstructor kConstructors[] = {{nullptr, &Construct}};

const PLNativeMethod kMethods[] = {
    {u"setCustomItems", nullptr, u"Dialog.ElementInfo[] elements",
     &SetCustomItems, Kind::method, nullptr},
    {u"setCaption", u"boolean", u"String strCaption = \"\"", &SetCaption, Kind::method,
     nullptr},
    {u"doModal", u"int", u"long nFlags = 0, Window wndParent = null", &DoModal,
     Kind::method, nullptr},
    {u"getInputIntegerAs", u"int", u"String id", &GetInputIntegerAs,
     Kind::constMethod, nullptr},
    {u"getInputStringAs", u"String", u"String id", &GetInputStringAs,
     Kind::constMethod, nullptr},
    {u"setItemIntegerAs", nullptr, u"String id, int nValue", &SetItemIntegerAs,
     Kind::method, nullptr},
    {u"setItemStringAs", nullptr, u"String id, String strText",
     &SetItemStringAs, Kind::method, nullptr},
    {u"enableItemAs", nullptr, u"String id, boolean fEnable = false", &EnableItemAs,
     Kind::method, nullptr},
    {u"endDialog", nullptr, u"int nResultCode = 0", &EndDialog, Kind::method,
     nullptr},
    {u"onInitDialog", nullptr, nullptr, &DefaultInitDialog, Kind::method,
     nullptr},
    {u"onCancel", u"boolean", nullptr, &DefaultDeclines, Kind::method, nullptr},
    {u"onItemCallback", u"boolean", u"Dialog.ElementInfo item, int code",
     &DefaultDeclines, Kind::method, nullptr},
    {u"messageBox", u"int",
     u"String msg, String caption = null, int styles = Dialog.msgboxStyleOk, "
     u"Window wndParent = null",
     &MessageBox, Kind::classFunction, nullptr},
    {u"browseDirectory", u"int",
     u"String strDirPath, String strCaption = null, String strInitDir = null, "
     u"int nFlags = 0, "
     u"Window wndParent = null",
     &BrowseDirectory, Kind::classFunction, nullptr},
    {u"browseOpenFile", u"int", kFileArguments,
     &BrowseFile<&SSystem::BrowseOpenFileDialog, kBrowseOpenFile>,
     Kind::classFunction, nullptr},
    {u"browseSaveFile", u"int", kFileArguments,
     &BrowseFile<&SSystem::BrowseSaveFileDialog, kBrowseSaveFile>,
     Kind::classFunction, nullptr},
};

struct Constant {
  const char16_t *name;
  int64_t value;
};

constexpr Constant kConstants[] = {
    {u"msgboxStyleOk", 0},
    {u"msgboxStyleOkCancel", 1},
    {u"msgboxStyleYesNo", 2},
    {u"msgboxStyleYesNoCancel", 3},
    {u"msgboxStyleRetryCancel", 4},
    {u"msgboxStyleAbortRetryIgnore", 5},
    {u"msgboxResultOk", 0},
    {u"msgboxResultCancel", 1},
    {u"msgboxResultYes", 2},
    {u"msgboxResultNo", 3},
    {u"msgboxResultRetry", 4},
    {u"msgboxResultAbort", 5},
    {u"msgboxResultIgnore", 6},
    {u"msgboxResultUser", 7},
    {u"editboxStyleMultiLine", 1},
    {u"editboxStyleNumber", 2},
    {u"editboxStylePassword", 4},
    {u"itemNull", 0},
    {u"itemText", 1},
    {u"itemEdit", 2},
    {u"itemButton", 3},
    {u"itemCheck", 4},
    {u"itemRadio", 5},
    {u"itemGroupBox", 6},
    {u"itemProgress", 7},
    {u"itemScroll", 8},
    {u"itemDropDownList", 9},
    {u"flagEndOfLine", 1},
    {u"flagEndOfRadio", 2},
    {u"flagEndOfGroupBox", 4},
    {u"flagLineCenter", 8},
    {u"flagLineRight", 16},
    {u"flagFullWidth", 32},
    {u"flagMaskTypeButton", 768},
    {u"flagPositiveButton", 256},
    {u"flagNegativeButton", 512},
    {u"flagNeutralButton", 768},
    {u"flagMinWidth", 1024},
    {u"flagArrangeCol1", 4096},
    {u"flagArrangeCol2", 8192},
    {u"flagArrangeCol3", 0x4000},
    {u"flagArrangeCol4", 0x8000},
};

// The engine's numbering is the script's.
static_assert(SCustomDialog::itemDropDownList == 9 &&
              SCustomDialog::flagArrangeCol4 == 0x8000 &&
              SCustomDialog::msgboxResultUser == 7 &&
              SCustomDialog::editboxStylePassword == 4);

// --- "Dialog.ElementInfo"

// A text argument, or a null value when absent.
PLObject *TextOrNull(PLContext *context, const PLArguments &arguments,
                     int index) {
  SString text;
  return arguments.GetText(index, text) ? context->NewString(text.GetString())
                                        : context->NewPointer(nullptr, nullptr);
}

PLObject *ConstructElementInfo(PLContext *context, uintptr_t, PLObject *self,
                               PLObject *const *args, int count) {
  PLObject *element = self != nullptr ? self->Dereference() : nullptr;
  if (element == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  for (int member = 0; member < kMemberCount; ++member) {
    if (IsTextMember(member)) {
      context->ReleaseObject(
          element->SetMember(context, kMemberNames[member],
                             TextOrNull(context, arguments, member)));
    } else {
      context->SetMemberInteger(element, kMemberNames[member],
                                arguments.GetInt(member));
    }
  }
  return nullptr;
}

PLObject *ConstructEmptyElementInfo(PLContext *, uintptr_t, PLObject *,
                                    PLObject *const *, int) {
  return nullptr;
}

const PLNativeConstructor kElementInfoConstructors[] = {
    {nullptr, &ConstructEmptyElementInfo},
    {u"String id, int type, int nFlags = 0, int optFlags = 0, int nMinWidth = "
     u"0, String strText = null, "
     u"int nValue = 0, int minRange = 0, int maxRange = 0",
     &ConstructElementInfo},
};

} // namespace DialogNatives

void PLDialogClass::ElementInfoClass::DefineMembers(PLContext *context) {
  using namespace DialogNatives;
  auto *instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  for (int member = 0; member < kMemberCount; ++member) {
    if (IsTextMember(member)) {
      instanceTemplate->DefineStringMember(context, kMemberNames[member], u"",
                                           0);
    } else {
      instanceTemplate->DefineIntegerMember(context, kMemberNames[member], 0,
                                            0);
    }
  }
  DefineNativeConstructors(context, this, kElementInfoConstructors,
                           std::size(kElementInfoConstructors), false);
}

void PLDialogClass::Initialize(PLContext *context) {
  InitializeWithBase(context, context->FindClass(u"Window"));
}

void PLDialogClass::DefineMembers(PLContext *context) {
  using namespace DialogNatives;
  auto *elementInfo =
      new ElementInfoClass(context->GetBuiltins().pClass, u"ElementInfo");
  elementInfo->SetOuterClass(this);
  elementInfo->Initialize(context);
  elementInfo->CompleteDefinition(context);
  context->ReleaseObject(CreateMember(context, u"ElementInfo", elementInfo));
  for (const Constant &constant : kConstants) {
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
  SetTemplate(new PLNativeObject(this));
  DefineNativeConstructors(context, this, kConstructors,
                           std::size(kConstructors), false);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

PLObject *
PLDialogClass::NewElementInfo(PLContext *context,
                              const SSystem::SCustomDialog::Item &item) {
  using namespace DialogNatives;
  PLObject *element = context->NewInstanceByName(kElementInfoName);
  if (element == nullptr) {
    return nullptr;
  }
  const int64_t numbers[kMemberCount] = {0,
                                         item.type,
                                         static_cast<int64_t>(item.flags),
                                         static_cast<int64_t>(item.editStyle),
                                         item.minWidth,
                                         0,
                                         item.value,
                                         item.minimum,
                                         item.maximum};
  for (int member = 0; member < kMemberCount; ++member) {
    if (IsTextMember(member)) {
      context->SetMemberString(element, kMemberNames[member],
                               member == strID ? item.strName.GetString()
                                               : item.strText.GetString());
    } else {
      context->SetMemberInteger(element, kMemberNames[member], numbers[member]);
    }
  }
  return element;
}

PLClass *MakeDialogClass(PLClass *classClass, const char16_t *name) {
  return new PLDialogClass(classClass, name);
}

} // namespace Palimor
