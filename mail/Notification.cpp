/*
 * Validates and stores the e-mail notification settings, composes the messages and sends them over
 * SMTP. On the set-up side RunSetupOk stores and checks the fields, calls the supplied server
 * tester and turns its result into questions for the user. SendNotification carries one mail from
 * connecting to disconnecting, and serves both the test mail and the worker. The worker sleeps on
 * an event, copies the job under the host's statistics lock, sends without that lock and then
 * updates the atomic counters. A failure after a success leads to one delayed retry, requested
 * through the host.
 */
#include "mail/Notification.h"

#include "base/TextFormat.h"

#include <openssl/crypto.h>

#include <cstring>

// ---- checks ------------------------------------------------------------------

std::string TrimText(const std::string& text) {
    // Codes 1 to 32 count as blank, which takes in tabs and line ends; a zero byte and the
    // Windows-1252 no-break space, 160, do not.
    auto blank = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 1 && u <= 32;
    };
    std::size_t b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    // For a space, a tab, "ab", a space and CR LF, b stops at 2 and e at 4, which leaves "ab".
    // Text of blanks alone ends with b equal to e and gives an empty string.
    return text.substr(b, e - b);
}

namespace {

// The first dot must be followed by something other than another dot.
bool DotIsFollowed(const std::string& text) {
    // Only the first dot is looked at: "a.b" passes, while "a..b", "ab." and "ab" fail. The length
    // test comes before the index, so a dot at the very end is refused without reading beyond it.
    const std::size_t dot = text.find('.');
    return dot != std::string::npos && dot + 1 < text.size() && text[dot + 1] != '.';
}

// The search for the zero byte stops at the field's size, so a field filled to its last byte is
// not read past its end.
std::string FieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// Takes the size from the array type, so a caller cannot pass a wrong one; it does not accept a
// bare pointer.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}

}  // namespace

// Three characters is the shortest form that can pass, as in "a.b". An "@" means an address was
// typed where a host name belongs.
bool IsValidServer(const std::string& text) {
    if (text.size() < 3 || text.find('@') != std::string::npos)
        return false;
    return text[0] != '.' && DotIsFollowed(text);
}

// The required flag matters for empty text alone; anything that was typed must pass all the
// checks.
bool IsValidAddress(const std::string& text, bool required) {
    if (text.empty())
        return !required;
    const std::size_t at = text.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == text.size() || text.find('@', at + 1) != std::string::npos)
        return false;
    if (!IsSendableMailbox(text))
        return false;  // refused here, not only once a server has been contacted
    return DotIsFollowed(text);
}

void ConfigureConnection(CSMTPConnection& connection, const EmailNotificationRecord& record,
                         const std::string& caFile, bool withCredentials) {
    // The stored number is cast straight to the enum, so both must keep the same numbering. A
    // value above 2 falls back to a real mode instead of becoming an enum value that has no name.
    const SmtpTlsMode mode = record.tlsMode <= 2 ? static_cast<SmtpTlsMode>(record.tlsMode)
                                                 : SmtpTlsMode::StartTlsWhenOffered;
    connection.SetTls(mode, record.requireTls, caFile.empty() ? FieldText(record.caFile) : caFile);
    if (withCredentials) {
        const std::string user = FieldText(record.user), password = FieldText(record.password);
        connection.SetCredentials(user.c_str(), password.c_str());
    }
}

// Connects twice so that the result tells the two causes apart: first without credentials, where a
// failure gives 1, then with them if the record asks for a login, where a failure of Connect gives
// 2. The first session is closed before the second opens.
int TestServer(const EmailNotificationRecord& record, const std::string& caFile, std::string* error) {
    const std::string server = FieldText(record.server);
    {
        CSMTPConnection plain;
        ConfigureConnection(plain, record, caFile, false);
        if (!plain.Connect(server, record.port)) {
            if (error)
                *error = plain.LastError();
            return 1;
        }
        plain.Disconnect();
    }
    if (record.requiresAuth) {
        CSMTPConnection withLogin;
        ConfigureConnection(withLogin, record, caFile, true);
        if (!withLogin.Connect(server, record.port)) {
            if (error)
                *error = withLogin.LastError();
            return 2;
        }
        withLogin.Disconnect();
    }
    return 0;
}

