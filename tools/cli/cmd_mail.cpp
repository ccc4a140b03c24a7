/*
 * Turns the options of one command line into a NotificationJob and then either tries a session
 * with the SMTP server or sends one e-mail. RunMail fills the job in a fixed order: TLS mode,
 * server and port, credentials, and last the addresses and texts; it returns at the first value
 * that is refused. Credentials come before the --test branch, so a test covers the login as well,
 * while the addresses are looked at only for a real mail. Fill guards the record's fixed-size
 * fields, and WithReason joins the final messages with what the mail code reported.
 */
#include "base/Codepage.h"
#include "mail/Notification.h"
#include "tools/cli/Commands.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

const char kUsage[] =
    "Usage: kalvora-cli mail --server HOST [--port N] [--user NAME [--password-file FILE]]\n"
    "                        --to ADDRESS --from ADDRESS [--reply-to ADDRESS] [--subject TEXT]\n"
    "                        [--message TEXT] [--attach FILE] [--event TEXT] [--place TEXT]\n"
    "                        [--guideline generic|british|swedish]\n"
    "                        [--tls starttls|smtps|none] [--require-tls] [--ca-file FILE] [--test]\n"
    "\n"
    "Sends one e-mail notification the way the logger does: the message, the time sent,\n"
    "event and place, and the attached log. With --test, only checks that the server takes\n"
    "a session (and the login, with --user).\n"
    "\n"
    "  --port N             SMTP port (default 25, or 465 with --tls smtps)\n"
    "  --user NAME          log in with AUTH LOGIN; the password is read from --password-file\n"
    "                       (FILE, or - for standard input) or else from standard input\n"
    "  --tls MODE           starttls: use STARTTLS when the server offers it (default);\n"
    "                       smtps: TLS from the start; none: never\n"
    "                       (a password is sent only over TLS, or in clear with none)\n"
    "  --require-tls        refuse to send without TLS\n"
    "  --ca-file FILE       trust the certificates in FILE instead of the system's\n"
    "\n"
    "Exit status: 0 done, 1 the server check or the sending failed, 2 bad options or fields.\n";

