#include "DownloadTestRig.h"
#include "common/RetryWait.h"
#include "common/SafeFiles.h"
#include "download/DownloadList.h"
#include "download/Downloader.h"
#include "download/FileTypeDetection.h"
#include "download/SavedFileNaming.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Response = FixtureServer::Response;
using BodyMode = FixtureServer::BodyMode;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kGoodPdf = "%PDF-1.4 the good paper";
const QByteArray kPage
    = "<html><head><title>Sign in</title></head><body>log in</body></html>" + QByteArray(200, ' ');

// Every entry of a folder, links included, hidden files included.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A data table of one column, the transfer method: a row for each.
void addMethods()
{
    QTest::addColumn<int>("method");
    QTest::newRow("method 1") << 1;
    QTest::newRow("method 2") << 2;
}

} // namespace

class TestDownloadSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { useTestLocations(); }
    void anErrorPageNeverReplacesAFile_data();
    void anErrorPageNeverReplacesAFile();
    void aLoginPageWithAnErrorStatusStillLogsIn_data();
    void aLoginPageWithAnErrorStatusStillLogsIn();
    void aBodyOfAnotherTypeKeepsTheEarlierFile_data();
    void aBodyOfAnotherTypeKeepsTheEarlierFile();
    void anEmptyBodyNeverReplacesAFile_data();
    void anEmptyBodyNeverReplacesAFile();
    void everyCheckEndsBeforeTheFileIsPlaced_data();
    void everyCheckEndsBeforeTheFileIsPlaced();
    void aCutOffPartNeverReplacesAFile();
    void nothingIsWrittenThroughALink_data();
    void nothingIsWrittenThroughALink();
    void typeCorrectionNeverWritesThroughALink_data();
    void typeCorrectionNeverWritesThroughALink();
    void aPlaceholderOfADeadProcessIsNotAFile_data();
    void aPlaceholderOfADeadProcessIsNotAFile();
    void aPlaceholderHeldByAnotherProcessReservesItsName();
    void aKilledRunLeavesNoFileThatCountsAsOne();
    void aFailedTransferLeavesNothingAtItsPath_data();
    void aFailedTransferLeavesNothingAtItsPath();
    void aNameTakenMeanwhileIsNeverReplaced();
    void method2GivesUpAfter120SecondsWithoutAByte();
    void aSavedFileGetsTheModeOfANewFile_data();
    void aSavedFileGetsTheModeOfANewFile();
    void encodedBodiesAreSavedDecoded_data();
    void encodedBodiesAreSavedDecoded();
    void credentialsNeverLeaveTheirHost_data();
    void credentialsNeverLeaveTheirHost();
};

void TestDownloadSafety::anErrorPageNeverReplacesAFile_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("status");
    for (int method : { 1, 2 }) {
        for (int status : { 404, 429, 500, 503 })
            QTest::addRow("method %d, HTTP %d", method, status) << method << status;
    }
}

void TestDownloadSafety::anErrorPageNeverReplacesAFile()
{
    QFETCH(int, method);
    QFETCH(int, status);
    DownloadTestRig rig;
    rig.options().policy = DuplicatePolicy::Overwrite;
    rig.server.route(
        "/p", Response::status(status, "Error", kPage).withHeader("Content-Type", "text/html"));
    rig.addRow(u"/p"_s, u"p"_s, u"pdf"_s);
    QVERIFY(writeFile(rig.path(u"p.pdf"_s), kGoodPdf));
    QVERIFY(rig.runWaitingRows(method));
    const DownloadItem &item = rig.list().at(0);
    QCOMPARE(item.StatusCode, Status::Failed);
    QCOMPARE(item.Size, StatusText::DownloadFailed);
    // A busy answer is asked twice more before the row gives up.
    const bool busy = IsRetryableStatus(status);
    QCOMPARE(item.FailureReason,
        busy ? RetryText::gaveUp(status, 3) : u"HTTP "_s + QString::number(status));
    QCOMPARE(item.Type, u"pdf"_s);
    QCOMPARE(readFile(rig.path(u"p.pdf"_s)), kGoodPdf);
    QCOMPARE(entries(rig.folder()), QStringList { u"p.pdf"_s });
    // Each read is refused at once: no fallback request for an error status.
    QCOMPARE(rig.server.requestCount("/p"), busy ? 3 : 1);
}

