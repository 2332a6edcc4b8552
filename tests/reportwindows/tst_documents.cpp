/*
 * Exercises the order-documents window TFilesForm against the test run's documents server.
 * initTestCase plants four JPEGs and one non-JPEG file in the server folder once per run, and
 * cleanupTestCase removes them again. Each test opens a window for an order number, lists the
 * matching files and opens one. It then checks the captions, the progress gauge, the local copy
 * under picturesDir() and what PreviewSpy recorded. init empties the local pictures folder and
 * resets the timeout before every test, so no test inherits another's downloads.
 */
#include "grid/view/mgview.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "reports/windows/documents.h"
#include "reports/windows/filesform.h"
#include "session/usercontext.h"
#include "tests/reportwindows/previewspy.h"
#include "tests/support/ftpstandin.h"
#include "tests/support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::reports;

namespace {

QString serverDocuments()
{
    // The trailing slash lets callers append a file name directly.
    return test::stateDir() + u"/ftp/documents/"_s;
}

// The size varies per file so a test can tell which picture reached the preview, e.g. 80x60 for
// 123_1.jpg against the default 64x48 of the others.
QByteArray jpeg(const QColor &color, int width = 64, int height = 48)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Parent folders are created first, so the function also works for paths inside a pictures
    // folder that init has just removed.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A planting failure stops the whole run rather than letting later checks fail against missing
    // data.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
}

// The documents server of the test run, and a stand-in in its place.
class DocumentsServer : public test::FtpStandIn
{
public:
    // Tests create it inside a block when they stop, signal or replace the server, so that leaving
    // the block ends that change; brokenTransfer depends on this for its second, successful
    // download.
    DocumentsServer()
        : FtpStandIn(Documents)
    {
    }
};

QStringList listed(TFilesForm &w)
{
    // Names are kept in row order, so comparisons also check order, e.g. 1234.jpg before 123_1.jpg
    // for order 123.
    QStringList names;
    for (int r = 0; r < w.View->Data().RowCount(); ++r)
        names << w.View->Data().ValueByName(u"file"_s, r)->AsString();
    return names;
}

int rowOf(TFilesForm &w, const QString &name)
{
    // Yields -1 when the name is not listed, and that value is passed on to OpenPicture unchanged.
    return int(listed(w).indexOf(name));
}

QString localCopy(const QString &name)
{
    // This is where the window keeps a downloaded picture and where it looks first before
    // contacting the server.
    return QDir(picturesDir()).filePath(name);
}

using test::whenDuring;

// 2 MiB, so the transfer of 124_big.jpg lasts long enough to be broken while a .part file is still
// growing.
constexpr qint64 kBigSize = 2 * 1024 * 1024;

} // namespace

// m_program is a temporary program folder whose Source folder holds only pic.frf; it becomes the
// program dir for the whole run.
class TstDocuments : public QObject
{
    Q_OBJECT

    QTemporaryDir m_program;

private slots:
    void initTestCase()
    {
        setPauseScale(0);
        QVERIFY(m_program.isValid());
        setProgramDir(m_program.path());
        QDir().mkpath(m_program.path() + u"/Source"_s);
        // Copies the template from the source tree, because setProgramDir points the program at
        // the otherwise empty temporary folder.
        QVERIFY(QFile::copy(QStringLiteral(RP_SOURCE_DIR "/Source/pic.frf"), m_program.path() + u"/Source/pic.frf"_s));
        userContext().SERVER_HOST = test::serverHost();

        // Order 123 has two pictures; 999 is somebody else's. 124 is large
        // (a JPEG with a long tail), 125 is no picture at all.
        writeFile(serverDocuments() + u"123_1.jpg"_s, jpeg(Qt::red, 80, 60));
        writeFile(serverDocuments() + u"1234.jpg"_s, jpeg(Qt::green));
        writeFile(serverDocuments() + u"999.jpg"_s, jpeg(Qt::blue));
        QByteArray big = jpeg(Qt::yellow);
        // The JPEG is padded with zero bytes up to exactly kBigSize: a JPEG of n bytes gets
        // kBigSize - n bytes appended, and brokenTransfer compares the finished download against
        // that size.
        big.append(QByteArray(kBigSize - big.size(), '\0'));
        writeFile(serverDocuments() + u"124_big.jpg"_s, big);
        // The name ends in .jpg but the content is plain text, which notAPicture relies on.
        writeFile(serverDocuments() + u"125_1.jpg"_s, "not a picture");
    }

