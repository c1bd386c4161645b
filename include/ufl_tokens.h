/*
 * ufl_tokens.h - the token ids of the UFDL language, which are also the kinds of
 * compute nodes.
 *
 * The UFDL parser numbers its terminals in this order (its token table is indexed
 * by these ids) and the form library stores the same numbers as the kind of each
 * compute node, so a tree built by the parser is read by the evaluator and printed
 * by the form library without translation.  Kinds 64 and 65 lie above the token
 * range: they are made by the parser's actions, not by the lexer.
 */
#ifndef UFL_TOKENS_H
#define UFL_TOKENS_H

enum UFLToken {
    UFL_TOKEN_EOF = 0,        /* end of input; the accept token */
    UFL_TOKEN_QSTRING = 1,    /* quoted string; compute kind: string literal */
    UFL_TOKEN_VERSION = 2,    /* keyword "version" */
    UFL_TOKEN_NEW = 3,        /* keyword "new" */
    UFL_TOKEN_PAGE = 4,       /* keyword "page" */
    UFL_TOKEN_IDENT = 5,      /* identifier; compute kind: reference */
    UFL_TOKEN_TAG = 6,        /* < "tag" > */
    UFL_TOKEN_LBRACE = 7,
    UFL_TOKEN_RBRACE = 8,
    UFL_TOKEN_SEMICOLON = 9,
    UFL_TOKEN_LBRACKET = 10,
    UFL_TOKEN_RBRACKET = 11,
    UFL_TOKEN_COMMA = 12,
    UFL_TOKEN_QUESTION = 13,  /* conditional: left condition, right a ':' node */
    UFL_TOKEN_COLON = 14,     /* branches: left when true, right when false */
    UFL_TOKEN_OR = 15,
    UFL_TOKEN_AND = 16,
    UFL_TOKEN_NOT = 17,       /* operand on the right */
    UFL_TOKEN_LPAREN = 18,
    UFL_TOKEN_RPAREN = 19,
    UFL_TOKEN_LE = 20,
    UFL_TOKEN_GE = 21,
    UFL_TOKEN_LT = 22,
    UFL_TOKEN_GT = 23,
    UFL_TOKEN_EQ = 24,
    UFL_TOKEN_NE = 25,
    UFL_TOKEN_ARROW = 26,     /* "->", kept inside reference texts */
    UFL_TOKEN_CONCAT = 27,    /* "+." */
    UFL_TOKEN_PLUS = 28,
    UFL_TOKEN_MINUS = 29,
    UFL_TOKEN_TIMES = 30,
    UFL_TOKEN_DIVIDE = 31,
    UFL_TOKEN_MOD = 32,       /* the pattern is "\%"; printed as "%" */
    UFL_TOKEN_NEGATE = 33,    /* unary minus, operand on the right */
    UFL_TOKEN_POWER = 34,
    UFL_TOKEN_DOT = 35,
    UFL_TOKEN_NUMBER = 36,
    UFL_TOKEN_ASSIGN = 37,
    UFL_TOKEN_NONE = 38,      /* what the lexer gives while nothing has matched */
    UFL_TOKEN_COUNT = 39,     /* entries of a token table */

    UFL_KIND_CALL = 64,       /* function call: value the name, right the argument list */
    UFL_KIND_ARGLIST = 65     /* argument list: value the first of a list of form nodes */
};

#endif
