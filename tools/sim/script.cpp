// The script interpreter behind quorvant-sim: one command per line, events
// printed as they happen.
#include "sim/script.h"

#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "chatter/chatter.h"
#include "core/core.h"
#include "dictionary/dictionary.h"
#include "platform/sim/sim.h"
#include "review/review.h"
#include "review/review_state.h"
#include "screen/screen.h"
#include "speech/speech.h"
#include "tracking/tracking.h"

namespace sim {

namespace {

// The one exception run_script catches: it ends the script with the message and the line number.
// Anything else thrown leaves run_script.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Words separated by blanks; "quoted text" with \" \\ \n \r \t \e and \xNN.
std::vector<std::string> words_of(const std::string& line) {
    // A quote opens a quoted text only where a word begins; inside an unquoted word it is an
    // ordinary character, so ab"c is one word. A closing quote ends its word without a blank after
    // it: "a"b gives a and b.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash that ends the line has nothing to escape and is kept as it is; the
                // text is then found not closed.
                if (c != '\\' || i >= line.size()) {
                    word += c;
                    continue;
                }
                const char e = line[i++];
                switch (e) {
                case 'n': word += '\n'; break;
                case 'r': word += '\r'; break;
                case 't': word += '\t'; break;
                case 'e': word += '\x1b'; break;
                case 'x': {
                    // Both positions are checked against the end of the line before they are read.
                    // \x41 gives 4 * 16 + 1 = 65.
                    const int h = i < line.size() ? hex_digit(line[i]) : -1;
                    const int l = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
                    if (h < 0 || l < 0) throw Failure("\\x needs two hex digits");
                    word += static_cast<char>(h * 16 + l);
                    i += 2;
                    break;
                }
                default: word += e; break;
                }
            }
            if (!closed) throw Failure("a quoted text is not closed");
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

// stoul stops at the first character it cannot use, so used has to reach the end: 12x gives used 2
// of 3 and fails. What stoul throws on becomes used 0, which fails for any word with characters,
// and the empty word has its own test. -1 is taken by stoul as the largest unsigned long and fails
// on the limit. Callers choose a limit that fits the type they cast to, so the casts lose nothing.
unsigned long number(const std::string& word, int base, unsigned long limit) {
    size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(word, &used, base);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != word.size() || word.empty() || value > limit)
        throw Failure("\"" + word + "\" is not a " + (base == 16 ? "hex " : "") + "number up to " +
                      std::to_string(limit));
    return value;
}
unsigned long decimal(const std::string& w, unsigned long limit) { return number(w, 10, limit); }
unsigned long hex(const std::string& w, unsigned long limit) { return number(w, 16, limit); }

bool yes_no(const std::string& w) {
    if (w == "yes" || w == "on") return true;
    if (w == "no" || w == "off") return false;
    throw Failure("\"" + w + "\" is neither yes nor no");
}

FarPtr far_address(const std::string& w) {
    // The text has the segment first, FarPtr the offset: B800:0010 becomes {0x0010, 0xB800}. An
    // empty half is refused by number.
    const size_t colon = w.find(':');
    if (colon == std::string::npos) throw Failure("\"" + w + "\" is not SEGMENT:OFFSET");
    return FarPtr{static_cast<uint16_t>(hex(w.substr(colon + 1), 0xFFFF)),
                  static_cast<uint16_t>(hex(w.substr(0, colon), 0xFFFF))};
}

std::string hex_byte(uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[b >> 4], digits[b & 15]};
}
std::string hex_word(uint16_t w) { return hex_byte(high_byte(w)) + hex_byte(low_byte(w)); }
std::string where(FarPtr p) { return hex_word(p.segment) + ":" + hex_word(p.offset); }

// from skips the command and its names. Words are joined, so 0A 1B2C gives three bytes; no words
// give an empty string.
std::string bytes_of(const std::vector<std::string>& words, size_t from) {
    std::string bytes;
    for (size_t i = from; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() % 2) throw Failure("hex bytes come in pairs of digits");
        for (size_t j = 0; j < w.size(); j += 2) bytes += static_cast<char>(hex(w.substr(j, 2), 0xFF));
    }
    return bytes;
}

