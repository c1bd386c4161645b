// The tokens the lexer tries in each parser state, checked against the grammar by a
// computation of our own: the LR(0) automaton of ufdl.grammar and its FOLLOW sets,
// built here from the grammar file without the generator.  Each state of the generated
// tables is matched with a state of this automaton by walking both from the start
// along the same symbols; a state must then list exactly its shifted tokens and the
// FOLLOW set of every production it can reduce (end of input where it accepts).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ufdl_tables.h"

namespace {

struct GrammarText {
    std::map<std::string, int> symbols;  // tokens by id, non-terminals at UFDL_TOKEN_COUNT + n
    std::vector<std::pair<int, std::vector<int>>> productions;
    int token_count = 0;
    bool is_token(int symbol) const { return symbol < UFDL_TOKEN_COUNT; }
};

GrammarText read_grammar_text(const char *path) {
    GrammarText g;
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> pending;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        if (first == "token") {
            int id = 0;
            std::string name;
            words >> id >> name;
            g.symbols[name] = id;
            ++g.token_count;
        } else if (first == "nonterminal") {
            int n = 0;
            std::string name;
            words >> n >> name;
            g.symbols[name] = UFDL_TOKEN_COUNT + n;
        } else {
            pending.push_back(line);  // a production: its symbols may come later in the file
        }
    }
    for (const std::string &text : pending) {
        std::istringstream words(text);
        int number = 0;
        std::string lhs, arrow, word;
        words >> number >> lhs >> arrow;
        std::vector<int> rhs;
        while (words >> word && word != ":") rhs.push_back(g.symbols.at(word));
        if (g.productions.size() <= size_t(number)) g.productions.resize(size_t(number) + 1);
        g.productions[size_t(number)] = {g.symbols.at(lhs), rhs};
    }
    return g;
}

// FOLLOW of every non-terminal (indexed by symbol number), end of input after the start.
std::vector<std::set<int>> follow_sets(const GrammarText &g) {
    const size_t n = UFDL_TOKEN_COUNT + UFDL_NONTERMINAL_COUNT;
    std::vector<std::set<int>> first(n), follow(n);
    std::vector<bool> nullable(n, false);
    for (int t = 0; t < UFDL_TOKEN_COUNT; ++t) first[size_t(t)] = {t};
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto &[lhs, rhs] : g.productions) {
            bool all = true;
            for (int s : rhs) {
                for (int t : first[size_t(s)]) changed |= first[size_t(lhs)].insert(t).second;
                if (!nullable[size_t(s)]) {
                    all = false;
                    break;
                }
            }
            if (all && !nullable[size_t(lhs)]) nullable[size_t(lhs)] = changed = true;
        }
    }
    follow[UFDL_TOKEN_COUNT].insert(0);
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto &[lhs, rhs] : g.productions) {
            for (size_t i = 0; i < rhs.size(); ++i) {
                if (g.is_token(rhs[i])) continue;
                std::set<int> &into = follow[size_t(rhs[i])];
                bool rest_nullable = true;
                for (size_t j = i + 1; j < rhs.size() && rest_nullable; ++j) {
                    for (int t : first[size_t(rhs[j])]) changed |= into.insert(t).second;
                    rest_nullable = nullable[size_t(rhs[j])];
                }
                if (rest_nullable)
                    for (int t : follow[size_t(lhs)]) changed |= into.insert(t).second;
            }
        }
    }
    return follow;
}

using LrItem = std::pair<int, int>;  // production, dot
using LrItemSet = std::set<LrItem>;

LrItemSet lr_closure(const GrammarText &g, LrItemSet items) {
    for (bool changed = true; changed;) {
        changed = false;
        for (const LrItem &item : LrItemSet(items)) {
            const auto &rhs = g.productions[size_t(item.first)].second;
            if (size_t(item.second) >= rhs.size() || g.is_token(rhs[size_t(item.second)])) continue;
            for (size_t p = 0; p < g.productions.size(); ++p)
                if (g.productions[p].first == rhs[size_t(item.second)]) changed |= items.insert({int(p), 0}).second;
        }
    }
    return items;
}

// The state reached from items over symbol.
LrItemSet lr_advance(const GrammarText &g, const LrItemSet &items, int symbol) {
    LrItemSet moved;
    for (const LrItem &item : items) {
        const auto &rhs = g.productions[size_t(item.first)].second;
        if (size_t(item.second) < rhs.size() && rhs[size_t(item.second)] == symbol)
            moved.insert({item.first, item.second + 1});
    }
    return lr_closure(g, moved);
}

// Where the generated tables go from state over symbol: -1 when nowhere.
int table_target(int state, int symbol) {
    const int cell = uint16_t(UFDLActionGotoTable[state][symbol]);
    if (symbol >= UFDL_TOKEN_COUNT) return cell ? cell : -1;
    return cell >> 13 == 3 ? (cell & 0x1FFF) : -1;
}

TEST(FollowSets, EveryStateTriesTheTokensTheGrammarAllowsThere) {
    const GrammarText g = read_grammar_text(PWS_UFDL_GRAMMAR);
    ASSERT_EQ(UFDL_TOKEN_COUNT, g.token_count);
    ASSERT_EQ(size_t(UFDL_PRODUCTION_COUNT), g.productions.size());
    const std::vector<std::set<int>> follow = follow_sets(g);

    std::map<LrItemSet, int> matched;          // our state -> the table's
    std::map<int, LrItemSet> matched_back;     // and back
    std::vector<LrItemSet> queue{lr_closure(g, {{0, 0}})};
    matched[queue[0]] = 0;
    matched_back[0] = queue[0];
    for (size_t at = 0; at < queue.size(); ++at) {
        const LrItemSet state = queue[at];
        const int table_state = matched[state];
        std::set<int> expected;
        std::set<int> next_symbols;
        for (const LrItem &item : state) {
            const auto &[lhs, rhs] = g.productions[size_t(item.first)];
            if (size_t(item.second) < rhs.size()) {
                next_symbols.insert(rhs[size_t(item.second)]);
                if (g.is_token(rhs[size_t(item.second)])) expected.insert(rhs[size_t(item.second)]);
            } else if (item.first == 0) {
                expected.insert(0);  // accepts at the end of input
            } else {
                expected.insert(follow[size_t(lhs)].begin(), follow[size_t(lhs)].end());
            }
        }
        std::set<int> listed;
        for (int i = 0; i < UFDL_TOKEN_COUNT && UFDLTokenLists[table_state][i] >= 0; ++i)
            listed.insert(UFDLTokenLists[table_state][i]);
        EXPECT_EQ(expected, listed) << "table state " << table_state;

        for (int symbol : next_symbols) {
            const LrItemSet target = lr_advance(g, state, symbol);
            const int table_next = table_target(table_state, symbol);
            ASSERT_GE(table_next, 0) << "table state " << table_state << " has no move on symbol " << symbol;
            auto known = matched.find(target);
            if (known != matched.end()) {
                EXPECT_EQ(known->second, table_next) << "symbol " << symbol << " from table state " << table_state;
                continue;
            }
            ASSERT_EQ(0u, matched_back.count(table_next)) << "table state " << table_next << " stands for two states";
            matched[target] = table_next;
            matched_back[table_next] = target;
            queue.push_back(target);
        }
    }
    EXPECT_EQ(size_t(UFDL_STATE_COUNT), queue.size());
}

}  // namespace
