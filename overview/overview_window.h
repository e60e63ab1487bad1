#pragma once
#include "overview/station_poller.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace tc {

// The station overview: a row per station of the list, with what the poller last read of it.
// The operator adds and removes stations, names them (the name cell is editable) and switches
// polling on and off; list and switch are kept in the settings. Double-click or Enter on a row
// makes its station the panel's. Read-only: nothing here writes to a controller.
class OverviewWindow : public QWidget {
    Q_OBJECT
  public:
    // panelStation: the panel's own station now (none: the box names no controller).
    OverviewWindow(StationPoller &poller, std::function<std::optional<uint8_t>()> panelStation,
                   QWidget *parent = nullptr);

    void addStation(int station, const QString &name);
    void removeSelected();
    void setPolling(bool on);
    // The row's station becomes the panel's (as a double-click does).
    void chooseRow(int row);
    // Looks at the readings now (a timer does so every second for the silence counts).
    void refresh();
    // The text of the panel's silence mark now, empty while the panel hears its station: the
    // panel's own station's row shows it in its link column.
    void setPanelSilence(std::function<QString()> silence) { m_panelSilence = std::move(silence); }

  signals:
    void stationChosen(uint8_t station);
    // The row menu's 开始炉次: a load on that row's station.
    void loadStartAsked(uint8_t station);

  private:
    void showRow(int index);
    void nameEdited(int row, int column);
    void saveSettings();
    // A change of the list through the poller, its refusal shown.
    void change(const std::vector<OverviewStation> &list, const QString &what);
    std::vector<OverviewStation> listed() const;

    StationPoller &m_poller;
    std::function<std::optional<uint8_t>()> m_panelStation;
    std::function<QString()> m_panelSilence;
    QCheckBox *m_polling = nullptr;
    QSpinBox *m_station = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_refusal = nullptr;
    QTimer *m_timer = nullptr;
    bool m_filling = false;
};

} // namespace tc