std::string dictionary_file(const std::vector<std::string>& words) {
    // words[0] is the command, so complete pairs make the count odd: one pair gives 3. The command
    // alone is allowed and gives a file of zero bytes.
    if (words.size() % 2 == 0) throw Failure("dictfile takes pairs of word and phonetic text");
    // The file always has its full size, with zero bytes wherever no text is put.
    std::string file(dictionary_capacity * sizeof(DictionaryEntry), '\0');
    size_t record = 0;
    for (size_t i = 1; i + 1 < words.size(); i += 2, ++record) {
        if (record >= dictionary_capacity) throw Failure("a dictionary holds 250 words");
        const std::string& word = words[i];
        const std::string& phonetic = words[i + 1];
        if (word.size() > 20 || phonetic.size() > 35) throw Failure("word up to 20, phonetic up to 35 characters");
        // A record is laid out as a length byte at 0, the word in the 20 bytes from 1, a second
        // length byte at 21 and the phonetic text in the 35 bytes from 22. The size check above
        // keeps a long word from running over the second length. Each replace puts in as many
        // bytes as it takes out, so the records behind stay where they are.
        const size_t at = record * sizeof(DictionaryEntry);
        file[at] = static_cast<char>(word.size());
        file.replace(at + 1, word.size(), word);
        file[at + 21] = static_cast<char>(phonetic.size());
        file.replace(at + 22, phonetic.size(), phonetic);
    }
    return file;
}

// Runs the commands of one script against the simulated machine, which lives outside the class.
// For each line run_script calls line, flush and mark in that order: output collects as events and
// reports until flush prints both. The stream is held by reference and has to outlive the object.
class Script {
public:
    Script(std::ostream& out, const std::string& folder) : out_(out), folder_(folder) {}

