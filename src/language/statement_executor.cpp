// The statement executor: text, if and loop records, the generated condition and range
// variables, and the symbol passes of a statement.
#include "language/statement_executor.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "errors/error_record.h"
#include "eval/analyzer.h"
#include "eval/drivers.h"
#include "eval/evaluator.h"
#include "eval/values.h"
#include "language/error_places.h"
#include "language/parse_buffer.h"
#include "language/parser.h"
#include "language/symbols.h"
#include "language/tree.h"
#include "support/heap.h"

namespace {

// N, "=" and a condition, with its terminator.
constexpr std::size_t kTempAssignmentSize = 154;

// Trees of at most kSmallTree nodes cannot trip the stack guard while they are cleared
// when this much stack is left beyond the guard's reserve.
constexpr int kSmallTree = 256;
constexpr uintptr_t kClearingStack = 256 * 1024;

// The nodes of a tree, counted up to `limit` (more give limit + 1).
int countNodes(const ExprNode *node, int limit) {
    int count = 0;
    for (; node && count <= limit; node = node->right) {
        ++count;
        const uint16_t kind = node->kind & NODE_KIND_MASK;
        if (kind == NODE_CONSTANT || kind == NODE_VARIABLE || kind == NODE_PARAMETER) break;
        if (kind != NODE_CALL) count += countNodes(node->left, limit - count);
    }
    return count;
}

bool smallTrees(const SymbolEntry *s) {
    return countNodes(s->expr, kSmallTree) + countNodes(s->lval, kSmallTree) <= kSmallTree;
}

// Library-wide: the program run whose statements keep their symbol lists and analyses
// (StatementCachingScope), and the table version at which the whole table was accepted.
struct StatementCaching {
    EvalGlobals *g = nullptr;
    uint32_t tableAnalysedAt = 0;
};
StatementCaching caching;

bool cachingFor(const EvalGlobals *g) { return caching.g == g && g; }

// S's cache with its symbol list made for the table as it is now; null when S keeps none
// (no caching, no memory, too many symbols): the passes then walk the table. The cache is
// not taken from the library's heap, so that it changes nothing of the heap's counts.
StatementCache *statementCache(EvalGlobals *g, StmtRecord *S) {
    if (!cachingFor(g)) return nullptr;
    if (S->cache && S->cache->version == SymbolTableVersion())
        return S->cache->count <= StatementCache::kSymbols ? S->cache : nullptr;
    if (!S->cache) S->cache = static_cast<StatementCache *>(std::calloc(1, sizeof(StatementCache)));
    StatementCache *c = S->cache;
    if (!c) return nullptr;
    const uint32_t version = SymbolTableVersion();
    if (c->version != version) {
        c->version = version;
        c->count = 0;
        for (SymbolEntry *s = g->symbolHead; s; s = s->next) {
            if ((s->kind != SYMBOL_VARIABLE && s->kind != SYMBOL_FUNCTION) || s->code != S->number)
                continue;
            if (c->count < StatementCache::kSymbols) {
                SymbolEntry *found = nullptr;
                c->symbols[c->count] = s;
                c->analysedAt[c->count] = 0;
                c->firstOfName[c->count] =
                    s->kind == SYMBOL_VARIABLE &&
                    GetSymbol(g, s->name, SYMBOL_VARIABLE, &found, 0) == 0 && found == s;
            }
            ++c->count;
        }
    }
    return c->count <= StatementCache::kSymbols ? c : nullptr;
}

// The symbols of statement n in table order: from the statement's list while the table
// stays as it was when the list was made, else (and without a list) by walking the table
// on from the symbol last given.
struct StatementSymbols {
    EvalGlobals *g;
    uint16_t n;
    StatementCache *cache;
    uint16_t index = 0;
    bool walking = false;

    SymbolEntry *next(SymbolEntry *current) {
        if (cache && !walking) {
            if (SymbolTableVersion() == cache->version)
                return index < cache->count ? cache->symbols[index++] : nullptr;
            walking = true;
        }
        for (SymbolEntry *s = current ? current->next : g->symbolHead; s; s = s->next)
            if (s->code == n) return s;
        return nullptr;
    }
    // Whether the symbol last given came from the list, and the table is still as it was.
    bool listed() const { return cache && !walking && SymbolTableVersion() == cache->version; }

    // The symbol last given will have its analysis replayed, and its trees are small.
    bool replaysSmall() const {
        return listed() && cache->analysedAt[index - 1] == cache->version &&
               cache->smallTrees[index - 1];
    }

