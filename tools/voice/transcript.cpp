#include "transcript.h"

namespace voice {

std::string describe(const Frame& f) {
    char buf[64];
    switch (f.kind) {
    case FrameKind::init: return "init";
    case FrameKind::stop: return "stop";
    case FrameKind::error: return "error " + f.text;
    case FrameKind::voice:
        std::snprintf(buf, sizeof buf, "voice %u %u %u %u", unsigned(f.words[1]), unsigned(f.words[2]),
                      unsigned(f.words[3]), unsigned(f.words[4]));
        return buf;
    case FrameKind::say: break;
    }
    std::string out = "say \"";
    for (char ch : f.text) {
        const uint8_t b = uint8_t(ch);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += ch;
        } else if (b >= 0x20 && b < 0x7F) {
            out += ch;
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(b));
            out += buf;
        }
    }
    out += '"';
    return out;
}

void Transcript::line(std::string_view text) {
    const double t = std::chrono::duration<double>(Clock::now() - start_).count();
    std::lock_guard lock(mutex_);
    std::fprintf(out_, "%.3f %.*s\n", t, int(text.size()), text.data());
    std::fflush(out_);
}

}  // namespace voice
