/*
 * Serves the live view over HTTP or HTTPS and pushes it to WebSocket clients, all on one thread
 * that runs the io_context. An accepted connection becomes an HttpSession, which answers requests
 * one after another or, on an upgrade at /ws, gives its stream to a WsSession. A timer compares
 * the feed's sequence numbers with those last seen and broadcasts what is new. Since the handlers
 * share that thread, the client list and the queues need no lock; the connection counts are
 * atomic. Stop joins the thread before it touches these objects.
 */
#include "remote/LiveServer.h"

#include "remote/LiveFormat.h"
#include "remote/WebResources.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <list>
#include <thread>

namespace remote {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

bool IsLoopbackAddress(const std::string& address) {
    if (address == "localhost")
        return true;
    boost::system::error_code ec;
    const asio::ip::address a = asio::ip::make_address(address, ec);
    return !ec && a.is_loopback();
}

// Gives 128 random bits as 32 hex digits, characters that need no escaping in a query or a cookie.
std::string NewToken() {
    unsigned char bits[16];
    randombytes_buf(bits, sizeof bits);
    char hex[sizeof bits * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bits, sizeof bits);
    // Unlike memset, this wipe is not removed by the optimizer although the array is not read
    // again.
    sodium_memzero(bits, sizeof bits);
    return hex;
}

bool TokensEqual(const std::string& a, const std::string& b) {
    // Hashing first makes the compare independent of the lengths as well.
    unsigned char ha[32], hb[32];
    crypto_generichash(ha, sizeof ha, reinterpret_cast<const unsigned char*>(a.data()), a.size(), nullptr, 0);
    crypto_generichash(hb, sizeof hb, reinterpret_cast<const unsigned char*>(b.data()), b.size(), nullptr, 0);
    // sodium_memcmp looks at all 32 bytes wherever the first difference lies, so the time taken
    // does not tell how much of a token was right.
    return sodium_memcmp(ha, hb, sizeof ha) == 0;
}

namespace {

constexpr const char* kCookie = "kalvora_token";
using Request = http::request<http::empty_body>;
using Response = http::response<http::string_body>;

struct Target {
    std::string path, query;
};

// "/api/history?minutes=5" gives the path "/api/history" and the query "minutes=5". Nothing is
// percent-decoded, so paths and values are compared as they were sent.
Target SplitTarget(beast::string_view target) {
    Target t;
    const std::string s(target);
    const std::size_t q = s.find('?');
    t.path = s.substr(0, q);
    if (q != std::string::npos)
        t.query = s.substr(q + 1);
    return t;
}

// The value of `key` in a query ("a=1&b=2") or a cookie list ("a=1; b=2").
std::optional<std::string> Parameter(const std::string& list, const std::string& key, char separator) {
    std::size_t pos = 0;
    // The last item ends at list.size(), which puts pos one past it and ends the loop. An empty
    // list gets one pass over an empty item, which matches nothing.
    while (pos <= list.size()) {
        std::size_t end = list.find(separator, pos);
        if (end == std::string::npos)
            end = list.size();
        std::string item = list.substr(pos, end - pos);
        // Cookies are separated by "; ", so an item may begin with a space that is not part of its
        // name.
        const std::size_t first = item.find_first_not_of(' ');
        item = first == std::string::npos ? std::string() : item.substr(first);
        // The "=" is compared along with the key, so "token" does not match "token2=x", nor a bare
        // "token". The first match wins.
        if (item.compare(0, key.size() + 1, key + "=") == 0)
            return item.substr(key.size() + 1);
        pos = end + 1;
    }
    return std::nullopt;
}

bool HostIsLoopback(const std::string& host) {
    std::string name = host;
    // An IPv6 address is full of colons, so it comes in brackets and is cut at the "]":
    // "[::1]:8080" becomes "::1". Without the closing bracket the name is empty and is not taken
    // for loopback.
    if (!name.empty() && name.front() == '[') {
        const std::size_t close = name.find(']');
        name = close == std::string::npos ? std::string() : name.substr(1, close - 1);
    } else if (const std::size_t colon = name.rfind(':'); colon != std::string::npos) {
        name = name.substr(0, colon);
    }
    return IsLoopbackAddress(name);
}

}  // namespace

// A WebSocket client as the server pushes to it, over either stream.
class IWsClient {
public:
    // The plain and the TLS session are different types; this base lets the server keep both in
    // one list.
    virtual ~IWsClient() = default;
    // The message is shared, not copied: one string may wait in many clients' queues and is freed
    // when the last of them lets go.
    virtual void Send(const std::shared_ptr<const std::string>& message) = 0;
    virtual void Drop() = 0;
};
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

class CLiveServer::Impl {
public:
    // The feed is kept by reference and must outlive the server.
    Impl(const CLiveFeed& feed, ServerOptions options) : m_feed(feed), m_options(std::move(options)) {}

