#include "BrowserTestMain.h"
#include "FixtureServer.h"
#include "LiteratureSite.h"
#include "common/Doi.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Every process below `root`, read from /proc; with `depth` 2 only those
// two levels below (the engine's renderers, which its zygotes fork).
QList<qint64> descendantsOf(qint64 root, int depth = 0)
{
    QHash<qint64, QList<qint64>> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (close > 0 && fields.size() > 1)
            children[fields.at(1).toLongLong()].append(entry.toLongLong());
    }
    QList<qint64> found;
    QList<QPair<qint64, int>> queue { { root, 0 } };
    while (!queue.isEmpty()) {
        const auto [parent, level] = queue.takeFirst();
        for (const qint64 child : children.value(parent)) {
            if (depth == 0 || level + 1 == depth)
                found << child;
            queue.append({ child, level + 1 });
        }
    }
    return found;
}

bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// The lines of the command's own messages on standard error (the engine
// adds lines of its own).
QStringList ownLines(const QByteArray &err)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(err).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("quillmoor-cli harvest: ")))
            lines << line.mid(23);
    }
    return lines;
}

int lineCount(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : -1;
}

} // namespace

// quillmoor-cli harvest end to end against the fixture site, which runs in
// this process: the waits keep its event loop going.
class tst_CliHarvest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void thisPageReport();
    void allPagesWithLimit();
    void downloadTheRows();
    void citationReports();
    void badUsageAndUnloadablePages_data();
    void badUsageAndUnloadablePages();
    void endReasons_data();
    void endReasons();
    void signalsStopTheRun_data();
    void signalsStopTheRun();
    void crashedRenderer();
    void reportHoldsNoPasswordsOrControls();
    void emptyTitlesKeepTheirReferer();
    void reportToAFullDiskOrClosedOutput_data();
    void reportToAFullDiskOrClosedOutput();
    void profileInUse();
    void rootTurnsTheSandboxOff();
    void withoutTheBrowserProgram();

private:
    Run run(const QStringList &arguments, bool keepSandboxSetting = true,
        const QString &program = QStringLiteral(QUILLMOOR_CLI_PATH));
    void start(QProcess &process, const QStringList &arguments, bool keepSandboxSetting = true,
        const QString &program = QStringLiteral(QUILLMOOR_CLI_PATH));
    Run finish(QProcess &process);
    QString today(const QString &query, int page = 1) const
    {
        return url(LiteratureSite::todaySearchPath(query, page));
    }
    QString url(const QString &path) const { return m_server.urlText(path); }

    FixtureServer m_server;
    QTemporaryDir m_dir;
};

void tst_CliHarvest::initTestCase()
{
    LiteratureSite::install(m_server);
    // A result whose title holds a backslash, a tab and a line break.
    m_server.route("/special",
        FixtureServer::Response::ok(
            "<html><body><ol id=\"results-list\"><li>"
            "<a href=\"/article/x\">A\\B<span style=\"white-space:pre\">&#9;</span>C<br>D</a>"
            "<a href=\"/content/pdf/x.pdf\">Download PDF</a></li>"
            "</ol></body></html>",
            "text/html"));
    QVERIFY(m_server.listen());
    QVERIFY(m_dir.isValid());
}

Run tst_CliHarvest::run(
    const QStringList &arguments, bool keepSandboxSetting, const QString &program)
{
    QProcess process;
    start(process, arguments, keepSandboxSetting, program);
    return finish(process);
}

void tst_CliHarvest::start(QProcess &process, const QStringList &arguments, bool keepSandboxSetting,
    const QString &program)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program's own profile, in a folder of this test.
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("home/data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("home/cache")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("home/config")));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!keepSandboxSetting)
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    process.setProcessEnvironment(env);
    // A shell gets its script first, then "harvest" as its $0.
    const bool shell = program == QStringLiteral("/bin/sh");
    QStringList all = arguments;
    all.insert(shell ? 2 : 0, QStringLiteral("harvest"));
    process.start(program, all);
}

