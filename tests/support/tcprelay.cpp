/*
 * Relays TCP connections on a thread of its own and uses such a relay to make the database server
 * look stalled. The constructor waits until run() has tried to listen, so isListening() is settled
 * once it returns; run() then serves its own event loop until the destructor quits it. Each
 * accepted client gets an upstream socket it owns, and every chunk read on either side is
 * forwarded only while m_forwarding is set. StalledServer builds a non-forwarding relay on port
 * 4050, points RPORTAL_SERVER_HOST and the connection timeout at it, and puts both back in its
 * destructor.
 */
#include "tests/support/tcprelay.h"

#include "db/connection.h"
#include "tests/support/testsupport.h"

#include <QEventLoop>
#include <QStringList>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

using namespace Qt::StringLiterals;

namespace rp::test {

TcpRelay::TcpRelay(const QString &listenHost, quint16 listenPort, const QString &targetHost, quint16 targetPort)
    : m_listenHost(listenHost)
    , m_listenPort(listenPort)
    , m_targetHost(targetHost)
    , m_targetPort(targetPort)
{
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->start();
    // Waits in 5 ms steps until run() sets m_ready, whether listening succeeded or not.
    while (!m_ready)
        QThread::msleep(5);
}

TcpRelay::~TcpRelay()
{
    m_thread->quit();
    m_thread->wait();
}

void TcpRelay::run()
{
    QTcpServer server;
    m_listening = server.listen(QHostAddress(m_listenHost), m_listenPort);
    m_ready = true;
    if (!m_listening)
        return;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        while (QTcpSocket *client = server.nextPendingConnection()) {
            ++m_connections;
            // A child of client, so deleting client deletes the upstream too.
            auto *upstream = new QTcpSocket(client);
            // Written before the upstream is connected, data waits in its buffer.
            upstream->connectToHost(m_targetHost, m_targetPort);
            auto pump = [this](QTcpSocket *from, QTcpSocket *to) {
                // Data is read even when not forwarded, so it is dropped rather than left waiting
                // in the socket.
                const QByteArray data = from->readAll();
                if (m_forwarding)
                    to->write(data);
            };
            QObject::connect(client, &QTcpSocket::readyRead, client, [=] { pump(client, upstream); });
            QObject::connect(upstream, &QTcpSocket::readyRead, client, [=] { pump(upstream, client); });
            QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            QObject::connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
                upstream->disconnectFromHost();
                client->deleteLater();
            });
        }
    });
    QEventLoop loop; // ended by QThread::quit()
    loop.exec();
    // The server and the sockets, its children, close here.
}

QString relayHost(int suite)
{
    const QStringList octets = serverHost().split(u'.');
    if (octets.size() != 4 || octets.first() != u"127"_s)
        return u"127.0.0.%1"_s.arg(40 + suite);
    return u"127.%1.%2.%3"_s.arg(40 + suite).arg(octets[2], octets[3]);
}

StalledServer::StalledServer(const QString &relayHost, int openTimeoutMs)
    : m_relay(relayHost, 4050, serverHost(), 4050)
    , m_savedTimeout(db::Connection::openTimeout())
{
    m_relay.setForwarding(false);
    // 0 or less keeps the program's current bound; the old value is saved either way for the
    // destructor.
    if (openTimeoutMs > 0)
        db::Connection::setOpenTimeout(openTimeoutMs);
    qputenv("RPORTAL_SERVER_HOST", relayHost.toLatin1());
}

StalledServer::~StalledServer()
{
    qputenv("RPORTAL_SERVER_HOST", serverHost().toUtf8());
    db::Connection::setOpenTimeout(m_savedTimeout);
}

} // namespace rp::test
