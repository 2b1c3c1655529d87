// The HTTP transfer against a one-shot server on the loopback interface.
#include "base/util/HTTPTransfer.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/util/Buffer.h"
#include "tests/support/loopback_server.h"

namespace {

using Lark::HTTPTransfer;
using test_support::LoopbackServer;

// Holds a complete request including the blank line that ends its headers.
const char* const kRequest = "GET /x HTTP/1.1\r\nHost: localhost\r\n\r\n";

// Sends the request to a server that answers with the pieces, and waits for the transfer's end.
void Fetch(HTTPTransfer& transfer, const std::vector<std::string>& pieces) {
    // The server lives until the wait is over, so the whole exchange has a peer. The transfer
    // belongs to the caller, who reads the result after the server is gone.
    LoopbackServer server(pieces);
    transfer.SendRequest(server.Address(), kRequest);
    transfer.WaitUntilDone();
}

// Each piece is a separate part of the server's answer, which lets a case break the response in
// the middle of a header name or between the two characters of a line end.
struct ResponseCase {
    const char* name;
    std::vector<std::string> pieces;
    HTTPTransfer::Result result;
    std::string content;
};

TEST(HTTPTransferTest, ResponsesGiveResultAndContent) {
    // Chunk sizes are hexadecimal: 4 and 5 give "abcd" and "efghi", A gives ten characters, and 0
    // ends the body. An encoding of gzip is read as chunks too, with the bytes left as they are,
    // whereas identity leaves the body to Content-Length, so "4\r\n" is content there and not a
    // chunk size.
    const std::vector<ResponseCase> cases = {
        {"chunked in two chunks",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n"},
         HTTPTransfer::Done,
         "abcdefghi"},
        {"chunked split across packets",
         {"HTTP/1.1 200 OK\r\nTransfer-Enc", "oding: chunked\r\n\r\n4\r", "\nab", "cd\r",
          "\n5\r\nefghi\r\n0\r\n\r\n"},
         HTTPTransfer::Done,
         "abcdefghi"},
        {"hexadecimal chunk size",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n"},
         HTTPTransfer::Done,
         "0123456789"},
        {"identity encoding is not chunked",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 3\r\n\r\n4\r\n"},
         HTTPTransfer::Done,
         "4\r\n"},
        {"not found", {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!"}, HTTPTransfer::NotFound, ""},
        {"redirect is an error", {"HTTP/1.0 302 Found\r\n\r\n"}, HTTPTransfer::HttpError, ""},
        {"content length cuts the body",
         {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n1234567"},
         HTTPTransfer::Done,
         "12345"},
        {"no length: body until close",
         {"HTTP/1.0 200 OK\r\n\r\nuntil", " close"},
         HTTPTransfer::Done,
         "until close"},
        // Cut-short responses are errors, never Done with a partial body.
        {"body shorter than its length",
         {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345"},
         HTTPTransfer::Disconnected,
         "12345"},
        {"chunked body without its last chunk",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nab"},
         HTTPTransfer::Disconnected,
         "ab"},
        {"closed inside the headers", {"HTTP/1.1 200 OK\r\nContent-"}, HTTPTransfer::Disconnected, ""},
    };
    for (const ResponseCase& c : cases) {
        SCOPED_TRACE(c.name);
        HTTPTransfer transfer;
        Fetch(transfer, c.pieces);
        EXPECT_EQ(transfer.GetResult(), c.result);
        // Content is compared only for these two results. After a disconnect the part that did
        // arrive can still be read, such as 5 bytes of a promised 10; for the error statuses the
        // table leaves the content open.
        if (c.result == HTTPTransfer::Done || c.result == HTTPTransfer::Disconnected) {
            EXPECT_EQ(transfer.GetContent(), c.content);
        }
        EXPECT_FALSE(transfer.IsPending());
    }
}

TEST(HTTPTransferTest, HeaderLinesSetTheStatusAndHowTheBodyIsRead) {
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        HTTPTransfer::Result result;
        std::string content;
        // This is the number from the headers, not the count of bytes received: in the case with
        // both headers it stays 2 although the chunks bring 3 bytes. It is 0 when no length was
        // given, the same value as for an explicit length of 0, and both read until the peer
        // closes.
        int contentLength;
    } cases[] = {
        {"a length of 0 reads until the peer closes",
         {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nrest"},
         HTTPTransfer::Done,
         "rest",
         0},
        {"the last length given counts",
         {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 4\r\n\r\nabcdef"},
         HTTPTransfer::Done,
         "abcd",
         4},
        {"chunks win over a length",
         {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
         HTTPTransfer::Done,
         "abc",
         2},
        {"a chunk size that is no number ends the body",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\nzz\r\nmore"},
         HTTPTransfer::Done,
         "ab",
         0},
        {"a server error", {"HTTP/1.1 500 Oops\r\n\r\n"}, HTTPTransfer::HttpError, "", 0},
        {"a status line without a code", {"HTTP/1.1\r\n\r\nx"}, HTTPTransfer::HttpError, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HTTPTransfer transfer;
        Fetch(transfer, c.pieces);
        EXPECT_EQ(transfer.GetResult(), c.result);
        // The error cases have no content or length to compare, so their last two columns are only
        // fillers.
        if (c.result == HTTPTransfer::Done) {
            EXPECT_EQ(transfer.GetContent(), c.content);
            EXPECT_EQ(transfer.GetContentLength(), c.contentLength);
        }
    }
}

TEST(HTTPTransferTest, SendsTheWholeRequest) {
    // A send call may accept only part of a body this large, so the transfer has to go on from
    // where the last call stopped.
    const std::string body(100000, 'q');
    const std::string request = "POST /p HTTP/1.0\r\nContent-Length: 100000\r\n\r\n" + body;
    LoopbackServer server({"HTTP/1.0 200 OK\r\n\r\nok"});
    HTTPTransfer transfer;
    transfer.SendRequest(server.Address(), request);
    transfer.WaitUntilDone();
    EXPECT_EQ(transfer.GetResult(), HTTPTransfer::Done);
    // The answer gives no length, so the body is complete when the server closes the connection.
    EXPECT_EQ(transfer.GetContent(), "ok");
    // The first 16 characters are exactly the request line without its line end.
    EXPECT_EQ(server.Request().substr(0, 16), "POST /p HTTP/1.0");
}

TEST(HTTPTransferTest, AbortWhileTheServerIsSilentEndsQuickly) {
    LoopbackServer server({}, /*holdOpen=*/true);
    HTTPTransfer transfer;
    transfer.SendRequest(server.Address(), kRequest);
    // Gives the transfer time to connect and begin waiting, so that the abort is likely to meet a
    // wait already under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(transfer.GetResult(), HTTPTransfer::Pending);
    // The server never answers nor closes: only the abort can end the wait, however slow the
    // machine (a transfer that ignores it hangs until CTest's time-out names the test).
    transfer.Abort();
    transfer.WaitUntilDone();
    EXPECT_EQ(transfer.GetResult(), HTTPTransfer::Aborted);
}

TEST(HTTPTransferTest, AddressFailures) {
    {
        HTTPTransfer transfer;
        // The .invalid domain is reserved and never resolves, so the failure comes from the name
        // lookup and not from a connection.
        transfer.SendRequest("no-such-host.invalid", kRequest);
        transfer.WaitUntilDone();
        EXPECT_EQ(transfer.GetResult(), HTTPTransfer::InvalidAddress);
    }
    {
        // A port nobody listens on: bound and held (so that no other test running at the same
        // time can take it) but never listening, so the connect is refused.
        const int held = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(held, 0);
        // The zeroed address leaves the port at 0, which asks the system to choose a free one.
        // Only getsockname then tells which port was chosen, in network byte order.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
        const int port = ntohs(address.sin_port);
        // Closes the socket however the block is left. It is declared before the transfer and so
        // destroyed after it, which keeps the port taken for the whole attempt.
        struct Closer {
            int fd;
            ~Closer() { close(fd); }
        } closer{held};
        HTTPTransfer transfer;
        transfer.SendRequest("127.0.0.1:" + std::to_string(port), kRequest);
        transfer.WaitUntilDone();
        // A refused connection may be reported as either of these results, so the test accepts
        // both.
        EXPECT_TRUE(transfer.GetResult() == HTTPTransfer::ConnectFailed ||
                    transfer.GetResult() == HTTPTransfer::SocketError)
            << transfer.GetResult();
    }
}

TEST(HTTPTransferTest, ParseUrlSplitsTheURL) {
    struct Case {
        const char* url;
        const char* protocol;
        const char* host;
        int port;
        const char* path;
    };
    const Case cases[] = {
        {"http://example.com:8080/dumps/dump.php", "http", "example.com", 8080, "/dumps/dump.php"},
        {"http://example.com", "http", "example.com", 80, "/"},
        {"127.0.0.1:81", "", "127.0.0.1", 81, "/"},
        {"host/a/b", "", "host", 80, "/a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HTTPTransfer transfer;
        const int before = transfer.GetTransferId();
        transfer.ParseUrl(c.url);
        EXPECT_EQ(transfer.GetProtocol(), c.protocol);
        EXPECT_EQ(transfer.GetHost(), c.host);
        EXPECT_EQ(transfer.GetPort(), c.port);
        EXPECT_EQ(transfer.GetPath(), c.path);
        // Parsing alone moves the transfer to Pending and gives it a higher id, before any request
        // is sent; Reset takes the result back to NotStarted.
        EXPECT_EQ(transfer.GetResult(), HTTPTransfer::Pending);
        EXPECT_GT(transfer.GetTransferId(), before);
        transfer.Reset();
        EXPECT_EQ(transfer.GetResult(), HTTPTransfer::NotStarted);
    }
}

// A demo host over one buffer: records, then plays back what it recorded.
class FakeDemo : public Lark::HTTPDemoHost {
public:
    bool IsPlayingDemo() const override { return mPlaying; }
    bool IsRecordingDemo() const override { return !mPlaying; }
    // Reads the header of the next record once and keeps its number until ConsumeDemoCommand, so
    // repeated calls give the same answer without moving through the buffer. Returns false at the
    // end of the data.
    bool PrepareNextDemoCommand(int& number) override {
        if (mConsumed || mBuffer.AtReadEnd())
            return false;
        if (!mPrepared) {
            mBuffer.ReadInt32();  // the timing block written below
            // A zero bit marks a command; its number follows in 5 bits.
            mPrepared = mBuffer.ReadBits(1, false) == 0;
            mNumber = mBuffer.ReadBits(5, false);
        }
        number = mNumber;
        return mPrepared;
    }
    // Clearing the flag makes the next call read a new header. The rest of the current record must
    // have been read by then, or that header would start in the wrong place.
    void ConsumeDemoCommand() override {
        mPrepared = false;
        ++mConsumedCount;
    }
    // Playback reads this integer and drops it, so only its 32 bits matter and not its value.
    void WriteDemoTiming() override { mBuffer.WriteInt32(0x7151); }
    Lark::Buffer& DemoBuffer() override { return mBuffer; }

    bool mPlaying = false;
    bool mPrepared = false;
    bool mConsumed = false;
    int mNumber = 0;
    int mConsumedCount = 0;
    Lark::Buffer mBuffer;
};

TEST(HTTPTransferTest, DemoRecordsResultsAndPlaybackReproducesThem) {
    FakeDemo demo;
    // The former host is kept and put back at the end, because the demo is a local object and the
    // global pointer would otherwise outlive it.
    Lark::HTTPDemoHost* previous = Lark::SetHTTPDemoHost(&demo);
    {
        LoopbackServer server({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody"});
        server.Hold();  // the answer comes after the first record, however the threads run
        HTTPTransfer transfer;
        transfer.SendRequest(server.Address(), kRequest);
        transfer.SyncWithDemo();  // records Pending
        server.Release();
        transfer.WaitUntilDone();
        transfer.SyncWithDemo();  // records Done with the body
        EXPECT_EQ(transfer.GetResult(), HTTPTransfer::Done);
    }

    // The same buffer now serves as the source: from here on the host reports playing, and reading
    // starts again at the first record.
    demo.mPlaying = true;
    demo.mBuffer.RewindRead();
    {
        // The played-back transfer connects nowhere: the port is closed.
        HTTPTransfer transfer;
        // Sent before the recording is rewritten, since the rewriting needs the id that this
        // transfer has now.
        transfer.SendRequest("127.0.0.1:1", kRequest);
        // Ids are taken from a process-wide counter, so this transfer's id differs from the
        // recorded one; the recording is rewritten with this id (a replayed run takes the same
        // ids in the same order).
        Lark::Buffer replay;
        demo.mBuffer.RewindRead();
        // One round for each of the two SyncWithDemo calls above. The buffer holds no field
        // markers, so order and widths must match the recording exactly: 32 bits of timing, 1 bit,
        // 5 bits, a 32-bit id, one byte and a string. That makes 94 bits plus 8 for each
        // character, so records need not start on a byte boundary.
        for (int i = 0; i < 2; ++i) {
            replay.WriteInt32(demo.mBuffer.ReadInt32());
            replay.WriteBits(demo.mBuffer.ReadBits(1, false), 1);
            replay.WriteBits(demo.mBuffer.ReadBits(5, false), 5);
            // Reads past the recorded id, which the next line replaces.
            demo.mBuffer.ReadInt32();
            replay.WriteInt32(transfer.GetTransferId());
            replay.WriteByte(demo.mBuffer.ReadByte());
            replay.WriteString(demo.mBuffer.ReadString());
        }
        demo.mBuffer = replay;
        demo.mBuffer.RewindRead();
        // Here the wait is fed from the demo buffer: the first record leaves the transfer pending
        // and the second completes it.
        transfer.WaitUntilDone();
        EXPECT_EQ(transfer.GetResult(), HTTPTransfer::Done);
        EXPECT_EQ(transfer.GetContent(), "body");
        // Both records were consumed, so the wait went on after the pending one.
        EXPECT_EQ(demo.mConsumedCount, 2);
    }
    Lark::SetHTTPDemoHost(previous);
}

}  // namespace
