// The page store behind the viewer: pages set aside to the temporary file come back exactly as they
// were generated, the latest pages stay in memory, and without a usable file nothing is lost.
#include "ReportFixture.h"
#include "platform/report/ReportPageStore.h"

#include "platform/Errors.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

namespace {

// Everything a page holds, compared field by field (items byte for byte).
void compareSamePage(const ReportPage &kept, const ReportPage &original)
{
    QCOMPARE(kept.pageNo, original.pageNo);
    QCOMPARE(kept.size, original.size);
    QCOMPARE(kept.textBuffer, original.textBuffer);
    QCOMPARE(kept.items.size(), original.items.size());
    QVERIFY(std::memcmp(kept.items.data(), original.items.data(), kept.items.size() * sizeof(DisplayItem)) == 0);
    QCOMPARE(kept.outline.size(), original.outline.size());
    for (size_t i = 0; i < kept.outline.size(); ++i) {
        QCOMPARE(kept.outline[i].level, original.outline[i].level);
        QCOMPARE(kept.outline[i].y, original.outline[i].y);
        QCOMPARE(kept.outline[i].text, original.outline[i].text);
        QCOMPARE(kept.outline[i].atPageStart, original.outline[i].atPageStart);
    }
    QCOMPARE(kept.fonts, original.fonts);
}

// A report of many pages with outline nodes on them; each page is generated twice, once for the
// store and once to compare with.
struct TwoRuns {
    TwoRuns()
    {
        fixture.report.detail().outline = {0, QStringLiteral("%1"), {QStringLiteral("Product")}};
        reference.report.detail().outline = fixture.report.detail().outline;
        pages = reference.generateAll();
    }
    std::vector<int> checks = std::vector<int>(20, 90); // 20 products, several pages each
    ShipmentReport fixture{checks};
    ShipmentReport reference{checks};
    std::vector<std::unique_ptr<ReportPage>> pages;
};

} // namespace

class TestReportPageStore : public QObject {
    Q_OBJECT
private slots:
    void pagesComeBackAsGenerated_data()
    {
        QTest::addColumn<size_t>("budget");
        QTest::addColumn<bool>("fileUsable");
        QTest::newRow("everything in memory") << ReportPageStore::defaultBudgetBytes << true;
        QTest::newRow("all but the latest in the file") << size_t(1) << true;
        QTest::newRow("no usable temporary folder") << size_t(1) << false;
    }
    void pagesComeBackAsGenerated()
    {
        QFETCH(size_t, budget);
        QFETCH(bool, fileUsable);
        TwoRuns runs;
        ReportPageStore store(budget, fileUsable ? QString() : QStringLiteral("/nonexistent/r213-no-such-folder"));
        if (!fileUsable)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("sem arquivo temporário")));
        ReportGenerator generator(runs.fixture.report);
        while (auto page = generator.nextPage()) {
            // The same font table as the reference run's page, so the pages compare whole.
            page->fonts = runs.pages.at(size_t(page->pageNo - 1))->fonts;
            store.add(std::move(page));
        }
        QCOMPARE(store.size(), int(runs.pages.size()));
        QVERIFY(store.size() > 3 * ReportPageStore::alwaysResident);
        if (budget == 1 && fileUsable) {
            QCOMPARE(store.residentCount(), ReportPageStore::alwaysResident);
            QVERIFY(store.fileBytes() > 0);
        } else {
            QCOMPARE(store.residentCount(), store.size()); // nothing set aside
            QCOMPARE(store.fileBytes(), qint64(0));
        }
        // Backwards, forwards and jumping: every page equals its twin.
        for (int n = store.size(); n >= 1; --n)
            compareSamePage(*store.page(n), *runs.pages[size_t(n - 1)]);
        for (int n : {1, store.size(), 2, store.size() / 2, 1})
            compareSamePage(*store.page(n), *runs.pages[size_t(n - 1)]);
        QVERIFY(!store.page(0));
        QVERIFY(!store.page(store.size() + 1));
    }

    // A file damaged from outside is an error when a page is read back, never a wrong page.
    void damagedFileIsAnErrorNeverAWrongPage_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("a byte changed in the middle") << QStringLiteral("flip");
        QTest::newRow("the file cut short") << QStringLiteral("cut");
        QTest::newRow("the pages swapped") << QStringLiteral("swap");
    }
    void damagedFileIsAnErrorNeverAWrongPage()
    {
        QFETCH(QString, damage);
        TwoRuns runs;
        QTemporaryDir folder;
        ReportPageStore store(1, folder.path());
        for (auto &page : runs.pages)
            store.add(std::make_unique<ReportPage>(*page));
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(folder.filePath(files.front()));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() > 1000);
        if (damage == u"flip")
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
        else if (damage == u"cut")
            bytes.truncate(bytes.size() / 2);
        else
            bytes = bytes.mid(bytes.size() / 2) + bytes.left(bytes.size() / 2);
        QVERIFY(file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size() && file.flush());
        int refused = 0;
        for (int n = 1; n <= store.size(); ++n) {
            try {
                compareSamePage(*store.page(n), *runs.pages[size_t(n - 1)]);
            } catch (const Error &e) {
                QVERIFY(e.message().contains(QStringLiteral("danificado")));
                ++refused;
            }
        }
        QVERIFY(refused > 0);
    }

    // A painter or a search holds a page while it looks at a few others.
    void latestPagesStayValid()
    {
        TwoRuns runs;
        ReportPageStore store(1);
        for (auto &page : runs.pages)
            store.add(std::make_unique<ReportPage>(*page));
        const ReportPage *held = store.page(1);
        const QString firstText = held->textBuffer;
        for (int n = 2; n <= ReportPageStore::alwaysResident; ++n)
            QVERIFY(store.page(n));
        QCOMPARE(held->textBuffer, firstText); // still in memory, same object
        QCOMPARE(store.page(1), held);
        QVERIFY(store.memoryBytes() < 2 * size_t(ReportPageStore::alwaysResident + 1) * runs.pages.front()->memoryBytes()
                                          + runs.pages.size() * 128);
    }
};

QTEST_MAIN(TestReportPageStore)
#include "tst_reportpagestore.moc"
