// Compiled evaluation: a tree of the arithmetic operators, sqrt, sin and cos over numbers
// and worksheet columns becomes a post-order list of steps, run over blocks of rows with
// operand stacks of whole blocks. Worksheet columns are read in place. A block that meets
// anything unusual (a cell without a number, a zero divisor, a domain edge, a raised
// floating-point flag) is run again element by element with the evaluator's rules, each
// step noting what it did to fpError and the flags; at the end those notes are replayed
// in the walk's order, so fpError and the flags come out as the recursive walk leaves
// them. Every intermediate value is stored in its scratch column as the walk stores it.
#include "eval/compiled.h"

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "builtins/fperror.h"
#include "builtins/handlers.h"
#include "builtins/mathlib.h"
#include "builtins/range_support.h"
#include "eval/evaluator.h"
#include "eval/values.h"

namespace {

// ---- Programs ----

enum class Op : uint8_t { number, column, add, subtract, multiply, divide, power, negate,
                          squareRoot, sine, cosine };

constexpr uint32_t kBlockRows = 256; // a block of every operand stack level fits in L1/L2
constexpr size_t kMaxSteps = 512;
constexpr int kMaxDepth = 64;
// The walk needs far less stack than the recursive one; below this much it is left to the
// recursive walk, whose guard then decides.
constexpr uintptr_t kStackWanted = 256 * 1024;

struct Step {
    Op op;
    ExprNode *node;
    RangeRef *result;  // where the value is built: the node, or a call's argument list
    int32_t first = -1;  // operand steps: the only one of a unary step, a binary's left
    int32_t second = -1; // a binary step's right operand
    // The shape, known once the leaves are evaluated.
    uint32_t count = 0;   // elements
    bool scalar = false;  // one element kept in the descriptor
    DwCell scalarCell{};  // that element, once computed
    // A leaf column: worksheet rows from `row` on (no end; past the stored cells they are
    // empty), or a scratch column's `limit` elements from `row` on.
    bool worksheet = false;
    uint32_t row = 0;
    uint32_t limit = 0;
    uint16_t column = 0;
    const DwCell *cells = nullptr;
    uint32_t stored = 0;
    // A computed column: its scratch column and first row.
    uint16_t scratchColumn = 0;
    uint32_t base = 0;
    // What the element-by-element runs did: the last fpError code set and the flags.
    bool coded = false;
    int16_t code = 0;
    int flags = 0;
    int depth = 0; // operand stack level of its value
};

struct Program {
    std::vector<Step> steps;
    int height = 0; // operand stack levels
};

bool isCleared(const RangeRef &r) {
    if (r.valueKind == VALUE_EMPTY) return true;
    return r.valueKind == VALUE_SCRATCH_COLUMN && r.payload.column.firstRow == 0 &&
           r.payload.column.endRow == 0 && r.payload.column.readRow == 0;
}

// The state a call's argument list is in once the call has cleared it.
bool clearsToEmpty(const RangeRef &r) {
    return r.valueKind == VALUE_EMPTY || r.valueKind == VALUE_SCALAR ||
           (r.valueKind == VALUE_SCRATCH_COLUMN && r.payload.column.firstRow == 0);
}

bool isNumberConstant(const ExprNode *node) {
    return node && (node->kind & NODE_KIND_MASK) == NODE_CONSTANT &&
           node->valueKind == VALUE_SCALAR && HoldsNumber(node->payload.cell);
}

ExprNode *onlyArgument(const ExprNode *call) {
    const ExprNode *args = call->right;
    if (!args || args->kind != NODE_ARG_LIST || args->right || !args->left) return nullptr;
    return args->left;
}

// col(c) with one constant that names a worksheet column: its call cannot fail.
bool isPlainColumn(EvalGlobals *g, ExprNode *call) {
    ExprNode *arg = onlyArgument(call);
    if (!arg || (arg->kind & NODE_KIND_MASK) != NODE_CONSTANT) return false;
    if (!isNumberConstant(arg) && !IsStringConstant(arg)) return false;
    if (!clearsToEmpty(call->right->range)) return false;
    return IsWholeInRange(ColumnPosition(g, arg), 0, columnLimit - 1.0L);
}

Op callOp(const ExprNode *call) {
    if (call->handler == BuiltinSqrt) return Op::squareRoot;
    if (call->handler == BuiltinSin) return Op::sine;
    if (call->handler == BuiltinCos) return Op::cosine;
    return Op::number; // none
}

// Appends the steps of `node` in post-order; false when some part cannot be compiled.
bool compileNode(EvalGlobals *g, ExprNode *node, Program *p, int depth, int level) {
    if (!node || depth > kMaxDepth || p->steps.size() >= kMaxSteps) return false;
    Step step{};
    step.node = node;
    step.result = &node->range;
    step.depth = level;
    p->height = std::max(p->height, level + 1);
    const uint16_t kind = node->kind & NODE_KIND_MASK;
    switch (kind) {
    case NODE_CONSTANT:
        if (!isNumberConstant(node)) return false;
        step.op = Op::number;
        break;
    case NODE_CALL: {
        if (!node->handler || !node->right) return false;
        if (node->handler == BuiltinCol) {
            if (!isPlainColumn(g, node)) return false;
            step.op = Op::column;
            break;
        }
        step.op = callOp(node);
        ExprNode *arg = step.op == Op::number ? nullptr : onlyArgument(node);
        if (!arg || !clearsToEmpty(node->right->range)) return false;
        if (!compileNode(g, arg, p, depth + 1, level)) return false;
        step.first = static_cast<int32_t>(p->steps.size() - 1);
        step.result = &node->right->range;
        break;
    }
    case NODE_NEGATE:
        if (!isCleared(node->range) || !compileNode(g, node->right, p, depth + 1, level))
            return false;
        step.op = Op::negate;
        step.first = static_cast<int32_t>(p->steps.size() - 1);
        break;
    case NODE_ADD:
    case NODE_SUBTRACT:
    case NODE_MULTIPLY:
    case NODE_DIVIDE:
    case NODE_POWER:
        if (!isCleared(node->range)) return false;
        if (!compileNode(g, node->left, p, depth + 1, level)) return false;
        step.first = static_cast<int32_t>(p->steps.size() - 1);
        if (!compileNode(g, node->right, p, depth + 1, level + 1)) return false;
        step.second = static_cast<int32_t>(p->steps.size() - 1);
        step.op = kind == NODE_ADD        ? Op::add
                  : kind == NODE_SUBTRACT ? Op::subtract
                  : kind == NODE_MULTIPLY ? Op::multiply
                  : kind == NODE_DIVIDE   ? Op::divide
                                          : Op::power;
        break;
    default:
        return false;
    }
    p->steps.push_back(step);
    return true;
}

bool isComputed(Op op) { return op != Op::number && op != Op::column; }

// Worth compiling: an operator or a function of the list over at least one column.
bool mayCompile(const ExprNode *node) {
    switch (node->kind & NODE_KIND_MASK) {
    case NODE_ADD:
    case NODE_SUBTRACT:
    case NODE_MULTIPLY:
    case NODE_DIVIDE:
    case NODE_POWER:
    case NODE_NEGATE:
        return true;
    case NODE_CALL:
        return node->handler && callOp(node) != Op::number;
    default:
        return false;
    }
}

// ---- Shapes: the leaves evaluated, every computed value's length and column ----

uint32_t remaining(const RangeRef &r) {
    if (!IsColumnKind(r.valueKind)) return 0;
    const ColumnRange &c = r.payload.column;
    return c.readRow < c.endRow ? uint32_t(c.endRow - c.readRow) : 0;
}

// Evaluates the leaves in order and gives every computed step its length and its place,
// as the appends of the walk would make them. 0 or a leaf's failing status.
uint16_t shapeProgram(EvalGlobals *g, Program *p) {
    for (Step &s : p->steps) {
        if (!isComputed(s.op)) {
            if (uint16_t status = EvaluateNode(g, s.node)) return status;
            const RangeRef &v = s.node->range;
            s.scalar = v.valueKind == VALUE_SCALAR;
            if (s.scalar) {
                s.scalarCell = v.payload.cell;
                s.count = 1;
            } else {
                s.worksheet = v.valueKind == VALUE_WORKSHEET_COLUMN;
                s.column = v.payload.column.column;
                s.row = v.payload.column.readRow;
                s.limit = remaining(v);
                s.count = std::max<uint32_t>(1, s.limit);
                s.cells = dw.columnCells(s.worksheet ? g->worksheetHandle : g->scratchStore,
                                         s.column, &s.stored);
            }
            continue;
        }
        uint32_t n = remaining(p->steps[s.first].node->range);
        if (s.second >= 0) n = std::max(n, remaining(p->steps[s.second].node->range));
        s.count = std::max<uint32_t>(1, n);
        if (s.op >= Op::squareRoot) ClearValue(g, s.result);
        RangeRef &r = *s.result;
        if (r.valueKind == VALUE_EMPTY && s.count == 1) {
            s.scalar = true;
        } else {
            if (r.valueKind == VALUE_EMPTY) {
                std::memset(&r.payload, 0, sizeof r.payload);
                r.valueKind = VALUE_SCRATCH_COLUMN;
                r.payload.column.column = AllocScratchColumns(1);
            }
            ColumnRange &c = r.payload.column;
            s.scratchColumn = c.column;
            s.base = c.firstRow;
            c.endRow = static_cast<decltype(c.endRow)>(c.firstRow + s.count);
            c.readRow = c.firstRow;
        }
        if (s.result != &s.node->range) CopyValue(&s.node->range, s.result);
    }
    return 0;
}

// ---- Blocks ----

// One operand stack level: a block of numbers (straight) or of cells (element by element).
union Slot {
    long double number[kBlockRows];
    DwCell cell[kBlockRows];
};

constexpr int kCheckedFlags = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

int raisedFlags() {
    uint16_t x87;
    uint32_t sse;
    ReadFloatStatus(&x87, &sse);
    return (x87 | sse) & FE_ALL_EXCEPT;
}

bool isOrdinary(const DwCell &cell) { return HoldsNumber(cell); }

struct Runner {
    EvalGlobals *g;
    Program *p;
    std::vector<Slot> stack;
    DwCell out[kBlockRows];
    CompiledCounts counts{};
    uint16_t failed = 0; // a refused store