    bool Start(std::string& error);
    void Stop();
    void Accept();
    void Tick();
    void Broadcast(const std::shared_ptr<const std::string>& message);

    // What a request may see: true, or false with the response to send.
    bool Authorize(const Request& req, const Target& target, bool& setCookie, Response& refusal);
    Response Respond(const Request& req, const Target& target, bool setCookie);
    Response Plain(const Request& req, http::status status, const std::string& text);
    // The string is const because one instance can be queued for several clients at once.
    std::shared_ptr<const std::string> LiveMessage() const {
        return std::make_shared<const std::string>(LiveJson(m_feed.Snapshot(0)));
    }

    // Counters first: sessions still alive when the context goes away count down on them.
    std::atomic<std::size_t> m_connections{0}, m_wsClients{0};
    const CLiveFeed& m_feed;
    ServerOptions m_options;
    // The 1 tells Asio that a single thread will run the context.
    asio::io_context m_ioc{1};
    tcp::acceptor m_acceptor{m_ioc};
    asio::steady_timer m_tick{m_ioc}, m_acceptRetry{m_ioc};
    std::list<std::weak_ptr<IWsClient>> m_clients;  // the server's thread only
    std::unique_ptr<asio::ssl::context> m_tls;      // with a certificate and key
    std::thread m_thread;
    std::uint16_t m_port = 0;
    // What the clients have already been told, set in Start and moved on by Tick. A difference
    // from the feed's own numbers means there is something to send.
    std::uint64_t m_readingSeq = 0, m_recordSeq = 0, m_recordsSent = 0;
    // The last pushes' times: at most kPushesPerSecond in any second.
    static constexpr std::size_t kPushesPerSecond = 4;
    // A ring of the last four push times; m_nextPush points to the oldest, which the next push
    // overwrites.
    std::chrono::steady_clock::time_point m_pushes[kPushesPerSecond]{};
    std::size_t m_nextPush = 0;
    // Only Start and Stop use this flag, not the server's thread, so both are to be called from
    // the same thread.
    bool m_running = false;
};

// ---- a WebSocket client --------------------------------------------------------------

template <class Stream>
class WsSession : public IWsClient, public std::enable_shared_from_this<WsSession<Stream>> {
public:
    // The count goes up before the handshake, so clients that are still connecting already count
    // towards the limit.
    WsSession(Stream&& stream, CLiveServer::Impl& server) : m_ws(std::move(stream)), m_server(server) {
        ++m_server.m_wsClients;
    }
    ~WsSession() { --m_server.m_wsClients; }

