// The frame decoder: well-formed frames, frames split across reads, and every
// kind of damage the serial line can do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_decoder.h"
#include "transcript.h"

namespace voice {
namespace {

// Feeds bytes to the decoder and compares the frames that come out, mostly as the text describe()
// gives them. Damage comes out as error entries in the same list as good frames, so one comparison
// covers both and their order. On the wire a frame is 01, a type letter, a one-byte length, the
// payload and a check byte that sums type, length and payload. Passing finish stands for the
// connection's end, which reports a frame cut short.
std::vector<std::string> decode(const std::string& bytes, bool finish = false) {
    FrameDecoder d;
    std::vector<Frame> frames;
    d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), frames);
    if (finish) d.finish(frames);
    std::vector<std::string> out;
    for (const Frame& f : frames) out.push_back(describe(f));
    return out;
}

std::string say(const std::string& text) { return encode_frame('S', text); }

TEST(VoiceFrame, WellFormedFramesDecodeToTheirMeaning) {
    const std::string all255(255, 'a');
    // Words travel low byte first: 0x0102 must show as 258, where swapped bytes would give 513.
    // The literal holding \x01 is split before the b, because \x01b would be read as a single
    // escape.
    struct Case {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {encode_frame('I', ""), "init"},
        {encode_frame('X', ""), "stop"},
        {encode_frame('H', ""), "hello"},
        {encode_frame('P', "\x05"), "ping 5"},
        {encode_frame('P', std::string(1, '\0')), "ping 0"},
        {encode_frame('P', "\x01"), "ping 1"},  // a sequence byte that looks like a frame start
        {encode_voice(1, 5, 5, 5), "voice 1 5 5 5"},
        {encode_voice(0, 5, 9, 0), "voice 0 5 9 0"},
        {encode_voice(1, 5, 0x0102, 0x0304), "voice 1 5 258 772"},  // little-endian words
        {say("Hello"), "say \"Hello\""},
        {say(""), "say \"\""},
        {say(all255), "say \"" + all255 + "\""},
        // Bytes that look like frame starts or are not ASCII travel as text.
        {say(std::string("a\x01" "b\xff\x82", 5)), "say \"a\\x01b\\xFF\\x82\""},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), std::vector<std::string>{c.shown}) << c.shown;
}

TEST(VoiceFrame, VoiceWordsAreTakenInWireOrder) {
    FrameDecoder d;
    std::vector<Frame> frames;
    const std::string bytes = encode_voice(1, 5, 7, 2);
    d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, FrameKind::voice);
    // The four arguments land in words 1 to 4 after a leading 0 that describe() does not show,
    // hence the look at words itself.
    const uint16_t want[5] = {0, 1, 5, 7, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(frames[0].words[i], want[i]) << i;
}

TEST(VoiceFrame, FramesSplitAcrossReadsComeOutWhole) {
    const std::string stream = encode_frame('I', "") + encode_voice(1, 5, 5, 5) + say("one two") + say("") +
                               encode_frame('P', "\x07") + encode_frame('X', "");
    const std::vector<std::string> whole = decode(stream);
    ASSERT_EQ(whole.size(), 6u);
    // One decoder must carry a half-read frame from feed to feed; chunks of 1 cut at every byte,
    // the other sizes at varying places.
    for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(7)}) {
        FrameDecoder d;
        std::vector<Frame> frames;
        for (size_t i = 0; i < stream.size(); i += chunk) {
            const std::string part = stream.substr(i, chunk);
            d.feed(reinterpret_cast<const uint8_t*>(part.data()), part.size(), frames);
        }
        std::vector<std::string> shown;
        for (const Frame& f : frames) shown.push_back(describe(f));
        EXPECT_EQ(shown, whole) << "chunks of " << chunk;
    }
}