    // w has at least one word, which run_script makes sure of. The comma in the returns runs the
    // argument check first, and it throws before the machine is touched or w is read past its end.
    // Counts given to arguments leave the command word out.
    void command(const std::vector<std::string>& w) {
        const std::string& c = w[0];
        if (c == "setup") return setup_machine(w);
        if (c == "file") return file(w);
        if (c == "dictfile") return write_file("quorvant.dic", dictionary_file(w));
        if (c == "remove") return arguments(w, 1, 1), remove_file(w[1]);
        if (c == "text") {
            arguments(w, 3, 4);
            // text takes row before column, cursor takes column before row.
            return put_text(row(w[1]), column(w[2]), w[3],
                            static_cast<uint8_t>(w.size() > 4 ? hex(w[4], 0xFF) : 0x07));
        }
        if (c == "fill") {
            arguments(w, 1, 2);
            if (w[1].size() != 1) throw Failure("fill takes one character");
            return fill_screen(static_cast<uint8_t>(w[1][0]),
                               static_cast<uint8_t>(w.size() > 2 ? hex(w[2], 0xFF) : 0x07));
        }
        if (c == "cursor") return arguments(w, 2, 2), set_cursor(column(w[1]), row(w[2]));
        if (c == "mode") return arguments(w, 1, 1), set_video_mode(static_cast<uint8_t>(hex(w[1], 0xFF)));
        if (c == "page") return arguments(w, 1, 1), set_active_page(static_cast<uint8_t>(decimal(w[1], 7)));
        if (c == "geometry") {
            arguments(w, 2, 2);
            return set_geometry(static_cast<uint8_t>(decimal(w[1], 255)),
                                static_cast<uint16_t>(decimal(w[2], 255)));
        }
        if (c == "press") {
            arguments(w, 1, 1000);
            // Without this check, press during 3 would go on to press keys named during and 3.
            if (w[1] == "during") throw Failure("press KEY... during N names its keys first");
            if (w.size() >= 4 && w[w.size() - 2] == "during") return press_during(w);
            for (size_t i = 1; i < w.size(); ++i) press(w[i]);
            return;
        }
        if (c == "type") return arguments(w, 1, 1), type(w[1]);
        if (c == "hold") return arguments(w, 2, 2), hold(w[1], static_cast<int>(decimal(w[2], 1000)));
        if (c == "release") return arguments(w, 1, 1), release(w[1]);
        if (c == "scan") {
            arguments(w, 1, 1000);
            const std::string b = bytes_of(w, 1);
            return scan_codes(std::vector<uint8_t>(b.begin(), b.end()));
        }
        if (c == "tick") return arguments(w, 0, 1), tick(count(w));
        if (c == "idle") return arguments(w, 0, 1), idle(count(w));
        if (c == "busy") return arguments(w, 1, 1), set_dos_busy(yes_no(w[1]));
        if (c == "start") {
            std::string tail;   // the words after it, one blank between them
            for (size_t i = 1; i < w.size(); ++i) tail += (i > 1 ? " " : "") + w[i];
            // Set before the start and whatever comes of it, so a later review or speak does not
            // reset the state that the start left.
            started_ = true;
            start(tail);
            return;
        }
        if (c == "teletype") return arguments(w, 1, 2), bios_teletype(w[1], page(w, 2));
        if (c == "writechar") {
            arguments(w, 3, 4);
            // One character, or its code as two hex digits.
            const uint8_t character = static_cast<uint8_t>(w[2].size() == 1 ? w[2][0] : hex(w[2], 0xFF));
            // A single character stands for itself, so 7 writes the digit and 07 the character
            // with code 7.
            return bios_write_char(static_cast<uint8_t>(hex(w[1], 0xFF)), character,
                                   static_cast<uint16_t>(decimal(w[3], 0xFFFF)), page(w, 4));
        }
        if (c == "writestring") {
            arguments(w, 2, 3);
            return bios_write_string(static_cast<uint8_t>(hex(w[1], 3)), w[2], page(w, 3));
        }
        if (c == "dosprint") return arguments(w, 1, 1), dos_print(w[1]);
        if (c == "doswrite") {
            arguments(w, 2, 2);
            return dos_write(static_cast<uint16_t>(decimal(w[1], 0xFFFF)), w[2]);
        }
        if (c == "fullscreen") return arguments(w, 1, 1), full_screen_program(yes_no(w[1]));
        if (c == "fastconsole") return arguments(w, 1, 1), fast_console(w[1]);
        if (c == "redirect") return arguments(w, 1, 1), redirect_output(yes_no(w[1]));
        if (c == "dump") return arguments(w, 0, 0), dump();
        if (c == "state") return arguments(w, 0, 1), state(w.size() > 1 ? &w[1] : nullptr);
        if (c == "drive") return drive(w);
        if (c == "vector") {
            arguments(w, 1, 1);
            const uint8_t n = static_cast<uint8_t>(hex(w[1], 0xFF));
            return report("vector " + hex_byte(n) + " " + where(vector(n)));
        }
        if (c == "peek") {
            arguments(w, 1, 2);
            const FarPtr at = far_address(w[1]);
            std::string line = "peek " + where(at);
            const unsigned long n = w.size() > 2 ? decimal(w[2], 256) : 1;
            // The offset is cut to 16 bits, so a read from offset FFFF goes on at 0000 of the same
            // segment.
            for (unsigned long i = 0; i < n; ++i)
                line += " " + hex_byte(peek8(at.segment, static_cast<uint16_t>(at.offset + i)));
            return report(line);
        }
        if (c == "poke") {
            arguments(w, 2, 1000);
            const FarPtr at = far_address(w[1]);
            const std::string b = bytes_of(w, 2);
            return poke_bytes(at.segment, at.offset, std::vector<uint8_t>(b.begin(), b.end()));
        }
        if (c == "readfile") return arguments(w, 1, 1), read(w[1]);
        if (c == "prepare") return arguments(w, 0, 0), prepare();
        if (c == "review") {
            arguments(w, 0, 0);
            // review_mode is called directly, without a started program, so the start-up state has
            // to be set first unless a start or prepare already did.
            prepare_once();
            return run([] { review_mode(); });
        }
        if (c == "speak") {
            arguments(w, 1, 1);
            prepare_once();
            // speak takes its length as one byte, so longer text is cut at 255.
            const std::string text = w[1].substr(0, 255);
            return run([text] {
                speak(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint8_t>(text.size()));
            });
        }
        if (c == "dictionary-load") {
            arguments(w, 0, 0);
            prepare_once();
            return run([] { dictionary_load(); });
        }
        throw Failure("no command is named " + c);
    }

