/*
 * Paints one table cell and reports the width it would need uncut. paint() takes font, palette and
 * state from the option as the view filled it, reads colour, alignment and text from the model,
 * and passes the text through fitted() to keep it inside the cell. paint() and sizeHint() must go
 * on sharing TextMargin(), or a column sized by the hint could cut its text.
 */
#include "monitor/traffic_delegate.h"

#include <QApplication>
#include <QFontInfo>
#include <QPainter>

namespace tc {
namespace {

// Text inset from the cell's sides, as the style's item view margin.
int TextMargin(const QStyleOptionViewItem &option) {
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
}

bool IsAscii(const QString &text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

} // namespace

QString TrafficDelegate::fitted(const QString &text, const QFont &font, const QFontMetrics &metrics,
                                int width) {
    // Printable ASCII in a fixed-pitch font: every character as wide as the next.
    if (IsAscii(text) && QFontInfo(font).fixedPitch()) {
        // With 8 px per character, an 8 px ellipsis and a width of 100, 12 characters (96 px) stay
        // whole, while 13 (104 px) become (100 - 8) / 8 = 11 characters and the ellipsis.
        const int advance = metrics.horizontalAdvance(QLatin1Char('0'));
        if (advance <= 0 || static_cast<qsizetype>(text.size()) * advance <= width)
            return text;
        const QChar ellipsis(0x2026);
        const int room = width - metrics.horizontalAdvance(ellipsis);
        // room can be negative in a very narrow cell; the ellipsis then stands alone, as it does
        // when not one character fits beside it.
        return room < advance ? QString(ellipsis) : text.left(room / advance) + ellipsis;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

void TrafficDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : option.state & QStyle::State_Active   ? QPalette::Normal
                                                                               : QPalette::Inactive;
    // Filled before the width test below, so that a selected cell too narrow for text is still
    // highlighted.
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    const int margin = TextMargin(option);
    const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
    if (area.width() <= 0)
        return;
    QColor colour = option.palette.color(group, QPalette::Text);
    if (selected)
        colour = option.palette.color(group, QPalette::HighlightedText);
    else if (const QVariant brush = index.data(Qt::ForegroundRole); brush.isValid())
        colour = brush.value<QBrush>().color();
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    const int horizontal = alignment.isValid() && (alignment.toInt() & Qt::AlignRight)
                               ? Qt::AlignRight
                               : Qt::AlignLeft;
    const QString text = fitted(index.data(Qt::DisplayRole).toString(), option.font,
                                option.fontMetrics, area.width());
    painter->save();
    painter->setFont(option.font);
    painter->setPen(colour);
    painter->drawText(area, horizontal | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

QSize TrafficDelegate::sizeHint(const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    const QString whole = index.data(Qt::DisplayRole).toString();
    // For 96 px of text and a margin of 3 this gives 103; paint() takes off 6 and has 97 left, so
    // the text stays whole.
    return {option.fontMetrics.horizontalAdvance(whole) + 2 * TextMargin(option) + 1,
            option.fontMetrics.height()};
}

} // namespace tc

#include "moc_traffic_delegate.cpp"
