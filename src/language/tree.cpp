// Expression tree nodes: allocation, freeing and copying by the ownership of each kind,
// generated names and text copies.
#include "language/tree.h"

#include <cstdio>
#include <cstring>

#include "errors/error_record.h"
#include "platform/platform.h"
#include "resources/xfrmw.h"
#include "support/heap.h"
#include "support/messagebox.h"

namespace {

// The unique-name counter and its last name: library-wide.
struct UniqueNameState {
    uint16_t counter = 1; // the number of the next name
    char name[8];         // the name made last
};
UniqueNameState uniqueNames;

// Walks never recurse: trees can be as deep as a 200,000-term chain. The pending nodes
// are threaded through their value slots, which neither a free nor a copy in progress
// needs, so no walk allocates.
struct PendingLink {
    ExprNode *next;
    const ExprNode *source; // copies only: the node being copied
};
static_assert(sizeof(PendingLink) <= sizeof(RangePayload));

void setLink(ExprNode *node, ExprNode *next, const ExprNode *source) {
    PendingLink link{next, source};
    std::memcpy(&node->payload, &link, sizeof link);
}

PendingLink getLink(const ExprNode *node) {
    PendingLink link;
    std::memcpy(&link, &node->payload, sizeof link);
    return link;
}

bool ownsLeft(uint16_t kind) {
    switch (kind) {
    case NODE_CONSTANT:
    case NODE_VARIABLE:
    case NODE_CALL:
    case NODE_PARAMETER:
    case NODE_BOUND_COPY:
        return false;
    default:
        return true;
    }
}

bool ownsRight(uint16_t kind) {
    switch (kind) {
    case NODE_CONSTANT:
    case NODE_VARIABLE:
    case NODE_PARAMETER:
    case NODE_BOUND_COPY:
        return false;
    default:
        return true;
    }
}

void showUnknownKind(uint16_t kind) {
    char format[80];
    char caption[40];
    char text[100];
    LoadModuleString(stringModule, kMsgUnknownNodeType, format, sizeof format);
    LoadModuleString(stringModule, kMsgError, caption, sizeof caption);
    // The format comes from a catalog: only its "%d" is filled, never by printf.
    char number[8];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(kind));
    std::size_t n = 0;
    for (const char *p = format; *p && n + 1 < sizeof text; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            for (const char *d = number; *d && n + 1 < sizeof text; ++d) text[n++] = *d;
            ++p;
        } else {
            text[n++] = *p;
        }
    }
    text[n] = '\0';
    SystemMessageBox(0, text, caption, MB_OK | MB_ICONEXCLAMATION, HELP_KEEP);
}

// A byte-for-byte copy of source, or null.
ExprNode *duplicateNode(const ExprNode *source) {
    auto *copy = LibNew<ExprNode>();
    if (copy) std::memcpy(copy, source, sizeof(ExprNode));
    return copy;
}

} // namespace

ExprNode *AllocNode(uint16_t kind) {
    auto *node = LibNew<ExprNode>();
    if (!node) return nullptr;
    node->kind = kind;
    node->valueKind = VALUE_EMPTY;
    return node;
}

void FreeExpr(ExprNode *node) {
    if (!node) return;
    setLink(node, nullptr, nullptr);
    ExprNode *pending = node;
    while (pending) {
        ExprNode *current = pending;
        pending = getLink(current).next;
        uint16_t kind = current->kind & NODE_KIND_MASK;
        if (kind == NODE_CONSTANT) {
            LibFree(current->text);
        } else {
            ExprNode *children[2] = {ownsLeft(kind) ? current->left : nullptr,
                                     ownsRight(kind) ? current->right : nullptr};
            for (ExprNode *child : children) {
                if (!child) continue;
                setLink(child, pending, nullptr);
                pending = child;
            }
        }
        LibFree(current);
    }
}

uint16_t CopyExpr(ExprNode *node, ExprNode **out) {
    *out = nullptr;
    if (!node) return 0;
    ExprNode *root = duplicateNode(node);
    if (!root) return kErrOutOfMemory;
    setLink(root, nullptr, node);
    ExprNode *pending = root;
    uint16_t status = 0;

    // Every node on the pending list is already hung on its parent; its children still
    // point into the source until it is taken off.
    auto copyChild = [&](ExprNode *&slot) {
        ExprNode *source = slot;
        slot = nullptr;
        if (!source || status) return;
        ExprNode *copy = duplicateNode(source);
        if (!copy) {
            status = kErrOutOfMemory;
            return;
        }
        slot = copy;
        setLink(copy, pending, source);
        pending = copy;
    };

    while (pending && !status) {
        ExprNode *copy = pending;
        PendingLink link = getLink(copy);
        pending = link.next;
        copy->payload = link.source->payload;
        uint16_t kind = copy->kind & NODE_KIND_MASK;
        switch (kind) {
        case NODE_CONSTANT:
            if (copy->text) {
                const char *text = copy->text;
                copy->text = nullptr;
                copy->text = CopyText(currentContext, text,
                                      static_cast<uint16_t>(std::strlen(text)));
                if (!copy->text) status = kErrOutOfMemory;
            }
            break;
        case NODE_VARIABLE:
        case NODE_PARAMETER:
            break;
        case NODE_CALL:
            copyChild(copy->right);
            break;
        default:
            if (HasTwoSubtrees(kind)) {
                copyChild(copy->left);
                copyChild(copy->right);
                break;
            }
            copy->left = nullptr;
            copy->right = nullptr;
            showUnknownKind(kind);
            status = kErrInternal;
            break;
        }
    }

    if (status) {
        // Cut what is still waiting from the source before freeing the copy.
        for (ExprNode *rest = pending; rest;) {
            ExprNode *next = getLink(rest).next;
            rest->left = nullptr;
            rest->right = nullptr;
            rest = next;
        }
        FreeExpr(root);
        return status;
    }
    *out = root;
    return 0;
}

const char *MakeUniqueName() {
    std::snprintf(uniqueNames.name, sizeof uniqueNames.name, "_%u",
                  static_cast<unsigned>(uniqueNames.counter));
    ++uniqueNames.counter;
    return uniqueNames.name;
}

char *CopyText(EvalGlobals *g, const char *text, uint16_t length) {
    auto *copy = LibNew<char>(static_cast<std::size_t>(length) + 1);
    if (!copy) {
        Fail(g, ErrorClass::ParseFailure, kErrOutOfMemory, nullptr);
        return nullptr;
    }
    std::memcpy(copy, text, length);
    return copy;
}