    void Run(Request req) {
        beast::get_lowest_layer(m_ws).expires_never();  // the WebSocket's own time-outs rule
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::seconds(m_server.m_options.idleSeconds);
        t.idle_timeout = std::chrono::seconds(m_server.m_options.idleSeconds);
        // A client that only listens still answers pings, so the idle time-out ends just the
        // connections whose other side is gone.
        t.keep_alive_pings = true;
        m_ws.set_option(t);
        // A longer message makes the read fail, and the client is then dropped.
        m_ws.read_message_max(4096);  // the client has nothing to say
        m_ws.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
            res.set("Content-Security-Policy", "default-src 'self'");
            res.set(http::field::cache_control, "no-store");
            res.set(http::field::server, "kalvora");
        }));
        // Each handler holds a shared pointer to the session: a pending operation keeps it alive,
        // and once none is left it is destroyed and its count goes down.
        m_ws.async_accept(req, [self = this->shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
    }

    void Send(const std::shared_ptr<const std::string>& message) override {
        if (m_closed)
            return;
        // The message now being written stays in the queue until it is done, so it counts towards
        // the limit too.
        if (m_queue.size() >= m_server.m_options.maxQueuedMessages) {
            Drop();  // it stopped reading: the others go on
            return;
        }
        m_queue.push_back(message);
        // A WebSocket stream allows one write at a time. A size of 1 after the push means none is
        // under way, so one is started here; otherwise the completion handler in Write goes on to
        // this message.
        if (m_queue.size() == 1)
            Write();
    }

    // Closes the connection at once; its pending work ends with an error.
    void Drop() override {
        if (m_closed)
            return;
        // Set first, so that a second Drop does nothing and later messages are ignored. The
        // session may stay in the server's list until a broadcast finds its pointer expired.
        m_closed = true;
        m_queue.clear();
        beast::error_code ignored;
        // Acts on the TCP socket itself, also under TLS: a closing handshake would have to wait
        // for a peer that may no longer answer.
        beast::get_lowest_layer(m_ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(m_ws).socket().close(ignored);
    }

private:
    void OnAccept(beast::error_code ec) {
        if (ec)
            return;
        // Joins the list only after the handshake, so no broadcast can reach a stream that is not
        // open yet. The pointer is weak: the list does not keep a session alive.
        m_server.m_clients.push_back(std::weak_ptr<IWsClient>(this->shared_from_this()));
        // A new client gets the whole state at once instead of waiting for the next reading.
        Send(m_server.LiveMessage());
        Read();
    }
    // A read is kept pending although the content is thrown away, because pings, pongs and the
    // peer's close are handled only while reading.
    void Read() {
        m_ws.async_read(m_in, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->Drop();
                return;
            }
            self->m_in.consume(self->m_in.size());  // nothing a client sends is acted on
            self->Read();
        });
    }
    void Write() {
        m_ws.text(true);
        // The buffer merely views the front string, which is why it is popped on completion and
        // not here.
        m_ws.async_write(asio::buffer(*m_queue.front()), [self = this->shared_from_this()](beast::error_code ec,
                                                                                     std::size_t) {
            if (ec) {
                self->Drop();
                return;
            }
            self->m_queue.pop_front();
            // Messages that came in during the write go out one by one, in the order they were
            // queued.
            if (!self->m_queue.empty())
                self->Write();
        });
    }
    websocket::stream<Stream> m_ws;
    CLiveServer::Impl& m_server;
    beast::flat_buffer m_in;
    std::deque<std::shared_ptr<const std::string>> m_queue;
    bool m_closed = false;
};

// ---- an HTTP connection ------------------------------------------------------------------

template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    // The pack is empty for a plain stream and holds the TLS context for a TLS stream, so one
    // constructor serves both.
    template <class... Tls>
    HttpSession(tcp::socket socket, CLiveServer::Impl& server, Tls&... tls)
        : m_stream(std::move(socket), tls...), m_server(server) {
        ++m_server.m_connections;
    }
    ~HttpSession() { --m_server.m_connections; }

    // Separate from the constructor because shared_from_this works only once a shared pointer owns
    // the session.
    void Start() {
        // Has to be decided at compile time, as a plain stream has no async_handshake. The
        // deadline also ends a client that connects and never finishes the handshake.
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            Lowest().expires_after(std::chrono::seconds(m_server.m_options.idleSeconds));
            m_stream.async_handshake(asio::ssl::stream_base::server,
                                     [self = this->shared_from_this()](beast::error_code ec) {
                                         if (ec)
                                             return self->Close();
                                         self->Read();
                                     });
        } else {
            Read();
        }
    }

    void Read() {
        // A parser takes one message only, so each request gets a new one. m_buffer stays, since
        // it may already hold the beginning of the next request.
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_server.m_options.headerLimit));
        m_parser->body_limit(0);  // GET and HEAD carry no body
        // The deadline covers the reading of the whole request, so it ends idle keep-alive
        // connections as well as very slow senders.
        Lowest().expires_after(std::chrono::seconds(m_server.m_options.idleSeconds));
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

