#include "FixtureServer.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <unistd.h>

// Runs quillmoor-cli against quillmoor-fixture-site, both as real processes.
class TestCliDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void downloadsList_data();
    void downloadsList();
    void inputFileWithTitles();
    void doiLinesFromTheGivenSite();
    void doiLinesFromTheStoredSite();
    void bibTeXReport();
    void badUsage_data();
    void badUsage();
    void helpPrintsUsage();
    void unwritableReportFailsTheRun_data();
    void unwritableReportFailsTheRun();
    void blankLinesAndControlCharactersInTitles();
    void proxyWithMethodTwoIsNoted();
    void busyServerIsAskedAgain();
    void signalStopsAndWritesReport_data();
    void signalStopsAndWritesReport();
    void aRunStoppedBySignalIsContinued_data();
    void aRunStoppedBySignalIsContinued();

private:
    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    Run runCli(
        const QStringList &arguments, const QByteArray &stdinData = {}, bool closeStdout = false);
    QProcessEnvironment cliEnvironment() const;
    static QStringList reportLines(const QByteArray &text);

    QTemporaryDir m_root;
    QTemporaryDir m_home;
    QProcess m_site;
    QString m_base;
};

QProcessEnvironment TestCliDownload::cliEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The stored settings of this run live in a folder of the test's own.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("HOME"), m_home.path());
    return env;
}

TestCliDownload::Run TestCliDownload::runCli(
    const QStringList &arguments, const QByteArray &stdinData, bool closeStdout)
{
    QProcess cli;
    cli.setProcessEnvironment(cliEnvironment());
    if (closeStdout)
        cli.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    cli.start(
        QStringLiteral(QUILLMOOR_CLI_PATH), QStringList { QStringLiteral("download") } + arguments);
    if (!cli.waitForStarted())
        return {};
    if (!stdinData.isEmpty())
        cli.write(stdinData);
    cli.closeWriteChannel();
    if (!cli.waitForFinished(60000)) {
        cli.kill();
        return {};
    }
    return { cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1,
        cli.readAllStandardOutput(), cli.readAllStandardError() };
}

