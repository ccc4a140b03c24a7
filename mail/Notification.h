#pragma once
// E-mail notification: the set-up checks that the dialogs drive, the message a
// notification carries, and the sender that runs on the main view's
// notification thread. Texts in the record, event and place are Windows-1252.

#include "base/EmailNotificationRecord.h"
#include "base/Prompt.h"
#include "base/CThread.h"
#include "mail/SMTP.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

// ---- checks ------------------------------------------------------------------

std::string TrimText(const std::string& text);
bool IsValidServer(const std::string& text);
bool IsValidAddress(const std::string& text, bool required);

// Copies into a fixed record field, cut to fit with its zero byte.
template <std::size_t N>
void SetRecordText(char (&field)[N], const std::string& text) {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, n);
    field[n] = '\0';
}

// Applies the record's TLS choices and, when asked, its credentials. An empty
// `caFile` means the record's own.
void ConfigureConnection(CSMTPConnection& connection, const EmailNotificationRecord& record,
                         const std::string& caFile, bool withCredentials);

// 0: server and credentials fine; 1: no session could be opened; 2: the
// credentials were refused. `error` gets the reason of a failure.
int TestServer(const EmailNotificationRecord& record, const std::string& caFile = {}, std::string* error = nullptr);

// ---- the set-up dialog's logic -------------------------------------------------

struct IntervalFields {
    int hours = 8;
    int minutes = 0;
};
IntervalFields IntervalToFields(std::uint32_t seconds);
// Keep the interval above zero: a change to one field that leaves both at 0 bumps the other.
void GuardHoursChanged(IntervalFields& f);
void GuardMinutesChanged(IntervalFields& f);

struct SetupEnabling {
    bool onlyWhenFinished;  // the only-when-finished box
    bool interval;          // the interval label and fields
    bool fields;            // server, port, auth box, addresses, subject, message, attach box
    bool settingsButton;    // "&Settings"
};
SetupEnabling SetupEnablingFor(const EmailNotificationRecord& record);
// The CA file field: enabled with the fields while a TLS mode is chosen.
bool SetupCaFileEnabled(const EmailNotificationRecord& record);
// The dialog's warning that a password would travel in clear ("none" with authentication).
bool SetupShowsClearPasswordWarning(const EmailNotificationRecord& record);
inline constexpr const char* kClearPasswordWarning =
    "Without TLS the password is sent unencrypted: anyone on the network can read it.";

enum class SetupBox { Enabled, OnlyWhenFinished, RequiresAuth, AttachLog };
// A click flips the flag in the working copy; the attach flag keeps its stored value.
void SetupBoxClicked(EmailNotificationRecord& working, SetupBox box);

enum class SetupFocus { None, Server, Settings, To, From, ReplyTo, User, Password };

// What the set-up dialog's fields hold when OK is pressed (Windows-1252 texts).
struct SetupForm {
    IntervalFields interval;
    std::string server;
    unsigned port = 25;
    std::string to, from, replyTo, subject, message;
    std::uint8_t tlsMode = EmailNotificationRecord::kTlsStartTls;
    std::string caFile;
};

struct SetupOkResult {
    bool accepted = false;       // the dialog ends with OK
    SetupFocus focus = SetupFocus::None;
    bool openCredentials = false;  // "No" to the authentication question reopens the credentials dialog
};

using ServerTester = std::function<int(const EmailNotificationRecord&)>;

// OK up to the server check: stores the fields into `working` step by step and
// checks them, with messages through `prompt`. Accepted when all checks pass;
// the server check follows when notifications are enabled.
SetupOkResult CheckSetupFields(EmailNotificationRecord& working, const SetupForm& form, IPrompt& prompt);
// The questions after `TestServer`'s result; `reason` (what failed, as the
// connection tells it) stands between the message and the question.
SetupOkResult AnswerServerTest(int result, IPrompt& prompt, const std::string& reason = {});

// The OK sequence: CheckSetupFields, then (when enabled) the server check and its questions.
SetupOkResult RunSetupOk(EmailNotificationRecord& working, const SetupForm& form, IPrompt& prompt,
                         const ServerTester& testServer);

