#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace rp {

struct FtpProgressState;

struct FtpSettings
{
    QString host;
    int port = 21;
    QString user;
    QString password;
    bool passive = true;
    // Seconds to reach the server and log in, and seconds without a byte
    // from the server before a request is given up.
    int connectTimeout = 15;
    int stallTimeout = 30;
};

// A small FTP client (passive mode) on libcurl: log in, file size, name list
// with a mask, download with progress. One control connection is kept from
// connect() to disconnect(). Calls block; progress notifications are where
// the caller lets its window repaint.
class FtpClient
{
public:
    explicit FtpClient(FtpSettings settings = {});
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    void setSettings(const FtpSettings &settings);
    const FtpSettings &settings() const { return m_settings; }

    // Connects and logs in. False (and lastError()) when the server cannot be
    // reached or refuses the login.
    bool connect();
    bool isConnected() const { return m_connected; }
    void disconnect();

    // The size the server reports (command SIZE), or -1 when it reports none
    // (no such file, no size support).
    qint64 size(const QString &name);

    // The names of the folder that match the mask ("1001*"). The mask is sent
    // with NLST and applied here too, since servers differ in globbing; no
    // match is an empty list, not an error.
    QStringList list(const QString &mask);

    // Receives the file into a temporary file beside localPath and puts it in
    // place only when the transfer completed, so a broken transfer never
    // leaves a half file under the real name. progress(received, total) is
    // called as data arrives (total -1 when unknown); returning false aborts.
    using Progress = std::function<bool(qint64 received, qint64 total)>;
    bool download(const QString &name, const QString &localPath, const Progress &progress = {});

    QString lastError() const { return m_lastError; }

    // Called again and again while a request runs (at least every 20 ms):
    // the caller may let its window repaint. Returning false aborts the
    // request; aborted() then tells it apart from a failure of the server.
    using Waiting = std::function<bool()>;
    void setWaiting(Waiting waiting) { m_waiting = std::move(waiting); }
    bool aborted() const { return m_aborted; }

private:
    bool perform(const char *what);
    QString urlFor(const QString &name) const;
    void reset();

    FtpSettings m_settings;
    void *m_curl = nullptr;
    void *m_multi = nullptr; // keeps the control connection between requests
    bool m_connected = false;
    QString m_lastError;
    Waiting m_waiting;
    bool m_aborted = false;
    std::unique_ptr<FtpProgressState> m_progress;
};

} // namespace rp

Q_DECLARE_METATYPE(rp::FtpSettings)
