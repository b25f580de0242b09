// The expression parser: precedence, the trees and symbols it builds, and every failure
// with its class, code, argument text and place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "builtins/builtin_table.h"
#include "dw.h"
#include "state/globals.h"
#include "language/parse_buffer.h"
#include "language/tree.h"
#include "language_support.h"
#include "support/heap.h"

namespace {

// Feeds statement texts to parse() and reads back what they left behind: symbol entries with their
// expression and left-value trees, or the last error and its location. Most trees are compared as
// the text Shape() prints, in which each operator has its own parentheses, so grouping becomes a
// plain string comparison. The symbol table outlives a parse, so a test that parses several
// unrelated texts calls reset() between them. Some failure tests also destroy the table and
// compare the live allocation count with the one taken in SetUp.
class ParserTest : public ParseTest {
protected:
    void SetUp() override {
        ParseTest::SetUp();
        // Taken after the base class has set up, so whatever that holds is part of the count and
        // only what a test itself leaves behind shows as a difference.
        baseline = LiveAllocations();
    }
    // A fresh table for the next statement.
    static void reset() { ASSERT_EQ(EVSETUPFORSCALARS(), 0); }
    // A failed parse comes back as text such as "error 33803", so callers can expect a refusal
    // with the same string comparison as a tree.
    std::string shapeOf(const std::string &expression) {
        reset();
        if (parse("y = " + expression) != 0) return "error " + std::to_string(lastError().code);
        return Shape(exprOf("y"));
    }
    long baseline = 0;
};

// ---- Precedence ----

struct Operator {
    const char *text;
    // A higher level binds tighter: * (6) takes its operands before + (5).
    int level;
    char associativity; // 'L', 'R' or 'N'
};
// The gaps at 3 and 7 fit the prefix operators tested further down: not lies between "and" and the
// comparisons, the minus sign between * and ^.
const Operator kBinary[] = {
    {"or", 1, 'L'}, {"and", 2, 'L'}, {"<", 4, 'N'}, {"=", 4, 'N'}, {"+", 5, 'L'},
    {"-", 5, 'L'},  {"*", 6, 'L'},   {"/", 6, 'L'}, {"^", 8, 'R'},
};

TEST_F(ParserTest, EachPairOfOperatorsGroupsAsOneParenthesisedForm) {
    for (const Operator &first : kBinary) {
        for (const Operator &second : kBinary) {
            std::string a = first.text, b = second.text;
            std::string plain = shapeOf("p " + a + " q " + b + " r");
            std::string leftForm = shapeOf("(p " + a + " q) " + b + " r");
            std::string rightForm = shapeOf("p " + a + " (q " + b + " r)");
            // The tighter operator wins, and at equal levels the associativity decides. For "p - q
            // + r" both are level 5 and 'L', giving ((p - q) + r); for "p < q = r" both are level
            // 4 and 'N', so the text must be refused.
            char grouping = first.level > second.level    ? 'L'
                            : first.level < second.level  ? 'R'
                                                          : first.associativity;
            SCOPED_TRACE("p " + a + " q " + b + " r");
            // If both forms printed alike, or both failed with the same code, the comparison below
            // could not tell one grouping from the other.
            ASSERT_NE(leftForm, rightForm);
            std::string expected = grouping == 'L'   ? leftForm
                                   : grouping == 'R' ? rightForm
                                                     : "error 33803";
            EXPECT_EQ(plain, expected);
        }
    }
}

// A prefix operator may follow a tighter binary one and then takes as its operand all that binds
// tighter than itself: in "a ^ -b ^ c" the minus covers b ^ c. A leading plus leaves no node, and
// spellings such as .GE., &, | and ~ give the same trees as >=, and, or and not.
TEST_F(ParserTest, PrefixOperatorsAndIndexBindAsTheTableSays) {
    struct Case {
        const char *expression, *shape;
    } cases[] = {
        {"a + b * c ^ d ^ e", "(a + (b * (c ^ (d ^ e))))"},
        {"-a ^ b", "(-(a ^ b))"},
        {"a ^ -b", "(a ^ (-b))"},
        {"a * -b", "(a * (-b))"},
        {"-a * b", "((-a) * b)"},
        {"+a * b", "(a * b)"},
        {"- -a", "(-(-a))"},
        {"not a < b and c or d", "(((not (a < b)) and c) or d)"},
        {"not a + b", "(not (a + b))"},
        {"a + not b + c", "(a + (not (b + c)))"},
        {"a ^ -b ^ c", "(a ^ (-(b ^ c)))"},
        {"a < (b < c)", "(a < (b < c))"},
        {"x[1][2]", "x[1][2]"},
        {"-x[1]", "(-x[1])"},
        {"a ^ x[1]", "(a ^ x[1])"},
        {"{1, 2}[2]", "{1,2}[2]"},
        {"f(a, b + 1, {c})", "f(a,(b + 1),{c})"},
        {"a .GE. b & c | ~d", "(((a >= b) and c) or (not d))"},
    };
    for (const Case &c : cases) EXPECT_EQ(shapeOf(c.expression), c.shape) << c.expression;
}

// The first "=" after the target assigns and is no comparison, so the non-associative level does
// not stop a "<" from following it.
TEST_F(ParserTest, StatementAssignmentTakesTheWholeRightSide) {
    ASSERT_EQ(parse("a = b < not c"), 0);
    EXPECT_EQ(Shape(exprOf("a")), "(b < (not c))");
    reset();
    ASSERT_EQ(parse("x .EQ. 3"), 0); // the operator text of .EQ. is "="
    EXPECT_EQ(Shape(exprOf("x")), "3");
}

// These share the general syntax code. In "y = a b" the b starts a second statement, as no
// separator is needed, and that one ends before its "=".
TEST_F(ParserTest, TextsTheGrammarRefuses) {
    const char *refused[] = {
        "y = a < b < c", "y = f()", "y = {}", "y = x[1, 2]", "y", "3", "y = ",
        "y = 1 +", "(y) = 1", "y = a b", "put 3 into col(1)", "y = 1..2", "y = a:b",
    };
    for (const char *text : refused) {
        reset();
        EXPECT_EQ(parse(text), 1) << text;
        EXPECT_EQ(lastError().code, 33803) << text;
    }
}

// ---- What the parser builds ----

TEST_F(ParserTest, WorkedExampleFillsTheTableInSourceOrder) {
    // The formal parameter x enters the table before f, although f stands first in the text: the
    // parameter list is handled before the function's own entry is made.
    ASSERT_EQ(parse("f(x) = x * 2\r\ny = f(3) + 1\r\ncol(1) = y"), 0);
    std::vector<std::string> entries = table();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], "x:129");
    EXPECT_EQ(entries[1], "f:133");
    EXPECT_EQ(entries[2], "y:129");
    EXPECT_EQ(entries[3], "col:240");
    // Only the underscore is checked, because the rest of a generated name comes from a running
    // counter.
    EXPECT_EQ(entries[4].substr(0, 1), "_");

    SymbolEntry *x = symbol("x");
    SymbolEntry *f = symbol("f", SYMBOL_FUNCTION);
    EXPECT_EQ(x->flags, SYMBOL_FORMAL_PARAMETER);
    EXPECT_EQ(Shape(f->expr), "(x * 2)");
    EXPECT_EQ(f->expr->left->cachedExpr, nullptr);
    ASSERT_NE(f->params, nullptr);
    EXPECT_EQ(f->params->kind, NODE_ARG_LIST);
    EXPECT_EQ(f->params->left->symbol, x);

    ExprNode *sum = exprOf("y");
    EXPECT_EQ(Shape(sum), "(f(3) + 1)");
    EXPECT_EQ(sum->left->symbol, f);
    // A call of a user function has no handler on its node; the call of col checked below carries
    // the one from the built-in table.
    EXPECT_EQ(sum->left->handler, nullptr);

    SymbolEntry *col = symbol("col", SYMBOL_BUILTIN);
    EXPECT_EQ(col->name, ColFunctionName());
    // The worksheet assignment is the last statement, so its generated variable is the newest
    // entry, at the tail.
    SymbolEntry *generated = currentContext->symbolTail;
    EXPECT_EQ(Shape(generated->expr), "y");
    EXPECT_EQ(generated->expr->symbol, symbol("y"));
    EXPECT_EQ(generated->expr->cachedExpr, sum);
    EXPECT_EQ(Shape(generated->lval), "col(1)");
    EXPECT_EQ(generated->lval->handler, FindBuiltin("col")->handler);
}