TEST(VoiceFrame, DamageIsReportedOnceAndTheNextFrameStillDecodes) {
    std::string bad_check = say("lost");
    bad_check.back() = char(bad_check.back() + 1);
    std::string dropped = say("dropped");
    // Only "drpped" follows the length 7, so the old check byte passes for the seventh letter and
    // the next frame's 01 for the check. Both good frames must still come out, so the bytes taken
    // for the damaged frame have to be looked at again.
    dropped.erase(5, 1);  // a byte lost on the line: the length now reaches into the next frame
    const std::string good = say("ok");
    // The frames written out by hand carry a right check, such as 0x56 + 2 = 0x58 for V, so only
    // their type or length is wrong. A run of noise brings one error naming its first byte: 0x6E
    // is the n of "noise".
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> shown;
    } cases[] = {
        {"bad check", bad_check + good, {"error bad check", "say \"ok\""}},
        {"unknown type", std::string("\x01Q\x00Q", 4) + good, {"error unknown type 0x51", "say \"ok\""}},
        {"noise before a frame", "noise" + good, {"error stray byte 0x6E", "say \"ok\""}},
        {"noise between frames", good + "zz" + good, {"say \"ok\"", "error stray byte 0x7A", "say \"ok\""}},
        {"voice too short", std::string("\x01V\x02\x00\x00\x58", 6) + good, {"error bad length 2 for V", "say \"ok\""}},
        {"init with a payload", std::string("\x01I\x01\x00\x4A", 5) + good, {"error bad length 1 for I", "say \"ok\""}},
        {"stop with a payload", std::string("\x01X\x01\x00\x59", 5) + good, {"error bad length 1 for X", "say \"ok\""}},
        {"ping without its byte", encode_frame('P', "") + good, {"error bad length 0 for P", "say \"ok\""}},
        {"ping with two bytes", encode_frame('P', "\x05\x06") + good, {"error bad length 2 for P", "say \"ok\""}},
        {"a byte lost", dropped + good + good, {"error bad check", "say \"ok\"", "say \"ok\""}},
        {"two damaged frames", bad_check + good + bad_check + good,
         {"error bad check", "say \"ok\"", "error bad check", "say \"ok\""}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.shown) << c.what;
}

TEST(VoiceFrame, AConnectionEndingInsideAFrameReportsItAndStartsClean) {
    // Six bytes: 01, S, the length 7 and "cut".
    const std::string partial = say("cut off").substr(0, 6);
    EXPECT_EQ(decode(say("ok") + partial, true), (std::vector<std::string>{"say \"ok\"", "error incomplete frame"}));

    FrameDecoder d;
    std::vector<Frame> frames;
    d.feed(reinterpret_cast<const uint8_t*>(partial.data()), partial.size(), frames);
    d.finish(frames);
    const std::string next = say("next");
    d.feed(reinterpret_cast<const uint8_t*>(next.data()), next.size(), frames);
    // The error, then the new frame. Had finish() kept the partial frame, the first bytes of the
    // new one would have filled its missing text.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(describe(frames[1]), "say \"next\"");
}

TEST(VoiceFrame, TranscriptQuotesTextSoEveryLineReadsBack) {
    struct Case {
        std::string text;
        const char* shown;
    } cases[] = {
        {"plain text", "say \"plain text\""},
        {"say \"hi\"", "say \"say \\\"hi\\\"\""},
        {"back\\slash", "say \"back\\\\slash\""},
        {"tab\tnl\n", "say \"tab\\x09nl\\x0A\""},
        {"<<~kyoo>>", "say \"<<~kyoo>>\""},  // the transcript shows what was sent
    };
    for (const Case& c : cases) {
        // Filled by hand, so that describe() is tested without the decoder. A newline must become
        // \x0A, or one frame would spread over two lines of the transcript.
        Frame f;
        f.kind = FrameKind::say;
        f.text = c.text;
        EXPECT_EQ(describe(f), c.shown);
    }
}

}  // namespace
}  // namespace voice
