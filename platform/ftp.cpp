/*
 * Runs FTP requests through one libcurl easy handle driven inside a multi handle, so the control
 * connection opened at login is reused by later requests. size(), list() and download() connect on
 * demand and call reset() to restore the shared options. Each then sets its own URL and options
 * and hands the handle to perform(), which loops until the request ends and turns any failure into
 * lastError(). The free callbacks receive data and progress from libcurl. Data is dropped,
 * collected in a byte buffer or written to a file. Progress reaches the caller through
 * FtpProgressState, whose aborted pointer lets onProgress set the client's m_aborted.
 */
#include "platform/ftp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

using namespace Qt::StringLiterals;

namespace rp {

// What the transfer callback of the running request reports to.
struct FtpProgressState
{
    // Points at the Progress given to download() and is valid only during that call; reset() sets
    // it back to null, so a later request cannot call it.
    const FtpClient::Progress *callback = nullptr;
    qint64 total = -1;
    bool *aborted = nullptr;
};

namespace {

// Pairs curl_global_init with curl_global_cleanup; the constructor keeps one function-local
// instance, so setup runs before the first handle is made and cleanup at program exit.
struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

// Accepts and drops every byte; returning size * n tells libcurl all was consumed, while a smaller
// number would end the transfer with CURLE_WRITE_ERROR.
size_t discard(char *, size_t size, size_t n, void *)
{
    return size * n;
}

size_t appendTo(char *data, size_t size, size_t n, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * n));
    return size * n;
}

size_t writeFile(char *data, size_t size, size_t n, void *target)
{
    auto *f = static_cast<QFile *>(target);
    // A short write returns 0, which libcurl reports as CURLE_WRITE_ERROR and failureText() turns
    // into the disk-write message.
    return f->write(data, qint64(size * n)) == qint64(size * n) ? size * n : 0;
}

// Returning 1 aborts the transfer with CURLE_ABORTED_BY_CALLBACK; with no callback or an empty
// std::function the transfer goes on.
int onProgress(void *p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto *s = static_cast<FtpProgressState *>(p);
    if (!s->callback || !*s->callback)
        return 0;
    // Example: with no preset total and a server that announced 1200 bytes, the callback gets
    // 1200; while libcurl's total is still 0 it gets -1.
    const qint64 total = s->total >= 0 ? s->total : (dltotal > 0 ? qint64(dltotal) : -1);
    if ((*s->callback)(qint64(dlnow), total))
        return 0;
    *s->aborted = true;
    return 1;
}

// A failure in the user's words; the library's own text follows in
// brackets for whoever looks further.
QString failureText(CURLcode rc, const char *request)
{
    QString what;
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: what = u"сервер недоступний"_s; break;
    case CURLE_OPERATION_TIMEDOUT: what = u"сервер не відповідає"_s; break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: what = u"з'єднання з сервером обірвалося"_s; break;
    case CURLE_LOGIN_DENIED: what = u"сервер не прийняв логін або пароль"_s; break;
    case CURLE_REMOTE_FILE_NOT_FOUND: what = u"файлу немає на сервері"_s; break;
    case CURLE_WRITE_ERROR: what = u"не вдалося записати файл на диск"_s; break;
    default: what = u"помилка передавання"_s; break;
    }
    return what + u" ("_s + QString::fromLatin1(request) + u": "_s + QString::fromUtf8(curl_easy_strerror(rc)) + u')';
}

} // namespace

FtpClient::FtpClient(FtpSettings settings)
    : m_settings(std::move(settings))
    , m_progress(std::make_unique<FtpProgressState>())
{
    static CurlGlobal global;
}

FtpClient::~FtpClient()
{
    disconnect();
}

void FtpClient::setSettings(const FtpSettings &settings)
{
    disconnect();
    m_settings = settings;
}

QString FtpClient::urlFor(const QString &name) const
{
    QString path = name;
    if (!path.isEmpty())
        path = QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
    return u"ftp://%1:%2/%3"_s.arg(m_settings.host).arg(m_settings.port).arg(path);
}

void FtpClient::reset()
{
    CURL *c = static_cast<CURL *>(m_curl);
    // Clears the options of the previous request (NOBODY, DIRLISTONLY, CUSTOMREQUEST, sinks,
    // progress) so none leaks into the next; the cached connection lives in the multi handle.
    curl_easy_reset(c);
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray pass = m_settings.password.toUtf8();
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    // Passive mode with the classic PASV command; no active fallback.
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 0L);
    if (!m_settings.passive)
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    // The connect timeout covers the greeting and the login too.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(qMax(1, m_settings.connectTimeout)));
    // A server that stops sending or answering must not hang the program.
    const long stall = long(qMax(1, m_settings.stallTimeout));
    // A transfer slower than 1 byte per second for stall seconds is ended; both timeouts are
    // clamped to at least 1 second, so 0 in the settings still gives a limit.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // libcurl's default sink writes to stdout, so bodies and headers are dropped unless a request
    // sets its own sink.
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, discard);
    *m_progress = {nullptr, -1, &m_aborted};
}