// The node's text keeps the opening quote but not the closing one, at full length. The cell has
// room for 14 bytes: b is cut from 20 letters to 14, while c has 13 letters and a two-byte ö, 15
// bytes in all, so the whole ö is dropped and 13 remain.
TEST_F(ParserTest, TextConstantKeepsItsSourceAndAShortCell) {
    ASSERT_EQ(parse("a = \"abc\" b = \"abcdefghijklmnopqrst\" c = \"abcdefghijklmö\""), 0);
    struct Case {
        const char *name, *source, *cell;
    } cases[] = {
        {"a", "\"abc", "abc"},
        {"b", "\"abcdefghijklmnopqrst", "abcdefghijklmn"},
        {"c", "\"abcdefghijklmö", "abcdefghijklm"}, // a letter is never cut in half
    };
    for (const Case &c : cases) {
        ExprNode *node = exprOf(c.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind, NODE_CONSTANT);
        EXPECT_EQ(node->valueKind, VALUE_SCALAR);
        EXPECT_STREQ(node->text, c.source);
        // NaN marks a text constant's number as unusable, so the value has to be taken from the
        // cell.
        EXPECT_TRUE(std::isnan(node->number));
        char cell[DW_CELL_TEXT_OUT];
        DwCellToText(&node->payload.cell, cell);
        EXPECT_STREQ(cell, c.cell);
    }
}

