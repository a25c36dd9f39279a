/*
 * Runs a private CUPS scheduler whose socket, configuration, logs and printed files lie in one
 * temporary folder. The constructor does the whole start, and on failure returns early with the
 * reason in problem_. The queue methods then drive the running scheduler through the CUPS command
 * line tools, passing ServerEnv() to each call, while Use changes the test process's own
 * environment. A queue comes from AddPdfQueue, and its name is the key for the other queue
 * methods.
 */
#include "tests/print/test_scheduler.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace korvin::printtest {
namespace {

namespace fs = std::filesystem;

constexpr char kPdfDriver[] = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// A folder whose socket path fits a Unix socket address (108 bytes).
std::string MakeFolder() {
    // A TMPDIR of at most 59 characters, plus 19 for the folder and 10 for /cups.sock, gives 88,
    // which fits; a longer one falls back to /tmp.
    std::string base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp && std::string(tmp).size() < 60) {
        base = tmp;
    }
    std::string pattern = base + "/korvin-cups.XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

}  // namespace

TestScheduler::TestScheduler() {
    const std::string cupsd = FindProgram("cupsd");
    if (cupsd.empty()) {
        problem_ = "cupsd is not installed";
        return;
    }
    folder_ = MakeFolder();
    if (folder_.empty()) {
        problem_ = "no temporary folder";
        return;
    }
    socket_ = folder_ + "/cups.sock";
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "out"}) {
        fs::create_directories(folder_ + "/" + sub);
    }
    // Anyone on the socket may do anything: the socket is in the test's
    // own folder.  No browsing, no web interface, no network.
    const std::string conf = "Listen " + socket_ +
                             "\n"
                             "LogLevel info\n"
                             "Browsing No\n"
                             "WebInterface No\n"
                             "DefaultAuthType None\n"
                             "<Location />\n"
                             "  Order allow,deny\n"
                             "  Allow all\n"
                             "</Location>\n"
                             "<Policy default>\n"
                             "  <Limit All>\n"
                             "    Order deny,allow\n"
                             "  </Limit>\n"
                             "</Policy>\n";
    // The file device is off by default; the queues need it.
    const std::string files =
        "ServerRoot " + folder_ + "\nRequestRoot " + folder_ + "/spool\nTempDir " + folder_ +
        "/spool/tmp\nCacheDir " + folder_ + "/cache\nStateDir " + folder_ + "/state\nErrorLog " +
        folder_ + "/log/error_log\nAccessLog " + folder_ + "/log/access_log\nPageLog " + folder_ +
        "/log/page_log\nPrintcap " + folder_ + "/printcap\nFileDevice Yes\n";
    if (!WriteFile(folder_ + "/cupsd.conf", conf) ||
        !WriteFile(folder_ + "/cups-files.conf", files)) {
        problem_ = "cannot write the scheduler's configuration in " + folder_;
        return;
    }
    // -f keeps cupsd in the foreground, so the child that HelperProcess watches is the scheduler
    // itself and not a launcher that exits.
    cupsd_ = std::make_unique<HelperProcess>(
        std::vector<std::string>{"cupsd", "-f", "-c", folder_ + "/cupsd.conf", "-s",
                                 folder_ + "/cups-files.conf"},
        folder_ + "/log/cupsd.out");
    if (!cupsd_->Started()) {
        problem_ = "cupsd did not start";
        return;
    }
    // Up to 150 pauses of 100 ms, about 15 seconds plus the time lpstat takes. Checking Alive
    // first ends the wait early when cupsd has already quit.
    for (int i = 0; i < 150; ++i) {
        if (!cupsd_->Alive()) {
            problem_ = "cupsd ended at once: " + LogTail();
            return;
        }
        // lpstat -r tells by its text, not by its exit code.
        if (access(socket_.c_str(), F_OK) == 0 &&
            RunTool("lpstat", {"-r"}, {ServerEnv()}, 5000).output.find("is running") !=
                std::string::npos) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    problem_ = "cupsd does not answer on " + socket_ + ": " + LogTail();
}

TestScheduler::~TestScheduler() {
    // The scheduler has to stop before the folder goes, or it could still write there during the
    // removal.
    cupsd_.reset();
    if (!folder_.empty()) {
        // Given an error_code, remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

// Tools started later inherit these changes. LPDEST and PRINTER would otherwise override the
// default set by MakeDefault.
void TestScheduler::Use() const {
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    unsetenv("LPDEST");
    unsetenv("PRINTER");
}

std::string TestScheduler::AddPdfQueue(const std::string& name) {
    if (access(kPdfDriver, R_OK) != 0)
        return std::string(kPdfDriver) + " is missing (cups-filters)";
    const ToolResult added = RunTool(
        "lpadmin",
        {"-p", name, "-E", "-v", "file://" + OutputOf(name), "-P", kPdfDriver, "-o", "PageSize=A4"},
        {ServerEnv()});
    if (added.exitCode != 0) return "lpadmin: " + added.output + LogTail();
    return {};
}

std::string TestScheduler::MakeDefault(const std::string& name) {
    const ToolResult made = RunTool("lpadmin", {"-d", name}, {ServerEnv()});
    return made.exitCode == 0 ? std::string() : "lpadmin -d: " + made.output;
}

std::string TestScheduler::OutputOf(const std::string& name) const {
    return folder_ + "/out/" + name + ".pdf";
}

// cupsd keeps its copy of a queue's driver in ppd under ServerRoot, which is folder_.
std::string TestScheduler::DriverOf(const std::string& name) const {
    return folder_ + "/ppd/" + name + ".ppd";
}

int TestScheduler::JobCount(const std::string& which, const std::string& queue) const {
    const ToolResult listed = RunTool("lpstat", {"-W", which, "-o", queue}, {ServerEnv()});
    // -1 tells a failed lpstat from a queue without matching jobs, which gives 0.
    if (listed.exitCode != 0) return -1;
    // lpstat starts a job's line with queue-number: for queue pdf, a line starting pdf-12 counts
    // and one starting pdf2-3 does not.
    int lines = 0;
    std::stringstream text(listed.output);
    std::string line;
    while (std::getline(text, line)) lines += line.rfind(queue + "-", 0) == 0;
    return lines;
}

std::string TestScheduler::LogTail() const {
    // A log that does not exist yet reads as empty text, so this can be called after any failed
    // start.
    std::ifstream in(folder_ + "/log/error_log");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

}  // namespace korvin::printtest
