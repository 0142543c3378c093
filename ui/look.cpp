#include "ui/look.h"

#include <QApplication>
#include <QPainter>
#include <QPen>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>

namespace hopolo {

namespace {

// The application's style with one change: a focused push or option button always carries a
// dotted frame in its text colour. Styles draw the focus their own way, many only after Tab
// was pressed in that window, and some in the highlight colour, which barely shows on the
// program's blue; this mark shows wherever the focus came from, on any background.
class FocusMarkStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (!(option->state & State_HasFocus))
            return;
        if (element == CE_PushButton)
            DrawMark(painter, subElementRect(SE_PushButtonFocusRect, option, widget),
                     option->palette.color(QPalette::ButtonText));
        else if (element == CE_RadioButton)
            DrawMark(painter, subElementRect(SE_RadioButtonFocusRect, option, widget),
                     option->palette.color(QPalette::WindowText));
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // The base style's own mark on these buttons gives way to the one above.
        if (element == PE_FrameFocusRect &&
            (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QRadioButton*>(widget)))
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    static void DrawMark(QPainter* painter, QRect rect, const QColor& colour)
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(colour, 1, Qt::DotLine));
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

} // namespace

void ShowFocusMarks()
{
    QStyle* style = QApplication::style();
    if (dynamic_cast<FocusMarkStyle*>(style))
        return;
    // The proxy takes the style over; the application lets go of it when given the proxy.
    QApplication::setStyle(new FocusMarkStyle(style->name()));
}

} // namespace hopolo
