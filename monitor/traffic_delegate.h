#pragma once
#include <QStyledItemDelegate>

namespace tc {

// Draws the traffic monitor's cells: the text in the line's colour on one line, cut with "…"
// where the column is too narrow (the model's tooltip holds all of it, and a double click on
// the column's edge in the header widens it to its longest visible text). It asks the model
// for the text, colour and alignment only, and measures a line of plain hex bytes in a
// fixed-pitch font by counting, so that a new row costs one text layout per cell.
class TrafficDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // text as shown in width pixels: whole, or cut and ended with "…".
    static QString fitted(const QString &text, const QFont &font, const QFontMetrics &metrics,
                          int width);
};

} // namespace tc
