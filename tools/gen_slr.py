#!/usr/bin/env python3
"""Generate the SLR(1) parse tables of a grammar file (the UFDL parser's).

The grammar file (modules/ufdl3parse/ufdl.grammar) lists the tokens with their
lexer patterns, the non-terminals and the numbered productions with the name of
each production's action.  From it this tool builds:

  - the canonical collection of LR(0) item sets (state 0 is the closure of
    production 0 at its start; the other states are numbered in the order they
    are found, going through each state's symbols in ascending order);
  - FOLLOW sets, with the end-of-input token following the start symbol;
  - one row per state of signed 16-bit cells: the action for each token id
    (cell >> 13: 3 shift, 2 reduce, 1 accept, 0 error; cell & 0x1FFF the target
    state or production), then the goto for each non-terminal.  A state with a
    complete item reduces by default in every token cell without a shift;
  - each state's token list: its shifts, plus the FOLLOW set of the left-hand
    side it reduces, plus end of input in the accepting state, ascending.  The
    lexer tries exactly these tokens, so they must be the SLR FOLLOW sets.

It prints "gen_slr: N states, M conflicts" and fails on any conflict (a state
with two complete items, or a complete item whose FOLLOW set meets a shift).

With --token-header, every token NAME of the grammar must be declared there as
UFL_TOKEN_<NAME> with the same id (the form library owns the ids, which are also
its compute-node kinds); the generated header then includes that header.

Outputs: --header (counts, non-terminal ids, the action names as an X-macro) and
--source (the tables and the token patterns).
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_core_tables import c_literal, fail, write_out  # noqa: E402

SHIFT, REDUCE, ACCEPT = 3, 2, 1


class Grammar:
    def __init__(self):
        self.tokens = []        # (id, name, pattern), by id
        self.nonterminals = []  # names, by number
        self.productions = []   # (lhs number, [symbols], handler), by number; a symbol is
                                # ('t', id) or ('n', number)


def read_grammar(path):
    g = Grammar()
    token_ids, nt_ids = {}, {}
    raw_productions = []
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            where = "%s:%d" % (path, lineno)
            words = text.split()
            if words[0] == "token":
                first, last = text.find('"'), text.rfind('"')
                head = text[:first].split() if first >= 0 else []
                if len(head) != 3 or first == last:
                    fail('%s: expected token ID NAME "PATTERN"' % where)
                number, name = int(head[1]), head[2]
                if number != len(g.tokens) or name in token_ids:
                    fail("%s: token %s out of order or repeated" % (where, name))
                token_ids[name] = number
                g.tokens.append((number, name, text[first + 1:last]))
            elif words[0] == "nonterminal":
                if len(words) != 3 or int(words[1]) != len(g.nonterminals) or words[2] in nt_ids:
                    fail("%s: expected nonterminal N NAME, numbered in order" % where)
                nt_ids[words[2]] = len(g.nonterminals)
                g.nonterminals.append(words[2])
            else:
                if "->" not in words or ":" not in words or words.index(":") != len(words) - 2:
                    fail("%s: expected N LHS -> SYMBOLS : HANDLER" % where)
                if int(words[0]) != len(raw_productions) or words[2] != "->":
                    fail("%s: productions must be numbered in order" % where)
                raw_productions.append((where, words[1], words[3:-2], words[-1]))
    for where, lhs, rhs, handler in raw_productions:
        if lhs not in nt_ids:
            fail("%s: unknown non-terminal %s" % (where, lhs))
        symbols = []
        for s in rhs:
            if s in token_ids:
                symbols.append(("t", token_ids[s]))
            elif s in nt_ids:
                symbols.append(("n", nt_ids[s]))
            else:
                fail("%s: unknown symbol %s" % (where, s))
        g.productions.append((nt_ids[lhs], symbols, handler))
    if not g.tokens or not g.productions:
        fail("%s: no tokens or no productions" % path)
    if g.productions[0][0] != 0 or len(g.productions[0][1]) != 1:
        fail("%s: production 0 must be the start symbol over one symbol" % path)
    return g


def first_and_follow(g):
    """FIRST and nullable of each non-terminal, then FOLLOW (EOF, token 0, after start)."""
    n = len(g.nonterminals)
    nullable = [False] * n
    first = [set() for _ in range(n)]
    changed = True
    while changed:
        changed = False
        for lhs, rhs, _ in g.productions:
            all_nullable = True
            for kind, sym in rhs:
                add = {sym} if kind == "t" else first[sym]
                if not add <= first[lhs]:
                    first[lhs] |= add
                    changed = True
                if kind == "t" or not nullable[sym]:
                    all_nullable = False
                    break
            if all_nullable and not nullable[lhs]:
                nullable[lhs] = True
                changed = True
    follow = [set() for _ in range(n)]
    follow[0].add(0)
    changed = True
    while changed:
        changed = False
        for lhs, rhs, _ in g.productions:
            for i, (kind, sym) in enumerate(rhs):
                if kind != "n":
                    continue
                add = set()
                rest_nullable = True
                for k2, s2 in rhs[i + 1:]:
                    if k2 == "t":
                        add.add(s2)
                        rest_nullable = False
                        break
                    add |= first[s2]
                    if not nullable[s2]:
                        rest_nullable = False
                        break
                if rest_nullable:
                    add |= follow[lhs]
                if not add <= follow[sym]:
                    follow[sym] |= add
                    changed = True
    return follow


def closure(g, items, by_lhs):
    result = set(items)
    work = list(items)
    while work:
        p, dot = work.pop()
        rhs = g.productions[p][1]
        if dot < len(rhs) and rhs[dot][0] == "n":
            for q in by_lhs[rhs[dot][1]]:
                if (q, 0) not in result:
                    result.add((q, 0))
                    work.append((q, 0))
    return frozenset(result)


def canonical_collection(g):
    """The LR(0) item sets and their transitions {state: {symbol: state}}."""
    ntok = len(g.tokens)
    by_lhs = [[q for q, (lhs, _, _) in enumerate(g.productions) if lhs == n] for n in range(len(g.nonterminals))]
    states = [closure(g, [(0, 0)], by_lhs)]
    index = {states[0]: 0}
    transitions = []
    i = 0
    while i < len(states):
        moves = {}
        for p, dot in states[i]:
            rhs = g.productions[p][1]
            if dot < len(rhs):
                kind, sym = rhs[dot]
                column = sym if kind == "t" else ntok + sym
                moves.setdefault(column, []).append((p, dot + 1))
        row = {}
        for column in sorted(moves):
            target = closure(g, moves[column], by_lhs)
            if target not in index:
                index[target] = len(states)
                states.append(target)
            row[column] = index[target]
        transitions.append(row)
        i += 1
    return states, transitions


def build_tables(g):
    ntok = len(g.tokens)
    follow = first_and_follow(g)
    states, transitions = canonical_collection(g)
    rows, lists, conflicts = [], [], []
    for s, items in enumerate(states):
        row = [0] * (ntok + len(g.nonterminals))
        shifts = set()
        for column, target in transitions[s].items():
            if target > 0x1FFF:
                fail("too many states for a 13-bit cell")
            if column < ntok:
                row[column] = (SHIFT << 13) | target
                shifts.add(column)
            else:
                row[column] = target
        complete = sorted(p for p, dot in items if dot == len(g.productions[p][1]))
        tokens = set(shifts)
        if len(complete) > 1:
            conflicts.append("state %d: reduce/reduce between productions %s" % (s, complete))
        for p in complete:
            if p == 0:
                row[0] = ACCEPT << 13
                tokens.add(0)
                continue
            lhs_follow = follow[g.productions[p][0]]
            clash = sorted(lhs_follow & shifts)
            if clash:
                conflicts.append("state %d: shift/reduce on tokens %s with production %d" % (s, clash, p))
            for t in range(ntok):
                if t not in shifts:
                    row[t] = (REDUCE << 13) | p
            tokens |= lhs_follow
        rows.append(row)
        lists.append(sorted(tokens))
    return rows, lists, conflicts


def check_token_header(g, path):
    """Every token must be UFL_TOKEN_<NAME> = id in the form library's header."""
    with open(path, encoding="utf-8") as f:
        declared = {m.group(1): int(m.group(2)) for m in re.finditer(r"\bUFL_TOKEN_(\w+)\s*=\s*(\d+)", f.read())}
    for number, name, _ in g.tokens:
        if declared.get(c_name(name)) != number:
            fail("%s: token %s is not UFL_TOKEN_%s = %d" % (path, name, c_name(name), number))
    if declared.get("COUNT") != len(g.tokens):
        fail("%s: UFL_TOKEN_COUNT is not %d" % (path, len(g.tokens)))


