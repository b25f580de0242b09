// The analyzer: its failure table, the marks and links it leaves, parameter references,
// and the clearing of values before a run.
#include "eval/analyzer.h"
#include "eval/eval_fixture.h"

namespace {

using evaltest::EvalTest;

// Parses small transforms into the fixture's symbol table, runs the analysis over them and checks
// the status, the recorded error and what was left on symbols and nodes. The table-driven cases
// compare the status and the last error; the later tests look into the expression trees, or damage
// a node on purpose to reach the internal errors. Parsing has to come first, since the analysis
// works on the symbols and trees it leaves. Evaluation follows only where a test needs a value.
struct Case {
    const char *transform;
    uint16_t status;
    const char *error; // "class code text"
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.transform; }

class AnalyzerFailures : public EvalTest, public ::testing::WithParamInterface<Case> {};

TEST_P(AnalyzerFailures, AreRecorded) {
    const Case &c = GetParam();
    ASSERT_TRUE(parse(c.transform));
    // Plants an old error first, so the rows expecting "0 0 (null)" also prove that a successful
    // analysis resets it.
    EVFLAGERROR(4, 33792, "stale");
    EXPECT_EQ(EVANALYSETABLE(), c.status);
    Error e = lastError();
    EXPECT_EQ(std::to_string(e.errorClass) + " " + std::to_string(e.code) + " " + e.text, c.error);
}

// A symbol that refers to itself gives 33800, but the last row shows that a cycle through two
// symbols passes the analysis. A name is reported in the table's spelling: SIN comes back as sin.
INSTANTIATE_TEST_SUITE_P(Table, AnalyzerFailures, ::testing::Values(
    Case{"y = 1 + 2", 0, "0 0 (null)"},
    Case{"y = z + 1", 2, "2 33799 z"},
    Case{"y = y + 1", 2, "2 33800 y"},
    Case{"y = sin(1, 2)", 2, "2 33801 sin"},
    Case{"y = SIN(1, 2)", 2, "2 33801 sin"},
    Case{"y = col(1, 2, 3, 4)", 0, "0 0 (null)"}, // arity 0: the handler checks
    Case{"f(a) = a\ny = f(1, 2)", 2, "2 33801 f"},
    Case{"y = f(1)", 2, "2 33799 f"},
    Case{"f(a) = f(a) + 1\ny = 2", 2, "2 33800 f"},
    Case{"x = 1\nput x into sin(1)", 2, "2 33806 sin"},
    Case{"x = 1\nput x into col(1)", 0, "0 0 (null)"},
    Case{"block(1, 1) = 2\ncell(1, 2) = 3", 0, "0 0 (null)"},
    Case{"x = y + 1\ny = x + 1", 0, "0 0 (null)"}));

TEST_F(EvalTest, AnEmptyTableAnalysesToZero) { EXPECT_EQ(EVANALYSETABLE(), 0); }

TEST_F(EvalTest, AnalysisMarksReferencedSymbolsAndLinksReferences) {
    ASSERT_TRUE(parse("x = 1\ny = x + sin(x)"));
    ASSERT_EQ(EVANALYSETABLE(), 0);
    EXPECT_TRUE(variable("x")->flags & SYMBOL_REFERENCED);
    EXPECT_FALSE(variable("y")->flags & SYMBOL_REFERENCED); // a root
    ExprNode *sum = variable("y")->expr;
    // The reference to x points straight at x's own expression, and below, the argument cell of
    // sin points back to its call.
    EXPECT_EQ(sum->left->cachedExpr, variable("x")->expr);
    ExprNode *call = sum->right;
    EXPECT_TRUE(call->symbol->flags & SYMBOL_REFERENCED);
    EXPECT_EQ(call->right->callNode, call);
}

TEST_F(EvalTest, FormalParameterNamesBecomeParameterReferencesOnlyInTheBody) {
    ASSERT_TRUE(parse("f(a) = a * 2\na = 3\ny = a + f(1)"));
    ASSERT_EQ(EVANALYSETABLE(), 0);
    SymbolEntry *f = nullptr;
    ASSERT_EQ(GetSymbol(g(), "f", SYMBOL_FUNCTION, &f, 0), 0);
    // Inside the body, a is the parameter; the a in y stays the variable holding 3, so y = 3 + 1 *
    // 2 = 5.
    EXPECT_EQ(f->expr->left->kind & NODE_KIND_MASK, NODE_PARAMETER);
    EXPECT_EQ(f->expr->left->right, nullptr);
    EXPECT_EQ(variable("y")->expr->left->kind & NODE_KIND_MASK, NODE_VARIABLE);
    EXPECT_EQ(EVEVALSYMBOL("y"), 0);
    EXPECT_EQ(valueOf("y"), "5");
}

TEST_F(EvalTest, TheFirstFailingSymbolStopsTheAnalysis) {
    ASSERT_TRUE(parse("y = z\nw = q"));
    EXPECT_EQ(EVANALYSETABLE(), 2);
    EXPECT_EQ(lastError().text, "z");
    // Parsing alone entered q in the table. Its missing mark shows that w was not reached after y
    // failed.
    SymbolEntry *q = variable("q");
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->flags & SYMBOL_REFERENCED);
    // The undefined reference still got its mark.
    EXPECT_TRUE(variable("z")->flags & SYMBOL_REFERENCED);
}

