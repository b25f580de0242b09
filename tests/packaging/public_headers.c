/* public_headers.c - a host's use of the public records, compiled by the header test as
 * C99, C11, C++17 and C++20 with every warning an error: the headers must stay portable. */
#include <xfrm.h>
#include <dw.h>
#include <string.h>

static int kindOf(const ExprNode *node)
{
    return (int)(node->kind & NODE_KIND_MASK) + node->valueKind + (int)node->range.tag;
}

int main(void)
{
    ExprNode node;
    SymbolEntry symbol;
    DwCell cell;
    memset(&node, 0, sizeof node);
    memset(&symbol, 0, sizeof symbol);
    node.kind = NODE_CONSTANT;
    node.number = 1.5L;
    node.left = 0;
    node.payload.column.endRow = 1;
    symbol.expr = &node;
    symbol.lval = &node;
    DwMakeEmptyCell(&cell);
    return kindOf(symbol.expr) == NODE_CONSTANT && symbol.params == &node ? 0 : 1;
}