Run tst_CliHarvest::finish(QProcess &process)
{
    Run result;
    if (!process.waitForStarted())
        return result;
    if (!runUntil([&] { return process.state() == QProcess::NotRunning; }, 120000))
        process.kill();
    process.waitForFinished();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void tst_CliHarvest::thisPageReport()
{
    const QString query = QStringLiteral("one page");
    const QString page = url(LiteratureSite::searchPath(query));
    const QString reportPath = m_dir.filePath(QStringLiteral("report.txt"));
    const Run r = run({ QStringLiteral("--report"), reportPath, page });
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.isEmpty());
    QFile report(reportPath);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), LiteratureSite::ResultsPerPage - 1 + 1); // last line ends too
    QVERIFY(lines.last().isEmpty());
    const QStringList first = lines.first().split(QLatin1Char('\t'));
    QCOMPARE(first,
        QStringList({ LiteratureSite::resultTitle(query, 1, 0), QStringLiteral("pdf"), QString(),
            QString(), url(LiteratureSite::resultPdfPath(query, 1, 0)), page }));

    // Inside a field: \\, \t, \r, \n.
    const Run special = run({ url(QStringLiteral("/special")) });
    QCOMPARE(special.exitCode, 0);
    QCOMPARE(special.out,
        QByteArray("A\\\\B\\tC\\nD\tpdf\t\t\t") + url(QStringLiteral("/content/pdf/x.pdf")).toUtf8()
            + '\t' + url(QStringLiteral("/special")).toUtf8() + '\n');
}

void tst_CliHarvest::allPagesWithLimit()
{
    const QString query = QStringLiteral("walk pages-5");
    const Run r = run({ QStringLiteral("--all"), QStringLiteral("--max-page"), QStringLiteral("3"),
        QStringLiteral("--pause"), QStringLiteral("0"), url(LiteratureSite::searchPath(query)) });
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int perPage = LiteratureSite::ResultsPerPage - 1;
    // Limit 3 from page 1: pages 1 to 3.
    QCOMPARE(lines.size(), 3 * perPage);
    QCOMPARE(lines.at(2 * perPage).split(QLatin1Char('\t')).value(5),
        url(LiteratureSite::searchPath(query, 3)));
    QCOMPARE(ownLines(r.err),
        QStringList { QStringLiteral("已到最大页码数：3。已加入 3 页、%1 条").arg(3 * perPage) });

    // Without a limit the walk ends at the last page.
    const Run all = run({ QStringLiteral("--all"), QStringLiteral("--pause"), QStringLiteral("0"),
        url(LiteratureSite::searchPath(QStringLiteral("short pages-2"))) });
    QCOMPARE(all.exitCode, 0);
    QCOMPARE(all.out.count('\n'), perPage + LiteratureSite::ResultsOnLastPage - 1);
}

void tst_CliHarvest::downloadTheRows()
{
    const QString query = QStringLiteral("fetch");
    const QString page = url(LiteratureSite::searchPath(query));
    const QString folder = m_dir.filePath(QStringLiteral("papers"));
    m_server.clearLog();
    const Run r = run({ QStringLiteral("--download"), QStringLiteral("--to"), folder,
        QStringLiteral("--method"), QStringLiteral("1"), page });
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), LiteratureSite::ResultsPerPage - 1);
    // download's report: name, type, size, received, percent, folder, status.
    const QStringList first = lines.first().split(QLatin1Char('\t'));
    QCOMPARE(first.value(6), QStringLiteral("3"));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), LiteratureSite::ResultsPerPage - 1);
    // Named after the title; the result page is the referring page.
    QVERIFY(QFile::exists(QDir(folder).filePath(first.value(0) + QStringLiteral(".pdf"))));
    QVERIFY(first.value(0).startsWith(QStringLiteral("Advances in fetch")));
    bool sawPdf = false;
    for (const FixtureServer::Request &request : m_server.requests()) {
        if (request.path.startsWith("/content/pdf/")) {
            sawPdf = true;
            QCOMPARE(QString::fromUtf8(request.header("Referer")), page);
        }
    }
    QVERIFY(sawPdf);

    // Names from the addresses.
    const QString second = m_dir.filePath(QStringLiteral("original"));
    const Run named = run({ QStringLiteral("--download"), QStringLiteral("--original-names"),
        QStringLiteral("--to"), second, page });
    QCOMPARE(named.exitCode, 0);
    const QString pdfName
        = QUrl(url(LiteratureSite::resultPdfPath(query, 1, 0))).fileName(QUrl::FullyEncoded);
    QVERIFY2(QFile::exists(QDir(second).filePath(pdfName)),
        qPrintable(QDir(second).entryList().join(QLatin1Char(' '))));
}

