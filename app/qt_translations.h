#pragma once
#include <QLocale>
#include <QStringList>

class QCoreApplication;

// Qt's own texts (the file dialog, the message box's 是/否, a line edit's menu) in Chinese, as
// the rest of the panel speaks, from Qt's translations (Debian: qt6-translations-l10n): in
// the locale's own Chinese where Qt has it (zh_TW), else simplified Chinese, whatever the
// desktop's language (English, German, the C locale). Each catalogue is a translator of
// app's that lives as long as app. Returns the catalogues installed, e.g. {"qtbase_zh_CN",
// "qtserialport_zh_CN"}.
QStringList InstallQtTranslations(QCoreApplication &app, const QLocale &locale = QLocale());
