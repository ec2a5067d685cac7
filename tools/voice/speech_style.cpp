#include "speech_style.h"

namespace voice {
namespace {

struct Symbol {
    char character;
    const char* name;
    Punctuation from;  // the lowest level that names it
    bool pause;        // a mark the synthesiser pauses at: kept when not named
};

// As the user's other screen readers group them: "some" names the symbols
// that change what a text means (money, mathematics, addresses), "most" adds
// brackets, quotes and the clause marks, "all" the full stop and the comma.
constexpr Symbol kSymbols[] = {
    {'#', "number", Punctuation::some, false},      {'$', "dollar", Punctuation::some, false},
    {'%', "percent", Punctuation::some, false},     {'&', "and", Punctuation::some, false},
    {'*', "star", Punctuation::some, false},        {'+', "plus", Punctuation::some, false},
    {'/', "slash", Punctuation::some, false},       {'<', "less than", Punctuation::some, false},
    {'=', "equals", Punctuation::some, false},      {'>', "greater than", Punctuation::some, false},
    {'@', "at", Punctuation::some, false},          {'\\', "backslash", Punctuation::some, false},
    {'^', "caret", Punctuation::some, false},       {'_', "underline", Punctuation::some, false},
    {'|', "bar", Punctuation::some, false},         {'~', "tilde", Punctuation::some, false},
    {'`', "grave", Punctuation::some, false},       {'"', "quote", Punctuation::most, false},
    {'(', "left paren", Punctuation::most, false},  {')', "right paren", Punctuation::most, false},
    {'[', "left bracket", Punctuation::most, false}, {']', "right bracket", Punctuation::most, false},
    {'{', "left brace", Punctuation::most, false},  {'}', "right brace", Punctuation::most, false},
    {'-', "dash", Punctuation::most, false},        {'\'', "apostrophe", Punctuation::most, false},
    {':', "colon", Punctuation::most, true},        {';', "semicolon", Punctuation::most, true},
    {'!', "exclamation", Punctuation::most, true},  {'?', "question", Punctuation::most, true},
    {'.', "dot", Punctuation::all, true},           {',', "comma", Punctuation::all, true},
};

const Symbol* symbol_of(char c) {
    for (const Symbol& s : kSymbols)
        if (s.character == c) return &s;
    return nullptr;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alphanumeric(char c) { return is_letter(c) || is_digit(c) || (static_cast<unsigned char>(c) >= 0x80); }

// Inside a word or a number a few marks belong to it ("don't", "well-known",
// "3.14", "1,000"): below "all" they stay for the synthesiser to read.
bool part_of_word(std::string_view text, size_t at, Punctuation level) {
    const char c = text[at];
    if (level == Punctuation::all || at == 0 || at + 1 >= text.size()) return false;
    const char before = text[at - 1], after = text[at + 1];
    if (c == '\'' || c == '-') return is_alphanumeric(before) && is_alphanumeric(after);
    if (c == '.' || c == ',') return is_digit(before) && is_digit(after);
    return false;
}

void append_word(std::string& out, const char* word) {
    if (!out.empty() && out.back() != ' ') out += ' ';
    out += word;
    out += ' ';
}

}  // namespace

const char* name_of(Capitals capitals) {
    switch (capitals) {
    case Capitals::pitch: return "pitch";
    case Capitals::word: return "word";
    case Capitals::beep: return "beep";
    case Capitals::none: return "none";
    }
    return "pitch";
}

const char* name_of(Punctuation punctuation) {
    switch (punctuation) {
    case Punctuation::none: return "none";
    case Punctuation::some: return "some";
    case Punctuation::most: return "most";
    case Punctuation::all: return "all";
    }
    return "some";
}

bool parse(std::string_view name, Capitals& capitals) {
    for (Capitals c : {Capitals::pitch, Capitals::word, Capitals::beep, Capitals::none})
        if (name == name_of(c)) {
            capitals = c;
            return true;
        }
    return false;
}

bool parse(std::string_view name, Punctuation& punctuation) {
    for (Punctuation p : {Punctuation::none, Punctuation::some, Punctuation::most, Punctuation::all})
        if (name == name_of(p)) {
            punctuation = p;
            return true;
        }
    return false;
}

char capital_letter(std::string_view utf8) {
    constexpr std::string_view spelled = "capital ";
    if (utf8.size() == spelled.size() + 1 && utf8.substr(0, spelled.size()) == spelled) utf8.remove_prefix(spelled.size());
    return utf8.size() == 1 && utf8[0] >= 'A' && utf8[0] <= 'Z' ? utf8[0] : 0;
}

std::string punctuate(std::string_view text, Punctuation level) {
    // A character alone was asked for by name (spelling, a key): the
    // synthesiser names it, except the marks it takes as pauses, which alone
    // would make no sound.
    if (text.size() == 1) {
        const Symbol* s = symbol_of(text[0]);
        return s && s->pause ? s->name : std::string(text);
    }
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const Symbol* s = symbol_of(c);
        if (!s || part_of_word(text, i, level)) {
            out += c;
            continue;
        }
        size_t run = 1;
        while (i + run < text.size() && text[i + run] == c) ++run;
        const bool at_break = i + run >= text.size() || text[i + run] == ' ';
        if (level >= s->from) {
            append_word(out, s->name);
            // Named at a break, the mark still gives its pause after the name.
            if (s->pause && at_break) {
                out.pop_back();
                out += c;
                out += ' ';
            }
        } else if (s->pause) {
            out += c;
        } else if (out.empty() || out.back() != ' ') {
            out += ' ';
        }
        i += run - 1;
    }
    // The spaces around names, once each.
    std::string tidy;
    tidy.reserve(out.size());
    for (char c : out)
        if (c != ' ' || (!tidy.empty() && tidy.back() != ' ')) tidy += c;
    while (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
    return tidy;
}

}  // namespace voice