// The list report and the download report as citations: every entry keeps
// its DOI and kind, and a downloaded one its file.
void tst_CliHarvest::citationReports()
{
    const QString query = QStringLiteral("cite");
    const QString page = url(LiteratureSite::searchPath(query));
    QStringList dois;
    QStringList types;
    QStringList entries;
    for (int index = 0; index < LiteratureSite::ResultsPerPage; ++index) {
        if (index == LiteratureSite::PreviewOnlyPosition)
            continue;
        dois << DoiFromPdfUrl(QUrl(LiteratureSite::resultPdfPath(query, 1, index)));
        types << (index % 3 == 2 ? QStringLiteral("CHAP") : QStringLiteral("JOUR"));
        entries << (index % 3 == 2 ? QStringLiteral("incollection") : QStringLiteral("article"));
    }

    const Run ris = run({ QStringLiteral("--format"), QStringLiteral("ris"), page });
    QCOMPARE(ris.exitCode, 0);
    const QString text = QString::fromUtf8(ris.out);
    QCOMPARE(text.count(QStringLiteral("\r\nER  - \r\n")), dois.size());
    static const QRegularExpression field(
        QStringLiteral("^(TY|DO)  - (.*)\r$"), QRegularExpression::MultilineOption);
    QStringList readTypes;
    QStringList readDois;
    for (auto it = field.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        (m.captured(1) == QStringLiteral("TY") ? readTypes : readDois) << m.captured(2);
    }
    QCOMPARE(readTypes, types);
    QCOMPARE(readDois, dois);

    const QString folder = m_dir.filePath(QStringLiteral("cited"));
    const Run bib = run({ QStringLiteral("--format"), QStringLiteral("bibtex"),
        QStringLiteral("--download"), QStringLiteral("--to"), folder, QStringLiteral("--method"),
        QStringLiteral("1"), page });
    QCOMPARE(bib.exitCode, 0);
    static const QRegularExpression entry(
        QStringLiteral("^@(\\w+)\\{doi:([^,]+),\n(?:.*\n)*?  file = \\{:([^\n]*):PDF\\}\n\\}$"),
        QRegularExpression::MultilineOption);
    QStringList readEntries;
    readDois.clear();
    for (auto it = entry.globalMatch(QString::fromUtf8(bib.out)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        readEntries << m.captured(1);
        readDois << m.captured(2);
        QVERIFY2(QFile::exists(m.captured(3)), qPrintable(m.captured(3)));
    }
    QCOMPARE(readEntries, entries);
    QCOMPARE(readDois, dois);
}

void tst_CliHarvest::badUsageAndUnloadablePages_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("page limit not a number") << QStringList { QStringLiteral("--all"),
        QStringLiteral("--max-page"), QStringLiteral("ten"), QStringLiteral("http://127.0.0.1:1/") }
                                             << 2 << QStringLiteral("最大页码数必须是数字！");
    QTest::newRow("pause out of range") << QStringList { QStringLiteral("--pause"),
        QStringLiteral("61"), QStringLiteral("http://127.0.0.1:1/") }
                                        << 2 << QStringLiteral("--pause");
    QTest::newRow("no address") << QStringList {} << 2 << QStringLiteral("no address");
    QTest::newRow("unknown report format") << QStringList { QStringLiteral("--format"),
        QStringLiteral("xml"), QStringLiteral("http://127.0.0.1:1/") }
                                           << 2 << QStringLiteral("--format");
    QTest::newRow("unknown option") << QStringList { QStringLiteral("--to"), QStringLiteral("x"),
        QStringLiteral("http://127.0.0.1:1/") }
                                    << 2 << QStringLiteral("unknown option");
    QTest::newRow("pause not a number") << QStringList { QStringLiteral("--pause"),
        QStringLiteral("nan"), QStringLiteral("http://127.0.0.1:1/") }
                                        << 2 << QStringLiteral("--pause");
    QTest::newRow("page limit without --all") << QStringList { QStringLiteral("--max-page"),
        QStringLiteral("3"), QStringLiteral("http://127.0.0.1:1/") }
                                              << 2 << QStringLiteral("--max-page goes with --all");
    QTest::newRow("report into a missing folder")
        << QStringList { QStringLiteral("--report"), QStringLiteral("/nonexistent/dir/r.txt"),
               QStringLiteral("http://127.0.0.1:1/") }
        << 2 << QStringLiteral("--report: no folder /nonexistent/dir");
    // Refused when it is opened; root may open it, and the first write fails.
    QTest::newRow("report that cannot be written")
        << QStringList { QStringLiteral("--report"), QStringLiteral("/proc/version"),
               today(QStringLiteral("unwritable")) }
        << (::geteuid() == 0 ? 1 : 2) << QStringLiteral("cannot write the report: /proc/version");
    QTest::newRow("download options checked first") << QStringList { QStringLiteral("--download"),
        QStringLiteral("--method"), QStringLiteral("7"),
        QStringLiteral("http://127.0.0.1:1/") } << 2 << QStringLiteral("--method must be 1 or 2");
    QTest::newRow("nothing listens")
        << QStringList { QStringLiteral("http://127.0.0.1:9/") } << 1
        << QStringLiteral("第一页未能打开：http://127.0.0.1:9/，net::ERR_");
}

