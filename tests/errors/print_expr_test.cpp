// Expression printing: source text from trees (EVBUILDEXPRSTR) and the shape dump into an
// open file (EVPRINTEXPR), on hand-built trees.
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "errors/expr_print.h"
#include "eval/constant_text.h"
#include "eval/values.h"
#include "platform/files.h"
#include "support/intl_fixture.h"
#include "xfrm.h"

namespace {

// Nodes and symbols that live as long as the test.
class Trees {
public:
    // Nodes refer to each other by raw pointer, so they live in deques: adding at the end of a
    // deque does not move the existing elements, as a growing vector would. Zeroing first leaves
    // text, symbol and opCode unset for the builders that need them.
    ExprNode *node(unsigned kind, ExprNode *left = nullptr, ExprNode *right = nullptr) {
        ExprNode &n = nodes.emplace_back();
        std::memset(&n, 0, sizeof n);
        n.kind = static_cast<uint16_t>(kind);
        n.valueKind = VALUE_EMPTY;
        n.left = left;
        n.right = right;
        return &n;
    }
    // The flag shares the kind field with the node's kind, so it is added with OR, and assigning
    // the kind afterwards would lose it. It changes the given node and returns the same pointer.
    ExprNode *paren(ExprNode *n) {
        n->kind |= NODE_PARENTHESISED;
        return n;
    }
    SymbolEntry *symbol(const char *name, uint16_t kind) {
        SymbolEntry &s = symbols.emplace_back();
        std::memset(&s, 0, sizeof s);
        names.emplace_back(name);
        // Points into the string owned by the deque, not at the caller's literal. Even a short
        // name stored inside the string object keeps its address, since the object does not move.
        s.name = names.back().data();
        s.kind = kind;
        return &s;
    }
    ExprNode *var(const char *name) {
        ExprNode *n = node(NODE_VARIABLE);
        n->symbol = symbol(name, SYMBOL_VARIABLE);
        return n;
    }
    ExprNode *parameter(const char *name) {
        ExprNode *n = node(NODE_PARAMETER);
        n->symbol = symbol(name, SYMBOL_BINDING);
        return n;
    }
    ExprNode *number(long double x) {
        ExprNode *n = node(NODE_CONSTANT);
        n->valueKind = VALUE_SCALAR;
        DWGETDWFORM(x, &n->payload.cell);
        return n;
    }
    ExprNode *text(const char *asWritten) { // opening quote, no closing one
        ExprNode *n = node(NODE_CONSTANT);
        names.emplace_back(asWritten);
        // The text pointer is what sets this constant apart from number(0): both are scalars with
        // a zero cell.
        n->text = names.back().data();
        DWGETDWFORM(0, &n->payload.cell);
        n->valueKind = VALUE_SCALAR;
        return n;
    }
    ExprNode *column(uint16_t elements) {
        ExprNode *n = node(NODE_CONSTANT);
        n->valueKind = VALUE_SCRATCH_COLUMN;
        // The second and third values differ by the number of elements: three elements give 2 and
        // 5, which prints as {range(3)}.
        n->payload.column = ColumnRange{0, 2, static_cast<uint16_t>(2 + elements), 2, {}};
        return n;
    }
    ExprNode *args(std::initializer_list<ExprNode *> items) {
        // link points at the slot for the next cell, first the head and then each cell's right.
        // Items are appended in order without a special case for the first, and an empty list
        // stays null.
        ExprNode *first = nullptr, **link = &first;
        for (ExprNode *item : items) {
            *link = node(NODE_ARG_LIST, item);
            link = &(*link)->right;
        }
        return first;
    }
    ExprNode *call(const char *name, std::initializer_list<ExprNode *> items) {
        // The arguments hang on the right as a chain, each cell holding its argument on the left.
        // The function's name sits in the symbol, not in a node.
        ExprNode *n = node(NODE_CALL, nullptr, args(items));
        n->symbol = symbol(name, SYMBOL_FUNCTION);
        return n;
    }
    ExprNode *list(std::initializer_list<ExprNode *> items) {
        ExprNode *cells = args(items);
        // Only the head cell is marked as a list; the cells after it remain NODE_ARG_LIST. At
        // least one item is needed, because args returns null for none.
        cells->kind = NODE_LIST;
        return cells;
    }
    ExprNode *logical(unsigned op, ExprNode *left, ExprNode *right) {
        ExprNode *n = node(NODE_LOGICAL, left, right);
        n->opCode = op;
        return n;
    }

private:
    std::deque<ExprNode> nodes;
    std::deque<SymbolEntry> symbols;
    std::deque<std::string> names;
};

// Size must not exceed the 300 bytes of the local buffer. Filling it with '#' keeps a leftover
// zero byte from passing as the terminator that the call has to write.
std::string build(ExprNode *node, uint16_t size = 256) {
    char out[300];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(EVBUILDEXPRSTR(node, out, size), out);
    return out;
}

class Printing : public IntlTest {
protected:
    void SetUp() override {
        // The base setup runs first; the settings below then fix a full stop and a leading zero,
        // so expected texts such as "0.25" do not depend on the machine.
        IntlTest::SetUp();
        winIni("sDecimal", ".");
        winIni("iLzero", "1");
        path = folder + "/dump.txt";
    }