TEST_F(ParserTest, Utf8TextsArriveWhole) {
    ASSERT_EQ(parse("t = \"Größe\" + col(\"Größe\")"), 0);
    ExprNode *sum = exprOf("t");
    EXPECT_STREQ(sum->left->text, "\"Größe");
    // From the sum, right is the call of col, the next right its argument list, and left the first
    // argument.
    EXPECT_STREQ(sum->right->right->left->text, "\"Größe");
    char cell[DW_CELL_TEXT_OUT];
    DwCellToText(&sum->left->payload.cell, cell);
    EXPECT_STREQ(cell, "Größe");
    reset();
    // Letters beyond ASCII are accepted within quotes but not in a name.
    EXPECT_EQ(parse("t = Größe"), 1);
    EXPECT_EQ(lastError().code, 33803);
}

TEST_F(ParserTest, NumericConstantHoldsItsValueTwice) {
    struct Case {
        const char *text;
        long double value;
    } cases[] = {{"1.5e-3", 1.5e-3L}, {".5", 0.5L}, {"5.", 5.0L}, {"5e5", 5e5L}, {"0", 0.0L}};
    for (const Case &c : cases) {
        reset();
        ASSERT_EQ(parse(std::string("y = ") + c.text), 0) << c.text;
        ExprNode *node = exprOf("y");
        EXPECT_EQ(node->number, c.value) << c.text;
        EXPECT_STREQ(node->text, c.text);
        // No case has the value -1, so a conversion that writes nothing is noticed.
        long double fromCell = -1;
        DwCellToNumber(&node->payload.cell, &fromCell);
        EXPECT_EQ(fromCell, c.value) << c.text;
    }
}

