// Listens on 127.0.0.1 for the emulator's serial line (DOSBox's nullmodem
// connects to us), decodes the driver's frames, writes them to the transcript
// and hands them to the speaker. One connection at a time; when it drops, the
// server waits for the next.
#pragma once

#include <cstdint>
#include <string>

#include "speaker.h"
#include "transcript.h"

namespace voice {

class VoiceServer {
public:
    VoiceServer(Speaker& speaker, Transcript& transcript) : speaker_(speaker), transcript_(transcript) {}
    ~VoiceServer();
    VoiceServer(const VoiceServer&) = delete;
    VoiceServer& operator=(const VoiceServer&) = delete;

    // Port 0 lets the system choose. False, with the reason, when the port is
    // taken or cannot be had.
    bool listen(uint16_t port, std::string& error);
    uint16_t port() const { return port_; }

    void run();       // serves until shutdown()
    void shutdown();  // from any thread

private:
    void serve(int connection);

    Speaker& speaker_;
    Transcript& transcript_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};  // a pipe that ends run()
    uint16_t port_ = 0;
};

}  // namespace voice
