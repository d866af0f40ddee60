#ifndef KXCEILINGSERVER_H
#define KXCEILINGSERVER_H

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The ceiling of the service benchmarks: cpp-httplib answering every GET with one
// constant body, with the service's keep-alive settings and TCP_NODELAY.
//
// httplib serves a keep-alive connection on one pool thread for the connection's life,
// so the pool has a thread for every client (nThreads >= the clients), else the clients
// beyond the pool wait for a whole connection of another client to end and the ceiling
// measures fewer clients than the service gets.
//
// httplib 0.11 listens with a backlog of 5: clients that connect at once beyond that
// overflow the accept queue, the kernel drops their SYN and the client sends it again
// only after a second, a stall of a whole second in a run of under a second. The
// listening socket is therefore given the system's backlog (as the service's listener
// has), and start() returns once the server accepts.
class KXCeilingServer
{
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    KXCeilingServer(const std::string& sBody, int nThreads, Headers headers = {})
        : m_body(sBody), m_headers(std::move(headers))
    {
        m_server.new_task_queue = [nThreads] { return new httplib::ThreadPool(size_t(nThreads)); };
        m_server.set_keep_alive_timeout(1);
        m_server.set_keep_alive_max_count(100);
        m_server.set_tcp_nodelay(true);
        m_server.set_socket_options([this](socket_t sock) {
            const int nYes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &nYes, sizeof nYes);
            m_socket = sock;
        });
        m_server.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            for (const auto& header : m_headers)
                response.set_header(header.first.c_str(), header.second);
            response.set_content(m_body, "application/json; charset=utf-8");
        });
    }
    ~KXCeilingServer() { stop(); }
    KXCeilingServer(const KXCeilingServer&) = delete;
    KXCeilingServer& operator=(const KXCeilingServer&) = delete;

    // The port, once the server accepts; 0 when it cannot listen.
    int start()
    {
        const int nPort = m_server.bind_to_any_port("127.0.0.1");
        if (nPort <= 0 || m_socket == INVALID_SOCKET || ::listen(m_socket, SOMAXCONN) != 0)
            return 0;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return nPort;
    }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_server.stop();
        m_thread.join();
    }

private:
    const std::string& m_body;
    Headers m_headers;
    httplib::Server m_server;
    socket_t m_socket = INVALID_SOCKET;
    std::thread m_thread;
};

#endif