    // One script line: its command, then the check that keys armed for
    // this line's speech were pressed.
    void line(const std::vector<std::string>& w) {
        // press KEY... during N arms keys for the line after it, so the line that arms them passes
        // here with was_armed false. If the keys are armed for say 2 and the next line makes one
        // say, they are still armed after its command, and the script fails with both numbers.
        // Keys are disarmed before the throw, so they cannot go off later.
        const bool was_armed = keys_armed();
        command(w);
        if (!was_armed || !keys_armed()) return;
        disarm_keys();
        int says = 0;
        for (const std::string& e : events()) says += e.rfind("say ", 0) == 0;
        throw Failure("the keys were to be pressed during say " + std::to_string(armed_say_) +
                      ", and the line made " + std::to_string(says));
    }

    // Events of the command just run, then what it reported.
    void flush() {
        // Events come before reports even when the command made a report first. Both lists are
        // emptied, so the next line prints only its own.
        for (const std::string& e : events()) out_ << e << "\n";
        clear_events();
        for (const std::string& r : reports_) out_ << r << "\n";
        reports_.clear();
        out_.flush();
    }
    // The end of what script line `number` printed.
    void mark(int number) { out_ << "-- " << number << "\n"; }

private:
    std::ostream& out_;
    std::string folder_;
    std::vector<std::string> reports_;
    bool started_ = false;   // start or prepare since the last setup
    int armed_say_ = 0;

    void report(const std::string& line) { reports_.push_back(line); }

    static void arguments(const std::vector<std::string>& w, size_t least, size_t most) {
        // The command word is not counted, and w is never empty, so the subtraction cannot wrap.
        if (w.size() - 1 < least || w.size() - 1 > most)
            throw Failure(w[0] + " takes " + std::to_string(least) +
                          (most == least ? "" : " to " + std::to_string(most)) + " arguments");
    }
    static uint8_t row(const std::string& w) { return static_cast<uint8_t>(decimal(w, 255)); }
    static uint8_t column(const std::string& w) { return static_cast<uint8_t>(decimal(w, 255)); }
    static int count(const std::vector<std::string>& w) {
        return w.size() > 1 ? static_cast<int>(decimal(w[1], 100000)) : 1;
    }
    static uint8_t page(const std::vector<std::string>& w, size_t at) {
        return static_cast<uint8_t>(w.size() > at ? decimal(w[at], 7) : 0);
    }

    void setup_machine(const std::vector<std::string>& w) {
        // Each setup begins from the defaults of Setup and not from the machine before, so a name
        // left out returns to its default.
        Setup s;
        for (size_t i = 1; i < w.size(); ++i) {
            const size_t eq = w[i].find('=');
            if (eq == std::string::npos) throw Failure("setup takes NAME=VALUE");
            const std::string name = w[i].substr(0, eq), value = w[i].substr(eq + 1);
            if (name == "rows") s.rows = static_cast<uint8_t>(decimal(value, 255));
            else if (name == "columns") s.columns = static_cast<uint8_t>(decimal(value, 255));
            else if (name == "mode") s.mode = static_cast<uint8_t>(hex(value, 0xFF));
            else if (name == "page") s.page = static_cast<uint8_t>(decimal(value, 7));
            else if (name == "driver") s.driver_vector = static_cast<uint8_t>(hex(value, 0xFF));
            else if (name == "pops") s.driver_pops_arguments = yes_no(value);
            else if (name == "keyroutine") s.driver_key_routine = yes_no(value);
            else if (name == "printer") s.printer_port = static_cast<uint16_t>(hex(value, 0xFFFF));
            else if (name == "tsrfails") s.tsr_init_fails = yes_no(value);
            else if (name == "dosbios") s.dos_through_bios = yes_no(value);
            else if (name == "voice") s.voice = voice(value);
            else if (name == "voicems") s.voice_milliseconds_per_character = static_cast<uint16_t>(decimal(value, 10000));
            else throw Failure("setup knows no " + name);
        }
        // All words are read before the power goes on, so a bad value leaves the old machine as it
        // was. A new machine has no start-up state, hence started_ is cleared and the next review,
        // speak or dictionary-load prepares it.
        power_on(s);
        started_ = false;
    }

    static Voice voice(const std::string& w) {
        if (w == "none") return Voice::none;
        if (w == "answering") return Voice::answering;
        if (w == "deaf") return Voice::deaf;
        throw Failure("\"" + w + "\" is no voice: none, answering or deaf");
    }

