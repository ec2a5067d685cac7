// Voice settings: stepping tone, pitch and speed, with their labels and a
// spoken confirmation in the new voice.
#include "pc/platform.h"
#include "speech/speech.h"

// Steps one voice value at a time, wrapping to 0 past its highest, and rewrites its label to
// match. The confirmation goes out through speak, which works on SpeechLine, so the caller's text
// is parked in caller_line first and put back last. Values stay single digits because a label
// holds five characters.
constinit VoiceValues VoiceSettings = {5, 5, 1, 5};
constinit CountedString<5> pitch_label = counted("PIT=5");
constinit CountedString<5> speed_label = counted("SPE=5");
constinit CountedString<5> tone_label = counted("TON=1");

namespace {

// Adds one; past `highest` the value starts again at 0.
void step_voice_value(uint16_t& value, uint16_t highest, CountedString<5>& label,
                      const char* label_prefix, const char* confirmation) {
    value = static_cast<uint16_t>(value + 1);
    if (value > highest) value = 0;
    label.clear();
    label.append(label_prefix);
    label.append_number(value);
    CountedString<8> said; // "speed=" and the digit
    said.assign(confirmation);
    said.append(label.text[4]);
    driver_set_voice(VoiceSettings.tone, 5, VoiceSettings.pitch, VoiceSettings.speed);
    speak(said);
}

} // namespace

STARTUP_ONLY void reset_voice_settings() {
    VoiceSettings = VoiceValues{5, 5, 1, 5};
    pitch_label = counted("PIT=5");
    speed_label = counted("SPE=5");
    tone_label = counted("TON=1");
}

void toggle_tone() { step_voice_value(VoiceSettings.tone, 1, tone_label, "TON=", "tone="); }

void next_pitch() { step_voice_value(VoiceSettings.pitch, 9, pitch_label, "PIT=", "pitch="); }

void next_speed() { step_voice_value(VoiceSettings.speed, 9, speed_label, "SPE=", "speed="); }
