// A scripted in-process instrument peer for tests and benchmarks: one thread that listens on
// sockets in a temporary device root and speaks the frame format of Frame.h. Each instrument
// records every frame the host sends it; a handler, run on the peer thread, may answer at once,
// and the test thread may send transfers, raw bytes or unplug the instrument at any time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace usbdriver::testing {

struct PeerFrame {
    uint8_t kind = 0;
    std::vector<uint8_t> payload;
    std::string Text() const { return std::string(payload.begin(), payload.end()); }
};

class TestPeer {
public:
    // Called on the peer thread for every frame the host sends to `instrument`.
    using Handler = std::function<void(TestPeer& peer, int instrument, const PeerFrame& frame)>;

    // Creates an empty device root under $TMPDIR (or /tmp) and starts the peer thread.
    TestPeer();
    // Stops the thread and removes every socket and the root.
    ~TestPeer();
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    const std::string& Root() const { return root_; }
    // Points the driver stand-in at this root (sets KM5534_DEVICE_ROOT for the process).
    void UseAsDeviceRoot() const;

    // A listening instrument socket named `name` in the root; returns its instrument number.
    int AddInstrument(const std::string& name, Handler handler = nullptr);
    // A socket file nobody listens on: connecting to it is refused.
    void AddRefusingSocket(const std::string& name);
    void SetHandler(int instrument, Handler handler);

    // Sends one input transfer (frame kind 2) to the host.
    void SendTransfer(int instrument, const std::vector<uint8_t>& data);
    void SendTransfer(int instrument, const std::string& text);
    // Sends a control reply (frame kind 4): success flag and 32-byte buffer.
    void SendControlReply(int instrument, bool success, const std::vector<uint8_t>& buffer32);
    // Sends bytes as they stand: partial or malformed frames.
    void SendRaw(int instrument, const std::vector<uint8_t>& bytes);
    // Unplugs: closes the current connection of the instrument.
    void Unplug(int instrument);

    // Frames received so far from the host.
    std::vector<PeerFrame> Received(int instrument);
    // Waits until at least `count` frames were received; false after `timeout`.
    bool WaitForReceived(int instrument, size_t count,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    // Number of connections the instrument has accepted so far.
    int Connections(int instrument);
    // Waits until the host has closed the instrument's connection; false after `timeout`.
    bool WaitForDisconnect(int instrument, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    // A 64-byte packet: `text` padded with blanks (cut at 64).
    static std::vector<uint8_t> Packet(const std::string& text);

private:
    struct Instrument {
        std::string path;
        int listen_fd = -1;
        int conn_fd = -1;
        int connections = 0;
        std::vector<uint8_t> inbox;  // bytes of a frame not yet complete
        std::vector<PeerFrame> received;
        Handler handler;
    };

    void Run();
    // Accepts every connection waiting on the listener (caller holds both locks).
    void AcceptPending(Instrument& in);
    void Wake();
    void Send(int instrument, const uint8_t* data, size_t size);
    void HandleReadable(int instrument);

    std::string root_;
    int wake_fds_[2] = {-1, -1};
    bool stop_ = false;
    std::mutex mutex_;
    std::mutex send_mutex_;
    std::condition_variable received_cv_;  // also told of closed connections
    std::vector<Instrument> instruments_;
    std::vector<std::string> refusing_;
    std::thread thread_;
};

}  // namespace usbdriver::testing
