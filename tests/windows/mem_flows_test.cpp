// The commands both memory windows share, each window on its own memory:
// DOWNLOAD by the shown state, the clear flow and the restore flow with
// their questions, saves and flags.
#include <gtest/gtest.h>

#include <functional>

#include "app/link/messages.h"
#include "app/shell/notice_router.h"
#include "app/ui/notice.h"
#include "app/windows/ave_memory_dlg.h"
#include "app/windows/std_memory_dlg.h"
#include "tests/ui/probe.h"
#include "tests/ui/recording_ui_port.h"
#include "tests/windows/mem_window_fixture.h"

namespace korvin::ui {
namespace {

using test::ChosenSaver;

// Gives the typed tests one memory's window, kind number, messages and shared flags under fixed
// names. The tests reach these only through their type parameter, so a name added here is needed
// in AveSide too, or the tests that use it do not compile for both.
struct StdSide {
    using Window = CSingleModeDlg;
    static constexpr int kKind = 3;
    static constexpr int kMsgClear = kMsgClearStdMem;
    static constexpr int kMsgNotDownloaded = kMsgNotDownloadedStd;
    static constexpr int kMsgNotSaved = kMsgNotSavedStd;
    // Image counts: held, and one the instrument reports that differs.
    static constexpr int kHeld = 4;
    // Must differ from kHeld: the clear test stores one or the other as the instrument's count to
    // make the image look downloaded or not.
    static constexpr int kOther = 5;
    // The parentheses matter: vector<int>(n, 2) is n elements of value 2, while braces would give
    // the two elements n and 2.
    static void Fill(int n) { ReplaceStdImage(test::StdImageOf(std::vector<int>(n, 2))); }
    // The flag functions here return the shared object itself, not a copy, so a test's store is
    // what the window reads and a window's store is what the test checks.
    static std::atomic<int>& Count() { return LinkStatus.stdCount; }
    static std::atomic<int>& HasData() { return LinkStatus.stdHasData; }
    static std::atomic<int>& Saved() { return stdSaved; }
    static RequestFlag& Download() { return LinkRequests.stdDownload; }
    static RequestFlag& Abort() { return LinkRequests.stdAbort; }
    static RequestFlag& Clear() { return LinkRequests.stdClear; }
    static std::atomic<MemState>& Shown() { return ShownStates.stdState; }
    // The notice that carries this memory's state; the tests pass the MemState, cast to an
    // unsigned number, as its first argument.
    static constexpr std::uint32_t kStateMsg = UWM_STD_STATE;
};

struct AveSide {
    using Window = CMultiModeDlg;
    static constexpr int kKind = 4;
    static constexpr int kMsgClear = kMsgClearAveMem;
    static constexpr int kMsgNotDownloaded = kMsgNotDownloadedAve;
    static constexpr int kMsgNotSaved = kMsgNotSavedAve;
    static constexpr int kHeld = 30;
    // One below the held count, where StdSide has one above, so the two sides cover an instrument
    // that reports fewer and one that reports more than the image holds.
    static constexpr int kOther = 29;
    static void Fill(int n) { ReplaceAveImage(test::AveImageOf(n)); }
    static std::atomic<int>& Count() { return LinkStatus.aveCount; }
    static std::atomic<int>& HasData() { return LinkStatus.aveHasData; }
    static std::atomic<int>& Saved() { return aveSaved; }
    static RequestFlag& Download() { return LinkRequests.aveDownload; }
    static RequestFlag& Abort() { return LinkRequests.aveAbort; }
    static RequestFlag& Clear() { return LinkRequests.aveClear; }
    static std::atomic<MemState>& Shown() { return ShownStates.aveState; }
    static constexpr std::uint32_t kStateMsg = UWM_AVE_STATE;
};

// Holds one window and all it talks to: message boxes are answered by the port, saves by the saver
// and restores by a function that only counts and fills. No worker is started, so the tests
// themselves post the notices and change the flags a worker would. Inside the typed tests these
// members need "this->", because the base class depends on the type parameter.
template <typename Side>
struct MemFlows : ::testing::Test {
    NoticeRouter router;
    RecordingUiPort port;
    ScopedUiPort scoped{port};
    ChosenSaver saver;
    int restoreCalls = 0;
    // What the restorer returns: nonzero for a file that was read, 0 for one that was rejected.
    int restoreResult = 1;
    // Declared last, so it is destroyed first, while the saver, the port and the router are still
    // there.
    std::unique_ptr<typename Side::Window> w;

