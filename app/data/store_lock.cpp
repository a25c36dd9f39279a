#include "data/store_lock.h"

std::recursive_mutex& StoreMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}
