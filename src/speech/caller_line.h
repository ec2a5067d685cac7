// Private to the speech output: the copy of the caller's SpeechLine that
// spelling and the voice steps put back when they are done. They never run
// inside one another (neither calls the other, and nothing else runs while
// either is under way), so one buffer serves both.
#pragma once
#include "base/counted_string.h"

extern CountedString<255> caller_line;