private:
    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(m_stream); }

    void OnRead(beast::error_code ec) {
        // The peer has gone, or was silent for too long: nobody is left to answer. The errors
        // below come from what was sent and get a reply before the connection closes.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset || ec == asio::error::eof) {
            Close();
            return;
        }
        if (ec == http::error::header_limit) {
            Refuse(http::status::request_header_fields_too_large, "Request header fields too large\n");
            return;
        }
        if (ec == http::error::body_limit || ec == http::error::unexpected_body) {
            Refuse(http::status::payload_too_large, "No request body is taken\n");
            return;
        }
        if (ec) {
            Refuse(http::status::bad_request, "Bad request\n");
            return;
        }
        Request req = m_parser->release();
        const Target target = SplitTarget(req.target());
        const bool headOrGet = req.method() == http::verb::get || req.method() == http::verb::head;
        bool setCookie = false;
        Response refusal;
        // The upgrade is handled here and not in Respond because the stream itself has to be given
        // away. A request for /ws without an upgrade goes on to Respond.
        if (headOrGet && target.path == "/ws" && websocket::is_upgrade(req)) {
            if (!m_server.Authorize(req, target, setCookie, refusal))
                return Send(std::move(refusal), false);
            // The access check comes first, so only a client that may connect learns that the
            // places are taken. Check and creation run on the same thread, so no other session can
            // slip in between.
            if (m_server.m_wsClients >= m_server.m_options.maxWebSocketClients)
                return Send(m_server.Plain(req, http::status::service_unavailable, "Too many live clients\n"), false);
            Lowest().expires_never();
            // The stream has moved out, so this session starts no further operation and ends when
            // the handler returns; the client then counts in m_wsClients instead of m_connections.
            std::make_shared<WsSession<Stream>>(std::move(m_stream), m_server)->Run(std::move(req));
            return;
        }
        Response res = m_server.Respond(req, target, false);
        // Read before the response is moved from in the next line.
        const bool keep = res.keep_alive();
        Send(std::move(res), keep);
    }

    // Used when no request could be parsed: an empty HTTP/1.1 request stands in for it. The
    // connection closes afterwards, as it is not known where a next request would begin.
    void Refuse(http::status status, const char* text) {
        Request none;
        none.version(11);
        Response res = m_server.Plain(none, status, text);
        res.keep_alive(false);
        Send(std::move(res), false);
    }

    void Send(Response res, bool keepAlive) {
        if (!keepAlive)
            res.keep_alive(false);
        // async_write does not copy the message, so it has to live in the session until the
        // handler resets it.
        m_response = std::make_unique<Response>(std::move(res));
        Lowest().expires_after(std::chrono::seconds(m_server.m_options.idleSeconds));
        http::async_write(m_stream, *m_response,
                          [self = this->shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                              self->m_response.reset();
                              if (ec || !keepAlive)
                                  return self->Close();
                              // The next request is read only after the answer is out, so answers
                              // keep the order of the requests and one response is in memory at a
                              // time.
                              self->Read();
                          });
    }

    void Close() {
        beast::error_code ignored;
        Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        Lowest().close();
    }

    Stream m_stream;
    CLiveServer::Impl& m_server;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::empty_body>> m_parser;
    std::unique_ptr<Response> m_response;
};

