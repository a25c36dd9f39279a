// Loads the system's font configuration on a thread of its own while the
// application object is made, so that the first font the program resolves
// does not wait for it on the UI thread.  Where the platform resolves fonts
// without such a configuration, it does nothing.
#pragma once

#include <thread>

namespace korvin {

class FontWarmUp {
public:
    // Starts the loading.
    FontWarmUp();
    // Waits for it (Finish).
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Waits until the configuration is loaded; call before the first font is
    // made, so that the UI thread never loads it a second time.
    void Finish();

private:
    std::thread thread_;
};

}  // namespace korvin
