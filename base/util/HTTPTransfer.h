// Lark::HTTPTransfer: one caller-built HTTP/1.x request sent over a plain TCP socket on a worker
// thread, with the response body collected ("Transfer-Encoding: chunked" or an identity body).
// The caller polls the result; the content may be read once the result has left Pending.
//
//     Lark::HTTPTransfer t;
//     t.SendRequest("127.0.0.1:8080", "GET / HTTP/1.0\r\nHost: x\r\n\r\n");
//     t.WaitUntilDone();
//     if (t.GetResult() == Lark::HTTPTransfer::Done) use(t.GetContent());
//
// Every change of the result is recorded into the running demo, and while a demo is played back
// no connection is made: the result and body come from the demo (through the HTTPDemoHost the
// application object installs). The transfer is plain HTTP and meant for loopback and local
// peers; uploads to outside servers go over HTTPS with certificate verification instead.
//
// Threads: the worker writes the result, the content and the flags; the caller sets stop and
// aborted and reads the result. The flags and the result are atomics; the worker stores the
// result after the content, so a reader that sees a final result also sees the content.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace Lark {

class Buffer;

// What the transfer needs of the demo recorder; installed by the application object.
class HTTPDemoHost {
public:
    virtual ~HTTPDemoHost();
    virtual bool IsPlayingDemo() const = 0;
    virtual bool IsRecordingDemo() const = 0;
    // Playback: prepares the next demo command; true when it is a long command, whose number is
    // then stored. The command's payload is read from DemoBuffer().
    virtual bool PrepareNextDemoCommand(int& longCommandNumber) = 0;
    // Playback: marks the prepared command as consumed.
    virtual void ConsumeDemoCommand() = 0;
    // Recording: writes the timing block that precedes every command.
    virtual void WriteDemoTiming() = 0;
    virtual Buffer& DemoBuffer() = 0;
};

// Installs the demo host (null removes it); answers the previous one.
HTTPDemoHost* SetHTTPDemoHost(HTTPDemoHost* host);
HTTPDemoHost* GetHTTPDemoHost();

class HTTPTransfer {
public:
    enum Result : std::int32_t {
        Done = 0,
        NotStarted = 1,
        Pending = 2,
        NotFound = 3,
        HttpError = 4,
        Aborted = 5,
        SocketError = 6,
        InvalidAddress = 7,
        ConnectFailed = 8,
        Disconnected = 9,
    };

    // The demo command number of a transfer result.
    static constexpr int kDemoCommand = 14;
    // The largest response body kept; a longer one ends the transfer with HttpError.
    static constexpr std::size_t kMaxContent = 16u * 1024u * 1024u;

    HTTPTransfer();
    // Stops a running worker (result Aborted) and waits for it.
    virtual ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    // Stops a running worker, then back to NotStarted with a new transfer id and empty texts.
    void Reset();
    // Polls the demo every 20 ms until the transfer is no longer pending.
    void WaitUntilDone();
    // Records a changed result into the demo, or takes the result from the demo being played.
    void SyncWithDemo();
    // Resets, then splits "[scheme://]host[:port][/path]" into its parts; result Pending.
    void ParseUrl(const std::string& url);
    // Parses the host text as a URL, then sends the complete request text on a worker thread
    // (no worker while a demo is played back).
    void SendRequest(const std::string& host, const std::string& request);
    // Asks the worker to stop; the final result is then Aborted.
    void Abort();

    Result GetResult() const { return static_cast<Result>(mResult.load(std::memory_order_acquire)); }
    // The body; complete only once the result has left Pending.
    const std::string& GetContent() const { return mContent; }
    int GetContentLength() const { return mContentLength; }
    int GetTransferId() const { return mTransferId; }
    bool IsPending() const { return mPending.load(std::memory_order_acquire); }
    const std::string& GetProtocol() const { return mProtocol; }
    const std::string& GetHost() const { return mHost; }
    int GetPort() const { return mPort; }
    const std::string& GetPath() const { return mPath; }

private:
    // The worker: the steps below in order, then the socket closed and the result final.
    void Run();
    // Sets the result and ends the transfer.
    void Stop(Result result);
    void OpenSocket();
    // Resolves the host and connects (non-blocking, waiting for the socket).
    void Connect();
    void SendAll();
    // Reads the response into the content; a response cut short sets mTruncated.
    void Receive();
    // Waits for the socket in steps of 100 ms; false (result SocketError) when the wait fails.
    bool WaitForSocket(bool readable, bool writable);
    void SetResult(Result result) { mResult.store(result, std::memory_order_release); }
    void JoinWorker();

    std::int32_t mTransferId;
    int mSocket = -1;
    std::string mRequest;
    std::string mUrl;
    std::string mProtocol;
    std::string mHost;
    std::int32_t mPort = 80;
    std::string mPath;
    std::int32_t mContentLength = 0;
    std::string mContent;
    std::atomic<bool> mPending{false};
    std::atomic<bool> mThreadRunning{false};
    std::atomic<bool> mStop{false};
    std::atomic<bool> mAborted{false};
    std::atomic<std::int32_t> mResult{NotStarted};
    std::int32_t mDemoResult = NotStarted;
    bool mTruncated = false;  // worker only
    std::thread mWorker;
};

}  // namespace Lark