// ---- the server ------------------------------------------------------------------------

Response CLiveServer::Impl::Plain(const Request& req, http::status status, const std::string& text) {
    // Falls back to HTTP/1.1 when the request has no version.
    Response res{status, req.version() ? req.version() : 11};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.set("Content-Security-Policy", "default-src 'self'");
    res.set("X-Content-Type-Options", "nosniff");
    res.set(http::field::cache_control, "no-store");
    res.set("Referrer-Policy", "no-referrer");
    res.keep_alive(req.keep_alive());
    res.body() = text;
    res.prepare_payload();
    // HEAD must report the length GET would have. For "Not found\n" prepare_payload has set 10;
    // clearing the body and setting the length again keeps Content-Length at 10 with nothing
    // following.
    if (req.method() == http::verb::head) {
        const auto size = res.body().size();
        res.body().clear();
        res.content_length(size);
    }
    return res;
}

// Looks for the token in the Authorization header, then in the cookie, then in the query, and
// stops at the first that fits. A wrong one does not end the search, so an outdated cookie does
// not spoil a right ?token=. Plain fills the refusal when nothing fits.
bool CLiveServer::Impl::Authorize(const Request& req, const Target& target, bool& setCookie, Response& refusal) {
    const std::string& token = m_options.token;
    if (token.empty()) {
        // Loopback only: a page of another site that renamed itself to our address gets nothing.
        const auto host = req.find(http::field::host);
        // A request without a Host header is refused as well.
        if (host == req.end() || !HostIsLoopback(std::string(host->value()))) {
            refusal = Plain(req, http::status::forbidden, "Forbidden\n");
            return false;
        }
        return true;
    }
    bool given = false, ok = false;
    if (const auto auth = req.find(http::field::authorization); auth != req.end()) {
        const std::string value(auth->value());
        given = true;
        // "Bearer " is seven characters long; what follows is the token.
        ok = value.compare(0, 7, "Bearer ") == 0 && TokensEqual(value.substr(7), token);
    }
    if (!ok) {
        if (const auto cookie = req.find(http::field::cookie); cookie != req.end()) {
            if (const auto v = Parameter(std::string(cookie->value()), kCookie, ';')) {
                given = true;
                ok = TokensEqual(*v, token);
            }
        }
    }
    if (!ok) {
        if (const auto v = Parameter(target.query, "token", '&')) {
            given = true;
            ok = TokensEqual(*v, token);
            // Only a token from the query asks for a cookie; with the header or the cookie there
            // is no address to tidy up.
            setCookie = ok;
        }
    }
    if (ok)
        return true;
    refusal = Plain(req, http::status::unauthorized,
                    given ? "Wrong token\n" : "A token is needed: open the address with ?token=...\n");
    refusal.set(http::field::www_authenticate, "Bearer realm=\"kalvora\"");
    return false;
}

