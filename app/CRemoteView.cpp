/*
 * Runs the live view's server on a feed that it refers to but does not own. Apply stops the old
 * server before making a new one, so there is at most one, and a failed start leaves neither
 * server nor token behind.
 */
#include "app/CRemoteView.h"

#include "remote/RemoteToken.h"

std::string CRemoteView::OpeningUrl(const RemoteViewSettings& s, const std::string& token) {
    const bool v6 = s.address.find(':') != std::string::npos;
    std::string url = "http://" + (v6 ? "[" + s.address + "]" : s.address) + ":" + std::to_string(s.port) + "/";
    if (!remote::IsLoopbackAddress(s.address) && !token.empty())
        url += "?token=" + token;
    return url;
}

bool CRemoteView::Apply(const RemoteViewSettings& settings, std::string& error) {
    Stop();
    if (!settings.enabled)
        return true;
    remote::ServerOptions o;
    o.address = settings.address;
    o.port = settings.port;
    // Only other than loopback addresses need a token; without one no server is made.
    if (!remote::IsLoopbackAddress(settings.address) && !remote::StoredToken(o.token, error))
        return false;
    m_token = o.token;
    m_feed.SetLoggerName(settings.loggerName);  // no server reads it now
    m_server = std::make_unique<remote::CLiveServer>(m_feed, o);
    if (!m_server->Start(error)) {
        Stop();
        return false;
    }
    return true;
}

void CRemoteView::Stop() {
    if (m_server)
        m_server->Stop();
    m_server.reset();
    m_token.clear();
}

std::string CRemoteView::Url() const { return m_server ? m_server->Url() : std::string(); }

std::string CRemoteView::OpeningUrl() const {
    return m_server && !m_token.empty() ? m_server->Url() + "?token=" + m_token : Url();
}
