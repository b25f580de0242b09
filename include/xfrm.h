/* xfrm.h - the transform language library: records and exported functions.
 *
 * A host opens a transform context, prepares it for scalars or for a worksheet, hands
 * transform text to the parser, analyses, evaluates, reads errors and closes the context.
 * Every call acts on the context selected with EVSETTFCONTEXT. Integers are 16-bit, reals
 * are 80-bit extended (long double), texts are 8-bit and zero-terminated.
 *
 * Rows are 32-bit inside: a worksheet may hold up to DW_MAX_ROWS_WIDE rows. The classic
 * exports keep their 16-bit rows and counts; the "Wide twins" section below gives the
 * same calls with 32-bit ones for worksheets longer than 32767 rows.
 */
#ifndef XFRM_H
#define XFRM_H

#include <stdint.h>
#include <stdio.h>

#include "dw.h"

#ifdef __cplusplus
extern "C" {
#endif

#define XFRM_API __attribute__((visibility("default")))
/* Opens a record with unnamed unions and structs, which keep the field names short for
 * every walk: C99 and ISO C++ have none, and GCC and Clang take them without a -pedantic
 * warning in a declaration marked as an extension. */
#define XFRM_UNNAMED_MEMBERS __extension__

typedef uint16_t WindowHandle; /* a window of the platform layer; 0 = none */

/* ---- Value descriptor: the first 36 bytes of every ExprNode ----
 * Rows are 32-bit, so a column or block reaches up to DW_MAX_ROWS_WIDE rows; columns stay
 * 16-bit (at most DW_MAX_COLUMNS). */

/* Value kinds of a RangeRef. */
enum {
    VALUE_EMPTY = -1,
    VALUE_SCALAR = 0,
    VALUE_WORKSHEET_COLUMN = 1,
    VALUE_SCRATCH_COLUMN = 2,
    VALUE_WORKSHEET_BLOCK = 3,
    VALUE_SCRATCH_BLOCK = 4
};

typedef struct ColumnRange {
    uint16_t column;
    uint32_t firstRow;
    uint32_t endRow;  /* one past the last element; where the next element goes */
    uint32_t readRow; /* the next element to read */
    uint16_t unused[2];
} ColumnRange;

typedef struct BlockRange {
    uint16_t firstColumn;
    uint32_t firstRow;
    uint16_t endColumn;
    uint32_t endRow;
    uint16_t writeColumn;
    uint32_t writeRow;
    uint16_t readColumn;
    uint32_t readRow;
} BlockRange;

typedef union RangePayload {
    DwCell cell;        /* VALUE_SCALAR */
    ColumnRange column; /* VALUE_WORKSHEET_COLUMN, VALUE_SCRATCH_COLUMN */
    BlockRange block;   /* VALUE_WORKSHEET_BLOCK, VALUE_SCRATCH_BLOCK */
} RangePayload;

typedef struct RangeRef {
    uint16_t tag;      /* the node kind when this is a node; 0 otherwise */
    int16_t valueKind; /* VALUE_EMPTY ... VALUE_SCRATCH_BLOCK */
    RangePayload payload;
} RangeRef;

/* ---- Expression trees ---- */

struct ExprNode;
struct SymbolEntry;

/* A built-in function: the first argument-list node in, a status out, the result built in
 * the value slot of that argument-list node. */
typedef uint16_t (*BuiltinHandler)(struct ExprNode *args);

/* Node kinds (low 15 bits of ExprNode.kind). ORDER: fixed numbers, tested by every walk. */
enum {
    NODE_CONSTANT = 128,   /* number or quoted text; left = source text, owned */
    NODE_VARIABLE = 129,   /* symbol reference; left = SymbolEntry, right = cached expression */
    NODE_CALL = 133,       /* function call; left = SymbolEntry, right = argument list, extra = handler */
    NODE_ARG_LIST = 134,   /* one argument; left = expression, right = next cell, extra = call node */
    NODE_LOGICAL = 135,    /* comparison or logical operator; extra = operator code */
    NODE_ADD = 138,
    NODE_SUBTRACT = 139,
    NODE_MULTIPLY = 140,
    NODE_DIVIDE = 141,
    NODE_POWER = 142,
    NODE_NEGATE = 143,     /* unary minus; right = operand */
    NODE_PARAMETER = 148,  /* parameter reference; left = SymbolEntry */
    NODE_INDEX = 149,      /* left[right] */
    NODE_LIST = 150,       /* {a, b, ...}; left = first element, right = next argument-list cell */
    NODE_BOUND_COPY = 156  /* copy made for a user-function call; owns nothing */
};
#define NODE_PARENTHESISED 0x8000u
#define NODE_KIND_MASK 0x7FFFu

/* Operator codes of NODE_LOGICAL. */
enum {
    OP_NOT_EQUAL = 35,
    OP_AND = 38,
    OP_LESS = 60,
    OP_EQUAL = 61,
    OP_GREATER = 62,
    OP_OR = 124,
    OP_NOT = 126,
    OP_GREATER_EQUAL = 242,
    OP_LESS_EQUAL = 243
};

XFRM_UNNAMED_MEMBERS typedef struct ExprNode {
    union {
        RangeRef range; /* the node seen as its value descriptor */
        struct {
            uint16_t kind;     /* node kind; bit 15: written in parentheses */
            int16_t valueKind; /* the value slot: kind ... */
            RangePayload payload; /* ... and payload */
        };
    };
    union {
        struct ExprNode *left;       /* first child */
        struct SymbolEntry *symbol;  /* NODE_VARIABLE, NODE_CALL, NODE_PARAMETER */
        char *text;                  /* NODE_CONSTANT: source text, null if made from a value */
    };
    union {
        struct {
            union {
                struct ExprNode *right;      /* second child, argument list, next list cell */
                struct ExprNode *cachedExpr; /* NODE_VARIABLE: the symbol's expression */
            };
            union {
                uint32_t opCode;            /* NODE_LOGICAL */
                BuiltinHandler handler;     /* NODE_CALL of a built-in; null for a user function */
                struct ExprNode *callNode;  /* NODE_ARG_LIST: the call it belongs to */
                void *extraWord;
            };
        };
        long double number; /* NODE_CONSTANT */
    };
} ExprNode;

/* ---- Symbol table ---- */

enum {
    SYMBOL_VARIABLE = 129,
    SYMBOL_FUNCTION = 133,
    SYMBOL_BINDING = 134,
    SYMBOL_BUILTIN = 240
};

enum {
    SYMBOL_FORMAL_PARAMETER = 0x0100,
    SYMBOL_SCOPE_MARK = 0x0200,
    SYMBOL_PARAMETER_BINDING = 0x0400,
    SYMBOL_STATEMENT_MARK = 0x1000,
    SYMBOL_VALUE_CURRENT = 0x2000,
    SYMBOL_REFERENCED = 0x4000
};

XFRM_UNNAMED_MEMBERS typedef struct SymbolEntry {
    struct SymbolEntry *next;
    uint16_t flags;
    uint16_t kind;
    char *name;
    ExprNode *expr; /* variable: definition; function: body; binding: bound value */
    union {
        ExprNode *lval;   /* variable: where the value is written */
        ExprNode *params; /* function: first argument-list cell of the formal parameters */
    };
    uint16_t code; /* statement number (statement language) or the host's own */
} SymbolEntry;

/* A stretch of the parse buffer. */
typedef struct StringLoc {
    uint16_t startLine;
    uint16_t startOffset;
    uint16_t endLine;
    uint16_t endOffset;
} StringLoc;

/* A text as an array of line pointers ended by a null entry. */
typedef char **StrList;

/* Registered callbacks. */
typedef uint16_t (*LvalWriter)(SymbolEntry *symbol);
/* node or value traced; depth on entry, its negation on exit, 0 while values are stored.
 * Returns non-zero to stop the evaluation. */
typedef int16_t (*TraceCallback)(void *traced, int16_t code);

/* Error classes; the value is also the message id of the class name. */
enum {
    ERROR_WARNING = 0,
    ERROR_PARSE = 1,
    ERROR_ANALYZER = 2,
    ERROR_EVALUATOR = 3,
    ERROR_GENERAL = 4,
    ERROR_UNKNOWN = 5
};

/* Angle units of EVSETTRIGUNITS. */
enum { TRIG_DEGREES = 90, TRIG_GRADS = 100, TRIG_RADIANS = 314 };

/* ---- Set-up ---- */
XFRM_API uint16_t EVINITEVAL(uint16_t, uint16_t, uint16_t);
XFRM_API uint16_t EVSHUTDOWNEVAL(uint16_t);
XFRM_API uint16_t EVCLEANUP(void);
XFRM_API uint16_t EVSETUPFORSCALARS(void);
XFRM_API uint16_t EVSETUPFORDW(uint16_t columns, uint16_t rows, DwHandle worksheet);
XFRM_API uint16_t EVSETLVALFUNC(LvalWriter writer);
XFRM_API uint16_t EVSETTRACEFUNC(TraceCallback callback);
XFRM_API int16_t WEP(int16_t);

/* ---- Contexts ---- */
XFRM_API uint16_t EVOPENTFCONTEXT(uint16_t *idOut, uint16_t owner, uint16_t flags);
XFRM_API uint16_t EVSETTFCONTEXT(WindowHandle window, uint16_t contextId);
XFRM_API uint16_t EVRELEASETFCONTEXT(uint16_t contextId);
XFRM_API uint16_t EVCLOSETFCONTEXT(uint16_t contextId, uint16_t unused);

/* ---- Trees and symbols ---- */
XFRM_API ExprNode *EVCOPYNEWEXPR(ExprNode *node);
XFRM_API uint16_t EVGETSYMBOL(const char *name, uint16_t kind, SymbolEntry **out, uint16_t options);
XFRM_API uint16_t EVGETNEXTSYMBOL(SymbolEntry **cursor);
XFRM_API uint16_t EVGETSYMBOLCODE(SymbolEntry *entry);
XFRM_API uint16_t EVSETSYMBOLCODE(SymbolEntry *entry, uint16_t code);
XFRM_API uint16_t EVDEFINESYMBOL(const char *name, uint16_t kind, SymbolEntry **out);
XFRM_API uint16_t EVKILLSYMBOLTABLE(void);
XFRM_API uint16_t EVPRINTSYMBOLTABLE(uint16_t, uint16_t);

/* ---- Parsing ---- */
XFRM_API int16_t EVPARSE(StrList lines, int16_t unused);
XFRM_API uint16_t EVGETPARSEOFFSET(void);
XFRM_API uint16_t EVSETPARSEOFFSET(uint16_t offset);
XFRM_API int16_t EVPARSEMULTILINESTRING(const char *text);
XFRM_API int16_t EVPARSEMANYSTRINGS(StringLoc *location);

/* ---- Evaluation ---- */
XFRM_API int16_t EVSETTRACEFREQ(int16_t frequency);
/* What the trace callback wants: every node entered and left and every paced value
 * (TRACE_EVERY_NODE, a new context's setting), or only to be asked now and then whether
 * to stop, with the value being stored (TRACE_PROGRESS): the library may then compute
 * whole blocks of rows between two calls. 0, or 3 for another value (nothing changes). */
#define TRACE_EVERY_NODE 0
#define TRACE_PROGRESS 1
XFRM_API uint16_t EVSETTRACEDETAIL(uint16_t detail);
XFRM_API uint16_t EVANALYSETABLE(void);
XFRM_API uint16_t EVEVALSYMBOL(const char *name);
XFRM_API uint16_t EVEVALVARIABLE(const char *name, long double *valueOut);
XFRM_API uint16_t EVSETVARIABLE(const char *name, long double value);

/* ---- Values ---- */
XFRM_API uint16_t EVRANGESIZE(RangeRef *range);
XFRM_API uint16_t EVINITRANGE(RangeRef *range, uint16_t count, long double value);
XFRM_API DwCell *EVINDEXEDGETNUM(RangeRef *range, uint16_t columnOffset, uint16_t rowOffset, DwCell *out);
XFRM_API uint16_t EVINDEXEDPUTNUMBER(RangeRef *range, uint16_t columnOffset, uint16_t rowOffset, DwCell cell);
XFRM_API long double _DWGETNUMERICREPRESENTATION(DwCell cell);
XFRM_API DwCell *_DWGETDWREPRESENTATION(long double x);
XFRM_API DwCell *DWGETDWFORM(long double x, DwCell *out);

/* ---- Worksheet ---- */
XFRM_API uint16_t EVPUTLVALINDW(SymbolEntry *symbol);
XFRM_API int16_t EVSETNEXTCOLUMN(int16_t column);

/* ---- Built-ins ---- */
XFRM_API uint16_t EVSETTRIGUNITS(uint16_t units);
XFRM_API int16_t EVGETFPERROR(void);
XFRM_API int16_t EVSETFPERROR(int16_t code);

/* ---- Errors ---- */
XFRM_API int16_t EVFLAGERROR(int16_t errorClass, uint16_t code, const char *text);
XFRM_API int16_t EVAPPFLAGERROR(int16_t errorClass, uint16_t code, const char *text);
XFRM_API int16_t EVEXAMINEERROR(int16_t *classOut, uint16_t *codeOut, const char **textOut);
XFRM_API int16_t EVERRORMESSAGE(const char **classTextOut, const char **messageOut, const char **argTextOut);
XFRM_API int16_t EVGETERRORVALUES(int16_t *classOut, uint16_t *codeOut,
                                  char *classText, uint16_t classTextSize,
                                  char *messageText, uint16_t messageTextSize,
                                  char *argText, uint16_t argTextSize);
XFRM_API int16_t EVPARSEERRORLOC(uint16_t *lineOut, uint16_t *columnOut);
XFRM_API uint16_t EVSHOWERROR(void);

/* ---- Printing ---- */
XFRM_API char *EVBUILDEXPRSTR(ExprNode *node, char *out, uint16_t size);
XFRM_API void EVPRINTEXPR(ExprNode *node, uint16_t file);

/* ---- Wide twins: 32-bit rows and counts, for worksheets beyond 32767 rows ----
 * Each behaves exactly as the classic export it is named after, with rows, row offsets
 * and counts of 32 bits. A classic export that would have to report a figure it cannot
 * carry fails instead: EVRANGESIZE answers 0 and records (3, 33812, "EVRANGESIZE") for a
 * value of more than 65535 elements, EVSETNEXTCOLUMN answers 32767 for an allocator past
 * the last column. EVSETUPFORDW32 records (3, 33811, "EVSETUPFORDW32") and returns 3 for
 * more than DW_MAX_ROWS_WIDE rows. */
XFRM_API uint16_t EVSETUPFORDW32(uint16_t columns, uint32_t rows, DwHandle worksheet);
XFRM_API uint32_t EVRANGESIZE32(RangeRef *range);
XFRM_API uint16_t EVINITRANGE32(RangeRef *range, uint32_t count, long double value);
XFRM_API DwCell *EVINDEXEDGETNUM32(RangeRef *range, uint16_t columnOffset, uint32_t rowOffset,
                                   DwCell *out);
XFRM_API uint16_t EVINDEXEDPUTNUMBER32(RangeRef *range, uint16_t columnOffset,
                                       uint32_t rowOffset, DwCell cell);
XFRM_API int32_t EVSETNEXTCOLUMN32(int32_t column);
/* The worksheet window's size query (message XFRM_WORKSHEET_QUERY) packs columns and rows
 * into 16 bits each (selector 117). A window of a longer worksheet also answers selector
 * XFRM_QUERY_ROWS with its number of rows, all 32 bits (0 = not answered: the library
 * then takes the 16-bit figure). */
#define XFRM_WORKSHEET_QUERY 0x0D00
#define XFRM_QUERY_ROWS 121

/* ---- Statement language (beyond the classic export list, for hosts without the editor) ---- */
XFRM_API uint16_t ExecuteTransformText(StrList lines);
/* Checks a transform without running it. Each error found is recorded in the error record
 * and handed to report (placed: 1 when EVPARSEERRORLOC points at it) before checking goes
 * on; the symbol table keeps what was parsed (EVCLEANUP empties it). Returns the number of
 * errors found. */
typedef void (*CheckReport)(int16_t placed, void *user);
XFRM_API uint16_t EVCHECKTRANSFORMTEXT(StrList lines, CheckReport report, void *user);

/* ---- Tools ---- */

/* Starts the tools (1) or refuses them (0, after a box) when the worksheet library is older
 * than 0.90. Counted: only the first call loads the language library and starts the
 * worksheet library. */
XFRM_API uint16_t INITTRANSFORMS(uint16_t word);
/* Closes the owner's contexts (each asking to save first), and at the last call stops the
 * worksheet library and releases the language library. 0. */
XFRM_API uint16_t SHUTDOWNTRANSFORMS(uint16_t owner);
/* Runs the "User-Defined Transform" editor for a context as a modal dialog owned by
 * ownerWindow, executing against worksheetWindow; help topic helpHigh:helpLow. 0. */
XFRM_API uint16_t EVTFEDITDIALOG(uint16_t contextId, WindowHandle ownerWindow,
                                 WindowHandle worksheetWindow, uint16_t helpTopicHigh,
                                 uint16_t helpTopicLow, uint16_t unused1, uint16_t unused2);
/* Offers to save a context's modified transform: 0, or 33825 when the user cancelled or
 * the save failed (33832 for an id that names no context). */
XFRM_API uint16_t EVQUERYSAVE(uint16_t contextId);
/* The dialog procedures of the editor and the trace dialog, the procedure put in front of
 * the editor's edit control, and the Open dialog's hook: window procedures that answer
 * non-zero for a message they handled. */
XFRM_API int32_t TFEDITDLGPROC(WindowHandle dialog, uint16_t message, uint16_t wParam,
                               int32_t lParam);
XFRM_API int32_t EDITPROC(WindowHandle edit, uint16_t message, uint16_t wParam, int32_t lParam);
XFRM_API int32_t TRACEDLGPROC(WindowHandle dialog, uint16_t message, uint16_t wParam,
                              int32_t lParam);
XFRM_API int32_t GFNHOOKFUNC(WindowHandle dialog, uint16_t message, uint16_t wParam,
                             int32_t lParam);

/* The version question: major << 16 | minor of the library (of the language library once
 * one is loaded). target: 0 for the number only, a window (below 0x10000) whose text
 * becomes the version text, or a buffer of XFRM_VERSION_TEXT_SIZE characters for it;
 * lengthOut, when given, receives the text's length. */
#define XFRM_VERSION_TEXT_SIZE 128
XFRM_API uint32_t IDENTIFYDLLVERSION(uintptr_t target, uint16_t *lengthOut);

/* Beyond the classic export list, for hosts without the editor. */
/* Makes window the current context's worksheet window, which answers the private size and
 * data-handle queries (message 0x0D00). 0, or 33832 without a context. */
XFRM_API uint16_t EVSETWORKSHEETWINDOW(WindowHandle window);
/* Reads a transform file (*.xfm) into textOut (textSize bytes, NUL-terminated; 65536 always
 * suffice) and sets the current context's angle unit from its header. 0, 33794, 33823
 * (too large), 33824 (disk error), 33827 (cannot be opened), 33831 (not a transform file)
 * or 33832 without a context; nothing is recorded in the error record. */
XFRM_API uint16_t EVREADTRANSFORMFILE(const char *fileName, char *textOut, uint32_t textSize,
                                      uint32_t *lengthOut);
/* Writes text as a transform file with the current context's angle unit. 0, 33824 (after
 * a message box owned by owner when the file cannot be created) or 33832. */
XFRM_API uint16_t EVWRITETRANSFORMFILE(WindowHandle owner, const char *text,
                                       const char *fileName);

#ifdef __cplusplus
}
#endif

#endif /* XFRM_H */
