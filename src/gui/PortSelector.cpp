// The port selector.
#include "PortSelector.h"

#include <QFontMetrics>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

const QString ELLIPSIS = QStringLiteral("\u2026");

// The head elided at its end, then the tail whole; empty when even "x…" and the tail do not fit.
QString KeepTail(const QString& head, const QString& tail, const QFontMetrics& metrics, int width) {
    const int room = width - metrics.horizontalAdvance(tail);
    if (room < metrics.horizontalAdvance(head.left(1) + ELLIPSIS)) {
        return {};
    }
    return metrics.elidedText(head, Qt::ElideRight, room) + tail;
}

} // namespace

QString ElidePortName(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    // The name is the text up to its first blank; a by-id name's serial number follows its
    // last '_'.
    const qsizetype nameEnd = text.indexOf(' ') < 0 ? text.size() : text.indexOf(' ');
    const qsizetype serial = text.lastIndexOf('_', nameEnd - 1) + 1;
    if (serial > 0) {
        const QString head = text.left(serial);
        QString shown = KeepTail(head, text.mid(serial), metrics, width);
        if (shown.isEmpty()) {
            shown = KeepTail(head, text.mid(serial, nameEnd - serial), metrics, width);
        }
        if (!shown.isEmpty()) {
            return shown;
        }
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

void PortSelector::showPopup() {
    Q_EMIT AboutToShowPopup();
    QComboBox::showPopup();
}

int PortSelector::TextWidth() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width();
}

QString PortSelector::ShownText() const {
    return ElidePortName(currentText(), fontMetrics(), TextWidth());
}

void PortSelector::paintEvent(QPaintEvent*) {
    // As the combo box paints itself, with the label made to fit first (the style would cut
    // its end, the serial number with it).
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