QStringList TestCliDownload::reportLines(const QByteArray &text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestCliDownload::initTestCase()
{
    useTestLocations();
    QFile file(m_root.filePath(QStringLiteral("paper.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(FixtureServer::patternBytes(0, 250000));
    file.close();
    const QString portFile = m_root.filePath(QStringLiteral("port"));
    m_site.start(QStringLiteral(QUILLMOOR_FIXTURE_SITE_PATH),
        { QStringLiteral("--root"), m_root.path(), QStringLiteral("--port-file"), portFile });
    QVERIFY(m_site.waitForStarted());
    QVERIFY(m_site.waitForReadyRead(10000));
    m_base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(m_site.readLine().trimmed());
}

void TestCliDownload::cleanupTestCase()
{
    m_site.terminate();
    m_site.waitForFinished(10000);
}

void TestCliDownload::downloadsList_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("one connection")
        << QStringList { QStringLiteral("--method"), QStringLiteral("1") };
    QTest::newRow("three connections") << QStringList { QStringLiteral("--method"),
        QStringLiteral("2"), QStringLiteral("--connections"), QStringLiteral("3") };
}

void TestCliDownload::downloadsList()
{
    QFETCH(QStringList, options);
    QTemporaryDir out;
    const QString report = out.filePath(QStringLiteral("report.tsv"));
    const QString folder = out.filePath(QStringLiteral("papers"));
    QStringList args = options;
    args << QStringLiteral("--to") << folder << QStringLiteral("--report") << report
         << QStringLiteral("--policy") << QStringLiteral("rename")
         << m_base + QStringLiteral("/paper.pdf") << m_base + QStringLiteral("/chunked/70001")
         << m_base + QStringLiteral("/html/login")
         << QStringLiteral("http://reader:secret@127.0.0.1:9/unreachable.pdf")
         << QStringLiteral("http://reader:secret@bad host/x.pdf");
    const Run run = runCli(args);
    QCOMPARE(run.exitCode, 1); // two rows failed
    // One line on standard error for each failed row, without the password.
    const QStringList errors = QString::fromUtf8(run.err).split(QLatin1Char('\n'));
    const QStringList failed = errors.filter(QStringLiteral("failed:"));
    QCOMPARE(failed.size(), 2);
    QVERIFY(failed.at(0).contains(QStringLiteral(" http://127.0.0.1:9/unreachable.pdf: ")));
    QVERIFY(failed.at(1).contains(QStringLiteral(" http://bad host/x.pdf: ")));
    QVERIFY2(!run.err.contains("secret"), run.err.constData());

    QFile reportFile(report);
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    const QStringList lines
        = QString::fromUtf8(reportFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    const QString saved = folder + QLatin1Char('/');
    QCOMPARE(lines.at(0),
        QStringLiteral("paper\tpdf\t250000\t250000\t100%\t") + saved + QStringLiteral("\t3"));
    QCOMPARE(lines.at(1).section(QLatin1Char('\t'), 2, 6),
        QStringLiteral("70001\t70001\t100%\t") + saved + QStringLiteral("\t3"));
    QCOMPARE(lines.at(2).section(QLatin1Char('\t'), 1, 1), QStringLiteral("htm"));
    QVERIFY(lines.at(3).endsWith(QStringLiteral("\t4")));

    QFile paper(saved + QStringLiteral("paper.pdf"));
    QVERIFY(paper.open(QIODevice::ReadOnly));
    QCOMPARE(paper.readAll(), FixtureServer::patternBytes(0, 250000));
    QVERIFY(QFile::exists(saved + QStringLiteral("login.htm")));
    QCOMPARE(QDir(saved).entryList({ QStringLiteral(".qm-*") }, QDir::Files | QDir::Hidden),
        QStringList());
}

void TestCliDownload::inputFileWithTitles()
{
    QTemporaryDir out;
    const QByteArray input = (m_base + QStringLiteral("/paper.pdf\t标题：副标题\n") + m_base
        + QStringLiteral("/paper.pdf\tignored duplicate\n\n") + m_base
        + QStringLiteral("/close/3000\tGraphene\tplasmonics\n"))
                                 .toUtf8();
    const Run run = runCli({ QStringLiteral("--input"), QStringLiteral("-"), QStringLiteral("--to"),
                               out.path(), QStringLiteral("--report"), QStringLiteral("-") },
        input);
    QCOMPARE(run.exitCode, 0);
    const QStringList lines
        = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // the same address is one row
    QCOMPARE(lines.at(0).section(QLatin1Char('\t'), 0, 0), QStringLiteral("标题副标题"));
    QVERIFY(QFile::exists(out.filePath(QStringLiteral("标题副标题.pdf"))));
    // A tab inside a title keeps its words apart.
    QCOMPARE(lines.at(1).section(QLatin1Char('\t'), 0, 0), QStringLiteral("Graphene plasmonics"));
    QCOMPARE(QFileInfo(out.filePath(lines.at(1).section(QLatin1Char('\t'), 0, 0) + QLatin1Char('.')
                           + lines.at(1).section(QLatin1Char('\t'), 1, 1)))
                 .size(),
        3000);
}

// DOI lines become PDF addresses of the site given by --site; the CSV report
// carries the DOI, the address, the saved file and the state of each row.
void TestCliDownload::doiLinesFromTheGivenSite()
{
    QTemporaryDir out;
    const QByteArray input = QStringLiteral("10.1007/s1-test\n"
                                            "DOI:10.1007/S1-TEST\n"
                                            "https://doi.org/10.1007/s2-test\t第二篇：论文\n")
                                 .toUtf8()
        + m_base.toUtf8() + "/paper.pdf\n";
    const Run run
        = runCli({ QStringLiteral("--site"), m_base + QStringLiteral("/search?query=x"),
                     QStringLiteral("--input"), QStringLiteral("-"), QStringLiteral("--to"),
                     out.path(), QStringLiteral("--format"), QStringLiteral("csv"),
                     QStringLiteral("--report"), QStringLiteral("-") },
            input);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("\xEF\xBB\xBFtitle,doi,kind,link,source_page,file,status\r\n"));
    QStringList records = QString::fromUtf8(run.out.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(records.takeLast(), QString());
    // The same DOI in capitals is the same paper: one row.
    QCOMPARE(records.size(), 1 + 3);
    const QString first = out.filePath(QStringLiteral("10.1007_s1-test.pdf"));
    const QString second = out.filePath(QStringLiteral("第二篇论文.pdf"));
    QCOMPARE(records.at(1),
        QStringLiteral("10.1007_s1-test,10.1007/s1-test,,") + m_base
            + QStringLiteral("/content/pdf/10.1007%2Fs1-test.pdf,,") + first
            + QStringLiteral(",completed"));
    QCOMPARE(records.at(2),
        QStringLiteral("第二篇论文,10.1007/s2-test,,") + m_base
            + QStringLiteral("/content/pdf/10.1007%2Fs2-test.pdf,,") + second
            + QStringLiteral(",completed"));
    QCOMPARE(records.at(3),
        QStringLiteral("paper,,,%1/paper.pdf,,%2,completed")
            .arg(m_base, out.filePath(QStringLiteral("paper.pdf"))));
    for (const QString &path : { first, second }) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QVERIFY(file.read(5) == "%PDF-");
    }
}

// Without --site DOI lines go to the stored home page's site.
void TestCliDownload::doiLinesFromTheStoredSite()
{
    const QString ini = m_home.filePath(QStringLiteral("config/Quillmoor/Quillmoor.ini"));
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("设置/首页网址"), QString(m_base + QStringLiteral("/")));
    }
    QTemporaryDir out;
    const Run run = runCli({ QStringLiteral("--to"), out.path(), QStringLiteral("--format"),
        QStringLiteral("ris"), QStringLiteral("--report"), QStringLiteral("-"),
        QStringLiteral("doi:10.1007/978-3-540-77001-2_3") });
    QFile::remove(ini);
    QCOMPARE(run.exitCode, 0);
    const QString saved = out.filePath(QStringLiteral("10.1007_978-3-540-77001-2_3.pdf"));
    QVERIFY(QFile::exists(saved));
    QCOMPARE(QString::fromUtf8(run.out),
        QStringLiteral("TY  - GEN\r\n"
                       "TI  - 10.1007_978-3-540-77001-2_3\r\n"
                       "DO  - 10.1007/978-3-540-77001-2_3\r\n"
                       "UR  - https://doi.org/10.1007/978-3-540-77001-2_3\r\n"
                       "L1  - %1\r\n"
                       "ER  - \r\n\r\n")
            .arg(QUrl::fromLocalFile(saved).toString(QUrl::FullyEncoded)));
}

void TestCliDownload::bibTeXReport()
{
    QTemporaryDir out;
    const QString report = out.filePath(QStringLiteral("papers.bib"));
    const Run run = runCli(
        { QStringLiteral("--to"), out.path(), QStringLiteral("--format"), QStringLiteral("bibtex"),
            QStringLiteral("--report"), report, m_base + QStringLiteral("/paper.pdf\tA_title"),
            QStringLiteral("http://127.0.0.1:9/gone.pdf") });
    QCOMPARE(run.exitCode, 1);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()),
        QStringLiteral("@misc{quillmoor1,\n"
                       "  title = {A\\_title},\n"
                       "  url = {%1/paper.pdf},\n"
                       "  file = {:%2:PDF}\n"
                       "}\n\n"
                       "@misc{quillmoor2,\n"
                       "  title = {gone},\n"
                       "  url = {http://127.0.0.1:9/gone.pdf}\n"
                       "}\n\n")
            .arg(m_base, out.filePath(QStringLiteral("A_title.pdf"))));
}

