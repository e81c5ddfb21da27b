// The progress bar's texts.
#include "ProgressText.h"

#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>

namespace {

// Turns an operation's figures into texts ordered from longest to shortest, measures the room a
// bar's style leaves for text and picks the first text that fits. The bar's width comes from the
// same texts, built with the widest figures, so sizing and display share one format. Both width
// calculations rest on the room measured through the style.
constexpr std::uint32_t KIB = 1024;
constexpr std::uint32_t BYTES_UP_TO = 10 * KIB; // below it, the bytes as they are
constexpr std::uint32_t KIB_UP_TO = 10 * KIB * KIB;
constexpr int TEXT_MARGIN = 4;                       // on each side of the text
constexpr std::int64_t WIDEST_DURATION_MS = 3599000; // "59:59"

// "done of total unit", the done part rounded down so that it never reads as finished early.
QString Amount(std::uint32_t done, std::uint32_t total) {
    if (total < BYTES_UP_TO) {
        return QString("%1 of %2 bytes").arg(done).arg(total);
    }
    const double unit = total < KIB_UP_TO ? KIB : double(KIB) * KIB;
    const char* name = total < KIB_UP_TO ? "KiB" : "MiB";
    // Cut to tenths, not rounded: 65535 of 65536 bytes is 63.999 KiB and reads 63.9 of 64.0, where
    // rounding would already show 64.0.
    const double shownDone = std::floor(done / unit * 10.0) / 10.0;
    return QString("%1 of %2 %3").arg(shownDone, 0, 'f', 1).arg(total / unit, 0, 'f', 1).arg(name);
}

QString Duration(std::int64_t ms) {
    return QString::fromStdString(FormatDuration(ms));
}

} // namespace

QStringList ProgressTexts(const ProgressFigures& figures) {
    const QString elapsed = Duration(figures.elapsedMs);
    if (figures.total == 0) {
        return {elapsed + " elapsed", elapsed};
    }
    // A count beyond the total is held at the total, so the percentage stops at 100.
    const std::uint32_t done = std::min(figures.done, figures.total);
    const QString left =
        (figures.remainingMs < 0 ? QString("-:--") : Duration(figures.remainingMs)) + " left";
    // Widened to 64 bits before multiplying: done * 100 would overflow 32 bits from 42949673 bytes
    // on.
    const QString percent = QString("%1%").arg(static_cast<std::uint64_t>(done) * 100 / figures.total);
    const QString amount = Amount(done, figures.total);
    return {amount + ", " + elapsed + ", " + left, amount + ", " + left, percent + ", " + left, percent};
}

int ProgressTextRoom(const QProgressBar& bar, int width) {
    QStyleOptionProgressBar option;
    option.initFrom(&bar);
    option.rect = QRect(0, 0, width, bar.height());
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.progress = bar.value();
    option.textVisible = true;
    option.textAlignment = bar.alignment();
    const QRect label = bar.style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, &bar);
    return std::max(0, label.width() - 2 * TEXT_MARGIN);
}

int ProgressBarWidth(const QProgressBar& bar, std::uint32_t total, int maxWidth) {
    ProgressFigures widest;
    widest.done = total;
    widest.total = total;
    widest.elapsedMs = WIDEST_DURATION_MS;
    widest.remainingMs = WIDEST_DURATION_MS;
    const QStringList texts = ProgressTexts(widest);
    // The cap is applied before the minimum, so the shortest text still gets its width when
    // maxWidth is smaller than that.
    return std::max(std::min(ProgressBarWidthFor(bar, texts.front()), maxWidth),
                    ProgressBarWidthFor(bar, texts.back()));
}

int ProgressBarWidthFor(const QProgressBar& bar, const QString& text) {
    // What the style takes of a bar's width besides the room for text.
    constexpr int PROBE = 1000;
    // The style's share is measured on a trial bar: if 980 of 1000 pixels are left for text, a
    // text 120 wide needs a bar of 140. The margins are part of that share.
    return bar.fontMetrics().horizontalAdvance(text) + PROBE - ProgressTextRoom(bar, PROBE);
}

QString FittingProgressText(const QProgressBar& bar, const QStringList& texts, int room) {
    const QFontMetrics metrics = bar.fontMetrics();
    for (const QString& text : texts) {
        if (metrics.horizontalAdvance(text) <= room) {
            return text;
        }
    }
    // Reached when even the shortest is too wide; the list must not be empty.
    return texts.back();
}
