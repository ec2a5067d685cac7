// Every script in tests/scripts runs through the script interpreter and must
// print exactly its .expected file. Each runs in a process of its own, so that
// the system's globals start fresh as they do when DOS loads the program.
// QUORVANT_UPDATE_SCRIPTS=1 writes the .expected files instead (check them by eye).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "sim/script.h"

namespace {

namespace fs = std::filesystem;

// Built from a macro that the build must define, so the tests find the scripts from any working
// directory.
const fs::path scripts = fs::path(QUORVANT_SOURCE_DIR) / "tests" / "scripts";

// A missing folder gives an empty list, where directory_iterator would throw. The names are sorted
// because a directory is listed in no fixed order.
std::vector<std::string> script_names() {
    std::vector<std::string> names;
    if (fs::is_directory(scripts))
        for (const auto& entry : fs::directory_iterator(scripts))
            if (entry.path().extension() == ".qsim") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The status stays -1 when the pipe cannot be made, and is also -1 when a signal ends the child.
struct ScriptRun {
    std::string output;
    int status = -1;
};

// The script's text, run with `folder` as its folder; errors follow the output.
ScriptRun run_in_child(const std::string& text, const std::string& folder) {
    ScriptRun run;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return run;
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        std::istringstream in(text);
        std::ostringstream out;
        // Output and errors share one stream, so the parent receives them together in the order
        // they were written.
        const int code = sim::run_script(in, out, out, folder);
        const std::string text = out.str();
        // write may take fewer bytes than it was offered, so the loop goes on from where the last
        // call stopped.
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(pipe_ends[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent;
        // a normal exit could print the parent's pending output a second time.
        _exit(code);
    }
    // The parent must give up its own write end. While any copy of it is open, read does not
    // report the end and the loop below would hang.
    close(pipe_ends[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
    close(pipe_ends[0]);
    int status = 0;
    // Waits only after all the output has been read. The other way round, a child with more output
    // than the pipe holds would block in write while the parent waited for it to end.
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ScriptRun run_in_child(const fs::path& script) {
    std::ifstream in(script, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return run_in_child(text.str(), script.parent_path().string());
}

bool ends_with(const std::string& text, const std::string& end) {
    // The size is tested first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class Script : public ::testing::TestWithParam<std::string> {};

TEST_P(Script, PrintsWhatItExpects) {
    const fs::path script = scripts / (GetParam() + ".qsim");
    const fs::path expected_file = scripts / (GetParam() + ".expected");
    const ScriptRun run = run_in_child(script);
    // A failure here does not end the test, so the comparison below still shows how the output
    // differs.
    EXPECT_EQ(run.status, 0) << run.output;
    const char* update = std::getenv("QUORVANT_UPDATE_SCRIPTS");
    if (update && std::string(update) == "1") {
        std::ofstream(expected_file, std::ios::binary) << run.output;
        return;
    }
    std::ifstream in(expected_file, std::ios::binary);
    ASSERT_TRUE(in) << "no " << expected_file.filename() << "; write it with QUORVANT_UPDATE_SCRIPTS=1";
    std::ostringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(run.output, expected.str());
}

INSTANTIATE_TEST_SUITE_P(Scripts, Script, ::testing::ValuesIn(script_names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so
                             // "read-only" becomes "read_only". Script names that differ only in
                             // such characters would clash.
                             for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A line the interpreter cannot run stops the script with its line number.
TEST(ScriptErrors, NameTheLine) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"setup\nfrobnicate\n", "error: line 2: no command is named frobnicate\n"},
        {"# fine\n\ntick x\n", "error: line 3: \"x\" is not a number up to 100000\n"},
        {"text 1 1 \"open\n", "error: line 1: a quoted text is not closed\n"},
        {"setup colour=red\n", "error: line 1: setup knows no colour\n"},
        {"peek 0040\n", "error: line 1: \"0040\" is not SEGMENT:OFFSET\n"},
        {"press during 2\n", "error: line 1: press KEY... during N names its keys first\n"},
        {"press Esc during 0\n", "error: line 1: during counts says from 1\n"},
        {"press Esc during 2\nspeak \"one\"\n",
         "error: line 2: the keys were to be pressed during say 2, and the line made 1\n"},
        {"drive 1: current\n", "error: line 1: \"1:\" is not a drive such as B:\n"},
        {"drive B: hidden\n", "error: line 1: drive takes read-only and current, not hidden\n"},
        {"file Q:x.txt text \"no such drive\"\n", "error: line 1: no drive for Q:x.txt\n"},
        {"setup voice=loud\n", "error: line 1: \"loud\" is no voice: none, answering or deaf\n"},
    };
    for (const Case& c : cases) {
        const ScriptRun run = run_in_child(c.script, ".");
        EXPECT_EQ(run.status, 2) << c.script;
        // Only the end is compared, because the output written before the failing line comes
        // first.
        EXPECT_TRUE(ends_with(run.output, c.error)) << run.output;
    }
}

TEST(ScriptReports, PeekVectorDumpAndFiles) {
    // The nine commands show up as "-- 1" to "-- 9", each ahead of its own output. Poking 0A0B
    // stores the bytes in the order written, 0A then 0B, and not as a word with its low byte
    // first. The file is found whatever the case of its name, and a missing one is reported
    // without failing the script.
    const ScriptRun run = run_in_child(
        "setup rows=2 columns=4 driver=0 keyroutine=no\n"
        "text 1 1 \"ab\\x01\"\n"
        "dump\n"
        "vector 7E\n"
        "poke 0040:0100 0A0B\n"
        "peek 0040:0100 2\n"
        "file notes.txt text \"hi\"\n"
        "readfile NOTES.TXT\n"
        "readfile absent\n",
        ".");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "-- 1\n"
              "-- 2\n"
              "screen |ab\\x01 |\n"
              "screen |    |\n"
              "cursor 1 1 shape 6 7\n"
              "attributes 1-2 07*4\n"
              "-- 3\n"
              "vector 7E 0000:0000\n"
              "-- 4\n"
              "-- 5\n"
              "peek 0040:0100 0A 0B\n"
              "-- 6\n"
              "-- 7\n"
              "file NOTES.TXT 2 bytes\n"
              "  68 69\n"
              "-- 8\n"
              "file absent missing\n"
              "-- 9\n");
}

} // namespace
