// Window placement records: one per window slot, loaded from the profile at
// start-up, tracked while a window is open, written back at the end.
//
// Slot 0 main window (W_MAIN), 1 USB Mode (W_REAL), 2 graph (W_R_GRAPH),
// 3 Standard Memory (W_SINGLE), 4 Average Memory (W_MULTIPLE).  Rectangles
// are outer (frame) rectangles in screen coordinates, right and bottom
// exclusive.  This file is QtCore only and holds the rules as pure
// functions; placement_widget.h applies them to windows.
#pragma once

#include <array>
#include <limits>
#include <optional>

namespace korvin {

// a + b, held at the ends of the int range instead of overflowing: stored
// rectangles come from the profile unchecked.
constexpr int SaturatingSum(long long a, long long b) {
    const long long sum = a + b;
    if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(sum);
}

struct PlacementRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    constexpr int Width() const { return SaturatingSum(right, -static_cast<long long>(left)); }
    constexpr int Height() const { return SaturatingSum(bottom, -static_cast<long long>(top)); }
    friend constexpr bool operator==(const PlacementRect&, const PlacementRect&) = default;
};

struct WindowPlacement {
    int maximized = 0;
    int left = 0;
    int top = 0;
    int right = 640;
    int bottom = 450;
    int tracking = 0;  // 1 from ApplyPlacement until EndPlacement
};

inline constexpr int kPlacementCount = 5;
inline constexpr int kMinWindowWidth = 640;
inline constexpr int kMinWindowHeight = 450;
inline constexpr int kDefaultMaxRight = 800;
inline constexpr int kDefaultMaxBottom = 600;

// The record of slot 0..4 (process-wide, one per window for the whole run).
WindowPlacement& PlacementRecord(int slot);
// The profile section of slot 0..4.
const char* PlacementSection(int slot);

// Default rectangle: the work area with its right edge limited to 800 and
// its bottom edge to 600; (0, 0)-(640, 450) when there is no work area.
PlacementRect DefaultPlacementRect(const std::optional<PlacementRect>& workArea);
// A stored MAXIMIZED value counts as maximised exactly when it is 1.
constexpr int MaximizedFromStored(int stored) {
    return stored == 1 ? 1 : 0;
}

// Reads all five records (defaults from workArea); the records start from
// their initial values first.
void LoadPlacements(const std::optional<PlacementRect>& workArea);
// Writes all five records (MAXIMIZED as 0 or 1).
void SavePlacements();
// Back to the initial values (tests).
void ResetPlacements();

PlacementRect GetPlacementRect(const WindowPlacement& record);
void SetPlacementRect(WindowPlacement& record, const PlacementRect& rect);
// The main window keeps only its position: (left, top)-(left+640, top+450).
PlacementRect FixedMainWindowRect(const PlacementRect& rect);
// A sizing rectangle narrower than 640 gets right = left + 640, one lower
// than 450 gets bottom = top + 450, whichever edge is dragged.
void LimitSizing(const WindowPlacement& record, PlacementRect& sizing);

}  // namespace korvin
