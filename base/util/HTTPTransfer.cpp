/*
 * Sends one prepared HTTP request over a non-blocking IPv4 socket on a worker thread and collects
 * the response body. SendRequest resets the object, splits the address and starts Run, which goes
 * through open, connect, send and receive until a step raises the stop flag. Receive feeds the
 * bytes to a ResponseReader, a small state machine that appends the body to the transfer's
 * content. The caller's thread meanwhile polls through WaitUntilDone, whose SyncWithDemo writes
 * result changes into a demo being recorded. During playback no worker is started, and
 * SyncWithDemo supplies the result and body instead.
 */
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

// Ids tie a transfer to its recorded demo command, so playback must take them in the same order as
// the recording did. A first transfer takes 1 when constructed, and its first SendRequest takes 2
// in Reset and 3 in ParseUrl, so 3 is the id recorded.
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

// Reads an HTTP/1.x response from the bytes received so far: the header lines, then the body as
// they say (chunks, a counted length, or everything until the peer closes). Each state has its
// reader in a table; a step takes what it can from the received bytes.
class ResponseReader {
public:
    explicit ResponseReader(std::string& content) : mContent(content) {}

    // One step of the current state over received from pos on; pos moves past what was taken.
    void Step(const std::string& received, std::size_t& pos) {
        // Indexed by mState, so the order must match the State enum. A reader that lacks bytes
        // leaves pos where it was, which tells Receive to read more from the socket.
        static constexpr void (ResponseReader::*kStates[])(const std::string&, std::size_t&) = {
            &ResponseReader::HeaderLine, &ResponseReader::ChunkSize,  &ResponseReader::ChunkData,
            &ResponseReader::ChunkEnd,   &ResponseReader::UntilClose, &ResponseReader::Counted,
        };
        (this->*kStates[mState])(received, pos);
    }

    // The body ended as the headers said: the last chunk, or the whole counted length.
    bool Complete() const { return mComplete; }
    // Pending, or the failure the status line named (NotFound, HttpError).
    HTTPTransfer::Result Failure() const { return mFailure; }
    // Cut short: no end of the headers, a declared length or a chunked body not complete.
    bool CutShort() const { return !mComplete && (mState == kHeaders || mChunked || mLengthGiven); }
    std::int32_t ContentLength() const { return mContentLength; }

private:
    enum State { kHeaders, kChunkSize, kChunkData, kChunkEnd, kUntilClose, kCounted };

    void HeaderLine(const std::string& received, std::size_t& pos) {
        // The header lines read, by how they start.
        static const struct {
            std::string start;
            void (ResponseReader::*read)(const std::string& line, const std::string& value);
        } kHeaderLines[] = {
            {"HTTP/1.", &ResponseReader::StatusLine},
            {"Transfer-Encoding: ", &ResponseReader::TransferEncoding},
            {"Content-Length: ", &ResponseReader::ContentLengthLine},
        };
        // One complete line is taken per step. When its line end has not arrived, pos stays put
        // and the partial line waits in the buffer for the next read.
        const std::size_t end = received.find("\r\n", pos);
        if (end == std::string::npos)
            return;
        const std::string line = received.substr(pos, end - pos);
        pos = end + 2;
        for (const auto& header : kHeaderLines)
            if (line.compare(0, header.start.size(), header.start) == 0)
                (this->*header.read)(line, line.substr(header.start.size()));
        // The empty line ends the headers and selects the body reader. Chunked wins over a given
        // length; with neither, or with a length of 0 or less, the body runs until the peer
        // closes.
        if (line.empty())
            mState = mChunked ? kChunkSize : mBodyLeft <= 0 ? kUntilClose : kCounted;
    }