    // EVPRINTEXPR into a fresh file; its bytes.
    std::string dump(ExprNode *node) {
        FileHandle file = OpenFileHandle(path.c_str(), FileWrite | FileCreate);
        EXPECT_NE(file, 0);
        EVPRINTEXPR(node, file);
        // Closed before reading, so the stream below sees everything written. Binary mode then
        // returns the bytes unchanged.
        EXPECT_TRUE(CloseFileHandle(file));
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    Trees t;
    std::string path;
};

TEST_F(Printing, BothFormsOfEachKind) {
    // One tree gives two forms. The source text uses names and full numbers; the shape writes ID
    // for a variable, leaves out a call's name and prints numbers with three decimals. Parentheses
    // come from the flag alone, not from precedence. In the expected texts a literal is split
    // after \xF3, because a following "b" would be read as another hex digit.
    struct Case {
        const char *what;
        std::function<ExprNode *(Trees &)> tree;
        const char *text;
        const char *shape; // null: not checked
    } cases[] = {
        {"sum in parentheses times c",
         [](Trees &t) { return t.node(NODE_MULTIPLY, t.paren(t.node(NODE_ADD, t.var("a"), t.var("b"))), t.var("c")); },
         "(a+b)*c", "(ID+ID)*ID"},
        {"the same without the flag",
         [](Trees &t) { return t.node(NODE_ADD, t.var("a"), t.node(NODE_MULTIPLY, t.var("b"), t.var("c"))); },
         "a+b*c", "ID+ID*ID"},
        {"call", [](Trees &t) { return t.call("f", {t.var("x"), t.number(2)}); }, "f(x,2)", "(ID,2.000)"},
        {"call of one argument", [](Trees &t) { return t.call("sqrt", {t.number(0.25L)}); }, "sqrt(0.25)", "(0.250)"},
        {"text constant", [](Trees &t) { return t.text("\"hello world"); }, "\"hello world\"", "\"hello world\""},
        {"text constant in parentheses", [](Trees &t) { return t.paren(t.text("\"abc")); }, "(\"abc\")", "(\"abc\")"},
        {"sum with a text in parentheses",
         [](Trees &t) { return t.node(NODE_ADD, t.number(1), t.paren(t.text("\"q"))); }, "1+(\"q\")", "1.000+(\"q\")"},
        {"three-element column", [](Trees &t) { return t.column(3); }, "{range(3)}", "{range(3)}"},
        {"unknown kind, children not visited",
         [](Trees &t) { return t.node(NODE_ADD, t.var("a"), t.node(130, t.var("hidden"), t.var("hidden"))); },
         "a+<?130?>", "ID+<130?>"},
        {"bound copy counts as unknown", [](Trees &t) { return t.node(NODE_BOUND_COPY, t.var("x")); }, "<?156?>", "<156?>"},
        {"parenthesised unknown kind", [](Trees &t) { return t.paren(t.node(151)); }, "(<?151?>)", "(<151?>)"},
        {"subtract, divide, power",
         [](Trees &t) {
             // Nested on the right at each level and without flags, so no parentheses may appear
             // around the inner operations.
             return t.node(NODE_SUBTRACT, t.var("a"),
                           t.node(NODE_DIVIDE, t.var("b"), t.node(NODE_POWER, t.var("c"), t.number(2))));
         },
         "a-b/c^2", "ID-ID/ID^2.000"},
        {"negation", [](Trees &t) { return t.node(NODE_NEGATE, nullptr, t.paren(t.var("x"))); }, "-(x)", "-(ID)"},
        {"index", [](Trees &t) { return t.node(NODE_INDEX, t.var("v"), t.number(3)); }, "v[3]", "ID[3.000]"},
        {"list", [](Trees &t) { return t.list({t.number(1), t.number(-1.5L), t.var("z")}); },
         "{1,-1.5,z}", "{1.000,-2.500,ID}"},
        {"comparison", [](Trees &t) { return t.logical(OP_LESS, t.var("a"), t.var("b")); }, "a<b", "ID<ID"},
        {"two-character comparison is its stored code",
         [](Trees &t) { return t.logical(OP_LESS_EQUAL, t.var("a"), t.var("b")); }, "a\xF3" "b", "ID\xF3" "ID"},
        {"logical not", [](Trees &t) { return t.logical(OP_NOT, nullptr, t.var("a")); }, "~a", "~ID"},
        {"parameter", [](Trees &t) { return t.node(NODE_ADD, t.parameter("p"), t.number(1)); }, "p+1", "parm ID+1.000"},
        {"numbers in both forms",
         [](Trees &t) {
             // A bare argument chain prints as its items with commas between them, so several
             // numbers can be checked in one case.
             return t.args({t.number(2.5L), t.number(0.125L), t.number(1e10L), t.number(12345.6789L),
                            t.number(-7)});
         },
         "2.5,0.125,1e+10,12345.6789,-7", "2.500,0.125,1410065408.000,12345.678,-7.000"},
        {"small and special numbers",
         [](Trees &t) { return t.args({t.number(0.005L), t.number(1e-12L), t.number(MissingValue())}); },
         "5e-3,1e-12,Indefinite", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Built once and printed twice, so the first printing must leave the tree unchanged for
        // the second.
        ExprNode *tree = c.tree(t);
        EXPECT_EQ(build(tree), c.text);
        if (c.shape) {
            EXPECT_EQ(dump(tree), c.shape);
        }
    }
}

TEST_F(Printing, NumbersFollowTheDecimalSeparator) {
    winIni("sDecimal", ",");
    // The setup has already chosen a full stop; forgetting the settings makes the printer read the
    // new separator.
    ForgetIntlSettings();
    ExprNode *tree = t.call("f", {t.number(2.5L), t.number(1)});
    // The argument separator is a comma as well, so 2.5 and 1 run together as "2,5,1". This text
    // cannot be read back unambiguously.
    EXPECT_EQ(build(tree), "f(2,5,1)");
    EXPECT_EQ(dump(tree), "(2.500,1.000)"); // the dump always uses a full stop
}

TEST_F(Printing, OutputIsCutToTheBuffer) {
    ExprNode *tree = t.node(NODE_ADD, t.var("alpha"), t.var("beta"));
    // The size counts the terminator: 5 leaves room for "alph", 1 for nothing, and the ten
    // characters of "alpha+beta" need 11.
    EXPECT_EQ(build(tree, 5), "alph");
    EXPECT_EQ(build(tree, 1), "");
    EXPECT_EQ(build(tree, 11), "alpha+beta");
    EXPECT_EQ(build(tree, 10), "alpha+bet");
    EXPECT_EQ(build(tree, 7), "alpha+");
    ExprNode *call = t.call("max", {t.number(12345.6789L)});
    // The cut may fall inside a number, so eight characters leave "1234" of 12345.6789.
    EXPECT_EQ(build(call, 9), "max(1234");
}

TEST_F(Printing, NullTree) {
    EXPECT_EQ(build(nullptr), "");
    EXPECT_EQ(dump(nullptr), "");
    // A null buffer is returned as it is, although the size claims ten bytes.
    EXPECT_EQ(EVBUILDEXPRSTR(nullptr, nullptr, 10), nullptr);
}

TEST_F(Printing, DumpToAClosedHandleIsSilent) {
    FileHandle file = OpenFileHandle(path.c_str(), FileWrite | FileCreate);
    // The file now exists and is empty, and the handle is no longer open. Whatever a print through
    // it wrote would show up in the read below.
    ASSERT_TRUE(CloseFileHandle(file));
    EVPRINTEXPR(t.var("x"), file); // nothing reported, nothing written
    EVPRINTEXPR(t.var("x"), 0);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

TEST_F(Printing, DeepTreesPrint) {
    ExprNode *tree = t.var("x");
    std::string expected = "x";
    for (int i = 0; i < 2000; ++i) {
        tree = t.node(NODE_ADD, tree, t.number(1));
        expected += "+1";
    }
    // The result takes 4001 characters, one for "x" and two for each of the 2000 additions, so
    // nothing is cut here.
    char out[8192];
    EXPECT_EQ(std::string(EVBUILDEXPRSTR(tree, out, sizeof out)), expected);
}

// Trees deeper than any machine stack would take print whole, in both forms.
TEST_F(Printing, TreesDeeperThanTheStackPrint) {
    // Deep enough that a printer calling itself once per level would risk running out of stack.
    // The printer has to keep its own list of pending nodes.
    constexpr int kTerms = 300000;
    ExprNode *tree = t.number(1);
    for (int i = 1; i < kTerms; ++i) tree = t.node(NODE_ADD, tree, t.number(1));
    tree = t.paren(t.node(NODE_NEGATE, nullptr, t.paren(tree))); // deep on the right too
    // Three characters and 48 repeats of "1+" make 99, which with the terminator fills the 100
    // bytes given to build.
    std::string head = "(-(";
    while (head.size() < 99) head += "1+";
    EXPECT_EQ(build(tree, 100), head);
    std::string shape = dump(tree);
    // Three characters of opening, five for each "1.000", one plus sign between neighbours and two
    // closing parentheses: 1800004 bytes in all.
    EXPECT_EQ(shape.size(), 3 + 5 * kTerms + (kTerms - 1) + 2);
    EXPECT_EQ(shape.substr(0, 12), "(-(1.000+1.0");
    EXPECT_EQ(shape.substr(shape.size() - 8), "+1.000))");
}

// Source text stops at a full buffer: the constants past it are never formatted.
int constantsPrinted = 0;
// Counts the constants and passes each on to the normal printer, so the output stays the same. The
// count is a global because the printer is installed as a plain function.
void countingPrinter(const ExprNode *node, bool dump, PieceWriter write, void *sink) {
    ++constantsPrinted;
    PrintConstant(node, dump, write, sink);
}

TEST_F(Printing, SourceTextStopsWhenTheBufferIsFull) {
    ExprNode *tree = t.number(7);
    // Nests to the left, so the leftmost constants, which are printed first, lie deepest in the
    // tree.
    for (int i = 0; i < 1000; ++i) tree = t.node(NODE_MULTIPLY, tree, t.number(7));
    SetConstantPrinter(countingPrinter);
    constantsPrinted = 0;
    std::string text = build(tree, 8);
    // The printer is a global setting, so the normal one goes back in before the results are
    // checked.
    SetConstantPrinter(PrintConstant);
    EXPECT_EQ(text, "7*7*7*7");
    // Size 8 leaves seven characters, filled by four constants and three signs. The other 997
    // constants must not be formatted at all; cutting a finished text would give the same string
    // but a count of 1001.
    EXPECT_EQ(constantsPrinted, 4);
}

} // namespace
