/*
 * Shows and changes where and whether records are written, and starts the check of the stored
 * files. The folder box and its button meet in applyFolder, which passes a new folder to the
 * recorders, saves it and tells the listeners; the tick box passes on its state and saves it.
 * Signals from the recorders lead back to showState and showStationStates, which rebuild the
 * labels from what the recorders report at that moment. A check runs on its own thread and shares
 * a single report object with the window.
 */
#include "record/record_window.h"

#include "audit/chain_check.h"
#include "audit/check_texts.h"
#include "record/day_file.h"
#include "record/station_recorders.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QThread>
#include <algorithm>
#include <memory>

namespace tc {

// Must name the same organization, application and keys as save, or the choices would not be found
// again. A key not yet stored gives its default.
RecordSettings RecordSettings::Load() {
    const QSettings s(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"));
    RecordSettings r;
    r.folder = s.value(QStringLiteral("record/folder"), DefaultRecordFolder()).toString();
    r.enabled = s.value(QStringLiteral("record/enabled"), true).toBool();
    return r;
}

void RecordSettings::save() const {
    QSettings s(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"));
    s.setValue(QStringLiteral("record/folder"), folder);
    s.setValue(QStringLiteral("record/enabled"), enabled);
}

// The reason appears in the Stopped text alone. The empty text at the end is for a value outside
// the four cases.
QString RecorderStateText(RecorderState state, const QString &reason) {
    switch (state) {
    case RecorderState::Off:
        return QStringLiteral("已关闭");
    case RecorderState::Waiting:
        return QStringLiteral("等待数据");
    case RecorderState::Recording:
        return QStringLiteral("记录中");
    case RecorderState::Stopped:
        return QStringLiteral("已停止：%1").arg(reason);
    }
    return {};
}

// The recorder is held by reference and must outlive the window. The stations' records come later
// through showStations; until then m_records is null and the stations list reads 无.
RecordWindow::RecordWindow(Recorder &recorder, QWidget *parent)
    : QWidget(parent, Qt::Window), m_recorder(recorder) {
    setObjectName(QStringLiteral("RecordWindow"));
    setWindowTitle(QStringLiteral("记录设置"));

    m_folder = new QLineEdit(recorder.folder(), this);
    m_folder->setObjectName(QStringLiteral("RecordFolder"));
    m_choose = new QPushButton(QStringLiteral("选择..."), this);
    m_choose->setObjectName(QStringLiteral("RecordChooseFolder"));
    m_enabled = new QCheckBox(QStringLiteral("记录"), this);
    m_enabled->setObjectName(QStringLiteral("RecordEnabled"));
    // Set before toggled is connected, so filling in the box neither switches the recorder nor
    // saves anything.
    m_enabled->setChecked(recorder.isEnabled());
    m_file = new QLabel(this);
    m_file->setObjectName(QStringLiteral("RecordFile"));
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_rows = new QLabel(this);
    m_rows->setObjectName(QStringLiteral("RecordRows"));
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("RecordState"));
    m_state->setWordWrap(true);
    // A line a station: past eight lines the list scrolls, so 32 stations keep the window's
    // size.
    auto *stationsArea = new QScrollArea(this);
    m_stationsArea = stationsArea;
    stationsArea->setObjectName(QStringLiteral("RecordStationsArea"));
    stationsArea->setWidgetResizable(true);
    stationsArea->setFrameShape(QFrame::NoFrame);
    m_stations = new QLabel(QStringLiteral("无"), stationsArea);
    m_stations->setObjectName(QStringLiteral("RecordStations"));
    m_stations->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_stations->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stationsArea->setWidget(m_stations);
    // With a line spacing of 16 pixels the limit is 16 * 8 + 4 = 132. showStationStates uses the
    // same sum, so the two must be changed together.
    stationsArea->setMaximumHeight(fontMetrics().lineSpacing() * 8 + 4);
    m_check = new QPushButton(QStringLiteral("校验记录"), this);
    m_check->setObjectName(QStringLiteral("RecordCheck"));
    m_check->setToolTip(QStringLiteral("校验事件日志的哈希链和已封存的记录文件"));
    m_checkResult = new QLabel(this);
    m_checkResult->setObjectName(QStringLiteral("RecordCheckResult"));
    m_checkResult->setWordWrap(true);
    m_checkResult->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_choose);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("文件夹:"), folderRow);
    form->addRow(QString(), m_enabled);
    form->addRow(QStringLiteral("当前文件:"), m_file);
    form->addRow(QStringLiteral("已写行数:"), m_rows);
    form->addRow(QStringLiteral("状态:"), m_state);
    form->addRow(QStringLiteral("各站记录:"), stationsArea);
    form->addRow(m_check, m_checkResult);
    resize(520, 200);

