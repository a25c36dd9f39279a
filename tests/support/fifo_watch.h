// A watch over a call that must not wait on a FIFO: should it still be
// running after a hang watchdog's time (its open waiting for a writer or a
// reader, or its read for data), the FIFO is opened for both reading and
// writing and closed again, which lets a waiting open go on and a read end,
// and the watch says so.  Opening the FIFO without waiting (O_NONBLOCK) to
// find that it is no regular file is no wait: a watch that looks for an
// opener instead, a writer blocked in its own open, also sees that open and
// fails by chance.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace korvin::test {

class FifoWatch {
public:
    explicit FifoWatch(std::string fifo, std::chrono::seconds watchdog = std::chrono::seconds(30))
        : fifo_(std::move(fifo)), thread_([this, watchdog] {
              const auto end = std::chrono::steady_clock::now() + watchdog;
              while (!done_.load()) {
                  if (std::chrono::steady_clock::now() > end) {
                      waited_.store(true);
                      // Each open and close is seen by a waiting opener;
                      // repeated until the call has ended.
                      const int fd = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                      if (fd >= 0) ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~FifoWatch() { Waited(); }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // Call when the watched call has returned: whether it had to be let go.
    bool Waited() {
        done_.store(true);
        if (thread_.joinable()) thread_.join();
        return waited_.load();
    }

private:
    std::string fifo_;
    std::atomic<bool> done_{false};
    std::atomic<bool> waited_{false};
    std::thread thread_;
};

}  // namespace korvin::test
