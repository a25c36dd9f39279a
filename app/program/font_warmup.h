// The fonts' groundwork, done on a thread of its own while the UI thread
// makes the application object and takes the single-instance lock: the
// system's font configuration first (fontconfig on X11), then, once the
// application object exists, Qt's font database and the families the
// program's first fonts name.  Qt keeps the database and the families it
// resolved for every thread, so the UI thread's first fonts find them done.
#pragma once

#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvin {

class FontWarmUp {
public:
    // Starts loading the font configuration.
    FontWarmUp();
    // Waits for the thread (Finish).
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Once the application object exists: fills the font database and
    // resolves these families and the application's default font.
    void Resolve(QStringList families);
    // Waits until the thread is done; call before the UI thread makes its
    // first font, so that the two never work on fonts at once.
    void Finish();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable go_;
    bool resolve_ = false;
    bool finish_ = false;
    QStringList families_;
    std::thread thread_;
};

// The platform's part: loads the system's font configuration for the
// process (fontconfig's FcInit); nothing where there is none.
void LoadSystemFontConfiguration();

}  // namespace korvin
