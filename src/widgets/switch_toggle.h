#pragma once

#include <QAbstractButton>

// An on/off switch: a rounded track in the accent colour when on, with a round thumb. Click, Space or
// Enter toggles it.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool _hovered = false;
};

// A round button showing one glyph; its tooltip and accessible name say what it does.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(char32_t glyph, QWidget* parent = nullptr);
    void setGlyph(char32_t glyph);
    // The glyph's colour; the text colour when unset.
    void setGlyphColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    char32_t _glyph;
    QColor _color;
    bool _hovered = false;
};
