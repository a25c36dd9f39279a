// The whole-program soak: the real program on the simulated instrument,
// driven by a seeded random operator with unplugs and faults between the
// steps, every invariant checked after every step (soak_program.h).
//
// Soak.RandomSeeds runs the seeds of KORVIN_SOAK_SEEDS ("first" or
// "first-last"; default 1) with KORVIN_SOAK_ACTIONS operator actions
// (default 10000) and KORVIN_SOAK_UNPLUGS unplugs (default a tenth of the
// actions) each; --seeds=, --actions= and --unplugs= on the command line take
// precedence.  A failing seed is shrunk to the shortest list of steps that
// still fails (at most KORVIN_SOAK_SHRINK_RUNS replays, default 150, for
// KORVIN_SOAK_SHRINK_SECONDS, default 300), and that list is printed as a
// line to keep in kKept below.
//
// Soak.KeptSequences replays every kept list: each once failed
// (KORVIN_SOAK_REPLAY, a list of steps, replays that list instead).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/soak/soak_program.h"
#include "tests/soak/soak_shrink.h"

namespace korvin::soak {
namespace {

struct Settings {
    std::uint32_t firstSeed = 1;
    std::uint32_t lastSeed = 1;
    int actions = 10000;
    int unplugs = -1;  // a tenth of the actions
    int shrinkRuns = 150;
    int shrinkSeconds = 300;
};
Settings g_settings;

void TakeSeeds(const std::string& text) {
    const std::size_t dash = text.find('-');
    g_settings.firstSeed = static_cast<std::uint32_t>(std::stoul(text.substr(0, dash)));
    g_settings.lastSeed = dash == std::string::npos
                              ? g_settings.firstSeed
                              : static_cast<std::uint32_t>(std::stoul(text.substr(dash + 1)));
}

void ReadSettings(int argc, char** argv) {
    if (const char* s = std::getenv("KORVIN_SOAK_SEEDS")) TakeSeeds(s);
    if (const char* s = std::getenv("KORVIN_SOAK_ACTIONS")) g_settings.actions = std::atoi(s);
    if (const char* s = std::getenv("KORVIN_SOAK_UNPLUGS")) g_settings.unplugs = std::atoi(s);
    if (const char* s = std::getenv("KORVIN_SOAK_SHRINK_RUNS"))
        g_settings.shrinkRuns = std::atoi(s);
    if (const char* s = std::getenv("KORVIN_SOAK_SHRINK_SECONDS"))
        g_settings.shrinkSeconds = std::atoi(s);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&a](const char* key) -> const char* {
            const std::string k = std::string(key) + "=";
            return a.rfind(k, 0) == 0 ? a.c_str() + k.size() : nullptr;
        };
        if (const char* v = value("--seeds")) TakeSeeds(v);
        if (const char* v = value("--actions")) g_settings.actions = std::atoi(v);
        if (const char* v = value("--unplugs")) g_settings.unplugs = std::atoi(v);
    }
    if (g_settings.unplugs < 0) g_settings.unplugs = g_settings.actions / 10;
}

QString Folder() {
    return QDir::tempPath() + QStringLiteral("/korvin-soak-%1").arg(getpid());
}

// A failure's kind: its text without the figures, so that a shortened
// list counts as failing only when it fails the same way.
std::string KindOf(const std::string& failure) {
    std::string kind;
    for (char c : failure) {
        if (c < '0' || c > '9') kind += c;
    }
    return kind;
}

SoakOutcome Replay(const std::vector<Action>& steps) {
    SoakPlan plan;
    plan.steps = steps;
    plan.folder = Folder();
    return RunSoak(plan);
}

// clang-format off
// Step lists that once failed, shrunk, each with what went wrong then.
struct Kept {
    const char* fault;
    const char* steps;
};
const Kept kKept[] = {
    {"a block that lost records to CLEAR RECORDS stayed marked saved",
     "usb-open start wait:300 unplug save:2 clear-records:1"},
    {"START stayed enabled in a USB Mode window opened just after an unplug",
     "close unplug usb-open"},
    {"a download asked for while the instrument was away ran together with the other memory's "
     "when it came back: the Standard image and count were the Average dump's",
     "ave-open unplug download close std-open download browse:3 replug wait:200"},
};
// clang-format on

