/*
 * Stands between Qt's messages and standard error, and between an early process exit and the
 * program's shutdown. While the application object is being constructed, messages are queued and a
 * fatal one ends the process; once it exists, the queue goes on to the handler that was there
 * before. Later a guard arms a shutdown function, which the exit handler takes and runs if the
 * process exits while the guard still lives. The holding flag, the queue and the armed function
 * are shared under g_mutex.
 */
#include "app/program/display_session.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace korvin {
namespace {

struct HeldMessage {
    QtMsgType type;
    const char* category;  // Qt's categories have static names
    QString text;
};

std::mutex g_mutex;
QtMessageHandler g_previous = nullptr;
bool g_holding = false;
std::vector<HeldMessage> g_held;
std::function<void()> g_shutdown;
bool g_displayLost = false;

constexpr char kBrokenConnection[] = "The X11 connection broke";

void SayNoDisplay() {
    const QByteArray display = qgetenv("DISPLAY");
    // Unset and empty read the same; with DISPLAY as ":5" the reason is "the display :5 cannot be
    // opened".
    const std::string why = display.isEmpty()
                                ? std::string("DISPLAY is not set")
                                : "the display " + display.toStdString() + " cannot be opened";
    std::fprintf(stderr,
                 "KORVIN: KORVIN needs a graphical display and has none (%s); run it on a "
                 "desktop, or without one as \"xvfb-run KORVIN\" (or try it with "
                 "\"QT_QPA_PLATFORM=offscreen KORVIN\", which shows nothing).\n",
                 why.c_str());
    std::fflush(stderr);
}

void Pass(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_previous) {
        g_previous(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_holding) {
            // The platform could not be started: ours is the only line.
            if (type == QtFatalMsg) {
                SayNoDisplay();
                // Skips exit handlers and static destructors; the messages held so far are
                // dropped.
                std::_Exit(1);
            }
            g_held.push_back({type, context.category, text});
            return;
        }
        // Swallowed only while a guard is armed; the flag then picks the wording in
        // EndCutShortRun.
        if (g_shutdown && text.startsWith(QLatin1String(kBrokenConnection))) {
            g_displayLost = true;
            return;
        }
    }
    Pass(type, context, text);
}

void EndCutShortRun() {
    std::function<void()> shutdown;
    bool lost = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The swap disarms, so the function runs at most once. It is called after the lock is
        // released, because a Qt message it causes comes back through Handle, which takes g_mutex.
        shutdown.swap(g_shutdown);
        lost = g_displayLost;
    }
    if (!shutdown) return;
    shutdown();
    std::fprintf(stderr, "KORVIN: %s\n",
                 lost ? "the connection to the display was lost; KORVIN saved its window "
                        "placements and ended."
                      : "KORVIN was ended during its run; it saved its window placements.");
    std::fflush(stderr);
}

void InstallHandlerOnce() {
    // Installing twice would return Handle itself as g_previous, and Pass and Handle would then
    // call each other without end.
    static const bool installed = [] {
        g_previous = qInstallMessageHandler(Handle);
        return true;
    }();
    (void)installed;
}

void RegisterExitHandlerOnce() {
    // Registered when the run is armed, after every static the shutdown
    // uses (the profile, the worker's thread) was made: exit handlers and
    // static destructors run in the reverse order, so it runs before any of
    // them goes.
    static const bool registered = [] {
        std::atexit(EndCutShortRun);
        return true;
    }();
    (void)registered;
}

}  // namespace

std::unique_ptr<QApplication> OpenDisplayApplication(int& argc, char** argv) {
    InstallHandlerOnce();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_holding = true;
    }
    auto app = std::make_unique<QApplication>(argc, argv);
    std::vector<HeldMessage> held;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_holding = false;
        held.swap(g_held);
    }
    for (const HeldMessage& m : held) {
        // Of the original context only the category was kept, so file, line and function are
        // blank.
        const QMessageLogContext context(nullptr, 0, nullptr, m.category);
        Pass(m.type, context, m.text);
    }
    return app;
}

CutShortRunGuard::CutShortRunGuard(std::function<void()> shutdown) {
    InstallHandlerOnce();
    RegisterExitHandlerOnce();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_shutdown = std::move(shutdown);
    g_displayLost = false;
}

CutShortRunGuard::~CutShortRunGuard() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The exit handler stays registered, but finds no function after a normal run and returns
    // silently.
    g_shutdown = nullptr;
}

}  // namespace korvin