void TestDownloadSafety::aLoginPageWithAnErrorStatusStillLogsIn_data()
{
    addMethods();
}

void TestDownloadSafety::aLoginPageWithAnErrorStatusStillLogsIn()
{
    QFETCH(int, method);
    DownloadTestRig rig;
    rig.options().autoLogin = true;
    rig.options().sound = true;
    int logins = 0;
    rig.single().setAutoLoginHook([&] { ++logins; });
    rig.multi().setAutoLoginHook([&] { ++logins; });
    rig.server.route("/p",
        Response::status(401, "Unauthorized", kPage)
            .withHeader("Content-Type", "text/html; charset=utf-8"));
    rig.addRow(u"/p"_s, u"p"_s, u"pdf"_s);
    QVERIFY(rig.runWaitingRows(method));
    QCOMPARE(rig.list().at(0).StatusCode, Status::Failed);
    QVERIFY(rig.waitUntil([&] { return logins == 1; }));
    QCOMPARE(rig.player.played, (QList<int> { 101, 103 }));
    QCOMPARE(entries(rig.folder()), QStringList());
}

void TestDownloadSafety::aBodyOfAnotherTypeKeepsTheEarlierFile_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<DuplicatePolicy>("policy");
    for (int method : { 1, 2 }) {
        QTest::addRow("method %d, overwrite", method) << method << DuplicatePolicy::Overwrite;
        QTest::addRow("method %d, skip", method) << method << DuplicatePolicy::Skip;
    }
}

// A login page answered where a PDF stood: saved under its own name.
void TestDownloadSafety::aBodyOfAnotherTypeKeepsTheEarlierFile()
{
    QFETCH(int, method);
    QFETCH(DuplicatePolicy, policy);
    DownloadTestRig rig;
    rig.options().policy = policy;
    // Octet-stream: the headers name no type, only the bytes tell.
    rig.server.route("/p", Response::ok(kPage));
    // Under skip the row's own type must be absent, or the row is skipped:
    // the answer's type is what finds the earlier file.
    const QString rowType = policy == DuplicatePolicy::Skip ? u"xxx"_s : u"pdf"_s;
    rig.addRow(u"/p"_s, u"p"_s, rowType);
    QVERIFY(writeFile(rig.path(u"p.pdf"_s), kGoodPdf));
    QVERIFY(writeFile(rig.path(u"p.htm"_s), "an earlier page"));
    QVERIFY(rig.runWaitingRows(method));
    const DownloadItem &item = rig.list().at(0);
    QCOMPARE(item.StatusCode, Status::Completed);
    QCOMPARE(readFile(rig.path(u"p.pdf"_s)), kGoodPdf);
    // A corrected type never replaces what stands under the new name.
    QCOMPARE(item.Type, u"htm"_s);
    QCOMPARE(item.Name, u"p[0001]"_s);
    QCOMPARE(readFile(rig.path(u"p.htm"_s)), QByteArray("an earlier page"));
    QCOMPARE(readFile(rig.path(u"p[0001].htm"_s)), kPage);
    QCOMPARE(partFiles(rig.folder()), QStringList());
}

void TestDownloadSafety::anEmptyBodyNeverReplacesAFile_data()
{
    addMethods();
}

void TestDownloadSafety::anEmptyBodyNeverReplacesAFile()
{
    QFETCH(int, method);
    DownloadTestRig rig;
    rig.options().policy = DuplicatePolicy::Overwrite;
    rig.server.route("/p", Response::ok(QByteArray()));
    rig.addRow(u"/p"_s, u"p"_s, u"pdf"_s);
    QVERIFY(writeFile(rig.path(u"p.pdf"_s), kGoodPdf));
    QVERIFY(rig.runWaitingRows(method));
    QCOMPARE(rig.list().at(0).StatusCode, Status::Failed);
    QCOMPARE(rig.list().at(0).FailureReason, u"empty body"_s);
    QCOMPARE(readFile(rig.path(u"p.pdf"_s)), kGoodPdf);
    QCOMPARE(entries(rig.folder()), QStringList { u"p.pdf"_s });
}

