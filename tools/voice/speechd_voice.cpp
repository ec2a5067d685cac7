/*
 * Speaks one utterance at a time and blocks until the service reports its end. speak() sends the
 * changed voice settings, queues the text and waits on changed_, while the library's thread passes
 * begin, end and cancel events through on_event() into begun_ and done_. Both are keyed by message
 * id and guarded by mutex_. Without the library, open() only gives a reason and null.
 */
#include "speechd_voice.h"

#include <algorithm>

#ifdef QUORVANT_SPEECHD
#include <libspeechd.h>
#endif

namespace voice {

// Speed 9 gives 80, 0 gives -100, and 12 is clamped to 9 first, so results stay within -100 to 80.
SpeechdVoice::Mapped SpeechdVoice::map(const VoiceSettings& s) {
    // Step 5 is the user's own setting in the service (0); each step either
    // way is a fifth of the service's range.
    const auto step = [](uint16_t v) { return (std::min<int>(v, 9) - 5) * 20; };
    return {step(s.speed), step(s.pitch), s.tone == 0};
}

#ifdef QUORVANT_SPEECHD

namespace {

SpeechdVoice* current = nullptr;  // the library's callbacks carry no context

enum { began_event, ended_event, cancelled_event };
void on_begin(size_t message, size_t, SPDNotificationType) {
    if (current) current->on_event(message, began_event);
}
void on_end(size_t message, size_t, SPDNotificationType) {
    if (current) current->on_event(message, ended_event);
}
void on_cancel(size_t message, size_t, SPDNotificationType) {
    if (current) current->on_event(message, cancelled_event);
}

SPDConnection* connection(void* c) { return static_cast<SPDConnection*>(c); }

}  // namespace

std::unique_ptr<SpeechdVoice> SpeechdVoice::open(std::string& why) {
    char* error = nullptr;
    // The user's own service: started by the library when the user's set-up
    // allows it, as it is for every other client.
    SPDConnection* c = spd_open2("quorvant", "voice", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
    if (!c) {
        // Its reason comes in several lines; one is enough here.
        std::string reason = error ? error : "no reason given";
        free(error);
        reason = reason.substr(0, reason.find_first_of("\n"));
        if (reason.size() > 120) reason = reason.substr(0, 117) + "...";
        why = "speech-dispatcher is not there (" + reason + ")";
        return nullptr;
    }
    std::unique_ptr<SpeechdVoice> v(new SpeechdVoice);
    v->connection_ = c;
    // Set before the callbacks and notifications are switched on, as an event that finds it null
    // is dropped.
    current = v.get();
    c->callback_begin = on_begin;
    c->callback_end = on_end;
    c->callback_cancel = on_cancel;
    spd_set_notification_on(c, SPD_BEGIN);
    spd_set_notification_on(c, SPD_END);
    spd_set_notification_on(c, SPD_CANCEL);
    spd_set_data_mode(c, SPD_DATA_TEXT);
    // Which symbols are named is the voice's style, made in the text itself.
    spd_set_punctuation(c, SPD_PUNCT_NONE);
    return v;
}

SpeechdVoice::~SpeechdVoice() {
    if (connection_) {
        spd_cancel(connection(connection_));
        spd_close(connection(connection_));
    }
    if (current == this) current = nullptr;
}

// An event may arrive before speak() has its message id; it is stored here, so speak() finds it
// before it waits.
void SpeechdVoice::on_event(size_t message, int what) {
    std::lock_guard lock(mutex_);
    if (what == began_event) {
        begun_.insert(message);
    } else {
        done_[message] = what == ended_event;
    }
    changed_.notify_all();
}

bool SpeechdVoice::speak(const std::string& utf8, const VoiceSettings& settings,
                         const std::function<void()>& began, const std::function<bool()>& cut) {
    SPDConnection* c = connection(connection_);
    const Mapped m = map(settings);
    if (m.rate != applied_.rate) spd_set_voice_rate(c, m.rate);
    if (m.pitch != applied_.pitch) spd_set_voice_pitch(c, m.pitch);
    // A bool has no impossible value to start from, so the initial rate of -1000 marks that no
    // type was sent yet.
    if (m.female != applied_.female || applied_.rate == -1000) spd_set_voice_type(c, m.female ? SPD_FEMALE1 : SPD_MALE1);
    applied_ = m;
    if (cut()) return false;
    const int id = spd_say(c, SPD_TEXT, utf8.c_str());
    if (id < 0) return false;
    const size_t message = size_t(id);
    std::unique_lock lock(mutex_);
    bool told_begin = false, cancelled = false;
    for (;;) {
        if (!told_begin && begun_.count(message)) {
            told_begin = true;
            // Released so that on_event() can go on storing events and began() may itself call
            // interrupt().
            lock.unlock();
            began();
            lock.lock();
        }
        if (done_.count(message)) break;
        // cut() runs with mutex_ held, so it must not call interrupt() or it would deadlock.
        if (!cancelled && cut()) {
            cancelled = true;
            lock.unlock();
            spd_cancel(c);
            lock.lock();
            // The end may have been reported while the lock was open, so done_ is looked at again
            // before waiting.
            continue;
        }
        // Bounded, so that a service that went away cannot hold the voice.
        if (changed_.wait_for(lock, std::chrono::seconds(30)) == std::cv_status::timeout && !begun_.count(message))
            break;
    }
    const auto found = done_.find(message);
    // An end that arrives after a cancel still counts as cut, and a wait given up without an event
    // as not played.
    const bool whole = found != done_.end() && found->second && !cancelled;
    begun_.erase(message);
    done_.erase(message);
    return whole;
}

void SpeechdVoice::interrupt() {
    // Holding the lock keeps the wake-up from falling between speak()'s cut() check and its wait,
    // where it would be lost.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

#else

std::unique_ptr<SpeechdVoice> SpeechdVoice::open(std::string& why) {
    why = "this voice was built without speech-dispatcher's library";
    return nullptr;
}
// open() makes no object in this build and the constructor is private; these bodies only complete
// the class.
SpeechdVoice::~SpeechdVoice() = default;
void SpeechdVoice::on_event(size_t, int) {}
bool SpeechdVoice::speak(const std::string&, const VoiceSettings&, const std::function<void()>&,
                         const std::function<bool()>&) {
    return false;
}
void SpeechdVoice::interrupt() {}

#endif

}  // namespace voice