// The order of the checks decides the answer: a wrong method gives 405, then an unknown path 404,
// and only then is the token asked for. The content is built last, so a refused request does not
// touch the feed.
Response CLiveServer::Impl::Respond(const Request& req, const Target& target, bool) {
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
        Response res = Plain(req, http::status::method_not_allowed, "Method not allowed\n");
        res.set(http::field::allow, "GET, HEAD");
        return res;
    }
    const WebResource* file = FindWebResource(target.path);
    const bool api = target.path.compare(0, 5, "/api/") == 0;
    const bool known = file || target.path == "/api/live" || target.path == "/api/history" ||
                       target.path == "/metrics" || target.path == "/ws";
    if (!known)
        return Plain(req, http::status::not_found, "Not found\n");
    bool setCookie = false;
    Response refusal;
    if (!Authorize(req, target, setCookie, refusal))
        return refusal;

    Response res{http::status::ok, req.version()};
    res.keep_alive(req.keep_alive());
    const auto common = [&](Response& r) {
        r.set("Content-Security-Policy", "default-src 'self'");
        r.set("X-Content-Type-Options", "nosniff");
        r.set("Referrer-Policy", "no-referrer");
        r.set("X-Frame-Options", "DENY");
        // The cookie is marked Secure only when the server itself speaks HTTPS, since browsers do
        // not return a Secure cookie over plain HTTP.
        if (setCookie)
            r.set(http::field::set_cookie, std::string(kCookie) + "=" + m_options.token +
                                              "; Path=/; HttpOnly; SameSite=Strict" +
                                              (m_options.certificateFile.empty() ? "" : "; Secure"));
    };
    // Upgrades were taken out in HttpSession::OnRead, so what arrives here is an ordinary request
    // for the WebSocket's path.
    if (target.path == "/ws") {
        res = Plain(req, http::status::upgrade_required, "This is a WebSocket\n");
        res.set(http::field::upgrade, "websocket");
        common(res);
        return res;
    }
    if (file && setCookie && req.method() == http::verb::get) {
        // The token leaves the address bar: the cookie carries it from now on.
        res.result(http::status::see_other);
        // The path without its query, so the redirect cannot lead back to this branch: the next
        // request brings the cookie and no token.
        res.set(http::field::location, target.path);
        res.set(http::field::cache_control, "no-store");
        common(res);
        res.prepare_payload();
        return res;
    }
    if (file) {
        res.set(http::field::content_type, std::string(file->contentType));
        // no-cache still lets a browser store the file, but it has to ask again before using it;
        // the live data below is no-store.
        res.set(http::field::cache_control, "no-cache");
        res.body() = std::string(file->body);
    } else if (target.path == "/metrics") {
        const auto accept = req.find(http::field::accept);
        // Without an Accept header the classic format is sent.
        const bool open = accept != req.end() && WantsOpenMetrics(std::string(accept->value()));
        res.set(http::field::content_type, open ? kOpenMetricsType : kPrometheusType);
        res.set(http::field::cache_control, "no-store");
        res.body() = MetricsText(m_feed.Snapshot(0), open);
    } else if (target.path == "/api/live") {
        res.set(http::field::content_type, "application/json; charset=utf-8");
        res.set(http::field::cache_control, "no-store");
        res.body() = LiveJson(m_feed.Snapshot(60));
    } else if (target.path == "/api/history") {
        const auto text = Parameter(target.query, "minutes", '&').value_or("60");
        int minutes = 0;
        // At most four digits means that stoi can neither throw nor overflow, and four are enough
        // for 1440. Text such as "+5" or an empty value leaves minutes at 0, which is refused
        // below; "0060" counts as 60.
        const bool digits = !text.empty() && text.size() <= 4 &&
                            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits)
            minutes = std::stoi(text);
        if (minutes < 1 || minutes > 1440) {
            Response bad = Plain(req, http::status::bad_request, "minutes must be a whole number from 1 to 1440\n");
            // Also on an error, so that a token given in the query still earns its cookie.
            common(bad);
            return bad;
        }
        res.set(http::field::content_type, "application/json; charset=utf-8");
        res.set(http::field::cache_control, "no-store");
        res.body() = HistoryJson(m_feed.Snapshot(0), minutes, m_feed.History(minutes));
    }
    (void)api;
    common(res);
    res.prepare_payload();
    // Done after prepare_payload, which would otherwise set the length from the emptied body.
    if (req.method() == http::verb::head) {
        const auto size = res.body().size();
        res.body().clear();
        res.content_length(size);
    }
    return res;
}