void TestDownloadSafety::everyCheckEndsBeforeTheFileIsPlaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("two different Content-Length headers") << u"two sizes"_s;
    QTest::newRow("more bytes than announced") << u"excess"_s;
    QTest::newRow("fewer bytes than announced") << u"short"_s;
}

void TestDownloadSafety::everyCheckEndsBeforeTheFileIsPlaced()
{
    QFETCH(QString, kind);
    DownloadTestRig rig;
    rig.options().policy = DuplicatePolicy::Overwrite;
    Response response = Response::pattern(3000);
    if (kind == u"two sizes") {
        response.mode = BodyMode::CloseDelimited;
        response.withHeader("Content-Length", "3000").withHeader("Content-Length", "1000");
    } else if (kind == u"excess") {
        response.announcedLength = 1000;
    } else {
        response.announcedLength = 9000;
    }
    rig.server.route("/p", response);
    rig.addRow(u"/p"_s, u"p"_s, u"pdf"_s);
    QVERIFY(writeFile(rig.path(u"p.pdf"_s), kGoodPdf));
    QVERIFY(rig.runWaitingRows(2));
    QCOMPARE(rig.list().at(0).StatusCode, Status::Failed);
    QVERIFY(!rig.list().at(0).FailureReason.isEmpty());
    QCOMPARE(readFile(rig.path(u"p.pdf"_s)), kGoodPdf);
    QCOMPARE(entries(rig.folder()), QStringList { u"p.pdf"_s });
}

// Too large and never announced: the part received is dropped.
void TestDownloadSafety::aCutOffPartNeverReplacesAFile()
{
    DownloadTestRig rig;
    rig.options().policy = DuplicatePolicy::Overwrite;
    rig.options().maxFileSizeMB = 0.01;
    rig.server.route("/p", Response::pattern(50000).withMode(BodyMode::Chunked));
    rig.addRow(u"/p"_s, u"p"_s, u"pdf"_s);
    QVERIFY(writeFile(rig.path(u"p.pdf"_s), kGoodPdf));
    QVERIFY(rig.runWaitingRows(1));
    QCOMPARE(rig.list().at(0).StatusCode, Status::Completed);
    QCOMPARE(rig.list().at(0).Percent, StatusText::LargeFileSkipped);
    QCOMPARE(readFile(rig.path(u"p.pdf"_s)), kGoodPdf);
    QCOMPARE(entries(rig.folder()), QStringList { u"p.pdf"_s });
}

void TestDownloadSafety::nothingIsWrittenThroughALink_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<DuplicatePolicy>("policy");
    QTest::addColumn<QStringList>("after");
    for (int method : { 1, 2 }) {
        QTest::addRow("method %d, skip", method)
            << method << DuplicatePolicy::Skip << QStringList { u"s.pdf"_s };
        QTest::addRow("method %d, rename", method)
            << method << DuplicatePolicy::Rename << QStringList { u"s.pdf"_s, u"s[001].pdf"_s };
        QTest::addRow("method %d, overwrite", method)
            << method << DuplicatePolicy::Overwrite << QStringList { u"s.pdf"_s };
    }
}

