#include <espeak-ng/speak_lib.h>

#include <cstring>

#include "synthesiser.h"

namespace voice {
namespace {

int sample_rate = 0;  // espeak-ng is started once per process
// espeak-ng has one callback for the process: the synthesis under way.
const std::function<bool(const short*, int)>* taking = nullptr;
EspeakVoice applied{-1, -1, ""};

int on_synth(short* wav, int count, espeak_EVENT*) {
    if (!taking) return 1;
    if (!wav) return 0;
    return (*taking)(wav, count) ? 1 : 0;
}

}  // namespace

int start_synthesiser(std::string& why) {
    if (sample_rate == 0) {
        sample_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 20, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (sample_rate <= 0) {
            sample_rate = 0;
            why = "espeak-ng cannot start (is espeak-ng-data installed?)";
            return 0;
        }
    }
    // Which symbols are named is the style's choice, made in the text.
    espeak_SetParameter(espeakPUNCTUATION, espeakPUNCT_NONE, 0);
    espeak_SetSynthCallback(on_synth);
    applied = {-1, -1, ""};
    return sample_rate;
}

void synthesise(const std::string& utf8, const VoiceSettings& voice,
                const std::function<bool(const short*, int)>& take) {
    const EspeakVoice v = map_voice(voice);
    if (std::strcmp(v.name, applied.name) != 0) {
        espeak_SetVoiceByName(v.name);
        applied = {-1, -1, v.name};  // a new voice brings its own pitch and rate
    }
    if (v.pitch != applied.pitch) espeak_SetParameter(espeakPITCH, v.pitch, 0);
    if (v.rate != applied.rate) espeak_SetParameter(espeakRATE, v.rate, 0);
    applied = v;
    taking = &take;
    espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    taking = nullptr;
}

const char* synthesiser_name() { return "espeak-ng"; }

}  // namespace voice