void TestCliDownload::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    const QString url = QStringLiteral("http://127.0.0.1:9/x.pdf");
    QTest::newRow("method 3") << QStringList { QStringLiteral("--method"), QStringLiteral("3"),
        url };
    QTest::newRow("seven connections")
        << QStringList { QStringLiteral("--connections"), QStringLiteral("7"), url };
    QTest::newRow("unknown policy")
        << QStringList { QStringLiteral("--policy"), QStringLiteral("keep"), url };
    QTest::newRow("proxy without port")
        << QStringList { QStringLiteral("--proxy"), QStringLiteral("localhost"), url };
    QTest::newRow("unknown option") << QStringList { QStringLiteral("--fast"), url };
    QTest::newRow("no addresses") << QStringList {};
    QTest::newRow("missing input file")
        << QStringList { QStringLiteral("--input"), QStringLiteral("/nonexistent/list.txt") };
    QTest::newRow("size nan") << QStringList { QStringLiteral("--max-size"), QStringLiteral("nan"),
        url };
    QTest::newRow("size inf") << QStringList { QStringLiteral("--max-size"), QStringLiteral("inf"),
        url };
    QTest::newRow("size beyond 64-bit bytes")
        << QStringList { QStringLiteral("--max-size"), QStringLiteral("1e300"), url };
    QTest::newRow("proxy port 0") << QStringList { QStringLiteral("--proxy"),
        QStringLiteral("localhost:0"), url };
    QTest::newRow("proxy port 65536")
        << QStringList { QStringLiteral("--proxy"), QStringLiteral("localhost:65536"), url };
    QTest::newRow("proxy port not a number")
        << QStringList { QStringLiteral("--proxy"), QStringLiteral("localhost:http"), url };
    QTest::newRow("proxy with a space")
        << QStringList { QStringLiteral("--proxy"), QStringLiteral("local host:8080"), url };
    QTest::newRow("folder is a regular file") << QStringList { QStringLiteral("--to"),
        m_root.filePath(QStringLiteral("paper.pdf")), url };
    QTest::newRow("folder below a regular file") << QStringList { QStringLiteral("--to"),
        m_root.filePath(QStringLiteral("paper.pdf/sub")), url };
    QTest::newRow("line break in referer") << QStringList { QStringLiteral("--referer"),
        QStringLiteral("http://a/\r\nX-Injected: 1"), url };
    QTest::newRow("tab in referer")
        << QStringList { QStringLiteral("--referer"), QStringLiteral("http://a/\tb"), url };
    QTest::newRow("report in a missing folder") << QStringList { QStringLiteral("--report"),
        m_root.filePath(QStringLiteral("missing/report.tsv")), url };
    QTest::newRow("report names a folder")
        << QStringList { QStringLiteral("--report"), m_root.path(), url };
    QTest::newRow("unknown report format")
        << QStringList { QStringLiteral("--format"), QStringLiteral("xml"), url };
    QTest::newRow("site not http") << QStringList { QStringLiteral("--site"),
        QStringLiteral("ftp://127.0.0.1/"), QStringLiteral("10.1007/s1") };
    QTest::newRow("site without a host")
        << QStringList { QStringLiteral("--site"), QStringLiteral("/content/"), url };
    QTest::newRow("site not an address") << QStringList { QStringLiteral("--site"),
        QStringLiteral("http://a b/"), QStringLiteral("10.1007/s1") };
}

