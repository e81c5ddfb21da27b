// The grid's font.
#include "GridFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

// Chooses by measuring: each candidate takes the grid's pixel size and passes only if
// HasEqualAdvances finds one width for the glyphs below. ChooseGridFont tries the system's fixed
// font, then a generic family, then the installed families.
const char* const GRID_FONT_GLYPHS = "0123456789ABCDEFabcdef ";

namespace {

QFont AtGridSize(QFont font) {
    font.setPixelSize(GRID_FONT_PIXEL_SIZE);
    return font;
}

} // namespace

bool HasEqualAdvances(const QFont& font) {
    const QFontMetricsF metrics(font);
    const QString glyphs = QString::fromLatin1(GRID_FONT_GLYPHS);
    const qreal first = metrics.horizontalAdvance(glyphs.front());
    for (const QChar glyph : glyphs) {
        // Advances are fractions of a pixel, so tiny differences pass: 7.80 against 7.805 is
        // equal, against 7.82 not.
        if (qAbs(metrics.horizontalAdvance(glyph) - first) > 0.01) {
            return false;
        }
    }
    // Glyphs that all measure 0 would pass the loop as equal; such a font is refused here.
    return first > 0;
}

QFont ChooseGridFont() {
    const QFont system = AtGridSize(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    if (HasEqualAdvances(system)) {
        return system;
    }
    QFont generic = system;
    generic.setFamilies({QStringLiteral("monospace")});
    generic.setStyleHint(QFont::TypeWriter);
    if (HasEqualAdvances(generic)) {
        return generic;
    }
    for (const QString& family : QFontDatabase::families()) {
        // Copied from system to keep the pixel size.
        QFont candidate = system;
        candidate.setFamilies({family});
        if (QFontDatabase::isFixedPitch(family) && HasEqualAdvances(candidate)) {
            return candidate;
        }
    }
    // The flag can be wrong either way: look at every family's glyphs before giving up.
    for (const QString& family : QFontDatabase::families()) {
        QFont candidate = system;
        candidate.setFamilies({family});
        if (HasEqualAdvances(candidate)) {
            return candidate;
        }
    }
    return system;
}
