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

// Set on windows whose minimum is an outer size, and on windows whose
// fixed size is an outer size: both are worked out again once the frame
// is known.
constexpr char kOuterMinimumProperty[] = "korvinOuterMinimum";
constexpr char kFixedOuterSizeProperty[] = "korvinFixedOuterSize";
// The client size a window's controls need, kept as its minimum whatever
// the frame leaves of the outer minimum.
constexpr char kControlsMinimumProperty[] = "korvinControlsMinimum";

// The frame as the window system tells it now.  The widget's own frame
// geometry is only brought up to date when the window moves or is resized,
// and a window manager that frames a window where it was asked to put it
// does neither: the platform window is asked instead.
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

QSize ClientSizeFor(const QSize& outer, const QMargins& m) {
    return QSize(std::max(0, outer.width() - m.left() - m.right()),
                 std::max(0, outer.height() - m.top() - m.bottom()));
}

// Sizes the window so that its outer rectangle is rect, with the frame
// margins known now.  A window that has no platform window yet takes the
// position as its frame's (the window system puts the frame there), one
// that has is moved by its frame's position.
void PlaceOuter(QWidget* w, const PlacementRect& rect) {
    const QMargins m = FrameMargins(w);
    if (!IsFixedSize(w)) {
        const QSize most = MaxOuterSize(w);
        const int width = std::clamp(rect.Width(), 0, most.width());
        const int height = std::clamp(rect.Height(), 0, most.height());
        w->resize(ClientSizeFor(QSize(width, height), m));
    }
    // Positions are held to the range the window system can place a window
    // in; inside it an off-screen position is applied as it is.
    const int left = std::clamp(rect.left, -kMaxPosition, kMaxPosition);
    const int top = std::clamp(rect.top, -kMaxPosition, kMaxPosition);
    if (w->windowHandle() && w->windowHandle()->handle()) {
        // The widget's idea of its frame may be stale (see FrameMargins).
        w->move(
            std::clamp(left + m.left(), -kMaxPosition, kMaxPosition) - (w->geometry().x() - w->x()),
            std::clamp(top + m.top(), -kMaxPosition, kMaxPosition) - (w->geometry().y() - w->y()));
    } else {
        w->move(left, top);
    }
}

// Sizes set as outer sizes, again with the frame known now.
void ApplyOuterSizes(QWidget* w) {
    const QMargins m = FrameMargins(w);
    if (w->property(kOuterMinimumProperty).toBool()) {
        w->setMinimumSize(ClientSizeFor(QSize(kMinWindowWidth, kMinWindowHeight), m)
                              .expandedTo(w->property(kControlsMinimumProperty).toSize()));
    }
    const QVariant fixed = w->property(kFixedOuterSizeProperty);
    if (fixed.isValid()) w->setFixedSize(ClientSizeFor(fixed.toSize(), m));
}

// The frame of a window is known only once the window manager has framed
// it, which is after the window is shown and tells no widget event.  The
// watcher looks at the frame whenever the platform window is exposed (and
// once more after the show, and after a change of the window state): when
// it has changed, the outer sizes are worked out again, and until the
// window has been at its recorded outer rectangle in the normal state it
// is put there once more.  A frame of nothing (a window being unmapped, no
// window manager) changes nothing.
class FrameWatcher : public QObject {
public:
    explicit FrameWatcher(QWidget* w) : QObject(w), widget_(w) {
        setObjectName(QStringLiteral("korvinFrameWatcher"));
        w->installEventFilter(this);
    }

    static FrameWatcher* Of(QWidget* w) {
        auto* watcher = w->findChild<FrameWatcher*>(QStringLiteral("korvinFrameWatcher"),
                                                    Qt::FindDirectChildrenOnly);
        return watcher ? watcher : new FrameWatcher(w);
    }

    void SetPendingRect(const PlacementRect& rect) { pending_ = rect; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Show) {
            WatchHandle();
            QTimer::singleShot(0, this, [this] { Check(); });
        } else if (watched == widget_ && event->type() == QEvent::WindowStateChange) {
            // Back to the normal state: the window system gives the window
            // its size from before, after this event.
            if (pending_) QTimer::singleShot(0, this, [this] { Check(); });
        } else if (watched == window_ && event->type() == QEvent::Expose) {
            Check();
        }
        return false;
    }

private:
    void WatchHandle() {
        QWindow* handle = widget_->windowHandle();
        if (!handle || handle == window_) return;
        if (window_) window_->removeEventFilter(this);
        window_ = handle;
        window_->installEventFilter(this);
    }

    void Check() {
        // The frame of a maximised or minimised window is not the one of
        // the normal state (and a window opened maximised gets its recorded
        // rectangle when it is first back in the normal state).
        if (widget_->isMaximized() || widget_->isMinimized()) return;
        const QMargins m = FrameMargins(widget_);
        if (m.isNull()) return;
        if (m != applied_) {
            applied_ = m;
            ApplyOuterSizes(widget_);
        }
        if (!pending_) return;
        // Placed once with each frame seen: the window system may still be
        // changing the frame (back from maximised), or keep the window
        // where it wants it.
        if (OuterRect(widget_) == *pending_ || placedWith_ == m) {
            pending_.reset();
            return;
        }
        placedWith_ = m;
        PlaceOuter(widget_, *pending_);
    }

    QWidget* widget_;
    QPointer<QWindow> window_;
    QMargins applied_;
    QMargins placedWith_;
    std::optional<PlacementRect> pending_;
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
    const QRect r = window->isWindow() ? window->geometry().marginsAdded(FrameMargins(window))
                                       : window->frameGeometry();
    return PlacementRect{r.left(), r.top(), SaturatingSum(r.right(), 1),
                         SaturatingSum(r.bottom(), 1)};
}

void ApplyPlacement(WindowPlacement& record, QWidget* window) {
    const PlacementRect rect = GetPlacementRect(record);
    PlaceOuter(window, rect);
    if (!window->isVisible()) FrameWatcher::Of(window)->SetPendingRect(rect);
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

void ApplyMinimumSize(QWidget* window, const QSize& controls) {
    window->setProperty(kOuterMinimumProperty, true);
    window->setProperty(kControlsMinimumProperty, controls);
    ApplyOuterSizes(window);
    FrameWatcher::Of(window);
}

void SetFixedOuterSize(QWidget* window, const QSize& outer) {
    window->setProperty(kFixedOuterSizeProperty, outer);
    ApplyOuterSizes(window);
    FrameWatcher::Of(window);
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
