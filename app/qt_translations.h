#pragma once
#include <QLocale>
#include <QStringList>

class QCoreApplication;

// Qt's own texts (the file dialog, the message box's 是/否, a line edit's menu) in the
// language of the locale, from Qt's translations (Debian: qt6-translations-l10n), and in
// Chinese where Qt has none for that language (the C locale, for one) or the locale is
// English (Qt's own language), as the rest of the panel speaks. Each catalogue is a translator of
// app's that lives as long as app. Returns the catalogues installed, e.g. {"qtbase_zh_CN",
// "qtserialport_zh_CN"}.
QStringList InstallQtTranslations(QCoreApplication &app, const QLocale &locale = QLocale());
