/*
 * Keeps one process-wide array of window records and moves it to and from the settings profile.
 * LoadPlacements resets the array, works out a default rectangle and reads each slot's section
 * over it; SavePlacements writes the same keys back and flushes. In between, window code changes
 * the records in place through the reference PlacementRecord returns. The rectangle functions work
 * only on what they are passed.
 */
#include "app/shell/placement.h"

#include <QString>
#include <algorithm>

#include "app/shell/profile.h"

namespace korvin {
namespace {

// Indexed by slot, so the order must follow the slot numbers. Changing a string makes a rectangle
// stored under the old section read as missing.
constexpr const char* kSections[kPlacementCount] = {"W_MAIN", "W_REAL", "W_R_GRAPH", "W_SINGLE",
                                                    "W_MULTIPLE"};

std::array<WindowPlacement, kPlacementCount>& Records() {
    static std::array<WindowPlacement, kPlacementCount> records{};
    return records;
}

std::size_t SlotIndex(int slot) {
    // An out-of-range slot lands on the nearest end, -1 on 0 and 7 on 4, so both lookups stay
    // inside their arrays.
    return static_cast<std::size_t>(std::clamp(slot, 0, kPlacementCount - 1));
}

}  // namespace

WindowPlacement& PlacementRecord(int slot) {
    return Records()[SlotIndex(slot)];
}

const char* PlacementSection(int slot) {
    return kSections[SlotIndex(slot)];
}

PlacementRect DefaultPlacementRect(const std::optional<PlacementRect>& workArea) {
    if (!workArea) return PlacementRect{0, 0, kMinWindowWidth, kMinWindowHeight};
    PlacementRect r = *workArea;
    r.right = std::min(r.right, kDefaultMaxRight);
    r.bottom = std::min(r.bottom, kDefaultMaxBottom);
    return r;
}

void LoadPlacements(const std::optional<PlacementRect>& workArea) {
    // This also clears tracking, so a load while a window is open stops its recording until
    // ApplyPlacement runs again.
    ResetPlacements();
    const PlacementRect def = DefaultPlacementRect(workArea);
    for (int slot = 0; slot < kPlacementCount; ++slot) {
        WindowPlacement& p = PlacementRecord(slot);
        const QString section = QString::fromLatin1(PlacementSection(slot));
        p.left = ReadProfileInt(section, QStringLiteral("LEFT"), def.left);
        p.top = ReadProfileInt(section, QStringLiteral("TOP"), def.top);
        p.right = ReadProfileInt(section, QStringLiteral("RIGHT"), def.right);
        p.bottom = ReadProfileInt(section, QStringLiteral("BOTTOM"), def.bottom);
        p.maximized = MaximizedFromStored(ReadProfileInt(section, QStringLiteral("MAXIMIZED"), 0));
    }
}

void SavePlacements() {
    for (int slot = 0; slot < kPlacementCount; ++slot) {
        const WindowPlacement& p = PlacementRecord(slot);
        const QString section = QString::fromLatin1(PlacementSection(slot));
        WriteProfileInt(section, QStringLiteral("LEFT"), p.left);
        WriteProfileInt(section, QStringLiteral("TOP"), p.top);
        WriteProfileInt(section, QStringLiteral("RIGHT"), p.right);
        WriteProfileInt(section, QStringLiteral("BOTTOM"), p.bottom);
        WriteProfileInt(section, QStringLiteral("MAXIMIZED"), p.maximized != 0 ? 1 : 0);
    }
    FlushProfile();
}

void ResetPlacements() {
    Records().fill(WindowPlacement{});
}

PlacementRect GetPlacementRect(const WindowPlacement& record) {
    return PlacementRect{record.left, record.top, record.right, record.bottom};
}

void SetPlacementRect(WindowPlacement& record, const PlacementRect& rect) {
    record.left = rect.left;
    record.top = rect.top;
    record.right = rect.right;
    record.bottom = rect.bottom;
}

// The incoming right and bottom are ignored: a rectangle at (100, 50) ends at (740, 500) whatever
// its size was.
PlacementRect FixedMainWindowRect(const PlacementRect& rect) {
    return PlacementRect{rect.left, rect.top, SaturatingSum(rect.left, kMinWindowWidth),
                         SaturatingSum(rect.top, kMinWindowHeight)};
}

void LimitSizing(const WindowPlacement& /*record*/, PlacementRect& sizing) {
    // Left stays put: 300 to 700 is 400 wide, so right becomes 940.
    if (sizing.Width() < kMinWindowWidth) {
        sizing.right = SaturatingSum(sizing.left, kMinWindowWidth);
    }
    if (sizing.Height() < kMinWindowHeight) {
        sizing.bottom = SaturatingSum(sizing.top, kMinWindowHeight);
    }
}

}  // namespace korvin
