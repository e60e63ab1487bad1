#pragma once
#include <QString>
#include <QWidget>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace tc {

// The trend window's choice of stations, a column beside the chart: the station whose trend
// is drawn ("站" box: the panel's own first, then the overview's stations), and up to
// kMaxOverlaid stations ticked to be overlaid ("叠加" list, the same entries). A tick beyond
// the fourth is taken back and refused in the note under the list ("最多同时叠加 4 个站").
// Each overlaid station keeps its place (0..3, its colour) from its tick to its untick.
class StationPicker : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kOwn = -1; // the key of the panel's own station
    static constexpr int kMaxOverlaid = 4;
    static const QString kRefusedText;

    struct Entry {
        int key;      // kOwn, or the station address
        QString name; // "本站 (站 1)", "站 2 炉2"
    };
    struct Overlaid {
        int key;
        int place;
    };

    explicit StationPicker(QWidget *parent = nullptr);

    // The entries offered. The chosen station and the overlaid ones stay as long as they are
    // offered; a chosen one no longer offered gives way to the panel's own.
    void setEntries(const std::vector<Entry> &entries);
    const std::vector<Entry> &entries() const { return m_entries; }
    QString name(int key) const;

    int chosen() const { return m_chosen; }
    bool choose(int key);
    // The overlaid stations in the order they were ticked.
    const std::vector<Overlaid> &overlaid() const { return m_overlaid; }
    // Ticks or unticks key's entry; false when it is not offered or the tick is refused.
    bool setOverlaid(int key, bool on);

  signals:
    void chosenChanged(int key);
    void overlayChanged();
    void refused(const QString &text);

  private:
    void itemChanged(QListWidgetItem *item);
    void fill();

    std::vector<Entry> m_entries;
    int m_chosen = kOwn;
    std::vector<Overlaid> m_overlaid;
    QComboBox *m_box;
    QListWidget *m_list;
    QLabel *m_note;
    bool m_filling = false;
};

} // namespace tc
