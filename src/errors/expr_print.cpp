// Expression printing: a tree back into source text (EVBUILDEXPRSTR) and its shape dump
// into an open file (EVPRINTEXPR). One walk serves both; a sink says where pieces go.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "eval/values.h"
#include "platform/files.h"
#include "support/number_format.h"
#include "xfrm.h"

namespace {

// Where the pieces of a walk go, and the few places the two outputs differ.
struct Sink {
    bool dump; // EVPRINTEXPR's form

    // EVBUILDEXPRSTR: the caller's buffer and the characters still free in it.
    char *out;
    std::size_t used;
    std::size_t free;

    // EVPRINTEXPR: the open file.
    FileHandle file;
};

// Formatted pieces of the dump are built here before they are written.
char pieceBuffer[128];

void writeText(Sink &sink, const char *text, std::size_t length) {
    if (sink.dump) {
        WriteFileHandle(sink.file, text, static_cast<uint32_t>(length)); // failures unreported
        return;
    }
    if (sink.free == 0) return;
    std::size_t count = length < sink.free ? length : sink.free;
    std::memcpy(sink.out + sink.used, text, count);
    sink.used += count;
    sink.out[sink.used] = '\0';
    sink.free -= length < sink.free ? length : sink.free;
}

void writeText(Sink &sink, const char *text) { writeText(sink, text, std::strlen(text)); }

// Single characters go to the file one byte at a time.
void writeChar(Sink &sink, char c) { writeText(sink, &c, 1); }

// A piece formatted into the shared buffer.
template <typename... Args> void writeFormatted(Sink &sink, const char *format, Args... args) {
    int length = std::snprintf(pieceBuffer, sizeof pieceBuffer, format, args...);
    if (length <= 0) return;
    std::size_t written = static_cast<std::size_t>(length);
    writeText(sink, pieceBuffer, written < sizeof pieceBuffer ? written : sizeof pieceBuffer - 1);
}

// The old runtime's conversion to a long: through a 64-bit integer (the integer
// indefinite beyond it, or for not-a-number), keeping the low 32 bits.
int32_t toInt32(long double v) {
    int64_t wide = INT64_MIN;
    if (v >= -0x1p63L && v < 0x1p63L) wide = static_cast<int64_t>(v);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

void writeNumber(Sink &sink, const DwCell &cell) {
    long double v = _DWGETNUMERICREPRESENTATION(cell);
    if (sink.dump) {
        long double whole = std::floor(v);
        writeFormatted(sink, "%" PRId32 ".%03" PRId32, toInt32(whole),
                       toInt32((v - whole) * 1000));
        return;
    }
    char text[20];
    FormatNumber(v, text, sizeof text, 10, TinyAsZero);
    writeText(sink, text);
}

void writeConstant(Sink &sink, ExprNode *node) {
    if (IsStringConstant(node)) {
        writeText(sink, node->text);
        writeChar(sink, '"');
        return;
    }
    if (IsSingleValue(&node->range)) {
        DwCell cell = node->payload.cell;
        if (node->valueKind != VALUE_SCALAR) EVINDEXEDGETNUM(&node->range, 0, 0, &cell);
        writeNumber(sink, cell);
        return;
    }
    writeFormatted(sink, "{range(%u)}", static_cast<unsigned>(EVRANGESIZE32(&node->range)));
}

void writeName(Sink &sink, const SymbolEntry *symbol) {
    if (sink.dump) {
        writeText(sink, "ID");
        return;
    }
    if (symbol && symbol->name) writeText(sink, symbol->name);
}

void walk(Sink &sink, ExprNode *node);

void writeBinary(Sink &sink, ExprNode *node, char op) {
    walk(sink, node->left);
    writeChar(sink, op);
    walk(sink, node->right);
}

// "left" and, when there is a next cell, "," and the rest of the list.
void writeListCells(Sink &sink, ExprNode *node) {
    walk(sink, node->left);
    if (node->right) {
        writeChar(sink, ',');
        walk(sink, node->right);
    }
}

void walk(Sink &sink, ExprNode *node) {
    if (!node) return;
    const bool parenthesised = node->kind & NODE_PARENTHESISED;
    const unsigned kind = node->kind & NODE_KIND_MASK;
    if (parenthesised) writeChar(sink, '(');
    switch (kind) {
    case NODE_CONSTANT: writeConstant(sink, node); break;
    case NODE_VARIABLE: writeName(sink, node->symbol); break;
    case NODE_PARAMETER:
        if (sink.dump) writeText(sink, "parm ");
        writeName(sink, node->symbol);
        break;
    case NODE_CALL:
        if (!sink.dump && node->symbol && node->symbol->name) writeText(sink, node->symbol->name);
        writeChar(sink, '(');
        walk(sink, node->right);
        writeChar(sink, ')');
        break;
    case NODE_ARG_LIST: writeListCells(sink, node); break;
    case NODE_LOGICAL: writeBinary(sink, node, static_cast<char>(node->opCode & 0xFF)); break;
    case NODE_ADD: writeBinary(sink, node, '+'); break;
    case NODE_SUBTRACT: writeBinary(sink, node, '-'); break;
    case NODE_MULTIPLY: writeBinary(sink, node, '*'); break;
    case NODE_DIVIDE: writeBinary(sink, node, '/'); break;
    case NODE_POWER: writeBinary(sink, node, '^'); break;
    case NODE_NEGATE:
        writeChar(sink, '-');
        walk(sink, node->right);
        break;
    case NODE_INDEX:
        walk(sink, node->left);
        writeChar(sink, '[');
        walk(sink, node->right);
        writeChar(sink, ']');
        break;
    case NODE_LIST:
        writeChar(sink, '{');
        writeListCells(sink, node);
        writeChar(sink, '}');
        break;
    default: // children of an unknown kind are not visited
        if (sink.dump) {
            writeChar(sink, '<');
            writeFormatted(sink, "%d?", static_cast<int>(kind));
            writeChar(sink, '>');
        } else {
            writeFormatted(sink, "<?%d?>", static_cast<int>(kind));
        }
        break;
    }
    if (parenthesised) writeChar(sink, ')');
}

} // namespace

char *EVBUILDEXPRSTR(ExprNode *node, char *out, uint16_t size) {
    if (!out || size == 0) return out;
    out[0] = '\0';
    Sink sink{};
    sink.out = out;
    sink.free = size - 1u;
    walk(sink, node);
    return out;
}

void EVPRINTEXPR(ExprNode *node, uint16_t file) {
    Sink sink{};
    sink.dump = true;
    sink.file = file;
    walk(sink, node);
}
