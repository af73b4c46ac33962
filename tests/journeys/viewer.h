#pragma once

#include <QAbstractItemView>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace journey {

// What a viewer can do with the window: find what is shown by the words on it, click where it is
// drawn (the click goes to whatever is on top at that point, so a covering layer takes it), turn the
// wheel, and press keys on whatever holds the keyboard focus. Reading what is shown is free; acting
// never calls into a screen.
class Viewer {
public:
    explicit Viewer(QWidget* window) : _window(window) {}

    QWidget* window() const { return _window; }

    // --- seeing ---
    // A visible widget that shows `words`: its text, placeholder, accessible name, tool tip or object
    // name, exactly. The one on top at its centre wins over covered ones. T narrows the kind.
    template <typename T = QWidget>
    T* find(const QString& words) const {
        return qobject_cast<T*>(_find(words, &T::staticMetaObject));
    }
    // Whether some visible widget (or row of a visible view) shows text containing `text`.
    bool sees(const QString& text) const;
    // Whether the widget is shown and is what a click at its centre would reach.
    bool onTop(const QWidget* widget) const;
    // The first visible row of a visible view whose display text equals `text`; -1 when none.
    static int rowOf(const QAbstractItemView* view, const QString& text);
    // What a click at the centre of `widget` would reach, as "Class#objectName".
    QString reachedAt(const QWidget* widget) const;
    // What a viewer sees, for failure messages: the words of the visible widgets on top.
    QString describe() const;

    // --- acting ---
    // Clicks the centre of `widget` (or `local` inside it) as drawn on the screen.
    void click(const QWidget* widget, std::optional<QPoint> local = std::nullopt);
    // Clicks the row of a view showing `text` (the centre of its rectangle, or `inRow` from its top left).
    ::testing::AssertionResult clickRow(QAbstractItemView* view, const QString& text,
                                        std::optional<QPoint> inRow = std::nullopt);
    // Moves the pointer over a point of the window.
    void hover(const QPoint& global);
    void clickAt(const QPoint& global);
    // Turns the wheel over `widget` until `visible` holds, at most `turns` notches.
    ::testing::AssertionResult scrollUntil(const QWidget* widget, const std::function<bool()>& visible,
                                           int turns = 60);
    // A key pressed and released on the widget holding the keyboard focus.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString& text);
    // Where the keys go now.
    QWidget* focus() const;

    // --- waiting ---
    // Runs the event loop until `condition` holds; on time-out the result says what was awaited and
    // what the screen showed.
    ::testing::AssertionResult waitUntil(const std::function<bool()>& condition, int timeoutMs,
                                         const QString& what) const;
    // Waits until a widget showing `words` is visible and returns it (nullptr after the time).
    template <typename T = QWidget>
    T* waitFor(const QString& words, int timeoutMs = 10000) const {
        T* found = nullptr;
        const ::testing::AssertionResult shown =
            waitUntil([&]() { return (found = find<T>(words)) != nullptr; }, timeoutMs, words);
        if (!shown)
            ADD_FAILURE() << shown.message();
        return found;
    }

private:
    QWidget* _find(const QString& words, const QMetaObject* type) const;
    QWidget* _targetAt(const QPoint& global) const;

    QPointer<QWidget> _window;
};

// "1:05" or "1:02:05" as shown by the player, in seconds; nullopt when it is no time.
std::optional<int> parseClock(const QString& text);

} // namespace journey
