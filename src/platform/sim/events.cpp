// The event log: one line per thing that happened, kept in shared pages so
// that a second program copy (a forked process) writes into the same log.
#include <string.h>

#include "platform/sim/machine.h"

using namespace sim::detail;

namespace {

// Keeps events as newline-ended text in one shared buffer, whose log_used marks the end. add_event
// appends, events splits the text into lines, and the utterance lists pick lines by prefix and
// decode what is quoted. escape turns newlines, quotes and backslashes into \xNN, so that a text
// stays on one line and unescape can restore it.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A sequence cut short, such as \x4 at the end, is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

namespace sim {

void add_event(const std::string& line) {
    if (!shared) return;
    const uint32_t room = sizeof shared->log - shared->log_used;
    // The extra byte is for the newline; a line goes in whole or not at all.
    if (line.size() + 1 > room) return;   // a full log keeps what it has
    memcpy(shared->log + shared->log_used, line.data(), line.size());
    shared->log_used += static_cast<uint32_t>(line.size());
    shared->log[shared->log_used++] = '\n';
}

std::vector<std::string> events() {
    std::vector<std::string> lines;
    if (!shared) return lines;
    uint32_t start = 0;
    for (uint32_t i = 0; i < shared->log_used; ++i) {
        if (shared->log[i] != '\n') continue;
        lines.emplace_back(shared->log + start, i - start);
        start = i + 1;
    }
    return lines;
}

void clear_events() {
    if (shared) shared->log_used = 0;
}

namespace {

// The prefix includes the opening quote, and the last character is dropped as the closing one: say
// "Hi" has 8 characters, so 8 - 5 - 1 = 2 are kept.
std::vector<std::string> texts_of(const std::string& prefix) {
    std::vector<std::string> texts;
    for (const std::string& e : events())
        if (e.compare(0, prefix.size(), prefix) == 0 && e.size() > prefix.size())
            texts.push_back(unescape(e.substr(prefix.size(), e.size() - prefix.size() - 1)));
    return texts;
}

} // namespace

std::vector<std::string> utterances() { return texts_of("say \""); }
std::vector<std::string> dropped_utterances() { return texts_of("dropped \""); }

std::string escape(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 80h up give a digit index of 0 to 15 and not a negative one.
    for (unsigned char c : text) {
        if (c >= 32 && c <= 126 && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace sim