    void init()
    {
        // removeRecursively clears a real folder. QFile::remove handles a plain file that
        // filesFolderThatCannotBeWritten may have left at the same path.
        QDir(picturesDir()).removeRecursively();
        QFile::remove(picturesDir());
        // Restores 15 because unreachableServer lowers the timeout to 2.
        setDocumentsTimeout(15);
    }

    void cleanupTestCase()
    {
        // Clears the program dir before m_program deletes the temporary folder it points at.
        setProgramDir({});
        // This list must match the five names written in initTestCase.
        for (const char *name : {"123_1.jpg", "1234.jpg", "999.jpg", "124_big.jpg", "125_1.jpg"})
            QFile::remove(serverDocuments() + QString::fromLatin1(name));
    }

    // Only the last path component survives, with both slash kinds treated as separators. A last
    // component of ".", ".." or blank gives an empty name, so "123/.." is refused rather than
    // becoming "123".
    void namesStayInsideTheFolder_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain") << u"123_1.jpg"_s << u"123_1.jpg"_s;
        QTest::newRow("folder") << u"scans/123_1.jpg"_s << u"123_1.jpg"_s;
        QTest::newRow("up") << u"../../123.jpg"_s << u"123.jpg"_s;
        QTest::newRow("backslashes") << u"..\\..\\123.jpg"_s << u"123.jpg"_s;
        QTest::newRow("dot") << u"."_s << QString();
        QTest::newRow("dot dot") << u"123/.."_s << QString();
        QTest::newRow("empty") << u"  "_s << QString();
    }
    void namesStayInsideTheFolder()
    {
        QFETCH(QString, listed);
        QFETCH(QString, kept);
        QCOMPARE(pictureName(listed), kept);
    }

    void listsTheOrdersPictures_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("caption");
        // The mask is the number followed by "*".
        QTest::newRow("123") << u"123"_s << QStringList{u"1234.jpg"_s, u"123_1.jpg"_s}
                             << u"Файли: завантажую список ... OK"_s;
        // An empty result still counts as a successful listing, so the caption ends the same way
        // as for 123.
        QTest::newRow("no match") << u"5555"_s << QStringList{} << u"Файли: завантажую список ... OK"_s;
        // "*" alone would list every customer's pictures.
        QTest::newRow("empty") << u" "_s << QStringList{} << u"Файли "_s;
        // "12*" would widen the mask, so it is refused in the same way as blank input.
        QTest::newRow("not a number") << u"12*"_s << QStringList{} << u"Файли "_s;
    }
    void listsTheOrdersPictures()
    {
        QFETCH(QString, number);
        QFETCH(QStringList, names);
        QFETCH(QString, caption);
        test::MessageRecorder messages;
        // The constructor only sets the title. show() starts the listing asynchronously, unlike
        // LoadList in the other tests, which returns with the list filled.
        TFilesForm w(number);
        QCOMPARE(w.windowTitle(), u"Файли "_s);
        QStringList captions;
        connect(&w, &QWidget::windowTitleChanged, this, [&](const QString &t) { captions << t; });
        w.show();
        // Only order 123 is sure to change the caption. For the other rows the condition is
        // already true, so they do not wait out the timeout.
        QTRY_VERIFY(!captions.isEmpty() || number != u"123");
        QTRY_VERIFY(!w.Busy());
        // The short wait lets a late title change arrive before the final caption is compared.
        QTest::qWait(20);
        QCOMPARE(listed(w), names);
        QCOMPARE(w.windowTitle(), caption);
        QVERIFY(messages.messages().isEmpty());
        if (number == u"123") {
            // For a successful listing the captions run: looking for the server, loading the list,
            // then loading the list with OK.
            QCOMPARE(captions, (QStringList{u"Файли: пошук сервера ..."_s, u"Файли: завантажую список ..."_s,
                                            u"Файли: завантажую список ... OK"_s}));
            test::keepPicture(&w, u"documents"_s);
        }
    }

    // The first view downloads into "files"; the next one, in a new window
    // and with the server stopped, shows the local copy.
    void downloadOnceThenTheLocalCopy()
    {
        test::MessageRecorder messages;
        test::PreviewSpy preview;
        {
            TFilesForm w(u"123"_s);
            w.LoadList();
            QStringList captions;
            connect(&w, &QWidget::windowTitleChanged, this, [&](const QString &t) { captions << t; });
            QList<int> maxima;
            // Records the gauge maximum at every value change; the first entry must equal the file
            // size, showing that the gauge is scaled in bytes before progress starts.
            connect(w.Gauge1, &QProgressBar::valueChanged, this, [&](int) { maxima << w.Gauge1->maximum(); });
            w.OpenPicture(rowOf(w, u"123_1.jpg"_s));
            QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'\n')));
            QCOMPARE(captions, (QStringList{u"Файли: пошук сервера ..."_s, u"Файли: завантажую файл ..."_s,
                                            u"Файли: завантажую файл ... OK"_s}));
            QVERIFY(!maxima.isEmpty());
            QCOMPARE(maxima.first(), int(QFileInfo(serverDocuments() + u"123_1.jpg"_s).size()));
            // After the download the gauge is back at 0.
            QCOMPARE(w.Gauge1->value(), 0);
            QCOMPARE(w.PicFile(), localCopy(u"123_1.jpg"_s));
            QVERIFY(QFileInfo::exists(localCopy(u"123_1.jpg"_s)));
            QCOMPARE(preview.shown, 1);
            QCOMPARE(preview.picture().size(), QSize(80, 60));
            QVERIFY(!preview.last.find(localCopy(u"123_1.jpg"_s)).isEmpty()); // [PicFile]
        }

        DocumentsServer server;
        // With the server stopped, the second window can list only local copies: 123_1.jpg was
        // downloaded above, while 1234.jpg never was.
        server.stop();
        TFilesForm again(u"123"_s);
        again.LoadList();
        QCOMPARE(again.windowTitle(), u"Файли: пошук сервера ... помилка"_s);
        QCOMPARE(listed(again), QStringList{u"123_1.jpg"_s});
        // The preview opens from the local copy, and the unchanged caption shows that no new
        // connection was attempted.
        again.OpenPicture(0);
        QCOMPARE(again.windowTitle(), u"Файли: пошук сервера ... помилка"_s);
        QCOMPARE(preview.shown, 2);
        QCOMPARE(preview.picture().size(), QSize(80, 60));
        QVERIFY(messages.messages().isEmpty());
    }

    void unreachableServer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("server down") << u"down"_s;
        QTest::newRow("wrong password") << u"password"_s;
        QTest::newRow("stalled server") << u"stalled"_s;
    }
    void unreachableServer()
    {
        QFETCH(QString, how);
        test::MessageRecorder messages;
        DocumentsServer server;
        if (how == u"down")
            server.stop();
        else if (how == u"password")
            server.replace(u"другий"_s, 0);
        else
            server.signal(SIGSTOP);
        // A 2-second timeout with a 10000 ms ceiling shows that even a frozen server cannot hold
        // LoadList much longer than the timeout.
        setDocumentsTimeout(2);
        QElapsedTimer t;
        t.start();
        TFilesForm w(u"123"_s);
        w.LoadList();
        if (how == u"stalled")
            server.signal(SIGCONT);
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(w.windowTitle(), u"Файли: пошук сервера ... помилка"_s);
        QVERIFY(listed(w).isEmpty());
        QVERIFY(messages.messages().isEmpty());
    }

    // A transfer broken half way (the server dies, or is stopped) leaves
    // nothing behind, says so in words the user follows, and the next try
    // downloads the picture whole.
    void brokenTransfer_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("server killed") << true;
        QTest::newRow("server stopped") << false;
    }
    void brokenTransfer()
    {
        QFETCH(bool, killed);
        test::MessageRecorder messages;
        test::PreviewSpy preview;
        TFilesForm w(u"124"_s);
        w.LoadList();
        QCOMPARE(listed(w), QStringList{u"124_big.jpg"_s});
        {
            DocumentsServer server;
            // Replaces the server for this block only; the block's end brings the normal one back
            // for the retry below.
            server.replace(u"vurat4"_s, 200000);
            const QString part = localCopy(u"124_big.jpg.part"_s);
            // The action fires while OpenPicture is still downloading, once the .part file passes
            // 100000 bytes, so the break always comes midway.
            whenDuring([&] { return QFileInfo(part).size() > 100000; }, [&] {
                if (killed)
                    server.killReplacement();
                else
                    server.stopReplacement();
            });
            w.OpenPicture(0);
            QCOMPARE(w.windowTitle(), u"Файли: завантажую файл ... помилка"_s);
            // Exactly one error message is shown, and its text names the file and says the
            // connection broke.
            QCOMPARE(messages.messages().size(), 1);
            QCOMPARE(messages.messages().first().icon, MsgIcon::Error);
            QVERIFY2(messages.messages().first().text.startsWith(
                         u"Файл 124_big.jpg не завантажено: з'єднання з сервером обірвалося"_s),
                     qPrintable(messages.messages().first().text));
            // Neither the final name nor the .part file may remain, so the next attempt cannot
            // mistake a partial file for a local copy.
            QVERIFY(!QFileInfo::exists(localCopy(u"124_big.jpg"_s)));
            QVERIFY(!QFileInfo::exists(part));
            QCOMPARE(preview.shown, 0);
        }
        messages.clear();
        // The server object has gone, so this attempt must fetch the whole kBigSize bytes.
        w.OpenPicture(0);
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QCOMPARE(QFileInfo(localCopy(u"124_big.jpg"_s)).size(), kBigSize);
        QCOMPARE(preview.shown, 1);
    }

    // Closing the window stops the transfer; a second double click meanwhile
    // starts nothing.
    void closedMidTransfer()
    {
        test::MessageRecorder messages;
        test::PreviewSpy preview;
        TFilesForm w(u"124"_s);
        w.LoadList();
        DocumentsServer server;
        server.replace(u"vurat4"_s, 200000);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList captions;
        connect(&w, &QWidget::windowTitleChanged, this, [&](const QString &t) { captions << t; });
        const QString part = localCopy(u"124_big.jpg.part"_s);
        bool busyDuring = false;
        // Once 50000 bytes have arrived, the action records Busy, calls OpenPicture again (which
        // must start nothing) and then closes the window, all mid-transfer.
        whenDuring([&] { return QFileInfo(part).size() > 50000; }, [&] {
            busyDuring = w.Busy();
            w.OpenPicture(0);
            w.close();
        });
        QElapsedTimer t;
        t.start();
        // A call after closing must return promptly rather than resuming or retrying the transfer.
        w.OpenPicture(0);
        QVERIFY(busyDuring);
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        // A single search caption proves that neither the nested call nor the call after closing
        // opened a new connection.
        QCOMPARE(captions.count(u"Файли: пошук сервера ..."_s), 1);
        QVERIFY(!QFileInfo::exists(localCopy(u"124_big.jpg"_s)));
        QVERIFY(!QFileInfo::exists(part));
        QCOMPARE(preview.shown, 0);
        QVERIFY(messages.messages().isEmpty());
    }

    void notAPicture_data()
    {
        QTest::addColumn<bool>("local");
        QTest::newRow("downloaded") << false;
        QTest::newRow("local copy") << true;
    }
    void notAPicture()
    {
        QFETCH(bool, local);
        test::MessageRecorder messages;
        test::PreviewSpy preview;
        TFilesForm w(u"125"_s);
        w.LoadList();
        QCOMPARE(listed(w), QStringList{u"125_1.jpg"_s});
        // In the local-copy row the broken file is already present, so OpenPicture never downloads
        // anything.
        if (local)
            writeFile(localCopy(u"125_1.jpg"_s), "broken");
        w.OpenPicture(0);
        // Both rows give the same single message under the error caption.
        QCOMPARE(messages.texts(), QStringList{u"Файл 125_1.jpg не є зображенням JPEG"_s});
        QCOMPARE(messages.messages().first().caption, u"Помилка"_s);
        // The rejected file is deleted in both cases.
        QVERIFY(!QFileInfo::exists(localCopy(u"125_1.jpg"_s)));
        QCOMPARE(preview.shown, 0);
    }

    void filesFolderThatCannotBeWritten()
    {
        // A plain file at the folder's path makes the folder impossible to create.
        writeFile(picturesDir(), "a file where the folder should be");
        test::MessageRecorder messages;
        test::PreviewSpy preview;
        TFilesForm w(u"123"_s);
        w.LoadList();
        w.OpenPicture(rowOf(w, u"1234.jpg"_s));
        QCOMPARE(messages.messages().size(), 1);
        // The message must show the folder path with native separators, as the user would see it.
        QVERIFY2(messages.texts().first().contains(QDir::toNativeSeparators(picturesDir())),
                 qPrintable(messages.texts().first()));
        QCOMPARE(preview.shown, 0);
        // Removes the blocking file now; init would also remove it before the next test.
        QFile::remove(picturesDir());
    }
};

QTEST_MAIN(TstDocuments)
#include "tst_documents.moc"
