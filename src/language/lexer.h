// The expression lexer: a longest-match scanner over the parse region, behind a character
// reader that removes comments and a last-in-first-out pushback buffer.
#pragma once

#include <cstdint>

#include "state/globals.h"

// Token codes of the expression grammar. ORDER: fixed numbers, shared with expression.y.
enum TokenCode : int {
    TOKEN_BADTOKEN = 257, // a lexeme whose copy found no memory
    TOKEN_NUMBER = 258,   // a number or a quoted text; value = heap copy of the lexeme
    TOKEN_NAME = 259,     // value = heap copy of the identifier
    TOKEN_COMMA = 260,
    TOKEN_DOTDOT = 261,
    TOKEN_COLON = 262,
    TOKEN_RELOP = 265,    // value = one-character text of the operator code
    TOKEN_LPAREN = 266,
    TOKEN_RPAREN = 267,
    TOKEN_OTHER = 268,    // value = the token text
    TOKEN_LBRACKET = 269,
    TOKEN_RBRACKET = 270,
    TOKEN_LBRACE = 271,
    TOKEN_RBRACE = 272,
    TOKEN_INTO = 273,
    TOKEN_END = 274,
    TOKEN_PUT = 275,
    TOKEN_OR = 276,
    TOKEN_AND = 277,
    TOKEN_NOT = 278,
    TOKEN_PLUS = 279,
    TOKEN_MINUS = 280,
    TOKEN_TIMES = 281,
    TOKEN_DIVIDE = 282,
    TOKEN_POWER = 284,
    TOKEN_TOOLONG = 285,  // a lexeme longer than the token text holds; no rule takes it
};

constexpr int kTokenTextSize = 200; // the longest lexeme is one less

// The next character: pushback first, else the region; 0 at the end. A comment (from an
// apostrophe or semicolon) reads as the line end that closes it. Bytes above 127 come back
// as they are: the scanner keeps them inside quotes and makes them 127 elsewhere.
int16_t ReadParseChar();
void UnreadParseChar(int16_t c);
// The character most recently read or given back.
int16_t LastParseChar();

// Empties the pushback buffer; the last character becomes a blank.
void ResetLexer();

// The next token; *value as the token table says (null for tokens without one). A lexeme
// copy that finds no memory records (1, 33794) in g and gives TOKEN_BADTOKEN.
int NextToken(EvalGlobals *g, const char **value);
