/*
 * Keeps one chosen station and a set of overlaid ones in step with a combo box and a checkable
 * list. Input by hand and calls from code meet in choose() and itemChanged(), which update
 * m_chosen and m_overlaid and then tell the listeners. m_filling is set while the code itself
 * changes a widget whose signal must not count as input. setEntries() has to come before choose()
 * or setOverlaid(), which look keys up in the filled widgets.
 */
#include "trend/station_picker.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tc {

const QString StationPicker::kRefusedText = QStringLiteral("最多同时叠加 4 个站");

namespace {
constexpr int kWidth = 170;
} // namespace

StationPicker::StationPicker(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StationPicker"));
    setFixedWidth(kWidth);
    m_box = new QComboBox(this);
    m_box->setObjectName(QStringLiteral("StationBox"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("OverlayList"));
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("OverlayNote"));
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color: #C00000"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("站"), this));
    layout->addWidget(m_box);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("叠加 (最多 4 站)"), this));
    layout->addWidget(m_list, 1);
    layout->addWidget(m_note);

    // Clearing the box reports index -1 and filling it reports its first entry; neither is a
    // choice.
    connect(m_box, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (!m_filling && index >= 0)
            choose(m_box->itemData(index).toInt());
    });
    connect(m_list, &QListWidget::itemChanged, this, &StationPicker::itemChanged);
}

QString StationPicker::name(int key) const {
    for (const Entry &e : m_entries)
        if (e.key == key)
            return e.name;
    return {};
}

void StationPicker::setEntries(const std::vector<Entry> &entries) {
    m_entries = entries;
    const auto offered = [this](int key) {
        return std::any_of(m_entries.begin(), m_entries.end(),
                           [key](const Entry &e) { return e.key == key; });
    };
    // Overlaid stations still offered keep their places and their order; the ones dropped are
    // covered by the overlayChanged below.
    m_overlaid.erase(std::remove_if(m_overlaid.begin(), m_overlaid.end(),
                                    [&](const Overlaid &o) { return !offered(o.key); }),
                     m_overlaid.end());
    const bool chosenGone = !offered(m_chosen);
    if (chosenGone)
        m_chosen = kOwn;
    // The widgets are filled before the signals go out, so that a listener that asks back finds
    // them in line with m_chosen and m_overlaid.
    fill();
    if (chosenGone)
        emit chosenChanged(m_chosen);
    // The names may have changed too: the overlay's legend is made again.
    emit overlayChanged();
}

void StationPicker::fill() {
    m_filling = true;
    m_box->clear();
    m_list->clear();
    for (const Entry &e : m_entries) {
        m_box->addItem(e.name, e.key);
        auto *item = new QListWidgetItem(e.name, m_list);
        item->setData(Qt::UserRole, e.key);
        // Without the selectable flag an entry can be ticked but not highlighted.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        const bool on = std::any_of(m_overlaid.begin(), m_overlaid.end(),
                                    [&](const Overlaid &o) { return o.key == e.key; });
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    m_box->setCurrentIndex(m_box->findData(m_chosen));
    m_filling = false;
}

bool StationPicker::choose(int key) {
    const int index = m_box->findData(key);
    if (index < 0)
        return false;
    // The box is set with its signal muted, so that chosenChanged goes out from here once, and for
    // a real change. When the box itself made the call, its index is already right.
    m_filling = true;
    m_box->setCurrentIndex(index);
    m_filling = false;
    if (key != m_chosen) {
        m_chosen = key;
        emit chosenChanged(key);
    }
    return true;
}

bool StationPicker::setOverlaid(int key, bool on) {
    QListWidgetItem *item = nullptr;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(Qt::UserRole).toInt() == key)
            item = m_list->item(i);
    if (!item)
        return false;
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked); // itemChanged does the rest
    // setCheckState() runs itemChanged() before it returns, so a refused tick is already taken
    // back here and m_overlaid tells the outcome.
    const bool now = std::any_of(m_overlaid.begin(), m_overlaid.end(),
                                 [key](const Overlaid &o) { return o.key == key; });
    return now == on;
}

void StationPicker::itemChanged(QListWidgetItem *item) {
    if (m_filling)
        return;
    const int key = item->data(Qt::UserRole).toInt();
    const auto at = std::find_if(m_overlaid.begin(), m_overlaid.end(),
                                 [key](const Overlaid &o) { return o.key == key; });
    const bool on = item->checkState() == Qt::Checked;
    // A change that leaves the tick as m_overlaid already has it, such as one of the item's text,
    // ends here.
    if (on == (at != m_overlaid.end()))
        return;
    if (!on) {
        m_overlaid.erase(at);
        m_note->clear();
        emit overlayChanged();
        return;
    }
    if (m_overlaid.size() >= static_cast<size_t>(kMaxOverlaid)) {
        // Muted, so that taking the tick back does not come in as an untick.
        m_filling = true;
        item->setCheckState(Qt::Unchecked);
        m_filling = false;
        m_note->setText(kRefusedText);
        emit refused(kRefusedText + QStringLiteral("，") + item->text() +
                     QStringLiteral(" 未叠加"));
        return;
    }
    // The first place no other overlaid station holds.
    int place = 0;
    // With places 0 and 2 held this stops at 1. Fewer than kMaxOverlaid are held here, so it stops
    // at 3 at the latest.
    while (std::any_of(m_overlaid.begin(), m_overlaid.end(),
                       [place](const Overlaid &o) { return o.place == place; }))
        ++place;
    m_overlaid.push_back({key, place});
    m_note->clear();
    emit overlayChanged();
}

} // namespace tc

#include "moc_station_picker.cpp"