// A dangling link at the target counts as a file and is never followed.
void TestDownloadSafety::nothingIsWrittenThroughALink()
{
    QFETCH(int, method);
    QFETCH(DuplicatePolicy, policy);
    QFETCH(QStringList, after);
    DownloadTestRig rig;
    rig.options().policy = policy;
    const QString outside = rig.folder() + u"../outside"_s;
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QFile::link(u"../outside/new.pdf"_s, rig.path(u"s.pdf"_s)));
    rig.server.route("/s", Response::pattern(5000));
    rig.addRow(u"/s"_s, u"s"_s, u"pdf"_s);
    QVERIFY(rig.runWaitingRows(method));
    QCOMPARE(entries(outside), QStringList());
    QCOMPARE(entries(rig.folder()), after);
    const QFileInfo link(rig.path(u"s.pdf"_s));
    if (policy == DuplicatePolicy::Overwrite) {
        // The link itself was replaced by the file.
        QVERIFY(!link.isSymLink());
        QCOMPARE(readFile(rig.path(u"s.pdf"_s)), FixtureServer::patternBytes(0, 5000));
    } else {
        QVERIFY(link.isSymLink());
    }
    if (policy == DuplicatePolicy::Rename)
        QCOMPARE(readFile(rig.path(u"s[001].pdf"_s)), FixtureServer::patternBytes(0, 5000));
    if (policy == DuplicatePolicy::Skip)
        QCOMPARE(rig.list().at(0).Percent, StatusText::ExistsSkipped);
}

void TestDownloadSafety::typeCorrectionNeverWritesThroughALink_data()
{
    addMethods();
}

void TestDownloadSafety::typeCorrectionNeverWritesThroughALink()
{
    QFETCH(int, method);
    DownloadTestRig rig;
    const QString outside = rig.folder() + u"../outside"_s;
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QFile::link(u"../outside/z.htm"_s, rig.path(u"z.htm"_s)));
    rig.server.route("/z", Response::ok(kPage));
    rig.addRow(u"/z"_s, u"z"_s, u"pdf"_s);
    QVERIFY(rig.runWaitingRows(method));
    QCOMPARE(entries(outside), QStringList());
    QCOMPARE(rig.list().at(0).Name, u"z[0001]"_s);
    QCOMPARE(rig.list().at(0).Type, u"htm"_s);
    QCOMPARE(readFile(rig.path(u"z[0001].htm"_s)), kPage);
    QCOMPARE(entries(rig.folder()), (QStringList { u"z.htm"_s, u"z[0001].htm"_s }));

    // The menu's correction of a saved file keeps away from links too.
    QVERIFY(writeFile(rig.path(u"y.pdf"_s), kPage));
    QVERIFY(QFile::link(u"../outside/y.htm"_s, rig.path(u"y.htm"_s)));
    DownloadItem row;
    row.Folder = rig.folder();
    row.Name = u"y"_s;
    row.Type = u"pdf"_s;
    QVERIFY(CorrectFileType(row));
    QCOMPARE(row.Name, u"y[0001]"_s);
    QCOMPARE(readFile(rig.path(u"y[0001].htm"_s)), kPage);
    QCOMPARE(entries(outside), QStringList());
}

void TestDownloadSafety::aPlaceholderOfADeadProcessIsNotAFile_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<DuplicatePolicy>("policy");
    for (int method : { 1, 2 }) {
        QTest::addRow("method %d, skip", method) << method << DuplicatePolicy::Skip;
        QTest::addRow("method %d, rename", method) << method << DuplicatePolicy::Rename;
    }
}

// Two bytes 01 00 nobody holds: what a killed transfer left behind.
void TestDownloadSafety::aPlaceholderOfADeadProcessIsNotAFile()
{
    QFETCH(int, method);
    QFETCH(DuplicatePolicy, policy);
    DownloadTestRig rig;
    rig.options().policy = policy;
    QVERIFY(writeFile(rig.path(u"p.pdf"_s), QByteArray(kPlaceholderBytes, 2)));
    QVERIFY(writeFile(rig.path(u"q.pdf"_s), QByteArray(kPlaceholderBytes, 2)));
    QVERIFY(!NameTaken(rig.path(u"p.pdf"_s)));
    rig.server.route("/p", Response::pattern(4000));
    rig.addRow(u"/p"_s, u"p"_s, u"pdf"_s);
    QVERIFY(rig.runWaitingRows(method));
    QCOMPARE(rig.list().at(0).StatusCode, Status::Completed);
    QCOMPARE(rig.list().at(0).Name, u"p"_s);
    QCOMPARE(readFile(rig.path(u"p.pdf"_s)), FixtureServer::patternBytes(0, 4000));
    // Two bytes that are not a placeholder are a file like any other.
    QVERIFY(writeFile(rig.path(u"r.pdf"_s), "\x02\x00"));
    QVERIFY(NameTaken(rig.path(u"r.pdf"_s)));
    QVERIFY(!NameTaken(rig.path(u"q.pdf"_s)));
}