    // AnalyseSymbol, or its replay for a symbol the analyzer accepted at this version.
    uint16_t analyse(SymbolEntry *s) {
        if (!listed()) return AnalyseSymbol(g, s);
        uint32_t &at = cache->analysedAt[index - 1];
        if (at == cache->version) return ReplayAnalysis(g, s);
        uint16_t status = AnalyseSymbol(g, s);
        if (status == 0) {
            at = cache->version;
            cache->smallTrees[index - 1] = smallTrees(s);
        }
        return status;
    }
    uint16_t evaluate(SymbolEntry *s) {
        if (listed() && cache->firstOfName[index - 1]) return EvaluateNamedEntry(g, s);
        return EvaluateNamed(g, s->name);
    }
};

// The passes of the interface, over statement n's symbols as `list` gives them.
uint16_t evaluateSymbols(StatementSymbols &&list) {
    for (SymbolEntry *s = list.next(nullptr); s; s = list.next(s)) {
        if (s->code != list.n) continue;
        uint16_t status = 0;
        if (s->kind == SYMBOL_FUNCTION) {
            status = list.analyse(s);
        } else if (s->kind == SYMBOL_VARIABLE && s->expr && !(s->flags & SYMBOL_STATEMENT_MARK)) {
            // A replayed analysis clears every value that ClearTreeValues clears (the
            // symbol lacks 0x1000: the clearing switch is on), and on trees the analyzer
            // has accepted ClearTreeValues can only fail on its stack guard.
            if (!list.replaysSmall() || list.g->tooComplex ||
                StackLeft() < StackGuardMargin() + kClearingStack) {
                status = ClearTreeValues(list.g, s->expr);
                if (!status && s->lval) status = ClearTreeValues(list.g, s->lval);
            }
            if (!status) status = list.analyse(s);
            if (!status) status = list.evaluate(s);
        }
        if (status) return status;
    }
    return 0;
}

uint16_t markSymbols(StatementSymbols &&list, StatementMarkMode mode) {
    // Taking the marks off changes nothing that the list depends on.
    if (mode == MARK_CLEAR && list.cache && list.cache->version == SymbolTableVersion()) {
        for (uint16_t i = 0; i < list.cache->count; ++i) {
            SymbolEntry *s = list.cache->symbols[i];
            if (s->kind == SYMBOL_VARIABLE && s->code == list.n)
                s->flags &= static_cast<uint16_t>(~SYMBOL_STATEMENT_MARK);
        }
        return 0;
    }
    for (SymbolEntry *s = list.next(nullptr); s; s = list.next(s)) {
        if (s->kind != SYMBOL_VARIABLE || s->code != list.n) continue;
        if (mode == MARK_CLEAR) {
            s->flags &= static_cast<uint16_t>(~SYMBOL_STATEMENT_MARK);
            continue;
        }
        if (s->flags & SYMBOL_STATEMENT_MARK) continue;
        if (!(s->flags & SYMBOL_VALUE_CURRENT)) {
            if (uint16_t status = list.analyse(s)) return status;
            if (uint16_t status = list.evaluate(s)) return status;
        }
        s->flags |= SYMBOL_STATEMENT_MARK;
    }
    return 0;
}

StatementSymbols symbolsOf(EvalGlobals *g, StmtRecord *S) {
    return StatementSymbols{g, S->number, statementCache(g, S)};
}

// EVANALYSETABLE's work (AnalyseTable), replayed while the table is as it was when it
// last passed.
uint16_t analyseTable(EvalGlobals *g) {
    if (cachingFor(g) && caching.tableAnalysedAt == SymbolTableVersion()) {
        ClearError(g);
        for (SymbolEntry *symbol = g->symbolHead; symbol; symbol = symbol->next)
            if (ReplayAnalysis(g, symbol) != 0) return 2;
        return 0;
    }
    uint16_t status = AnalyseTable(g);
    if (status == 0 && cachingFor(g)) caching.tableAnalysedAt = SymbolTableVersion();
    return status;
}

void locateAt(const StringLoc &loc) { RecordParseErrorLocation(loc.startLine, loc.startOffset); }

// The stretch as written, its lines joined; null after recording (1, 33794).
char *copyStretch(EvalGlobals *g, const StringLoc &loc) {
    StrList lines = nullptr;
    GetParseBuff(&lines);
    int32_t length = lines ? GetParseBuffSize(lines, &loc) : 0;
    std::size_t size = static_cast<std::size_t>(length > 0 ? length : 0) + 1;
    auto *text = LibNew<char>(size);
    if (!text) {
        Fail(g, ErrorClass::ParseFailure, kErrOutOfMemory, nullptr);
        return nullptr;
    }
    if (lines) AppendStringWithParseStr(text, &loc);
    return text;
}

bool fitsTempAssignment(const char *name, const char *text) {
    return std::strlen(name) + 1 + std::strlen(text) < kTempAssignmentSize;
}

// Parses name=text and evaluates name; the name is copied first, since parsing a
// worksheet assignment takes fresh names too.
uint16_t evaluateTempAssignment(EvalGlobals *g, const char *name, const char *text,
                                long double *value, char **nameOut) {
    char buffer[kTempAssignmentSize];
    std::snprintf(buffer, sizeof buffer, "%s=%s", name, text);
    char nameCopy[kTempAssignmentSize];
    std::snprintf(nameCopy, sizeof nameCopy, "%s", name);
    if (nameOut) {
        *nameOut = CopyText(g, nameCopy, static_cast<uint16_t>(std::strlen(nameCopy)));
        if (!*nameOut) return ERROR_PARSE;
    }
    int16_t parsed = ParseText(g, buffer);
    NoteSymbolTableChange();
    if (parsed) return static_cast<uint16_t>(parsed);
    return EvaluateSymbol(g, nameCopy, value);
}

// The value of a range variable's next element as a number.
long double nextElement(EvalGlobals *g, SymbolEntry *range) {
    return CellToNumber(*ReadNext(g, ValueOf(range->expr), 1));
}

// Gives the loop variable its next value. The constant a previous pass made is updated in
// place (the same fields a fresh one gets); anything else, such as a value the body
// assigned, is replaced as SetVariable replaces it.
uint16_t setLoopVariable(EvalGlobals *g, StatementCache *cache, const char *variable,
                         long double value) {
    SymbolEntry *symbol = nullptr;
    if (cache && cache->namedAt == SymbolTableVersion()) {
        symbol = cache->named;
    } else {
        GetSymbol(g, variable, SYMBOL_VARIABLE, &symbol, 0);
        if (cache) {
            cache->named = symbol;
            cache->namedAt = SymbolTableVersion();
        }
    }
    if (symbol && symbol->expr) {
        ExprNode *constant = symbol->expr;
        if (constant->kind == NODE_CONSTANT && !constant->text &&
            constant->valueKind == VALUE_SCALAR) {
            *constant = ExprNode{};
            constant->kind = NODE_CONSTANT;
            constant->valueKind = VALUE_SCALAR;
            constant->number = value;
            dw.numberToCell(value, &constant->payload.cell); // in place: no copy to stall on
            symbol->flags |= SYMBOL_VALUE_CURRENT;
            return 0;
        }
    }
    return SetVariable(g, variable, value);
}

// A statement's passes after its own work: evaluate what is left, then mark it dealt with.
uint16_t finishStatementSymbols(EvalGlobals *g, StmtRecord *S) {
    if (uint16_t status = evaluateSymbols(symbolsOf(g, S))) return status;
    return markSymbols(symbolsOf(g, S), MARK_EVALUATE);
}

// ============================================================================
// Statements
// ============================================================================

// text: parsed when first reached, its symbols evaluated every time.
uint16_t executeText(EvalGlobals *g, StmtRecord *S) {
    uint16_t status;
    if (!S->parsedNumber) {
        ClearError(g);
        status = static_cast<uint16_t>(EVParseLines(g, &S->loc));
        NoteSymbolTableChange();
        if (status) return status;
        TagStatementSymbols(g, S->number);
        S->parsedNumber = S->number;
    } else {
        status = markSymbols(symbolsOf(g, S), MARK_CLEAR);
        if (status) return status;
    }
    return finishStatementSymbols(g, S);
}

// if condition then ... [else ...] end if: a value that truncates to 1 is true.
uint16_t executeIf(EvalGlobals *g, StmtRecord *S) {
    uint16_t status = markSymbols(symbolsOf(g, S), MARK_CLEAR);
    if (status) return status;
    long double condition = 0;
    if (!S->parsedNumber) {
        status = EvaluateCondition(g, S->condStmt, &condition, &S->genText);
        if (status) return status;
        TagStatementSymbols(g, S->number);
        S->parsedNumber = S->number;
    } else {
        status = EvaluateSymbol(g, S->genText, &condition);
        if (status) return status;
    }
    status = finishStatementSymbols(g, S);
    if (status) return status;
    if (std::trunc(condition) == 1) return ExecuteStatement(g, S->bodyStmt);
    if (S->type == STATEMENT_IF_ELSE) return ExecuteStatement(g, S->elseStmt);
    return 0;
}

// One pass of a loop over its range variable's elements.
uint16_t runLoop(EvalGlobals *g, StmtRecord *S, const char *rangeName, const char *variable) {
    uint16_t status;
    if (!S->parsedNumber) {
        SymbolEntry *existing = nullptr;
        if (GetSymbol(g, variable, SYMBOL_VARIABLE, &existing, 0) == 0) {
            locateAt(S->loc);
            return Fail(g, ErrorClass::ParseFailure, kErrAlreadyDefined, variable);
        }
        status = static_cast<uint16_t>(ParseText(g, S->genText));
        NoteSymbolTableChange();
        if (status) return status;
        TagStatementSymbols(g, S->number);
        S->parsedNumber = S->number;
    }
    SymbolEntry *range = nullptr;
    status = GetSymbol(g, rangeName, SYMBOL_VARIABLE, &range, 0);
    if (status) return status;
    status = evaluateSymbols(symbolsOf(g, S));
    uint32_t count = status ? 0 : RangeSize(g, ValueOf(range->expr));
    while (status == 0 && count != 0) {
        // The usual loop has no symbol of its own but its range: the passes then only
        // take its mark off and put it back, and find nothing else to do.
        StatementCache *cache = statementCache(g, S);
        const bool onlyRange = cache && cache->count == 1 && cache->symbols[0] == range;
        if (onlyRange)
            range->flags &= static_cast<uint16_t>(~SYMBOL_STATEMENT_MARK);
        else if ((status = markSymbols(symbolsOf(g, S), MARK_CLEAR)))
            break;
        if ((status = setLoopVariable(g, cache, variable, nextElement(g, range)))) break;
        range->flags |= SYMBOL_STATEMENT_MARK;
        if (!onlyRange || cache->version != SymbolTableVersion())
            if ((status = finishStatementSymbols(g, S))) break;
        if ((status = ExecuteStatement(g, S->bodyStmt))) break;
        if (count == 1) {
            status = markSymbols(symbolsOf(g, S), MARK_CLEAR);
            break;
        }
        --count;
    }
    return status;
}

// for v = a to b [step c] do ... end for, for v in list do ... end for.
uint16_t executeLoop(EvalGlobals *g, StmtRecord *S) {
    char *rangeName = nullptr;
    if (int16_t status = CreateLeftHandSideStr(g, S->genText, "=", &rangeName))
        return static_cast<uint16_t>(status);
    char *variable = EVCreateStrFromStringLoc(&S->loc);
    uint16_t status = variable ? runLoop(g, S, rangeName, variable) : 0;
    FreeParseStr(variable);
    LibFree(rangeName);
    return status;
}

} // namespace