    // The link words are shared by the whole process; without the reset a test would start from
    // the flags the one before it left.
    void SetUp() override {
        test::ResetLinkWords();
        CreateSharedFonts();
    }
    void Open() {
        w = std::make_unique<typename Side::Window>();
        w->SetSaver(&saver);
        w->SetRestorer([this](QWidget*, int kind) {
            EXPECT_EQ(kind, Side::kKind);
            ++restoreCalls;
            // Only an accepted file replaces the image. The saved flag is left alone here, so a
            // test that finds it changed after a restore knows that the window changed it.
            if (restoreResult) Side::Fill(2);
            return restoreResult;
        });
        w->show();
    }
    // The texts of the message boxes in the order they came up. They pile up until the port is
    // cleared, so a test with several rows clears it before each.
    std::vector<QString> Asked() const {
        std::vector<QString> texts;
        for (const auto& b : port.boxes) texts.push_back(b.text);
        return texts;
    }
    // Builds the expected texts from message numbers with the application's own formatter, so the
    // checks follow a change of wording.
    static std::vector<QString> Texts(std::initializer_list<int> numbers) {
        std::vector<QString> texts;
        for (int n : numbers) texts.push_back(FormatAppMessage(n, {}, {}, {}));
        return texts;
    }
};

using Sides = ::testing::Types<StdSide, AveSide>;
TYPED_TEST_SUITE(MemFlows, Sides);

TYPED_TEST(MemFlows, DownloadButtonByTheShownState) {
    using S = TypeParam;
    // The same two entries are held through all rows, so the save button changes by the shown
    // state alone.
    S::Fill(2);
    this->Open();
    struct Row {
        MemState shown;
        int download, abort;
        bool latched, saveEnabled;
    };
    // Latching and the effect of a click do not go together: in Starting the button still reads
    // Down Load, yet a click already sets the abort flag and not the download flag. In Ended the
    // button stays enabled but a click sets neither.
    const Row rows[] = {
        {MemState::Ready, 1, 0, false, true},    {MemState::Offline, 1, 0, false, true},
        {MemState::Starting, 0, 1, false, true}, {MemState::Reading, 0, 1, true, false},
        {MemState::Ended, 0, 0, false, true},
    };
    for (const Row& r : rows) {
        // Both flags are cleared because nothing here consumes them: the 1 that the Offline click
        // leaves in the download flag would fail the Starting row, which expects 0.
        S::Download().store(0);
        S::Abort().store(0);
        this->w->DeliverWorkerNotice(S::kStateMsg, static_cast<std::uint32_t>(r.shown), 0);
        EXPECT_EQ(this->w->DownloadButton().IsLatched(), r.latched);
        EXPECT_EQ(this->w->DownloadButton().Caption(),
                  r.latched ? QStringLiteral("&Stop") : QStringLiteral("&Down Load"));
        EXPECT_TRUE(this->w->DownloadButton().isEnabled());
        EXPECT_EQ(this->w->FileSaveButton().isEnabled(), r.saveEnabled);
        EXPECT_TRUE(this->w->FileRestoreButton().isEnabled());
        QTest::mouseClick(&this->w->DownloadButton(), Qt::LeftButton);
        EXPECT_EQ(S::Download().load(), r.download) << static_cast<int>(r.shown);
        EXPECT_EQ(S::Abort().load(), r.abort) << static_cast<int>(r.shown);
    }
}

// Down Load without an instrument waits for the next one: the window says
// so below CLR_DEV and shows Stop, which withdraws the request; the text goes
// when the download starts.  Stop during a download says at once that it is
// stopping, until the link has ended it (a stalled read takes seconds).
TYPED_TEST(MemFlows, DownloadSaysWhatItWaitsFor) {
    using S = TypeParam;
    this->Open();
    // Where the status text must appear, in window coordinates. Right and bottom are exclusive in
    // the loops below, so 300 x 26 pixels are looked at.
    const Rect status{12, 326, 312, 352};
    const Colour bg = this->w->StatusBox().BackColour();
    // Counts the pixels in the status area that are not background. This catches a text that is
    // set but not painted, or one that is cleared but still on the screen, which Text() alone
    // would not show.
    auto ink = [&] {
        const QImage img = korvin::ui::test::Grab(*this->w);
        int n = 0;
        for (int y = status.top; y < status.bottom; ++y) {
            for (int x = status.left; x < status.right; ++x)
                n += korvin::ui::test::PixelAt(img, x, y) != bg;
        }
        return n;
    };
    auto tell = [&](MemState state) {
        this->w->DeliverWorkerNotice(S::kStateMsg, static_cast<std::uint32_t>(state), 0);
    };
    auto click = [&] { QTest::mouseClick(&this->w->DownloadButton(), Qt::LeftButton); };
    const QString waiting = AppText(TextId::CAPTION_WAIT_DEVICE);
    const QString stopping = AppText(TextId::CAPTION_STOPPING);

    // Set before the notice: the waiting text belongs to a request made with no instrument
    // connected.
    ShownStates.connection.store(0);
    tell(MemState::Offline);
    EXPECT_EQ(this->w->StatusBox().Text(), QString());
    EXPECT_EQ(ink(), 0);
    click();
    EXPECT_EQ(S::Download().load(), 1);
    EXPECT_EQ(this->w->StatusBox().Text(), waiting);
    EXPECT_TRUE(this->w->DownloadButton().IsLatched());
    EXPECT_GT(ink(), 0);
    click();  // Stop: the request is withdrawn
    EXPECT_EQ(S::Download().load(), 0);
    EXPECT_EQ(this->w->StatusBox().Text(), QString());
    EXPECT_FALSE(this->w->DownloadButton().IsLatched());
    EXPECT_EQ(ink(), 0);
    click();
    EXPECT_EQ(this->w->StatusBox().Text(), waiting);
    // The instrument comes; the worker takes the request.
    ShownStates.connection.store(1);
    // The request flag is still 1 here. The connection alone ends the waiting text, before the
    // request is taken.
    tell(MemState::Ready);
    EXPECT_EQ(this->w->StatusBox().Text(), QString());
    // Plays the worker's part: the request is taken back before the states of the running download
    // are posted.
    S::Download().store(0);
    tell(MemState::Starting);
    tell(MemState::Reading);
    EXPECT_EQ(this->w->StatusBox().Text(), QString());
    click();
    EXPECT_EQ(S::Abort().load(), 1);
    EXPECT_EQ(this->w->StatusBox().Text(), stopping);
    EXPECT_GT(ink(), 0);
    // The abort flag is still 1 at this point, so the stopping text has to go by the Ended state
    // and not by the flag.
    tell(MemState::Ended);
    EXPECT_EQ(this->w->StatusBox().Text(), QString());
    EXPECT_EQ(ink(), 0);
    S::Abort().store(0);
}

// The instrument goes: the memory's state is posted offline while the
// counts are still the instrument's; the zero counts come a cycle later
// with the connection notice alone.  CLEAR follows them.
TYPED_TEST(MemFlows, ClearFollowsTheCountsTheConnectionNoticeBrings) {
    using S = TypeParam;
    S::Fill(2);
    LinkStatus.deviceOpen.store(1);
    S::Count().store(3);
    this->Open();
    this->w->DeliverWorkerNotice(UWM_CONNECTION, 1, 0);
    this->w->DeliverWorkerNotice(S::kStateMsg, static_cast<std::uint32_t>(MemState::Ready), 0);
    // Without this check the last one would also pass for a button that had never been enabled.
    ASSERT_TRUE(this->w->ClearButton().isEnabled());
    this->w->DeliverWorkerNotice(S::kStateMsg, static_cast<std::uint32_t>(MemState::Offline), 0);
    LinkStatus.deviceOpen.store(0);
    S::Count().store(0);
    this->w->DeliverWorkerNotice(UWM_CONNECTION, 0, 0);
    EXPECT_FALSE(this->w->ClearButton().isEnabled());
}

// Up to three questions, each asked only if the one before let the flow go on. A count that
// differs from the image asks about downloading: Yes requests the download and ends the flow, No
// goes on. An unsaved image asks about saving: Yes goes on only if the save succeeds, No goes on
// without it. The last question sets the clear flag on OK. Cancel ends the flow at any of them.
TYPED_TEST(MemFlows, ClearAsksInItsOrderAndStopsWhereTheOperatorOrTheSaveSays) {
    using S = TypeParam;
    const int kNotDl = S::kMsgNotDownloaded, kNotSaved = S::kMsgNotSaved, kClear = S::kMsgClear;
    struct Row {
        bool downloaded;  // the image holds what the instrument reports
        int saved;
        std::deque<int> answers;
        SaveOutcome save;
        std::vector<int> asked;
        // Expected after the click: the two request flags, the saved flag and the number of times
        // the saver was called.
        int download, clear, savedAfter, saves;
    };
    // The fourth row traced: the counts agree, so the first question is skipped; saved is 0, so
    // the second comes; Yes calls the saver once and sets saved to 1; OK then sets the clear flag.
    // In the last row No to both questions still reaches the clear, with saved left at 0.
    const Row rows[] = {
        {false, 1, {kIdYes}, SaveOutcome::Saved, {kNotDl}, 1, 0, 1, 0},
        {false, 1, {kIdCancel}, SaveOutcome::Saved, {kNotDl}, 0, 0, 1, 0},
        {false, 1, {kIdNo, kIdOk}, SaveOutcome::Saved, {kNotDl, kClear}, 0, 1, 1, 0},
        {true, 0, {kIdYes, kIdOk}, SaveOutcome::Saved, {kNotSaved, kClear}, 0, 1, 1, 1},
        {true, 0, {kIdYes}, SaveOutcome::Failed, {kNotSaved}, 0, 0, 0, 1},
        {true, 0, {kIdYes}, SaveOutcome::Cancelled, {kNotSaved}, 0, 0, 0, 1},
        {true, 0, {kIdNo, kIdOk}, SaveOutcome::Saved, {kNotSaved, kClear}, 0, 1, 0, 0},
        {true, 0, {kIdCancel}, SaveOutcome::Saved, {kNotSaved}, 0, 0, 0, 0},
        {true, 1, {kIdCancel}, SaveOutcome::Saved, {kClear}, 0, 0, 1, 0},
        {false,
         0,
         {kIdNo, kIdNo, kIdOk},
         SaveOutcome::Saved,
         {kNotDl, kNotSaved, kClear},
         0,
         1,
         0,
         0},
    };
    // Filled once: the rows change the instrument's count and the saved flag, never the image.
    S::Fill(S::kHeld);
    this->Open();
    int i = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(i++);
        S::Count().store(r.downloaded ? S::kHeld : S::kOther);
        S::Saved().store(r.saved);
        S::Download().store(0);
        S::Clear().store(0);
        this->port.Clear();
        this->port.answers = r.answers;
        this->saver.outcome = r.save;
        this->saver.kinds.clear();
        // The row's values were stored without a notice, so the window is told to take them in
        // before its button is used.
        this->w->Refresh();
        // A click on a disabled button does nothing, and would leave the flags at 0 just as the
        // cancelled rows expect.
        ASSERT_TRUE(this->w->ClearButton().isEnabled());
        QTest::mouseClick(&this->w->ClearButton(), Qt::LeftButton);
        std::vector<QString> want;
        for (int m : r.asked) want.push_back(FormatAppMessage(m, {}, {}, {}));
        EXPECT_EQ(this->Asked(), want);
        EXPECT_EQ(S::Download().load(), r.download);
        EXPECT_EQ(S::Clear().load(), r.clear);
        EXPECT_EQ(S::Saved().load(), r.savedAfter);
        EXPECT_EQ(static_cast<int>(this->saver.kinds.size()), r.saves);
        for (int k : this->saver.kinds) EXPECT_EQ(k, S::kKind);
    }
}

// An image that is held but unsaved is offered for saving first; Cancel or a failed save ends the
// flow. A save that is only cancelled does not: the restore goes on, unlike the clear flow, which
// stops there. After a restore the image counts as saved, since a file holds it.
TYPED_TEST(MemFlows, RestoreOffersTheSaveAndSetsTheFlagsAsItLeavesThem) {
    using S = TypeParam;
    const int kNotSaved = S::kMsgNotSaved;
    struct Row {
        bool holds;
        int saved, count;
        std::deque<int> answers;
        SaveOutcome save;
        int restoreResult;
        std::vector<int> asked;
        int restores, savedAfter, hasDataAfter;
    };
    // The has-data flag ends at 1 when the restore covers an image that was not saved, or none at
    // all, while the instrument reports a count. So No with count 2 gives 1, No with count 0 gives
    // 0, and Yes with a good save gives 0.
    const Row rows[] = {
        {true, 0, 2, {kIdYes}, SaveOutcome::Saved, 1, {kNotSaved}, 1, 1, 0},
        {true, 0, 2, {kIdNo}, SaveOutcome::Saved, 1, {kNotSaved}, 1, 1, 1},
        {true, 0, 0, {kIdNo}, SaveOutcome::Saved, 1, {kNotSaved}, 1, 1, 0},
        {true, 0, 2, {kIdCancel}, SaveOutcome::Saved, 1, {kNotSaved}, 0, 0, 0},
        // A failed save keeps the unsaved image: no restore over it.
        {true, 0, 2, {kIdYes}, SaveOutcome::Failed, 1, {kNotSaved}, 0, 0, 0},
        {true, 0, 2, {kIdYes}, SaveOutcome::Cancelled, 1, {kNotSaved}, 1, 1, 1},
        // A rejected file changes nothing.
        {true, 0, 2, {kIdNo}, SaveOutcome::Saved, 0, {kNotSaved}, 1, 0, 0},
        {true, 1, 2, {}, SaveOutcome::Saved, 1, {}, 1, 1, 0},
        // After an empty download: nothing to ask, the instrument flagged.
        {false, 0, 2, {}, SaveOutcome::Saved, 1, {}, 1, 1, 1},
    };
    this->Open();
    int i = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(i++);
        // Zero entries make an empty image. With nothing held no question comes, though the saved
        // flag is 0.
        S::Fill(r.holds ? 3 : 0);
        S::Saved().store(r.saved);
        S::Count().store(r.count);
        // Starts at 0, so a 1 afterwards can only come from this click.
        S::HasData().store(0);
        this->port.Clear();
        this->port.answers = r.answers;
        this->saver.outcome = r.save;
        this->restoreCalls = 0;
        this->restoreResult = r.restoreResult;
        QTest::mouseClick(&this->w->FileRestoreButton(), Qt::LeftButton);
        std::vector<QString> want;
        for (int m : r.asked) want.push_back(FormatAppMessage(m, {}, {}, {}));
        EXPECT_EQ(this->Asked(), want);
        EXPECT_EQ(this->restoreCalls, r.restores);
        EXPECT_EQ(S::Saved().load(), r.savedAfter);
        EXPECT_EQ(S::HasData().load(), r.hasDataAfter);
    }
}

