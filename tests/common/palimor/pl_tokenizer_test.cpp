// Palimor's tokenizer and preprocessor: token trees of snippets, literals,
// comments, directives, every report with its place, imports and nesting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/palimor/pl_code_stream.h"
#include "pl_script_support.h"

namespace {

using PalimorTest::TokenizerTest;

// Feeds source snippets to the tokenizer and compares two strings with what is expected: the token
// tree written out as text, and the reports with their line:column places, joined by " | ". In the
// tree text, integers, numbers and strings carry i:, n: and s:, operators stand in backquotes, and
// bracket groups enclose their tokens. Errors is read after the TokensOf or Tokenize call it
// belongs to. Import tests add an in-memory file opener, and the last tests walk finished trees
// with a code stream or switch on tokenizer options.
class PLTokenizerTest : public TokenizerTest {};

TEST_F(PLTokenizerTest, SnippetTrees) {
  struct Row {
    const char* source;
    const char* tree;
  };
  // Spacing matters: "+-" without a space is one plain token, and "x?y" stays one name. Quoted
  // characters pack 16 bits each: 'ab' is 97 * 65536 + 98 = 6357090, and 'abcde' keeps just its
  // last four characters in the 64-bit value. 017 is octal 15, while 019 has a digit octal lacks
  // and reads as 19.
  const Row rows[] = {
      {"a+-b", "a +- b"},
      {"a + -b", "a `+` `-` b"},
      {"x?y:z", "x?y `:` z"},
      {"x ? y : z", "x `?` y `:` z"},
      {"a>>>=b", "a `>>>=` b"},
      {"a>>>b", "a `>>>` b"},
      {"HashMap<HashMap<int>>", "HashMap `<` HashMap `<` int `>>`"},
      {"a<<=1; b<=c; d->e; f.*g", "a `<<=` i:1 `;` b `<=` c `;` d `->` e `;` f `.*` g"},
      {"0x1F 017 019 1e3 1.5", "i:31 i:15 i:19 n:1000. n:1.5"},
      {"'ab' '\\n' 'abcde'", "i:6357090 i:10 i:27584972925960293"},
      {"\"a\\tb\\x41\\101\"", "s:a\tbAA"},
      {"f(a, [1], {k: 2})", "f (a `,` [i:1] `,` {k `:` i:2})"},
      {"if (a) { b; } else c;", "if (a) {b `;`} else c `;`"},
      {"x!==y ... +=", "x `!==` y ... `+=`"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.tree, TokensOf(row.source)) << row.source;
    EXPECT_EQ("", Errors()) << row.source;
  }
}

TEST_F(PLTokenizerTest, CommentsBecomeDescriptions) {
  // Yields five tokens: int, a, ;, b, ;. A comment ahead of a token goes to that token, and one
  // trailing on the same line goes to the token before it, here the ';'.
  auto script = Tokenize("// about a\nint a; // after a\n/** block */ b;");
  ASSERT_EQ(5u, script->m_tokens.GetLength());
  auto description = [&](unsigned index) {
    Palimor::PLDescription* d = script->m_tokens[index]->m_pDescription;
    return d != nullptr ? ZorvikTest::Utf8(d->m_strText) : std::string("-");
  };
  EXPECT_EQ("about a\n", description(0));   // int
  EXPECT_EQ("after a\n", description(2));   // ';'
  EXPECT_EQ(" block ", description(3));     // b
  EXPECT_EQ("-", description(1));
}

TEST_F(PLTokenizerTest, DirectivesAndMacros) {
  struct Row {
    const char* source;
    const char* tree;
  };
  // Once a branch is taken, later ones are skipped even if true, and an undefined name in a
  // skipped #elif raises no report. The X row shows that a backslash continues the directive and
  // that the macro holds the computed value 3, not the tokens of its expression.
  const Row rows[] = {
      {"#if 0\na\n#else\nb\n#endif\nc", "b c"},
      {"#if 1\na\n#elif undefinedName\nb\n#else\nc\n#endif", "a"},
      {"#if 0\n#if 1\na\n#else\nb\n#endif\n#else\nc\n#endif", "c"},
      {"#if 0\na\n#elif 1\nb\n#elif 1\nc\n#endif", "b"},
      {"#define X 1 + \\\n 2\nX", "i:3"},
      {"#importlib <anything>\nd", "d"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.tree, TokensOf(row.source)) << row.source;
    EXPECT_EQ("", Errors()) << row.source;
  }
  // A macro defined in one script is a literal in every later one; it is
  // never defined twice.
  EXPECT_EQ("", TokensOf("#define N 3"));
  EXPECT_EQ("i:3 `+` i:3", TokensOf("N + N"));
  EXPECT_EQ("", TokensOf("#define N 4"));
  EXPECT_EQ("1:1 N は二重定義です", Errors());
  // The refused second definition leaves the first value in place.
  EXPECT_EQ("i:3", TokensOf("N"));
}

TEST_F(PLTokenizerTest, EveryReportWithItsPlace) {
  struct Row {
    const char* source;
    const char* errors;
  };
  // Places for brackets and literals lie just past what was read: in "a)" the bracket is column 2
  // and the report says 3. Directive reports point to column 1 of the directive's line. A wrong
  // closer does not close the open group, so "(a]" gives two reports.
  const Row rows[] = {
      {"a /* b", "1:5 /* が */ で閉じられていません"},
      {"x = \"abc", "1:9 二重引用符が閉じられていません"},
      {"x = 'a", "1:7 引用符が閉じられていません"},
      {"a)", "1:3 ')' が '(' に対応していません"},
      {"(a]", "1:4 ']' が '[' に対応していません | 1:4 括弧が閉じられていません"},
      {"a}", "1:3 '}' が '{' に対応していません"},
      {"{\n a", "2:3 括弧が閉じられていません"},
      {"#foo\n", "1:1 不正なディレクティブです"},
      {"#define +\n", "1:1 マクロ変数名が不正です"},
      {"#define E\n", "1:1 数式の解釈中に文末に到達しました"},
      {"#elif 1\n", "1:1 #elseif に対応する #if がみつかりません"},
      {"#else\n", "1:1 #else に対応する #if がみつかりません"},
      {"#endif\n", "1:1 #endif に対応する #if がみつかりません"},
      {"#if 1\n#else x\n#endif y\n", "2:1 構文エラーです | 3:1 構文エラーです"},
      {"#import missing.txt\n", "1:1 構文エラーです"},
      {"#import \"missing.txt\"\n", "1:1 'missing.txt' を開けません"},
  };
  for (const Row& row : rows) {
    TokensOf(row.source);
    // Reports of one row must not carry over into the next, since each row expects its own alone.
    EXPECT_EQ(row.errors, Errors()) << row.source;
  }
}

TEST_F(PLTokenizerTest, UnclosedGroupsKeepEveryToken) {
  // Two groups are open at the end of the text, yet one report covers both.
  EXPECT_EQ("a {b `;` c (d)}", TokensOf("a { b; c ( d"));
  EXPECT_EQ("1:13 括弧が閉じられていません", Errors());
}

TEST_F(PLTokenizerTest, DeepBracketsStopTokenizing) {
  std::string source(10000, '(');
  source += "x";
  source += std::string(10000, ')');
  auto script = Tokenize(source);
  std::string errors = Errors();
  EXPECT_EQ(0u, errors.find("1:257 括弧の入れ子が深すぎます")) << errors.substr(0, 200);
  // The tree holds the groups up to the cap and is freed without recursion
  // beyond it.
  int depth = 0;
  // The cast holds because each group's first token is itself a group, down to the innermost,
  // which is empty. The script counts as level 1 and the empty group is not counted, so 256 means
  // the script plus 255 filled groups, with the 256th bracket's group ending the walk.
  for (const Palimor::PLParenthesis* group = script.get(); group->m_tokens.GetLength() != 0;
       group = static_cast<const Palimor::PLParenthesis*>(group->m_tokens[0])) {
    ++depth;
  }
  EXPECT_EQ(256, depth);
}

// Lets #import find files by name in a map. The machine is given a pointer to the opener member,
// so the opener is popped before the base class tears down.
class PLImportTest : public TokenizerTest {
 protected:
  void SetUp() override {
    TokenizerTest::SetUp();
    machine->PushFileOpener(&opener);
  }
  void TearDown() override {
    machine->PopFileOpener(&opener);
    TokenizerTest::TearDown();
  }
  PalimorTest::MemoryOpener opener;
};

TEST_F(PLImportTest, ImportsTokenizeInPlace) {
  opener.files["lib.txt"] = "lib1 lib2";
  // Each import puts the file's tokens in a group of their own, and importing the same file twice
  // in a row is no cycle.
  EXPECT_EQ("a <lib1 lib2> b <lib1 lib2>", TokensOf("a\n#import \"lib.txt\"\nb\n#import <lib.txt>"));
  EXPECT_EQ("", Errors());
}

TEST_F(PLImportTest, ImportCyclesAndDepthEnd) {
  opener.files["self.txt"] = "s\n#import \"self.txt\"\n";
  TokensOf(opener.files["self.txt"]);
  // The script itself is not a file here: its first import opens it.
  EXPECT_EQ("2:1 'self.txt' の読み込みが循環しています", Errors());
  opener.files["a.txt"] = "a\n#import \"b.txt\"\n";
  opener.files["b.txt"] = "b\n#import \"c.txt\"\n";
  opener.files["c.txt"] = "c\n#import \"a.txt\"\n";
  // Tokens read before the cycle is found are kept. The place 2:1 below is the line in c.txt that
  // asks for a.txt again.
  EXPECT_EQ("<a <b <c>>>", TokensOf("#import \"a.txt\""));
  EXPECT_EQ("2:1 'a.txt' の読み込みが循環しています", Errors());
  // A chain of 33 files: the 33rd import is refused.
  for (int i = 0; i < 40; ++i) {
    opener.files["d" + std::to_string(i) + ".txt"] = "#import \"d" + std::to_string(i + 1) + ".txt\"\n";
  }
  TokensOf("#import \"d0.txt\"");
  // d32.txt is in the opener's map, so it is the depth that refuses it: d0 to d31 are already 32
  // nested imports.
  EXPECT_EQ("1:1 'd32.txt' を開けません", Errors());
}

TEST_F(PLTokenizerTest, CodeStreamMovesOverStatements) {
  struct Row {
    const char* source;
    int32_t cursor;  // where SkipStatement stops
  };
  // The cursor counts top-level tokens, a bracket group being one. In the first row: if, (a), x,
  // =, 1, ;, else, {...} are 0 to 7, so the stop is at z, 8. Without a closing semicolon the
  // statement ends with the tokens.
  const Row rows[] = {
      {"if (a) x = 1; else { y(); } z;", 8},
      {"function f(a) { } g;", 4},
      // A keyword statement takes its expression with it.
      {"return x;", 3},
      {"throw f(x); z;", 4},
      {"break; z;", 2},
      {"do x; while (c); z;", 6},
      {"try { } catch (e) { } catch (f) { } z;", 8},
      {"(a) { } ; z", 3},
      {"a = b", 3},
  };
  for (const Row& row : rows) {
    auto script = Tokenize(row.source);
    Palimor::PLCodeStream code(script.get());
    code.SkipStatement();
    EXPECT_EQ(row.cursor, code.GetCursor()) << row.source;
  }
  // A chain of "else if" far past any nesting cap.
  std::string chain = "if (a) x;";
  for (int i = 0; i < 100000; ++i) {
    chain += " else if (a) x;";
  }
  chain += " z;";
  auto script = Tokenize(chain);
  Palimor::PLCodeStream code(script.get());
  code.SkipStatement();
  // The last two tokens are "z" and ";", so the cursor must rest on z. The chain has 4 + 5 *
  // 100000 tokens before it, which a skip recursing once per "else if" could hardly survive.
  EXPECT_EQ(static_cast<int32_t>(script->m_tokens.GetLength()) - 2, code.GetCursor());
  // Markers and group look-ups.
  auto marked = Tokenize("class A extends B ;");
  Palimor::PLCodeStream stream(marked.get());
  // A failed FindGroup leaves the cursor where it was, unlike the failed NextGroup in the next
  // test, which has already passed a marker.
  EXPECT_EQ(nullptr, stream.FindGroup(Palimor::PLParenthesis::bracketCurly));
  EXPECT_EQ(0, stream.GetCursor());
}

TEST_F(PLTokenizerTest, StatementMarkersAndAutomaticSemicolons) {
  auto script = std::make_unique<Palimor::PLScript>();
  // Built by hand because the marker flag has to be set before the text is tokenized.
  script->m_bStatementMarker = 1;
  {
    SSystem::SCriticalSection::Scope lock(machine->GetMachineLock());
    script->TokenizeText(machine->GetPreprocessorContext(), u"a = 1; { b; } c", &logger);
  }
  // A marker "#" opens each statement, also inside the braces, but none stands before the brace
  // group itself.
  EXPECT_EQ("# a `=` i:1 `;` {# b `;`} # c", PalimorTest::TreeText(script.get()));
  Palimor::PLCodeStream stream(script.get());
  EXPECT_EQ(nullptr, stream.NextGroup(Palimor::PLParenthesis::bracketRound));
  EXPECT_EQ(1, stream.GetCursor());  // the marker stays consumed
  machine->GetPreprocessorContext()->SetOptions(Palimor::PLContext::optionAutoSemicolon);
  // A line end becomes a semicolon after "1" and "b", but not after "+", whose expression goes on,
  // nor at the end of the text.
  EXPECT_EQ("a `=` i:1 `;` b `;` c `+` d", TokensOf("a = 1\nb\nc +\nd"));
  machine->GetPreprocessorContext()->SetOptions(0);
}

}  // namespace
