// Speech output: the link to the speech driver, utterance preparation,
// character names and spelling, and the voice settings.
#pragma once
#include "base/counted_string.h"

// ---- voice settings (shared record) ----
struct VoiceValues {
    uint16_t pitch;
    uint16_t speed;
    uint16_t tone;
    uint16_t fourth;
};
extern VoiceValues VoiceSettings;
extern CountedString<5> pitch_label;
extern CountedString<5> speed_label;
extern CountedString<5> tone_label;
// Start-up values of VoiceSettings and the three labels.
void reset_voice_settings();
void toggle_tone();
void next_pitch();
void next_speed();

// ---- the speech driver link ----
// While set, a say returns only when the voice has spoken it or a key is
// waiting (review mode and the menu, which read keys between their says).
extern bool driver_paced;
// While set (and not paced), a say our driver has no room for at once is
// dropped rather than waited for: chatter must not hold the writing program
// to the serial line's pace. A text dropped so sets driver_dropped, which
// stays set until its reader clears it.
extern bool driver_may_drop;
extern bool driver_dropped;
void speech_link_init();
bool driver_present();
void driver_set_voice(uint16_t tone, uint16_t fourth, uint16_t pitch, uint16_t speed);
// Any counted text, a FAR_TEXT one too (read from where the texts are).
void driver_say_counted(const uint8_t* counted_text);
template <uint8_t N>
inline void driver_say(const CountedString<N>& text) { driver_say_counted(text.raw()); }
// A text of the program's own data, never a FAR_TEXT one: what speak and
// chatter say at every utterance, spared the look for one.
void driver_say_own(const uint8_t* counted_text);
// Our driver's stop (no other driver has it): what a key press gives, for the
// keys taken before the driver's keyboard hook sees them. Safe at interrupt level.
void driver_stop();
void driver_last_voice(uint16_t& tone, uint16_t& fourth, uint16_t& pitch, uint16_t& speed);
// driver_set_voice with the current VoiceSettings (tone, fourth, pitch, speed).
void send_voice_settings();
// driver_last_voice into VoiceSettings.
void take_back_voice();

// ---- utterance preparation ----
// Speaks the caller's text, prepared: cleaned, collapsed, dictionary words
// replaced. The text is only read; the utterance is built apart from it, so
// what the caller keeps (a row, a word) stays as it was on the screen.
void speak(const uint8_t* text, uint8_t length);
template <uint8_t N>
inline void speak(const CountedString<N>& line) { speak(line.text, line.length); }

// ---- character names and spelling ----
// The longest name is "approximately equal to".
constexpr uint8_t character_name_capacity = 22;
using CharacterName = CountedString<character_name_capacity>;
// The name of one character code, as spell speaks it.
void character_name(uint8_t code, CharacterName& name);
// One utterance per character of the caller's text (only read), then an
// empty one; `aborted` when Esc stopped it.
void spell(const uint8_t* text, uint8_t length, bool& aborted);
template <uint8_t N>
inline void spell(const CountedString<N>& text, bool& aborted) { spell(text.text, text.length, aborted); }
