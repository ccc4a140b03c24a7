/*
 * Checks the mail notification from its text rules up to its sending thread. The setup tests work
 * on a plain record and form, with a RecordingPrompt that gives scripted answers and keeps the
 * messages shown, and a lambda in place of the connection test. The sender tests use FakeHost,
 * which counts retry requests instead of acting on them, and a loopback port where nothing
 * listens, so that sending fails without a mail server.
 */
#include "mail/Notification.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using testsupport::RecordingPrompt;

// The table wants a dot with text on both sides of it and no at sign: "a.b" is enough, while
// "smtp." and "smtp..se" each leave an empty part.
TEST(EmailChecks, ServerNames) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"smtp.example.se", true}, {"127.0.0.1", true},  {"a.b", true},        {"localhost", false},
        {"ab", false},             {".example.se", false}, {"smtp..se", false}, {"smtp.", false},
        {"me@smtp.se", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidServer(c.text), c.valid) << c.text;
}

TEST(EmailChecks, Addresses) {
    struct Case {
        const char* text;
        bool required;
        bool valid;
    } cases[] = {
        {"", false, true},
        {"", true, false},
        {"anna@example.se", true, true},
        {"first.last@localhost", true, true},  // the only dot may lie before the at sign
        {"anna@example.se,bo@example.se", true, false},
        {"@example.se", true, false},
        {"anna@", true, false},
        {"anna.example.se", true, false},
        {"anna@localhost", true, false},
        {"anna@example..se", true, false},
        {"anna@example.", true, false},
        // Nothing that could break out of "RCPT TO:<...>".
        {"<anna@example.se>", true, false},
        {"anna@example.se>", true, false},
        {"an<na@example.se", false, false},
        {"anna@example.se\r\n", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidAddress(c.text, c.required), c.valid) << '"' << c.text << '"';
}

// Control characters such as \x01 are trimmed like blanks. Bytes above 127 are negative where char
// is signed, so a plain "not above the blank" comparison would eat the \xa0 here.
TEST(EmailChecks, TrimTextKeepsCharactersAbove127) {
    EXPECT_EQ(TrimText(" \t\r\n smtp.example.se \x01"), "smtp.example.se");
    EXPECT_EQ(TrimText("\xe5sa\xa0"), "\xe5sa\xa0");
    EXPECT_EQ(TrimText("   "), "");
}

TEST(EmailSetup, IntervalOpensAsHoursAndMinutesAndNeverBecomesZero) {
    // 28800 s is 8 * 3600, and 5400 s is 3600 + 30 * 60.
    EXPECT_EQ(IntervalToFields(28800).hours, 8);
    EXPECT_EQ(IntervalToFields(28800).minutes, 0);
    EXPECT_EQ(IntervalToFields(5400).hours, 1);
    EXPECT_EQ(IntervalToFields(5400).minutes, 30);
    EXPECT_EQ(IntervalToFields(5459).minutes, 30);  // seconds are dropped

    // Hours * 100 + minutes checks both fields in one number: 1 stands for 0:01 and 100 for 1:00.
    // At 0:00 each guard raises the other field, so the one just changed keeps its zero.
    IntervalFields f{0, 0};
    GuardHoursChanged(f);
    EXPECT_EQ(f.hours * 100 + f.minutes, 1);
    f = {0, 0};
    GuardMinutesChanged(f);
    EXPECT_EQ(f.hours * 100 + f.minutes, 100);
    // An interval that is not zero passes unchanged, even with zero hours.
    f = {0, 5};
    GuardHoursChanged(f);
    EXPECT_EQ(f.hours * 100 + f.minutes, 5);
}

TEST(EmailSetup, EnablingFollowsTheBoxesAndAttachStaysTicked) {
    EmailNotificationRecord r{};
    SetupEnabling e = SetupEnablingFor(r);
    // The checks on `||` fail if a single one of the flags is set, those on `&&` if a single one
    // is missing.
    EXPECT_FALSE(e.onlyWhenFinished || e.interval || e.fields || e.settingsButton);
    SetupBoxClicked(r, SetupBox::Enabled);
    e = SetupEnablingFor(r);
    EXPECT_TRUE(e.onlyWhenFinished && e.fields);
    EXPECT_FALSE(e.interval || e.settingsButton);
    // The interval and the settings button were both disabled just before, so these two clicks
    // must be what opens them.
    SetupBoxClicked(r, SetupBox::OnlyWhenFinished);
    SetupBoxClicked(r, SetupBox::RequiresAuth);
    e = SetupEnablingFor(r);
    EXPECT_TRUE(e.interval && e.settingsButton);
    // Asserted before the click: from an unticked box, a plain toggle would also end up ticked and
    // the last check would prove nothing.
    ASSERT_TRUE(r.attachLog);
    SetupBoxClicked(r, SetupBox::AttachLog);
    EXPECT_TRUE(r.attachLog);
}

// A form that passes the checks. The blanks around server, from, subject and message are
// deliberate: the first three must be trimmed, the message must keep its own. The interval 1:30 is
// stored as 5400 s.
SetupForm GoodForm() {
    SetupForm f;
    f.interval = {1, 30};
    f.server = "  smtp.example.se ";
    f.port = 587;
    f.to = "anna@example.se";
    f.from = " logger@example.se";
    f.subject = " Log ";
    f.message = " as typed \r\n";
    return f;
}

TEST(EmailSetup, OkRefusesABadFieldWithItsMessageAndFocus) {
    struct Case {
        const char* name;
        // Spoils one thing in a form that is otherwise good, so the message and focus can come
        // from nothing else. The credentials case changes the record instead, asking for a login
        // while no user name or password is stored.
        void (*spoil)(SetupForm&, EmailNotificationRecord&);
        const char* message;
        SetupFocus focus;
    } cases[] = {
        {"server", [](SetupForm& f, EmailNotificationRecord&) { f.server = "localhost"; },
         "You must enter a valid SMTP server!", SetupFocus::Server},
        {"credentials", [](SetupForm&, EmailNotificationRecord& r) { r.requiresAuth = true; },
         "You must enter user authentication settings!", SetupFocus::Settings},
        {"to", [](SetupForm& f, EmailNotificationRecord&) { f.to = "a@b.se,c@d.se"; }, "The \"To\" address is invalid!",
         SetupFocus::To},
        {"from", [](SetupForm& f, EmailNotificationRecord&) { f.from = ""; }, "The \"From\" address is invalid!",
         SetupFocus::From},
        {"reply-to", [](SetupForm& f, EmailNotificationRecord&) { f.replyTo = "nobody"; },
         "The \"Reply To\" address is invalid!", SetupFocus::ReplyTo},
    };
    for (const Case& c : cases) {
        EmailNotificationRecord r{};
        r.enabled = true;
        SetupForm f = GoodForm();
        c.spoil(f, r);
        RecordingPrompt prompt;
        bool tested = false;
        // Reports success, so a refusal cannot come from the connection test, which must not even
        // run while a field is bad.
        const SetupOkResult res = RunSetupOk(r, f, prompt, [&](const EmailNotificationRecord&) {
            tested = true;
            return 0;
        });
        EXPECT_FALSE(res.accepted) << c.name;
        EXPECT_EQ(res.focus, c.focus) << c.name;
        // Asserted, not expected, because the lines below index the first message.
        ASSERT_EQ(prompt.messages.size(), 1u) << c.name;
        EXPECT_EQ(prompt.messages[0].text, c.message);
        EXPECT_EQ(prompt.messages[0].icon, MsgIcon::Error);
        EXPECT_FALSE(tested) << c.name;
    }
}

// A tester result of 0 accepts without a question, 1 means no connection and 2 a failed login.
// After a failure, Yes accepts the settings anyway, while No keeps the dialog open at the field to
// mend. The first row's No would refuse the form if a question were asked by mistake.
TEST(EmailSetup, OkStoresTrimmedFieldsAndAsksAfterAFailedTest) {
    struct Case {
        int testResult;
        MsgAnswer answer;
        bool accepted;
        SetupFocus focus;
        bool openCredentials;
        const char* question;
    } cases[] = {
        {0, MsgAnswer::No, true, SetupFocus::None, false, nullptr},
        {1, MsgAnswer::Yes, true, SetupFocus::None, false, "Failed to connect to the SMTP server!"},
        {1, MsgAnswer::No, false, SetupFocus::Server, false, "Failed to connect to the SMTP server!"},
        {2, MsgAnswer::Yes, true, SetupFocus::None, false, "Authentication failed when connecting"},
        {2, MsgAnswer::No, false, SetupFocus::Settings, true, "Authentication failed when connecting"},
    };
    for (const Case& c : cases) {
        EmailNotificationRecord r{};
        r.enabled = true;
        RecordingPrompt prompt;
        prompt.answers = {c.answer};
        // The tester must see the record after trimming, as the form itself holds "
        // smtp.example.se ".
        const SetupOkResult res = RunSetupOk(r, GoodForm(), prompt, [&](const EmailNotificationRecord& w) {
            EXPECT_STREQ(w.server, "smtp.example.se");
            return c.testResult;
        });
        EXPECT_EQ(res.accepted, c.accepted) << c.testResult;
        EXPECT_EQ(res.focus, c.focus);
        EXPECT_EQ(res.openCredentials, c.openCredentials);
        if (c.question) {
            ASSERT_EQ(prompt.messages.size(), 1u);
            // Finding the text at position 0 means the message starts with it; the rest of the
            // message is left open.
            EXPECT_EQ(prompt.messages[0].text.rfind(c.question, 0), 0u);
            EXPECT_EQ(prompt.messages[0].buttons, MsgButtons::YesNo);
        } else {
            EXPECT_TRUE(prompt.messages.empty());
        }
        // Checked for the refused rows too: the fields reach the record even when the answer is
        // No.
        EXPECT_EQ(r.interval, 5400u);
        EXPECT_EQ(r.port, 587u);
        EXPECT_STREQ(r.from, "logger@example.se");
        EXPECT_STREQ(r.subject, "Log");
        EXPECT_STREQ(r.message, " as typed \r\n");
    }
}

// With notification off, the empty server and addresses are accepted and the connection is not
// tested. A required login without credentials is still refused, and the focus goes to the
// settings button.
TEST(EmailSetup, DisabledOkChecksOnlyTheCredentials) {
    EmailNotificationRecord r{};
    SetupForm f;  // everything empty and invalid
    RecordingPrompt prompt;
    bool tested = false;
    auto tester = [&](const EmailNotificationRecord&) {
        tested = true;
        return 1;
    };
    EXPECT_TRUE(RunSetupOk(r, f, prompt, tester).accepted);
    r.requiresAuth = true;
    EXPECT_EQ(RunSetupOk(r, f, prompt, tester).focus, SetupFocus::Settings);
    EXPECT_FALSE(tested);
}

TEST(EmailSetup, CredentialsMustBothBeGiven) {
    RecordingPrompt prompt;
    SetupFocus focus;
    // Blanks alone count as no user name. The password is good here, so the focus must come from
    // the user name.
    std::string user = "  ", password = "x";
    EXPECT_FALSE(CheckCredentials(user, password, prompt, &focus));
    EXPECT_EQ(focus, SetupFocus::User);
    user = " kalle ";
    password = " \t";
    EXPECT_FALSE(CheckCredentials(user, password, prompt, &focus));
    EXPECT_EQ(focus, SetupFocus::Password);
    password = " hemligt ";
    EXPECT_TRUE(CheckCredentials(user, password, prompt, &focus));
    // The strings are trimmed in place, so the caller goes on with "kalle" and "hemligt" and not
    // with what was typed.
    EXPECT_EQ(user + "/" + password, "kalle/hemligt");
    // Two refusals, two messages: the accepted call adds none.
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0].text, "You must enter a user name!");
    EXPECT_EQ(prompt.messages[1].text, "You must enter a password!");
}

