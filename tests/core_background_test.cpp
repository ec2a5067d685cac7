// When the kit runs the background routine: at a tick only when the run has
// something to do. Each run sends the voice first, and speak sends it again
// just before it says anything: a voice command not followed by a say marks
// a run.
#include "pc_fixture.h"

namespace {

using namespace pc_test;

int runs() {
    const std::vector<std::string> events = sim::events();
    int count = 0;
    for (size_t i = 0; i < events.size(); ++i)
        count += events[i].rfind("voice ", 0) == 0 &&
                 (i + 1 == events.size() || events[i + 1].rfind("say ", 0) != 0);
    return count;
}

class Background : public Resident {};

TEST_F(Background, RunsAtATickOnlyWhenThereIsWork) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        int runs_in_ten_ticks;
    };
    const Case cases[] = {
        {"nothing to do", [] {}, 0},
        {"the scan line watched", [] { scan_line.row = 5; }, 10},
        {"tracking on", [] { sim::press("PrintScreen"); background_run(2); sim::press("Alt+T");
                             sim::press("Esc"); },
         10},
        // The quiet spell: nine runs after the last output, then the text is said.
        {"chatter holding text", [] { through_menu({"c"}); sim::bios_teletype("no full stop"); }, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        c.prepare();
        sim::clear_events();
        background_run(10);
        EXPECT_EQ(runs(), c.runs_in_ten_ticks);
    }
}

TEST_F(Background, AKeyToEchoIsOneRunAndThenNoMore) {
    key_echo.on = true;
    sim::press("q");
    background_run(10);
    EXPECT_EQ(spoken(), std::vector<std::string>{"Q"});
    EXPECT_EQ(runs(), 1);
}

} // namespace
