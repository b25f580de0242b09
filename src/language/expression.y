/* The expression grammar: statements of assignments, function definitions and left-value
 * declarations over expressions. Each action is one call to a node builder; after every
 * action that builds, a recorded error or a missing node stops the parse. */

%code requires {
#include "state/globals.h"
struct ExpressionParse {
    EvalGlobals *g;
};
}

%code top {
#include "language/lexer.h"
#include "language/parse_nodes.h"
#include "language/parser.h"
#include "support/heap.h"
}

%define api.pure full
%define api.prefix {expr_}
%define api.token.prefix {EXPR_}
%parse-param {ExpressionParse *run}
%lex-param {ExpressionParse *run}

%union {
    ExprNode *node;
    char *text;       /* NAME, NUMBER: a heap copy of the lexeme */
    const char *op;   /* RELOP: the operator code; OTHER: the token text */
}

%code {
int expr_lex(EXPR_STYPE *value, ExpressionParse *run);
void expr_error(ExpressionParse *run, const char *message);

// One stack of 300 states: bison gives up when its stack is full, a push earlier than the
// classic driver, so one more entry makes the 301st state the first that overflows.
#define YYINITDEPTH 301
#define YYMAXDEPTH 301

// A builder's result and the stop test that follows every building action.
#define BUILD(target, call)                                                                \
    do {                                                                                   \
        (target) = (call);                                                                 \
        if (!(target) || run->g->errorClass != 0) {                                        \
            ReleasePendingNodes(1);                                                        \
            YYABORT;                                                                       \
        }                                                                                  \
    } while (0)
#define ASSIGN(call)                                                                       \
    do {                                                                                   \
        call;                                                                              \
        if (run->g->errorClass != 0) YYABORT;                                              \
    } while (0)
}

/* ORDER: the token codes of the lexer's TokenCode. */
%token BADTOKEN 257
%token <text> NUMBER 258
%token <text> NAME 259
%token COMMA 260 DOTDOT 261 COLON 262
%token <op> RELOP 265
%token LPAREN 266 RPAREN 267
%token <op> OTHER 268
%token LBRACKET 269 RBRACKET 270 LBRACE 271 RBRACE 272
%token INTO 273 END 274 PUT 275 OR 276 AND 277 NOT 278
%token PLUS 279 MINUS 280 TIMES 281 DIVIDE 282 POWER 284
%token TOOLONG 285

%type <node> expression operation parenthesised constant variable call arguments

%destructor { LibFree($$); } <text>

/* Loosest first. */
%left OR
%left AND
%precedence NOT
%nonassoc RELOP
%left PLUS MINUS
%left TIMES DIVIDE
%precedence UNARY
%right POWER
%precedence LBRACKET

%start program

%%

program
    : statements END                            { YYACCEPT; }
    | END                                       { YYACCEPT; }
    ;

statements
    : statements statement
    | statement
    ;

statement
    : variable RELOP expression
                                                { ASSIGN(AssignStatement(run->g, $1, $2, $3, ASSIGN_VARIABLE)); }
    | call RELOP expression                     { ASSIGN(AssignStatement(run->g, $1, $2, $3, ASSIGN_CALL)); }
    | PUT variable INTO expression
                                                { ASSIGN(AssignStatement(run->g, $2, nullptr, $4, ASSIGN_PUT)); }
    ;

expression
    : operation                                 { $$ = $1; }
    | parenthesised                             { $$ = $1; }
    | expression LBRACKET expression RBRACKET   { BUILD($$, MakeOperatorNode(run->g, NODE_INDEX, $1, $3, 0)); }
    | MINUS expression %prec UNARY              { BUILD($$, MakeOperatorNode(run->g, NODE_NEGATE, nullptr, $2, 0)); }
    | PLUS expression %prec UNARY               { $$ = $2; }
    | constant                                  { $$ = $1; }
    | variable                                  { $$ = $1; }
    | call                                      { $$ = $1; }
    | LBRACE arguments RBRACE                   { $$ = MakeListNode($2); }
    ;

