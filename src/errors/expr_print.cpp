// Expression printing: a tree back into source text (EVBUILDEXPRSTR) and its shape dump
// into an open file (EVPRINTEXPR). One walk serves both; a sink says where pieces go.
// The walk keeps its own stack, so no tree is too deep for it, and source text stops
// as soon as the caller's buffer is full.
#include "errors/expr_print.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/files.h"

namespace {

ConstantPrinter constantPrinter = nullptr; // registered by the value layer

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

// Source text has nothing more to say once its buffer is full.
bool full(const Sink &sink) { return !sink.dump && sink.free == 0; }

void writeText(Sink &sink, const char *text, std::size_t length) {
    if (sink.dump) {
        WriteFileHandle(sink.file, text, static_cast<uint32_t>(length)); // failures unreported
        return;
    }
    std::size_t count = length < sink.free ? length : sink.free;
    std::memcpy(sink.out + sink.used, text, count);
    sink.used += count;
    sink.out[sink.used] = '\0';
    sink.free -= count;
}

void writePiece(void *sink, const char *text, std::size_t length) {
    writeText(*static_cast<Sink *>(sink), text, length);
}

void writeText(Sink &sink, const char *text) { writeText(sink, text, std::strlen(text)); }

// Single characters go to the file one byte at a time.
void writeChar(Sink &sink, char c) { writeText(sink, &c, 1); }

void writeFormatted(Sink &sink, const char *format, int number) {
    char piece[32];
    int length = std::snprintf(piece, sizeof piece, format, number);
    if (length > 0) writeText(sink, piece, static_cast<std::size_t>(length));
}

void writeName(Sink &sink, const SymbolEntry *symbol) {
    if (sink.dump) {
        writeText(sink, "ID");
        return;
    }
    if (symbol && symbol->name) writeText(sink, symbol->name);
}

// One step of the walk: a node still to visit, or a single character to write after
// the pieces before it.
struct Step {
    ExprNode *node;
    char c;
};

// The steps of one node, in writing order, with the node's own leading pieces written
// at once. Children are pushed as steps, so nothing recurses.
class Walk {
public:
    explicit Walk(Sink &sink) : sink_(sink) {}

    // False when the stack could not grow; what was written so far stays.
    bool run(ExprNode *root) {
        if (!push({root, 0})) return false;
        while (!steps_.empty() && !full(sink_)) {
            Step step = steps_.back();
            steps_.pop_back();
            if (!step.node) {
                if (step.c) writeChar(sink_, step.c);
                continue;
            }
            if (!visit(step.node)) return false;
        }
        return true;
    }

private:
    bool push(Step step) {
        try {
            steps_.push_back(step);
            return true;
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    bool later(char c) { return push({nullptr, c}); }
    bool later(ExprNode *node) { return !node || push({node, 0}); }

    // Left, op, right: pushed in reverse so that left comes off first.
    bool binary(ExprNode *node, char op) {
        return later(node->right) && later(op) && later(node->left);
    }
    // "left" and, when there is a next cell, "," and the rest of the list.
    bool listCells(ExprNode *node) {
        if (node->right && !(later(node->right) && later(','))) return false;
        return later(node->left);
    }

    bool visit(ExprNode *node) {
        const bool parenthesised = node->kind & NODE_PARENTHESISED;
        const unsigned kind = node->kind & NODE_KIND_MASK;
        if (parenthesised) {
            writeChar(sink_, '(');
            if (!later(')')) return false;
        }
        switch (kind) {
        case NODE_CONSTANT:
            if (constantPrinter) constantPrinter(node, sink_.dump, writePiece, &sink_);
            else writeChar(sink_, '?');
            return true;
        case NODE_VARIABLE: writeName(sink_, node->symbol); return true;
        case NODE_PARAMETER:
            if (sink_.dump) writeText(sink_, "parm ");
            writeName(sink_, node->symbol);
            return true;
        case NODE_CALL:
            if (!sink_.dump && node->symbol && node->symbol->name)
                writeText(sink_, node->symbol->name);
            writeChar(sink_, '(');
            return later(')') && later(node->right);
        case NODE_ARG_LIST: return listCells(node);
        case NODE_LOGICAL: return binary(node, static_cast<char>(node->opCode & 0xFF));
        case NODE_ADD: return binary(node, '+');
        case NODE_SUBTRACT: return binary(node, '-');
        case NODE_MULTIPLY: return binary(node, '*');
        case NODE_DIVIDE: return binary(node, '/');
        case NODE_POWER: return binary(node, '^');
        case NODE_NEGATE:
            writeChar(sink_, '-');
            return later(node->right);
        case NODE_INDEX: return later(']') && later(node->right) && later('[') && later(node->left);
        case NODE_LIST:
            writeChar(sink_, '{');
            return later('}') && listCells(node);
        default: // children of an unknown kind are not visited
            if (sink_.dump) {
                writeChar(sink_, '<');
                writeFormatted(sink_, "%d?", static_cast<int>(kind));
                writeChar(sink_, '>');
            } else {
                writeFormatted(sink_, "<?%d?>", static_cast<int>(kind));
            }
            return true;
        }
    }

    Sink &sink_;
    std::vector<Step> steps_;
};

} // namespace

void SetConstantPrinter(ConstantPrinter printer) { constantPrinter = printer; }

char *EVBUILDEXPRSTR(ExprNode *node, char *out, uint16_t size) {
    if (!out || size == 0) return out;
    out[0] = '\0';
    Sink sink{};
    sink.out = out;
    sink.free = size - 1u;
    Walk(sink).run(node);
    return out;
}

void EVPRINTEXPR(ExprNode *node, uint16_t file) {
    Sink sink{};
    sink.dump = true;
    sink.file = file;
    Walk(sink).run(node);
}
