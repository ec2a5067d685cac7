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
void driver_say_counted(const uint8_t* counted_text);
template <uint8_t N>
inline void driver_say(const CountedString<N>& text) { driver_say_counted(text.raw()); }
// Our driver's stop (no other driver has it): what a key press gives, for the
// keys taken before the driver's keyboard hook sees them. Safe at interrupt level.
void driver_stop();
void driver_last_voice(uint16_t& tone, uint16_t& fourth, uint16_t& pitch, uint16_t& speed);
// driver_set_voice with the current VoiceSettings (tone, fourth, pitch, speed).
void send_voice_settings();
// driver_last_voice into VoiceSettings.
void take_back_voice();

// ---- utterance preparation ----
extern CountedString<255> SpeechLine;
void speak();

// ---- character names and spelling ----
// The name of one character code, as put into the SpeechLine by spell.
void character_name(uint8_t code, CountedString<255>& name);
void spell_counted(const uint8_t* counted_text, bool& aborted);
template <uint8_t N>
inline void spell(const CountedString<N>& text, bool& aborted) { spell_counted(text.raw(), aborted); }
