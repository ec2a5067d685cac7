// The set-up the voice's loopback tests share: a folder of each test's own,
// a voice served on a loopback port from a thread of its own, and the frames
// they send most.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "frame_decoder.h"
#include "line_ends.h"
#include "speaker.h"
#include "transcript.h"
#include "voice_server.h"

namespace voice::testing {

inline std::string say(const std::string& text) { return encode_frame('S', text); }
inline std::string ping(unsigned sequence) { return encode_frame('P', std::string(1, char(sequence))); }

// A folder under the system's temporary one, named for the test's suite,
// made before each test and removed after it.
class TestFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        std::string pattern = (std::filesystem::temp_directory_path() / (suite + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    std::filesystem::path dir_;
};

// The voice of a test: a speaker with `options`, a transcript into a file, and
// a server on a port the system chooses, run until the test ends (or stop()).
class ServedVoice : public TestFolder {
protected:
    void TearDown() override {
        stop();
        TestFolder::TearDown();
    }
    // `note`: what the speaker said as it opened, for a test that looks at it.
    void serve(const SpeakerOptions& options, const std::filesystem::path& transcript, std::string* note = nullptr) {
        transcript_file_ = std::fopen(transcript.c_str(), "w");
        ASSERT_NE(transcript_file_, nullptr) << transcript;
        transcript_ = std::make_unique<Transcript>(transcript_file_);
        speaker_ = std::make_unique<Speaker>();
        std::string said;
        ASSERT_TRUE(speaker_->open(options, said)) << said;
        if (note) *note = said;
        server_ = std::make_unique<VoiceServer>(*speaker_, *transcript_);
        std::string error;
        ASSERT_TRUE(server_->listen(0, error)) << error;
        serving_ = std::thread([this] { server_->run(); });
    }
    // The server first: nothing is taken once the speaker has closed.
    void stop() {
        if (server_) {
            server_->shutdown();
            serving_.join();
        }
        if (speaker_) speaker_->close();
        server_.reset();
        speaker_.reset();
        transcript_.reset();
        if (transcript_file_) std::fclose(transcript_file_);
        transcript_file_ = nullptr;
    }

    std::FILE* transcript_file_ = nullptr;
    std::unique_ptr<Transcript> transcript_;
    std::unique_ptr<Speaker> speaker_;
    std::unique_ptr<VoiceServer> server_;
    std::thread serving_;
};

}  // namespace voice::testing
