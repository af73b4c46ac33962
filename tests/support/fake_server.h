#pragma once

#include <httplib.h>

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fake {

// What a route does instead of (or before) answering normally.
struct Fault {
    enum class Kind {
        None,      // answer normally (after any delay)
        Status,    // answer `status` with `body`
        Garbage,   // 200 with random bytes
        Truncated, // announce the full length, send half, close
        Gzip,      // the normal answer, gzip-compressed, with Content-Encoding: gzip
        Drop,      // send the headers, then close without a body
        Hang,      // never answer (until the server stops)
    };
    Kind kind = Kind::None;
    int delayMs = 0;
    int status = 500;
    std::string body;
    std::string contentType = "text/html";

    static Fault statusCode(int status, std::string body = {}, std::string type = "text/html") {
        Fault f;
        f.kind = Kind::Status;
        f.status = status;
        f.body = std::move(body);
        f.contentType = std::move(type);
        return f;
    }
    static Fault delay(int ms) {
        Fault f;
        f.delayMs = ms;
        return f;
    }
    static Fault of(Kind kind) {
        Fault f;
        f.kind = kind;
        return f;
    }
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;
    std::multimap<std::string, std::string> headers;
    std::string body;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// An HTTP server on 127.0.0.1 for tests and the demo: routes by method and path pattern, a log of
// requests, and fault injection per path. Routes and faults may change while it runs.
class FakeServer {
public:
    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Listens on the given port (0: any free port) and serves on its own thread.
    void start(int port = 0);
    void stop();
    int port() const { return _port; }
    QString baseUrl() const;

    // The newest registration of a pattern wins over older ones that match the same path.
    void route(const std::string& method, const std::string& pathPattern, Handler handler);
    void get(const std::string& pathPattern, Handler handler) { route("GET", pathPattern, std::move(handler)); }
    void post(const std::string& pathPattern, Handler handler) { route("POST", pathPattern, std::move(handler)); }

    // Fault for an exact path ("*" for every path); the path fault wins over "*".
    void setFault(const std::string& path, Fault fault);
    void clearFaults();

    std::vector<RecordedRequest> requests() const;
    int hits(const std::string& path) const;
    void clearRequests();

    static std::string gzip(const std::string& data);
    // Whether the fault replaces the answer outright (status, garbage, drop) rather than altering it.
    static bool replacesAnswer(const Fault& fault);
    // Applies a fault to a response: replaces it for the kinds above, otherwise alters the body already
    // set (gzip, truncated); delays and hangs are the caller's.
    static void applyFault(const Fault& fault, httplib::Response& res);

private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };
    void _dispatch(const httplib::Request& req, httplib::Response& res);
    bool _sleep(int ms);

    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::vector<Route> _routes;
    std::map<std::string, Fault> _faults;
    std::vector<RecordedRequest> _requests;
    std::condition_variable _wake;
    bool _stopping = false;
};

} // namespace fake
