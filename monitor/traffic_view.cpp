#include "monitor/traffic_view.h"

#include <QHeaderView>
#include <QScrollBar>
#include <utility>

namespace tc {

TrafficView::TrafficView(QWidget *parent) : QTableView(parent) {}

bool TrafficView::followingEnd() const {
    const QScrollBar *bar = verticalScrollBar();
    return bar->value() == bar->maximum() && !bar->isSliderDown();
}

void TrafficView::noteFirstChange() {
    if (m_change.any)
        return;
    m_change.any = true;
    m_change.following = followingEnd();
}

void TrafficView::setModel(QAbstractItemModel *model) {
    for (const QMetaObject::Connection &c : m_modelConnections)
        disconnect(c);
    m_modelConnections.clear();
    QTableView::setModel(model);
    m_change = {};
    if (!model)
        return;
    const auto whole = [this] {
        noteFirstChange();
        m_change.whole = true;
    };
    m_modelConnections = {
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &, int first, int last) {
                    noteFirstChange();
                    if (first != 0)
                        m_change.whole = true;
                    m_change.droppedRows += last - first + 1;
                    for (int row = first; row <= last; ++row)
                        m_change.droppedPx += rowHeight(row);
                }),
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this, model](const QModelIndex &, int first, int last) {
                    noteFirstChange();
                    if (first != model->rowCount())
                        m_change.whole = true;
                    m_change.appended += last - first + 1;
                }),
        // Anything else is laid out and drawn whole.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, whole),
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, whole),
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, whole),
        connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, whole),
        connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, whole),
    };
}

void TrafficView::paintEvent(QPaintEvent *event) {
    if (m_change.any)
        m_change.painted = true;
    QTableView::paintEvent(event);
}

void TrafficView::scrollContentsBy(int dx, int dy) {
    const int before = verticalHeader()->offset();
    QTableView::scrollContentsBy(dx, dy);
    m_copiedUp += verticalHeader()->offset() - before;
}

void TrafficView::doItemsLayout() {
    const Change change = std::exchange(m_change, {});
    if (!change.any || change.whole || change.painted || !model()) {
        QTableView::doItemsLayout();
        return;
    }
    const int offsetBefore = verticalHeader()->offset();
    const int firstShown = verticalScrollBar()->value();
    m_copiedUp = 0;
    // The scroll bar's range follows the rows. Following the end scrolls the appended rows in;
    // reading further up keeps the same rows in view.
    updateGeometries();
    if (!verticalHeader()->updatesEnabled())
        verticalHeader()->setUpdatesEnabled(true);
    if (change.following)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    else
        verticalScrollBar()->setValue(std::max(0, firstShown - change.droppedRows));
    // What was drawn moves up by the rows dropped off the top and by the scroll, of which
    // QTableView copied some already (it re-aligns the end of a view at its end to the last
    // row's bottom, and scrolls by what the scroll bar moved); copy the rest. The copy marks
    // what it uncovers to be drawn.
    const int shift = verticalHeader()->offset() - offsetBefore + change.droppedPx;
    if (shift != m_copiedUp)
        viewport()->scroll(0, m_copiedUp - shift);
    // The appended rows, also where no scroll uncovered them (a view not yet full).
    if (change.appended > 0) {
        const int last = model()->rowCount() - 1;
        const int top = std::max(0, rowViewportPosition(last + 1 - change.appended));
        const int bottom = rowViewportPosition(last) + rowHeight(last);
        viewport()->update(0, top, viewport()->width(), bottom - top);
    }
}

} // namespace tc

#include "moc_traffic_view.cpp"
