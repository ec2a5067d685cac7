/*
 * Turns the voice's preferences into "name = value" lines and back. Reading lays each understood
 * line over what the caller already holds, so the values for names left out stay as they were, and
 * a bad line is reported without ending the read. Writing fills a neighbouring ".new" file and
 * renames it over the real one only once it is flushed and closed. The names compared in
 * read_settings() and those printed by write_settings() must stay the same, or saved settings are
 * not understood on the next run.
 */
#include "settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace voice {
namespace {

// Strips the carriage return too, so that a file with CRLF line ends reads the same where the
// stream leaves the \r in place.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Exact lower-case words only; on anything else `on` is left alone, so a bad line keeps the
// earlier setting.
bool parse_switch(const std::string& value, bool& on) {
    if (value == "yes" || value == "on" || value == "true") on = true;
    else if (value == "no" || value == "off" || value == "false") on = false;
    else return false;
    return true;
}

}  // namespace

std::filesystem::path default_settings_path() {
#ifdef _WIN32
    if (const char* appdata = std::getenv("APPDATA"); appdata && *appdata)
        return std::filesystem::path(appdata) / "quorvant" / "voice.conf";
#endif
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::filesystem::path(config) / "quorvant" / "voice.conf";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config" / "quorvant" / "voice.conf";
    return {};
}

bool read_settings(const std::filesystem::path& path, VoicePreferences& preferences,
                   std::vector<std::string>& problems) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return true;
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    for (unsigned number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        // Split at the first '=': "a = b=c" gives "a" and "b=c". A line without one gets an empty
        // value, which no switch accepts.
        const auto equals = line.find('=');
        const std::string name = equals == std::string::npos ? line : trimmed(line.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : trimmed(line.substr(equals + 1));
        bool understood = false;
        if (name == "capitals") understood = parse(value, preferences.style.capitals);
        else if (name == "punctuation") understood = parse(value, preferences.style.punctuation);
        else if (name == "speech-dispatcher") understood = parse_switch(value, preferences.speech_dispatcher);
        else if (name == "braille") understood = parse_switch(value, preferences.braille);
        if (!understood)
            problems.push_back(path.string() + ":" + std::to_string(number) + ": not understood: " + line);
    }
    return true;
}

bool write_settings(const std::filesystem::path& path, const VoicePreferences& preferences, std::string& why) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // In the same folder, so that the rename below stays within one file system.
    const std::filesystem::path temporary = path.string() + ".new";
    std::FILE* out = std::fopen(temporary.string().c_str(), "w");
    if (!out) {
        why = temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    std::fprintf(out,
                 "# quorvant-voice settings; options on the command line override them\n"
                 "capitals = %s\npunctuation = %s\nspeech-dispatcher = %s\nbraille = %s\n",
                 name_of(preferences.style.capitals), name_of(preferences.style.punctuation),
                 preferences.speech_dispatcher ? "yes" : "no", preferences.braille ? "yes" : "no");
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    // Kept because fclose() may change errno before the message is made.
    const int saved_errno = errno;
    // fclose() stands first so that the file is closed even when the writing failed.
    if (std::fclose(out) != 0 || !written) {
        why = temporary.string() + ": " + std::strerror(written ? errno : saved_errno);
        std::filesystem::remove(temporary, ec);
        return false;
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        // The reason is taken before remove() overwrites ec.
        why = path.string() + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace voice
