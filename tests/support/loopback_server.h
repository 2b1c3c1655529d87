// A one-shot HTTP peer on the loopback interface for the tests of network clients: it accepts
// one connection, reads the request head, answers with scripted pieces and closes.
//
//     test_support::LoopbackServer server({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
//     client.get("http://" + server.Address() + "/");
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// A socket listening on a free port of the loopback interface (one pending connection); the port
// is written to `port`.
inline int listen_on_loopback(int& port) {
    const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    listen(socket_fd, 1);
    return socket_fd;
}

// Accepts one connection, reads the request head, answers with the pieces (a pause between
// them) and closes; with holdOpen it keeps the connection until the client goes away.
class LoopbackServer {
public:
    explicit LoopbackServer(std::vector<std::string> pieces, bool holdOpen = false, bool accept = true) {
        mListen = listen_on_loopback(mPort);
        if (!accept)
            return;
        mThread = std::thread([this, pieces = std::move(pieces), holdOpen] {
            const int peer = ::accept(mListen, nullptr, nullptr);
            if (peer < 0)
                return;
            char buffer[4096];
            while (mRequest.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = recv(peer, buffer, sizeof buffer, 0);
                if (got < 1)
                    break;
                mRequest.append(buffer, static_cast<std::size_t>(got));
            }
            for (const std::string& piece : pieces) {
                send(peer, piece.data(), piece.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (holdOpen)
                while (recv(peer, buffer, sizeof buffer, 0) > 0) {
                }
            close(peer);
        });
    }
    ~LoopbackServer() {
        shutdown(mListen, SHUT_RDWR);
        if (mThread.joinable())
            mThread.join();
        close(mListen);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(mPort); }
    // The request as received; waits for the connection to end.
    const std::string& Request() {
        if (mThread.joinable())
            mThread.join();
        return mRequest;
    }

private:
    int mListen = -1;
    int mPort = 0;
    std::string mRequest;
    std::thread mThread;
};

}  // namespace test_support
