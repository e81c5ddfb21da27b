// Centring a dialog on its screen.
#include "ScreenCentre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void CentreOnScreen(QWidget* dialog) {
    const QWidget* owner = dialog->parentWidget();
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // A window's position is that of its frame: the frame (once the system has given it one)
    // is what is centred.
    QRect frame(QPoint(0, 0), dialog->frameGeometry().size());
    frame.moveCenter(screen->availableGeometry().center());
    dialog->move(frame.topLeft());
}
