// The dump actions: a tree per production, printed as nested parentheses.
//   (KIND value [pN] [dyn] children...)  compute nodes, "_" for a missing operand
//   (form ...) (page NAME ...) (item NAME TYPE ...) (= NAME <TAG> value-or-tree)
#include "ufdl_dump_actions.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <memory>
#include <vector>

#include "cp_mem.h"
#include "tess_dp.h"
#include "pws_stubs.h"
#include "ufdl_tables.h"

namespace ufdldump {
namespace {

// Owns its kids and deletes them with itself; a null kid stands for a missing operand and is
// harmless to delete. A copied node would delete the same kids twice, so trees move only by
// pointer, swap or exchange.
struct T {
    std::string label, value, tag;
    int parens = 0;
    bool dynamic = false;
    std::vector<T *> kids;
    ~T() {
        for (T *k : kids) delete k;
    }
};

// Besides freeing a tree, this callback marks the attribute as one: pop takes an attribute without
// a release function for plain text.
int16_t release_tree(void *a) {
    delete static_cast<T *>(a);
    return 0;
}

T *make(const std::string &label, const std::string &value = "") {
    T *t = new T;
    t->label = label;
    t->value = value;
    return t;
}

// A null tree prints as _, and empty parts are left out: a node 1 with value x inside two pairs of
// parentheses gives (1 x p2).
std::string print(const T *t) {
    if (!t) return "_";
    std::string s = "(" + t->label;
    if (!t->value.empty()) s += " " + t->value;
    if (!t->tag.empty()) s += " " + t->tag;
    if (t->parens) s += " p" + std::to_string(t->parens);
    if (t->dynamic) s += " dyn";
    for (const T *k : t->kids) s += " " + print(k);
    return s + ")";
}

// One right-hand-side symbol: its tree (terminals become a "tok" node) and its token id.
struct Sym {
    std::unique_ptr<T> t;
    int32_t symbol = 0;
    T *take() { return t.release(); }
};

Sym pop(SLICCStack *stack) {
    Sym s;
    SLICCNode *node = stack->top;
    // The symbol and the release function are read while the node is still on the stack. A
    // nonterminal gets -1, as it has no token id to give.
    s.symbol = node->kind == SLICC_TERMINAL ? node->symbol : -1;
    bool text = node->release == nullptr;
    void *a = nullptr;
    SLICC_PopAttr(stack, &a, nullptr);
    if (text) {
        s.t.reset(make("tok", a ? static_cast<char *>(a) : ""));
        cp_free(a);
    } else {
        s.t.reset(static_cast<T *>(a));
    }
    return s;
}

T *list_of(T *single) {
    T *l = make("list");
    if (single) l->kids.push_back(single);
    return l;
}

T *binary(int kind, T *left, T *right) {
    T *t = make(std::to_string(kind));
    t->kids = {left, right};
    return t;
}

T *option(const std::string &name, const std::string &tag, T *tree) {
    T *o = make("=", name);
    // Keeps what lies between the first and the last quote: <"4"> becomes <4>.
    if (!tag.empty()) o->tag = "<" + tag.substr(tag.find('"') + 1, tag.rfind('"') - tag.find('"') - 1) + ">";
    if (tree->label == "65") {  // an array: the elements become the option's children
        o->kids.swap(tree->kids);
        delete tree;
        o->tag.clear();
    } else {
        o->kids.push_back(tree);
    }
    return o;
}

// p is the grammar's production number and r its right-hand side from left to right. The caller
// owns the result. Symbols not taken stay in r and are freed with it, so a case may read just the
// texts it needs.
T *build(int p, std::vector<Sym> &r) {
    switch (p) {
        case 1: {
            T *form = make("form");
            form->kids.push_back(r[0].take());
            std::unique_ptr<T> statements(r[1].take()), pages(r[2].take());
            // Each child is exchanged for null, so the list's own destructor, run at the return,
            // does not delete what the form now holds.
            for (T *&k : statements->kids) form->kids.push_back(std::exchange(k, nullptr));
            for (T *&k : pages->kids) form->kids.push_back(std::exchange(k, nullptr));
            return form;
        }
        case 2: return make("version", r[2].t->value);
        case 3: case 6: case 62: {
            // The rest of the list is already built when its first element is added, so inserting
            // at the front keeps source order. Production 9 has its list on the left and appends
            // instead.
            T *rest = r.back().take();
            rest->kids.insert(rest->kids.begin(), r[0].take());
            return rest;
        }
        case 4: case 63: return list_of(r[0].take());
        case 5: case 8: {
            std::unique_ptr<T> statements(r[5].take());
            T *t = make(p == 5 ? "page" : "item", r[0].t->value + (p == 8 ? " " + r[3].t->value : ""));
            // A page's own options go under an item named global, placed before the other items
            // and made only when there are options. The swap empties statements, so the loop below
            // moves children only for an item.
            if (p == 5 && !statements->kids.empty()) {
                T *global = make("item", "global global");
                global->kids.swap(statements->kids);
                t->kids.push_back(global);
            }
            for (T *&k : statements->kids) t->kids.push_back(std::exchange(k, nullptr));
            if (p == 5) {
                std::unique_ptr<T> items(r[6].take());
                for (T *&k : items->kids) t->kids.push_back(std::exchange(k, nullptr));
            }
            return t;
        }
        case 7: case 10: return list_of(nullptr);
        case 9: {
            T *l = r[0].take();
            l->kids.push_back(r[1].take());
            return l;
        }
        case 13: return make("tok", r[0].t->value + r[1].t->value);
        case 14: return make("tok", r[0].t->value + "[" + r[2].t->value + "]");
        case 15: return make("tok", "[" + r[1].t->value + "]");
        case 19: {
            T *choice = binary(14, r[2].take(), r[4].take());
            return binary(13, r[0].take(), choice);
        }
        case 20: case 22: case 34: case 35: case 36: case 38: case 39: case 40: case 44:
            return binary(r[1].symbol, r[0].take(), r[2].take());
        // The operator here is a reduced symbol, whose id is -1; its token id comes from the value
        // of the relop node built by productions 28 to 33.
        case 27: return binary(std::stoi(r[1].t->value), r[0].take(), r[2].take());
        case 24: case 42: return binary(r[0].symbol, nullptr, r[1].take());
        case 26: case 46: {
            T *t = r[1].take();
            t->parens++;
            return t;
        }
        case 28: case 29: case 30: case 31: case 32: case 33: return make("relop", std::to_string(r[0].symbol));
        case 47: return make("1", r[0].t->value);
        case 48: {
            T *t = make("5", r[0].t->value);
            // Three dots or more make the reference dynamic: a.b.c has two and stays plain,
            // a.b.c.d has three.
            t->dynamic = std::count(t->value.begin(), t->value.end(), '.') > 2;
            return t;
        }
        case 49: {
            T *t = make("5", r[0].t->value + "->" + r[2].t->value);
            t->dynamic = true;
            return t;
        }
        case 50: {
            T *t = make("65");
            std::unique_ptr<T> elements(r[1].take());
            t->kids.swap(elements->kids);
            return t;
        }
        case 52: return make("tok", r[0].t->value + "." + r[2].t->value + "." + r[4].t->value + "." + r[6].t->value);
        case 53: return make("tok", r[0].t->value + "." + r[2].t->value + "." + r[4].t->value);
        case 54: return make("tok", r[0].t->value + "." + r[2].t->value);
        case 56: return make("tok", r[0].t->value + "->" + r[2].t->value);
        case 58: case 59: case 60: case 61: {
            bool package = p == 59 || p == 61;
            T *call = make("64", package ? r[0].t->value + "." + r[2].t->value : r[0].t->value);
            T *arguments = make("65");
            if (p == 58 || p == 59) {
                std::unique_ptr<T> l(r[package ? 4 : 2].take());
                arguments->kids.swap(l->kids);
            }
            // The first operand is missing and the argument array is there even when empty: a call
            // of f without arguments prints as (64 f _ (65)).
            call->kids = {nullptr, arguments};
            return call;
        }
        case 66: return option(r[0].t->value, "", r[2].take());
        case 67: return option(r[0].t->value, r[1].t->value, r[3].take());
        case 68: return option("", "", r[0].take());
        case 69: return option("", r[0].t->value, r[2].take());
        // This reads r[0], so a production with an empty right-hand side needs a case of its own,
        // as 7 and 10 have.
        default: return r[0].take();  // passes its one symbol up (11 drops the ';')
    }
}

SLICCNode *dispatch(void *user, SLICCStack *stack) {
    Result *result = static_cast<Result *>(user);
    SLICCNode *node = SLICC_Pop(stack);
    int p = node->symbol;
    std::vector<Sym> rhs;
    // Below the production's node the symbols lie leftmost on top, so rhs fills in source order.
    for (int i = 0; i < UFDLRhsLengths[p]; ++i) rhs.push_back(pop(stack));
    ++result->actions;
    if (p == result->failAt) {
        SLICC_FreeNode(node);
        return nullptr;  // what was popped goes with rhs
    }
    if (p == 0) {
        // The accepted tree is kept only as text: it is freed with rhs, and the node goes back
        // without an attribute.
        result->tree = print(rhs[0].t.get());
        return node;
    }
    SLICC_SetAttr(node, build(p, rhs), 0, release_tree);
    return node;
}

}  // namespace

const SLICCAction *actions() {
    static SLICCAction table[UFDL_PRODUCTION_COUNT];
    for (SLICCAction &a : table) a = dispatch;
    return table;
}

int16_t parse(const std::string &text, Result *result, int32_t sourceFlags, SLICCIncludeFunc include,
              int32_t bufferSize) {
    // The extra byte keeps the request above zero for empty text; the pool is given the true size.
    void *buffer = cp_malloc(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    PWSObject *pool = DPOpenMem(&buffer, int32_t(text.size()), "rb");
    SLICCParser *parser =
        SLICC_NewParserWithActions(nullptr, pool, "\r\n", bufferSize, sourceFlags, include, result, actions());
    int16_t status = parser ? SLICC_Parse(&parser) : -1;
    DPClose(&pool);
    cp_free(buffer);
    return status;
}

}  // namespace ufdldump
