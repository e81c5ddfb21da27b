// The grid's font: the system's fixed-pitch font at a 13-pixel character height. Whether a font
// is fixed-pitch is judged by what the grid draws with it (every digit and letter of the
// addresses and bytes, and the blank, advance alike), not by the font's own flag, which is
// false for several common monospaced fonts.
#pragma once

#include <QFont>
#include <QString>

constexpr int GRID_FONT_PIXEL_SIZE = 13;

// The characters of the address and byte columns.
extern const char* const GRID_FONT_GLYPHS;

// Every glyph of GRID_FONT_GLYPHS has the same advance in the font.
bool HasEqualAdvances(const QFont& font);

// The system's fixed-pitch font if its glyphs advance alike, else the first installed family
// whose glyphs do; the system's fixed-pitch font when none does. Always at 13 pixels.
QFont ChooseGridFont();
