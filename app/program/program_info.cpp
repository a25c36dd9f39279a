/*
 * Answers --help and --version from fixed texts and gives Qt the names the program goes by. The
 * answers go out through stdio alone and need no Qt object, so RunKorvin asks for them first and
 * ends at once with the status given. The names are set through static Qt functions, which
 * RunKorvin calls before it makes the application object.
 */
#include "app/program/program_info.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace korvin {
namespace {

constexpr char kHelp[] =
    "Usage: KORVIN\n"
    "       KORVIN settings.reg\n"
    "The desktop companion of the KORVIN handheld tachometer: its main window\n"
    "opens the USB Mode, Standard Memory and Average Memory windows.\n"
    "\n"
    "With a registry export file as its only argument, KORVIN copies its\n"
    "entries into the profile and ends without a window.\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"
    "\n"
    "KORVIN_USB_ID=vvvv:pppp names the instrument's USB ids; KORVIN_SIMULATOR=1\n"
    "runs on the built-in instrument simulator.  man KORVIN has the whole story;\n"
    "korvin-probe checks the connection, korvin-cli runs the instrument from\n"
    "scripts.\n";

constexpr char kVersion[] = "KORVIN " KORVIN_VERSION "\n";

}  // namespace

std::optional<int> AnswerInformationOption(int argc, char** argv) {
    // argc counts the program name: "KORVIN --help x" has 3, gets no answer here and goes on as an
    // ordinary run.
    if (argc != 2) return std::nullopt;
    const std::string_view option = argv[1];
    const char* answer = nullptr;
    if (option == "--help" || option == "-h") answer = kHelp;
    if (option == "--version") answer = kVersion;
    if (answer == nullptr) return std::nullopt;
    errno = 0;
    // stdout may be buffered, so a failed write can show only at the flush.
    const bool written = std::fputs(answer, stdout) >= 0 && std::fflush(stdout) == 0;
    if (written) return 0;
    // Cleared before the write, errno is nonzero only if something since set it; EIO fills in
    // otherwise.
    const int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "KORVIN: writing to standard output failed: %s\n", std::strerror(error));
    return 1;
}

void SetProgramIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("KORVIN"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVIN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(KORVIN_APP_ID));
}

}  // namespace korvin
