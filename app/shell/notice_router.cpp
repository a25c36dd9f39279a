#include "app/shell/notice_router.h"

#include <QCoreApplication>
#include <atomic>
#include <mutex>
#include <utility>

#include "app/link/messages.h"

namespace korvin {
namespace {

// The notice on its way from the worker to the router: it names the window
// by handle; the router turns it into a WorkerNoticeEvent for the window.
const QEvent::Type kRoutedType = static_cast<QEvent::Type>(QEvent::registerEventType());

class RoutedNotice : public QEvent {
public:
    RoutedNotice(WindowHandle window, std::uint32_t msg, std::uint32_t wparam, std::int32_t lparam)
        : QEvent(kRoutedType), window_(window), msg_(msg), wparam_(wparam), lparam_(lparam) {}
    WindowHandle window_;
    std::uint32_t msg_;
    std::uint32_t wparam_;
    std::int32_t lparam_;
};

// A task from another thread, run by the router on the UI thread.
const QEvent::Type kTaskType = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedTask : public QEvent {
public:
    explicit PostedTask(std::function<void()> task) : QEvent(kTaskType), task_(std::move(task)) {}
    std::function<void()> task_;
};

std::atomic<NoticeRouter*> g_instance{nullptr};
// Held while the running router changes and while a task is posted to it,
// so that no task is posted to a router being destroyed.
std::mutex g_instanceLock;

// Qt's event queue hands a notice from the worker to the UI thread in order,
// under a lock of its own that thread checkers do not see; this counter
// makes the same order visible to them (a release by the poster, an acquire
// by the receiver).
std::atomic<std::uint64_t> g_handedOver{0};

bool ValidSlot(int slot) {
    return slot >= 0 && slot < kWindowSlotCount;
}

// The notices whose state the windows take into ShownStates.
bool IsStateNotice(std::uint32_t msg) {
    return msg == UWM_CONNECTION || msg == UWM_REAL_STATE || msg == UWM_STD_STATE ||
           msg == UWM_AVE_STATE || msg == UWM_TIME_SYNC || msg == UWM_REAL_EVENT;
}

struct ShownSnapshot {
    int connection;
    RealState real;
    MemState standard;
    MemState average;
    SyncState sync;
    int event;
    friend bool operator==(const ShownSnapshot&, const ShownSnapshot&) = default;
};

ShownSnapshot TakeSnapshot() {
    return {ShownStates.connection.load(), ShownStates.realState.load(),
            ShownStates.stdState.load(),   ShownStates.aveState.load(),
            ShownStates.syncState.load(),  ShownStates.event.load()};
}

}  // namespace

WorkerNoticeEvent::WorkerNoticeEvent(std::uint32_t msg, std::uint32_t wparam, std::int32_t lparam)
    : QEvent(TypeOf(msg)), msg_(msg), wparam_(wparam), lparam_(lparam) {}

const WorkerNoticeEvent* WorkerNoticeEvent::From(const QEvent* e) {
    if (!e) return nullptr;
    const auto t = static_cast<std::uint32_t>(e->type());
    if (t < UWM_CLOCK || t > UWM_COMM_ERROR) return nullptr;
    // Only a real notice: some other event may carry one of these numbers.
    return dynamic_cast<const WorkerNoticeEvent*>(e);
}

NoticeRouter::NoticeRouter(QObject* parent) : QObject(parent) {
    const std::lock_guard lock(g_instanceLock);
    g_instance.store(this);
}

NoticeRouter::~NoticeRouter() {
    {
        const std::lock_guard lock(g_instanceLock);
        NoticeRouter* self = this;
        g_instance.compare_exchange_strong(self, nullptr);
    }
    // Notices and tasks still queued for this object are dropped with it.
    QCoreApplication::removePostedEvents(this, kRoutedType);
    QCoreApplication::removePostedEvents(this, kTaskType);
}

NoticeRouter* NoticeRouter::Instance() {
    return g_instance.load();
}

WindowHandle NoticeRouter::RegisterWindow(int slot, QObject* window) {
    if (!ValidSlot(slot) || !window) return 0;
    Entry& e = slots_[static_cast<std::size_t>(slot)];
    // Fresh handles only: a notice queued for a window that has gone never
    // reaches a later window of the same slot.
    e.handle = nextHandle_++;
    e.window = window;
    NotifyWindows[static_cast<std::size_t>(slot)].store(e.handle);
    return e.handle;
}

void NoticeRouter::UnregisterWindow(int slot) {
    if (!ValidSlot(slot)) return;
    NotifyWindows[static_cast<std::size_t>(slot)].store(0);
    slots_[static_cast<std::size_t>(slot)] = Entry{};
}

WindowHandle NoticeRouter::HandleOf(int slot) const {
    if (!ValidSlot(slot)) return 0;
    const Entry& e = slots_[static_cast<std::size_t>(slot)];
    return e.window ? e.handle : 0;
}

QObject* NoticeRouter::WindowOf(WindowHandle handle) const {
    if (handle == 0) return nullptr;
    for (const Entry& e : slots_) {
        if (e.handle == handle) return e.window.data();
    }
    return nullptr;
}

bool NoticeRouter::Post(WindowHandle window, std::uint32_t msg, std::uint32_t wparam,
                        std::int32_t lparam) {
    if (window == 0) return false;
    auto* notice = new RoutedNotice(window, msg, wparam, lparam);
    g_handedOver.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(this, notice);
    return true;
}

bool NoticeRouter::PostToUiThread(std::function<void()> task) {
    if (!task) return false;
    const std::lock_guard lock(g_instanceLock);
    NoticeRouter* router = g_instance.load();
    if (!router) return false;
    g_handedOver.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(router, new PostedTask(std::move(task)));
    return true;
}

void NoticeRouter::customEvent(QEvent* event) {
    (void)g_handedOver.load(std::memory_order_acquire);
    if (event->type() == kTaskType) {
        static_cast<PostedTask*>(event)->task_();
        return;
    }
    if (event->type() != kRoutedType) {
        QObject::customEvent(event);
        return;
    }
    const auto* notice = static_cast<RoutedNotice*>(event);
    QObject* window = WindowOf(notice->window_);
    if (!window) return;
    WorkerNoticeEvent delivered(notice->msg_, notice->wparam_, notice->lparam_);
    const ShownSnapshot before = TakeSnapshot();
    QCoreApplication::sendEvent(window, &delivered);
    // A state the window took in is news to every window: one opened after
    // the worker posted this notice has no copy of it on the way, and would
    // go on showing the state as it was when it opened.  A window that has
    // its own copy takes it again later, which changes nothing.  A
    // connection notice is handed on even when the state stays: it also
    // brings the instrument's counts and battery, which change with it (an
    // instrument gone while the link was already shown offline).
    if (!IsStateNotice(notice->msg_)) return;
    if (notice->msg_ != UWM_CONNECTION && TakeSnapshot() == before) return;
    for (const Entry& e : slots_) {
        QObject* other = e.window.data();
        if (!other || other == window) continue;
        WorkerNoticeEvent copy(notice->msg_, notice->wparam_, notice->lparam_);
        QCoreApplication::sendEvent(other, &copy);
    }
}

WindowHandle RegisterNoticeWindow(int slot, QObject* window) {
    NoticeRouter* r = NoticeRouter::Instance();
    return r ? r->RegisterWindow(slot, window) : 0;
}

void UnregisterNoticeWindow(int slot) {
    if (NoticeRouter* r = NoticeRouter::Instance()) {
        r->UnregisterWindow(slot);
    } else if (ValidSlot(slot)) {
        NotifyWindows[static_cast<std::size_t>(slot)].store(0);
    }
}

}  // namespace korvin
