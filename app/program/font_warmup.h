// The fonts' groundwork, done on a thread of its own while the UI thread
// makes the application object, takes the single-instance lock and reads
// the settings: the system's font configuration first (fontconfig on X11),
// then, once the application object exists, Qt's font database, and once
// the settings are read, the measuring of the two shared fonts (each is
// loaded once at its asked size to find the size that gives the asked cell
// height).  Qt keeps the database and the fallback families it looked up
// for every thread; the measured sizes are handed to the UI thread, which
// makes its shared fonts from them without loading the fonts again.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "app/shell/app_style.h"

namespace korvin {

class FontWarmUp {
public:
    // Starts loading the font configuration.
    FontWarmUp();
    // Waits for the thread (Finish).
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Once the application object exists: fills Qt's font database.
    void FillDatabase();
    // Once the settings are read: measures the shared fonts they name.
    void Measure(SharedFontRequest request);
    // Waits until the thread has done what it was asked before and gives
    // the shared fonts it measured (none when it was not asked to).  Call
    // before the UI thread makes its first font.
    std::optional<MeasuredSharedFonts> Finish();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable go_;
    bool fill_ = false;
    bool finish_ = false;
    std::optional<SharedFontRequest> request_;
    std::optional<MeasuredSharedFonts> measured_;
    std::thread thread_;
};

// The platform's part: loads the system's font configuration for the
// process (fontconfig's FcInit); nothing where there is none.
void LoadSystemFontConfiguration();

}  // namespace korvin
