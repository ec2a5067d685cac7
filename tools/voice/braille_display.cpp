/*
 * Keeps the latest utterance on a braille display by handing it to a thread that does the writing
 * and reads the keys. show stores the text under the mutex and signals an eventfd; run wakes on
 * that or on the service's descriptor, moves the window and writes its cells. The destructor sets
 * quit_, signals the same eventfd and joins the thread before it closes the connection. Without
 * QUORVANT_BRLAPI, open gives null and the other methods do nothing.
 */
#include "braille_display.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#ifdef QUORVANT_BRLAPI
#define BRLAPI_NO_DEPRECATED
#include <brlapi.h>
#endif

namespace voice {

#ifdef QUORVANT_BRLAPI

std::unique_ptr<BrailleDisplay> BrailleDisplay::open(std::string& why) {
    brlapi_connectionSettings_t settings = BRLAPI_SETTINGS_INITIALIZER;
    const int fd = brlapi_openConnection(&settings, &settings);
    if (fd < 0) {
        why = std::string("no braille service answers (") + brlapi_strerror(&brlapi_error) + ")";
        return nullptr;
    }
    unsigned x = 0, y = 0;
    // The whole display, its keys as commands.
    if (brlapi_getDisplaySize(&x, &y) < 0 || x == 0 || brlapi_enterTtyModeWithPath(nullptr, 0, nullptr) < 0) {
        why = std::string("the braille service gives no display (") + brlapi_strerror(&brlapi_error) + ")";
        // No object exists yet whose destructor would close the connection, so it is closed here,
        // after the error text has been read.
        brlapi_closeConnection();
        return nullptr;
    }
    std::unique_ptr<BrailleDisplay> d(new BrailleDisplay);
    d->service_ = fd;
    d->window_ = BrailleWindow(x);
    d->wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, because run uses service_, window_ and wake_ without the lock.
    d->thread_ = std::thread([p = d.get()] { p->run(); });
    return d;
}

BrailleDisplay::~BrailleDisplay() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    brlapi_leaveTtyMode();
    brlapi_closeConnection();
    ::close(wake_);
}

void BrailleDisplay::show(std::string_view cp437) {
    {
        std::lock_guard lock(mutex_);
        // Replaces a text the thread has not fetched yet, so of two quick calls only the second
        // may be shown.
        latest_ = cp437;
        fresh_ = true;
    }
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

void BrailleDisplay::run() {
    for (;;) {
        pollfd fds[2] = {{wake_, POLLIN, 0}, {service_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents) {
            // Reading sets the eventfd back to zero; otherwise poll would return at once for ever.
            uint64_t n;
            (void)!::read(wake_, &n, sizeof n);
            std::unique_lock lock(mutex_);
            if (quit_) return;
            if (fresh_) {
                window_.show(latest_);
                fresh_ = false;
                // Released before writing, so that show does not wait while the service is busy.
                lock.unlock();
                write();
            }
        }
        if (fds[1].revents & (POLLHUP | POLLERR)) return;  // the service went: nothing more to show
        if (fds[1].revents & POLLIN) {
            brlapi_keyCode_t key;
            int got;
            // Takes the waiting keys without blocking, until 0 says there are none or a negative
            // result ends the thread.
            while ((got = brlapi_readKey(0, &key)) > 0) {
                if ((key & BRLAPI_KEY_TYPE_MASK) != BRLAPI_KEY_TYPE_CMD) continue;
                const brlapi_keyCode_t command = key & (BRLAPI_KEY_CMD_BLK_MASK | BRLAPI_KEY_CMD_ARG_MASK);
                bool moved = false;
                if (command == BRLAPI_KEY_CMD_FWINRT) moved = window_.forward();
                else if (command == BRLAPI_KEY_CMD_FWINLT) moved = window_.back();
                if (moved) write();
            }
            if (got < 0) return;
        }
    }
}

void BrailleDisplay::write() {
    const std::string cells = window_.cells();
    brlapi_writeArguments_t a = BRLAPI_WRITEARGUMENTS_INITIALIZER;
    // BrlAPI counts cells from 1.
    a.regionBegin = 1;
    a.regionSize = int(cells.size());
    a.text = cells.c_str();
    a.textSize = int(cells.size());
    a.cursor = BRLAPI_CURSOR_OFF;
    a.charset = "CP437";
    brlapi_write(&a);
}

#else

std::unique_ptr<BrailleDisplay> BrailleDisplay::open(std::string& why) {
    why = "this voice was built without BrlAPI";
    return nullptr;
}
BrailleDisplay::~BrailleDisplay() = default;
void BrailleDisplay::show(std::string_view) {}
void BrailleDisplay::run() {}
void BrailleDisplay::write() {}

#endif

}  // namespace voice
