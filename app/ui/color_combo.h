// A drop-down list that draws its items in the given colours.
#pragma once

#include <QComboBox>
#include <QFont>
#include <QString>
#include <optional>

#include "app/ui/ui_types.h"

namespace korvin::ui {

class CColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CColorComboBox(QWidget* parent = nullptr);

    // The closed box takes rect; the opened control (box and list) is
    // visibleItems + 1 times its height.  Hidden until Show.
    bool Create(const QFont* font, const Rect& rect, QWidget* parent, int id, int visibleItems,
                Colour faceColour, Colour textColour = kSysColour);
    void Show(QWidget* insertAfter);

    int Id() const { return id_; }
    const Rect& GetRect() const { return rect_; }
    // Height of each item: the closed height less 6.
    int ItemHeight() const { return rect_.Height() - 6; }
    // Height of the whole opened control, box and list together.
    int DroppedHeight() const { return rect_.Height() * (visibleItems_ + 1); }
    Colour FaceColour() const { return faceColour_; }
    Colour TextColour() const { return textColour_; }
    const std::optional<QFont>& OwnFont() const { return font_; }

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Rect rect_;
    std::optional<QFont> font_;
    Colour faceColour_ = 0;
    Colour textColour_ = 0;
    int visibleItems_ = 0;
    int id_ = 0;
};

}  // namespace korvin::ui
