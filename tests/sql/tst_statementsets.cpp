// Every engine's statement set says the same thing: the same statements, the same parameter names and
// the same result columns in the same order. A statement added to one engine and forgotten in another,
// a renamed alias or a parameter spelt differently fails here before any database is involved.
#include "platform/data/Query.h"
#include "sql/SqlTexts.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>

namespace {
const QStringList kEngines{QStringLiteral("oracle"), QStringLiteral("sqlite"), QStringLiteral("postgres")};

QStringList statementNames(const QString &engine)
{
    QStringList names = QDir(QStringLiteral(":/sql/") + engine).entryList({QStringLiteral("*.sql")}, QDir::Files);
    for (QString &n : names)
        n.chop(4);
    names.sort();
    return names;
}

// Bound names, and the %NAME% placeholders of engines that cannot bind a statement (the role).
QStringList parameterNamesOf(const QString &sql)
{
    QStringList names;
    for (const QString &n : parameterNames(sql))
        names << n.toLower();
    static const QRegularExpression placeholder(QStringLiteral("%([A-Z]+)%"));
    for (auto it = placeholder.globalMatch(sql); it.hasNext();)
        names << it.next().captured(1).toLower();
    names.removeDuplicates();
    return names;
}

// An engine that checks the role's password by challenge takes the client's nonce, the challenge and
// the proof where the others take the password itself; the exchange stands for the password's one
// parameter.
QStringList passwordAsBound(QStringList names)
{
    const QStringList exchange{QStringLiteral("cliente"), QStringLiteral("desafio"), QStringLiteral("prova")};
    if (std::all_of(exchange.begin(), exchange.end(), [&](const QString &n) { return names.contains(n); })) {
        names.replace(names.indexOf(exchange.first()), QStringLiteral("senha"));
        for (const QString &n : exchange.mid(1))
            names.removeAll(n);
    }
    return names;
}

// The code of a statement with comments removed and quoted texts blanked, so that keywords, commas
// and brackets can be found by a plain scan.
QString codeOnly(const QString &sql)
{
    QString out;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == u'\'') {
            int j = i + 1;
            while (j < sql.size() && !(sql.at(j) == u'\'' && (j + 1 >= sql.size() || sql.at(j + 1) != u'\'')))
                j += sql.at(j) == u'\'' ? 2 : 1;
            out += QStringLiteral("''");
            i = j;
        } else if (c == u'-' && i + 1 < sql.size() && sql.at(i + 1) == u'-') {
            while (i < sql.size() && sql.at(i) != u'\n')
                ++i;
            out += u' ';
        } else if (c == u'/' && i + 1 < sql.size() && sql.at(i + 1) == u'*') {
            const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? int(sql.size()) : end + 1;
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

// The names of the outermost select list: each item's alias, or its column name without a qualifier.
QStringList resultColumns(const QString &sql)
{
    const QString code = codeOnly(sql);
    static const QRegularExpression word(QStringLiteral("\\b(select|from)\\b"), QRegularExpression::CaseInsensitiveOption);
    QStringList columns;
    int depth = 0;
    int start = -1;
    auto closeItem = [&](int end) {
        QString item = code.mid(start, end - start).trimmed();
        static const QRegularExpression last(QStringLiteral("(\"[^\"]+\"|[A-Za-z_][A-Za-z0-9_$#]*)\\s*$"));
        const QRegularExpressionMatch m = last.match(item);
        QString name = m.hasMatch() ? m.captured(1) : item;
        name.remove(u'"');
        columns << name.toLower();
    };
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'(' || c == u')') {
            depth += c == u'(' ? 1 : -1;
            continue;
        }
        if (depth != 0)
            continue;
        if (c == u',' && start >= 0) {
            closeItem(i);
            start = i + 1;
            continue;
        }
        const QRegularExpressionMatch m = word.match(code, i, QRegularExpression::NormalMatch,
                                                     QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch() || (i > 0 && (code.at(i - 1).isLetterOrNumber() || code.at(i - 1) == u'_')))
            continue;
        if (m.captured(1).compare(QLatin1String("select"), Qt::CaseInsensitive) == 0 && start < 0) {
            start = i + 6;
        } else if (start >= 0) {
            closeItem(i);
            return columns;
        }
    }
    if (start >= 0)
        closeItem(int(code.size()));
    return columns;
}
// The comments of a statement text, in order; quoted texts and quoted names are skipped.
QStringList commentsOf(const QString &sql)
{
    QStringList comments;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            const int end = sql.indexOf(c, i + 1);
            i = end < 0 ? int(sql.size()) : end; // a doubled quote is two quoted texts side by side
        } else if (c == u'-' && i + 1 < sql.size() && sql.at(i + 1) == u'-') {
            const int end = sql.indexOf(u'\n', i);
            comments << sql.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? int(sql.size()) : end;
        } else if (c == u'/' && i + 1 < sql.size() && sql.at(i + 1) == u'*') {
            const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            comments << sql.mid(i, end < 0 ? -1 : end + 2 - i);
            i = end < 0 ? int(sql.size()) : end + 1;
        }
    }
    return comments;
}
} // namespace