    void StatusLine(const std::string& line, const std::string&) {
        // In "HTTP/1.1 200 OK" the code starts at index 9, giving "200"; a shorter line gives an
        // empty code, which counts as HttpError. Any code but 200 is a failure, so a redirect is
        // not followed, and Receive stops before collecting the body.
        const std::string code = line.size() > 9 ? line.substr(9, 3) : std::string();
        TransferLog().record() << "HTTP status " << code << std::endl;
        if (code == "404")
            mFailure = HTTPTransfer::NotFound;
        else if (code != "200")
            mFailure = HTTPTransfer::HttpError;
    }

    void TransferEncoding(const std::string&, const std::string& value) {
        if (value != "identity")
            mChunked = true;
    }

    void ContentLengthLine(const std::string&, const std::string& value) {
        mBodyLeft = std::atoi(value.c_str());
        mContentLength = static_cast<std::int32_t>(mBodyLeft);
        // Only a positive length counts as given; CutShort relies on this to tell a missing
        // remainder from a body that simply ends at the close.
        mLengthGiven = mBodyLeft > 0;
    }

    // A chunk's size line, in hexadecimal; a size that is not a number or not above 0 ends the body.
    void ChunkSize(const std::string& received, std::size_t& pos) {
        const std::size_t end = received.find("\r\n", pos);
        if (end == std::string::npos)
            return;
        int size = 0;
        // The line "1a" is parsed as "0x1a", a chunk of 26 bytes. The closing "0" line completes
        // the body, and nothing after it is read.
        if (!ParseInt("0x" + Trim(received.substr(pos, end - pos)), size) || size <= 0) {
            mComplete = true;
            return;
        }
        mChunkLeft = size;
        pos = end + 2;
        mState = kChunkData;
    }

    void ChunkData(const std::string& received, std::size_t& pos) {
        // Takes the smaller of what the chunk still needs and what has arrived. With 26 needed and
        // 10 received, 10 are appended, 16 stay in mChunkLeft and the state is kept for the next
        // read.
        const auto n = static_cast<std::size_t>(std::min<long long>(mChunkLeft, received.size() - pos));
        mContent.append(received, pos, n);
        mChunkLeft -= static_cast<long long>(n);
        pos += n;
        if (mChunkLeft == 0) {
            mSkipAfterChunk = 2;
            mState = kChunkEnd;
        }
    }

    // The line end after a chunk's data.
    void ChunkEnd(const std::string& received, std::size_t& pos) {
        // The two line-end bytes can arrive in separate reads, so the count still to skip is kept
        // between steps.
        const std::size_t n = std::min(mSkipAfterChunk, received.size() - pos);
        pos += n;
        mSkipAfterChunk -= n;
        if (mSkipAfterChunk == 0)
            mState = kChunkSize;
    }

    // Never sets mComplete: the peer's close is the normal end here, and CutShort does not report
    // it as an error.
    void UntilClose(const std::string& received, std::size_t& pos) {
        mContent.append(received, pos, std::string::npos);
        pos = received.size();
    }

    void Counted(const std::string& received, std::size_t& pos) {
        // Bytes beyond the declared length are left untaken. With 5 left and 8 received, 5 are
        // appended and the body is complete.
        const auto n = static_cast<std::size_t>(std::min<long long>(received.size() - pos, mBodyLeft));
        mContent.append(received, pos, n);
        mBodyLeft -= static_cast<long long>(n);
        pos += n;
        if (mBodyLeft == 0)
            mComplete = true;
    }

    // Refers to the transfer's own content, which must outlive the reader.
    std::string& mContent;
    State mState = kHeaders;
    HTTPTransfer::Result mFailure = HTTPTransfer::Pending;
    bool mChunked = false;
    bool mLengthGiven = false;
    bool mComplete = false;
    long long mBodyLeft = 0;
    long long mChunkLeft = 0;
    std::size_t mSkipAfterChunk = 0;
    std::int32_t mContentLength = 0;
};

}  // namespace

HTTPDemoHost::~HTTPDemoHost() = default;

