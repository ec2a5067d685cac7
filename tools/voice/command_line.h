// The programs' options, read with CLI11: `--port=N` as well as `--port N`,
// an option given twice or two options that contradict each other refused
// with the reason (exit code 2), as is an option not known.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

namespace voice {

// Parses argv into app. The exit code when the program should end here
// (0 after --help, 2 on a fault, with the reason and the usage on standard
// error), -1 when it goes on.
inline int parse_command_line(CLI::App& app, int argc, char** argv, const char* program) {
    app.allow_extras(true);  // an unknown option is reported below, as such
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        std::fputs(app.help().c_str(), stderr);
        return 2;
    }
    if (!app.remaining().empty()) {
        std::fprintf(stderr, "%s: unknown or incomplete option %s\n", program, app.remaining().front().c_str());
        std::fputs(app.help().c_str(), stderr);
        return 2;
    }
    return -1;
}

}  // namespace voice
