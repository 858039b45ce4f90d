// The tests' web server (tests/net/http_server.py) run for the life of the object: plain
// HTTP on 127.0.0.1, an HTTPS twin with a self-signed certificate made for the run, and the
// same routes on ::1 where the machine has it. Nothing else is ever addressed.
#pragma once

#include <string>
#include <sys/types.h>

class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool Running() const { return port > 0; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    std::string SecureUrl(const std::string& path) const
    {
        return "https://127.0.0.1:" + std::to_string(securePort) + path;
    }
    std::string V6Url(const std::string& path) const { return "http://[::1]:" + std::to_string(v6Port) + path; }

    int port = 0, securePort = 0, v6Port = 0;   // 0: not started

private:
    pid_t m_pid = -1;
    int m_input = -1;   // the server's standard input: closing it ends the server
    std::string m_dir;
};