// Each mention gets its own node, but all mentions of a name point to one symbol. Names of
// built-ins are matched without regard to case, so SQRT, sqrt and Sqrt add a single entry.
TEST_F(ParserTest, NamesShareOneEntry) {
    ASSERT_EQ(parse("y = x + x z = SQRT(x) + sqrt(x) + Sqrt(2)"), 0);
    ExprNode *sum = exprOf("y");
    EXPECT_NE(sum->left, sum->right);
    EXPECT_EQ(sum->left->symbol, sum->right->symbol);
    ExprNode *calls = exprOf("z");
    const BuiltinEntry *sqrtRow = FindBuiltin("sqrt");
    EXPECT_EQ(calls->left->left->symbol, calls->left->right->symbol);
    EXPECT_EQ(calls->left->left->symbol->name, sqrtRow->name);
    EXPECT_EQ(calls->right->symbol->name, sqrtRow->name);
    EXPECT_EQ(calls->left->left->handler, sqrtRow->handler);
    EXPECT_EQ(table(), (std::vector<std::string>{"y:129", "x:129", "z:129", "sqrt:240"}));
}

TEST_F(ParserTest, StatementsNeedNoSeparator) {
    ASSERT_EQ(parse("x = 1 y = 2"), 0);
    EXPECT_EQ(Shape(exprOf("x")), "1");
    EXPECT_EQ(Shape(exprOf("y")), "2");
}

TEST_F(ParserTest, EmptyTextLeavesTheTableAlone) {
    // No reset is needed between these texts, since each must leave the table empty for the next.
    for (const char *text : {"", "   ", "' only a note", "\r\n\r\n"}) {
        EXPECT_EQ(parse(text), 0) << text;
        EXPECT_TRUE(table().empty()) << text;
    }
}

// The mark is a bit added to the kind, set once however many pairs there are. Code that compares a
// kind with a plain NODE_ value has to allow for it; Shape() does not print it.
TEST_F(ParserTest, ParenthesesAreMarkedOnTheNode) {
    ASSERT_EQ(parse("a = (b) c = ((d + 1))"), 0);
    EXPECT_EQ(exprOf("a")->kind, NODE_VARIABLE | NODE_PARENTHESISED);
    EXPECT_EQ(exprOf("c")->kind, NODE_ADD | NODE_PARENTHESISED);
}

// The link is made when the reference is read and is not filled in later, not even by a definition
// further on in the same text.
TEST_F(ParserTest, VariableNodeCachesTheExpressionItSees) {
    ASSERT_EQ(parse("a = 1 b = a c = d d = 2"), 0);
    EXPECT_EQ(exprOf("b")->cachedExpr, exprOf("a"));
    EXPECT_EQ(exprOf("c")->cachedExpr, nullptr); // d had no expression yet
}

// The left side goes to the generated variable's lval and the right side to its expr. The loop
// skips the entries of the built-ins col, sqrt, block and cell, which share the list.
TEST_F(ParserTest, WorksheetAssignmentMakesAGeneratedVariable) {
    ASSERT_EQ(parse("col(3) = sqrt(col(1)) block(1, 2) = 0 cell(1, 1) = 2"), 0);
    std::vector<std::string> shapes;
    for (SymbolEntry *s = currentContext->symbolHead; s; s = s->next) {
        if (s->kind != SYMBOL_VARIABLE) continue;
        EXPECT_EQ(s->name[0], '_');
        shapes.push_back(Shape(s->lval) + " = " + Shape(s->expr));
    }
    EXPECT_EQ(shapes, (std::vector<std::string>{"col(3) = sqrt(col(1))", "block(1,2) = 0",
                                                "cell(1,1) = 2"}));
}

TEST_F(ParserTest, GeneratedNamesAvoidTheUsersOwn) {
    std::string next = MakeUniqueName();
    // Claims the name the counter would give next: after "_7" the user's variable is "_8", so the
    // assignment to col(1) has to pass over it.
    int n = std::stoi(next.substr(1)) + 1;
    std::string taken = "_" + std::to_string(n);
    ASSERT_EQ(parse(taken + " = 5 col(1) = 2"), 0);
    EXPECT_EQ(Shape(exprOf(taken.c_str())), "5");
    // A left value here would mean the worksheet assignment had landed in the user's variable.
    EXPECT_EQ(exprOf(taken.c_str()) ? symbol(taken.c_str())->lval : nullptr, nullptr);
    EXPECT_EQ(Shape(currentContext->symbolTail->lval), "col(1)");
}