    // Rows of the block [r0, r1) that step s has.
    uint32_t rowsOf(const Step &s, uint32_t r0, uint32_t r1) const {
        const uint32_t end = std::min(r1, s.count);
        return end > r0 ? end - r0 : 0;
    }

    // The cells of a leaf column for block rows [r0, r0 + n), as the element reads give
    // them: a worksheet's stored cells and empty ones past them, a scratch column's
    // elements and missing values past its end.
    void readLeaf(const Step &s, uint32_t r0, uint32_t n, DwCell *to) const {
        const DwCell past = s.worksheet ? EmptyCell() : MissingCell();
        const uint32_t have = s.worksheet ? UINT32_MAX : s.limit;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t element = r0 + i;
            const uint64_t row = uint64_t{s.row} + element;
            to[i] = element < have && row < s.stored ? s.cells[row] : past;
        }
    }

    void store(Step &s, uint32_t r0, uint32_t n, const DwCell *cells) {
        if (n == 0) return;
        if (s.scalar) {
            s.scalarCell = cells[0];
            return;
        }
        int16_t status = dw.putScratchRun(g->scratchStore, s.scratchColumn, s.base + r0, n, cells);
        if (status != 0 && failed == 0) failed = static_cast<uint16_t>(status);
    }

    // ---- Straight: numbers only ----

