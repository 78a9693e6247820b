// Palimor::PLFunctionPrototype: one callable: parameters (types, names,
// defaults), return and `this` classes, the scope it captured and what runs
// it: a body group of tokens, a native callback or compiled code.
#pragma once

#include <cstdint>

#include "common/palimor/pl_machine_listing.h"
#include "common/palimor/pl_types.h"
#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/system/vkl_object.h"

namespace SSystem {
class SParserErrorInterface;
}

namespace Palimor {

class PLCodeStream;

class ZORVIK_API PLFunctionPrototype : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLFunctionPrototype, VKLObject)

 public:
  // A native: context, user data, `this`, arguments (borrowed) and their
  // count; answers a new reference or null (raising through the context on
  // failure).
  using NativeCallback = PLObject* (*)(PLContext* context, uintptr_t userData, PLObject* self,
                                       PLObject* const* args, int count);

  enum Flags : uint32_t {
    flagVariadic = 0x1,
    flagSynchronized = 0x10,
    flagConst = 0x20,
    flagAbstract = 0x40,
    flagProtected = 0x100,
    flagPrivate = 0x200,
    flagAccessMask = 0x300,
  };
  static constexpr uint64_t kNoCompiledEntry = ~uint64_t{0};
  // At most this many parameters are bound through a prepared layout.
  static constexpr unsigned kLayoutParameters = 16;

  // The parameter names as a call's scope table orders them: for each place
  // in name order the parameter's index and its name's hash. The serial
  // is unique to each layout ever made: a scope laid out by one is known
  // by it after the layout and its prototype are gone.
  struct ParameterLayout {
    unsigned nCount = 0;
    uint64_t nSerial = 0;
    uint8_t order[kLayoutParameters];
    uint8_t places[kLayoutParameters];  // the place of each parameter index
    uint32_t hashes[kLayoutParameters];
  };

  PLFunctionPrototype() = default;
  // Copies every field: names copied, defaults and captured scope referenced,
  // the rest shared.
  PLFunctionPrototype(const PLFunctionPrototype& other);
  PLFunctionPrototype& operator=(const PLFunctionPrototype&) = delete;
  ~PLFunctionPrototype() override;

  int32_t GetParameterCount() const { return static_cast<int32_t>(m_paramTypes.GetLength()); }
  // Whether NoteParameterTypes found every parameter untyped, and none was
  // added since.
  bool HasOnlyUntypedParameters() const { return m_nUntypedCount == GetParameterCount(); }
  // Whether a call with these count arguments may run this prototype: not
  // too many unless variadic, a default for each one left out, and each
  // typed parameter's class accepting its argument.
  // Inline, with the typed parameters' test apart: every script call asks.
  [[gnu::always_inline]] bool Accepts(PLObject* const* args, int count) const {
    const int32_t parameters = GetParameterCount();
    // One argument for each parameter, none typed: nothing to test.
    if (count == parameters && HasOnlyUntypedParameters()) {
      return true;
    }
    if (count > parameters && (m_nFlags & flagVariadic) == 0) {
      return false;
    }
    for (int32_t i = count; i < parameters; ++i) {
      if (GetDefault(i) == nullptr) {
        return false;
      }
    }
    const int32_t typed = count < parameters ? count : parameters;
    for (int32_t i = 0; i < typed; ++i) {
      if (m_paramTypes[i] != nullptr && !AcceptsTyped(i, args[i])) {
        return false;
      }
    }
    return true;
  }
  // The default of parameter index (borrowed), or null.
  PLObject* GetDefault(int32_t index) const {
    return index >= 0 && static_cast<unsigned>(index) < m_defaults.GetLength() ? m_defaults[index] : nullptr;
  }
  // Holds scope (its reference taken over) as the captured scope, entered
  // in machine's list of captured scopes when both are given.
  void SetCapturedScope(PLVirtualMachine* machine, PLObject* scope);
  // Releases the captured scope (and leaves the machine's list), through
  // context when given: what the scope alone held is then finalized as any
  // value a script lets go of is.
  void ReleaseCapturedScope(PLContext* context = nullptr);
  // The layout of the parameter names, prepared on first use (several
  // threads may ask at once); null when names repeat or there are more than
  // kLayoutParameters. Parsing the parameters again drops it. Read inline:
  // every interpreted call asks.
  const ParameterLayout* GetParameterLayout() const {
    ParameterLayout* layout = __atomic_load_n(&m_pLayout, __ATOMIC_ACQUIRE);
    if (layout == nullptr) {
      layout = PrepareParameterLayout();
    }
    // A layout made before names were added by hand is not used.
    return layout != &s_noLayout && layout->nCount == m_paramNames.GetLength() ? layout : nullptr;
  }

  // Empties the parameters and parses text (null: none) as a parameter list:
  // the text is tokenized under the machine lock with the preprocessor
  // context (macros apply), then parsed in context. 0, or 1 after the first
  // error (reported to listener without a position).
  int ParseArguments(PLContext* context, const char16_t* text, SSystem::SParserErrorInterface* listener);
  // The same over tokens: [void] | (type? name (= default)?),* [...].
  // Defaults are evaluated once, here.
  int ParseParameterList(PLContext* context, PLCodeStream& code, SSystem::SParserErrorInterface* listener);
  // Notes whether every parameter is untyped, which Accepts then knows
  // without testing them; the parse of a list notes it. A type added since
  // moves the count and the note no longer holds; a type changed in place
  // needs this again.
  void NoteParameterTypes();
  // The list as source text: "int a, String s = \"x\", ...".
  SSystem::SString FormatParameterList() const;

  uint32_t m_nFlags = 0;
  SSystem::SPointerArray<PLClass> m_paramTypes;  // null entries: untyped
  SSystem::SObjectArray<SSystem::SString> m_paramNames;
  SSystem::SPointerArray<PLObject> m_defaults;  // one reference each, or null
  PLClass* m_pReturnClass = nullptr;
  PLObject* m_pCapturedScope = nullptr;  // one reference
  PLParenthesis* m_pCode = nullptr;      // the body, owned by its script
  uint64_t m_nCompiledEntry = kNoCompiledEntry;
  NativeCallback m_pfnNative = nullptr;
  uintptr_t m_nUserData = 0;
  PLFunctionObject* m_pFunction = nullptr;  // the owning function object
  PLClass* m_pThisClass = nullptr;
  PLDescription* m_pDescription = nullptr;

 private:
  friend class PLVirtualMachine;

  void DropParameterLayout();
  // ParseParameterList before its note of the types.
  int ParseParameters(PLContext* context, PLCodeStream& code, SSystem::SParserErrorInterface* listener);
  // Whether typed parameter index's class takes value.
  bool AcceptsTyped(int32_t index, PLObject* value) const;
  // The layout made and stored on first need (the one stored first when
  // threads race), never null.
  ParameterLayout* PrepareParameterLayout() const;
  // Shared by every prototype whose names allow no layout.
  static ParameterLayout s_noLayout;

  // The machine whose list holds this prototype while it holds a captured
  // scope, and its neighbours there.
  PLMachineListing<PLFunctionPrototype> m_listing;
  template <class T>
  friend void LinkListed(T*& head, T* node, PLVirtualMachine* machine);
  template <class T>
  friend void UnlinkListed(T*& head, T* node);

  // Null until prepared; then a layout of its own or the shared one that
  // stands for "none".
  mutable ParameterLayout* m_pLayout = nullptr;
  // The parameter count NoteParameterTypes found untyped throughout; -1:
  // none noted (a prototype made by hand tests its types).
  int32_t m_nUntypedCount = -1;
};

// The native that only answers null: "Object"'s own "finalize" and handler
// methods that scripts are meant to override. Finalization skips it.
ZORVIK_API PLObject* PlaceholderNativeCallback(PLContext* context, uintptr_t userData, PLObject* self,
                                               PLObject* const* args, int count);

}  // namespace Palimor
