// Drawn pictures: a chip for the board, arrows for the direction of a transfer, a page, a
// folder and a disk for the buffer's file commands.
#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Paints the pictures from code at whatever size is asked for. DrawPicture scales a painter over a
// transparent image and hands it to Draw, which composes each picture from Chip, Arrow, Page and
// shapes of its own. Later shapes cover earlier ones, so the order within a picture matters. The
// helpers leave their last pen and brush set, so a step that follows one sets what it needs.
// PictureIcon gathers the drawing at several sizes and uses it alone or as the fallback for a
// theme icon.
const QColor INK(40, 40, 48);
const QColor CHIP(60, 70, 90);
const QColor PIN(170, 170, 180);
const QColor GREEN(30, 140, 60);
const QColor BLUE(40, 90, 200);
const QColor RED(200, 40, 40);
const QColor PAPER(250, 250, 245);
const QColor FOLDER(230, 180, 60);

// All drawing is on a 24-unit square, scaled to the size asked for.
void Chip(QPainter& p, QRectF r) {
    p.setPen(QPen(PIN, 1.2));
    for (int i = 0; i < 4; ++i) {
        // Spreads four pins evenly, from 2 units inside the left edge to 2 inside the right: a
        // chip at 4, 16 wide, has them at 6, 10, 14 and 18. They stand out 2 units above and below
        // r, so the caller leaves that room.
        const double x = r.left() + 2 + i * (r.width() - 4) / 3.0;
        p.drawLine(QPointF(x, r.top() - 2), QPointF(x, r.top()));
        p.drawLine(QPointF(x, r.bottom()), QPointF(x, r.bottom() + 2));
    }
    p.setPen(QPen(INK, 0.8));
    p.setBrush(CHIP);
    p.drawRoundedRect(r, 1.5, 1.5);
    p.setBrush(PIN);
    p.drawEllipse(QPointF(r.left() + 2.5, r.top() + 2.5), 0.9, 0.9);
}

// The two points must differ, as their distance is a divisor. The head reaches 2.5 units past the
// end point: an arrow from (12, 2) to (12, 10) has its tip at (12, 12.5) and its barbs at y = 7,
// 3.5 to either side.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
    p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    const QPointF u = d / len;
    // The direction turned by a quarter, still of length 1: it sets the head's half width whatever
    // way the arrow points.
    const QPointF n(-u.y(), u.x());
    QPainterPath head;
    head.moveTo(to + u * 2.5);
    head.lineTo(to - u * 3.0 + n * 3.5);
    head.lineTo(to - u * 3.0 - n * 3.5);
    head.closeSubpath();
    // Without a pen the head keeps its exact outline; the shaft's 2.4-unit stroke would swell it.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(head);
}

void Page(QPainter& p) {
    QPainterPath page;
    page.moveTo(5, 2);
    page.lineTo(14, 2);
    page.lineTo(19, 7);
    page.lineTo(19, 22);
    page.lineTo(5, 22);
    page.closeSubpath();
    p.setPen(QPen(INK, 1));
    p.setBrush(PAPER);
    p.drawPath(page);
    // Two lines close the cut corner into a folded one.
    p.drawLine(QPointF(14, 2), QPointF(14, 7));
    p.drawLine(QPointF(14, 7), QPointF(19, 7));
}

