// The statement scanner: splits the parse region into words, recognises the keywords of
// if and for statements, and converts the separators of a decimal-comma locale.
#pragma once

#include <cstdint>

#include "xfrm.h"

// Token codes of the statement grammar. ORDER: fixed numbers, shared with statement.y.
enum StatementToken : int {
    STMT_IF = 257,
    STMT_THEN = 258,
    STMT_ELSE = 259,
    STMT_END = 260,
    STMT_FOR = 261,
    STMT_EQ = 262,
    STMT_TO = 263,
    STMT_IN = 264,
    STMT_STEP = 265,
    STMT_DO = 267,
    STMT_TEXT = 268,
    STMT_COMMA = 269,
    STMT_LPAREN = 270,
    STMT_RPAREN = 271,
    STMT_EOF = 272,
    STMT_TOOLONG = 273, // a word longer than the classifier's buffer; no rule takes it
};

constexpr int kStatementWordSize = 200; // the longest word is one less

// The next word of the parse region from the current position; the token record
// (statementState.token) describes it. The current position ends behind the word.
int NextStatementToken();

// The token code of the word at loc. Texts, "(", ")", ",", "=", "if" and over-long words
// store loc in the token record (a text also gets type 1 and no generated text).
int ClassifyWord(const StringLoc &loc);

// With a decimal comma and a list semicolon, rewrites the parse buffer's lines in place to
// "." and ","; with separators other than these two pairs, warns in a box and leaves them.
void NormalizeSeparators();
