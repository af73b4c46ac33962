/*
 * Sends every request of the registered methods through _dispatch, which logs it and then applies,
 * in this order, the delay, a hang, a replacing fault, the route's handler and a body-altering
 * fault. Requests run on the HTTP library's threads while the test changes routes and faults, so
 * `_mutex` guards these, the log and the stop flag. It is not held while a handler runs, so
 * handlers may call back into the server.
 */
#include "fake_server.h"

#include <zlib.h>

#include <random>
#include <stdexcept>

namespace fake {

FakeServer::FakeServer() {
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { _dispatch(req, res); };
    // The library's own routing is reduced to a catch-all; matching happens in _dispatch, so
    // requests for unknown paths are logged too.
    _server.Get(".*", dispatch);
    _server.Post(".*", dispatch);
    _server.Put(".*", dispatch);
    _server.Delete(".*", dispatch);
    _server.Patch(".*", dispatch);
    // One request per connection: a kept-alive connection would hold stop() for the read time-out.
    _server.set_keep_alive_max_count(1);
    _server.set_read_timeout(5, 0);
    _server.set_write_timeout(5, 0);
}

// Destroying a std::thread that is still joinable would end the program.
FakeServer::~FakeServer() { stop(); }

void FakeServer::start(int port) {
    if (_thread.joinable())
        return;
    {
        std::lock_guard lock(_mutex);
        _stopping = false;
    }
    // Binding on the caller's thread means the port is known, and a failure is thrown, before the
    // serving thread exists.
    if (port == 0)
        _port = _server.bind_to_any_port("127.0.0.1");
    else
        _port = _server.bind_to_port("127.0.0.1", port) ? port : -1;
    if (_port <= 0)
        throw std::runtime_error("fake server: cannot listen on 127.0.0.1");
    _thread = std::thread([this]() { _server.listen_after_bind(); });
    // The socket already listens after the bind; this only waits for the accept loop.
    for (int i = 0; i < 500 && !_server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void FakeServer::stop() {
    {
        std::lock_guard lock(_mutex);
        // Set under the lock: otherwise a waiter that has just tested the flag could miss the
        // wake-up and sleep on.
        _stopping = true;
    }
    // Has to precede the join, because delayed and hanging requests leave their wait only when it
    // ends or they are woken.
    _wake.notify_all();
    if (_thread.joinable()) {
        _server.stop();
        _thread.join();
    }
}

QString FakeServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

void FakeServer::route(const std::string& method, const std::string& pathPattern, Handler handler) {
    std::lock_guard lock(_mutex);
    // Put in front because _dispatch takes the first match, which makes the newest route win.
    _routes.insert(_routes.begin(), Route{method, std::regex(pathPattern), std::move(handler)});
}

void FakeServer::setFault(const std::string& path, Fault fault) {
    std::lock_guard lock(_mutex);
    _faults[path] = std::move(fault);
}

void FakeServer::clearFaults() {
    std::lock_guard lock(_mutex);
    _faults.clear();
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(_mutex);
    return _requests;
}

int FakeServer::hits(const std::string& path) const {
    std::lock_guard lock(_mutex);
    int n = 0;
    for (const auto& r : _requests)
        n += r.path == path ? 1 : 0;
    return n;
}

void FakeServer::clearRequests() {
    std::lock_guard lock(_mutex);
    _requests.clear();
}

bool FakeServer::_sleep(int ms) {
    std::unique_lock lock(_mutex);
    // True after the full time, false as soon as the server is stopping; the wait releases the
    // lock meanwhile.
    return !_wake.wait_for(lock, std::chrono::milliseconds(ms), [this]() { return _stopping; });
}

std::string FakeServer::gzip(const std::string& data) {
    z_stream zs{};
    // Adding 16 to the window size of 15 bits makes zlib write a gzip wrapper instead of its own.
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out;
    // Room for the worst case, so that one deflate call can finish the stream.
    out.resize(deflateBound(&zs, static_cast<uLong>(data.size())) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    // Runs before the result is checked, so the failure path releases the stream as well.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

void FakeServer::_dispatch(const httplib::Request& req, httplib::Response& res) {
    Fault fault;
    Handler handler;
    {
        std::lock_guard lock(_mutex);
        // Logged before any wait or fault, so a test also sees requests that never get an answer.
        _requests.push_back(RecordedRequest{req.method, req.path,
                                            {req.params.begin(), req.params.end()},
                                            {req.headers.begin(), req.headers.end()}, req.body});
        if (auto it = _faults.find(req.path); it != _faults.end())
            fault = it->second;
        else if (auto all = _faults.find("*"); all != _faults.end())
            fault = all->second;
        for (const auto& r : _routes) {
            // The pattern must match the whole path: "/ch1" does not match "/ch1/live".
            if (r.method == req.method && std::regex_match(req.path, r.pattern)) {
                handler = r.handler;
                break;
            }
        }
    }

    if (fault.delayMs > 0 && !_sleep(fault.delayMs))
        return;

    if (fault.kind == Fault::Kind::Hang) {
        while (_sleep(1000)) {
        }
        return;
    }
    // The handler is skipped here, so its side effects do not happen either.
    if (replacesAnswer(fault)) {
        applyFault(fault, res);
        return;
    }
    if (handler) {
        handler(req, res);
    } else {
        res.status = 404;
        res.set_content("<html><body>404 Not Found</body></html>", "text/html");
    }
    applyFault(fault, res);
}

bool FakeServer::replacesAnswer(const Fault& fault) {
    using Kind = Fault::Kind;
    return fault.kind == Kind::Status || fault.kind == Kind::Garbage || fault.kind == Kind::Drop;
}

void FakeServer::applyFault(const Fault& fault, httplib::Response& res) {
    using Kind = Fault::Kind;
    switch (fault.kind) {
    case Kind::Status:
        res.status = fault.status;
        res.set_content(fault.body, fault.contentType.c_str());
        return;
    case Kind::Garbage: {
        // The fixed seed yields the same 4096 bytes on each run.
        std::mt19937 rng(42);
        std::string junk(4096, '\0');
        for (auto& c : junk)
            c = static_cast<char>(rng() & 0xFF);
        res.status = 200;
        res.set_content(junk, "application/json");
        return;
    }
    case Kind::Drop:
        res.status = 200;
        // Announces 1000 bytes, then fails on the first request for data.
        res.set_content_provider(1000, "application/json",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    case Kind::Gzip:
    case Kind::Truncated: {
        const bool gzipped = fault.kind == Kind::Gzip;
        // Shared with the provider below, which is called after this function has returned.
        auto body = std::make_shared<std::string>(gzipped ? gzip(res.body) : res.body);
        const std::string type = res.get_header_value("Content-Type");
        res.body.clear();
        // The provider call sets the type again; a leftover header could be sent twice.
        res.headers.erase("Content-Type");
        if (gzipped)
            res.set_header("Content-Encoding", "gzip");
        res.set_content_provider(body->size(), type.empty() ? "application/octet-stream" : type.c_str(),
                                 [body, gzipped](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // A truncated answer announces the whole length and sends half.
                                     const size_t end = gzipped ? offset + length : body->size() / 2;
                                     // For a truncated body of 1000 bytes, the first call at
                                     // offset 0 sends 500; the next, at 500, returns false and
                                     // breaks off the answer.
                                     if (offset >= end)
                                         return false;
                                     sink.write(body->data() + offset, end - offset);
                                     return true;
                                 });
        return;
    }
    default:
        return;
    }
}

} // namespace fake
