#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

QStringList InstallQtTranslations(QCoreApplication &app, const QLocale &locale) {
    // qtbase holds the dialogs and buttons; qtserialport the port's error texts.
    static const char *const kCatalogues[] = {"qtbase", "qtserialport"};
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // The panel speaks Chinese whatever the desktop's language: Qt's own texts follow it, in
    // the locale's own Chinese where Qt has it (zh_TW), else in simplified Chinese.
    const bool chineseLocale = locale.language() == QLocale::Chinese;
    QStringList installed;
    for (const char *catalogue : kCatalogues) {
        auto *translator = new QTranslator(&app);
        const QString name = QLatin1String(catalogue);
        if ((chineseLocale && translator->load(locale, name, QStringLiteral("_"), folder)) ||
            translator->load(chinese, name, QStringLiteral("_"), folder)) {
            app.installTranslator(translator);
            installed << QFileInfo(translator->filePath()).baseName();
        } else {
            delete translator;
        }
    }
    return installed;
}
