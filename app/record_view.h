#pragma once
#include "record/record_window.h"

#include <QObject>
#include <QPointer>

class QPushButton;
class TForm1;

// The "记录" button over the panel's record (TForm1::Services): it opens the record settings
// and names a stop, "记录(停止)", with the reason in its tooltip. With the record switched
// off at the start the button is greyed out.
class RecordView : public QObject {
    Q_OBJECT
  public:
    RecordView(TForm1 &form, QPushButton *button);

    // Opens (or raises) the record settings window.
    void open();
    tc::RecordWindow *window() const { return m_window; }

  private:
    void showState();

    TForm1 &m_form;
    QPushButton *m_button;
    QPointer<tc::RecordWindow> m_window;
};

void AttachRecordView(TForm1 &form, QPushButton *button);
