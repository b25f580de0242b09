/* The statement grammar: if and for statements around stretches of expression text. Each
 * action is one call to a record builder; texts are only located, never parsed here. */

%code requires {
#include "language/statement_records.h"
struct StatementParse {
    EvalGlobals *g;
};
}

%code top {
#include "errors/error_record.h"
#include "language/parse_buffer.h"
#include "language/parse_nodes.h"
#include "language/statement_parser.h"
#include "language/statement_scanner.h"
}

%define api.pure full
%define api.prefix {stmt_}
%define api.token.prefix {GRAMMAR_}
%define api.value.type {StmtRecord *}
%parse-param {StatementParse *run}
%lex-param {StatementParse *run}

%code {
int stmt_lex(STMT_STYPE *value, StatementParse *run);
void stmt_error(StatementParse *run, const char *message);

// A text record made from the word in the token record.
static StmtRecord *makeWord(EvalGlobals *g) {
    return MakeStatement(g, STATEMENT_TEXT, statementState.token, nullptr, nullptr, nullptr,
                         nullptr);
}

// 150 states: bison gives up when its stack is full, one push earlier than the classic
// driver, hence one entry more.
#define YYINITDEPTH 151
#define YYMAXDEPTH 151
}

/* ORDER: the token codes of the scanner's StatementToken. */
%token IF 257 THEN 258 ELSE 259 END 260 FOR 261 EQ 262 TO 263 IN 264 STEP 265 DO 267
%token TEXT 268 COMMA 269 LPAREN 270 RPAREN 271 EOF 272 TOOLONG 273

/* A text runs on over every word that follows it. */
%precedence TEXT_ENDS
%precedence TEXT EQ LPAREN RPAREN COMMA

%start program

%%

program
    : statements EOF                            { YYACCEPT; }
    | EOF                                       { YYACCEPT; }
    ;

statements
    : statement                                 { $$ = $1; }
    | statements statement                      { $$ = JoinStatements($1, $2); }
    ;

statement
    : FOR word EQ text TO text STEP text DO statements END FOR
        { $$ = MakeStatement(run->g, STATEMENT_COUNTED_LOOP, $2, $4, $6, $8, $10); }
    | FOR word EQ text TO text DO statements END FOR
        { $$ = MakeStatement(run->g, STATEMENT_COUNTED_LOOP, $2, $4, $6, nullptr, $8); }
    | FOR word IN text DO statements END FOR
        { $$ = MakeStatement(run->g, STATEMENT_LIST_LOOP, $2, $4, nullptr, nullptr, $6); }
    | IF text THEN statements END IF
        { $$ = MakeStatement(run->g, STATEMENT_IF, $2, $4, nullptr, nullptr, nullptr); }
    | IF text THEN statements ELSE statements END IF
        { $$ = MakeStatement(run->g, STATEMENT_IF_ELSE, $2, $4, $6, nullptr, nullptr); }
    | text %prec TEXT_ENDS                      { $$ = $1; }
    ;

text
    : word                                      { $$ = $1; }
    | text word                                 { $$ = JoinStatements($1, $2); }
    ;

/* The token record still describes the word: a state that only reduces reads no look-ahead. */
word
    : TEXT                                      { $$ = makeWord(run->g); }
    | EQ                                        { $$ = makeWord(run->g); }
    | LPAREN                                    { $$ = makeWord(run->g); }
    | RPAREN                                    { $$ = makeWord(run->g); }
    | COMMA                                     { $$ = makeWord(run->g); }
    ;

%%

constexpr bool sameCode(int grammar, StatementToken scanner) { return grammar == scanner; }
static_assert(sameCode(GRAMMAR_IF, STMT_IF) && sameCode(GRAMMAR_DO, STMT_DO) &&
              sameCode(GRAMMAR_TEXT, STMT_TEXT) && sameCode(GRAMMAR_RPAREN, STMT_RPAREN) &&
              sameCode(GRAMMAR_EOF, STMT_EOF) && sameCode(GRAMMAR_TOOLONG, STMT_TOOLONG),
              "the grammar's token codes are the scanner's");

int stmt_lex(STMT_STYPE *value, StatementParse *) {
    *value = nullptr;
    return NextStatementToken();
}

void stmt_error(StatementParse *run, const char *) {
    ReleasePendingNodes(1);
    const StringLoc &at = statementState.token->loc;
    RecordParseErrorLocation(at.startLine, at.startOffset);
    Fail(run->g, ErrorClass::ParseFailure, kErrSyntax, CurrentParseLineText());
}

uint16_t ParseStatementProgram(EvalGlobals *g) {
    StatementParse run = {g};
    return stmt_parse(&run) == 0 ? 0 : 1;
}
