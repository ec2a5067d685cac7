// What a screen reader and our speech driver agree on: where the driver is
// found, how it is called, and the layout of its key-waiting routine that the
// screen reader switches on (docs/speech-driver.md). Written once for the
// driver (speech.S), the system and the simulated driver: plain #defines, so
// that the assembler's preprocessor reads them too.
#pragma once

// The vectors a driver may sit behind, in the order a screen reader tries
// them. Other drivers may take 66h; ours never does, since the screen reader
// writes the printer port into its offset word.
#define SPEECH_VECTORS_BEFORE_PORT 0x60, 0x61, 0x62, 0x63, 0x64, 0x65
#define SPEECH_PORT_VECTOR 0x66
#define SPEECH_VECTORS_AFTER_PORT 0x67, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFC, 0xFD

// The four bytes a vector points at (as code, two harmless compares); the
// driver's far entry follows them.
#define SPEECH_SIGNATURE_0 0x3C
#define SPEECH_SIGNATURE_1 0x0B
#define SPEECH_SIGNATURE_2 0x3C
#define SPEECH_SIGNATURE_3 0xFB
#define SPEECH_SIGNATURE SPEECH_SIGNATURE_0, SPEECH_SIGNATURE_1, SPEECH_SIGNATURE_2, SPEECH_SIGNATURE_3
#define SPEECH_ENTRY_OFFSET 4

// The commands, in AL of the far call.
#define SPEECH_INIT 1
#define SPEECH_VOICE 2
#define SPEECH_STOP 3
#define SPEECH_SAY 7
// AH of a say: return only once the voice has caught up or a key is
// waiting; or drop the text rather than wait for room on the line.
#define SPEECH_SAY_PACED 1
#define SPEECH_SAY_DROPPABLE 2
// AX from every call of ours but a dropped say, which returns 0.
#define SPEECH_ANSWER 0x5156

// The key-waiting routine behind INT 7Eh ("is a key waiting?"): its name at
// SPEECH_MARKER_OFFSET, and at SPEECH_SWITCH_OFFSET a jump that makes it
// always answer "no key"; two NOPs written over the jump switch the test on.
#define SPEECH_KEY_VECTOR 0x7E
#define SPEECH_MARKER_OFFSET 2
#define SPEECH_MARKER 'Q', 'V', 'S', 'P', 'E', 'E', 'C', 'H'
#define SPEECH_MARKER_SIZE 8
#define SPEECH_SWITCH_OFFSET 34
#define SPEECH_SWITCHED_ON 0x9090

// The output ring the frames wait in for the serial line (one byte of it
// always stays free).
#define SPEECH_RING_SIZE 512
