// quorvant-sim: runs a script against the simulated PC and prints every event,
// one per line. Usage: quorvant-sim SCRIPT   (or - for standard input)
#include <filesystem>
#include <fstream>
#include <iostream>

#include "sim/script.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quorvant-sim SCRIPT   (- reads standard input)\n";
        return 2;
    }
    const std::string name = argv[1];
    if (name == "-") return sim::run_script(std::cin, std::cout, std::cerr, ".");
    std::ifstream script(name);
    if (!script) {
        std::cerr << "quorvant-sim: cannot read " << name << "\n";
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    return sim::run_script(script, std::cout, std::cerr, folder.empty() ? "." : folder.string());
}