void TestCliDownload::badUsage()
{
    QFETCH(QStringList, args);
    const Run run = runCli(args);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY(run.out.isEmpty());
}

void TestCliDownload::helpPrintsUsage()
{
    const Run run = runCli({ QStringLiteral("--help") });
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("usage: quillmoor-cli download"));
    QVERIFY(run.out.contains("--max-size MB"));
    QVERIFY(run.err.isEmpty());
}

void TestCliDownload::unwritableReportFailsTheRun_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("closeStdout");
    QTest::newRow("full device") << QStringLiteral("/dev/full") << false;
    QTest::newRow("standard output closed") << QStringLiteral("-") << true;
}

void TestCliDownload::unwritableReportFailsTheRun()
{
    QFETCH(QString, report);
    QFETCH(bool, closeStdout);
    QTemporaryDir out;
    const Run run = runCli({ QStringLiteral("--to"), out.path(), QStringLiteral("--report"), report,
                               m_base + QStringLiteral("/paper.pdf") },
        {}, closeStdout);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("cannot write the report"), run.err.constData());
    // The download itself was done, and nothing else received the report.
    QCOMPARE(QFileInfo(out.filePath(QStringLiteral("paper.pdf"))).size(), 250000);
}

void TestCliDownload::blankLinesAndControlCharactersInTitles()
{
    QTemporaryDir out;
    const QString paper = m_base + QStringLiteral("/paper.pdf");
    const QString input = QStringLiteral("\t\n\u00a0\n\u3000\r\n \u2003 \n\u3000") + paper
        + QStringLiteral("\tA\vtitle\x1b[0m\x07 with\u00a0controls\u3000\r\n\n");
    const Run run = runCli({ QStringLiteral("--input"), QStringLiteral("-"), QStringLiteral("--to"),
                               out.path(), QStringLiteral("--report"), QStringLiteral("-") },
        input.toUtf8());
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = reportLines(run.out);
    QCOMPARE(lines.size(), 1); // the white-space lines made no rows
    const QStringList fields = lines.at(0).split(QLatin1Char('\t'));
    QCOMPARE(fields.size(), 7);
    QCOMPARE(fields.at(0), QStringLiteral("Atitle[0m with\u00a0controls"));
    QCOMPARE(QFileInfo(out.filePath(fields.at(0) + QStringLiteral(".pdf"))).size(), 250000);
}