void Draw(QPainter& p, Picture picture) {
    switch (picture) {
    case Picture::New:
        Page(p);
        p.setPen(QPen(BLUE, 1));
        // Three lines of text, at y = 11, 14 and 17.
        for (int y = 11; y <= 18; y += 3) {
            p.drawLine(QPointF(8, y), QPointF(16, y));
        }
        break;
    case Picture::Open: {
        p.setPen(QPen(INK, 1));
        // The back of the folder is darker and drawn first, so that the flap stands out in front
        // of it.
        p.setBrush(FOLDER.darker(115));
        p.drawRect(QRectF(2, 6, 17, 14));
        p.drawRect(QRectF(2, 4, 7, 2));
        QPainterPath flap;
        flap.moveTo(2, 20);
        flap.lineTo(6, 10);
        flap.lineTo(22, 10);
        flap.lineTo(19, 20);
        flap.closeSubpath();
        p.setBrush(FOLDER);
        p.drawPath(flap);
        break;
    }
    case Picture::Save:
        p.setPen(QPen(INK, 1));
        p.setBrush(BLUE);
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 1.5, 1.5);
        p.setBrush(PAPER);
        p.drawRect(QRectF(6, 3, 12, 7));
        p.setBrush(PIN);
        p.drawRect(QRectF(7, 14, 10, 7));
        break;
    case Picture::Program:
        Chip(p, QRectF(4, 11, 16, 9));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 190, 20));
        {
            // Drawn after the chip, since its point at y = 12 overlaps the body, which begins at
            // 11.
            QPainterPath bolt;
            bolt.moveTo(13, 0.5);
            bolt.lineTo(7, 7);
            bolt.lineTo(11, 7);
            bolt.lineTo(9, 12);
            bolt.lineTo(16, 5);
            bolt.lineTo(12, 5);
            bolt.closeSubpath();
            p.setPen(QPen(INK, 0.6));
            p.drawPath(bolt);
        }
        break;
    case Picture::Read:
        Chip(p, QRectF(2, 13, 12, 8));
        Arrow(p, QPointF(8, 10), QPointF(18, 4), BLUE);
        break;
    case Picture::Write:
        Chip(p, QRectF(10, 13, 12, 8));
        Arrow(p, QPointF(5, 3), QPointF(14, 9), GREEN);
        break;
    case Picture::Verify:
        Chip(p, QRectF(2, 13, 12, 8));
        p.setPen(QPen(GREEN, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(11, 7), QPointF(15, 11), QPointF(22, 2)}));
        break;
    case Picture::Erase:
        Chip(p, QRectF(2, 13, 12, 8));
        p.setPen(QPen(RED, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 2), QPointF(21, 9));
        p.drawLine(QPointF(21, 2), QPointF(14, 9));
        break;
    case Picture::Abort: {
        QPolygonF octagon;
        for (int i = 0; i < 8; ++i) {
            // Starting at 22.5 degrees lays flat sides at the top, bottom, left and right;
            // starting at 0 would put corners there. The first corner is about (21.2, 15.8).
            const double a = (22.5 + 45.0 * i) * 3.14159265 / 180.0;
            octagon << QPointF(12 + 10 * std::cos(a), 12 + 10 * std::sin(a));
        }
        p.setPen(QPen(INK, 0.8));
        p.setBrush(RED);
        p.drawPolygon(octagon);
        p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 12), QPointF(17, 12));
        break;
    }
    case Picture::Download:
        p.setPen(QPen(INK, 0.8));
        p.setBrush(PIN);
        p.drawRect(QRectF(3, 15, 18, 6));
        p.setPen(QPen(INK, 1));
        for (int x = 6; x <= 18; x += 4) {
            p.drawLine(QPointF(x, 15), QPointF(x, 21));
        }
        // The tip ends at y = 12.5, clear of the block that begins at 15.
        Arrow(p, QPointF(12, 2), QPointF(12, 10), GREEN);
        break;
    case Picture::Execute:
        p.setPen(QPen(INK, 0.8));
        p.setBrush(GREEN);
        p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(20, 12), QPointF(6, 21)}));
        break;
    case Picture::Test:
        Chip(p, QRectF(2, 13, 12, 8));
        p.setPen(QPen(BLUE, 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 7), 4.5, 4.5);
        // The handle starts just outside the circle's radius, close enough for the two strokes to
        // meet.
        p.drawLine(QPointF(19.5, 10.5), QPointF(22.5, 13.5));
        break;
    case Picture::App:
        Chip(p, QRectF(3, 9, 18, 12));
        // Kept short so that its tip, at 8.5, stays above the chip's body at 9.
        Arrow(p, QPointF(12, 1.5), QPointF(12, 6), QColor(240, 190, 20));
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(QPointF(7, 13), QPointF(17, 13));
        p.drawLine(QPointF(7, 16), QPointF(14, 16));
        break;
    }
}

// Null means that the drawn picture is used; the caller tests for it before asking the theme.
const char* ThemeName(Picture picture) {
    switch (picture) {
    case Picture::New:
        return "document-new";
    case Picture::Open:
        return "document-open";
    case Picture::Save:
        return "document-save";
    case Picture::Abort:
        return "process-stop";
    case Picture::Execute:
        return "media-playback-start";
    default:
        return nullptr; // the board's own commands have no theme icon that says what they do
    }
}

} // namespace

QImage DrawPicture(Picture picture, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the shapes do not cover the whole square.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale too: at 48 pixels the factor is 2, and a 2.4-unit shaft is 4.8 pixels wide.
    painter.scale(size / 24.0, size / 24.0);
    Draw(painter, picture);
    return image;
}

QIcon PictureIcon(Picture picture) {
    QIcon drawn;
    // Each size is drawn afresh, so its edges are smoothed for its own pixels rather than
    // resampled.
    for (const int size : {16, 24, 32, 48}) {
        drawn.addPixmap(QPixmap::fromImage(DrawPicture(picture, size)));
    }
    const char* name = ThemeName(picture);
    return name != nullptr ? QIcon::fromTheme(name, drawn) : drawn;
}
