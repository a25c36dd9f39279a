#include "app/program/font_warmup.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

namespace korvin {

FontWarmUp::FontWarmUp() : thread_([this] { Run(); }) {}

FontWarmUp::~FontWarmUp() {
    Finish();
}

void FontWarmUp::Resolve(QStringList families) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        families_ = std::move(families);
        resolve_ = true;
    }
    go_.notify_one();
}

void FontWarmUp::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finish_ = true;
    }
    go_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void FontWarmUp::Run() {
    LoadSystemFontConfiguration();
    QStringList families;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        go_.wait(lock, [this] { return resolve_ || finish_; });
        // Once the UI thread is ready for its fonts it does not wait for
        // groundwork that has not begun.
        if (!resolve_ || finish_) return;
        families = families_;
    }
    (void)QFontDatabase::families();
    // Resolving a font looks the family up, with its substitutes and its
    // fallbacks for missing characters.
    (void)QFontInfo(QGuiApplication::font()).family();
    for (const QString& family : families) (void)QFontInfo(QFont(family)).family();
}

}  // namespace korvin
