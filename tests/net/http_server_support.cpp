// Starts the Python server with a certificate made by openssl in a scratch folder, reads the
// ports it prints, and ends it by closing its input.
#include "net/http_server_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "wait_until.h"

TestHttpServer::TestHttpServer()
{
    char pattern[] = "/tmp/http_server_XXXXXX";
    if (!mkdtemp(pattern))
        return;
    m_dir = pattern;
    const std::string cert = m_dir + "/cert.pem", key = m_dir + "/key.pem";
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                             "-subj /CN=127.0.0.1 -batch -keyout " + key + " -out " + cert + " >/dev/null 2>&1";
    const bool haveCert = std::system(make.c_str()) == 0;

    int in[2], out[2];
    if (pipe(in) != 0)
        return;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    const std::string script = RUNNER_SOURCE_DIR "/tests/net/http_server.py";
    m_pid = fork();
    if (m_pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        if (haveCert)
            execl("/usr/bin/python3", "python3", script.c_str(), "--cert", cert.c_str(), "--key", key.c_str(),
                  static_cast<char*>(nullptr));
        else
            execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_input = in[1];
    FILE* f = fdopen(out[0], "r");
    if (!f) {
        close(out[0]);
        return;
    }
    if (std::fscanf(f, "http=%d https=%d v6=%d", &port, &securePort, &v6Port) != 3)
        port = securePort = v6Port = 0;
    std::fclose(f);
}

TestHttpServer::~TestHttpServer()
{
    if (m_input >= 0)
        close(m_input);
    if (m_pid > 0) {
        // The server ends on its own once its input is closed; give it a moment, then end it.
        WaitForExit(&m_pid, 2000);
    }
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
}