TEST_F(EvalTest, AnalysisClearsValuesUnlessTheStatementHasDealtWithTheSymbol) {
    ASSERT_TRUE(parse("y = {1, 2} + 1"));
    ASSERT_EQ(EVEVALSYMBOL("y"), 0);
    ASSERT_EQ(EVANALYSETABLE(), 0);
    // The evaluated column was col(2 3); analysing again empties it.
    EXPECT_EQ(valueOf("y"), "col()");
    ASSERT_EQ(EVEVALSYMBOL("y"), 0);
    // With both flags set, the same analysis leaves the value alone, so col(2 3) is still there
    // without another evaluation.
    variable("y")->flags |= SYMBOL_STATEMENT_MARK | SYMBOL_VALUE_CURRENT;
    ASSERT_EQ(EVANALYSETABLE(), 0);
    EXPECT_EQ(valueOf("y"), "col(2 3)");
}

TEST_F(EvalTest, UnknownKindsAreInternalErrors) {
    // A node kind outside the table.
    ASSERT_TRUE(parse("y = 1 + 2"));
    variable("y")->expr->kind = 150 + 5;
    EXPECT_EQ(EVANALYSETABLE(), 2);
    EXPECT_EQ(lastError().text, "EVAE");
    // The right kind goes back before the next set-up, which releases this tree.
    variable("y")->expr->kind = NODE_ADD;
    // An argument list cell of another kind while counting.
    EVSETUPFORSCALARS();
    ASSERT_TRUE(parse("y = col(1)")); // arity 0: nothing else is checked
    variable("y")->expr->right->kind = NODE_ADD;
    EXPECT_EQ(EVANALYSETABLE(), 2);
    EXPECT_EQ(lastError().text, "EVNP");
    EXPECT_EQ(lastError().errorClass, 2);
    variable("y")->expr->right->kind = NODE_ARG_LIST;
    // A symbol kind the analyzer does not check.
    EVSETUPFORSCALARS();
    SymbolEntry *binding = nullptr;
    ASSERT_EQ(EVDEFINESYMBOL("b", SYMBOL_BINDING, &binding), 0);
    EXPECT_EQ(EVANALYSETABLE(), 2);
    EXPECT_EQ(lastError().text, "EVAS");
    binding->kind = SYMBOL_VARIABLE; // a binding borrows its name; this one owns it
}

TEST_F(EvalTest, AnalysingADeepTreeNeedsNoDeepStack) {
    // A left-deep chain is walked without recursion.
    ExprNode *tree = nullptr;
    for (int i = 0; i < 100000; ++i) {
        ExprNode *sum = AllocNode(NODE_ADD);
        // On the first turn tree is null, so the innermost sum has no left operand and the
        // analysis must accept that. Each later turn puts the whole chain one level deeper on the
        // left.
        sum->left = tree;
        sum->right = AllocNode(NODE_CONSTANT);
        sum->right->valueKind = VALUE_SCALAR;
        sum->right->payload.cell = NumberToCell(1);
        tree = sum;
    }
    ASSERT_EQ(EVSETVARIABLE("x", 0), 0);
    // The symbol owns its expression, so the one made by EVSETVARIABLE is freed before the chain
    // takes its place.
    FreeExpr(variable("x")->expr);
    variable("x")->expr = tree;
    EXPECT_EQ(AnalyseSymbol(g(), variable("x")), 0);
}

} // namespace
