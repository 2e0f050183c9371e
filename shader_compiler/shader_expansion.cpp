#include "shader_compiler/shader_expansion.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

namespace shader_compiler {
namespace {

struct Token {
    std::string_view text;
    bool identifier = false;
};

// A run of tokens with, for each "(", the index of its ")" (the run's end when it has none).
struct TokenRun {
    std::vector<Token> tokens;
    std::vector<std::size_t> closing;

    void matchParentheses() {
        closing.assign(tokens.size(), tokens.size());
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i].text == "(") open.push_back(i);
            if (tokens[i].text == ")" && !open.empty()) {
                closing[open.back()] = i;
                open.pop_back();
            }
        }
    }
};

struct Macro {
    std::string_view name;
    bool function_like = false;
    std::vector<std::string_view> parameters;
    TokenRun body;
};

bool identifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool identifierPart(char c) { return identifierStart(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The text with comments made one blank and line continuations joined, lines kept.
std::string withoutComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
            i += text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n' ? 3 : 2;
        } else if (text.substr(i, 2) == "//") {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.substr(i, 2) == "/*") {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
            out += ' ';
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The tokens of one line: identifiers, numbers, "##" and single characters otherwise.
std::vector<Token> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        std::size_t end = i + 1;
        bool identifier = false;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (identifierStart(c)) {
            while (end < line.size() && identifierPart(line[end])) ++end;
            identifier = true;
        } else if (digit(c) || (c == '.' && i + 1 < line.size() && digit(line[i + 1]))) {
            while (end < line.size() && (identifierPart(line[end]) || line[end] == '.' ||
                                         ((line[end] == '+' || line[end] == '-') &&
                                          (line[end - 1] == 'e' || line[end - 1] == 'E'))))
                ++end;
        } else if (c == '#' && i + 1 < line.size() && line[i + 1] == '#') {
            end = i + 2;
        }
        tokens.push_back({line.substr(i, end - i), identifier});
        i = end;
    }
    return tokens;
}

// Sizes as linear forms of a macro's parameters' sizes; every value is at least 0 and saturates
// far above the cap, so that doubling never overflows.
struct Form {
    double constant = 0;
    std::vector<double> per_parameter;
};

constexpr double saturation = 1e18;
double saturated(double v) { return std::min(v, saturation); }

void addScaled(Form& into, const Form& form, double scale) {
    if (scale == 0) return;
    into.constant = saturated(into.constant + saturated(form.constant * scale));
    if (into.per_parameter.size() < form.per_parameter.size()) into.per_parameter.resize(form.per_parameter.size());
    for (std::size_t i = 0; i < form.per_parameter.size(); ++i)
        into.per_parameter[i] = saturated(into.per_parameter[i] + saturated(form.per_parameter[i] * scale));
}

void raiseTo(Form& into, const Form& form) {
    into.constant = std::max(into.constant, form.constant);
    if (into.per_parameter.size() < form.per_parameter.size()) into.per_parameter.resize(form.per_parameter.size());
    for (std::size_t i = 0; i < form.per_parameter.size(); ++i)
        into.per_parameter[i] = std::max(into.per_parameter[i], form.per_parameter[i]);
}

struct Refused {
    std::string reason;
};

class Bound {
public:
    explicit Bound(std::string_view text) : clean_(withoutComments(text)) {
        std::string_view rest = clean_;
        while (!rest.empty()) {
            const std::size_t feed = rest.find('\n');
            const std::string_view line = rest.substr(0, feed);
            rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
            std::vector<Token> tokens = tokenize(line);
            if (tokens.empty()) continue;
            if (tokens[0].text != "#") {
                text_.tokens.insert(text_.tokens.end(), tokens.begin(), tokens.end());
                continue;
            }
            if (tokens.size() >= 3 && tokens[1].text == "define" && tokens[2].identifier) define(line, tokens);
        }
        text_.matchParentheses();
    }

    double total() {
        if (!reason_.empty()) throw Refused{reason_};
        return sequence(text_, 0, text_.tokens.size(), nullptr, 0).constant;
    }

private:
    void define(std::string_view line, const std::vector<Token>& tokens) {
        Macro macro;
        macro.name = tokens[2].text;
        std::size_t body = 3;
        // A function-like macro's "(" follows its name without a blank.
        const std::size_t after_name = std::size_t(tokens[2].text.data() - line.data()) + tokens[2].text.size();
        if (after_name < line.size() && line[after_name] == '(') {
            macro.function_like = true;
            for (body = 4; body < tokens.size() && tokens[body].text != ")"; ++body) {
                if (tokens[body].identifier) macro.parameters.push_back(tokens[body].text);
            }
            ++body;
            if (macro.parameters.size() > max_macro_parameters)
                refuse(fmt::format("its macro {} takes more than {} parameters", macro.name, max_macro_parameters));
        }
        for (std::size_t i = body; i < tokens.size(); ++i) {
            if (tokens[i].text == "##" || tokens[i].text == "#")
                refuse(fmt::format("its macro {} pastes or quotes tokens, which can't be bounded", macro.name));
            macro.body.tokens.push_back(tokens[i]);
        }
        macro.body.matchParentheses();
        if (macro.function_like) function_like_.emplace(macro.name, true);
        by_name_[macro.name].push_back(macros_.size());
        macros_.push_back(std::move(macro));
    }

    void refuse(std::string reason) {
        if (reason_.empty()) reason_ = std::move(reason);
    }

