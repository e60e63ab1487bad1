#pragma once
#include <QTableView>
#include <vector>

namespace tc {

// The traffic monitor's table. QTableView lays out and draws every visible row again after
// each insertion; here rows appended at the end, with rows dropped off the top of a full ring,
// move the rows already drawn by copying their pixels and draw only what is new. A view that
// shows the end keeps showing it; one the operator scrolled up keeps showing the same rows
// (while they last). Anything else (a reset, a change in the middle) is laid out and drawn
// whole, as QTableView does.
class TrafficView : public QTableView {
    Q_OBJECT
  public:
    explicit TrafficView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // Lays out what the model changed now, before anything is painted.
    void settle() { executeDelayedItemsLayout(); }
    // The view shows the last row and the operator is not holding the scroll bar.
    bool followingEnd() const;

  protected:
    void doItemsLayout() override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    // What the model did since the last layout.
    struct Change {
        bool any = false;
        bool following = false; // at the first change, the view showed the end
        bool whole = false;     // something that needs a whole layout and drawing
        bool painted = false;   // the view was painted in between
        int droppedRows = 0;    // rows removed from the top
        int droppedPx = 0;      // their height
        int appended = 0;       // rows added at the end
    };
    void noteFirstChange();

    Change m_change;
    std::vector<QMetaObject::Connection> m_modelConnections;
    int m_copiedUp = 0; // pixels QTableView's scrolling copied the rows up by, in a layout
};

} // namespace tc
