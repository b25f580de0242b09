// The text of a constant node for expression printing: numbers in the two forms of the
// printer, text constants as written, other values by their element count.
#include "eval/constant_text.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "eval/values.h"
#include "support/number_format.h"

namespace {

// The old runtime's conversion to a long: through a 64-bit integer (the integer
// indefinite beyond it, or for not-a-number), keeping the low 32 bits.
int32_t toInt32(long double v) {
    int64_t wide = INT64_MIN;
    if (v >= -0x1p63L && v < 0x1p63L) wide = static_cast<int64_t>(v);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

// A text constant, also one written in parentheses: its text begins with the quote.
bool isTextConstant(const ExprNode *node) {
    return (node->kind & NODE_KIND_MASK) == NODE_CONSTANT && node->text && node->text[0] == '"';
}

} // namespace

void PrintConstant(const ExprNode *node, bool dump, PieceWriter write, void *sink) {
    char piece[64];
    if (isTextConstant(node)) {
        write(sink, node->text, std::strlen(node->text));
        write(sink, "\"", 1);
        return;
    }
    int length = 0;
    if (IsSingleValue(&node->range)) {
        DwCell cell = node->payload.cell;
        if (node->valueKind != VALUE_SCALAR)
            EVINDEXEDGETNUM(const_cast<RangeRef *>(&node->range), 0, 0, &cell);
        long double v = _DWGETNUMERICREPRESENTATION(cell);
        if (dump) {
            long double whole = std::floor(v);
            length = std::snprintf(piece, sizeof piece, "%" PRId32 ".%03" PRId32, toInt32(whole),
                                   toInt32((v - whole) * 1000));
        } else {
            char text[20];
            FormatNumber(v, text, sizeof text, 10, TinyAsZero);
            length = std::snprintf(piece, sizeof piece, "%s", text);
        }
    } else {
        length = std::snprintf(piece, sizeof piece, "{range(%u)}",
                               static_cast<unsigned>(EVRANGESIZE32(const_cast<RangeRef *>(&node->range))));
    }
    if (length > 0) write(sink, piece, static_cast<std::size_t>(length));
}
