/*
 * A modal dialog that lists the scanned pictures of one order and shows a chosen one through a
 * picture template. On first showing, LoadList asks the documents server for names that match the
 * order mask and falls back to local copies. OpenPicture downloads a missing file into the
 * pictures folder, then ShowPicture checks that it is JPEG and runs the report with PicFile set.
 * Transfers run inside the event handler while pump processes events at most every 25 ms; m_busy
 * blocks re-entry, and reject during a transfer only sets m_abort and m_closeWhenDone, which
 * finishBusy acts on once the work returns.
 */
#include "reports/windows/filesform.h"

#include "grid/view/mgview.h"
#include "platform/ftp.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "reports/windows/documents.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>

using namespace Qt::StringLiterals;
using namespace rp::grid;
using namespace rp::reports;

namespace {

const QString kCaption = u"Файли "_s;
const QString kSearch = u"Файли: пошук сервера ..."_s;
const QString kList = u"Файли: завантажую список ..."_s;
const QString kFile = u"Файли: завантажую файл ..."_s;
const QString kFailed = u" помилка"_s;
const QString kOk = u" OK"_s;

} // namespace

TFilesForm::TFilesForm(const QString &orderNumber, QWidget *parent)
    : QDialog(parent)
    , m_number(orderNumber.trimmed())
    , m_report(this)
{
    setObjectName(u"TFilesForm"_s);
    setWindowTitle(kCaption);
    setModal(true);
    resize(420, 360);

    View = new TMGView(this);
    View->setObjectName(u"View"_s);
    View->Columns().Add(u"file"_s, u"Файл"_s, vtString, 360);
    View->SetReadOnly(true);
    View->Loaded();
    // Row() - 1 turns the view's row into the data row that OpenPicture takes; OpenPicture ignores
    // a negative one.
    View->OnDblClick = [this](TMGView *) { OpenPicture(View->Row() - 1); };
    View->OnKeyDown = [this](TMGView *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Zeroing key marks Enter as handled here.
            key = 0;
            OpenPicture(View->Row() - 1);
        }
    };

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(u"Gauge1"_s);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(View, 1);
    layout->addWidget(Gauge1);

    // Both hooks read m_picFile at the moment the template asks, so ShowPicture sets it before
    // running the report.
    m_report.OnGetValue = [this](rp::Report *, const QString &name, QVariant &value) {
        if (name == u"PicFile")
            value = m_picFile;
    };
    // No onError is given: ShowPicture has checked the file before the report runs.
    m_report.OnPicture = rp::pictureFileHook([this] { return m_picFile; });
}

TFilesForm::~TFilesForm() = default;

void TFilesForm::setStatus(const QString &text)
{
    setWindowTitle(text);
    // The caption is the status line, and pump lets it repaint before the next blocking step.
    pump();
}

// Lets the window repaint and take a click now and then while the server
// works; false once the window is to close.
bool TFilesForm::pump()
{
    // Events are processed at most once per 25 ms, so a transfer calling this for each chunk is
    // not slowed by repaints; the first call always processes, as the timer is not yet valid.
    if (!m_sincePump.isValid() || m_sincePump.elapsed() >= 25) {
        QApplication::processEvents();
        m_sincePump.restart();
    }
    return !m_abort;
}

void TFilesForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_listed makes the list load only on the first show; later shows keep it.
    if (m_listed)
        return;
    m_listed = true;
    // After the window has painted.
    QTimer::singleShot(0, this, [this] { LoadList(); });
}

void TFilesForm::finishBusy()
{
    m_busy = false;
    // Runs after the work returns, whether it finished or was aborted; a close asked for meanwhile
    // happens now, through QDialog::reject, because this class's reject would only record it.
    m_abort = false;
    if (m_closeWhenDone) {
        m_closeWhenDone = false;
        QDialog::reject();
    }
}

void TFilesForm::fillList(const QStringList &names)
{
    TMemoryGrid &d = View->Data();
    d.ClearRows();
    for (const QString &listed : names) {
        // Names pass through pictureName, so neither the list nor any later file path holds
        // directory parts; unusable names are skipped.
        const QString name = pictureName(listed);
        if (name.isEmpty())
            continue;
        const int r = d.RowCount();
        d.SetRowCount(r + 1);
        d.ValueByName(u"file"_s, r)->SetAsString(name);
    }
    View->RefreshData();
}

void TFilesForm::LoadList()
{
    // pump runs events during a transfer, so an action arriving then returns here instead of
    // starting a second one.
    if (m_busy)
        return;
    // Without a number the mask would be "*": every customer's pictures.
    if (!isOrderNumber(m_number)) {
        fillList({});
        return;
    }
    m_busy = true;
    rp::guarded(
        [this] {
            setStatus(kSearch);
            rp::FtpClient ftp(documentsServer());
            ftp.setWaiting([this] { return pump(); });
            if (!ftp.connect()) {
                // An abort means the window is closing: neither the status nor the list is
                // touched, and finishBusy closes the window.
                if (ftp.aborted())
                    return;
                setStatus(kSearch + kFailed);
                // What was downloaded before can still be shown.
                fillList(localPictures(m_number));
                return;
            }
            setStatus(kList);
            const QStringList names = ftp.list(pictureMask(m_number));
            if (ftp.aborted())
                return;
            // An empty lastError marks a successful listing even when no names come back; after an
            // error the local copies are shown instead.
            const bool listed = ftp.lastError().isEmpty();
            setStatus(listed ? kList + kOk : kList + kFailed);
            ftp.disconnect();
            fillList(listed ? names : localPictures(m_number));
        },
        this);
    finishBusy();
}

