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
#include <array>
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
#include "errors/error_record.h"
#include "eval/evaluator.h"
#include "eval/register_machine.h"
#include "eval/values.h"

namespace {

enum class Op : uint8_t { number, column, add, subtract, multiply, divide, power, negate,
                          squareRoot, sine, cosine, absolute, exponential, naturalLog,
                          commonLog }; // from squareRoot on: calls of one argument

constexpr uint32_t kBlockRows = 256; // a block of every operand stack level fits in L1/L2
constexpr size_t kMaxSteps = 512;
constexpr int kMaxDepth = 64;
// The walk needs far less stack than the recursive one; below this much it is left to the
// recursive walk, whose guard then decides.
constexpr uintptr_t kStackWanted = 256 * 1024;

// ---- Kernels: one step's arithmetic over a run of numbers ----

// The power's straight cases: the results MathPow gives without its hook. A failing
// element gives the missing value, which sends the block element by element.
long double powerOf(long double x, long double y) {
    if (!std::isfinite(x) || !std::isfinite(y) || x == 0) return MissingValue();
    if (x < 0 && std::floor(y) != y) return MissingValue();
    const long double r = y == 2 ? x * x : std::pow(x, y);
    if (!std::isfinite(r) || r == 0 || r == LDBL_MAX) return MissingValue();
    return r;
}

// ORDER KERNEL: kKernels counts them.
enum class Kernel : uint8_t { add, subtract, multiply, divide, power, square, negate,
                              squareRoot, absolute, exponential, naturalLog, commonLog, none };
constexpr size_t kKernels = 13;

// x op y, clearing `good` for an element the walk treats otherwise: a zero divisor (inf / 0
// raises no flag, yet the walk records a code for it), a power that fails, a square at
// the edges (an operand of 0 or not finite, a result of 0, inf or the largest number).
template <Kernel K>
inline long double applyKernel(long double x, long double y, bool &good) {
    if constexpr (K == Kernel::add) return x + y;
    else if constexpr (K == Kernel::subtract) return x - y;
    else if constexpr (K == Kernel::multiply) return x * y;
    else if constexpr (K == Kernel::divide) {
        good &= y != 0;
        return x / y;
    } else if constexpr (K == Kernel::power) {
        const long double r = powerOf(x, y);
        good &= !IsMissing(r);
        return r;
    } else if constexpr (K == Kernel::square) {
        const long double r = x * x;
        good &= int(std::isfinite(x)) & (x != 0) & std::isfinite(r) & (r != 0) & (r != LDBL_MAX);
        return r;
    } else if constexpr (K == Kernel::negate) return -x;
    else if constexpr (K == Kernel::squareRoot) return std::sqrt(x); // a negative one raises a flag
    else if constexpr (K == Kernel::absolute) return std::fabs(x);
    else if constexpr (K == Kernel::exponential) { // the library's range report, or +-inf in
        const long double r = std::exp(x);
        good &= int(std::isfinite(x)) & std::isfinite(r) & (r != 0) & (r != LDBL_MAX);
        return r;
    } else if constexpr (K == Kernel::naturalLog || K == Kernel::commonLog) {
        good &= (x > 0) & std::isfinite(x); // 0, inf and negative numbers are answered apart
        return K == Kernel::naturalLog ? std::log(x) : std::log10(x);
    } else return x;
}

// Numbers of a level: stride 1 for a run, 0 for one number standing for every row.
struct Level {
    const long double *at;
    uint32_t stride;
    long double value; // a uniform level's number, when it keeps its own
};

struct Operand {
    const long double *at;
    uint32_t stride;
};

// One pass: out[i] = M(a[i], b[i]), then with a joined parent P(c[i], that) or P(that, c[i]).
// A uniform operand (AU, BU, CU) is read once, before the loop.
template <Kernel M, Kernel P, bool PostLeft, bool AU, bool BU, bool CU>
bool runPassOver(Operand a, Operand b, Operand c, long double *out, uint32_t n) {
    const long double ua = *a.at, ub = *b.at, uc = *c.at;
    bool good = true;
    for (uint32_t i = 0; i < n; ++i) {
        long double v = applyKernel<M>(AU ? ua : a.at[i], BU ? ub : b.at[i], good);
        if constexpr (P != Kernel::none) {
            const long double w = CU ? uc : c.at[i];
            v = PostLeft ? applyKernel<P>(w, v, good) : applyKernel<P>(v, w, good);
        }
        out[i] = v;
    }
    return good;
}

constexpr bool isUnary(Kernel k) {
    return k == Kernel::negate || k == Kernel::squareRoot || k == Kernel::square ||
           k == Kernel::absolute || k == Kernel::exponential || k == Kernel::naturalLog ||
           k == Kernel::commonLog ||
           k == Kernel::none;
}

template <Kernel M, Kernel P, bool PostLeft, bool AU, bool BU>
bool passPickingC(Operand a, Operand b, Operand c, long double *out, uint32_t n) {
    if constexpr (P == Kernel::none || isUnary(P))
        return runPassOver<M, P, PostLeft, AU, BU, true>(a, b, c, out, n);
    else if (c.stride == 0)
        return runPassOver<M, P, PostLeft, AU, BU, true>(a, b, c, out, n);
    else
        return runPassOver<M, P, PostLeft, AU, BU, false>(a, b, c, out, n);
}

template <Kernel M, Kernel P, bool PostLeft, bool AU>
bool passPickingB(Operand a, Operand b, Operand c, long double *out, uint32_t n) {
    if constexpr (isUnary(M))
        return passPickingC<M, P, PostLeft, AU, true>(a, b, c, out, n);
    else if (b.stride == 0)
        return passPickingC<M, P, PostLeft, AU, true>(a, b, c, out, n);
    else
        return passPickingC<M, P, PostLeft, AU, false>(a, b, c, out, n);
}

template <Kernel M, Kernel P, bool PostLeft>
bool runPass(Operand a, Operand b, Operand c, long double *out, uint32_t n) {
    if (a.stride == 0) return passPickingB<M, P, PostLeft, true>(a, b, c, out, n);
    return passPickingB<M, P, PostLeft, false>(a, b, c, out, n);
}

using PassFunction = bool (*)(Operand, Operand, Operand, long double *, uint32_t);

constexpr size_t passIndex(Kernel main, Kernel post, bool postLeft) {
    return (size_t(main) * kKernels + size_t(post)) * 2 + (postLeft ? 1 : 0);
}

template <size_t... I>
constexpr std::array<PassFunction, sizeof...(I)> makePasses(std::index_sequence<I...>) {
    return {&runPass<Kernel(I / 2 / kKernels), Kernel(I / 2 % kKernels), I % 2 == 1>...};
}
constexpr auto kPasses = makePasses(std::make_index_sequence<kKernels * kKernels * 2>{});

// A parent joined to a pass: its kernel, and where its other operand is.
struct Link {
    Kernel kernel = Kernel::none;
    bool left = false; // the parent's left operand, on level `level`; else the constant
    int level = 0;
    long double constant = 0;
};

// The register machine (eval/register_machine.h) runs a whole program per element.
constexpr size_t kRegisters = 8; // the x87 stack's depth
// Biased exponents of the squared leaves' numbers that no square's edge can reach.
constexpr uint16_t kSquareLowest = 16383 - 6000, kSquareHighest = 16383 + 6000;
constexpr uint16_t kInfinite = 0x7FFF;

// ---- Programs ----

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
    // The parent joined to this computed step's pass (`joined`, which is then `absorbed`):
    // its kernel applied to this step's value and its other operand, its left one on the
    // level below or its right one, a number constant.
    Kernel kernel = Kernel::none; // a computed step's own
    Link link{};
    int32_t joined = -1;
    bool absorbed = false;
    bool block = false; // a leaf that is a worksheet block: `column` is its first column
    // In the register machine: a leaf's instruction, and whether a square reads it.
    int32_t instruction = -1;
    bool squared = false;
};