    connect(m_choose, &QPushButton::clicked, this, &RecordWindow::chooseFolder);
    connect(m_check, &QPushButton::clicked, this, &RecordWindow::checkRecords);
    // editingFinished comes on Enter and may come again when the box loses its focus. The repeat
    // does no harm: by then the text is the recorder's folder, and applyFolder returns early.
    connect(m_folder, &QLineEdit::editingFinished, this,
            [this] { applyFolder(m_folder->text().trimmed()); });
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        m_recorder.setEnabled(on);
        if (m_records)
            m_records->setEnabled(on);
        // The folder saved is the one in use, not the box's text, which may be a path still being
        // typed.
        RecordSettings{m_recorder.folder(), on}.save();
    });
    connect(&m_recorder, &Recorder::stateChanged, this, &RecordWindow::showState);
    // stateChanged comes only when the state or the reason differs, so during steady recording it
    // is rowWritten that keeps the row count moving.
    connect(&m_recorder, &Recorder::rowWritten, this, &RecordWindow::showState);
    showState();
}

// The child widgets are deleted in QWidget's destructor, after this class's own part is gone. A
// focus loss there would otherwise run the folder lambda on what is left of the window.
RecordWindow::~RecordWindow() { disconnect(m_folder, nullptr, this, nullptr); }

void RecordWindow::chooseFolder() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择记录文件夹"),
                                                             m_recorder.folder());
    // A cancelled dialog returns an empty string, and the folder stays as it was.
    if (!folder.isEmpty())
        applyFolder(folder);
}

// An empty or unchanged folder just puts the folder in use back into the box, so clearing the box
// is undone. For a new one the order counts: m_recorder has closed its file in the old folder
// before folderChanged is emitted, so listeners that follow the record find that file finished.
void RecordWindow::applyFolder(const QString &folder) {
    if (folder.isEmpty() || folder == m_recorder.folder()) {
        m_folder->setText(m_recorder.folder());
        return;
    }
    m_recorder.setFolder(folder);
    if (m_records)
        m_records->setFolder(folder);
    m_folder->setText(folder);
    RecordSettings{folder, m_recorder.isEnabled()}.save();
    emit folderChanged(folder);
    showState();
}

void RecordWindow::checkRecords() {
    // Stays disabled until the finished handler below enables it again, so one window runs one
    // check at a time.
    m_check->setEnabled(false);
    m_checkResult->setText(QStringLiteral("正在校验…"));
    // A year of event files takes seconds to read: off the window's thread. The thread owns
    // nothing of the window and ends by itself should the window close first.
    auto report = std::make_shared<CheckReport>();
    // The folder is copied and the report is shared by both lambdas, so the thread can go on after
    // the window is gone. The report needs no lock: the thread fills it before finished is
    // emitted, and the window reads it only after that.
    QThread *thread = QThread::create([report, folder = m_recorder.folder()] {
        *report = CheckAuditFiles(AuditFilesOf(folder));
    });
    // With this as the context the handler runs on the window's thread, where labels may be
    // changed, and is dropped when the window has been destroyed.
    connect(thread, &QThread::finished, this, [this, report] {
        const QString text = CheckReportText(*report, CheckLanguage::Chinese);
        m_checkResult->setText(text);
        m_check->setEnabled(true);
        // Tall enough for the result's lines at the window's width, the last hash among them.
        adjustSize();
        emit checkFinished(report->sound(), text.section(QLatin1Char('\n'), 0, 0));
    });
    // The thread object has no parent, so it deletes itself at its end; this connection does not
    // depend on the window.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void RecordWindow::showState() {
    m_file->setText(m_recorder.currentFile());
    m_rows->setText(QString::number(m_recorder.rowsWritten()));
    m_state->setText(RecorderStateText(m_recorder.state(), m_recorder.stopReason()));
    showStationStates();
}

// Keeps a pointer without owning it, so records must outlive its use here. The present folder and
// on/off state are not passed on: records gets only the changes made later in the window. Each
// call adds its connections, so one call is enough.
void RecordWindow::showStations(StationRecorders &records) {
    m_records = &records;
    connect(&records, &StationRecorders::stateChanged, this, &RecordWindow::showStationStates);
    connect(&records, &StationRecorders::rowWritten, this, &RecordWindow::showStationStates);
    showStationStates();
}

void RecordWindow::showStationStates() {
    QStringList lines;
    if (m_records)
        for (const uint8_t station : m_records->stations()) {
            // Relies on recorder() giving an object for each station that stations() lists.
            const Recorder *r = m_records->recorder(station);
            QString line = QStringLiteral("站 %1：%2，%3 行")
                               .arg(station)
                               .arg(RecorderStateText(r->state(), r->stopReason()))
                               .arg(r->rowsWritten());
            // The file name is added only while the recorder names a file, so a waiting station's
            // line can end after its row count.
            if (!r->currentFile().isEmpty())
                line += QStringLiteral("，") + QFileInfo(r->currentFile()).fileName();
            lines << line;
        }
    m_stations->setText(lines.isEmpty() ? QStringLiteral("无") : lines.join(QLatin1Char('\n')));
    // As tall as its lines, up to the eight the area shows before it scrolls; no taller when the
    // window grows for a check's result.
    m_stationsArea->setFixedHeight(
        std::min(m_stations->sizeHint().height(), fontMetrics().lineSpacing() * 8 + 4));
}

} // namespace tc

#include "moc_record_window.cpp"
