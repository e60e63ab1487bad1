#pragma once
#include <QProcess>
#include <QString>

// The text of a PDF as poppler's pdftotext reads it with its layout kept, NFKC-normalised so
// that the CJK radicals it gives for a few characters (⼤ for 大) are the characters again; 页,
// which NFKC leaves as ⻚, is mapped by hand. Empty when pdftotext fails.
inline QString PdfText(const QString &pdfPath) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QString text =
        QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    text.replace(QChar(0x2EDA), QStringLiteral("页"));
    return text;
}

// The same text with every space and line break taken out, for finding a long line the
// report wrapped.
inline QString Squeezed(QString text) {
    text.remove(QChar(' '));
    text.remove(QChar('\n'));
    text.remove(QChar(0x3000)); // the ideographic space of the report's separators
    text.remove(QChar('\f'));
    return text;
}