uint16_t ExecuteStatement(EvalGlobals *g, StmtRecord *S) {
    // The sequence is walked here rather than by recursion: it can be long.
    for (; S; S = S->next) {
        // An if record has no stretch of its own: its errors belong to its condition.
        bool isIf = S->type == STATEMENT_IF || S->type == STATEMENT_IF_ELSE;
        locateAt(isIf && S->condStmt ? S->condStmt->loc : S->loc);
        uint16_t status = 0;
        switch (S->type) {
        case STATEMENT_TEXT: status = executeText(g, S); break;
        case STATEMENT_IF:
        case STATEMENT_IF_ELSE: status = executeIf(g, S); break;
        case STATEMENT_COUNTED_LOOP:
        case STATEMENT_LIST_LOOP: status = executeLoop(g, S); break;
        }
        if (status) return status;
    }
    return 0;
}

// ============================================================================
// Conditions and generated variables
// ============================================================================

uint16_t EvaluateCondition(EvalGlobals *g, const StmtRecord *C, long double *value,
                           char **nameOut) {
    LibPtr<char[]> owned(copyStretch(g, C->loc));
    const char *text = owned.get();
    if (!text) return ERROR_PARSE;
    if (!HasCompareSymbol(text)) {
        locateAt(C->loc);
        return Fail(g, ErrorClass::ParseFailure, kErrIfCondition, CurrentParseLineText());
    }
    const char *name = MakeUniqueName();
    if (!fitsTempAssignment(name, text)) {
        locateAt(C->loc);
        return Fail(g, ErrorClass::ParseFailure, kErrSyntax, CurrentParseLineText());
    }
    const std::size_t prefix = std::strlen(name) + 1; // name and "="
    uint16_t status = evaluateTempAssignment(g, name, text, value, nameOut);
    if (status && g->errorCode == kErrSyntax) {
        PlaceInStretch(C->loc, prefix); // at the user's condition, not the made text
        return Fail(g, ErrorClass::ParseFailure, kErrIfStatement, nullptr);
    }
    return status;
}

