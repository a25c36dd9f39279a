// Delivery of the worker's notices to the windows.
//
// The worker calls Post on its own thread; the router queues each notice to
// itself with QCoreApplication::postEvent and, on the UI thread, hands it to
// the window registered under that handle as a WorkerNoticeEvent, only if
// the window still exists.  A state notice (real-time, Standard or Average
// memory state, clock synchronisation, real-time event) whose state that
// window took into ShownStates is then handed to every other registered
// window too: a window registered after the worker posted it has no copy of
// its own.  A connection notice is always handed on: it also brings the
// instrument's counts and battery.  One router lives from start-up until
// after the worker has stopped.  QtCore only.
//
// Other threads of the program (the printing thread) reach the UI thread
// through the same router with PostToUiThread: a task posted while a router
// lives runs on its thread, one posted when none lives is dropped.
//
// Event types: the type of a notice event is the notice number itself
// (UWM_CLOCK 10051 ... UWM_COMM_ERROR 10061 lie between QEvent::User and
// QEvent::MaxUser), so a window tests event->type() == QEvent::Type(UWM_X)
// or uses WorkerNoticeEvent::From(event).
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>

#include "app/link/link_state.h"
#include "app/link/notice_sink.h"

namespace korvin {

class WorkerNoticeEvent : public QEvent {
public:
    WorkerNoticeEvent(std::uint32_t msg, std::uint32_t wparam, std::int32_t lparam);
    std::uint32_t msg() const { return msg_; }
    std::uint32_t wparam() const { return wparam_; }
    std::int32_t lparam() const { return lparam_; }

    static constexpr QEvent::Type TypeOf(std::uint32_t msg) {
        return static_cast<QEvent::Type>(msg);
    }
    // The notice in e, or nullptr when e is not a worker notice.
    static const WorkerNoticeEvent* From(const QEvent* e);

private:
    std::uint32_t msg_;
    std::uint32_t wparam_;
    std::int32_t lparam_;
};

class NoticeRouter : public QObject, public NoticeSink {
public:
    explicit NoticeRouter(QObject* parent = nullptr);
    ~NoticeRouter() override;
    NoticeRouter(const NoticeRouter&) = delete;
    NoticeRouter& operator=(const NoticeRouter&) = delete;

    // The router of the running program (the most recently constructed one
    // still alive), or nullptr.
    static NoticeRouter* Instance();

    // UI thread.  Registers window for slot 0..4 and writes its new handle
    // into NotifyWindows[slot]; a window already in that slot is replaced.
    WindowHandle RegisterWindow(int slot, QObject* window);
    // UI thread.  Empties NotifyWindows[slot] and forgets its window.
    void UnregisterWindow(int slot);
    // UI thread.  The handle registered for slot, 0 when empty.
    WindowHandle HandleOf(int slot) const;
    // UI thread.  The live window of handle, nullptr when gone or unknown.
    QObject* WindowOf(WindowHandle handle) const;

    // Any thread: queues the notice; true when queued (handle nonzero).
    bool Post(WindowHandle window, std::uint32_t msg, std::uint32_t wparam,
              std::int32_t lparam) override;

    // Any thread: queues task to the running router, which runs it on the
    // UI thread; false (task dropped) when no router lives.  Safe against a
    // router that ends meanwhile: it drops the tasks still queued to it.
    static bool PostToUiThread(std::function<void()> task);

protected:
    void customEvent(QEvent* event) override;

private:
    struct Entry {
        WindowHandle handle = 0;
        QPointer<QObject> window;
    };
    std::array<Entry, kWindowSlotCount> slots_{};
    WindowHandle nextHandle_ = 1;
};

// Shorthands on the running router; they do nothing without one.
WindowHandle RegisterNoticeWindow(int slot, QObject* window);
void UnregisterNoticeWindow(int slot);

}  // namespace korvin
