#include "base/util/HTTPTransfer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/foundation/log.h"
#include "base/util/Buffer.h"
#include "base/util/StringHelpers.h"

namespace Lark {

namespace {

std::atomic<std::int32_t> gNextTransferId{1};
std::atomic<HTTPDemoHost*> gDemoHost{nullptr};

std::int32_t TakeTransferId() {
    return gNextTransferId.fetch_add(1);
}

const ostra::LogChannel& TransferLog() {
    static ostra::LogChannel channel(static_cast<const char*>(nullptr), ostra::kLogInfoFlag, 0);
    return channel;
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The request line alone: the rest of a request may carry form fields or uploads, which the log
// never holds.
std::string RequestLine(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

}  // namespace

HTTPDemoHost::~HTTPDemoHost() = default;

HTTPDemoHost* SetHTTPDemoHost(HTTPDemoHost* host) {
    return gDemoHost.exchange(host);
}
HTTPDemoHost* GetHTTPDemoHost() {
    return gDemoHost.load();
}

HTTPTransfer::HTTPTransfer() : mTransferId(TakeTransferId()) {}

HTTPTransfer::~HTTPTransfer() {
    mStop = true;
    mAborted = true;
    JoinWorker();
}

void HTTPTransfer::JoinWorker() {
    if (mWorker.joinable())
        mWorker.join();
}

void HTTPTransfer::Abort() {
    mAborted = true;
    mStop = true;
}

void HTTPTransfer::Reset() {
    if (mThreadRunning.load()) {
        Abort();
        WaitUntilDone();
    }
    JoinWorker();
    mTransferId = TakeTransferId();
    SetResult(NotStarted);
    mDemoResult = NotStarted;
    mPending = false;
    mStop = false;
    mAborted = false;
    mContent.clear();
    mUrl.clear();
    mRequest.clear();
    mPath.clear();
}

void HTTPTransfer::WaitUntilDone() {
    while (mPending.load(std::memory_order_acquire)) {
        SyncWithDemo();
        if (!mPending.load(std::memory_order_acquire))
            break;
        SleepMs(20);
    }
    // The worker clears pending as its last step but one; wait for it to be gone.
    if (!mThreadRunning.load())
        JoinWorker();
}

void HTTPTransfer::SyncWithDemo() {
    HTTPDemoHost* host = gDemoHost.load();
    if (!host)
        return;
    if (host->IsPlayingDemo()) {
        int number = -1;
        if (host->PrepareNextDemoCommand(number) && number == kDemoCommand) {
            Buffer& demo = host->DemoBuffer();
            const int mark = demo.GetReadBitPosition();
            if (demo.ReadInt32() == mTransferId) {
                const std::int32_t result = demo.ReadByte();
                mContent = demo.ReadString();
                mDemoResult = result;
                SetResult(static_cast<Result>(result));
                if (result != Pending)
                    mPending = false;
                host->ConsumeDemoCommand();
            } else {
                demo.RewindRead();
                // Back to where the command's payload starts.
                for (int left = mark; left > 0;) {
                    const int step = std::min(left, 32);
                    demo.ReadBits(step, false);
                    left -= step;
                }
            }
        }
        return;
    }
    const std::int32_t result = mResult.load(std::memory_order_acquire);
    if (host->IsRecordingDemo() && result != mDemoResult) {
        Buffer& demo = host->DemoBuffer();
        host->WriteDemoTiming();
        demo.WriteBits(0, 1);
        demo.WriteBits(kDemoCommand, 5);
        demo.WriteInt32(mTransferId);
        demo.WriteByte(static_cast<std::uint8_t>(result));
        // A body longer than a demo string holds is recorded empty rather than cut.
        const bool fits = result != Pending && static_cast<int>(mContent.size()) <= Buffer::MaxStringLength();
        demo.WriteString(fits ? mContent : std::string());
        mDemoResult = result;
    }
}

void HTTPTransfer::ParseUrl(const std::string& url) {
    Reset();
    mTransferId = TakeTransferId();
    mUrl = url;
    mStop = false;
    mAborted = false;
    SetResult(Pending);
    mContent.clear();
    mContentLength = 0;
    mPort = 80;
    mProtocol.clear();

    std::string rest = url;
    const std::size_t slashes = url.find("//");
    if (slashes != std::string::npos) {
        mProtocol = slashes > 0 ? url.substr(0, slashes - 1) : std::string();
        rest = url.substr(slashes + 2);
    }
    const std::size_t slash = rest.find('/');
    mHost = rest.substr(0, slash);
    mPath = slash == std::string::npos ? std::string("/") : rest.substr(slash);
    const std::size_t colon = mHost.find(':');
    if (colon != std::string::npos) {
        mPort = std::atoi(mHost.c_str() + colon + 1);
        mHost.resize(colon);
    }
}

void HTTPTransfer::SendRequest(const std::string& host, const std::string& request) {
    ParseUrl(host);
    mRequest = request;
    mPending = true;
    HTTPDemoHost* demo = gDemoHost.load();
    if (demo && demo->IsPlayingDemo())
        return;
    mThreadRunning = true;
    mWorker = std::thread([this] { Run(); });
}

bool HTTPTransfer::WaitForSocket(bool readable, bool writable) {
    if (mStop.load())
        return true;
    for (;;) {
        fd_set readSet, writeSet, errorSet;
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&errorSet);
        if (readable)
            FD_SET(mSocket, &readSet);
        if (writable)
            FD_SET(mSocket, &writeSet);
        FD_SET(mSocket, &errorSet);
        timeval timeout{0, 100000};
        const int ready = select(mSocket + 1, &readSet, &writeSet, &errorSet, &timeout);
        if (ready < 0 || FD_ISSET(mSocket, &errorSet)) {
            mStop = true;
            SetResult(SocketError);
            return false;
        }
        if (FD_ISSET(mSocket, &readSet) || FD_ISSET(mSocket, &writeSet))
            return true;
        if (mStop.load())
            return true;
    }
}

void HTTPTransfer::Run() {
    mSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (mSocket < 0) {
        SetResult(SocketError);
        mStop = true;
    } else {
        fcntl(mSocket, F_SETFL, fcntl(mSocket, F_GETFL) | O_NONBLOCK);
    }

    bool truncated = false;
    if (!mStop.load()) {
        in_addr address{};
        bool resolved = inet_pton(AF_INET, mHost.c_str(), &address) == 1;
        if (!resolved) {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            if (getaddrinfo(mHost.c_str(), nullptr, &hints, &found) == 0 && found) {
                address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
                resolved = true;
            }
            if (found)
                freeaddrinfo(found);
        }
        if (!resolved) {
            SetResult(InvalidAddress);
            mStop = true;
        }
        if (!mStop.load()) {
            sockaddr_in peer{};
            peer.sin_family = AF_INET;
            peer.sin_port = htons(static_cast<std::uint16_t>(mPort));
            peer.sin_addr = address;
            if (connect(mSocket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
                if (errno != EINPROGRESS && errno != EWOULDBLOCK) {
                    SetResult(ConnectFailed);
                    mStop = true;
                } else if (!WaitForSocket(false, true)) {
                    SetResult(ConnectFailed);
                    mStop = true;
                } else if (!mStop.load()) {
                    int error = 0;
                    socklen_t size = sizeof error;
                    getsockopt(mSocket, SOL_SOCKET, SO_ERROR, &error, &size);
                    if (error != 0) {
                        SetResult(ConnectFailed);
                        mStop = true;
                    }
                }
            }
        }

        if (!mStop.load() && !mRequest.empty())
            TransferLog().record() << "HTTP " << mHost << ":" << mPort << " " << RequestLine(mRequest) << " ("
                                   << mRequest.size() << " bytes)" << std::endl;
        while (!mRequest.empty() && !mStop.load()) {
            WaitForSocket(false, true);
            if (mStop.load())
                break;
            const ssize_t sent = send(mSocket, mRequest.data(), mRequest.size(), MSG_NOSIGNAL);
            if (sent < 1) {
                if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    continue;
                SetResult(Disconnected);
                mStop = true;
            } else {
                mRequest.erase(0, static_cast<std::size_t>(sent));
            }
        }

        if (!mStop.load()) {
            std::string received;
            std::size_t pos = 0;
            std::size_t lastPos = 0;
            bool first = true;
            bool headersDone = false;
            bool chunked = false;
            bool bodyComplete = false;
            bool lengthGiven = false;
            long long chunkLeft = 0;
            std::size_t skipAfterChunk = 0;
            long long bodyLeft = 0;
            for (;;) {
                if (first || pos == lastPos) {
                    first = false;
                    // What was parsed is dropped so the buffer holds only what is still to come.
                    received.erase(0, pos);
                    pos = 0;
                    WaitForSocket(true, false);
                    if (mStop.load())
                        break;
                    char chunk[2049];
                    const ssize_t got = recv(mSocket, chunk, sizeof chunk, 0);
                    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                        lastPos = pos;
                        continue;
                    }
                    if (got < 1)
                        break;
                    received.append(chunk, static_cast<std::size_t>(got));
                }
                lastPos = pos;
                if (!headersDone) {
                    const std::size_t end = received.find("\r\n", pos);
                    if (end != std::string::npos) {
                        const std::string line = received.substr(pos, end - pos);
                        pos = end + 2;
                        if (line.compare(0, 7, "HTTP/1.") == 0 && line.size() >= 7) {
                            const std::string code = line.size() > 9 ? line.substr(9, 3) : std::string();
                            TransferLog().record() << "HTTP status " << code << std::endl;
                            if (code == "404") {
                                SetResult(NotFound);
                                mStop = true;
                            } else if (code != "200") {
                                SetResult(HttpError);
                                mStop = true;
                            }
                        }
                        static const std::string kEncoding = "Transfer-Encoding: ";
                        static const std::string kLength = "Content-Length: ";
                        if (line == "Transfer-Encoding: chunked")
                            chunked = true;
                        if (line.compare(0, kEncoding.size(), kEncoding) == 0 &&
                            line.substr(kEncoding.size()) != "identity")
                            chunked = true;
                        if (line.compare(0, kLength.size(), kLength) == 0) {
                            bodyLeft = std::atoi(line.c_str() + kLength.size());
                            mContentLength = static_cast<std::int32_t>(bodyLeft);
                            lengthGiven = bodyLeft > 0;
                        }
                        if (line.empty())
                            headersDone = true;
                    }
                } else if (chunked) {
                    if (skipAfterChunk > 0) {
                        const std::size_t n = std::min(skipAfterChunk, received.size() - pos);
                        pos += n;
                        skipAfterChunk -= n;
                    } else if (chunkLeft == 0) {
                        const std::size_t end = received.find("\r\n", pos);
                        if (end == std::string::npos) {
                            if (mStop.load())
                                break;
                        } else {
                            int size = 0;
                            if (!ParseInt("0x" + Trim(received.substr(pos, end - pos)), size) || size <= 0) {
                                bodyComplete = true;
                                break;
                            }
                            chunkLeft = size;
                            pos = end + 2;
                        }
                    }
                    if (chunkLeft > 0) {
                        const std::size_t n =
                            static_cast<std::size_t>(std::min<long long>(chunkLeft, received.size() - pos));
                        if (n > 0) {
                            mContent.append(received, pos, n);
                            chunkLeft -= static_cast<long long>(n);
                            pos += n;
                            if (chunkLeft == 0)
                                skipAfterChunk = 2;
                        }
                    }
                } else if (bodyLeft <= 0) {
                    mContent.append(received, pos, std::string::npos);
                    pos = received.size();
                } else {
                    const std::size_t n =
                        static_cast<std::size_t>(std::min<long long>(received.size() - pos, bodyLeft));
                    mContent.append(received, pos, n);
                    bodyLeft -= static_cast<long long>(n);
                    pos += n;
                    if (bodyLeft == 0) {
                        bodyComplete = true;
                        break;
                    }
                }
                if (mContent.size() > kMaxContent) {
                    mContent.resize(kMaxContent);
                    SetResult(HttpError);
                    mStop = true;
                }
                if (mStop.load())
                    break;
            }
            // A response cut short (no end of headers, a declared length not reached, a chunked
            // body without its last chunk) is an error: the content is incomplete.
            if (!mStop.load() && !bodyComplete && (!headersDone || chunked || lengthGiven))
                truncated = true;
            TransferLog().record() << "HTTP received " << mContent.size() << " body bytes" << std::endl;
        }
    }

    if (mSocket >= 0)
        close(mSocket);
    mSocket = -1;
    if (mAborted.load()) {
        SetResult(Aborted);
    } else if (mResult.load() == Pending) {
        SetResult(truncated ? Disconnected : Done);
    }
    mPending.store(false, std::memory_order_release);
    mThreadRunning.store(false, std::memory_order_release);
}

}  // namespace Lark
