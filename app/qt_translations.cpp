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
    const bool speaksEnglish =
        locale.language() == QLocale::English || locale.language() == QLocale::C;
    QStringList installed;
    for (const char *catalogue : kCatalogues) {
        auto *translator = new QTranslator(&app);
        const QString name = QLatin1String(catalogue);
        // "qtbase" + "_" + the locale's UI languages ("de_DE", "de"), then Chinese. English is
        // the language Qt is written in: its catalogue leaves every text English, so an English
        // desktop (the usual default) gets Chinese like the rest of the panel.
        if ((!speaksEnglish && translator->load(locale, name, QStringLiteral("_"), folder)) ||
            translator->load(chinese, name, QStringLiteral("_"), folder)) {
            app.installTranslator(translator);
            installed << QFileInfo(translator->filePath()).baseName();
        } else {
            delete translator;
        }
    }
    return installed;
}