TEST(Soak, RandomSeeds) {
    for (std::uint32_t seed = g_settings.firstSeed; seed <= g_settings.lastSeed; ++seed) {
        SoakPlan plan;
        plan.seed = seed;
        plan.operatorActions = g_settings.actions;
        plan.unplugs = g_settings.unplugs;
        plan.folder = Folder();
        const auto start = std::chrono::steady_clock::now();
        const SoakOutcome out = RunSoak(plan);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf(
            "soak seed %u: %d operator actions, %d unplugs, %d faults, %lld samples "
            "checked, %zu steps, %.1f s, longest answer %lld ms%s\n",
            seed, out.operatorActions, out.unplugs, out.faults, static_cast<long long>(out.samples),
            out.steps.size(), seconds, static_cast<long long>(out.longestAnswerMs),
            out.failed ? ", FAILED" : "");
        std::fflush(stdout);
        if (!out.failed) continue;
        std::printf("soak seed %u failed after step %zu: %s\nshrinking...\n", seed, out.failedAt,
                    out.failure.c_str());
        std::fflush(stdout);
        const auto shrinkStart = std::chrono::steady_clock::now();
        std::vector<Action> failing(out.steps.begin(),
                                    out.steps.begin() + std::ptrdiff_t(out.failedAt + 1));
        const std::vector<Action> shortest = Shrink(
            failing,
            [&out, shrinkStart](const std::vector<Action>& steps) {
                // Out of time: no more shortening.
                const auto spent = std::chrono::steady_clock::now() - shrinkStart;
                if (spent > std::chrono::seconds(g_settings.shrinkSeconds)) return false;
                const SoakOutcome replay = Replay(steps);
                return replay.failed && KindOf(replay.failure) == KindOf(out.failure);
            },
            g_settings.shrinkRuns);
        const SoakOutcome again = Replay(shortest);
        ADD_FAILURE() << "seed " << seed << " failed after step " << out.failedAt << ": "
                      << out.failure << "\nshortest failing sequence (" << shortest.size()
                      << " steps; its replay: "
                      << (again.failed ? again.failure : std::string("passed")) << "):\n    {\""
                      << again.failure << "\", \"" << FormatList(shortest) << "\"},";
    }
}

TEST(Soak, KeptSequences) {
    // A list of steps to try instead of the kept ones.
    if (const char* steps = std::getenv("KORVIN_SOAK_REPLAY")) {
        const auto list = ParseList(steps);
        ASSERT_TRUE(list.has_value()) << steps;
        const SoakOutcome out = Replay(*list);
        EXPECT_FALSE(out.failed) << "after step " << out.failedAt << ": " << out.failure;
        return;
    }
    for (const Kept& kept : kKept) {
        const auto steps = ParseList(kept.steps);
        ASSERT_TRUE(steps.has_value()) << kept.steps;
        const SoakOutcome out = Replay(*steps);
        EXPECT_FALSE(out.failed) << kept.fault << "\n  " << kept.steps
                                 << "\n  now: " << out.failure;
    }
}

TEST(Soak, StepListsReadBackAsWritten) {
    const std::vector<Action> steps = {{Act::OpenUsbMode},
                                       {Act::Wait, 50},
                                       {Act::Save, 1, 1},
                                       {Act::StallPipe, 0, 2},
                                       {Act::Close}};
    const std::string text = FormatList(steps);
    EXPECT_EQ(text, "usb-open wait:50 save:1:1 stall:0:2 close");
    EXPECT_EQ(ParseList(text), steps);
    EXPECT_FALSE(ParseList("usb-open jump").has_value());
}

}  // namespace
}  // namespace korvin::soak

namespace {

// The soak empties the program's profile before every run and recovers and
// removes its journals: it does so in folders of its own, whether it runs
// under the test wrapper or by hand, never in a developer's own.
std::string UsePrivateFolders() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvin-soak-home.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("soak: no temporary folder for the program's profile");
        std::exit(2);
    }
    const std::string root = pattern;
    const struct {
        const char* name;
        const char* sub;
    } kFolders[] = {{"HOME", ""},
                    {"XDG_CONFIG_HOME", "/.config"},
                    {"XDG_DATA_HOME", "/.local/share"},
                    {"XDG_STATE_HOME", "/.local/state"},
                    {"XDG_CACHE_HOME", "/.cache"},
                    {"XDG_RUNTIME_DIR", "/run"}};
    for (const auto& f : kFolders) {
        const std::string path = root + f.sub;
        QDir().mkpath(QString::fromStdString(path));
        setenv(f.name, path.c_str(), 1);
    }
    chmod((root + "/run").c_str(), 0700);
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    korvin::soak::ReadSettings(argc, argv);
    const std::string folders = UsePrivateFolders();
    const int status = RUN_ALL_TESTS();
    QDir(QString::fromStdString(folders)).removeRecursively();
    return status;
}
