#pragma once

#include <QString>

#include <atomic>
#include <memory>

class QThread;

namespace rp::test {

// A loopback address for a relay of this run, port 4050 free on it: its own
// per suite (0 to 9) and per test server address, so that the runs of
// several builds never meet ("127.45.0.5" for suite 5 beside 127.0.0.5).
QString relayHost(int suite);

// A TCP relay on a loopback address of its own, on its own thread (the
// program may block its main thread on the connection it relays): it
// forwards both ways until told to stop, then drops whatever arrives either
// way, as a network that loses packets does. The peers see no refusal and
// no end, only silence.
class TcpRelay
{
public:
    TcpRelay(const QString &listenHost, quint16 listenPort, const QString &targetHost, quint16 targetPort);
    ~TcpRelay(); // closes every relayed connection
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    bool isListening() const { return m_listening; }
    void setForwarding(bool on) { m_forwarding = on; }
    int connections() const { return m_connections; }

private:
    void run();

    QString m_listenHost;
    quint16 m_listenPort;
    QString m_targetHost;
    quint16 m_targetPort;
    std::atomic<bool> m_forwarding{true};
    std::atomic<bool> m_listening{false};
    std::atomic<bool> m_ready{false};
    std::atomic<int> m_connections{0};
    std::unique_ptr<QThread> m_thread;
};

// A database server that stops answering, for the program's next connect:
// RPORTAL_SERVER_HOST points at a relay to the test server (this run's
// serverHost(), port 4050) that forwards nothing, and the connect is given
// openTimeoutMs (0: the program's own bound). Both are restored when it goes.
class StalledServer
{
public:
    explicit StalledServer(const QString &relayHost, int openTimeoutMs = 0);
    ~StalledServer();
    StalledServer(const StalledServer &) = delete;
    StalledServer &operator=(const StalledServer &) = delete;

    bool isListening() const { return m_relay.isListening(); }
    TcpRelay &relay() { return m_relay; }

private:
    TcpRelay m_relay;
    int m_savedTimeout;
};

} // namespace rp::test