// All that can fail comes before the thread is created, so a false return leaves no thread behind
// and error says why.
bool CLiveServer::Impl::Start(std::string& error) {
    if (m_options.token.empty() && !IsLoopbackAddress(m_options.address)) {
        error = "serving on " + m_options.address + " needs an access token";
        return false;
    }
    // Either file alone is an error; falling back to plain HTTP would go unnoticed by whoever
    // asked for HTTPS.
    if (!m_options.certificateFile.empty() || !m_options.keyFile.empty()) {
        if (m_options.certificateFile.empty() || m_options.keyFile.empty()) {
            error = "HTTPS needs both a certificate and its key";
            return false;
        }
        m_tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        // With the older protocols excluded, TLS 1.2 and newer remain.
        m_tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
        boost::system::error_code tlsError;
        m_tls->use_certificate_chain_file(m_options.certificateFile, tlsError);
        if (tlsError) {
            error = "cannot use the certificate " + m_options.certificateFile + ": " + tlsError.message();
            return false;
        }
        // Loaded after the certificate, so that a key which does not belong to it is reported here
        // and not at the first handshake.
        m_tls->use_private_key_file(m_options.keyFile, asio::ssl::context::pem, tlsError);
        if (tlsError) {
            error = "cannot use the key " + m_options.keyFile + ": " + tlsError.message();
            return false;
        }
    }
    boost::system::error_code ec;
    // make_address takes numeric addresses only, so the one permitted name is translated by hand.
    const std::string host = m_options.address == "localhost" ? "127.0.0.1" : m_options.address;
    const asio::ip::address address = asio::ip::make_address(host, ec);
    if (ec) {
        error = "not an IP address: " + m_options.address;
        return false;
    }
    const tcp::endpoint endpoint(address, m_options.port);
    m_acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the one before succeeded, so ec keeps the first error. reuse_address
    // lets a restarted server bind while old connections are still winding down.
    if (!ec)
        m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(endpoint, ec);
    if (!ec)
        m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + m_options.address + ":" + std::to_string(m_options.port) + ": " + ec.message();
        return false;
    }
    // With port 0 the system picks a free one, so the real number is read back for Port and Url.
    m_port = m_acceptor.local_endpoint().port();
    // Starting from the present numbers keeps the first tick from sending records that were there
    // before the server.
    m_readingSeq = m_feed.ReadingSequence();
    m_recordSeq = m_feed.RecordSequence();
    m_recordsSent = m_feed.Snapshot(0).recordsTotal;
    // Accept and Tick queue work before the thread starts; run() returns at once when it finds
    // none.
    Accept();
    Tick();
    m_running = true;
    m_thread = std::thread([this] { m_ioc.run(); });
    return true;
}

// A second call does nothing, so the destructor may call it after an explicit Stop. It must not be
// called from the server's own thread, which cannot join itself.
void CLiveServer::Impl::Stop() {
    if (!m_running)
        return;
    m_running = false;
    // Makes run() return after the handler in progress; handlers still pending are not called.
    m_ioc.stop();
    m_thread.join();
    // The thread has ended: its objects are ours now. Clients see the end at once.
    beast::error_code ignored;
    m_acceptor.close(ignored);
    for (const auto& weak : m_clients)
        if (const auto client = weak.lock())
            client->Drop();
    m_clients.clear();
}

// One accept is outstanding at a time, and the handler asks for the next. An aborted accept ends
// the chain.
void CLiveServer::Impl::Accept() {
    m_acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted)
            return;
        if (ec) {
            // Out of descriptors and the like: try again shortly rather than spin.
            m_acceptRetry.expires_after(std::chrono::milliseconds(100));
            m_acceptRetry.async_wait([this](beast::error_code e) {
                if (!e)
                    Accept();
            });
            return;
        }
        // Over the limit the connection is closed without an answer, and accepting goes on, so the
        // server recovers once others leave.
        if (m_connections >= m_options.maxConnections) {
            beast::error_code ignored;
            socket.close(ignored);
        } else {
            if (m_tls)
                std::make_shared<HttpSession<TlsStream>>(std::move(socket), *this, *m_tls)->Start();
            else
                std::make_shared<HttpSession<PlainStream>>(std::move(socket), *this)->Start();
        }
        Accept();
    });
}

