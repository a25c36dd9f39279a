// Not a test: fills the real-time store with a few blocks and runs the graph
// window on them, for looking at it and driving it by hand (or xdotool).
//
//   windows_graph_demo [records] [live]
//
// records: length of the first block (default 3000).  live: the last block
// grows by one reading per 100 ms, as during a run, each announced with
// UWM_REAL_DATA.
#include <QApplication>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/shell/placement_widget.h"
#include "app/windows/graph_ladder.h"
#include "app/windows/real_graph_dlg.h"

namespace {

float Wave(int i, float base, float swing) {
    return base + swing * std::sin(static_cast<float>(i) * 0.01f) +
           swing * 0.2f * std::sin(static_cast<float>(i) * 0.37f);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    korvin::NoticeRouter router;
    korvin::LoadSettings();
    korvin::LoadPlacements();
    InitDataStores(korvin::AppNumber(korvin::NumberId::APP_DEF_LIMIT));
    korvin::CreateSharedFonts();
    korvin::ui::LoadGraphScaleLadder(currentSetting.load());

    const int records = argc > 1 ? std::atoi(argv[1]) : 3000;
    const bool live = argc > 2 && std::strcmp(argv[2], "live") == 0;

    // 1: rpm around 1500 at 100 ms.
    const int b0 = AddBlock(0, 100, 100, 0, 0, 0);
    std::vector<float> raws;
    for (int i = 0; i < records; ++i) raws.push_back(Wave(i, 25.0f, 5.0f));
    AppendRecords(b0, raws.data(), records);
    SetPublishedCount(b0, records);
    // 2: 5,000 msec. with gaps.
    const int b1 = AddBlock(0, 5000, 5000, 0, 0, 0);
    raws.clear();
    for (int i = 0; i < 200; ++i) raws.push_back(i % 17 == 5 ? -1.0f : Wave(i * 40, 100.0f, 60.0f));
    AppendRecords(b1, raws.data(), 200);
    SetPublishedCount(b1, 200);
    // 3: the growing one, display interval 3 x the measurement interval.
    const int b2 = AddBlock(0, 100, 300, 0, 0, 0);
    SetCurrentRealBlockAt(b2);

    korvin::ui::CRealGraphDlg graph;
    QTimer grow;
    int next = 0;
    if (live) ShownStates.realState.store(RealState::Running);
    QObject::connect(&grow, &QTimer::timeout, [&] {
        AppendAndPublish(b2, Wave(next++, 30.0f, 10.0f));
        router.Post(router.HandleOf(kSlotGraph), UWM_REAL_DATA, static_cast<std::uint32_t>(b2),
                    next);
    });
    if (live) {
        grow.start(100);
    } else {
        for (int i = 0; i < 600; ++i) AppendAndPublish(b2, Wave(next++, 30.0f, 10.0f));
    }
    graph.exec();
    return 0;
}
