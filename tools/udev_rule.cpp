#include "tools/udev_rule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "usblib/usb_id.h"

namespace korvinprobe {
namespace {

constexpr const char* kRulesFolder = "etc/udev/rules.d";
constexpr const char* kRulesName = "70-korvin.rules";

std::string Why(int error) {
    return std::strerror(error);
}

// Opens each folder of relative below the folder fd without following a
// link, creating missing ones (mode 755) when create is set; -1 with errno.
int OpenFolders(int fd, const std::string& relative, bool create) {
    std::size_t at = 0;
    int current = dup(fd);
    while (current >= 0 && at < relative.size()) {
        const std::size_t slash = relative.find('/', at);
        const std::string name =
            relative.substr(at, slash == std::string::npos ? slash : slash - at);
        at = slash == std::string::npos ? relative.size() : slash + 1;
        if (name.empty()) continue;
        if (create && mkdirat(current, name.c_str(), 0755) != 0 && errno != EEXIST) {
            const int error = errno;
            close(current);
            errno = error;
            return -1;
        }
        const int next =
            openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        close(current);
        errno = error;
        current = next;
    }
    return current;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Runs udevadm with these arguments and no environment of the caller's;
// true when it ended with status 0.
bool RunUdevadm(const char* const* args) {
    const char* program = nullptr;
    for (const char* candidate :
         {"/usr/bin/udevadm", "/bin/udevadm", "/usr/sbin/udevadm", "/sbin/udevadm"}) {
        if (access(candidate, X_OK) == 0) {
            program = candidate;
            break;
        }
    }
    if (program == nullptr) return false;
    const pid_t child = fork();
    if (child == 0) {
        char* const environment[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"),
                                     nullptr};
        execve(program, const_cast<char* const*>(args), environment);
        _exit(127);
    }
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string UdevRuleText(const std::string& id) {
    korvinusb::UsbId parsed;
    if (!korvinusb::ParseExactUsbId(id, &parsed)) return {};
    const std::string text = korvinusb::FormatUsbId(parsed);
    const std::string vendor = text.substr(0, 4);
    const std::string product = text.substr(5, 4);
    return "# The KORVIN instrument " + text +
           ", written by korvin-probe --install-udev-rule.\n"
           "# The user at the local seat may open it (uaccess), and so may the members of\n"
           "# group plugdev (headless machines, ssh).  The name sorts before\n"
           "# 73-seat-late.rules, which turns the uaccess tag into the user's access.\n"
           "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"" +
           vendor + "\", ATTR{idProduct}==\"" + product +
           "\", TAG+=\"uaccess\", GROUP=\"plugdev\", MODE=\"0660\"\n";
}

bool RunsElevated() {
    return std::getenv("PKEXEC_UID") != nullptr || getuid() != geteuid() || getgid() != getegid();
}

std::string ManualRuleCommand(const std::string& id) {
    return "sudo korvin-probe --install-udev-rule " + id;
}

RuleInstall InstallUdevRule(const std::string& id, const char* root, bool elevated) {
    RuleInstall result;
    result.status = 2;
    const bool ownRoot = root != nullptr && root[0] != '\0';
    if (ownRoot && elevated) {
        result.message =
            "--root is refused: korvin-probe runs with more rights than its caller (through "
            "pkexec or set-user-id) and writes only " +
            std::string(kRulesFile) + ".";
        return result;
    }
    korvinusb::UsbId parsed;
    if (id.size() != 9 || !korvinusb::ParseExactUsbId(id, &parsed)) {
        result.message =
            "the id must be exactly four and four hexadecimal digits, vvvv:pppp, as lsusb shows "
            "it after ID (for example 1a2b:00c3); nothing was written.";
        return result;
    }
    const std::string text = UdevRuleText(id);
    const std::string top = ownRoot ? std::string(root) : std::string("/");
    const int rootFd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        result.message = "the folder " + top + " cannot be opened: " + Why(errno);
        return result;
    }
    const int folder = OpenFolders(rootFd, kRulesFolder, ownRoot);
    const int folderError = errno;
    close(rootFd);
    const std::string shown = (ownRoot ? top : std::string()) + kRulesFile;
    if (folder < 0) {
        result.message = "the folder of " + shown + " cannot be opened: " + Why(folderError);
        return result;
    }
    // A new file of its own beside the rule, renamed over it: whatever is
    // at the rule's name (a link included) is replaced, never written into.
    const std::string temporary = std::string(".") + kRulesName + "." + std::to_string(getpid());
    unlinkat(folder, temporary.c_str(), 0);
    const int fd = openat(folder, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && fchmod(fd, 0644) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    int error = errno;
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && renameat(folder, temporary.c_str(), folder, kRulesName) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) unlinkat(folder, temporary.c_str(), 0);
    fsync(folder);
    close(folder);
    if (!ok) {
        result.message = shown + " could not be written: " + Why(error);
        return result;
    }
    result.status = 0;
    result.message = "Wrote " + shown + " for " + korvinusb::FormatUsbId(parsed) + ".";
    if (ownRoot) return result;
    const std::string vendor = "idVendor=" + korvinusb::FormatUsbId(parsed).substr(0, 4);
    const std::string product = "idProduct=" + korvinusb::FormatUsbId(parsed).substr(5, 4);
    const char* reload[] = {"udevadm", "control", "--reload-rules", nullptr};
    const char* trigger[] = {
        "udevadm",      "trigger",      "--action=add", "--subsystem-match=usb",
        "--attr-match", vendor.c_str(), "--attr-match", product.c_str(),
        nullptr};
    if (RunUdevadm(reload) && RunUdevadm(trigger)) {
        result.message += "  udev has reloaded its rules and applied it to the instrument.";
    } else {
        result.message +=
            "  udev could not be told (udevadm failed): unplug the instrument and plug it in "
            "again, or restart the machine.";
    }
    return result;
}

}  // namespace korvinprobe
