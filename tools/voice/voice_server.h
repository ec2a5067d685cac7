// The voice's end of the emulator's serial line: either it listens on
// 127.0.0.1 (DOSBox's nullmodem, a serial bridge) or it is handed the
// connection to the link (docs/voice.md). It decodes the driver's frames,
// hands them to the transcript and the speaker, and sends back the greeting
// and the echoes of pings. Its reading never waits on anything but the
// socket: the transcript, the speaker and the replies all take what they are
// given without blocking.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "braille_display.h"
#include "socket_layer.h"
#include "speaker.h"
#include "transcript.h"

namespace voice {

class VoiceServer {
public:
    // How long a frame may stand incomplete, with nothing more arriving,
    // before it is given up. On a live line a frame's bytes come together;
    // a gap this long means bytes were lost.
    static constexpr std::chrono::milliseconds kFrameGap{500};

    VoiceServer(Speaker& speaker, Transcript& transcript);
    ~VoiceServer();
    VoiceServer(const VoiceServer&) = delete;
    VoiceServer& operator=(const VoiceServer&) = delete;

    // Port 0 lets the system choose. False, with the reason, when the port is
    // taken or cannot be had.
    bool listen(uint16_t port, std::string& error);
    uint16_t port() const { return port_; }

    void run();  // serves connections on the port, one at a time, until shutdown()
    // Serves one connection made elsewhere (to the link) until it ends or
    // shutdown(); the connection is closed on return. False on shutdown.
    bool serve(Socket connection);
    void shutdown();  // from any thread

    // Writes a transcript line for every byte sent back ("sent H", "sent 83").
    void log_replies(bool on) { log_replies_ = on; }
    // Shows every utterance on a braille display too (null: none).
    void show_on(BrailleDisplay* braille) { braille_ = braille; }

private:
    Speaker& speaker_;
    Transcript& transcript_;
    Socket listener_ = kNoSocket;
    Waker wake_;  // ends run() and serve()
    uint16_t port_ = 0;
    bool log_replies_ = false;
    BrailleDisplay* braille_ = nullptr;
};

}  // namespace voice
