/*
 * Installs Qt's translation catalogues on the application for a range of desktop locales and
 * checks the outcome twice: by the catalogue names InstallQtTranslations returns and by the texts
 * that Qt's own widgets then carry. The application object is shared between the tests, so a
 * translator left on it would still answer in the next check; the fixture's TearDown deletes them.
 * Widgets are built after the installation because they look their texts up while being
 * constructed.
 */
#include "app/qt_translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// Each case starts from no translator at all.
class QtTranslations : public ::testing::Test {
  protected:
    // findChildren returns a list of its own, so deleting the translators does not disturb the
    // loop. It finds only those that have the application as an ancestor.
    void TearDown() override {
        for (QTranslator *t : qApp->findChildren<QTranslator *>())
            delete t; // removes itself from the application
    }
};

// A new box for each call, so the text comes from the translators installed at that moment.
QString ButtonText(QDialogButtonBox::StandardButton which) {
    QDialogButtonBox box(which);
    return box.button(which)->text();
}

} // namespace

// Chinese whatever the desktop's language, the locale's own Chinese where Qt has it.
TEST_F(QtTranslations, QtsOwnButtonsSpeakChineseOnEveryDesktop) {
    struct Case {
        QLocale locale;
        const char *catalogue, *portCatalogue; // the port's texts have no zh_TW
        const char *yes, *cancel;
    };
    const Case cases[] = {
        {QLocale(QLocale::Chinese, QLocale::China), "qtbase_zh_CN", "qtserialport_zh_CN", "是(&Y)",
         "取消"},
        {QLocale::c(), "qtbase_zh_CN", "qtserialport_zh_CN", "是(&Y)", "取消"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "qtbase_zh_CN", "qtserialport_zh_CN",
         "是(&Y)", "取消"},
        {QLocale(QLocale::Greek, QLocale::Greece), "qtbase_zh_CN", "qtserialport_zh_CN", "是(&Y)",
         "取消"},
        {QLocale(QLocale::German, QLocale::Germany), "qtbase_zh_CN", "qtserialport_zh_CN", "是(&Y)",
         "取消"},
        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
         "qtbase_zh_TW", "qtserialport_zh_CN", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const QStringList installed = InstallQtTranslations(*qApp, c.locale);
        EXPECT_TRUE(installed.contains(c.catalogue)) << installed.join(' ').toStdString();
        EXPECT_TRUE(installed.contains(c.portCatalogue)) << installed.join(' ').toStdString();
        // A null text marks a row whose exact wording is left open: there Cancel only has to
        // differ from the English.
        if (c.yes) {
            EXPECT_EQ(ButtonText(QDialogButtonBox::Yes), QString::fromUtf8(c.yes));
            EXPECT_EQ(ButtonText(QDialogButtonBox::Cancel), QString::fromUtf8(c.cancel));
        } else {
            EXPECT_NE(ButtonText(QDialogButtonBox::Cancel), "Cancel");
        }
        // The fixture does this only after the whole test, so each row clears up for itself;
        // otherwise the translators of one locale could supply the texts expected of the next.
        // After the last row it also leaves the untranslated state checked below.
        TearDown();
    }
    // Without a translator Qt speaks English.
    EXPECT_EQ(ButtonText(QDialogButtonBox::Cancel), "Cancel");
}

// A question box and Qt's own file dialog, as the panel's windows show them.
TEST_F(QtTranslations, AQuestionAndTheFileDialogAreChinese) {
    InstallQtTranslations(*qApp, QLocale::c());
    QMessageBox box(QMessageBox::Question, "恢复", "仍要恢复参数吗？",
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "是(&Y)");
    EXPECT_EQ(box.button(QMessageBox::No)->text(), "否(&N)");

    QFileDialog dialog(nullptr, "选择参数文件");
    // A native dialog would have no Qt labels to search.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel *l : dialog.findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains("查找范围：")) << labels.join('|').toStdString();
    EXPECT_EQ(dialog.labelText(QFileDialog::Reject), "取消");
}
