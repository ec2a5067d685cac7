// DOS files: a host folder stands for the root of the current drive. Names are
// matched in lower case; every failure is silent, as DOS's are to the system.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <unistd.h>

#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

constexpr int handle_count = 15;
constexpr int first_handle = 5;   // 0-4 belong to DOS's standard devices
int descriptors[handle_count];

std::string root;
std::string made_root;   // a temporary folder of our own, removed when replaced

void remove_made_root() {
    if (made_root.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(made_root, ignored);
    made_root.clear();
}

void at_exit() {
    if (!in_second_copy()) remove_made_root();
}

// "\QUORVANT.DIC" -> <root>/quorvant.dic; anything leaving the root is refused.
bool host_path(const char* dos, std::string& path) {
    if (root.empty()) return false;
    std::string name = dos;
    if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    std::string clean;
    for (char c : name) {
        if (c == '\\' || c == '/') c = '/';
        clean += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    while (!clean.empty() && clean[0] == '/') clean.erase(0, 1);
    if (clean.empty() || clean.find("..") != std::string::npos) return false;
    path = root + "/" + clean;
    return true;
}

int take_handle(int descriptor) {
    for (int i = 0; i < handle_count; ++i)
        if (descriptors[i] < 0) {
            descriptors[i] = descriptor;
            return first_handle + i;
        }
    close(descriptor);
    return -1;
}

int descriptor_of(int16_t handle) {
    const int i = handle - first_handle;
    if (i < 0 || i >= handle_count) return -1;
    return descriptors[i];
}

int16_t open_as(const char* name, int flags) {
    std::string path;
    if (!host_path(name, path)) return -1;
    const int d = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (d < 0) return -1;
    return static_cast<int16_t>(take_handle(d));
}

} // namespace

void files_reset() {
    static bool registered = false;
    if (!registered) {
        atexit(at_exit);
        registered = true;
    }
    for (int& d : descriptors) {
        if (d > 0) close(d);
        d = -1;
    }
    remove_made_root();
    root = sim::setup().root;
    if (root.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvant-sim-XXXXXX").string();
        if (mkdtemp(pattern.data())) root = made_root = pattern;
    }
}

} // namespace sim::detail

using namespace sim::detail;

int16_t file_create(const char* path) { return open_as(path, O_RDWR | O_CREAT | O_TRUNC); }

int16_t file_open(const char* path, uint8_t access_mode) {
    const int flags = access_mode == 0 ? O_RDONLY : access_mode == 1 ? O_WRONLY : O_RDWR;
    if (access_mode > 2) return -1;
    return open_as(path, flags);
}

void file_seek(int16_t handle, uint32_t position) {
    const int d = descriptor_of(handle);
    if (d >= 0) lseek(d, static_cast<off_t>(position), SEEK_SET);
}

uint16_t file_read(int16_t handle, void* buffer, uint16_t count) {
    const int d = descriptor_of(handle);
    if (d < 0) return 0;
    const ssize_t n = ::read(d, buffer, count);
    return n > 0 ? static_cast<uint16_t>(n) : 0;
}

uint16_t file_write(int16_t handle, const void* buffer, uint16_t count) {
    const int d = descriptor_of(handle);
    if (d < 0) return 0;
    const ssize_t n = ::write(d, buffer, count);
    return n > 0 ? static_cast<uint16_t>(n) : 0;
}

void file_close(int16_t handle) {
    const int i = handle - first_handle;
    if (i < 0 || i >= handle_count || descriptors[i] < 0) return;
    close(descriptors[i]);
    descriptors[i] = -1;
}

namespace sim {

std::string root_folder() { return root; }

bool file_exists(const std::string& name) {
    std::string path;
    return host_path(name.c_str(), path) && std::filesystem::exists(path);
}

std::string read_file(const std::string& name) {
    std::string path;
    if (!host_path(name.c_str(), path)) return "";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string& name, const std::string& bytes) {
    std::string path;
    if (!host_path(name.c_str(), path)) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void remove_file(const std::string& name) {
    std::string path;
    if (!host_path(name.c_str(), path)) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace sim

