// The outputs replace only a file of their own kind (or a missing or empty one), never a folder or
// someone else's file.
#include "platform/Errors.h"
#include "platform/app/FileKind.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TstFileKind : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the kind, what sits at the path beforehand, and a fragment the refusal must
    // contain; an empty fragment means refuseForeignFile must not throw.
    void refusesWhatIsNotOfTheKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("existing"); // "<folder>", "<none>" or the file's bytes
        QTest::addColumn<QString>("refusal");     // empty: may be written

        QTest::newRow("pdf over nothing") << "pdf" << QByteArray("<none>") << QString();
        QTest::newRow("pdf over an empty file") << "pdf" << QByteArray() << QString();
        QTest::newRow("pdf over a pdf") << "pdf" << QByteArray("%PDF-1.4\n...") << QString();
        QTest::newRow("pdf over a text") << "pdf" << QByteArray("notas do turno") << "não é um PDF";
        QTest::newRow("pdf over a folder") << "pdf" << QByteArray("<folder>") << "é uma pasta: informe o nome de um arquivo PDF";
        QTest::newRow("xlsx over a zip") << "xlsx" << QByteArray("PK\x03\x04rest", 8) << QString();
        QTest::newRow("xlsx over a pdf") << "xlsx" << QByteArray("%PDF-1.4") << "não é uma planilha XLSX";
        QTest::newRow("xlsx over a folder") << "xlsx" << QByteArray("<folder>") << "arquivo de planilha (.xlsx)";
        QTest::newRow("png over a png") << "png" << QByteArray("\x89PNG\r\n\x1a\n", 8) << QString();
        QTest::newRow("png over an empty file") << "png" << QByteArray() << QString();
        // Two bytes are neither empty nor a whole PNG signature, so the file is foreign.
        QTest::newRow("png over a short file") << "png" << QByteArray("\x89P") << "não é uma imagem PNG";
        QTest::newRow("png over a folder") << "png" << QByteArray("<folder>") << "arquivo de imagem PNG";
    }

    void refusesWhatIsNotOfTheKind()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, existing);
        QFETCH(QString, refusal);
        // A fresh directory for each row, removed when the row ends.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("saida"));
        if (existing == "<folder>") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("saida")));
        } else if (existing != "<none>") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // f is closed at the end of this block, so the bytes are on disk before the check
            // runs.
            f.write(existing);
        }
        const FileKind fileKind = kind == "pdf" ? FileKind::pdf() : kind == "xlsx" ? FileKind::xlsx() : FileKind::png();
        QString message;
        try {
            refuseForeignFile(file, fileKind);
        } catch (const EInOutError &e) {
            message = e.message();
        }
        if (refusal.isEmpty())
            QVERIFY2(message.isEmpty(), qPrintable(message));
        else
            QVERIFY2(message.contains(refusal) && message.contains(file), qPrintable(message));
        // Rereading proves the existing file is left byte for byte as it was.
        if (existing != "<folder>" && existing != "<none>") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), existing); // the check itself never touches the file
        }
    }
};

QTEST_GUILESS_MAIN(TstFileKind)
#include "tst_filekind.moc"
