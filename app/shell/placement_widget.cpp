#include "app/shell/placement_widget.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace korvin {
namespace {

// Set on windows whose minimum is an outer size: it is worked out again
// once the frame is known.
constexpr char kOuterMinimumProperty[] = "korvinOuterMinimum";

QMargins FrameMargins(const QWidget* w) {
    const QWindow* handle = w->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

bool IsFixedSize(const QWidget* w) {
    return w->minimumSize() == w->maximumSize();
}

constexpr int kMaxPosition = QWIDGETSIZE_MAX;

// The largest outer size a window is given: like the window system, none
// grows beyond the whole desktop, whatever the profile says.
QSize MaxOuterSize(const QWidget* w) {
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QSize desktop = screen ? screen->virtualSize() : QSize();
    return desktop.expandedTo(QSize(kMinWindowWidth, kMinWindowHeight));
}

// Sizes the window so that its outer rectangle is rect, with the frame
// margins known now.
void PlaceOuter(QWidget* w, const PlacementRect& rect) {
    const QMargins m = FrameMargins(w);
    if (!IsFixedSize(w)) {
        const QSize most = MaxOuterSize(w);
        const int width = std::clamp(rect.Width(), 0, most.width());
        const int height = std::clamp(rect.Height(), 0, most.height());
        w->resize(std::max(0, width - m.left() - m.right()),
                  std::max(0, height - m.top() - m.bottom()));
    }
    // Positions are held to the range the window system can place a window
    // in; inside it an off-screen position is applied as it is.
    w->move(std::clamp(rect.left, -kMaxPosition, kMaxPosition),
            std::clamp(rect.top, -kMaxPosition, kMaxPosition));
}

// The frame of a window is known only once it is on screen: the first time
// it is shown, the placement is applied once more with the real margins so
// that the outer rectangle is the recorded one.
class FrameFixer : public QObject {
public:
    FrameFixer(QWidget* w, const PlacementRect& rect) : QObject(w), rect_(rect) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            QPointer<QWidget> w = qobject_cast<QWidget*>(watched);
            const PlacementRect rect = rect_;
            QTimer::singleShot(0, w, [w, rect] {
                if (!w) return;
                if (w->property(kOuterMinimumProperty).toBool()) ApplyMinimumSize(w);
                if (!w->isMaximized() && !w->isMinimized() && OuterRect(w) != rect) {
                    PlaceOuter(w, rect);
                }
            });
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    PlacementRect rect_;
};

// What a tracked window records: its outer rectangle; a fixed-size window
// (the main window) only moves, so it keeps the record's size, whatever its
// frame adds to it.
void RecordOuterRect(WindowPlacement& record, const QWidget* w) {
    PlacementRect r = OuterRect(w);
    if (IsFixedSize(w)) {
        const PlacementRect kept = GetPlacementRect(record);
        r.right = SaturatingSum(r.left, kept.Width());
        r.bottom = SaturatingSum(r.top, kept.Height());
    }
    SetPlacementRect(record, r);
}

}  // namespace

std::optional<PlacementRect> PrimaryWorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    const QRect r = screen->availableGeometry();
    if (r.isEmpty()) return std::nullopt;
    return PlacementRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

void LoadPlacements() {
    LoadPlacements(PrimaryWorkArea());
}

PlacementRect OuterRect(const QWidget* window) {
    const QRect r = window->frameGeometry();
    return PlacementRect{r.left(), r.top(), SaturatingSum(r.right(), 1),
                         SaturatingSum(r.bottom(), 1)};
}

void ApplyPlacement(WindowPlacement& record, QWidget* window) {
    const PlacementRect rect = GetPlacementRect(record);
    // The platform window tells its frame once it exists (some window
    // systems only once it is on screen: the fixer below covers those).
    if (window->isWindow()) window->winId();
    PlaceOuter(window, rect);
    if (!window->isVisible()) window->installEventFilter(new FrameFixer(window, rect));
    if (record.maximized) window->setWindowState(window->windowState() | Qt::WindowMaximized);
    window->update();
    record.tracking = 1;
}

void TrackSize(WindowPlacement& record, QWidget* window) {
    if (!record.tracking) return;
    window->update();
    if (!window->isMinimized() && !window->isMaximized()) RecordOuterRect(record, window);
}

void TrackMove(WindowPlacement& record, QWidget* window) {
    if (!record.tracking) return;
    if (!window->isMinimized() && !window->isMaximized()) RecordOuterRect(record, window);
}

void EndPlacement(WindowPlacement& record, QWidget* window) {
    record.tracking = 0;
    record.maximized = window->isMaximized() ? 1 : 0;
}

void ApplyMinimumSize(QWidget* window) {
    window->setProperty(kOuterMinimumProperty, true);
    const QMargins m = FrameMargins(window);
    window->setMinimumSize(std::max(0, kMinWindowWidth - m.left() - m.right()),
                           std::max(0, kMinWindowHeight - m.top() - m.bottom()));
}

void PaintMinimizedIcon(QWidget* window, QPainter& painter) {
    painter.fillRect(window->rect(), window->palette().brush(QPalette::Window));
    QIcon icon = window->windowIcon();
    if (icon.isNull()) icon = QApplication::windowIcon();
    const int size = window->style()->pixelMetric(QStyle::PM_LargeIconSize);
    const int x = (window->width() - size + 1) / 2;
    const int y = (window->height() - size + 1) / 2;
    icon.paint(&painter, QRect(x, y, size, size));
}

}  // namespace korvin