// A put fills only the lval, so the later assignment to y is its first definition and not a
// duplicate.
TEST_F(ParserTest, PutDeclaresTheLeftValue) {
    ASSERT_EQ(parse("put y into col(2) y = 3"), 0);
    EXPECT_EQ(Shape(symbol("y")->lval), "col(2)");
    EXPECT_EQ(Shape(exprOf("y")), "3");
}

// b already has an expression when g is defined, so it is a parameter of g without the flag;
// parentheses around a parameter make no difference.
TEST_F(ParserTest, FunctionDefinitionMarksOnlyUndefinedParameters) {
    ASSERT_EQ(parse("b = 1 g(a, (b)) = a + b * h(a)"), 0);
    EXPECT_EQ(symbol("a")->flags, SYMBOL_FORMAL_PARAMETER);
    EXPECT_EQ(symbol("b")->flags, 0);
    SymbolEntry *g = symbol("g", SYMBOL_FUNCTION);
    EXPECT_EQ(Shape(g->expr), "(a + (b * h(a)))");
    // Every variable reference in the body lost its cached expression.
    EXPECT_EQ(g->expr->right->left->cachedExpr, nullptr);
    EXPECT_EQ(g->expr->right->right->right->left->cachedExpr, nullptr);
}

// The body hangs on the built-in's symbol entry, so destroying the table must free that tree as
// well, or the count stays above the baseline.
TEST_F(ParserTest, DefinitionWrittenForABuiltinGoesWithTheTable) {
    ASSERT_EQ(parse("sqrt(x) = x + 1"), 0);
    SymbolEntry *sqrtEntry = symbol("sqrt", SYMBOL_BUILTIN);
    ASSERT_NE(sqrtEntry, nullptr);
    EXPECT_EQ(Shape(sqrtEntry->expr), "(x + 1)");
    EXPECT_EQ(EVKILLSYMBOLTABLE(), 0);
    EXPECT_EQ(LiveAllocations(), baseline);
}

// ---- Failures ----

struct Failure {
    const char *text;
    int16_t errorClass;
    uint16_t code;
    const char *argText;
    int line, column; // -1: the location stays as it was
};
// Lines count from 0, and the column is the number of characters read on that line, so the lone
// "y" fails at 1. Syntax errors report the source line, the other codes the name concerned. Errors
// found in a well-formed statement, such as a second definition, leave the place alone; so do the
// last two rows, although they carry the syntax code.
const Failure kFailures[] = {
    {"x = 1 +", 1, 33803, "x = 1 +", 0, 7},
    {"y = (1 + 2 ) ) z = 3", 1, 33803, "y = (1 + 2 ) ) z = 3", 0, 14},
    // c was read, and the blank after it, before the error showed.
    {"x = a b c d = 1", 1, 33803, "x = a b c d = 1", 0, 10},
    {"x = 1\r\ny = )", 1, 33803, "y = )", 1, 5},
    {"x = 5 $ 3", 1, 33803, "x = 5 $ 3", 0, 7},
    {"y", 1, 33803, "y", 0, 1},
    {"x = f(", 1, 33803, "x = f(", 0, 6},
    {"x = 1 x = 2", 1, 33796, "x", -1, -1},
    {"f(x) = 1 f(y) = 2", 1, 33796, "f", -1, -1},
    {"put y into col(2) put y into col(3)", 1, 33809, "y", -1, -1},
    {"f(2) = 3", 1, 33802, "f", -1, -1},
    {"f(x, 2, y + 1) = 3", 1, 33802, "f", -1, -1},
    {"x < 3", 1, 33803, "x < 3", -1, -1},
    {"g(x) >= 3", 1, 33803, "g(x) >= 3", -1, -1},
};

