// Palimor::PLFunctionPrototype: one callable's description.
#include "common/palimor/pl_function_prototype.h"

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

// Holds what a prototype does with the things it owns: copied names, references to defaults, a
// captured scope and a prepared layout of its parameter names. A scope comes in through
// SetCapturedScope and leaves through ReleaseCapturedScope, which the destructor runs too. Layouts
// are built without a lock by any thread that needs one, and a single compare-and-exchange decides
// which is kept until DropParameterLayout takes it away.
VKL_IMPLEMENT_RUNTIME_CLASS(PLFunctionPrototype, "Palimor::PLFunctionPrototype", VKLObject)

PLFunctionPrototype::PLFunctionPrototype(const PLFunctionPrototype& other)
    : VKLObject(),
      m_nFlags(other.m_nFlags),
      m_paramTypes(other.m_paramTypes),
      m_defaults(other.m_defaults),
      m_pReturnClass(other.m_pReturnClass),
      m_pCapturedScope(PLObject::Retain(other.m_pCapturedScope)),
      m_pCode(other.m_pCode),
      m_nCompiledEntry(other.m_nCompiledEntry),
      m_pfnNative(other.m_pfnNative),
      m_nUserData(other.m_nUserData),
      m_pFunction(other.m_pFunction),
      m_pThisClass(other.m_pThisClass),
      m_pDescription(other.m_pDescription),
      m_nUntypedCount(other.m_nUntypedCount) {
  // Neither the prepared layout nor the listing is copied: the copy prepares a layout of its own
  // when first asked.
  for (const SSystem::SString* name : other.m_paramNames) {
    m_paramNames.Add(new SSystem::SString(*name));
  }
  // Copying the array above copied only its pointers. The destructor releases one reference per
  // entry, so the copy must take its own.
  for (PLObject* value : m_defaults) {
    PLObject::Retain(value);
  }
  if (m_pCapturedScope != nullptr) {
    PLVirtualMachine::NoteCapturedScope(other, this);
  }
}

// The type must not be null; Accepts tests that before it calls here.
bool PLFunctionPrototype::AcceptsTyped(int32_t index, PLObject* value) const {
  return m_paramTypes[index]->IsInstance(value);
}

PLFunctionPrototype::~PLFunctionPrototype() {
  DropParameterLayout();
  ReleaseCapturedScope();
  for (PLObject* value : m_defaults) {
    PLObject::Release(value);
  }
}

void PLFunctionPrototype::SetCapturedScope(PLVirtualMachine* machine, PLObject* scope) {
  // The old scope goes first, while the field still names it; storing the new one before this
  // would lose the old reference.
  ReleaseCapturedScope();
  m_pCapturedScope = scope;
  if (machine != nullptr && scope != nullptr) {
    machine->NoteCapturedScope(this);
  }
}

void PLFunctionPrototype::ReleaseCapturedScope(PLContext* context) {
  if (m_pCapturedScope == nullptr) {
    return;
  }
  PLObject* scope = PLVirtualMachine::TakeCapturedScope(this);
  if (context != nullptr) {
    context->ReleaseObject(scope);
    return;
  }
  PLObject::Release(scope);
}

namespace {

static_assert(PLFunctionPrototype::kLayoutParameters <= PLMemberTable::kIndexedCount,
              "a prepared layout fills a table without hash index");

// The serial of the last layout made.
uint64_t g_nLayoutSerial = 0;

// The layout of names, or null when they repeat or are too many.
PLFunctionPrototype::ParameterLayout* NewLayout(const SSystem::SObjectArray<SSystem::SString>& names) {
  const unsigned count = names.GetLength();
  if (count > PLFunctionPrototype::kLayoutParameters) {
    return nullptr;
  }
  auto* layout = new PLFunctionPrototype::ParameterLayout;
  layout->nCount = count;
  // Only uniqueness matters, so relaxed order is enough. The first serial is 1, which leaves 0 to
  // layouts that were never numbered, such as s_noLayout.
  layout->nSerial = __atomic_add_fetch(&g_nLayoutSerial, 1, __ATOMIC_RELAXED);
  // Insertion sort: a handful of names.
  for (unsigned i = 0; i < count; ++i) {
    unsigned at = i;
    while (at > 0 && PLMemberTable::CompareNameOrder(*names[layout->order[at - 1]], *names[i]) > 0) {
      layout->order[at] = layout->order[at - 1];
      --at;
    }
    // Every greater name has been shifted by now, so an equal one can only be the left neighbour.
    if (at > 0 && PLMemberTable::CompareNameOrder(*names[layout->order[at - 1]], *names[i]) == 0) {
      delete layout;
      return nullptr;
    }
    layout->order[at] = static_cast<uint8_t>(i);
  }
  for (unsigned i = 0; i < count; ++i) {
    const SSystem::SString& name = *names[layout->order[i]];
    layout->hashes[i] = PLMemberTable::HashName(name.GetString(), name.GetLength());
    // The inverse of order. If the names c, a, b sort as a, b, c, order is {1, 2, 0} and places is
    // {2, 0, 1}.
    layout->places[layout->order[i]] = static_cast<uint8_t>(i);
  }
  return layout;
}

}  // namespace

PLFunctionPrototype::ParameterLayout PLFunctionPrototype::s_noLayout;

PLFunctionPrototype::ParameterLayout* PLFunctionPrototype::PrepareParameterLayout() const {
  ParameterLayout* made = NewLayout(m_paramNames);
  ParameterLayout* stored = made != nullptr ? made : &s_noLayout;
  ParameterLayout* layout = nullptr;
  // Publishes the filled layout. When another thread stored first, layout receives that thread's
  // pointer and the one made here is deleted unused.
  if (__atomic_compare_exchange_n(&m_pLayout, &layout, stored, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    return stored;
  }
  delete made;
  return layout;
}

void PLFunctionPrototype::DropParameterLayout() {
  ParameterLayout* layout = __atomic_exchange_n(&m_pLayout, nullptr, __ATOMIC_ACQ_REL);
  // The shared s_noLayout is static and must not be deleted. A layout pointer handed out earlier
  // is dead after this.
  if (layout != &s_noLayout) {
    delete layout;
  }
}

PLObject* PlaceholderNativeCallback(PLContext*, uintptr_t, PLObject*, PLObject* const*, int) { return nullptr; }

}  // namespace Palimor
