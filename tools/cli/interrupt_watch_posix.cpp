// The interrupt watch on POSIX systems: the signals are blocked and a thread
// of the watch's own takes them with sigwait, outside any signal handler.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <thread>
#include <utility>

#include "tools/cli/cli_args.h"
#include "tools/cli/interrupt_watch.h"

namespace korvincli {

struct InterruptWatch::Impl {
    sigset_t set{};
    std::atomic<bool> stopping{false};
    std::function<void()> onFirst;
    std::thread thread;
};

InterruptWatch::InterruptWatch(NoticeQueue& queue, std::function<void()> onFirst)
    : impl_(std::make_unique<Impl>()) {
    impl_->onFirst = std::move(onFirst);
    sigemptyset(&impl_->set);
    // SIGTERM always: it is also the thread's own stop (the destructor's
    // pthread_kill).
    sigaddset(&impl_->set, SIGTERM);
    for (const int signal : {SIGINT, SIGHUP}) {
        // One the process was started with ignored (nohup, a job a script
        // put in the background) stays ignored: blocked, it would be queued
        // for sigwait all the same.
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        sigaddset(&impl_->set, signal);
    }
    pthread_sigmask(SIG_BLOCK, &impl_->set, nullptr);
    Impl* impl = impl_.get();
    impl_->thread = std::thread([impl, &queue] {
        int seen = 0;
        for (;;) {
            int signal = 0;
            if (sigwait(&impl->set, &signal) != 0) continue;
            if (impl->stopping.load()) return;
            if (++seen > 1) _exit(kExitInterrupted);
            if (impl->onFirst) impl->onFirst();
            queue.Interrupt();
        }
    });
}

InterruptWatch::~InterruptWatch() {
    impl_->stopping.store(true);
    pthread_kill(impl_->thread.native_handle(), SIGTERM);
    impl_->thread.join();
}

}  // namespace korvincli
