// Utterance preparation: cleaning, collapsing, dictionary replacement and the
// pieces handed to the driver.
#include <gtest/gtest.h>

#include "support/speech_machine.h"

#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "platform/sim/sim.h"
#include "speech/speech.h"

namespace {

// The caller's text: speak only reads it.
constinit CountedString<255> line = {};

std::string as_string(const CountedString<255>& c) {
    // The length is passed explicitly so that a zero byte inside the text is kept and compared
    // too.
    return std::string(reinterpret_cast<const char*>(c.text), c.length);
}

void put_line(const std::string& s) {
    line.clear();
    line.append_bytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint8_t>(s.size()));
}

class SpeakTest : public ::testing::Test {
protected:
    void SetUp() override {
        power_on_speaking();
        sim::clear_events();
    }

    // Calls the dictionary directly, so the tests use it inside sim::run.
    static void add_word(const std::string& word, const std::string& phonetic) {
        CountedString<255> w{}, p{};
        w.append_bytes(reinterpret_cast<const uint8_t*>(word.data()), uint8_t(word.size()));
        p.append_bytes(reinterpret_cast<const uint8_t*>(phonetic.data()), uint8_t(phonetic.size()));
        dictionary_insert(w.raw(), p.raw());
    }

    // Speaks `text`; gives the texts the driver received.
    static std::vector<std::string> speak_text(const std::string& text) {
        sim::clear_events();
        sim::run([&] {
            put_line(text);
            speak(line);
        });
        return sim::utterances();
    }
};

struct Case {
    std::string text;
    std::string heard;
};

TEST_F(SpeakTest, CleansAndCollapsesWithoutDictionary) {
    const Case cases[] = {
        {"Hello,   world", "Hello, world"},
        {"a\tb" + std::string(1, '\0') + "c\x7F" "d\xC8" "e", "a b c d e"},
        {"\x01\x02\x1Fx", " x"},
        {"  lead and trail  ", " lead and trail "},
        {"\xFF\xFF", " "},
        {"~ !", "~ !"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(speak_text(c.text), std::vector<std::string>{c.heard}) << c.text;
        EXPECT_EQ(as_string(line), c.text) << "the caller's text is left as it was";
    }
}

TEST_F(SpeakTest, ResendsTheCurrentVoiceFirstEveryTime) {
    sim::run([] {
        VoiceSettings.pitch = 7;
        VoiceSettings.speed = 2;
        VoiceSettings.tone = 0;
        put_line("");
        speak(line);
        add_word("x", "eks");
        put_line("x");
        speak(line);
    });
    EXPECT_EQ(sim::events(), (std::vector<std::string>{"voice 0 5 7 2", "say \"\"",
                                                       "voice 0 5 7 2", "say \"<<~eks>>\""}));
}

TEST_F(SpeakTest, ReplacesDictionaryWordsBetweenMarkers) {
    sim::run([] {
        add_word("hello", "hehlo");
        add_word("don", "dohn");
        add_word("quiet", "");
        add_word(std::string(20, 'z'), "long");
        add_word("HELP", "never");  // only lower-case words can match
    });
    const Case cases[] = {
        {"Hello, World", "<<~hehlo>>, World"},
        {"HELLO", "<<~hehlo>>"},
        {"say hello", "say <<~hehlo>>"},
        {"hello2hello.", "<<~hehlo>>2<<~hehlo>>."},
        {"don't", "<<~dohn>>'t"},
        {"hello\t\t world", "<<~hehlo>> world"},
        {"HeLLo!?", "<<~hehlo>>!?"},
        {"hellos hell", "hellos hell"},
        {"be quiet", "be quiet"},
        {"help HELP", "help HELP"},
        {std::string(20, 'Z'), "<<~long>>"},
        {std::string(21, 'z') + " " + std::string(25, 'z'),
         std::string(21, 'z') + " " + std::string(25, 'z')},
        {"123 ...", "123 ..."},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(speak_text(c.text), std::vector<std::string>{c.heard}) << c.text;
        EXPECT_EQ(as_string(line), c.text) << "the caller's text is left as it was";
    }
}

// "a " becomes "<<~" + 35 letters + ">> ", 41 characters; six of them make 246.
class SpeakPiecesTest : public SpeakTest {
protected:
    void SetUp() override {
        SpeakTest::SetUp();
        // Added after the base SetUp, since powering on leaves the dictionary empty.
        sim::run([this] { add_word("a", phonetic); });
    }
    const std::string phonetic = std::string(35, 'p');
    const std::string replaced = "<<~" + std::string(35, 'p') + ">> ";
    std::string six_replaced() const {
        std::string s;
        for (int i = 0; i < 6; ++i) s += replaced;
        return s;
    }
};

TEST_F(SpeakPiecesTest, TokenReachingExactly255IsAppended) {
    std::string text;
    for (int i = 0; i < 6; ++i) text += "a ";
    const std::string heard = six_replaced() + "bbbbbbbb ";
    ASSERT_EQ(heard.size(), 255u);
    EXPECT_EQ(speak_text(text + "bbbbbbbb "), std::vector<std::string>{heard});
}

TEST_F(SpeakPiecesTest, TokenPassing255SendsWhatCameBefore) {
    std::string text;
    for (int i = 0; i < 6; ++i) text += "a ";
    EXPECT_EQ(speak_text(text + "bbbbbbbbb "),
              (std::vector<std::string>{six_replaced(), "bbbbbbbbb "}));
    EXPECT_EQ(as_string(line), text + "bbbbbbbbb ");
    // The voice went out once, before the first piece.
    const auto events = sim::events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].rfind("voice ", 0), 0u);
}

TEST_F(SpeakPiecesTest, LongLineGoesOutInPiecesCutBetweenTokens) {
    std::string text;
    while (text.size() < 254) text += "a ";
    text += "a";
    ASSERT_EQ(text.size(), 255u);
    const auto pieces = speak_text(text);

    std::string expected;
    for (int i = 0; i < 127; ++i) expected += replaced;
    expected += "<<~" + phonetic + ">>";
    std::string joined;
    ASSERT_GT(pieces.size(), 1u);
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_LE(pieces[i].size(), 255u) << "piece " << i;
        if (i + 1 < pieces.size()) {
            EXPECT_EQ(pieces[i].back(), ' ') << "piece " << i << " does not end at a token boundary";
            EXPECT_GT(pieces[i].size(), 255u - replaced.size()) << "piece " << i << " went out early";
        }
        joined += pieces[i];
    }
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(as_string(line), text) << "handed over in pieces, the caller's text is still whole";
    EXPECT_EQ(sim::events().size(), pieces.size() + 1) << "voice only once";
}

TEST_F(SpeakTest, SpeaksTheSameWithoutADriver) {
    sim::power_on([] {
        sim::Setup s;
        s.driver_vector = 0;
        return s;
    }());
    sim::run([] {
        speech_link_init();
        put_line("Hello,\t\tWorld  ");
        speak(line);
        add_word("hello", "hehlo");
        speak(line);
    });
    EXPECT_EQ(as_string(line), "Hello,\t\tWorld  ");
    EXPECT_TRUE(sim::events().empty());
}

} // namespace