void tst_CliHarvest::badUsageAndUnloadablePages()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const Run r = run(arguments);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    QVERIFY(r.out.isEmpty());
}

void tst_CliHarvest::endReasons_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("rows");

    const QStringList all { QStringLiteral("--all"), QStringLiteral("--pause"),
        QStringLiteral("0") };
    const int perPage = LiteratureSite::TodayResultsPerPage - 1;
    const int lastPage = LiteratureSite::TodayResultsOnLastPage - 1;
    QTest::newRow("one page") << QStringList { today(QStringLiteral("one")) } << 0
                              << QStringLiteral("本页已加入。已加入 1 页、%1 条").arg(perPage)
                              << perPage;
    QTest::newRow("last page")
        << all + QStringList { today(QStringLiteral("last pages-2")) } << 0
        << QStringLiteral("已到最后一页。已加入 2 页、%1 条").arg(perPage + lastPage)
        << perPage + lastPage;
    QTest::newRow("page limit")
        << all
            + QStringList { QStringLiteral("--max-page"), QStringLiteral("2"),
                  today(QStringLiteral("limit pages-5")) }
        << 0 << QStringLiteral("已到最大页码数：2。已加入 2 页、%1 条").arg(2 * perPage)
        << 2 * perPage;
    // Page 2 links back to page 1, whose number is none: the limit is never
    // reached, the page taken already ends the run.
    QTest::newRow("a next link back to page 1")
        << all
            + QStringList { QStringLiteral("--max-page"), QStringLiteral("3"),
                  today(QStringLiteral("round pages-4 loop-2")) }
        << 0
        << QStringLiteral("warning: 下一页是本次已加入的页面：%1。已加入 2 页、%2 条")
               .arg(today(QStringLiteral("round pages-4 loop-2")))
               .arg(2 * perPage)
        << 2 * perPage;
    QTest::newRow("first page fails")
        << all + QStringList { today(QStringLiteral("bad pages-3 broken-1")) } << 1
        << QStringLiteral("第一页未能打开：%1，服务器内部错误（HTTP 500）。已加入 0 页、0 条")
               .arg(today(QStringLiteral("bad pages-3 broken-1")))
        << 0;
    QTest::newRow("a later page fails")
        << all + QStringList { today(QStringLiteral("bad pages-3 broken-3")) } << 1
        << QStringLiteral("下一页未能打开：%1，服务器内部错误（HTTP 500）。已加入 2 页、%2 条")
               .arg(today(QStringLiteral("bad pages-3 broken-3"), 3))
               .arg(2 * perPage)
        << 2 * perPage;
}

void tst_CliHarvest::endReasons()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, line);
    QFETCH(int, rows);
    const Run r = run(arguments);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(ownLines(r.err), QStringList { line });
    QCOMPARE(int(r.out.count('\n')), rows);
}

void tst_CliHarvest::signalsStopTheRun_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    QTest::newRow("SIGKILL keeps the report so far") << int(SIGKILL) << -1;
}

