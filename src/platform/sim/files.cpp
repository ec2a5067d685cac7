// DOS files: a host folder stands for the root of each drive, C: the one the
// machine was set up with; names without a drive are on the current drive.
// Names are matched in lower case; every failure is silent, as DOS's are to
// the system.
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

struct Drive {
    std::string root;        // empty: no such drive
    std::string made_root;   // a temporary folder of our own, removed when replaced
    bool read_only = false;
};
constexpr int drive_c = 2;
Drive drives[26];
int current_drive = drive_c;

void remove_made_roots() {
    for (Drive& d : drives) {
        if (d.made_root.empty()) continue;
        std::error_code ignored;
        std::filesystem::remove_all(d.made_root, ignored);
        d.made_root.clear();
    }
}

void at_exit() {
    if (!in_second_copy()) remove_made_roots();
}

std::string fresh_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvant-sim-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// 'B' or 'b' -> 1; -1 for anything that is no drive letter.
int drive_number(char letter) {
    const int n = tolower(static_cast<unsigned char>(letter)) - 'a';
    return n >= 0 && n < 26 ? n : -1;
}

// "B:\QUORVANT.DIC" -> drive B:'s folder/quorvant.dic, "\QUORVANT.DIC" the
// same on the current drive; anything leaving the root, or on a drive that is
// not there, is refused.
bool host_path(const char* dos, std::string& path, int& drive) {
    std::string name = dos;
    drive = current_drive;
    if (name.size() >= 2 && name[1] == ':') {
        drive = drive_number(name[0]);
        if (drive < 0) return false;
        name.erase(0, 2);
    }
    const std::string& root = drives[drive].root;
    if (root.empty()) return false;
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
bool host_path(const char* dos, std::string& path) {
    int drive;
    return host_path(dos, path, drive);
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

bool drive_read_only(int drive) { return drives[drive].read_only; }

// Root runs the tests on some machines, and root may write any file: the
// permission bits are read, not tried.
bool read_only_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

// What drive C: can still take, when its size is set.
uint64_t bytes_free() {
    uint64_t used = 0;
    std::error_code error;
    for (const auto& file : std::filesystem::directory_iterator(drives[drive_c].root, error))
        if (file.is_regular_file(error)) used += file.file_size(error);
    const uint64_t size = sim::setup().disk_bytes;
    return used >= size ? 0 : size - used;
}

// Each handle's drive, for the size limit of drive C:.
int handle_drives[handle_count];

int16_t open_as(const char* name, int flags) {
    std::string path;
    int drive;
    if (!host_path(name, path, drive)) return -1;
    // Writing to a read-only drive or file is refused (access denied).
    if ((flags & (O_WRONLY | O_RDWR)) && (drive_read_only(drive) || read_only_file(path))) return -1;
    const int d = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (d < 0) return -1;
    const int handle = take_handle(d);
    if (handle >= 0) handle_drives[handle - first_handle] = drive;
    return static_cast<int16_t>(handle);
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
    remove_made_roots();
    for (Drive& d : drives) d = Drive{};
    current_drive = drive_c;
    Drive& c = drives[drive_c];
    c.root = sim::setup().root;
    if (c.root.empty()) c.root = c.made_root = fresh_folder();
    c.read_only = sim::setup().read_only_drive;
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
    if (sim::setup().disk_bytes != 0 && handle_drives[handle - first_handle] == drive_c) {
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
    int drive;
    if (!host_path(name, path, drive) || drive_read_only(drive) || !std::filesystem::is_regular_file(path) ||
        read_only_file(path))
        return false;
    return ::unlink(path.c_str()) == 0;
}

// DOS renames within one drive only.
bool file_rename(const char* from, const char* to) {
    std::string old_path, new_path;
    int old_drive, new_drive;
    if (!host_path(from, old_path, old_drive) || !host_path(to, new_path, new_drive) ||
        old_drive != new_drive || drive_read_only(old_drive))
        return false;
    if (!std::filesystem::exists(old_path) || std::filesystem::exists(new_path)) return false;
    return ::rename(old_path.c_str(), new_path.c_str()) == 0;
}

namespace sim {

std::string root_folder() { return drives[drive_c].root; }

bool add_drive(char letter, bool read_only) {
    const int n = drive_number(letter);
    if (n < 0) return false;
    Drive& d = drives[n];
    if (d.root.empty()) d.root = d.made_root = fresh_folder();
    d.read_only = read_only;
    return !d.root.empty();
}

bool set_current_drive(char letter) {
    const int n = drive_number(letter);
    if (n < 0 || drives[n].root.empty()) return false;
    current_drive = n;
    return true;
}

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

