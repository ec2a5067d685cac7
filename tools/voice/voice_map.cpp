/*
 * Converts the driver's voice numbers into espeak-ng settings and its code page 437 text into
 * UTF-8. Everything here is a table lookup or a single pass over the text, with no state kept
 * between calls. Numbers are clamped before they index a table and unspeakable bytes turn into
 * spaces, so no input is refused.
 */
#include "voice_map.h"

#include <cstring>

namespace voice {
namespace {

constexpr int kPitch[10] = {10, 18, 26, 34, 42, 50, 58, 66, 74, 82};
constexpr int kRate[10] = {95, 110, 125, 140, 157, 175, 200, 230, 265, 310};
constexpr const char* kToneVoice[2] = {"en+f3", "en"};

// Unicode for code page 437 from 80h; 0 where the character is spoken as a space.
constexpr uint16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // B0h: shades and boxes
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // C0h
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // D0h: boxes and blocks
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0,      0,
};

int clamp9(uint16_t v) { return v > 9 ? 9 : v; }

// Writes one to three bytes; a uint16_t cannot hold a code point that needs four. 0x00E9 becomes
// C3 A9, and 0x221A becomes E2 88 9A.
void put_utf8(std::string& out, uint16_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool EspeakVoice::operator==(const EspeakVoice& o) const {
    // The names are compared by their characters, since equal names need not share one address.
    return pitch == o.pitch && rate == o.rate && std::strcmp(name, o.name) == 0;
}

EspeakVoice map_voice(const VoiceSettings& s) {
    // Pitch 12, speed 0 and tone 1 give {82, 95, "en"}. Any tone but 0 counts as 1, and fourth has
    // no effect.
    return {kPitch[clamp9(s.pitch)], kRate[clamp9(s.speed)], kToneVoice[s.tone ? 1 : 0]};
}

std::string strip_markers(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inside = false;
    size_t i = 0;
    while (i < text.size()) {
        std::string_view rest = text.substr(i);
        // Markers do not nest: a second "<<~" before the closing ">>" is copied as text.
        // "a<<~b>>c>>" becomes "abc>>".
        if (!inside && rest.starts_with("<<~")) {
            inside = true;
            i += 3;
        } else if (inside && rest.starts_with(">>")) {
            inside = false;
            i += 2;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string speakable(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size() * 2);
    for (char ch : cp437) {
        const uint8_t b = uint8_t(ch);
        if (b < 0x20 || b == 0x7F) {
            out += ' ';
        } else if (b < 0x80) {
            out += char(b);
        } else {
            const uint16_t c = kHigh[b - 0x80];
            put_utf8(out, c ? c : uint16_t(' '));
        }
    }
    return out;
}

bool has_sound(std::string_view utf8) {
    // Only the space character counts as silence, which suits the output of speakable(), where
    // control codes are spaces already. An empty text has no sound.
    for (char c : utf8)
        if (c != ' ') return true;
    return false;
}

}  // namespace voice
