// The whole USB Mode flow in the real program on the simulated instrument,
// under Xvfb with openbox: the main window's USB Mode button opens the
// window; a run at 100 ms shown every second fills the list until the time
// limit stops it; the block is saved, deleted and restored, and the "R" tab
// shows the same figures; a second run is left unsaved; Esc brings the main
// window back, and Exit asks about the unsaved block.  The file dialog and
// the message boxes are scripted; everything else is the program's own.
// Skipped without Xvfb or openbox.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/data/real_store.h"
#include "app/files/qt/data_set_files.h"
#include "app/link/link_state.h"
#include "app/program/startup.h"
#include "app/ui/main_dlg.h"
#include "app/windows/real_mode_dlg.h"
#include "sim/korvin_sim.h"
#include "tests/support/x_display.h"
#include "tests/ui/recording_ui_port.h"

namespace {

// The value of one unit in the last digit of a shown figure ("1510.8": 0.1).
double LastDigitUnit(const QString& figure) {
    const qsizetype point = figure.indexOf(QLatin1Char('.'));
    if (point < 0) return 1.0;
    double unit = 1.0;
    for (qsizetype i = point + 1; i < figure.size(); ++i) unit /= 10.0;
    return unit;
}

using korvin::ui::CMainDlg;
using korvin::ui::CRealModeDlg;

bool g_haveX = false;

struct ScriptedFiles : CsvFileUi {
    QString answer;
    QString ChooseFile(QWidget*, const CsvFileRequest&) override { return answer; }
    void ShowWriteFailure(QWidget*, const QString&, const QString&) override {}
    void ShowRestoreFailure(QWidget*, const QString&, const QString&) override {}
};

// What the operator does, one step at a time: each step waits for its
// condition, then acts.  Steps that open a modal window act from a
// single-shot timer so that the script goes on inside that window's run.
class Operator : public QObject {
public:
    struct Step {
        const char* name;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    std::vector<Step> steps;
    std::size_t next = 0;
    std::string failure;
    bool mainShownAgain = false;
    QString figures[4];  // Max., Min., Ave., records of the first run
    korvin::ui::RecordingUiPort port;
    ScriptedFiles files;
    // The run's file goes into a folder of this test's own.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/korvin-usb-flow-XXXXXX")};

    void Start() {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            if (next >= steps.size()) {
                timer->stop();
                return;
            }
            if (clock_.isValid() && clock_.elapsed() > 30000) {
                failure = std::string("timed out waiting for: ") + steps[next].name;
                timer->stop();
                GiveUp();
                return;
            }
            if (!clock_.isValid()) clock_.start();
            if (!steps[next].ready()) return;
            Step& step = steps[next++];
            clock_.restart();
            step.act();
        });
        timer->start(20);
    }

    static CMainDlg* Main() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<CMainDlg*>(w)) return m;
        }
        return nullptr;
    }
    static CRealModeDlg* UsbMode() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<CRealModeDlg*>(w);
            if (d && d->isVisible()) return d;
        }
        return nullptr;
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show && watched == Main()) mainShownAgain = true;
        return false;
    }

private:
    void GiveUp() {
        korvin::ui::SetUiPort(nullptr);
        if (CRealModeDlg* w = UsbMode()) w->reject();
        if (CMainDlg* m = Main()) {
            port.answers = {korvin::ui::kIdNo, korvin::ui::kIdNo, korvin::ui::kIdNo};
            korvin::ui::SetUiPort(&port);
            QTimer::singleShot(0, m, [m] { m->reject(); });
        }
    }
    QElapsedTimer clock_;
};

Operator* g_operator = nullptr;

RealState State() {
    return ShownStates.realState.load();
}

void Click(QWidget& w) {
    QTest::mouseClick(&w, Qt::LeftButton);
}