void TestCliDownload::proxyWithMethodTwoIsNoted()
{
    QTemporaryDir out;
    const Run run = runCli({ QStringLiteral("--method"), QStringLiteral("2"),
        QStringLiteral("--proxy"), QStringLiteral("127.0.0.1:9"), QStringLiteral("--to"),
        out.path(), m_base + QStringLiteral("/paper.pdf") });
    QCOMPARE(run.exitCode, 0); // method 2 went directly
    QVERIFY2(run.err.contains("proxy serves method 1 only"), run.err.constData());
}

void TestCliDownload::busyServerIsAskedAgain()
{
    QTemporaryDir out;
    const QString report = out.filePath(QStringLiteral("report.tsv"));
    const QString busy = m_base + QStringLiteral("/busy/2/4000");
    const QString later = m_base + QStringLiteral("/later/600");
    const Run run = runCli({ QStringLiteral("--method"), QStringLiteral("1"),
        QStringLiteral("--interval"), QStringLiteral("0"), QStringLiteral("--to"), out.path(),
        QStringLiteral("--report"), report, busy, later, m_base + QStringLiteral("/paper.pdf") });
    QCOMPARE(run.exitCode, 1); // the row asked to wait 600 s failed
    const QStringList errors = QString::fromUtf8(run.err).split(QLatin1Char('\n'));
    const QString waiting = QStringLiteral("quillmoor-cli download: ") + busy
        + QStringLiteral(": 服务器繁忙，0 秒后重试（HTTP 503）");
    QCOMPARE(errors.count(waiting), 2);
    const QStringList tooLong = errors.filter(QStringLiteral("quillmoor-cli download: ") + later
        + QStringLiteral(": 服务器要求 600 秒后再试，即 "));
    QCOMPARE(tooLong.size(), 1);
    QVERIFY(tooLong.at(0).endsWith(QStringLiteral("之后（HTTP 429）")));
    QCOMPARE(errors.filter(QStringLiteral("failed: ") + later).size(), 1);

    QFile reportFile(report);
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    const QStringList lines = reportLines(reportFile.readAll());
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("4000\tpdf\t4000\t4000\t100%\t")),
        qPrintable(lines.at(0)));
    QVERIFY(lines.at(0).endsWith(QStringLiteral("\t3")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral("\t4")));
    QVERIFY(lines.at(2).endsWith(QStringLiteral("\t3")));
}

void TestCliDownload::signalStopsAndWritesReport_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("method");
    QTest::newRow("SIGINT, one connection") << int(SIGINT) << QStringLiteral("1");
    QTest::newRow("SIGTERM, one connection") << int(SIGTERM) << QStringLiteral("1");
    QTest::newRow("SIGINT, several connections") << int(SIGINT) << QStringLiteral("2");
    QTest::newRow("SIGTERM, several connections") << int(SIGTERM) << QStringLiteral("2");
}

void TestCliDownload::signalStopsAndWritesReport()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, method);
    // A server of this test process that trickles a large body, so the first
    // row is surely under way when the signal comes.
    FixtureServer server;
    FixtureServer::Response slow = FixtureServer::Response::pattern(5000000, "application/pdf");
    slow.trickleBytes = 1024;
    slow.trickleIntervalMs = 50;
    server.route("/slow.pdf", slow);
    server.route("/next.pdf", FixtureServer::Response::pattern(1000, "application/pdf"));
    QVERIFY(server.listen());
    QSignalSpy requests(&server, &FixtureServer::requestReceived);

    QTemporaryDir out;
    const QString report = out.filePath(QStringLiteral("report.tsv"));
    const QString folder = out.filePath(QStringLiteral("papers"));
    QProcess cli;
    cli.setProcessEnvironment(cliEnvironment());
    cli.start(QStringLiteral(QUILLMOOR_CLI_PATH),
        { QStringLiteral("download"), QStringLiteral("--method"), method,
            QStringLiteral("--connections"), QStringLiteral("1"), QStringLiteral("--to"), folder,
            QStringLiteral("--report"), report, server.urlText(QStringLiteral("/slow.pdf")),
            server.urlText(QStringLiteral("/next.pdf")) });
    QVERIFY(cli.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(requests.size() >= 1, 20000);
    QTest::qWait(200); // some body bytes arrive
    const qint64 pid = cli.processId();
    QVERIFY2(pid > 0 && cli.state() == QProcess::Running, cli.readAllStandardError().constData());
    QCOMPARE(::kill(pid_t(pid), signalNumber), 0);
    QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 10000);
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 128 + signalNumber);

    QFile reportFile(report);
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    const QStringList lines = reportLines(reportFile.readAll());
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(QStringLiteral("\t4")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).endsWith(QStringLiteral("\t1")), qPrintable(lines.at(1)));
    const QByteArray err = cli.readAllStandardError();
    const QByteArray failedLine
        = QByteArray("failed: ") + server.urlText(QStringLiteral("/slow.pdf")).toUtf8();
    QVERIFY2(err.contains(failedLine), err.constData());
    QCOMPARE(QDir(folder).entryList({ QStringLiteral(".qm-*") }, QDir::Files | QDir::Hidden),
        QStringList());
    server.stop();
}

