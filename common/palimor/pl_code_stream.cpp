// Palimor::PLCodeStream: cursors over token lists.
#include "common/palimor/pl_code_stream.h"

#include "common/palimor/pl_syntax.h"
#include "common/system/s_array.h"
#include "common/system/s_string.h"

namespace Palimor {

namespace {

// Moves a stream's cursor over the tokens of one group and steps past whole statements without
// running them. A bracket pair is a single group token, so a ';' inside brackets never ends a
// search or a statement here. The Next calls consume a token only when it matches, the searches
// for a group or a colon put the cursor back on failure, and SkipStatement combines both to pass
// one statement with its nested parts.
bool IsKeyword(const PLCode* code, int32_t keyword) {
  return code != nullptr && code->m_nKind == PLCode::kindKeyword &&
         static_cast<const PLCodeControl*>(code)->m_nKeyword == keyword;
}

bool IsOperator(const PLCode* code, int32_t op) {
  return code != nullptr && code->m_nKind == PLCode::kindOperator &&
         static_cast<const PLCodeOperator*>(code)->m_nOperator == op;
}

bool IsGroup(const PLCode* code, int32_t bracket) {
  return code != nullptr && code->m_nKind == PLCode::kindGroup &&
         static_cast<const PLParenthesis*>(code)->m_nBracket == bracket;
}

}  // namespace

PLCodeSymbol* PLCodeStream::NextSymbol(const char16_t* name) {
  PLCode* code = Peek();
  if (code == nullptr || code->m_nKind != PLCode::kindSymbol) {
    return nullptr;
  }
  auto* symbol = static_cast<PLCodeSymbol*>(code);
  if (name != nullptr && !(symbol->m_strName == name)) {
    return nullptr;
  }
  ++m_nCursor;
  return symbol;
}

PLCodeControl* PLCodeStream::NextKeyword(int32_t keyword) {
  PLCode* code = Peek();
  if (!IsKeyword(code, keyword)) {
    return nullptr;
  }
  ++m_nCursor;
  return static_cast<PLCodeControl*>(code);
}

PLParenthesis* PLCodeStream::FindGroup(int32_t bracket) {
  int32_t saved = m_nCursor;
  while (PLCode* code = Current()) {
    ++m_nCursor;
    if (IsGroup(code, bracket)) {
      return static_cast<PLParenthesis*>(code);
    }
    // Stopping at a ';' of this group keeps the search from taking a bracket that belongs to a
    // later statement.
    if (IsOperator(code, operatorSemicolon)) {
      break;
    }
  }
  m_nCursor = saved;
  return nullptr;
}

PLCodeOperator* PLCodeStream::FindColon() {
  int32_t saved = m_nCursor;
  while (PLCode* code = Current()) {
    ++m_nCursor;
    if (IsOperator(code, operatorColon)) {
      return static_cast<PLCodeOperator*>(code);
    }
    if (IsOperator(code, operatorSemicolon)) {
      break;
    }
  }
  m_nCursor = saved;
  return nullptr;
}

// Statements that hold statements (if, do, try and the loops) are followed
// with an explicit list of what remains to be checked after the inner
// statement, not by recursion: a chain of a hundred thousand "else if"
// needs no native stack.
void PLCodeStream::SkipToStatementEnd(PLCode* first) {
  for (PLCode* token = first;;) {
    if (IsOperator(token, operatorSemicolon)) {
      return;
    }
    // A round group followed by a curly one is read as parameters and body, which end the
    // statement even without a ';'. A catch clause relies on this: its "(e) { }" arrives here once
    // SkipStatement has consumed the keyword. In "return (a) + b;" the test fails and the scan
    // goes on to the ';'.
    if (IsGroup(token, PLParenthesis::bracketRound) && NextGroup(PLParenthesis::bracketCurly) != nullptr) {
      NextOperator(operatorSemicolon);
      return;
    }
    token = Current();
    if (token == nullptr) {
      return;
    }
    ++m_nCursor;
  }
}

void PLCodeStream::SkipStatement() {
  enum Pending : uint8_t { pendingElse, pendingWhile, pendingCatch };
  // A stack, innermost statement last. "if (a) x; else if (b) y;" pushes an else check, pops it
  // after "x;", consumes the else and pushes a new check for the second if, so the chain never
  // holds more than one entry.
  SSystem::SArray<uint8_t> pending;
  for (;;) {
    // Skips the head of one statement; true when a statement follows that
    // belongs to it.
    bool inner = false;
    PLCode* code = Current();
    if (code == nullptr) {
      pending.SetLength(0);
    } else {
      ++m_nCursor;
      if (code->m_nKind == PLCode::kindKeyword) {
        switch (static_cast<PLCodeControl*>(code)->m_nKeyword) {
          case keywordClass:
            if (FindGroup(PLParenthesis::bracketCurly) != nullptr) {
              NextOperator(operatorSemicolon);
            }
            break;
          case keywordFunction:
            // FindGroup rather than NextGroup, so that a name between the keyword and the
            // parameters is stepped over.
            if (FindGroup(PLParenthesis::bracketRound) != nullptr && NextGroup(PLParenthesis::bracketCurly) != nullptr) {
              NextOperator(operatorSemicolon);
            }
            break;
          case keywordFor:
          case keywordWhile:
          case keywordSwitch:
          case keywordWith:
            inner = NextGroup(PLParenthesis::bracketRound) != nullptr;
            break;
          case keywordDo:
            pending.Add(pendingWhile);
            inner = true;
            break;
          case keywordIf:
            if (NextGroup(PLParenthesis::bracketRound) != nullptr) {
              pending.Add(pendingElse);
              inner = true;
            }
            break;
          case keywordCase:
            // A label counts as a statement of its own, so the cursor stops right after the colon.
            FindColon();
            break;
          case keywordDefault:
            NextOperator(operatorColon);
            break;
          case keywordTry:
            pending.Add(pendingCatch);
            inner = true;
            break;
          case keywordStatementMarker:
            break;
          default:
            // return, throw, break, continue and the like end where a
            // plain statement does: their expression goes with them.
            SkipToStatementEnd(code);
            break;
        }
      } else if (!IsGroup(code, PLParenthesis::bracketCurly)) {
        SkipToStatementEnd(code);
      }
    }
    if (inner) {
      continue;
    }
    // The statement is complete: finish the statements that hold it.
    for (;;) {
      unsigned count = pending.GetLength();
      if (count == 0) {
        return;
      }
      uint8_t what = pending[count - 1];
      // Popped before its check, so when no else, while, catch or finally follows, the loop goes
      // on to the statement around it.
      pending.SetLength(count - 1);
      if (what == pendingElse) {
        if (NextKeyword(keywordElse) != nullptr) {
          inner = true;
          break;
        }
      } else if (what == pendingWhile) {
        // This while closes the do; left in place, it would be read as the start of a new loop.
        if (NextKeyword(keywordWhile) != nullptr && NextGroup(PLParenthesis::bracketRound) != nullptr) {
          NextOperator(operatorSemicolon);
        }
      } else if (NextKeyword(keywordCatch) != nullptr) {
        // Pushed again because another catch or a finally may follow; finally pushes nothing, so
        // it ends the try.
        pending.Add(pendingCatch);
        inner = true;
        break;
      } else if (NextKeyword(keywordFinally) != nullptr) {
        inner = true;
        break;
      }
    }
  }
}

PLDescription* PLCodeStream::FindComment(int32_t offset) const {
  if (m_pGroup == nullptr) {
    return nullptr;
  }
  // With start 10, cursor 5 and offset 2, tokens 12 to 14 are examined. A negative offset reaches
  // back before the stream's start, so each index is checked against the group.
  for (int32_t at = m_nStart + offset; at < m_nStart + m_nCursor; ++at) {
    if (at >= 0 && at < static_cast<int32_t>(m_pGroup->m_tokens.GetLength())) {
      if (PLDescription* description = m_pGroup->m_tokens[at]->m_pDescription) {
        return description;
      }
    }
  }
  return nullptr;
}

}  // namespace Palimor