void TFilesForm::OpenPicture(int dataRow)
{
    // A second double click during a transfer changes nothing.
    if (m_busy || dataRow < 0 || dataRow >= View->Data().RowCount())
        return;
    // The stored name passes through pictureName again before it becomes a file path.
    const QString name = pictureName(View->Data().ValueByName(u"file"_s, dataRow)->AsString());
    if (name.isEmpty())
        return;
    m_busy = true;
    rp::guarded(
        [&] {
            // A local copy is used as it is; only a missing file is downloaded, and a failed or
            // aborted download ends here.
            if (!QFileInfo(QDir(picturesDir()).filePath(name)).isFile() && !Download(name))
                return;
            // A close asked for during the download skips showing the picture.
            if (!m_closeWhenDone)
                ShowPicture(name);
        },
        this);
    finishBusy();
}

bool TFilesForm::filesFolderUsable()
{
    const QString dir = picturesDir();
    // mkpath creates the folder if it is missing; a failure shows in the isDir and isWritable
    // check below.
    QDir().mkpath(dir);
    const QFileInfo info(dir);
    if (info.isDir() && info.isWritable())
        return true;
    rp::showMessage(u"Не вдалося записати файл у папку %1"_s.arg(QDir::toNativeSeparators(dir)), u"Помилка"_s,
                    rp::MsgIcon::Error, rp::MsgButtons::Ok, this);
    return false;
}

bool TFilesForm::Download(const QString &name)
{
    setStatus(kSearch);
    rp::FtpClient ftp(documentsServer());
    ftp.setWaiting([this] { return pump(); });
    if (!ftp.connect()) {
        if (!ftp.aborted())
            setStatus(kSearch + kFailed);
        return false;
    }
    setStatus(kFile);
    if (!filesFolderUsable()) {
        setStatus(kFile + kFailed);
        return false;
    }
    const qint64 size = ftp.size(name);
    if (ftp.aborted())
        return false;
    // A size the server does not tell gives a busy bar.
    const qint64 scale = size > INT_MAX ? size / INT_MAX + 1 : 1;
    const int maximum = size > 0 ? int(size / scale) : 0;
    Gauge1->setRange(0, maximum);
    Gauge1->setValue(0);
    // The bar is redrawn only when its value moves by a pixel or more, and
    // not more often than the eye follows: each redraw is a paint of its own.
    const int step = qMax(1, maximum / qMax(100, Gauge1->width()));
    int shown = 0;
    QElapsedTimer sinceShown;
    sinceShown.start();
    const bool ok = ftp.download(name, QDir(picturesDir()).filePath(name), [&](qint64 received, qint64) {
        if (maximum > 0) {
            const int v = int(qMin(received, size) / scale);
            // received is capped at size in case more arrives than the server told; the final
            // value is drawn even before a step or 40 ms has passed, so a finished file shows a
            // full bar.
            if ((v - shown >= step && sinceShown.elapsed() >= 40) || (v == maximum && shown != maximum)) {
                Gauge1->setValue(v);
                shown = v;
                sinceShown.restart();
            }
        }
        return pump();
    });
    // Whatever the outcome, the bar returns to 0 of 100.
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    if (!ok) {
        if (ftp.aborted())
            return false;
        setStatus(kFile + kFailed);
        // A failure other than an abort is thrown with the server's reason; an abort returns false
        // quietly.
        throw rp::Error(u"Файл %1 не завантажено: %2"_s.arg(name, ftp.lastError()));
    }
    setStatus(kFile + kOk);
    return true;
}

void TFilesForm::ShowPicture(const QString &name)
{
    const QString path = QDir(picturesDir()).filePath(name);
    if (!isJpegPicture(path)) {
        // Kept, it would be shown, and fail, every time from now on.
        QFile::remove(path);
        rp::showMessage(u"Файл %1 не є зображенням JPEG"_s.arg(name), u"Помилка"_s, rp::MsgIcon::Error,
                        rp::MsgButtons::Ok, this);
        return;
    }
    m_picFile = path;
    // LoadFromFile throws ReportError if the picture template cannot be loaded.
    m_report.LoadFromFile(rp::resolveProgramPath(u"\\source\\pic.frf"_s));
    m_report.ShowReport();
}

// Escape and closing the window (QDialog's close goes through here) stop a
// transfer; the window goes once it has stopped.
void TFilesForm::reject()
{
    // While busy, the close is only recorded: m_abort makes pump return false, and finishBusy
    // closes the window once the work returns.
    if (m_busy) {
        m_abort = true;
        m_closeWhenDone = true;
        return;
    }
    QDialog::reject();
}