    // press KEY... during N: the keys go in while the driver has the next
    // line's Nth say on its way.
    void press_during(const std::vector<std::string>& w) {
        armed_say_ = static_cast<int>(decimal(w.back(), 1000));
        if (armed_say_ < 1) throw Failure("during counts says from 1");
        press_during_say(std::vector<std::string>(w.begin() + 1, w.end() - 2), armed_say_);
    }

    // drive X: [read-only] [current]
    void drive(const std::vector<std::string>& w) {
        arguments(w, 1, 3);
        const std::string& d = w[1];
        if (d.size() != 2 || d[1] != ':' || !isalpha(static_cast<unsigned char>(d[0])))
            throw Failure("\"" + d + "\" is not a drive such as B:");
        bool read_only = false, current = false;
        for (size_t i = 2; i < w.size(); ++i) {
            if (w[i] == "read-only") read_only = true;
            else if (w[i] == "current") current = true;
            else throw Failure("drive takes read-only and current, not " + w[i]);
        }
        if (!add_drive(d[0], read_only)) throw Failure("no folder for drive " + d);
        if (current) set_current_drive(d[0]);
    }

    // file NAME hex|text|from ... [read-only]
    void file(std::vector<std::string> w) {
        // A last word read-only is taken as the option, even where it was meant as the text: file
        // A text read-only fails for want of a text, while the word given twice is written once
        // and sets the option. w is a copy because the option is removed from it.
        const bool read_only = w.size() > 3 && w.back() == "read-only";
        if (read_only) w.pop_back();
        arguments(w, 2, 1000);
        std::string bytes;
        if (w[2] == "hex") {
            // hex with no digits after it is allowed and makes an empty file.
            bytes = bytes_of(w, 3);
        } else if (w[2] == "text") {
            arguments(w, 3, 3);
            bytes = w[3];
        } else if (w[2] == "from") {
            arguments(w, 3, 3);
            // The name is taken relative to the folder given to the script, and binary mode keeps
            // line ends and zero bytes as they are.
            std::ifstream in(folder_ + "/" + w[3], std::ios::binary);
            if (!in) throw Failure("cannot read " + w[3]);
            std::ostringstream from;
            from << in.rdbuf();
            bytes = from.str();
        } else {
            throw Failure("file NAME takes hex, text or from");
        }
        // The script sets the disk up as a user would: its own files are
        // never refused, whatever DOS would say.
        set_read_only(w[1], false);
        write_file(w[1], bytes);
        // The write itself reports nothing here, so a file that is missing afterwards is taken to
        // mean that the name had no drive.
        if (!file_exists(w[1])) throw Failure("no drive for " + w[1]);
        set_read_only(w[1], read_only);
    }

    // The active page, then its cursor and attributes: the attributes as runs
    // (AA*N), rows alike in a row given once.
    void dump() {
        const std::vector<std::string> rows = screen_dump();
        for (const std::string& line : rows) report("screen |" + escape(line) + "|");
        uint8_t column = 0, row = 0, start = 0, end = 0;
        cursor(column, row);
        cursor_shape(start, end);
        report("cursor " + std::to_string(column) + " " + std::to_string(row) + " shape " +
               std::to_string(start) + " " + std::to_string(end));
        std::vector<std::string> runs;
        for (size_t r = 0; r < rows.size(); ++r) {
            std::string line;
            const size_t columns = rows[r].size();
            for (size_t c = 0; c < columns;) {
                const uint8_t a = attribute_at(static_cast<uint8_t>(r + 1), static_cast<uint8_t>(c + 1));
                size_t n = 1;
                while (c + n < columns &&
                       attribute_at(static_cast<uint8_t>(r + 1), static_cast<uint8_t>(c + n + 1)) == a)
                    ++n;
                // A row of 80 cells alike gives one run, such as 07*80; n is at least 1, so c
                // moves on every time.
                line += " " + hex_byte(a) + "*" + std::to_string(n);
                c += n;
            }
            runs.push_back(line);
        }
        for (size_t r = 0; r < runs.size();) {
            size_t same = 1;
            while (r + same < runs.size() && runs[r + same] == runs[r]) ++same;
            // With rows 1 to 24 alike, r is 0 and same is 24, which gives 1-24. A row unlike the
            // next shows its number alone.
            report("attributes " + std::to_string(r + 1) + (same > 1 ? "-" + std::to_string(r + same) : "") +
                   runs[r]);
            r += same;
        }
    }