    // Loads a leaf or broadcasts a scalar into the numbers of level d; false when some
    // element is not an ordinary number.
    bool loadStraight(Step &s, uint32_t r0, uint32_t n) {
        long double *x = stack[s.depth].number;
        if (s.scalar) {
            if (!isOrdinary(s.scalarCell)) return false;
            const long double v = CellToNumber(s.scalarCell);
            for (uint32_t i = 0; i < n; ++i) x[i] = v;
            return true;
        }
        if (uint64_t{s.row} + r0 + n > s.stored || (!s.worksheet && r0 + n > s.limit))
            return false;
        const DwCell *cells = s.cells + s.row + r0;
        for (uint32_t i = 0; i < n; ++i) {
            if (!isOrdinary(cells[i])) return false;
            std::memcpy(&x[i], &cells[i], sizeof(DwCell)); // the real and its padding
        }
        return true;
    }

    bool computeStraight(Step &s, uint32_t n) {
        long double *a = stack[s.depth].number;
        const long double *b = s.second >= 0 ? stack[s.depth + 1].number : nullptr;
        switch (s.op) {
        case Op::add:
            for (uint32_t i = 0; i < n; ++i) a[i] += b[i];
            return true;
        case Op::subtract:
            for (uint32_t i = 0; i < n; ++i) a[i] -= b[i];
            return true;
        case Op::multiply:
            for (uint32_t i = 0; i < n; ++i) a[i] *= b[i];
            return true;
        case Op::divide:
            for (uint32_t i = 0; i < n; ++i)
                if (b[i] == 0) return false;
            for (uint32_t i = 0; i < n; ++i) a[i] /= b[i];
            return true;
        case Op::power:
            return powerStraight(a, b, n);
        case Op::negate:
            for (uint32_t i = 0; i < n; ++i) a[i] = -a[i];
            return true;
        case Op::squareRoot:
            for (uint32_t i = 0; i < n; ++i)
                if (a[i] < 0) return false;
            for (uint32_t i = 0; i < n; ++i) a[i] = std::sqrt(a[i]);
            return true;
        case Op::sine:
        case Op::cosine: {
            const long double factor = g->trigFactor;
            for (uint32_t i = 0; i < n; ++i) a[i] *= factor;
            uint32_t stopped = 0;
            return s.op == Op::sine ? MathSinRun(a, n, &stopped) : MathCosRun(a, n, &stopped);
        }
        default:
            return false;
        }
    }