HTTPDemoHost* SetHTTPDemoHost(HTTPDemoHost* host) {
    // Exchanged atomically because transfers may load the pointer at the same time. The host is
    // not owned here and is never deleted.
    return gDemoHost.exchange(host);
}
HTTPDemoHost* GetHTTPDemoHost() {
    return gDemoHost.load();
}

HTTPTransfer::HTTPTransfer() : mTransferId(TakeTransferId()) {}

HTTPTransfer::~HTTPTransfer() {
    mStop = true;
    mAborted = true;
    // The worker uses this object's members, and destroying a joinable std::thread would end the
    // program, so the join must come first. It can last as long as a host name look-up, which the
    // stop flag does not interrupt.
    JoinWorker();
}

void HTTPTransfer::JoinWorker() {
    if (mWorker.joinable())
        mWorker.join();
}

void HTTPTransfer::Abort() {
    // Set before the stop flag, so a worker that ends because of the stop also finds the abort and
    // reports Aborted.
    mAborted = true;
    mStop = true;
}

void HTTPTransfer::Reset() {
    if (mThreadRunning.load()) {
        Abort();
        WaitUntilDone();
    }
    // Joins even when the worker has already finished, since its thread object stays joinable. The
    // flags below may be cleared only after this, or a running worker would miss its stop.
    JoinWorker();
    mTransferId = TakeTransferId();
    SetResult(NotStarted);
    // Kept equal to the result so that the reset itself is not recorded as a change.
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
        // During playback this call is what clears pending, hence the second check before
        // sleeping.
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
            // The fields are read in the order the recording branch writes them: id, result byte,
            // body. A command with another id belongs to a different transfer and must stay
            // unconsumed for it.
            if (demo.ReadInt32() == mTransferId) {
                const std::int32_t result = demo.ReadByte();
                mContent = demo.ReadString();
                mDemoResult = result;
                SetResult(static_cast<Result>(result));
                if (result != Pending)
                    mPending = false;
                host->ConsumeDemoCommand();
            } else {
                // Undoes the id read. The buffer rewinds to its very start, so the bits before the
                // payload are read again in steps of at most 32: a mark of 70 takes 32, 32 and 6.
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
    // The acquire load pairs with the release store in SetResult, so once a final result is seen
    // here the content can be read too.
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
        // While the result is Pending the worker may still be appending to the content, so it is
        // not touched and an empty string is written.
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
    // Set after ParseUrl, whose Reset clears it, and before the thread starts, so that the
    // worker's own clearing comes last. The same order holds for mThreadRunning below.
    mPending = true;
    HTTPDemoHost* demo = gDemoHost.load();
    if (demo && demo->IsPlayingDemo())
        return;
    mThreadRunning = true;
    mWorker = std::thread([this] { Run(); });
}

bool HTTPTransfer::WaitForSocket(bool readable, bool writable) {
    // True means the socket is ready or a stop was requested, so callers check mStop before using
    // the socket.
    if (mStop.load())
        return true;
    for (;;) {
        // select overwrites the sets and may change the timeout, so they are built anew each
        // round. The 100 ms limit bounds how long a stop goes unnoticed.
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
    // The steps of a transfer in order; a step that ends the transfer sets the result and stop.
    static constexpr void (HTTPTransfer::*kSteps[])() = {
        &HTTPTransfer::OpenSocket,
        &HTTPTransfer::Connect,
        &HTTPTransfer::SendAll,
        &HTTPTransfer::Receive,
    };
    mTruncated = false;
    for (const auto step : kSteps) {
        if (mStop.load())
            break;
        (this->*step)();
    }
    if (mSocket >= 0)
        close(mSocket);
    mSocket = -1;
    // An abort overrides whatever result a step left. A result still Pending means no step failed,
    // so only the truncation flag separates Disconnected from Done.
    if (mAborted.load()) {
        SetResult(Aborted);
    } else if (mResult.load() == Pending) {
        SetResult(mTruncated ? Disconnected : Done);
    }
    // Cleared after the result is final, so a caller that sees pending false can read both result
    // and content.
    mPending.store(false, std::memory_order_release);
    mThreadRunning.store(false, std::memory_order_release);
}

void HTTPTransfer::Stop(Result result) {
    SetResult(result);
    mStop = true;
}

void HTTPTransfer::OpenSocket() {
    mSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (mSocket < 0)
        Stop(SocketError);
    else
        fcntl(mSocket, F_SETFL, fcntl(mSocket, F_GETFL) | O_NONBLOCK);
}

void HTTPTransfer::Connect() {
    in_addr address{};
    // A dotted address is used directly; only other host texts need the look-up, which is limited
    // to IPv4 to match the socket.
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
        Stop(InvalidAddress);
        return;
    }
    // The look-up can block for a while, so a stop requested meanwhile is noticed here before
    // connecting.
    if (mStop.load())
        return;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(mPort));
    peer.sin_addr = address;
    if (connect(mSocket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0)
        return;
    // A non-blocking connect normally reports that it is in progress. If the wait then fails,
    // ConnectFailed replaces the SocketError that WaitForSocket stored.
    if (errno != EINPROGRESS && errno != EWOULDBLOCK) {
        Stop(ConnectFailed);
    } else if (!WaitForSocket(false, true)) {
        Stop(ConnectFailed);
    } else if (!mStop.load()) {
        // The socket also becomes writable when the connection attempt fails; SO_ERROR tells the
        // two apart.
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(mSocket, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0)
            Stop(ConnectFailed);
    }
}

void HTTPTransfer::SendAll() {
    if (!mRequest.empty())
        TransferLog().record() << "HTTP " << mHost << ":" << mPort << " " << RequestLine(mRequest) << " ("
                               << mRequest.size() << " bytes)" << std::endl;
    while (!mRequest.empty() && !mStop.load()) {
        WaitForSocket(false, true);
        if (mStop.load())
            break;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that could end the process. A send may take only part of the request, so the
        // sent bytes are erased and the loop goes on with the rest.
        const ssize_t sent = send(mSocket, mRequest.data(), mRequest.size(), MSG_NOSIGNAL);
        if (sent < 1) {
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            Stop(Disconnected);
        } else {
            mRequest.erase(0, static_cast<std::size_t>(sent));
        }
    }
}

void HTTPTransfer::Receive() {
    ResponseReader reader(mContent);
    std::string received;
    std::size_t pos = 0;
    bool took = false;  // the last step took bytes: the next goes on without reading
    for (;;) {
        if (!took) {
            // What was read is dropped so the buffer holds only what is still to come.
            received.erase(0, pos);
            pos = 0;
            WaitForSocket(true, false);
            if (mStop.load())
                break;
            char chunk[2049];
            const ssize_t got = recv(mSocket, chunk, sizeof chunk, 0);
            // Readiness is only a hint; when nothing can be read after all, the loop waits again.
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            // Zero means the peer closed, below zero a read error. Both just end the loop, and the
            // reader's state decides afterwards whether the response was cut short.
            if (got < 1)
                break;
            received.append(chunk, static_cast<std::size_t>(got));
        }
        const std::size_t before = pos;
        reader.Step(received, pos);
        took = pos != before;
        mContentLength = reader.ContentLength();
        if (reader.Failure() != Pending)
            Stop(reader.Failure());
        if (reader.Complete())
            break;
        // Checked after each step, so the content can pass the limit only by what one step
        // appended before it is trimmed back.
        if (mContent.size() > kMaxContent) {
            mContent.resize(kMaxContent);
            Stop(HttpError);
        }
        if (mStop.load())
            break;
    }
    // A response cut short is an error: the content is incomplete.
    if (!mStop.load() && reader.CutShort())
        mTruncated = true;
    TransferLog().record() << "HTTP received " << mContent.size() << " body bytes" << std::endl;
}

}  // namespace Lark