TEST(EmailBody, SuffixInEnglishOrSwedish) {
    // The second argument picks the language: 0 and 2 give English, 3 gives Swedish with the year
    // first in the date. In both, the labels are padded so that the values line up, and \xe5 and
    // \xe4 pass through as single bytes.
    const std::time_t t = 1766050200;  // 2025-12-18 10:30 in Stockholm
    EXPECT_EQ(NotificationBodySuffix(t, 0, "Rock", "Park"),
              "\r\n\r\nSent:  Dec 18 2025  10:30\r\nEvent: Rock\r\nPlace: Park\r\n");
    EXPECT_EQ(NotificationBodySuffix(t, 2, "Rock", "Park"),
              "\r\n\r\nSent:  Dec 18 2025  10:30\r\nEvent: Rock\r\nPlace: Park\r\n");
    EXPECT_EQ(NotificationBodySuffix(t, 3, "Sommarfest p\xe5 torget", "G\xe4vle"),
              "\r\n\r\nSkickat:     2025-12-18  10:30\r\nArrangemang: Sommarfest p\xe5 torget\r\n"
              "Plats/Ort:   G\xe4vle\r\n");
}

TEST(EmailBody, MessageFallsBackToFromForReplyTo) {
    NotificationJob job;
    SetRecordText(job.record.to, "anna@example.se");
    SetRecordText(job.record.from, "logger@example.se");
    SetRecordText(job.record.subject, "Log");
    SetRecordText(job.record.message, "line one\nline two");
    CSMTPMessage m;
    BuildNotificationMessage(m, job, 1766050200);
    EXPECT_EQ(m.replyTo.address, "logger@example.se");
    EXPECT_EQ(m.GetRecipientCount(), 1);
    EXPECT_EQ(m.GetRecipient(0).DisplayForm(), "anna@example.se");
    // The bare "\n" of the stored message comes out as "\r\n", and the suffix follows after an
    // empty line.
    EXPECT_EQ(m.RawBody().rfind("line one\r\nline two\r\n\r\nSent:  Dec 18 2025  10:30\r\n", 0), 0u);
    SetRecordText(job.record.replyTo, "boss@example.se");
    // Built into a new message, so that nothing from the first build can influence the result.
    CSMTPMessage m2;
    BuildNotificationMessage(m2, job, 1766050200);
    EXPECT_EQ(m2.replyTo.address, "boss@example.se");
}

