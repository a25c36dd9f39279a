// A tab strip whose tabs are numbered blocks, each number in its block's
// colour, with an optional label in place of the first number.
#pragma once

#include <QFont>
#include <QString>
#include <QTabBar>
#include <optional>
#include <vector>

#include "app/ui/ui_types.h"

namespace korvin::ui {

// Text of tab index in a strip with the given label: the label on tab 0
// when there is one, numbers counting from 1 otherwise.
QString BlockTabText(int index, const QString& label);
// The name of a USB Mode block in questions and messages, as its tab shows
// it: the restored block (block 0 when restoredFirst) by its own name, every
// other block by the number on its tab.
QString RealBlockName(int block, bool restoredFirst);
// Text colour of tab index; the system text colour when there are none.
Colour BlockTabColour(int index, const std::vector<Colour>& colours);

class CBlockTabCtrl : public QTabBar {
    Q_OBJECT
public:
    explicit CBlockTabCtrl(QWidget* parent = nullptr);

    // Created visible.  colours are copied (colourCount entries).
    bool Create(const QFont* font, const Rect& rect, QWidget* parent, int id, int minTabWidth,
                const Colour* colours, int colourCount);
    // 0 when the strip already has count tabs (the label stays as it was);
    // otherwise adds or removes tabs at the end, sets the label, returns 1.
    int SetBlockCount(int count, const QString& label = QString());
    int GetItemCount() const { return count(); }
    int GetCurSel() const { return currentIndex(); }
    bool HasFocus() const { return hasFocus_; }
    int Id() const { return id_; }
    const QString& Label() const { return label_; }
    // The tab's text and colour as drawn.
    QString TabText(int index) const { return BlockTabText(index, label_); }
    Colour TabColour(int index) const { return BlockTabColour(index, colours_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::optional<QFont> font_;
    [[maybe_unused]] Colour textColour_;
    [[maybe_unused]] Colour faceColour_;
    [[maybe_unused]] Colour highlightColour_;
    [[maybe_unused]] Colour shadowColour_;
    std::vector<Colour> colours_;
    bool hasFocus_ = false;
    QString label_;
    int minTabWidth_ = 0;
    int id_ = 0;
};

}  // namespace korvin::ui
