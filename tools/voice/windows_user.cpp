/*
 * Compares the user in another process's token with our own, gives our own as text, and detects
 * wine. Both user checks go through user_of(), which returns the token's data as a byte buffer,
 * empty on failure, so callers test for that before sid_in() reads it.
 */
#include "windows_user.h"

#include <windows.h>
#include <sddl.h>

#include <vector>

namespace voice {
namespace {

// The TOKEN_USER of a token, in a buffer of its own size.
std::vector<unsigned char> token_user(HANDLE token) {
    DWORD size = 0;
    // With no buffer this call fails but reports the size needed, since a SID varies in length.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    if (!size || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) buffer.clear();
    return buffer;
}

std::vector<unsigned char> user_of(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    std::vector<unsigned char> user = token_user(token);
    CloseHandle(token);
    return user;
}

// The result points into the buffer, so it holds only while the vector lives unchanged.
PSID sid_in(std::vector<unsigned char>& user) { return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid; }

}  // namespace

bool process_is_mine(unsigned long pid) {
    if (pid == 0) return false;  // the idle process: nobody's socket
    std::vector<unsigned char> mine = user_of(GetCurrentProcess());
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process) return false;
    std::vector<unsigned char> theirs = user_of(process);
    CloseHandle(process);
    return !mine.empty() && !theirs.empty() && EqualSid(sid_in(mine), sid_in(theirs));
}

std::string my_sid_text() {
    std::vector<unsigned char> mine = user_of(GetCurrentProcess());
    if (mine.empty()) return {};
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid_in(mine), &text)) return {};
    // Copied first, because the system's own buffer is freed next.
    std::string out = text;
    LocalFree(text);
    return out;
}

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace voice