struct Program {
    std::vector<Step> steps;
    int height = 0; // operand stack levels
    // A program over worksheet blocks of one size runs column after column: `width`
    // columns of `count` rows each (the steps' counts); other programs have width 1.
    bool blocks = false;
    uint16_t width = 1;
    // The register machine's code, when the program fits it, and its constants.
    std::vector<RegisterInstruction> code;
    std::vector<long double> constants;
    std::vector<double> nearConstants; // constants a double holds exactly: cheaper loads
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

// block(c1, r1, c2, r2) with four number constants: its call does not change the worksheet
// and gives a worksheet block, or fails as the walk's call would.
bool isPlainBlock(ExprNode *call) {
    const ExprNode *args = call->right;
    if (!args || !clearsToEmpty(args->range)) return false;
    int count = 0;
    for (; args; args = args->right, ++count)
        if (args->kind != NODE_ARG_LIST || !isNumberConstant(args->left)) return false;
    return count == 4;
}

Op callOp(const ExprNode *call) {
    if (call->handler == BuiltinSqrt) return Op::squareRoot;
    if (call->handler == BuiltinAbs) return Op::absolute;
    if (call->handler == BuiltinExp) return Op::exponential;
    if (call->handler == BuiltinLn) return Op::naturalLog;
    if (call->handler == BuiltinLog) return Op::commonLog;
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
        if (node->handler == BuiltinBlock) {
            if (!isPlainBlock(node)) return false;
            step.op = Op::column;
            step.block = true;
            p->blocks = true;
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
uint16_t shapeProgram(EvalGlobals *g, Program *p, bool *fits) {
    *fits = true;
    uint32_t blockRows = 0;
    for (Step &s : p->steps) {
        if (!isComputed(s.op)) {
            if (uint16_t status = EvaluateNode(g, s.node)) return status;
            const RangeRef &v = s.node->range;
            s.scalar = v.valueKind == VALUE_SCALAR;
            if (s.block) {
                // Blocks of one size only, read whole: column j of each with the others'.
                const BlockRange &b = v.payload.block;
                const auto width = static_cast<uint16_t>(b.endColumn - b.firstColumn);
                const uint32_t rows = b.endRow - b.firstRow;
                const bool first = blockRows == 0;
                if (v.valueKind != VALUE_WORKSHEET_BLOCK || width == 0 || rows == 0 ||
                    (!first && (width != p->width || rows != blockRows))) {
                    *fits = false;
                    return 0;
                }
                p->width = width;
                blockRows = rows;
                s.worksheet = true;
                s.column = b.firstColumn;
                s.row = b.firstRow;
                s.limit = rows;
                s.count = rows;
                s.cells = dw.columnCells(g->worksheetHandle, s.column, &s.stored);
                continue;
            }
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
        const Step &a = p->steps[s.first];
        const bool overBlock = !a.scalar || (s.second >= 0 && !p->steps[s.second].scalar);
        if (p->blocks && overBlock) {
            // A new scratch block as wide and high as the blocks, filled column by column.
            s.count = blockRows;
            RangeRef &r = *s.result;
            const uint32_t first = AllocScratchColumns(p->width);
            r.valueKind = VALUE_SCRATCH_BLOCK;
            r.payload.block = {static_cast<uint16_t>(first), 0, static_cast<uint16_t>(first + p->width),
                               blockRows, static_cast<uint16_t>(first), 0,
                               static_cast<uint16_t>(first), 0};
            s.scratchColumn = static_cast<uint16_t>(first);
            s.base = 0;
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

// ---- Passes: each computed step's kernel, and parents joined to their last operand ----

Kernel kernelOf(const Program &p, const Step &s) {
    switch (s.op) {
    case Op::add: return Kernel::add;
    case Op::subtract: return Kernel::subtract;
    case Op::multiply: return Kernel::multiply;
    case Op::divide: return Kernel::divide;
    case Op::negate: return Kernel::negate;
    case Op::squareRoot: return Kernel::squareRoot;
    case Op::absolute: return Kernel::absolute;
    case Op::exponential: return Kernel::exponential;
    case Op::naturalLog: return Kernel::naturalLog;
    case Op::commonLog: return Kernel::commonLog;
    case Op::power: {
        const Step &y = p.steps[s.second];
        const bool two = y.op == Op::number && CellToNumber(y.scalarCell) == 2;
        return two ? Kernel::square : Kernel::power;
    }
    default: return Kernel::none; // sine and cosine run their own kernels
    }
}

// Joins a parent to the pass of its last operand when that operand is the step just
// before it (a unary parent, or the right operand of a binary one, whose left operand is
// ready on the level below), or when the parent's right operand is a number constant
// just after it. Scalars are left alone; a joined parent is not joined again.
void joinSteps(Program *p) {
    std::vector<Step> &steps = p->steps;
    std::vector<int32_t> parent(steps.size(), -1);
    for (size_t k = 0; k < steps.size(); ++k) {
        Step &s = steps[k];
        if (!isComputed(s.op)) continue;
        s.kernel = kernelOf(*p, s);
        for (int32_t o : {s.first, s.second})
            if (o >= 0) parent[o] = static_cast<int32_t>(k);
    }
    // Whether parent index `up` joins the pass of step `at`, and how.
    auto joins = [&](int32_t at, int32_t up, Link *link) {
        if (up < 0) return false;
        const Step &q = steps[up];
        if (q.scalar || q.kernel == Kernel::none) return false;
        const bool last = up == at + 1 && (q.second < 0 || q.second == at);
        const bool constant = up == at + 2 && q.first == at && steps[at + 1].op == Op::number;
        if (!last && !constant) return false;
        link->kernel = q.kernel;
        link->left = last && q.second >= 0;
        link->level = q.depth;
        if (constant) link->constant = CellToNumber(steps[at + 1].scalarCell);
        return true;
    };
    for (size_t k = 0; k < steps.size(); ++k) {
        Step &s = steps[k];
        if (!isComputed(s.op) || s.absorbed || s.scalar || s.kernel == Kernel::none) continue;
        const auto at = static_cast<int32_t>(k);
        if (!joins(at, parent[at], &s.link)) continue;
        s.joined = parent[at];
        steps[s.joined].absorbed = true;
    }
}

// The register machine's code for a program of arithmetic, negation, square roots and
// squares of leaf columns over number constants and leaf columns whose values are all
// computed elements (no scalar step), at most kRegisters levels deep. With finite
// operands, every element the walk treats otherwise (a zero divisor, a square root of a
// negative number, an overflow) raises a checked flag, and a square of a leaf number
// whose exponent lies well inside the range has no edge: the block's flags and the
// leaves' exponents decide whether it goes element by element. Empty code otherwise.
void buildRegisterCode(Program *p) {
    std::vector<Step> &steps = p->steps;
    if (p->height > int(kRegisters)) return;
    std::vector<RegisterInstruction> code;
    code.reserve(steps.size() + 2);
    p->constants.reserve(steps.size());
    p->nearConstants.reserve(steps.size());
    auto handler = [](RegisterHandler h) { return xfrmRegisterHandlers[size_t(h)]; };
    // The leaf read most often, when it is read more than once and a register is left.
    auto same = [](const Step &a, const Step &b) {
        return a.op == Op::column && b.op == Op::column && !a.scalar && !b.scalar &&
               a.worksheet == b.worksheet && a.column == b.column && a.row == b.row &&
               a.limit == b.limit;
    };
    int32_t resident = -1;
    size_t residentReads = 1;
    if (p->height < int(kRegisters))
        for (size_t k = 0; k < steps.size(); ++k) {
            size_t reads = 0;
            for (const Step &t : steps) reads += same(steps[k], t);
            if (reads > residentReads) {
                resident = static_cast<int32_t>(k);
                residentReads = reads;
            }
        }
    if (resident >= 0) {
        steps[resident].instruction = 0;
        code.push_back({handler(RegisterHandler::leaf), nullptr});
    }
    for (Step &s : steps) {
        if (s.op == Op::number) {
            const long double v = CellToNumber(s.scalarCell);
            if (!std::isfinite(v)) return;
            // A double loads with no flag unless it is subnormal (the denormal operand).
            const auto near = static_cast<double>(v);
            if (static_cast<long double>(near) == v && (near == 0 || std::isnormal(near))) {
                p->nearConstants.push_back(near);
                code.push_back({handler(RegisterHandler::nearConstant), &p->nearConstants.back()});
            } else {
                p->constants.push_back(v);
                code.push_back({handler(RegisterHandler::constant), &p->constants.back()});
            }
            continue;
        }
        if (s.scalar) return;
        if (s.op == Op::column) {
            if (resident >= 0 && same(s, steps[resident])) {
                static_assert(kCopies >= kRegisters - 1);
                code.push_back({handler(RegisterHandler(size_t(RegisterHandler::copy0) + size_t(s.depth))), nullptr});
                continue;
            }
            s.instruction = static_cast<int32_t>(code.size());
            code.push_back({handler(RegisterHandler::leaf), nullptr});
            continue;
        }
        RegisterHandler h;
        switch (s.kernel) {
        case Kernel::add: h = RegisterHandler::add; break;
        case Kernel::subtract: h = RegisterHandler::subtract; break;
        case Kernel::multiply: h = RegisterHandler::multiply; break;
        case Kernel::divide: h = RegisterHandler::divide; break;
        case Kernel::negate: h = RegisterHandler::negate; break;
        case Kernel::squareRoot: h = RegisterHandler::squareRoot; break;
        case Kernel::absolute: h = RegisterHandler::absolute; break;
        case Kernel::square: {
            Step &x = steps[s.first];
            if (x.op != Op::column) return;
            x.squared = true;
            h = RegisterHandler::square;
            break;
        }
        default: return;
        }
        // A right operand just pushed as a double constant is taken from memory instead.
        const RegisterInstruction &previous = code.back();
        const bool nearRight = s.second >= 0 && size_t(s.second) + 1 == size_t(&s - steps.data()) &&
                               steps[s.second].op == Op::number &&
                               previous.handler == handler(RegisterHandler::nearConstant);
        if (nearRight) {
            using H = RegisterHandler;
            const H fused = h == H::add        ? H::addNear
                            : h == H::subtract ? H::subtractNear
                            : h == H::multiply ? H::multiplyNear
                            : h == H::divide   ? H::divideNear
                                               : H::squareTop;
            code.back().handler = handler(fused);
            const size_t at = code.size();
            if (fused == H::squareTop || s.first + 1 != s.second || at < 2) continue;
            // The left operand's last step is just before: the resident column's copy, or
            // another operator with a double constant pushed just before this one.
            const Step &x = steps[s.first];
            const size_t which = size_t(fused) - size_t(H::addNear);
            const RegisterInstruction &left = code[at - 2];
            const size_t copy = size_t(H::copy0) + size_t(x.depth);
            size_t leftNear = 4;
            for (size_t w = 0; w < 4; ++w)
                if (left.handler == xfrmRegisterHandlers[size_t(H::addNear) + w]) leftNear = w;
            if (x.op == Op::column && left.handler == xfrmRegisterHandlers[copy]) {
                code[at - 2] = {xfrmRegisterHandlers[kCopyOperators + size_t(x.depth) * 4 + which],
                                code.back().operand};
                code.pop_back();
            } else if (leftNear < 4 && static_cast<const double *>(left.operand) + 1 ==
                                           static_cast<const double *>(code.back().operand)) {
                code[at - 2] = {xfrmRegisterHandlers[kNearPairs + leftNear * 4 + which], left.operand};
                code.pop_back();
            }
            continue;
        }
        code.push_back({handler(h), nullptr});
    }
    code.push_back({handler(resident >= 0 ? RegisterHandler::storeAndDrop : RegisterHandler::store), nullptr});
    p->code = std::move(code);
}

// ---- Blocks ----

// One operand stack level: a block of numbers (straight) or of cells (element by element).
union Slot {
    long double number[kBlockRows];
    DwCell cell[kBlockRows];
};

bool isOrdinary(const DwCell &cell) { return HoldsNumber(cell); }

// Which computed values a run stores: the root only (the rest waits for someone to look),
// or the rest only (the root is stored already).
enum class Stores : uint8_t { root, intermediates };

struct Runner {
    EvalGlobals *g;
    Program *p;
    DwHandle worksheet;
    DwHandle scratch;
    long double factor; // the angle factor of the evaluation
    Stores stores;
    std::vector<Slot> stack{};
    DwCell out[kBlockRows] = {};
    CompiledCounts counts{};
    uint16_t failed = 0;  // a refused store
    bool fillInPlace = ScratchRunsAreBound();
    uint16_t columnOffset = 0; // the column of a block program being run
    bool firstBlock = true;    // the first block of the whole run, where scalars are computed
    bool stopped = false; // the trace callback asked to stop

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
        const bool root = &s == &p->steps.back();
        if (root != (stores == Stores::root)) return;
        int16_t status = dw.putScratchRun(scratch, static_cast<uint16_t>(s.scratchColumn + columnOffset),
                                          s.base + r0, n, cells);
        if (status != 0 && failed == 0) failed = static_cast<uint16_t>(status);
    }

    // ---- Straight: numbers only ----
    // A level is a run of numbers (a leaf's cells read in place, or a computed block) or
    // one number for every row (stride 0): scalars are never spread out. A pass computes
    // one step, and with it the step's parent when fusion has joined them, keeping the
    // value between the two in a register.

    Level level[kMaxDepth + 2] = {};
    // Leaf cells found to be numbers in this block, read again without a new check.
    static constexpr int kChecked = 8;
    const DwCell *checked[kChecked] = {};
    const long double *checkedAt[kChecked] = {};
    uint16_t checkedLowest[kChecked] = {};
    uint16_t checkedHighest[kChecked] = {};
    int checkedCount = 0;

    // A leaf's block of numbers in place, with their lowest and highest exponents; null
    // when some element is not an ordinary number.
    const long double *leafNumbers(const Step &s, uint32_t r0, uint32_t n, uint16_t *lowest,
                                   uint16_t *highest) {
        if (uint64_t{s.row} + r0 + n > s.stored || (!s.worksheet && r0 + n > s.limit))
            return nullptr;
        const DwCell *from = s.cells + s.row + r0;
        for (int k = 0; k < checkedCount; ++k)
            if (checked[k] == from) {
                *lowest = checkedLowest[k];
                *highest = checkedHighest[k];
                return checkedAt[k];
            }
        // Nothing writes the stores while a block is computed.
        const long double *numbers = dw.numbersInPlace(from, n, lowest, highest);
        if (numbers && checkedCount < kChecked) {
            checked[checkedCount] = from;
            checkedAt[checkedCount] = numbers;
            checkedLowest[checkedCount] = *lowest;
            checkedHighest[checkedCount++] = *highest;
        }
        return numbers;
    }

    // The whole block on the register machine; false when it must go element by element.
    bool runRegisters(uint32_t r0, uint32_t r1) {
        const uint32_t n = r1 - r0;
        checkedCount = 0;
        for (Step &s : p->steps) {
            if (isComputed(s.op) && s.count < r1) return false; // read past a shorter operand
            if (s.op != Op::column) continue;
            uint16_t lowest = 0, highest = 0;
            const long double *numbers = leafNumbers(s, r0, n, &lowest, &highest);
            if (!numbers || highest == kInfinite) return false;
            if (s.squared && (lowest < kSquareLowest || highest > kSquareHighest)) return false;
            if (s.instruction >= 0) p->code[s.instruction].operand = numbers;
        }
        Step &root = p->steps.back();
        long double *into =
            fillInPlace ? dw.numbersToFill(scratch, static_cast<uint16_t>(root.scratchColumn + columnOffset),
                                           root.base + r0, n)
                        : nullptr;
        long double *numbers = into ? into : stack[0].number;
        xfrmRunRegisters(p->code.data(), numbers, uint64_t{n} * sizeof(long double));
        if (into) {
            dw.numbersToCells(into, static_cast<uint16_t>(n), reinterpret_cast<DwCell *>(into));
        } else {
            dw.numbersToCells(numbers, static_cast<uint16_t>(n), out);
            store(root, r0, n, out);
        }
        return (RaisedFloatFlags() & kRecordedFloatFlags) == 0;
    }

    void setUniform(int d, long double v) {
        level[d].value = v;
        level[d].at = &level[d].value;
        level[d].stride = 0;
    }

    // Loads a leaf or a scalar into level d; false when some element is not an ordinary
    // number.
    bool loadStraight(const Step &s, uint32_t r0, uint32_t n) {
        const int d = s.depth;
        if (s.scalar) {
            if (!isOrdinary(s.scalarCell)) return false;
            setUniform(d, CellToNumber(s.scalarCell));
            return true;
        }
        uint16_t lowest = 0, highest = 0;
        const long double *numbers = leafNumbers(s, r0, n, &lowest, &highest);
        if (!numbers) return false;
        level[d] = {numbers, 1, 0};
        return true;
    }

    // Step s (and its joined parent, when `join`) over n rows into the level of the last of
    // them, its numbers in `into` when given, else in the level's own block.
    bool computeStraight(Step &s, bool join, uint32_t n, long double *into) {
        const int d = s.depth;
        const int to = join ? p->steps[s.joined].depth : d;
        long double *out = into ? into : stack[to].number;
        if (s.scalar) n = 1;
        if (s.op == Op::sine || s.op == Op::cosine) {
            const Level &a = level[d];
            if (a.stride == 1) { // the kernels work in place: a copy of the bytes, not of values
                if (a.at != out) std::memcpy(static_cast<void *>(out), a.at, n * sizeof(long double));
            } else {
                for (uint32_t i = 0; i < n; ++i) out[i] = a.at[i * a.stride];
            }
            if (factor != 1) // in radians x * 1 is x: the pass is left out
                for (uint32_t i = 0; i < n; ++i) out[i] *= factor;
            level[to] = {out, 1, 0};
            uint32_t stopped = 0;
            return s.op == Op::sine ? MathSinRun(out, n, &stopped) : MathCosRun(out, n, &stopped);
        }
        const Level &a = level[d];
        const Level &b = s.second >= 0 ? level[d + 1] : a;
        Operand c{a.at, a.stride};
        if (join)
            c = s.link.left ? Operand{level[s.link.level].at, level[s.link.level].stride}
                            : Operand{&s.link.constant, 0};
        const PassFunction pass = kPasses[passIndex(
            s.kernel, join ? s.link.kernel : Kernel::none, join && s.link.left)];
        const bool good = pass({a.at, a.stride}, {b.at, b.stride}, c, out, n);
        level[to] = {out, 1, 0};
        return good;
    }

    bool runStraight(uint32_t r0, uint32_t r1) {
        const uint32_t n = r1 - r0;
        const bool fuse = stores == Stores::root;
        checkedCount = 0;
        for (Step &s : p->steps) {
            // A scalar is computed in the first block and read as a leaf after it.
            if (!isComputed(s.op) || (s.scalar && !firstBlock)) {
                if (!loadStraight(s, r0, n)) return false;
                continue;
            }
            if (fuse && s.absorbed) continue;
            const bool join = fuse && s.joined >= 0;
            // A parent reads past the end of a shorter operand (parents are never shorter).
            if (!s.scalar && s.count < r1) return false;
            Step &last = join ? p->steps[s.joined] : s;
            const bool root = &last == &p->steps.back();
            // The root's numbers go straight into the cells of its scratch column.
            long double *into = root && !s.scalar && stores == Stores::root && fillInPlace
                                    ? dw.numbersToFill(scratch, static_cast<uint16_t>(last.scratchColumn + columnOffset),
                                                       last.base + r0, n)
                                    : nullptr;
            if (!computeStraight(s, join, n, into)) {
                if (into) dw.numbersToCells(into, static_cast<uint16_t>(n), reinterpret_cast<DwCell *>(into));
                return false;
            }
            const Level &v = level[last.depth];
            if (s.scalar) {
                const long double x = v.at[0];
                setUniform(s.depth, x);
                s.scalarCell = NumberToCell(x);
                continue;
            }
            if (into) {
                dw.numbersToCells(into, static_cast<uint16_t>(n), reinterpret_cast<DwCell *>(into));
                continue;
            }
            if (root != (stores == Stores::root)) continue;
            dw.numbersToCells(v.at, static_cast<uint16_t>(n), out);
            store(last, r0, n, out);
        }
        return (RaisedFloatFlags() & kRecordedFloatFlags) == 0;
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
            const long double x = CellToNumber(a) * factor;
            return NumberToCell(s.op == Op::sine ? MathSin(x) : MathCos(x));
        }
        case Op::absolute:
            return HoldsNumber(a) ? NumberToCell(std::fabs(CellToNumber(a))) : a;
        case Op::exponential: {
            const long double x = CellToNumber(a);
            if (IsMissing(x)) return a;
            const long double y = MathExp(x);
            return NumberToCell(y == LDBL_MAX ? HUGE_VALL : y);
        }
        case Op::naturalLog:
        case Op::commonLog: {
            const long double x = CellToNumber(a);
            if (IsMissing(x)) return a;
            if (x == 0) return NumberToCell(-HUGE_VALL);
            if (std::isinf(x) && x > 0) return NumberToCell(HUGE_VALL);
            return NumberToCell(s.op == Op::naturalLog ? MathLn(x) : MathLog10(x));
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
            if (s.scalar && !firstBlock) continue; // computed in the first block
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
            s.flags |= RaisedFloatFlags();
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
            if (seen & kRecordedFloatFlags) {
                code = seen & FE_OVERFLOW ? 10 : seen & FE_DIVBYZERO ? 9 : 7;
                left[k] = seen;
            }
        }
        g->fpError = code;
        if (int still = left.back() & kRecordedFloatFlags) std::feraiseexcept(still);
    }

    // The leaves' column memory, looked up again: stores written since (this run's own,
    // or values brought up to date by the write hook) may have moved a scratch column.
    void refreshLeaves() {
        for (Step &s : p->steps)
            if (s.op == Op::column && !s.scalar)
                s.cells = dw.columnCells(s.worksheet ? worksheet : scratch,
                                         static_cast<uint16_t>(s.column + columnOffset), &s.stored);
    }

    void run() {
        stack.resize(static_cast<size_t>(p->height));
        const uint32_t total = p->steps.back().count;
        ClearFloatStatus();
        for (uint32_t j = 0; j < p->width; ++j)
        for (uint32_t r0 = 0; r0 < total; r0 += kBlockRows) {
            const uint32_t r1 = std::min(total, r0 + kBlockRows);
            columnOffset = static_cast<uint16_t>(j);
            firstBlock = j == 0 && r0 == 0;
            refreshLeaves();
            const bool registers = stores == Stores::root && !p->code.empty();
            if (registers ? runRegisters(r0, r1) : runStraight(r0, r1)) {
                ++counts.fastBlocks;
                counts.registerBlocks += registers;
            } else {
                ClearFloatStatus();
                runElements(r0, r1);
                ++counts.elementBlocks;
            }
            if (stores == Stores::root && g->traceCallback &&
                g->traceCallback(p->steps.back().result, 0) != 0) {
                stopped = true;
                return;
            }
        }
    }
};

// Every operand's read position moved on as the walk's reads move it, and every block
// value's write position past its last element.
void advanceReads(Program *p) {
    for (const Step &s : p->steps) {
        if (!isComputed(s.op)) continue;
        if (IsBlockKind(s.result->valueKind)) {
            s.result->payload.block.writeColumn = s.result->payload.block.endColumn;
            s.result->payload.block.writeRow = s.result->payload.block.firstRow;
        }
        for (int32_t o : {s.first, s.second}) {
            if (o < 0) continue;
            RangeRef &r = p->steps[o].node->range;
            if (IsBlockKind(r.valueKind)) { // read whole, column after column
                r.payload.block.readColumn = r.payload.block.endColumn;
                r.payload.block.readRow = r.payload.block.firstRow;
                continue;
            }
            if (!IsColumnKind(r.valueKind)) continue;
            ColumnRange &c = r.payload.column;
            uint32_t to = uint32_t{c.readRow} + s.count;
            if (r.valueKind == VALUE_SCRATCH_COLUMN) to = std::min<uint32_t>(to, c.endRow);
            c.readRow = static_cast<decltype(c.readRow)>(to);
        }
    }
}

CompiledCounts totals{};

// ---- Intermediate values stored when someone looks ----

// A program whose intermediate values are not stored yet, with what it read.
struct Pending {
    EvalGlobals *g;
    DwHandle worksheet;
    DwHandle scratch;
    long double factor;
    Program program;
};

// Library-wide: the stores are.
struct PendingState {
    std::vector<Pending> programs;
    bool storing = false; // the hook's own puts are not watched
    bool watching = false;
};
PendingState pending;

constexpr size_t kMaxPending = 64;

// Stores the intermediate values of one program as the walk would have stored them; its
// inputs are unchanged (every write to them is announced first). fpError, the flags and
// the floating-point state stay as they are.
void storePending(Pending &p) {
    pending.storing = true;
    FloatGuard floats;
    EvalGlobals *savedContext = currentContext;
    currentContext = p.g;
    const int16_t savedCode = p.g->fpError;
    Runner runner{p.g, &p.program, p.worksheet, p.scratch, p.factor, Stores::intermediates};
    runner.run();
    p.g->fpError = savedCode;
    currentContext = savedContext;
    pending.storing = false;
}

// Whether program p reads or keeps a value in that column of that store.
bool touches(const Pending &p, DwHandle store, uint16_t column) {
    const uint32_t width = p.program.width;
    auto within = [&](uint32_t first) { return column >= first && column < first + width; };
    for (const Step &s : p.program.steps) {
        if (s.op == Op::column && !s.scalar &&
            (s.worksheet ? p.worksheet : p.scratch) == store && within(s.column))
            return true;
        if (isComputed(s.op) && !s.scalar && p.scratch == store && within(s.scratchColumn))
            return true;
    }
    return false;
}

// The write hook: a program whose inputs or values are about to change stores its values
// first; one whose scratch store is being emptied or freed has nothing left to store.
void beforeStoreWrite(DwHandle store, uint16_t column) {
    if (pending.storing || pending.programs.empty()) return;
    for (size_t i = 0; i < pending.programs.size();) {
        Pending &p = pending.programs[i];
        const bool cleared = column == DW_STORE_CLEARED;
        if (cleared && store == p.scratch) {
            pending.programs.erase(pending.programs.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const bool whole = column == DW_ALL_COLUMNS || cleared;
        if ((whole && (store == p.worksheet || store == p.scratch)) || touches(p, store, column)) {
            Pending taken = std::move(p);
            pending.programs.erase(pending.programs.begin() + static_cast<std::ptrdiff_t>(i));
            storePending(taken);
            i = 0; // storing may have announced writes of its own
            continue;
        }
        ++i;
    }
}

void watchWrites() {
    if (pending.watching) return;
    dw.setWriteHook(beforeStoreWrite);
    pending.watching = true;
}

// Keeps a program's intermediate values for later, when it has any.
void keepPending(EvalGlobals *g, Program &&program) {
    bool any = false;
    for (size_t k = 0; k + 1 < program.steps.size(); ++k)
        any |= isComputed(program.steps[k].op) && !program.steps[k].scalar;
    if (!any) return;
    if (pending.programs.size() >= kMaxPending) {
        Pending oldest = std::move(pending.programs.front());
        pending.programs.erase(pending.programs.begin());
        storePending(oldest);
    }
    pending.programs.push_back({g, g->worksheetHandle, g->scratchStore, g->trigFactor,
                                std::move(program)});
}

} // namespace

void StorePendingValues() {
    while (!pending.programs.empty()) {
        Pending taken = std::move(pending.programs.front());
        pending.programs.erase(pending.programs.begin());
        storePending(taken);
    }
}

bool EvaluateCompiled(EvalGlobals *g, ExprNode *node, uint16_t *status) {
    // A callback that follows every node sees the walk; one that only asks whether to
    // stop is asked after every block.
    if (g->traceCallback && g->traceDetail != TRACE_PROGRESS) return false;
    if (!mayCompile(node) || StackLeft() < kStackWanted) return false;
    Program program;
    if (!compileNode(g, node, &program, 0, 0)) return false;
    bool anyColumn = false;
    for (const Step &s : program.steps) {
        anyColumn |= s.op == Op::column;
        // Blocks with operators and numbers only: no columns, no calls.
        if (program.blocks && ((s.op == Op::column && !s.block) || s.op >= Op::squareRoot))
            return false;
    }
    if (!anyColumn) return false;
    watchWrites();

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
    bool fits = true;
    *status = shapeProgram(g, &program, &fits);
    bool done = true;
    if (!fits) {
        // Blocks of different sizes: the walk evaluates everything again.
        for (auto &[at, value] : savedValues) *at = value;
        nextScratchColumn = savedScratchColumn;
        currentContext = savedContext;
        return false;
    }
    if (*status == 0) {
        joinSteps(&program);
        buildRegisterCode(&program);
        Runner runner{g, &program, g->worksheetHandle, g->scratchStore, g->trigFactor,
                      Stores::root};
        runner.run();
        totals.fastBlocks += runner.counts.fastBlocks;
        totals.elementBlocks += runner.counts.elementBlocks;
        totals.registerBlocks += runner.counts.registerBlocks;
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
            g->traceCount = static_cast<decltype(g->traceCount)>(uint64_t{program.steps.back().count} *
                                                                 program.width);
            keepPending(g, std::move(program));
            if (runner.stopped) *status = Fail(g, ErrorClass::EvaluatorFailure, kErrUserStop, nullptr);
        }
    }
    currentContext = savedContext;
    return done;
}

CompiledCounts GetCompiledCounts() { return totals; }
