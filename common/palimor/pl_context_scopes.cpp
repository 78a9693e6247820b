// Palimor::PLContext: name look-up through the scope frames, definitions,
// access tests, closures, source positions and the frame dump.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_context_name_cache.h"
#include "common/palimor/pl_context_scope_cache.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_loop_body_scope.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_placeholder.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_source_parser.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_stream.h"

namespace Palimor {

void PLContext::RaiseNamed(const char16_t* name, const char16_t* text) {
  SSystem::SString message(name);
  message += text;
  RaiseException(message.GetString());
}

namespace {

// The class-level member name of object's class (its functions, then its
// statics), borrowed, or null.
PLObject* FindClassLevelMember(PLObject* object, const char16_t* name, unsigned length, uint32_t hash) {
  PLObject* target = object->Dereference();
  PLClass* type = target != nullptr ? target->GetClass() : nullptr;
  if (type == nullptr) {
    return nullptr;
  }
  return type->FindFunctionKeyed(name, length, hash);
}

}  // namespace

PLObject* PLContext::FindVariable(const char16_t* name) {
  unsigned length = name != nullptr ? SSystem::StringLength(name) : 0;
  return FindVariableKeyed(name, length, PLMemberTable::HashName(name, length));
}

PLObject* PLContext::FindVariable(const PLCodeSymbol* symbol) {
  // A kept answer that holds gives the entry's value or the global it
  // holds at once: one test of the answer for a global too.
  if (m_pNameAnswers != nullptr) {
    if (PLObject* kept = m_pNameAnswers->SlotOf(symbol).HeldValue(symbol, m_nFrameStamp)) {
      return PLObject::Retain(kept);
    }
  }
  // What PeekVariable finds is FindVariable's answer; its kept answers make
  // that the short way for a name found again in the same frames.
  if (PLObject* value = PeekVariable(symbol)) {
    return PLObject::Retain(value);
  }
  if (IsSurelyUndefined(symbol)) {
    return nullptr;
  }
  if (PLObject* global = m_pNameAnswers->SlotOf(symbol).KeptGlobal(symbol)) {
    return global;
  }
  PLObject* found = FindVariableKeyed(symbol->m_strName.GetString(), symbol->m_strName.GetLength(), symbol->m_nHash);
  if (found == nullptr && m_pException == nullptr) {
    NoteUndefined(symbol);
  }
  return found;
}

namespace {

// Whether object's members are its own table and nothing else (an instance
// of a script or library class, not a scope, class or map).
bool HasPlainMembers(PLObject* object) {
  const VKLRuntimeClass* kind = object->GetRuntimeClass();
  return kind == &PLGenericObject::m_RuntimeClass ||
         (object->IsKindOf(&PLGenericObject::m_RuntimeClass) && !object->IsKindOf(&PLNamespace::m_RuntimeClass));
}

// Whether the look-up itself finds nothing through root's chain, as the
// walk that noted its tables found: nothing is kept otherwise.
bool ChainFindsNothing(PLContext* context, PLObject* root, const char16_t* name, unsigned length, uint32_t hash) {
  PLObject* found = PLNamespace::FindScopeMember(context, root, name, length, hash);
  context->ReleaseObject(found);
  return found == nullptr;
}

// The value PeekVariable answers from entry; the answer is kept only when
// there is one (an entry that takes the full look-up now may not later).
PLObject* FoundEntry(PLNameAnswerCache::Recorder& record, PLMemberTable::Entry* entry, int32_t access) {
  PLObject* value = PLNameAnswer::PlainValue(entry, access);
  if (value != nullptr) {
    record.Found(entry, access);
  }
  return value;
}

// The entry of name that the look-up of scope finds, when scope is a
// closure's captured scope (a namespace linking the scope of the call that
// made the closure, which has neither link nor parent) and the entry is in
// its own table or the linked one, with access the level it is read at; both
// tables are noted before they are read. The linked scope outlives that
// call, held by scope, which the frame holds; each of its values is its
// cell's, whichever thread stores into the cell. Null when the name is in
// neither, scope has another shape, or the linked entry is hidden by the
// link's access level (the look-up goes on past it), which the caller walks
// as before.
PLMemberTable::Entry* FindInLinkedScope(PLNameAnswerCache::Recorder& record, PLNamespace* scope, const char16_t* name,
                                        unsigned length, uint32_t hash, int32_t& access) {
  PLObject* linked = scope->GetLinkedObject();
  if (linked == nullptr || linked->GetTypeCode() != typeNamespace) {
    return nullptr;
  }
  auto* made = static_cast<PLNamespace*>(linked);
  if (made->GetLinkedObject() != nullptr || made->GetParent() != nullptr) {
    return nullptr;
  }
  record.Note(scope->GetMembers());
  if (PLMemberTable::Entry* own = scope->GetMembers().FindEntry(name, length, hash)) {
    return own;
  }
  record.Note(made->GetMembers());
  PLMemberTable::Entry* entry = made->GetMembers().FindEntry(name, length, hash);
  PLObject* value = entry != nullptr ? entry->m_pValue : nullptr;
  const auto level = static_cast<uint32_t>(scope->GetAccessLevel());
  if (value == nullptr || level < value->GetAccess()) {
    return nullptr;
  }
  access = static_cast<uint32_t>(access) < level ? access : static_cast<int32_t>(level);
  return entry;
}

}  // namespace

// The cache's making kept out of line too: the usual look-up then saves no
// register and makes no frame of its own.
PLObject* PLContext::PeekVariable(const PLCodeSymbol* symbol) {
  if (m_pNameAnswers == nullptr) {
    return PeekVariableFirst(symbol);
  }
  PLNameAnswerCache::Answer& answer = m_pNameAnswers->SlotOf(symbol);
  if (answer.Holds(symbol, m_nFrameStamp)) {
    return answer.Value();
  }
  return WalkPlainFrames(symbol, answer);
}

PLObject* PLContext::PeekVariableFirst(const PLCodeSymbol* symbol) {
  m_pNameAnswers = PLNameAnswerCache::Make();
  return WalkPlainFrames(symbol, m_pNameAnswers->SlotOf(symbol));
}

// Kept out of line: the kept answer's test above stays a short call.
PLObject* PLContext::WalkPlainFrames(const PLCodeSymbol* symbol, PLNameAnswerCache::Answer& answer) {
  PLNameAnswerCache::Recorder record(*m_pNameAnswers, answer, symbol, m_nFrameStamp);
  const char16_t* name = symbol->m_strName.GetString();
  const unsigned length = symbol->m_strName.GetLength();
  const uint32_t hash = symbol->m_nHash;
  for (unsigned i = m_frames.GetLength(); i-- > 0;) {
    const Frame& frame = m_frames[i];
    if (PLObject* ns = frame.pNamespace) {
      // Only a plain namespace has the type code (classes and the machine
      // have their own).
      auto* scope = ns->GetTypeCode() == typeNamespace ? static_cast<PLNamespace*>(ns) : nullptr;
      const bool own = scope != nullptr && scope->GetLinkedObject() == nullptr;
      if (own) {
        record.Note(scope->GetMembers());
        // An entry holding null is no name here (a kept loop body's
        // variable not declared yet this round): the walk goes on, as the
        // full look-up does.
        PLMemberTable::Entry* entry = scope->GetMembers().FindEntry(name, length, hash);
        if (entry != nullptr && entry->m_pValue != nullptr) {
          return FoundEntry(record, entry, frame.nAccess);
        }
      }
      // A scope chain beyond the own table (a captured scope, a with-scope's
      // object) is left to the full look-up, but for a closure's variables
      // in the scope of the call that made it; the walk follows it only for
      // a name that look-up found nowhere (NoteUndefined).
      const bool chain = !own || scope->GetParent() != nullptr;
      int32_t access = frame.nAccess;
      if (PLMemberTable::Entry* entry =
              chain && scope != nullptr ? FindInLinkedScope(record, scope, name, length, hash, access) : nullptr) {
        return FoundEntry(record, entry, access);
      }
      if (chain && !m_bWalkChains) {
        // A global the chain leads to is kept, held by the answer.
        if (!PLScopeAnswerCache::IsCachedRoot(this, ns) ||
            !record.FoundGlobalIn(this, ns, name, length, hash, frame.nAccess)) {
          record.GaveUp();
        }
        return nullptr;
      }
      if (chain && (!PLScopeAnswerCache::IsCachedRoot(this, ns) ||
                    !record.NoteChainWithout(this, ns, name, length, hash) ||
                    !ChainFindsNothing(this, ns, name, length, hash))) {
        record.GaveUp();
        return nullptr;
      }
      if (FindClassLevelMember(ns, name, length, hash) != nullptr) {
        record.GaveUp();
        return nullptr;
      }
    }
    if (PLObject* self = frame.pThis) {
      if (!HasPlainMembers(self)) {
        record.GaveUp();
        return nullptr;
      }
      // A `this` shows every member it has.
      PLMemberTable& members = static_cast<PLGenericObject*>(self)->GetMembers();
      record.Note(members);
      if (PLMemberTable::Entry* entry = members.FindEntry(name, length, hash)) {
        return FoundEntry(record, entry, accessPrivate);
      }
      if (FindClassLevelMember(self, name, length, hash) != nullptr) {
        record.GaveUp();
        return nullptr;
      }
    }
    if (frame.bBarrier) {
      break;
    }
  }
  if (PLConstantNames::Of(symbol->m_strName) != PLConstantName::none) {
    m_nPlainConstantStamp = m_nFrameStamp;
  }
  record.FoundNothing();
  return nullptr;
}

void PLContext::NameKeptNatives() {
  if (m_pNameAnswers != nullptr) {
    m_pNameAnswers->NameNatives();
  }
  for (PLNameAnswerCache* answers : m_depthAnswers) {
    if (answers != nullptr) {
      answers->NameNatives();
    }
  }
  if (m_pScopeAnswers != nullptr) {
    m_pScopeAnswers->NameNatives();
  }
}

bool PLContext::IsSurelyUndefined(const PLCodeSymbol* symbol) {
  // Right after PeekVariable the slot is symbol's only when that look-up
  // found it holding or has just made it.
  const PLNameAnswerCache::Answer& answer = m_pNameAnswers->SlotOf(symbol);
  return answer.nSymbol == symbol->GetSerial() && answer.IsNothing();
}

void PLContext::NoteUndefined(const PLCodeSymbol* symbol) {
  PLNameAnswerCache::Answer& answer = m_pNameAnswers->SlotOf(symbol);
  if (answer.nSymbol == symbol->GetSerial() && answer.bChainsTried) {
    return;
  }
  m_bWalkChains = true;
  WalkPlainFrames(symbol, answer);
  m_bWalkChains = false;
  if (answer.nSymbol == symbol->GetSerial() && answer.IsNothing()) {
    return;
  }
  // Not kept as nothing (a chain the walk does not follow, or more tables
  // than an answer holds): the plain walk's answer is kept instead, marked
  // so that these frames are not walked through their chains again.
  if (answer.nSymbol != symbol->GetSerial()) {
    WalkPlainFrames(symbol, answer);
  }
  answer.bChainsTried = answer.nSymbol == symbol->GetSerial();
}

PLClass* PLContext::FindSymbolClass(const PLCodeSymbol* symbol) {
  if (m_pMachine == nullptr) {
    return nullptr;
  }
  // The machine's answer as the symbol keeps it, read here first: most
  // statements that start with a name ask for a name that is no class.
  PLClass* type = nullptr;
  if (!symbol->GetCachedClass(m_pMachine, PLVirtualMachine::GetClassStamp(), &type)) {
    type = m_pMachine->FindSymbolClass(symbol);
  }
  if (type != nullptr) {
    return type;
  }
  return symbol->IsPath() ? FindClass(symbol->m_strName.GetString()) : nullptr;
}

PLObject* PLContext::FindFrameScopeMember(PLObject* scope, const char16_t* name, unsigned length, uint32_t hash) {
  // A call's or block's own scope: its table is all there is to search.
  if (scope->GetTypeCode() == typeNamespace) {
    auto* own = static_cast<PLNamespace*>(scope);
    if (own->GetLinkedObject() == nullptr && own->GetParent() == nullptr) {
      PLMemberTable::Entry* entry = own->GetMembers().FindEntry(name, length, hash);
      PLObject* value = entry != nullptr ? entry->m_pValue : nullptr;
      if (value == nullptr) {
        return nullptr;
      }
      if (!IsPlaceholder(value)) {
        return PLObject::Retain(value);
      }
    }
  }
  if (!PLScopeAnswerCache::IsCachedRoot(this, scope)) {
    return PLNamespace::FindScopeMember(this, scope, name, length, hash);
  }
  if (m_pScopeAnswers == nullptr) {
    m_pScopeAnswers = new PLScopeAnswerCache;
  }
  return m_pScopeAnswers->Find(this, scope, name, length, hash);
}

PLObject* PLContext::FindThisMember(PLObject* self, const char16_t* name, unsigned length, uint32_t hash) {
  // A plain object's members are its own table: searched with the name's key
  // instead of through GetMember, which measures and hashes the name again.
  if (self->GetRuntimeClass() == &PLGenericObject::m_RuntimeClass) {
    PLMemberTable::Entry* entry = static_cast<PLGenericObject*>(self)->GetMembers().FindEntry(name, length, hash);
    PLObject* value = entry != nullptr ? entry->m_pValue : nullptr;
    if (!IsPlaceholder(value)) {
      return PLObject::Retain(value);
    }
  }
  return PLNamespace::FindScopeMember(this, self, name, length, hash);
}

PLObject* PLContext::FindVariableKeyed(const char16_t* name, unsigned length, uint32_t hash) {
  for (unsigned i = m_frames.GetLength(); i-- > 0;) {
    Frame frame = m_frames[i];
    if (frame.pNamespace != nullptr) {
      if (PLObject* member = FindFrameScopeMember(frame.pNamespace, name, length, hash)) {
        if (static_cast<uint32_t>(frame.nAccess) >= member->GetAccess()) {
          return member;
        }
        ReleaseObject(member);
        RaiseNamed(name, u" はプライベートなメンバ参照です");
        return nullptr;
      }
      if (PLObject* member = FindClassLevelMember(frame.pNamespace, name, length, hash)) {
        if (static_cast<uint32_t>(frame.nAccess) < member->GetAccess()) {
          RaiseNamed(name, u" はプライベートなメソッド参照です");
          return nullptr;
        }
        SetMemberContainer(PLObject::Retain(frame.pNamespace));
        return PLObject::Retain(member);
      }
    }
    if (frame.pThis != nullptr) {
      if (PLObject* member = FindThisMember(frame.pThis, name, length, hash)) {
        return member;
      }
      if (PLObject* member = FindClassLevelMember(frame.pThis, name, length, hash)) {
        SetMemberContainer(PLObject::Retain(frame.pThis));
        return PLObject::Retain(member);
      }
    }
    if (frame.bBarrier) {
      break;
    }
  }
  return nullptr;
}

void PLContext::DefineVariable(const char16_t* name, PLObject* value) {
  // A block's or call's own scope takes the new reference straight into its
  // table (DefineOwnedVariable), without the member a creation hands back.
  DefineOwnedVariable(name, PLObject::Retain(value));
}

void PLContext::DefineOwnedVariable(const char16_t* name, PLObject* value) {
  unsigned count = m_frames.GetLength();
  if (m_pBodyScope != nullptr && m_pBodyScope->IsFrame(count - 1)) {
    m_pBodyScope->Define(name, value);
    return;
  }
  PLObject* ns = count != 0 ? FrameNamespace(m_frames[count - 1]) : nullptr;
  if (ns == nullptr) {
    ReleaseObject(value);
    RaiseException(u"名前空間が存在しない為、変数を作成できません");
    return;
  }
  // A call's or block's own scope is a plain namespace: the value moves into
  // its table without the references a member creation hands back.
  if (ns->GetTypeCode() == typeNamespace &&
      static_cast<PLNamespace*>(ns)->GetMembers().InsertNew(this, name, value)) {
    return;
  }
  ReleaseObject(ns->CreateMember(this, name, value));
}

bool PLContext::CheckMemberAccess(PLObject* container, PLObject* member, const char16_t* name) {
  if (member == nullptr || member->GetAccess() == accessPublic || container == m_pThis) {
    return true;
  }
  if (m_pCurrentClass != nullptr && container != nullptr) {
    if (container == m_pCurrentClass) {
      return true;
    }
    PLObject* target = container->Dereference();
    if (target != nullptr && target->GetClass() != nullptr && target->GetClass()->IsDerivedFrom(m_pCurrentClass)) {
      return true;
    }
  }
  RaiseNamed(name, u" は保護されたメンバです");
  return false;
}

// A closure made in any frame but its call's first sees every frame of the
// call: their `this` objects and namespaces are linked into one chain, the
// top frame first.
PLObject* PLContext::CaptureScope() {
  unsigned count = m_frames.GetLength();
  if (count == 0) {
    return nullptr;
  }
  unsigned barrier = count - 1;
  while (barrier > 0 && !m_frames[barrier].bBarrier) {
    --barrier;
  }
  // The closure sees the variables its blocks define later too.
  for (unsigned i = barrier; i < count; ++i) {
    FrameNamespace(m_frames[i]);
  }
  const Frame& top = m_frames[count - 1];
  if (barrier == count - 1 && top.pThis == nullptr) {
    return PLObject::Retain(top.pNamespace);
  }
  PLObject* chain = nullptr;
  for (unsigned i = barrier; i < count; ++i) {
    const Frame& frame = m_frames[i];
    if (frame.pThis != nullptr) {
      chain = NewScopeLink(frame.pThis, frame.nAccess, chain);
    }
    if (frame.pNamespace != nullptr) {
      chain = NewScopeLink(frame.pNamespace, frame.nAccess, chain);
    }
  }
  return chain;
}

namespace {

// The function a scope's variable holds: the value itself, or what a cell
// that only the variable holds points to; null for anything else.
PLFunctionObject* StoredFunction(PLObject* value) {
  if (value == nullptr) {
    return nullptr;
  }
  const int32_t type = value->GetTypeCode();
  if ((type == typePointer || type == typeReference) && value->IsSoleReference()) {
    value = value->Dereference();
  }
  return value != nullptr && value->GetTypeCode() == typeFunction ? static_cast<PLFunctionObject*>(value) : nullptr;
}

// How often a captured scope reaches scope through links that nothing else
// holds (a captured scope is scope itself, or a chain of links from the
// closure's innermost frame outwards).
int32_t ScopeLinksTo(PLObject* captured, PLObject* scope) {
  if (captured == scope) {
    return 1;
  }
  int32_t count = 0;
  for (auto* link = vkl_cast<PLNamespace>(captured); link != nullptr && link->IsSoleReference();
       link = vkl_cast<PLNamespace>(link->GetParent())) {
    count += link->GetLinkedObject() == scope ? 1 : 0;
  }
  return count;
}

// The closure a scope's variable holds when nothing else holds it, or null.
PLFunctionObject* SoleClosure(PLObject* value) {
  PLFunctionObject* function = StoredFunction(value);
  return function != nullptr && function->IsSoleReference() ? function : nullptr;
}

// How many defaults deep the closures a closure's defaults hold are followed.
constexpr int kDefaultClosureDepth = 8;

// Calls visit for each closure that only a default of function's overloads
// holds (a default is evaluated when its literal is made, so it may hold an
// earlier closure of the same scope), and for those their defaults hold,
// depth levels down. Each is held by that one default alone, so the walk
// meets every object once.
template <class Visit>
void ForEachDefaultClosure(const PLFunctionObject* function, int depth, Visit& visit) {
  const int32_t overloads = function->GetPrototypeCount();
  for (int32_t k = 0; k < overloads; ++k) {
    const PLFunctionPrototype* prototype = function->GetPrototype(k);
    for (PLObject* value : prototype->m_defaults) {
      if (PLFunctionObject* held = SoleClosure(value)) {
        visit(held);
        if (depth > 1) {
          ForEachDefaultClosure(held, depth - 1, visit);
        }
      }
    }
  }
}

// How often the captured scopes of function's overloads reach scope; notes
// whether any overload has defaults.
int32_t OwnLinksTo(const PLFunctionObject* function, PLObject* scope, bool& defaults) {
  int32_t count = 0;
  const int32_t overloads = function->GetPrototypeCount();
  for (int32_t k = 0; k < overloads; ++k) {
    const PLFunctionPrototype* prototype = function->GetPrototype(k);
    count += ScopeLinksTo(prototype->m_pCapturedScope, scope);
    defaults |= prototype->m_defaults.GetLength() != 0;
  }
  return count;
}

// How often the captured scopes of that closure, and of the closures only
// its defaults hold, reach scope.
int32_t ClosureLinksTo(PLObject* value, PLObject* scope) {
  PLFunctionObject* function = SoleClosure(value);
  if (function == nullptr) {
    return 0;
  }
  bool defaults = false;
  int32_t count = OwnLinksTo(function, scope, defaults);
  if (defaults) [[unlikely]] {
    auto add = [&](PLFunctionObject* held) {
      bool unused = false;
      count += OwnLinksTo(held, scope, unused);
    };
    ForEachDefaultClosure(function, kDefaultClosureDepth, add);
  }
  return count;
}

}  // namespace

// A closure kept in a variable of the scope it captured holds that scope
// while the scope holds it: reference counts alone never free the pair.
// When every other reference to scope comes from such closures that only
// scope's variables hold (or, through their defaults, closures that only
// those hold), the frame's reference is the last way in, and
// releasing the closures' captured scopes lets the frame free them all.
// Closures that escaped (returned, stored elsewhere) keep their scope.
void PLContext::ReleaseClosureCycles(PLObject* scope) {
  // Only namespaces have the type code of one.
  auto* table = scope != nullptr && scope->GetTypeCode() == typeNamespace ? static_cast<PLNamespace*>(scope) : nullptr;
  const int32_t others = scope != nullptr ? scope->GetRefCount() - 1 : 0;
  if (table == nullptr || others <= 0 || table->GetLinkedObject() != nullptr) {
    return;
  }
  // Counted first without collecting: almost every frame ends here, and
  // the closures are gathered only when they are all that hold the scope.
  PLMemberTable& members = table->GetMembers();
  const int32_t count = members.GetCount();
  PLMemberTable::Entry* const* entries = members.GetOrderedEntries();
  int32_t inside = 0;
  for (int32_t i = 0; i < count && inside <= others; ++i) {
    inside += ClosureLinksTo(entries[i]->m_pValue, scope);
  }
  if (inside != others) {
    return;
  }
  SSystem::SArray<PLFunctionObject*> closures;
  for (int32_t i = 0; i < count; ++i) {
    if (PLFunctionObject* function = SoleClosure(entries[i]->m_pValue)) {
      closures.Add(function);
      auto add = [&](PLFunctionObject* held) { closures.Add(held); };
      ForEachDefaultClosure(function, kDefaultClosureDepth, add);
    }
  }
  for (PLFunctionObject* function : closures) {
    function->ReleaseCapturedScopes();
  }
}

int PLContext::FormatPosition(const PLPosition& position, SSystem::SString& scriptName, SSystem::SString& lineText,
                              int32_t& offset, int32_t& line) {
  offset = position.nOffset;
  line = 0;
  PLScript* script = FindScriptOf(position.pNode);
  if (script == nullptr) {
    return 1;
  }
  scriptName = script->m_strSourceName;
  PLSourceParser parser;
  parser.AttachString(script->m_strSourceText.GetString(), static_cast<int>(script->m_strSourceText.GetLength()));
  int lineStart = 0;
  unsigned at = static_cast<unsigned>(offset < 0 ? 0 : offset);
  line = parser.GetLineNumberOf(at, &lineStart);
  unsigned length = parser.GetTextLength();
  unsigned start = static_cast<unsigned>(lineStart) < length ? static_cast<unsigned>(lineStart) : length;
  unsigned end = start;
  const char16_t* text = parser.GetText();
  while (end < length && text[end] != u'\r' && text[end] != u'\n') {
    ++end;
  }
  while (end > start && text[end - 1] <= 0x20) {
    --end;
  }
  lineText.Assign(text + start, static_cast<int>(end - start));
  return 0;
}

int PLContext::FormatExceptionPosition(SSystem::SString& scriptName, SSystem::SString& lineText, int32_t& offset,
                                       int32_t& line) {
  return FormatPosition(m_exceptionPosition, scriptName, lineText, offset, line);
}

int PLContext::FormatCurrentPosition(SSystem::SString& scriptName, SSystem::SString& lineText, int32_t& offset,
                                     int32_t& line) {
  return FormatPosition(m_currentPosition, scriptName, lineText, offset, line);
}

namespace {

void WriteUtf8(SSystem::SOutputStream& out, const SSystem::SString& text) {
  out.WriteText(text.GetString(), static_cast<int>(text.GetLength()), SSystem::SString::CHARSET_UTF8);
}

}  // namespace

void PLContext::DumpFrames(SSystem::SOutputStream& out) {
  const SSystem::SString indent(u"\t");
  for (Frame& frame : m_frames) {
    FrameNamespace(frame);
    if (frame.bBarrier) {
      SSystem::SString line(u"function ");
      if (PLFunctionPrototype* prototype = frame.pPrototype) {
        PLFunctionObject* function = prototype->m_pFunction;
        if (function != nullptr && function->GetOwnerClass() != nullptr) {
          line += function->GetOwnerClass()->GetQualifiedName();
          line += u'.';
        }
        if (function != nullptr) {
          line += function->GetName();
        }
        line += u'(';
        line += prototype->FormatParameterList();
        line += u')';
      }
      line += u"\r\n";
      WriteUtf8(out, line);
    }
    if (frame.pThis != nullptr) {
      SSystem::SString line(u"this #");
      SSystem::SString address;
      address.FromInteger(static_cast<int64_t>(reinterpret_cast<uintptr_t>(frame.pThis)), 8, 16);
      line += address;
      line += u": ";
      WriteUtf8(out, line);
      frame.pThis->Dump(out, 3, indent);
      WriteUtf8(out, SSystem::SString(u"\r\n"));
    }
    if (frame.pNamespace != nullptr) {
      WriteUtf8(out, SSystem::SString(u"with "));
      frame.pNamespace->Dump(out, 10, indent);
      WriteUtf8(out, SSystem::SString(u"\r\n"));
    }
  }
}

}  // namespace Palimor
