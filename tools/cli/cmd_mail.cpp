#include "base/Codepage.h"
#include "mail/Notification.h"
#include "tools/cli/CliArgs.h"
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

int Refuse(const std::string& text) {
    std::fprintf(stderr, "kalvora-cli mail: %s\n", text.c_str());
    return 2;
}

bool ReadPassword(const std::string& source, std::string& password) {
    if (source != "-") {
        std::ifstream f(source, std::ios::binary);
        if (!f)
            return false;
        std::getline(f, password);
    } else {
        const bool tty = isatty(STDIN_FILENO) == 1;
        termios old{};
        if (tty) {
            std::fputs("Password: ", stderr);
            tcgetattr(STDIN_FILENO, &old);
            termios quiet = old;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
        std::getline(std::cin, password);
        if (tty) {
            tcsetattr(STDIN_FILENO, TCSANOW, &old);
            std::fputs("\n", stderr);
        }
    }
    while (!password.empty() && (password.back() == '\r' || password.back() == '\n'))
        password.pop_back();
    return true;
}

// A record field holds at most N-1 bytes of Windows-1252 text.
template <std::size_t N>
bool Fill(char (&field)[N], const std::string& text, const char* label, std::string& error) {
    if (text.size() > N - 1) {
        error = std::string("The ") + label + " is too long (at most " + std::to_string(N - 1) + " characters).";
        return false;
    }
    SetRecordText(field, text);
    return true;
}

}  // namespace

int CmdMail(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string a = argv[i]; a == "--password" || a.rfind("--password=", 0) == 0)
            return Refuse("the password is not taken on the command line (others could read it there); "
                          "use --password-file FILE or standard input");
    CliArgs args(kUsage);
    for (const char* v : {"server", "port", "user", "password-file", "to", "from", "reply-to", "subject", "message",
                          "attach", "event", "place", "guideline", "tls", "ca-file"})
        args.Value(v);
    args.Flag("test");
    args.Flag("require-tls");
    int exitCode = 0;
    if (!ParseOrExit(args, argc, argv, exitCode))
        return exitCode;
    if (!args.Positional().empty())
        return Refuse("unexpected argument '" + args.Positional().front() + "'");
    auto text = [&args](const char* name) { return args.Get(name).value_or(""); };
    const bool testOnly = args.Has("test");

    NotificationJob job;
    EmailNotificationRecord& r = job.record;
    r.enabled = true;

    const std::string tls = text("tls").empty() ? "starttls" : text("tls");
    if (tls == "starttls")
        r.tlsMode = 0;
    else if (tls == "smtps")
        r.tlsMode = 1;
    else if (tls == "none")
        r.tlsMode = 2;
    else
        return Refuse("--tls must be starttls, smtps or none");
    r.requireTls = args.Has("require-tls");
    job.caFile = text("ca-file");

    const std::string server = TrimText(text("server"));
    if (!IsValidServer(server))
        return Refuse("You must enter a valid SMTP server!");
    std::string error;
    if (!Fill(r.server, server, "server name", error))
        return Refuse(error);
    r.port = r.tlsMode == 1 ? 465 : 25;
    if (auto port = args.Get("port")) {
        char* end = nullptr;
        const long n = std::strtol(port->c_str(), &end, 10);
        if (port->empty() || *end || n < 1 || n > 65535)
            return Refuse("The port must be a number from 1 to 65535.");
        r.port = static_cast<std::uint32_t>(n);
    }

    if (args.Get("user")) {
        std::string user = Utf8ToCp1252(text("user")), password;
        if (!ReadPassword(args.Get("password-file").value_or("-"), password))
            return Refuse("The password file \"" + text("password-file") + "\" could not be read.");
        password = Utf8ToCp1252(password);
        CSilentPrompt silent;
        SetupFocus focus = SetupFocus::None;
        if (!CheckCredentials(user, password, silent, &focus))
            return Refuse(focus == SetupFocus::User ? "You must enter a user name!" : "You must enter a password!");
        r.requiresAuth = true;
        if (!Fill(r.user, user, "user name", error) || !Fill(r.password, password, "password", error))
            return Refuse(error);
    } else if (args.Get("password-file")) {
        return Refuse("--password-file needs --user");
    }

    if (r.requiresAuth && r.tlsMode == 2)
        std::fputs("kalvora-cli mail: warning: with --tls none the password goes to the server in clear text\n", stderr);

    if (testOnly) {
        const int result = TestServer(r, job.caFile, &error);
        if (result == 0) {
            std::printf("The SMTP server %s:%u accepted the connection%s.\n", server.c_str(), r.port,
                        r.requiresAuth ? " and the user name and password" : "");
            return 0;
        }
        std::fprintf(stderr, "kalvora-cli mail: %s\n%s\n",
                     result == 1 ? "Failed to connect to the SMTP server!"
                                 : "Authentication failed when connecting to the SMTP server!",
                     error.c_str());
        return 1;
    }

    const std::string to = TrimText(text("to")), from = TrimText(text("from")), replyTo = TrimText(text("reply-to"));
    if (!IsValidAddress(to, true))
        return Refuse("The \"To\" address is invalid!");
    if (!IsValidAddress(from, true))
        return Refuse("The \"From\" address is invalid!");
    if (!IsValidAddress(replyTo, false))
        return Refuse("The \"Reply To\" address is invalid!");
    if (!Fill(r.to, to, "\"To\" address", error) || !Fill(r.from, from, "\"From\" address", error) ||
        !Fill(r.replyTo, replyTo, "\"Reply To\" address", error) ||
        !Fill(r.subject, TrimText(Utf8ToCp1252(text("subject"))), "subject", error) ||
        !Fill(r.message, Utf8ToCp1252(text("message")), "message", error))
        return Refuse(error);

    const std::string guideline = text("guideline").empty() ? "generic" : text("guideline");
    if (guideline == "generic")
        job.guideline = 0;
    else if (guideline == "british")
        job.guideline = 2;
    else if (guideline == "swedish")
        job.guideline = 3;
    else
        return Refuse("--guideline must be generic, british or swedish");
    job.event = Utf8ToCp1252(text("event"));
    job.place = Utf8ToCp1252(text("place"));
    job.logPath = text("attach");
    r.attachLog = !job.logPath.empty();

    switch (SendNotification(job, &error)) {
    case NotificationOutcome::Sent:
        std::printf("Notification sent to %s.\n", to.c_str());
        return 0;
    case NotificationOutcome::ConnectFailed:
        std::fprintf(stderr, "kalvora-cli mail: Failed to connect to the SMTP server!\n%s\n", error.c_str());
        return 1;
    case NotificationOutcome::AttachmentFailed:
    case NotificationOutcome::SendFailed:
        break;
    }
    std::fprintf(stderr, "kalvora-cli mail: The notification was not sent.\n%s\n", error.c_str());
    return 1;
}
