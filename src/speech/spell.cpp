// Character names and spelling: one utterance per character, stopped by Esc.
#include "pc/table.h"
#include "pc/console.h"
#include "pc/platform.h"
#include "speech/speech.h"
#include "pc/key_codes.h"

namespace {

// Only the named codes are stored: each entry is the code, its name, a NUL;
// the table ends with a code of 0. Capitals, the "non askee" codes and the
// codes that speak as themselves are worked out in character_name.
FAR_TEXT constexpr char named_characters[] =
    " "    "space\0"
    "."    "period\0"
    ","    "comma\0"
    "/"    "slash\0"
    "?"    "question mark\0"
    "\\"   "backslash\0"
    ":"    "coalon\0"
    ";"    "semi coalon\0"
    "<"    "less than\0"
    ">"    "greater than\0"
    "'"    "apostrophee\0"
    "-"    "minus\0"
    "_"    "underline\0"
    "`"    "backquote\0"
    "~"    "tilday\0"
    "{"    "left brace\0"
    "}"    "right brace\0"
    "["    "left bracket\0"
    "]"    "right bracket\0"
    "!"    "exclamaation\0"
    "$"    "dollar\0"
    "|"    "bar\0"
    "\xAB" "one half\0"
    "\xAC" "one quarter\0"
    "\xE3" "pie\0"
    "\xF1" "plus or equal\0"
    "\xF2" "greater than or equal\0"
    "\xF3" "less than or equal\0"
    "\xF6" "divided by\0"
    "\xF7" "approximately equal to\0"
    "\xF8" "degree\0"
    "\xFB" "square root\0"
    "\xFD" "squared\0";

consteval bool names_fit() {
    for (const char* p = named_characters; *p != 0;) {
        ++p; // the code
        uint8_t length = 0;
        while (*p++ != 0) ++length;
        if (length > character_name_capacity) return false;
    }
    return true;
}
static_assert(names_fit(), "a character name fits CharacterName");

} // namespace

void character_name(uint8_t code, CharacterName& name) {
    name.clear();
    // Kept with the big tables: read whole, one copy per character.
    char names[sizeof named_characters];
    readable_copy(named_characters, names, sizeof names);
    const char* p = names;
    while (*p != 0) {
        const uint8_t named = static_cast<uint8_t>(*p++);
        if (named == code) {
            name.append(p);
            return;
        }
        while (*p++ != 0) {
        }
    }
    if (code >= 'A' && code <= 'Z') {
        name.append("capital ");
        name.append(code);
    } else if (code >= 127 || (code >= 1 && code <= 31 && code != 13)) {
        name.append("non askee");
    } else {
        name.append(code);
    }
}

void spell(const uint8_t* text, uint8_t length, bool& aborted) {
    aborted = false;
    CharacterName name;
    for (uint8_t i = 0; i < length; ++i) {
        character_name(text[i], name);
        speak(name);
        if (console_key_waiting() && console_read_key() == key_escape) {
            aborted = true;
            break;
        }
    }
    // The empty utterance that ends every spelling, stopped or not.
    speak(text, 0);
}