// ---- the set-up dialog's logic -------------------------------------------------

IntervalFields IntervalToFields(std::uint32_t seconds) {
    // 30600 seconds give 8 hours and 510 % 60 = 30 minutes; seconds short of a full minute are
    // dropped.
    return {static_cast<int>(seconds / 3600), static_cast<int>((seconds / 60) % 60)};
}

// The field just edited keeps its 0 and the other one moves: hours set to 0 with no minutes gives
// 0:01, and in the twin below minutes set to 0 with no hours gives 1:00.
void GuardHoursChanged(IntervalFields& f) {
    if (f.hours == 0 && f.minutes == 0)
        f.minutes = 1;
}

void GuardMinutesChanged(IntervalFields& f) {
    if (f.hours == 0 && f.minutes == 0)
        f.hours = 1;
}

SetupEnabling SetupEnablingFor(const EmailNotificationRecord& r) {
    // The values follow the member order of SetupEnabling. With notifications on and
    // only-when-finished ticked, the interval is disabled and the other fields stay usable.
    return {r.enabled, r.enabled && !r.onlyWhenFinished, r.enabled, r.enabled && r.requiresAuth};
}

bool SetupCaFileEnabled(const EmailNotificationRecord& r) {
    return r.enabled && r.tlsMode != EmailNotificationRecord::kTlsNever;
}

bool SetupShowsClearPasswordWarning(const EmailNotificationRecord& r) {
    return r.requiresAuth && r.tlsMode == EmailNotificationRecord::kTlsNever;
}

void SetupBoxClicked(EmailNotificationRecord& working, SetupBox box) {
    switch (box) {
    case SetupBox::Enabled:
        working.enabled = !working.enabled;
        break;
    case SetupBox::OnlyWhenFinished:
        working.onlyWhenFinished = !working.onlyWhenFinished;
        break;
    case SetupBox::RequiresAuth:
        working.requiresAuth = !working.requiresAuth;
        break;
    case SetupBox::AttachLog:
        break;  // the box is ticked again at once; the flag keeps its stored value
    }
}

// Stores and checks field by field, stopping at the first refusal, so the working record then
// holds the new values up to and including the refused one. Callers must treat it as a scratch
// copy until the result says accepted. Each check reads the text back from the record, so what is
// judged is the text as cut to the field's size. Most address and server checks apply only while
// notifications are enabled.
SetupOkResult CheckSetupFields(EmailNotificationRecord& w, const SetupForm& form, IPrompt& prompt) {
    auto refuse = [&prompt](const char* text, SetupFocus focus) {
        prompt.Show(text, MsgIcon::Error);
        return SetupOkResult{false, focus, false};
    };
    // The fields hold hours and minutes, the record seconds: 8:30 becomes (30 + 480) * 60 = 30600.
    w.interval = static_cast<std::uint32_t>((form.interval.minutes + form.interval.hours * 60) * 60);
    SetRecordText(w.server, TrimText(form.server));
    if (w.enabled && !IsValidServer(FieldText(w.server)))
        return refuse("You must enter a valid SMTP server!", SetupFocus::Server);
    w.port = form.port;
    w.tlsMode = form.tlsMode <= EmailNotificationRecord::kTlsNever ? form.tlsMode : EmailNotificationRecord::kTlsStartTls;
    SetRecordText(w.caFile, TrimText(form.caFile));
    // The form carries no credentials; they must already be in the working record when OK is
    // pressed.
    if (w.requiresAuth && (!w.user[0] || !w.password[0]))
        return refuse("You must enter user authentication settings!", SetupFocus::Settings);
    SetRecordText(w.to, TrimText(form.to));
    if (w.enabled && !IsValidAddress(FieldText(w.to), true))
        return refuse("The \"To\" address is invalid!", SetupFocus::To);
    SetRecordText(w.from, TrimText(form.from));
    if (w.enabled && !IsValidAddress(FieldText(w.from), true))
        return refuse("The \"From\" address is invalid!", SetupFocus::From);
    SetRecordText(w.replyTo, TrimText(form.replyTo));
    if (w.enabled && !IsValidAddress(FieldText(w.replyTo), false))
        return refuse("The \"Reply To\" address is invalid!", SetupFocus::ReplyTo);
    SetRecordText(w.subject, TrimText(form.subject));
    // The message is stored untrimmed, so its leading and trailing blank lines survive.
    SetRecordText(w.message, form.message);
    return {true, SetupFocus::None, false};
}