uint16_t EvaluateTempExpression(EvalGlobals *g, const char *text, long double *value,
                                char **nameOut) {
    const char *name = MakeUniqueName();
    if (!fitsTempAssignment(name, text))
        return Fail(g, ErrorClass::ParseFailure, kErrSyntax, CurrentParseLineText());
    return evaluateTempAssignment(g, name, text, value, nameOut);
}

uint16_t EvaluateSymbol(EvalGlobals *g, const char *name, long double *value) {
    if (!name || !value) return static_cast<uint16_t>(ReportBadParameters("EvaluateSymbol"));
    // What EVEVALSYMBOL does, but the scratch columns that earlier statements' values
    // hold stay taken: only a program run starts them again.
    g->tooComplex = 0;
    g->traceDepth = 0;
    g->fpError = 0;
    ClearError(g);
    if (uint16_t status = analyseTable(g)) return status;
    if (uint16_t status = EvaluateNamed(g, name)) return status;
    SymbolEntry *symbol = g->currentSymbol;
    if (symbol && symbol->kind == SYMBOL_VARIABLE && symbol->expr &&
        symbol->expr->valueKind == VALUE_SCALAR) {
        *value = CellToNumber(symbol->expr->payload.cell);
        return 0;
    }
    return Fail(g, ErrorClass::ParseFailure, kErrSyntax, nullptr);
}

