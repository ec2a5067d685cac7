// DOS files: a host folder stands for the root of the current drive. Names are
// matched in lower case; every failure is silent, as DOS's are to the system.
#include <fcntl.h>
#include <sys/stat.h>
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

bool drive_read_only() { return sim::setup().read_only_drive; }

// Root runs the tests on some machines, and root may write any file: the
// permission bits are read, not tried.
bool read_only_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

// What the drive can still take, when its size is set.
uint64_t bytes_free() {
    uint64_t used = 0;
    std::error_code error;
    for (const auto& file : std::filesystem::directory_iterator(root, error))
        if (file.is_regular_file(error)) used += file.file_size(error);
    const uint64_t size = sim::setup().disk_bytes;
    return used >= size ? 0 : size - used;
}

int16_t open_as(const char* name, int flags) {
    std::string path;
    if (!host_path(name, path)) return -1;
    // Writing to a read-only drive or file is refused (access denied).
    if ((flags & (O_WRONLY | O_RDWR)) && (drive_read_only() || read_only_file(path))) return -1;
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
    if (sim::setup().disk_bytes != 0) {
        // A full disk takes what fits and reports the shorter count.
        struct stat st;
        const off_t at = lseek(d, 0, SEEK_CUR);
        if (fstat(d, &st) != 0 || at < 0) return 0;
        const uint64_t end = static_cast<uint64_t>(at) + count;
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        const uint64_t growth = end > size ? end - size : 0;
        const uint64_t room = bytes_free();
        if (growth > room) count = static_cast<uint16_t>(count - (growth - room));
        if (count == 0) return 0;
    }
    const ssize_t n = ::write(d, buffer, count);
    return n > 0 ? static_cast<uint16_t>(n) : 0;
}

bool file_close(int16_t handle) {
    const int i = handle - first_handle;
    if (i < 0 || i >= handle_count || descriptors[i] < 0) return false;
    close(descriptors[i]);
    descriptors[i] = -1;
    return true;
}

// DOS deletes only a file, and not a read-only one.
bool file_delete(const char* name) {
    std::string path;
    if (!host_path(name, path) || drive_read_only() || !std::filesystem::is_regular_file(path) ||
        read_only_file(path))
        return false;
    return ::unlink(path.c_str()) == 0;
}

bool file_rename(const char* from, const char* to) {
    std::string old_path, new_path;
    if (!host_path(from, old_path) || !host_path(to, new_path) || drive_read_only()) return false;
    if (!std::filesystem::exists(old_path) || std::filesystem::exists(new_path)) return false;
    return ::rename(old_path.c_str(), new_path.c_str()) == 0;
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

void set_read_only(const std::string& name, bool read_only) {
    std::string path;
    if (!host_path(name.c_str(), path)) return;
    ::chmod(path.c_str(), read_only ? 0444 : 0644);
}

void remove_file(const std::string& name) {
    std::string path;
    if (!host_path(name.c_str(), path)) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace sim