TYPED_TEST(MemFlows, FileSaveMarksSavedOnlyWhenWritten) {
    using S = TypeParam;
    S::Fill(2);
    this->Open();
    for (SaveOutcome o : {SaveOutcome::Cancelled, SaveOutcome::Failed, SaveOutcome::Saved}) {
        S::Saved().store(0);
        this->saver.outcome = o;
        QTest::mouseClick(&this->w->FileSaveButton(), Qt::LeftButton);
        EXPECT_EQ(S::Saved().load(), o == SaveOutcome::Saved ? 1 : 0);
    }
    // The saver was called for the cancelled and the failed save too, each time with this window's
    // kind.
    EXPECT_EQ(this->saver.kinds, (std::vector<int>{S::kKind, S::kKind, S::kKind}));
}

// A download that ends while the file is written replaces the image and
// clears the flag, as the worker does: the image held is not the one the
// file got, so it stays unsaved.
struct DownloadDuringSave : DataSetSaver {
    std::function<void()> download;
    // The download runs inside the save call, so the image changes after the window has started
    // the save and before it learns the outcome. The order is fixed without a second thread.
    SaveOutcome Save(QWidget*, int, int) override {
        download();
        return SaveOutcome::Saved;
    }
};

TYPED_TEST(MemFlows, AnImageReplacedWhileItIsSavedStaysUnsaved) {
    using S = TypeParam;
    S::Fill(2);
    this->Open();
    DownloadDuringSave downloading;
    downloading.download = [] {
        S::Fill(3);
        S::Saved().store(0);
    };
    this->w->SetSaver(&downloading);
    S::Saved().store(0);
    QTest::mouseClick(&this->w->FileSaveButton(), Qt::LeftButton);
    // The saver reported Saved, which in the test above sets the flag to 1. Here the window has to
    // notice that the image changed meanwhile.
    EXPECT_EQ(S::Saved().load(), 0);
}