void tst_CliHarvest::signalsStopTheRun()
{
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);
    // Page 2 never completes: the run waits there, page 1 taken.
    const QString reportPath
        = m_dir.filePath(QStringLiteral("signal-%1.txt").arg(QString::number(signalNumber)));
    QProcess process;
    start(process,
        { QStringLiteral("--all"), QStringLiteral("--pause"), QStringLiteral("0"),
            QStringLiteral("--report"), reportPath, today(QStringLiteral("sig pages-3 hang-2")) });
    QVERIFY(process.waitForStarted());
    const int perPage = LiteratureSite::TodayResultsPerPage - 1;
    // Streamed: the first page's rows are in the file while the run goes on.
    QVERIFY(runUntil([&] { return lineCount(reportPath) == perPage; }, 60000));
    QTest::qWait(300);
    QCOMPARE(process.state(), QProcess::Running);
    const QList<qint64> engine = descendantsOf(process.processId());
    QVERIFY(!engine.isEmpty());

    ::kill(pid_t(process.processId()), signalNumber);
    const Run r = finish(process);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(lineCount(reportPath), perPage);
    if (signalNumber == SIGKILL)
        return; // its engine processes end when they notice
    QCOMPARE(
        ownLines(r.err), QStringList { QStringLiteral("已停止。已加入 1 页、%1 条").arg(perPage) });
    // No browser process is left behind.
    for (const qint64 pid : engine)
        QVERIFY2(processGone(pid), qPrintable(QString::number(pid)));
}

void tst_CliHarvest::crashedRenderer()
{
    // Page 2 answers slowly; its renderer is killed while it loads.
    const QString reportPath = m_dir.filePath(QStringLiteral("crash-report.txt"));
    QProcess process;
    start(process,
        { QStringLiteral("--all"), QStringLiteral("--pause"), QStringLiteral("0"),
            QStringLiteral("--report"), reportPath,
            today(QStringLiteral("crash pages-3 slow-2")) });
    QVERIFY(process.waitForStarted());
    QVERIFY(runUntil([&] { return lineCount(reportPath) > 0; }, 60000));
    const QList<qint64> renderers = descendantsOf(process.processId(), 2);
    QVERIFY(!renderers.isEmpty());
    for (const qint64 pid : renderers)
        ::kill(pid_t(pid), SIGKILL);
    const Run r = finish(process);
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = ownLines(r.err);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("页面渲染进程崩溃：")), r.err.constData());
    QCOMPARE(lineCount(reportPath), LiteratureSite::TodayResultsPerPage - 1);
}

void tst_CliHarvest::reportHoldsNoPasswordsOrControls()
{
    // A title with an escape sequence and U+0001, and an address with a
    // password, whose relative links take it along.
    m_server.route("/controls",
        FixtureServer::Response::ok("<html><body><ol id=\"results-list\"><li>"
                                    "<a href=\"/article/x\">Red \x1b[31mtitle\x01 end</a>"
                                    "<a href=\"/content/pdf/c.pdf\">Download PDF</a></li>"
                                    "</ol></body></html>",
            "text/html"));
    const QString withPassword
        = QStringLiteral("http://reader:secret@127.0.0.1:%1/controls").arg(m_server.port());
    const Run r = run({ withPassword });
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(!r.out.contains("secret") && !r.err.contains("secret"), r.out.constData());
    QVERIFY(!r.out.contains('\x1b') && !r.out.contains('\x01'));
    QCOMPARE(r.out,
        QByteArray("Red \\x1b[31mtitle\\x01 end\tpdf\t\t\t")
            + url(QStringLiteral("/content/pdf/c.pdf")).toUtf8() + '\t'
            + url(QStringLiteral("/controls")).toUtf8() + '\n');

    // A failure names the address without its password.
    const Run failed = run(
        { QStringLiteral("http://reader:secret@127.0.0.1:%1/nothing-here").arg(m_server.port()) });
    QCOMPARE(failed.exitCode, 1);
    QVERIFY(!failed.err.contains("secret"));
    const QString expected
        = url(QStringLiteral("/nothing-here")) + QStringLiteral("，找不到该地址（HTTP 404）");
    QVERIFY2(QString::fromUtf8(failed.err).contains(expected), failed.err.constData());
}

void tst_CliHarvest::emptyTitlesKeepTheirReferer()
{
    m_server.route("/dots",
        FixtureServer::Response::ok("<html><body><ol id=\"results-list\">"
                                    "<li><a href=\"/a\">..</a><a href=\"/content/pdf/one.pdf\">"
                                    "Download PDF</a></li>"
                                    "<li><a href=\"/b\">.</a><a href=\"/content/pdf/two.pdf\">"
                                    "Download PDF</a></li></ol></body></html>",
            "text/html"));
    const QString folder = m_dir.filePath(QStringLiteral("dots"));
    m_server.clearLog();
    const Run r = run({ QStringLiteral("--download"), QStringLiteral("--to"), folder,
        QStringLiteral("--method"), QStringLiteral("1"), url(QStringLiteral("/dots")) });
    QCOMPARE(r.exitCode, 0);
    // Named from their addresses.
    QVERIFY2(QFile::exists(QDir(folder).filePath(QStringLiteral("one.pdf"))),
        qPrintable(QDir(folder).entryList().join(u' ')));
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("two.pdf"))));
    int pdfs = 0;
    for (const FixtureServer::Request &request : m_server.requests()) {
        if (request.path.startsWith("/content/pdf/")) {
            ++pdfs;
            QCOMPARE(QString::fromUtf8(request.header("Referer")), url(QStringLiteral("/dots")));
        }
    }
    QCOMPARE(pdfs, 2);
}

