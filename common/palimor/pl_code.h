// Palimor's token tree: every token has a kind, a character position in the
// source text of its file and an optional description (its documentation
// comment). Brackets make the tree: a "()", "[]" or "{}" pair is one group
// token that owns the tokens between its brackets; a script is the root group.
#pragma once

#include <cstdint>

#include "common/palimor/pl_member_answer.h"
#include "common/palimor/pl_types.h"
#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/system/vkl_object.h"

namespace Palimor {

class PLParsedStatement;

class ZORVIK_API PLCode : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLCode, VKLObject)

 public:
  enum Kind : int32_t { kindLiteral = 0, kindKeyword = 1, kindOperator = 2, kindGroup = 3, kindSymbol = 4 };

  PLCode(int32_t kind, int32_t position) : m_nKind(kind), m_nPosition(position) {}
  ~PLCode() override;
  PLCode(const PLCode&) = delete;
  PLCode& operator=(const PLCode&) = delete;

  int32_t m_nKind;
  int32_t m_nPosition;                      // index of a character of the file's text
  PLDescription* m_pDescription = nullptr;  // not owned
  // The parsed form of the statement this token starts, made when it first
  // runs (owned; see PLParsedStatement).
  PLParsedStatement* m_pParsed = nullptr;
};

// A literal: its value, one reference, released with the token (no pool).
class ZORVIK_API PLCodeLiteral : public PLCode {
  VKL_DECLARE_RUNTIME_CLASS(PLCodeLiteral, PLCode)

 public:
  PLCodeLiteral(int32_t position, PLObject* value) : PLCode(kindLiteral, position), m_pValue(value) {}
  ~PLCodeLiteral() override;

  PLObject* m_pValue;
};

// A keyword: its index in the keyword table (43 is the statement marker).
class ZORVIK_API PLCodeControl : public PLCode {
  VKL_DECLARE_RUNTIME_CLASS(PLCodeControl, PLCode)

 public:
  PLCodeControl(int32_t position, int32_t keyword) : PLCode(kindKeyword, position), m_nKeyword(keyword) {}

  int32_t m_nKeyword;
};

// An operator: its index in the operator table.
class ZORVIK_API PLCodeOperator : public PLCode {
  VKL_DECLARE_RUNTIME_CLASS(PLCodeOperator, PLCode)

 public:
  PLCodeOperator(int32_t position, int32_t op) : PLCode(kindOperator, position), m_nOperator(op) {}

  int32_t m_nOperator;
};

// A group: its bracket type and the tokens it owns. Groups nest at most
// kMaxScriptNestingDepth deep (the tokenizer refuses deeper ones), which
// bounds the recursion of their destruction.
class ZORVIK_API PLParenthesis : public PLCode {
  VKL_DECLARE_RUNTIME_CLASS(PLParenthesis, PLCode)

 public:
  enum Bracket : int32_t { bracketScript = -1, bracketRound = 0, bracketSquare = 1, bracketCurly = 2 };

  PLParenthesis(int32_t position, PLParenthesis* parent, int32_t bracket)
      : PLCode(kindGroup, position), m_pParent(parent), m_nBracket(bracket) {}

  PLParenthesis* m_pParent;  // not owned; null for a root
  int32_t m_nBracket;
  SSystem::SObjectArray<PLCode> m_tokens;
};

// A symbol: a name, with its hash for member look-ups, a serial number no
// other symbol of the process ever has (the key of a context's answers of
// variable look-ups, which must never be taken for another symbol made at
// the same address) and the answer of the last class look-up of the name,
// valid while the class stamp it was made under is the current one (see
// PLVirtualMachine::GetClassStamp).
class ZORVIK_API PLCodeSymbol : public PLCode {
  VKL_DECLARE_RUNTIME_CLASS(PLCodeSymbol, PLCode)

 public:
  PLCodeSymbol(int32_t position, const SSystem::SString& name);

  // Whether the name holds a '.' or ':' (read as a path of nested classes).
  bool IsPath() const { return m_bPath; }
  uint64_t GetSerial() const { return m_nSerial; }

  // The cached class of the name on machine at stamp: true with *type set
  // (null: the name is no class there) when the cache holds that answer.
  // Threads running one tree may store and read it at the same time.
  bool GetCachedClass(const PLVirtualMachine* machine, uint64_t stamp, PLClass** type) const {
    uint32_t before = __atomic_load_n(&m_nCacheSequence, __ATOMIC_ACQUIRE);
    if ((before & 1) != 0) {
      return false;
    }
    uint64_t cachedStamp = __atomic_load_n(&m_nCacheStamp, __ATOMIC_RELAXED);
    const PLVirtualMachine* cachedMachine = __atomic_load_n(&m_pCacheMachine, __ATOMIC_RELAXED);
    PLClass* cachedClass = __atomic_load_n(&m_pCacheClass, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (__atomic_load_n(&m_nCacheSequence, __ATOMIC_RELAXED) != before || cachedStamp != stamp ||
        cachedMachine != machine) {
      return false;
    }
    *type = cachedClass;
    return true;
  }
  // Whether other names the same name (a token of it elsewhere).
  bool HasSameName(const PLCodeSymbol* other) const {
    if (other == this) {
      return true;
    }
    const unsigned length = m_strName.GetLength();
    if (other->m_nHash != m_nHash || other->m_strName.GetLength() != length) {
      return false;
    }
    const char16_t* mine = m_strName.GetString();
    const char16_t* theirs = other->m_strName.GetString();
    for (unsigned i = 0; i < length; ++i) {
      if (mine[i] != theirs[i]) {
        return false;
      }
    }
    return true;
  }
  void SetCachedClass(const PLVirtualMachine* machine, uint64_t stamp, PLClass* type) const;

  SSystem::SString m_strName;
  uint32_t m_nHash;  // PLMemberTable::HashName of the name
  // The last answer of a member look-up of this token's name in an object
  // literal or map (see PLDynamicObject::FindOwnEntry).
  mutable PLMemberAnswer m_memberAnswer;

 private:
  bool m_bPath = false;
  const uint64_t m_nSerial;
  // A sequence lock: odd while one writer fills the fields below.
  mutable uint32_t m_nCacheSequence = 0;
  mutable uint64_t m_nCacheStamp = 0;
  mutable const PLVirtualMachine* m_pCacheMachine = nullptr;
  mutable PLClass* m_pCacheClass = nullptr;
};

// A documentation text with its XML form, parsed on first demand.
class ZORVIK_API PLDescription {
 public:
  static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  explicit PLDescription(const SSystem::SString& text) : m_strText(text) {}
  ~PLDescription();
  PLDescription(const PLDescription&) = delete;
  PLDescription& operator=(const PLDescription&) = delete;

  // The text parsed as XML contents (text and elements, as between the tags
  // of an element), made on the first call and kept. Not for two threads at
  // once.
  SSystem::SXMLDocument* GetDocument();

  SSystem::SString m_strText;
  SSystem::SXMLDocument* m_pDocument = nullptr;  // owned
};

// A place in a token tree: the group being run and a character offset.
struct PLPosition {
  PLCode* pNode = nullptr;
  int32_t nOffset = 0;
};

}  // namespace Palimor
