// The user's own voice settings, kept between runs: a few "name = value"
// lines in a file of theirs, read at start and written by --save-settings.
// Options given on the command line override what the file says.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "speech_style.h"

namespace voice {

struct VoicePreferences {
    SpeechStyle style;
    bool speech_dispatcher = false;
    bool braille = false;
    bool operator==(const VoicePreferences&) const = default;
};

// Where the file lies by the platform's convention: on Windows
// %APPDATA%\quorvant\voice.conf; elsewhere $XDG_CONFIG_HOME/quorvant/voice.conf,
// else ~/.config/quorvant/voice.conf. Empty when none is known.
std::filesystem::path default_settings_path();

// Reads the file over `preferences`. A missing file changes nothing and is no
// problem; a line that cannot be understood is left out and described in
// `problems`. False only when the file exists and cannot be read.
bool read_settings(const std::filesystem::path& path, VoicePreferences& preferences,
                   std::vector<std::string>& problems);

// Writes the whole file anew (its folder made when missing), through a
// temporary beside it, so that a failed write leaves the old one.
bool write_settings(const std::filesystem::path& path, const VoicePreferences& preferences, std::string& why);

}  // namespace voice