// ---- the sender, with a host that records what it is asked ------------------------

class FakeHost : public INotificationHost {
public:
    CMutex& StatisticsLock() override { return lock; }
    NotificationJob NotificationSnapshot() override {
        ++snapshots;
        return job;
    }
    NotificationCounters& EmailCounters() override { return counters; }
    // Only counts. No retry happens by itself, so a test plays it by calling SendOnce() again.
    void PostSendNotification() override { ++posts; }
    void ShowEmailStatus(const std::string& text) override {
        std::lock_guard<std::mutex> g(m);
        status = text;
    }
    std::string Status() {
        std::lock_guard<std::mutex> g(m);
        return status;
    }

    CMutex lock;
    NotificationJob job;
    NotificationCounters counters;
    // Atomic because the sender's own thread may raise these while the test runs; the status text
    // has a mutex for the same reason.
    std::atomic<int> posts{0};
    std::atomic<int> snapshots{0};
    std::mutex m;
    std::string status;
};

// A job that is complete but cannot be delivered. The log path must not be empty, even though no
// such file is needed, because an empty one means that there is nothing to send.
NotificationJob UnreachableJob() {
    NotificationJob job;
    SetRecordText(job.record.server, "127.0.0.1");
    job.record.port = static_cast<std::uint32_t>(testsupport::FreeTcpPort());  // nothing listens there
    SetRecordText(job.record.to, "anna@example.se");
    SetRecordText(job.record.from, "logger@example.se");
    job.logPath = "/nonexistent/log.leq";
    return job;
}