void tst_CliHarvest::reportToAFullDiskOrClosedOutput_data()
{
    QTest::addColumn<QString>("shell"); // how standard output is set up
    QTest::addColumn<QString>("message");
    QTest::newRow("standard output on a full disk")
        << QStringLiteral("exec >/dev/full") << QStringLiteral("standard output: No space left");
    QTest::newRow("standard output closed")
        << QStringLiteral("exec >&-") << QStringLiteral("standard output: Bad file descriptor");
    QTest::newRow("report file on a full disk") << QStringLiteral(
        "set -- --report /dev/full \"$@\"") << QStringLiteral("/dev/full: No space left");
}

void tst_CliHarvest::reportToAFullDiskOrClosedOutput()
{
    QFETCH(QString, shell);
    QFETCH(QString, message);
    QProcess process;
    // sh -c SCRIPT harvest ARGS: $0 is "harvest".
    start(process,
        { QStringLiteral("-c"),
            shell
                + QStringLiteral("; exec \"%1\" \"$0\" \"$@\"")
                      .arg(QStringLiteral(QUILLMOOR_CLI_PATH)),
            today(QStringLiteral("full")) },
        true, QStringLiteral("/bin/sh"));
    const Run r = finish(process);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(
        QString::fromUtf8(r.err).contains(QStringLiteral("cannot write the report: ") + message),
        r.err.constData());
}

void tst_CliHarvest::profileInUse()
{
    // A first harvest holds the profile while it waits on a page that never
    // completes; a second one waits 5 s for it, then gives up.
    QProcess first;
    const QString reportPath = m_dir.filePath(QStringLiteral("first.txt"));
    start(first,
        { QStringLiteral("--all"), QStringLiteral("--report"), reportPath,
            today(QStringLiteral("hold pages-2 hang-1")) });
    QVERIFY(first.waitForStarted());
    QVERIFY(runUntil([&] { return QFile::exists(reportPath); }, 60000));
    QTest::qWait(500);
    const Run second = run({ today(QStringLiteral("second")) });
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.err.contains("in use by another Quillmoor process"), second.err.constData());
    QVERIFY(second.out.isEmpty());
    ::kill(pid_t(first.processId()), SIGTERM);
    QCOMPARE(finish(first).exitCode, 143);
}

void tst_CliHarvest::rootTurnsTheSandboxOff()
{
    if (::geteuid() != 0)
        QSKIP("only as root");
    const Run r = run({ url(LiteratureSite::searchPath(QStringLiteral("root"))) }, false);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err.count("the browser sandbox is turned off"), 1);
    QCOMPARE(r.out.count('\n'), LiteratureSite::ResultsPerPage - 1);
}

// quillmoor-cli hands harvest to the browser program beside it; a copy
// standing alone says what is missing instead of failing silently.
void tst_CliHarvest::withoutTheBrowserProgram()
{
    QTemporaryDir alone;
    QVERIFY(alone.isValid());
    const QString copy = alone.filePath(QStringLiteral("quillmoor-cli"));
    QVERIFY(QFile::copy(QStringLiteral(QUILLMOOR_CLI_PATH), copy));
    const Run r = run({ url(LiteratureSite::searchPath(QStringLiteral("alone"))) }, true, copy);
    QCOMPARE(r.exitCode, 1);
    const QByteArray missing
        = QFile::encodeName(alone.filePath(QStringLiteral("quillmoor-cli-browser")));
    QVERIFY2(r.err.contains(QByteArray("cannot start " + missing)), r.err.constData());
    QVERIFY(r.out.isEmpty());
}

QUILLMOOR_BROWSER_TEST_MAIN(tst_CliHarvest)
#include "tst_cli_harvest.moc"