void TestDownloadSafety::aPlaceholderHeldByAnotherProcessReservesItsName()
{
    DownloadTestRig rig;
    const QString path = rig.path(u"p.pdf"_s);
    QVERIFY(writeFile(path, QByteArray(kPlaceholderBytes, 2)));
    // Another process runs a transfer into p.pdf: it holds the placeholder.
    QProcess other;
    // The shell locks the file and becomes the sleeper, which keeps the lock.
    // It says so only once flock(1) has exited: until then flock also holds
    // the lock, and would keep it for a moment after the shell is killed.
    other.start(u"sh"_s,
        { u"-c"_s, u"exec 9<\"$0\"; flock --exclusive 9 && echo locked && exec sleep 60"_s, path });
    QVERIFY(other.waitForStarted());
    QByteArray said;
    QVERIFY(rig.waitUntil([&] {
        said += other.readAllStandardOutput();
        return said.contains("locked");
    }));
    QVERIFY(NameTaken(path));
    DownloadOptions options;
    options.policy = DuplicatePolicy::Rename;
    QString name;
    QCOMPARE(
        重命名保存路径(rig.folder(), u"p"_s, u"pdf"_s, options, &name), rig.path(u"p[001].pdf"_s));
    QVERIFY(!NameReservations::reserve(path));
    other.kill();
    other.waitForFinished();
    // It died: its placeholder is no file any more (once the flock child,
    // which shares the locked descriptor, has exited as well).
    QVERIFY(rig.waitUntil([&] { return !NameTaken(path); }));
    QVERIFY(NameReservations::reserve(path));
    QVERIFY(NameTaken(path));
    QCOMPARE(readFile(path), QByteArray(kPlaceholderBytes, 2));
    NameReservations::release(path);
    QVERIFY(!QFileInfo::exists(path));
}

// A run killed mid-transfer: its placeholder stays, but no partial body and
// no temporary file, and the next run with the skip policy fetches the paper.
void TestDownloadSafety::aKilledRunLeavesNoFileThatCountsAsOne()
{
    DownloadTestRig rig;
    QTemporaryDir home;
    bool hang = true;
    rig.server.route("/paper.pdf", [&](const FixtureServer::Request &) {
        Response response = Response::pattern(50000);
        if (hang)
            response.stallAfterBytes = 20000;
        return response;
    });
    const QString target = rig.path(u"paper.pdf"_s);
    auto startCli = [&](QProcess &cli) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        env.insert(u"HOME"_s, home.path());
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(QUILLMOOR_CLI_PATH),
            { u"download"_s, u"--method"_s, u"2"_s, u"--policy"_s, u"skip"_s, u"--interval"_s,
                u"0"_s, u"--to"_s, rig.folder(), u"--report"_s, home.filePath(u"report"_s),
                rig.server.urlText(u"/paper.pdf"_s) });
        return cli.waitForStarted();
    };

    QProcess first;
    QVERIFY(startCli(first));
    QVERIFY(rig.waitUntil([&] { return rig.server.requestCount("/paper.pdf") == 1; }));
    QVERIFY(rig.waitUntil([&] { return NameTaken(target); }));
    first.kill();
    QVERIFY(first.waitForFinished());
    QCOMPARE(readFile(target), QByteArray(kPlaceholderBytes, 2));
    QCOMPARE(entries(rig.folder()), QStringList { u"paper.pdf"_s });
    QVERIFY(!NameTaken(target));

    hang = false;
    QProcess second;
    QVERIFY(startCli(second));
    QVERIFY(rig.waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(readFile(target), FixtureServer::patternBytes(0, 50000));
    QCOMPARE(entries(rig.folder()), QStringList { u"paper.pdf"_s });
}

void TestDownloadSafety::aFailedTransferLeavesNothingAtItsPath_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("server error") << u"error"_s;
    QTest::newRow("connection dropped") << u"short"_s;
    QTest::newRow("stopped") << u"stop"_s;
}

