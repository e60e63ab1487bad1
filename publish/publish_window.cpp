/*
 * Shows the publisher's settings for editing and its connection state beside them. The constructor
 * fills the controls once from the publisher; applying gathers them into a new PublishSettings and
 * hands it to the publisher, which accepts it or answers with a reason. The status labels are read
 * back from the publisher, not from the controls, so unapplied edits do not show there. Status
 * text follows the publisher's signals, while the message counts are polled by a timer that runs
 * while the window is shown.
 */
#include "publish/publish_window.h"

#include "publish/publisher.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace tc {

namespace {

constexpr int kCountsIntervalMs = 1000;

// Hands the widget back with its own type, so that creating, naming and storing it fit in one
// expression in build().
template <typename W> W *Named(W *widget, const char *name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

QString LinkStateText(const LinkStatus &status, const PublishSettings &settings) {
    const QString where = QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
    switch (status.state) {
    case LinkState::Off:
        return QStringLiteral("已关闭");
    case LinkState::Connecting:
        return QStringLiteral("正在连接 %1").arg(where);
    case LinkState::Connected:
        return QStringLiteral("已连接 %1").arg(where);
    case LinkState::Waiting:
        // A negative retryInMs means that no further automatic attempt is due.
        if (status.retryInMs < 0)
            return QStringLiteral("未连接，不再自动重试");
        // Rounds up to whole seconds, so a wait still running does not read as 0: 1 ms gives 1,
        // 1000 ms gives 1 and 4200 ms gives 5.
        return QStringLiteral("未连接，%1 秒后重试").arg((status.retryInMs + 999) / 1000);
    }
    return {};
}

// The order matters: build() creates the widgets that load() fills and the connections refer to.
// load() runs before the toggled signals are connected, so it sets the enabled state of the
// dependent fields itself.
PublishWindow::PublishWindow(Publisher &publisher, QWidget *parent)
    : QWidget(parent, Qt::Window), m_publisher(publisher) {
    setObjectName(QStringLiteral("PublishWindow"));
    setWindowTitle(QStringLiteral("发布设置"));
    build();
    load(publisher.settings());
    m_countsTimer.setInterval(kCountsIntervalMs);
    connect(&m_countsTimer, &QTimer::timeout, this, &PublishWindow::showCounts);
    connect(m_apply, &QPushButton::clicked, this, &PublishWindow::applyChanges);
    connect(m_chooseCa, &QPushButton::clicked, this, &PublishWindow::chooseCaFile);
    connect(m_tls, &QCheckBox::toggled, m_caFile, &QWidget::setEnabled);
    connect(m_tls, &QCheckBox::toggled, m_chooseCa, &QWidget::setEnabled);
    connect(m_tls, &QCheckBox::toggled, m_certFile, &QWidget::setEnabled);
    connect(m_tls, &QCheckBox::toggled, m_keyFile, &QWidget::setEnabled);
    connect(m_onChange, &QCheckBox::toggled, m_deadband, &QWidget::setEnabled);
    connect(m_onChange, &QCheckBox::toggled, m_maxInterval, &QWidget::setEnabled);
    connect(&publisher, &Publisher::statusChanged, this, &PublishWindow::showStatus);
    // An answered command changes the last-command label, which showStatus() refreshes along with
    // the state.
    connect(&publisher, &Publisher::commandAnswered, this, &PublishWindow::showStatus);
    showStatus();
    showCounts();
}

void PublishWindow::build() {
    m_enabled = Named(new QCheckBox(QStringLiteral("启用发布"), this), "PublishEnabled");
    m_host = Named(new QLineEdit(this), "PublishHost");
    m_port = Named(new QSpinBox(this), "PublishPort");
    m_port->setRange(1, 65535);
    m_clientId = Named(new QLineEdit(this), "PublishClientId");
    // The placeholder shows what an empty field stands for. Asking for it is not free of effects:
    // the first call takes this process's run slot and, if no installation id is stored yet,
    // creates and saves one.
    m_clientId->setPlaceholderText(DefaultClientId());
    m_user = Named(new QLineEdit(this), "PublishUser");
    m_password = Named(new QLineEdit(this), "PublishPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_tls = Named(new QCheckBox(QStringLiteral("TLS 加密"), this), "PublishTls");
    m_caFile = Named(new QLineEdit(this), "PublishCaFile");
    m_caFile->setPlaceholderText(QStringLiteral("空：系统的证书"));
    m_chooseCa = Named(new QPushButton(QStringLiteral("选择..."), this), "PublishChooseCa");
    m_certFile = Named(new QLineEdit(this), "PublishCertFile");
    m_certFile->setPlaceholderText(QStringLiteral("空：不用客户端证书"));
    m_keyFile = Named(new QLineEdit(this), "PublishKeyFile");
    m_keyFile->setPlaceholderText(QStringLiteral("客户端证书的私钥（PEM，未加密）"));
    m_prefix = Named(new QLineEdit(this), "PublishPrefix");
    m_prefix->setPlaceholderText(DefaultTopicPrefix());
    m_discovery =
        Named(new QCheckBox(QStringLiteral("Home Assistant 自动发现"), this), "PublishDiscovery");
    m_apply = Named(new QPushButton(QStringLiteral("应用"), this), "PublishApply");
    // Why 应用 was refused (the user may not change the settings); hidden otherwise.
    m_refusal = Named(new QLabel(this), "PublishRefusal");
    m_refusal->setWordWrap(true);
    m_refusal->hide();
    m_state = Named(new QLabel(this), "PublishState");
    m_error = Named(new QLabel(this), "PublishError");
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_counts = Named(new QLabel(this), "PublishCounts");
    m_identity = Named(new QLabel(this), "PublishIdentity");
    m_identity->setWordWrap(true);
    m_identity->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_command = Named(new QLabel(this), "PublishLastCommand");
    m_command->setWordWrap(true);
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_commands =
        Named(new QCheckBox(QStringLiteral("接受来自上位系统的命令（设定值、RUN/STOP）"), this),
              "PublishCommands");

    m_onChange =
        Named(new QCheckBox(QStringLiteral("仅在数值变化时发布状态"), this), "PublishOnChange");
    m_onChange->setToolTip(
        QStringLiteral("PV、SV 或输出的变化达到死区，灯或程序位置改变，或到了最长间隔时才发布"));
    m_deadband = Named(new QDoubleSpinBox(this), "PublishDeadband");
    m_deadband->setRange(0, 1000);
    // gather() rounds the stored deadband to the same two decimals to see whether the box was
    // edited, so change both together.
    m_deadband->setDecimals(2);
    m_deadband->setSingleStep(0.1);
    m_maxInterval = Named(new QSpinBox(this), "PublishMaxInterval");
    // In seconds, while the setting is in milliseconds: 1..3600 here covers the 1000..3600000 that
    // the settings reader accepts.
    m_maxInterval->setRange(1, 3600);
    m_maxInterval->setSuffix(QStringLiteral(" 秒"));
    m_parameters =
        Named(new QCheckBox(QStringLiteral("状态中包括菜单参数"), this), "PublishParameters");
    m_program =
        Named(new QCheckBox(QStringLiteral("状态中包括程序段（S、T、O）"), this), "PublishProgram");
    m_valueTopics = Named(new QCheckBox(QStringLiteral("每个值另发一个主题（如 …/1/pv）"), this),
                          "PublishValueTopics");

    auto *changeRow = new QHBoxLayout;
    changeRow->addWidget(m_onChange);
    changeRow->addWidget(new QLabel(QStringLiteral("死区:"), this));
    changeRow->addWidget(m_deadband);
    changeRow->addWidget(new QLabel(QStringLiteral("最长间隔:"), this));
    changeRow->addWidget(m_maxInterval);
    changeRow->addStretch(1);
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(m_caFile, 1);
    caRow->addWidget(m_chooseCa);
    auto *form = new QFormLayout(this);
    form->addRow(QString(), m_enabled);
    form->addRow(QStringLiteral("代理主机:"), m_host);
    form->addRow(QStringLiteral("端口:"), m_port);
    form->addRow(QStringLiteral("客户端标识:"), m_clientId);
    form->addRow(QStringLiteral("用户名:"), m_user);
    form->addRow(QStringLiteral("密码:"), m_password);
    form->addRow(QString(), m_tls);
    form->addRow(QStringLiteral("CA 文件:"), caRow);
    form->addRow(QStringLiteral("客户端证书:"), m_certFile);
    form->addRow(QStringLiteral("客户端密钥:"), m_keyFile);
    form->addRow(QStringLiteral("主题前缀:"), m_prefix);
    form->addRow(QString(), m_discovery);
    form->addRow(QString(), m_commands);
    form->addRow(QStringLiteral("发布内容:"), changeRow);
    form->addRow(QString(), m_parameters);
    form->addRow(QString(), m_program);
    form->addRow(QString(), m_valueTopics);
    form->addRow(QString(), m_apply);
    form->addRow(QString(), m_refusal);
    form->addRow(QStringLiteral("本面板:"), m_identity);
    form->addRow(QStringLiteral("连接状态:"), m_state);
    form->addRow(QStringLiteral("最后错误:"), m_error);
    form->addRow(QStringLiteral("消息:"), m_counts);
    form->addRow(QStringLiteral("最后命令:"), m_command);
    resize(600, 640);
}

// Enables the TLS and on-change fields explicitly instead of relying on toggled, which is not
// emitted when a box already has the wanted state.
void PublishWindow::load(const PublishSettings &s) {
    m_enabled->setChecked(s.enabled);
    m_host->setText(s.host);
    m_port->setValue(s.port);
    m_clientId->setText(s.clientId);
    m_user->setText(s.user);
    m_password->setText(s.password);
    m_tls->setChecked(s.tls);
    m_caFile->setText(s.caFile);
    m_caFile->setEnabled(s.tls);
    m_chooseCa->setEnabled(s.tls);
    m_certFile->setText(s.certFile);
    m_certFile->setEnabled(s.tls);
    m_keyFile->setText(s.keyFile);
    m_keyFile->setEnabled(s.tls);
    m_prefix->setText(s.prefix);
    m_discovery->setChecked(s.discovery);
    m_commands->setChecked(s.commands);
    m_onChange->setChecked(s.onChange);
    m_deadband->setValue(s.deadband);
    m_deadband->setEnabled(s.onChange);
    // Rounds to the nearest second: 1499 ms shows as 1, 1500 ms as 2. gather() repeats this
    // formula to detect an edit.
    m_maxInterval->setValue((s.maxIntervalMs + 500) / 1000);
    m_maxInterval->setEnabled(s.onChange);
    m_parameters->setChecked(s.parameters);
    m_program->setChecked(s.program);
    m_valueTopics->setChecked(s.valueTopics);
}

PublishSettings PublishWindow::gather() const {
    // What the window has no control for (the command budget) stays as it is.
    PublishSettings s = m_publisher.settings();
    s.enabled = m_enabled->isChecked();
    s.host = m_host->text().trimmed();
    s.port = m_port->value();
    s.clientId = m_clientId->text().trimmed();
    // User name and password are taken as typed, because spaces at their ends may belong to them;
    // the other text fields are trimmed.
    s.user = m_user->text();
    s.password = m_password->text();
    s.tls = m_tls->isChecked();
    s.caFile = m_caFile->text().trimmed();
    s.certFile = m_certFile->text().trimmed();
    s.keyFile = m_keyFile->text().trimmed();
    s.prefix = m_prefix->text().trimmed();
    s.discovery = m_discovery->isChecked();
    s.commands = m_commands->isChecked();
    s.onChange = m_onChange->isChecked();
    // The boxes show rounded values: one the operator left as it was keeps its exact setting.
    if (m_deadband->value() != QString::number(s.deadband, 'f', 2).toDouble())
        s.deadband = m_deadband->value();
    // A stored 1400 ms shows as 1. Left at 1, it matches the rounded value and stays 1400; set to
    // 2, it becomes 2000.
    if (m_maxInterval->value() != (s.maxIntervalMs + 500) / 1000)
        s.maxIntervalMs = m_maxInterval->value() * 1000;
    s.parameters = m_parameters->isChecked();
    s.program = m_program->isChecked();
    s.valueTopics = m_valueTopics->isChecked();
    return s;
}

// An empty answer from change() means the settings were accepted. On a refusal the controls are
// not reloaded, so the operator's edits stay for another try, with the reason shown below the
// button. A later success clears and hides it.
void PublishWindow::applyChanges() {
    const QString why = m_publisher.change(gather());
    m_refusal->setText(why.isEmpty() ? QString() : QStringLiteral("未应用：") + why);
    m_refusal->setVisible(!why.isEmpty());
    showStatus();
}

void PublishWindow::chooseCaFile() {
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("选择 CA 文件"), m_caFile->text(),
                                     QStringLiteral("证书 (*.crt *.pem *.cer);;所有文件 (*)"));
    // A cancelled dialog returns an empty name, which must not wipe the path already entered.
    if (!file.isEmpty())
        m_caFile->setText(file);
}

void PublishWindow::showStatus() {
    const PublishSettings &s = m_publisher.settings();
    // Shows the values in force, with defaults in place of empty fields. Passing both texts to one
    // arg() call replaces the two markers in a single pass, so a "%2" inside the client id is not
    // taken for a marker.
    m_identity->setText(
        QStringLiteral("客户端标识 %1，主题前缀 %2").arg(s.effectiveClientId(), s.topicPrefix()));
    m_state->setText(LinkStateText(m_publisher.status(), m_publisher.settings()));
    const QString error = m_publisher.lastError();
    m_error->setText(error.isEmpty() ? QStringLiteral("无") : error);
    const QString command = m_publisher.lastCommand();
    m_command->setText(command.isEmpty() ? QStringLiteral("无") : command);
}

// Reads a fresh snapshot from the publisher each time; the window keeps no counts of its own.
void PublishWindow::showCounts() {
    const LinkCounts c = m_publisher.counts();
    m_counts->setText(QStringLiteral("已确认 %1，等待 %2，丢弃 %3")
                          .arg(c.acknowledged)
                          .arg(c.queued)
                          .arg(c.dropped));
}

// Refreshes the counts before starting the timer, since its first tick comes a full second later
// and the labels may be old from the time the window was hidden.
void PublishWindow::showEvent(QShowEvent *event) {
    showCounts();
    m_countsTimer.start();
    QWidget::showEvent(event);
}

void PublishWindow::hideEvent(QHideEvent *event) {
    // A hidden window needs no polling; showEvent() starts the timer again.
    m_countsTimer.stop();
    QWidget::hideEvent(event);
}

} // namespace tc

#include "moc_publish_window.cpp"