// The save a restore offers is overtaken by a download: the image that
// replaced the saved one is in no file either, so it is offered again
// before the restore goes over it.
TYPED_TEST(MemFlows, RestoreAsksAgainWhenADownloadOvertookItsSave) {
    using S = TypeParam;
    // The first Yes meets the download in each row; the second answer decides. Yes saves the new
    // image and restores, No restores over it, Cancel keeps it unsaved with no restore.
    const struct {
        std::deque<int> answers;
        int restores, savedAfter;
    } rows[] = {
        {{kIdYes, kIdYes}, 1, 1},
        {{kIdYes, kIdNo}, 1, 1},
        {{kIdYes, kIdCancel}, 0, 0},
    };
    this->Open();
    DownloadDuringSave downloading;
    int i = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(i++);
        S::Fill(3);
        S::Saved().store(0);
        // Lets one download through per row. The first save finds 1 and replaces the image; a
        // second save finds 0 and returns at once, otherwise the window would find its save
        // overtaken again and again.
        int downloads = 1;
        downloading.download = [&downloads] {
            if (downloads-- <= 0) return;
            S::Fill(4);
            S::Saved().store(0);
        };
        this->w->SetSaver(&downloading);
        this->port.Clear();
        this->port.answers = r.answers;
        this->restoreCalls = 0;
        QTest::mouseClick(&this->w->FileRestoreButton(), Qt::LeftButton);
        EXPECT_EQ(this->Asked(), this->Texts({S::kMsgNotSaved, S::kMsgNotSaved}));
        EXPECT_EQ(this->restoreCalls, r.restores);
        EXPECT_EQ(S::Saved().load(), r.savedAfter);
    }
}

