// A stand-in for a screen reader's client library, with the calls it
// documents, for the tests: every call is written as a line to the file
// QUORVANT_STUB_CLIENT_LOG names ("running", "speak TEXT", "cancel",
// "braille TEXT", "ssml TEXT"); QUORVANT_STUB_CLIENT_RUNNING=no makes it say
// that no screen reader runs. Built with QUORVANT_STUB_KNOWS_ENDS it also has
// the newer call, which returns once the text is spoken (20 ms a character
// here) or cancelled.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr unsigned long kNotRunning = 1717;  // the error a client gets with no screen reader

HANDLE cancelled = CreateEventW(nullptr, TRUE, FALSE, nullptr);

void record(const char* what, const wchar_t* text) {
    const char* path = std::getenv("QUORVANT_STUB_CLIENT_LOG");
    if (!path) return;
    std::string line = what;
    if (text) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(size_t(n > 0 ? n : 1), '\0');
        if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
        line += ' ';
        line += utf8.c_str();
    }
    line += '\n';
    if (std::FILE* f = std::fopen(path, "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" {

__declspec(dllexport) unsigned long __stdcall nvdaController_testIfRunning() {
    record("running", nullptr);
    const char* running = std::getenv("QUORVANT_STUB_CLIENT_RUNNING");
    return running && std::strcmp(running, "no") == 0 ? kNotRunning : 0;
}

__declspec(dllexport) unsigned long __stdcall nvdaController_speakText(const wchar_t* text) {
    record("speak", text);
    return 0;
}

__declspec(dllexport) unsigned long __stdcall nvdaController_cancelSpeech() {
    record("cancel", nullptr);
    SetEvent(cancelled);
    return 0;
}

__declspec(dllexport) unsigned long __stdcall nvdaController_brailleMessage(const wchar_t* text) {
    record("braille", text);
    return 0;
}

#ifdef QUORVANT_STUB_KNOWS_ENDS
__declspec(dllexport) unsigned long __stdcall nvdaController_speakSsml(const wchar_t* ssml, int, int,
                                                                       unsigned char asynchronous) {
    record("ssml", ssml);
    if (asynchronous) return 0;
    ResetEvent(cancelled);
    WaitForSingleObject(cancelled, DWORD(20 * wcslen(ssml)));
    return 0;
}
#endif

}  // extern "C"