// The request runs in the client's own multi handle: its connection cache
// keeps the control connection between requests, and the loop wakes at
// least every 20 ms. (curl_easy_perform on a reused connection waits a whole
// second before it opens the data connection of a list or a download.)
bool FtpClient::perform(const char *what)
{
    m_aborted = false;
    CURL *c = static_cast<CURL *>(m_curl);
    CURLM *multi = static_cast<CURLM *>(m_multi);
    CURLcode rc = CURLE_OK;
    if (curl_multi_add_handle(multi, c) != CURLM_OK) {
        rc = CURLE_FAILED_INIT;
    } else {
        int running = 1;
        while (running) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                rc = CURLE_FAILED_INIT;
                break;
            }
            if (!running || m_aborted)
                break;
            // The caller's Waiting callback runs between polls; false leaves the loop
            // mid-transfer, and removing the handle below stops the transfer.
            if (m_waiting && !m_waiting()) {
                m_aborted = true;
                break;
            }
            // Waits at most 20 ms for socket activity, so both callbacks keep being reached while
            // the server is silent.
            curl_multi_poll(multi, nullptr, 0, 20, nullptr);
        }
        int left = 0;
        // The finished request's result arrives only through this message queue, not from
        // curl_multi_perform.
        while (CURLMsg *msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == c)
                rc = msg->data.result;
        if (m_aborted)
            rc = CURLE_ABORTED_BY_CALLBACK;
        // Removing the handle lets the next request add it again while its connection stays in the
        // multi handle's cache.
        curl_multi_remove_handle(multi, c);
    }
    if (rc == CURLE_OK) {
        m_lastError.clear();
        return true;
    }
    m_lastError = failureText(rc, what);
    return false;
}

bool FtpClient::connect()
{
    disconnect();
    m_curl = curl_easy_init();
    m_multi = curl_multi_init();
    if (!m_curl || !m_multi) {
        m_lastError = u"FTP недоступний"_s;
        return false;
    }
    reset();
    CURL *c = static_cast<CURL *>(m_curl);
    // Logging in and asking for the home folder keeps the control connection
    // open in the handle for the following requests.
    const QByteArray url = urlFor({}).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // NOBODY on the folder URL makes libcurl log in and change folder without opening a data
    // connection.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    // Only a successful login sets m_connected, which the other requests check before connecting
    // again.
    m_connected = perform("login");
    return m_connected;
}

void FtpClient::disconnect()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL *>(m_curl));
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM *>(m_multi)); // sends QUIT on a live connection
    m_curl = nullptr;
    m_multi = nullptr;
    m_connected = false;
}

qint64 FtpClient::size(const QString &name)
{
    if (!m_connected && !connect())
        return -1;
    reset();
    CURL *c = static_cast<CURL *>(m_curl);
    const QByteArray url = urlFor(name).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    // Sizes are only given in binary mode.
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    if (!perform("SIZE"))
        return -1;
    curl_off_t len = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    return len >= 0 ? qint64(len) : -1;
}

QStringList FtpClient::list(const QString &mask)
{
    if (!m_connected && !connect())
        return {};
    reset();
    CURL *c = static_cast<CURL *>(m_curl);
    QByteArray body;
    const QByteArray url = urlFor({}).toUtf8();
    const QByteArray request = QByteArray("NLST ") + mask.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    long response = 0;
    // A 550 or 450 reply clears lastError(), so no match gives an empty list without an error;
    // other failures keep their text.
    if (!perform("NLST")) {
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
        // A globbing server answers 550/450 when nothing matches.
        if (response == 550 || response == 450)
            m_lastError.clear();
        return {};
    }
    // Converted unanchored and then anchored to the whole name: "1001*" matches "1001A.dbf" but
    // not "x1001.dbf", letter case ignored.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression anchored(QRegularExpression::anchoredPattern(re.pattern()), re.patternOptions());
    QStringList names;
    // trimmed() drops the CR of CRLF lines, and section() keeps the text after the last '/', so
    // "in/1001a.dbf" becomes "1001a.dbf".
    for (const QByteArray &line : body.split('\n')) {
        QString name = QString::fromUtf8(line).trimmed();
        name = name.section(QLatin1Char('/'), -1);
        if (!name.isEmpty() && (mask.isEmpty() || anchored.match(name).hasMatch()))
            names << name;
    }
    return names;
}

bool FtpClient::download(const QString &name, const QString &localPath, const Progress &progress)
{
    if (!m_connected && !connect())
        return false;
    QFileInfo target(localPath);
    QDir().mkpath(target.absolutePath());
    // Example: "d/x.dbf" is received into "d/x.dbf.part" and renamed only after success.
    const QString partPath = localPath + u".part"_s;
    QFile part(partPath);
    // Unbuffered: the transfer's blocks go to the file as they come, without
    // another copy.
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_lastError = u"Не вдалося створити файл %1"_s.arg(partPath);
        return false;
    }
    reset();
    CURL *c = static_cast<CURL *>(m_curl);
    const QByteArray url = urlFor(name).toUtf8();
    // The pointer refers to the caller's argument and is only valid during this call.
    m_progress->callback = &progress;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeFile);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &part);
    // libcurl calls the xferinfo function only while NOPROGRESS is 0.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, m_progress.get());
    const bool ok = perform("RETR");
    part.close();
    if (!ok) {
        QFile::remove(partPath);
        return false;
    }
    // QFile::rename does not overwrite an existing file, so the old one is removed first.
    QFile::remove(localPath);
    if (!QFile::rename(partPath, localPath)) {
        QFile::remove(partPath);
        m_lastError = u"Не вдалося записати файл %1"_s.arg(localPath);
        return false;
    }
    return true;
}

} // namespace rp
