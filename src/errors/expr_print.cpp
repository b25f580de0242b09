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

// What is left to do above the node being visited: write one character, if any, then
// visit a node, if any.
struct Step {
    ExprNode *node;
    char c;
};

// The walk: a node's leading pieces are written when it is visited, what follows its
// first child is pushed as steps, and the first child is visited next. Nothing recurses,
// and a left-leaning chain (a sum of many terms) costs one step a level.
class Walk {
public:
    // The stack is kept from walk to walk: a trace prints every node it enters, and a
    // deep tree would otherwise grow a large stack anew each time.
    explicit Walk(Sink &sink) : sink_(sink), steps_(keptSteps) { steps_.clear(); }

    // Stops when the stack cannot grow; what was written so far stays.
    void run(ExprNode *node) {
        for (;;) {
            while (node && !full(sink_) && !failed_) node = visit(node);
            if (steps_.empty() || full(sink_) || failed_) return;
            Step step = steps_.back();
            steps_.pop_back();
            if (step.c) writeChar(sink_, step.c);
            node = step.node;
        }
    }

private:
    // Every step writes a character, so source text never reaches the steps below the
    // top `free` ones: they are dropped, and a deep tree keeps only what it can print.
    void push(ExprNode *node, char c) {
        try {
            steps_.push_back({node, c});
        } catch (const std::bad_alloc &) {
            failed_ = true;
            return;
        }
        const std::size_t keep = sink_.free + 1;
        if (!sink_.dump && steps_.size() > 2 * keep)
            steps_.erase(steps_.begin(), steps_.end() - static_cast<std::ptrdiff_t>(keep));
    }

    // "first", then for a next cell "," and the rest of the list.
    ExprNode *listCells(ExprNode *node) {
        if (node->right) push(node->right, ',');
        return node->left;
    }

    // Writes the node's leading pieces; returns the child to visit next.
    ExprNode *visit(ExprNode *node) {
        const unsigned kind = node->kind & NODE_KIND_MASK;
        if (node->kind & NODE_PARENTHESISED) {
            writeChar(sink_, '(');
            push(nullptr, ')');
        }
        switch (kind) {
        case NODE_CONSTANT:
            if (constantPrinter) constantPrinter(node, sink_.dump, writePiece, &sink_);
            else writeChar(sink_, '?');
            return nullptr;
        case NODE_VARIABLE: writeName(sink_, node->symbol); return nullptr;
        case NODE_PARAMETER:
            if (sink_.dump) writeText(sink_, "parm ");
            writeName(sink_, node->symbol);
            return nullptr;
        case NODE_CALL:
            if (!sink_.dump && node->symbol && node->symbol->name)
                writeText(sink_, node->symbol->name);
            writeChar(sink_, '(');
            push(nullptr, ')');
            return node->right;
        case NODE_ARG_LIST: return listCells(node);
        case NODE_LOGICAL: push(node->right, static_cast<char>(node->opCode & 0xFF)); return node->left;
        case NODE_ADD: push(node->right, '+'); return node->left;
        case NODE_SUBTRACT: push(node->right, '-'); return node->left;
        case NODE_MULTIPLY: push(node->right, '*'); return node->left;
        case NODE_DIVIDE: push(node->right, '/'); return node->left;
        case NODE_POWER: push(node->right, '^'); return node->left;
        case NODE_NEGATE:
            writeChar(sink_, '-');
            return node->right;
        case NODE_INDEX:
            push(nullptr, ']');
            push(node->right, '[');
            return node->left;
        case NODE_LIST:
            writeChar(sink_, '{');
            push(nullptr, '}');
            return listCells(node);
        default: // children of an unknown kind are not visited
            if (sink_.dump) {
                writeChar(sink_, '<');
                writeFormatted(sink_, "%d?", static_cast<int>(kind));
                writeChar(sink_, '>');
            } else {
                writeFormatted(sink_, "<?%d?>", static_cast<int>(kind));
            }
            return nullptr;
        }
    }

    static thread_local std::vector<Step> keptSteps;

    Sink &sink_;
    std::vector<Step> &steps_;
    bool failed_ = false;
};

thread_local std::vector<Step> Walk::keptSteps;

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