TEST_F(ParserTest, FailuresRecordClassCodeTextAndPlace) {
    for (const Failure &f : kFailures) {
        SCOPED_TRACE(f.text);
        reset();
        RecordParseErrorLocation(77, 5); // a place no failure here can record
        EXPECT_EQ(parse(f.text), 1);
        EXPECT_EQ(lastError().errorClass, f.errorClass);
        EXPECT_EQ(lastError().code, f.code);
        EXPECT_EQ(lastError().text, f.argText);
        Location expected = f.line < 0 ? Location{77, 5}
                                       : Location{static_cast<uint16_t>(f.line),
                                                  static_cast<uint16_t>(f.column)};
        Location at = errorLocation();
        EXPECT_EQ(at.line, expected.line);
        EXPECT_EQ(at.column, expected.column);
        EXPECT_EQ(EVPARSEERRORLOC(&at.line, &at.column), 1);
        EVKILLSYMBOLTABLE();
        // A failure in mid-statement leaves half-built trees, which must be gone too once the
        // table is destroyed.
        EXPECT_EQ(LiveAllocations(), baseline);
    }
}

// Parsing stops at the first failure: x keeps 1, the refused 2 leaves no trace, and z is never
// entered.
TEST_F(ParserTest, CompletedStatementsStayAfterAFailure) {
    EXPECT_EQ(parse("x = 1 x = 2 z = 3"), 1);
    EXPECT_EQ(Shape(exprOf("x")), "1");
    EXPECT_EQ(symbol("z"), nullptr);
    reset();
    EXPECT_EQ(parse("a = 1 b = )"), 1);
    EXPECT_EQ(Shape(exprOf("a")), "1");
}

// The line is 104 characters long, of which the error text keeps the first 79. A depth of 100 is
// well below the stack limit tested next, so the missing operand is what fails.
TEST_F(ParserTest, LongLineIsCutInTheArgumentText) {
    std::string line = "x = " + std::string(100, '(');
    EXPECT_EQ(parse(line), 1);
    EXPECT_EQ(lastError().text, line.substr(0, 79));
}

TEST_F(ParserTest, MoreThan300StatesOverflowTheStack) {
    // x = ((...(1)...)) at its deepest: state 0, x, "=", one state per "(", then the
    // innermost expression and the ")" after it.
    for (int depth : {295, 296}) {
        reset();
        std::string text = "x = " + std::string(depth, '(') + "1" + std::string(depth, ')');
        int16_t result = parse(text);
        // The 5 are state 0, x, "=", the innermost expression and one ")". Depth 295 needs exactly
        // 300 states and passes; 296 needs 301 and fails at column 4 + 296 + 2 = 302.
        if (depth + 5 <= 300) {
            EXPECT_EQ(result, 0) << depth;
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(lastError().code, 33803);
        Location at = errorLocation(); // behind the number and the ")" read after it
        EXPECT_EQ(at.line, 0);
        EXPECT_EQ(at.column, 4 + depth + 2);
        EVKILLSYMBOLTABLE();
        EXPECT_EQ(LiveAllocations(), baseline);
    }
}

TEST_F(ParserTest, ParseOffsetShiftsTheRecordedLine) {
    EXPECT_EQ(EVSETPARSEOFFSET(10), 0);
    EXPECT_EQ(EVGETPARSEOFFSET(), 10);
    EXPECT_EQ(parse("a = 1\r\nb = 2\r\nc = )"), 1);
    Location at = errorLocation();
    EXPECT_EQ(at.line, 12);
    EXPECT_EQ(at.column, 5);
    EXPECT_EQ(EVSETPARSEOFFSET(0), 10);
}

TEST_F(ParserTest, TooLongLexemeIsASyntaxErrorWhereItOutgrewTheTokenText) {
    std::string text = "y = " + std::string(250, 'n');
    EXPECT_EQ(parse(text), 1);
    EXPECT_EQ(lastError().code, 33803);
    // The name runs to column 254, but the error is placed at its 200th character, column 204.
    EXPECT_EQ(errorLocation().column, 4 + 200);
}

} // namespace
