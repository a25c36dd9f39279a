#include "app/program/font_warmup.h"

#include <QFontDatabase>

namespace korvin {

FontWarmUp::FontWarmUp() : thread_([this] { Run(); }) {}

FontWarmUp::~FontWarmUp() {
    Finish();
}

void FontWarmUp::FillDatabase() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fill_ = true;
    }
    go_.notify_one();
}

void FontWarmUp::Measure(SharedFontRequest request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        request_ = std::move(request);
    }
    go_.notify_one();
}

std::optional<MeasuredSharedFonts> FontWarmUp::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finish_ = true;
    }
    go_.notify_one();
    if (thread_.joinable()) thread_.join();
    // The thread has ended: what it left is the UI thread's alone.
    return measured_;
}

void FontWarmUp::Run() {
    LoadSystemFontConfiguration();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        go_.wait(lock, [this] { return fill_ || finish_; });
        // What the UI thread asked for before it finished is done: it would
        // have to do the same itself.
        if (!fill_) return;
    }
    (void)QFontDatabase::families();
    SharedFontRequest request;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        go_.wait(lock, [this] { return request_ || finish_; });
        if (!request_) return;
        request = *request_;
    }
    // Measuring loads each font at its asked size, with the fallback
    // families for its characters, which the UI thread then finds done.
    measured_ = MeasureSharedFonts(request);
}

}  // namespace korvin