operation
    : expression POWER expression               { BUILD($$, MakeOperatorNode(run->g, NODE_POWER, $1, $3, 0)); }
    | expression TIMES expression               { BUILD($$, MakeOperatorNode(run->g, NODE_MULTIPLY, $1, $3, 0)); }
    | expression DIVIDE expression              { BUILD($$, MakeOperatorNode(run->g, NODE_DIVIDE, $1, $3, 0)); }
    | expression PLUS expression                { BUILD($$, MakeOperatorNode(run->g, NODE_ADD, $1, $3, 0)); }
    | expression MINUS expression               { BUILD($$, MakeOperatorNode(run->g, NODE_SUBTRACT, $1, $3, 0)); }
    | expression RELOP expression               { BUILD($$, MakeOperatorNode(run->g, NODE_LOGICAL, $1, $3, static_cast<unsigned char>($2[0]))); }
    | expression AND expression                 { BUILD($$, MakeOperatorNode(run->g, NODE_LOGICAL, $1, $3, OP_AND)); }
    | expression OR expression                  { BUILD($$, MakeOperatorNode(run->g, NODE_LOGICAL, $1, $3, OP_OR)); }
    | NOT expression                            { BUILD($$, MakeOperatorNode(run->g, NODE_LOGICAL, nullptr, $2, OP_NOT)); }
    ;

parenthesised
    : LPAREN expression RPAREN                  { $$ = MarkParenthesised($2); }
    ;

variable
    : NAME                                      { BUILD($$, MakeVariableNode(run->g, $1)); }
    ;

constant
    : NUMBER                                    { BUILD($$, MakeConstantNode(run->g, $1)); }
    ;

call
    : NAME LPAREN arguments RPAREN              { BUILD($$, MakeCallNode(run->g, $1, $3)); }
    ;

arguments
    : expression COMMA arguments                { BUILD($$, MakeOperatorNode(run->g, NODE_ARG_LIST, $1, $3, 0)); }
    | expression                                { BUILD($$, MakeOperatorNode(run->g, NODE_ARG_LIST, $1, nullptr, 0)); }
    ;

%%

constexpr bool sameTokenCodes() {
    constexpr int pairs[][2] = {
        {EXPR_BADTOKEN, TOKEN_BADTOKEN}, {EXPR_NUMBER, TOKEN_NUMBER}, {EXPR_NAME, TOKEN_NAME},
        {EXPR_COMMA, TOKEN_COMMA}, {EXPR_DOTDOT, TOKEN_DOTDOT}, {EXPR_COLON, TOKEN_COLON},
        {EXPR_RELOP, TOKEN_RELOP}, {EXPR_LPAREN, TOKEN_LPAREN}, {EXPR_RPAREN, TOKEN_RPAREN},
        {EXPR_OTHER, TOKEN_OTHER}, {EXPR_LBRACKET, TOKEN_LBRACKET}, {EXPR_RBRACKET, TOKEN_RBRACKET},
        {EXPR_LBRACE, TOKEN_LBRACE}, {EXPR_RBRACE, TOKEN_RBRACE}, {EXPR_INTO, TOKEN_INTO},
        {EXPR_END, TOKEN_END}, {EXPR_PUT, TOKEN_PUT}, {EXPR_OR, TOKEN_OR},
        {EXPR_AND, TOKEN_AND}, {EXPR_NOT, TOKEN_NOT}, {EXPR_PLUS, TOKEN_PLUS},
        {EXPR_MINUS, TOKEN_MINUS}, {EXPR_TIMES, TOKEN_TIMES}, {EXPR_DIVIDE, TOKEN_DIVIDE},
        {EXPR_POWER, TOKEN_POWER}, {EXPR_TOOLONG, TOKEN_TOOLONG},
    };
    for (const auto &pair : pairs)
        if (pair[0] != pair[1]) return false;
    return true;
}
static_assert(sameTokenCodes(), "the grammar's token codes are the lexer's");

int expr_lex(EXPR_STYPE *value, ExpressionParse *run) {
    const char *tokenValue = nullptr;
    int token = NextToken(run->g, &tokenValue);
    if (token == TOKEN_NAME || token == TOKEN_NUMBER)
        value->text = const_cast<char *>(tokenValue);
    else
        value->op = tokenValue;
    return token;
}

void expr_error(ExpressionParse *run, const char *) { ReportSyntaxError(run->g); }

uint16_t ParseStatements(EvalGlobals *g) {
    ExpressionParse run = {g};
    return expr_parse(&run) == 0 ? 0 : 1;
}
