#pragma once
#include "find/scan_result.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QCheckBox;
class QTableWidget;
class QTimer;
class QVBoxLayout;

namespace tc {

class ScanEngine;
class ScopeBox;

// What the wizard needs of the panel, so that it reaches it only through these.
struct PanelSide {
    std::function<bool()> communicating; // the port open with "通讯" ticked
    std::function<bool()> portOpen;
    std::function<void(bool open)> setPortOpen; // as the operator's press of the port button
    std::function<QString()> portText;
    // The network addresses the port box offers (newest first); none when unset.
    std::function<QStringList()> recentAddresses;
    std::function<uint32_t()> baud;
    std::function<int()> format; // index into kLineFormats
    std::function<int()> station;
    // Moves the panel to the result: closes the panel's open port, puts the found port, baud
    // rate, format and station into its boxes, opens the port and ticks "通讯", each as the
    // operator's own press, so the panel polls the line its boxes show.
    std::function<void(const ScanResult &)> use;
};

// The connection wizard: the scope, the expected duration before the scan and the time left
// while it runs, a progress bar, the results with 使用 and CSV export.
//
// It takes the port for itself: it refuses to start while the panel communicates, closes the
// panel's port for the scan when it was open and opens it again at the end, so the panel's
// port is left as it was found. It only reads.
class FindWindow : public QWidget {
    Q_OBJECT
  public:
    explicit FindWindow(PanelSide panel, QWidget *parent = nullptr);
    ~FindWindow() override;

    ScanEngine *engine() const { return m_engine; }
    ScopeBox *scopeBox() const { return m_scope; }

    // Re-reads the panel's port and the devices present (at each opening of the window).
    void refreshScope();
    // 开始: false (and says why) while the panel communicates.
    bool startScan();
    void cancelScan();
    // 使用: the selected row (or the first controller found) into the panel, which moves there
    // and polls it; another device only after the operator said yes. Closes.
    bool useSelected();
    bool saveCsv(const QString &path);
    // 加入总览: the controllers found on the line of the selected row (or of the first
    // controller found) go into the overview's station list in the settings, after the
    // stations listed there; the summary says which were added and which were listed already.
    // False when no controller was found.
    bool addFoundToOverview();
    // Whether the user at the panel may use the wizard's results (empty) or why not
    // ("需要工程师权限（…）"), asked by 使用 and 加入总览 before either changes anything, with what
    // it is ("查找向导：使用"); a check that refuses has logged its refusal, and the window says
    // it under the results. Unset: anybody may.
    using AccessCheck = std::function<QString(const QString &what)>;
    void setAccessCheck(AccessCheck check) { m_access = std::move(check); }

  signals:
    // The overview's station list in the settings changed (加入总览).
    void overviewStationsAdded();

  protected:
    // Closing the window mid-scan cancels it: the port goes back to the panel.
    void closeEvent(QCloseEvent *event) override;

  private:
    void buildButtons();
    void buildNetNote(QVBoxLayout *layout);
    void showNetNote(const ScanScope &scope);
    void showExpected();
    void showProgress();
    void addRow(const ScanResult &result);
    void scanFinished(bool cancelled);
    ScanScope scanScope() const;
    QPushButton *buildOverviewButton();
    // The access check of what; false (and the refusal shown) when refused.
    bool allowed(const QString &what);

    PanelSide m_panel;
    ScopeBox *m_scope;
    ScanEngine *m_engine;
    QLabel *m_expected;
    QLabel *m_netNote = nullptr;
    QLabel *m_left;
    QLabel *m_summary;
    QProgressBar *m_progress;
    QTableWidget *m_table;
    QCheckBox *m_stopAtFirst;
    QPushButton *m_start;
    QPushButton *m_cancel;
    QPushButton *m_use;
    QPushButton *m_save;
    QPushButton *m_addToOverview = nullptr;
    QTimer *m_clock;
    bool m_reopenPanelPort = false;
    std::optional<ScanFind> m_lastFound;
    AccessCheck m_access;
};

} // namespace tc