SetupOkResult AnswerServerTest(int result, IPrompt& prompt, const std::string& reason) {
    const std::string why = reason.empty() ? std::string("\n\n") : "\n\n" + reason + "\n\n";
    // The prompt sits behind the result test, so the question appears only for its own failure.
    // Yes means the user stands by the settings, and control falls through to the accepting
    // return; any other answer keeps the dialog open.
    if (result == 1 &&
        prompt.Show("Failed to connect to the SMTP server!" + why +
                        "Are you sure that the SMTP server and port no is correct ?",
                    MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return {false, SetupFocus::Server, false};
    if (result == 2 &&
        prompt.Show("Authentication failed when connecting to the SMTP server!" + why +
                        "Are you sure that the username and password is correct ?",
                    MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return {false, SetupFocus::Settings, true};
    return {true, SetupFocus::None, false};
}

SetupOkResult RunSetupOk(EmailNotificationRecord& w, const SetupForm& form, IPrompt& prompt,
                         const ServerTester& testServer) {
    const SetupOkResult checked = CheckSetupFields(w, form, prompt);
    // With notifications off or no tester supplied, the field checks alone decide. Otherwise the
    // tester gets the record after all fields were stored.
    if (!checked.accepted || !w.enabled || !testServer)
        return checked;
    return AnswerServerTest(testServer(w), prompt);
}

// Both texts are trimmed in place, so the caller gets the trimmed versions back and a password of
// blanks counts as empty. The user name is tested first, so one call shows at most one message.
bool CheckCredentials(std::string& user, std::string& password, IPrompt& prompt, SetupFocus* focus) {
    user = TrimText(user);
    if (user.empty()) {
        prompt.Show("You must enter a user name!", MsgIcon::Error);
        if (focus)
            *focus = SetupFocus::User;
        return false;
    }
    password = TrimText(password);
    if (password.empty()) {
        prompt.Show("You must enter a password!", MsgIcon::Error);
        if (focus)
            *focus = SetupFocus::Password;
        return false;
    }
    if (focus)
        *focus = SetupFocus::None;
    return true;
}

// ---- the notification itself -----------------------------------------------------

std::string NotificationBodySuffix(std::time_t now, unsigned guideline, const std::string& event,
                                   const std::string& place) {
    // The struct tm year counts from 1900 and its month from 0, so year 124, month 2, day 5 prints
    // as 2024-03-05.
    std::tm lt{};
    text::LocalTime(now, lt);
    if (guideline == 3)
        return text::Format("\r\n\r\nSkickat:     %04u-%02u-%02u  %02u:%02u", unsigned(lt.tm_year + 1900),
                            unsigned(lt.tm_mon + 1), unsigned(lt.tm_mday), unsigned(lt.tm_hour), unsigned(lt.tm_min)) +
               "\r\nArrangemang: " + event + "\r\nPlats/Ort:   " + place + "\r\n";
    // Event and place are appended after formatting and never pass through the format string, so a
    // percent sign in them stays plain text.
    return text::Format("\r\n\r\nSent:  %s %u %u  %02u:%02u", text::MonthAbbr(lt.tm_mon), unsigned(lt.tm_mday),
                        unsigned(lt.tm_year + 1900), unsigned(lt.tm_hour), unsigned(lt.tm_min)) +
           "\r\nEvent: " + event + "\r\nPlace: " + place + "\r\n";
}

namespace {

// The message field comes from a multi-line edit or a command line: make every line end CR LF.
std::string CrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            // Skips the LF of a CR LF pair, which would otherwise become two line ends; a lone CR
            // or a lone LF still becomes one CR LF.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// An empty reply-to falls back to the sender's address. The suffix is added after line-end
// conversion because it already uses CR LF. An alarm changes the finished subject and body, so the
// configured message still follows the alarm text.
void BuildNotificationMessage(CSMTPMessage& message, const NotificationJob& job, std::time_t now) {
    const EmailNotificationRecord& r = job.record;
    message.AddRecipient(CSMTPAddress(FieldText(r.to)));
    message.from = CSMTPAddress(FieldText(r.from));
    const std::string replyTo = FieldText(r.replyTo);
    message.replyTo = CSMTPAddress(replyTo.empty() ? FieldText(r.from) : replyTo);
    message.subject = FieldText(r.subject);
    std::string body = CrLf(FieldText(r.message)) + NotificationBodySuffix(now, job.guideline, job.event, job.place);
    if (!job.alarm.empty()) {
        message.subject = "Alarm: " + message.subject;
        body = CrLf(job.alarm) + "\r\n" + body;
    }
    message.SetBody(body);
}

NotificationOutcome SendNotification(const NotificationJob& job, std::string* error, std::time_t now,
                                     unsigned replyTimeoutMs) {
    CSMTPConnection connection;
    connection.SetReplyTimeout(replyTimeoutMs);
    ConfigureConnection(connection, job.record, job.caFile, job.record.requiresAuth);
    if (!connection.Connect(FieldText(job.record.server), job.record.port)) {
        if (error)
            *error = connection.LastError();
        return NotificationOutcome::ConnectFailed;
    }
    CSMTPMessage message;
    BuildNotificationMessage(message, job, now);
    // Declared outside the if because the message is given its address, which must stay valid
    // until SendMessage has run.
    CSMTPAttachment attachment;
    if (job.record.attachLog) {
        // The log is read only after the connection is up, so a failure here has a session to
        // close before returning.
        if (!attachment.LoadFile(job.logPath)) {
            connection.Disconnect();
            if (error)
                *error = "The log file \"" + job.logPath + "\" could not be read.";
            return NotificationOutcome::AttachmentFailed;
        }
        message.AddAttachment(&attachment);
    }
    const bool sent = connection.SendMessage(message);
    // The reason is fetched before Disconnect, so that it describes the failed send.
    if (!sent && error)
        *error = connection.LastError();
    connection.Disconnect();
    return sent ? NotificationOutcome::Sent : NotificationOutcome::SendFailed;
}

// Works on a copy, so the caller's subject, message and attach flag stay as they are. The job's
// log path stays empty, which is harmless here: SendNotification reads it only when attaching, and
// the test for an empty path is in SendOnce. Guideline 0 selects the English closing lines, with
// no event or place.
bool SendTestMail(const EmailNotificationRecord& record, std::string* error, unsigned replyTimeoutMs) {
    NotificationJob job;
    job.record = record;
    job.record.attachLog = false;
    SetRecordText(job.record.subject, kTestMailSubject);
    SetRecordText(job.record.message, kTestMailBody);
    const bool sent = SendNotification(job, error, std::time(nullptr), replyTimeoutMs) == NotificationOutcome::Sent;
    // The job still holds a copy of the password. A plain memset on an object about to go out of
    // scope could be optimised away, which OPENSSL_cleanse prevents.
    OPENSSL_cleanse(job.record.password, sizeof job.record.password);
    return sent;
}

std::string TestMailResultText(const EmailNotificationRecord& record, bool sent, const std::string& error) {
    if (sent)
        return "A test mail was sent to " + FieldText(record.to) + ".";
    return "The test mail could not be sent: " + (error.empty() ? std::string("the server did not take it.") : error);
}

// ---- the sender ------------------------------------------------------------------

std::string EmailCountersText(std::uint32_t sent, std::uint32_t failed) {
    return text::Format("Email Sent: %u Fail: %u", sent, failed);
}

void ShowEmailCounters(INotificationHost& host) {
    NotificationCounters& c = host.EmailCounters();
    host.ShowEmailStatus(EmailCountersText(c.sent.load(), c.failed.load()));
}

CNotificationSender::CNotificationSender(INotificationHost& host, unsigned retryDelayMs)
    : m_host(host), m_retryDelayMs(retryDelayMs) {}

// Ends the worker while the events, the mutex and the Run override it uses still exist.
CNotificationSender::~CNotificationSender() { Shutdown(); }

// The flag is set before the events, so a worker woken by either one sees it. The quit event is
// manual-reset and stays set, which also cuts short a retry pause that begins later. Nothing
// clears the flag again, so a sender that was shut down sends no more.
void CNotificationSender::Shutdown() {
    m_quit = true;
    m_quitEvent.Set();
    m_event.Set();
    Stop();
}

// One pass of the worker: sleep until Wake or Shutdown sets the event, then hand on SendOnce's
// answer, which is false once the quit flag is seen.
bool CNotificationSender::Run() {
    m_event.Wait();
    return SendOnce();
}

std::string CNotificationSender::LastError() const {
    // The worker replaces the string while other threads may ask for it, so the copy is made under
    // the mutex.
    std::lock_guard<std::mutex> g(m_errorMutex);
    return m_lastError;
}

void CNotificationSender::CountFailure() {
    NotificationCounters& c = m_host.EmailCounters();
    c.failed += 1;
    // Decides on the retry: the first failure in a row gives 1 and leads to a pause and a new
    // request, the retry's own failure gives 2 and stops there. Later failures keep counting up
    // without a retry until a successful send sets the count back to 0.
    const std::uint32_t consecutive = ++c.consecutiveFailures;
    ShowEmailCounters(m_host);
    if (consecutive != 1)
        return;  // the retry failed too: wait for the next trigger
    // The pause runs outside the statistics lock and ends early when the view goes away.
    m_quitEvent.Wait(m_retryDelayMs);
    // The wait also ends on shutdown, and then the host must not be asked for another send.
    if (!m_quit)
        m_host.PostSendNotification();
}

bool CNotificationSender::SendOnce() {
    if (m_quit)
        return false;
    NotificationJob job;
    {
        // The lock covers the snapshot alone; sending can block on the network for seconds, and
        // holding it then would stall whoever needs the statistics.
        CMutexLock lock(m_host.StatisticsLock());
        job = m_host.NotificationSnapshot();
    }
    if (!job.logPath.empty()) {
        std::string error;
        const NotificationOutcome outcome = SendNotification(job, &error, std::time(nullptr), m_replyTimeoutMs);
        OPENSSL_cleanse(job.record.password, sizeof job.record.password);
        {
            std::lock_guard<std::mutex> g(m_errorMutex);
            // Error is still empty after a successful send, so a success clears the reason of an
            // earlier failure.
            m_lastError = error;
        }
        if (outcome == NotificationOutcome::Sent) {
            m_host.EmailCounters().sent += 1;
            m_host.EmailCounters().consecutiveFailures = 0;
        } else {
            CountFailure();
            // CountFailure has already shown the counters, and the worker goes on to wait for its
            // next wake-up.
            if (outcome == NotificationOutcome::AttachmentFailed)
                return true;
        }
    }
    ShowEmailCounters(m_host);
    return true;
}
