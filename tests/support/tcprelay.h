#pragma once

#include <QString>

#include <atomic>
#include <memory>

class QThread;

namespace rp::test {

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

} // namespace rp::test