// Send may drop a client but does not change the list, so the iterator stays valid; sessions that
// have ended are removed on the way.
void CLiveServer::Impl::Broadcast(const std::shared_ptr<const std::string>& message) {
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (const auto client = it->lock()) {
            client->Send(message);
            ++it;
        } else {
            it = m_clients.erase(it);
        }
    }
}

// Looks at the feed every 20 ms and arms itself again at the end. Polling keeps the network work
// on this thread: whoever feeds the readings need not call into the server.
void CLiveServer::Impl::Tick() {
    m_tick.expires_after(std::chrono::milliseconds(20));
    m_tick.async_wait([this](beast::error_code ec) {
        if (ec)
            return;
        const std::uint64_t records = m_feed.RecordSequence();
        if (records != m_recordSeq) {
            m_recordSeq = records;
            const LiveSnapshot s = m_feed.Snapshot(0);
            if (s.recordsTotal > m_recordsSent && !m_clients.empty()) {
                const std::vector<HistoryRecord> recent = m_feed.History(1440);
                // The new records are the last ones of the history: with 12 in total and 10
                // already sent, n is 2. The history may hold fewer than that, hence the minimum.
                const std::size_t n = std::min<std::size_t>(s.recordsTotal - m_recordsSent, recent.size());
                // Oldest first, so clients receive records in the order of the history.
                for (std::size_t i = recent.size() - n; i < recent.size(); ++i)
                    Broadcast(std::make_shared<const std::string>(RecordJson(s, recent[i])));
            }
            // Moved on even when nobody is connected, so a later client does not get a backlog.
            m_recordsSent = s.recordsTotal;
        }
        const auto now = std::chrono::steady_clock::now();
        const std::uint64_t readings = m_feed.ReadingSequence();
        // A sliding second rather than a fixed spacing: a reading that comes a little
        // early is not held back for a whole reading period.
        // The window's tenth of slack lets the jitter of a 250 ms reading through.
        const auto window = std::chrono::milliseconds(m_options.pushIntervalMs * kPushesPerSecond * 9 / 10);
        // Compares with the oldest of the last four pushes. At an interval of 250 ms the window is
        // 250 * 4 * 9 / 10 = 900 ms. A reading held back leaves m_readingSeq as it is, so a later
        // tick sends the state of that moment.
        if (readings != m_readingSeq && now - m_pushes[m_nextPush] >= window) {
            m_readingSeq = readings;
            m_pushes[m_nextPush] = now;
            m_nextPush = (m_nextPush + 1) % kPushesPerSecond;
            // The message is built only if the list has entries, and once for all of them.
            if (!m_clients.empty())
                Broadcast(LiveMessage());
        }
        Tick();
    });
}

// ---- the front ----------------------------------------------------------------------

CLiveServer::CLiveServer(const CLiveFeed& feed, ServerOptions options)
    : m_impl(std::make_unique<Impl>(feed, std::move(options))) {}

CLiveServer::~CLiveServer() { Stop(); }

bool CLiveServer::Start(std::string& error) {
    // sodium_init returns 1 when the library was initialised before, so only a negative result is
    // a failure.
    if (sodium_init() < 0) {
        error = "the random source cannot be had";
        return false;
    }
    return m_impl->Start(error);
}

void CLiveServer::Stop() { m_impl->Stop(); }

// Zero until Start has bound the socket.
std::uint16_t CLiveServer::Port() const { return m_impl->m_port; }

std::string CLiveServer::Url() const {
    const std::string& a = m_impl->m_options.address;
    const bool v6 = a.find(':') != std::string::npos;
    return std::string(m_impl->m_options.certificateFile.empty() ? "http" : "https") + "://" + (v6 ? "[" + a + "]" : a) +
           ":" + std::to_string(m_impl->m_port) + "/";
}

// The count is atomic, so it can be read while the server's thread runs; it includes clients still
// in their handshake.
std::size_t CLiveServer::WebSocketClients() const { return m_impl->m_wsClients; }

}  // namespace remote