    bool isFunctionLike(std::string_view name) const { return function_like_.count(name) != 0; }

    // The size of tokens [begin, end) of `run`, a linear form of `owner`'s parameters' sizes
    // (none outside a macro's body).
    Form sequence(const TokenRun& run, std::size_t begin, std::size_t end, const Macro* owner, std::size_t depth) {
        if (depth > max_macro_nesting)
            throw Refused{fmt::format("its macros nest deeper than {}", max_macro_nesting)};
        Form form;
        if (owner) form.per_parameter.resize(owner->parameters.size());
        for (std::size_t i = begin; i < end;) {
            const Token& token = run.tokens[i];
            const bool call = i + 1 < end && run.tokens[i + 1].text == "(" && isFunctionLike(token.text);
            if (owner && token.identifier) {
                const auto parameter = std::find(owner->parameters.begin(), owner->parameters.end(), token.text);
                if (parameter != owner->parameters.end()) {
                    if (i + 1 < end && run.tokens[i + 1].text == "(" && !function_like_.empty())
                        throw Refused{fmt::format("its macro {} calls its parameter {}", owner->name, token.text)};
                    form.per_parameter[std::size_t(parameter - owner->parameters.begin())] += 1;
                    ++i;
                    continue;
                }
            }
            const auto defined = token.identifier ? by_name_.find(token.text) : by_name_.end();
            // A name is not expanded again inside its own expansion.
            if (defined == by_name_.end() || (owner && token.text == owner->name)) {
                form.constant = saturated(form.constant + double(token.text.size()));
                ++i;
                continue;
            }
            if (isFunctionLike(token.text) && !call)
                throw Refused{fmt::format("its function-like macro {} is named without being called", token.text)};
            Form used;
            std::size_t next = i + 1;
            if (call) {
                const std::size_t close = run.closing[i + 1];
                if (close >= end) {
                    if (owner) throw Refused{fmt::format("its macro {} calls {} without closing the call", owner->name, token.text)};
                    // The compiler refuses a call the text never closes.
                    form.constant = saturated(form.constant + double(token.text.size()));
                    ++i;
                    continue;
                }
                std::vector<Form> arguments;
                std::size_t start = i + 2;
                for (std::size_t j = start; j <= close;) {
                    if (j == close || run.tokens[j].text == ",") {
                        arguments.push_back(sequence(run, start, j, owner, depth + 1));
                        start = ++j;
                    } else {
                        j = run.tokens[j].text == "(" ? run.closing[j] + 1 : j + 1;
                    }
                }
                // What an object-like definition of the name leaves of the call: its parentheses,
                // commas and arguments.
                Form parenthesised;
                parenthesised.constant = double(arguments.size() + 1);
                for (const Form& argument : arguments) addScaled(parenthesised, argument, 1);
                const NameForms& forms = formsOf(token.text, depth + 1);
                if (forms.function_like) {
                    Form made;
                    made.constant = forms.function.constant;
                    for (std::size_t p = 0; p < forms.function.per_parameter.size() && p < arguments.size(); ++p)
                        addScaled(made, arguments[p], forms.function.per_parameter[p]);
                    raiseTo(used, made);
                }
                if (forms.object_like) {
                    Form made;
                    made.constant = forms.object.constant;
                    addScaled(made, parenthesised, 1);
                    raiseTo(used, made);
                }
                next = close + 1;
            } else {
                used = formsOf(token.text, depth + 1).object;
            }
            addScaled(form, used, 1);
            i = next;
        }
        return form;
    }

    // Every definition a name is given, taken at once: the greatest of each part of their forms
    // bounds any one of them, since sizes are never below 0. Each name is worked out once.
    struct NameForms {
        bool object_like = false, function_like = false;
        Form object, function;
    };

    const NameForms& formsOf(std::string_view name, std::size_t depth) {
        if (const auto known = forms_.find(name); known != forms_.end()) return known->second;
        if (!walking_.emplace(name, true).second)
            throw Refused{fmt::format("its macro {} reaches itself through other macros", name)};
        NameForms forms;
        for (const std::size_t m : by_name_.at(name)) {
            const Macro& macro = macros_[m];
            const Form form = sequence(macro.body, 0, macro.body.tokens.size(), &macro, depth);
            raiseTo(macro.function_like ? forms.function : forms.object, form);
            (macro.function_like ? forms.function_like : forms.object_like) = true;
        }
        walking_.erase(name);
        return forms_.emplace(name, std::move(forms)).first->second;
    }

    std::string clean_;
    TokenRun text_;
    std::vector<Macro> macros_;
    std::unordered_map<std::string_view, std::vector<std::size_t>> by_name_;
    std::unordered_map<std::string_view, bool> function_like_;  // names with a function-like definition
    std::unordered_map<std::string_view, NameForms> forms_;
    std::unordered_map<std::string_view, bool> walking_;
    std::string reason_;
};

std::string byteSize(std::uint64_t n) { return n % (1u << 20) == 0 ? fmt::format("{}MiB", n >> 20) : fmt::format("{}B", n); }

}  // namespace

std::optional<std::string> expansionRefusal(std::string_view text) {
    try {
        Bound bound(text);
        if (bound.total() > double(max_expanded_bytes))
            return fmt::format("its macros would expand past {}", byteSize(max_expanded_bytes));
        return std::nullopt;
    } catch (const Refused& refused) {
        return refused.reason;
    }
}

}  // namespace shader_compiler
