// The port selector: a drop-down list that asks for its entries to be brought up to date each
// time it is opened, so that an adapter plugged in a moment ago is there to choose, and that
// shows the chosen entry elided in the middle where it does not fit, keeping the adapter's
// serial number (the end of a /dev/serial/by-id name) in view.
#pragma once

#include <QComboBox>

class QFontMetrics;

class PortSelector : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
    // The chosen entry's text as the closed selector shows it at its width.
    QString ShownText() const;

Q_SIGNALS:
    void AboutToShowPopup();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int TextWidth() const;
};

// An entry's text made to fit in width pixels. A device's name of the by-id kind
// ("usb-Maker_Product_SERIAL-if00-port0") loses the middle of its maker and product first,
// then what follows the name, so that the serial number stays whole as long as it fits at all;
// any other text loses its middle.
QString ElidePortName(const QString& text, const QFontMetrics& metrics, int width);