class TestStatementSets : public QObject {
    Q_OBJECT
private slots:
    void everyEngineHasTheSameStatements()
    {
        const QStringList reference = statementNames(kEngines.first());
        QVERIFY(reference.contains(QStringLiteral("Q_Relatorio")));
        for (const QString &engine : kEngines)
            QCOMPARE(statementNames(engine), reference);
    }

    void sameParametersAndColumns_data()
    {
        QTest::addColumn<QString>("statement");
        for (const QString &name : statementNames(kEngines.first()))
            QTest::newRow(qPrintable(name)) << name;
    }
    void sameParametersAndColumns()
    {
        QFETCH(QString, statement);
        const QString reference = sqlText(kEngines.first(), statement);
        const QStringList columns = resultColumns(reference);
        for (const QString &engine : kEngines.mid(1)) {
            const QString text = sqlText(engine, statement);
            QCOMPARE(passwordAsBound(parameterNamesOf(text)), parameterNamesOf(reference));
            // The host's procedure calls return nothing; other engines may call them as functions in a
            // select whose one value nobody reads.
            if (!columns.isEmpty())
                QCOMPARE(resultColumns(text), columns);
        }
    }

    // Placeholder rewriting (Qt's, and the server client's) follows quotes but not comments: a quote
    // inside a comment would hide every placeholder after it. A text that opens with a comment leaves it
    // to the client to tell a query from a command.
    void commentsHoldNoQuoteAndNoTextOpensWithOne_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("statement");
        for (const QString &engine : kEngines)
            for (const QString &name : statementNames(engine))
                QTest::newRow(qPrintable(engine + u'/' + name)) << engine << name;
    }
    void commentsHoldNoQuoteAndNoTextOpensWithOne()
    {
        QFETCH(QString, engine);
        QFETCH(QString, statement);
        const QString text = sqlText(engine, statement);
        QVERIFY2(!text.startsWith(QLatin1String("--")) && !text.startsWith(QLatin1String("/*")), qPrintable(text.left(60)));
        for (const QString &comment : commentsOf(text))
            QVERIFY2(!comment.contains(u'\'') && !comment.contains(u'"'), qPrintable(comment));
    }

    void commentsOfFindsEveryComment()
    {
        QCOMPARE(commentsOf(QStringLiteral("select '--a' \"/*b*/\" -- c's\n from /* d */ t")),
                 (QStringList{"-- c's", "/* d */"}));
        QCOMPARE(commentsOf(QStringLiteral("select 'it''s' from t -- end")), QStringList{"-- end"});
    }

    // The scan itself, on the shapes the statement sets use.
    void resultColumnsReadsTheOutermostList()
    {
        QCOMPARE(resultColumns(QStringLiteral("select a.x, f(b, c) total, 'a,b' \"Texto\" from t where y in (select z from u)")),
                 (QStringList{"x", "total", "texto"}));
        QCOMPARE(resultColumns(QStringLiteral("/* select q */ select sysdate Data from dual")), QStringList{"data"});
        QCOMPARE(resultColumns(QStringLiteral("BEGIN VELKA.SET_NLS_PARAMETERS; END;")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestStatementSets)
#include "tst_statementsets.moc"
