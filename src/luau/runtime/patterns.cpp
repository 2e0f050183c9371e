// string.find, string.match, string.gmatch and string.gsub with their own pattern matcher, so
// that a pattern that backtracks for ever is stopped like a runaway loop: the matcher calls the
// interrupt callback as it goes, which LuaJIT's C matcher never does. Patterns are counted
// strings, so they may hold "\0".
#include <cctype>
#include <cstring>
#include <string>

#include "luau/runtime/internal.h"

namespace luau::rt {
namespace {

constexpr int max_captures = 32;
constexpr int max_match_depth = 200;
constexpr unsigned interrupt_every = 1024;  // match steps between two interrupt calls
constexpr std::ptrdiff_t cap_unfinished = -1;
constexpr std::ptrdiff_t cap_position = -2;

struct MatchState {
    const char* src_init;
    const char* src_end;
    const char* p_end;
    lua_State* L;
    int level;
    int depth;
    unsigned steps;
    struct {
        const char* init;
        std::ptrdiff_t len;
    } capture[max_captures];
};

const char* match(MatchState* ms, const char* s, const char* p);

unsigned char uc(char c) { return static_cast<unsigned char>(c); }

const char* classEnd(MatchState* ms, const char* p) {
    switch (*p++) {
    case '%':
        if (p >= ms->p_end) raise(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (p < ms->p_end && *p == '^') ++p;
        do {
            if (p >= ms->p_end) raise(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == '%' && p < ms->p_end) ++p;
        } while (p >= ms->p_end || *p != ']');
        return p + 1;
    default:
        return p;
    }
}

bool singleClass(int c, int cl) {
    bool res;
    switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'g': res = std::isgraph(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    case 'z': res = c == 0; break;
    default: return cl == c;
    }
    return std::isupper(cl) ? !res : res;
}

// p points at '[', ec at the closing ']'.
bool matchBracketClass(int c, const char* p, const char* ec) {
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        ++p;
    }
    while (++p < ec) {
        if (*p == '%') {
            ++p;
            if (singleClass(c, uc(*p))) return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (uc(*(p - 2)) <= c && c <= uc(*p)) return sig;
        } else if (uc(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

bool singleMatch(MatchState* ms, const char* s, const char* p, const char* ep) {
    if (s >= ms->src_end) return false;
    int c = uc(*s);
    switch (*p) {
    case '.': return true;
    case '%': return singleClass(c, uc(*(p + 1)));
    case '[': return matchBracketClass(c, p, ep - 1);
    default: return uc(*p) == c;
    }
}

const char* matchBalance(MatchState* ms, const char* s, const char* p) {
    if (p + 1 >= ms->p_end) raise(ms->L, "malformed pattern (missing arguments to '%%b')");
    if (s >= ms->src_end || *s != *p) return nullptr;
    char b = *p, e = *(p + 1);
    int cont = 1;
    while (++s < ms->src_end) {
        if (*s == e) {
            if (--cont == 0) return s + 1;
        } else if (*s == b) {
            ++cont;
        }
    }
    return nullptr;
}

const char* maxExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    std::ptrdiff_t i = 0;
    while (singleMatch(ms, s + i, p, ep)) ++i;
    while (i >= 0) {
        if (const char* res = match(ms, s + i, ep + 1)) return res;
        --i;
    }
    return nullptr;
}

const char* minExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        if (const char* res = match(ms, s, ep + 1)) return res;
        if (!singleMatch(ms, s, p, ep)) return nullptr;
        ++s;
    }
}

const char* startCapture(MatchState* ms, const char* s, const char* p, std::ptrdiff_t what) {
    if (ms->level >= max_captures) raise(ms->L, "too many captures");
    ms->capture[ms->level].init = s;
    ms->capture[ms->level].len = what;
    ms->level++;
    const char* res = match(ms, s, p);
    if (!res) ms->level--;
    return res;
}

int captureToClose(MatchState* ms) {
    int level = ms->level;
    for (--level; level >= 0; --level) {
        if (ms->capture[level].len == cap_unfinished) return level;
    }
    raise(ms->L, "invalid pattern capture");
}

const char* endCapture(MatchState* ms, const char* s, const char* p) {
    int l = captureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = match(ms, s, p);
    if (!res) ms->capture[l].len = cap_unfinished;
    return res;
}

int checkCapture(MatchState* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == cap_unfinished)
        raise(ms->L, "invalid capture index %%%d", l + 1);
    return l;
}

const char* matchCapture(MatchState* ms, const char* s, int l) {
    l = checkCapture(ms, l);
    std::size_t len = std::size_t(ms->capture[l].len);
    if (std::size_t(ms->src_end - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0) return s + len;
    return nullptr;
}

void step(MatchState* ms) {
    if (++ms->steps % interrupt_every != 0) return;
    Global* g = global(ms->L);
    if (g->callbacks.interrupt) g->callbacks.interrupt(ms->L, -1);
}

const char* match(MatchState* ms, const char* s, const char* p) {
    if (ms->depth-- == 0) raise(ms->L, "pattern too complex");
    step(ms);
    for (;;) {
        if (p == ms->p_end) break;
        bool again = false;
        switch (*p) {
        case '(':
            if (p + 1 < ms->p_end && *(p + 1) == ')') s = startCapture(ms, s, p + 2, cap_position);
            else s = startCapture(ms, s, p + 1, cap_unfinished);
            break;
        case ')':
            s = endCapture(ms, s, p + 1);
            break;
        case '$':
            if (p + 1 == ms->p_end) {
                s = (s == ms->src_end) ? s : nullptr;
                break;
            }
            goto single;
        case '%':
            if (p + 1 < ms->p_end && *(p + 1) == 'b') {
                s = matchBalance(ms, s, p + 2);
                if (s) {
                    p += 4;
                    again = true;
                }
                break;
            }
            if (p + 1 < ms->p_end && *(p + 1) == 'f') {
                p += 2;
                if (p >= ms->p_end || *p != '[') raise(ms->L, "missing '[' after '%%f' in pattern");
                const char* ep = classEnd(ms, p);
                int previous = (s == ms->src_init) ? 0 : uc(*(s - 1));
                int current = (s < ms->src_end) ? uc(*s) : 0;
                if (!matchBracketClass(previous, p, ep - 1) && matchBracketClass(current, p, ep - 1)) {
                    p = ep;
                    again = true;
                } else {
                    s = nullptr;
                }
                break;
            }
            if (p + 1 < ms->p_end && std::isdigit(uc(*(p + 1)))) {
                s = matchCapture(ms, s, uc(*(p + 1)));
                if (s) {
                    p += 2;
                    again = true;
                }
                break;
            }
            goto single;
        default:
        single: {
            const char* ep = classEnd(ms, p);
            char suffix = ep < ms->p_end ? *ep : '\0';
            if (!singleMatch(ms, s, p, ep)) {
                if (suffix == '*' || suffix == '?' || suffix == '-') {
                    p = ep + 1;
                    again = true;
                } else {
                    s = nullptr;
                }
                break;
            }
            switch (suffix) {
            case '?': {
                const char* res = match(ms, s + 1, ep + 1);
                if (res) {
                    s = res;
                } else {
                    p = ep + 1;
                    again = true;
                }
                break;
            }
            case '+': s = maxExpand(ms, s + 1, p, ep); break;
            case '*': s = maxExpand(ms, s, p, ep); break;
            case '-': s = minExpand(ms, s, p, ep); break;
            default:
                ++s;
                p = ep;
                again = true;
                break;
            }
            break;
        }
        }
        if (!again) break;
    }
    ms->depth++;
    return s;
}

void pushOneCapture(MatchState* ms, int i, const char* s, const char* e) {
    if (i >= ms->level) {
        if (i != 0) raise(ms->L, "invalid capture index %%%d", i + 1);
        ::lua_pushlstring(ms->L, s, std::size_t(e - s));
        return;
    }
    std::ptrdiff_t l = ms->capture[i].len;
    if (l == cap_unfinished) raise(ms->L, "unfinished capture");
    if (l == cap_position) ::lua_pushnumber(ms->L, double(ms->capture[i].init - ms->src_init + 1));
    else ::lua_pushlstring(ms->L, ms->capture[i].init, std::size_t(l));
}

int pushCaptures(MatchState* ms, const char* s, const char* e) {
    int n = (ms->level == 0 && s) ? 1 : ms->level;
    luau::luaL_checkstack(ms->L, n, "too many captures");
    for (int i = 0; i < n; ++i) pushOneCapture(ms, i, s, e);
    return n;
}

void prepare(MatchState* ms, lua_State* L, const char* s, std::size_t ls, const char* p, std::size_t lp) {
    ms->L = L;
    ms->src_init = s;
    ms->src_end = s + ls;
    ms->p_end = p + lp;
    ms->steps = 0;
}

void reset(MatchState* ms) {
    ms->level = 0;
    ms->depth = max_match_depth;
}

bool hasSpecials(const char* p, std::size_t lp) {
    for (std::size_t i = 0; i < lp; ++i) {
        if (std::strchr("^$*+?.([%-", p[i]) && p[i] != '\0') return true;
    }
    return false;
}

const char* findPlain(const char* s, std::size_t ls, const char* p, std::size_t lp) {
    if (lp == 0) return s;
    if (lp > ls) return nullptr;
    const char* end = s + ls - lp;
    for (const char* q = s; q <= end; ++q) {
        q = static_cast<const char*>(std::memchr(q, *p, std::size_t(end - q) + 1));
        if (!q) return nullptr;
        if (std::memcmp(q + 1, p + 1, lp - 1) == 0) return q;
    }
    return nullptr;
}

int findAux(lua_State* L, bool find) {
    std::size_t ls = 0, lp = 0;
    const char* s = luau::luaL_checklstring(L, 1, &ls);
    const char* p = luau::luaL_checklstring(L, 2, &lp);
    long long init = luau::luaL_optinteger(L, 3, 1);
    if (init < 0) init = (long long)ls + init + 1;
    if (init < 1) init = 1;
    if (init > (long long)ls + 1) {
        ::lua_pushnil(L);
        return 1;
    }
    if (find && (::lua_toboolean(L, 4) || !hasSpecials(p, lp))) {
        if (const char* found = findPlain(s + init - 1, ls - std::size_t(init - 1), p, lp)) {
            ::lua_pushnumber(L, double(found - s + 1));
            ::lua_pushnumber(L, double(found - s + lp));
            return 2;
        }
    } else {
        MatchState ms;
        bool anchor = lp > 0 && *p == '^';
        if (anchor) {
            ++p;
            --lp;
        }
        prepare(&ms, L, s, ls, p, lp);
        const char* s1 = s + init - 1;
        do {
            reset(&ms);
            if (const char* e = match(&ms, s1, p)) {
                if (find) {
                    ::lua_pushnumber(L, double(s1 - s + 1));
                    ::lua_pushnumber(L, double(e - s));
                    return pushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return pushCaptures(&ms, s1, e);
            }
        } while (s1++ < ms.src_end && !anchor);
    }
    ::lua_pushnil(L);
    return 1;
}

int strFind(lua_State* L) { return findAux(L, true); }
int strMatch(lua_State* L) { return findAux(L, false); }

int gmatchStep(lua_State* L) {
    std::size_t ls = 0, lp = 0;
    const char* s = ::lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = ::lua_tolstring(L, lua_upvalueindex(2), &lp);
    MatchState ms;
    prepare(&ms, L, s, ls, p, lp);
    for (const char* src = s + std::size_t(::lua_tonumber(L, lua_upvalueindex(3))); src <= ms.src_end; ++src) {
        reset(&ms);
        if (const char* e = match(&ms, src, p)) {
            std::ptrdiff_t next = e - s;
            if (e == src) ++next;  // an empty match moves on by one
            ::lua_pushnumber(L, double(next));
            ::lua_replace(L, lua_upvalueindex(3));
            return pushCaptures(&ms, src, e);
        }
    }
    return 0;
}

int strGmatch(lua_State* L) {
    luau::luaL_checklstring(L, 1, nullptr);
    luau::luaL_checklstring(L, 2, nullptr);
    ::lua_settop(L, 2);
    ::lua_pushnumber(L, 0);
    ::lua_pushcclosure(L, gmatchStep, 3);
    return 1;
}

// The result grows in LuaJIT's own buffer, so that its memory counts against the script's limit.
void addReplacement(MatchState* ms, ::luaL_Buffer* out, const char* s, const char* e, int replacement_type) {
    lua_State* L = ms->L;
    if (replacement_type == LUA_TSTRING || replacement_type == LUA_TNUMBER) {
        std::size_t l = 0;
        const char* news = luau::lua_tolstring(L, 3, &l);
        for (std::size_t i = 0; i < l; ++i) {
            if (news[i] != '%') {
                luaL_addchar(out, news[i]);
                continue;
            }
            ++i;
            if (i < l && news[i] == '%') {
                luaL_addchar(out, '%');
            } else if (i < l && std::isdigit(uc(news[i]))) {
                if (news[i] == '0') {
                    ::luaL_addlstring(out, s, std::size_t(e - s));
                } else {
                    pushOneCapture(ms, news[i] - '1', s, e);
                    luau::lua_tolstring(L, -1, nullptr);
                    ::luaL_addvalue(out);
                }
            } else {
                raise(L, "invalid use of '%%' in replacement string");
            }
        }
        return;
    }
    if (replacement_type == LUA_TFUNCTION) {
        ::lua_pushvalue(L, 3);
        int n = pushCaptures(ms, s, e);
        ::lua_call(L, n, 1);
    } else {
        pushOneCapture(ms, 0, s, e);
        ::lua_gettable(L, 3);
    }
    if (!::lua_toboolean(L, -1)) {
        ::lua_settop(L, -2);
        ::luaL_addlstring(out, s, std::size_t(e - s));
        return;
    }
    if (!::lua_isstring(L, -1)) raise(L, "invalid replacement value (a %s)", typeNameOf(L, -1));
    luau::lua_tolstring(L, -1, nullptr);
    ::luaL_addvalue(out);
}

int strGsub(lua_State* L) {
    std::size_t srcl = 0, lp = 0;
    const char* src = luau::luaL_checklstring(L, 1, &srcl);
    const char* p = luau::luaL_checklstring(L, 2, &lp);
    int tr = ::lua_type(L, 3);
    if (!(tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE))
        luau::luaL_typeerrorL(L, 3, "string/function/table");
    long long max_s = luau::luaL_optinteger(L, 4, int(srcl) + 1);
    bool anchor = lp > 0 && *p == '^';
    if (anchor) {
        ++p;
        --lp;
    }
    MatchState ms;
    prepare(&ms, L, src, srcl, p, lp);
    ::luaL_Buffer out;
    ::luaL_buffinit(L, &out);
    long long n = 0;
    while (n < max_s) {
        reset(&ms);
        const char* e = match(&ms, src, p);
        if (e) {
            ++n;
            addReplacement(&ms, &out, src, e, tr);
        }
        if (e && e > src) src = e;
        else if (src < ms.src_end) luaL_addchar(&out, *src++);
        else break;
        if (anchor) break;
    }
    ::luaL_addlstring(&out, src, std::size_t(ms.src_end - src));
    ::luaL_pushresult(&out);
    ::lua_pushnumber(L, double(n));
    return 2;
}

}  // namespace

void openPatterns(lua_State* L) {
    static const luaL_Reg functions[] = {{"find", strFind}, {"match", strMatch}, {"gmatch", strGmatch},
                                         {"gsub", strGsub}, {nullptr, nullptr}};
    setFunctions(L, functions);
}

}  // namespace luau::rt
