// What a braille display of `width` cells shows of an utterance: one window of
// it at a time, moved a whole window along by the display's own keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace voice {

class BrailleWindow {
public:
    explicit BrailleWindow(size_t width = 40) : width_(width ? width : 1) {}

    void show(std::string_view text) {
        text_ = text;
        offset_ = 0;
    }
    // False when there is nothing further that way (the display stays as it is).
    bool forward() {
        if (offset_ + width_ >= text_.size()) return false;
        offset_ += width_;
        return true;
    }
    bool back() {
        if (offset_ == 0) return false;
        offset_ = offset_ > width_ ? offset_ - width_ : 0;
        return true;
    }
    // The cells' text, padded with spaces to the display's width.
    std::string cells() const {
        std::string out = offset_ < text_.size() ? text_.substr(offset_, width_) : std::string();
        out.resize(width_, ' ');
        return out;
    }
    size_t width() const { return width_; }

private:
    std::string text_;
    size_t width_;
    size_t offset_ = 0;
};

}  // namespace voice