TEST(NotificationSender, RetriesOnceAfterAFirstFailure) {
    FakeHost host;
    host.job = UnreachableJob();
    // The second argument replaces the 5-s pause before a retry, which keeps this test short.
    CNotificationSender sender(host, 10);
    // The result does not tell whether the mail went out: it is true here although the send fails,
    // and the counters carry the outcome.
    EXPECT_TRUE(sender.SendOnce());
    EXPECT_EQ(host.counters.failed, 1u);
    EXPECT_EQ(host.posts, 1);  // the retry
    EXPECT_FALSE(sender.LastError().empty());
    EXPECT_TRUE(sender.SendOnce());  // the retry fails as well: no further post
    EXPECT_EQ(host.counters.failed, 2u);
    EXPECT_EQ(host.counters.consecutiveFailures, 2u);
    EXPECT_EQ(host.posts, 1);
    EXPECT_EQ(host.Status(), "Email Sent: 0 Fail: 2");

    // With the run of failures back at 0, the next failure counts as a first one again and posts a
    // retry, which makes two posts in all. The total in `failed` is not reset.
    host.counters.consecutiveFailures = 0;  // a new trigger
    EXPECT_TRUE(sender.SendOnce());
    EXPECT_EQ(host.posts, 2);
}

TEST(NotificationSender, AnEmptyRequestSendsNothing) {
    FakeHost host;
    host.job = UnreachableJob();
    // Server and addresses stay filled in, so the empty log path alone makes the request empty.
    // The status line is still refreshed, showing the 4 set below.
    host.job.logPath.clear();
    host.counters.sent = 4;
    CNotificationSender sender(host, 10);
    EXPECT_TRUE(sender.SendOnce());
    EXPECT_EQ(host.counters.failed, 0u);
    EXPECT_EQ(host.posts, 0);
    EXPECT_EQ(host.Status(), "Email Sent: 4 Fail: 0");
}

TEST(NotificationSender, ThreadWakesSendsAndStopsDuringTheRetryPause) {
    // Declared outside the block so that it outlives the sender, whose thread calls into it.
    FakeHost host;
    host.job = UnreachableJob();
    {
        CNotificationSender sender(host);  // the real 5-s pause
        ASSERT_TRUE(sender.StartSender());
        sender.Wake();
        // Waits for the first failure, after which the sender goes into its retry pause. The
        // deadline keeps a sender that never wakes from hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (host.counters.failed == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(host.counters.failed, 1u);
        const auto t0 = std::chrono::steady_clock::now();
        sender.Shutdown();  // cuts the pause short
        // Two seconds is well below the 5-s pause, so a Shutdown() that waited the pause out would
        // fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        EXPECT_FALSE(sender.IsRunning());
    }
    EXPECT_EQ(host.posts, 0);  // no retry posted to a view that is going away
    // One Wake() leads to one snapshot, so no second attempt was started either.
    EXPECT_EQ(host.snapshots, 1);
}

}  // namespace