def c_name(name):
    return "".join(ch if ch.isalnum() else "_" for ch in name).upper()


def header_text(g, state_count, token_header):
    out = ["// Written by tools/gen_slr.py from ufdl.grammar: the sizes, ids and action names of",
           "// the UFDL parse tables.  Do not edit.",
           "#ifndef UFDL_TABLES_H", "#define UFDL_TABLES_H", "", "#include <cstdint>", "",
           "#define UFDL_STATE_COUNT %d" % state_count,
           "#define UFDL_TOKEN_COUNT %d" % len(g.tokens),
           "#define UFDL_NONTERMINAL_COUNT %d" % len(g.nonterminals),
           "#define UFDL_PRODUCTION_COUNT %d" % len(g.productions),
           "#define UFDL_ROW_WIDTH (UFDL_TOKEN_COUNT + UFDL_NONTERMINAL_COUNT)", "",
           "// An action cell: the action in its top three bits, its argument (the state shifted",
           "// to, or the production reduced by) in the low thirteen.",
           "#define UFDL_CELL_SHIFT %d" % SHIFT, "#define UFDL_CELL_REDUCE %d" % REDUCE,
           "#define UFDL_CELL_ACCEPT %d" % ACCEPT,
           "#define UFDL_CELL_ACTION(cell) ((static_cast<uint16_t>(cell) >> 13) & 7)",
           "#define UFDL_CELL_ARGUMENT(cell) ((cell) & 0x1FFF)", ""]
    none = [number for number, name, _ in g.tokens if name == "NONE"]
    if len(none) != 1:
        fail("the grammar needs one token NONE: the lexer's id while nothing has matched")
    out += ["// The lexer's token id while nothing has matched: the grammar's token NONE.",
            "#define LEX_NO_TOKEN %d" % none[0], ""]
    if token_header:
        out += ['#include "%s"' % os.path.basename(token_header),
                "static_assert(UFDL_TOKEN_COUNT == UFL_TOKEN_COUNT, \"the token ids are the form library's\");", ""]
    out += ["// Non-terminal numbers; the goto cell of n is UFDL_TOKEN_COUNT + n.", "enum UFDLNonTerminal {"]
    out += ["    UFDL_NT_%s = %d," % (c_name(name), n) for n, name in enumerate(g.nonterminals)]
    out += ["};", "", "// X(production, action) for every production, in order.", "#define UFDL_PRODUCTION_ACTIONS(X) \\"]
    out += ["    X(%d, %s) \\" % (p, handler) for p, (_, _, handler) in enumerate(g.productions)]
    out += ["", "// One row per state: token actions, then gotos.",
            "extern const int16_t UFDLActionGotoTable[UFDL_STATE_COUNT][UFDL_ROW_WIDTH];",
            "// Each state's token ids, ascending, ended by -1 (0xFFFF).",
            "extern const int16_t UFDLTokenLists[UFDL_STATE_COUNT][UFDL_TOKEN_COUNT];",
            "// Right-hand-side length and left-hand-side non-terminal of every production.",
            "extern const int16_t UFDLRhsLengths[UFDL_PRODUCTION_COUNT];",
            "extern const int16_t UFDLLhsNumbers[UFDL_PRODUCTION_COUNT];",
            "// The lexer pattern of every token id.",
            "extern const char *const ParserTokenTable[UFDL_TOKEN_COUNT];",
            "", "#endif", ""]
    return "\n".join(out)