    // One line of the system's own state, as its variables hold it.
    void state(const std::string* word) {
        std::string line = "state running ";
        // Outside the menu only review mode paces the driver, from its entry
        // to its goodbye.
        line += requests.menu_active ? "menu" : driver_paced ? "review" : "none";
        line += " window " + std::to_string(active_window) + " windows";
        for (uint8_t i = 0; i < window_count; ++i)
            line += " " + std::to_string(window_start_columns[i]) + "," + std::to_string(window_start_rows[i]) +
                    "-" + std::to_string(window_end_columns[i]) + "," + std::to_string(window_end_rows[i]);
        line += " review " + std::to_string(review::review_column) + "," + std::to_string(review::review_row);
        line += " scan " + std::to_string(scan_line.row);
        line += std::string(" echo ") + (key_echo.on ? "on" : "off");
        line += std::string(" chatter ") + (chatter_on ? "on" : "off");
        line += std::string(" tracking ") + (tracking_on ? "on" : "off");
        line += " dictionary " + std::to_string(dictionary_count);
        if (word) line += " " + look_up(*word);
        std::string asked;
        if (requests.review_requested) asked += "+review";
        if (requests.popup_requested) asked += "+popup";
        if (requests.popup_entered) asked += "+entered";
        if (requests.work_pending) asked += "+work";
        // Each name was added with a + in front, and substr(1) drops the first: +review+work gives
        // review+work.
        line += " requests " + (asked.empty() ? std::string("none") : asked.substr(1));
        report(line);
    }

    static std::string look_up(const std::string& word) {
        CountedString<255> key{};
        const std::string text = word.substr(0, 255);
        key.length = static_cast<uint8_t>(text.size());
        for (size_t i = 0; i < text.size(); ++i) key.text[i] = static_cast<uint8_t>(text[i]);
        uint8_t index = 0;
        const std::string shown = "word \"" + escape(text) + "\"";
        // index has a meaning only when the lookup succeeds, so a miss returns here.
        if (!dictionary_lookup(key.raw(), index)) return shown + " none";
        const CountedString<35>& phonetic = dictionary_slot(index).phonetic;
        return shown + " " + std::to_string(index) + " \"" +
               escape(std::string(reinterpret_cast<const char*>(phonetic.text), phonetic.length)) + "\"";
    }

    void read(const std::string& name) {
        if (!file_exists(name)) return report("file " + name + " missing");
        const std::string bytes = read_file(name);
        report("file " + name + " " + std::to_string(bytes.size()) + " bytes");
        // 32 bytes go to a line: 40 bytes give a line of 32 and one of 8, and an empty file only
        // the heading.
        for (size_t i = 0; i < bytes.size(); i += 32) {
            std::string line = " ";
            for (size_t j = i; j < bytes.size() && j < i + 32; ++j)
                line += " " + hex_byte(static_cast<uint8_t>(bytes[j]));
            report(line);
        }
    }

    // The start-up state without going resident.
    void prepare() {
        started_ = true;
        run([] { reset_start_up_state(); });
    }
    void prepare_once() {
        // A second speak must not reset the state again, or it would lose what the commands before
        // it changed. The prepare command does reset each time.
        if (!started_) prepare();
    }
};

} // namespace

int run_script(std::istream& in, std::ostream& out, std::ostream& errors, const std::string& folder) {
    // The machine is on before the first line, so a script may do without setup.
    power_on();
    Script script(out, folder);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline drops only the line feed, so a script with DOS line ends would otherwise leave a
        // carriage return on its last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        try {
            const std::vector<std::string> w = words_of(line);
            // Blank and # lines are counted but print no mark. A line that begins with "" has an
            // empty first word, whose [0] is the null character; it goes on to be refused as an
            // unknown command.
            if (w.empty() || w[0][0] == '#') continue;
            script.line(w);
            script.flush();
            script.mark(number);
        } catch (const Failure& f) {
            // What happened before the failure is still printed, but the line gets no mark. The
            // script ends here and the lines after it do not run.
            script.flush();
            errors << "error: line " << number << ": " << f.what() << "\n";
            return 2;
        }
    }
    return 0;
}

} // namespace sim