    // The power's straight cases: the results MathPow gives without its hook.
    static bool powerStraight(long double *a, const long double *b, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            const long double x = a[i], y = b[i];
            if (!std::isfinite(x) || !std::isfinite(y) || x == 0) return false;
            if (x < 0 && std::floor(y) != y) return false;
            const long double r = y == 2 ? x * x : std::pow(x, y);
            if (!std::isfinite(r) || r == 0 || r == LDBL_MAX) return false;
            a[i] = r;
        }
        return true;
    }

    bool runStraight(uint32_t r0, uint32_t r1) {
        for (Step &s : p->steps) {
            const uint32_t n = r1 - r0;
            if (s.scalar && r0 > 0) { // computed in the first block; broadcast since
                if (!loadStraight(s, r0, n)) return false;
                continue;
            }
            if (!isComputed(s.op)) {
                if (!loadStraight(s, r0, n)) return false;
                continue;
            }
            const uint32_t rows = s.scalar ? 1 : n;
            if (!s.scalar && s.count < r1) return false; // its parent reads past its end
            if (!computeStraight(s, rows)) return false;
            long double *x = stack[s.depth].number;
            dw.numbersToCells(x, static_cast<uint16_t>(rows), out);
            store(s, r0, rows, out);
            if (s.scalar)
                for (uint32_t i = 1; i < n; ++i) x[i] = x[0];
        }
        return (raisedFlags() & kCheckedFlags) == 0;
    }

    // ---- Element by element: the evaluator's rules on cells ----

    DwCell elementRule(const Step &s, const DwCell &a, const DwCell &b) {
        switch (s.op) {
        case Op::negate:
            return HoldsNumber(a) ? NumberToCell(-CellToNumber(a)) : a;
        case Op::squareRoot: {
            const long double y = MathSqrt(CellToNumber(a));
            if (IsMissing(y)) return HoldsNumber(a) ? MissingCell() : a;
            return NumberToCell(y == LDBL_MAX ? HUGE_VALL : y);
        }
        case Op::sine:
        case Op::cosine: {
            if (!HoldsNumber(a)) return a;
            const long double x = CellToNumber(a) * g->trigFactor;
            return NumberToCell(s.op == Op::sine ? MathSin(x) : MathCos(x));
        }
        default:
            break;
        }
        if (!HoldsNumber(a)) return a;
        if (!HoldsNumber(b)) return b;
        const long double x = CellToNumber(a), y = CellToNumber(b);
        switch (s.op) {
        case Op::add: return NumberToCell(x + y);
        case Op::subtract: return NumberToCell(x - y);
        case Op::multiply: return NumberToCell(x * y);
        case Op::divide: return NumberToCell(DivideNumbers(g, x, y));
        default: return NumberToCell(PowerOfNumbers(x, y));
        }
    }

    // Operand o's element at block row i (0-based in the block).
    DwCell operandCell(const Step &o, uint32_t r0, uint32_t i) const {
        if (o.scalar) return o.scalarCell;
        if (isComputed(o.op) && r0 + i >= o.count) return MissingCell();
        return stack[o.depth].cell[i];
    }

    void runElements(uint32_t r0, uint32_t r1) {
        const int16_t kUnset = INT16_MIN;
        for (Step &s : p->steps) {
            const uint32_t n = r1 - r0;
            if (!isComputed(s.op)) {
                if (!s.scalar) readLeaf(s, r0, n, stack[s.depth].cell);
                continue;
            }
            if (s.scalar && r0 > 0) continue; // computed in the first block
            const uint32_t rows = rowsOf(s, r0, r1);
            const Step &a = p->steps[s.first];
            const Step *b = s.second >= 0 ? &p->steps[s.second] : nullptr;
            ClearFloatStatus();
            const int16_t saved = g->fpError;
            g->fpError = kUnset;
            DwCell *to = stack[s.depth].cell;
            for (uint32_t i = 0; i < rows; ++i) {
                const DwCell ca = operandCell(a, r0, i);
                const DwCell cb = b ? operandCell(*b, r0, i) : DwCell{};
                to[i] = elementRule(s, ca, cb);
            }
            s.flags |= raisedFlags();
            if (g->fpError != kUnset) {
                s.coded = true;
                s.code = g->fpError;
            }
            g->fpError = saved;
            ClearFloatStatus();
            store(s, r0, rows, to);
        }
    }

    // fpError and the flags as the walk leaves them: each computed step's codes in order,
    // then its status check, which also sees what its last operand left raised.
    void replayFloatState() {
        std::vector<int> left(p->steps.size(), 0);
        int16_t code = g->fpError;
        for (size_t k = 0; k < p->steps.size(); ++k) {
            const Step &s = p->steps[k];
            if (!isComputed(s.op)) continue;
            if (s.coded) code = s.code;
            const int last = s.second >= 0 ? s.second : s.first;
            const int seen = s.flags | left[last];
            if (seen & kCheckedFlags) {
                code = seen & FE_OVERFLOW ? 10 : seen & FE_DIVBYZERO ? 9 : 7;
                left[k] = seen;
            }
        }
        g->fpError = code;
        if (int still = left.back() & kCheckedFlags) std::feraiseexcept(still);
    }

    void run() {
        stack.resize(static_cast<size_t>(p->height));
        const uint32_t total = p->steps.back().count;
        ClearFloatStatus();
        for (uint32_t r0 = 0; r0 < total; r0 += kBlockRows) {
            const uint32_t r1 = std::min(total, r0 + kBlockRows);
            if (runStraight(r0, r1)) {
                ++counts.fastBlocks;
                continue;
            }
            ClearFloatStatus();
            runElements(r0, r1);
            ++counts.elementBlocks;
        }
    }
};

