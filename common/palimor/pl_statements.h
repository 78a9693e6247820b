// The statement interpreter: statements are read off the token stream; the
// expressions of the most common ones are kept parsed after their first run
// (pl_parsed_statement.h) and handed to the same handlers. A statement that
// begins with a keyword goes through the table of 44 handlers indexed by the
// keyword; any other is a declaration or an expression. Handlers raise through the
// context's pending exception and talk to the loops, switches, try blocks and
// calls around them only through the context's control state.
#pragma once

#include <cstdint>

#include "common/palimor/pl_types.h"
#include "common/system/zorvik_api.h"

namespace Palimor {

class PLParsedExpression;

class PLCodeStream;
class PLParsedStatement;
struct PLVarDeclaration;

// What a declaration site allows.
enum PLDeclarePermission : int32_t {
  declareVariables = 1,
  declareFunctions = 2,
  declareAll = 3,
};

// Runs the stream's statements; true when it reached the stream's end,
// false when a pending exception or a control state stopped it. current is
// the class whose body runs (declarations become its members), else null.
ZORVIK_API bool ExecuteStatements(PLContext* context, PLCodeStream& code, PLClass* current);
// Runs one statement and leaves the stream after it.
ZORVIK_API void ExecuteStatement(PLContext* context, PLCodeStream& code, PLClass* current);
// A {} group's statements (no scope opened), or one statement.
ZORVIK_API void ExecuteStatementOrBlock(PLContext* context, PLCodeStream& code);

// --- declarations (pl_declarations.cpp)
// The object a variable or parameter of type starts as: a value class's new
// instance (an Integer, a String), for a class of objects (one with an
// instance template or a constructor) a null Pointer declared with it, so
// that assigning an object stores a reference checked against the class
// instead of running a constructor for an instance that is then dropped.
ZORVIK_API PLObject* NewTypedVariable(PLContext* context, PLClass* type);
// The names of one declaration: variables, functions or a constructor of
// type (null: void) with the modifier word.
ZORVIK_API void DeclareNames(PLContext* context, PLCodeStream& code, uint32_t modifiers, PLClass* type,
                             int32_t permissions, PLClass* current, PLDescription* description);
// DeclareNames of `var` with the cursor after the keyword, the first name
// and its value read from their parse (value, of the expression after its
// `=`; first, what the declaration reads around it) when the run finds the
// value there.
void DeclareVariablesWithParse(PLContext* context, PLCodeStream& code, PLClass* current, PLDescription* description,
                               const PLParsedExpression& value, const PLVarDeclaration& first);
// The type that starts a declaration at the cursor (consumed): `var`, a
// primitive keyword or a declaration type; null with the stream restored.
PLClass* ReadDeclarationStart(PLContext* context, PLCodeStream& code);

// Handlers of the keywords that start declarations; the keyword is consumed.
void ExecuteModifierStatement(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current);
void ExecuteTypeStatement(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current);
void ExecuteClassStatement(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current);
void ExecuteStructStatement(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current);
void ExecuteFunctionStatement(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current);

// The handler of one keyword, with the stream after it.
using PLStatementHandler = void (*)(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current);
// Handlers of pl_statement_blocks.cpp.
void ExecuteImportStatement(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current);
void ExecuteSwitchStatement(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current);
// The same from its parse (code after the keyword): the head and the case
// values evaluated from their parses, the labels found without reading the
// statements between them. owed, when given, is the frame of the block the
// switch is in still to be made: it is made when something needs it.
void RunParsedSwitch(PLContext* context, PLCodeStream& code, const PLParsedStatement& parsed, bool* owed = nullptr);
void ExecuteTryStatement(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current);
void ExecuteWithStatement(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current);
void ExecuteSynchronizedStatement(PLContext* context, PLCodeStream& code, int32_t keyword, PLClass* current);

}  // namespace Palimor