// A download that ends just after the file is read replaces the restored
// image and clears the flag, as the worker does: the image held is the
// instrument's, which no file holds, so it stays unsaved. A restore alone
// still marks it saved.
TYPED_TEST(MemFlows, AnImageReplacedRightAfterItsRestoreStaysUnsaved) {
    using S = TypeParam;
    S::Fill(2);
    S::Saved().store(1);
    this->Open();
    for (const bool downloadEnds : {false, true}) {
        SCOPED_TRACE(downloadEnds);
        S::Saved().store(1);  // nothing to offer to save first
        // Both runs return 1 and leave the saved flag at 0, so neither tells the window which case
        // it has. The difference is the second replacement of the image.
        this->w->SetRestorer([downloadEnds](QWidget*, int) {
            S::Fill(3);  // the file's image
            S::Saved().store(0);
            if (downloadEnds) {
                S::Fill(4);  // the instrument's, replacing it
                S::Saved().store(0);
            }
            return 1;
        });
        QTest::mouseClick(&this->w->FileRestoreButton(), Qt::LeftButton);
        EXPECT_EQ(S::Saved().load(), downloadEnds ? 0 : 1);
    }
}

TYPED_TEST(MemFlows, OpensInItsSlotAndClosingGivesItBack) {
    using S = TypeParam;
    const int slot = std::is_same_v<S, StdSide> ? kSlotStdMemory : kSlotAveMemory;
    this->Open();
    // A nonzero handle means the window has registered itself in the slot.
    EXPECT_NE(this->router.HandleOf(slot), 0u);
    const QString title = std::is_same_v<S, StdSide>
                              ? QStringLiteral("KORVIN : Standard Memory Mode")
                              : QStringLiteral("KORVIN : Average Memory Mode");
    EXPECT_EQ(this->w->windowTitle(), title);
    // Keyboard order of the buttons: the chain as the Tab key walks it.
    std::vector<QWidget*> order;
    // The focus chain is a ring that also passes through other widgets, so only push buttons are
    // collected. The limit of 40 steps ends the walk if fewer than six are found.
    QWidget* f = &this->w->DownloadButton();
    for (int k = 0; k < 40 && order.size() < 6; ++k, f = f->nextInFocusChain()) {
        if (qobject_cast<QPushButton*>(f)) order.push_back(f);
    }
    EXPECT_EQ(order,
              (std::vector<QWidget*>{&this->w->DownloadButton(), &this->w->PrintButton(),
                                     &this->w->ClearButton(), &this->w->MainButton(),
                                     &this->w->FileSaveButton(), &this->w->FileRestoreButton()}));
    QTest::mouseClick(&this->w->MainButton(), Qt::LeftButton);
    EXPECT_FALSE(this->w->isVisible());
    // The fixture still owns the window object here, so the slot has to be given back by the
    // closing itself and not by the destructor.
    EXPECT_EQ(this->router.HandleOf(slot), 0u);
}

}  // namespace
}  // namespace korvin::ui
