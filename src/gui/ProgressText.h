// The progress bar's texts: a running operation's figures in forms from the longest to the
// shortest, the room a bar has for its text, and the width a bar needs for an operation's total;
// the window shows the longest form that fits, so that the text is never cut whatever the
// count and the font.
#pragma once

#include <QStringList>
#include <cstdint>

#include "Types.h"

class QProgressBar;

// "40.5 of 64.0 KiB, 0:07, 0:12 left", "40.5 of 64.0 KiB, 0:12 left", "63%, 0:12 left", "63%"
// (the bytes as they are below 10 KiB, MiB from 10 MiB on); without a total "0:07 elapsed",
// "0:07".
QStringList ProgressTexts(const ProgressFigures& figures);

// The widest text a bar of that width shows whole, in its style and font.
int ProgressTextRoom(const QProgressBar& bar, int width);

// The bar's width for an operation of that total: room for its longest text as wide as it gets
// for the total (an hour's durations), at most maxWidth, and never less than its shortest.
int ProgressBarWidth(const QProgressBar& bar, std::uint32_t total, int maxWidth);

// The width a bar needs to show text whole.
int ProgressBarWidthFor(const QProgressBar& bar, const QString& text);

// The longest of the texts that fits in room pixels of the bar's font; else the shortest.
QString FittingProgressText(const QProgressBar& bar, const QStringList& texts, int room);
