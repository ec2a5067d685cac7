// The voice's own latency check: frames sent to itself over loopback TCP.
#pragma once

#include "speaker.h"

namespace voice {

// Prints, in milliseconds, a say frame's arrival to its first sample (one word
// and a 255-character line) and a stop frame's arrival to silence. Returns the
// exit code.
int measure(SpeakerOptions options);

}  // namespace voice