void BuildScript() {
    auto* op = new Operator;
    g_operator = op;
    if (!op->dir.isValid()) op->failure = "no temporary folder for the run's file";
    Operator& o = *op;
    auto usb = [] { return Operator::UsbMode(); };
    auto& s = o.steps;

    s.push_back({"the main window, connected",
                 [] {
                     CMainDlg* m = Operator::Main();
                     return m && m->isVisible() && m->UsbModeButton().isEnabled() &&
                            ShownStates.connection.load() == 1 && State() == RealState::Ready;
                 },
                 [&o] {
                     korvin::ui::SetUiPort(&o.port);
                     SetCsvFileUi(&o.files);
                     CMainDlg* m = Operator::Main();
                     QTimer::singleShot(0, m, [m] { Click(m->UsbModeButton()); });
                 }});
    s.push_back({"the USB Mode window, hiding the main window",
                 [usb] { return usb() && !Operator::Main()->isVisible(); },
                 [usb] {
                     CRealModeDlg& w = *usb();
                     w.MeasIntervalBox().setCurrentIndex(1);     // 100 msec.
                     w.DisplayIntervalBox().setCurrentIndex(3);  // 1 sec.
                     w.TimeLimitEdit().setText(QStringLiteral("3"));
                     Click(w.StartButton());
                 }});
    s.push_back({"the run", [] { return State() == RealState::Running; }, [] {}});
    s.push_back({"two rows in the list", [usb] { return PublishedCount(0) >= 20; },
                 [usb] { usb()->repaint(); }});
    s.push_back({"the time limit", [] { return State() == RealState::Ready; },
                 [usb, &o] {
                     CRealModeDlg& w = *usb();
                     // How many records the limit lets in follows the
                     // machine's pace; each one is the sample of its number,
                     // none left out, none twice, and no more than the
                     // instrument sent.
                     const int records = RecordCount(0);
                     EXPECT_GE(records, 20);
                     EXPECT_LE(records, korvin::sim::State().samplesSent);
                     int outOfPlace = 0;
                     for (int i = 0; i < records; ++i) {
                         if (RecordRaw(0, i) != korvin::sim::SampleValue(i)) ++outOfPlace;
                     }
                     EXPECT_EQ(outOfPlace, 0) << "of " << records << " records";
                     EXPECT_FALSE(w.StartButton().IsLatched());
                     // Browse it: a click on its first row.
                     const korvin::ui::Rect a = w.ListArea();
                     QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(a.left + 20, a.top + 34));
                     w.repaint();
                     o.figures[0] = w.MaxBox().Text();
                     o.figures[1] = w.MinBox().Text();
                     o.figures[2] = w.AveBox().Text();
                     o.figures[3] = w.RecordsBox().Text();
                     EXPECT_EQ(o.figures[3], QString::number(RecordCount(0) / 10));
                     o.files.answer = o.dir.path() + QStringLiteral("/run.csv");
                     Click(w.FileSaveButton());
                     EXPECT_EQ(IsSaved(0), 1);
                     EXPECT_TRUE(QFile::exists(o.files.answer));
                     o.port.answers = {korvin::ui::kIdOk};
                     Click(w.ClearBlockButton());
                     EXPECT_EQ(BlockCount(), 0);
                     Click(w.FileRestoreButton());
                     EXPECT_EQ(FirstBlockRestored(), 1);
                     EXPECT_EQ(w.BlockTabs().TabText(0), QStringLiteral("R"));
                     // The restored block is shown every 100 ms; every
                     // second, it shows the figures of the run.
                     QTest::mouseClick(&w.BlockTabs(), Qt::LeftButton, {},
                                       w.BlockTabs().tabRect(0).center());
                     w.repaint();
                     EXPECT_EQ(w.RecordsBox().Text(), QString::number(RecordCount(0)));
                     w.DisplayIntervalBox().setCurrentIndex(3);
                     w.repaint();
                     EXPECT_EQ(w.MaxBox().Text(), o.figures[0]);
                     EXPECT_EQ(w.MinBox().Text(), o.figures[1]);
                     // The file holds the readings as shown, so the mean of
                     // the restored figures may differ from the run's in its
                     // last digit.
                     EXPECT_NEAR(w.AveBox().Text().toDouble(), o.figures[2].toDouble(),
                                 LastDigitUnit(o.figures[2]) * 1.01);
                     EXPECT_EQ(w.RecordsBox().Text(), o.figures[3]);
                     // A second run, left unsaved.
                     Click(w.MeasureButton());
                     Click(w.StartButton());
                 }});
    s.push_back({"the second run", [] { return State() == RealState::Running; }, [] {}});
    s.push_back({"its end", [] { return State() == RealState::Ready; },
                 [usb, &o] {
                     EXPECT_EQ(BlockCount(), 2);
                     EXPECT_EQ(IsSaved(1), 0);
                     Operator::Main()->installEventFilter(&o);
                     QTest::keyClick(usb(), Qt::Key_Escape);
                 }});
    s.push_back({"the main window again",
                 [&o] {
                     CMainDlg* m = Operator::Main();
                     return o.mainShownAgain && m && m->isVisible() && !Operator::UsbMode();
                 },
                 [&o] {
                     o.port.answers = {korvin::ui::kIdNo};
                     CMainDlg* m = Operator::Main();
                     QTimer::singleShot(0, m, [m] { Click(m->ExitButton()); });
                 }});
    op->Start();
}
Q_COREAPP_STARTUP_FUNCTION(BuildScript)

TEST(UsbModeFlow, RunSaveDeleteRestoreAndExit) {
    if (!g_haveX) GTEST_SKIP() << "no Xvfb with openbox";
    char name[] = "KORVIN";
    char* argv[] = {name, nullptr};
    int argc = 1;
    EXPECT_EQ(korvin::RunKorvin(argc, argv), 0);
    korvin::ui::SetUiPort(nullptr);
    SetCsvFileUi(nullptr);
    ASSERT_NE(g_operator, nullptr);
    Operator& o = *g_operator;
    o.dir.remove();
    ASSERT_TRUE(o.failure.empty()) << o.failure;
    ASSERT_EQ(o.next, o.steps.size());
    // Exit asked about the unsaved second run, named as its tab: "1", after
    // the restored block's "R".
    ASSERT_FALSE(o.port.boxes.empty());
    EXPECT_EQ(o.port.boxes.back().text,
              QStringLiteral("USB Mode data Block No. 1 is not saved. Save now ?"));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    korvin::test::XDisplay x;
    g_haveX = x.Available();
    if (g_haveX) x.UseInThisProcess();
    return RUN_ALL_TESTS();
}
