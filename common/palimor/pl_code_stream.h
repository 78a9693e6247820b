// Palimor::PLCodeStream: a cursor over one group's tokens between a start and
// an end index. The interpreter never copies tokens: statements, expressions,
// argument lists and bodies are run by moving streams. Streams are small
// values: callers copy them to look ahead and restore them by assignment.
//
// To "skip markers" means: while the token under the cursor is a statement
// marker, move past it (markers stay consumed even when an operation then
// fails).
#pragma once

#include <cstdint>

#include "common/palimor/pl_code.h"
#include "common/palimor/pl_syntax.h"
#include "common/system/vkl_object.h"

namespace Palimor {

class ZORVIK_API PLCodeStream {
 public:
  PLCodeStream() = default;
  // A stream over the whole group.
  explicit PLCodeStream(PLParenthesis* group) { Attach(group); }
  void Attach(PLParenthesis* group) {
    m_pGroup = group;
    m_nCursor = 0;
    m_nStart = 0;
    m_nEnd = group != nullptr ? static_cast<int32_t>(group->m_tokens.GetLength()) : 0;
  }

  PLParenthesis* GetGroup() const { return m_pGroup; }
  int32_t GetCursor() const { return m_nCursor; }
  void SetCursor(int32_t cursor) { m_nCursor = cursor; }
  int32_t GetStart() const { return m_nStart; }
  int32_t GetEnd() const { return m_nEnd; }
  void SetRange(int32_t start, int32_t end) {
    m_nStart = start;
    m_nEnd = end;
    m_nCursor = 0;
  }

  // True when no token is under the cursor.
  bool IsEnd() const { return Current() == nullptr; }
  // The token under the cursor, or null (markers not skipped).
  PLCode* Current() const {
    if (m_pGroup == nullptr) {
      return nullptr;
    }
    int32_t at = m_nStart + m_nCursor;
    return at < m_nEnd && at < static_cast<int32_t>(m_pGroup->m_tokens.GetLength()) ? m_pGroup->m_tokens[at] : nullptr;
  }
  // The token under the cursor after skipping markers, or null.
  PLCode* Peek() {
    SkipMarkers();
    return Current();
  }
  // Consumes the token under the cursor (after skipping markers) and returns
  // it, or null at the end.
  PLCode* Next() {
    PLCode* code = Peek();
    if (code != nullptr) {
      ++m_nCursor;
    }
    return code;
  }
  void SkipMarkers() {
    while (IsMarker(Current())) {
      ++m_nCursor;
    }
  }

  // Inline, as Peek: every statement reads its ';' and most their groups.
  PLParenthesis* NextGroup(int32_t bracket) {
    return static_cast<PLParenthesis*>(NextOfKind(PLCode::kindGroup, bracket));
  }
  PLCodeOperator* NextOperator(int32_t op) {
    return static_cast<PLCodeOperator*>(NextOfKind(PLCode::kindOperator, op));
  }
  // name null: any symbol.
  PLCodeSymbol* NextSymbol(const char16_t* name);
  PLCodeControl* NextKeyword(int32_t keyword);
  // From the cursor, the first group of that type before an operator ';' or
  // the end (consumed), else null with the cursor restored.
  PLParenthesis* FindGroup(int32_t bracket);
  // The same for the operator ':'.
  PLCodeOperator* FindColon();
  // Moves past one statement.
  void SkipStatement();
  // The description of the first token from start + offset up to the cursor
  // (exclusive) that has one.
  PLDescription* FindComment(int32_t offset) const;

 private:
  // From first (consumed) past the ';' that ends a plain statement, or
  // past a function literal's body (and a ';' right after it).
  void SkipToStatementEnd(PLCode* first);
  // The token under the cursor (markers skipped), consumed, when it is of
  // kind (a group or an operator) with that bracket or operator; else null.
  PLCode* NextOfKind(int32_t kind, int32_t value) {
    PLCode* code = Peek();
    if (code == nullptr || code->m_nKind != kind) {
      return nullptr;
    }
    const int32_t held = kind == PLCode::kindGroup ? static_cast<PLParenthesis*>(code)->m_nBracket
                                                   : static_cast<PLCodeOperator*>(code)->m_nOperator;
    if (held != value) {
      return nullptr;
    }
    ++m_nCursor;
    return code;
  }
  static bool IsMarker(const PLCode* code) {
    return code != nullptr && code->m_nKind == PLCode::kindKeyword &&
           static_cast<const PLCodeControl*>(code)->m_nKeyword == keywordStatementMarker;
  }

  PLParenthesis* m_pGroup = nullptr;
  int32_t m_nCursor = 0;
  int32_t m_nStart = 0;
  int32_t m_nEnd = 0;
};

}  // namespace Palimor