// Every operand's read position moved on as the walk's reads move it.
void advanceReads(Program *p) {
    for (const Step &s : p->steps) {
        if (!isComputed(s.op)) continue;
        for (int32_t o : {s.first, s.second}) {
            if (o < 0) continue;
            RangeRef &r = p->steps[o].node->range;
            if (!IsColumnKind(r.valueKind)) continue;
            ColumnRange &c = r.payload.column;
            uint32_t to = uint32_t{c.readRow} + s.count;
            if (r.valueKind == VALUE_SCRATCH_COLUMN) to = std::min<uint32_t>(to, c.endRow);
            c.readRow = static_cast<decltype(c.readRow)>(to);
        }
    }
}

CompiledCounts totals{};

} // namespace

bool EvaluateCompiled(EvalGlobals *g, ExprNode *node, uint16_t *status) {
    if (!mayCompile(node) || StackLeft() < kStackWanted) return false;
    Program program;
    if (!compileNode(g, node, &program, 0, 0)) return false;
    bool anyColumn = false;
    for (const Step &s : program.steps) anyColumn |= s.op == Op::column;
    if (!anyColumn) return false;

    // What a refused store puts back before the walk takes over.
    const auto savedScratchColumn = nextScratchColumn;
    const int16_t savedDepth = g->traceDepth;
    const int16_t savedCode = g->fpError;
    std::vector<std::pair<RangeRef *, RangeRef>> savedValues;
    for (const Step &s : program.steps) {
        savedValues.emplace_back(&s.node->range, s.node->range);
        if (s.result != &s.node->range) savedValues.emplace_back(s.result, *s.result);
    }

    ++totals.programs;
    EvalGlobals *savedContext = currentContext;
    currentContext = g; // the mathematics library's hook records in the current context
    *status = shapeProgram(g, &program);
    bool done = true;
    if (*status == 0) {
        Runner runner{g, &program, {}, {}, {}, 0};
        runner.run();
        totals.fastBlocks += runner.counts.fastBlocks;
        totals.elementBlocks += runner.counts.elementBlocks;
        if (runner.failed) {
            // The walk finds the node whose store is refused and records it there.
            for (auto &[at, value] : savedValues) *at = value;
            nextScratchColumn = savedScratchColumn;
            g->traceDepth = savedDepth;
            g->fpError = savedCode;
            ClearFloatStatus();
            done = false;
        } else {
            for (Step &s : program.steps) {
                if (!isComputed(s.op) || !s.scalar) continue;
                s.result->valueKind = VALUE_SCALAR;
                s.result->payload.cell = s.scalarCell;
                if (s.result != &s.node->range) CopyValue(&s.node->range, s.result);
            }
            advanceReads(&program);
            runner.replayFloatState();
            for (const Step &s : program.steps)
                if (isComputed(s.op)) --g->traceDepth;
            g->traceCount = static_cast<decltype(g->traceCount)>(program.steps.back().count);
        }
    }
    currentContext = savedContext;
    return done;
}

CompiledCounts GetCompiledCounts() { return totals; }