// Takes the first line of the source as the password, with "-" standing for standard input. False
// means only that the file could not be opened. An empty file or an early end of input gives an
// empty password and true, and RunMail passes that on to CheckCredentials.
bool ReadPassword(const std::string& source, std::string& password) {
    if (source != "-") {
        std::ifstream f(source, std::ios::binary);
        if (!f)
            return false;
        std::getline(f, password);
    } else {
        // Prompt and echo handling apply to a terminal only, so a password piped in is read
        // without either. The prompt goes to stderr, which keeps it out of redirected output.
        const bool tty = isatty(STDIN_FILENO) == 1;
        termios old{};
        if (tty) {
            std::fputs("Password: ", stderr);
            tcgetattr(STDIN_FILENO, &old);
            // The change is made on a copy, so the settings in old can be put back unchanged after
            // the read.
            termios quiet = old;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
        std::getline(std::cin, password);
        if (tty) {
            tcsetattr(STDIN_FILENO, TCSANOW, &old);
            // With echo off the user's Enter did not move the cursor, so the line is ended here.
            std::fputs("\n", stderr);
        }
    }
    // getline removes the '\n' but not the '\r' of a file with Windows line ends: "abc\r" becomes
    // "abc".
    while (!password.empty() && (password.back() == '\r' || password.back() == '\n'))
        password.pop_back();
    return true;
}

// A record field holds at most N-1 bytes of Windows-1252 text.
template <std::size_t N>
bool Fill(char (&field)[N], const std::string& text, const char* label, std::string& error) {
    // N comes from the array itself, so the limit follows the record's declaration. For a char[64]
    // field, 63 bytes pass and 64 are refused, which leaves room for the final zero. A refused
    // text is not cut short: the field stays as it was and error says which one it is.
    if (text.size() > N - 1) {
        error = std::string("The ") + label + " is too long (at most " + std::to_string(N - 1) + " characters).";
        return false;
    }
    SetRecordText(field, text);
    return true;
}

// A failure with what the server or the connection said, on one line.
std::string WithReason(const char* text, const std::string& reason) {
    // Without a reason the text stands alone, so no empty brackets are printed.
    return reason.empty() ? std::string(text) : std::string(text) + " (" + reason + ")";
}

int RunMail(CliInvocation& args) {
    const auto Refuse = [&args](const std::string& text) { return args.UsageError(text); };
    // The option is listed in the command's table so that it gets as far as this explanation.
    if (args.Has("password"))
        return Refuse("the password is not taken on the command line (others could read it there); "
                      "use --password-file FILE or standard input");
    if (!args.Positional().empty())
        return Refuse("unexpected argument '" + args.Positional().front() + "'");
    // A missing option reads as an empty string, so the checks below treat missing and empty
    // alike.
    auto text = [&args](const char* name) { return args.Text(name).value_or(""); };
    const bool testOnly = args.Has("test");

    NotificationJob job;
    EmailNotificationRecord& r = job.record;
    r.enabled = true;

    // The numbers are those of the table at the end: 0 starttls, 1 smtps, 2 none. Without --tls
    // the mode is 0.
    r.tlsMode = static_cast<std::uint8_t>(args.Choice("tls").value_or(0));
    r.requireTls = args.Has("require-tls");
    job.caFile = text("ca-file");

    const std::string server = TrimText(text("server"));
    if (!IsValidServer(server))
        return Refuse("You must enter a valid SMTP server!");
    std::string error;
    if (!Fill(r.server, server, "server name", error))
        return Refuse(error);
    // The default depends on the TLS mode, so that must be set first. With --tls smtps the port is
    // 465 unless --port replaces it; the other two modes start from 25.
    r.port = r.tlsMode == 1 ? 465 : 25;
    if (auto port = args.Number("port"))
        r.port = static_cast<std::uint32_t>(*port);

    // The branch asks whether --user was given, not whether it has text, so an empty name also
    // reaches CheckCredentials. The password is read only in here.
    if (args.Text("user")) {
        std::string user = Utf8ToCp1252(text("user")), password;
        if (!ReadPassword(args.Text("password-file").value_or("-"), password))
            return Refuse("The password file \"" + text("password-file") + "\" could not be read.");
        // Converted before it is measured, because the field limits count Windows-1252 bytes: "é"
        // takes two bytes in UTF-8 but one in the record.
        password = Utf8ToCp1252(password);
        CSilentPrompt silent;
        SetupFocus focus = SetupFocus::None;
        // The focus that CheckCredentials sets picks the message: User gives the one about the
        // name, any other value the one about the password.
        if (!CheckCredentials(user, password, silent, &focus))
            return Refuse(focus == SetupFocus::User ? "You must enter a user name!" : "You must enter a password!");
        // The clear-text warning and the --test message below both depend on this flag.
        r.requiresAuth = true;
        if (!Fill(r.user, user, "user name", error) || !Fill(r.password, password, "password", error))
            return Refuse(error);
    } else if (args.Text("password-file")) {
        return Refuse("--password-file needs --user");
    }

    // The result is dropped and the status is 0, so this is a warning and the run goes on.
    if (r.requiresAuth && r.tlsMode == 2)
        args.Fail("warning: with --tls none the password goes to the server in clear text", 0);

    if (testOnly) {
        // 0 means the session was accepted and 1 that the connection failed. Any other result is
        // told as a failed login.
        const int result = TestServer(r, job.caFile, &error);
        if (result == 0) {
            std::printf("The SMTP server %s:%u accepted the connection%s.\n", server.c_str(), r.port,
                        r.requiresAuth ? " and the user name and password" : "");
            return 0;
        }
        return args.Fail(WithReason(result == 1 ? "Failed to connect to the SMTP server!"
                                                : "Authentication failed when connecting to the SMTP server!",
                                    error));
    }

    // Reached only without --test, so a server check needs neither --to nor --from.
    const std::string to = TrimText(text("to")), from = TrimText(text("from")), replyTo = TrimText(text("reply-to"));
    if (!IsValidAddress(to, true))
        return Refuse("The \"To\" address is invalid!");
    if (!IsValidAddress(from, true))
        return Refuse("The \"From\" address is invalid!");
    // Reply-To is passed with false where To and From have true, as it is the one address that may
    // be left out.
    if (!IsValidAddress(replyTo, false))
        return Refuse("The \"Reply To\" address is invalid!");
    // The chain stops at the first text that does not fit, so error names exactly that field. The
    // subject is trimmed, whereas the message keeps its spaces and line breaks.
    if (!Fill(r.to, to, "\"To\" address", error) || !Fill(r.from, from, "\"From\" address", error) ||
        !Fill(r.replyTo, replyTo, "\"Reply To\" address", error) ||
        !Fill(r.subject, TrimText(Utf8ToCp1252(text("subject"))), "subject", error) ||
        !Fill(r.message, Utf8ToCp1252(text("message")), "message", error))
        return Refuse(error);

    job.guideline = static_cast<unsigned>(args.Choice("guideline").value_or(0));
    job.event = Utf8ToCp1252(text("event"));
    job.place = Utf8ToCp1252(text("place"));
    job.logPath = text("attach");
    // Naming a file is what asks for the attachment; an empty path leaves it off.
    r.attachLog = !job.logPath.empty();

    // Only a failed connection has a message of its own. The two other failures share the one at
    // the end, where error tells them apart.
    switch (SendNotification(job, &error)) {
    case NotificationOutcome::Sent:
        std::printf("Notification sent to %s.\n", to.c_str());
        return 0;
    case NotificationOutcome::ConnectFailed:
        return args.Fail(WithReason("Failed to connect to the SMTP server!", error));
    case NotificationOutcome::AttachmentFailed:
    case NotificationOutcome::SendFailed:
        break;
    }
    return args.Fail(WithReason("The notification was not sent.", error));
}

}  // namespace

// A const object at namespace scope is local to its file by default; extern lets other files refer
// to it. The numbers of the tls and guideline choices go into the job unchanged, so they must
// agree with what the mail code expects.
extern const CliCommand kMailCommand = {
    "mail",
    "send a test message or a log through the configured SMTP server",
    kUsage,
    {CliText("server"), CliWhole("port", 1, 65535), CliText("user"), CliText("password"), CliText("password-file"),
     CliText("to"), CliText("from"), CliText("reply-to"), CliText("subject"), CliText("message"), CliText("attach"),
     CliText("event"), CliText("place"), CliChoices("guideline", {{"generic", 0}, {"british", 2}, {"swedish", 3}}),
     CliChoices("tls", {{"starttls", 0}, {"smtps", 1}, {"none", 2}}), CliText("ca-file"), CliFlag("test"),
     CliFlag("require-tls")},
    RunMail};
