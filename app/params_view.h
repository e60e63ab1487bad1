#pragma once
#include "params/params_window.h"
#include "params/register_layout.h"

#include <QObject>
#include <QPointer>

class QAction;
class TForm1;

// The register layout of the running panel (the profile kept in the settings, loaded at the
// start) and the parameter window behind the tools menu's "参数" (F8), made at the first use.
// The layout lives from the start so that each port open names its profile in the event log.
class ParamsView : public QObject {
    Q_OBJECT
  public:
    ParamsView(TForm1 &form, QAction *action);

    tc::RegisterLayout &layout() { return m_layout; }
    // Opens (or raises) the window.
    void open();
    tc::ParamsWindow *window() const { return m_window; }

  private:
    TForm1 &m_form;
    tc::RegisterLayout m_layout;
    QString m_profileError; // a kept profile that no longer loads, said when the window opens
    QPointer<tc::ParamsWindow> m_window;
};

void AttachParams(TForm1 &form, QAction *action);