void TestDownloadSafety::aFailedTransferLeavesNothingAtItsPath()
{
    QFETCH(QString, kind);
    DownloadTestRig rig;
    Response response = Response::pattern(20000);
    if (kind == u"error")
        response = Response::status(500, "Internal Server Error", "oops");
    else if (kind == u"short")
        response.announcedLength = 90000;
    else
        response.stallAfterBytes = 1000;
    rig.server.route("/p", response);
    rig.addRow(u"/p"_s, u"p"_s, u"pdf"_s);
    rig.options().method = 2;
    rig.scheduler().state().LastTransferEnd = rig.clock.nowSeconds() - 10;
    switchOnQuietly(rig.scheduler());
    rig.scheduler().schedulingPass();
    // While it runs, its name is reserved.
    QVERIFY(NameTaken(rig.path(u"p.pdf"_s)) || !rig.multi().inUse(1));
    if (kind == u"stop") {
        QVERIFY(rig.waitUntil([&] { return rig.list().at(0).Received == u"1000"_s; }));
        QVERIFY(NameTaken(rig.path(u"p.pdf"_s)));
        rig.scheduler().stop();
    }
    QVERIFY(rig.waitUntil([&] { return rig.multi().instanceCount() == 0; }));
    rig.scheduler().Timer_Down().stop();
    rig.settle();
    QCOMPARE(rig.list().at(0).StatusCode, Status::Failed);
    QCOMPARE(entries(rig.folder()), QStringList());
}

// Another process finished the same name first: its file stays, ours takes
// the next free name.
void TestDownloadSafety::aNameTakenMeanwhileIsNeverReplaced()
{
    for (int method : { 1, 2 }) {
        DownloadTestRig rig;
        rig.options().policy = DuplicatePolicy::Rename;
        const QString theirs = rig.path(u"p.pdf"_s);
        rig.server.route("/p", [&](const FixtureServer::Request &) {
            // Method 2 holds a placeholder now; the other process places
            // over it as a rename would.
            writeFile(rig.path(u"other"_s), "%PDF-1.4 theirs");
            QFile::rename(rig.path(u"other"_s), theirs + u".tmp"_s);
            ::rename(QFile::encodeName(theirs + u".tmp"_s).constData(),
                QFile::encodeName(theirs).constData());
            return Response::pattern(3000);
        });
        rig.addRow(u"/p"_s, u"p"_s, u"pdf"_s);
        QVERIFY(rig.runWaitingRows(method));
        QCOMPARE(rig.list().at(0).StatusCode, Status::Completed);
        QCOMPARE(readFile(theirs), QByteArray("%PDF-1.4 theirs"));
        QCOMPARE(rig.list().at(0).Name, u"p[001]"_s);
        QCOMPARE(readFile(rig.path(u"p[001].pdf"_s)), FixtureServer::patternBytes(0, 3000));
        QCOMPARE(partFiles(rig.folder()), QStringList());
    }
}

void TestDownloadSafety::method2GivesUpAfter120SecondsWithoutAByte()
{
    DownloadTestRig rig;
    Response response = Response::pattern(5000);
    response.stallAfterBytes = 100;
    rig.server.route("/p", response);
    rig.addRow(u"/p"_s, u"p"_s, u"pdf"_s);
    QSignalSpy ended(&rig.multi(), &MultiConnectionTransfer::connectionEnded);
    rig.multi().多线程下载(1, 0, rig.server.urlText(u"/p"_s), rig.path(u"p.pdf"_s));
    QVERIFY(rig.waitUntil([&] { return rig.list().at(0).Received == u"100"_s; }));
    Downloader *downloader = rig.multi().downloader(1);
    QVERIFY(downloader);
    rig.clock.advance(120);
    downloader->checkTimeouts();
    QVERIFY(rig.multi().inUse(1));
    rig.clock.advance(1);
    downloader->checkTimeouts();
    QVERIFY(!rig.multi().inUse(1));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(rig.list().at(0).StatusCode, Status::Failed);
    QCOMPARE(rig.list().at(0).FailureReason, u"no data for 120 s"_s);
    QCOMPARE(entries(rig.folder()), QStringList());
}

