/*
 * Shows a restore plan as a table with tick boxes and reports which writes the operator accepts.
 * showPlan puts the planned writes in the first rows and remembers their number in m_writes; the
 * rows below it are information only. Reading the choice, setting it and counting it all stop at
 * that number, so the writes must stay first and in place. Ticking a row updates the count, and
 * confirming emits the chosen names without writing anything here.
 */
#include "params/restore_preview_box.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tc {

namespace {

// The order matches the header labels and the cell lists in showPlan, so change all three
// together. kColumns comes last and so equals the number of columns.
enum Column { kChoose, kName, kRegister, kControllerNow, kFileValue, kWritten, kNote, kColumns };

} // namespace

RestorePreviewBox::RestorePreviewBox(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RestorePreview"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("恢复预览：确认后才写入"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold"));
    column->addWidget(title);
    m_mismatches = new QLabel(this);
    m_mismatches->setObjectName(QStringLiteral("PreviewMismatches"));
    m_mismatches->setWordWrap(true);
    column->addWidget(m_mismatches);
    m_table = new QTableWidget(0, kColumns, this);
    m_table->setObjectName(QStringLiteral("PreviewTable"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("写入"), QStringLiteral("项目"), QStringLiteral("寄存器"),
         QStringLiteral("控制器现在"), QStringLiteral("文件值"), QStringLiteral("写入后控制器显示"),
         QStringLiteral("说明")});
    // Stops text editing only; tick boxes still work because they depend on the item's flags.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(m_table, 1);
    // Created without a parent; addLayout below hands it to the outer layout, which then owns it.
    auto *row = new QHBoxLayout;
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("PreviewCount"));
    m_confirm = new QPushButton(QStringLiteral("写入所选"), this);
    m_confirm->setObjectName(QStringLiteral("PreviewConfirm"));
    m_cancel = new QPushButton(QStringLiteral("不写入"), this);
    m_cancel->setObjectName(QStringLiteral("PreviewCancel"));
    row->addWidget(m_count, 1);
    row->addWidget(m_confirm);
    row->addWidget(m_cancel);
    column->addLayout(row);
    // Fires for a tick by the operator and for one made through setChosen, so both refresh the
    // count.
    connect(m_table, &QTableWidget::itemChanged, this, [this] { countChosen(); });
    // The choice is read at the moment of the click, not stored beforehand.
    connect(m_confirm, &QPushButton::clicked, this, [this] { emit confirmed(chosen()); });
    connect(m_cancel, &QPushButton::clicked, this, &RestorePreviewBox::cancelled);
}

// Appends one row. A cell list shorter than the table is filled with empty cells. colour must not
// be null; an empty string leaves the background alone.
void RestorePreviewBox::addRow(const QStringList &cells, bool checkable, const char *colour) {
    const int r = m_table->rowCount();
    m_table->insertRow(r);
    for (int c = 0; c < kColumns; ++c) {
        auto *item = new QTableWidgetItem(c < cells.size() ? cells[c] : QString());
        if (c == kChoose && checkable) {
            // Replaces the default flags, so the tick cell can be toggled but not selected or
            // edited.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked); // every difference is written unless unticked
        }
        if (*colour)
            item->setBackground(QColor(QString::fromLatin1(colour)));
        // The table takes ownership of the item.
        m_table->setItem(r, c, item);
    }
}

// Replaces the previous plan completely, ticks included: every planned write starts ticked again.
void RestorePreviewBox::showPlan(const RestorePlan &plan) {
    m_mismatches->setText(
        plan.mismatches.isEmpty()
            ? QStringLiteral("文件与控制器的小数点、寄存器配置、站号和面板版本一致")
            : QStringLiteral("文件与控制器不一致：\n") + plan.mismatches.join(QLatin1Char('\n')));
    // Filling cells would emit itemChanged and run countChosen, which reads rows up to m_writes
    // before they exist and would dereference null items. The block lasts until the function
    // returns.
    const QSignalBlocker block(m_table);
    m_table->setRowCount(0);
    // These rows must be added first: chosen and setChosen treat rows 0 to m_writes - 1 as the
    // writes. With 3 writes and 2 held items, rows 0 to 2 count and rows 3 and 4 do not.
    m_writes = static_cast<int>(plan.writes.size());
    int order = 0;
    for (const PlannedWrite &w : plan.writes)
        addRow({QString::number(++order), w.name, QString::number(w.writeRegister), w.controllerNow,
                w.fileText, w.written, QStringLiteral("写入")},
               true, "");
    // No register and no written value are shown, since nothing goes out for these items.
    for (const HeldBack &h : plan.held)
        addRow({{},
                h.name,
                {},
                h.controllerNow,
                h.fileText,
                {},
                QStringLiteral("不写入：") + h.reason},
               false, "#ffd0d0");
    for (const MeasuredValue &m : plan.measured)
        addRow({{}, m.name, {}, m.controllerNow, m.fileText, {}, QStringLiteral("测量值，不恢复")},
               false, "#e8e8e8");
    m_table->resizeColumnsToContents();
    // Called directly because the table's signals are still blocked here.
    countChosen();
}

// Returns names without order, so the sequence of writes has to come from the plan.
QSet<QString> RestorePreviewBox::chosen() const {
    QSet<QString> out;
    for (int r = 0; r < m_writes; ++r)
        if (m_table->item(r, kChoose)->checkState() == Qt::Checked)
            out.insert(m_table->item(r, kName)->text());
    return out;
}

// Searches the planned writes only, so the name of a held or measured item gives false. A changed
// tick refreshes the count through itemChanged.
bool RestorePreviewBox::setChosen(const QString &name, bool chosen) {
    for (int r = 0; r < m_writes; ++r)
        if (m_table->item(r, kName)->text() == name) {
            m_table->item(r, kChoose)->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    return false;
}

// Shows chosen against planned writes, for example 2 / 3 after one of three is unticked.
void RestorePreviewBox::countChosen() {
    const int n = static_cast<int>(chosen().size());
    m_count->setText(QStringLiteral("将按表中顺序写入 %1 / %2 项").arg(n).arg(m_writes));
    m_confirm->setEnabled(true); // none chosen: the restore ends with nothing written
}

} // namespace tc

#include "moc_restore_preview_box.cpp"