void TestCliDownload::aRunStoppedBySignalIsContinued_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("one connection") << QStringLiteral("1");
    QTest::newRow("several connections") << QStringLiteral("2");
}

// SIGTERM in the middle of a body keeps what came as a hidden part; the next
// run asks only for the rest.
void TestCliDownload::aRunStoppedBySignalIsContinued()
{
    QFETCH(QString, method);
    const QByteArray body = FixtureServer::patternBytes(0, 3000000);
    FixtureServer server;
    server.route("/paper.pdf", [&body](const FixtureServer::Request &request) {
        const QByteArray range = request.header("Range");
        if (range.startsWith("bytes=") && request.header("If-Range") == "\"v1\"") {
            const qint64 from = range.mid(6).chopped(1).toLongLong();
            FixtureServer::Response rest
                = FixtureServer::Response::status(206, "Partial Content", body.mid(from));
            rest.headers.clear();
            rest.withHeader("Content-Type", "application/pdf")
                .withHeader("ETag", "\"v1\"")
                .withHeader("Content-Range",
                    "bytes " + QByteArray::number(from) + '-' + QByteArray::number(body.size() - 1)
                        + '/' + QByteArray::number(body.size()));
            return rest;
        }
        FixtureServer::Response slow = FixtureServer::Response::ok(body, "application/pdf");
        slow.withHeader("ETag", "\"v1\"");
        slow.trickleBytes = 4096;
        slow.trickleIntervalMs = 20;
        return slow;
    });
    QVERIFY(server.listen());
    QSignalSpy requests(&server, &FixtureServer::requestReceived);

    QTemporaryDir out;
    const QString folder = out.filePath(QStringLiteral("papers"));
    const QStringList args { QStringLiteral("--method"), method, QStringLiteral("--to"), folder,
        QStringLiteral("--report"), out.filePath(QStringLiteral("report.tsv")),
        server.urlText(QStringLiteral("/paper.pdf")) };
    QProcess cli;
    cli.setProcessEnvironment(cliEnvironment());
    cli.start(
        QStringLiteral(QUILLMOOR_CLI_PATH), QStringList { QStringLiteral("download") } + args);
    QVERIFY(cli.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(requests.size() >= 1, 20000);
    QTest::qWait(300); // some body bytes arrive
    QCOMPARE(::kill(pid_t(cli.processId()), SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 10000);
    QCOMPARE(cli.exitCode(), 128 + SIGTERM);

    const QStringList parts = QDir(folder).entryList(
        { QStringLiteral(".quillmoor-*.part") }, QDir::Files | QDir::Hidden);
    QCOMPARE(parts.size(), 1);
    const qint64 kept = QFileInfo(folder + QLatin1Char('/') + parts.first()).size();
    QVERIFY(kept > 0 && kept < body.size());
    QVERIFY(QFileInfo::exists(folder + QLatin1Char('/') + parts.first() + QStringLiteral(".json")));

    // The server lives in this process: the second run is awaited with the
    // event loop running.
    server.clearLog();
    QProcess again;
    again.setProcessEnvironment(cliEnvironment());
    again.start(
        QStringLiteral(QUILLMOOR_CLI_PATH), QStringList { QStringLiteral("download") } + args);
    QVERIFY(again.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(again.state(), QProcess::NotRunning, 30000);
    QVERIFY2(again.exitCode() == 0, again.readAllStandardError().constData());
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().header("Range"), "bytes=" + QByteArray::number(kept) + '-');
    const QStringList files = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(files.size(), 1);
    QCOMPARE(readFile(folder + QLatin1Char('/') + files.first()), body);
    server.stop();
}

QTEST_GUILESS_MAIN(TestCliDownload)
#include "tst_cli_download.moc"