// The credentials dialog's OK: trims both texts; false with a message when one is empty.
bool CheckCredentials(std::string& user, std::string& password, IPrompt& prompt, SetupFocus* focus = nullptr);

// ---- the notification itself -----------------------------------------------------

// Guideline number 3 (SP INFO 2004:45, Rev. 2007) is the Swedish form.
std::string NotificationBodySuffix(std::time_t now, unsigned guideline, const std::string& event,
                                   const std::string& place);

struct NotificationJob {
    EmailNotificationRecord record{};
    std::string logPath;   // the notification request; empty: nothing to send
    unsigned guideline = 0;  // of the default information block
    std::string event;
    std::string place;
    std::string caFile;
    // A compliance alarm's text: it leads the body and the subject says "Alarm".
    std::string alarm;
};

// The message as a notification sends it (attachments added by the caller).
void BuildNotificationMessage(CSMTPMessage& message, const NotificationJob& job, std::time_t now);

enum class NotificationOutcome { Sent, ConnectFailed, AttachmentFailed, SendFailed };

// One notification: connect, build, attach, send, disconnect.
NotificationOutcome SendNotification(const NotificationJob& job, std::string* error = nullptr,
                                     std::time_t now = std::time(nullptr), unsigned replyTimeoutMs = 2000);

// "Send Test Mail": one short message with the record's server, TLS, login and
// addresses, no attachment. True when the server took it; `error` says why not.
inline constexpr const char* kTestMailSubject = "Kalvora test mail";
inline constexpr const char* kTestMailBody = "This is a test message from the e-mail notification set-up.";
bool SendTestMail(const EmailNotificationRecord& record, std::string* error = nullptr, unsigned replyTimeoutMs = 5000);
// What the set-up says afterwards (Windows-1252 like the record).
std::string TestMailResultText(const EmailNotificationRecord& record, bool sent, const std::string& error);

// ---- the sender ------------------------------------------------------------------

struct NotificationCounters {
    std::atomic<std::uint32_t> sent{0};
    std::atomic<std::uint32_t> failed{0};
    std::atomic<std::uint32_t> consecutiveFailures{0};
};

// What the main view lends its notification sender.
class INotificationHost {
public:
    virtual ~INotificationHost() = default;
    virtual CMutex& StatisticsLock() = 0;
    // Called with the statistics lock held: the record, the request, defaultInfo's guideline, event and place.
    virtual NotificationJob NotificationSnapshot() = 0;
    virtual NotificationCounters& EmailCounters() = 0;
    // Posts WM_SEND_NOTIFICATION to the main view (whose handler calls Wake).
    virtual void PostSendNotification() = 0;
    // The e-mail pane of the status bar.
    virtual void ShowEmailStatus(const std::string& text) = 0;
};

std::string EmailCountersText(std::uint32_t sent, std::uint32_t failed);
void ShowEmailCounters(INotificationHost& host);

class CNotificationSender : public CThread {
public:
    explicit CNotificationSender(INotificationHost& host, unsigned retryDelayMs = 5000);
    ~CNotificationSender() override;

    // Starts the worker (priority index 3, default stack, no wait-for-start).
    bool StartSender() { return Start(3, 0, false); }
    // What WM_SEND_NOTIFICATION's handler does.
    void Wake() { m_event.Set(); }
    // Ends the worker: sets the quit flag, wakes it, stops the thread.
    void Shutdown();

    // One wake-up's work; false when the quit flag is set. Public so a caller
    // without the thread (and a test) can drive it.
    bool SendOnce();

    void SetReplyTimeout(unsigned ms) { m_replyTimeoutMs = ms; }
    // The reason of the latest failure, for diagnostics (never a secret).
    std::string LastError() const;

protected:
    bool Run() override;

private:
    void CountFailure();

    INotificationHost& m_host;
    unsigned m_retryDelayMs;
    unsigned m_replyTimeoutMs = 2000;
    std::atomic<bool> m_quit{false};
    CEvent m_event{nullptr, false, false};    // auto-reset: triggers during a send give one more wake-up
    CEvent m_quitEvent{nullptr, true, false};  // cuts the retry pause short
    mutable std::mutex m_errorMutex;
    std::string m_lastError;
};
