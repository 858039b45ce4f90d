// The network tests' fixture: every built-in registered, each network event's map read back
// as a record (its payload copied while the event runs), the layer ticked until what a test
// waits for has come, and plain loopback sockets for the test's own side of a connection.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "builtins/builtin_call_support.h"
#include "net/port_support.h"
#include "vm/debug/vm_error.h"
#include "wait_until.h"

struct NetEvent {
    int type = 0;
    int id = -1;
    int socket = -1;
    int size = -1;
    int port = 0;
    int otherPort = 0;
    int succeeded = -1;
    int buffer = -1;
    int map = -1;
    std::string ip;
    std::string bytes;
};

class NetTest : public BuiltinTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Ticks the layer until done answers true (false after timeoutMs).
    bool TickUntil(const std::function<bool()>& done, int timeoutMs = kExpectWithinMs);
    // Ticks until done answers true, for as long as the count arrived() answers keeps growing:
    // false once it has not grown for quietMs.
    bool TickWhileArriving(const std::function<bool()>& done, const std::function<size_t()>& arrived,
                           int quietMs = kExpectWithinMs);
    // Ticks until n events have come.
    bool TickForEvents(size_t n, int timeoutMs = kExpectWithinMs);
    std::vector<NetEvent> EventsOfType(int type) const;

    // A fixed buffer holding the bytes -> its index.
    static int MakeBuffer(const std::string& bytes);
    static double D(double d) { return d; }

    std::vector<NetEvent> events;
    // The script errors reported meanwhile.
    static std::vector<std::string> errors;
    // Runs inside each event, after it is recorded.
    std::function<void(const NetEvent&)> onEvent;
};

// The test's side: a listener on 127.0.0.1 (its port in *port), a connected client, accept.
int ListenLoopback(int* port, int backlog = 16);
int ConnectLoopback(int port);
int AcceptWithin(int listener, int timeoutMs = kExpectWithinMs);
// Writes everything (blocking); reads exactly n bytes or until EOF / timeoutMs.
bool WriteAll(int fd, const std::string& bytes);
std::string ReadExactly(int fd, size_t n, int timeoutMs = kExpectWithinMs, const std::function<void()>& between = {});
// True when the peer closed the connection within timeoutMs (the reads in between are dropped).
bool SeesClose(int fd, int timeoutMs = kExpectWithinMs, const std::function<void()>& between = {});
// A framed packet: header then payload.
std::string Framed(const std::string& payload);
std::string Pattern(size_t n, unsigned seed = 1);
// The three handshake messages as they go on the wire.
std::string HandshakeGreeting();
std::string HandshakeAnswer();
std::string HandshakeAck();
