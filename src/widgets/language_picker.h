#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QPixmap>
#include <QWidget>

class Settings;

// The flag picture of a language at 26 × 13, rounded; transparent when it cannot be loaded.
QPixmap flagPixmap(const QString& code, qreal devicePixelRatio = 1.0);
inline constexpr QSize kFlagSize{26, 13};

// The flag of a language; an empty box of the same size when the picture is missing.
class LangFlag : public QWidget {
    Q_OBJECT
public:
    explicit LangFlag(const QString& code, QWidget* parent = nullptr);
    void setCode(const QString& code);
    QString code() const { return _code; }
    QSize sizeHint() const override { return kFlagSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _code;
};

// A pill showing the current language; pressing it opens a menu of the four languages.
class LanguagePillButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LanguagePillButton(Settings* settings, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The code shown: the current language, English when it is not one of the four.
    QString shownCode() const;
    // Opens the menu below the pill (what pressing it does).
    void openMenu();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _retranslate();

    Settings* _settings;
};

// A drop-down of the four languages; choosing one sets the language.
class LanguageDropdown : public QComboBox {
    Q_OBJECT
public:
    explicit LanguageDropdown(Settings* settings, QWidget* parent = nullptr);

private:
    void _syncToSettings();

    Settings* _settings;
};
