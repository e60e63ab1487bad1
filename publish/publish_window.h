#pragma once
#include "publish/link_state.h"
#include "publish/publish_settings.h"

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tc {

class Publisher;

// The publishing settings: on/off, the broker (host, port, client id, user and password, TLS
// with a CA file and a client certificate with its key), the topic prefix and Home Assistant
// discovery, what is published (on change with a deadband and a maximum interval, the menus'
// parameters, the program, one topic per value), taken together with "应用" (kept in
// PublishSettings and handed to the publisher), and whether the plant may send commands; below
// them the panel's identity (client id and topic prefix
// in force), the connection state, the last error, the messages confirmed, waiting and dropped, and
// the last command from the plant with what became of it (a refusal says why).
class PublishWindow : public QWidget {
    Q_OBJECT
  public:
    PublishWindow(Publisher &publisher, QWidget *parent = nullptr);

    QCheckBox *enabledBox() const { return m_enabled; }
    QLineEdit *hostEdit() const { return m_host; }
    QSpinBox *portBox() const { return m_port; }
    QLineEdit *clientIdEdit() const { return m_clientId; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QCheckBox *tlsBox() const { return m_tls; }
    QLineEdit *caFileEdit() const { return m_caFile; }
    QLineEdit *certFileEdit() const { return m_certFile; }
    QLineEdit *keyFileEdit() const { return m_keyFile; }
    QLineEdit *prefixEdit() const { return m_prefix; }
    QCheckBox *discoveryBox() const { return m_discovery; }
    QCheckBox *commandsBox() const { return m_commands; }
    QCheckBox *onChangeBox() const { return m_onChange; }
    QDoubleSpinBox *deadbandBox() const { return m_deadband; }
    QSpinBox *maxIntervalBox() const { return m_maxInterval; } // seconds
    QCheckBox *parametersBox() const { return m_parameters; }
    QCheckBox *programBox() const { return m_program; }
    QCheckBox *valueTopicsBox() const { return m_valueTopics; }
    QLabel *identityLabel() const { return m_identity; }
    QLabel *commandLabel() const { return m_command; }
    QPushButton *applyButton() const { return m_apply; }
    QLabel *stateLabel() const { return m_state; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *refusalLabel() const { return m_refusal; }
    QLabel *countsLabel() const { return m_counts; }

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void build();
    void load(const PublishSettings &settings);
    PublishSettings gather() const;
    void applyChanges();
    void chooseCaFile();
    void showStatus();
    void showCounts();

    Publisher &m_publisher;
    QCheckBox *m_enabled;
    QLineEdit *m_host;
    QSpinBox *m_port;
    QLineEdit *m_clientId;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QCheckBox *m_tls;
    QLineEdit *m_caFile;
    QPushButton *m_chooseCa;
    QLineEdit *m_certFile;
    QLineEdit *m_keyFile;
    QLineEdit *m_prefix;
    QCheckBox *m_discovery;
    QCheckBox *m_commands;
    QCheckBox *m_onChange;
    QDoubleSpinBox *m_deadband;
    QSpinBox *m_maxInterval;
    QCheckBox *m_parameters;
    QCheckBox *m_program;
    QCheckBox *m_valueTopics;
    QLabel *m_identity;
    QLabel *m_command;
    QPushButton *m_apply;
    QLabel *m_state;
    QLabel *m_error;
    QLabel *m_refusal;
    QLabel *m_counts;
    QTimer m_countsTimer; // while shown
};

// "已关闭", "正在连接 HOST:PORT", "已连接 HOST:PORT", "未连接，4 秒后重试", and
// "未连接，不再自动重试" after another client with the same id took the session.
QString LinkStateText(const LinkStatus &status, const PublishSettings &settings);

} // namespace tc
