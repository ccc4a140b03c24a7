#pragma once
// The desktop program's live view: the same feed and server as the recorder's,
// on the main view's session. Started and stopped by "Setup > Remote View…".

#include "remote/LiveServer.h"
#include "remote/RemoteViewSettings.h"

#include <memory>
#include <string>

class CRemoteView {
public:
    // `feed`: the session's, which follows each reading and record.
    explicit CRemoteView(remote::CLiveFeed& feed) : m_feed(feed) {}
    ~CRemoteView() { Stop(); }
    CRemoteView(const CRemoteView&) = delete;
    CRemoteView& operator=(const CRemoteView&) = delete;

    // Serves as the settings say (or stops); false with a one-line reason.
    bool Apply(const RemoteViewSettings& settings, std::string& error);
    void Stop();
    bool Serving() const { return m_server != nullptr; }
    // "http://ADDRESS:PORT/" while serving, "" otherwise.
    std::string Url() const;
    // The address to open once: with "?token=" when the address needs one.
    std::string OpeningUrl() const;

    // The address to open for these settings and token (the dialog's QR code).
    static std::string OpeningUrl(const RemoteViewSettings& settings, const std::string& token);

private:
    remote::CLiveFeed& m_feed;
    std::unique_ptr<remote::CLiveServer> m_server;
    std::string m_token;
};
