#pragma once

// Checks every window's tests share: where a control sits and what it shows and is announced
// by, the way Tab goes round a window, and which window is active.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QtTest>

namespace hopolo::test {

// What a screen reader announces for widget.
inline QString AccessibleName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The control name of window sits at place (pixels, in its parent), shows caption (a button's
// or label's text, a frame's title; a text box shows none of its own) and is announced by it,
// or by announced where that is given. A null caption: the control has none to check.
inline void CheckControl(QWidget* window, const QString& name, QRect place, const QString& caption,
                         const QString& announced = QString())
{
    auto* control = window->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(QStringLiteral("no control %1 in %2").arg(name, window->objectName())));
    QCOMPARE(control->geometry(), place);
    if (caption.isNull())
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), caption);
    else if (auto* frame = qobject_cast<QGroupBox*>(control))
        QCOMPARE(frame->title(), caption);
    else if (auto* label = qobject_cast<QLabel*>(control); label && label->pixmap().isNull())
        QCOMPARE(label->text(), caption);
    QCOMPARE(AccessibleName(control), announced.isNull() ? caption : announced);
}

// A table of controls for CheckControl: which window (of kind), the control's name, its place
// and its caption, a row each.
template <typename Kind>
void AddControlColumns()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
}

template <typename Kind>
void AddControlRow(const char* label, Kind kind, const char* name, QRect place, const QString& caption)
{
    QTest::newRow(label) << kind << QString(name) << place << caption;
}

// The names of the controls the focus visits, from the one that has it, as Tab is pressed
// until it comes back.
inline QStringList TabChain(QWidget* window)
{
    QStringList chain;
    QWidget* first = QApplication::focusWidget();
    if (!first)
        return chain;
    QWidget* now = first;
    do {
        chain << now->objectName();
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        now = QApplication::focusWidget();
    } while (now && now != first && chain.size() < 20);
    return chain;
}

// The object name of the active window, "<none>" when no window is active.
inline QString ActiveWindowName()
{
    QWidget* active = QApplication::activeWindow();
    return active ? active->objectName() : QStringLiteral("<none>");
}

} // namespace hopolo::test