void TestDownloadSafety::aSavedFileGetsTheModeOfANewFile_data()
{
    addMethods();
}

// 0666 less the umask, as for any new file; not the private mode of a
// temporary file.
void TestDownloadSafety::aSavedFileGetsTheModeOfANewFile()
{
    QFETCH(int, method);
    DownloadTestRig rig;
    rig.server.route("/p", Response::pattern(3000));
    rig.addRow(u"/p"_s, u"p"_s, u"pdf"_s);
    const mode_t before = ::umask(027);
    const bool ran = rig.runWaitingRows(method);
    ::umask(before);
    QVERIFY(ran);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(rig.path(u"p.pdf"_s)).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0640));
}

void TestDownloadSafety::encodedBodiesAreSavedDecoded_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("encoding");
    for (int method : { 1, 2 }) {
        QTest::addRow("method %d, gzip", method) << method << QByteArray("gzip");
        QTest::addRow("method %d, deflate", method) << method << QByteArray("deflate");
    }
}

void TestDownloadSafety::encodedBodiesAreSavedDecoded()
{
    QFETCH(int, method);
    QFETCH(QByteArray, encoding);
    const QByteArray plain = QByteArray("%PDF-1.4 decoded body ").repeated(50);
    QByteArray encoded;
    if (encoding == "gzip") {
        static const char gz[] = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x53\x0d\x70\x71\xd3\x35"
                                 "\xd4\x33\x51\x48\x49\x4d\xce\x4f\x49\x4d\x51\x48\xca\x4f\xa9\x54"
                                 "\x50\x1d\x15\x1d\x15\x1d\x15\x1d\x15\x25\x49\x14\x00\x58\xa9\x43"
                                 "\x7c\x4c\x04\x00\x00";
        encoded = QByteArray(gz, sizeof gz - 1);
    } else {
        encoded = qCompress(plain).mid(4); // a zlib stream, as HTTP's deflate
    }
    DownloadTestRig rig;
    rig.server.route("/p", Response::ok(encoded).withHeader("Content-Encoding", encoding));
    rig.addRow(u"/p"_s, u"p"_s, u"pdf"_s);
    QVERIFY(rig.runWaitingRows(method));
    QCOMPARE(rig.list().at(0).StatusCode, Status::Completed);
    QCOMPARE(readFile(rig.path(u"p.pdf"_s)), plain);
    QCOMPARE(rig.list().at(0).Received, QString::number(plain.size()));
}

void TestDownloadSafety::credentialsNeverLeaveTheirHost_data()
{
    addMethods();
}

void TestDownloadSafety::credentialsNeverLeaveTheirHost()
{
    QFETCH(int, method);
    DownloadTestRig rig;
    FixtureServer other;
    QVERIFY(other.listen());
    other.route("/file", Response::pattern(2000).withMode(BodyMode::Chunked));
    rig.server.route("/go", Response::redirect(other.url(u"/file"_s).toEncoded()));
    const QString url = u"http://user:secret@127.0.0.1:%1/go"_s.arg(rig.server.port());
    rig.list().addItem(url, u"p"_s, u"pdf"_s, rig.folder(), QString());
    QVERIFY(rig.runWaitingRows(method));
    QCOMPARE(rig.list().at(0).StatusCode, Status::Completed);
    // The first host got its credentials; the other host never sees them.
    QVERIFY(rig.server.requests().at(0).hasHeader("Authorization"));
    QVERIFY(!other.requests().isEmpty());
    for (const FixtureServer::Request &request : other.requests()) {
        QVERIFY(!request.hasHeader("Authorization"));
        for (const QByteArray &line : request.headerLines)
            QVERIFY2(!line.contains("secret") && !line.contains("user@"), line.constData());
    }
    for (const FixtureServer::Request &request : rig.server.requests()) {
        QVERIFY(!request.header("Referer").contains("secret"));
    }
}

QTEST_GUILESS_MAIN(TestDownloadSafety)
#include "tst_downloadsafety.moc"