uint16_t HasCompareSymbol(const char *text) {
    if (!text) {
        ReportBadParameters("HasCompareSymbol");
        return 0;
    }
    for (const char *compare : {">=", "<=", "<>", ">", "<", "="})
        if (std::strstr(text, compare)) return 1;
    return 0;
}

int16_t CreateLeftHandSideStr(EvalGlobals *g, const char *text, const char *delimiter,
                              char **out) {
    if (!text || !delimiter || !out) return ReportBadParameters("CreateLeftHandSideStr");
    *out = CopyText(g, text, static_cast<uint16_t>(std::strlen(text)));
    if (!*out) return ERROR_PARSE;
    if (char *cut = std::strstr(*out, delimiter)) *cut = '\0';
    return 0;
}

// ============================================================================
// Symbol passes
// ============================================================================

void TagStatementSymbols(EvalGlobals *g, uint16_t n) {
    bool tagged = false;
    for (SymbolEntry *s = g->symbolHead; s; s = s->next)
        if ((s->kind == SYMBOL_VARIABLE || s->kind == SYMBOL_FUNCTION) && s->code == 0) {
            s->code = n;
            tagged = true;
        }
    if (tagged) NoteSymbolTableChange();
}

uint16_t EvaluateStatementSymbols(EvalGlobals *g, uint16_t n) {
    return evaluateSymbols(StatementSymbols{g, n, nullptr});
}

uint16_t MarkStatementSymbols(EvalGlobals *g, uint16_t n, StatementMarkMode mode) {
    return markSymbols(StatementSymbols{g, n, nullptr}, mode);
}

StatementCachingScope::StatementCachingScope(EvalGlobals *g) : savedContext_(caching.g),
    savedVersion_(caching.tableAnalysedAt) {
    const bool hostRunsInside = (g->traceCallback && g->traceDetail != TRACE_PROGRESS) ||
                                (g->lvalWriter && g->lvalWriter != EVPUTLVALINDW &&
                                 g->lvalWriter != NullLvalWriter);
    caching.g = FastPathsOn() && !hostRunsInside ? g : nullptr;
    caching.tableAnalysedAt = 0;
}

StatementCachingScope::~StatementCachingScope() {
    caching.g = savedContext_;
    caching.tableAnalysedAt = savedVersion_;
}
