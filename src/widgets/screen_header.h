#pragma once

#include <QList>
#include <QWidget>

class FlowLayout;
class QHBoxLayout;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

// The head of a screen: its title, then the screen's search field, chips and actions at the end of the
// row, wrapping below each other when the room runs out. Icons follow the theme; a chip looks filled
// while it is on.
class ScreenHeader : public QWidget {
    Q_OBJECT
public:
    explicit ScreenHeader(QWidget* parent = nullptr);

    QLabel* title() const { return _title; }
    // Beside the title, such as a busy spinner.
    void addBesideTitle(QWidget* widget);
    // The controls at the end, in the order they are added.
    QLineEdit* addSearch(int width);
    // A checkable chip showing `glyph`, or `onGlyph` while on.
    QPushButton* addChip(char32_t glyph, char32_t onGlyph);
    QPushButton* addAction(char32_t glyph, bool filled = false);

private:
    struct Iconed {
        QPushButton* button;
        char32_t glyph;
        char32_t onGlyph;
    };
    void _restyle();
    void _restyleChip(const Iconed& chip);

    QLabel* _title;
    QHBoxLayout* _row;
    QWidget* _controls;
    FlowLayout* _flow;
    QList<QAction*> _searchIcons;
    QList<Iconed> _chips;
    QList<Iconed> _actions;
};