def source_text(g, rows, lists):
    ntok = len(g.tokens)
    out = ["// Written by tools/gen_slr.py from ufdl.grammar: the SLR(1) tables of the UFDL",
           "// parser.  Do not edit.", '#include "ufdl_tables.h"', "",
           "const int16_t UFDLActionGotoTable[UFDL_STATE_COUNT][UFDL_ROW_WIDTH] = {"]
    for s, row in enumerate(rows):
        cells = ", ".join(str(c if c < 0x8000 else c - 0x10000) for c in row)
        out.append("    /* %3d */ {%s}," % (s, cells))
    out += ["};", "", "const int16_t UFDLTokenLists[UFDL_STATE_COUNT][UFDL_TOKEN_COUNT] = {"]
    for s, tokens in enumerate(lists):
        if len(tokens) >= ntok:
            fail("state %d lists every token; no room for the end mark" % s)
        padded = tokens + [-1] * (ntok - len(tokens))
        out.append("    /* %3d */ {%s}," % (s, ", ".join(str(t) for t in padded)))
    out += ["};", "", "const int16_t UFDLRhsLengths[UFDL_PRODUCTION_COUNT] = {"]
    out.append("    " + ", ".join(str(len(rhs)) for _, rhs, _ in g.productions))
    out += ["};", "", "const int16_t UFDLLhsNumbers[UFDL_PRODUCTION_COUNT] = {"]
    out.append("    " + ", ".join(str(lhs) for lhs, _, _ in g.productions))
    out += ["};", "", "const char *const ParserTokenTable[UFDL_TOKEN_COUNT] = {"]
    out += ["    %s,  // %d %s" % (c_literal(pattern), number, name) for number, name, pattern in g.tokens]
    out += ["};", ""]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--grammar", required=True)
    parser.add_argument("--header", help="the header to write")
    parser.add_argument("--source", help="the tables' source to write")
    parser.add_argument("--token-header", help="the header that owns the token ids")
    args = parser.parse_args()
    g = read_grammar(args.grammar)
    if args.token_header:
        check_token_header(g, args.token_header)
    rows, lists, conflicts = build_tables(g)
    print("gen_slr: %d states, %d conflicts" % (len(rows), len(conflicts)))
    for c in conflicts:
        sys.stderr.write("gen_slr: conflict: %s\n" % c)
    if conflicts:
        sys.exit(1)
    if args.header:
        write_out(args.header, header_text(g, len(rows), args.token_header))
    if args.source:
        write_out(args.source, source_text(g, rows, lists))


if __name__ == "__main__":
    main()
